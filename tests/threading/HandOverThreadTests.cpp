// The pattern and sample hand-over under a running audio thread. The test's main thread stands
// in for the message thread: it publishes patterns and samples, moves parameters and reads what
// an editor reads while another thread renders blocks as a host would. Built with
// ThreadSanitizer, any access the hand-over leaves unguarded fails the run.
//
// The effect renders its track with both engines at once: the host loops over the end of a
// build window, so that a window ends every few blocks and the engines swap as the active
// one and the ringing tail while the patterns change.

#include "content/BuiltinSounds.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

using testing_support::makeProcessor;

namespace
{
    using Clock = std::chrono::steady_clock;

    struct RunLimits
    {
        static constexpr auto publishTime = std::chrono::seconds (2);
        static constexpr int maxPublishRounds = 20000;
        static constexpr int maxBlocks = 400000;
        static constexpr int roundsPerBuiltinLoad = 32;
    };

    struct HostSetup
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;
        static constexpr double bpm = 128.0;
        static constexpr int noteEveryBlocks = 24;
    };

    /** The effect's window: "Once from Start Bar" from bar 2, its start at beat 4, where the
        host's loop jumps back by a tenth of a beat (about nine blocks). */
    struct EffectWindow
    {
        static constexpr float fxMode = 1.0f;
        static constexpr float startBar = 2.0f;
        static constexpr double loopStart = 3.95, loopEnd = 4.05;
    };

    /** A transport that plays from the song's start, or round a loop; only the audio thread
        reads and moves it. */
    struct PlayingHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (HostSetup::bpm);
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            return info;
        }

        void advance (double beats)
        {
            ppq += beats;

            if (loopEnd > loopStart && ppq >= loopEnd)
                ppq -= loopEnd - loopStart;
        }

        double ppq = 0.0;
        double loopStart = 0.0, loopEnd = 0.0;
    };

    /** What the audio thread saw, read by the test only after that thread has ended. */
    struct BlockTally
    {
        int blocks = 0;
        int rendered = 0;
        int audible = 0;
        int handOvers = 0; // the effect's engines swapped at a window's end
        bool finite = true;
    };

    /** The host's side: renders blocks until told to stop, with a note now and then. */
    void renderBlocks (TavelikAudioProcessor& processor, PlayingHead& head, const std::atomic<bool>& stop,
                       BlockTally& tally)
    {
        juce::AudioBuffer<float> buffer (2, HostSetup::blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        const auto beatsPerBlock = HostSetup::blockSize * HostSetup::bpm / 60.0 / HostSetup::sampleRate;
        const auto programChange = juce::MidiMessage::programChange (1, 0);

        while (! stop.load() && tally.blocks < RunLimits::maxBlocks)
        {
            // The effect's track; the instrument's sidechain stays silent.
            if constexpr (edition::isEffect)
                testing_support::fillWithTone (buffer, (juce::int64) tally.blocks * HostSetup::blockSize, HostSetup::sampleRate);
            else
                buffer.clear();

            midi.clear();

            // A program change cuts nothing, and only a block that found the lock busy leaves
            // it in the buffer: that tells rendered blocks from busy ones.
            midi.addEvent (programChange, 0);

            const int phase = tally.blocks % HostSetup::noteEveryBlocks;
            const int note = 48 + (tally.blocks / HostSetup::noteEveryBlocks) % 24;

            if (phase == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), HostSetup::blockSize / 3);
            else if (phase == HostSetup::noteEveryBlocks / 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), HostSetup::blockSize / 2);

            const auto* activeBefore = processor.activeEngine;
            processor.processBlock (buffer, midi);

            if (midi.isEmpty())
                ++tally.rendered;

            if (processor.activeEngine != activeBefore)
                ++tally.handOvers;

            float peak = 0.0f;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto v = buffer.getSample (channel, i);
                    tally.finite = tally.finite && std::isfinite (v);
                    peak = std::max (peak, std::abs (v));
                }
            }

            if (peak > 0.0f)
                ++tally.audible;

            head.advance (beatsPerBlock);
            ++tally.blocks;
        }
    }

    std::shared_ptr<tvx::CustomPattern> makeCustomPattern (int pattern, int bars, int round)
    {
        auto custom = std::make_shared<tvx::CustomPattern>();
        custom->pattern = pattern;
        custom->bars = bars;

        const int sixteenths = bars * 16;
        const double step = 0.25;

        for (int i = 0; i < sixteenths; ++i)
        {
            if ((i + round) % 3 == 2)
                continue;

            HitEvent hit;
            hit.beat = i * step;
            hit.length = step;
            hit.velocity = 0.4f + 0.6f * (float) ((i * 7 + round) % 10) / 10.0f;
            hit.hasSemitone = i % 5 == 0;
            hit.semitone = (float) ((i + round) % 13 - 6);
            custom->hits.push_back (hit);
        }

        return custom;
    }

    std::shared_ptr<tvx::ChopPattern> makeChopPattern (int bars, int round)
    {
        const int numActions = chopStepActionNames().size();
        auto chops = std::make_shared<tvx::ChopPattern>();
        chops->steps.resize ((size_t) bars * 16);

        for (size_t i = 0; i < chops->steps.size(); ++i)
        {
            auto& step = chops->steps[i];

            for (int row = 0; row < EngineSettings::numChopRows; ++row)
                step.actions[row] = (int) ((i * 3 + (size_t) (row + round)) % (size_t) numActions);

            step.threshold = (float) ((i + (size_t) round) % 4) / 4.0f;
        }

        return chops;
    }

    std::shared_ptr<tvx::NotePattern> makeNotePattern (int round)
    {
        auto notes = std::make_shared<tvx::NotePattern>();
        notes->bars = 1 + round % 2;

        for (int i = 0; i < notes->bars * 8; ++i)
            notes->notes.push_back ({ i * 0.5, 0.5, (i * 5 + round) % 25 - 12 });

        return notes;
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
    PlayingHead head;

    processor->setPlayHead (&head);
    processor->setRateAndBufferSizeDetails (HostSetup::sampleRate, HostSetup::blockSize);
    processor->prepareToPlay (HostSetup::sampleRate, HostSetup::blockSize);

    if constexpr (edition::isEffect)
    {
        processor->setParameterById ("fxMode", EffectWindow::fxMode);
        processor->setParameterById ("startBar", EffectWindow::startBar);
        head.ppq = head.loopStart = EffectWindow::loopStart;
        head.loopEnd = EffectWindow::loopEnd;
    }

    const int straightSixteenths = patternNames().indexOf ("Straight 1/16");
    ASSERT_GE (straightSixteenths, 0);
    processor->setParameterById ("pattern", (float) straightSixteenths);
    processor->loadBuiltinSample (0, 0);
    ASSERT_NE (processor->slotSamples[0], nullptr);

    std::atomic<bool> stop { false };
    BlockTally tally;
    std::thread audio ([&] { renderBlocks (*processor, head, stop, tally); });

    auto editorLanes = std::make_unique<LaneTables>();
    bool editorReadsAgree = true;
    int rounds = 0;
    const auto deadline = Clock::now() + RunLimits::publishTime;

    while (Clock::now() < deadline && rounds < RunLimits::maxPublishRounds)
    {
        const auto settings = processor->snapshotParameters();

        // Custom hits made for the pattern and length that play, so the engine renders them.
        processor->publishCustomPattern (rounds % 4 == 3 ? nullptr
                                                         : makeCustomPattern (settings.pattern, settings.bars, rounds));
        processor->publishChopPattern (rounds % 5 == 4 ? nullptr : makeChopPattern (settings.bars, rounds));
        processor->publishNotePattern (makeNotePattern (rounds));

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

    stop.store (true);
    audio.join();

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
        EXPECT_GT (tally.handOvers, tally.rendered / 40) << "a window ends every few blocks";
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

    processor->releaseResources();
    processor->setPlayHead (nullptr);
}
