/*
 * Builds percussive hits from enveloped noise, one channel at a time, with fresh filter, room and
 * noise state for each. The snare does everything in one loop: a falling tone, filtered noise and
 * a click are mixed, then pass through the room, saturation, sample-and-hold and the final fade.
 * The clap needs two passes, because its clappers are first added together in the output buffer
 * and only their sum is processed. The shared random generator supplies only seeds, so the order
 * of those draws decides how the hits sound.
 */
#include "content/SynthKit.h"

#include <array>
#include <cmath>
#include <iterator>
#include <vector>

// The snares and claps that share one renderer each, driven by a row of constants per sound.
// Both can send their dry signal through a small room of four damped combs and two all-passes.

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    struct SnareParams
    {
        // Times are in seconds. partialRatio places a second sine above toneHz, and pitchDrop is
        // the extra pitch at the start as a fraction: 0.4 on 200 Hz begins at 280 Hz.
        double length, toneHz, partialRatio, toneDecay, pitchDrop, toneLevel;
        double noiseBandHz, noiseQ, noiseDecay, noiseLevel, noiseHighPassHz, click;
        // Zero in roomAmount, drive or lofi bypasses that stage. roomGate is the time in seconds
        // at which the room is cut off, with zero for no gate.
        double roomAmount, roomFeedback, drive, lofi, roomGate;
        bool stereo;
    };

    // Rows for kinds 65 to 80, in order.
    constexpr SnareParams snareTable[] {
        { 0.28, 200.0, 1.7, 0.035, 0.4, 0.5, 4500.0, 0.8, 0.08, 0.9, 1200.0, 0.6, 0.0, 0.0, 0.3, 0.0, 0.0, false }, // 65
        { 0.9, 185.0, 1.6, 0.05, 0.3, 0.7, 3000.0, 0.7, 0.12, 0.8, 600.0, 0.3, 0.5, 0.82, 0.0, 0.0, 0.0, true },    // 66
        { 0.35, 170.0, 1.5, 0.05, 0.2, 0.7, 2500.0, 0.6, 0.11, 0.7, 500.0, 0.2, 0.1, 0.6, 0.4, 0.6, 0.0, false },   // 67
        { 0.3, 240.0, 1.8, 0.03, 0.6, 0.4, 6000.0, 0.9, 0.09, 1.0, 1800.0, 0.5, 0.0, 0.0, 0.2, 0.0, 0.0, false },   // 68
        { 0.38, 180.0, 1.55, 0.06, 0.5, 0.8, 5000.0, 0.5, 0.14, 0.7, 900.0, 0.3, 0.0, 0.0, 0.1, 0.0, 0.0, false },  // 69
        { 0.32, 160.0, 2.0, 0.07, 0.1, 1.0, 3200.0, 1.2, 0.07, 0.5, 700.0, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, false },   // 70
        { 0.22, 320.0, 1.6, 0.025, 0.3, 0.6, 7000.0, 0.8, 0.06, 0.8, 2200.0, 0.5, 0.0, 0.0, 0.2, 0.0, 0.0, false }, // 71
        { 0.45, 200.0, 1.5, 0.02, 0.1, 0.25, 3500.0, 0.4, 0.2, 0.9, 1500.0, 0.0, 0.1, 0.5, 0.0, 0.0, 0.0, true },   // 72
        { 1.4, 190.0, 1.6, 0.05, 0.4, 0.7, 3500.0, 0.7, 0.12, 0.8, 600.0, 0.4, 0.8, 0.9, 0.1, 0.0, 0.0, true },     // 73
        { 0.3, 180.0, 1.6, 0.05, 0.3, 0.7, 3000.0, 0.7, 0.1, 0.8, 700.0, 0.3, 0.0, 0.0, 0.5, 1.0, 0.0, false },     // 74
        { 0.25, 210.0, 1.7, 0.03, 0.5, 0.6, 5500.0, 1.0, 0.06, 0.9, 1500.0, 0.5, 0.15, 0.6, 0.6, 0.0, 0.0, false }, // 75
        { 0.4, 190.0, 1.6, 0.045, 0.4, 0.7, 4000.0, 0.7, 0.12, 0.8, 800.0, 0.35, 0.2, 0.7, 0.2, 0.0, 0.0, true },   // 76
        { 0.3, 230.0, 1.7, 0.04, 0.5, 0.7, 5000.0, 0.8, 0.09, 0.8, 1000.0, 0.5, 0.15, 0.65, 0.3, 0.0, 0.0, false }, // 77
        { 0.2, 260.0, 1.8, 0.02, 0.2, 0.3, 7500.0, 1.0, 0.05, 1.0, 2500.0, 0.4, 0.0, 0.0, 0.0, 0.0, 0.0, false },   // 78
        { 0.6, 190.0, 1.6, 0.05, 0.4, 0.7, 3500.0, 0.7, 0.12, 0.8, 600.0, 0.4, 0.9, 0.88, 0.2, 0.0, 0.22, true },   // 79
        { 0.3, 200.0, 1.7, 0.035, 0.4, 0.6, 4000.0, 0.8, 0.1, 0.8, 900.0, 0.9, 0.0, 0.0, 0.2, 0.0, 0.0, false },    // 80
    };

    struct ClapParams
    {
        double length;
        int bursts;
        // spacing and burstDecay are in seconds. The tail begins with the last burst and is added
        // to the envelope by maximum, not by sum.
        double spacing, burstDecay, bandHz, q, tailDecay, tailLevel;
        double roomAmount, roomFeedback, snapLevel, lofi;
        bool stereo;
        // Independent layers of the whole burst pattern, each with its own noise.
        int clappers;
    };

    // Rows for kinds 81 to 92, in order.
    constexpr ClapParams clapTable[] {
        { 0.6, 4, 0.011, 0.006, 1200.0, 1.2, 0.14, 0.7, 0.3, 0.75, 0.0, 0.0, true, 3 },   // 81
        { 0.9, 3, 0.01, 0.005, 1300.0, 1.3, 0.09, 0.6, 0.6, 0.85, 0.0, 0.0, true, 1 },    // 82
        { 0.2, 3, 0.008, 0.004, 1500.0, 1.5, 0.05, 0.5, 0.0, 0.0, 0.0, 0.0, false, 1 },   // 83
        { 0.4, 4, 0.009, 0.005, 1100.0, 1.1, 0.12, 0.65, 0.0, 0.0, 0.0, 0.0, false, 1 },  // 84
        { 0.45, 3, 0.012, 0.007, 900.0, 0.9, 0.15, 0.6, 0.0, 0.0, 0.0, 0.0, false, 1 },   // 85
        { 0.5, 4, 0.01, 0.005, 1250.0, 1.2, 0.11, 0.65, 0.15, 0.7, 0.5, 0.0, true, 2 },   // 86
        { 0.3, 2, 0.006, 0.004, 1800.0, 1.8, 0.06, 0.5, 0.0, 0.0, 0.9, 0.0, false, 1 },   // 87
        { 0.35, 3, 0.01, 0.005, 1200.0, 1.2, 0.09, 0.6, 0.1, 0.6, 0.0, 1.0, false, 1 },   // 88
        { 1.3, 4, 0.011, 0.006, 1250.0, 1.2, 0.12, 0.6, 0.8, 0.9, 0.0, 0.0, true, 2 },    // 89
        { 0.14, 2, 0.007, 0.004, 1400.0, 1.4, 0.035, 0.5, 0.0, 0.0, 0.2, 0.0, false, 1 }, // 90
        { 0.7, 4, 0.012, 0.006, 1150.0, 1.1, 0.13, 0.65, 0.25, 0.7, 0.0, 0.0, true, 6 },  // 91
        { 0.35, 3, 0.009, 0.004, 1600.0, 1.4, 0.08, 0.55, 0.0, 0.0, 0.4, 0.0, true, 2 },  // 92
    };

    // The table sizes bound the accepted kinds. Sixteen snare rows end at kind 80, right below the
    // first clap, so another snare row would also answer to kind 81.
    constexpr int firstSnareKind = 65;
    constexpr int firstClapKind = 81;

    // A ring buffer whose length is its delay: read returns what was written values.size() steps
    // ago, and must come before writeAndAdvance, which overwrites that slot. values must not be
    // empty.
    struct DelayLine
    {
        std::vector<double> values;
        size_t index = 0;

        double read() const noexcept { return values[index]; }

        void writeAndAdvance (double value) noexcept
        {
            values[index] = value;

            if (++index == values.size())
                index = 0;
        }
    };

    struct SmallRoom
    {
        std::array<DelayLine, 4> combs;
        // The low-pass memory inside each comb's feedback path.
        std::array<double, 4> combStates {};
        std::array<DelayLine, 2> allPasses;
    };

    // Channel 1 gets slightly longer lines, so that a stereo sound's two rooms do not ring alike.
    SmallRoom initRoom (double rate, int channel)
    {
        static constexpr double combSeconds[] { 0.0297, 0.0371, 0.0411, 0.0437 };
        static constexpr double allPassSeconds[] { 0.005, 0.0017 };

        // A line of at least one sample keeps the room defined at any rate.
        const auto lineLength = [rate] (double seconds) {
            // Truncates to whole samples: at 44.1 kHz the first comb is 1309 samples long on
            // channel 0 and 1358 on channel 1.
            return (size_t) juce::jmax (1, (int) (seconds * rate));
        };

        SmallRoom room;

        // Filling with zeros makes the room start silent.
        for (size_t i = 0; i < room.combs.size(); ++i)
            room.combs[i].values.assign (lineLength (combSeconds[i] + 0.0011 * channel), 0.0);

        for (size_t i = 0; i < room.allPasses.size(); ++i)
            room.allPasses[i].values.assign (lineLength (allPassSeconds[i] + 0.0003 * channel), 0.0);

        return room;
    }

    double roomStep (SmallRoom& room, double x, double feedback, double damping)
    {
        auto sum = 0.0;

        for (size_t i = 0; i < room.combs.size(); ++i)
        {
            auto& comb = room.combs[i];
            auto& state = room.combStates[i];

            const auto y = comb.read();
            // Smooths the signal before it is fed back, so high frequencies fade faster with every
            // round trip; a damping of 1 would leave them alone. The smoothing adds no gain, so
            // the loop decays as long as feedback stays below 1.
            state += damping * (y - state);
            comb.writeAndAdvance (state * feedback + x);
            // Only delayed signal is summed, never x itself, so the room is silent until the
            // shortest comb has gone round once, about 30 ms.
            sum += y;
        }

        auto& first = room.allPasses[0];
        const auto firstHeld = first.read();
        // An all-pass stage with a gain of 0.5, which smears the echoes in time without colouring
        // their spectrum. The factor 0.25 averages the four combs.
        const auto firstStored = 0.5 * firstHeld + 0.25 * sum;
        first.writeAndAdvance (firstStored);
        const auto o1 = firstHeld - 0.5 * firstStored;

        auto& second = room.allPasses[1];
        const auto secondHeld = second.read();
        const auto secondStored = 0.5 * secondHeld + o1;
        second.writeAndAdvance (secondStored);
        return secondHeld - 0.5 * secondStored;
    }

    double driveStage (double x, double drive)
    {
        // A drive of 0.3 gives tanh (2.2x) / 1.6: quiet signals grow by 1.375 and the output can't
        // exceed 0.625.
        return std::tanh ((4.0 * drive + 1.0) * x) / (2.0 * drive + 1.0);
    }

    // The lo-fi stages take a new value on every k-th sample and hold it in between.
    int lofiPeriod (double lofi)
    {
        // A lofi of 0 gives 1, a new value on every sample, and 1.0 gives 6.
        return 1 + (int) (5.0 * lofi);
    }

    // std::round takes halves away from zero, as the coarse grid wants.
    double quantise (double x, double stepsPerUnit)
    {
        // With 96 steps per unit, 0.3 becomes 28.8 steps, rounds to 29 and comes out near 0.302.
        return std::round (x * stepsPerUnit) / stepsPerUnit;
    }
}

namespace recipes
{
    void renderSnare (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        if (! juce::isPositiveAndBelow (kind - firstSnareKind, (int) std::size (snareTable)))
            return;

        const auto& p = snareTable[kind - firstSnareKind];
        const auto rate = sound.sampleRate;
        const auto channels = p.stereo ? 2 : 1;
        const auto frames = synthkit::allocateSound (sound, p.length, channels);

        if (frames < 1)
            return;

        const auto period = lofiPeriod (p.lofi);

        for (int ch = 0; ch < channels; ++ch)
        {
            // Widened before the channel offset is added, so that no seed overflows.
            juce::Random noise ((juce::int64) random.nextInt() + 977 * ch);
            auto room = initRoom (rate, ch);

            synthkit::SvfState band, highPass;
            auto phase = 0.0, held = 0.0;
            auto* out = sound.buffer.getWritePointer (ch);

            for (int j = 0; j < frames; ++j)
            {
                const auto t = j / rate;

                // Adding up the phase lets the pitch fall smoothly; computing it as frequency
                // times t would bend the sweep. The extra pitch fades with a time constant of 12
                // ms.
                phase += (1.0 + p.pitchDrop * std::exp (-t / 0.012)) * twoPi * p.toneHz / rate;
                // The second sine multiplies the swept phase, so it drops in pitch together with
                // the first.
                const auto tone = std::exp (-t / p.toneDecay) * (std::sin (phase) + 0.4 * std::sin (phase * p.partialRatio)) * p.toneLevel;

                // The same noise value drives the band filter, the raw share mixed in below and
                // the click, so a frame costs a single draw.
                const double u = synthkit::nextNoise (noise);
                synthkit::svfStep (band, u, p.noiseBandHz, p.noiseQ, rate);
                const auto w = band.band + 0.35 * u;
                synthkit::svfStep (highPass, w, p.noiseHighPassHz, 0.7, rate);

                auto x = std::exp (-t / p.noiseDecay) * highPass.high * p.noiseLevel + tone + std::exp (-t / 0.0015) * u * p.click;

                if (p.roomAmount > 0.0)
                {
                    auto wet = roomStep (room, x, p.roomFeedback, 0.65) * p.roomAmount;

                    // Only the room's output is faded; the dry hit and the room's own feedback
                    // carry on. With a gate of 0.22 s the tail collapses within a few multiples of
                    // 6 ms.
                    if (p.roomGate > 0.0 && t >= p.roomGate)
                        wet *= std::exp (-(t - p.roomGate) / 0.006);

                    x += wet;
                }

                // Comes after the room, so the tail is saturated along with the hit.
                if (p.drive > 0.0)
                    x = driveStage (x, p.drive);

                if (p.lofi > 0.0)
                {
                    // Frame 0 always meets this test, so held is set before it is first used.
                    if (j % period == 0)
                        held = quantise (x, 96.0);

                    x = held;
                }

                out[j] = (float) (x * synthkit::releaseFade (t, p.length, 0.02));
            }
        }
    }

    void renderClap (int kind, tvx::SampleData& sound, juce::Random& random)
    {
        if (! juce::isPositiveAndBelow (kind - firstClapKind, (int) std::size (clapTable)))
            return;

        const auto& p = clapTable[kind - firstClapKind];
        const auto rate = sound.sampleRate;
        const auto channels = p.stereo ? 2 : 1;
        const auto frames = synthkit::allocateSound (sound, p.length, channels);

        if (frames < 1)
            return;

        // At least one clapper, which also keeps the division below away from zero.
        const auto clappers = juce::jmax (p.clappers, 1);
        // Layers with unrelated noise add up by power, so three of them are scaled by about 0.58
        // each to stay near the loudness of one.
        const auto weight = 1.0 / std::sqrt ((double) clappers);
        const auto snapCutoff = juce::jmin (0.45 * rate, 2400.0);
        const auto period = lofiPeriod (p.lofi);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto room = initRoom (rate, ch);
            // The right channel spreads its bursts 12% wider, 12.3 ms instead of 11 ms, so the two
            // sides drift apart after the first burst.
            const auto spacing = ch == 1 ? p.spacing * 1.12 : p.spacing;
            auto* out = sound.buffer.getWritePointer (ch);

            for (int clapper = 0; clapper < clappers; ++clapper)
            {
                // Each clapper takes one seed from the shared generator. The sum is done in 64
                // bits because of the cast, so the added offsets cannot overflow.
                juce::Random noise (131 * ch + (juce::int64) random.nextInt() + 17 * clapper);

                // The first clapper sets the beat; the others come in a little late and detuned.
                auto offset = 0.0, pitch = 1.0;

                if (clapper > 0)
                {
                    // Both values come from the clapper's own generator before its noise starts: a
                    // delay of up to 18 ms and a band centre between 0.8 and 1.2 times the row's.
                    offset = noise.nextFloat() * 0.018;
                    pitch = 0.8 + 0.4 * noise.nextFloat();
                }

                // The moment of the last burst: four bursts 11 ms apart put it at 33 ms, plus the
                // clapper's delay.
                const auto tailStart = (p.bursts - 1) * spacing + offset;
                synthkit::SvfState band, snapBand;

                for (int j = 0; j < frames; ++j)
                {
                    const auto t = j / rate;

                    const double n = synthkit::nextNoise (noise);
                    synthkit::svfStep (band, n, pitch * p.bandHz, p.q, rate);

                    auto envelope = 0.0;

                    for (int i = 0; i < p.bursts; ++i)
                    {
                        const auto burstTime = offset + i * spacing;

                        // The maximum keeps overlapping bursts from piling up. With 11 ms spacing
                        // and a 6 ms decay, the first burst has fallen to about 0.16 when the
                        // second restarts the envelope at 1.
                        if (burstTime <= t)
                            envelope = juce::jmax (envelope, std::exp (-(t - burstTime) / p.burstDecay));
                    }

                    // The last burst starts at 1, above the tail level, so the tail only takes
                    // over once that burst has fallen below it.
                    if (t >= tailStart)
                        envelope = juce::jmax (envelope, p.tailLevel * std::exp (-(t - tailStart) / p.tailDecay));

                    auto value = band.band * 1.5 * envelope * weight;

                    if (p.snapLevel > 0.0)
                    {
                        // Runs from the first frame although it is heard only from tailStart on,
                        // so the filter is already ringing when the snap begins.
                        synthkit::svfStep (snapBand, n, snapCutoff, 2.5, rate);

                        if (t >= tailStart)
                            value += std::exp (-(t - tailStart) / 0.012) * p.snapLevel * snapBand.band * weight;
                    }

                    // Adds to what earlier clappers left, which relies on the buffer being silent
                    // at the start.
                    out[j] += (float) value;
                }
            }

            // This pass has to wait for all clappers: the room keeps state and must see each frame
            // once, and the tanh below must act on the sum, not on single layers.
            auto held = 0.0;

            for (int j = 0; j < frames; ++j)
            {
                const auto t = j / rate;
                double x = out[j];

                if (p.roomAmount > 0.0)
                    x += roomStep (room, x, p.roomFeedback, 0.7) * p.roomAmount;

                if (p.lofi > 0.0)
                {
                    // The tanh limits the signal to between -1 and 1 before it is rounded to steps
                    // of 1/64.
                    if (j % period == 0)
                        held = quantise (std::tanh (1.5 * x), 64.0);

                    x = held;
                }

                out[j] = (float) (x * synthkit::releaseFade (t, p.length, 0.02));
            }
        }
    }
}
