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

namespace
{
    /** The high-water mark of the process's resident memory, in bytes (0 where unknown). */
    double residentHighWater()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto line = status.fromFirstOccurrenceOf ("VmHWM:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getDoubleValue() * 1024.0;
    }

    // The state writer runs for every undo step the editor asks for (about every 0.4 s).
    void stateWrite (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        size_t bytes = 0;

        for (auto _ : state)
        {
            const auto text = processor.stateXml (false)->toString();
            bytes = text.getNumBytesAsUTF8();
            benchmark::DoNotOptimize (bytes);
        }

        state.counters["bytes"] = (double) bytes;
    }

    // The slots name the sounds they already hold, so nothing is loaded again.
    void stateRestore (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        const auto element = processor.stateXml (false);

        for (auto _ : state)
            processor.restoreStateXml (*element, true);
    }

    void undoCommit (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        processor.commitUndoStep();
        int step = 0;

        for (auto _ : state)
        {
            processor.sequenceSteps[0].store (++step % 2);
            processor.commitUndoStep();
        }
    }

    /** Argument: 0 for 8 bars at 126 BPM, 1 for 32 bars at 20 BPM (the longest bounce). */
    void bounce (benchmark::State& state)
    {
        const bool longest = state.range (0) == 1;
        TavelikAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.setParameterById ("length", longest ? 5.0f : 3.0f);
        processor.currentBpm.store (longest ? 20.0 : 126.0);
        const auto before = residentHighWater();

        for (auto _ : state)
        {
            const auto file = processor.bounceToWav();
            state.PauseTiming();
            file.deleteFile();
            state.ResumeTiming();
        }

        state.counters["peakExtraBytes"] = residentHighWater() - before;
    }
}

BENCHMARK (stateWrite)->Unit (benchmark::kMillisecond);
BENCHMARK (stateRestore)->Unit (benchmark::kMillisecond);
BENCHMARK (undoCommit)->Unit (benchmark::kMillisecond);
BENCHMARK (bounce)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
