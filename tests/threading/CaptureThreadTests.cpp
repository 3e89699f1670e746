// Melody capture under a running audio thread. The test's main thread stands in for the
// message thread: it arms captures, cancels them while armed or recording, and takes finished
// ones, while the host's thread renders blocks full of notes that record them. Built with
// ThreadSanitizer, any value the two threads share unguarded fails the run; a cancel that the
// blocks overwrite fails it too.

#include "support/TestSupport.h"
#include "support/ThreadHarness.h"

#include <chrono>
#include <thread>

using testing_support::makeProcessor;

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr auto runTime = std::chrono::seconds (2);
    constexpr auto waitLimit = std::chrono::seconds (3); // a sanitized build renders slowly

    /** A short note in every block, on keys that change, so that an armed capture starts at
        once and a recording one keeps storing. */
    void playNotes (int block, juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
    {
        const int note = 48 + block % 24;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 16);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 160);
    }

    /** Waits until the state is the one wanted or the limit passes; true when it came. */
    bool waitForState (const TavelikAudioProcessor& processor, int wanted)
    {
        const auto until = Clock::now() + waitLimit;

        while (processor.captureState.load() != wanted)
        {
            if (Clock::now() > until)
                return false;

            std::this_thread::yield();
        }

        return true;
    }
}

TEST (CaptureThreads, armCancelAndCommitWhileBlocksRecordLoseNoCancel)
{
    auto processor = makeProcessor();
    testing_support::HostAudioThread audio (*processor, {}, playNotes);

    int cancels = 0, lostCancels = 0, commits = 0;
    const auto end = Clock::now() + runTime;

    for (int round = 0; Clock::now() < end; ++round)
    {
        processor->armMidiCapture (true);

        switch (round % 3)
        {
            case 0: // cancelled while armed, or just after the blocks started recording
            case 1:
                if (round % 3 == 1)
                    waitForState (*processor, 2);

                processor->armMidiCapture (false);
                ++cancels;

                // Blocks go on rendering notes; none may bring the capture back.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));

                if (processor->captureState.load() != 0)
                    ++lostCancels;

                break;

            default: // taken once finished
                if (waitForState (*processor, 3) && processor->commitCapturedNotes())
                    ++commits;

                processor->armMidiCapture (false);
                break;
        }
    }

    const auto tally = audio.finish();

    EXPECT_GT (tally.blocks, 0);
    EXPECT_GT (cancels, 0);
    EXPECT_EQ (lostCancels, 0);
    EXPECT_GT (commits, 0);
    EXPECT_GT (processor->notePattern->notes.size(), 0u);
    EXPECT_GT (processor->rawParams.seqMode->load(), 0.5f) << "a commit switches the sequencer to MIDI";
}
