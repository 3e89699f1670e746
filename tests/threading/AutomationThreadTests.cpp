// Host automation from a thread of its own. While one thread renders blocks as a host's audio
// thread does, a second sets parameters the way a host's automation or a control surface does
// (every one of them, each at both ends of its range and at values between), and a third
// publishes patterns and samples as the message thread does. Built with ThreadSanitizer, any
// access the three leave unguarded fails the run.

#include "content/BuiltinSounds.h"
#include "support/TestSupport.h"
#include "support/ThreadHarness.h"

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
    };

    struct HostSetup
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 128;
        static constexpr double bpm = 126.0;
        static constexpr int jumpBackEvery = 700;
    };

    /** Notes, controllers and a trigger signal on the input. */
    void playNotesAndClicks (int b, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        if (b % 40 < 2)
            for (int i = 0; i < HostSetup::blockSize; i += 16)
                buffer.setSample (0, i, 0.9f);

        if (b % 16 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, 0.8f), b % HostSetup::blockSize);
        else if (b % 16 == 8)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b - 8) % 24), 0);

        if (b % 5 == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 3);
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

    /** The message thread's part: patterns and samples handed over while the others run. */
    int publish (TavelikAudioProcessor& processor, const std::atomic<bool>& stop,
                 const std::vector<std::shared_ptr<tvx::SampleData>>& sounds)
    {
        int rounds = 0;

        while (! stop.load())
        {
            const int bars = 1 << (rounds % 4);
            processor.publishCustomPattern (rounds % 4 == 3 ? nullptr : testing_support::customPatternForRound (rounds % 25, bars, rounds));
            processor.publishChopPattern (rounds % 5 == 4 ? nullptr : testing_support::chopPatternForRound (bars, rounds));
            processor.publishNotePattern (testing_support::notePatternForRound (rounds));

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

    // Rendered before the run: a built-in sound takes far longer to make than a publish.
    std::vector<std::shared_ptr<tvx::SampleData>> sounds;

    for (const auto kind : { 0, 17, 53, numBuiltinSounds - 1 })
        sounds.push_back (renderBuiltinSound (kind, HostSetup::sampleRate));

    ASSERT_TRUE (std::none_of (sounds.begin(), sounds.end(), [] (const auto& s) { return s == nullptr; }));

    std::atomic<bool> stop { false };
    AutomationTally automationTally;
    int publishRounds = 0;

    testing_support::HostAudioThread audio (*processor,
                                            { HostSetup::sampleRate, HostSetup::blockSize, HostSetup::bpm, HostSetup::jumpBackEvery },
                                            playNotesAndClicks);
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
    automation.join();
    messages.join();
    const auto audioTally = audio.finish();

    std::printf ("%d blocks, %d automation sweeps over %d parameters, %d publish rounds\n", audioTally.blocks,
                 automationTally.sweeps, processor->getParameters().size(), publishRounds);

    EXPECT_GT (audioTally.blocks, 0);
    EXPECT_GT (publishRounds, 0);
    EXPECT_TRUE (audioTally.finite);
    EXPECT_TRUE (editorReadsFinite);
    EXPECT_EQ (processor->getParameters().size(), numParameters);
    EXPECT_TRUE (std::all_of (automationTally.setToZero.begin(), automationTally.setToZero.end(), [] (bool b) { return b; }));
    EXPECT_TRUE (std::all_of (automationTally.setToOne.begin(), automationTally.setToOne.end(), [] (bool b) { return b; }));
}
