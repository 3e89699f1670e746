#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

// A host scans and creates the plug-in often; construction must stay well under 100 ms.
static void processorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<TavelikAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond);

// The snapshot runs once per block on the audio thread; target well under 2 microseconds.
static void parameterSnapshot (benchmark::State& state)
{
    TavelikAudioProcessor processor;

    for (auto _ : state)
    {
        auto settings = processor.snapshotParameters();
        benchmark::DoNotOptimize (settings);
    }
}
BENCHMARK (parameterSnapshot)->Unit (benchmark::kNanosecond);
