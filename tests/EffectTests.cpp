// The effect edition on a track: its block callback through processBlock and a fake host
// transport, its dry path and its presets. Built into the effect's suite only; its build
// window and tail are BuildWindowTests.cpp's.

#include "support/EffectHost.h"

#include "processor/UserFolders.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

using testing_support::makeProcessor;

namespace
{
    using testing_support::EffectHost;
    using testing_support::midiOf;
    using testing_support::rms;
    using testing_support::trackSample;
    using testing_support::effect::blockSize;
    using testing_support::effect::rate;

    /** The values a block publishes for the editor, set to marks that no block would publish. */
    struct PublishedMarks
    {
        // Construct it right before the block under test: it overwrites what earlier blocks
        // published. The marks have exact binary values, so the later comparisons need no
        // tolerance.
        explicit PublishedMarks (TavelikAudioProcessor& p)
        {
            p.currentBpm.store (1.5);
            p.buildPosition.store (-7.0);
            p.hostBeat.store (-9.0);
            p.buildValue.store (0.125f);
            p.limiterReductionDb.store (33.0f);
            p.compressorReductionDb.store (44.0f);
            p.buildRunning.store (true);
        }

        // Repeats the constructor's values by hand, so a mark changed in one place has to be
        // changed in the other. A block that publishes even one of these values fails here, and
        // the line that fails names it.
        static void expectUntouched (const TavelikAudioProcessor& p)
        {
            EXPECT_EQ (p.currentBpm.load(), 1.5);
            EXPECT_EQ (p.buildPosition.load(), -7.0);
            EXPECT_EQ (p.hostBeat.load(), -9.0);
            EXPECT_EQ (p.buildValue.load(), 0.125f);
            EXPECT_EQ (p.limiterReductionDb.load(), 33.0f);
            EXPECT_EQ (p.compressorReductionDb.load(), 44.0f);
            EXPECT_TRUE (p.buildRunning.load());
        }
    };
}

//==============================================================================
TEST (EffectBlock, busyLockPassesTheTrackDelayedAndKeepsItsNotes)
{
    // The first block runs with the lock free, so the engine holds note 60 before the busy block
    // begins.
    EffectHost host;
    host.head.playing = true;
    host.head.ppq = 4.0;

    auto on = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 10 } });
    host.play (on);
    ASSERT_EQ (host.processor->heldNotes, 1);

    // Without a latency above 0, the comparison below could not tell a delayed track from one
    // passed straight through.
    const int latency = host.latency();
    ASSERT_GT (latency, 0);
    // Read before the next play, because playing a block moves the host's head on and the checks
    // below need where the busy block began.
    const auto blockStart = host.head.samplePosition;
    const double ppq = host.head.ppq;
    // The first note-on may have armed the window already. Cleared here, the flag can only come
    // back through the note-on inside the busy block.
    host.processor->buildArmed = false;
    const PublishedMarks marks (*host.processor);

    juce::AudioBuffer<float> busy;
    {
        // A SpinLock is not re-entrant, so a processBlock that waited for it on this same thread
        // would never return. The block has to find it taken and go on without it.
        const juce::SpinLock::ScopedLockType lock (host.processor->patternLock);
        // One note goes up and another goes down while the engine is out of reach, at samples 5
        // and 200, so both the held count and the arming sample can be checked.
        busy = host.play (midiOf ({ { juce::MidiMessage::noteOff (1, 60), 5 }, { juce::MidiMessage::noteOn (1, 64, 0.8f), 200 } }));
    }

    // Every channel is the track, sample for sample, where the rendered blocks put it.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (busy.getSample (c, i), trackSample (c, blockStart + i - latency)) << "channel " << c << ", sample " << i;

    // A block without the lock publishes nothing for the editor, so its last values stay as they
    // were.
    PublishedMarks::expectUntouched (*host.processor);
    // The count goes 1 - 1 + 1 = 1: note 60 released and note 64 pressed are both counted, even
    // though no engine saw them.
    EXPECT_EQ (host.processor->heldNotes, 1);
    EXPECT_TRUE (host.processor->buildArmed);
    // The beat is that of the note-on's own sample, 200 samples after the block's start, not that
    // of the block itself.
    EXPECT_NEAR (host.processor->buildArmedBeat, ppq + 200 * host.beatsPerSample(), 1.0e-12);

    // The note-off reaches the engine at the next locked block's first sample.
    host.processor->activeEngine->queueNoteOn (60, 1.0f);
    // The lock is free again, so this block passes on what the busy one had to keep back.
    host.play();
    // Slot 0 is the note queued by hand above. Its released flag can be set only by the note-off
    // of the busy block, since this block brings no MIDI.
    EXPECT_TRUE (host.processor->activeEngine->noteQueue[0].released);
    // The mark is gone, so publishing resumes together with rendering.
    EXPECT_NE (host.processor->buildPosition.load(), -7.0);
}

// Both dry paths have to share one delay line: if either kept its own, or left the line unfed, the
// joined output would show a gap or a repeat where the paths change over.
TEST (EffectBlock, dryBlocksJoinIntoTheDelayedTrackWhateverTheirSize)
{
    // Busy-lock blocks and the host's bypass in turn, at sizes below, at and above the latency.
    EffectHost host;
    host.head.playing = true;
    const int latency = host.latency();

    std::vector<float> left, right;
    // Blocks shorter than the latency give out only samples of earlier blocks, and longer ones
    // give out some of their own too. The busy path takes the entries at even places, the bypass
    // the odd ones.
    const int sizes[] = { 1, 7, latency, latency - 1, latency + 1, 64, 511, 5, 4096, 3 };
    bool bypassed = false;

    for (const int n : sizes)
    {
        juce::AudioBuffer<float> buffer (2, n);

        // The input goes on from the head's sample position, so blocks of different sizes form one
        // unbroken track.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, trackSample (c, host.head.samplePosition + i));

        juce::MidiBuffer midi;

        if (bypassed)
        {
            host.processor->processBlockBypassed (buffer, midi);
        }
        else
        {
            // Held only for this call, so the next pass through the bypass runs with the lock
            // free.
            const juce::SpinLock::ScopedLockType lock (host.processor->patternLock);
            host.processor->processBlock (buffer, midi);
        }

        // processBlock is called directly here and not through host.play, so the test has to move
        // the head itself.
        host.head.advance (n, rate);
        bypassed = ! bypassed;
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }

    // Output sample t is track sample t - latency. The first latency samples come before the track
    // began and must be exactly 0.
    for (size_t t = 0; t < left.size(); ++t)
    {
        const auto source = (juce::int64) t - latency;
        ASSERT_EQ (left[t], source < 0 ? 0.0f : trackSample (0, source)) << t;
        ASSERT_EQ (right[t], source < 0 ? 0.0f : trackSample (1, source)) << t;
    }
}

// Non-finite input would stay in any filter or feedback loop it reached, and subnormal values make
// such loops slow, so neither may leave the processor on either path.
TEST (EffectBlock, damagedAndDenormalInputGoesNoFurther)
{
    EffectHost host;
    host.head.playing = true;
    const int latency = host.latency();
    // The last two lie below the smallest normal float, about 1.2e-38, and so are subnormal.
    const float damaged[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e-40f, -1.0e-41f };

    // The rendered block comes first. The two busy blocks after it read a delay line that already
    // holds damaged input.
    for (const bool busy : { false, true, true })
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();

        // Every seventh sample is damaged, with the kinds in turn: sample 0 is NaN, 7 is
        // +infinity, 14 is -infinity, 21 and 28 are subnormal, and 35 is NaN again.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, i % 7 == 0 ? damaged[(size_t) (i / 7) % std::size (damaged)] : 0.25f);

        juce::MidiBuffer midi;
        // A scoped lock can be neither copied nor moved, so the optional builds it in place when
        // it is wanted and lets it go at the end of the pass.
        std::optional<juce::SpinLock::ScopedLockType> handOver;

        if (busy)
            handOver.emplace (host.processor->patternLock);

        host.processor->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL) << (busy ? "busy" : "rendered") << " block, sample " << i;

                // The dry path carries the rest of the track as it came.
                if (busy && i >= latency)
                {
                    // A damaged sample becomes 0 and its neighbours stay 0.25. Only from sample
                    // latency on does the output come from this block's own input, so the
                    // comparison starts there.
                    ASSERT_EQ (v, (i - latency) % 7 == 0 ? 0.0f : 0.25f) << i;
                }
            }
    }
}

TEST (EffectBlock, jumpsOverTwoHundredthsOfABeatResync)
{
    // A host position in beats for the second block, where 0 was expected, and whether the engine
    // must be asked to start anew from it.
    struct Case
    {
        // At 120 BPM 0.020 beat is 10 ms, and it still counts as the host's ordinary jitter. 0.021
        // is the first step past it.
        double jump;
        bool resyncs;
    };

    // 120 BPM at 32768 Hz: a block of 512 samples is exactly 1/32 beat, so the expected
    // position after the first block is exactly 0 and the jump is exactly what is asked.
    for (const auto& c : { Case { 0.020, false }, Case { 0.021, true } })
    {
        SCOPED_TRACE (c.jump);
        EffectHost host (32768.0, 512);
        host.head.playing = true;
        // One block before beat 0, so that the position expected after it is 0 with no rounding.
        host.head.ppq = -0.03125;
        host.play();
        ASSERT_EQ (host.processor->expectedPpq, 0.0);
        // Were the start's own request still pending, the check after the jump would pass for the
        // wrong reason.
        ASSERT_FALSE (host.processor->activeEngine->resyncPending) << "the start's resync is taken";

        // Held by the test, the lock keeps the engine from taking the request.
        host.head.ppq = c.jump;
        const juce::SpinLock::ScopedLockType lock (host.processor->patternLock);
        host.play();
        // The decision is made even though the lock is busy, and the request stays pending because
        // no engine ran to take it.
        EXPECT_EQ (host.processor->activeEngine->resyncPending, c.resyncs);
    }
}

// While the host plays, a note-on arms at its exact beat and Build On at a whole beat. With the
// host stopped, the free run starts over from 0.
TEST (EffectBlock, noteOnsAndBuildOnArmTheWindow)
{
    {
        SCOPED_TRACE ("a note-on while playing arms at its own sample");
        EffectHost host;
        host.head.playing = true;
        host.head.ppq = 8.0;
        host.play (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 100 } }));
        EXPECT_TRUE (host.processor->buildArmed);
        EXPECT_NEAR (host.processor->buildArmedBeat, 8.0 + 100 * host.beatsPerSample(), 1.0e-12);
    }

    // The values fit the nearest whole beat: 10.4 goes back to 10 and 10.6 goes on to 11.
    for (const auto& [ppq, armed] : { std::pair { 10.4, 10.0 }, std::pair { 10.6, 11.0 } })
    {
        SCOPED_TRACE ("Build On at " + juce::String (ppq));
        EffectHost host;
        host.head.playing = true;
        host.head.ppq = ppq;
        // Changed between blocks, the parameter has no sample position of its own; the block that
        // first sees it on does the arming.
        host.processor->setParameterById ("buildOn", 1.0f);
        host.play();
        EXPECT_TRUE (host.processor->buildArmed);
        EXPECT_EQ (host.processor->buildArmedBeat, armed);
    }

    {
        SCOPED_TRACE ("stopped, either restarts the free run");
        EffectHost host;
        // Preview lets the free run move with the host stopped, so that there is a position above
        // 0 to restart from.
        host.processor->setParameterById ("preview", 1.0f);
        host.playBlocks (4);
        ASSERT_GT (host.processor->freeRunBeat, 0.0);

        // Preview goes off in the same block that sees Build On. Left on, it would move the free
        // run away from 0 and hide the restart.
        host.processor->setParameterById ("preview", 0.0f);
        host.processor->setParameterById ("buildOn", 1.0f);
        host.play();
        // Exactly 0: Build On sets the position back, and with no preview and no held note the
        // block does not move it on.
        EXPECT_EQ (host.processor->freeRunBeat, 0.0);
        EXPECT_EQ (host.processor->buildArmedBeat, 0.0);

        // A held note runs the build on from its own sample.
        host.play (midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 300 } }));
        // The run covers only the samples from the note on, blockSize - 300 of them. Had it run
        // from the block's start, the result would be 300 samples too far.
        EXPECT_NEAR (host.processor->freeRunBeat, (blockSize - 300) * host.beatsPerSample(), 1.0e-12);
        EXPECT_TRUE (host.processor->buildRunning.load());
    }
}

// Two hosts get the same track and differ only in the controller event, so any difference in
// sound, chunks or parameters comes from that event.
TEST (EffectBlock, controllersAreMidiLearnAndCutNothing)
{
    // Controller 64 with nothing learnt: the same sound, in as many engine chunks, and no
    // parameter moves.
    EffectHost plain, sustained;

    for (auto* host : { &plain, &sustained })
    {
        host->head.playing = true;
        host->play();
    }

    // Taken after the first block, so the difference counts the chunks of the block with the
    // controller alone.
    const auto chunksBefore = sustained.processor->activeEngine->chunksRendered;
    const auto reference = plain.play();
    const auto withController = sustained.play (midiOf ({ { juce::MidiMessage::controllerEvent (1, 64, 127), 100 } }));

    // The event sits inside the block, at sample 100. If it cut the render there as a note does,
    // the count could go above the plain division.
    EXPECT_EQ (sustained.processor->activeEngine->chunksRendered - chunksBefore, blockSize / BuildEngine::maxChunk);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (withController.getSample (c, i), reference.getSample (c, i)) << c << ", " << i;

    const auto& parameters = sustained.processor->getParameters();

    // Compared by index, which works because both processors are of the same class and list their
    // parameters in the same order.
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getValue(), plain.processor->getParameters()[i]->getValue()) << parameters[i]->getName (64);

    // -1 marks a controller that steers no parameter, so a controller with no learn under way
    // leaves the whole map empty.
    for (const auto& entry : sustained.processor->learnMap)
        EXPECT_EQ (entry.load(), -1);

    // Learning controller 7 for a parameter that controller 8 had: 7 takes it over at once.
    auto& p = *sustained.processor;
    // The map and the learn target hold parameter indices, not ids, so the id is looked up once
    // and checked before it is stored.
    const int index = p.parameterIndexForId ("reverb");
    ASSERT_GE (index, 0);
    p.learnMap[8].store (index);
    // From here on, the next controller to arrive is tied to this parameter.
    p.learnTarget.store (index);
    sustained.play (midiOf ({ { juce::MidiMessage::controllerEvent (1, 7, 64), 30 } }));

    EXPECT_EQ (p.learnMap[7].load(), index);
    // A parameter answers to one controller at a time, so the old entry has to be cleared or
    // controller 8 would go on moving it.
    EXPECT_EQ (p.learnMap[8].load(), -1);
    EXPECT_EQ (p.learnTarget.load(), -1);
    // The event that was learnt also sets the value: 64 of 127 is about 0.504.
    EXPECT_FLOAT_EQ (p.getParameters()[index]->getValue(), 64.0f / 127.0f);
}

// The capture state runs from 1, armed, through 2, recording, to 3, finished. Each step is
// provoked here in turn by a note, by the end of the bar count and by a stop.
TEST (EffectBlock, melodyCaptureRecordsFromTheBarOfItsFirstNote)
{
    EffectHost host;
    auto& p = *host.processor;
    p.armMidiCapture (true);
    p.captureBars = 1;
    ASSERT_EQ (p.captureState.load(), 1);

    // Armed and playing: the first note-on, at beat 13.5, starts the recording at beat 12.
    host.head.playing = true;
    // Chosen so that the note-on at sample 100 falls on beat 13.5.
    host.head.ppq = 13.5 - 100 * host.beatsPerSample();
    host.play (midiOf ({ { juce::MidiMessage::noteOn (1, 62, 0.5f), 100 }, { juce::MidiMessage::noteOff (1, 62), 400 } }));

    EXPECT_EQ (p.captureState.load(), 2);
    // The start goes back to the bar line: with four beats to a bar, beat 13.5 lies in the bar
    // that begins at 12, which puts the note 1.5 beats into the recording.
    EXPECT_DOUBLE_EQ (p.captureStartBeat, 12.0);
    ASSERT_EQ (p.captureCount.load(), 2);
    EXPECT_NEAR (p.capturedNotes[0].beat, 1.5, 1.0e-9);
    EXPECT_TRUE (p.capturedNotes[0].on);
    EXPECT_FALSE (p.capturedNotes[1].on);
    EXPECT_EQ (p.heldNotes, 0) << "captured notes steer nothing";
    // While armed or recording, a note-on goes into the capture and must not arm the build window
    // as it would otherwise.
    EXPECT_FALSE (p.buildArmed);

    // A flood of events keeps the first 1024.
    juce::MidiBuffer flood;
    // 1100 events are more than fit. The first two captured notes already take places, so 1022 of
    // the flood still go in and the rest are dropped.
    for (int i = 0; i < 1100; ++i)
        flood.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 40 + i % 40, 0.5f) : juce::MidiMessage::noteOff (1, 40 + i % 40), i % blockSize);
    host.play (flood);
    EXPECT_EQ (p.captureCount.load(), TavelikAudioProcessor::captureCapacity);

    // One bar: the block in which the host passes beat 16 finishes it.
    while (host.head.ppq + blockSize * host.beatsPerSample() < 16.0)
    {
        host.play();
        ASSERT_EQ (p.captureState.load(), 2) << "at beat " << host.head.ppq;
    }

    host.play();
    EXPECT_EQ (p.captureState.load(), 3);

    // A stop finishes a recording at once.
    p.armMidiCapture (true);
    // Four bars are far longer than one block, so nothing but the stop can finish this recording.
    p.captureBars = 4;
    host.play (midiOf ({ { juce::MidiMessage::noteOn (1, 50, 0.5f), 0 } }));
    ASSERT_EQ (p.captureState.load(), 2);
    host.head.playing = false;
    host.play();
    EXPECT_EQ (p.captureState.load(), 3);
}

// EffectHost is not used here, since the bus layout has to be set before the processor is
// prepared.
TEST (EffectBlock, monoTrackFeedsBothChannelsAndComesOutOnOne)
{
    auto p = makeProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p->setBusesLayout (layout));
    // Gives the base class the rate and block size ahead of prepareToPlay, as a plug-in host's
    // wrapper does.
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);

    float peak = 0.0f;

    for (int b = 0; b < 20; ++b)
    {
        // One channel only, so any access to a second output channel would go outside the buffer.
        juce::AudioBuffer<float> buffer (1, blockSize);
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, trackSample (0, b * blockSize + i));

        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            // The capture holds the input of this very block, with no latency yet. The second
            // channel is a copy of the first, so the engine always sees two.
            ASSERT_EQ (p->inputCapture.getSample (0, i), trackSample (0, b * blockSize + i));
            ASSERT_EQ (p->inputCapture.getSample (1, i), p->inputCapture.getSample (0, i));
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            // The peak is taken over twenty blocks, because the first one starts with the delay's
            // silence.
            peak = std::max (peak, std::abs (buffer.getSample (0, i)));
        }
    }

    EXPECT_GT (peak, 0.05f) << "the track comes out";
}

// Each pair of settings must give the same samples, bit for bit. An instrument setting that leaks
// into the effect's render shows up as a difference here.
TEST (EffectBlock, settingsThatMustNotChangeTheSound)
{
    struct Case
    {
        const char* what;
        // The two setups, run on separate hosts before the first block.
        std::function<void (TavelikAudioProcessor&)> a, b;
        // Feeds silence to the second host instead of the track, to show that the track is really
        // gone and not just quiet.
        bool silenceInB = false;
    };

    // The inner function keeps its own copies of the id pointer and the value, because it runs
    // long after this call has returned. The ids are literals, so the pointer stays good.
    const auto set = [] (const char* id, float value) { return [=] (TavelikAudioProcessor& p) { p.setParameterById (id, value); }; };
    const auto nothing = [] (TavelikAudioProcessor&) {};

    const Case cases[] = {
        { "MIDI Trigger against Synced", set ("trigMode", 1.0f), nothing },
        { "Audio Trigger against Synced", set ("trigMode", 2.0f), nothing },
        { "an audio trigger's threshold", [] (TavelikAudioProcessor& p) { p.setParameterById ("trigMode", 2.0f); p.setParameterById ("trigThresh", -60.0f); }, nothing },
        { "MIDI Only against off", set ("midiOnly", 1.0f), nothing },
        { "input 0: a track against silence", set ("input", 0.0f), set ("input", 0.0f), true },
        { "pattern 12: Chop Dry/Wet 1 against 0", set ("pattern", 12.0f), [] (TavelikAudioProcessor& p) { p.setParameterById ("pattern", 12.0f); p.setParameterById ("gateMix", 0.0f); } },
    };

    // Notes too, which would play voices or trigger the build in the instrument.
    const auto notes = [] (int block) {
        juce::MidiBuffer midi;
        // A note-on in block 1 of every eight and its note-off four blocks later. The (block - 4)
        // finds the same pitch again: block 1 starts 60 + 1 = 61, and block 5 stops 60 + (5 - 4) =
        // 61.
        if (block % 8 == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.9f), 37);
        if (block % 8 == 5)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block - 4) % 12), 411);
        return midi;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EffectHost first, second;
        c.a (*first.processor);
        c.b (*second.processor);

        for (auto* host : { &first, &second })
        {
            // After the setup and before the first block, and the same for both hosts, so that the
            // pair differs in nothing but its settings.
            host->processor->enableAllBuses();
            host->head.playing = true;
            host->head.ppq = 2.0;
        }

        const auto a = first.playBlocks (120, false, notes);
        const auto b = second.playBlocks (120, c.silenceInB, notes);

        ASSERT_EQ (a.size(), b.size());
        // Compared as a bool, so a failure prints the message and not two long vectors.
        EXPECT_TRUE (a == b) << "the two renders differ";
        // Two silent renders would be equal too, so the first has to be heard. The pair with input
        // 0 may well be silent, and its bound of -1 lets a peak of 0 through.
        EXPECT_GT (*std::max_element (a.begin(), a.end()), c.silenceInB ? -1.0f : 0.05f);
    }
}

// Pattern 24 is read as a gate on the track. Its quietest 5 ms are held against its loudest, so
// the track's own level does not matter.
TEST (EffectBlock, rateLinePatternGatesTheTrack)
{
    // The level of each 5 ms of the left channel, from the second second on.
    const auto levels = [] (float pattern, float mix) {
        EffectHost host;
        host.processor->setParameterById ("pattern", pattern);
        host.processor->setParameterById ("gateMix", mix);
        host.head.playing = true;

        std::vector<float> left;
        for (int b = 0; b < 300; ++b)
        {
            const auto buffer = host.play();
            // Leaves out the start, where the latency's silence would count as a closed gate.
            if (b >= 94)
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        std::vector<float> result;
        // 240 samples are 5 ms at 48 kHz. A rest shorter than that at the end is left out, as it
        // would not fill a window.
        for (size_t i = 0; i + 240 <= left.size(); i += 240)
            result.push_back (rms (left.data() + i, 240));
        return result;
    };

    const auto quietest = [] (const std::vector<float>& v) { return *std::min_element (v.begin(), v.end()); };
    const auto loudest = [] (const std::vector<float>& v) { return *std::max_element (v.begin(), v.end()); };

    const auto gated = levels (24.0f, 1.0f);
    // A hundredth is 40 dB down, far lower than an open gate leaves the track.
    EXPECT_LT (quietest (gated), 0.01f * loudest (gated)) << "rate pattern 24 opens and closes the track";

    // The gate must be open both when the pattern gates but its mix is 0, and when the mix is full
    // but the pattern is 12.
    for (const auto& [pattern, mix] : { std::pair { 24.0f, 0.0f }, std::pair { 12.0f, 1.0f } })
    {
        SCOPED_TRACE ("pattern " + juce::String (pattern) + ", Chop Dry/Wet " + juce::String (mix));
        const auto open = levels (pattern, mix);
        EXPECT_GT (quietest (open), 0.2f * loudest (open)) << "the track passes ungated";
    }
}

// The same lane at 0 is rendered twice through an engine of the test's own: the neutral settings
// must ignore it, and the live ones must follow it and go silent.
TEST (EffectBlock, neutralVolLaneLetsTheTrackThroughOutsideTheWindow)
{
    // A vol lane drawn at 0, read outside the window at the build's start, with "Once from
    // Start Bar": the neutral settings keep the track at the level it came in at.
    EffectHost host;
    auto& p = *host.processor;
    p.setParameterById ("fxMode", 1.0f);
    p.setParameterById ("on_vol", 1.0f);
    // The limiter would change the level by itself and blur the comparison of input and output.
    p.setParameterById ("limOn", 0.0f);

    for (auto& v : p.laneValues[lanes::vol])
        v.store (0.0f);

    // Taken after the parameters and the lane are set, since these are copies that do not follow
    // later changes.
    const auto live = p.snapshotParameters();
    const auto lanesNow = p.laneTablesSnapshot();
    const int n = blockSize;
    juce::AudioBuffer<float> input (2, n), output (2, n);

    for (const bool neutral : { true, false })
    {
        SCOPED_TRACE (neutral ? "neutral settings" : "live settings");
        const auto settings = neutral ? TavelikAudioProcessor::neutralSettings (live, 1) : live;
        BuildEngine engine;
        engine.prepare (rate, n);
        std::vector<float> in, out;

        for (int b = 0; b < 40; ++b)
        {
            // The sine's phase comes from b * n + i, so it goes on smoothly from block to block
            // without clicks.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    input.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (b * n + i) / rate));

            // The position stays at 0 for every block, so the lane is read at the build's start
            // throughout, and no hits are triggered: only the track is heard.
            engine.render (output, 0, n, 0.0, 120.0, false, settings, lanesNow, &input, 0.0);

            // Leaves the first twenty blocks for the smoothers and filters to settle.
            if (b >= 20)
            {
                in.insert (in.end(), input.getReadPointer (0), input.getReadPointer (0) + n);
                out.insert (out.end(), output.getReadPointer (0), output.getReadPointer (0) + n);
            }
        }

        // A fully silent output has no finite level in dB, so -200 stands in for it and the
        // comparison below still works.
        const auto ratioDb = juce::Decibels::gainToDecibels (rms (out.data(), (int) out.size()) / rms (in.data(), (int) in.size()), -200.0f);

        if (neutral)
            EXPECT_NEAR (ratioDb, 0.0f, 0.5f);
        else
            EXPECT_LT (ratioDb, -60.0f) << "the lane itself would silence the track";
    }
}

// Every field set below differs from what prepareToPlay must leave, so one that it forgot to reset
// fails its own check.
TEST (EffectBlock, prepareAfterAHandOverCarriesTheTrackAgain)
{
    EffectHost host;
    auto& p = *host.processor;

    // As a build window's hand-over leaves them: B active, A frozen as a ringing tail.
    p.engineA.frozenPosition = 5.0;
    p.engineA.inputFadeSamples = 99999;
    p.engineB.frozenPosition = 3.0;
    // Swapped on purpose: prepareToPlay has to put A back as the active engine whichever one was
    // active before.
    p.activeEngine = &p.engineB;
    p.tailEngine = &p.engineA;
    p.tailState = 2;
    p.tailAge = 100;
    p.tailSilence = 200;
    p.tailFade = 300;
    p.lastWindowBeat = 4.5;
    p.windowRendering = true;

    p.prepareToPlay (rate, blockSize);

    EXPECT_EQ (p.activeEngine, &p.engineA);
    EXPECT_EQ (p.tailEngine, &p.engineB);
    EXPECT_EQ (p.tailState, 0);
    EXPECT_EQ (p.tailAge, TavelikAudioProcessor::noHandOver);
    EXPECT_EQ (p.tailSilence, 0);
    EXPECT_EQ (p.tailFade, 0);
    EXPECT_EQ (p.lastWindowBeat, 0.0);
    EXPECT_FALSE (p.windowRendering);

    for (const auto* engine : { &p.engineA, &p.engineB })
    {
        // -1 means not frozen. An engine left frozen would fade the track out and stay silent.
        EXPECT_EQ (engine->frozenPosition, -1.0);
        EXPECT_EQ (engine->inputFadeSamples, 0);
    }

    // Well past the 0.15 s in which a frozen engine fades its input out, the track sounds.
    host.head.playing = true;
    host.playBlocks (30);
    const auto last = host.play();
    EXPECT_GT (rms (last.getReadPointer (0), blockSize), 0.05f);

    // Prepared again inside a window, the effect has no window to hand over when the host
    // then plays on past its end: the freshly reset engine would ring as a silent tail.
    p.setParameterById ("fxMode", 1.0f);
    // Beat 1 lies inside the window and beat 100 far beyond it. Without the second prepareToPlay
    // in between, that jump would be a hand-over.
    host.head.ppq = 1.0;
    host.play();
    ASSERT_TRUE (p.windowRendering);
    p.prepareToPlay (rate, blockSize);
    host.head.ppq = 100.0;
    host.play();
    // prepareToPlay has cleared the note that a window was being rendered, so the same engine
    // stays active and no tail begins.
    EXPECT_EQ (p.tailState, 0);
    EXPECT_EQ (p.activeEngine, &p.engineA);
}

//==============================================================================
namespace
{
    // Gives the place in the factory list, or -1 if no preset has the pattern. loadPreset counts
    // Init as 0, so callers add 1 to get the preset's number there.
    int factoryIndexWithPattern (int pattern)
    {
        const auto& presets = factoryPresets();

        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].pattern == pattern)
                return (int) i;

        return -1;
    }

    // Parameters hold a value from 0 to 1; this turns it back into the parameter's own range. An
    // unknown id gives -1, which fails the callers' comparisons instead of crashing.
    float plainValue (TavelikAudioProcessor& p, const char* id)
    {
        auto* param = p.apvts.getParameter (id);
        return param != nullptr ? param->convertFrom0to1 (param->getValue()) : -1.0f;
    }

    // The index can go to loadPreset as it is, unlike a factory index. A file saved since the
    // library was last built is not in it yet, so buildPresetLibrary has to run first.
    int libraryIndexOfFile (TavelikAudioProcessor& p, const juce::File& file)
    {
        for (size_t i = 0; i < p.presetLibrary.size(); ++i)
            if (p.presetLibrary[i].file == file)
                return (int) i;

        return -1;
    }
}

TEST (EffectPresets, theTrackGateSurvivesEveryLoadButInit)
{
    auto p = makeProcessor();
    const int offbeat = factoryIndexWithPattern (5);
    ASSERT_GE (offbeat, 0);

    // Pattern 24 gates the track, and a factory preset with a pattern of its own must not take
    // that gate away.
    p->setParameterById ("pattern", 24.0f);
    ASSERT_TRUE (p->loadPreset (offbeat + 1));
    EXPECT_EQ (plainValue (*p, "pattern"), 24.0f);
    EXPECT_TRUE (p->snapshotParameters().inputGateOn);
    EXPECT_FALSE (p->isStateModified()) << "the kept gate is part of the loaded sound";

    ASSERT_TRUE (p->loadPreset (0));
    EXPECT_EQ (plainValue (*p, "pattern"), 12.0f) << "Init is Quarter Pump";
    EXPECT_FALSE (p->snapshotParameters().inputGateOn);

    // Off before the load, the preset's own pattern stands.
    ASSERT_TRUE (p->loadPreset (offbeat + 1));
    EXPECT_EQ (plainValue (*p, "pattern"), 5.0f);

    // With the pattern locked, the merge brings 24 back and nothing else changes it.
    p->setParameterById ("pattern", 24.0f);
    // Lock 1 covers the pattern. The lock and the kept gate now both want 24, and the two together
    // must still end there.
    p->presetLocks[1] = true;
    ASSERT_TRUE (p->loadPreset (offbeat + 1));
    EXPECT_EQ (plainValue (*p, "pattern"), 24.0f);
}

// A user file was saved with the track's settings in it and brings them back, while Init and
// factory presets leave them as they are.
TEST (EffectPresets, userFilesBringTheirOwnPatternAndTrackSettings)
{
    auto p = makeProcessor();
    // Values that differ from the ones set later, so the file's return can be told from settings
    // that merely stayed.
    p->setParameterById ("pattern", 24.0f);
    p->setParameterById ("input", 0.25f);
    p->setParameterById ("fxMode", 2.0f);
    p->setParameterById ("startBar", 9.0f);
    p->setParameterById ("buildOn", 1.0f);
    ASSERT_TRUE (p->savePresetFile ("Gated Track", "Effect Tests"));
    // Built by hand from the same category and name as the save, which checks where the file goes
    // as well as that it was written.
    const auto file = userDataFolder ("Presets").getChildFile ("Effect Tests").getChildFile ("Gated Track.qzpreset");
    ASSERT_TRUE (file.existsAsFile());

    // Init and factory presets leave the track settings alone.
    ASSERT_TRUE (p->loadPreset (0));
    ASSERT_TRUE (p->loadPreset (3));
    EXPECT_FLOAT_EQ (plainValue (*p, "input"), 0.25f);
    EXPECT_EQ (plainValue (*p, "fxMode"), 2.0f);
    EXPECT_EQ (plainValue (*p, "startBar"), 9.0f);
    EXPECT_EQ (plainValue (*p, "buildOn"), 1.0f);

    // The file restores its own values, gate included, over pattern 12 and new settings.
    p->setParameterById ("pattern", 12.0f);
    // Moved away from what the file holds, so the checks after the load see a real restore.
    p->setParameterById ("input", 1.5f);
    p->setParameterById ("fxMode", 0.0f);
    // The library is a list made earlier, so it has to be built again to take in the new file.
    p->buildPresetLibrary();
    const int index = libraryIndexOfFile (*p, file);
    ASSERT_GE (index, 0);
    ASSERT_TRUE (p->loadPreset (index));
    EXPECT_EQ (plainValue (*p, "pattern"), 24.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "input"), 0.25f);
    EXPECT_EQ (plainValue (*p, "fxMode"), 2.0f);

    // A file that no longer loads changes nothing, the pattern included.
    p->setParameterById ("pattern", 7.0f);
    // The library still lists the file, so the load starts and fails only on its content.
    ASSERT_TRUE (file.replaceWithText ("not a preset"));
    // The whole state as text, taken after the pattern was set to 7, so a half-done load would
    // show in any setting it touched.
    const auto before = p->stateText();
    EXPECT_FALSE (p->loadPreset (index));
    EXPECT_EQ (plainValue (*p, "pattern"), 7.0f);
    EXPECT_EQ (p->stateText(), before);
    // Takes the category's folder away too, so that the next run starts without it.
    file.getParentDirectory().deleteRecursively();
}

TEST (EffectPresets, factoryPresetsPutNoSoundIntoTheSlotsAndKeepTheTrackSettings)
{
    auto p = makeProcessor();
    const auto& presets = factoryPresets();
    ASSERT_TRUE (p->slotReference (0).isEmpty());

    // These describe how the effect sits on its track, not how it sounds, so loading a sound
    // leaves them as they are.
    const std::pair<const char*, float> trackSettings[] = { { "input", 0.5f }, { "fxMode", 1.0f }, { "startBar", 17.0f }, { "buildOn", 1.0f } };

    for (const auto& [id, value] : trackSettings)
        p->setParameterById (id, value);

    // The one factory preset kept as a file restores the slots it stores, as a state does.
    const juce::String storedAsFile = "3-3-2 Octave Hook Rise";

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        SCOPED_TRACE (presets[(size_t) i].name);
        // Read anew for each preset: once the one kept as a file has filled the slot, the presets
        // after it must leave that sound there, not an empty slot.
        const auto before = p->slotReference (0);
        ASSERT_TRUE (p->loadPreset (i + 1));

        if (storedAsFile == presets[(size_t) i].name)
        {
            EXPECT_EQ (p->slotReference (0), "builtin:13");
        }
        else
        {
            EXPECT_EQ (p->slotReference (0), before);
        }

        for (const auto& [id, value] : trackSettings)
            ASSERT_FLOAT_EQ (plainValue (*p, id), value) << id;
    }

    // A stored state that names a sound still restores it.
    auto state = p->stateXml (false);
    // Put into the saved state by hand, so the restore has to load a sound that was not there when
    // the state was taken.
    state->setAttribute ("slot0", "builtin:3");
    p->restoreStateXml (*state, true);
    EXPECT_EQ (p->slotReference (0), "builtin:3");
    // The name alone is not enough; the sample data must be loaded as well.
    EXPECT_NE (p->slotSamples[0], nullptr);
}
