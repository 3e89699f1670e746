// The user's item files: patterns, chops, lines and sidechain shapes. The first byte of an input
// picks the kind (its value mod 4) and, for a line, the lane (the rest of it, mod the number of
// lanes); the rest is the file, loaded with the loader of that kind. A refused file must say
// why and leave the state as it was; a loaded one must leave finite, in-range parameters,
// lanes and patterns that render finite output. Each input starts from the same state.

#include "FuzzTarget.h"

#include "engine/CustomHits.h"
#include "processor/ItemFiles.h"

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

    // The values count up from 0 and serve as indexes into kinds, kindNames and the result of
    // savedItems. A new or moved value has to be carried into those arrays, numKinds and the
    // switch in load, or a case would be written for one loader and run through another.
    enum Kind : std::uint8_t
    {
        pattern,
        chops,
        line,
        shaper
    };

    static constexpr int numKinds = 4;
    static constexpr std::array<const itemKinds::Kind*, numKinds> kinds { &itemKinds::pattern, &itemKinds::chops, &itemKinds::line, &itemKinds::shape };

    bool load (TavelikAudioProcessor& processor, Kind kind, int lane, const juce::File& file)
    {
        switch (kind)
        {
            case pattern: return processor.loadPattern (file);
            case chops: return processor.loadChops (file);
            case line: return processor.loadLine (lane, file);
            case shaper: return processor.loadShaper (file);
        }

        return false;
    }

    // Snapshots the shared processor, loads the file and lets the loader's answer pick the checks:
    // a refusal is compared with the snapshot, a loaded state is checked on its own and then
    // undone.
    Verdict runItemFile (const std::uint8_t* data, std::size_t size)
    {
        auto& processor = fuzzing::sharedProcessor();
        const auto& start = startingState();
        // An empty input counts as selector 0 and becomes an empty pattern file. A first byte of
        // 14 gives kind 14 % 4 = 2, a line, and lane 14 / 4 = 3, if there are more than three
        // lanes.
        const auto selector = size > 0 ? data[0] : 0;
        const auto kind = (Kind) (selector % numKinds);
        const auto lane = (selector / numKinds) % TavelikAudioProcessor::numLanes;
        Verdict verdict;

        {
            // With no bytes at all the pointer stays at data, since data + 1 would point past the
            // input. The block ends the file's life before a loaded state is checked.
            const fuzzing::TemporaryFile file (size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0, ".xml");
            const auto before = fuzzing::stateOf (processor);
            // Cleared so that text left by an earlier input can't pass for the reason of this
            // refusal.
            processor.itemStatusText = {};

            if (! load (processor, kind, lane, file.file()))
            {
                verdict.outcome = Outcome::refused;

                if (processor.itemStatusText.isEmpty())
                    verdict.fail ("a refused item file gives no reason", "the item status text is empty");

                if (const auto difference = fuzzing::compareStates (before, fuzzing::stateOf (processor)); ! difference.empty())
                    verdict.fail ("a refused item file changed the state", difference);

                return verdict;
            }
        }

        verdict.outcome = Outcome::loaded;

        // Has to come before the restore below, which overwrites what the file brought in.
        fuzzing::checkLoadedState (processor, "a loaded item file", verdict);

        processor.setStateInformation (start.getData(), (int) start.getSize());
        return verdict;
    }

    //==============================================================================
    /** One file of each kind as the product saves it, from a processor of its own that holds a
        factory preset with chops and custom hits. */
    std::array<Bytes, numKinds> savedItems()
    {
        TavelikAudioProcessor writer;
        const auto& presets = factoryPresets();

        for (size_t i = 0; i < presets.size(); ++i)
        {
            // The first preset with a chop type, so that the chops file has something to hold.
            // Should there be none, the writer keeps the state it was made with.
            if (presets[i].chopType != 0)
            {
                // The index is one higher than the position among the factory presets: the one at
                // position 0 is loaded as 1.
                writer.loadPreset ((int) i + 1);
                break;
            }
        }

        writer.setCustomHits (hitsFromText ("0,0.5:0.25,1.75,3"));
        writer.storeSequenceStep (3, 7);
        writer.savePattern ("Crafted");
        writer.saveChops ("Crafted");
        writer.saveLine (lanes::build, "Crafted");
        writer.saveShaper ("Crafted");

        std::array<Bytes, numKinds> items;

        for (int k = 0; k < numKinds; ++k)
            items[(size_t) k] = fuzzing::takeFile (userItemFile (kinds[(size_t) k]->folder, "Crafted", ".xml"));

        return items;
    }

    // The reverse of the split in runItemFile: a line for lane 3 gets the first byte 2 + 4 * 3 =
    // 14. The lane has to be below the number of lanes, or the mod there turns it into another
    // one, and the sum has to fit a byte.
    Case input (std::string name, Kind kind, const Bytes& content, Expect expect, int lane = 0)
    {
        Bytes bytes { (std::uint8_t) (kind + numKinds * lane) };
        bytes.insert (bytes.end(), content.begin(), content.end());
        return { std::move (name), std::move (bytes), expect };
    }

    /** An item of the kind's root with the attributes given as text ("a=\"1\" b=\"2\""). */
    Bytes item (Kind kind, const juce::String& attributes)
    {
        // The attributes go in without escaping, which lets a case write character references into
        // the file. Quotes within a value are up to the caller.
        return fuzzing::bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + juce::String (kinds[kind]->rootTag) + " " + attributes + "/>\n");
    }

    // Goes from 0 to 0.99 in steps of 0.01 and starts again, so the value at i = 250 is 0.5. What
    // these lists test is their length.
    juce::String manyValues (int count)
    {
        juce::StringArray values;

        for (int i = 0; i < count; ++i)
            values.add (juce::String ((i % 100) / 100.0));

        return values.joinIntoString (",");
    }

    std::vector<Case> itemFileCases()
    {
        const auto saved = savedItems();
        std::vector<Case> cases;
        static constexpr std::array<const char*, numKinds> kindNames { "pattern", "chops", "line", "shaper" };

        for (int k = 0; k < numKinds; ++k)
        {
            const auto kind = (Kind) k;
            const auto& file = saved[(size_t) k];
            const std::string kindName = kindNames[(size_t) k];
            // The number of bytes up to and including the last '>': after the backward search,
            // base() is the position just behind the match. If a line break ends a file of 500
            // bytes, this is 499, and a cut to 498 takes the '>' away, where a cut by the file's
            // size would lose just the line break. The file has to hold a '>'.
            const auto rootEnd = (std::size_t) (std::find (file.rbegin(), file.rend(), '>').base() - file.begin());

            cases.push_back (input ("a " + kindName + " file as the product saves it", kind, file, Expect::loads));

            for (const auto length : { (std::size_t) 10, file.size() / 2, rootEnd - 1 })
                cases.push_back (input ("a " + kindName + " file cut to " + std::to_string (length) + " bytes", kind, cut (file, length), Expect::isRefused));

            cases.push_back (input ("a " + kindName + " file given another kind's file", kind, saved[(size_t) (k + 1) % numKinds], Expect::isRefused));
            cases.push_back (input ("an empty " + kindName + " file", kind, {}, Expect::isRefused));
            cases.push_back (input ("plain text as a " + kindName + " file", kind, fuzzing::bytesOf (juce::String ("not an item")), Expect::isRefused));
            cases.push_back (input (
                "a " + kindName + " file nested deep", kind, [kind] {
                    // The tags balance, so the text is well-formed and the refusal can't come from
                    // broken syntax. A pattern and a shaper load from a bare root, as the case
                    // after this one expects, which leaves the nested elements as the reason.
                    std::string text = "<" + std::string (kinds[kind]->rootTag) + ">";

                    for (int i = 0; i < 100000; ++i)
                        text += "<a>";

                    for (int i = 0; i < 100000; ++i)
                        text += "</a>";

                    return fuzzing::bytesOf (juce::String (text + "</" + kinds[kind]->rootTag + ">"));
                }(),
                Expect::isRefused));
            // A pattern and a shaper may leave out all their attributes; chops and a line have
            // nothing to load without theirs.
            cases.push_back (input ("a " + kindName + " file of its root alone", kind, item (kind, {}), k == pattern || k == shaper ? Expect::loads : Expect::isRefused));
        }

        // A saved line goes into any lane.
        for (int lane = 0; lane < TavelikAudioProcessor::numLanes; ++lane)
            cases.push_back (input ("a saved line into lane " + std::to_string (lane), line, saved[line], Expect::loads, lane));

        // Values no item holds.
        static constexpr std::array<const char*, 7> extremes { "nan", "inf", "-1e30", "1e30", "2147483648", "-2147483649", "x" };

        // Besides nan and inf, these are far outside the range of a 32-bit int, one past either
        // end of it, or no number. The files are still expected to load, so such values have to be
        // brought into range, not refused.
        for (const auto* v : extremes)
        {
            const auto value = juce::String (v);
            cases.push_back (input ("a pattern of pattern and length " + value.toStdString(), pattern, item (pattern, "pattern=\"" + value + "\" length=\"" + value + "\""), Expect::loads));
            cases.push_back (input ("chops with a tape stop of " + value.toStdString(), chops, item (chops, "chops=\"2;3;4;0:1:0.5\" tapeStop=\"" + value + "\""), Expect::loads));
            cases.push_back (input ("a shaper of depths, length and bands " + value.toStdString(), shaper,
                                    item (shaper, "depth0=\"" + value + "\" depth1=\"" + value + "\" depth2=\"" + value + "\" len=\"" + value + "\" low=\"" + value + "\" high=\"" + value + "\" multi=\"" + value + "\""),
                                    Expect::loads));
        }

        cases.push_back (input ("a pattern of extreme hits", pattern, item (pattern, "hits=\"nan,inf,-1,1e300:1e300,0.5:nan,2:-4,-0,7.999999999\""), Expect::loads));
        cases.push_back (input ("a pattern of extreme sequence steps", pattern, item (pattern, "seq=\"nan,inf,-inf,1e30,-1e30,2147483648,,x,1,2,3,4,5,6,7,8,9,10\" seqOn=\"yes\""), Expect::loads));
        cases.push_back (input ("a pattern of a hundred thousand hits", pattern, item (pattern, "hits=\"" + manyValues (100000) + "\""), Expect::loads));
        cases.push_back (input ("chops of extreme bars, style, seed and steps", chops, item (chops, "chops=\"99999999999;-5;-1;0:99:nan,-1:3:1,511:7:1e30,5:-2147483648:-inf\""), Expect::loads));
        cases.push_back (input ("chops of too few parts", chops, item (chops, "chops=\"8;1\""), Expect::isRefused));

        juce::StringArray manySteps;

        // 20000 steps share 600 first numbers, so each comes up 33 or 34 times, the next time with
        // another second number: 0 goes with 0 at i = 0 and with 600 % 13 = 2 at i = 600.
        for (int i = 0; i < 20000; ++i)
            manySteps.add (juce::String (i % 600) + ":" + juce::String (i % 13) + ":0.5");

        cases.push_back (input ("chops of many steps", chops, item (chops, "chops=\"32;1;1;" + manySteps.joinIntoString (",") + "\""), Expect::loads));
        cases.push_back (input ("a line of one value", line, item (line, "values=\"0.5\""), Expect::isRefused));
        cases.push_back (input ("a line of non-finite values", line, item (line, "values=\"nan,inf,-inf,1e30,-1e30,,x\""), Expect::loads, 3));
        cases.push_back (input ("a line of two values", line, item (line, "values=\"0,1\""), Expect::loads, 1));
        cases.push_back (input ("a line of 100000 values", line, item (line, "values=\"" + manyValues (100000) + "\""), Expect::loads, 5));
        // The repeated nan and the one inf make exactly shapeSize values, a shape of full length
        // without a finite number. The second shape is short, with values below 0 and above 1.
        cases.push_back (input ("a shaper of non-finite shapes", shaper, item (shaper, "sc0=\"" + juce::String::repeatedString ("nan,", TavelikAudioProcessor::shapeSize - 1) + "inf\" sc1=\"-1,2\""), Expect::loads));

        Bytes withMark { 0xef, 0xbb, 0xbf };
        withMark.insert (withMark.end(), saved[line].begin(), saved[line].end());
        cases.push_back (input ("a line with a byte order mark", line, withMark, Expect::loads, 2));

        // Either outcome will do, as it depends on how the XML parser treats such references;
        // runItemFile still checks the one that comes.
        cases.push_back (input ("a pattern of character references no character has", pattern, item (pattern, "hits=\"&#0;1,2&#99999999999;,&#xFFFFFFF;3,&#xD800;4,&#x110000;\""), Expect::either));
        cases.push_back (input ("a pattern of an entity that refers to itself", pattern,
                                fuzzing::bytesOf (juce::String ("<!DOCTYPE QuenzelPattern [<!ENTITY a \"x&a;\">]><QuenzelPattern hits=\"&a;\"/>")), Expect::isRefused));
        // The entity a is 16 characters, and b, c and d each hold the one before 16 times, so d
        // stands for 16 * 16 * 16 * 16 = 65536 characters.
        cases.push_back (input ("a pattern of entities that expand into each other", pattern,
                                fuzzing::bytesOf (juce::String ("<!DOCTYPE QuenzelPattern [<!ENTITY a \"0,1,2,3,0,1,2,3,\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><QuenzelPattern hits=\"&d;\"/>")),
                                Expect::isRefused));

        return cases;
    }

    const fuzzing::Target itemFile { "item_file", itemFileCases, runItemFile, {} };
    // Has to stay below itemFile: statics of one file are set up in the order they are defined.
    const fuzzing::Registration registration { itemFile };
}
