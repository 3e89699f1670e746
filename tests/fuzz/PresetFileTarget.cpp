// User preset files: the bytes are written as a ".qzpreset" file in the user's Presets folder,
// the library is built again and the file's entry is loaded, as when the user picks it. A
// refused file must say why and leave the state as it was; a loaded one must leave finite,
// in-range parameters, lanes and patterns that render finite output. Each input starts from
// the same state: a load is undone by restoring the state taken first.

#include "FuzzTarget.h"

#include "engine/CustomHits.h"
#include "processor/Resources.h"
#include "processor/UserFolders.h"

#include <algorithm>
#include <array>

namespace
{
    using fuzzing::Bytes;
    using fuzzing::Case;
    using fuzzing::cut;
    using fuzzing::Expect;
    using fuzzing::Outcome;
    using fuzzing::startingState;
    using fuzzing::Verdict;

    juce::File presetFile()
    {
        // One fixed name, so that each input takes the same place in the folder; savedPreset uses
        // another, Crafted, beside it.
        return userDataFolder ("Presets").getChildFile ("Hostile input.qzpreset");
    }

    // Finds the position that loadPreset takes, or -1 if the file has no entry. It holds until the
    // library is built again.
    int libraryIndexOf (const TavelikAudioProcessor& processor, const juce::File& file)
    {
        for (size_t i = 0; i < processor.presetLibrary.size(); ++i)
            if (processor.presetLibrary[i].kind == PresetEntry::userFileKind && processor.presetLibrary[i].file == file)
                return (int) i;

        return -1;
    }

    // The order matters: the file has to be there before the library is built, and the entry's
    // position is known only after that. The snapshot comes after the build, so that the
    // comparison is about the load alone.
    Verdict runPresetFile (const std::uint8_t* data, std::size_t size)
    {
        auto& processor = fuzzing::sharedProcessor();
        const auto& start = startingState();
        Verdict verdict;

        {
            const fuzzing::TemporaryFile file (presetFile(), data, size);
            processor.buildPresetLibrary();
            const auto index = libraryIndexOf (processor, file.file());

            // Broken content is no excuse for a missing entry: the library has to list the file
            // whatever its bytes, because refusing them is the job of the load that follows.
            if (index < 0)
                return verdict.fail ("a preset file is not in the library", file.file().getFullPathName().toStdString());

            const auto before = fuzzing::stateOf (processor);
            const auto changesBefore = processor.stateChangeCount.load();
            // Cleared, so that a message of an earlier load can't pass for this one's reason.
            processor.presetStatusText = {};

            if (! processor.loadPreset (index))
            {
                verdict.outcome = Outcome::refused;

                if (processor.presetStatusText.isEmpty())
                    verdict.fail ("a refused preset gives no reason", "the preset status text is empty");

                // Equal states are not enough: the change count must not have moved either, which
                // can show a refusal that changed something and put it back. It is looked at just
                // when the states agree, so one change is reported once.
                if (const auto difference = fuzzing::compareStates (before, fuzzing::stateOf (processor)); ! difference.empty())
                    verdict.fail ("a refused preset changed the state", difference);
                else if (processor.stateChangeCount.load() != changesBefore)
                    verdict.fail ("a refused preset changed the state", "the state change count moved");
            }
            else
            {
                verdict.outcome = Outcome::loaded;

                if (processor.currentPresetIndex != index)
                    verdict.fail ("a loaded preset is not the current one", "the current entry is " + std::to_string (processor.currentPresetIndex));

                fuzzing::checkLoadedState (processor, "a loaded preset", verdict);
            }
        }

        // The file is gone again. A clean refusal changed nothing but the library; anything
        // else is undone by restoring the state, which also builds the library without it.
        if (verdict.outcome == Outcome::refused && verdict.isSound())
            processor.buildPresetLibrary();
        else
            processor.setStateInformation (start.getData(), (int) start.getSize());

        return verdict;
    }

    //==============================================================================
    /** A preset as the product saves one: a factory preset with chops, custom hits and a
        melody, saved from a processor of its own through the preset save. */
    Bytes savedPreset()
    {
        TavelikAudioProcessor writer;
        const auto& presets = factoryPresets();

        for (size_t i = 0; i < presets.size(); ++i)
        {
            // The first factory preset with a chop type gives the saved file chops to hold. The
            // loop stops there, so that a later one can't take its place.
            if (presets[i].chopType != 0)
            {
                writer.loadPreset ((int) i + 1);
                break;
            }
        }

        tvx::NotePattern melody;
        melody.bars = 2;
        melody.notes = { { 0.0, 0.5, 0 }, { 1.5, 0.25, 7 }, { 4.0, 2.0, -5 } };
        writer.applyNotePattern (melody);
        writer.setCustomHits (hitsFromText ("0,0.5:0.25,1.75,3"));
        writer.storeSequenceStep (3, 7);

        // A failed save gives no bytes. The first case expects this preset to load, so the failure
        // shows up there.
        if (! writer.savePresetFile ("Crafted", "User"))
            return {};

        return fuzzing::takeFile (userDataFolder ("Presets").getChildFile ("Crafted.qzpreset"));
    }

    /** The factory preset that ships as a file. */
    Bytes embeddedPreset()
    {
        // Resources are fetched by the names in resourceNames, but the extension is tested on the
        // original file name. The first match is taken; with none, the result is empty.
        for (int r = 0; r < resources::numResources; ++r)
        {
            const auto* original = resources::getNamedResourceOriginalFilename (resources::resourceNames[r]);

            if (original == nullptr || ! juce::String (original).endsWith (".qzpreset"))
                continue;

            int size = 0;
            // The cast goes through a void pointer because static_cast doesn't convert directly
            // between pointers to char and to unsigned char.
            const auto* data = static_cast<const std::uint8_t*> (static_cast<const void*> (resources::getNamedResource (resources::resourceNames[r], size)));
            return data != nullptr && size > 0 ? Bytes (data, data + size) : Bytes();
        }

        return {};
    }

    juce::String startingXml()
    {
        const auto& state = startingState();
        // The host state is a binary block with the XML inside, and this takes the XML out. The
        // block itself is a case of its own below and is to be refused as a preset, while this
        // text is to load.
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        jassert (xml != nullptr);
        return xml->toString();
    }

    /** The starting state with every lane kept as 16 of its values, which a load spreads over
        the lane again: a whole state is larger than the inputs the fuzzer makes. */
    std::unique_ptr<juce::XmlElement> compactXml()
    {
        auto xml = juce::parseXML (startingXml());

        for (int i = 0; i < xml->getNumAttributes(); ++i)
        {
            if (! xml->getAttributeName (i).startsWith ("lane_"))
                continue;

            const auto values = juce::StringArray::fromTokens (xml->getAttributeValue (i), ",", "");
            juce::StringArray kept;

            // The step is the size over 16, rounded down: 512 values give a step of 32 and 16
            // kept, 40 values a step of 2 and 20 kept. Below 16 values the division gives 0, and
            // without the max the loop would never move on.
            for (int k = 0; k < values.size(); k += std::max (1, values.size() / 16))
                kept.add (values[k]);

            xml->setAttribute (xml->getAttributeName (i), kept.joinIntoString (","));
        }

        return xml;
    }

    /** The compact starting state as a preset, with one attribute of the root (or one PARAM's
        value, for a name of the form "PARAM:id") set to the text given. */
    Bytes withValue (const juce::String& name, const juce::String& value)
    {
        auto xml = compactXml();

        if (name.startsWith ("PARAM:"))
        {
            // Matches the id after the colon, so PARAM:reverb changes the element whose id is
            // reverb. Without such an element the result is the compact state as it was.
            for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == name.fromFirstOccurrenceOf (":", false, false))
                    child->setAttribute ("value", value);
        }
        else
        {
            // Replaces the attribute, or adds it if the starting state has none. The value is
            // escaped when the XML is written, so it stays a value and can't become markup.
            xml->setAttribute (name, value);
        }

        return fuzzing::bytesOf (xml->toString());
    }

    std::vector<Case> presetFileCases()
    {
        const auto saved = savedPreset();
        // Opens the root and leaves it open: the cases that use it add the closing tag, or leave
        // it out to test that.
        const auto tavelik = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tavelik>");
        std::vector<Case> cases;

        // Presets as the product writes them.
        cases.push_back ({ "a preset as the product saves it", saved, Expect::loads });
        cases.push_back ({ "the factory preset that ships as a file", embeddedPreset(), Expect::loads });
        cases.push_back ({ "a saved host state as a preset", fuzzing::bytesOf (startingXml()), Expect::loads });
        cases.push_back ({ "a saved host state with short lanes", fuzzing::bytesOf (compactXml()->toString()), Expect::loads });
        cases.push_back ({ "a byte order mark before the text", [&saved] {
                              Bytes bytes { 0xef, 0xbb, 0xbf };
                              bytes.insert (bytes.end(), saved.begin(), saved.end());
                              return bytes;
                          }(),
                           Expect::loads });

        // Cut short, the last cuts inside the root's closing tag.
        const auto rootEnd = (std::size_t) (std::find (saved.rbegin(), saved.rend(), '>').base() - saved.begin());

        // rootEnd counts the bytes up to and including the last '>', so a line break behind the
        // root can't make a cut harmless. The closing tag is 10 characters long: rootEnd - 5
        // leaves its first five, and rootEnd - 1 takes away the '>' alone.
        for (const auto length : { (std::size_t) 1, (std::size_t) 40, saved.size() / 2, rootEnd - 5, rootEnd - 1 })
            cases.push_back ({ "a saved preset cut to " + std::to_string (length) + " bytes", cut (saved, length), Expect::isRefused });

        cases.push_back ({ "a root that is never closed", fuzzing::bytesOf (tavelik + "<PARAM id=\"reverb\" value=\"0.5\"/>"), Expect::isRefused });

        // Not a preset.
        cases.push_back ({ "empty", {}, Expect::isRefused });
        cases.push_back ({ "blanks only", fuzzing::bytesOf (juce::String ("  \n\t ")), Expect::isRefused });
        cases.push_back ({ "plain text", fuzzing::bytesOf (juce::String ("not a preset at all")), Expect::isRefused });
        cases.push_back ({ "another root tag", fuzzing::bytesOf (juce::String ("<QuenzelPattern pattern=\"3\"/>")), Expect::isRefused });
        cases.push_back ({ "the settings file's root", fuzzing::bytesOf (juce::String ("<TavelikSettings recent=\"\"/>")), Expect::isRefused });
        cases.push_back ({ "a host state block", fuzzing::bytesOf (startingState()), Expect::isRefused });
        // The root tag is right and the syntax complete, so the bytes 0xff and 0xfe, which never
        // occur in UTF-8, are what has to get the file refused.
        cases.push_back ({ "bytes that are not UTF-8", { '<', 'T', 'a', 'v', 'e', 'l', 'i', 'k', ' ', 'a', '=', '"', 0xff, 0xfe, '"', '/', '>' }, Expect::isRefused });

        // Ours, with nothing or with values nothing holds.
        cases.push_back ({ "an empty preset", fuzzing::bytesOf (juce::String ("<Tavelik/>")), Expect::loads });
        cases.push_back ({ "unknown, id-less and doubled parameters",
                           fuzzing::bytesOf (tavelik + "<PARAM id=\"noSuchThing\" value=\"1\"/><PARAM value=\"1\"/><PARAM id=\"reverb\" value=\"0.2\"/><PARAM id=\"reverb\" value=\"1e9\"/></Tavelik>"),
                           Expect::loads });

        // 2147483648 and -2147483649 are one past either end of a 32-bit int, and abc is no
        // number. With five parameters this makes 40 cases. They are expected to load, so an odd
        // value has to be dealt with on its own and not by refusing the file.
        static constexpr std::array<const char*, 8> extremes { "nan", "inf", "-inf", "1e30", "-1e30", "2147483648", "-2147483649", "abc" };
        static constexpr std::array<const char*, 5> parameters { "PARAM:pattern", "PARAM:length", "PARAM:reverb", "PARAM:offset", "PARAM:s1Pitch" };

        for (const auto* name : parameters)
            for (const auto* value : extremes)
                cases.push_back ({ std::string (name) + " = \"" + value + "\"", withValue (name, value), Expect::loads });

        static constexpr std::array<const char*, 10> counts { "laneModel", "offsetModel", "shape", "seqPattern", "midiMelody", "shaper", "slots", "preset", "theme", "locks" };

        // The first two are the very ends of a 32-bit int, so they survive a conversion and reach
        // the code behind it; the third, of 20 digits, is too large even for 64 bits.
        for (const auto* name : counts)
            for (const auto* value : { "-2147483648", "2147483647", "99999999999999999999" })
                cases.push_back ({ std::string (name) + " = \"" + value + "\"", withValue (name, value), Expect::loads });

        cases.push_back ({ "lanes of non-finite values", withValue ("lane_build", "nan,inf,-inf,1e30,-1e30"), Expect::loads });
        cases.push_back ({ "a lane of one value", withValue ("lane_vol", "0.5"), Expect::loads });
        cases.push_back ({ "a lane of 100000 values", withValue ("lane_hp", [] {
                               juce::StringArray values;

                               for (int i = 0; i < 100000; ++i)
                                   values.add (juce::String ((i % 100) / 100.0));

                               return values.joinIntoString (",");
                           }()),
                           Expect::loads });
        cases.push_back ({ "hits of extreme beats and gates", withValue ("hits", "3;1e9;nan,inf,-1,1e300:1e300,0.5:nan,2:-4,7.999999999"), Expect::loads });
        // The first two parts are missing. An attribute that is incomplete is no reason to refuse
        // the rest of the preset.
        cases.push_back ({ "hits without their pattern and bars", withValue ("hits", "0,1,2"), Expect::loads });
        cases.push_back ({ "chops of extreme bars, style, seed and steps", withValue ("chops", "99999999999;-5;-1;0:99:nan,-1:3:1,511:7:1e30,5:-2147483648:-inf"), Expect::loads });
        cases.push_back ({ "notes of extreme bars, starts and lengths", withValue ("notes", "-7;nan:1:0,0:inf:99,1e300:1:0,3:-1:-99,0.5:0:2147483647"), Expect::loads });
        cases.push_back ({ "a sequence of extreme steps", withValue ("seq", "nan,inf,-inf,1e30,-1e30,2147483648,,x"), Expect::loads });
        cases.push_back ({ "lane LFOs of extreme values", withValue ("laneLfos", "build:1:1:2147483647:1e30:-1e30:1:nan,vol:1:0:-5:nan:inf,nope:1:1:1:1:1"), Expect::loads });
        cases.push_back ({ "sidechain shapes of extreme values", withValue ("sc0", "nan,inf,-1,2"), Expect::loads });
        cases.push_back ({ "a built-in sound that does not exist", withValue ("slot0", "builtin:2147483647"), Expect::loads });
        // Samples are named by path and can be gone from the disk, which must not keep the preset
        // from loading.
        cases.push_back ({ "a sample file that does not exist", withValue ("slot1", "file:/no/such/sample.wav"), Expect::loads });
        cases.push_back ({ "a sample path that is not absolute", withValue ("slot2", "file:../../sample.wav"), Expect::loads });

        // Built as std::string: appending to a juce::String copies it each time.
        cases.push_back ({ "a hundred thousand parameters", [&tavelik] {
                              auto text = tavelik.toStdString();

                              for (int i = 0; i < 100000; ++i)
                                  text += "<PARAM id=\"reverb\" value=\"" + std::to_string (i % 100) + "\"/>";

                              return fuzzing::bytesOf (juce::String (text + "</Tavelik>"));
                          }(),
                           Expect::loads });
        cases.push_back ({ "elements nested deep", [&tavelik] {
                              auto text = tavelik.toStdString();

                              // Opening and closing tags balance, so the text is well-formed and
                              // the 100000 levels, not the syntax, are what has to be refused.
                              for (int i = 0; i < 100000; ++i)
                                  text += "<a>";

                              for (int i = 0; i < 100000; ++i)
                                  text += "</a>";

                              return fuzzing::bytesOf (juce::String (text + "</Tavelik>"));
                          }(),
                           Expect::isRefused });
        // Each level holds the one before 16 times: a has 16 characters, d stands for 65536.
        // Incomplete hits alone still load, as the case of hits without their pattern and bars
        // expects, so the refusal is about the entities.
        cases.push_back ({ "entities that expand into each other",
                           fuzzing::bytesOf (juce::String ("<!DOCTYPE Tavelik [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><Tavelik hits=\"&d;\"/>")),
                           Expect::isRefused });
        cases.push_back ({ "character references no character has", fuzzing::bytesOf (juce::String ("<Tavelik seq=\"&#0;1,2&#99999999999;,&#xFFFFFFF;3,&#xD800;4\" hits=\"3;4;&#x110000;1\"/>")), Expect::either });
        cases.push_back ({ "an entity that refers to itself", fuzzing::bytesOf (juce::String ("<!DOCTYPE Tavelik [<!ENTITY a \"x&a;\">]><Tavelik seq=\"&a;\"/>")), Expect::isRefused });
        // The entity points to a file outside the text. The preset is to be refused as a whole,
        // not loaded with the value left out or filled in.
        cases.push_back ({ "an external entity", fuzzing::bytesOf (juce::String ("<!DOCTYPE Tavelik [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Tavelik seq=\"&x;\"/>")), Expect::isRefused });

        return cases;
    }

    // savedPreset makes a whole processor, so the cases are passed as a function and built when
    // asked for, not while statics are set up.
    const fuzzing::Target presetFileTarget { "preset_file", presetFileCases, runPresetFile, {} };
    const fuzzing::Registration registration { presetFileTarget };
}
