// The host state: whatever a project file hands to setStateInformation. A refused block must
// change nothing; a loaded one must leave finite, in-range parameters, survive its own round
// trip, and render finite output. Each input starts from the same state: a loaded one is
// undone by restoring the state taken first.

#include "FuzzTarget.h"

#include <climits>

namespace
{
    using fuzzing::Bytes;
    using fuzzing::Case;
    using fuzzing::Expect;
    using fuzzing::Outcome;
    using fuzzing::startingState;
    using fuzzing::Verdict;

    // setStateInformation returns nothing, so the processor's change counter tells a load from a
    // refusal. A loaded state is then checked, saved and loaded again, rendered and finally
    // replaced by the starting state.
    Verdict runHostState (const std::uint8_t* data, std::size_t size)
    {
        auto& processor = fuzzing::sharedProcessor();
        // Fetched before the input is fed, though only a load needs it: the first call anywhere
        // stores the state, and it must be the untouched one.
        const auto& start = startingState();
        const auto before = fuzzing::stateOf (processor);
        // Read before the input goes in, as only the difference across that one call has a
        // meaning.
        const auto changesBefore = processor.stateChangeCount.load();

        // The framework takes the size as an int; a larger one is capped at INT_MAX instead of
        // wrapping to a negative number.
        processor.setStateInformation (data, (int) std::min (size, (std::size_t) INT_MAX));

        Verdict verdict;

        if (processor.stateChangeCount.load() == changesBefore)
        {
            verdict.outcome = Outcome::refused;

            // Compared byte for byte, without the tolerance of compareStates: nothing was applied,
            // so nothing can have been rounded.
            if (fuzzing::stateOf (processor) != before)
                verdict.fail ("a refused state changed the processor", "the saved state differs from the one before");

            return verdict;
        }

        verdict.outcome = Outcome::loaded;

        // Must come before the round trip, which loads the parameters again and could cover up
        // what the input left.
        if (const auto bad = fuzzing::checkParameters (processor); ! bad.empty())
            verdict.fail ("a restored parameter is out of range", bad);

        const auto saved = fuzzing::stateOf (processor);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());

        // Saving maps each value through its range and back, which can shift the last digits, so
        // this comparison allows for rounding.
        if (const auto difference = fuzzing::compareStates (saved, fuzzing::stateOf (processor)); ! difference.empty())
            verdict.fail ("a restored state does not survive its own round trip", difference);

        // Plays the state as it came back from its own save. It runs even after an earlier fault,
        // but the verdict keeps the first one.
        if (const auto bad = fuzzing::checkRenders (processor); ! bad.empty())
            verdict.fail ("a restored state renders bad output", bad);

        // Comes last, after the render, so that the next input meets the same parameters and
        // patterns as this one did.
        processor.setStateInformation (start.getData(), (int) start.getSize());
        return verdict;
    }

    //==============================================================================
    juce::String startingXml()
    {
        // Decodes the saved block back to its XML text, on one line, for cases that edit the text
        // or send it without its header.
        const auto& state = startingState();
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        jassert (xml != nullptr);
        return xml->toString (juce::XmlElement::TextFormat().singleLine());
    }

    /** The starting state with one PARAM's value attribute replaced by the text given. */
    juce::String withParamValue (const juce::String& id, const juce::String& value)
    {
        // Parsed anew on each call, so one case's edit never shows up in the next.
        auto xml = juce::parseXML (startingXml());

        // An id that no PARAM carries changes nothing, and the case then amounts to the plain
        // starting state.
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                child->setAttribute ("value", value);

        return xml->toString (juce::XmlElement::TextFormat().singleLine());
    }

    // Unlike hostStateBlock, takes the length from the caller, so that a case can state one that
    // does not match its text. The magic 0x21324356 comes out as 56 43 32 21.
    Bytes littleEndianHeader (std::uint32_t magic, std::uint32_t length)
    {
        Bytes bytes;

        for (const auto word : { magic, length })
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back ((std::uint8_t) (word >> shift));

        return bytes;
    }

    // Works on its own copy, so the caller's bytes stay as they were. No closing zero is added.
    Bytes withTail (Bytes bytes, const Bytes& tail)
    {
        bytes.insert (bytes.end(), tail.begin(), tail.end());
        return bytes;
    }

    // Building the list already creates the shared processor and takes its starting state, so it
    // should happen before any input is run.
    std::vector<Case> hostStateCases()
    {
        // The same four bytes that hostStateBlock writes, read as one little-endian number.
        static constexpr std::uint32_t magic = 0x21324356;
        const auto valid = fuzzing::bytesOf (startingState());
        // Only the opening of the root element: each user appends the content and, where the text
        // is to be well formed, the closing tag.
        const auto tavelik = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Tavelik>");
        std::vector<Case> cases;

        // Not a state at all.
        cases.push_back ({ "empty", {}, Expect::isRefused });
        cases.push_back ({ "one byte", { 0x56 }, Expect::isRefused });
        // Exactly the eight header bytes, with no text behind them.
        cases.push_back ({ "magic alone", littleEndianHeader (magic, 0), Expect::isRefused });
        cases.push_back ({ "random bytes", [] {
                              Bytes bytes (4096);
                              // A fixed seed gives the same 4096 bytes on every run, so a failure
                              // can be repeated.
                              juce::Random random (3);

                              for (auto& b : bytes)
                                  b = (std::uint8_t) random.nextInt (256);

                              return bytes;
                          }(),
                           Expect::isRefused });
        // Flipping the lowest bit turns the first byte from 56 into 57. The length of 10 is right
        // for the text, so the magic alone is the reason to refuse.
        cases.push_back ({ "other magic", withTail (littleEndianHeader (magic ^ 1u, 10), fuzzing::bytesOf (juce::String ("<Tavelik/>"))), Expect::isRefused });
        cases.push_back ({ "XML without the binary header", fuzzing::bytesOf (startingXml()), Expect::isRefused });

        // Lengths that lie.
        cases.push_back ({ "zero length", withTail (littleEndianHeader (magic, 0), fuzzing::bytesOf (juce::String ("<Tavelik/>"))), Expect::isRefused });
        // Read as a signed 32-bit number, this is -2147483648.
        cases.push_back ({ "negative length", withTail (littleEndianHeader (magic, 0x80000000u), fuzzing::bytesOf (juce::String ("<Tavelik/>"))), Expect::either });
        // The largest positive length, over a text that is complete: the reader is expected to
        // settle for the bytes there are and load them.
        cases.push_back ({ "length beyond the data", withTail (littleEndianHeader (magic, 0x7fffffffu), fuzzing::bytesOf (juce::String ("<Tavelik/>"))), Expect::loads });
        // Five bytes leave "<Tave", which ends inside the tag.
        cases.push_back ({ "length shorter than the text", withTail (littleEndianHeader (magic, 5), fuzzing::bytesOf (juce::String ("<Tavelik/>"))), Expect::isRefused });

        // A valid state cut short, and with garbage behind it.
        for (const auto cut : { (std::size_t) 9, (std::size_t) 40, valid.size() / 2, valid.size() - 30 })
            cases.push_back ({ "valid state cut to " + std::to_string (cut) + " bytes", Bytes (valid.begin(), valid.begin() + (std::ptrdiff_t) cut), Expect::isRefused });

        cases.push_back ({ "valid state", valid, Expect::loads });
        // The extra bytes lie beyond the length in the header, so they should not disturb the
        // load.
        cases.push_back ({ "valid state with garbage behind", withTail (valid, { 0xff, 0x00, 0x3c, 0x3e }), Expect::loads });

        // Well-formed XML that is not ours, or ours with values no parameter holds.
        cases.push_back ({ "another root tag", fuzzing::hostStateBlock ("<Quenzel><PARAM id=\"dryWet\" value=\"0.1\"/></Quenzel>"), Expect::isRefused });
        // A state that names no parameter is still a valid one.
        cases.push_back ({ "no parameters", fuzzing::hostStateBlock ("<Tavelik/>"), Expect::loads });
        cases.push_back ({ "unknown and id-less parameters", fuzzing::hostStateBlock (tavelik + "<PARAM id=\"noSuchThing\" value=\"1\"/><PARAM value=\"1\"/><PARAM id=\"\"/></Tavelik>"), Expect::loads });

        static constexpr std::array<const char*, 5> ids { "dryWet", "pattern", "midiOnly", "startBar", "tempo" };
        // Not finite, far outside any range, near the smallest float, not a number, empty,
        // hexadecimal, padded with spaces, and negative zero.
        static constexpr std::array<const char*, 11> values { "nan", "inf", "-inf", "1e30", "-1e30", "1e-45", "abc", "", "0x10", " 7 ", "-0" };

        // Five ids by eleven values make 55 cases. A bad value is no reason to refuse the state:
        // it must load, and runHostState then checks that the parameter ended up in range.
        for (const auto* id : ids)
            for (const auto* value : values)
                cases.push_back ({ std::string (id) + " = \"" + value + "\"", fuzzing::hostStateBlock (withParamValue (id, value)), Expect::loads });

        cases.push_back ({ "every parameter twice", [] {
                              auto xml = juce::parseXML (startingXml());
                              juce::Array<juce::XmlElement*> params;

                              // The elements are collected first: adding copies while walking the
                              // children would make the walk reach the copies too, without end.
                              for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                                  params.add (child);

                              for (auto* param : params)
                              {
                                  auto* copy = new juce::XmlElement (*param);
                                  copy->setAttribute ("value", "1e9");
                                  // The tree takes ownership of the copy and deletes it. Copies go
                                  // behind all the originals, so each id comes up a second time
                                  // with a value of 1e9.
                                  xml->addChildElement (copy);
                              }

                              return fuzzing::hostStateBlock (xml->toString (juce::XmlElement::TextFormat().singleLine()));
                          }(),
                           Expect::loads });

        // Built as std::string: appending to a juce::String copies it each time.
        cases.push_back ({ "a hundred thousand elements", [&tavelik] {
                              auto text = tavelik.toStdString();

                              // The same id 100000 times, with values going round from 0 to 99;
                              // the last one is 99.
                              for (int i = 0; i < 100000; ++i)
                                  text += "<PARAM id=\"dryWet\" value=\"" + std::to_string (i % 100) + "\"/>";

                              return fuzzing::hostStateBlock (juce::String (text + "</Tavelik>"));
                          }(),
                           Expect::loads });

        cases.push_back ({ "elements nested deep", [&tavelik] {
                              auto text = tavelik.toStdString();

                              // The tags are never closed, so the text is malformed as well as
                              // deep: it has to be refused without the nesting using up the stack.
                              for (int i = 0; i < 100000; ++i)
                                  text += "<a>";

                              return fuzzing::hostStateBlock (juce::String (text));
                          }(),
                           Expect::isRefused });

        // Each level repeats the one before 16 times: 16, 256, 4096, 65536 and at last 1048576
        // characters for e. Loading and refusing are both accepted.
        cases.push_back ({ "entities that expand into each other", fuzzing::hostStateBlock ("<!DOCTYPE Tavelik [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]><Tavelik><PARAM id=\"dryWet\" value=\"&e;\"/></Tavelik>"), Expect::either });
        // Expanding this one would never end, so a refusal is the only good outcome.
        cases.push_back ({ "an entity that refers to itself", fuzzing::hostStateBlock ("<!DOCTYPE Tavelik [<!ENTITY a \"x&a;\">]><Tavelik><PARAM id=\"dryWet\" value=\"&a;\"/></Tavelik>"), Expect::isRefused });
        cases.push_back ({ "an external entity", fuzzing::hostStateBlock ("<!DOCTYPE Tavelik [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Tavelik><PARAM id=\"dryWet\" value=\"&x;\"/></Tavelik>"), Expect::either });
        // The length of 14 is true: twelve ASCII characters and two bytes that cannot occur in
        // UTF-8. The attribute's quote is never closed either.
        cases.push_back ({ "bytes that are not UTF-8", withTail (littleEndianHeader (magic, 14), { '<', 'T', 'a', 'v', 'e', 'l', 'i', 'k', ' ', 'a', '=', '"', 0xff, 0xfe }), Expect::isRefused });
        cases.push_back ({ "a zero inside the text", fuzzing::hostStateBlock (juce::String ("<Tavelik>") + juce::String::charToString (0) + "</Tavelik>"), Expect::either });

        return cases;
    }

    // The name serves twice: the fuzzer finds its target by it, and it becomes the suffix of the
    // test names, which allows only letters, digits and underscores. The empty list means that no
    // fault is excused.
    const fuzzing::Target hostState { "host_state", hostStateCases, runHostState, {} };
    // Stores the address of the target above, which lives until the program ends.
    const fuzzing::Registration registration { hostState };
}
