#pragma once

#include "processor/PluginProcessor.h"
#include "support/FakePlayHead.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// What the cross-thread tests share: a host's audio thread that renders blocks on a thread of
// its own, and the pattern objects the test's message thread publishes meanwhile.
namespace testing_support
{
    /** What the audio thread saw; read only after the thread has ended. */
    struct BlockTally
    {
        int blocks = 0;
        int rendered = 0; // blocks that found the pattern lock free
        int audible = 0;
        int handOvers = 0; // blocks in which the effect's engines swapped at a window's end
        bool finite = true;
    };

    /** A host's audio thread: prepares the processor, then renders blocks from a playing
        transport until finish(). Before each block a script may write the block's input and
        MIDI. A program change at the start of every block tells the blocks that rendered from
        those that found the pattern lock busy: only those leave their MIDI in the buffer. */
    class HostAudioThread final
    {
    public:
        struct Setup
        {
            double sampleRate = 48000.0;
            int blockSize = 256;
            double bpm = 128.0;

            /** Every so many blocks the transport jumps back to beat jumpBackTo, as a host's loop
                does; 0 plays straight on. */
            int jumpBackEvery = 0;
            double jumpBackTo = 3.0;
            int maxBlocks = 400000;
        };

        using Script = std::function<void (int block, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)>;

        HostAudioThread (TavelikAudioProcessor& processor, const Setup& setup, Script script = {});
        ~HostAudioThread();

        /** Stops the thread, waits for it, releases the processor's resources and returns
            what the thread saw. */
        BlockTally finish();

    private:
        void run();

        TavelikAudioProcessor& processor;
        const Setup setup;
        const Script script;
        FakePlayHead head;
        std::atomic<bool> stopping { false };
        BlockTally tally;
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE (HostAudioThread)
    };

    /** Publish rounds: a different object for each round number. The custom hits are made for
        the rate pattern and bar count given, so that the engine plays them. */
    std::shared_ptr<tvx::CustomPattern> customPatternForRound (int pattern, int bars, int round);
    std::shared_ptr<tvx::ChopPattern> chopPatternForRound (int bars, int round);
    std::shared_ptr<tvx::NotePattern> notePatternForRound (int round);
}
