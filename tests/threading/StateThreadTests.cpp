// The host state taken from a thread of the host's own. While one thread renders blocks as a
// host's audio thread does and the test's main thread, standing in for the message thread,
// publishes patterns and samples and loads and saves presets, a third asks for the state over
// and over, as a host saving its project in the background does. Built with ThreadSanitizer,
// any value the state writer reads unguarded fails the run; every state taken must restore.

#include "content/BuiltinSounds.h"
#include "engine/NotePatterns.h"
#include "processor/StateXml.h"
#include "support/TestSupport.h"
#include "support/ThreadHarness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
        static constexpr int keepEveryNthState = 4;
        static constexpr size_t maxKeptStates = 12;
        static constexpr int roundsPerPresetLoad = 8;
        static constexpr int roundsPerPresetSave = 16;
    };

    void playNotes (int block, juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
    {
        if (block % 16 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 0.8f), 7);
        else if (block % 16 == 8)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 8) % 24), 0);
    }

    /** What the host's state thread did; read after it has ended. */
    struct StateTally
    {
        int taken = 0;
        std::vector<juce::MemoryBlock> kept;
    };

    void takeStates (TavelikAudioProcessor& processor, const std::atomic<bool>& stop, StateTally& tally)
    {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);

            if (tally.taken % RunLimits::keepEveryNthState == 0 && tally.kept.size() < RunLimits::maxKeptStates)
                tally.kept.push_back (std::move (block));

            ++tally.taken;
        }
    }

    /** One round of the message thread's work: every kind of change the state carries. */
    void changeEverything (TavelikAudioProcessor& processor, int round, const std::vector<std::shared_ptr<tvx::SampleData>>& sounds)
    {
        const auto settings = processor.snapshotParameters();
        processor.publishCustomPattern (round % 4 == 3 ? nullptr
                                                       : testing_support::customPatternForRound (settings.pattern, settings.bars, round));
        processor.publishChopPattern (round % 5 == 4 ? nullptr : testing_support::chopPatternForRound (settings.bars, round));
        processor.publishNotePattern (testing_support::notePatternForRound (round));

        const auto slot = 1 + round % (TavelikAudioProcessor::numSlots - 1);
        const auto& sound = sounds[(size_t) round % sounds.size()];
        processor.publishSampleData (slot, round % 3 == 2 ? nullptr : sound, round % 3 == 2 ? juce::String() : "test:" + sound->name);

        processor.selectMelodySteps (round % notePatterns::numStepSequences);
        processor.applySidechainPreset (round % 5);
        processor.themeIndex = round % 3;

        if (round % RunLimits::roundsPerPresetLoad == 0)
            processor.loadPreset (1 + (round / RunLimits::roundsPerPresetLoad) % 12);

        // A save scans the preset folders again and swaps the new library in.
        if (round % RunLimits::roundsPerPresetSave == RunLimits::roundsPerPresetSave / 2)
            processor.savePresetFile ("Thread " + juce::String (round / RunLimits::roundsPerPresetSave % 3), "Threads");

        processor.commitUndoStep();
    }
}

TEST (StateThreads, stateTakenFromAHostThreadWhileTheMessageThreadChangesItRestoresWhole)
{
    auto processor = makeProcessor();
    std::vector<std::shared_ptr<tvx::SampleData>> sounds;

    for (const auto kind : { 0, 17, 53 })
        sounds.push_back (renderBuiltinSound (kind, testing_support::HostAudioThread::Setup {}.sampleRate));

    ASSERT_TRUE (std::none_of (sounds.begin(), sounds.end(), [] (const auto& s) { return s == nullptr; }));

    testing_support::HostAudioThread audio (*processor, {}, playNotes);
    std::atomic<bool> stop { false };
    StateTally states;
    std::thread host ([&] { takeStates (*processor, stop, states); });

    int rounds = 0;
    const auto deadline = Clock::now() + RunLimits::runTime;

    while (Clock::now() < deadline)
        changeEverything (*processor, rounds++, sounds);

    stop.store (true);
    host.join();
    const auto tally = audio.finish();

    std::printf ("%d rounds of changes, %d states taken, %d blocks: %d rendered\n", rounds, states.taken, tally.blocks,
                 tally.rendered);

    EXPECT_GT (rounds, 0);
    EXPECT_TRUE (tally.finite);
    ASSERT_FALSE (states.kept.empty());

    // Each state restores into a fresh processor as a whole: accepted, with the patterns it names.
    for (size_t i = 0; i < states.kept.size(); ++i)
    {
        SCOPED_TRACE ("state " + std::to_string (i * RunLimits::keepEveryNthState));
        const auto& block = states.kept[i];
        const auto element = stateFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (element, nullptr);

        auto fresh = makeProcessor();
        const int before = fresh->stateChangeCount.load();
        fresh->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (fresh->stateChangeCount.load(), before + 1);

        // The chop reader puts each action back into its own row, so only the notes come back
        // as the very text that was stored.
        EXPECT_EQ (fresh->customPattern != nullptr, element->hasAttribute ("hits"));
        EXPECT_EQ (fresh->chopPattern != nullptr, element->hasAttribute ("chops"));
        ASSERT_NE (fresh->notePattern, nullptr);
        EXPECT_EQ (notesToText (*fresh->notePattern), element->getStringAttribute ("notes"));
        EXPECT_EQ (fresh->currentPresetName(), element->getStringAttribute ("presetName"));
    }
}
