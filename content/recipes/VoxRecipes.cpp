/*
 * Renders sung syllables into a sample buffer, one sample at a time. A kind number picks a row of
 * constants from one of three tables. Each sample then advances a glottal phase, shapes a pulse
 * from it, mixes in noise, runs the sum through parallel formant resonators and applies an
 * envelope. The two simpler renderers write mono straight to the buffer and leave the sound alone
 * for a kind outside their table. The third sums detuned voices on a bus first and falls back to
 * its last row, and the key lookup reads that same table, so pitch edits there reach both.
 */
#include "content/SynthKit.h"

#include <array>
#include <cmath>
#include <vector>

// Sung syllables from a source-filter model: a decaying glottal pulse train with breath
// noise, through formant resonators that can morph from one vowel to another.

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Formant resonators follow their (moving) centres only this often, which keeps the voices
    // cheap; their states persist across the updates.
    constexpr int coefficientInterval = 32;

    using Formants = std::array<double, 3>; // F1, F2, F3 in Hz

    namespace vowel
    {
        constexpr Formants ah { 800.0, 1150.0, 2900.0 };
        constexpr Formants oh { 450.0, 800.0, 2830.0 };
        constexpr Formants eh { 530.0, 1840.0, 2480.0 };
        constexpr Formants ee { 270.0, 2290.0, 3010.0 };
        constexpr Formants uh { 640.0, 1190.0, 2390.0 };
        constexpr Formants yi { 280.0, 2250.0, 2950.0 };
        constexpr Formants ya { 760.0, 1300.0, 2600.0 };
        constexpr Formants mm { 250.0, 1100.0, 2300.0 };
        constexpr Formants hei { 480.0, 1720.0, 2520.0 };
        constexpr Formants oo { 325.0, 700.0, 2530.0 };
        constexpr Formants ae { 660.0, 1700.0, 2400.0 };
        constexpr Formants heyEnd { 300.0, 2250.0, 3000.0 };
    }

    // Hz, matched by index to F1 to F3 in sungVowel and renderVowel; renderVox has its own set of
    // four.
    constexpr Formants vowelBandwidths { 90.0, 110.0, 160.0 };

    // A nasal onset ("n") lasts 60 ms, then glides into the vowel.
    constexpr double nasalOnsetEnd = 0.06;
    // Seconds. Added to nasalOnsetEnd, it puts the end of the nasal treatment at 80 ms.
    constexpr double nasalReleaseTime = 0.02;

    /** The glottal phase in cycles, wrapped into 0..1. */
    void advanceGlottalPhase (double& phase, double increment)
    {
        // One subtraction is enough to wrap as long as the increment stays below 1, that is, while
        // the pitch is below the sample rate.
        phase += increment;

        if (phase >= 1.0)
            phase -= 1.0;
    }

    //==============================================================================
    struct SungVowel
    {
        Formants formants;
        // Seconds, as are the other lengths and morph times in these tables.
        double length;
        bool hey; // glides towards "ee" with a falling pitch and an aspirated onset
    };

    // The kind of row 0, so kinds 15 to 17 belong to this table. Row order is part of the mapping:
    // moving a row changes which sound a kind gives.
    constexpr int firstSungVowelKind = 15;

    constexpr std::array<SungVowel, 3> sungVowels { {
        { vowel::ah, 0.75, false }, // Vox Ah
        { vowel::oh, 0.75, false }, // Vox Oh
        { vowel::eh, 0.5, true },   // Vox Hey
    } };

    //==============================================================================
    struct VowelParams
    {
        // The vowel moves from a to b, starting at morphStart and taking morphTime. Where a equals
        // b the two times have no effect.
        Formants a, b;
        double morphStart, morphTime;
        double pitch;
        double length;
        // Gain of the differenced noise added to the pulse; 0 leaves the pulse alone.
        double breath;
    };

    // Five rows from here cover kinds 40 to 44.
    constexpr int firstVowelKind = 40;

    constexpr std::array<VowelParams, 5> vowels { {
        { vowel::ee, vowel::ee, 0.0, 0.1, 230.0, 0.7, 0.03 },    // Vox Ee
        { vowel::uh, vowel::uh, 0.0, 0.1, 196.0, 0.7, 0.03 },    // Vox Uh
        { vowel::yi, vowel::ya, 0.05, 0.18, 220.0, 0.55, 0.04 }, // Vox Yeah
        { vowel::oh, vowel::ah, 0.2, 0.25, 207.0, 0.9, 0.03 },   // Vox Oh-Ah
        { vowel::mm, vowel::mm, 0.0, 0.1, 175.0, 0.8, 0.0 },     // Vox Hum
    } };

    //==============================================================================
    struct VoxParams
    {
        Formants formantsA, formantsB;
        double morphStart, morphTime;
        double length;
        double pitchStart, pitchEnd; // Hz, glided over the voice's length
        // The dip fades exponentially with a time constant of 50 ms.
        double scoop;                // semitones below the pitch at the start
        double vibrato;              // semitones
        double breath;
        int onset; // 0 none, 1 aspirated, 2 nasal
        // Two or more voices also make the sound stereo.
        int voices;
        // The number of equal slots the voice is cut into; 0 leaves it whole.
        int chops;
        // Seconds; renderVox raises anything shorter to 4 ms.
        double attack;
    };

    // Rows 0 to 13 are kinds 93 to 106.
    constexpr int firstVoxKind = 93;

    constexpr std::array<VoxParams, 14> voxRows { {
        // A           B            mStart mTime length pStart pEnd   scoop vib   breath onset voices chops attack
        { vowel::hei, vowel::ee, 0.15, 0.15, 0.55, 300.0, 270.0, 2.0, 0.3, 0.25, 1, 3, 0, 0.01 }, // Vox Hey Shout
        { vowel::ee, vowel::ah, 0.04, 0.2, 0.7, 220.0, 260.0, 1.0, 0.3, 0.12, 0, 1, 0, 0.02 },    // Vox Yeah Up
        { vowel::oh, vowel::oh, 0.0, 0.1, 0.9, 130.0, 125.0, 1.5, 0.4, 0.1, 0, 1, 0, 0.03 },      // Vox Oh Low
        { vowel::ah, vowel::ah, 0.0, 0.1, 0.8, 440.0, 440.0, 1.0, 0.5, 0.1, 0, 2, 0, 0.02 },      // Vox Ah High
        { vowel::uh, vowel::uh, 0.0, 0.1, 0.6, 200.0, 200.0, 0.5, 0.0, 0.1, 0, 1, 4, 0.004 },     // Vox Uh Chop
        { vowel::oo, vowel::oh, 0.05, 0.25, 0.8, 330.0, 400.0, 3.0, 0.3, 0.15, 0, 2, 0, 0.02 },   // Vox Woo
        { vowel::ae, vowel::ee, 0.2, 0.2, 0.55, 280.0, 270.0, 1.0, 0.2, 0.12, 0, 1, 0, 0.01 },    // Vox Ay
        { vowel::ah, vowel::ah, 0.0, 0.1, 0.45, 250.0, 245.0, 0.5, 0.0, 0.08, 2, 1, 0, 0.01 },    // Vox Na
        { vowel::oo, vowel::oo, 0.0, 0.1, 0.5, 240.0, 230.0, 1.0, 0.2, 0.2, 1, 1, 0, 0.01 },      // Vox Hoo
        { vowel::ee, vowel::ee, 0.0, 0.1, 0.3, 350.0, 350.0, 0.3, 0.0, 0.08, 0, 2, 0, 0.004 },    // Vox Ee Stab
        { vowel::oh, vowel::oh, 0.0, 0.1, 1.4, 196.0, 196.0, 0.5, 0.25, 0.1, 0, 6, 0, 0.12 },     // Vox Oh Choir
        { vowel::ah, vowel::ah, 0.0, 0.1, 1.4, 220.0, 220.0, 0.5, 0.25, 0.1, 0, 6, 0, 0.12 },     // Vox Ah Choir
        { vowel::hei, vowel::ee, 0.06, 0.08, 0.5, 300.0, 290.0, 1.5, 0.0, 0.2, 1, 2, 6, 0.004 },  // Vox Hey Chop
        { vowel::ah, vowel::uh, 0.0, 0.4, 0.6, 150.0, 140.0, 0.0, 0.0, 3.0, 1, 1, 0, 0.08 },      // Vox Breath
    } };

    // Taken from the table size, so the breath row has to stay last: a row appended after it would
    // become the fallback and lose its key.
    constexpr int breathRow = (int) voxRows.size() - 1;
    constexpr int pitchedVoxRows = breathRow; // the breath row has no key

    /** The row of a row number; every number past the pitched rows (and any negative one)
        gives the breath row. */
    const VoxParams& voxParams (int row)
    {
        return voxRows[(std::size_t) (juce::isPositiveAndBelow (row, breathRow) ? row : breathRow)];
    }

    double clamp01 (double x)
    {
        return juce::jlimit (0.0, 1.0, x);
    }

    template <typename Row, std::size_t size>
    const Row* rowFor (const std::array<Row, size>& table, int kind, int firstKind)
    {
        // Kind 14 against a first kind of 15 gives row -1 and therefore null, while kind 17 gives
        // row 2, the last of three.
        const auto row = kind - firstKind;
        return juce::isPositiveAndBelow (row, (int) size) ? &table[(std::size_t) row] : nullptr;
    }
}

//==============================================================================
void recipes::sungVowel (int kind, tvx::SampleData& sound, juce::Random& random)
{
    const auto* params = rowFor (sungVowels, kind, firstSungVowelKind);

    // Leaves before the allocation, so an unknown kind does not touch the sound.
    if (params == nullptr)
        return;

    // Must not be zero, because both the time and the phase step are divided by it.
    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, params->length, 1);
    auto* out = sound.buffer.getWritePointer (0);

    // Declared outside the loop because the filters ring from one sample into the next.
    std::array<synthkit::Resonator, 3> formants;
    double phase = 0.0, previousNoise = 0.0;

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;

        // True at sample 0 as well, so the coefficients are set before the first resonator step.
        if (i % coefficientInterval == 0)
        {
            // Stays 0 until 0.12 s and reaches 1 at 0.37 s. At 0.245 s it is 0.5, which puts F1 of
            // the "hey" row at 530 + (300 - 530) x 0.5 = 415 Hz.
            const auto h = params->hey ? clamp01 (4.0 * (t - 0.12)) : 0.0;

            for (std::size_t k = 0; k < formants.size(); ++k)
            {
                const auto centre = params->formants[k] + (vowel::heyEnd[k] - params->formants[k]) * h;
                synthkit::resonatorCoefficients (formants[k], centre, vowelBandwidths[k], rate);
            }
        }

        // Drops by 30 Hz per second, so the 0.5 s "hey" row ends near 225 Hz.
        const auto pitch = params->hey ? 240.0 - 30.0 * t : 220.0;
        // A depth of 1.2 % at 5.5 Hz, faded in over the first 0.2 s so that the note starts
        // steady.
        const auto vibrato = 1.0 + 0.012 * juce::jmin (1.0, t / 0.2) * std::sin (twoPi * 5.5 * t);
        advanceGlottalPhase (phase, pitch * vibrato / rate);

        // The exponential averages about 1/12 over a cycle, so subtracting 0.08 takes out nearly
        // all of the constant offset.
        const auto pulse = std::exp (-12.0 * phase) - 0.08;
        // Drawn on every sample, even after the onset, so previousNoise is the value of the sample
        // just before.
        const double noise = synthkit::nextNoise (random);
        auto source = pulse;

        if (params->hey && t < 0.07)
        {
            // Crossfade from breath to voice: at 35 ms a is 0.5, giving 0.3 of the noise
            // difference plus half the pulse. Taking the difference of neighbouring noise samples
            // thins out the low frequencies, which makes it hiss.
            const auto a = t / 0.07;
            source = (1.0 - a) * 0.6 * (noise - previousNoise) + a * pulse;
        }

        previousNoise = noise;

        // The resonators work in parallel on the same source, and the higher formants are weighted
        // down.
        const auto mix = synthkit::resonatorStep (formants[0], source)
                         + 0.6 * synthkit::resonatorStep (formants[1], source)
                         + 0.25 * synthkit::resonatorStep (formants[2], source);

        // The fades scale the filter output and not the source, so they also silence the ringing
        // of the resonators.
        out[i] = (float) (mix * synthkit::releaseFade (t, params->length, 0.12) * synthkit::attackFade (t, 0.03) * 4.0);
    }
}

void recipes::renderVowel (int kind, tvx::SampleData& sound, juce::Random& random)
{
    const auto* params = rowFor (vowels, kind, firstVowelKind);

    // As in sungVowel, an unknown kind leaves the sound as it was.
    if (params == nullptr)
        return;

    const auto& p = *params;
    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, p.length, 1);
    auto* out = sound.buffer.getWritePointer (0);

    std::array<synthkit::Resonator, 3> formants;
    double phase = 0.0, previousNoise = 0.0;

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;

        if (i % coefficientInterval == 0)
        {
            // The lower bound on the morph time prevents a division by zero. For Vox Yeah at 0.14
            // s, (0.14 - 0.05) / 0.18 = 0.5, so F1 is halfway between 280 and 760, at 520 Hz.
            const auto g = clamp01 ((t - p.morphStart) / juce::jmax (p.morphTime, 0.001));

            for (std::size_t k = 0; k < formants.size(); ++k)
                synthkit::resonatorCoefficients (formants[k], p.a[k] + (p.b[k] - p.a[k]) * g, vowelBandwidths[k], rate);
        }

        const auto vibrato = 1.0 + 0.012 * juce::jmin (1.0, 4.0 * t) * std::sin (twoPi * 5.3 * t);
        advanceGlottalPhase (phase, p.pitch * vibrato / rate);

        const double noise = synthkit::nextNoise (random);
        // Unlike the "hey" onset, the breath here lasts for the whole sound.
        const auto source = std::exp (-12.0 * phase) - 0.08 + (noise - previousNoise) * p.breath;
        previousNoise = noise;

        const auto mix = synthkit::resonatorStep (formants[0], source)
                         + 0.6 * synthkit::resonatorStep (formants[1], source)
                         + 0.25 * synthkit::resonatorStep (formants[2], source);

        out[i] = (float) (mix * 4.0 * synthkit::releaseFade (t, p.length, 0.12) * synthkit::attackFade (t, 0.03));
    }
}

void recipes::renderVox (int kind, tvx::SampleData& sound, juce::Random& random)
{
    // Hz; the fourth belongs to the extra resonator near 3500 Hz.
    static constexpr std::array<double, 4> bandwidths { 80.0, 100.0, 150.0, 250.0 };

    // Needs no null check: a kind outside the table renders the breath row.
    const auto& p = voxParams (kind - firstVoxKind);
    const auto rate = sound.sampleRate;
    const auto stereo = p.voices >= 2;
    const auto numChannels = stereo ? 2 : 1;
    const auto frames = synthkit::allocateSound (sound, p.length, numChannels);
    const auto numVoices = juce::jmax (p.voices, 1);
    // Detuned voices add up roughly in power, so dividing by the square root keeps the loudness
    // similar. Six voices get about 1.22 each, a single one gets 3.
    const auto voiceGain = 3.0 / std::sqrt ((double) numVoices);

    // The voices are summed in double precision and written out once at the end.
    std::vector<std::vector<double>> mixBus ((std::size_t) numChannels, std::vector<double> ((std::size_t) juce::jmax (frames, 0)));

    for (int v = 0; v < numVoices; ++v)
    {
        // Each voice has its own generator, seeded by one draw from the shared one, so however
        // many numbers a voice uses, the seeds of later voices stay the same. Widening to 64 bits
        // before the addition rules out an int overflow.
        juce::Random voiceRandom ((juce::int64) random.nextInt() + 71 * v);

        double detune = 0.0, delay = 0.0, pan = 0.5, formantScale = 1.0;

        // Voice 0 stays centred, in tune and undelayed. The others get up to 0.18 semitones of
        // detune either way, up to 25 ms of delay, a random pan and formants scaled by 0.96 to
        // 1.04. The order of the draws matters, as swapping them changes the sound for a given
        // seed.
        if (v > 0)
        {
            detune = (2.0 * voiceRandom.nextFloat() - 1.0) * 0.18;
            delay = voiceRandom.nextFloat() * 0.025;
            pan = stereo ? (double) voiceRandom.nextFloat() : 0.5;
            formantScale = 1.0 + (voiceRandom.nextFloat() - 0.5) * 0.08;
        }

        // A random starting point keeps the vibratos of several voices from moving in step.
        double vibratoPhase = voiceRandom.nextFloat(); // cycles
        // Equal-power panning: the squares of the two gains add up to 1 at every position.
        const auto angle = pan * juce::MathConstants<double>::halfPi;
        const auto leftGain = std::cos (angle);
        const auto rightGain = std::sin (angle);
        // A late voice is shortened by its delay, so the voices end together.
        const auto voiceLength = p.length - delay;

        double jitter = 0.0, phase = 0.0, previousNoise = 0.0;
        std::array<synthkit::Resonator, 4> formants;

        for (int i = 0; i < frames; ++i)
        {
            // The voice's own time, negative until its delay has passed; until then it adds
            // nothing and draws no random numbers.
            const auto T = i / rate - delay;

            if (T < 0.0)
                continue;

            // The nasal onset hands over to the vowel over 20 ms: its halved level and its
            // formants switching in one sample at 60 ms would click in every hit of the sound.
            const auto nasal = p.onset == 2 && T < nasalOnsetEnd + nasalReleaseTime;
            // 0 up to 60 ms, 0.5 at 70 ms and 1 from 80 ms.
            const auto vowelShare = clamp01 ((T - nasalOnsetEnd) / nasalReleaseTime);

            if (i % coefficientInterval == 0)
            {
                const auto w = clamp01 ((T - p.morphStart) / juce::jmax (p.morphTime, 0.001));
                // Smoothstep, which starts and ends the morph with zero slope: w = 0.25 gives
                // 0.156, w = 0.5 gives 0.5.
                const auto s = w * w * (3.0 - 2.0 * w);
                std::array<double, 4> centres {};

                for (std::size_t k = 0; k < 3; ++k)
                    centres[k] = (p.formantsA[k] + (p.formantsB[k] - p.formantsA[k]) * s) * formantScale;

                // The fourth formant does not morph; it varies only with the voice's scale.
                centres[3] = 3500.0 * formantScale;

                if (nasal)
                {
                    // F2 climbs from 1100 to 1900 Hz in 60 ms and is held there while the vowel
                    // takes over. For Vox Na at 70 ms, F1 is 250 + 550 x 0.5 = 525 Hz and F2 is
                    // 1900 - 750 x 0.5 = 1525 Hz. The upper two formants are left alone.
                    const auto f2 = 1100.0 + 800.0 * std::min (T, nasalOnsetEnd) / nasalOnsetEnd;
                    centres[0] = 250.0 + (centres[0] - 250.0) * vowelShare;
                    centres[1] = f2 + (centres[1] - f2) * vowelShare;
                }

                for (std::size_t k = 0; k < formants.size(); ++k)
                    synthkit::resonatorCoefficients (formants[k], centres[k], bandwidths[k], rate);
            }

            vibratoPhase += 5.3 / rate;
            // In semitones: detune, minus the fading scoop, plus vibrato that reaches full depth
            // after 0.25 s. Vox Woo starts 3 semitones low, near 277.5 Hz for a pitch of 330, and
            // is still about 1.1 low after 50 ms.
            const auto offset = detune - std::exp (-T / 0.05) * p.scoop
                                + juce::jmin (1.0, 4.0 * T) * std::sin (twoPi * vibratoPhase) * p.vibrato;

            // Heavily smoothed noise that makes the pitch drift slightly. It moves a thousandth of
            // the way to a target within 0.01 of zero, so it cannot leave plus or minus 1 %.
            jitter += ((voiceRandom.nextFloat() - 0.5) * 0.02 - jitter) * 0.001;

            // The glide is linear in Hz; the semitone offset is then applied as a ratio.
            const auto glide = clamp01 (T / juce::jmax (voiceLength, 0.01));
            const auto pitch = (p.pitchStart + (p.pitchEnd - p.pitchStart) * glide)
                               * std::pow (2.0, offset / 12.0) * (1.0 + jitter);
            advanceGlottalPhase (phase, pitch / rate);

            const auto pulse = std::exp (-10.0 * phase) - 0.1;
            const auto noise = 2.0 * voiceRandom.nextFloat() - 1.0;
            const auto breathNoise = 0.5 * (noise - previousNoise);
            previousNoise = noise;

            auto source = breathNoise * p.breath + pulse;

            // For its first 80 ms an aspirated onset replaces the source computed above, and
            // p.breath plays no part in it. At 40 ms it is 0.6 of the breath noise plus half the
            // pulse.
            if (p.onset == 1 && T < 0.08)
            {
                const auto a = T / 0.08;
                source = (1.0 - a) * 1.2 * breathNoise + a * pulse;
            }

            auto mix = synthkit::resonatorStep (formants[0], source)
                       + 0.7 * synthkit::resonatorStep (formants[1], source)
                       + 0.35 * synthkit::resonatorStep (formants[2], source)
                       + 0.12 * synthkit::resonatorStep (formants[3], source);

            // Uses the same share as the formants, so level and timbre reach the vowel together.
            if (nasal)
                mix *= 0.5 + 0.5 * vowelShare;

            const auto remaining = voiceLength - T;
            // Linear rise over the attack and linear fall over the last 100 ms: with 50 ms
            // remaining the factor is 0.5. Past the end it is held at 0.
            auto envelope = juce::jmin (1.0, T / juce::jmax (p.attack, 0.004))
                            * (remaining >= 0.1 ? 1.0 : juce::jmax (0.0, remaining / 0.1));

            if (p.chops > 0)
            {
                // Each slot is open for its first 70 %, with short ramps so the cuts do not click.
                const auto slot = voiceLength / p.chops;
                const auto position = std::fmod (T, slot);
                const auto open = 0.7 * slot;
                envelope = position > open ? 0.0
                                           : envelope * juce::jmin (1.0, (open - position) / 0.006, position / 0.004);
            }

            const auto value = juce::jmax (envelope, 0.0) * mix * voiceGain;

            if (stereo)
            {
                // The 1.41 makes up for the pan law: a centred voice has a gain of 0.707 per side,
                // so it arrives at about full level in both.
                mixBus[0][(std::size_t) i] += leftGain * value * 1.41;
                mixBus[1][(std::size_t) i] += rightGain * value * 1.41;
            }
            else
            {
                mixBus[0][(std::size_t) i] += value;
            }
        }
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = sound.buffer.getWritePointer (ch);

        for (int i = 0; i < frames; ++i)
            out[i] = (float) mixBus[(std::size_t) ch][(std::size_t) i];
    }
}

double recipes::voxKeyFrequency (int kind)
{
    const auto row = kind - firstVoxKind;

    // 0 stands for "no key" and covers the breath row as well as kinds outside the table.
    if (! juce::isPositiveAndBelow (row, pitchedVoxRows))
        return 0.0;

    const auto& p = voxParams (row);
    // The geometric mean is the midpoint of the glide in semitones: 300 and 270 Hz give about
    // 284.6 Hz. Scoop and vibrato are not counted.
    return std::sqrt (p.pitchStart * p.pitchEnd);
}
