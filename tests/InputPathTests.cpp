/*
 * Exercises InputPath by itself and, at the end, through BuildEngine: which inputs it accepts, how
 * it shifts pitch, follows hits with its gate, fades out when frozen and copes with damaged
 * samples. The signal tests make a tone or a constant, send it through Rig, which plays the
 * engine's part, and measure what comes back. begin must accept a call before its chunks are
 * processed, and the output is read after each chunk. The path keeps its state between runs of the
 * same Rig, so some tests depend on the order of their runs.
 */
#include "engine/BuildEngine.h"
#include "engine/InputPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    // One beat lasts 24000 samples here, so dividing a beat by this constant gives its sample
    // index: 0.9 beats is sample 21600.
    constexpr double beatsPerSample = 2.0 / rate; // 120 BPM

    juce::AudioBuffer<float> sine (double frequency, int samples, double sampleRate = rate)
    {
        constexpr float amplitude = 0.5f;
        juce::AudioBuffer<float> buffer (2, samples);

        for (int i = 0; i < samples; ++i)
        {
            const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        return buffer;
    }

    // With an input of 1 the output is the gain itself, so a gate or fade level can be read
    // straight from a sample.
    juce::AudioBuffer<float> constant (int samples, float value = 1.0f)
    {
        juce::AudioBuffer<float> buffer (2, samples);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);

        return buffer;
    }

    // A gate of 0 leaves the hit to the automatic gate, 0.55 of its length. A positive gate is a
    // time in beats: the hit at 2.0 with gate 0.5 closes at 2.5.
    HitEvent hitAt (double beat, double length, double gate = 0.0)
    {
        HitEvent hit;
        hit.beat = beat;
        hit.length = length;
        hit.gate = gate;
        return hit;
    }

    /** Runs the path as the engine does: calls of callSize samples cut into chunks of 32. */
    struct Rig
    {
        explicit Rig (double sampleRate = rate)
        {
            path.prepare (sampleRate);
            settings.inputLevel = 1.0f;
            chunk.increment = 2.0 / sampleRate;
        }

        // Returns the left output and leaves the right one in the member. Positions count from the
        // start of this input, so a second run starts at beat 0 again while the path and
        // fadeSamples carry on from the first. A refused call gives an empty vector and leaves the
        // old right side in place, so check for empty before indexing.
        std::vector<float> run (const juce::AudioBuffer<float>& input, int callSize = 512)
        {
            const auto total = input.getNumSamples();
            std::vector<float> out ((size_t) total), outRight ((size_t) total);

            for (int start = 0; start < total; start += callSize)
            {
                const auto count = std::min (callSize, total - start);

                if (! path.begin (&input, start, count, settings))
                    return {};

                for (int k = 0; k < count; k += InputPath::maxChunk)
                {
                    // The offset counts from the start of the call, as begin already knows where
                    // the call starts; the position counts from the start of the whole input and
                    // wraps at the chunk's length.
                    chunk.offset = k;
                    chunk.count = std::min (InputPath::maxChunk, count - k);
                    chunk.position = std::fmod ((start + k) * chunk.increment, chunk.length);
                    path.process (chunk, settings, hits, fadeSamples);

                    for (int j = 0; j < chunk.count; ++j)
                    {
                        out[(size_t) (start + k + j)] = path.getLeft()[j];
                        outRight[(size_t) (start + k + j)] = path.getRight()[j];
                    }
                }
            }

            right = outRight;
            return out;
        }

        InputPath path;
        EngineSettings settings;
        InputPath::Chunk chunk;
        std::vector<HitEvent> hits;
        std::vector<float> right;
        // Rig passes this to process and never writes it, so its value after a run is the path's
        // own count.
        int64_t fadeSamples = 0;
    };

    /** The frequency from the upward zero crossings in [from, to). */
    double measuredFrequency (const std::vector<float>& signal, int from, int to, double sampleRate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = from + 1; i < to; ++i)
        {
            const auto a = signal[(size_t) i - 1], b = signal[(size_t) i];

            if (a < 0.0f && b >= 0.0f)
            {
                // A straight line between the two samples places the crossing: a = -0.25 and b =
                // 0.75 put it 0.25 of a sample after i - 1.
                const auto at = i - 1 + a / (a - b);

                if (crossings == 0)
                    first = at;

                last = at;
                ++crossings;
            }
        }

        // n crossings enclose n - 1 periods. Fewer than two give 0 instead of a division by zero.
        return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
    }

    /** The smallest of the peaks of consecutive windows of the given length. */
    float smallestPeak (const std::vector<float>& signal, int from, int to, int windowLength)
    {
        auto smallest = std::numeric_limits<float>::max();

        // A remainder shorter than a window is left out. If no whole window fits, the result is
        // the largest float, so the range must hold at least one.
        for (int w = from; w + windowLength <= to; w += windowLength)
        {
            float peak = 0.0f;

            for (int i = w; i < w + windowLength; ++i)
                peak = std::max (peak, std::abs (signal[(size_t) i]));

            smallest = std::min (smallest, peak);
        }

        return smallest;
    }

    float largestStep (const float* signal, int from, int to)
    {
        float largest = 0.0f;

        for (int i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (signal[i] - signal[i - 1]));

        return largest;
    }
}

TEST (InputPath, usesOnlyAnInputThatCoversTheCall)
{
    struct Case
    {
        const char* what;
        int channels, samples, start, count;
        float level;
        bool used;
    };

    // The second row just fits, 10 + 90 = 100 samples, while 20 + 90 = 110 runs past the end. The
    // last row shows that the level must lie above 1.0e-4, not on it.
    const std::vector<Case> cases {
        { "stereo", 2, 512, 0, 512, 1.0f, true },
        { "a later range", 2, 100, 10, 90, 1.0f, true },
        { "mono", 1, 512, 0, 512, 0.5f, true },
        { "no channel", 0, 512, 0, 512, 1.0f, false },
        { "shorter than the call", 2, 100, 0, 512, 1.0f, false },
        { "shorter than start + count", 2, 100, 20, 90, 1.0f, false },
        { "level 0", 2, 512, 0, 512, 0.0f, false },
        { "level at the threshold", 2, 512, 0, 512, 1.0e-4f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InputPath path;
        path.prepare (rate);
        EngineSettings settings;
        settings.inputLevel = c.level;
        juce::AudioBuffer<float> input (c.channels, c.samples);
        input.clear();

        EXPECT_EQ (path.begin (&input, c.start, c.count, settings), c.used);
        EXPECT_EQ (path.isUsed(), c.used);
    }

    InputPath path;
    path.prepare (rate);
    EngineSettings settings;
    settings.inputLevel = 1.0f;
    EXPECT_FALSE (path.begin (nullptr, 0, 32, settings));

    // One channel feeds both sides.
    Rig rig;
    juce::AudioBuffer<float> mono (1, 2048);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.setSample (0, i, (float) std::sin (i * 0.05));

    // The shift keeps the shifter at work, so the exact comparison covers its output and not just
    // a plain copy.
    rig.chunk.pitchSemitones = 5.0f;
    const auto left = rig.run (mono);
    ASSERT_EQ (left.size(), 2048u);
    EXPECT_EQ (left, rig.right);
}

TEST (InputPath, octaveUpOfASineSplicesWithoutClicks)
{
    // 25 and 50 ms hold whole periods of 1 kHz, so there the taps line up by themselves; at
    // 1130 Hz only a well chosen splice point keeps the two taps from cancelling.
    struct Case
    {
        double sampleRate, frequency;
    };

    for (const auto& c : { Case { 48000.0, 1000.0 }, Case { 44100.0, 1130.0 } })
    {
        SCOPED_TRACE (c.frequency);
        Rig rig (c.sampleRate);
        rig.chunk.pitchSemitones = 12.0f;
        const auto input = sine (c.frequency, (int) (1.5 * c.sampleRate), c.sampleRate);
        const auto out = rig.run (input);
        ASSERT_FALSE (out.empty());

        // Measured once the shifter has faded in, across dozens of splices of both taps.
        const auto from = (int) (0.3 * c.sampleRate), to = input.getNumSamples();
        EXPECT_NEAR (measuredFrequency (out, from, to, c.sampleRate), 2.0 * c.frequency, 0.02 * 2.0 * c.frequency);

        // Doubling the frequency about doubles the steepest step, from 0.065 to 0.13 at 1 kHz.
        // Three dry steps leave some room for the splices but not for a jump.
        const auto dryStep = largestStep (input.getReadPointer (0), from, to);
        EXPECT_LE (largestStep (out.data(), from, to), 3.0f * dryStep);
        // A window of 2 ms holds at least four periods of the shifted tone, so each should peak
        // near 0.5. A peak below 0.45 means that the taps cancelled for a moment.
        EXPECT_GT (smallestPeak (out, from, to, (int) (0.002 * c.sampleRate)), 0.9f * 0.5f);
    }
}

TEST (InputPath, shifterFadesOutWhenTheRatioReturnsToOne)
{
    Rig rig;
    rig.chunk.pitchSemitones = 7.0f;
    // The output is not needed: this run brings the shifter to full activity, and the runs below
    // continue from that state.
    rig.run (sine (440.0, (int) (0.5 * rate)));
    EXPECT_GT (rig.path.getActivity(), 0.99f);

    // 20 ms after the change the shifted sound is still in, at about 1/e.
    rig.chunk.pitchSemitones = 0.0f;
    const auto first = sine (440.0, (int) (0.02 * rate));
    const auto fading = rig.run (first);
    EXPECT_NEAR (rig.path.getActivity(), std::exp (-1.0f), 0.03f);
    EXPECT_NE (fading.back(), first.getSample (0, first.getNumSamples() - 1));

    // Once faded out the shifter is skipped and the input passes exactly.
    const auto rest = sine (440.0, (int) (0.28 * rate));
    const auto out = rig.run (rest);

    // The loop starts 0.25 s after the change. With a 20 ms time constant that is 12.5 of them,
    // which leaves about 4e-6 of the activity.
    for (auto i = (int) (0.23 * rate); i < rest.getNumSamples(); ++i)
        ASSERT_EQ (out[(size_t) i], rest.getSample (0, i)) << i;
}

TEST (InputPath, chunkRatioFollowsPitchRowAndSequence)
{
    EngineSettings settings;
    settings.seqOn = true;
    settings.seqSteps.fill (12);
    // A step lasts a quarter beat, so the hit at 0.25 plays step 1 with -7 semitones. A chunk at
    // 1.9 lies in step 7, which holds 12, so the two ways of choosing a step give different
    // ratios.
    settings.seqSteps[1] = -7;

    auto melodic = hitAt (2.0, 1.0);
    melodic.hasSemitone = true;
    melodic.semitone = 7.0f;
    const std::vector<HitEvent> hits { hitAt (0.0, 0.25), hitAt (0.25, 1.75), melodic };

    struct Case
    {
        const char* what;
        float pitch;
        double rowFactor, position;
        bool running;
        int seqMode;
        double expected;
    };

    // The three factors multiply: 2 x 2 x 2 = 8. In the bound rows 48 semitones give 16 x 2 x 2 =
    // 64, and -48 give 0.5 x 0.667 / 16 = 0.021, so there the limit decides.
    const auto maxRatio = InputPath::maxRatio;
    const std::vector<Case> cases {
        { "the step under the hit", 0.0f, 1.0, 0.1, true, 0, 2.0 },
        { "the hit's step, not the chunk's", 0.0f, 1.0, 1.9, true, 0, std::pow (2.0, -7.0 / 12.0) },
        { "the hit's own semitone", 0.0f, 1.0, 2.5, true, 0, std::pow (2.0, 7.0 / 12.0) },
        { "MIDI mode without a note", 0.0f, 1.0, 0.1, true, 1, 1.0 },
        { "stopped", 0.0f, 1.0, 0.1, false, 0, 1.0 },
        { "pitch, row and step multiply", 12.0f, 2.0, 0.1, true, 0, 8.0 },
        { "held at the upper bound", 48.0f, 2.0, 0.1, true, 0, maxRatio },
        { "held at the lower bound", -48.0f, 0.5, 1.9, true, 0, 1.0 / maxRatio },
        { "a pitch that is not a number", std::numeric_limits<float>::quiet_NaN(), 1.0, 0.1, false, 0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InputPath::Chunk chunk;
        chunk.pitchSemitones = c.pitch;
        chunk.rowFactor = c.rowFactor;
        chunk.position = c.position;
        chunk.running = c.running;
        settings.seqMode = c.seqMode;
        EXPECT_NEAR (InputPath::chunkRatio (chunk, settings, hits), c.expected, 1.0e-9);
    }

    // Step 0 still holds 12 semitones, so a ratio of 2 here would mean that the step came from the
    // chunk's position instead of a hit.
    InputPath::Chunk before;
    before.running = true;
    before.position = 0.1;
    EXPECT_EQ (InputPath::chunkRatio (before, settings, { hitAt (1.0, 1.0) }), 1.0) << "no hit at or before the chunk";
}

TEST (InputPath, gateOpensOnHitsAndClosesBetweenThem)
{
    Rig rig;
    rig.settings.inputGateOn = true;
    rig.settings.gateA = 0.0045f;
    rig.settings.gateD = 0.3f;
    rig.settings.gateS = 0.5f;
    rig.settings.gateR = 0.018f;
    rig.chunk.running = true;
    rig.chunk.length = 4.0;
    // The gap covers beats 3.5 to 4 and so the third hit. The first hit's gate closes at 0.55 x 2
    // = 1.1 beats and the second's at 2.5; the checks for silence come at least a quarter beat,
    // 125 ms, later.
    rig.chunk.gapStart = 3.5;
    rig.hits = { hitAt (0.0, 2.0), hitAt (2.0, 1.6, 0.5), hitAt (3.6, 0.4) };

    const auto input = constant ((int) (4.0 / beatsPerSample));
    const auto out = rig.run (input);
    ASSERT_FALSE (out.empty());

    const auto at = [&out] (double beat) { return out[(size_t) (beat / beatsPerSample)]; };
    const auto samplesPerMs = rate / 1000.0;

    EXPECT_NEAR (at (0.9), 0.5f, 0.02f) << "the sustain inside the automatic gate (0.55 x length)";
    EXPECT_LT (at (1.5), 1.0e-3f) << "released after the automatic gate";
    EXPECT_GT (at (2.0 + 4.0 * samplesPerMs * beatsPerSample), 0.9f) << "full level for the attack";
    EXPECT_GT (at (2.3), 0.55f);
    EXPECT_LT (at (2.3), 0.7f);
    EXPECT_LT (at (2.75), 1.0e-3f) << "released after the explicit gate";
    EXPECT_LT (at (3.7), 1.0e-3f) << "silent in the drop gap";

    // A copy brings along the state of the finished run, so the path is reset. A gap that starts
    // at the length, 4.0, leaves no gap.
    Rig open = rig;
    open.path.reset();
    open.chunk.gapStart = 4.0;
    EXPECT_GT (open.run (input)[(size_t) (3.65 / beatsPerSample)], 0.5f) << "the same hit opens outside the gap";

    // Stopped, the gate stays open; with no gate mix nothing of the path is heard.
    for (auto change : { 0, 1 })
    {
        Rig passing = rig;
        passing.path.reset();

        if (change == 0)
            passing.chunk.running = false;
        else
        {
            // The shift is set on purpose: an output equal to the input shows that a gate mix of 0
            // leaves out the shifter as well as the gate.
            passing.settings.inputGateMix = 0.0f;
            passing.chunk.pitchSemitones = 5.0f;
        }

        const auto tone = sine (330.0, 48000);
        const auto passed = passing.run (tone);
        ASSERT_FALSE (passed.empty());

        for (int i = 0; i < tone.getNumSamples(); ++i)
            ASSERT_EQ (passed[(size_t) i], tone.getSample (0, i)) << "change " << change << " sample " << i;
    }
}

TEST (InputPath, frozenInputFadesOutIn150ms)
{
    Rig rig;
    rig.chunk.frozen = true;
    // The position stands still, so the fade has to count samples: 7200 for 150 ms, with half the
    // level left after 3600.
    rig.chunk.increment = 0.0;
    const auto out = rig.run (constant ((int) (0.2 * rate)));
    ASSERT_FALSE (out.empty());

    EXPECT_NEAR (out[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (out[(size_t) (0.075 * rate)], 0.5f, 1.0e-3f);

    for (auto i = (size_t) (0.15 * rate); i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;

    // The count goes on after silence is reached: 9600 samples, not 7200.
    EXPECT_EQ (rig.fadeSamples, (int64_t) out.size());
}

TEST (InputPath, damagedInputIsContained)
{
    Rig rig;
    rig.chunk.pitchSemitones = 12.0f;
    auto input = sine (500.0, 24000);

    // NaN goes to the left and infinity to the right, one sample later. The last i is 23931, so i
    // + 1 stays inside the buffer.
    for (int i = 1000; i < 24000; i += 997)
    {
        input.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, i + 1, std::numeric_limits<float>::infinity());
    }

    const auto out = rig.run (input);
    ASSERT_FALSE (out.empty());

    // Every sample is checked, since a bad value held in the shifter could come out long after it
    // went in.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i]) && std::isfinite (rig.right[i])) << i;
}

TEST (InputPath, engineRunsThePathOnlyForAUsableInput)
{
    BuildEngine engine;
    engine.prepare (rate, 512);
    juce::AudioBuffer<float> output (2, 512);
    const auto input = sine (440.0, 512);
    EngineSettings settings;
    LaneTables lanes;

    // With the engine frozen, its fade counter tells whether the path ran: 512 samples at level 1,
    // none at level 0. It is cleared before each render so that the levels do not mix.
    engine.frozenPosition = 1.0;

    for (auto level : { 0.0f, 1.0f })
    {
        settings.inputLevel = level;
        engine.inputFadeSamples = 0;
        engine.render (output, 0, 512, 0.0, 120.0, true, settings, lanes, &input, 0.0);
        EXPECT_EQ (engine.inputFadeSamples, level > 0.0f ? 512 : 0) << level;
    }
}
