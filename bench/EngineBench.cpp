/*
 * Measures what BuildEngine costs in time and memory when its voices are all busy. FullEngine
 * fills the voices before any clock starts; renderFull then reports the average block and
 * renderWorstBlock the slowest. Both advance the beat by one block after each render, so the
 * engine sees a steadily running position. engineMemory compares the heap before and after an
 * engine is built and prepared, and plainReverb gives a familiar cost to set the others against.
 */
#include "BenchSupport.h"
#include "engine/BuildEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // Two seconds at 220 Hz hold exactly 440 cycles, so the end of the buffer meets its start
    // without a jump.
    std::shared_ptr<tvx::SampleData> makeLoopedTone()
    {
        auto tone = std::make_shared<tvx::SampleData>();
        tone->sampleRate = sampleRate;
        tone->buffer.setSize (2, (int) sampleRate * 2);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone->buffer.getNumSamples(); ++i)
                tone->buffer.setSample (c, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / sampleRate));

        // The period is in samples: 48000 / 220 is about 218.18.
        tone->period = sampleRate / 220.0;
        return tone;
    }

    /** An engine with all 96 voices sounding a looped tone in one pitch mode. */
    struct FullEngine
    {
        explicit FullEngine (int mode)
        {
            engine.prepare (sampleRate, blockSize);
            engine.setSample (0, makeLoopedTone());

            settings.midiOnly = true;
            settings.midiHeld = true;
            // Without the loop the voices would reach the end of the two-second sample while being
            // timed, and later blocks would cost less.
            settings.slots[0].loop = true;
            settings.slots[0].mode = mode;

            // One queue's worth of notes is not enough to fill the voices, so they start in three
            // rounds, with a short render after each to take the queued notes. maxChunk must not
            // exceed blockSize, the length of the buffer.
            for (int round = 0; round < 3; ++round)
            {
                for (int n = 0; n < BuildEngine::noteQueueSize; ++n)
                    engine.queueNoteOn (40 + n, 0.8f);

                engine.render (buffer, 0, BuildEngine::maxChunk, 0.0, 120.0, true, settings, lanes, nullptr, 0.0);
            }
        }

        BuildEngine engine;
        EngineSettings settings;
        LaneTables lanes;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        // Start of the next block in beats. The filling renders leave it alone, so measuring
        // begins at 0.
        double beat = 0.0;
    };

    using Clock = std::chrono::steady_clock;

    void renderFull (benchmark::State& state)
    {
        FullEngine full ((int) state.range (0));
        // 120 bpm is 2 beats a second, so a block spans 512 * 2 / 48000, about 0.0213 beats.
        const double beatsPerBlock = blockSize * 2.0 / sampleRate;
        // The reverb is timed before the engine's clock starts, which keeps its cost out of
        // blockMicros.
        const auto reverbMicros = bench_support::reverbBlockMicros (sampleRate, blockSize);
        const auto started = Clock::now();

        for (auto _ : state)
        {
            full.engine.render (full.buffer, 0, blockSize, full.beat, 120.0, true, full.settings, full.lanes, nullptr, full.beat);
            full.beat += beatsPerBlock;
            benchmark::DoNotOptimize (full.buffer.getReadPointer (0));
        }

        const auto blockMicros = std::chrono::duration<double, std::micro> (Clock::now() - started).count()
                                 / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);

        // Counted after the last block, so the figure shows whether the full load lasted to the
        // end.
        state.counters["voices"] = full.engine.getVoices().countActive();
        state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);

        // The cost in plain reverbs over the same block, both timed in this run on this core.
        state.counters["reverbs"] = reverbMicros > 0.0 ? blockMicros / reverbMicros : 0.0;
    }

    /** A real-time deadline is missed by the slowest block, not the average one. Each pass plays
        8 seconds, long enough for every voice of the frame to go through its loop crossfade. */
    void renderWorstBlock (benchmark::State& state)
    {
        // 8 * 48000 / 512 = 750 blocks in a pass.
        static constexpr int passBlocks = (int) (8.0 * sampleRate / blockSize);

        FullEngine full ((int) state.range (0));
        const double beatsPerBlock = blockSize * 2.0 / sampleRate;
        // The huge start value lets the first pass replace it; if no block ran, 0 is reported
        // instead.
        double worst = 0.0, quietestPassWorst = 1.0e30, total = 0.0;
        int64_t blocks = 0;

        for (auto _ : state)
        {
            double passWorst = 0.0;

            for (int b = 0; b < passBlocks; ++b)
            {
                // Each block gets its own clock reading, because a time for the whole pass would
                // hide a single slow block.
                const auto started = Clock::now();
                full.engine.render (full.buffer, 0, blockSize, full.beat, 120.0, true, full.settings, full.lanes, nullptr, full.beat);
                const auto micros = std::chrono::duration<double, std::micro> (Clock::now() - started).count();
                benchmark::DoNotOptimize (full.buffer.getReadPointer (0));

                full.beat += beatsPerBlock;
                passWorst = std::max (passWorst, micros);
                total += micros;
                ++blocks;
            }

            // If four passes had worst blocks of 90, 240, 85 and 88 us, worst would be 240 and
            // quietestPassWorst 85.
            worst = std::max (worst, passWorst);
            quietestPassWorst = std::min (quietestPassWorst, passWorst);
        }

        // The quietest pass's worst block leaves out a block that the scheduler happened to interrupt.
        state.counters["meanBlockUs"] = blocks > 0 ? total / (double) blocks : 0.0;
        state.counters["worstBlockUs"] = worst;
        state.counters["worstBlockQuietestPassUs"] = blocks > 0 ? quietestPassWorst : 0.0;
    }

    /** Heap bytes in use, or -1 where the C library cannot tell. */
    double heapBytesInUse()
    {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
        // Large allocations may be mapped directly from the system and are counted only in hblkhd,
        // so both fields are needed.
        const auto info = mallinfo2();
        return (double) (info.uordblks + info.hblkhd);
#else
        return -1.0;
#endif
    }

    /** What one engine holds once prepared for a sample rate (argument, in Hz): the object and
        everything prepare() allocated. */
    void engineMemory (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        double bytes = 0.0;

        for (auto _ : state)
        {
            // The engine of the previous iteration is already destroyed here, so the difference
            // covers one engine. It includes the object itself, which make_unique puts on the
            // heap.
            const auto before = heapBytesInUse();
            auto engine = std::make_unique<BuildEngine>();
            engine->prepare (rate, blockSize);
            const auto after = heapBytesInUse();
            benchmark::DoNotOptimize (engine.get());
            // Where the heap cannot be read, only the object's size remains, without the buffers
            // that prepare allocates.
            bytes = before >= 0.0 ? after - before : (double) sizeof (BuildEngine);
        }

        state.counters["bytes"] = benchmark::Counter (bytes, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
        state.counters["objectBytes"] = benchmark::Counter ((double) sizeof (BuildEngine), benchmark::Counter::kDefaults,
                                                            benchmark::Counter::kIs1024);
    }

    // The yardstick: one plain stereo reverb over the same block.
    void plainReverb (benchmark::State& state)
    {
        juce::Reverb reverb;
        reverb.setSampleRate (sampleRate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        // One impulse starts the reverb; after that each iteration processes the previous output
        // in place.
        buffer.setSample (0, 0, 1.0f);

        for (auto _ : state)
        {
            reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    }
}

// Argument: pitch mode (0 Repitch, 1 Warp, 2 Formant).
BENCHMARK (renderFull)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
// The count is fixed because one iteration is a whole pass: four make 3,000 blocks, or 32 seconds
// of audio, for each mode.
BENCHMARK (renderWorstBlock)->Arg (0)->Arg (1)->Arg (2)->Iterations (4)->Unit (benchmark::kMillisecond);
// Two rates four times apart show how much of the memory grows with the sample rate.
BENCHMARK (engineMemory)->Arg (48000)->Arg (192000);
BENCHMARK (plainReverb)->Unit (benchmark::kMicrosecond);
