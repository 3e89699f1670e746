/*
 * Drives a processor from a separate thread as a host would, and builds pattern objects to publish
 * meanwhile. The constructor prepares the processor and starts the thread, run renders and counts
 * blocks, and finish joins it before handing out the tally. The transport and the tally have no
 * lock: from the thread's start to the join they belong to run alone. The pattern builders depend
 * only on their arguments, so a round can be repeated exactly.
 */
#include "support/ThreadHarness.h"

#include "engine/ChopPatterns.h"

#include <algorithm>
#include <cmath>

namespace testing_support
{
    HostAudioThread::HostAudioThread (TavelikAudioProcessor& p, const Setup& s, Script blockScript)
        : processor (p), setup (s), script (std::move (blockScript))
    {
        head.playing = true;
        head.bpm = setup.bpm;

        // All of it before the thread starts, which orders it before everything the thread does.
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
        processor.prepareToPlay (setup.sampleRate, setup.blockSize);
        thread = std::thread ([this] { run(); });
    }

    // Covers a test that leaves early: destroying a std::thread that is still joinable ends the
    // program. After finish the thread is no longer joinable, so nothing runs twice.
    HostAudioThread::~HostAudioThread()
    {
        if (thread.joinable())
            finish();
    }

    // Call it once, since joining a second time throws. The join comes first so that releasing
    // resources cannot overlap a block, and the play head is detached before this object's head is
    // destroyed.
    BlockTally HostAudioThread::finish()
    {
        stopping.store (true);
        thread.join();
        processor.releaseResources();
        processor.setPlayHead (nullptr);
        return tally;
    }

    void HostAudioThread::run()
    {
        juce::AudioBuffer<float> buffer (2, setup.blockSize);
        juce::MidiBuffer midi;
        // Reserved up front so that a few events per block need no allocation.
        midi.ensureSize (256);

        // A program change cuts nothing and is not handled, so it stays only in a busy block.
        const auto programChange = juce::MidiMessage::programChange (1, 0);

        while (! stopping.load() && tally.blocks < setup.maxBlocks)
        {
            const int block = tally.blocks;
            // Both still hold the last block's contents: its output, and its MIDI if the pattern
            // lock was busy.
            buffer.clear();
            midi.clear();
            midi.addEvent (programChange, 0);

            if (script)
                script (block, buffer, midi);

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
                    // With the peak as first argument, std::max ignores a NaN, so a NaN clears
                    // finite without making the block audible.
                    peak = std::max (peak, std::abs (v));
                }
            }

            if (peak > 0.0f)
                ++tally.audible;

            // With jumpBackEvery at 700, the jump follows block 699 and block 700 starts at
            // jumpBackTo. Only the beat is set; the sample position stays where it was.
            if (setup.jumpBackEvery > 0 && block % setup.jumpBackEvery == setup.jumpBackEvery - 1)
                head.ppq = setup.jumpBackTo;
            else
                head.advance (setup.blockSize, setup.sampleRate);

            ++tally.blocks;
        }
    }

    //==============================================================================
    std::shared_ptr<tvx::CustomPattern> customPatternForRound (int pattern, int bars, int round)
    {
        auto custom = std::make_shared<tvx::CustomPattern>();
        custom->pattern = pattern;
        custom->bars = bars;

        const int sixteenths = bars * 16;
        const double step = 0.25;

        for (int i = 0; i < sixteenths; ++i)
        {
            // The gaps move with the round: round 0 leaves out steps 2, 5, 8 and so on, round 1
            // steps 1, 4, 7.
            if ((i + round) % 3 == 2)
                continue;

            HitEvent hit;
            hit.beat = i * step;
            hit.length = step;
            // Runs from 0.4 to 0.94: step 1 of round 0 gives 0.4 + 0.6 * 7 / 10 = 0.82.
            hit.velocity = 0.4f + 0.6f * (float) ((i * 7 + round) % 10) / 10.0f;
            hit.hasSemitone = i % 5 == 0;
            hit.semitone = (float) ((i + round) % 13 - 6);
            custom->hits.push_back (hit);
        }

        return custom;
    }

    std::shared_ptr<tvx::ChopPattern> chopPatternForRound (int bars, int round)
    {
        auto chops = std::make_shared<tvx::ChopPattern>();
        chops->steps.resize ((size_t) bars * 16);

        for (size_t i = 0; i < chops->steps.size(); ++i)
        {
            auto& step = chops->steps[i];

            // The remainder keeps each action between 0 and numActions - 1, while neighbouring
            // rows and rounds get different ones.
            for (int row = 0; row < EngineSettings::numChopRows; ++row)
                step.actions[row] = (int) ((i * 3 + (size_t) (row + round)) % (size_t) chopActions::numActions);

            step.threshold = (float) ((i + (size_t) round) % 4) / 4.0f;
        }

        return chops;
    }

    std::shared_ptr<tvx::NotePattern> notePatternForRound (int round)
    {
        auto notes = std::make_shared<tvx::NotePattern>();
        notes->bars = 1 + round % 2;

        // Eight half-beat notes fill a bar of four beats. The last value stays within -24 to 24:
        // in round 0, note 4 gives 28 - 24 = 4.
        for (int i = 0; i < notes->bars * 8; ++i)
            notes->notes.push_back ({ i * 0.5, 0.5, (i * 7 + round) % 49 - 24 });

        return notes;
    }
}
