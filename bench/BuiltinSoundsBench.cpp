#include "content/BuiltinSounds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <numeric>
#include <string>

namespace
{
    constexpr double benchRate = 48000.0;

    // Stepping through the whole library synthesises every sound once; target under 1.5 s in
    // all. The label names the five slowest sounds of the last run, each at its best time.
    void allBuiltinSounds (benchmark::State& state)
    {
        using Clock = std::chrono::steady_clock;
        std::array<double, numBuiltinSounds> bestMs;
        bestMs.fill (std::numeric_limits<double>::max());

        for (auto _ : state)
        {
            for (int kind = 0; kind < numBuiltinSounds; ++kind)
            {
                const auto start = Clock::now();
                auto sound = renderBuiltinSound (kind, benchRate);
                benchmark::DoNotOptimize (sound.get());
                const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
                bestMs[(size_t) kind] = std::min (bestMs[(size_t) kind], elapsed.count());
            }
        }

        std::array<int, numBuiltinSounds> order;
        std::iota (order.begin(), order.end(), 0);
        std::partial_sort (order.begin(), order.begin() + 5, order.end(),
                           [&] (int a, int b) { return bestMs[(size_t) a] > bestMs[(size_t) b]; });

        juce::StringArray slowest;

        for (int i = 0; i < 5; ++i)
            slowest.add (juce::String (order[(size_t) i]) + " " + builtinDisplayName (order[(size_t) i]) + " "
                         + juce::String (bestMs[(size_t) order[(size_t) i]], 1) + " ms");

        state.SetLabel (("slowest: " + slowest.joinIntoString (", ")).toStdString());
    }

    // The same without preparation, to tell the recipes' share of the time from the trimming,
    // levelling and pitch search that every sound goes through afterwards.
    void allBuiltinSoundsUnprepared (benchmark::State& state)
    {
        for (auto _ : state)
        {
            for (int kind = 0; kind < numBuiltinSounds; ++kind)
            {
                auto sound = renderBuiltinSoundRaw (kind, benchRate);
                benchmark::DoNotOptimize (sound.get());
            }
        }
    }

    // A preset load synthesises one sound on the message thread; none should take above 150 ms.
    void oneBuiltinSound (benchmark::State& state, int kind)
    {
        for (auto _ : state)
        {
            auto sound = renderBuiltinSound (kind, benchRate);
            benchmark::DoNotOptimize (sound.get());
        }

        state.SetLabel (builtinDisplayName (kind).toStdString());
    }

    const bool registered = [] {
        benchmark::RegisterBenchmark ("allBuiltinSounds", allBuiltinSounds)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("allBuiltinSoundsUnprepared", allBuiltinSoundsUnprepared)->Unit (benchmark::kMillisecond);

        for (int kind = 0; kind < numBuiltinSounds; ++kind)
            benchmark::RegisterBenchmark (("builtinSound/" + std::to_string (kind)).c_str(), oneBuiltinSound, kind)
                ->Unit (benchmark::kMillisecond);

        return true;
    }();
}
