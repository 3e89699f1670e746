#include "content/SynthKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;

    tvx::SampleData render (recipes::Recipe recipe, int kind)
    {
        tvx::SampleData sound;
        sound.sampleRate = rate;
        juce::Random random (kind + 1000);
        recipe (kind, sound, random);
        return sound;
    }

    double noteHz (int midiNote)
    {
        return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
    }

    int toIndex (double seconds)
    {
        return (int) std::lround (seconds * rate);
    }

    /** Magnitude of one frequency in a Hann-windowed stretch of channel 0. */
    double magnitudeAt (const tvx::SampleData& sound, double start, double duration, double frequency)
    {
        const auto* data = sound.getChannel (0);
        const auto first = toIndex (start);
        const auto count = juce::jmin (toIndex (duration), sound.getNumFrames() - first);
        double re = 0.0, im = 0.0;

        for (int i = 0; i < count; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (count - 1));
            const auto angle = juce::MathConstants<double>::twoPi * frequency * i / rate;
            re += window * data[first + i] * std::cos (angle);
            im += window * data[first + i] * std::sin (angle);
        }

        return std::hypot (re, im);
    }

    /** The fundamental of a stretch of channel 0, from the strongest normalised
        autocorrelation between the lags of the highest and the lowest frequency allowed. */
    double estimateFrequency (const tvx::SampleData& sound, double start, double end, double lowest, double highest)
    {
        const auto* data = sound.getChannel (0);
        const auto first = toIndex (start);
        const auto last = juce::jmin (toIndex (end), sound.getNumFrames());
        const auto minLag = (int) std::floor (rate / highest);
        const auto maxLag = (int) std::ceil (rate / lowest);

        auto correlation = [&] (int lag) {
            double cross = 0.0, a = 0.0, b = 0.0;

            for (int i = first; i + lag < last; ++i)
            {
                cross += (double) data[i] * data[i + lag];
                a += (double) data[i] * data[i];
                b += (double) data[i + lag] * data[i + lag];
            }

            return a > 0.0 && b > 0.0 ? cross / std::sqrt (a * b) : 0.0;
        };

        std::vector<double> r ((std::size_t) (maxLag + 2));

        for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
            r[(std::size_t) lag] = correlation (lag);

        auto best = minLag;

        for (int lag = minLag; lag <= maxLag; ++lag)
            if (r[(std::size_t) lag] > r[(std::size_t) best])
                best = lag;

        // A parabola through the peak and its neighbours places it between whole samples.
        const auto left = r[(std::size_t) best - 1], centre = r[(std::size_t) best], right = r[(std::size_t) best + 1];
        const auto denominator = left - 2.0 * centre + right;
        const auto shift = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
        return rate / (best + shift);
    }
}

//==============================================================================
// Every note a pitched sound is named after must sound, and the semitones between its notes
// (and the one below the lowest, where no overtone can fall) must stay quiet. A sound reading
// the wrong table row or a misspelt chord fails here.
TEST (KeysVoxRecipesTests, ChordsAndNotesSoundAtTheirPitches)
{
    struct Case
    {
        const char* name;
        recipes::Recipe recipe;
        int kind;
        std::vector<int> notes; // MIDI, ascending
        double start, duration;
    };

    const std::vector<Case> cases {
        { "Synth Stab", recipes::synthStab, 12, { 57, 60, 64, 69 }, 0.02, 0.3 },
        { "Synth Pluck", recipes::synthPluck, 13, { 72 }, 0.0, 0.3 },
        { "Supersaw Hit", recipes::supersaw, 14, { 69 }, 0.02, 0.4 },
        { "Piano C", recipes::renderPiano, 20, { 60 }, 0.02, 0.5 },
        { "Piano Low C", recipes::renderPiano, 21, { 48 }, 0.02, 0.6 },
        { "Piano Chord Minor", recipes::renderPiano, 22, { 57, 60, 64, 69 }, 0.02, 0.5 },
        { "Piano Chord Maj7", recipes::renderPiano, 23, { 53, 57, 60, 64 }, 0.02, 0.5 },
        { "Piano Chord Sus2", recipes::renderPiano, 24, { 55, 57, 62, 67 }, 0.02, 0.5 },
        { "E-Piano", recipes::ePiano, 25, { 60 }, 0.05, 0.5 },
        { "Organ Stab", recipes::organ, 26, { 48, 60, 72 }, 0.02, 0.4 },
        { "Bell", recipes::modal, 27, { 72 }, 0.02, 0.5 },
        { "Marimba", recipes::modal, 28, { 64 }, 0.0, 0.4 },
        { "Kalimba", recipes::modal, 29, { 69 }, 0.0, 0.5 },
        { "Pluck Thin", recipes::renderSynthVoice, 30, { 69 }, 0.0, 0.3 },
        { "Pluck Soft", recipes::renderSynthVoice, 31, { 64 }, 0.0, 0.5 },
        { "Acid Blip", recipes::renderSynthVoice, 32, { 45 }, 0.0, 0.35 },
        { "Bass Stab", recipes::renderSynthVoice, 33, { 36, 48 }, 0.0, 0.5 },
        { "Reese Hit", recipes::renderSynthVoice, 34, { 38 }, 0.05, 0.8 },
        { "Dub Chord", recipes::renderSynthVoice, 35, { 57, 60, 64, 67 }, 0.0, 0.5 },
        { "Brass Stab", recipes::renderSynthVoice, 36, { 60, 64, 67 }, 0.05, 0.5 },
        { "String Hit", recipes::renderSynthVoice, 37, { 57, 64, 69, 72 }, 0.1, 0.8 },
        { "Square Arp", recipes::renderSynthVoice, 38, { 72 }, 0.0, 0.25 },
        { "Hoover Hit", recipes::renderSynthVoice, 39, { 45, 57 }, 0.3, 0.55 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sound = render (c.recipe, c.kind);

        std::vector<int> absent { c.notes.front() - 1 };

        for (auto note = c.notes.front() + 1; note < c.notes.back(); ++note)
            if (std::find (c.notes.begin(), c.notes.end(), note) == c.notes.end())
                absent.push_back (note);

        auto quietest = std::numeric_limits<double>::max();
        auto loudestAbsent = 0.0;

        for (auto note : c.notes)
            quietest = juce::jmin (quietest, magnitudeAt (sound, c.start, c.duration, noteHz (note)));

        for (auto note : absent)
            loudestAbsent = juce::jmax (loudestAbsent, magnitudeAt (sound, c.start, c.duration, noteHz (note)));

        EXPECT_GT (quietest, 4.0 * loudestAbsent);
    }
}

// The sung sounds glide, scoop and bend: their fundamental over a stretch of time, against
// the pitch their recipe gives for that stretch.
TEST (KeysVoxRecipesTests, VoicesAndPitchEnvelopesFollowTheirPitch)
{
    struct Case
    {
        const char* name;
        recipes::Recipe recipe;
        int kind;
        double start, end;
        double expected, tolerance; // Hz, relative
    };

    const std::vector<Case> cases {
        { "Vox Ah", recipes::sungVowel, 15, 0.2, 0.5, 220.0, 0.015 },
        { "Vox Hey, falling from 240 Hz", recipes::sungVowel, 17, 0.3, 0.4, 229.5, 0.015 },
        { "Vox Ee", recipes::renderVowel, 40, 0.2, 0.5, 230.0, 0.015 },
        { "Vox Oh-Ah", recipes::renderVowel, 43, 0.5, 0.7, 207.0, 0.015 },
        { "Vox Hum", recipes::renderVowel, 44, 0.2, 0.5, 175.0, 0.015 },
        { "Vox Oh Low, halfway down its glide", recipes::renderVox, 95, 0.4, 0.6, 127.2, 0.03 },
        // Scooped up from about 0.7 semitones below its 220 Hz start, then gliding to 260 Hz.
        { "Vox Yeah Up, scoop", recipes::renderVox, 94, 0.005, 0.035, 212.7, 0.012 },
        { "Vox Yeah Up, late", recipes::renderVox, 94, 0.5, 0.6, 251.4, 0.025 },
        // Half an octave low at the start, settling with a 0.06 s time constant.
        { "Hoover Hit, pitch envelope", recipes::renderSynthVoice, 39, 0.01, 0.04, 87.5, 0.05 },
        { "Hoover Hit, settled", recipes::renderSynthVoice, 39, 0.4, 0.6, 110.0, 0.02 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sound = render (c.recipe, c.kind);
        const auto measured = estimateFrequency (sound, c.start, c.end, c.expected / 1.4, c.expected * 1.4);
        EXPECT_NEAR (measured, c.expected, c.expected * c.tolerance);
    }
}

TEST (KeysVoxRecipesTests, ChoppedVoiceIsSilentInTheClosedPartOfEachSlot)
{
    // "Vox Uh Chop": one voice, 0.6 s in four 0.15 s slots, each open for its first 0.105 s.
    const auto sound = render (recipes::renderVox, 97);
    ASSERT_EQ (sound.getNumChannels(), 1);
    const auto* data = sound.getChannel (0);

    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto slotStart = 0.15 * slot;
        auto openPeak = 0.0f;

        for (auto i = toIndex (slotStart + 0.01); i < toIndex (slotStart + 0.09); ++i)
            openPeak = juce::jmax (openPeak, std::abs (data[i]));

        EXPECT_GT (openPeak, 0.01f);

        for (auto i = toIndex (slotStart + 0.105) + 2; i < toIndex (slotStart + 0.15) - 2; ++i)
            ASSERT_EQ (data[i], 0.0f) << "sample " << i;
    }
}

TEST (KeysVoxRecipesTests, NasalOnsetGlidesIntoItsVowelWithoutAStep)
{
    // "Vox Na": the "n" lasts 60 ms at half level. Handing over to the vowel in one sample
    // stepped by about half the signal; the glide keeps every step near the vowel's own.
    const auto sound = render (recipes::renderVox, 100);
    const auto* data = sound.getChannel (0);

    const auto largestStep = [data] (double from, double to) {
        float largest = 0.0f;

        for (auto i = toIndex (from); i < toIndex (to); ++i)
            largest = juce::jmax (largest, std::abs (data[i + 1] - data[i]));

        return largest;
    };

    EXPECT_LT (largestStep (0.05, 0.09), 1.5f * largestStep (0.1, 0.2));
}

TEST (KeysVoxRecipesTests, VoxKeyFrequencyIsTheGeometricMeanOfTheGlide)
{
    EXPECT_NEAR (recipes::voxKeyFrequency (93), std::sqrt (300.0 * 270.0), 1.0e-9); // 284.6 Hz, "C#"
    EXPECT_NEAR (recipes::voxKeyFrequency (94), std::sqrt (220.0 * 260.0), 1.0e-9); // "A#"
    EXPECT_NEAR (recipes::voxKeyFrequency (103), 196.0, 1.0e-9);
    EXPECT_NEAR (recipes::voxKeyFrequency (105), std::sqrt (300.0 * 290.0), 1.0e-9);

    // "Vox Breath" and every kind outside the sung rows have no key.
    for (auto kind : { 106, 92, 107, 0, -1 })
        EXPECT_EQ (recipes::voxKeyFrequency (kind), 0.0) << kind;
}
