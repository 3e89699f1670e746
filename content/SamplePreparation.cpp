// Conditioning of a new sample before it is published: silence cut away, a common loudness
// with a peak ceiling, and the pitch period that the Formant mode plays at.
#include "engine/SampleData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    struct Preparation
    {
        static constexpr float loudThreshold = 0.00316f; // -50 dB
        static constexpr int trimMargin = 16;
        static constexpr double tailSeconds = 0.01;
        static constexpr int minimumKeptLength = 4;
        static constexpr double loudnessWindowSeconds = 0.3;
        static constexpr float silenceLevel = 1.0e-6f;
        static constexpr float peakCeiling = 0.4f;
        static constexpr double defaultPeriodSeconds = 0.01;
        static constexpr double pitchWindowSeconds = 0.085;
        static constexpr double highestPitch = 1000.0;
        static constexpr double lowestPitch = 50.0;
        static constexpr double minimumEnergy = 1.0e-9;
        static constexpr double minimumCorrelation = 0.3;
        static constexpr double peakFraction = 0.85;
    };

    /** True when any channel at that index is louder than the trimming threshold. */
    bool isLoud (const juce::AudioBuffer<float>& buffer, int index) noexcept
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (std::abs (buffer.getSample (c, index)) > Preparation::loudThreshold)
                return true;

        return false;
    }

    /** The sum over channels of each channel's rms over frames start .. start + length - 1. */
    double windowScore (const juce::AudioBuffer<float>& buffer, int start, int length) noexcept
    {
        double score = 0.0;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* x = buffer.getReadPointer (c, start);
            double sum = 0.0;

            for (int i = 0; i < length; ++i)
                sum += (double) x[i] * (double) x[i];

            score += std::sqrt (sum / length);
        }

        return score;
    }

    /** The lag of the first strong autocorrelation peak in the loudest window of the sound,
        or 0 when it has none. */
    int measurePeriod (const juce::AudioBuffer<float>& buffer, double rate)
    {
        const int n = buffer.getNumSamples();
        const int minLag = std::max (2, (int) (rate / Preparation::highestPitch));
        const int window = std::min ((int) (rate * Preparation::pitchWindowSeconds), n);
        const int hop = window / 2;
        const int maxLag = std::min ((int) (rate / Preparation::lowestPitch), hop);

        if (maxLag <= minLag + 2)
            return 0;

        int bestStart = 0;
        double bestScore = windowScore (buffer, 0, window);

        for (int start = 0; start + window + hop <= n;)
        {
            start += hop;
            const auto score = windowScore (buffer, start, window);

            if (score > bestScore)
            {
                bestScore = score;
                bestStart = start;
            }
        }

        std::vector<double> mono ((size_t) window, 0.0);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* x = buffer.getReadPointer (c, bestStart);

            for (int i = 0; i < window; ++i)
                mono[(size_t) i] += (double) x[i];
        }

        double energy = 0.0;

        for (const auto v : mono)
            energy += v * v;

        if (energy < Preparation::minimumEnergy)
            return 0;

        std::vector<double> correlation ((size_t) (maxLag + 1), 0.0);
        double best = 0.0;

        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            double sum = 0.0;

            for (int i = 0; i < window - lag; ++i)
                sum += mono[(size_t) (i + lag)] * mono[(size_t) i];

            correlation[(size_t) lag] = sum / energy;
            best = std::max (best, correlation[(size_t) lag]);
        }

        if (best < Preparation::minimumCorrelation)
            return 0;

        for (int lag = minLag + 1; lag < maxLag; ++lag)
        {
            const auto r = correlation[(size_t) lag];

            if (r > Preparation::peakFraction * best && r >= correlation[(size_t) lag - 1]
                && r >= correlation[(size_t) lag + 1])
                return lag;
        }

        return 0;
    }
}

void tvx::SampleData::prepareSample()
{
    const int numChannels = buffer.getNumChannels();
    int n = buffer.getNumSamples();

    if (n <= 1 || numChannels < 1)
        return;

    int first = 0;

    while (first < n && ! isLoud (buffer, first))
        ++first;

    int last = n - 1;

    while (last > first && ! isLoud (buffer, last))
        --last;

    // The quiet tail after the sound is not cut at the threshold but kept for up to 10 ms and
    // faded out: a cut there would leave the sound ending on a step 50 dB down, which a voice
    // playing it to the end would tick on.
    const int tail = std::max (Preparation::trimMargin, (int) std::lround (Preparation::tailSeconds * sampleRate));
    const int keptStart = std::max (first - Preparation::trimMargin, 0);
    const int keptEnd = std::min (last + tail, n - 1);
    const int keptLength = keptEnd - keptStart + 1;

    if (keptLength < Preparation::minimumKeptLength)
        return;

    if (keptLength < n)
    {
        juce::AudioBuffer<float> kept (numChannels, keptLength);

        for (int c = 0; c < numChannels; ++c)
            kept.copyFrom (c, 0, buffer, c, keptStart, keptLength);

        buffer = std::move (kept);
        n = keptLength;
    }

    if (const int faded = keptEnd - last; faded > 0 && last >= first)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = buffer.getWritePointer (c, last + 1 - keptStart);

            for (int i = 0; i < faded; ++i)
                x[i] *= (float) juce::square ((double) (faded - i) / faded);
        }
    }

    // Loudness is judged on the attack, the part a one-shot is heard by.
    const int loudnessWindow = std::min ((int) (sampleRate * Preparation::loudnessWindowSeconds), n);
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* x = buffer.getReadPointer (c);
        double sum = 0.0;

        for (int i = 0; i < loudnessWindow; ++i)
            sum += (double) x[i] * (double) x[i];

        if (loudnessWindow > 0)
            sumOfSquares += sum / loudnessWindow;

        peak = std::max (peak, buffer.getMagnitude (c, 0, n));
    }

    const auto rms = (float) std::sqrt (sumOfSquares / numChannels);

    if (rms < Preparation::silenceLevel || peak < Preparation::silenceLevel)
        return;

    const float targetRms = std::pow (10.0f, -0.8f);
    buffer.applyGain (std::min (targetRms / rms, Preparation::peakCeiling / peak));

    const int lag = measurePeriod (buffer, sampleRate);
    period = lag > 0 ? (double) lag : Preparation::defaultPeriodSeconds * sampleRate;
}
