/*
 * Checks what a preset load leaves in the processor by working out the same result apart from it
 * and comparing. A factory entry is converted here through the engine's own functions, and the
 * live lanes, parameters, steps and chop pattern must match that conversion. An embedded XML file
 * is parsed and held against its own numbers and against the table entry at its index. Two index
 * bases meet here: factoryPresets() counts from 0, while loadPreset() takes a library index one
 * higher, because INIT stands first. Many comparisons are exact, so the expected values need the
 * same arithmetic as the load.
 */
#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include "engine/ChopPatterns.h"
#include "engine/ModPresets.h"
#include "engine/NotePatterns.h"
#include "processor/ChoiceLists.h"
#include "processor/ParameterLayout.h"
#include "processor/Resources.h"
#include "processor/StateXml.h"

#include <cmath>
#include <map>

using testing_support::makeProcessor;

namespace
{
    // Reads the value in the parameter's own units, not 0..1. An unknown id gives NaN, which
    // equals nothing, so an equality check on a misspelt id fails instead of passing by chance.
    float plainValue (const TavelikAudioProcessor& p, const juce::String& id)
    {
        auto* raw = p.apvts.getRawParameterValue (id);
        return raw != nullptr ? raw->load() : std::nanf ("");
    }

    /** The value a parameter holds after being set to value: snapped to its range. */
    float snapped (const TavelikAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id));
        // The round trip through 0..1 limits the value to the range and rounds it to the
        // parameter's step, as a write to the parameter does. With a step of 1, 30.4 comes back as
        // 30.
        return param != nullptr ? param->convertFrom0to1 (param->convertTo0to1 (value)) : std::nanf ("");
    }

    // Takes the table index counted from 0, not the library index. The tables are made on the heap
    // because they hold a full curve for each lane, which is a lot for a test's stack.
    std::unique_ptr<LaneTables> convertedTables (int index)
    {
        auto tables = std::make_unique<LaneTables>();
        applyPreset (factoryPresets()[(size_t) index], *tables);
        return tables;
    }

    /** The settings the table conversion ends with, which a factory load writes into the parameters. */
    EngineSettings finishedSettings (int index)
    {
        // The steps below build on one another: the settings come from the entry, its lanes are
        // rendered into empty tables, and resolving and finishing then work on both together.
        // Settings read before the last step would not be those a load writes.
        const auto& preset = factoryPresets()[(size_t) index];
        auto settings = presetToSettings (preset);
        auto tables = std::make_unique<LaneTables>();
        preset.renderPresetLanes (*tables);
        resolveLanes (settings, *tables);
        finishPresetLanes (settings, *tables);
        return settings;
    }

    // Compares the lanes the audio thread reads with a converted set, bit for bit. An ASSERT in
    // here leaves this helper and not the calling test, so after a wrong value the remaining lanes
    // are skipped while the caller goes on.
    void expectLiveLanes (const TavelikAudioProcessor& p, const LaneTables& expected)
    {
        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
        {
            SCOPED_TRACE ("lane " + std::to_string (lane));
            EXPECT_EQ (p.laneCustom[(size_t) lane].load(), expected.custom[lane]);
            EXPECT_EQ (p.laneOnRefs[(size_t) lane].isOn(), expected.on[lane]);

            for (int j = 0; j < LaneTables::laneSize; ++j)
                ASSERT_EQ (p.laneValues[(size_t) lane][(size_t) j].load(), expected.values[lane][j]) << j;
        }

        EXPECT_EQ (p.masterOnRef.isOn(), expected.masterOn);

        // The sidechain shapes are stored apart from the lanes, one curve for each band, so they
        // need a loop of their own. The message names band and position, as in 2:40.
        for (int band = 0; band < LaneTables::numShapes; ++band)
            for (int i = 0; i < LaneTables::shapeSize; ++i)
                ASSERT_EQ (p.sidechainShapes[(size_t) band][(size_t) i].load(), expected.sidechain[band][i]) << band << ":" << i;
    }

    // Controls that belong to the performance and not to the sound. Loading the embedded preset
    // must leave them where the player put them, even where the file stores a value for them.
    const char* const performanceParameters[] = { "trigMode", "trigThresh", "offset", "macroMode", "preview",
                                                  "midiOnly", "tempo", "input", "fxMode", "startBar",
                                                  "buildOn", "out", "build", "limOn", "ceiling" };

    /** Moves the performance parameters away from their defaults and returns their values. */
    std::map<juce::String, float> movePerformanceParameters (TavelikAudioProcessor& p, bool withoutParamInFile)
    {
        std::map<juce::String, float> values;

        for (const auto* id : performanceParameters)
        {
            // Splits the list in two. With false, midiOnly is skipped and the other fourteen move;
            // with true, midiOnly alone moves. The flag is therefore part of the comparison and
            // not a filter on top of it.
            if ((juce::String (id) == "midiOnly") != withoutParamInFile)
                continue;

            auto* param = p.apvts.getParameter (id);

            if (param == nullptr)
            {
                ADD_FAILURE() << "no parameter " << id;
                continue;
            }

            // These are normalised values. The target lies at least 0.3 from the default: a
            // default of 0.5 goes to 0.2, one of 0.49 to 0.8. A load that reset the parameter
            // would therefore show.
            param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
            // Read back instead of taken from the line above, because a stepped parameter may
            // settle on a neighbouring value.
            values[id] = param->getValue();
        }

        return values;
    }

    // Compares normalised values, as the map holds them. Its ids were found when the map was
    // filled, so the lookup here cannot give null.
    void expectPerformanceKept (const TavelikAudioProcessor& p, const std::map<juce::String, float>& values)
    {
        for (const auto& [id, value] : values)
            EXPECT_NEAR (p.apvts.getParameter (id)->getValue(), value, 1.0e-5f) << id;
    }

    // The table index, counted from 0. The library entry is therefore 117, and the tests below add
    // the 1 where they call loadPreset().
    constexpr int embeddedIndex = 116;
    constexpr const char* embeddedResource = "Melodic__332_Octave_Hook_Rise_qzpreset";

    // Gives null both when the resource is not linked in and when its text is not well-formed XML,
    // so callers assert on the result before using it. Each call parses a new tree that the caller
    // owns.
    std::unique_ptr<juce::XmlElement> embeddedFile()
    {
        int size = 0;
        const auto* data = resources::getNamedResource (embeddedResource, size);
        return data != nullptr ? juce::parseXML (juce::String::fromUTF8 (data, size)) : nullptr;
    }
}

//==============================================================================
TEST (PresetApplication, newProcessorTakesTheFirstPresetsLanesAndKeepsEveryParameterDefault)
{
    // No preset is loaded in this test. What it sees is the state the constructor leaves, which
    // shows the first entry's lanes next to untouched parameter defaults.
    auto p = makeProcessor();
    const auto expected = convertedTables (0);

    expectLiveLanes (*p, *expected);

    for (const auto& step : p->sequenceSteps)
        EXPECT_EQ (step.load(), 0);

    // Only the lane switches and the Dry/Wet Line take the preset's flags; every other
    // parameter keeps the layout's default, not the preset's settings.
    for (auto* param : p->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // The id is read through this pointer on the next line, so a parameter of another kind has
        // to end the test here.
        ASSERT_NE (ranged, nullptr);
        const auto& id = ranged->paramID;

        if (id.startsWith ("on_") || id == "masterOn")
            continue;

        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << id;
    }
}

// One processor goes through the cases in turn, so whatever a load fails to overwrite is carried
// into the next case and shows there. The cases are picked to reach different branches: with and
// without chops, melody, sidechain and a sound of its own.
TEST (PresetApplication, factoryLoadWritesTheFinishedSettingsLanesAndPatterns)
{
    struct Case
    {
        int index;
        const char* what;
    };

    const Case cases[] = {
        { 0, "drawn reverb lane" },
        { 8, "build line multiplied in" },
        { 26, "chops and a drop gap" },
        { 103, "lane LFOs, a melody and its own sound" },
        { 118, "no sound of its own" },
        { 132, "a sidechain preset" },
    };

    auto p = makeProcessor();

    for (const auto& c : cases)
    {
        const auto& preset = factoryPresets()[(size_t) c.index];
        SCOPED_TRACE (juce::String (preset.name) + ": " + c.what);

        // The slot's sound and the rate pattern have to be read before the load, since the
        // expectations below depend on what was there.
        const auto slotBefore = p->slotReference (0);
        const auto patternBefore = plainValue (*p, "pattern");
        // Three parameters are moved off the values a factory load must give them, 0, 0 and 1.
        // Without this they could hold those values already and prove nothing.
        p->setParameterById ("swing", 0.4f);
        p->setParameterById ("mod2On", 1.0f);
        p->setParameterById ("chopRow3", 0.0f);
        ASSERT_TRUE (p->loadPreset (c.index + 1));

        const auto s = finishedSettings (c.index);
        EXPECT_EQ (p->currentPresetIndex, c.index + 1);
        // The effect keeps its track gate (rate pattern 24) on across loads.
        const bool keepsGate = edition::presetsKeepTrackGate && patternBefore == 24.0f;
        EXPECT_EQ (plainValue (*p, "pattern"), keepsGate ? 24.0f : (float) preset.pattern);
        EXPECT_EQ (plainValue (*p, "length"), (float) preset.lengthCode);
        // The gap index counts only while the entry's flag is on. Otherwise the parameter must
        // read 0, whatever index the entry holds.
        EXPECT_EQ (plainValue (*p, "dropGap"), preset.dropGapOn ? (float) preset.dropGapIdx : 0.0f);

        // The depths live in the lanes now, so their knobs stand at full.
        for (const auto* id : { "hp", "lp", "reverb", "delay", "width" })
            EXPECT_FLOAT_EQ (plainValue (*p, id), 1.0f) << id;

        const std::pair<const char*, float> written[] = {
            { "pitch", s.pitch },
            { "volStart", s.volStart },
            { "gate", s.gate },
            { "glitch", s.glitch },
            { "hitFrom", s.hitFrom },
            { "hitTo", s.hitTo },
            { "lfoDepth", s.lfoDepth },
            { "tk_hi_hp", s.bomber[1].to },
        };

        // The settings are unrounded floats while the parameters move in steps, so the expected
        // number is put through the same rounding first.
        for (const auto& [id, value] : written)
            EXPECT_NEAR (plainValue (*p, id), snapped (*p, id, value), 1.0e-6f) << id;

        // The bomber array is indexed by target: 1 is the high-pass, as in the list above, and 3
        // the reverb.
        EXPECT_EQ (plainValue (*p, "tk_on_reverb") > 0.5f, s.bomber[3].on);
        // A negative sidechain number means that the entry has none. The switch is then off, and
        // the preset shown further down falls back to 0.
        EXPECT_EQ (plainValue (*p, "scOn") > 0.5f, preset.sidechain >= 0);
        EXPECT_EQ (plainValue (*p, "echoType"), (float) preset.echoType);
        EXPECT_EQ (plainValue (*p, "seqOn") > 0.5f, preset.melody >= 1);
        EXPECT_EQ (plainValue (*p, "swing"), 0.0f);
        EXPECT_EQ (plainValue (*p, "mod2On"), 0.0f);
        EXPECT_EQ (plainValue (*p, "chopRow3"), 1.0f);

        // The glitch lane has no LFO parameters.
        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
            EXPECT_EQ (p->laneLfo (lane).on, lane != lanes::glitch && s.laneLfos[(size_t) lane].on) << "lane LFO " << lane;

        // The number of steps compared is the number the pattern has, so steps beyond its end are
        // not looked at.
        const auto steps = melodyStepPattern (preset.melody);

        for (size_t k = 0; k < steps.size(); ++k)
            EXPECT_EQ (p->sequenceSteps[k].load(), steps[k]) << "step " << k;

        // The lanes are those of the second conversion, the shapes the entry's sidechain preset's.
        expectLiveLanes (*p, *convertedTables (c.index));
        EXPECT_EQ (p->currentSidechainPreset, std::max (preset.sidechain, 0));

        // The effect's slots play nothing, so its factory presets load no sound.
        const int sound = edition::factoryPresetsLoadSounds ? preset.sampleForCategory (c.index) : -1;
        // A sound number of -1 leaves the slot as it was, which is why the reference read before
        // the load is the expected value. In the effect edition this holds for every case.
        EXPECT_EQ (p->slotReference (0), sound >= 0 ? "builtin:" + juce::String (sound) : slotBefore);

        // A load without chops still installs a pattern object, one with no steps, so the pointer
        // is tested apart from the step count.
        ASSERT_NE (p->chopPattern, nullptr);
        EXPECT_EQ (p->chopPattern->steps.empty(), preset.chopType == 0);

        if (preset.chopType != 0)
        {
            tvx::ChopPattern expected;
            // The seed depends on the table index and wraps modulo 2^32 in unsigned arithmetic.
            // Index 0 gives 12345; for index 26 the product leaves 3999114246 after wrapping, and
            // 12345 minus that wraps to 295865395.
            generateChopPattern (preset.chopType, engineTables::barsByLength[(size_t) preset.lengthCode],
                                 12345u - (std::uint32_t) c.index * 1640531535u, expected);
            EXPECT_EQ (p->chopPattern->seed, expected.seed);
            EXPECT_EQ (p->chopPattern->bars, expected.bars);
            EXPECT_EQ (p->chopPattern->steps.size(), expected.steps.size());
        }
    }
}

// Plays about two seconds of each factory preset and looks at nothing but the samples. No notes
// are sent, so the running transport has to start the sound.
TEST (PresetApplication, everyFactoryPresetPlaysFiniteBoundedSound)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int seconds = 2;

    auto p = makeProcessor();
    testing_support::FakePlayHead head;
    head.bpm = 126.0;
    head.playing = true;
    p->setPlayHead (&head);
    p->setRateAndBufferSizeDetails (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto& presets = factoryPresets();

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        SCOPED_TRACE (juce::String (i) + " " + presets[(size_t) i].name);
        ASSERT_TRUE (p->loadPreset (i + 1));

        // Fresh engines, so that no tail of the previous preset counts as this one's sound.
        p->prepareToPlay (rate, block);
        // Each preset starts at the beginning of the song. Otherwise it would start wherever the
        // one before had stopped and might open on a rest.
        head.ppq = 0.0;

        float peak = 0.0f;
        bool finite = true;

        // The cast covers the product alone, so this is the integer division 96000 / 512, giving
        // 187 full blocks. The remaining 256 samples are left out.
        for (int b = 0; b < (int) (seconds * rate) / block; ++b)
        {
            // The effect is heard only through a track on its input.
            if (edition::isEffect)
                testing_support::fillWithTone (buffer, b * block, rate);
            else
                buffer.clear();

            midi.clear();
            p->processBlock (buffer, midi);
            // Moves the song position on by one block in quarter notes: 512 samples at 126 BPM and
            // 48 kHz are 0.0224, so a preset plays about 4.19 quarters, just over a bar of four.
            head.ppq += block * head.bpm / 60.0 / rate;

            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < block; ++k)
                {
                    const auto v = buffer.getSample (ch, k);
                    // Kept apart from the peak because std::max keeps its first argument when the
                    // second is NaN; a NaN sample would otherwise pass unnoticed. Once false, the
                    // flag stays false.
                    finite = finite && std::isfinite (v);
                    peak = std::max (peak, std::abs (v));
                }
        }

        EXPECT_TRUE (finite);
        // A peak of 4 is about 12 dB above full scale, a limit against runaway feedback and not
        // against loud presets. The 0.01 below is -40 dB.
        EXPECT_LE (peak, 4.0f);
        EXPECT_GT (peak, 0.01f) << "every preset must be heard within its first seconds";
    }

    // The play head was declared after the processor and is destroyed before it, so the processor
    // must let go of the pointer here.
    p->setPlayHead (nullptr);
}

//==============================================================================
TEST (EmbeddedPreset, fileIsAnOlderStateOfTheHookRise)
{
    int size = 0;
    const auto* data = resources::getNamedResource (embeddedResource, size);
    ASSERT_NE (data, nullptr);
    EXPECT_STREQ (resources::getNamedResourceOriginalFilename (embeddedResource), "Melodic - 3-3-2 Octave Hook Rise.qzpreset");

    const auto text = juce::String::fromUTF8 (data, size);
    // The file's bytes matter here, not just its content: one declaration ended by CR LF, then the
    // whole element without a line break.
    const juce::String header = "<?xml version='1.0' encoding='UTF-8'?>\r\n";
    EXPECT_TRUE (text.startsWith (header));
    EXPECT_FALSE (text.substring (header.length()).containsAnyOf ("\r\n")) << "the element stands on one line";

    const auto state = embeddedFile();
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("Tavelik"));
    EXPECT_EQ (state->getIntAttribute ("laneModel"), 3);
    EXPECT_EQ (state->getStringAttribute ("presetName"), "3-3-2 Octave Hook Rise");
    EXPECT_EQ (state->getStringAttribute ("presetCategory"), "Melodic");
    EXPECT_EQ (state->getStringAttribute ("slot0"), "builtin:13");

    // The fallback "missing" tells an attribute that is absent from one that is there but empty.
    // The four other slots must have the empty one.
    for (int slot = 1; slot < 5; ++slot)
        EXPECT_EQ (state->getStringAttribute ("slot" + juce::String (slot), "missing"), "") << slot;

    for (const auto* absent : { "offsetModel", "theme", "locks", "preset", "hits" })
        EXPECT_FALSE (state->hasAttribute (absent)) << absent;

    for (const auto* present : { "master", "chops", "laneLfos", "seq", "seqPattern", "sc0", "sc1", "sc2", "shaper",
                                 "slots", "shape", "notes", "midiMelody" })
        EXPECT_TRUE (state->hasAttribute (present)) << present;

    for (int lane = 0; lane < LaneTables::numLanes; ++lane)
        for (const auto* prefix : { "lane_", "custom_", "on_" })
            EXPECT_TRUE (state->hasAttribute (prefix + laneId (lane))) << prefix << laneId (lane);

    juce::StringArray ids, valueless;

    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
    {
        ids.add (param->getStringAttribute ("id"));

        // The id was added just above, so the last entry of ids names the element at hand.
        if (! param->hasAttribute ("value"))
            valueless.add (ids[ids.size() - 1]);
    }

    // The counts pin the file down: 35 of its 295 PARAM elements have an id but no value, a case
    // the loader has to cope with.
    EXPECT_EQ (ids.size(), 295);
    EXPECT_EQ (valueless.size(), 35);

    for (const auto* id : { "trigMode", "trigThresh", "dryWet", "mod1Depth", "mod3Target", "s0Dec", "s4Dec" })
        EXPECT_TRUE (valueless.contains (id)) << id;

    // Parameters the file has no element for. The loading tests below rely on this for midiOnly
    // and for the slots' Loop switches.
    for (const auto* id : { "gapTail", "midiOnly", "gateMix", "gateA", "gateD", "gateS", "gateR" })
        EXPECT_FALSE (ids.contains (id)) << id;

    for (int slot = 0; slot < 5; ++slot)
        EXPECT_FALSE (ids.contains (slotParamId (slot, "Loop"))) << slot;
}

TEST (EmbeddedPreset, loadingRestoresTheFileThroughItsLaneModelAndKeepsThePerformance)
{
    const auto file = embeddedFile();
    ASSERT_NE (file, nullptr);

    auto p = makeProcessor();

    // Every performance parameter away from its default, to see that the load keeps it; the
    // one the file has no PARAM for has a test of its own below.
    const auto performance = movePerformanceParameters (*p, false);

    ASSERT_TRUE (p->loadPreset (embeddedIndex + 1));
    EXPECT_EQ (p->currentPresetName(), "3-3-2 Octave Hook Rise");
    expectPerformanceKept (*p, performance);

    // The lanes are the file's, exactly, after the width and filter migrations of lane model 3;
    // the volume lane, whose migration belongs to older models, stays as stored.
    for (int lane = 0; lane < LaneTables::numLanes; ++lane)
    {
        SCOPED_TRACE (laneId (lane));
        // The attribute holds the whole curve as text. The length is asserted first because the
        // loop below indexes into it.
        const auto stored = parseFloatList (file->getStringAttribute ("lane_" + laneId (lane)));
        ASSERT_EQ ((int) stored.size(), LaneTables::laneSize);

        // Every 31st position is enough here, since the comparison with the table entry further
        // down covers the whole curve.
        for (int j = 0; j < LaneTables::laneSize; j += 31)
        {
            auto expected = stored[(size_t) j];

            // Worked values: a stored width of 0 becomes 0.5 and 1 stays 1; a high-pass of 1
            // becomes 0.85; a low-pass of 0 becomes 0.15 and 1 stays 1. The comparison is exact,
            // so the formulas must round as the loader's do.
            if (lane == lanes::width)
                expected = expected * 0.5f + 0.5f;
            else if (lane == lanes::hp)
                expected *= 0.85f;
            else if (lane == lanes::lp)
                expected = 1.0f - (1.0f - expected) * 0.85f;

            ASSERT_EQ (p->laneValues[(size_t) lane][(size_t) j].load(), expected) << j;
        }
    }

    // The high-pass end point follows the same 0.85 scaling as the lane, whereas volStart is taken
    // over unscaled.
    EXPECT_NEAR (plainValue (*p, "tk_hi_hp"), (float) readParamElement (*file, "tk_hi_hp").value_or (0.0f) * 0.85f, 1.0e-5f);
    EXPECT_NEAR (plainValue (*p, "volStart"), readParamElement (*file, "volStart").value_or (1.0f), 1.0e-4f);

    // The file has no Loop parameters, so the load derives them: the five slots loop if at least
    // one hit of the restored pattern has a gate above zero.
    const auto hits = p->currentHits();
    const bool gated = std::any_of (hits.begin(), hits.end(), [] (const HitEvent& hit) { return hit.gate > 1.0e-6; });

    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ (plainValue (*p, slotParamId (slot, "Loop")) > 0.5f, gated) << "loop migration, slot " << slot;

    EXPECT_EQ (p->slotReference (0), "builtin:13");

    // What the file restores is the table entry's own sound, to the three decimals it stores.
    auto converted = makeProcessor();
    // Takes the table index without the added 1 and converts the entry directly, bypassing the
    // file.
    converted->applyFactoryPreset (embeddedIndex);

    for (int lane = 0; lane < LaneTables::numLanes; ++lane)
    {
        EXPECT_EQ (p->laneOnRefs[(size_t) lane].isOn(), converted->laneOnRefs[(size_t) lane].isOn()) << lane;

        // Rounding to three decimals moves a value by at most 0.0005, so the tolerance of 0.0015
        // leaves room for the migrations and float arithmetic.
        for (int j = 0; j < LaneTables::laneSize; ++j)
            ASSERT_NEAR (p->laneValues[(size_t) lane][(size_t) j].load(), converted->laneValues[(size_t) lane][(size_t) j].load(), 1.5e-3f)
                << laneId (lane) << " " << j;
    }

    for (const auto* id : { "pattern", "length", "pitch", "hp", "lp", "gate", "seqOn", "tk_hi_hp", "tk_lo_lp", "scOn", "endFill" })
        EXPECT_NEAR (plainValue (*p, id), plainValue (*converted, id), 1.0e-4f) << id;

    for (int k = 0; k < 16; ++k)
        EXPECT_EQ (p->sequenceSteps[(size_t) k].load(), converted->sequenceSteps[(size_t) k].load()) << k;

    // With the sounds locked, slot 0 keeps the sound it has.
    p->presetLocks[2] = true;
    // Sound 5 is chosen because it differs from the file's 13, so a load that ignored the lock
    // would be seen.
    p->loadBuiltinSample (0, 5);
    ASSERT_TRUE (p->loadPreset (embeddedIndex + 1));
    EXPECT_EQ (p->slotReference (0), "builtin:5");
}

TEST (EmbeddedPreset, loadingKeepsMidiOnlyWhichTheFileHasNoParamFor)
{
    auto p = makeProcessor();
    const auto performance = movePerformanceParameters (*p, true);
    // Proves that the parameter exists and was moved. With an empty map the final check would loop
    // over nothing and pass.
    ASSERT_EQ (performance.size(), 1u);
    ASSERT_FALSE (readParamElement (*embeddedFile(), "midiOnly").has_value());

    ASSERT_TRUE (p->loadPreset (embeddedIndex + 1));
    expectPerformanceKept (*p, performance);
}
