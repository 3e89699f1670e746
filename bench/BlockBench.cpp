#include "BenchSupport.h"
#include "processor/PluginProcessor.h"
#include "support/FakePlayHead.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double tempo = 126.0;

    /** Where the build stands while the blocks are timed. The instrument plays its build at
        its defaults; the effect shapes a tone on its input at its defaults ("Loop (every N
        bars)") or in one of the places of its build window. */
    enum class Place
    {
        defaults,
        outsideWindow,     // "Once from Start Bar" at bar 999: one engine, neutral
        inWindow,          // the build and the spare
        tailRinging,       // the plain track and a tail kept ringing by the echo
        stoppedPastLength, // stopped with preview, the free run past the build's length
    };

    /** The effect's settings for a place, and what keeps it there between timed blocks. */
    struct PlaceKeeper
    {
        PlaceKeeper (TavelikAudioProcessor& p, testing_support::FakePlayHead& h, Place where)
            : processor (p), head (h), place (where)
        {
            const auto set = [&p] (const char* id, float value) { p.setParameterById (id, value); };

            switch (place)
            {
                case Place::defaults:
                    break;

                case Place::outsideWindow:
                    set ("fxMode", 1.0f);
                    set ("startBar", 999.0f);
                    break;

                case Place::inWindow:
                    set ("fxMode", 1.0f);
                    set ("length", 5.0f); // 32 bars
                    break;

                case Place::tailRinging:
                    // One bar from bar 1, its end echoing on at top feedback far longer than
                    // the 30 s a tail may ring.
                    set ("fxMode", 1.0f);
                    set ("length", 0.0f);
                    set ("dropGap", 0.0f);
                    set ("on_delay", 1.0f);
                    set ("delay", 1.0f);
                    set ("echoFb", 0.85f);
                    set ("echoTime", 5.0f);
                    set ("echoHp", 20.0f);

                    for (auto& v : p.laneValues[lanes::delay])
                        v.store (1.0f);
                    break;

                case Place::stoppedPastLength:
                    set ("fxMode", 1.0f);
                    set ("length", 0.0f);
                    set ("preview", 1.0f);
                    head.playing = false;
                    break;
            }
        }

        /** Untimed, before a block: brings the build back to its place when it would leave it. */
        template <typename PlayBlock>
        void keep (int blockSize, PlayBlock&& playBlock)
        {
            const double blockBeats = blockSize * tempo / 60.0 / sampleRate;

            switch (place)
            {
                case Place::defaults:
                case Place::outsideWindow:
                    break;

                case Place::inWindow:
                    // Back to the window's start before its end: a jump, not a hand-over.
                    if (head.ppq + blockBeats >= 127.0)
                        head.ppq = 1.0;
                    break;

                case Place::tailRinging:
                    // A new window and its end whenever the last tail has ended (at 30 s).
                    if (processor.tailState == 0)
                    {
                        head.ppq = 0.0;

                        while (processor.tailState == 0)
                            playBlock();
                    }
                    break;

                case Place::stoppedPastLength:
                    while (processor.freeRunBeat < 5.0)
                        playBlock();
                    break;
            }
        }

        TavelikAudioProcessor& processor;
        testing_support::FakePlayHead& head;
        const Place place;
    };

    /** The whole block callback of this build's edition, the transport playing at 126 BPM, at
        the block size of the first argument in the place of the second. Timed over
        processBlock alone; also given as a multiple of real time and in plain reverbs over the
        same block, timed in the same run. */
    void processBlockAt (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        const auto place = (Place) state.range (1);

        TavelikAudioProcessor processor;
        testing_support::FakePlayHead head;
        head.playing = true;
        head.bpm = tempo;
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        PlaceKeeper keeper (processor, head, place);

        // Two seconds of the track, played round and round.
        constexpr int trackLength = 2 * (int) sampleRate;
        juce::AudioBuffer<float> track (2, trackLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < trackLength; ++i)
                track.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * (c == 0 ? 110.0 : 165.0) * i / sampleRate));

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;

        const auto fill = [&] {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, track, c, position, blockSize);

            position = (position + blockSize) % (trackLength - blockSize);
        };

        const auto playBlock = [&] {
            fill();
            processor.processBlock (buffer, midi);
            head.advance (blockSize, sampleRate);
        };

        const auto reverbMicros = bench_support::reverbBlockMicros (sampleRate, blockSize);
        double blockSeconds = 0.0;

        for (auto _ : state)
        {
            keeper.keep (blockSize, playBlock);
            fill();

            const auto started = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

            state.SetIterationTime (seconds);
            blockSeconds += seconds;
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            head.advance (blockSize, sampleRate);
        }

        const auto blocks = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
        const auto blockMicros = blockSeconds * 1.0e6 / blocks;
        state.counters["xRealTime"] = blockMicros > 0.0 ? (blockSize / sampleRate * 1.0e6) / blockMicros : 0.0;
        state.counters["reverbs"] = reverbMicros > 0.0 ? blockMicros / reverbMicros : 0.0;
        state.counters["usPerSample"] = blockMicros / blockSize;
        processor.setPlayHead (nullptr);
    }

    /** The instrument's bench times its default block; the effect's its default block and the
        four places of its build window. Block sizes 64, 512 and 2048. */
    void placesOfThisEdition (benchmark::internal::Benchmark* bench)
    {
        bench->ArgNames ({ "block", "place" });

        const Place effectPlaces[] = { Place::defaults, Place::outsideWindow, Place::inWindow, Place::tailRinging,
                                       Place::stoppedPastLength };

        for (const auto& where : effectPlaces)
        {
            if (! edition::isEffect && where != Place::defaults)
                continue;

            for (const int size : { 64, 512, 2048 })
                bench->Args ({ size, (int) where });
        }
    }
}

BENCHMARK (processBlockAt)->Apply (placesOfThisEdition)->UseManualTime()->Unit (benchmark::kMicrosecond);
