#include "support/TestSupport.h"

#include <cmath>

using testing_support::makeProcessor;

namespace
{
    /** A host transport the test moves by hand. */
    struct TestPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);

            if (playing)
                info.setPpqPosition (ppq);

            return info;
        }

        double bpm = 120.0;
        double ppq = 0.0;
        bool playing = false;
    };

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

    struct Host
    {
        explicit Host (double rate = 48000.0, int block = 512)
            : processor (makeProcessor()), sampleRate (rate), blockSize (block)
        {
            processor->setPlayHead (&playHead);
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
            processor->publishSampleData (0, makeClick(), "test:click");
        }

        /** Renders numBlocks blocks, moving the transport on, and returns the left channel. */
        std::vector<float> run (int numBlocks, juce::MidiBuffer* midiForFirstBlock = nullptr)
        {
            std::vector<float> out;
            const double beatsPerSample = playHead.bpm / 60.0 / sampleRate;

            for (int b = 0; b < numBlocks; ++b)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                buffer.clear();
                juce::MidiBuffer midi;

                if (b == 0 && midiForFirstBlock != nullptr)
                    midi = *midiForFirstBlock;

                processor->processBlock (buffer, midi);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);

                if (playHead.playing)
                    playHead.ppq += blockSize * beatsPerSample;
            }

            return out;
        }

        TestPlayHead playHead;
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

    const int latency = 0; // the limiter's look-ahead shifts the output once it is in place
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
    EXPECT_EQ (found.front(), 240);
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
