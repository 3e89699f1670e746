#include "content/FactoryPresetTable.h"
#include "content/FactoryPresets.h"

#include <benchmark/benchmark.h>

#include <memory>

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
}

BENCHMARK (buildFactoryPresetTable);
BENCHMARK (finishLanesOfOnePreset);
BENCHMARK (convertEveryPresetToSettings);
BENCHMARK (chooseEverySampleForCategory);
