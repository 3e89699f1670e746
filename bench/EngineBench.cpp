#include "engine/BuildEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    std::shared_ptr<tvx::SampleData> makeLoopedTone()
    {
        auto tone = std::make_shared<tvx::SampleData>();
        tone->sampleRate = sampleRate;
        tone->buffer.setSize (2, (int) sampleRate * 2);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone->buffer.getNumSamples(); ++i)
                tone->buffer.setSample (c, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / sampleRate));

        tone->period = sampleRate / 220.0;
        return tone;
    }

    /** An engine with all 96 voices sounding a looped tone in one pitch mode. */
    struct FullEngine
    {
        explicit FullEngine (int mode)
        {
            engine.prepare (sampleRate, blockSize);
            engine.setSample (0, makeLoopedTone());

            settings.midiOnly = true;
            settings.midiHeld = true;
            settings.slots[0].loop = true;
            settings.slots[0].mode = mode;

            for (int round = 0; round < 3; ++round)
            {
                for (int n = 0; n < BuildEngine::noteQueueSize; ++n)
                    engine.queueNoteOn (40 + n, 0.8f);

                engine.render (buffer, 0, BuildEngine::maxChunk, 0.0, 120.0, true, settings, lanes, nullptr, 0.0);
            }
        }

        BuildEngine engine;
        EngineSettings settings;
        LaneTables lanes;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        double beat = 0.0;
    };

    void renderFull (benchmark::State& state)
    {
        FullEngine full ((int) state.range (0));
        const double beatsPerBlock = blockSize * 2.0 / sampleRate;

        for (auto _ : state)
        {
            full.engine.render (full.buffer, 0, blockSize, full.beat, 120.0, true, full.settings, full.lanes, nullptr, full.beat);
            full.beat += beatsPerBlock;
            benchmark::DoNotOptimize (full.buffer.getReadPointer (0));
        }

        state.counters["voices"] = full.engine.getVoices().countActive();
        state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    }

    // The yardstick: one plain stereo reverb over the same block.
    void plainReverb (benchmark::State& state)
    {
        juce::Reverb reverb;
        reverb.setSampleRate (sampleRate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);

        for (auto _ : state)
        {
            reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    }
}

// Argument: pitch mode (0 Repitch, 1 Warp, 2 Formant).
BENCHMARK (renderFull)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (plainReverb)->Unit (benchmark::kMicrosecond);
