// Frozen host states, one for each generation of the stored form that the reader migrates:
// laneModel 1 to 5 and the current 6, the first three from before "offsetModel". They were made
// once, from one state of the current writer taken back to each older form as the reader's
// migrations describe it, and are never rewritten: a change to the reader that moves what an
// old project sounds like shows up here. The oldest also has the older names: "curve" for the
// build line, "sample" for the only slot, lane switches and lane LFOs as attributes only.

#include "processor/StateXml.h"
#include "support/TestSupport.h"

#include <iostream>

using testing_support::makeProcessor;

namespace
{
    juce::File fixtureFolder()
    {
        return juce::File (QUENZEL_TEST_FIXTURES).getChildFile ("states");
    }

    /** The host state of a processor, as the element the host would be given. */
    std::unique_ptr<juce::XmlElement> hostState (TavelikAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return stateFromBinary (block.getData(), (int) block.getSize());
    }

    juce::String paramText (const juce::XmlElement& state, const char* id)
    {
        const auto value = readParamElement (state, id);
        return value.has_value() ? juce::String (*value, 4) : juce::String ("none");
    }

    /** What the migrations move, read from a restored state: the parameters, three points of
        each lane they touch, and the slots and identity around them. */
    juce::String probe (const juce::XmlElement& state)
    {
        juce::StringArray parts;

        for (const auto* id : { "offset", "volStart", "pitch", "pitchAmt", "s0Loop", "s1Loop", "tk_hi_hp", "tk_hi_lp",
                                "mod1Depth", "masterOn", "on_vol", "lfo_pitch_on" })
            parts.add (juce::String (id) + "=" + paramText (state, id));

        for (const auto* lane : { "build", "pitch", "hp", "lp", "vol", "width" })
        {
            const auto values = parseFloatList (state.getStringAttribute ("lane_" + juce::String (lane)));
            juce::StringArray points;

            for (const auto index : { 0, 511, 1023 })
                points.add ((size_t) index < values.size() ? juce::String (values[(size_t) index], 3) : juce::String ("-"));

            parts.add (juce::String (lane) + "=" + points.joinIntoString ("/"));
        }

        for (const auto* attribute : { "slot0", "slots", "presetName", "theme", "locks", "midiMap" })
            parts.add (juce::String (attribute) + "=" + state.getStringAttribute (attribute));

        return parts.joinIntoString (" ");
    }

    struct Generation
    {
        const char* file;
        const char* golden;
    };

    // What each generation restores to, by the fixture's name. QUENZEL_UPDATE_GOLDEN=1 prints
    // the table afresh.
    const Generation generations[] {
        { "laneModel1.xml",
          "offset=14.0000 volStart=-12.5000 pitch=12.0000 pitchAmt=1.0000 s0Loop=1.0000 s1Loop=1.0000 tk_hi_hp=0.5950 tk_hi_lp=0.3613 mod1Depth=0.5100 masterOn=0.0000 on_vol=1.0000 lfo_pitch_on=0.0000 build=0.000/0.500/1.000 pitch=0.500/0.750/1.000 hp=0.000/0.162/0.325 lp=0.928/0.963/1.000 vol=0.040/0.520/1.000 width=0.750/0.806/0.863 slot0=builtin:0 slots=1 presetName=Shout Repeater theme=2 locks=2 midiMap=7:dryWet" },
        { "laneModel2.xml",
          "offset=14.0000 volStart=-12.5000 pitch=12.0000 pitchAmt=1.0000 s0Loop=1.0000 s1Loop=1.0000 tk_hi_hp=0.5950 tk_hi_lp=0.3613 mod1Depth=0.5100 masterOn=0.0000 on_vol=1.0000 lfo_pitch_on=0.0000 build=0.000/0.500/1.000 pitch=0.500/0.562/0.625 hp=0.000/0.162/0.325 lp=0.928/0.963/1.000 vol=0.078/0.539/1.000 width=0.750/0.806/0.863 slot0=builtin:93 slots=1 presetName=Shout Repeater theme=2 locks=2 midiMap=7:dryWet" },
        { "laneModel3.xml",
          "offset=14.0000 volStart=-12.0000 pitch=12.0000 pitchAmt=1.0000 s0Loop=1.0000 s1Loop=1.0000 tk_hi_hp=0.5950 tk_hi_lp=0.3613 mod1Depth=0.5100 masterOn=0.0000 on_vol=1.0000 lfo_pitch_on=0.0000 build=0.000/0.500/1.000 pitch=0.500/0.562/0.625 hp=0.000/0.162/0.325 lp=0.928/0.963/1.000 vol=0.040/0.520/1.000 width=0.750/0.806/0.863 slot0=builtin:93 slots=1 presetName=Shout Repeater theme=2 locks=2 midiMap=7:dryWet" },
        { "laneModel4.xml",
          "offset=14.0000 volStart=-12.0000 pitch=12.0000 pitchAmt=1.0000 s0Loop=1.0000 s1Loop=1.0000 tk_hi_hp=0.5950 tk_hi_lp=0.3613 mod1Depth=0.5100 masterOn=0.0000 on_vol=1.0000 lfo_pitch_on=0.0000 build=0.000/0.500/1.000 pitch=0.500/0.562/0.625 hp=0.000/0.162/0.325 lp=0.928/0.963/1.000 vol=0.040/0.520/1.000 width=0.500/0.612/0.725 slot0=builtin:93 slots=1 presetName=Shout Repeater theme=2 locks=2 midiMap=7:dryWet" },
        { "laneModel5.xml",
          "offset=14.0000 volStart=-12.0000 pitch=12.0000 pitchAmt=1.0000 s0Loop=0.0000 s1Loop=0.0000 tk_hi_hp=0.5950 tk_hi_lp=0.3613 mod1Depth=0.5100 masterOn=0.0000 on_vol=1.0000 lfo_pitch_on=0.0000 build=0.000/0.500/1.000 pitch=0.500/0.562/0.625 hp=0.000/0.162/0.325 lp=0.928/0.963/1.000 vol=0.040/0.520/1.000 width=0.500/0.612/0.725 slot0=builtin:93 slots=1 presetName=Shout Repeater theme=2 locks=2 midiMap=7:dryWet" },
        { "laneModel6.xml",
          "offset=14.0000 volStart=-12.0000 pitch=12.0000 pitchAmt=1.0000 s0Loop=0.0000 s1Loop=0.0000 tk_hi_hp=0.7000 tk_hi_lp=0.4250 mod1Depth=0.6000 masterOn=0.0000 on_vol=1.0000 lfo_pitch_on=0.0000 build=0.000/0.500/1.000 pitch=0.500/0.562/0.625 hp=0.000/0.191/0.382 lp=0.915/0.957/1.000 vol=0.040/0.520/1.000 width=0.500/0.612/0.725 slot0=builtin:93 slots=1 presetName=Shout Repeater theme=2 locks=2 midiMap=7:dryWet" },
    };

    /** A fresh processor given the fixture as its host state; null when it refused it. */
    std::unique_ptr<TavelikAudioProcessor> restoredFrom (const char* file)
    {
        const auto stored = juce::parseXML (fixtureFolder().getChildFile (file));

        if (stored == nullptr)
            return {};

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*stored, block);

        auto processor = makeProcessor();
        const int before = processor->stateChangeCount.load();
        processor->setStateInformation (block.getData(), (int) block.getSize());
        return processor->stateChangeCount.load() == before + 1 ? std::move (processor) : nullptr;
    }
}

TEST (StateFixtures, EveryStoredGenerationRestoresAsItDid)
{
    if (testing_support::updatingGoldenValues())
    {
        for (const auto& generation : generations)
            if (auto processor = restoredFrom (generation.file))
                std::cout << "        { \"" << generation.file << "\",\n          \"" << probe (*hostState (*processor)) << "\" },\n";

        GTEST_SKIP() << "golden lines printed";
    }

    // Every fixture in the folder has its line.
    EXPECT_EQ (fixtureFolder().findChildFiles (juce::File::findFiles, false, "*.xml").size(), (int) std::size (generations));

    for (const auto& generation : generations)
    {
        SCOPED_TRACE (generation.file);
        const auto processor = restoredFrom (generation.file);
        ASSERT_NE (processor, nullptr) << "the stored state was refused";

        const auto restored = hostState (*processor);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (probe (*restored), juce::String (generation.golden));

        // Once migrated, a state is current: restoring what it saves changes nothing more.
        EXPECT_EQ (restored->getIntAttribute ("laneModel"), 6);
        EXPECT_EQ (restored->getIntAttribute ("offsetModel"), 2);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        auto second = makeProcessor();
        second->setStateInformation (saved.getData(), (int) saved.getSize());

        const auto singleLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        EXPECT_EQ (testing_support::firstStateDifference (hostState (*second)->toString (singleLine), restored->toString (singleLine)),
                   "");
    }
}
