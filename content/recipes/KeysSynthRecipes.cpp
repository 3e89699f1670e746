/*
 * Renders pitched one-shot sounds, from stabs and plucks to pianos, organ and bells, straight into
 * a sample buffer. A recipe first sizes the sound with synthkit::allocateSound, then takes its
 * write pointers and fills each frame from the time t = i / rate. The piano, modal and synth-voice
 * recipes look up a row of constants by kind and return before allocating when there is none; the
 * others ignore kind. Recipes that use the shared random generator draw from it in a fixed order,
 * so adding or moving a draw changes every value taken after it.
 */
#include "content/SynthKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** 440 Hz moved by the given number of octaves. */
    double tone (double octaves)
    {
        // Zero gives 440 Hz, -2 gives 110 Hz, and -5.0 / 12.0, five semitones down, gives about
        // 329.63 Hz.
        return 440.0 * std::pow (2.0, octaves);
    }

    /** The table row a kind selects, or null when the kind lies outside the table (the
        recipe then writes nothing rather than reading past the end). */
    template <typename Row, std::size_t size>
    const Row* rowFor (const std::array<Row, size>& table, int kind, int firstKind)
    {
        // With a first kind of 30 and ten rows, kind 30 gives row 0 and kind 39 row 9; kind 29
        // gives -1 and kind 40 gives 10, and both end in null.
        const auto row = kind - firstKind;
        // The pointer refers into the table itself, so the table has to outlive the render; the
        // tables passed in here have static storage.
        return juce::isPositiveAndBelow (row, (int) size) ? &table[(std::size_t) row] : nullptr;
    }

    //==============================================================================
    /** One subtractive voice: oscillators through a swept low-pass and a decay envelope. */
    struct SynthVoiceParams
    {
        // At least one note is needed, because the renderer divides the mix by the square root of
        // the count.
        std::vector<double> notes; // Hz, one oscillator each
        int wave = 0;              // 0 band-limited saw, 1 band-limited square
        double detune = 0.0;       // semitones, split down on the left and up on the right
        // The cutoff glides exponentially from cutoffStart towards cutoffEnd. The start may be the
        // lower of the two, and the filter then opens instead of closing.
        double cutoffStart = 6000.0;
        double cutoffEnd = 400.0;
        // Time constant in seconds: after one cutoffTau about 37% of the distance to cutoffEnd is
        // left. It must not be zero, since the renderer divides by it.
        double cutoffTau = 0.1;
        double resonance = 0.9;
        double attack = 0.002;
        double decay = 0.4;
        // The level the decay settles on, as a fraction of the peak; 0 lets the voice die away
        // completely.
        double sustain = 0.0;
        double length = 0.6;
        // Zero skips the saturation stage altogether.
        double drive = 0.0;
        double pitchDepth = 0.0; // octaves at t = 0
        // Must stay above zero even in rows without a pitch sweep: at t = 0 a zero here would give
        // 0 / 0, and the NaN would spread through the pitch into the phases.
        double pitchTau = 0.05;
    };

    // The ten rows answer to kinds 30 to 39 by position alone, so a row inserted in the middle
    // would shift the sound of every kind after it.
    constexpr int firstSynthVoiceKind = 30;

    // The rows own vectors, so the table is built on the first call rather than at compile time;
    // later calls return the same object.
    const std::array<SynthVoiceParams, 10>& synthVoices()
    {
        static const std::array<SynthVoiceParams, 10> table { {
            // notes                                                          wave detune cutStart cutEnd cutTau res  attack decay sustain length drive pDepth pTau
            { { tone (0.0) }, 0, 0.08, 9000.0, 700.0, 0.05, 1.1, 0.002, 0.12, 0.0, 0.35, 0.0, 0.0, 0.05 },                                           // Pluck Thin
            { { tone (-5.0 / 12.0), tone (-5.0 / 12.0) * 1.003 }, 0, 0.15, 3500.0, 500.0, 0.12, 0.9, 0.002, 0.3, 0.0, 0.7, 0.0, 0.0, 0.05 },         // Pluck Soft
            { { tone (-2.0) }, 0, 0.0, 4000.0, 300.0, 0.08, 6.0, 0.002, 0.18, 0.0, 0.35, 2.0, 0.0, 0.05 },                                           // Acid Blip
            { { tone (-2.75), tone (-1.75) }, 0, 0.0, 2500.0, 200.0, 0.07, 1.4, 0.002, 0.25, 0.0, 0.5, 1.0, 0.0, 0.05 },                             // Bass Stab
            { { tone (-31.0 / 12.0) * 0.992, tone (-31.0 / 12.0) * 1.008 }, 0, 0.2, 1800.0, 600.0, 0.3, 0.9, 0.002, 0.6, 0.3, 0.9, 1.5, 0.0, 0.05 }, // Reese Hit
            { { tone (-1.0), tone (-0.75), tone (-5.0 / 12.0), tone (-2.0 / 12.0) },
              0,
              0.1,
              2400.0,
              350.0,
              0.06,
              1.2,
              0.002,
              0.35,
              0.0,
              0.8,
              0.0,
              0.0,
              0.05 },                                                                                                                                 // Dub Chord
            { { tone (-0.75), tone (-5.0 / 12.0), tone (-2.0 / 12.0) }, 0, 0.1, 1200.0, 3800.0, 0.08, 0.9, 0.02, 0.4, 0.4, 0.6, 0.0, 0.0, 0.05 },     // Brass Stab
            { { tone (-1.0), tone (-5.0 / 12.0), tone (0.0), tone (0.25) }, 0, 0.25, 5000.0, 2500.0, 0.4, 0.9, 0.04, 0.7, 0.3, 1.2, 0.0, 0.0, 0.05 }, // String Hit
            { { tone (0.25) }, 1, 0.0, 6000.0, 1200.0, 0.04, 0.9, 0.002, 0.09, 0.0, 0.25, 0.0, 0.0, 0.05 },                                           // Square Arp
            { { tone (-2.0), tone (-1.0) * 1.01, tone (-1.0) * 0.99 }, 0, 0.3, 3000.0, 900.0, 0.2, 0.9, 0.002, 0.5, 0.4, 0.9, 1.0, -0.5, 0.06 },      // Hoover Hit
        } };

        return table;
    }

    //==============================================================================
    struct PianoParams
    {
        // One entry makes a centred single note, several make a chord spread across the stereo
        // field in the order listed. An empty list would leave only the hammer noise.
        std::vector<int> notes; // MIDI
        double length;
        // Scales the partials above the first; the fundamental keeps its full weight.
        double overtoneLevel;
    };

    // Kinds 20 to 24 select the five rows in order.
    constexpr int firstPianoKind = 20;

    const std::array<PianoParams, 5>& pianos()
    {
        static const std::array<PianoParams, 5> table { {
            { { 60 }, 1.6, 0.8 },              // Piano C
            { { 48 }, 2.0, 0.7 },              // Piano Low C
            { { 57, 60, 64, 69 }, 1.8, 0.7 },  // Piano Chord Minor
            { { 53, 57, 60, 64 }, 1.8, 0.7 },  // Piano Chord Maj7
            { { 55, 57, 62, 67 }, 1.8, 0.75 }, // Piano Chord Sus2
        } };

        return table;
    }

    //==============================================================================
    struct ModalPartial
    {
        // The ratio multiplies the fundamental, the decay is a time constant in seconds and the
        // level is a linear gain.
        double ratio, decay, level; // a ratio of 0 marks an unused partial
    };

    struct ModalParams
    {
        double fundamental;
        double length;
        std::array<ModalPartial, 4> partials;
    };

    // Kinds 27 to 29 select the three rows in order.
    constexpr int firstModalKind = 27;

    constexpr std::array<ModalParams, 3> modalSounds { {
        { 523.25, 2.2, { { { 1.0, 1.6, 1.0 }, { 2.76, 0.9, 0.6 }, { 5.4, 0.5, 0.35 }, { 8.93, 0.25, 0.2 } } } },   // Bell
        { 329.63, 0.6, { { { 1.0, 0.35, 1.0 }, { 3.93, 0.08, 0.3 }, { 9.94, 0.03, 0.12 }, { 0.0, 0.0, 0.0 } } } }, // Marimba
        { 440.0, 1.2, { { { 1.0, 0.9, 1.0 }, { 5.4, 0.12, 0.35 }, { 9.2, 0.05, 0.15 }, { 0.0, 0.0, 0.0 } } } },    // Kalimba
    } };
}

//==============================================================================
void recipes::synthStab (int, tvx::SampleData& sound, juce::Random&)
{
    // MIDI notes 57, 60, 64 and 69: an A minor chord with the root doubled an octave up.
    static constexpr std::array<int, 4> chord { 57, 60, 64, 69 };

    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, 0.45, 2);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Neighbouring notes are pulled apart in opposite directions, mirrored between the
        // channels, so the chord beats and widens without a chorus.
        const auto spread = ch == 0 ? -0.002 : 0.002;
        // On the left, where spread is -0.002, the even entries come out 0.2% sharp and the odd
        // ones 0.2% flat; the right has it the other way round. The 220 Hz root becomes 220.44 Hz
        // on the left and 219.56 Hz on the right.
        std::array<double, chord.size()> frequencies {};
        std::array<double, chord.size()> phases {};

        for (std::size_t j = 0; j < chord.size(); ++j)
            frequencies[j] = synthkit::midiToHz (chord[j]) * (1.0 + spread * (j % 2 == 1 ? 1.0 : -1.0));

        auto* out = sound.buffer.getWritePointer (ch);
        double y = 0.0;

        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / rate;
            double sum = 0.0;

            for (std::size_t j = 0; j < chord.size(); ++j)
            {
                // The phase is in radians and is left unwrapped; over 0.45 s the highest note only
                // reaches about 1250, far too little to cost a double any audible precision.
                phases[j] += twoPi * frequencies[j] / rate;
                sum += synthkit::additiveSaw (phases[j], frequencies[j], rate);
            }

            // Falls from 6300 Hz at the start to about 2507 Hz after 80 ms, then on towards 300
            // Hz.
            const auto cutoff = 300.0 + 6000.0 * std::exp (-t / 0.08);
            // The exponential keeps the coefficient between 0 and 1 for any positive cutoff, so
            // the one-pole filter stays stable while it sweeps. At 6300 Hz and a 44.1 kHz rate a
            // is about 0.41, and y moves 59% of the way to the input each sample.
            const auto a = std::exp (-twoPi * cutoff / rate);
            y += (1.0 - a) * (sum - y);

            out[i] = (float) (synthkit::attackFade (t, 0.002) * 0.25 * y * std::exp (-4.0 * t));
        }
    }
}

void recipes::synthPluck (int, tvx::SampleData& sound, juce::Random&)
{
    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, 0.6, 1);
    // Three semitones above 440 Hz, about 523.25 Hz.
    const auto f0 = 440.0 * std::pow (2.0, 0.25);
    auto* out = sound.buffer.getWritePointer (0);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        double sum = 0.0;

        // Higher partials start weaker and die sooner: the first decays at 6.2 per second, the
        // 24th at 56.8, so the tone darkens as it rings. The top partial lies near 12558 Hz; a
        // higher pitch or partial count has to keep that product below half the sample rate.
        for (int partial = 1; partial <= 24; ++partial)
            sum += std::sin (twoPi * f0 * partial * t) / partial * std::exp (-t * (4.0 + 2.2 * partial));

        out[i] = (float) (synthkit::attackFade (t, 0.001) * 0.6 * sum);
    }
}

void recipes::supersaw (int, tvx::SampleData& sound, juce::Random& random)
{
    // Semitones, placed symmetrically around zero so that the stack stays centred on 440 Hz; the
    // outermost saws run at about 437.2 and 442.8 Hz.
    static constexpr std::array<double, 7> detunes { -0.11, -0.07, -0.03, 0.0, 0.03, 0.07, 0.11 };

    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, 0.7, 2);

    std::array<double, detunes.size()> frequencies {};
    std::array<double, detunes.size()> phases {};

    for (std::size_t k = 0; k < detunes.size(); ++k)
    {
        frequencies[k] = 440.0 * std::pow (2.0, detunes[k] / 12.0);
        // Random start phases keep the seven saws from lining up in one large peak on the first
        // sample.
        phases[k] = random.nextDouble() * twoPi;
    }

    auto* left = sound.buffer.getWritePointer (0);
    auto* right = sound.buffer.getWritePointer (1);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        double leftSum = 0.0, rightSum = 0.0;

        // The saws fan out across the stereo field from the flattest (left) to the sharpest.
        for (std::size_t k = 0; k < detunes.size(); ++k)
        {
            phases[k] += twoPi * frequencies[k] / rate;
            const auto cycles = phases[k] / twoPi;
            // The fractional part of the cycle count gives a ramp falling from 1 to -1: a quarter
            // of the way through a cycle the saw is at 0.5.
            const auto saw = 1.0 - 2.0 * (cycles - std::floor (cycles));
            // The divisor is the number of saws minus one and has to follow the size of detunes.
            // Saw 0 then sounds only on the left, saw 3 equally on both sides and saw 6 only on
            // the right.
            const auto position = (double) k / 6.0;
            rightSum += saw * position;
            leftSum += saw * (1.0 - position);
        }

        const auto envelope = std::exp (-t / 0.3) * synthkit::attackFade (t, 0.004);
        left[i] = (float) (envelope * 0.12 * leftSum);
        right[i] = (float) (envelope * 0.12 * rightSum);
    }

    // A second pass smooths the finished mix in place, which works because the filter needs only
    // the current sample and its own state y. The coefficient is fixed per sample, so the corner
    // frequency moves with the sample rate.
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* data = sound.buffer.getWritePointer (ch);
        double y = 0.0;

        for (int i = 0; i < frames; ++i)
        {
            y += 0.35 * (data[i] - y);
            data[i] = (float) y;
        }
    }
}

void recipes::renderPiano (int kind, tvx::SampleData& sound, juce::Random& random)
{
    const auto* params = rowFor (pianos(), kind, firstPianoKind);

    if (params == nullptr)
        return;

    static constexpr int maxPartials = 16;

    // A chord has up to 64 partials over 1.8 s, too many for a sine and an exponential each per
    // sample: each partial's sine is advanced by a rotation instead and recomputed exactly
    // every anchorInterval samples (so the rounding cannot build up), and the partials share
    // their decay factors, which depend only on the time constant.
    static constexpr int anchorInterval = 256;

    struct Partial
    {
        double frequency, weight, phase, leftGain, rightGain;
        std::size_t decay;       // index into the shared decay factors
        double stepCos, stepSin; // the rotation of one sample
        double cosine = 0.0, sine = 0.0;
    };

    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, params->length, 2);
    const auto numNotes = (int) params->notes.size();

    // Every start phase is drawn here, note by note and partial by partial, before the
    // hammer noise takes its values sample by sample.
    std::vector<Partial> partials;
    std::vector<double> decayTaus;
    // An upper bound: the loop below may stop short of maxPartials for a note when the rate is
    // low.
    partials.reserve ((std::size_t) (numNotes * maxPartials));

    for (int i = 0; i < numNotes; ++i)
    {
        const auto note = params->notes[(std::size_t) i];
        const auto f0 = synthkit::midiToHz (note);
        // A lone note sits in the middle, which also avoids dividing by zero. Four notes get -0.5,
        // -0.17, 0.17 and 0.5, so the first has a left gain of 0.70 and a right gain of 0.40.
        const auto pan = numNotes == 1 ? 0.0 : (double) i / (numNotes - 1) - 0.5;
        const auto baseDecay = note >= 48 ? 1.4 : 2.2;

        for (int k = 1; k <= maxPartials; ++k)
        {
            // Stiff strings stretch their overtones slightly sharp.
            const auto frequency = k * f0 * std::sqrt (1.0 + 0.0004 * k * k);

            // Frequencies rise with k, so once one is too high the rest are too. Leaving here also
            // skips their phase draws, so at a low rate the values drawn afterwards differ.
            if (frequency > 0.45 * rate)
                break;

            // The sine term moves each weight by up to 30% either way, which makes the overtone
            // levels uneven instead of a smooth slope.
            const auto weight = std::pow ((double) k, -1.15) * (k == 1 ? 1.0 : params->overtoneLevel)
                                * (1.0 + 0.3 * std::sin (1.7 * k));
            // With a base of 1.4 s the first partial gets about 0.97 s and the sixteenth about
            // 0.17 s.
            const auto tau = baseDecay / (1.0 + 0.45 * k);
            const auto phase = random.nextDouble() * 6.283;

            // Exact comparison works because equal k and base decay repeat the same calculation.
            // When nothing matches, the index equals the size, which is just where the new value
            // is appended. A four-note chord thus needs 16 decay factors instead of 64.
            auto decay = (std::size_t) (std::find (decayTaus.begin(), decayTaus.end(), tau) - decayTaus.begin());

            if (decay == decayTaus.size())
                decayTaus.push_back (tau);

            const auto step = twoPi * frequency / rate;
            // The values must follow the member order of Partial. cosine and sine keep their zeros
            // until frame 0, which is an anchor frame and sets them before they are read.
            partials.push_back ({ frequency, weight, phase, 0.55 - 0.3 * pan, 0.55 + 0.3 * pan,
                                  decay, std::cos (step), std::sin (step) });
        }
    }

    auto* left = sound.buffer.getWritePointer (0);
    auto* right = sound.buffer.getWritePointer (1);
    synthkit::SvfState hammerFilter;
    // Keeps the filter below half the sample rate; the limit only takes over at rates under 2000
    // Hz.
    const auto hammerCutoff = juce::jmin (0.45 * rate, 900.0);
    std::vector<double> decays (decayTaus.size());

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;

        for (std::size_t d = 0; d < decays.size(); ++d)
            decays[d] = std::exp (-t / decayTaus[d]);

        double leftSum = 0.0, rightSum = 0.0;

        for (auto& partial : partials)
        {
            if (i % anchorInterval == 0)
            {
                const auto angle = twoPi * partial.frequency * t + partial.phase;
                partial.cosine = std::cos (angle);
                partial.sine = std::sin (angle);
            }

            // Read before the rotation below, while sine still belongs to the current frame.
            const auto value = partial.sine * partial.weight * decays[partial.decay];
            leftSum += partial.leftGain * value;
            rightSum += partial.rightGain * value;

            // The old cosine is kept because both lines of the rotation need it; using the updated
            // one for the sine would distort the rotation.
            const auto cosine = partial.cosine;
            partial.cosine = cosine * partial.stepCos - partial.sine * partial.stepSin;
            partial.sine = partial.sine * partial.stepCos + cosine * partial.stepSin;
        }

        // One noise value per frame feeds both channels, so the hammer stays in the centre while
        // the notes are panned.
        synthkit::svfStep (hammerFilter, synthkit::nextNoise (random), hammerCutoff, 0.7, rate);
        const auto hammer = std::exp (-t / 0.01) * hammerFilter.low * 0.25;
        const auto gain = synthkit::attackFade (t, 0.002) * synthkit::releaseFade (t, params->length, 0.08);

        left[i] = (float) ((leftSum + hammer) * gain);
        right[i] = (float) ((rightSum + hammer) * gain);
    }
}

void recipes::ePiano (int, tvx::SampleData& sound, juce::Random&)
{
    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, 1.4, 2);
    const auto f0 = 440.0 * std::pow (2.0, -0.75);
    auto* left = sound.buffer.getWritePointer (0);
    auto* right = sound.buffer.getWritePointer (1);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        const auto theta = twoPi * f0 * t;
        // A short metallic strike at 14 times the fundamental, about 3663 Hz, gone within a few
        // multiples of 20 ms.
        const auto tine = 0.25 * std::sin (14.0 * theta) * std::exp (-t / 0.02);
        // Phase modulation of the note by itself: the depth starts at 1.8 and decays, so the tone
        // begins bright and settles into a plain sine.
        const auto body = std::sin (theta + 1.8 * std::exp (-4.0 * t) * std::sin (theta)) * std::exp (-t / 0.7);
        const auto v = 0.5 * (tine + body);
        const auto pan = 1.0 + 0.15 * std::sin (twoPi * 4.5 * t); // the stereo tremolo of a suitcase electric piano
        const auto attack = synthkit::attackFade (t, 0.002);

        // The two gains add up to 2 at every moment; as one side rises to 1.15 the other falls to
        // 0.85, and the sound moves without its summed level changing.
        left[i] = (float) (attack * v * (2.0 - pan));
        right[i] = (float) (attack * v * pan);
    }
}

void recipes::organ (int, tvx::SampleData& sound, juce::Random& random)
{
    static constexpr std::array<double, 5> ratios { 0.5, 1.0, 2.0, 3.0, 4.0 };
    // Paired with ratios by index, so both arrays must keep the same size. The levels add up to
    // 3.0, which the 0.3 gain below turns into a peak of at most 0.9 before the click.
    static constexpr std::array<double, 5> levels { 0.6, 1.0, 0.7, 0.4, 0.3 };
    static constexpr double length = 0.6;

    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, length, 1);
    const auto f0 = 261.63;
    auto* out = sound.buffer.getWritePointer (0);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        double sum = 0.0;

        for (std::size_t p = 0; p < ratios.size(); ++p)
            sum += levels[p] * std::sin (twoPi * ratios[p] * f0 * t);

        // Added outside the envelope, whose 4 ms attack would otherwise swallow most of a click
        // that decays in 2 ms.
        const auto click = 0.2 * synthkit::nextNoise (random) * std::exp (-t / 0.002);
        const auto envelope = synthkit::releaseFade (t, length, 0.1) * synthkit::attackFade (t, 0.004)
                              * (0.65 * std::exp (-t / 0.15) + 0.35);

        out[i] = (float) (envelope * 0.3 * sum + click);
    }
}

void recipes::modal (int kind, tvx::SampleData& sound, juce::Random&)
{
    const auto* params = rowFor (modalSounds, kind, firstModalKind);

    if (params == nullptr)
        return;

    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, params->length, 1);
    const auto f0 = params->fundamental;
    auto* out = sound.buffer.getWritePointer (0);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        double sum = 0.0;

        // Skipping a zero ratio also avoids its zero decay, which would give 0 / 0 at t = 0 and
        // turn the sum into NaN. The second test drops partials too high for the rate: at 8000 Hz
        // the limit is 3600 Hz, so the bell loses its partial near 4673 Hz and keeps the one near
        // 2826 Hz.
        for (const auto& partial : params->partials)
            if (partial.ratio > 0.0 && partial.ratio * f0 < 0.45 * rate)
                sum += std::exp (-t / partial.decay) * std::sin (twoPi * f0 * partial.ratio * t) * partial.level;

        out[i] = (float) (synthkit::attackFade (t, 0.001) * 0.5 * sum);
    }
}

void recipes::renderSynthVoice (int kind, tvx::SampleData& sound, juce::Random& random)
{
    const auto* params = rowFor (synthVoices(), kind, firstSynthVoiceKind);

    if (params == nullptr)
        return;

    const auto& p = *params;
    const auto rate = sound.sampleRate;
    const auto frames = synthkit::allocateSound (sound, p.length, 2);
    const auto numOscillators = p.notes.size();
    // Phases count in cycles from 0 to 1, not in radians as in the stab and the supersaw.
    std::vector<double> phases (numOscillators);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Each channel draws its own start phases, left before right, so the two sides differ even
        // in rows without detune.
        for (auto& phase : phases)
            phase = random.nextDouble();

        // Each side takes half the detune: 0.3 semitones give factors of about 0.9914 on the left
        // and 1.0087 on the right.
        const auto tuning = std::pow (2.0, (ch == 0 ? -0.5 : 0.5) * p.detune / 12.0);
        synthkit::SvfState filter;
        auto* out = sound.buffer.getWritePointer (ch);

        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / rate;
            // The depth is in octaves and fades to zero: a depth of -0.5 starts the voice at 0.71
            // times its pitch and lets it rise to the written note.
            const auto pitch = std::pow (2.0, p.pitchDepth * std::exp (-t / p.pitchTau));
            double sum = 0.0;

            for (std::size_t o = 0; o < numOscillators; ++o)
            {
                const auto dt = tuning * p.notes[o] * pitch / rate;
                auto& phase = phases[o];
                phase += dt;

                // One subtraction is enough as long as an oscillator moves less than a full cycle
                // per sample.
                if (phase >= 1.0)
                    phase -= 1.0;

                sum += p.wave == 1 ? synthkit::polyBlepSquare (phase, dt)
                                   : synthkit::polyBlepSaw (phase, dt);
            }

            // Dividing by the root of the count keeps the loudness of unrelated oscillators
            // roughly level: four of them are halved rather than quartered.
            sum /= std::sqrt ((double) numOscillators);

            const auto cutoff = p.cutoffEnd + (p.cutoffStart - p.cutoffEnd) * std::exp (-t / p.cutoffTau);
            synthkit::svfStep (filter, sum, cutoff, p.resonance, rate);
            auto v = filter.low;

            // With a drive of 2 this is tanh (3v) / 2: quiet signals gain a factor of 1.5, loud
            // ones flatten out at 0.5.
            if (p.drive > 0.0)
                v = std::tanh ((p.drive + 1.0) * v) / (0.5 * p.drive + 1.0);

            // With a sustain of 0.3 and a decay of 0.6 s the first factor starts at 1, is about
            // 0.56 after 0.6 s and approaches 0.3.
            const auto envelope = (std::exp (-t / p.decay) * (1.0 - p.sustain) + p.sustain)
                                  * synthkit::attackFade (t, p.attack)
                                  * synthkit::releaseFade (t, p.length, 0.05);

            out[i] = (float) (v * 0.4 * envelope);
        }
    }
}
