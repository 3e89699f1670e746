/*
 * Times the effect stages on stereo blocks of fixed noise, alone, against a plain reverb alone,
 * and with the two taking turns in one loop. EffectStages and PlainReverb share one shape, a
 * default constructor and an in-place process(buffer), which is what lets renderBlocks run either.
 * Filters, delays and tails carry over from block to block, while the input is restored before
 * every process call. The interleaved benchmark keeps its own clocks, so its result is in its
 * counters.
 */
#include "engine/ChunkValues.h"
#include "engine/Effects.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double bpm = 120.0;

    // The fixed seed gives every run and both stages the same samples, which lie between -0.3 and
    // 0.3.
    juce::AudioBuffer<float> makeNoise()
    {
        juce::Random random (11);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    /** The filters, the band split, width, echo and reverb, run per chunk as the engine runs
        them: split on, width "Dimension", echo "Tape", reverb "Hall" with a pre-delay. */
    struct EffectStages
    {
        EffectStages()
        {
            settings.widthType = effectTables::dimension;
            settings.echoType = effectTables::tapeEcho;
            settings.revPre = 20.0f;
            settings.revBands = { false, true, true };

            values.hpAmount = 0.3f;
            values.lpAmount = 0.2f;
            values.widthAmount = 0.7f;
            values.echoSend = 0.5f;
            values.echoFeedback = 0.4f;
            values.reverbAmount = 0.5f;
            values.reverbSize = 0.6f;

            filters.prepare (sampleRate, blockSize);
            splitter.prepare (sampleRate);
            width.prepare (sampleRate);
            echo.prepare (sampleRate);
            reverb.prepare (sampleRate);
            // Settings must be complete before this line, since call is derived from them once and
            // process never refreshes it. The second argument is beats per sample: 120 / 60 /
            // 48000 = 1/24000.
            call = effectCallFor (settings, bpm / 60.0 / sampleRate, sampleRate);
        }

        void process (juce::AudioBuffer<float>& buffer) noexcept
        {
            splitter.setCrossovers (settings.bandLow, settings.bandHigh);

            // The bus holds at most maxSamples frames, so a longer block is cut up and the last
            // piece may be shorter. If maxSamples were 100, 512 frames would make five chunks of
            // 100 and one of 12.
            for (int k = 0; k < buffer.getNumSamples(); k += EffectBus::maxSamples)
            {
                const int n = std::min (EffectBus::maxSamples, buffer.getNumSamples() - k);
                float* left = buffer.getWritePointer (0, k);
                float* right = buffer.getWritePointer (1, k);

                // The targets never change here, but setting them for each chunk keeps that cost
                // in the measurement.
                filters.setVoiceBusTarget (2.0f, false);
                filters.setAmounts (values.hpAmount, values.lpAmount, false);
                filters.process (left, right, n, nullptr, nullptr, 0.0f);

                if (call.split)
                    splitter.splitChunk (left, right, n, bus);

                width.process (left, right, n, values.widthAmount, call, settings.widthBands, bus);
                // The sends are made after width has worked on left and right, and before echo and
                // reverb, which take the same bus.
                bus.makeSends (left, right, n, call.split, settings.echoBands, settings.revBands);
                echo.process (left, right, n, values.echoSend, values.echoFeedback, call, bus);
                reverb.process (left, right, n, values.reverbAmount, values.reverbSize, call, bus);
            }
        }

        EngineSettings settings;
        ChunkValues values;
        EffectCall call;
        SweepFilters filters;
        BandSplitter splitter;
        WidthStage width;
        EchoStage echo;
        ReverbStage reverb;
        // Carries one chunk from stage to stage and is reused for the next, so the order of calls
        // in process matters.
        EffectBus bus;
    };

    /** The yardstick: one framework reverb over the same stereo block, in one call. */
    struct PlainReverb
    {
        PlainReverb()
        {
            reverb.setSampleRate (sampleRate);
            // Empty braces select the library's default reverb parameters.
            reverb.setParameters ({});
        }

        void process (juce::AudioBuffer<float>& buffer) noexcept
        {
            reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
        }

        juce::Reverb reverb;
    };

    template <typename Stage>
    void renderBlocks (benchmark::State& state)
    {
        // Treats denormal numbers as zero while in scope; decaying tails could otherwise fall into
        // slow arithmetic and distort the times.
        juce::ScopedNoDenormals noDenormals;
        const auto input = makeNoise();
        juce::AudioBuffer<float> buffer (2, blockSize);
        Stage stage;

        for (auto _ : state)
        {
            // Process overwrites its buffer, so without this copy a stage would be fed its own
            // output. The copy is part of the measured time here.
            buffer.makeCopyOf (input, true);
            stage.process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // Seconds of audio divided by measured time. A block lasts 512 / 48000 = 10.67 ms, so one
        // rendered in 0.1 ms counts as about 107.
        state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                          benchmark::Counter::kIsRate);
    }

    /** Both in the same run, block for block, so that the ratio does not depend on the machine's mood. */
    void effectStagesOverPlainReverb (benchmark::State& state)
    {
        using Clock = std::chrono::steady_clock;
        juce::ScopedNoDenormals noDenormals;
        const auto input = makeNoise();
        juce::AudioBuffer<float> buffer (2, blockSize);
        EffectStages stages;
        PlainReverb plain;
        double stagesSeconds = 0.0, plainSeconds = 0.0;

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            // The clock starts after the copy, so the two sums hold processing time only.
            auto started = Clock::now();
            stages.process (buffer);
            stagesSeconds += std::chrono::duration<double> (Clock::now() - started).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            buffer.makeCopyOf (input, true);
            started = Clock::now();
            plain.process (buffer);
            plainSeconds += std::chrono::duration<double> (Clock::now() - started).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        const auto blocks = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
        state.counters["stagesUsPerBlock"] = stagesSeconds * 1.0e6 / blocks;
        state.counters["plainReverbUsPerBlock"] = plainSeconds * 1.0e6 / blocks;
        // Both sums cover the same number of blocks, so their quotient is also the ratio per
        // block; above 1 the stages cost more than the reverb.
        state.counters["ratio"] = plainSeconds > 0.0 ? stagesSeconds / plainSeconds : 0.0;
    }
}

BENCHMARK_TEMPLATE (renderBlocks, EffectStages)->Name ("Effects/stages");
BENCHMARK_TEMPLATE (renderBlocks, PlainReverb)->Name ("Effects/plainReverb");
BENCHMARK (effectStagesOverPlainReverb)->Name ("Effects/stagesOverPlainReverb");
