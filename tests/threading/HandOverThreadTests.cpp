// The pattern and sample hand-over under a running audio thread. The test's main thread stands
// in for the message thread: it publishes patterns and samples, moves parameters and reads what
// an editor reads while another thread renders blocks as a host would. Built with
// ThreadSanitizer, any access the hand-over leaves unguarded fails the run.
//
// The effect renders its track with both engines at once: the host loops over the start of a
// build window, so that a window ends every few blocks and the engines swap as the active one
// and the ringing tail while the patterns change.

#include "content/BuiltinSounds.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"
#include "support/ThreadHarness.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

using testing_support::makeProcessor;

namespace
{
    using Clock = std::chrono::steady_clock;

    struct RunLimits
    {
        static constexpr auto publishTime = std::chrono::seconds (2);
        static constexpr int maxPublishRounds = 20000;
        static constexpr int roundsPerBuiltinLoad = 32;
    };

    struct HostSetup
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;
        static constexpr double bpm = 128.0;
        static constexpr int noteEveryBlocks = 24;
    };

    /** The effect's window: "Once from Start Bar" from bar 2, its start at beat 4, over which
        the host's loop goes from beat 3.95 every nine blocks (a tenth of a beat). */
    struct EffectWindow
    {
        static constexpr float fxMode = 1.0f;
        static constexpr float startBar = 2.0f;
        static constexpr int loopBlocks = 9;
        static constexpr double loopStart = 3.95;
    };

    /** A note now and then, so that MIDI voices start and stop while patterns change; the
        effect's track, a tone (the instrument's sidechain stays silent). */
    void playNotes (int block, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        if constexpr (edition::isEffect)
            testing_support::fillWithTone (buffer, (juce::int64) block * HostSetup::blockSize, HostSetup::sampleRate);

        const int phase = block % HostSetup::noteEveryBlocks;
        const int note = 48 + (block / HostSetup::noteEveryBlocks) % 24;

        if (phase == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), HostSetup::blockSize / 3);
        else if (phase == HostSetup::noteEveryBlocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), HostSetup::blockSize / 2);
    }

    /** Parameters the message thread moves while blocks render: each round sets the next value. */
    struct ParameterSweep
    {
        const char* id;
        std::array<float, 2> values;
    };

    static constexpr std::array<ParameterSweep, 5> parameterSweeps { {
        { "glitch", { 0.0f, 0.7f } },
        { "swing", { 0.0f, 0.6f } },
        { "seqOn", { 1.0f, 0.0f } },
        { "seqMode", { 1.0f, 0.0f } },
        { "length", { 3.0f, 2.0f } },
    } };
}

TEST (HandOverThreads, publishingWhileBlocksRenderStaysRaceFree)
{
    auto processor = makeProcessor();

    const int straightSixteenths = patternNames().indexOf ("Straight 1/16");
    ASSERT_GE (straightSixteenths, 0);
    processor->setParameterById ("pattern", (float) straightSixteenths);
    processor->loadBuiltinSample (0, 0);
    ASSERT_NE (processor->slotSamples[0], nullptr);

    testing_support::HostAudioThread::Setup setup { HostSetup::sampleRate, HostSetup::blockSize, HostSetup::bpm };

    if constexpr (edition::isEffect)
    {
        processor->setParameterById ("fxMode", EffectWindow::fxMode);
        processor->setParameterById ("startBar", EffectWindow::startBar);
        setup.jumpBackEvery = EffectWindow::loopBlocks;
        setup.jumpBackTo = EffectWindow::loopStart;
    }

    testing_support::HostAudioThread audio (*processor, setup, playNotes);

    auto editorLanes = std::make_unique<LaneTables>();
    bool editorReadsAgree = true;
    int rounds = 0;
    const auto deadline = Clock::now() + RunLimits::publishTime;

    while (Clock::now() < deadline && rounds < RunLimits::maxPublishRounds)
    {
        const auto settings = processor->snapshotParameters();

        // Custom hits made for the pattern and length that play, so the engine renders them.
        processor->publishCustomPattern (
            rounds % 4 == 3 ? nullptr : testing_support::customPatternForRound (settings.pattern, settings.bars, rounds));
        processor->publishChopPattern (rounds % 5 == 4 ? nullptr : testing_support::chopPatternForRound (settings.bars, rounds));
        processor->publishNotePattern (testing_support::notePatternForRound (rounds));

        // Rendering a built-in sound takes far longer than a publish, so most rounds hand over
        // samples already made: slot 0's sound copied up, as removing a layer moves them.
        const int slot = rounds % 3;

        if (rounds % RunLimits::roundsPerBuiltinLoad == 0)
            processor->loadBuiltinSample (slot, (rounds * 7) % numBuiltinSounds);
        else if (slot != 0 && rounds % 2 == 1)
            processor->publishSampleData (slot, nullptr, {});
        else if (slot != 0)
            processor->publishSampleData (slot, processor->slotSamples[0], processor->slotReference (0));

        const auto& sweep = parameterSweeps[(size_t) rounds % parameterSweeps.size()];
        processor->setParameterById (sweep.id, sweep.values[(size_t) (rounds / (int) parameterSweeps.size()) % 2]);

        // What an open editor reads on its timer. A slot's reference names a sound exactly
        // when the slot holds one.
        processor->copyLaneTables (*editorLanes);
        editorReadsAgree = editorReadsAgree && std::isfinite (editorLanes->values[0][0])
                           && std::isfinite (processor->buildPosition.load())
                           && processor->slotReference (slot).isEmpty() == (processor->slotSamples[(size_t) slot] == nullptr);

        ++rounds;
    }

    const auto tally = audio.finish();

    // How much the two threads overlapped, for judging a run from its log.
    std::printf ("%d publish rounds, %d blocks: %d rendered, %d busy, %d audible, %d hand-overs\n", rounds,
                 tally.blocks, tally.rendered, tally.blocks - tally.rendered, tally.audible, tally.handOvers);

    EXPECT_GT (rounds, 0);
    EXPECT_TRUE (editorReadsAgree);
    EXPECT_TRUE (tally.finite);
    EXPECT_GT (tally.rendered, 0) << "every one of " << tally.blocks << " blocks found the lock busy";
    EXPECT_GT (tally.audible, 0) << tally.rendered << " blocks rendered, none made a sound";

    if constexpr (edition::isEffect)
    {
        EXPECT_GT (tally.handOvers, tally.rendered / (4 * EffectWindow::loopBlocks)) << "a window ends every few blocks";
    }

    // Both engines ended on the objects the processor holds: no hand-over went astray.
    for (auto* engine : { &processor->engineA, &processor->engineB })
    {
        EXPECT_EQ (engine->getCustomPattern(), processor->customPattern.get());
        EXPECT_EQ (engine->getChopPattern(), processor->chopPattern.get());
        EXPECT_EQ (engine->getNotePattern(), processor->notePattern.get());

        for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
            EXPECT_EQ (engine->getSample (slot), processor->slotSamples[(size_t) slot].get()) << slot;
    }
}
