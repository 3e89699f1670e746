/*
 * Renders short percussion sounds sample by sample from decaying sines, square-wave clusters and
 * shaped noise. Each recipe sizes the buffer first, returns if that leaves no frames, and then
 * runs one loop per channel in which phases and filters advance together with the time t. Recipes
 * that serve several kinds turn an unknown kind away before the buffer is touched. No state
 * outlives a call, so the output depends on the kind, the sample rate and the noise generator
 * alone.
 */
#include "content/SynthKit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The drums and percussion that are not driven by a parameter table. Each recipe sizes its own
// buffer and writes every sample; where a recipe gives each channel its own generator, the
// sound's generator is left untouched so that the other recipes' draws never shift.

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // The partial ratios shared by the hi-hat and the metallic noise recipes.
    constexpr double metalRatios[] { 1.0, 1.342, 1.733, 2.0, 2.402, 2.917 };

    // The largest exp (-(t - b) / tau) over the burst times b not after t; 0 before the first.
    template <size_t numBursts>
    double burstEnvelope (double t, const double (&bursts)[numBursts], size_t used, double tau)
    {
        // Takes the loudest burst instead of a sum, so overlapping bursts never exceed 1. With
        // bursts at 0 and 0.01 and tau 0.0055, the first has fallen to about 0.16 at t = 0.01 when
        // the second restarts the envelope at 1.
        auto envelope = 0.0;

        // The count in use may be smaller than the array, which lets a caller ignore trailing
        // bursts; the second test keeps a larger count inside the array.
        for (size_t i = 0; i < used && i < numBursts; ++i)
            if (bursts[i] <= t)
                envelope = juce::jmax (envelope, std::exp (-(t - bursts[i]) / tau));

        return envelope;
    }
}

namespace recipes
{
    void basicSnare (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        struct Row
        {
            double length, toneHz, toneLevel, noiseDecay;
        };

        // Indexed directly by kind, so the order of the rows is the numbering of kinds 0 to 2.
        static constexpr Row rows[] { { 0.25, 190.0, 0.6, 0.06 },
                                      { 0.4, 150.0, 0.8, 0.13 },
                                      { 0.32, 210.0, 0.25, 0.11 } };

        if (! juce::isPositiveAndBelow (kind, (int) std::size (rows)))
            return;

        const auto& row = rows[kind];
        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, row.length, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        // A smaller factor makes the one-pole filter below follow more slowly, so kind 1 has
        // duller noise than the others.
        const auto smoothing = kind == 1 ? 0.35 : 0.6;
        auto phase = 0.0, previous = 0.0, s = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;
            // The frequency is summed into the phase so that the glide stays continuous. Row 0
            // starts at 237.5 Hz, 25 % above its 190 Hz, and settles with a 15 ms time constant.
            phase += twoPi * row.toneHz * (1.0 + 0.25 * std::exp (-t / 0.015)) / rate;

            const double n = synthkit::nextNoise (random);
            // The difference of neighbouring noise values removes the low end, and the one-pole
            // filter then softens the top. The previous value must be replaced only after this
            // line has used it.
            s += smoothing * ((n - previous) - s);
            previous = n;

            const auto tone = kind == 1 ? std::sin (phase) + 0.35 * std::sin (1.6 * phase)
                                        : std::sin (phase);

            // The tone fades at the same speed for each row; the noise decay is what sets how long
            // the snare rings.
            out[j] = (float) (row.toneLevel * tone * std::exp (-t / 0.04)
                              + 0.7 * s * std::exp (-t / row.noiseDecay));
        }
    }

    void basicClap (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        juce::ignoreUnused (random);

        if (kind != 3 && kind != 4)
            return;

        const auto wide = kind == 4;
        const auto channels = wide ? 2 : 1;
        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, wide ? 0.45 : 0.3, channels);

        if (frames < 1)
            return;

        // The narrow clap stops at the burst at 0.021 and the wide one also uses 0.031. Each tail
        // starts at its last burst, so these two values have to change together.
        const auto usedBursts = wide ? size_t { 4 } : size_t { 3 };
        const auto tailStart = wide ? 0.031 : 0.021;
        const auto tailDecay = wide ? 0.11 : 0.07;

        for (int ch = 0; ch < channels; ++ch)
        {
            // The seed depends on kind and channel, giving 80 for kind 3 and 81 and 94 for the two
            // sides of kind 4. The sides therefore carry unrelated noise.
            juce::Random noise (kind + 77 + 13 * ch);
            // The second channel's second burst comes 2 ms later, at 0.012, which adds a timing
            // difference between the sides.
            const double bursts[] { 0.0, 0.01 + 0.002 * ch, 0.021, 0.031 };

            auto* out = sound.buffer.getWritePointer (ch);
            auto previous = 0.0, r = 0.0, q = 0.0;

            for (int j = 0; j < frames; ++j)
            {
                const auto t = j / rate;

                const double n = synthkit::nextNoise (noise);
                // One difference and two one-pole filters in a row leave a middle band of the
                // noise, with both the lowest and highest parts reduced.
                r += 0.45 * ((n - previous) - r);
                q += 0.5 * (r - q);
                previous = n;

                const auto burst = burstEnvelope (t, bursts, usedBursts, 0.0055);
                // The tail starts at 0.6, under the burst's peak of 1, and the larger of the two
                // is heard. In the narrow clap the tail takes over about 3 ms after the last
                // burst.
                const auto tail = t >= tailStart ? 0.6 * std::exp (-(t - tailStart) / tailDecay) : 0.0;

                out[j] = (float) (q * juce::jmax (tail, burst) * 1.4);
            }
        }
    }

    void rimClick (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        juce::ignoreUnused (kind);

        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, 0.09, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        auto phase = 0.0, previous = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;
            // The phase is left unwrapped on purpose of the 0.29 multiple below: taking off 2 pi
            // here would make that second sine, at 493 Hz, jump.
            phase += twoPi * 1700.0 / rate;

            const double n = synthkit::nextNoise (random);

            // The noise click is gone within a few milliseconds, while the two sines share a
            // longer 9 ms decay and form the body.
            out[j] = (float) (0.3 * (n - previous) * std::exp (-t / 0.002)
                              + std::exp (-t / 0.009) * (0.5 * std::sin (phase) + 0.3 * std::sin (0.29 * phase)));
            previous = n;
        }
    }

    void metalHat (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        juce::ignoreUnused (random);

        if (kind < 6 || kind > 8)
            return;

        // Lengths for kinds 6, 7 and 8 in that order; the range test above is what keeps the index
        // valid.
        static constexpr double lengths[] { 0.08, 0.5, 0.16 };

        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, lengths[kind - 6], 2);

        if (frames < 1)
            return;

        // The shaker is pure noise under a short swell; the hats add the square-wave cluster.
        const auto metalWeight = kind == 8 ? 0.0 : 0.05;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The seeds are 342 and 343 for kind 6, 349 and 350 for kind 7, and 356 and 357 for
            // kind 8, so no two channels share a noise sequence.
            juce::Random noise (7 * kind + 300 + ch);
            // The second channel is tuned 0.3 % higher, 411.23 Hz against 410 Hz, so the clusters
            // drift apart across the stereo image.
            const auto detune = 1.0 + 0.003 * ch;

            auto* out = sound.buffer.getWritePointer (ch);
            double phases[std::size (metalRatios)] {};
            auto previous = 0.0, beforePrevious = 0.0;

            for (int j = 0; j < frames; ++j)
            {
                const auto t = j / rate;

                auto metal = 0.0;

                for (size_t i = 0; i < std::size (metalRatios); ++i)
                {
                    phases[i] += twoPi * 410.0 * detune * metalRatios[i] / rate;
                    // The sign of each sine makes a square wave. Six of them sum to between -6 and
                    // 6, which the weight of 0.05 brings to at most 0.3.
                    metal += std::sin (phases[i]) > 0.0 ? 1.0 : -1.0;
                }

                const double n = synthkit::nextNoise (noise);
                // A second difference cancels steady values and multiplies the fastest alternation
                // by 4, leaving mostly hiss. The two history values must then shift oldest first,
                // or both would hold the newest sample.
                const auto h = n - 2.0 * previous + beforePrevious;
                beforePrevious = previous;
                previous = n;

                // Kind 8 rises linearly for 12 ms, reaching 0.5 at 6 ms, and its decay is held at
                // 1 until the rise ends. The hats start at full level.
                const auto envelope = kind == 6   ? std::exp (-t / 0.022)
                                      : kind == 7 ? std::exp (-t / 0.16)
                                                  : std::exp (-juce::jmax (0.0, t - 0.012) / 0.045) * juce::jmin (1.0, t / 0.012);

                out[j] = (float) (envelope * (metalWeight * metal + 0.35 * h));
            }
        }
    }

    void woodPerc (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        juce::ignoreUnused (kind, random);

        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, 0.12, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);

        // Both phases stand at 2 pi f t for sample j, so they start from zero.
        auto high = 0.0, low = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;

            // The upper sine fades in 12 ms and the lower in 30 ms, so the bright part colours the
            // attack and the 880 Hz tone is left to ring.
            out[j] = (float) (0.3 * std::sin (high) * std::exp (-t / 0.012)
                              + 0.7 * std::sin (low) * std::exp (-t / 0.03));

            high += twoPi * 2310.0 / rate;
            low += twoPi * 880.0 / rate;
        }
    }

    void toneDrum (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        if (kind != 10 && kind != 11)
            return;

        const auto isKick = kind == 11;
        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, isKick ? 0.5 : 0.35, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        auto phase = 0.0;

        if (! isKick)
        {
            // This branch is purely tonal and takes nothing from the generator. The pitch falls
            // from 132 Hz towards 92 Hz, and tanh flattens the sine's peaks to about 0.92 before
            // the decay is applied.
            for (int j = 0; j < frames; ++j)
            {
                const auto t = j / rate;
                phase += twoPi * (92.0 + 40.0 * std::exp (-t / 0.05)) / rate;
                out[j] = (float) (std::tanh (1.6 * std::sin (phase)) * std::exp (-t / 0.12));
            }

            return;
        }

        auto previous = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;

            const double n = synthkit::nextNoise (random);
            // The sweep runs from 158 Hz down to 48 Hz with a 35 ms time constant, deeper and
            // faster than in the branch above.
            phase += twoPi * (48.0 + 110.0 * std::exp (-t / 0.035)) / rate;

            // The click is added outside the tanh, so the saturation shapes the sine without
            // squashing the noise.
            out[j] = (float) (0.4 * (n - previous) * std::exp (-t / 0.0015)
                              + std::tanh (1.6 * std::sin (phase)) * std::exp (-t / 0.18));
            previous = n;
        }
    }

    void handDrum (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        struct Row
        {
            double toneHz, bodyDecay;
        };

        static constexpr Row rows[] { { 330.0, 0.16 }, { 215.0, 0.16 }, { 470.0, 0.08 } };

        // Kinds 45 to 47 map to rows 0 to 2; subtracting first lets one test refuse values on
        // either side.
        if (! juce::isPositiveAndBelow (kind - 45, (int) std::size (rows)))
            return;

        const auto& row = rows[kind - 45];
        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, 0.35, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        synthkit::SvfState slap;
        auto phase = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;

            const double n = synthkit::nextNoise (random);
            phase += twoPi * row.toneHz * (1.0 + 0.12 * std::exp (-t / 0.012)) / rate;
            // Noise passes through a band around 2200 Hz, and the 6 ms decay below turns it into
            // the slap on top of the pitched body.
            synthkit::svfStep (slap, n, 2200.0, 1.2, rate);

            out[j] = (float) (0.35 * slap.band * std::exp (-t / 0.006)
                              + std::sin (phase) * std::exp (-t / row.bodyDecay));
        }
    }

    void cowbell (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        juce::ignoreUnused (kind, random);

        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, 0.35, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        // Phases here count cycles from 0 to 1, not radians, because polyBlepSquare expects that
        // range and takes the same step as its correction width.
        const auto lowStep = 540.0 / rate;
        const auto highStep = 800.0 / rate;
        synthkit::SvfState body;
        auto lowPhase = 0.0, highPhase = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;

            lowPhase += lowStep;
            highPhase += highStep;

            // Subtracting 1 keeps the fraction past the wrap, which a reset to zero would lose,
            // pulling the pitch off. One subtraction is enough while the step is below one cycle.
            if (lowPhase >= 1.0)
                lowPhase -= 1.0;

            if (highPhase >= 1.0)
                highPhase -= 1.0;

            const auto x = synthkit::polyBlepSquare (lowPhase, lowStep) + synthkit::polyBlepSquare (highPhase, highStep);
            synthkit::svfStep (body, x, 2640.0, 2.5, rate);

            // Two decays are mixed: 70 % drops in 30 ms for the strike and 30 % lingers with 200
            // ms for the ring. They add up to 1 at the start.
            out[j] = (float) (body.band * (0.7 * std::exp (-t / 0.03) + 0.3 * std::exp (-t / 0.2)));
        }
    }

    void rimshot (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        juce::ignoreUnused (kind);

        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, 0.22, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        synthkit::SvfState wires;
        auto phase = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;
            phase += twoPi * 330.0 * (1.0 + 0.3 * std::exp (-t / 0.008)) / rate;

            // Two draws per sample in a fixed order: the first feeds the filter, the second the
            // click. Swapping them, or drawing both inside one expression, could change the
            // rendered sound.
            const double n = synthkit::nextNoise (random);
            const double click = synthkit::nextNoise (random);
            synthkit::svfStep (wires, n, 3000.0, 0.7, rate);

            out[j] = (float) (0.4 * click * std::exp (-t / 0.0015)
                              + 0.5 * wires.high * std::exp (-t / 0.05)
                              + 0.6 * std::sin (phase) * std::exp (-t / 0.03));
        }
    }

    void kick (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        struct Row
        {
            double length, baseHz, sweepHz, sweepDecay, drive, bodyDecay, clickLevel;
        };

        // Row 0 falls from 212 Hz to 52 Hz and is driven hard; row 1 falls from 134 Hz to 44 Hz,
        // more slowly, with a softer drive and a longer body.
        static constexpr Row rows[] { { 0.45, 52.0, 160.0, 0.025, 2.2, 0.16, 0.35 },
                                      { 0.8, 44.0, 90.0, 0.05, 1.2, 0.35, 0.15 } };

        if (! juce::isPositiveAndBelow (kind - 55, (int) std::size (rows)))
            return;

        const auto& row = rows[kind - 55];
        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, row.length, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        auto phase = 0.0;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;
            phase += twoPi * (row.baseHz + row.sweepHz * std::exp (-t / row.sweepDecay)) / rate;

            const double n = synthkit::nextNoise (random);

            // The drive sets both shape and level: tanh peaks near 0.98 for a drive of 2.2 and
            // near 0.83 for 1.2. The noise has a 1 ms decay and only marks the onset.
            out[j] = (float) (std::tanh (row.drive * std::sin (phase)) * std::exp (-t / row.bodyDecay)
                              + row.clickLevel * n * std::exp (-t / 0.001));
        }
    }

    void snap (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        if (kind != 50 && kind != 51)
            return;

        const auto isFinger = kind == 50;
        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, isFinger ? 0.12 : 0.2, 1);

        if (frames < 1)
            return;

        auto* out = sound.buffer.getWritePointer (0);
        const auto cutoff = isFinger ? 2100.0 : 1300.0;
        const auto q = isFinger ? 3.0 : 1.4;
        static constexpr double bursts[] { 0.0, 0.007, 0.014 };
        synthkit::SvfState filter;

        for (int j = 0; j < frames; ++j)
        {
            const auto t = j / rate;

            const double n = synthkit::nextNoise (random);
            // The filter runs on unbroken noise and the envelope is applied to its output, so the
            // bursts do not restart it.
            synthkit::svfStep (filter, n, cutoff, q, rate);

            auto envelope = 0.0;

            if (isFinger)
            {
                envelope = std::exp (-t / 0.018);
            }
            else
            {
                envelope = burstEnvelope (t, bursts, std::size (bursts), 0.004);

                // The tail begins together with the last burst at 0.014 and takes over once that
                // burst has dropped below it.
                if (t >= 0.014)
                    envelope = juce::jmax (envelope, 0.55 * std::exp (-(t - 0.014) / 0.045));
            }

            out[j] = (float) (envelope * filter.band * 1.6);
        }
    }

    void metalNoise (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        juce::ignoreUnused (random);

        struct Row
        {
            int kind;
            double length, baseHz, highPassHz;
        };

        static constexpr Row rows[] { { 49, 0.3, 820.0, 6000.0 },
                                      { 53, 0.07, 820.0, 9000.0 },
                                      { 54, 1.4, 480.0, 6000.0 },
                                      { 57, 1.1, 380.0, 6000.0 } };

        // The kinds are not consecutive, so the row is searched for by number instead of being
        // indexed.
        const auto* row = std::find_if (std::begin (rows), std::end (rows), [kind] (const Row& r) { return r.kind == kind; });

        if (row == std::end (rows))
            return;

        const auto envelopeAt = [kind] (double t) {
            switch (kind)
            {
                // Kind 49 strikes twice: the first decay is down to about 0.45 at 0.04 s when the
                // second adds 0.5, bringing the level back to about 0.95.
                case 49: return std::exp (-t / 0.05) + (t > 0.04 ? 0.5 * std::exp (-(t - 0.04) / 0.09) : 0.0);
                case 53: return std::exp (-t / 0.015);
                case 54: return 0.4 * std::exp (-t / 0.05) + 0.6 * std::exp (-2.0 * t);
                // Kind 57 lands here, since the row search has let only four kinds through. A new
                // row without its own case would get this envelope too.
                default: return juce::jmin (1.0, t / 0.002) * std::exp (-t / 0.35);
            }
        };

        const auto rate = sound.sampleRate;
        const auto frames = synthkit::allocateSound (sound, row->length, 2);

        if (frames < 1)
            return;

        for (int ch = 0; ch < 2; ++ch)
        {
            juce::Random noise (3 * kind + 500 + ch);
            const auto detune = 1.0 + 0.004 * ch;

            double steps[std::size (metalRatios)] {};
            double phases[std::size (metalRatios)] {};

            // Steps are in cycles per sample and stay constant for the sound, so they are worked
            // out once per channel.
            for (size_t i = 0; i < std::size (metalRatios); ++i)
                steps[i] = row->baseHz * detune * metalRatios[i] / rate;

            auto* out = sound.buffer.getWritePointer (ch);
            synthkit::SvfState filter;

            for (int j = 0; j < frames; ++j)
            {
                const auto t = j / rate;

                auto metal = 0.0;

                for (size_t i = 0; i < std::size (metalRatios); ++i)
                {
                    phases[i] += steps[i];

                    if (phases[i] >= 1.0)
                        phases[i] -= 1.0;

                    // Comparing a wrapped phase with half a cycle gives the square wave without a
                    // sine for each partial.
                    metal += phases[i] < 0.5 ? 1.0 : -1.0;
                }

                const auto x = synthkit::nextNoise (noise) + 0.08 * metal;
                synthkit::svfStep (filter, x, row->highPassHz, 0.8, rate);

                // The last 50 ms fade linearly to the end, which matters for kind 54, still at
                // about 0.04 there. For kind 53, only 70 ms long, the fade already starts at 20
                // ms.
                out[j] = (float) (synthkit::releaseFade (t, row->length, 0.05) * envelopeAt (t) * 0.5 * filter.high);
            }
        }
    }
}
