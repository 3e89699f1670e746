/*
 * Times BuildEngine on blocks of 512 samples at 48 kHz and 126 BPM, fed with a looped test tone.
 * In one case a fixture loads the engine heavily when it is constructed and then renders one block
 * per iteration, giving an average cost. In the other the hit-rate lane changes before each block
 * and the slowest render call is kept. Both carry the beat from block to block, so the engine sees
 * a transport that moves on steadily.
 */
#include "engine/BuildEngine.h"
#include "engine/Effects.h"
#include "engine/Modulation.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double bpm = 126.0;
    constexpr int heldVoices = 16;

    // One second of a quiet 110 Hz sine on both channels. It holds 110 whole cycles, so the end
    // meets the start without a step when the sample loops.
    std::shared_ptr<tvx::SampleData> makeLoopedTone()
    {
        auto tone = std::make_shared<tvx::SampleData>();
        tone->sampleRate = sampleRate;
        tone->buffer.setSize (2, (int) sampleRate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone->buffer.getNumSamples(); ++i)
                tone->buffer.setSample (c, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / sampleRate));

        // The period is in samples, here 48000 / 110 = about 436.36, and need not be whole.
        tone->period = sampleRate / 110.0;
        return tone;
    }

    /** The whole chain at work: 16 held Repitch voices through the filters, the band split,
        width "Dimension", echo "Tape", reverb, the multiband sidechain and the limiter. Its
        yardstick is plainReverb, one plain stereo reverb over the same buffer: run both with
        --benchmark_filter='wholeChain|plainReverb'. */
    struct BusyEngine
    {
        BusyEngine()
        {
            engine.prepare (sampleRate, blockSize);
            engine.setSample (0, makeLoopedTone());

            settings.midiOnly = true;
            settings.midiHeld = true;
            settings.slots[0].loop = true;
            settings.slots[0].level = 0.8f;
            settings.widthType = effectTables::dimension;
            settings.echoType = effectTables::tapeEcho;
            settings.revBands = { false, true, true };
            settings.revPre = 20.0f;
            settings.scOn = true;
            settings.scMulti = true;
            settings.limOn = true;

            // Every lane gets its neutral value first; the loop below then overwrites the four
            // lanes that should do work, so the order matters.
            for (int lane = 0; lane < LaneTables::numLanes; ++lane)
                std::fill (std::begin (lanes.values[lane]), std::end (lanes.values[lane]), laneNeutralValue (lane));

            for (const auto lane : { lanes::hp, lanes::reverb, lanes::delay, lanes::width })
            {
                lanes.on[lane] = true;

                // Width stays at 0.9, while the other three rise from 0.2 at the first value to
                // just under 0.7 at the last.
                for (int i = 0; i < LaneTables::laneSize; ++i)
                    lanes.values[lane][i] = lane == lanes::width ? 0.9f : 0.2f + 0.5f * (float) i / LaneTables::laneSize;
            }

            // Each shape ducks to 0.2 for its first quarter and stays at 1.0 for the rest.
            for (int shape = 0; shape < LaneTables::numShapes; ++shape)
                for (int i = 0; i < LaneTables::shapeSize; ++i)
                    lanes.sidechain[shape][i] = i < LaneTables::shapeSize / 4 ? 0.2f : 1.0f;

            // Sixteen different notes, 36 to 51; no note-off follows, so they stay held.
            for (int n = 0; n < heldVoices; ++n)
                engine.queueNoteOn (36 + n, 0.8f);

            // Renders the first block during construction, which keeps its cost out of the timed
            // loop.
            render();
        }

        void render()
        {
            engine.render (buffer, 0, blockSize, beat, bpm, true, settings, lanes, nullptr, beat);
            // One block is 512 * 126 / 60 / 48000 = 0.0224 beats. The wrap at four beats per bar
            // keeps the position inside the build however many iterations run.
            beat = std::fmod (beat + blockSize * bpm / 60.0 / sampleRate, settings.bars * 4.0);
        }

        BuildEngine engine;
        EngineSettings settings;
        LaneTables lanes;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        double beat = 0.0;
    };

    void wholeChain (benchmark::State& state)
    {
        BusyEngine busy;

        for (auto _ : state)
        {
            busy.render();
            benchmark::DoNotOptimize (busy.buffer.getReadPointer (0));
        }

        // Read after the loop, so a count below 16 shows that the load had shrunk by the end.
        state.counters["voices"] = busy.engine.getVoices().countActive();
        // Seconds of audio rendered, which kIsRate divides by the measured time: 1000 blocks are
        // 10.67 s of audio, so 0.1 s of work reads as about 107.
        state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    }

    /** The slowest block while the rate line's hit list is rebuilt with about 4096 hits: the
        hit-rate lane is redrawn before every block, so the list's key changes each time. */
    void rateLineRebuildWorstBlock (benchmark::State& state)
    {
        BuildEngine engine;
        engine.prepare (sampleRate, blockSize);
        engine.setSample (0, makeLoopedTone());

        EngineSettings settings;
        settings.pattern = 24;
        settings.bars = 32;
        settings.hitSync = false;
        settings.hitFrom = 0.62f;
        settings.hitTo = 0.62f;
        LaneTables lanes;

        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
            std::fill (std::begin (lanes.values[lane]), std::end (lanes.values[lane]), laneNeutralValue (lane));

        lanes.custom[lanes::hitRate] = true;
        juce::AudioBuffer<float> buffer (2, blockSize);
        // No block is rendered before the loop, so the first one after prepare also counts towards
        // the worst.
        double worst = 0.0, beat = 0.0;
        int flip = 0;

        for (auto _ : state)
        {
            // A small change of the whole lane: a new key, so the list is generated again.
            std::fill (std::begin (lanes.values[lanes::hitRate]), std::end (lanes.values[lanes::hitRate]), 0.62f + 0.001f * (float) (++flip % 2));

            // The clock starts after the lane is redrawn, so the worst figure covers the render
            // call alone, while the benchmark's own time per iteration includes the redraw.
            const auto started = std::chrono::steady_clock::now();
            engine.render (buffer, 0, blockSize, beat, bpm, true, settings, lanes, nullptr, beat);
            worst = std::max (worst, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - started).count());
            beat = std::fmod (beat + blockSize * bpm / 60.0 / sampleRate, settings.bars * 4.0);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["worstBlockUs"] = worst;
    }
}

BENCHMARK (wholeChain)->Unit (benchmark::kMicrosecond);
// A maximum can only grow with more blocks, so a fixed count keeps runs comparable; 200 blocks
// cover about 4.5 of the build's 128 beats.
BENCHMARK (rateLineRebuildWorstBlock)->Iterations (200)->Unit (benchmark::kMicrosecond);
