#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench_support
{
    /** Microseconds one plain stereo reverb takes over a block, timed here and now: the yardstick
        that a benchmark gives its own cost in, so that the figure does not depend on the machine. */
    inline double reverbBlockMicros (double sampleRate, int blockSize)
    {
        juce::Reverb reverb;
        reverb.setSampleRate (sampleRate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);

        static constexpr int blocks = 4000;
        const auto started = std::chrono::steady_clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - started).count() / blocks;
    }
}
