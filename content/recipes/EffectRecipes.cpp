// The "FX" sounds: sweeps, zaps, an impact, riser and downlifter, a noise hit, a glitch blip and
// a vinyl tick.
#include "content/SynthKit.h"

#include <cmath>

namespace recipes
{
    using namespace synthkit;

    namespace
    {
        constexpr auto twoPi = juce::MathConstants<double>::twoPi;

        /** Advances a phase in cycles and wraps it back into 0..1 once it reaches 1. */
        double advanceCycles (double& phase, double increment)
        {
            // The caller's phase is changed in place and also returned. The single subtraction
            // below assumes an increment of less than one cycle.
            phase += increment;

            if (phase >= 1.0)
                phase -= 1.0;

            return phase;
        }
    }

    void noiseSweep (int, tvx::SampleData& sound, juce::Random&)
    {
        static constexpr double length = 1.2;
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, length, 2);

        for (int ch = 0; ch < sound.buffer.getNumChannels(); ++ch)
        {
            // Each side has its own noise so that the sweep is wide rather than centred.
            juce::Random noise (900 + ch);
            Resonator resonator;
            auto* out = sound.buffer.getWritePointer (ch);

            for (int j = 0; j < count; ++j)
            {
                const auto t = j / rate;

                // The coefficients are renewed every 32 samples to save a pow, an exp and a cos on
                // the rest. Sample 0 is included, so the filter is set before its first step. The
                // centre rises evenly in pitch: 300 Hz at the start, about 1643 Hz at 0.6 s and
                // 9000 Hz at 1.2 s.
                if (j % 32 == 0)
                    resonatorCoefficients (resonator, 300.0 * std::pow (30.0, t / 1.2), 400.0 + 900.0 * t, rate);

                const auto n = nextNoise (noise);
                const auto y = resonatorStep (resonator, n);
                // The level rises over the first 50 ms and falls in a straight line from 1.1 s to
                // the end.
                out[j] = static_cast<float> (y * releaseFade (t, length, 0.1) * attackFade (t, 0.05) * 6.0);
            }
        }
    }

    void zap (int, tvx::SampleData& sound, juce::Random&)
    {
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, 0.2, 1);
        auto* out = sound.buffer.getWritePointer (0);
        auto phase = 0.0;

        for (int j = 0; j < count; ++j)
        {
            const auto t = j / rate;
            // The pitch drops from 3290 Hz towards 90 Hz and has reached about 1267 Hz after 30
            // ms. Summing the steps keeps the wave continuous during the fall.
            phase += twoPi * (90.0 + 3200.0 * std::exp (-t / 0.03)) / rate;
            out[j] = static_cast<float> (std::sin (phase) * std::exp (-t / 0.07));
        }
    }

    void laser (int, tvx::SampleData& sound, juce::Random&)
    {
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, 0.25, 1);
        auto* out = sound.buffer.getWritePointer (0);
        auto phase = 0.0;

        for (int j = 0; j < count; ++j)
        {
            const auto t = j / rate;
            phase += twoPi * (180.0 + 3800.0 * std::exp (-t / 0.035)) / rate;
            // The sine's phase is pushed up to 1.5 radians either way by a sine at half its
            // frequency. The phase must stay unwrapped, because taking off 2 pi would flip the
            // sign of the half-speed sine.
            out[j] = static_cast<float> (std::exp (-t / 0.08) * std::sin (phase + 1.5 * std::sin (0.5 * phase)));
        }
    }

    void impact (int, tvx::SampleData& sound, juce::Random& random)
    {
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, 1.8, 2);
        // One filter and one phase serve the whole sound, and each value is copied to both
        // channels, so unlike the sweeps this sound is centred.
        SvfState filter;
        auto phase = 0.0;

        for (int j = 0; j < count; ++j)
        {
            const auto t = j / rate;
            phase += twoPi * (38.0 + 60.0 * std::exp (-t / 0.08)) / rate;

            const auto n = nextNoise (random);
            // The low-pass closes from 4400 Hz to 400 Hz with a 50 ms time constant, so a bright
            // hit turns into a dull rumble.
            svfStep (filter, n, 400.0 + 4000.0 * std::exp (-t / 0.05), 0.7, rate);

            const auto value = static_cast<float> (0.5 * filter.low * std::exp (-4.0 * t)
                                                   + 0.9 * std::sin (phase) * std::exp (-t / 0.6));

            for (int ch = 0; ch < sound.buffer.getNumChannels(); ++ch)
                sound.buffer.setSample (ch, j, value);
        }
    }

    void sweep (int kind, tvx::SampleData& sound, juce::Random&)
    {
        // Kind 60 rises; any other number gives the falling version.
        const bool rising = kind == 60;
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, rising ? 1.0 : 1.2, 2);
        // Taken from the whole number of frames, so that x runs from 0 to just under 1 whatever
        // the truncation. With no frames the loop that divides by it does not run.
        const auto duration = count / rate;

        for (int ch = 0; ch < sound.buffer.getNumChannels(); ++ch)
        {
            juce::Random noise (kind + 700 + ch);
            SvfState filter;
            auto* out = sound.buffer.getWritePointer (ch);
            auto phase = 0.0;

            for (int j = 0; j < count; ++j)
            {
                const auto t = j / rate;
                const auto x = t / duration;

                // Exponential curves move by equal musical steps in equal times. The rising cutoff
                // goes from 300 to 9000 Hz and the tone from 200 to 1600 Hz, three octaves; the
                // falling ones run the same ranges backwards.
                const auto cutoff = rising ? 300.0 * std::pow (30.0, x) : 9000.0 * std::pow (1.0 / 30.0, x);
                const auto frequency = rising ? 200.0 * std::pow (8.0, x) : 1600.0 * std::pow (1.0 / 8.0, x);

                auto envelope = 0.0;

                if (rising)
                {
                    // Full level is reached at x of about 0.71 and held until 0.95, where a linear
                    // fade takes over; at x = 0.975 it is at half.
                    envelope = juce::jmin (1.0, 1.4 * x);

                    if (x > 0.95)
                        envelope *= (1.0 - x) / 0.05;
                }
                else
                {
                    // A 10 ms rise softens the start, and the straight fall brings the level to
                    // nearly zero at the last sample.
                    envelope = (1.0 - x) * juce::jmin (1.0, t / 0.01);
                }

                const auto n = nextNoise (noise);
                svfStep (filter, n, cutoff, 2.0, rate);

                // The same increment moves the phase and sets the width of the correction, so the
                // smoothing follows the changing pitch.
                const auto increment = frequency / rate;
                const auto saw = polyBlepSaw (advanceCycles (phase, increment), increment);
                out[j] = static_cast<float> (envelope * (1.2 * filter.band + 0.12 * saw));
            }
        }
    }

    void noiseHit (int, tvx::SampleData& sound, juce::Random&)
    {
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, 0.35, 2);

        for (int ch = 0; ch < sound.buffer.getNumChannels(); ++ch)
        {
            // Seeds 800 and 801 give the sides different noise, and the filter is new for each, so
            // nothing carries over from the first channel.
            juce::Random noise (800 + ch);
            SvfState filter;
            auto* out = sound.buffer.getWritePointer (ch);

            for (int j = 0; j < count; ++j)
            {
                const auto t = j / rate;
                svfStep (filter, nextNoise (noise), 1500.0, 0.7, rate);
                out[j] = static_cast<float> (std::exp (-t / 0.09) * filter.high);
            }
        }
    }

    void glitchBlip (int, tvx::SampleData& sound, juce::Random&)
    {
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, 0.08, 1);
        auto* out = sound.buffer.getWritePointer (0);

        // The steps move the pitch, but the band-limiting keeps the lowest step's increment.
        const auto correction = 1250.0 / rate;
        auto phase = 0.0;

        for (int j = 0; j < count; ++j)
        {
            const auto t = j / rate;
            // The pitch climbs in a staircase, one step every 20 ms: 1250, 1875, 2500 and 3125 Hz
            // over the 80 ms.
            const auto frequency = 1250.0 * (1.0 + 0.5 * std::floor (t / 0.02));
            const auto v = polyBlepSquare (advanceCycles (phase, frequency / rate), correction);
            // Rounds to the nearest quarter, so 0.6 becomes 0.5. This acts on the wave before the
            // decay, which itself stays smooth.
            const auto quantised = std::round (4.0 * v) / 4.0;
            out[j] = static_cast<float> (std::exp (-t / 0.03) * 0.5 * quantised);
        }
    }

    void vinylTick (int, tvx::SampleData& sound, juce::Random& random)
    {
        const auto rate = sound.sampleRate;
        const auto count = allocateSound (sound, 0.05, 1);
        auto* out = sound.buffer.getWritePointer (0);
        SvfState filter;

        for (int j = 0; j < count; ++j)
        {
            const auto t = j / rate;
            // A pulse of six samples at 1 sets the filter ringing near 3200 Hz, and zeros then let
            // it die away. The width is counted in samples, so it gets shorter in time as the rate
            // rises.
            svfStep (filter, j < 6 ? 1.0 : 0.0, 3200.0, 2.0, rate);

            const auto n = nextNoise (random);
            // The ringing makes the tick, with a faint noise layer under it that fades a little
            // more slowly.
            out[j] = static_cast<float> (0.8 * filter.band * std::exp (-t / 0.006)
                                         + 0.05 * n * std::exp (-t / 0.01));
        }
    }
}
