#include "content/FactoryPresetTable.h"
#include "content/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // The table is built once, on the first call of factoryPresets, which the processor's
    // constructor makes; this is what that first call costs.
    void buildFactoryPresetTable (benchmark::State& state)
    {
        for (auto _ : state)
        {
            auto table = makeFactoryPresetTable();
            benchmark::DoNotOptimize (table.data());
        }
    }

    // A preset load converts one entry twice; this converts all 138 once each.
    void convertEveryPresetToSettings (benchmark::State& state)
    {
        const auto& presets = factoryPresets();

        for (auto _ : state)
        {
            for (const auto& preset : presets)
            {
                auto settings = presetToSettings (preset);
                benchmark::DoNotOptimize (&settings);
            }
        }

        state.SetItemsProcessed (state.iterations() * (int64_t) presets.size());
    }

    void chooseEverySampleForCategory (benchmark::State& state)
    {
        const auto& presets = factoryPresets();

        for (auto _ : state)
        {
            int sum = 0;

            for (size_t i = 0; i < presets.size(); ++i)
                sum += presets[i].sampleForCategory ((int) i);

            benchmark::DoNotOptimize (sum);
        }

        state.SetItemsProcessed (state.iterations() * (int64_t) presets.size());
    }

    // The lane passes of one conversion: every lane 1..10 on, so the multiply and all the
    // depth baking run.
    void finishLanesOfOnePreset (benchmark::State& state)
    {
        auto resolved = std::make_unique<LaneTables>();

        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
            for (int j = 0; j < LaneTables::laneSize; ++j)
                resolved->values[lane][j] = (float) j / (float) (LaneTables::laneSize - 1);

        for (int lane = 1; lane <= 10; ++lane)
            resolved->on[lane] = true;

        resolved->masterOn = true;

        const auto settings = presetToSettings (factoryPresets().front());
        auto tables = std::make_unique<LaneTables>();

        for (auto _ : state)
        {
            *tables = *resolved;
            auto s = settings;
            finishPresetLanes (s, *tables);
            benchmark::DoNotOptimize (tables->values[13][512]);
        }
    }

    /** Times one call of f for each of count entries per iteration and reports, per entry, its
        fastest time over the iterations; the counters name the slowest entry and its time, and
        give the median entry's time. */
    template <typename Function>
    void timeEveryEntry (benchmark::State& state, int count, Function f)
    {
        using Clock = std::chrono::steady_clock;
        std::vector<double> fastest ((size_t) count, std::numeric_limits<double>::max());

        for (auto _ : state)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto start = Clock::now();
                f (i);
                const std::chrono::duration<double, std::milli> took = Clock::now() - start;
                fastest[(size_t) i] = std::min (fastest[(size_t) i], took.count());
            }
        }

        const auto slowest = std::max_element (fastest.begin(), fastest.end());
        state.counters["slowest_ms"] = *slowest;
        state.counters["slowest_entry"] = (double) (slowest - fastest.begin());

        auto sorted = fastest;
        std::nth_element (sorted.begin(), sorted.begin() + count / 2, sorted.end());
        state.counters["median_ms"] = sorted[(size_t) count / 2];
        state.SetItemsProcessed (state.iterations() * count);
    }

    // The whole lane conversion of every entry, as a preset load runs it twice.
    void applyEveryPreset (benchmark::State& state)
    {
        const auto& presets = factoryPresets();
        auto tables = std::make_unique<LaneTables>();

        timeEveryEntry (state, (int) presets.size(), [&] (int i) {
            applyPreset (presets[(size_t) i], *tables);
            benchmark::DoNotOptimize (tables->values[13][512]);
        });
    }

    // What the user waits for when choosing a factory preset: the whole load, with the
    // synthesis of its slot-0 sound, the lock merge and the clean state; entry 116 restores
    // its stored file instead of converting.
    void loadEveryFactoryPreset (benchmark::State& state)
    {
        auto processor = std::make_unique<TavelikAudioProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);

        timeEveryEntry (state, (int) factoryPresets().size(), [&] (int i) { processor->loadPreset (i + 1); });
    }
}

BENCHMARK (buildFactoryPresetTable);
BENCHMARK (applyEveryPreset)->Unit (benchmark::kMillisecond);
BENCHMARK (loadEveryFactoryPreset)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (finishLanesOfOnePreset);
BENCHMARK (convertEveryPresetToSettings);
BENCHMARK (chooseEverySampleForCategory);
