/*
 * Tests the processor as a host sees it: names, buses, latency, block rendering and bypass,
 * together with the lane and parameter bindings behind them. Expectations branch on
 * edition::isEffect, since the same tests serve an instrument, whose input is an optional
 * sidechain, and an effect, whose input is the track itself. Tests that render call
 * prepareToPlay() first, as a host must. Buffers and MIDI belong to the test and are changed in
 * place by the processor.
 */
#include "support/TestSupport.h"

#include <gtest/gtest-spi.h>

#include <cmath>

using testing_support::makeProcessor;

namespace
{
    using Set = juce::AudioChannelSet;

    // One input and one output bus, matching the bus counts of the processor. A disabled set
    // stands for a bus that is there but switched off.
    juce::AudioProcessor::BusesLayout layoutOf (Set input, Set output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    /** Counts the latency changes a host is told about. */
    struct LatencyListener final : juce::AudioProcessorListener
    {
        // The listener interface demands this method; parameter changes do not matter here.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // The same callback reports other kinds of change too, so the latency flag has to be
            // tested before counting.
            if (details.latencyChanged)
                ++latencyChanges;
        }

        int latencyChanges = 0;
    };
}

TEST (Processor, identityAndFixedAnswers)
{
    auto p = makeProcessor();

    EXPECT_EQ (p->getName(), edition::isEffect ? "Quenzel FX" : "Quenzel");
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 4.0);
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Default"); // a host lists the one program by name
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_DOUBLE_EQ (p->currentBpm.load(), 126.0);

    // The caller owns the editor. Declared after the processor, it is destroyed first, as an
    // editor must not outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    EXPECT_NE (editor, nullptr);
}

TEST (Processor, busesOfTheEdition)
{
    auto p = makeProcessor();

    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 1);

    auto* input = p->getBus (true, 0);
    auto* output = p->getBus (false, 0);

    EXPECT_EQ (input->getName(), edition::isEffect ? "Input" : "Sidechain");
    EXPECT_EQ (input->getDefaultLayout(), Set::stereo());
    // A disabled default lets the instrument load without a sidechain connected; the host switches
    // the bus on when it is wanted.
    EXPECT_EQ (input->isEnabledByDefault(), edition::isEffect);
    EXPECT_EQ (input->isEnabled(), edition::isEffect);

    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (output->isEnabledByDefault());

    // VST3 hosts must see the instrument's input as an auxiliary (sidechain) bus.
    EXPECT_EQ (p->getPluginHasMainInput(), edition::isEffect);
}

TEST (Processor, busLayoutsSupported)
{
    struct Case
    {
        Set input, output;
        bool instrument, effect;
    };

    // The effect needs mono or stereo with the same width on both sides. The instrument needs a
    // mono or stereo output and accepts a disabled, mono or stereo input of either width. Nothing
    // wider passes in either edition.
    const Case cases[] = {
        { Set::disabled(), Set::stereo(), true, false },
        { Set::disabled(), Set::mono(), true, false },
        { Set::mono(), Set::mono(), true, true },
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::stereo(), true, false },
        { Set::stereo(), Set::mono(), true, false },
        { Set::disabled(), Set::disabled(), false, false },
        { Set::stereo(), Set::create5point1(), false, false },
        { Set::quadraphonic(), Set::stereo(), false, false },
        { Set::create5point1(), Set::create5point1(), false, false },
    };

    auto p = makeProcessor();

    for (const auto& c : cases)
        EXPECT_EQ (p->checkBusesLayoutSupported (layoutOf (c.input, c.output)), edition::isEffect ? c.effect : c.instrument)
            << c.input.getDescription() << " -> " << c.output.getDescription();
}

TEST (Processor, startsAtLayoutDefaultsWithAnEmptyLearnMap)
{
    auto p = makeProcessor();

    ASSERT_EQ (p->getParameters().size(), numParameters);

    // The lane switches and the Dry/Wet Line carry the first factory preset's flags.
    for (auto* param : p->getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);

        // A parameter that is not ranged has no id to exempt it, so it is held to its default as
        // well.
        if (ranged == nullptr || (! ranged->paramID.startsWith ("on_") && ranged->paramID != "masterOn"))
        {
            EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << param->getName (64);
        }
    }

    // -1 marks a controller with no parameter assigned; 0 could not, being the index of a real
    // parameter.
    for (const auto& entry : p->learnMap)
        EXPECT_EQ (entry.load(), -1);

    EXPECT_EQ (p->learnTarget.load(), -1);
    // Entry 0 is INIT, so 1 is the first factory preset, whose lanes a new processor carries.
    EXPECT_EQ (p->currentPresetIndex, 1);
    ASSERT_FALSE (p->presetLibrary.empty());
    EXPECT_EQ (p->presetLibrary.front().name, "INIT");
    EXPECT_EQ (p->presetLibrary.front().kind, PresetEntry::initKind);
    EXPECT_EQ (p->chopPaintActions, (std::array<int, 5> { 2, 5, 7, 8, 10 }));
    EXPECT_EQ (p->activeEngine, &p->engineA);
    EXPECT_EQ (p->tailEngine, &p->engineB);
}

TEST (Processor, laneBindings)
{
    auto p = makeProcessor();

    // Lanes 0, 11, 12 and 13 have no on parameter: their flag lives in the fallback.
    for (int lane : { 0, 11, 12, 13 })
        EXPECT_EQ (p->laneOnRefs[(size_t) lane].param, nullptr) << lane;

    for (int lane : { 1, 5, 10, 14 })
        EXPECT_NE (p->laneOnRefs[(size_t) lane].param, nullptr) << lane;

    // Lane 0 keeps its flag in the object itself, so setting it changes the fallback and no
    // parameter.
    auto& buildOn = p->laneOnRefs[0];
    EXPECT_FALSE (buildOn.isOn());
    buildOn.set (1.0f);
    EXPECT_TRUE (buildOn.isOn());
    EXPECT_FLOAT_EQ (buildOn.fallback.load(), 1.0f);

    // With a parameter bound, the write goes there and the fallback stays 0. There is one home for
    // the flag, never two that could disagree.
    auto& pitchOn = p->laneOnRefs[1];
    pitchOn.set (1.0f);
    EXPECT_TRUE (pitchOn.isOn());
    EXPECT_FLOAT_EQ (pitchOn.fallback.load(), 0.0f);
    EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("on_pitch")->load(), 1.0f);

    // The glitch lane has no LFO: it reads as off, synced, all numbers 0.
    const auto glitch = p->laneLfo (12);
    EXPECT_FALSE (glitch.on);
    EXPECT_TRUE (glitch.sync);
    EXPECT_FALSE (glitch.ramp);
    EXPECT_EQ (glitch.shape, 0);
    EXPECT_FLOAT_EQ (glitch.rate, 0.0f);
    EXPECT_FLOAT_EQ (glitch.depth, 0.0f);
    EXPECT_FLOAT_EQ (glitch.to, 0.0f);

    // Lane numbers are clamped.
    p->setParameterById ("lfo_bomber_depth", 0.75f);
    // Lane 20 does not exist; the number is limited to the last lane, whose LFO parameters are
    // named after the bomber.
    EXPECT_FLOAT_EQ (p->laneLfo (20).depth, 0.75f);
}

TEST (Processor, setParameterByIdSnapsAndIgnoresUnknownIds)
{
    auto p = makeProcessor();

    // Two corrections on the way in: 30.4 is rounded to the step of 1, and 100 for the output is
    // limited to its upper end, 6.
    p->setParameterById ("pitch", 30.4f);
    EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("pitch")->load(), 30.0f);

    p->setParameterById ("out", 100.0f);
    EXPECT_FLOAT_EQ (p->apvts.getRawParameterValue ("out")->load(), 6.0f);

    // The values of the whole parameter list are kept, to show that an unknown id changes nothing
    // anywhere and not just that the call returns.
    std::vector<float> before;
    for (auto* param : p->getParameters())
        before.push_back (param->getValue());

    p->setParameterById ("noSuchParameter", 1.0f);

    for (int i = 0; i < p->getParameters().size(); ++i)
        EXPECT_EQ (p->getParameters()[i]->getValue(), before[(size_t) i]);
}

TEST (Processor, prepareReportsLatencyOncePerChange)
{
    auto p = makeProcessor();
    LatencyListener listener;
    p->addListener (&listener);

    // A block size of 0 is raised to 1, so the buffers are never empty. The latency is 1.5 ms in
    // whole samples: 0.0015 * 44100 = 66.15 gives 66, and 96000 gives 144.
    p->prepareToPlay (44100.0, 0);
    EXPECT_EQ (p->getLatencySamples(), 66);
    EXPECT_EQ (p->inputCapture.getNumSamples(), 1);
    EXPECT_EQ (p->inputCapture.getNumChannels(), 2);
    EXPECT_EQ (p->tailOutput.getNumSamples(), 1);

    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (p->tailInput.getNumSamples(), 512);

    p->prepareToPlay (96000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 144);

    p->prepareToPlay (96000.0, 256);

    // Four prepares but two changes, none to 66 and 66 to 144. Changing the block size alone
    // leaves the latency as it is, so the host is not told again.
    EXPECT_EQ (listener.latencyChanges, 2);
    // The listener is destroyed before the processor, so it has to be removed here.
    p->removeListener (&listener);
}

TEST (Processor, blocksOfAnySizeRenderFiniteOutputAndConsumeMidi)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);

    // Hosts may send shorter blocks than announced; 4096 is eight times the prepared 512, so a
    // longer one has to be handled too.
    for (int size : { 1, 7, 64, 511, 4096 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                buffer.setSample (c, i, 0.5f);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        p->processBlock (buffer, midi);

        // The MIDI buffer is shared with the host. Notes left in it would be passed on, although
        // this processor declares no MIDI output.
        EXPECT_TRUE (midi.isEmpty());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }
}

TEST (Processor, blocksTakeDrawnLanesWithinLaneCopySamplesAndASwitchedLaneAtOnce)
{
    auto p = makeProcessor();
    constexpr int block = 64;
    p->prepareToPlay (48000.0, block);
    p->setParameterById ("on_hp", 1.0f);
    p->setParameterById ("on_lp", 0.0f);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto play = [&] {
        buffer.clear();
        p->processBlock (buffer, midi);
    };

    // A reference to the copy the audio thread works from, so it shows what has arrived after each
    // block, whereas laneValues is where drawing writes.
    const auto& tables = p->blockLaneTables;
    p->laneValues[lanes::hp][100].store (0.375f);
    play();
    ASSERT_EQ (tables.values[lanes::hp][100], 0.375f) << "the first block after preparing copies";

    // A value drawn into a lane that plays arrives within laneCopySamples.
    p->laneValues[lanes::hp][100].store (0.25f);
    int blocks = 0;

    // The limit of 100 blocks ends the loop if the value never arrives, and the check below can
    // then report it. Counting starts after the store, so an arrival in the first block counts as
    // 64 samples.
    while (tables.values[lanes::hp][100] != 0.25f && blocks < 100)
    {
        play();
        ++blocks;
    }

    EXPECT_LE (blocks * block, TavelikAudioProcessor::laneCopySamples);

    // A lane switched on brings the values it was given while off with the next block.
    play();
    // Stored while the lane is off, with one more block played before the switch. The block after
    // the switch must bring the value without waiting for the regular copy.
    p->laneValues[lanes::lp][7].store (0.75f);
    play();
    p->setParameterById ("on_lp", 1.0f);
    play();
    EXPECT_EQ (tables.values[lanes::lp][7], 0.75f);
}

TEST (Processor, hostBypassKeepsTheTrackInPlaceOrIsSilent)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    const int latency = p->getLatencySamples();
    ASSERT_GT (latency, 0);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int b = 0; b < 3; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, (float) (c + 1) * 0.001f * (float) (b * 512 + i + 1));

        p->processBlockBypassed (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                // The effect passes its input on as late as it plays it; the instrument's input is a sidechain.
                const int source = b * 512 + i - latency;
                // Before the first delayed sample arrives the effect gives silence. The formula is
                // the one that filled the buffer, taken at the source position, so the result can
                // be compared exactly. In block 1, sample 0 comes from position 512 minus the
                // latency, which lies in the block before.
                const float expected = edition::isEffect && source >= 0 ? (float) (c + 1) * 0.001f * (float) (source + 1) : 0.0f;
                ASSERT_EQ (buffer.getSample (c, i), expected) << "block " << b << ", channel " << c << ", sample " << i;
            }
    }
}

// The tests link a library built with the framework's assertions logged, and the test runner
// turns each logged assertion into a failure: one inside the framework's own code fails a test.
TEST (Assertions, aFrameworkAssertionFailsTheTest)
{
    // The macro expects the statement to cause exactly one non-fatal failure containing this text,
    // and passes then. A relative path given to juce::File sets off such an assertion.
    EXPECT_NONFATAL_FAILURE ((void) juce::File ("not an absolute path").getFullPathName(), "JUCE Assertion failure in juce_File.cpp");
}
