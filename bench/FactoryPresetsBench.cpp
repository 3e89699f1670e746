#include "content/FactoryPresetTable.h"
#include "content/FactoryPresets.h"

#include <benchmark/benchmark.h>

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
}

BENCHMARK (buildFactoryPresetTable);
BENCHMARK (convertEveryPresetToSettings);
BENCHMARK (chooseEverySampleForCategory);
