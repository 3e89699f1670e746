/*
 * Checks the built-in sounds at three stages: their catalogue texts, the raw output of their
 * recipes, and the prepared result that is trimmed, levelled and faded. The case table drives the
 * broad test over the whole catalogue, while later tests pick single kinds by number and look at
 * their fades, random generators and exact samples. Tests that measure a recipe's own shape go
 * through renderBuiltinSoundRaw, because preparation changes gain and length and would hide what
 * the recipe wrote. A few call a recipe directly with a generator of their own, to see what it
 * draws. The helpers compare buffers and measure peak and loudness; the tests share only
 * constants.
 */
#include "content/BuiltinSounds.h"
#include "content/SynthKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
    // The frame counts in the table and the reference samples further down hold for this rate
    // only, so changing it means working them all out again.
    constexpr double rate = 48000.0;

    /** What the catalogue says about a sound, and what its recipe writes at 48 kHz before
        preparation trims it. */
    struct SoundCase
    {
        // Serves both as the index into builtinSounds and as the number handed to the render
        // functions, so renumbering a sound changes both lookups.
        int kind;
        const char* category;
        const char* name;
        // Joined to the name after a space to form the display name; when empty, the name stands
        // alone.
        const char* key;
        // Length in sample frames, not seconds: 12000 frames are 0.25 s at 48 kHz. The raw render
        // must match it exactly, while the prepared sound may be shorter but not longer.
        int frames;
        int channels;
    };

    constexpr SoundCase soundCases[] {
        { 0, "Snares", "Snare Tight", "", 12000, 1 },
        { 1, "Snares", "Snare Fat", "", 19200, 1 },
        { 2, "Snares", "Snare Noise", "", 15360, 1 },
        { 3, "Claps", "Clap Classic", "", 14400, 1 },
        { 4, "Claps", "Clap Wide", "", 21600, 2 },
        { 5, "Drums", "Rim Click", "", 4320, 1 },
        { 6, "Drums", "Hat Closed", "", 3840, 2 },
        { 7, "Drums", "Hat Open", "", 24000, 2 },
        { 8, "Drums", "Shaker", "", 7680, 2 },
        { 9, "Drums", "Perc Wood", "", 5760, 1 },
        { 10, "Drums", "Tom Low", "", 16800, 1 },
        { 11, "Drums", "Kick Punch", "", 24000, 1 },
        { 12, "Synth", "Synth Stab", "Am", 21600, 2 },
        { 13, "Synth", "Synth Pluck", "C", 28800, 1 },
        { 14, "Synth", "Supersaw Hit", "A", 33600, 2 },
        { 15, "Vox", "Vox Ah", "A", 36000, 1 },
        { 16, "Vox", "Vox Oh", "A", 36000, 1 },
        { 17, "Vox", "Vox Hey", "A", 24000, 1 },
        { 18, "FX", "Noise Sweep", "", 57600, 2 },
        { 19, "FX", "Zap", "", 9600, 1 },
        { 20, "Keys", "Piano C", "C", 76800, 2 },
        { 21, "Keys", "Piano Low C", "C", 96000, 2 },
        { 22, "Keys", "Piano Chord Minor", "Am", 86400, 2 },
        { 23, "Keys", "Piano Chord Maj7", "Fmaj7", 86400, 2 },
        { 24, "Keys", "Piano Chord Sus2", "Gsus2", 86400, 2 },
        { 25, "Keys", "E-Piano", "C", 67200, 2 },
        { 26, "Keys", "Organ Stab", "C", 28800, 1 },
        { 27, "Keys", "Bell", "C", 105600, 1 },
        { 28, "Keys", "Marimba", "E", 28800, 1 },
        { 29, "Keys", "Kalimba", "A", 57600, 1 },
        { 30, "Synth", "Pluck Thin", "A", 16800, 2 },
        { 31, "Synth", "Pluck Soft", "E", 33600, 2 },
        { 32, "Synth", "Acid Blip", "A", 16800, 2 },
        { 33, "Synth", "Bass Stab", "C", 24000, 2 },
        { 34, "Synth", "Reese Hit", "D", 43200, 2 },
        { 35, "Synth", "Dub Chord", "Am7", 38400, 2 },
        { 36, "Synth", "Brass Stab", "C", 28800, 2 },
        { 37, "Synth", "String Hit", "Am", 57600, 2 },
        { 38, "Synth", "Square Arp", "C", 12000, 2 },
        { 39, "Synth", "Hoover Hit", "A", 43200, 2 },
        { 40, "Vox", "Vox Ee", "A#", 33600, 1 },
        { 41, "Vox", "Vox Uh", "G", 33600, 1 },
        { 42, "Vox", "Vox Yeah", "A", 26400, 1 },
        { 43, "Vox", "Vox Oh-Ah", "G#", 43200, 1 },
        { 44, "Vox", "Vox Hum", "F", 38400, 1 },
        { 45, "Drums", "Conga High", "", 16800, 1 },
        { 46, "Drums", "Conga Low", "", 16800, 1 },
        { 47, "Drums", "Bongo", "", 16800, 1 },
        { 48, "Drums", "Cowbell", "", 16800, 1 },
        { 49, "Drums", "Tambourine", "", 14400, 2 },
        { 50, "Drums", "Finger Snap", "", 5760, 1 },
        { 51, "Claps", "Clap Tight", "", 9600, 1 },
        { 52, "Snares", "Snare Rimshot", "", 10560, 1 },
        { 53, "Drums", "Hat Crisp", "", 3360, 2 },
        { 54, "Drums", "Ride", "", 67200, 2 },
        { 55, "Drums", "Kick Tech", "", 21600, 1 },
        { 56, "Drums", "Kick Deep", "", 38400, 1 },
        { 57, "Drums", "Crash Short", "", 52800, 2 },
        { 58, "FX", "Laser", "", 12000, 1 },
        { 59, "FX", "Impact Boom", "", 86400, 2 },
        { 60, "FX", "Riser Short", "", 48000, 2 },
        { 61, "FX", "Downlifter", "", 57600, 2 },
        { 62, "FX", "Noise Hit", "", 16800, 2 },
        { 63, "FX", "Glitch Blip", "", 3840, 1 },
        { 64, "FX", "Vinyl Tick", "", 2400, 1 },
        { 65, "Snares", "Snare Crack", "", 13440, 1 },
        { 66, "Snares", "Snare Room", "", 43200, 2 },
        { 67, "Snares", "Snare Dusty", "", 16800, 1 },
        { 68, "Snares", "Snare Trap", "", 14400, 1 },
        { 69, "Snares", "Snare 909", "", 18240, 1 },
        { 70, "Snares", "Snare 808", "", 15360, 1 },
        { 71, "Snares", "Snare Piccolo", "", 10560, 1 },
        { 72, "Snares", "Snare Brush", "", 21600, 2 },
        { 73, "Snares", "Snare Big Verb", "", 67200, 2 },
        { 74, "Snares", "Snare Lofi", "", 14400, 1 },
        { 75, "Snares", "Snare Tech", "", 12000, 1 },
        { 76, "Snares", "Snare House", "", 19200, 2 },
        { 77, "Snares", "Snare Pop", "", 14400, 1 },
        { 78, "Snares", "Snare Thin", "", 9600, 1 },
        { 79, "Snares", "Snare Gated", "", 28800, 2 },
        { 80, "Snares", "Snare Rim Layer", "", 14400, 1 },
        { 81, "Claps", "Clap Big", "", 28800, 2 },
        { 82, "Claps", "Clap Room", "", 43200, 2 },
        { 83, "Claps", "Clap Dry", "", 9600, 1 },
        { 84, "Claps", "Clap 909", "", 19200, 1 },
        { 85, "Claps", "Clap 808", "", 21600, 1 },
        { 86, "Claps", "Clap Layered", "", 24000, 2 },
        { 87, "Claps", "Clap Snap", "", 14400, 1 },
        { 88, "Claps", "Clap Lofi", "", 16800, 1 },
        { 89, "Claps", "Clap Wide Verb", "", 62400, 2 },
        { 90, "Claps", "Clap Short", "", 6720, 1 },
        { 91, "Claps", "Clap Group", "", 33600, 2 },
        { 92, "Claps", "Clap Trap", "", 16800, 2 },
        { 93, "Vox", "Vox Hey Shout", "C#", 26400, 2 },
        { 94, "Vox", "Vox Yeah Up", "A#", 33600, 1 },
        { 95, "Vox", "Vox Oh Low", "C", 43200, 1 },
        { 96, "Vox", "Vox Ah High", "A", 38400, 2 },
        { 97, "Vox", "Vox Uh Chop", "G", 28800, 1 },
        { 98, "Vox", "Vox Woo", "F#", 38400, 2 },
        { 99, "Vox", "Vox Ay", "C#", 26400, 1 },
        { 100, "Vox", "Vox Na", "B", 21600, 1 },
        { 101, "Vox", "Vox Hoo", "A#", 24000, 1 },
        { 102, "Vox", "Vox Ee Stab", "F", 14400, 2 },
        { 103, "Vox", "Vox Oh Choir", "G", 67200, 2 },
        { 104, "Vox", "Vox Ah Choir", "A", 67200, 2 },
        { 105, "Vox", "Vox Hey Chop", "D", 24000, 2 },
        { 106, "Vox", "Vox Breath", "", 28800, 1 },
    };

    // Adding a sound to the catalogue without a row here stops the build. Only the number of rows
    // is compared, so keep exactly one row per kind.
    static_assert (std::size (soundCases) == numBuiltinSounds);

    // One NaN or infinity in any channel is enough to fail. An empty buffer passes, so callers
    // check the size separately.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;

        return true;
    }

    // Compares the bits of the samples rather than their values, so even 0.0 against -0.0 counts
    // as a difference. The shapes are compared first because memcmp takes its length from the
    // first buffer and would read past the end of a shorter second one.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    // Takes the largest absolute sample over the channels without summing them, so a stereo sound
    // does not measure higher than its louder side. A buffer with no channels gives 0.
    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        auto peak = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

        return peak;
    }

    /** The loudness that preparation levels: rms over the first 0.3 s, averaged in power over channels. */
    double openingRms (const tvx::SampleData& sound)
    {
        // The sound needs at least one channel, since the last step divides by the channel count.
        const auto& buffer = sound.buffer;
        // At 48 kHz the window is 14400 frames. Shorter sounds, such as one of 3840 frames, are
        // measured over their whole length instead of reading past the end.
        const auto window = juce::jmin (static_cast<int> (sound.sampleRate * 0.3), buffer.getNumSamples());
        auto sumOfChannelPowers = 0.0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto sum = 0.0;

            for (int i = 0; i < window; ++i)
                sum += juce::square (static_cast<double> (buffer.getSample (ch, i)));

            sumOfChannelPowers += window > 0 ? sum / window : 0.0;
        }

        // Averaging powers rather than rms values matters when the channels differ: channel rms
        // values of 0.2 and 0 give sqrt (0.04 / 2), about 0.141, not 0.1. Equal channels give the
        // same result as one channel alone.
        return std::sqrt (sumOfChannelPowers / buffer.getNumChannels());
    }

    // Builds the expected text independently of builtinDisplayName: "Synth Stab" with key "Am"
    // becomes "Synth Stab Am", and a sound without a key gets no trailing space.
    juce::String expectedDisplayName (const SoundCase& sound)
    {
        return juce::String (sound.key).isEmpty() ? juce::String (sound.name)
                                                  : juce::String (sound.name) + " " + sound.key;
    }

    // Only for buffers with at least two channels: channel 1 is read without a check. The
    // comparison is bitwise, as in identical.
    bool channelsIdentical (const juce::AudioBuffer<float>& buffer)
    {
        return std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1),
                            sizeof (float) * (size_t) buffer.getNumSamples())
               == 0;
    }
}

// Walks the whole table, first checking the texts, then the untouched recipe output, then two
// prepared renders of the same kind. The raw length and channel count come from the table and also
// bound the prepared sound.
TEST (BuiltinSounds, everySoundMatchesItsCatalogueEntryAndRecipe)
{
    // Both limits are linear amplitudes. The tolerance is absolute, so a levelled sound may have
    // an rms between about 0.1575 and 0.1595.
    static constexpr double loudnessTarget = 0.15849, peakCeiling = 0.4, tolerance = 1.0e-3;

    for (const auto& expected : soundCases)
    {
        // Puts the kind and name into each failure message, since the same assertions run for all
        // the sounds.
        SCOPED_TRACE (juce::String (expected.kind) + " " + expected.name);
        const auto kind = expected.kind;

        // Reading the catalogue at index kind also proves the order of its entries: two swapped
        // entries would fail here even though both still exist.
        EXPECT_STREQ (builtinSounds[(size_t) kind].category, expected.category);
        EXPECT_STREQ (builtinSounds[(size_t) kind].name, expected.name);
        EXPECT_EQ (builtinKey (kind), expected.key);
        EXPECT_EQ (builtinDisplayName (kind), expectedDisplayName (expected));

        const auto raw = renderBuiltinSoundRaw (kind, rate);
        // A fatal check, because the lines below dereference the pointer. It leaves the whole
        // test, so kinds after a failing one are not examined in that run.
        ASSERT_NE (raw, nullptr);
        EXPECT_EQ (raw->getNumFrames(), expected.frames);
        EXPECT_EQ (raw->getNumChannels(), expected.channels);
        EXPECT_TRUE (allFinite (raw->buffer));

        // Rendering twice shows that a sound depends on its kind and rate alone. A generator that
        // kept its state between calls would make the second buffer differ.
        const auto first = renderBuiltinSound (kind, rate);
        const auto second = renderBuiltinSound (kind, rate);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        // Compares the pointers, not the contents: each call must hand out a separate object,
        // while the next checks demand equal samples and an equal period.
        EXPECT_NE (first, second);
        EXPECT_TRUE (identical (first->buffer, second->buffer));
        EXPECT_EQ (first->period, second->period);
        EXPECT_TRUE (allFinite (first->buffer));

        EXPECT_EQ (first->name, expectedDisplayName (expected));
        EXPECT_EQ (first->sampleRate, rate);
        EXPECT_EQ (first->getNumChannels(), expected.channels);
        // An upper bound only, because preparation may cut frames but must not add any.
        EXPECT_LE (first->getNumFrames(), expected.frames);
        EXPECT_GT (first->period, 0.0);

        // Preparation levels to the loudness target unless the peak ceiling is reached first.
        const auto rms = openingRms (*first);
        const auto peak = static_cast<double> (peakOf (first->buffer));
        EXPECT_LE (rms, loudnessTarget + tolerance);
        EXPECT_LE (peak, peakCeiling + tolerance);
        // At least one limit must actually be met, otherwise a sound that is simply too quiet
        // would pass the two upper bounds above. An rms of 0.10 with a peak of 0.40 passes as held
        // by the ceiling; an rms of 0.10 with a peak of 0.20 fails.
        EXPECT_TRUE (std::abs (rms - loudnessTarget) < tolerance || std::abs (peak - peakCeiling) < tolerance)
            << "rms " << rms << ", peak " << peak;
    }
}

TEST (BuiltinSounds, everySoundEndsInSilence)
{
    // A voice that plays a sound to its end must not tick: the last millisecond of each lies
    // at least 40 dB below its peak, also for the recipes that stop while still sounding.
    for (int kind = 0; kind < numBuiltinSounds; ++kind)
    {
        const auto sound = renderBuiltinSound (kind, rate);
        const int frames = sound->getNumFrames();
        // 48 frames at this rate. The window is counted back from the end, so a prepared sound
        // must be at least that long.
        const int last = (int) (0.001 * rate);
        float peak = 0.0f, end = 0.0f;

        for (int c = 0; c < sound->getNumChannels(); ++c)
        {
            peak = std::max (peak, sound->buffer.getMagnitude (c, 0, frames));
            end = std::max (end, sound->buffer.getMagnitude (c, frames - last, last));
        }

        // A factor of 0.01 is 40 dB, so a sound peaking at 0.4 may end no higher than 0.004. The
        // bound is relative to each sound's own peak, and complete silence would meet it too; the
        // loudness check in the test above rules that out.
        EXPECT_LE (end, 0.01f * peak) << kind << " " << builtinDisplayName (kind);
    }

    // The "Kalimba" recipe stops 14 dB below its peak; the frame fades that end.
    const auto raw = renderBuiltinSoundRaw (29, rate);
    const int frames = raw->getNumFrames();
    // Proves that the loop above exercises the fade: the raw ending stays above a tenth of the
    // peak, ten times the limit that the prepared sound has to meet. 14 dB below the peak is a
    // factor of about 0.2. Should the recipe ever decay fully by itself, this line fails and
    // another sound has to take its place.
    EXPECT_GT (raw->buffer.getMagnitude (0, frames - 48, 48), 0.1f * raw->buffer.getMagnitude (0, 0, frames));
}

TEST (BuiltinSounds, unknownNumbersAndRatesGiveNothing)
{
    // -1 and numBuiltinSounds are the nearest numbers outside the valid range on either side. The
    // smallest int is the extreme case, which has no positive counterpart and so would survive a
    // negation.
    for (const auto kind : { -1, numBuiltinSounds, std::numeric_limits<int>::min() })
    {
        EXPECT_EQ (renderBuiltinSound (kind, rate), nullptr);
        EXPECT_EQ (renderBuiltinSoundRaw (kind, rate), nullptr);
        EXPECT_TRUE (builtinDisplayName (kind).isEmpty());
        EXPECT_TRUE (builtinKey (kind).isEmpty());
    }

    // NaN compares false with everything, so a plain test for rate <= 0 would let it through, and
    // infinity counts as positive. Kind 0 is valid, which leaves the rate as the only reason for
    // the null result.
    for (const auto badRate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (renderBuiltinSound (0, badRate), nullptr);
}

TEST (BuiltinSounds, displayNamesAndNoteNames)
{
    // The position in this list is the kind, so the samples below come from the start, the middle
    // and the very end, both with and without a key.
    const auto names = builtinSoundNames();
    ASSERT_EQ (names.size(), numBuiltinSounds);
    EXPECT_EQ (names[0], "Snare Tight");
    EXPECT_EQ (names[12], "Synth Stab Am");
    EXPECT_EQ (names[35], "Dub Chord Am7");
    EXPECT_EQ (names[106], "Vox Breath");

    // Counting semitones from A at 440 Hz as MIDI note 69, 130 Hz lies at about 47.89 and rounds
    // to 48, a C, where truncation would give 47, a B. 6 Hz lies at about -5.36 and rounds to -5;
    // the remainder by 12 has to wrap to 7, a G, because % in C++ would leave it negative.
    struct NoteCase
    {
        double frequency;
        const char* name;
    };

    // 130 Hz and 230 Hz lie past the half-way point to the next note, so truncation would misname
    // them; 6 Hz lies below MIDI note 0.
    for (const auto& note : { NoteCase { 440.0, "A" }, NoteCase { 261.63, "C" }, NoteCase { 130.0, "C" },
                              NoteCase { 230.0, "A#" }, NoteCase { 207.0, "G#" }, NoteCase { 27.5, "A" },
                              NoteCase { 30.87, "B" }, NoteCase { 16.35, "C" }, NoteCase { 4186.0, "C" },
                              NoteCase { 6.0, "G" } })
        EXPECT_EQ (noteNameOf (note.frequency), note.name) << note.frequency;

    // None of these has a usable logarithm, so they must give an empty text rather than an
    // arbitrary note.
    for (const auto nonsense : { 0.0, -440.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_TRUE (noteNameOf (nonsense).isEmpty());
}

TEST (BuiltinSounds, effectsUseTheirOwnGeneratorsOrNone)
{
    // These draw nothing from the sound's generator: the first two are pure tones, the rest
    // seed one generator per channel.
    for (const auto kind : { 19, 58, 18, 60, 61, 62, 63 })
    {
        SCOPED_TRACE (kind);
        tvx::SampleData sound;
        // Set before the recipe runs, because the sound is the only argument that carries a rate.
        // The buffer starts empty and the recipe has to size it.
        sound.sampleRate = rate;
        juce::Random random (kind + 1000);

        // Calls the recipes directly, since the render functions do not expose the generator they
        // pass in. Kinds 60 and 61 share the sweep recipe and reach it through the default branch;
        // the kind argument tells them apart.
        switch (kind)
        {
            case 18: recipes::noiseSweep (kind, sound, random); break;
            case 19: recipes::zap (kind, sound, random); break;
            case 58: recipes::laser (kind, sound, random); break;
            case 62: recipes::noiseHit (kind, sound, random); break;
            case 63: recipes::glitchBlip (kind, sound, random); break;
            default: recipes::sweep (kind, sound, random); break;
        }

        // Each draw from juce::Random moves its seed on, so a seed equal to that of a fresh
        // generator shows that nothing was drawn.
        EXPECT_EQ (random.getSeed(), juce::Random (kind + 1000).getSeed());
        // Without this, a recipe that wrote nothing would also leave the seed untouched and pass.
        EXPECT_GT (peakOf (sound.buffer), 0.01f);
    }

    // These four are stereo with a separately seeded generator per channel, so equal channels
    // would mean that both got the same seed. Kind 63 is missing because it is mono.
    for (const auto kind : { 18, 60, 61, 62 })
        EXPECT_FALSE (channelsIdentical (renderBuiltinSoundRaw (kind, rate)->buffer)) << kind;

    // The opposite case: kind 59 writes two channels with exactly the same samples.
    EXPECT_TRUE (channelsIdentical (renderBuiltinSoundRaw (59, rate)->buffer));
}

TEST (BuiltinSounds, riserAndDownlifterFadeAtTheirEnds)
{
    // Takes times in seconds and turns them into frames, end excluded. The end must not lie past
    // the buffer: 1.0 s is exactly the riser's 48000 frames, and 1.2 s the downlifter's 57600.
    const auto peakBetween = [] (const juce::AudioBuffer<float>& buffer, double from, double to) {
        const auto start = static_cast<int> (from * rate), end = static_cast<int> (to * rate);
        auto peak = 0.0f;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, start, end - start));

        return peak;
    };

    const auto riser = renderBuiltinSoundRaw (60, rate);
    const auto riserPeak = peakOf (riser->buffer);
    // The last 5 ms must have dropped well below the peak, while the next line wants more than
    // half the peak shortly before. Together they pin a late, short fade rather than a sound that
    // dies away gradually.
    EXPECT_LT (peakBetween (riser->buffer, 0.995, 1.0), 0.15f * riserPeak);
    EXPECT_GT (peakBetween (riser->buffer, 0.9, 0.95), 0.5f * riserPeak);

    const auto downlifter = renderBuiltinSoundRaw (61, rate);
    const auto downPeak = peakOf (downlifter->buffer);
    // The fade-in has to start at exactly zero, so no tolerance is given; the next line then
    // limits the first 48 frames.
    EXPECT_EQ (downlifter->buffer.getSample (0, 0), 0.0f);
    EXPECT_LT (peakBetween (downlifter->buffer, 0.0, 0.001), 0.2f * downPeak);
    EXPECT_LT (peakBetween (downlifter->buffer, 1.1, 1.2), 0.2f * downPeak);
    // Shows that the sound falls: its first 0.3 s must be louder than the stretch from 0.6 to 0.9
    // s, which ends before the closing range tested above.
    EXPECT_GT (peakBetween (downlifter->buffer, 0.0, 0.3), peakBetween (downlifter->buffer, 0.6, 0.9));
}

TEST (BuiltinSounds, glitchBlipHoldsQuarterSteps)
{
    const auto blip = renderBuiltinSoundRaw (63, rate);
    const auto* samples = blip->buffer.getReadPointer (0);
    int nonZero = 0;

    for (int j = 0; j < blip->getNumFrames(); ++j)
    {
        // Divides out the decay so that only the stepped level remains. At index 1280 the decay
        // factor is about 0.2056 and the reference sample is about -0.2056, which gives a level of
        // -1. This needs the raw render, as levelling would scale the quotient.
        const auto level = samples[j] / (0.5 * std::exp (-(j / rate) / 0.03));
        // Four times a level held in quarter steps is a whole number; the tolerance covers the
        // rounding of the float samples.
        EXPECT_NEAR (4.0 * level, std::round (4.0 * level), 1.0e-4) << j;
        nonZero += samples[j] != 0.0f ? 1 : 0;
    }

    // Zero is a multiple of a quarter as well, so a silent buffer would pass the loop. More than
    // 1920 of the 3840 frames must therefore carry signal.
    EXPECT_GT (nonZero, blip->getNumFrames() / 2);
}

TEST (BuiltinSounds, effectsMatchReferenceSamples)
{
    // Samples of the last channel at a few indexes, worked out apart from this code with a
    // separate model of each recipe (and of the framework's generator) at 48 kHz.
    struct Reference
    {
        int kind;
        // Also fixes the channel count: as the last channel is the one sampled, the sound must
        // have exactly channel + 1 channels.
        int channel;
        // Two early frames, the frame at a third of the length, and the last but one: for 57600
        // frames these are 1, 7, 19200 and 57598. A recipe whose length changes needs new indexes
        // and values.
        int indexes[4];
        double values[4];
    };

    static constexpr Reference references[] {
        { 18, 1, { 1, 7, 19200, 57598 }, { -9.21614919e-05, -0.00292868121, -0.922960162, -8.06091793e-06 } },
        { 19, 0, { 1, 7, 3200, 9598 }, { 0.758287907, -0.290666133, -0.290199101, -0.0310473032 } },
        { 58, 0, { 1, 7, 4000, 11998 }, { 0.976234615, -0.725550592, -0.170784146, -0.0302982274 } },
        { 59, 1, { 1, 7, 28800, 86398 }, { -0.0758195966, 0.0127395615, -0.187911645, 0.0425934121 } },
        { 60, 1, { 1, 7, 16000, 47998 }, { -4.92099343e-06, -3.80553283e-05, 0.0218168329, 0.000626712339 } },
        { 61, 1, { 1, 7, 19200, 57598 }, { 0.000214801054, -0.000241382106, 0.186999172, 6.10959205e-06 } },
        { 62, 1, { 1, 7, 5600, 16798 }, { 0.217922211, -0.0290235151, -0.109773852, -0.00964333676 } },
        { 63, 0, { 1, 7, 1280, 3838 }, { 0.499652892, 0.497575343, -0.205556139, -0.034790013 } },
        { 64, 0, { 1, 7, 800, 2398 }, { 0.416252911, -0.302529395, -0.00916063134, -1.66772643e-05 } },
    };

    for (const auto& reference : references)
    {
        const auto sound = renderBuiltinSoundRaw (reference.kind, rate);
        ASSERT_NE (sound, nullptr);
        ASSERT_EQ (sound->getNumChannels(), reference.channel + 1);

        // The tolerance has a relative part for loud samples and a fixed floor for faint ones. A
        // value near 0.92 may be off by about 1.0e-5, while one near 8.0e-6 is held to about
        // 1.0e-6.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (sound->buffer.getSample (reference.channel, reference.indexes[i]), reference.values[i],
                         1.0e-6 + 1.0e-5 * std::abs (reference.values[i]))
                << "kind " << reference.kind << ", index " << reference.indexes[i];
    }
}

// Covers the seed that the render function chooses. Only recipes that draw from the generator they
// are given can show it, because the others sound the same under any seed.
TEST (BuiltinSounds, theFrameSeedsEachRecipeWithItsNumberPlus1000)
{
    // The vinyl tick and the tight snare draw only from the sound's own generator.
    for (const auto& [kind, recipe] : { std::pair<int, recipes::Recipe> { 64, recipes::vinylTick },
                                        std::pair<int, recipes::Recipe> { 0, recipes::basicSnare } })
    {
        tvx::SampleData direct;
        direct.sampleRate = rate;
        juce::Random random (kind + 1000);
        // Repeats by hand what the raw render is expected to do, with seed 1064 for kind 64 and
        // seed 1000 for kind 0.
        recipe (kind, direct, random);

        const auto framed = renderBuiltinSoundRaw (kind, rate);
        // A bitwise match means that the seed is right and also that the raw render leaves the
        // recipe's samples and length as they are.
        EXPECT_TRUE (identical (framed->buffer, direct.buffer)) << kind;
    }
}
