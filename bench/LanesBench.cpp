#include "engine/Lanes.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

namespace
{
    constexpr int laneSize = LaneTables::laneSize;

    /** A lane as a hand draws it: a smooth rise with jitter of the given size, or pure
        noise, the table that splits deepest. */
    std::vector<float> noisyLane (float jitter, bool pureNoise)
    {
        juce::Random random (5);
        std::vector<float> table ((size_t) laneSize);

        for (int i = 0; i < laneSize; ++i)
        {
            const float smooth = pureNoise ? 0.5f : shapeValue (3, (float) i / (float) (laneSize - 1), 8);
            table[(size_t) i] = juce::jlimit (0.0f, 1.0f, smooth + jitter * (random.nextFloat() - 0.5f));
        }

        return table;
    }

    // The editor fits a lane again while the user drags over it, so one fit must stay well
    // inside a frame.
    void fitPointsOfADrawnLane (benchmark::State& state)
    {
        const auto table = noisyLane ((float) state.range (0) / 1000.0f, false);

        for (auto _ : state)
            benchmark::DoNotOptimize (fitPoints (table));

        state.counters["points"] = (double) fitPoints (table).size();
    }

    void fitPointsOfPureNoise (benchmark::State& state)
    {
        const auto table = noisyLane (1.0f, true);

        for (auto _ : state)
            benchmark::DoNotOptimize (fitPoints (table));

        state.counters["points"] = (double) fitPoints (table).size();
    }

    void renderPointsIntoALane (benchmark::State& state)
    {
        auto points = fitPoints (noisyLane (0.008f, false));

        for (auto _ : state)
            benchmark::DoNotOptimize (renderPoints (points, laneSize));
    }
}

BENCHMARK (fitPointsOfADrawnLane)->Arg (8)->Arg (30)->Unit (benchmark::kMillisecond);
BENCHMARK (fitPointsOfPureNoise)->Unit (benchmark::kMillisecond);
BENCHMARK (renderPointsIntoALane)->Unit (benchmark::kMicrosecond);
