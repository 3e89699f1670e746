/*
 * Supplies the per-sample arithmetic for sound recipes: noise, filters, oscillators and fades,
 * plus the buffer setup that comes first. Nothing here remembers a sound between calls: filter
 * memory lives in the struct passed in, and the caller advances the oscillator phase. A resonator
 * needs its coefficients set before its first step, because they default to zero.
 */
#include "content/SynthKit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace synthkit
{
    float nextNoise (juce::Random& random)
    {
        return 2.0f * random.nextFloat() - 1.0f;
    }

    int allocateSound (tvx::SampleData& sound, double seconds, int channels)
    {
        // Truncates, so 0.25 s at 44100 Hz gives 11025 frames. The unclamped count is returned, so
        // a negative duration gives a negative count beside an empty buffer.
        const auto count = static_cast<int> (seconds * sound.sampleRate);
        const auto frames = juce::jmax (0, count);

        sound.buffer.setSize (juce::jmax (0, channels), frames);
        sound.buffer.clear();
        return count;
    }

    void svfStep (SvfState& state, double x, double cutoff, double q, double rate)
    {
        // The upper limit keeps the angle below at 0.45 pi or less, short of pi / 2 where the
        // tangent runs off to infinity.
        const auto limited = std::min (std::max (cutoff, 10.0), 0.45 * rate);
        const auto g = std::tan (juce::MathConstants<double>::pi * limited / rate);
        const auto k = 1.0 / q;
        const auto a = 1.0 / (1.0 + g * (g + k));

        const auto band = a * state.s1 + a * g * (x - state.s2);
        const auto low = state.s2 + a * g * state.s1 + a * g * g * (x - state.s2);

        // Both outputs are worked out from the old s1 and s2, so the states may move only after
        // low and band are known.
        state.s1 = 2.0 * band - state.s1;
        state.s2 = 2.0 * low - state.s2;
        state.low = low;
        state.band = band;
        state.high = x - k * band - low;
    }

    double polyBlep (double t, double dt)
    {
        // Around the wrap the correction climbs from 0 to 1, then from -1 back to 0: with dt =
        // 0.01, t = 0.995 gives 0.25 and t = 0.005 gives -0.25.
        if (t < dt)
        {
            const auto x = t / dt;
            return 2.0 * x - x * x - 1.0;
        }

        if (t > 1.0 - dt)
        {
            const auto x = (t - 1.0) / dt;
            return x * x + 2.0 * x + 1.0;
        }

        return 0.0;
    }

    double polyBlepSaw (double t, double dt)
    {
        return 2.0 * t - 1.0 - polyBlep (t, dt);
    }

    double polyBlepSquare (double t, double dt)
    {
        // The falling edge sits at half a cycle; shifting by 0.5 moves it onto the wrap that
        // polyBlep corrects.
        const auto shifted = t + 0.5;
        const auto naive = t < 0.5 ? 1.0 : -1.0;
        return naive + polyBlep (t, dt) - polyBlep (shifted - std::floor (shifted), dt);
    }

    double additiveSaw (double phase, double frequency, double rate)
    {
        static constexpr int maxPartials = 48;

        // The partial tilt is a pow per partial; it never changes, so it is worked out once.
        static const auto tilt = [] {
            std::array<double, maxPartials + 1> values {};

            for (int i = 1; i <= maxPartials; ++i)
                values[(size_t) i] = std::pow (static_cast<double> (i), -0.075);

            return values;
        }();

        // 1000 Hz at 44100 Hz gives 19 partials, while 110 Hz would allow 180 and stops at 48.
        const auto partials = juce::jlimit (1, maxPartials,
                                            static_cast<int> (0.45 * rate / juce::jmax (frequency, 20.0)));
        // sin (i x phase) comes from rotating (cos, sin) of the phase: one sine and one cosine
        // per call rather than one sine per partial, which made chords far too slow to render.
        // It agrees with the direct sines to about 1e-12, well below what a float sample holds.
        const auto sin1 = std::sin (phase), cos1 = std::cos (phase);
        auto sinI = sin1, cosI = cos1;
        auto sum = sin1 * tilt[1];

        for (int i = 2; i <= partials; ++i)
        {
            const auto nextSin = sinI * cos1 + cosI * sin1;
            cosI = cosI * cos1 - sinI * sin1;
            sinI = nextSin;
            sum += sinI / i * tilt[(size_t) i];
        }

        return 0.55 * sum;
    }

    void resonatorCoefficients (Resonator& resonator, double centre, double bandwidth, double rate)
    {
        // The pole radius stays below 1, so the ringing dies away, as long as the bandwidth is
        // above zero.
        const auto r = std::exp (-juce::MathConstants<double>::pi * bandwidth / rate);
        resonator.a1 = -2.0 * r * std::cos (juce::MathConstants<double>::twoPi * centre / rate);
        resonator.a2 = r * r;
        resonator.gain = 1.0 - r;
    }

    double resonatorStep (Resonator& resonator, double x)
    {
        const auto y = resonator.gain * x - resonator.a1 * resonator.y1 - resonator.a2 * resonator.y2;
        resonator.y2 = resonator.y1;
        resonator.y1 = y;
        return y;
    }

    double midiToHz (double note)
    {
        return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
    }

    double releaseFade (double t, double length, double d)
    {
        return t > length - d ? (length - t) / d : 1.0;
    }

    double attackFade (double t, double d)
    {
        return juce::jmin (1.0, t / d);
    }
}
