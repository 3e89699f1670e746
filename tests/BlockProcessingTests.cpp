#include "editor/Dialogs.h"
#include "editor/EditorTestSupport.h"
#include "editor/pages/HitGrid.h"
#include "editor/pages/PatternsPopup.h"
#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>

using testing_support::makeProcessor;

namespace
{
    /** A one-sample click followed by silence: its onset marks the sample a voice started on. */
    std::shared_ptr<tvx::SampleData> makeClick (int frames = 2000)
    {
        auto click = std::make_shared<tvx::SampleData>();
        click->sampleRate = 48000.0;
        click->name = "click";
        click->buffer.setSize (1, frames);
        click->buffer.clear();
        click->buffer.setSample (0, 0, 1.0f);
        return click;
    }

    /** A mono sample whose frames come from valueAt: a constant tone, or a ramp whose value
        tells the frame a voice is reading. */
    template <typename Function>
    std::shared_ptr<tvx::SampleData> makeSample (int frames, Function valueAt)
    {
        auto sample = std::make_shared<tvx::SampleData>();
        sample->sampleRate = 48000.0;
        sample->buffer.setSize (1, frames);

        for (int i = 0; i < frames; ++i)
            sample->buffer.setSample (0, i, valueAt (i));

        return sample;
    }

    std::shared_ptr<tvx::SampleData> makeTone (int frames = 96000)
    {
        return makeSample (frames, [] (int) { return 0.5f; });
    }

    struct Host
    {
        explicit Host (double rate = 48000.0, int block = 512)
            : processor (makeProcessor()), sampleRate (rate), blockSize (block)
        {
            processor->setPlayHead (&playHead);
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
            processor->publishSampleData (0, makeClick(), "test:click");
            testing_support::setNeutralLanes (*processor);
        }

        /** Renders numBlocks blocks, moving the transport on, and returns the left channel.
            A sidechain signal, when given, is fed to the input from the first block on. */
        std::vector<float> run (int numBlocks, juce::MidiBuffer* midiForFirstBlock = nullptr,
                                const std::vector<float>* sidechain = nullptr)
        {
            std::vector<float> out;
            const double beatsPerSample = playHead.bpm / 60.0 / sampleRate;

            for (int b = 0; b < numBlocks; ++b)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                buffer.clear();
                juce::MidiBuffer midi;

                if (sidechain != nullptr)
                    for (int i = 0; i < blockSize && (size_t) (b * blockSize + i) < sidechain->size(); ++i)
                        buffer.setSample (0, i, (*sidechain)[(size_t) (b * blockSize + i)]);

                if (b == 0 && midiForFirstBlock != nullptr)
                    midi = *midiForFirstBlock;

                processor->processBlock (buffer, midi);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);

                if (playHead.playing)
                    playHead.ppq += blockSize * beatsPerSample;
            }

            return out;
        }

        double beatsPerSample() const { return playHead.bpm / 60.0 / sampleRate; }

        testing_support::FakePlayHead playHead;
        std::unique_ptr<TavelikAudioProcessor> processor;
        double sampleRate;
        int blockSize;
    };

    std::vector<int> onsets (const std::vector<float>& signal)
    {
        std::vector<int> found;

        for (size_t i = 0; i < signal.size(); ++i)
            if (std::abs (signal[i]) > 1.0e-6f && (i == 0 || std::abs (signal[i - 1]) <= 1.0e-6f))
                found.push_back ((int) i);

        return found;
    }

    juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : events)
            midi.addEvent (message, position);
        return midi;
    }
}

TEST (BlockProcessing, steadyQuartersStartOnExactSamples)
{
    Host host;
    host.processor->setParameterById ("pattern", 20.0f); // "Steady 1/4"
    host.playHead.playing = true;

    const auto out = host.run (200); // 102400 samples, a little over four beats at 120 BPM
    const auto found = onsets (out);

    const int latency = host.processor->getLatencySamples(); // the limiter's look-ahead
    ASSERT_GE (found.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (found[i], (int) i * 24000 + latency) << i;
}

TEST (BlockProcessing, gridOffsetMovesTheBuildAgainstTheSong)
{
    Host host;
    host.processor->setParameterById ("offset", 7.0f); // "-1 bar"
    host.playHead.playing = true;
    host.playHead.ppq = 10.0;
    host.run (1);

    EXPECT_NEAR (host.processor->buildPosition.load(), 14.0, 1.0e-9);
    EXPECT_TRUE (host.processor->buildRunning.load());
}

TEST (BlockProcessing, stoppedTransportPlaysOnlyWithPreviewOrHeldNotes)
{
    Host host;
    host.processor->setParameterById ("tempo", 150.0f);
    host.playHead.bpm = 0.0; // no host tempo: the parameter stands in
    auto* head = &host.playHead;
    host.processor->setPlayHead (nullptr);

    host.run (2);
    EXPECT_FALSE (host.processor->buildRunning.load());
    EXPECT_DOUBLE_EQ (host.processor->currentBpm.load(), 150.0);

    auto notes = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 100 } });
    host.run (1, &notes);
    EXPECT_TRUE (host.processor->buildRunning.load());
    EXPECT_EQ (host.processor->heldNotes, 1);

    auto offs = midiOf ({ { juce::MidiMessage::noteOff (1, 60), 0 }, { juce::MidiMessage::noteOff (1, 60), 1 } });
    host.run (1, &offs);
    EXPECT_EQ (host.processor->heldNotes, 0); // never below 0
    juce::ignoreUnused (head);
}

TEST (BlockProcessing, busyLockGivesASilentBlockAndKeepsNoteOffs)
{
    Host host;
    host.processor->setParameterById ("midiOnly", 1.0f);

    auto on = midiOf ({ { juce::MidiMessage::noteOn (1, 64, 1.0f), 0 } });
    host.run (1, &on);
    ASSERT_EQ (host.processor->heldNotes, 1);
    ASSERT_GT (host.processor->activeEngine->getVoices().countActive(), 0);

    const double position = host.processor->buildPosition.load();
    const double bpm = host.processor->currentBpm.load();

    {
        const juce::SpinLock::ScopedLockType lock (host.processor->patternLock);
        auto off = midiOf ({ { juce::MidiMessage::noteOff (1, 64), 10 } });
        const auto busy = host.run (1, &off);

        for (float v : busy)
            ASSERT_EQ (v, 0.0f);

        EXPECT_EQ (host.processor->buildPosition.load(), position);
        EXPECT_EQ (host.processor->currentBpm.load(), bpm);
        EXPECT_EQ (host.processor->heldNotes, 0);
    }

    host.run (1);

    for (const auto& voice : host.processor->activeEngine->getVoices().getVoices())
    {
        if (voice.active)
        {
            EXPECT_EQ (voice.note, -1) << "the note-off of the busy block released the note";
        }
    }
}

TEST (BlockProcessing, audioTriggerRestartsTheBuildAndHoldsOff)
{
    Host host;
    host.processor->setParameterById ("trigMode", 2.0f);
    host.processor->setParameterById ("trigThresh", -24.0f);
    host.processor->enableAllBuses();
    host.playHead.playing = true;
    host.playHead.ppq = 8.0;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 100, 0.07f); // above 10^-1.2
    host.processor->processBlock (buffer, midi);

    EXPECT_TRUE (host.processor->triggered);
    EXPECT_NEAR (host.processor->triggerBeat, 8.0 + 100 * 120.0 / 60.0 / 48000.0, 1.0e-9);

    // Still within the hold-off and not re-armed: a second peak does not fire.
    const double first = host.processor->triggerBeat;
    buffer.clear();
    buffer.setSample (0, 200, 0.5f);
    host.playHead.ppq += 512 * 120.0 / 60.0 / 48000.0;
    host.processor->processBlock (buffer, midi);
    EXPECT_EQ (host.processor->triggerBeat, first);
}

TEST (BlockProcessing, midiLearnAssignsAControllerAndMovesAssignments)
{
    Host host;
    const int index = host.processor->parameterIndexForId ("lp");
    ASSERT_GE (index, 0);

    host.processor->learnTarget.store (index);
    auto cc = midiOf ({ { juce::MidiMessage::controllerEvent (1, 7, 127), 0 } });
    host.run (1, &cc);

    EXPECT_EQ (host.processor->learnMap[7].load(), index);
    EXPECT_EQ (host.processor->learnTarget.load(), -1);
    EXPECT_FLOAT_EQ (host.processor->getParameters()[index]->getValue(), 1.0f);

    host.processor->learnTarget.store (index);
    auto cc8 = midiOf ({ { juce::MidiMessage::controllerEvent (1, 8, 0), 0 } });
    host.run (1, &cc8);

    EXPECT_EQ (host.processor->learnMap[7].load(), -1);
    EXPECT_EQ (host.processor->learnMap[8].load(), index);
    EXPECT_FLOAT_EQ (host.processor->getParameters()[index]->getValue(), 0.0f);
}

TEST (BlockProcessing, captureStartsAtTheBarOfTheFirstNote)
{
    Host host;
    host.processor->captureBars = 1;
    host.processor->captureCount.store (0);
    host.processor->captureState.store (1);
    host.playHead.playing = true;
    host.playHead.ppq = 13.5;

    auto notes = midiOf ({ { juce::MidiMessage::noteOn (1, 62, 0.5f), 0 }, { juce::MidiMessage::noteOff (1, 62), 256 } });
    host.run (1, &notes);

    EXPECT_EQ (host.processor->captureState.load(), 2);
    EXPECT_DOUBLE_EQ (host.processor->captureStartBeat, 12.0);
    ASSERT_EQ (host.processor->captureCount.load(), 2);
    EXPECT_NEAR (host.processor->capturedNotes[0].beat, 1.5, 1.0e-9);
    EXPECT_TRUE (host.processor->capturedNotes[0].on);
    EXPECT_EQ (host.processor->capturedNotes[1].note, 62);
    EXPECT_FALSE (host.processor->capturedNotes[1].on);
    EXPECT_EQ (host.processor->heldNotes, 0); // captured notes are not played

    // Two and a half beats (120 blocks) later the one-bar capture is over.
    host.run (130);
    EXPECT_EQ (host.processor->captureState.load(), 3);
}

TEST (BlockProcessing, transportStopReleasesVoicesWithin8ms)
{
    Host host;
    host.processor->setParameterById ("pattern", 20.0f);
    host.processor->publishSampleData (
        0, [] {
            auto tone = std::make_shared<tvx::SampleData>();
            tone->sampleRate = 48000.0;
            tone->buffer.setSize (1, 48000);
            for (int i = 0; i < 48000; ++i)
                tone->buffer.setSample (0, i, 0.5f);
            return tone;
        }(),
        "test:dc");

    host.playHead.playing = true;
    host.run (4);
    host.playHead.playing = false;

    const auto out = host.run (1); // 512 samples, 10.7 ms
    const int eightMs = (int) (0.008 * 48000.0) + 1;

    for (int i = eightMs; i < (int) out.size(); ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
}

TEST (BlockProcessing, aTransportStopAtTheEndOfATapeStopStaysSilent)
{
    // A one-bar build whose last two beats are a tape stop, the transport stopped right at its
    // end: the build does not come back in the voices the stop releases.
    Host host (48000.0, 480);
    host.processor->setParameterById ("pattern", 1.0f); // "Straight 1/16"
    host.processor->setParameterById ("length", 0.0f);  // 1 bar: 96000 samples at 120 BPM
    host.processor->setParameterById ("dropGap", 0.0f);
    host.processor->setParameterById ("tapeStop", 2.0f); // "1/2": two beats
    host.processor->publishSampleData (0, makeTone (200000), "test:tone");

    host.playHead.playing = true;
    const auto build = host.run (200);
    const float peak = *std::max_element (build.begin(), build.end());
    ASSERT_GT (peak, 0.1f);

    // Past the look-ahead, which still holds the last of the tape's fade.
    host.playHead.playing = false;
    const auto stopped = host.run (100);

    for (size_t i = (size_t) host.processor->getLatencySamples(); i < stopped.size(); ++i)
        ASSERT_LT (std::abs (stopped[i]), 1.0e-4f * peak) << i;
}

TEST (BlockProcessing, aRetriggeredSineNeverStepsWhereItsVoicesEnd)
{
    // A 440 Hz sine that stops at a quarter of a cycle past its 44th, hit every sixteenth for
    // two bars: played whole or halved, each voice fades out at the end of its cut instead of
    // stopping on the sample it reached, so no step in the output exceeds the sine's own.
    for (const float length : { 0.5f, 1.0f })
    {
        SCOPED_TRACE (length);
        Host host;
        host.processor->setParameterById ("pattern", 1.0f); // "Straight 1/16": 6000 samples apart
        host.processor->setParameterById ("length", 1.0f);  // 2 bars
        host.processor->setParameterById ("dropGap", 0.0f);
        host.processor->setParameterById ("smpLength", length);
        host.processor->publishSampleData (
            0, makeSample (4827, [] (int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0); }),
            "test:sine");
        host.playHead.playing = true;

        const auto out = host.run (375); // 192000 samples, two bars at 120 BPM
        const int latency = host.processor->getLatencySamples();

        // Each voice against the largest step of its own steady middle; the leveller's first
        // guess settles within the first hit.
        for (int hit = 1; hit < 32; ++hit)
        {
            const int start = hit * 6000 + latency;
            float own = 0.0f, largest = 0.0f;

            for (int i = start + 500; i < start + 2000; ++i)
                own = std::max (own, std::abs (out[(size_t) i + 1] - out[(size_t) i]));

            for (int i = start - 100; i < start + 5900; ++i)
                largest = std::max (largest, std::abs (out[(size_t) i + 1] - out[(size_t) i]));

            ASSERT_GT (own, 0.01f) << hit;
            ASSERT_LE (largest, 1.05f * own) << hit;
        }
    }
}

TEST (BlockProcessing, midiTriggerRestartsTheBuildAtTheNotesSample)
{
    Host host;
    host.processor->setParameterById ("pattern", 20.0f); // "Steady 1/4"
    host.processor->setParameterById ("trigMode", 1.0f);
    host.playHead.playing = true;
    host.playHead.ppq = 6.0;

    // After a start the build waits for its trigger.
    EXPECT_TRUE (onsets (host.run (4)).empty());
    EXPECT_FALSE (host.processor->buildRunning.load());

    auto first = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 300 } });
    auto out = host.run (70, &first); // 35840 samples

    // A second note restarts the running build half way to its third hit.
    const double secondBeat = host.playHead.ppq + 100 * host.beatsPerSample();
    auto second = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 100 } });
    const auto more = host.run (50, &second);
    out.insert (out.end(), more.begin(), more.end());

    const int latency = host.processor->getLatencySamples();
    EXPECT_EQ (onsets (out), (std::vector<int> { 300 + latency, 24300 + latency, 35940 + latency, 59940 + latency }));
    EXPECT_NEAR (host.processor->triggerBeat, secondBeat, 1.0e-9);
}

TEST (BlockProcessing, audioTriggerStartsTheBuildOnItsSampleOnlyWhilePlaying)
{
    struct Case
    {
        bool playing;
        int peak;
    };

    for (const auto& c : { Case { true, 0 }, Case { true, 200 }, Case { false, 100 } })
    {
        SCOPED_TRACE (juce::String (c.playing ? "playing" : "stopped") + ", peak at " + juce::String (c.peak));

        Host host;
        host.processor->setParameterById ("pattern", 20.0f);
        host.processor->setParameterById ("trigMode", 2.0f);
        host.processor->setParameterById ("trigThresh", -24.0f);
        host.processor->enableAllBuses();
        host.playHead.playing = c.playing;
        host.playHead.ppq = 8.0;
        host.run (1);

        std::vector<float> sidechain ((size_t) host.blockSize, 0.0f);
        sidechain[(size_t) c.peak] = 0.07f; // above 10^-1.2
        const double peakBeat = host.playHead.ppq + c.peak * host.beatsPerSample();
        const double beatBefore = host.processor->triggerBeat;
        const auto out = host.run (1, nullptr, &sidechain);

        if (c.playing)
        {
            // The piece from the trigger on plays the build from its start.
            EXPECT_TRUE (host.processor->triggered);
            EXPECT_NEAR (host.processor->triggerBeat, peakBeat, 1.0e-9);
            EXPECT_EQ (onsets (out), std::vector<int> { c.peak + host.processor->getLatencySamples() });
            EXPECT_NEAR (host.processor->buildPosition.load(), 0.0, 1.0e-12);
            EXPECT_NEAR (host.processor->hostBeat.load(), 0.0, 1.0e-12); // the sidechain grid follows the trigger
            EXPECT_TRUE (host.processor->buildRunning.load());
        }
        else
        {
            EXPECT_FALSE (host.processor->triggered);
            EXPECT_EQ (host.processor->triggerBeat, beatBefore);
            EXPECT_TRUE (onsets (out).empty());
            EXPECT_FALSE (host.processor->buildRunning.load());
        }
    }
}

TEST (BlockProcessing, audioTriggerReArmsBelowHalfTheThresholdAfter60ms)
{
    // Threshold 10^-1.2 (about 0.063), so re-arming needs the envelope below about 0.032; the
    // hold-off is 2880 samples at 48 kHz.
    struct Case
    {
        int gap;
        float bed;
        bool fires;
    };

    // A peak within the hold-off that has died down before it ends does not fire.
    for (const auto& c : { Case { 1900, 0.0f, false }, Case { 2900, 0.0f, true },
                           Case { 4800, 0.04f, false }, Case { 4800, 0.025f, true } })
    {
        SCOPED_TRACE ("gap " + juce::String (c.gap) + ", bed " + juce::String (c.bed));

        Host host;
        host.processor->setParameterById ("trigMode", 2.0f);
        host.processor->setParameterById ("trigThresh", -24.0f);
        host.processor->enableAllBuses();
        host.playHead.playing = true;
        host.playHead.ppq = 8.0;

        const int first = 100, second = first + c.gap;
        std::vector<float> sidechain ((size_t) (12 * host.blockSize), 0.0f);
        std::fill (sidechain.begin() + first + 1, sidechain.begin() + second, c.bed);
        sidechain[(size_t) first] = sidechain[(size_t) second] = 0.07f;

        const double b = host.beatsPerSample();
        host.run (12, nullptr, &sidechain);
        EXPECT_NEAR (host.processor->triggerBeat, 8.0 + (c.fires ? second : first) * b, 1.0e-9);
    }
}

TEST (BlockProcessing, movingBackBeforeTheTriggerSilencesTheBuildUntilTheNextTrigger)
{
    Host host;
    host.processor->setParameterById ("pattern", 20.0f);
    host.processor->setParameterById ("trigMode", 1.0f);
    host.playHead.playing = true;
    host.playHead.ppq = 8.0;

    const int latency = host.processor->getLatencySamples();
    auto note = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 0 } });
    EXPECT_EQ (onsets (host.run (60, &note)), (std::vector<int> { latency, 24000 + latency }));

    // Back to half a beat before the trigger: silent, also after passing the old trigger beat.
    host.playHead.ppq = 7.5;
    EXPECT_TRUE (onsets (host.run (60)).empty());
    EXPECT_FALSE (host.processor->triggered);
    EXPECT_FALSE (host.processor->buildRunning.load());

    auto again = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 50 } });
    EXPECT_EQ (onsets (host.run (1, &again)), std::vector<int> { 50 + latency });
}

TEST (BlockProcessing, jumpIntoALongHitPlaysItFromTheMatchingPoint)
{
    struct Case
    {
        float pitch;
        bool reverse;
    };

    constexpr int frames = 192000;

    for (const auto& c : { Case { 0.0f, false }, Case { 12.0f, false }, Case { 0.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.pitch) + (c.reverse ? " st, reversed" : " st"));

        Host host;
        host.processor->publishSampleData (0, makeSample (frames, [] (int f) { return (float) f / (float) frames; }),
                                           "test:ramp");
        host.processor->setParameterById ("s0Pitch", c.pitch);
        host.processor->setParameterById ("reverse", c.reverse ? 1.0f : 0.0f);
        host.processor->setParameterById ("compOn", 0.0f);
        // A long hit lifts the voice bus to 2.5: the ramp would reach the limiter's ceiling.
        host.processor->setParameterById ("limOn", 0.0f);

        // One hit on beat 0 with a gate of three beats, made for the default pattern and length.
        HitEvent hit;
        hit.length = 32.0;
        hit.velocity = 1.0f;
        hit.gate = 3.0;
        auto custom = std::make_shared<tvx::CustomPattern>();
        custom->hits = { hit };
        custom->pattern = 0;
        custom->bars = 8;
        host.processor->publishCustomPattern (custom);

        host.playHead.playing = true;
        host.playHead.ppq = 30.0; // past the gate: the start has nothing to catch up
        ASSERT_TRUE (onsets (host.run (1)).empty());

        host.playHead.ppq = 2.0; // one second into the hit
        const auto out = host.run (1);

        // The ramp's value is proportional to the frame read; its slope gives the factor.
        const double rate = std::pow (2.0, c.pitch / 12.0);
        const double step = c.reverse ? -rate : rate;
        // Past the short fade-in and the look-ahead, before the leveller's first guess 4 ms in.
        const int latency = host.processor->getLatencySamples();
        const int i1 = latency + 80, i2 = latency + 180;
        const double perFrame = (out[(size_t) i2] - out[(size_t) i1]) / ((i2 - i1) * step);
        ASSERT_GT (perFrame, 0.0);

        const double elapsedFrames = 48000.0 * rate;
        const double expected = (c.reverse ? frames - 1 - elapsedFrames : elapsedFrames) + step * (i1 - latency);
        EXPECT_NEAR (out[(size_t) i1] / perFrame, expected, 20.0);
    }
}

TEST (BlockProcessing, jumpJustAfterAShortHitStillStartsIt)
{
    // The window is 40 ms but at most a tenth of a beat: 0.08 beat at 120 BPM, 0.1 at 240.
    struct Case
    {
        double bpm;
        double elapsed;
        bool starts;
    };

    for (const auto& c : { Case { 120.0, 0.06, true }, Case { 120.0, 0.09, false },
                           Case { 240.0, 0.08, true }, Case { 240.0, 0.12, false } })
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, " + juce::String (c.elapsed) + " beat late");

        Host host;
        host.processor->setParameterById ("pattern", 20.0f);
        host.playHead.bpm = c.bpm;
        host.playHead.playing = true;
        host.playHead.ppq = 10.5; // between two hits
        ASSERT_TRUE (onsets (host.run (1)).empty());

        host.playHead.ppq = 2.0 + c.elapsed;
        const auto found = onsets (host.run (1));

        if (c.starts)
            EXPECT_EQ (found, std::vector<int> { host.processor->getLatencySamples() });
        else
            EXPECT_TRUE (found.empty());
    }
}

TEST (BlockProcessing, noteOnWhileStoppedPlaysTheBuildFromItsStart)
{
    Host host;
    host.processor->setParameterById ("pattern", 20.0f);

    auto first = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 0 } });
    auto out = host.run (60, &first); // 30720 samples: beats 0 and 1 of the build

    auto second = midiOf ({ { juce::MidiMessage::noteOn (1, 62, 0.8f), 200 } });
    const auto more = host.run (1, &second);
    out.insert (out.end(), more.begin(), more.end());

    const int latency = host.processor->getLatencySamples();
    EXPECT_EQ (onsets (out), (std::vector<int> { latency, 24000 + latency, 30720 + 200 + latency }));
    EXPECT_NEAR (host.processor->freeRunBeat, (host.blockSize - 200) * host.beatsPerSample(), 1.0e-12);
    EXPECT_EQ (host.processor->heldNotes, 2);
}

TEST (BlockProcessing, noteQueueTakes32NotesAndVelocityZeroIsANoteOff)
{
    Host host;
    host.processor->publishSampleData (0, makeTone(), "test:tone");
    host.processor->setParameterById ("midiOnly", 1.0f);

    // Forty notes at one sample: the queue keeps the first 32; velocity 1 is raised to 0.05.
    juce::MidiBuffer notes;
    for (int i = 0; i < 40; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) (i == 0 ? 1 : 127)), 0);

    host.run (1, &notes);
    EXPECT_EQ (host.processor->heldNotes, 40);
    EXPECT_EQ (host.processor->activeEngine->noteQueueCount, 0);

    const auto& voices = host.processor->activeEngine->getVoices().getVoices();
    const auto voiceOf = [&voices] (int note) -> const EngineVoice* {
        for (const auto& voice : voices)
            if (voice.active && voice.note == note)
                return &voice;
        return nullptr;
    };

    EXPECT_EQ (host.processor->activeEngine->getVoices().countActive(), 32);
    EXPECT_NE (voiceOf (71), nullptr);
    EXPECT_EQ (voiceOf (72), nullptr);
    ASSERT_NE (voiceOf (40), nullptr);
    ASSERT_NE (voiceOf (41), nullptr);
    EXPECT_NEAR (voiceOf (40)->gain / voiceOf (41)->gain, 0.05f, 1.0e-6f);

    auto offs = midiOf ({ { juce::MidiMessage::noteOn (1, 41, (juce::uint8) 0), 10 },
                          { juce::MidiMessage::noteOff (1, 42, (juce::uint8) 64), 10 } });
    host.run (1, &offs);
    EXPECT_EQ (host.processor->heldNotes, 38);
    EXPECT_EQ (voiceOf (41), nullptr);
    EXPECT_EQ (voiceOf (42), nullptr);
    EXPECT_EQ (host.processor->activeEngine->getVoices().countActive(), 30); // released within the block
}

TEST (BlockProcessing, allNotesOffReleasesNoteVoicesOnly)
{
    for (const int controller : { 120, 123 })
    {
        SCOPED_TRACE (controller);

        Host host;
        host.processor->publishSampleData (0, makeTone(), "test:tone");
        host.processor->setParameterById ("pattern", 20.0f);
        host.playHead.playing = true;
        host.run (1); // the hit on beat 0 starts a voice

        host.processor->setParameterById ("midiOnly", 1.0f);
        auto on = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } });
        host.run (1, &on);

        const auto& voices = host.processor->activeEngine->getVoices().getVoices();
        const EngineVoice* hitVoice = nullptr;
        const EngineVoice* noteVoice = nullptr;

        for (const auto& voice : voices)
        {
            if (voice.active && voice.note == -1)
                hitVoice = &voice;
            if (voice.active && voice.note == 60)
                noteVoice = &voice;
        }

        ASSERT_NE (hitVoice, nullptr);
        ASSERT_NE (noteVoice, nullptr);
        const double hitHold = hitVoice->hold;

        // A note queued at the same sample as the all-off never starts.
        auto off = midiOf ({ { juce::MidiMessage::noteOn (1, 62, 1.0f), 100 },
                             { juce::MidiMessage::controllerEvent (1, controller, 0), 100 } });
        host.run (1, &off);

        EXPECT_EQ (host.processor->heldNotes, 0);
        EXPECT_EQ (host.processor->activeEngine->noteQueueCount, 0);
        EXPECT_FALSE (noteVoice->active); // released at sample 100, faded within the block
        EXPECT_TRUE (hitVoice->active);
        EXPECT_EQ (hitVoice->hold, hitHold);
        EXPECT_EQ (host.processor->activeEngine->getVoices().countActive(), 1);
    }
}

TEST (BlockProcessing, midiOnlyVoiceBusIsOpenOnlyWhileANoteIsHeld)
{
    Host host;
    host.processor->publishSampleData (0, makeTone(), "test:tone");
    host.processor->setParameterById ("pattern", 20.0f);
    host.processor->setParameterById ("compOn", 0.0f);
    host.playHead.playing = true;
    const float level = host.run (1).back(); // the voice of the hit on beat 0
    ASSERT_GT (level, 0.0f);

    // That voice goes on sounding, but with no note held the bus closes (12 ms time constant).
    host.processor->setParameterById ("midiOnly", 1.0f);
    EXPECT_LT (std::abs (host.run (8).back()), 1.0e-3f * level);

    auto on = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } });
    EXPECT_GT (host.run (1, &on).back(), level);
}

TEST (BlockProcessing, oneBarCaptureEndsWithTheBlockThatPassesItsEnd)
{
    Host host;
    host.processor->captureBars = 1;
    host.processor->captureCount.store (0);
    host.processor->captureState.store (1);
    host.playHead.playing = true;
    host.playHead.ppq = 13.5;
    const double b = host.beatsPerSample();

    auto first = midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.5f), 0 } });
    host.run (1, &first);
    ASSERT_DOUBLE_EQ (host.processor->captureStartBeat, 12.0);

    host.playHead.ppq = 16.0 - 600 * b; // ends just before beat 16
    host.run (1);
    EXPECT_EQ (host.processor->captureState.load(), 2);

    host.playHead.ppq = 16.0 - 256 * b; // passes beat 16 at its sample 256
    auto late = midiOf ({ { juce::MidiMessage::noteOff (1, 60), 300 },
                          { juce::MidiMessage::noteOn (1, 64, 0.5f), 400 } });
    host.run (1, &late);

    EXPECT_EQ (host.processor->captureState.load(), 3);
    ASSERT_EQ (host.processor->captureCount.load(), 3);
    EXPECT_NEAR (host.processor->capturedNotes[1].beat, 4.0 + 44 * b, 1.0e-9);
    EXPECT_NEAR (host.processor->capturedNotes[2].beat, 4.0 + 144 * b, 1.0e-9);
    EXPECT_EQ (host.processor->capturedNotes[2].note, 64);
    EXPECT_TRUE (host.processor->capturedNotes[2].on);

    // Finished: further notes are played, not stored.
    auto after = midiOf ({ { juce::MidiMessage::noteOn (1, 65, 0.5f), 0 } });
    host.run (1, &after);
    EXPECT_EQ (host.processor->captureCount.load(), 3);
    EXPECT_EQ (host.processor->heldNotes, 1);
}

TEST (BlockProcessing, notesAndAllOffsCutTheBlockIntoPieces)
{
    using Message = juce::MidiMessage;

    struct Case
    {
        const char* name;
        std::vector<std::pair<Message, int>> events;
        int chunks; // pieces of a 512-sample block, each cut into chunks of at most 32
    };

    const std::vector<Case> cases {
        { "no events", {}, 16 },
        { "two note-ons", { { Message::noteOn (1, 60, 0.8f), 100 }, { Message::noteOn (1, 62, 0.8f), 200 } }, 4 + 4 + 10 },
        { "note-off, all-off", { { Message::noteOff (1, 60), 100 }, { Message::controllerEvent (1, 120, 0), 300 } }, 4 + 7 + 7 },
        { "two events at one sample", { { Message::noteOn (1, 60, 0.8f), 100 }, { Message::noteOff (1, 60), 100 } }, 4 + 13 },
        { "at the block's edges", { { Message::noteOn (1, 60, 0.8f), 0 }, { Message::controllerEvent (1, 123, 0), 512 } }, 16 },
        { "a plain controller", { { Message::controllerEvent (1, 7, 64), 100 } }, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Host host;
        host.run (1);

        juce::MidiBuffer midi;
        for (const auto& [message, position] : c.events)
            midi.addEvent (message, position);

        const auto chunksBefore = host.processor->activeEngine->chunksRendered;
        const auto samplesBefore = host.processor->activeEngine->getSamplesRendered();
        host.run (1, &midi);

        EXPECT_EQ (host.processor->activeEngine->chunksRendered - chunksBefore, c.chunks);
        EXPECT_EQ (host.processor->activeEngine->getSamplesRendered() - samplesBefore, host.blockSize);
    }
}

TEST (Engine, callsAreCutIntoChunksOf32)
{
    BuildEngine engine;
    engine.prepare (48000.0, 512);

    EngineSettings settings;
    LaneTables lanes;
    juce::AudioBuffer<float> buffer (2, 70);

    const auto before = engine.chunksRendered;
    engine.render (buffer, 0, 70, 0.0, 120.0, true, settings, lanes, nullptr, 0.0);
    EXPECT_EQ (engine.chunksRendered - before, 3);
}

TEST (Engine, longCallsRenderWhatChunkSizedCallsDo)
{
    // A looping tone with a pitch of its own: an LFO moves the pitch from chunk to chunk with
    // glide on, hits start voices inside calls, and a one-bar build wraps within them.
    juce::Random random (5);
    const auto tone = makeSample (30000, [&random] (int i) { return 0.3f * (float) std::sin (i * 0.05) + 0.05f * random.nextFloat(); });

    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        EngineSettings settings;
        settings.bars = 1;
        settings.slots[0].loop = true;
        settings.slots[0].mode = mode;
        settings.slots[0].pitch = 5.0f;
        settings.mods[0].on = true;
        settings.mods[0].target = modTables::pitch;
        settings.mods[0].rate = 2.0f;
        const LaneTables lanes;

        const auto renderIn = [&] (int callSize) {
            BuildEngine engine;
            engine.prepare (48000.0, 4096);
            engine.setSample (0, tone);

            constexpr int total = 48000;
            const double beatsPerSample = 2.0 / 48000.0;
            juce::AudioBuffer<float> buffer (2, total);
            buffer.clear();

            for (int start = 0; start < total; start += callSize)
            {
                const auto beat = start * beatsPerSample;
                engine.render (buffer, start, std::min (callSize, total - start), beat, 120.0, true, settings, lanes, nullptr, beat);
            }

            std::vector<float> both (buffer.getReadPointer (0), buffer.getReadPointer (0) + total);
            both.insert (both.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + total);
            return both;
        };

        const auto chunked = renderIn (BuildEngine::maxChunk);
        const auto whole = renderIn (4096);
        EXPECT_GT (*std::max_element (chunked.begin(), chunked.end()), 0.01f);

        const auto mismatch = std::mismatch (chunked.begin(), chunked.end(), whole.begin());
        EXPECT_EQ (mismatch.first - chunked.begin(), (std::ptrdiff_t) chunked.size()) << "first differing sample";
    }
}

TEST (Engine, aChunkCrossingTheEndStartsTheNextPassOnTheRightSample)
{
    BuildEngine engine;
    engine.prepare (48000.0, 2048);
    engine.setSample (0, makeClick());

    EngineSettings settings;
    settings.pattern = 20;
    settings.bars = 1;
    settings.dropGap = 0.0;
    LaneTables lanes;

    // 0.01 beat before the end of a one-bar build, at 120 BPM: the wrap is 240 samples later.
    juce::AudioBuffer<float> buffer (2, 1000);
    engine.render (buffer, 0, 1000, 3.99, 120.0, true, settings, lanes, nullptr, 3.99);

    const std::vector<float> left (buffer.getReadPointer (0), buffer.getReadPointer (0) + 1000);
    const auto found = onsets (left);
    ASSERT_FALSE (found.empty());
    EXPECT_EQ (found.front(), 240 + engine.getLookAheadSamples());
}

TEST (Engine, midiOnlyGateOpensIn1msAndClosesIn12ms)
{
    BuildEngine engine;
    engine.prepare (48000.0, 4096);
    engine.setSample (0, makeTone (48000));

    EngineSettings settings;
    settings.slots[0].level = 0.8f;
    settings.midiOnly = true;
    settings.autoLevelOn = false;
    settings.compOn = false;
    settings.limOn = false;
    const auto lanes = testing_support::neutralLaneTables();
    const int latency = engine.getLookAheadSamples();

    // One hit over the whole build keeps the voice-bus gain steady, so only the gate moves.
    auto steady = std::make_shared<tvx::CustomPattern>();
    steady->hits = { HitEvent { 0.0, 32.0, 1.0f } };
    steady->pattern = settings.pattern;
    steady->bars = settings.bars;
    engine.setCustomPattern (steady);

    const auto render = [&] (int count, bool held) {
        settings.midiHeld = held;
        juce::AudioBuffer<float> buffer (2, count);
        engine.render (buffer, 0, count, 0.0, 120.0, false, settings, lanes, nullptr, -1.0e9);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
    };

    // With nothing held the first chunk after a reset starts closed.
    EXPECT_EQ (render (64, false).back(), 0.0f);

    engine.queueNoteOn (60, 1.0f);
    const auto opening = render (1024, true);
    const float level = opening.back(); // the gate has reached 1
    ASSERT_GT (level, 0.0f);

    // The voice keeps sounding: only the gate closes.
    const auto closing = render (2048, false);

    for (const int k : { 0, 47, 143 })
        EXPECT_NEAR (opening[(size_t) (k + latency)] / level, 1.0 - std::exp (-(k + 1) / 48.0), 1.0e-3) << k;

    for (const int k : { 0, 575, 1151 })
        EXPECT_NEAR (closing[(size_t) (k + latency)] / level, std::exp (-(k + 1) / 576.0), 1.0e-3) << k;

    // With MIDI-only off the gate reopens in 1 ms and rests at exactly 1.
    settings.midiOnly = false;
    const auto reopened = render (1024, false);
    const double closed = reopened[(size_t) (latency - 1)] / level; // the last sample of the closing call
    EXPECT_NEAR (reopened[(size_t) (47 + latency)] / level, 1.0 - (1.0 - closed) * std::exp (-48.0 / 48.0), 1.0e-3);
    EXPECT_EQ (reopened.back(), level);
}

TEST (Engine, dropGapSilencesTheLastBeatOrFadesTheVoicesWithGapTail)
{
    // 2^-15 beats per sample at 48 kHz: every chunk position is exact, so the gap begins
    // exactly on beat 3 of the one-bar build.
    constexpr double bpm = 87.890625;
    constexpr int beat = 32768, gapStart = 3 * beat, barEnd = 4 * beat;

    for (const bool gapTail : { false, true })
    {
        SCOPED_TRACE (gapTail ? "gap tail" : "no gap tail");

        BuildEngine engine;
        engine.prepare (48000.0, 512);
        engine.setSample (0, makeTone (200000));

        EngineSettings settings;
        settings.pattern = 20;
        settings.bars = 1;
        settings.dropGap = 1.0;
        settings.gapTail = gapTail;
        settings.slots[0].level = 0.8f;
        settings.autoLevelOn = false;
        settings.compOn = false;
        settings.limOn = false;
        LaneTables lanes;

        juce::AudioBuffer<float> buffer (2, barEnd + 512);
        engine.render (buffer, 0, buffer.getNumSamples(), 0.0, bpm, true, settings, lanes, nullptr, 0.0);
        const int latency = engine.getLookAheadSamples();
        const float* out = buffer.getReadPointer (0) + latency;

        // The voices of beats 0, 1 and 2 are still sounding when the gap begins.
        const float before = out[gapStart - 1];
        ASSERT_GT (before, 0.0f);

        if (! gapTail)
        {
            // The output gain ramps down over 5 ms (240 samples) and up again from the next pass.
            EXPECT_NEAR (out[gapStart + 119] / before, 0.5, 1.0e-3);

            for (int i = gapStart + 239; i < barEnd; ++i)
                ASSERT_EQ (out[i], 0.0f) << i;

            EXPECT_GT (out[barEnd], 0.0f);
        }
        else
        {
            for (const int k : { 0, 191, 767 })
                EXPECT_NEAR (out[gapStart + k] / before, std::exp (-(k + 1) / 192.0), 1.0e-3) << k;
        }
    }
}

TEST (PatternHandOver, publishesToBothEnginesAndCountsChanges)
{
    auto p = makeProcessor();

    auto custom = std::make_shared<tvx::CustomPattern>();
    const int customBefore = p->customChangeCount.load();
    const int engineBefore = p->engineA.getPatternChangeCount();

    p->publishCustomPattern (custom);
    EXPECT_EQ (p->engineA.getCustomPattern(), custom.get());
    EXPECT_EQ (p->engineB.getCustomPattern(), custom.get());
    EXPECT_EQ (p->customChangeCount.load(), customBefore + 1);
    EXPECT_EQ (p->engineA.getPatternChangeCount(), engineBefore + 1);

    // The same object again rebuilds no hit list, but the editor still hears of it.
    p->publishCustomPattern (custom);
    EXPECT_EQ (p->engineA.getPatternChangeCount(), engineBefore + 1);
    EXPECT_EQ (p->customChangeCount.load(), customBefore + 2);

    // A page that still holds the old pattern keeps it alive after a null publish.
    std::weak_ptr<tvx::CustomPattern> watch = custom;
    p->publishCustomPattern (nullptr);
    EXPECT_EQ (p->customPattern, nullptr);
    EXPECT_EQ (p->engineB.getCustomPattern(), nullptr);
    EXPECT_FALSE (watch.expired());
    custom.reset();
    EXPECT_TRUE (watch.expired());

    const int chopsBefore = p->chopChangeCount.load();
    p->publishChopPattern (std::make_shared<tvx::ChopPattern>());
    EXPECT_EQ (p->chopChangeCount.load(), chopsBefore + 1);
    EXPECT_NE (p->engineA.getChopPattern(), nullptr);

    const int lanesBefore = p->lanesChangeCount.load();
    auto notes = std::make_shared<tvx::NotePattern>();
    p->publishNotePattern (notes);
    EXPECT_EQ (p->engineB.getNotePattern(), notes.get());
    EXPECT_EQ (p->lanesChangeCount.load(), lanesBefore);
}

TEST (BlockProcessing, aHitClickedIntoClearedHitsPlaysAndExportsOnItsStep)
{
    Host host;
    HitGrid grid (*host.processor);
    grid.setSize (800, 300);

    ui::PopupCapture popups;
    hitMenu (*host.processor, grid, grid.paintGrid, {});
    ASSERT_EQ (popups.menus.size(), 1u);
    popups.menus[0].choose (patternsPopup::clearAll);
    ASSERT_TRUE (host.processor->currentHits().empty());

    // Bar 1, step 3: the third sixteenth, half a beat in, 12,000 samples at 120 BPM.
    const juce::Point<float> step3 { 50.0f + 2.5f * 744.0f / 16.0f, 37.0f };
    grid.mouseDown (editor_testing::mouseEvent (grid, step3, editor_testing::leftButton));
    grid.mouseUp (editor_testing::mouseEvent (grid, step3, editor_testing::leftButton));

    host.playHead.playing = true;
    EXPECT_EQ (onsets (host.run (40)), std::vector<int> { 12000 + host.processor->getLatencySamples() });

    juce::FileInputStream stream (host.processor->exportMidiFile (true));
    juce::MidiFile midi;
    ASSERT_TRUE (stream.openedOk() && midi.readFrom (stream));
    std::vector<double> noteOnTicks;

    for (const auto* event : *midi.getTrack (0))
        if (event->message.isNoteOn())
            noteOnTicks.push_back (event->message.getTimeStamp());

    EXPECT_EQ (noteOnTicks, std::vector<double> { 480.0 });
}
