#include "engine/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    using Fill = std::function<float (int channel, int index)>;

    tvx::SampleData makeSample (int numChannels, int numSamples, double rate, const Fill& fill)
    {
        tvx::SampleData sample;
        sample.sampleRate = rate;
        sample.buffer.setSize (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                sample.buffer.setSample (c, i, fill (c, i));

        return sample;
    }

    Fill sine (double frequency, double rate, float amplitude = 1.0f)
    {
        return [=] (int, int i) {
            return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
        };
    }

    double rmsOver (const juce::AudioBuffer<float>& buffer, int channel, int count)
    {
        double sum = 0.0;

        for (int i = 0; i < count; ++i)
            sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

        return std::sqrt (sum / count);
    }
}

TEST (SamplePreparation, TooSmallBuffersAreLeftAlone)
{
    const std::pair<int, int> shapes[] { { 0, 100 }, { 1, 0 }, { 2, 1 } };

    for (const auto& [channels, frames] : shapes)
    {
        SCOPED_TRACE (testing::Message() << channels << " channels, " << frames << " frames");

        auto sample = makeSample (channels, frames, 48000.0, [] (int, int) { return 0.9f; });
        sample.prepareSample();

        EXPECT_EQ (sample.buffer.getNumChannels(), channels);
        EXPECT_EQ (sample.buffer.getNumSamples(), frames);
        EXPECT_EQ (sample.period, 0.0);

        if (frames == 1)
        {
            EXPECT_EQ (sample.buffer.getSample (0, 0), 0.9f);
        }
    }
}

TEST (SamplePreparation, TrimKeepsSixteenSamplesBeforeTheLoudPartAndTenMillisecondsAfterIt)
{
    struct Case
    {
        int length, loudFrom, loudTo; // loud samples loudFrom .. loudTo - 1
        int expectedStart, expectedLength;
    };

    const Case cases[] {
        { 2000, 10, 2000, 0, 2000 },   // the margin before the sound is clamped at the start
        { 2000, 100, 2000, 84, 1916 }, // 84 silent samples go
        { 2000, 100, 1500, 84, 1896 }, // and the tail after 480 samples (10 ms)
        { 2000, 0, 1600, 0, 2000 },    // a tail that reaches the end keeps everything
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "loud " << c.loudFrom << ".." << c.loudTo);

        // A ramp makes every kept sample identify its original index.
        auto sample = makeSample (2, c.length, 48000.0, [&c] (int channel, int i) {
            const bool loud = i >= c.loudFrom && i < c.loudTo;
            return loud && channel == 1 ? 0.1f + 0.0001f * (float) i : 0.0f;
        });
        const auto original = sample.buffer;
        sample.prepareSample();

        ASSERT_EQ (sample.buffer.getNumChannels(), 2);
        ASSERT_EQ (sample.buffer.getNumSamples(), c.expectedLength);

        const auto gain = sample.buffer.getSample (1, c.loudFrom - c.expectedStart) / original.getSample (1, c.loudFrom);

        for (int i = 0; i < c.expectedLength; ++i)
            ASSERT_FLOAT_EQ (sample.buffer.getSample (1, i), gain * original.getSample (1, i + c.expectedStart)) << i;
    }
}

TEST (SamplePreparation, TheKeptTailFadesOutSoTheSoundEndsWithoutAStep)
{
    // Loud to sample 1000, then a quiet hum below the threshold that the trim cuts.
    auto sample = makeSample (1, 4000, 48000.0, [] (int, int i) { return i < 1000 ? 0.5f : 0.003f; });
    sample.prepareSample();

    ASSERT_EQ (sample.buffer.getNumSamples(), 1000 + 480);
    const auto gain = sample.buffer.getSample (0, 0) / 0.5f;

    for (int k = 0; k < 480; ++k)
        ASSERT_NEAR (sample.buffer.getSample (0, 1000 + k), gain * 0.003f * juce::square ((480.0f - k) / 480.0f), 1.0e-7f) << k;

    EXPECT_LT (sample.buffer.getSample (0, 1479), 1.0e-5f * sample.buffer.getMagnitude (0, 0, 1480));
}

TEST (SamplePreparation, QuietBuffersKeepOnlyTheirLastSixteenSamples)
{
    // Every sample at the threshold or below it counts as silence.
    struct Case
    {
        int length;
        float level;
        int expectedLength;
        float expectedLevel;
        double expectedPeriod;
    };

    const Case cases[] {
        { 100, 0.002f, 16, 0.158489f, 480.0 },   // scaled to the loudness target
        { 100, 0.00316f, 16, 0.158489f, 480.0 }, // at the threshold is not above it
        { 10, 0.002f, 10, 0.158489f, 480.0 },    // too short to cut
        { 3, 0.002f, 3, 0.002f, 0.0 },           // fewer than four samples: untouched
        { 1000, 0.0f, 16, 0.0f, 0.0 },           // digital silence: cut, but never scaled
        { 1000, 5.0e-7f, 16, 5.0e-7f, 0.0 },     // below the level that is worth scaling
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.length << " samples at " << c.level);

        auto sample = makeSample (1, c.length, 48000.0, [&c] (int, int i) { return i == c.length - 1 ? -c.level : c.level; });
        sample.prepareSample();

        ASSERT_EQ (sample.buffer.getNumSamples(), c.expectedLength);
        EXPECT_NEAR (sample.buffer.getSample (0, 0), c.expectedLevel, 1.0e-5f);
        EXPECT_NEAR (sample.buffer.getSample (0, c.expectedLength - 1), -c.expectedLevel, 1.0e-5f);
        EXPECT_EQ (sample.period, c.expectedPeriod);
    }
}

TEST (SamplePreparation, SilenceKeepsAnEarlierPeriod)
{
    auto sample = makeSample (2, 48000, 48000.0, [] (int, int) { return 0.0f; });
    sample.period = 123.0;
    sample.prepareSample();

    EXPECT_EQ (sample.period, 123.0);
}

TEST (SamplePreparation, GainMeetsTheLoudnessTargetOrThePeakCeiling)
{
    constexpr double rate = 48000.0;
    const int window = (int) (rate * 0.3);

    struct Case
    {
        const char* name;
        int channels;
        Fill fill;
        float expectedGain;
    };

    const Case cases[] {
        { "full-scale sine", 1, sine (440.0, rate), 0.158489f / 0.707107f },
        { "quiet sine", 1, sine (440.0, rate, 0.1f), 1.58489f / 0.707107f },
        // The channels' mean square: sqrt ((0.5 + 0) / 2) = 0.5.
        { "sine on the left only", 2, [] (int c, int i) { return c == 0 ? (float) std::sin (0.05 * i) : 0.0f; }, 0.158489f / 0.5f },
        // Only the first 0.3 s count: 0.5 there, 0.25 after.
        { "louder attack", 1, [window] (int, int i) { return (i < window ? 0.5f : 0.25f) * (float) std::sin (0.05 * i); },
          0.158489f / 0.353553f },
        { "click and a quiet body", 1, [] (int, int i) { return i == 2000 ? 1.0f : 0.05f * (float) std::sin (0.05 * i); }, 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto sample = makeSample (c.channels, (int) rate * 2, rate, c.fill);
        const auto original = sample.buffer;
        sample.prepareSample();

        ASSERT_EQ (sample.buffer.getNumSamples(), original.getNumSamples());

        // The gain is measured where the input is loud so that rounding does not swamp it.
        const int probe = 32;
        const auto gain = sample.buffer.getSample (0, probe) / original.getSample (0, probe);
        EXPECT_NEAR (gain, c.expectedGain, 1.0e-3f * c.expectedGain);

        double meanSquare = 0.0;

        for (int ch = 0; ch < c.channels; ++ch)
            meanSquare += std::pow (rmsOver (sample.buffer, ch, window), 2.0) / c.channels;

        float peak = 0.0f;

        for (int ch = 0; ch < c.channels; ++ch)
            peak = std::max (peak, sample.buffer.getMagnitude (ch, 0, sample.buffer.getNumSamples()));

        EXPECT_LE (peak, 0.4f + 1.0e-6f);
        EXPECT_LE (std::sqrt (meanSquare), 0.1585 + 1.0e-3);
        EXPECT_TRUE (std::abs (std::sqrt (meanSquare) - 0.158489) < 1.0e-3 || std::abs (peak - 0.4f) < 1.0e-6f);
    }
}

TEST (SamplePreparation, PitchPeriodOfTonesAndNoise)
{
    juce::Random random (42);

    struct Case
    {
        const char* name;
        double rate;
        int length;
        Fill fill;
        double expectedPeriod;
    };

    const Case cases[] {
        { "440 Hz at 48 kHz", 48000.0, 96000, sine (440.0, 48000.0), 109.0 },
        { "200 Hz at 8 kHz", 8000.0, 8000, sine (200.0, 8000.0), 40.0 },
        { "882 Hz at 44.1 kHz", 44100.0, 44100, sine (882.0, 44100.0), 50.0 },
        // At 8 kHz the lags reach 160 (50 Hz): a 40 Hz tone keeps the default of 10 ms.
        { "40 Hz at 8 kHz", 8000.0, 8000, sine (40.0, 8000.0), 80.0 },
        // Above 1 kHz the first peak lies below the shortest lag; the next one is taken.
        { "1600 Hz at 8 kHz", 8000.0, 8000, sine (1600.0, 8000.0), 10.0 },
        // The octave below, a quarter as loud, makes twice the period correlate best; the
        // period itself still comes within 85 % of it (about 0.88 against 0.95).
        { "a tone over a quiet subharmonic", 48000.0, 48000, [] (int c, int i) {
             return 0.5f * (sine (480.0, 48000.0) (c, i) + sine (240.0, 48000.0, 0.229f) (c, i));
         },
          100.0 },
        { "white noise", 48000.0, 48000, [&random] (int, int) { return random.nextFloat() * 2.0f - 1.0f; }, 480.0 },
        // So short that the lag range closes: 100 samples at 48 kHz leave lags 48 .. 50, and
        // the period of 49 in there is not searched for.
        { "a short burst", 48000.0, 100, sine (48000.0 / 49.0, 48000.0), 480.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto sample = makeSample (1, c.length, c.rate, c.fill);
        sample.prepareSample();

        EXPECT_EQ (sample.period, c.expectedPeriod);
    }
}

TEST (SamplePreparation, PeriodComesFromTheLoudestWindow)
{
    // A quiet 100 Hz tone and then a loud 400 Hz tone: the loud part decides.
    constexpr double rate = 48000.0;
    auto sample = makeSample (2, 48000, rate, [] (int, int i) {
        const auto f = i < 24000 ? 100.0 : 400.0;
        const auto a = i < 24000 ? 0.1f : 0.8f;
        return a * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / rate);
    });
    sample.prepareSample();

    EXPECT_EQ (sample.period, 120.0);

    // Square waves of one level tie every window exactly: the first one counts.
    auto tied = makeSample (1, 48000, rate, [] (int, int i) {
        const auto halfPeriod = i < 24000 ? 60 : 48;
        return (i / halfPeriod) % 2 == 0 ? 0.5f : -0.5f;
    });
    tied.prepareSample();

    EXPECT_EQ (tied.period, 120.0);
}
