// Host automation from a thread of its own. While one thread renders blocks as a host's audio
// thread does, a second sets parameters the way a host's automation or a control surface does
// (every one of them, each at both ends of its range and at values between), and a third
// publishes patterns and samples as the message thread does. Built with ThreadSanitizer, any
// access the three leave unguarded fails the run.

#include "content/BuiltinSounds.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using testing_support::makeProcessor;

namespace
{
    using Clock = std::chrono::steady_clock;

    struct RunLimits
    {
        static constexpr auto runTime = std::chrono::seconds (2);
        static constexpr int minimumSweeps = 3;
        static constexpr int maxBlocks = 400000;
    };

    struct HostSetup
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 128;
        static constexpr double bpm = 126.0;
    };

    /** A transport that plays and now and then jumps; only the audio thread reads and moves it. */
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

        double ppq = 0.0;
    };

    struct AudioTally
    {
        int blocks = 0;
        bool finite = true;
    };

    /** The host's audio thread: blocks with notes, controllers and a trigger signal on the input. */
    void renderBlocks (TavelikAudioProcessor& processor, const std::atomic<bool>& stop, AudioTally& tally)
    {
        PlayingHead head;
        processor.setPlayHead (&head);

        juce::AudioBuffer<float> buffer (2, HostSetup::blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        const auto beatsPerBlock = HostSetup::blockSize * HostSetup::bpm / 60.0 / HostSetup::sampleRate;

        while (! stop.load() && tally.blocks < RunLimits::maxBlocks)
        {
            const auto b = tally.blocks;
            buffer.clear();
            midi.clear();

            if (b % 40 < 2)
                for (int i = 0; i < HostSetup::blockSize; i += 16)
                    buffer.setSample (0, i, 0.9f);

            if (b % 16 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, 0.8f), b % HostSetup::blockSize);
            else if (b % 16 == 8)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b - 8) % 24), 0);

            if (b % 5 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 3);

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    tally.finite = tally.finite && std::isfinite (buffer.getSample (channel, i));

            head.ppq = b % 700 == 699 ? 3.0 : head.ppq + beatsPerBlock;
            ++tally.blocks;
        }

        processor.setPlayHead (nullptr);
    }

    struct AutomationTally
    {
        int sweeps = 0;
        std::vector<bool> setToZero, setToOne;
    };

    /** The host's automation: sweeps over every parameter, setting each to its lower end, its
        upper end and a random value in turn; a change gesture around every other one. */
    void automate (TavelikAudioProcessor& processor, const std::atomic<bool>& stop, AutomationTally& tally)
    {
        const auto& parameters = processor.getParameters();
        const auto numParameters = parameters.size();
        juce::Random random (11);

        tally.setToZero.assign ((size_t) numParameters, false);
        tally.setToOne.assign ((size_t) numParameters, false);

        while (! stop.load() || tally.sweeps < RunLimits::minimumSweeps)
        {
            for (int i = 0; i < numParameters; ++i)
            {
                auto* parameter = parameters.getUnchecked (i);
                const auto pick = (tally.sweeps + i) % 3;
                const auto value = pick == 0 ? 0.0f : (pick == 1 ? 1.0f : random.nextFloat());
                const auto withGesture = (i + tally.sweeps) % 2 == 0;

                if (withGesture)
                    parameter->beginChangeGesture();

                parameter->setValueNotifyingHost (value);

                if (withGesture)
                    parameter->endChangeGesture();

                if (pick == 0)
                    tally.setToZero[(size_t) i] = true;
                else if (pick == 1)
                    tally.setToOne[(size_t) i] = true;
            }

            ++tally.sweeps;
        }
    }

    std::shared_ptr<tvx::CustomPattern> makeCustomPattern (int round)
    {
        auto custom = std::make_shared<tvx::CustomPattern>();
        custom->pattern = round % 25;
        custom->bars = 1 << (round % 4);

        for (int i = 0; i < custom->bars * 8; ++i)
        {
            HitEvent hit;
            hit.beat = i * 0.5;
            hit.length = 0.25;
            hit.velocity = 0.5f + 0.05f * (float) (i % 10);
            custom->hits.push_back (hit);
        }

        return custom;
    }

    std::shared_ptr<tvx::ChopPattern> makeChopPattern (int round)
    {
        auto chops = std::make_shared<tvx::ChopPattern>();
        chops->steps.resize ((size_t) (16 << (round % 3)));

        for (size_t i = 0; i < chops->steps.size(); ++i)
            for (int row = 0; row < EngineSettings::numChopRows; ++row)
                chops->steps[i].actions[row] = (int) ((i + (size_t) row + (size_t) round) % 4);

        return chops;
    }

    std::shared_ptr<tvx::NotePattern> makeNotePattern (int round)
    {
        auto notes = std::make_shared<tvx::NotePattern>();
        notes->bars = 1 + round % 2;

        for (int i = 0; i < notes->bars * 4; ++i)
            notes->notes.push_back ({ i * 1.0, 0.75, (i * 7 + round) % 49 - 24 });

        return notes;
    }

    /** The message thread's part: patterns and samples handed over while the others run. */
    int publish (TavelikAudioProcessor& processor, const std::atomic<bool>& stop,
                 const std::vector<std::shared_ptr<tvx::SampleData>>& sounds)
    {
        int rounds = 0;

        while (! stop.load())
        {
            processor.publishCustomPattern (rounds % 4 == 3 ? nullptr : makeCustomPattern (rounds));
            processor.publishChopPattern (rounds % 5 == 4 ? nullptr : makeChopPattern (rounds));
            processor.publishNotePattern (makeNotePattern (rounds));

            const auto slot = rounds % TavelikAudioProcessor::numSlots;
            const auto& sound = sounds[(size_t) rounds % sounds.size()];
            processor.publishSampleData (slot, rounds % 7 == 6 ? nullptr : sound, rounds % 7 == 6 ? juce::String() : "test:" + sound->name);

            ++rounds;
        }

        return rounds;
    }
}

TEST (AutomationThreads, automationWhileBlocksRenderAndObjectsArePublishedStaysRaceFree)
{
    auto processor = makeProcessor();
    processor->enableAllBuses();
    processor->setRateAndBufferSizeDetails (HostSetup::sampleRate, HostSetup::blockSize);
    processor->prepareToPlay (HostSetup::sampleRate, HostSetup::blockSize);

    // Rendered before the run: a built-in sound takes far longer to make than a publish.
    std::vector<std::shared_ptr<tvx::SampleData>> sounds;

    for (const auto kind : { 0, 17, 53, numBuiltinSounds - 1 })
        sounds.push_back (renderBuiltinSound (kind, HostSetup::sampleRate));

    ASSERT_TRUE (std::none_of (sounds.begin(), sounds.end(), [] (const auto& s) { return s == nullptr; }));

    std::atomic<bool> stop { false };
    AudioTally audioTally;
    AutomationTally automationTally;
    int publishRounds = 0;

    std::thread audio ([&] { renderBlocks (*processor, stop, audioTally); });
    std::thread automation ([&] { automate (*processor, stop, automationTally); });
    std::thread messages ([&] { publishRounds = publish (*processor, stop, sounds); });

    // What an open editor reads meanwhile: only the calls documented as safe on any thread.
    bool editorReadsFinite = true;
    const auto deadline = Clock::now() + RunLimits::runTime;

    while (Clock::now() < deadline)
    {
        const auto settings = processor->snapshotParameters();
        const auto lanes = processor->laneTablesSnapshot();
        editorReadsFinite = editorReadsFinite && std::isfinite (lanes.values[0][0]) && std::isfinite (processor->buildPosition.load())
                            && settings.bars > 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    stop.store (true);
    audio.join();
    automation.join();
    messages.join();

    std::printf ("%d blocks, %d automation sweeps over %d parameters, %d publish rounds\n", audioTally.blocks,
                 automationTally.sweeps, processor->getParameters().size(), publishRounds);

    EXPECT_GT (audioTally.blocks, 0);
    EXPECT_GT (publishRounds, 0);
    EXPECT_TRUE (audioTally.finite);
    EXPECT_TRUE (editorReadsFinite);
    EXPECT_EQ (processor->getParameters().size(), numParameters);
    EXPECT_TRUE (std::all_of (automationTally.setToZero.begin(), automationTally.setToZero.end(), [] (bool b) { return b; }));
    EXPECT_TRUE (std::all_of (automationTally.setToOne.begin(), automationTally.setToOne.end(), [] (bool b) { return b; }));

    processor->releaseResources();
}
