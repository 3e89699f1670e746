#include "BenchSupport.h"
#include "processor/PluginProcessor.h"
#include "support/FakePlayHead.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** The whole block callback of this build's edition at its defaults, the transport playing
        at 126 BPM: the instrument plays its build, the effect shapes a tone on its input (its
        "Build Runs" at "Loop (every N bars)"). Also given in plain reverbs over the same block,
        timed in the same run. */
    void processBlockAtDefaults (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        testing_support::FakePlayHead head;
        head.playing = true;
        head.bpm = 126.0;
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // Two seconds of the track, played round and round.
        constexpr int trackLength = 2 * (int) sampleRate;
        juce::AudioBuffer<float> track (2, trackLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < trackLength; ++i)
                track.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * (c == 0 ? 110.0 : 165.0) * i / sampleRate));

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto reverbMicros = bench_support::reverbBlockMicros (sampleRate, blockSize);
        int position = 0;
        double blockSeconds = 0.0;

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, track, c, position, blockSize);

            position = (position + blockSize) % (trackLength - blockSize);

            const auto started = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            blockSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            head.advance (blockSize, sampleRate);
        }

        const auto blocks = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
        const auto blockMicros = blockSeconds * 1.0e6 / blocks;
        state.counters["xRealTime"] = blockMicros > 0.0 ? (blockSize / sampleRate * 1.0e6) / blockMicros : 0.0;
        state.counters["reverbs"] = reverbMicros > 0.0 ? blockMicros / reverbMicros : 0.0;
        processor.setPlayHead (nullptr);
    }
}

BENCHMARK (processBlockAtDefaults)->Unit (benchmark::kMicrosecond);
