#include "engine/InputPath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double passSeconds = 4.0;

    /** A few seconds of a track-like signal: three detuned partials and some noise. */
    juce::AudioBuffer<float> makeTrack()
    {
        const auto samples = (int) (passSeconds * sampleRate);
        juce::AudioBuffer<float> track (2, samples);
        juce::Random random (7);

        for (int i = 0; i < samples; ++i)
        {
            const auto t = i / sampleRate;
            const auto tone = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                              + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t)
                              + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1203.0 * t);
            track.setSample (0, i, (float) tone + 0.05f * (random.nextFloat() - 0.5f));
            track.setSample (1, i, (float) tone + 0.05f * (random.nextFloat() - 0.5f));
        }

        return track;
    }

    /** The slowest block of the input path at a transposition ratio (argument 0, in hundredths)
        and a block size (argument 1), cut into the engine's 32-sample chunks. A deadline is
        missed by the slowest block, so that is the figure; worstShare is its time over the
        block's own duration. */
    void inputPathWorstBlock (benchmark::State& state)
    {
        using Clock = std::chrono::steady_clock;

        const auto ratio = (double) state.range (0) / 100.0;
        const auto blockSize = (int) state.range (1);
        const auto track = makeTrack();

        InputPath path;
        path.prepare (sampleRate);

        EngineSettings settings;
        settings.inputLevel = 1.0f;

        InputPath::Chunk chunk;
        chunk.pitchSemitones = (float) (12.0 * std::log2 (ratio));
        chunk.increment = 2.0 / sampleRate;
        chunk.length = 1.0e9;
        chunk.gapStart = 1.0e9;

        const std::vector<HitEvent> hits;
        int64_t fadeSamples = 0;
        double worst = 0.0, quietestPassWorst = 1.0e30, total = 0.0;
        int64_t blocks = 0;
        float sink = 0.0f;

        for (auto _ : state)
        {
            double passWorst = 0.0;

            for (int start = 0; start + blockSize <= track.getNumSamples(); start += blockSize)
            {
                const auto started = Clock::now();

                path.begin (&track, start, blockSize, settings);

                for (int k = 0; k < blockSize; k += InputPath::maxChunk)
                {
                    chunk.offset = k;
                    chunk.count = std::min (InputPath::maxChunk, blockSize - k);
                    path.process (chunk, settings, hits, fadeSamples);
                    sink += path.getLeft()[0];
                }

                const auto micros = std::chrono::duration<double, std::micro> (Clock::now() - started).count();
                passWorst = std::max (passWorst, micros);
                total += micros;
                ++blocks;
            }

            worst = std::max (worst, passWorst);
            quietestPassWorst = std::min (quietestPassWorst, passWorst);
        }

        benchmark::DoNotOptimize (sink);

        const auto blockMicros = blockSize / sampleRate * 1.0e6;
        state.counters["ratio"] = ratio;
        state.counters["meanBlockUs"] = blocks > 0 ? total / (double) blocks : 0.0;
        state.counters["worstBlockUs"] = worst;
        state.counters["worstBlockQuietestPassUs"] = blocks > 0 ? quietestPassWorst : 0.0;
        state.counters["worstShare"] = blocks > 0 ? quietestPassWorst / blockMicros : 0.0;
    }
}

// Ratio 2 and the shifter's upper bound at 512-sample blocks, then the bound at the smallest
// block, the engine's chunk and a large block.
BENCHMARK (inputPathWorstBlock)
    ->Args ({ 200, 512 })
    ->Args ({ (int64_t) (InputPath::maxRatio * 100.0), 512 })
    ->Args ({ (int64_t) (InputPath::maxRatio * 100.0), 1 })
    ->Args ({ (int64_t) (InputPath::maxRatio * 100.0), 32 })
    ->Args ({ (int64_t) (InputPath::maxRatio * 100.0), 4096 })
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
