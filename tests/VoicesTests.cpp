/*
 * Renders sampler voices from short synthetic samples and checks their pitch, length, level and
 * state against worked-out values. Most tests build a sample, a slot and a hit, start a voice in a
 * freshly prepared pool, render it and read the output next to the voice's own fields. The last
 * two tests compare whole renders instead: one against a plain sample-by-sample voice written
 * here, the other between different ways of calling the pool. Samples must outlive the voices that
 * play them, since a voice keeps a pointer to its sample.
 */
#include "engine/Voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    // 120 beats a minute is 2 beats a second, so one beat is 24000 samples. The expected hold
    // times and start delays below rest on this figure.
    constexpr double beatsPerSample = 2.0 / fs; // 120 BPM
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Fills each channel from a function of the frame index. Channels after the first get the
    // negated value, so a test can tell left from right, and a mono mix of two such channels
    // cancels to zero.
    std::unique_ptr<tvx::SampleData> makeSample (int frames, const std::function<float (int)>& frame,
                                                 double rate = fs, double period = 0.0, int channels = 1)
    {
        auto data = std::make_unique<tvx::SampleData>();
        data->buffer.setSize (channels, frames);
        data->sampleRate = rate;
        data->period = period;

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                data->buffer.setSample (c, i, frame (i) * (c == 0 ? 1.0f : -1.0f));

        return data;
    }

    std::unique_ptr<tvx::SampleData> makeConstant (int frames, double rate = fs, double period = 0.0)
    {
        return makeSample (
            frames, [] (int) { return 1.0f; }, rate, period);
    }

    /** Four harmonics of a 100-frame period, so that a grain method that keeps formants still
        has something to put at a raised or lowered pitch. */
    std::unique_ptr<tvx::SampleData> makeHarmonic (int frames)
    {
        return makeSample (
            frames, [] (int i) {
                const auto w = twoPi * i / 100.0;
                return (float) (std::sin (w) + 0.5 * std::sin (2 * w) + 0.33 * std::sin (3 * w)
                                + 0.25 * std::sin (4 * w));
            },
            fs, 100.0);
    }

    // A gate of 0 leaves the hold time to the gate amount, the loop setting and the hit length. A
    // gate above 0 sets the hold in beats directly.
    HitEvent makeHit (double beat, double length, double gate = 0.0, float velocity = 1.0f)
    {
        HitEvent hit;
        hit.beat = beat;
        hit.length = length;
        hit.gate = gate;
        hit.velocity = velocity;
        return hit;
    }

    // The release of 1 ms is shorter than the 4 ms minimum that the gate test expects, so voices
    // from this slot release in 4 ms unless a test sets a longer one.
    SlotSettings makeSlot (int mode = 0)
    {
        SlotSettings slot;
        slot.level = 1.0f;
        slot.release = 0.001f;
        slot.mode = mode;
        return slot;
    }

    struct Rendered
    {
        std::vector<float> left, right;
        int lifetime = -1; // samples rendered before the last voice ended; -1 = still sounding
    };

    /** Renders one sample per call, so the lifetime comes out exact. */
    Rendered render (VoicePool& pool, int samples, double glideRatio = 0.0, double chopRate = 1.0, bool stereo = false)
    {
        Rendered out;
        // The buffers must start at zero because the voices add to what is there.
        out.left.assign ((size_t) samples, 0.0f);
        out.right.assign (stereo ? (size_t) samples : 0, 0.0f);

        for (int i = 0; i < samples; ++i)
        {
            pool.renderVoices (out.left.data() + i, stereo ? out.right.data() + i : nullptr, 1, glideRatio, chopRate);

            // A voice that finds no frame left adds nothing and goes inactive in that same call,
            // so index i equals the number of samples that sounded. A cut of 24000 frames at
            // normal speed gives 23999.
            if (out.lifetime < 0 && pool.countActive() == 0)
                out.lifetime = i;
        }

        return out;
    }

    /** The period in samples, from the first strong peak of the normalised autocorrelation. */
    double estimatePeriod (const std::vector<float>& x, int from, int to, int maxLag)
    {
        // Two extra entries make room for lag maxLag + 1, which serves just as the right-hand
        // neighbour of the last candidate. Entry 0 stays unused.
        std::vector<double> r ((size_t) maxLag + 2, 0.0);

        for (int lag = 1; lag <= maxLag + 1; ++lag)
        {
            double xy = 0.0, xx = 0.0, yy = 0.0;

            // Stopping maxLag + 1 samples early keeps t + lag below `to`, and gives each lag the
            // same number of products, so the values can be compared.
            for (int t = from; t < to - maxLag - 1; ++t)
            {
                xy += (double) x[(size_t) t] * x[(size_t) (t + lag)];
                xx += (double) x[(size_t) t] * x[(size_t) t];
                yy += (double) x[(size_t) (t + lag)] * x[(size_t) (t + lag)];
            }

            r[(size_t) lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
        }

        const auto best = *std::max_element (r.begin() + 2, r.end() - 1);

        for (size_t lag = 2; lag <= (size_t) maxLag; ++lag)
        {
            // Taking the first peak within 90% of the best one keeps a multiple of the period from
            // winning: a 100-sample wave matches itself equally well at 200 and 300. The neighbour
            // test rejects very short lags, where the correlation is high but still falling.
            if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
            {
                // A parabola through the peak and its two neighbours gives the fraction of a
                // sample. Neighbours of 0.98 and 0.99 round a peak of 1.0 give 0.5 * -0.01 /
                // -0.03, a shift of about +0.17. A flat top would divide by zero, so it gets no
                // shift.
                const auto denominator = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
                const auto shift = std::abs (denominator) > 1.0e-12 ? 0.5 * (r[lag - 1] - r[lag + 1]) / denominator : 0.0;
                return (double) lag + shift;
            }
        }

        return 0.0;
    }

    // Gives each test its own pool, prepared at 48 kHz. The start helper takes its sample by
    // reference, so tests for a null sample must call the pool directly.
    class Voices : public ::testing::Test
    {
    protected:
        void SetUp() override { pool->prepare (fs); }

        EngineVoice* start (const tvx::SampleData& sample, const SlotSettings& slot, const HitEvent& hit,
                            float gateAmount = 0.0f, float pitchSemitones = 0.0f, int startDelay = 0)
        {
            return pool->startVoice (&sample, hit, startDelay, pitchSemitones, 0.0f, gateAmount, 1.0f,
                                     beatsPerSample, slot);
        }

        // Tens of kilobytes of voices and grains: kept off the test's stack.
        std::unique_ptr<VoicePool> pool = std::make_unique<VoicePool>();
    };
}

// Checks pitch and duration separately, because Repitch ties them together while Warp and Formant
// must change pitch and keep time. Pitch is read from the measured period of the output, duration
// from the sample at which the voice ends.
TEST_F (Voices, pitchModesMoveRateAndPitchAsEachModeShould)
{
    // A glide ratio of 0 means no glide, so the pitch given at the start applies. The pitch factor
    // divides the 100-frame period: 2.0 expects a period of 50 samples.
    struct Case
    {
        const char* name;
        int mode;
        float slotPitch, pitchSemitones;
        double glideRatio, chopRate;
        double pitchFactor; // 0 = not measured
        double durationFactor;
    };

    const auto fifth = std::pow (2.0, 7.0 / 12.0);

    // The clamp cases both ask for 64 semitones: 24 + 40 as a sum, or a slot ratio of 4 times a
    // glide of 2^(40/12), about 40.3. Both are held to 48 semitones, a ratio of 16, so the 23999
    // samples shrink to about 1500.
    const Case cases[] = {
        { "Repitch plain", 0, 0.0f, 0.0f, 0.0, 1.0, 1.0, 1.0 },
        { "Repitch at chop rate 2 plays twice as fast", 0, 0.0f, 0.0f, 0.0, 2.0, 2.0, 0.5 },
        { "Repitch slot pitch +12", 0, 12.0f, 0.0f, 0.0, 1.0, 2.0, 0.5 },
        { "Repitch follows the build pitch with glide", 0, 0.0f, 0.0f, fifth, 1.0, fifth, 1.0 / fifth },
        { "Repitch sum clamped to +48", 0, 24.0f, 40.0f, 0.0, 1.0, 0.0, 1.0 / 16.0 },
        { "Repitch glide clamped to +48", 0, 24.0f, 0.0f, std::pow (2.0, 40.0 / 12.0), 1.0, 0.0, 1.0 / 16.0 },
        { "Warp plain", 1, 0.0f, 0.0f, 0.0, 1.0, 1.0, 1.0 },
        { "Warp at chop rate 2 keeps time, up an octave", 1, 0.0f, 0.0f, 0.0, 2.0, 2.0, 1.0 },
        { "Warp slot pitch +12", 1, 12.0f, 0.0f, 0.0, 1.0, 2.0, 1.0 },
        { "Formant plain", 2, 0.0f, 0.0f, 0.0, 1.0, 1.0, 1.0 },
        { "Formant at chop rate 2 keeps time, up an octave", 2, 0.0f, 0.0f, 0.0, 2.0, 2.0, 1.0 },
        { "Formant slot pitch -12", 2, -12.0f, 0.0f, 0.0, 1.0, 0.5, 1.0 },
    };

    const auto sample = makeHarmonic (24000);
    const auto plainLifetime = 23999.0; // the voice ends one frame before the cut's end

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one pool, and the lifetime is taken when the whole pool falls silent, so
        // the voice of the case before must be gone first.
        pool->reset();

        auto slot = makeSlot (c.mode);
        slot.pitch = c.slotPitch;
        ASSERT_NE (start (*sample, slot, makeHit (0.0, 16.0), 0.0f, c.pitchSemitones), nullptr);

        const auto out = render (*pool, 30000, c.glideRatio, c.chopRate);
        const auto expectedLifetime = plainLifetime * c.durationFactor;
        EXPECT_NEAR (out.lifetime, expectedLifetime, 0.01 * expectedLifetime + 1.0);

        if (c.pitchFactor > 0.0)
        {
            // Only the middle 60% of the sound is measured, which leaves out the fades and the
            // first grains.
            const auto period = estimatePeriod (out.left, (int) (0.2 * out.lifetime), (int) (0.8 * out.lifetime), 400);
            EXPECT_NEAR (period, 100.0 / c.pitchFactor, 0.02 * 100.0 / c.pitchFactor);
        }
    }
}

// Checks how start and length, given as fractions, become frame positions, and where a reversed
// voice begins.
TEST_F (Voices, slotStartLengthAndReverseSetTheCut)
{
    struct Case
    {
        const char* name;
        float start, length;
        bool reverse;
        double cutStart, cutEnd, position;
        bool fadeIn;
    };

    // Start is limited to 0.95 of the sample, and the length counts from there. Start 0.5 leaves
    // 5000 frames, of which 2% is 100, so the cut ends at 5100. Start 0.99 becomes frame 9500 with
    // 500 left, where 2% would be 10 frames, so the minimum of 64 applies. The fade in is expected
    // wherever the voice does not begin on the sample's first frame.
    const Case cases[] = {
        { "whole sample", 0.0f, 1.0f, false, 0.0, 10000.0, 0.0, false },
        { "start 1.0 starts at 0.95", 1.0f, 1.0f, false, 9500.0, 10000.0, 9500.0, true },
        { "length 0 plays 2% of the rest", 0.5f, 0.0f, false, 5000.0, 5100.0, 5000.0, true },
        { "length 0 near the end still plays 64 frames", 0.99f, 0.0f, false, 9500.0, 9564.0, 9500.0, true },
        { "reversed starts at cutEnd - 1.001", 0.0f, 1.0f, true, 0.0, 10000.0, 9998.999, true },
    };

    const auto sample = makeConstant (10000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pool->reset();

        auto slot = makeSlot();
        slot.start = c.start;
        slot.length = c.length;
        slot.reverse = c.reverse;
        const auto* voice = start (*sample, slot, makeHit (0.0, 16.0));
        ASSERT_NE (voice, nullptr);

        EXPECT_DOUBLE_EQ (voice->cutStart, c.cutStart);
        EXPECT_DOUBLE_EQ (voice->cutEnd, c.cutEnd);
        EXPECT_NEAR (voice->position, c.position, 1.0e-9);
        EXPECT_EQ (voice->direction, c.reverse ? -1.0 : 1.0);
        EXPECT_EQ (voice->fadeIn, c.fadeIn);
        EXPECT_TRUE (voice->fadeOut); // every cut fades out before its end, the sample's end too

        // The last frame serves as the end point, so a cut of 5000 to 5100 sounds for 99 samples
        // at normal speed.
        EXPECT_NEAR (render (*pool, 12000).lifetime, c.cutEnd - 1.0 - c.cutStart, 1.0);
    }
}

// Uses a rising ramp, so each output value reveals which frame was read and what gain it had.
TEST_F (Voices, reversedVoicePlaysBackwardsWithFadesAtBothEnds)
{
    const auto ramp = makeSample (4800, [] (int i) { return (float) i / 4800.0f; });
    auto slot = makeSlot();
    slot.reverse = true;
    ASSERT_NE (start (*ramp, slot, makeHit (0.0, 16.0)), nullptr);

    const auto out = render (*pool, 5000);
    const auto fade = (int) (0.0015 * fs); // 72 samples

    // The voice starts at 4798.999 and steps back one frame a sample. After 4798 steps 0.999 of a
    // frame is left and still sounds; the next step goes below the cut start and ends it, hence
    // exactly 4799.
    EXPECT_EQ (out.lifetime, 4799);
    EXPECT_NEAR (out.left[0], 0.0f, 1.0e-6f);
    // Half way through the 72-sample fade in the gain is 0.5, and the voice has moved 36 frames
    // back from 4798.999.
    EXPECT_NEAR (out.left[(size_t) fade / 2], 0.5f * (4798.999f - fade / 2) / 4800.0f, 2.0e-3f);
    EXPECT_NEAR (out.left[1000], (4798.999f - 1000.0f) / 4800.0f, 1.0e-3f);
    EXPECT_GT (out.left[1000], out.left[2000]); // backwards through a rising ramp

    // The fade out works on what is left of the cut: the ramp's value times left / 72 frames.
    const auto atFade = (size_t) (4798.999 - fade / 2);
    // The cast rounds 4762.999 down to sample 4762, which leaves 36.999 frames. The expected value
    // is then 36.999 / 4800 * 36.999 / 72, about 0.00396.
    const auto left = 4798.999 - (double) atFade;
    EXPECT_NEAR (out.left[atFade], left / 4800.0 * left / fade, 1.0e-5);
}

// Checks what sets the hold time: an explicit gate comes first, then the gate amount, then the hit
// length for a looping slot. A one-shot with none of these plays until it is released or runs out.
TEST_F (Voices, gateAndLoopDecideHowLongAHitHolds)
{
    struct Case
    {
        const char* name;
        double length, gate;
        float gateAmount;
        bool loop;
        float release;
        double holdBeats; // < 0: until released
        double releaseSamples;
    };

    // The one-shot cases use a sample long enough to hold out; the looping ones a short one
    // they must loop over.
    const auto longSample = makeSample (96000, [] (int i) { return (float) std::sin (twoPi * i / 97.3); });
    const auto loopSample = makeSample (10000, [] (int i) { return (float) std::sin (twoPi * i / 97.3); });

    // The gate amount g gives a hold of (6 - 5.55 * g) hit lengths. At g = 1 that is 0.45 * 0.25 =
    // 0.1125 beat, or 2700 samples; at g = 0.002 it is 5.9889 lengths, about 35933 samples. The
    // release is the slot's own time but at least 4 ms, which is 192 samples.
    const Case cases[] = {
        { "gate 1 holds a 1/4 hit for 0.1125 beat, releasing in at least 4 ms", 0.25, 0.0, 1.0f, false, 0.001f, 0.1125, 0.004 * fs },
        { "a long slot release is kept", 0.25, 0.0, 1.0f, false, 0.05f, 0.1125, 0.05 * fs },
        { "a small gate holds almost six lengths", 0.25, 0.0, 0.002f, false, 0.001f, (6.0 - 5.55 * 0.002) * 0.25, 0.004 * fs },
        { "no gate amount: the one-shot plays out", 0.25, 0.0, 0.0f, false, 0.001f, -1.0, 0.0 },
        { "explicit gate of 2 beats ends a looping hit", 4.0, 2.0, 0.1f, true, 0.001f, 2.0, 0.004 * fs },
        { "a looping slot without gate holds the hit length", 1.5, 0.0, 0.0f, true, 0.001f, 1.5, 0.004 * fs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pool->reset();

        auto slot = makeSlot();
        slot.loop = c.loop;
        slot.release = c.release;
        const auto* voice = start (c.loop ? *loopSample : *longSample, slot, makeHit (0.0, c.length, c.gate),
                                   c.gateAmount);
        ASSERT_NE (voice, nullptr);

        if (c.holdBeats < 0.0)
        {
            // Compared exactly, because this is a marker value and not a computed time. Such a
            // voice has no end from the gate to measure, so the case stops here.
            EXPECT_EQ (voice->hold, VoicePool::holdUntilReleased);
            continue;
        }

        const auto holdSamples = c.holdBeats / beatsPerSample;
        EXPECT_NEAR (voice->hold, holdSamples, 1.0e-6 * holdSamples);
        EXPECT_NEAR (voice->releaseStep, 1.0 / c.releaseSamples, 1.0e-9);

        // The 200 extra samples give the voice room to end inside the render; otherwise the
        // lifetime would stay at -1.
        const auto out = render (*pool, (int) (holdSamples + c.releaseSamples) + 200);
        EXPECT_NEAR (out.lifetime, holdSamples + c.releaseSamples, 2.0);
    }
}

// Looks for a click at the loop point by comparing the largest jump between neighbouring samples
// with the steepest slope of the sine itself.
TEST_F (Voices, loopCrossfadeKeepsTheWaveContinuous)
{
    // 1 kHz over a 4000-frame span: the two ends of the crossfade are half a cycle apart, so
    // a plain jump back would click.
    const auto sample = makeSample (4001, [] (int i) { return (float) std::sin (twoPi * 1000.0 * i / fs + 0.3); });
    auto slot = makeSlot();
    slot.loop = true;
    ASSERT_NE (start (*sample, slot, makeHit (0.0, 4.0)), nullptr);

    const auto out = render (*pool, 20000);
    EXPECT_EQ (out.lifetime, -1); // still looping after five times the cut

    // A sine of 1 kHz at 48 kHz moves at most about 0.131 between two samples. The limit of 1.5
    // times that leaves room for the crossfade gains, yet a jump between opposite phases away from
    // a zero crossing would exceed it.
    const auto maxSlope = twoPi * 1000.0 / fs;
    auto largestStep = 0.0;

    for (size_t i = 1; i < out.left.size(); ++i)
        largestStep = std::max (largestStep, (double) std::abs (out.left[i] - out.left[i - 1]));

    EXPECT_LT (largestStep, 1.5 * maxSlope);
}

// Checks that a voice can be moved forward by a number of output samples without rendering, as if
// it had been sounding all that time.
TEST_F (Voices, catchUpMovesAVoiceIntoItsCut)
{
    const auto sample = makeConstant (10000);

    struct Case
    {
        const char* name;
        bool reverse, loop;
        double elapsed;
        bool alive;
        double position;
    };

    // Span 9999 frames; a looping cut fades over min(0.25 x 9999, 0.03 x 48000) = 1440 frames.
    const Case cases[] = {
        { "forward", false, false, 2500.0, true, 2500.0 },
        { "reversed", true, false, 2500.0, true, 9999.0 - 2500.0 },
        { "past the end of a one-shot", false, false, 12000.0, false, 0.0 },
        { "past the end of a loop wraps behind the fade", false, true, 12000.0, true, 1440.0 + std::fmod (12000.0 - 1440.0, 9999.0 - 1440.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pool->reset();

        auto slot = makeSlot();
        slot.reverse = c.reverse;
        slot.loop = c.loop;
        // The explicit gate of 8 beats gives a finite hold of 192000 samples, so the test can see
        // the elapsed time being taken off it.
        auto* voice = start (*sample, slot, makeHit (0.0, 8.0, 8.0));
        ASSERT_NE (voice, nullptr);
        const auto holdBefore = voice->hold;

        EXPECT_EQ (pool->advanceVoice (*voice, c.elapsed), c.alive);
        EXPECT_EQ (voice->active, c.alive);

        if (c.alive)
        {
            EXPECT_NEAR (voice->position, c.position, 1.0e-6);
            // Both Warp grains must begin again at the new position, or they would go on reading
            // from the old one.
            EXPECT_EQ (voice->warpStart[0], voice->position);
            EXPECT_EQ (voice->warpStart[1], voice->position);
            EXPECT_NEAR (voice->hold, holdBefore - c.elapsed, 1.0e-6);
            // The voice now begins in the middle of the sound, so it needs a fade in even where
            // the plain start had none.
            EXPECT_TRUE (voice->fadeIn);
        }
    }
}

// Measures the grain period through the delay before the first sound, so the period in use shows
// without reading it from the pool.
TEST_F (Voices, formantPeriodFallsBackToOnePercentOfTheSampleRate)
{
    // A grain starts one period behind the voice, so the first sound comes one period
    // (in output samples) after the start; then the overlapping grains add up to the sample.
    struct Case
    {
        const char* name;
        double sampleRate, period;
        double firstSound;
    };

    // The fallback period at 44.1 kHz is 441 frames, and dividing by the rate ratio 0.91875 gives
    // 480 output samples, the same as at 48 kHz. A known period of 100 frames gives about 109
    // samples.
    const Case cases[] = {
        { "unknown period at 48 kHz", 48000.0, 0.0, 480.0 },
        { "unknown period at 44.1 kHz", 44100.0, 0.0, 480.0 },
        { "known period of 100 frames", 44100.0, 100.0, 100.0 / (44100.0 / fs) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pool->reset();

        const auto sample = makeConstant (48000, c.sampleRate, c.period);
        ASSERT_NE (start (*sample, makeSlot (2), makeHit (0.0, 16.0)), nullptr);
        const auto out = render (*pool, 4000);

        const auto firstSound = std::find_if (out.left.begin(), out.left.end(), [] (float v) { return v > 1.0e-4f; });
        EXPECT_NEAR ((double) (firstSound - out.left.begin()), c.firstSound, 2.0);
        // Grains two periods long start one period apart, so their squared-sine windows add up to
        // 1 and a constant sample must come back at its own level.
        EXPECT_NEAR (out.left[3000], 1.0f, 0.03f);
    }
}

// Checks the per-sample decay factor, the two settings that switch decay off, and the level at
// which a decayed voice ends.
TEST_F (Voices, decayFadesTheVoiceUnlessItIsOff)
{
    struct Case
    {
        const char* name;
        float decay;
        bool decays;
    };

    const Case cases[] = {
        { "9.99 is the Off end of the range", 9.99f, false },
        { "0 is no decay", 0.0f, false },
        { "9.98 decays", 9.98f, true },
        { "half a second", 0.5f, true },
    };

    const auto sample = makeConstant (96000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pool->reset();

        auto slot = makeSlot();
        slot.decay = c.decay;
        const auto* voice = start (*sample, slot, makeHit (0.0, 16.0));
        ASSERT_NE (voice, nullptr);

        if (! c.decays)
        {
            // Exactly 1 matters, because the decay step is skipped unless the factor is below 1.
            EXPECT_EQ (voice->decayCoef, 1.0f);
            continue;
        }

        // exp(-6.9) is about 0.001, so the decay time is the time to fall by 60 dB.
        EXPECT_NEAR (voice->decayCoef, std::exp (-6.9 / (c.decay * fs)), 1.0e-7);

        // Only the half-second case is rendered. A decay of 9.98 s would need about 640000 samples
        // to reach -80 dB, far more than the sample holds.
        if (c.decay < 1.0f)
        {
            // The voice ends once the decay falls below -80 dB: ln (10^4) / 6.9 decay times.
            const auto out = render (*pool, 40000);
            EXPECT_NEAR (out.lifetime, std::log (1.0e4) / 6.9 * c.decay * fs, 0.005 * c.decay * fs);
            // Half the decay time is half the exponent, so the level at sample 12000 is
            // exp(-3.45), about 0.032.
            EXPECT_NEAR (out.left[(size_t) (c.decay * fs / 2)], std::exp (-3.45), 1.0e-3);
        }
    }
}

// Checks which voice is given up when the pool is full, and that it moves to a spare place to fade
// out while the new voice starts in its slot.
TEST_F (Voices, the97thVoiceTakesOverTheOldest)
{
    const auto sample = makeConstant (48000);

    // Nothing has played yet: every age is 0 and the first voice in the array is taken over.
    for (int i = 0; i < VoicePool::numVoices; ++i)
        ASSERT_EQ (start (*sample, makeSlot(), makeHit (0.0, 16.0)), &pool->getVoices()[(size_t) i]);

    EXPECT_EQ (start (*sample, makeSlot(), makeHit (0.0, 16.0)), &pool->getVoices()[0]);

    // Staggered start delays make voice 46 the one that has played longest.
    pool->reset();

    // The delay (i + 50) mod 96 is 0 for i = 46 alone, so that voice starts first. Voice 47 waits
    // one sample and is one sample younger, and so on round the array.
    for (int i = 0; i < VoicePool::numVoices; ++i)
        start (*sample, makeSlot(), makeHit (0.0, 16.0), 0.0f, 0.0f, (i + 50) % VoicePool::numVoices);

    render (*pool, 200);
    EXPECT_EQ (pool->getVoices()[46].age, 200.0);

    const auto* taken = start (*sample, makeSlot(), makeHit (0.0, 16.0));
    EXPECT_EQ (taken, &pool->getVoices()[46]);
    EXPECT_EQ (taken->age, 0.0);

    // The voice taken over does not stop in one sample: it fades out within 2 ms beside the 96.
    const auto& fading = pool->getVoices()[VoicePool::numVoices];
    // The reference points into the pool, so the same name shows the fading voice now and its
    // state after the next render.
    EXPECT_TRUE (fading.active);
    EXPECT_EQ (fading.age, 200.0);
    EXPECT_LE (fading.hold, 200.0);
    EXPECT_GE (fading.releaseStep, 1.0 / (0.002 * fs) - 1.0e-12);
    // The count covers the spare places too, which is why it reaches 97 here.
    EXPECT_EQ (pool->countActive(), VoicePool::numVoices + 1);

    // 2 ms is 96 samples; the two extra ones let the fade finish.
    render (*pool, (int) (0.002 * fs) + 2);
    EXPECT_FALSE (fading.active);
    EXPECT_EQ (pool->countActive(), VoicePool::numVoices);
}

// Checks that a hit starts one voice for each slot that has both a sample and enough level, that
// the gains allow for the number of layers, and that hits in the drop gap start nothing.
TEST_F (Voices, triggerHitsLayersSlotsAndSkipsTheDropGap)
{
    const auto a = makeConstant (4800);
    const auto b = makeConstant (4800);
    EngineSettings settings;
    settings.dropGap = 1.0;

    for (auto& slot : settings.slots)
        slot = makeSlot();

    settings.slots[0].level = 0.5f;
    settings.slots[1].level = 1.0f;
    settings.slots[2].level = 0.0005f; // below the threshold: not a layer

    // Slot 2 has a sample but too little level, and slots 3 and 4 have level but no sample, so two
    // layers remain.
    const VoicePool::SlotSamples samples { a.get(), b.get(), a.get(), nullptr, nullptr };
    EXPECT_EQ (VoicePool::countSoundingLayers (settings, samples), 2);

    struct Case
    {
        const char* name;
        double beat;
        int voices;
    };

    // The gap begins at 16 - 1 = 15 and includes that beat. The trigger window of the second case
    // opens at 14.999, so it is the beat of the hit that decides, not the start of the window.
    const Case cases[] = {
        { "before the gap", 14.99, 2 },
        { "exactly at L - dropGap", 15.0, 0 },
        { "inside the gap", 15.5, 0 },
    };

    const auto length = 16.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pool->reset();

        const std::vector<HitEvent> hits { makeHit (c.beat, 0.25, 0.0, 0.5f) };
        pool->triggerHits (c.beat - 0.001, c.beat + 0.001, c.beat - 0.001, beatsPerSample, 0.0f, 0.0f, settings,
                           length, 0, hits, samples);
        ASSERT_EQ (pool->countActive(), c.voices);

        if (c.voices == 0)
            continue;

        // With two layers the shared factor is 1.25 / 2^0.65, about 0.797. Slot 0 then gets 0.5 *
        // 0.797 * 0.5, about 0.199, from its level, the factor and the velocity.
        const auto perLayer = 1.25f / std::pow (2.0f, 0.65f);
        EXPECT_NEAR (pool->getVoices()[0].gain, 0.5f * perLayer * 0.5f, 1.0e-6f);
        EXPECT_NEAR (pool->getVoices()[1].gain, 1.0f * perLayer * 0.5f, 1.0e-6f);
        EXPECT_EQ (pool->getVoices()[0].sample, a.get());
        EXPECT_EQ (pool->getVoices()[1].sample, b.get());
        // The window opens 0.001 beat before the hit, which is 24 samples. One sample either way
        // is allowed for rounding.
        EXPECT_NEAR (pool->getVoices()[0].startDelay, 24, 1);
    }
}

// Overlapping blocks may cover the same beat twice, yet the hit must start once. The absolute
// sample index tells a repeated block from a new pass.
TEST_F (Voices, aHitSoundsOncePerPass)
{
    const auto sample = makeConstant (4800);
    EngineSettings settings;
    settings.slots[0] = makeSlot();
    const VoicePool::SlotSamples samples { sample.get(), nullptr, nullptr, nullptr, nullptr };

    auto hit = makeHit (1.0, 0.25);
    hit.semitone = 60.0f;
    hit.hasSemitone = true;
    // The neighbouring hits lie thousands of samples away, so each 32-sample window holds one hit
    // at most.
    const std::vector<HitEvent> hits { makeHit (0.5, 0.5), hit, makeHit (1.25, 0.25) };
    const auto chunk = 32 * beatsPerSample;

    const auto trigger = [&] (double from, int64_t sampleIndex) {
        pool->triggerHits (from, from + chunk, from, beatsPerSample, 0.0f, 0.0f, settings, 16.0, sampleIndex, hits,
                           samples);
    };

    trigger (1.0 - 0.5 * chunk, 1000);
    ASSERT_EQ (pool->countActive(), 1);
    EXPECT_NEAR (pool->getVoices()[0].startDelay, 16, 1);
    // 60 semitones are limited to 48, which is four octaves, a ratio of 2^4 = 16.
    EXPECT_DOUBLE_EQ (pool->getVoices()[0].hitPitchRatio, 16.0); // the hit's semitone, clamped to 48

    // The next block covers the same beat again: no second start.
    trigger (1.0 - 0.25 * chunk, 1008);
    EXPECT_EQ (pool->countActive(), 1);

    // The next pass of a looping build, a whole build later, sounds again.
    trigger (1.0 - 0.5 * chunk, 1000 + 8 * 24000);
    // The beat window is the same as in the first call; it is the sample index, 192000 further on,
    // that makes this a new pass. Nothing is rendered in between, so the first voice still counts.
    EXPECT_EQ (pool->countActive(), 2);

    // This window does contain the hit at beat 1.25, so an unchanged count shows that the setting
    // blocks new voices and leaves the two running ones alone.
    settings.noVoices = true;
    trigger (1.25 - 0.5 * chunk, 7000);
    EXPECT_EQ (pool->countActive(), 2);
}

// Feeds blocks of ones through the envelope, so the output is the envelope's gain itself. The pool
// keeps the envelope between calls, so the runs below depend on their order.
TEST_F (Voices, hitEnvelopeFollowsHitsAndStaysClosedInTheDropGap)
{
    EngineSettings settings;
    settings.hitEnvelopeMix = 1.0f;
    settings.gateA = 0.001f;
    settings.gateD = 0.01f;
    settings.gateS = 0.5f;
    settings.gateR = 0.005f;
    settings.dropGap = 1.0;

    const auto length = 4.0;
    // One hit whose gate runs into the drop gap at beat 3.
    const std::vector<HitEvent> hits { makeHit (2.0, 2.0, 2.0) };

    const auto run = [&] (double fromBeat, double toBeat) {
        const auto count = (int) ((toBeat - fromBeat) / beatsPerSample);
        std::vector<float> left ((size_t) count, 1.0f), right ((size_t) count, 1.0f);

        // The envelope is applied in steps of 32 samples, with a shorter last one, and each step
        // gets the beat of its own first sample.
        for (int k = 0; k < count; k += 32)
            pool->applyHitEnvelope (left.data() + k, right.data() + k, std::min (32, count - k),
                                    fromBeat + k * beatsPerSample, beatsPerSample, length, settings, true, hits);

        EXPECT_EQ (left, right);
        return left;
    };

    const auto beforeHit = run (1.9, 2.0);
    EXPECT_LT (beforeHit.back(), 1.0e-3f); // closed between hits

    const auto pass = run (2.0, 3.5);
    const auto at = [&pass] (double beat) { return pass[(size_t) ((beat - 2.0) / beatsPerSample)]; };
    // The first 200 samples are about 4 ms: the 1 ms attack is over, and the 10 ms decay has not
    // yet settled at 0.5.
    EXPECT_GT (*std::max_element (pass.begin(), pass.begin() + 200), 0.6f); // the attack overshoots the sustain
    EXPECT_NEAR (at (2.9), 0.5f, 1.0e-3f);
    // The gap starts at 4 - 1 = 3, while the hit's gate would last until beat 4. Beat 3.05 is 1200
    // samples later, or 25 ms, five times the release setting.
    EXPECT_LT (at (3.05), 1.0e-3f);
    EXPECT_LT (at (3.45), 1.0e-6f);

    // The same hit on the next pass opens the envelope afresh, attack and all.
    run (3.5, 4.0);
    // These two runs carry the envelope through the end of the build and round to the hit again,
    // with no gap in the beats.
    run (0.0, 2.0);
    const auto nextPass = run (2.0, 2.1);
    EXPECT_GT (*std::max_element (nextPass.begin(), nextPass.begin() + 200), 0.6f);

    // A stopped build holds the envelope where it stood, so a gate that was closing does not let
    // the voices ring out at full level; MIDI-only mode has no hit envelope.
    const auto held = [&] (bool midiOnly) {
        // Works on a copy, so the MIDI-only switch does not carry over to the next call.
        auto heldSettings = settings;
        heldSettings.midiOnly = midiOnly;
        std::vector<float> left (32, 1.0f);
        pool->applyHitEnvelope (left.data(), nullptr, 32, 1.0, beatsPerSample, length, heldSettings, false, hits);
        return left;
    };
    EXPECT_EQ (held (false), std::vector<float> (32, nextPass.back()));
    // The second identical call shows that holding does not move the envelope on.
    EXPECT_EQ (held (false), std::vector<float> (32, nextPass.back()));
    EXPECT_EQ (held (true), std::vector<float> (32, 1.0f));
}

// Checks that all voices of one sample go at once, including one that is still waiting to start,
// while another sample's voice plays on untouched.
TEST_F (Voices, silenceSampleStopsOnlyItsVoicesAtOnce)
{
    const auto a = makeConstant (48000);
    const auto b = makeConstant (48000);
    start (*a, makeSlot(), makeHit (0.0, 16.0));
    start (*b, makeSlot(), makeHit (0.0, 16.0));
    // With a delay of 500 this voice is still waiting after 100 samples.
    start (*a, makeSlot(), makeHit (0.0, 16.0), 0.0f, 0.0f, 500);
    render (*pool, 100);

    pool->silenceSample (a.get());
    EXPECT_EQ (pool->countActive(), 1);

    // The loop covers inactive slots as well, so no voice keeps a pointer to the silenced sample.
    for (const auto& voice : pool->getVoices())
        EXPECT_NE (voice.sample, a.get());

    const auto out = render (*pool, 10);
    EXPECT_NEAR (out.left[0], 1.0f, 1.0e-6f); // only b is left, at full level, with no fade
}

// Checks that a general stop uses its own short fade in place of a long slot release, and forgets
// the last triggered beat.
TEST_F (Voices, stopAllVoicesFadesWithin8ms)
{
    const auto sample = makeConstant (96000);
    auto slot = makeSlot();
    slot.release = 1.0f; // far slower than the stop
    start (*sample, slot, makeHit (0.0, 16.0));
    start (*sample, slot, makeHit (0.0, 16.0), 0.0f, 0.0f, 1000);
    pool->markTriggered (3.0, 123);
    render (*pool, 100);

    pool->stopAllVoices();
    EXPECT_EQ (pool->countActive(), 1); // the waiting voice is dropped at once
    EXPECT_EQ (pool->getLastTriggeredBeat(), -1.0);

    const auto out = render (*pool, 1000);
    EXPECT_GT (out.left[0], 0.99f);
    // 8 ms is 384 samples. The lower limit of 336 makes sure the voice fades over nearly all of
    // that time and is not simply cut.
    EXPECT_LE (out.lifetime, (int) std::ceil (0.008 * fs));
    EXPECT_GT (out.lifetime, (int) (0.007 * fs));
}

// Checks that note releases reach only voices that carry a note number, and that voices started by
// hits play on.
TEST_F (Voices, releasingNotesKeepsHitVoices)
{
    const auto sample = makeConstant (96000);
    auto* hitVoice = start (*sample, makeSlot(), makeHit (0.0, 16.0));
    // With no length, gate or loop this voice holds until it is released, like a held key. The
    // note number is set by hand below, as the start helper does not give one.
    auto* c4 = start (*sample, makeSlot(), makeHit (0.0, 0.0));
    auto* d4 = start (*sample, makeSlot(), makeHit (0.0, 0.0));
    c4->note = 60;
    d4->note = 62;
    render (*pool, 100);

    pool->releaseNote (60);
    // Releasing sets the hold to the present age, so the release begins with the next sample.
    // Clearing the note keeps a later release of the same key from moving the hold again.
    EXPECT_EQ (c4->hold, 100.0);
    EXPECT_EQ (c4->note, -1);
    EXPECT_EQ (d4->hold, VoicePool::holdUntilReleased);
    EXPECT_EQ (d4->note, 62);

    pool->releaseNote (-1); // a hit voice's "no note" is not a note
    EXPECT_EQ (hitVoice->hold, VoicePool::holdUntilReleased);

    render (*pool, 50);
    pool->releaseAllNotes();
    EXPECT_EQ (d4->hold, 150.0);
    EXPECT_EQ (d4->note, -1);
    EXPECT_EQ (hitVoice->hold, VoicePool::holdUntilReleased);

    render (*pool, 1000);
    EXPECT_EQ (pool->countActive(), 1);
    EXPECT_TRUE (hitVoice->active);
}

// Checks the four pairings of mono and stereo samples with mono and stereo outputs that matter for
// the mix.
TEST_F (Voices, stereoAndMonoOutputs)
{
    // The right channel of the test sample is the left one inverted.
    const auto stereo = makeSample (
        4800, [] (int) { return 0.5f; }, fs, 0.0, 2);
    start (*stereo, makeSlot(), makeHit (0.0, 16.0));

    const auto both = render (*pool, 10, 0.0, 1.0, true);
    EXPECT_NEAR (both.left[5], 0.5f, 1.0e-6f);
    EXPECT_NEAR (both.right[5], -0.5f, 1.0e-6f);

    const auto mono = render (*pool, 10);
    // A mono output takes half the sum of both channels: 0.5 * (0.5 - 0.5) = 0.
    EXPECT_NEAR (mono.left[5], 0.0f, 1.0e-6f);

    // A mono sample feeds both channels.
    pool->reset();
    const auto single = makeConstant (4800);
    start (*single, makeSlot(), makeHit (0.0, 16.0));
    const auto fed = render (*pool, 10, 0.0, 1.0, true);
    EXPECT_NEAR (fed.right[5], 1.0f, 1.0e-6f);
}

// Checks that a null sample and one without frames are refused before a voice is taken.
TEST_F (Voices, unusableSamplesClaimNoVoice)
{
    tvx::SampleData empty;
    EXPECT_EQ (pool->startVoice (nullptr, makeHit (0.0, 1.0), 0, 0.0f, 0.0f, 0.0f, 1.0f, beatsPerSample, makeSlot()),
               nullptr);
    EXPECT_EQ (pool->startVoice (&empty, makeHit (0.0, 1.0), 0, 0.0f, 0.0f, 0.0f, 1.0f, beatsPerSample, makeSlot()),
               nullptr);
    EXPECT_EQ (pool->countActive(), 0);
}

namespace
{
    /** The voice rendering written plainly, one sample at a time and with the library's sine: the
        yardstick for the pool's own loops, which take the same steps in a faster order. */
    bool renderReferenceSample (EngineVoice& voice, double sampleRate, double glideRatio, double chopRate,
                                float* left, float* right)
    {
        const auto pi = juce::MathConstants<double>::pi;
        const auto& data = *voice.sample;
        const auto frames = (double) data.getNumFrames();
        const auto ownRate = data.sampleRate;

        // With a glide the pitch is built from the hit, slot and glide ratios. Without one it
        // comes from the rate fixed at the start, with the sample rate conversion divided out.
        auto c = glideRatio > 0.0 ? voice.hitPitchRatio * voice.slotPitchRatio * glideRatio : voice.rate / voice.srRatio;
        // The chop rate is applied after the limit of 48 semitones, so a ratio of 16 at chop rate
        // 2 gives 32.
        c = juce::jlimit (1.0 / 16.0, 16.0, c) * (chopRate > 0.0 ? chopRate : 1.0);

        // An unknown period becomes 1% of the sample's own rate, 480 frames at 48 kHz. The minimum
        // of 16 frames keeps grains from becoming too short.
        const auto period = std::max (data.period > 0.0 ? data.period : 0.01 * ownRate, 16.0);
        const auto grainLength = 2.0 * period;
        // Raising the pitch starts grains c times as often, so more of them overlap and the sum is
        // divided by c: an octave up gives 0.5. Below 1 the gain rises by the square root and
        // stops at 2, reached at c = 0.25.
        const auto formantGain = c >= 1.0 ? 1.0 / c : std::min (1.0 / std::sqrt (c), 2.0);
        const auto span = voice.cutEnd - 1.0 - voice.cutStart;
        const auto loopFade = std::min (0.25 * span, 0.03 * ownRate);
        // A quarter of the span must reach 32 frames, so a cut with a span under 128 frames does
        // not loop and plays out like a one-shot.
        const bool crossfade = voice.loop && loopFade >= 32.0;
        // The jump is shorter than the span by the fade, because the fade has already played the
        // head of the cut. For a span of 9999 and a fade of 1440 the voice goes back 8559 frames.
        const auto loopJump = span - loopFade;
        // Only Repitch moves through the sample at the pitch ratio. The other modes advance at the
        // plain rate, and their grains alone create the pitch, so the duration stays the same.
        const auto step = (voice.mode == 0 ? voice.srRatio * c : voice.srRatio) * voice.direction;
        const bool forward = voice.direction > 0.0;
        const auto warpLength = 0.05 * sampleRate;
        // The number of frames one 50 ms grain covers at the pitched speed. At 48 kHz and one
        // octave up, 2400 output samples read 4800 frames.
        const auto warpReach = warpLength * voice.srRatio * c;

        const auto read = [&] (double position, float& l, float& r) {
            l = VoicePool::readVoiceSample (voice, position, 0);
            r = VoicePool::readVoiceSample (voice, position, 1);
        };
        // A squared sine, so two windows half a cycle apart add up to 1 at every point.
        const auto window = [pi] (double phase) { return (float) (std::sin (pi * phase) * std::sin (pi * phase)); };

        auto travelled = forward ? voice.position - voice.cutStart : voice.cutEnd - 1.0 - voice.position;

        // Both the distance and the position go back, so they keep describing the same place. The
        // jump is at least three quarters of the span, so the loop ends.
        while (crossfade && travelled >= span)
        {
            travelled -= loopJump;
            voice.position -= voice.direction * loopJump;
        }

        const auto remaining = forward ? voice.cutEnd - 1.0 - voice.position : voice.position - voice.cutStart;
        const auto index = std::floor (voice.position);

        // The frame after the current one must exist as well. Writing the test as a negated
        // condition also ends the voice if the position is not a number.
        if (! (remaining > 0.0 && index >= 0.0 && index + 1.0 < frames))
            return false;

        if (voice.age >= voice.hold)
        {
            // The level drops before the sample is heard, so the first released sample is already
            // one step lower, and the sample that reaches zero is silent.
            voice.releaseLevel -= (float) voice.releaseStep;

            if (voice.releaseLevel <= 0.0f)
                return false;
        }

        auto e = 1.0;

        if (voice.fadeIn)
            e = std::min (voice.age / (0.0015 * sampleRate), 1.0);

        // The fade in counts output samples, while the fade out counts frames left in the cut, so
        // a voice at double speed passes through its fade out in half the time. A looping voice
        // has no end to fade towards.
        if (voice.fadeOut && ! crossfade)
            e = std::min ({ e, remaining / (0.0015 * ownRate), 1.0 });

        if (voice.attack > 1.0)
            e *= std::min (voice.age / voice.attack, 1.0);

        // The tail is measured in output samples, so the frames left are divided by the step. The
        // small minimum avoids a division by zero.
        if (voice.tail > 0.0 && ! crossfade)
            e *= std::min (remaining / std::max (std::abs (step), 1.0e-9) / voice.tail, 1.0);

        // Decay waits until the attack is over. Below 0.0001, which is -80 dB, the voice ends.
        if (voice.decayCoef < 1.0f && voice.age >= voice.attack)
        {
            voice.decayLevel *= voice.decayCoef;

            if (voice.decayLevel < 1.0e-4f)
                return false;
        }

        float outL = 0.0f, outR = 0.0f;

        if (voice.mode == 1)
        {
            for (size_t k = 0; k < 2; ++k)
            {
                float l, r;
                read (voice.warpStart[k] + voice.direction * voice.warpPhase[k] * warpReach, l, r);
                outL += window (voice.warpPhase[k]) * l;
                outR += window (voice.warpPhase[k]) * r;
                voice.warpPhase[k] += 1.0 / warpLength;

                if (voice.warpPhase[k] >= 1.0)
                {
                    // Taking off 1 keeps the remainder, so the two grains stay at a fixed distance
                    // in phase. The new grain starts from the voice's own position, which keeps
                    // the sound in time whatever the pitch.
                    voice.warpPhase[k] -= 1.0;
                    voice.warpStart[k] = voice.position;
                }
            }
        }
        else if (voice.mode == 2)
        {
            voice.grainCountdown -= 1.0;

            if (voice.grainCountdown <= 0.0)
            {
                // Adding to the countdown keeps its fraction, so the grain rate is right on
                // average. A period of 180 at c = 8 starts a grain every 22.5 samples, by turns
                // after 22 and 23.
                voice.grainCountdown += period / voice.srRatio / std::max (c, 0.05);
                // Grains are placed on whole periods, so they line up in phase. After 1000 frames
                // with a period of 180 the mark is at 5 * 180 = 900.
                const auto mark = std::floor (travelled / period) * period;
                const auto markPosition = forward ? voice.cutStart + mark : voice.cutEnd - 1.0 - mark;

                for (size_t g = 0; g < (size_t) EngineVoice::numGrains; ++g)
                {
                    if (! voice.grainOn[g])
                    {
                        voice.grainOn[g] = true;
                        // The grain begins one period before the mark, which puts the peak of its
                        // window on the mark.
                        voice.grainStart[g] = markPosition - period * voice.direction;
                        voice.grainAge[g] = 0.0;
                        // One free place is enough; when all are in use, this grain is left out.
                        break;
                    }
                }
            }

            for (size_t g = 0; g < (size_t) EngineVoice::numGrains; ++g)
            {
                if (! voice.grainOn[g])
                    continue;

                // The pitch ratio has no part here: a grain reads at the sample's own speed, which
                // keeps the formants, and only the spacing of the grains changes the pitch.
                const auto phase = voice.grainAge[g] * voice.srRatio / grainLength;

                if (phase >= 1.0)
                {
                    voice.grainOn[g] = false;
                    continue;
                }

                float l, r;
                read (voice.grainStart[g] + voice.grainAge[g] * voice.direction * voice.srRatio, l, r);
                outL += window (phase) * l;
                outR += window (phase) * r;
                voice.grainAge[g] += 1.0;
            }

            outL *= (float) formantGain;
            outR *= (float) formantGain;
        }
        else
        {
            read (voice.position, outL, outR);

            // Only the last stretch of the span is crossfaded. When it ends, the head has reached
            // the frame to which the jump leads, so the voice carries on from there without a
            // step.
            if (crossfade && travelled > loopJump)
            {
                const auto into = travelled - loopJump;
                const auto angle = into / loopFade * pi * 0.5;
                float headL, headR;
                read (forward ? voice.cutStart + into : voice.cutEnd - 1.0 - into, headL, headR);
                // Sine and cosine gains keep the summed power even: half way through both are
                // about 0.707.
                outL = (float) std::sin (angle) * headL + (float) std::cos (angle) * outL;
                outR = (float) std::sin (angle) * headR + (float) std::cos (angle) * outR;
            }
        }

        const auto g = voice.releaseLevel * voice.gain * (float) e * voice.decayLevel;

        if (right != nullptr)
        {
            *left += g * outL;
            *right += g * outR;
        }
        else
        {
            *left += g * 0.5f * (outL + outR);
        }

        voice.position += step;
        voice.age += 1.0;
        return true;
    }
}

// Runs the pool and the plain voice from the same starting state and compares both their output
// and where they end. The cases cover the three modes with loops, reversed cuts, releases, delays,
// glides and catch-ups.
TEST_F (Voices, renderingMatchesThePlainOneSampleAtATimeVoice)
{
    // Noise, different on each channel, so that a read a frame off or a grain out of place shows.
    juce::Random random (7);
    const auto noise = makeSample (
        150000, [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; }, fs, 180.0, 2);
    const auto noise44k = makeSample (
        150000, [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; }, 44100.0, 0.0, 1);

    struct Case
    {
        const char* name;
        int mode;
        std::function<void (SlotSettings&)> setUp;
        float pitchSemitones = 0.0f, gateAmount = 0.0f;
        double hitLength = 4.0;
        double glideRatio = 0.0, chopRate = 1.0, catchUp = 0.0;
        int startDelay = 0;
        bool mono44k = false, stereoOut = true;
    };

    const auto loop = [] (SlotSettings& s) { s.loop = true; };
    const auto cut = [] (SlotSettings& s) { s.start = 0.2f; s.length = 0.3f; s.attack = 0.01f; s.release = 0.05f; };
    const auto reverse = [] (SlotSettings& s) { s.reverse = true; s.decay = 1.5f; };
    const auto reversedLoop = [] (SlotSettings& s) { s.start = 0.5f; s.length = 0.2f; s.reverse = true; s.loop = true; };

    // The gated cases hold (6 - 5.55 * 0.9) * 0.5 = 0.5025 beat, or 12060 samples, and release
    // over 2400, so they end inside the render. At three octaves up, 2 * 8 = 16 Formant grains
    // overlap.
    const Case cases[] = {
        { "Repitch looping up a fifth", 0, loop, 7.0f },
        { "Repitch reversed with decay, mono in and out", 0, reverse, -3.0f, 0.0f, 4.0, 0.0, 1.0, 0.0, 0, true, false },
        { "Repitch cut with attack and a gated release", 0, cut, 0.0f, 0.9f, 0.5 },
        { "Repitch with glide and chop rate", 0, loop, 0.0f, 0.0f, 4.0, 1.3, 2.0 },
        { "Repitch reversed round a short loop", 0, reversedLoop, -2.0f },
        { "Repitch at 44.1 kHz after a catch-up", 0, loop, 2.0f, 0.0f, 4.0, 0.0, 1.0, 40000.0, 0, true },
        { "Repitch after a start delay", 0, cut, 0.0f, 0.0f, 4.0, 0.0, 1.0, 0.0, 300 },
        { "Warp looping at chop rate 2", 1, loop, 0.0f, 0.0f, 4.0, 0.0, 2.0 },
        { "Warp reversed with decay", 1, reverse, 5.0f },
        { "Warp reversed round a short loop", 1, reversedLoop, 4.0f },
        { "Warp cut with a gated release, mono out", 1, cut, -7.0f, 0.9f, 0.5, 0.0, 1.0, 0.0, 0, false, false },
        { "Formant looping down", 2, loop, -5.0f },
        { "Formant an octave up, 44.1 kHz without a period", 2, loop, 12.0f, 0.0f, 4.0, 0.0, 1.0, 0.0, 0, true },
        { "Formant reversed with decay", 2, reverse, 3.0f },
        { "Formant three octaves up, every grain slot in use", 2, loop, 36.0f },
        { "Formant cut with a gated release after a catch-up", 2, cut, 0.0f, 0.9f, 0.5, 0.0, 1.0, 5000.0 },
    };

    // Chunk sizes as the engine and the host cut them, with runs longer than any inner stretch.
    const int chunks[] = { 32, 32, 7, 1, 64, 13, 32, 700, 3, 32, 512, 31 };
    constexpr int samples = 60000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pool->reset();

        auto slot = makeSlot (c.mode);
        c.setUp (slot);
        const auto& sample = c.mono44k ? *noise44k : *noise;
        auto* voice = start (sample, slot, makeHit (0.0, c.hitLength), c.gateAmount, c.pitchSemitones, c.startDelay);
        ASSERT_NE (voice, nullptr);
        // A catch-up past the end would leave no voice to compare, so it has to succeed.
        ASSERT_TRUE (c.catchUp <= 0.0 || pool->advanceVoice (*voice, c.catchUp));

        // The copy is taken after the catch-up and before the pool renders, so both start from
        // identical state.
        auto reference = *voice;
        std::vector<float> left ((size_t) samples, 0.0f), right ((size_t) samples, 0.0f);
        std::vector<float> expectedLeft ((size_t) samples, 0.0f), expectedRight ((size_t) samples, 0.0f);
        auto referenceEnd = -1;

        for (int i = 0; i < samples && referenceEnd < 0; ++i)
        {
            // The delay uses up output samples without changing the voice's age or position.
            if (reference.startDelay > 0)
            {
                --reference.startDelay;
                continue;
            }

            if (! renderReferenceSample (reference, fs, c.glideRatio, c.chopRate, &expectedLeft[(size_t) i],
                                         c.stereoOut ? &expectedRight[(size_t) i] : nullptr))
                referenceEnd = i;
        }

        // The position moves on by the chunk just rendered before the next size is picked; the
        // other order would leave gaps or overlaps.
        for (int i = 0, k = 0; i < samples; i += chunks[k], k = (k + 1) % (int) std::size (chunks))
        {
            const auto n = std::min (chunks[k], samples - i);
            pool->renderVoices (left.data() + i, c.stereoOut ? right.data() + i : nullptr, n, c.glideRatio, c.chopRate);
        }

        // The two differ only by the rounding of the sine (the crossfade gains, the grain windows).
        auto largest = 0.0;

        for (size_t i = 0; i < left.size(); ++i)
        {
            largest = std::max (largest, (double) std::abs (left[i] - expectedLeft[i]));

            if (c.stereoOut)
                largest = std::max (largest, (double) std::abs (right[i] - expectedRight[i]));
        }

        EXPECT_LT (largest, 2.0e-6);
        // Two silent outputs would also match, so the case must prove that something sounded.
        EXPECT_GT (*std::max_element (expectedLeft.begin(), expectedLeft.end()), 0.05f);

        // Both ended on the same sample, or both still play at the same place.
        EXPECT_EQ (voice->active, referenceEnd < 0);
        // The age counts whole samples and must be equal. The position adds up fractions, so it
        // gets a tiny relative tolerance.
        EXPECT_EQ (voice->age, reference.age);
        EXPECT_NEAR (voice->position, reference.position, 1.0e-9 * std::abs (reference.position));
    }
}

// Renders the same voice with different numbers of segments per call, and with the wide kernels on
// and off. Unlike the test above, it allows no rounding difference at all.
TEST_F (Voices, longerCallsAndWiderLoopsGiveTheSameSamples)
{
    juce::Random random (11);
    const auto noise = makeSample (
        120000, [&random] (int) { return random.nextFloat() * 2.0f - 1.0f; }, fs, 180.0, 2);

    const auto loop = [] (SlotSettings& s) { s.loop = true; };
    const auto cut = [] (SlotSettings& s) { s.start = 0.2f; s.length = 0.1f; s.attack = 0.01f; s.release = 0.05f; };
    const auto reverse = [] (SlotSettings& s) { s.reverse = true; s.decay = 1.5f; };

    struct Case
    {
        const char* name;
        int mode;
        std::function<void (SlotSettings&)> setUp;
        float pitchSemitones;
        int startDelay;
    };

    const Case cases[] = {
        { "Repitch looping, started late", 0, loop, 3.0f, 45 },
        { "Repitch cut, ending inside a call", 0, cut, -5.0f, 0 },
        { "Repitch reversed, an octave and a half up", 0, reverse, 18.0f, 0 },
        { "Warp looping", 1, loop, 4.0f, 100 },
        { "Warp reversed", 1, reverse, -2.0f, 0 },
        { "Formant looping", 2, loop, 7.0f, 0 },
        { "Formant cut", 2, cut, -9.0f, 0 },
    };

    // The rate of each 32-sample chunk: steady stretches, with the glide and the chop rate
    // changing now and then, as a build and a PITCH row move them.
    constexpr int chunk = 32, chunks = 900;
    std::vector<VoicePool::Segment> rates;

    // The glide holds for 7 chunks at a time: chunks 0 to 6 have none, 7 to 13 use 1.03 and 14 to
    // 20 use 1.06. The chop rate doubles in the last 40 of each 160 chunks.
    for (int c = 0; c < chunks; ++c)
        rates.push_back ({ chunk, (c / 7) % 3 == 0 ? 0.0 : 1.0 + 0.03 * ((c / 7) % 5), (c / 40) % 4 == 3 ? 2.0 : 1.0 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto slot = makeSlot (c.mode);
        c.setUp (slot);

        struct Way
        {
            int segmentsPerCall;
            bool wide;
        };

        // The first way, one segment per call without wide kernels, is the one the others are
        // compared with.
        const Way ways[] = { { 1, false }, { 1, true }, { VoicePool::maxSegments, true }, { 5, false } };
        std::vector<std::vector<float>> outputs;
        std::vector<EngineVoice> ends;

        for (const auto& way : ways)
        {
            // Each way gets a fresh pool, so neither the voice's state nor the kernel setting
            // carries over from the one before.
            auto voices = std::make_unique<VoicePool>();
            voices->prepare (fs);
            voices->setWideKernels (way.wide);
            ASSERT_NE (voices->startVoice (noise.get(), makeHit (0.0, 4.0), c.startDelay, c.pitchSemitones, 0.0f, 0.0f,
                                           1.0f, beatsPerSample, slot),
                       nullptr);

            std::vector<float> left ((size_t) (chunk * chunks), 0.0f), right (left.size(), 0.0f);

            for (int first = 0; first < chunks; first += way.segmentsPerCall)
            {
                // The last call may have fewer segments left than a full one, and must not read
                // past the end of the list.
                const auto n = std::min (way.segmentsPerCall, chunks - first);
                voices->renderVoices (left.data() + first * chunk, right.data() + first * chunk, rates.data() + first, n);
            }

            // Putting the right channel behind the left lets one comparison cover both. A first
            // difference at index 28800 or later is therefore in the right channel.
            left.insert (left.end(), right.begin(), right.end());
            outputs.push_back (std::move (left));
            // Copies the voice, because its pool is gone when this pass of the loop ends.
            ends.push_back (voices->getVoices()[0]);
        }

        EXPECT_GT (*std::max_element (outputs[0].begin(), outputs[0].end()), 0.05f);

        for (size_t w = 1; w < outputs.size(); ++w)
        {
            SCOPED_TRACE ("way " + std::to_string (w));
            const auto mismatch = std::mismatch (outputs[0].begin(), outputs[0].end(), outputs[w].begin());
            EXPECT_EQ (mismatch.first - outputs[0].begin(), (std::ptrdiff_t) outputs[0].size()) << "first differing sample";
            EXPECT_EQ (ends[w].active, ends[0].active);
            EXPECT_EQ (ends[w].age, ends[0].age);
            EXPECT_EQ (ends[w].position, ends[0].position);
        }
    }
}
