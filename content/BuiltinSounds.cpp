/*
 * Holds the catalogue of built-in sounds and turns a sound's number, its kind, into a display
 * name, a key and rendered audio. The kind is the index into the name table and is also what the
 * recipe and key tables are searched by, so these tables have to stay in step. For audio, the raw
 * renderer checks its input, finds the recipe, seeds a random generator from the kind and lets the
 * recipe fill a new sample. The full renderer then fades an audible end and prepares the sample.
 * The tables are constant and each render owns its sample and generator, so no state carries over
 * between calls here.
 */
#include "content/BuiltinSounds.h"

#include "content/SynthKit.h"

#include <cmath>

namespace
{
    // These aliases bind to categories by position, so reordering builtinCategories would refile
    // every sound below.
    constexpr auto snares = builtinCategories[0];
    constexpr auto claps = builtinCategories[1];
    constexpr auto drums = builtinCategories[2];
    constexpr auto synth = builtinCategories[3];
    constexpr auto vox = builtinCategories[4];
    constexpr auto fx = builtinCategories[5];
    constexpr auto keys = builtinCategories[6];
}

// A sound's position is its kind. Inserting or moving an entry shifts the later ones away from
// their recipe, key and random seed, so a new sound belongs at the end, with a recipe range to
// cover it.
const std::array<BuiltinSound, numBuiltinSounds> builtinSounds { {
    { snares, "Snare Tight" }, //   0
    { snares, "Snare Fat" },
    { snares, "Snare Noise" },
    { claps, "Clap Classic" },
    { claps, "Clap Wide" },
    { drums, "Rim Click" }, //   5
    { drums, "Hat Closed" },
    { drums, "Hat Open" },
    { drums, "Shaker" },
    { drums, "Perc Wood" },
    { drums, "Tom Low" }, //  10
    { drums, "Kick Punch" },
    { synth, "Synth Stab" },
    { synth, "Synth Pluck" },
    { synth, "Supersaw Hit" },
    { vox, "Vox Ah" }, //  15
    { vox, "Vox Oh" },
    { vox, "Vox Hey" },
    { fx, "Noise Sweep" },
    { fx, "Zap" },
    { keys, "Piano C" }, //  20
    { keys, "Piano Low C" },
    { keys, "Piano Chord Minor" },
    { keys, "Piano Chord Maj7" },
    { keys, "Piano Chord Sus2" },
    { keys, "E-Piano" }, //  25
    { keys, "Organ Stab" },
    { keys, "Bell" },
    { keys, "Marimba" },
    { keys, "Kalimba" },
    { synth, "Pluck Thin" }, //  30
    { synth, "Pluck Soft" },
    { synth, "Acid Blip" },
    { synth, "Bass Stab" },
    { synth, "Reese Hit" },
    { synth, "Dub Chord" }, //  35
    { synth, "Brass Stab" },
    { synth, "String Hit" },
    { synth, "Square Arp" },
    { synth, "Hoover Hit" },
    { vox, "Vox Ee" }, //  40
    { vox, "Vox Uh" },
    { vox, "Vox Yeah" },
    { vox, "Vox Oh-Ah" },
    { vox, "Vox Hum" },
    { drums, "Conga High" }, //  45
    { drums, "Conga Low" },
    { drums, "Bongo" },
    { drums, "Cowbell" },
    { drums, "Tambourine" },
    { drums, "Finger Snap" }, //  50
    { claps, "Clap Tight" },
    { snares, "Snare Rimshot" },
    { drums, "Hat Crisp" },
    { drums, "Ride" },
    { drums, "Kick Tech" }, //  55
    { drums, "Kick Deep" },
    { drums, "Crash Short" },
    { fx, "Laser" },
    { fx, "Impact Boom" },
    { fx, "Riser Short" }, //  60
    { fx, "Downlifter" },
    { fx, "Noise Hit" },
    { fx, "Glitch Blip" },
    { fx, "Vinyl Tick" },
    { snares, "Snare Crack" }, //  65
    { snares, "Snare Room" },
    { snares, "Snare Dusty" },
    { snares, "Snare Trap" },
    { snares, "Snare 909" },
    { snares, "Snare 808" }, //  70
    { snares, "Snare Piccolo" },
    { snares, "Snare Brush" },
    { snares, "Snare Big Verb" },
    { snares, "Snare Lofi" },
    { snares, "Snare Tech" }, //  75
    { snares, "Snare House" },
    { snares, "Snare Pop" },
    { snares, "Snare Thin" },
    { snares, "Snare Gated" },
    { snares, "Snare Rim Layer" }, //  80
    { claps, "Clap Big" },
    { claps, "Clap Room" },
    { claps, "Clap Dry" },
    { claps, "Clap 909" },
    { claps, "Clap 808" }, //  85
    { claps, "Clap Layered" },
    { claps, "Clap Snap" },
    { claps, "Clap Lofi" },
    { claps, "Clap Wide Verb" },
    { claps, "Clap Short" }, //  90
    { claps, "Clap Group" },
    { claps, "Clap Trap" },
    { vox, "Vox Hey Shout" },
    { vox, "Vox Yeah Up" },
    { vox, "Vox Oh Low" }, //  95
    { vox, "Vox Ah High" },
    { vox, "Vox Uh Chop" },
    { vox, "Vox Woo" },
    { vox, "Vox Ay" },
    { vox, "Vox Na" }, // 100
    { vox, "Vox Hoo" },
    { vox, "Vox Ee Stab" },
    { vox, "Vox Oh Choir" },
    { vox, "Vox Ah Choir" },
    { vox, "Vox Hey Chop" }, // 105
    { vox, "Vox Breath" },
} };

namespace
{
    bool isBuiltinKind (int kind) noexcept
    {
        return kind >= 0 && kind < numBuiltinSounds;
    }

    /** Runs of consecutive numbers that share one recipe; every number lies in exactly one. */
    struct RecipeRange
    {
        int first, last;
        recipes::Recipe recipe;
    };

    // Both ends of a range are inclusive, and the ranges run without a gap from 0 to 106. Kind 16,
    // for example, falls in 15 to 17 and is rendered by sungVowel, which receives the kind and can
    // tell the three apart.
    constexpr RecipeRange recipeRanges[] {
        { 0, 2, recipes::basicSnare },
        { 3, 4, recipes::basicClap },
        { 5, 5, recipes::rimClick },
        { 6, 8, recipes::metalHat },
        { 9, 9, recipes::woodPerc },
        { 10, 11, recipes::toneDrum },
        { 12, 12, recipes::synthStab },
        { 13, 13, recipes::synthPluck },
        { 14, 14, recipes::supersaw },
        { 15, 17, recipes::sungVowel },
        { 18, 18, recipes::noiseSweep },
        { 19, 19, recipes::zap },
        { 20, 24, recipes::renderPiano },
        { 25, 25, recipes::ePiano },
        { 26, 26, recipes::organ },
        { 27, 29, recipes::modal },
        { 30, 39, recipes::renderSynthVoice },
        { 40, 44, recipes::renderVowel },
        { 45, 47, recipes::handDrum },
        { 48, 48, recipes::cowbell },
        { 49, 49, recipes::metalNoise },
        { 50, 51, recipes::snap },
        { 52, 52, recipes::rimshot },
        { 53, 54, recipes::metalNoise },
        { 55, 56, recipes::kick },
        { 57, 57, recipes::metalNoise },
        { 58, 58, recipes::laser },
        { 59, 59, recipes::impact },
        { 60, 61, recipes::sweep },
        { 62, 62, recipes::noiseHit },
        { 63, 63, recipes::glitchBlip },
        { 64, 64, recipes::vinylTick },
        { 65, 80, recipes::renderSnare },
        { 81, 92, recipes::renderClap },
        { 93, 106, recipes::renderVox },
    };

    recipes::Recipe recipeFor (int kind) noexcept
    {
        for (const auto& range : recipeRanges)
            if (kind >= range.first && kind <= range.last)
                return range.recipe;

        return nullptr;
    }

    struct FixedKey
    {
        int kind;
        const char* key;
    };

    // Keys written out as text, because some are chords such as "Fmaj7", which noteNameOf cannot
    // produce from a frequency.
    constexpr FixedKey fixedKeys[] {
        { 12, "Am" },
        { 13, "C" },
        { 14, "A" },
        { 20, "C" },
        { 21, "C" },
        { 22, "Am" },
        { 23, "Fmaj7" },
        { 24, "Gsus2" },
        { 25, "C" },
        { 26, "C" },
        { 27, "C" },
        { 28, "E" },
        { 29, "A" },
        { 30, "A" },
        { 31, "E" },
        { 32, "A" },
        { 33, "C" },
        { 34, "D" },
        { 35, "Am7" },
        { 36, "C" },
        { 37, "Am" },
        { 38, "C" },
        { 39, "A" },
    };

    /** The sung voices whose key is named after the pitch they are sung at. */
    struct SungPitch
    {
        int kind;
        double frequency;
    };

    constexpr SungPitch sungPitches[] {
        { 15, 220.0 },
        { 16, 220.0 },
        { 17, 225.0 },
        { 40, 230.0 },
        { 41, 196.0 },
        { 42, 220.0 },
        { 43, 207.0 },
        { 44, 175.0 },
    };

    // Kind 106 shares the recipe of this row but lies past the keyed part, so it gets no key.
    constexpr int firstRowVoice = 93, lastKeyedRowVoice = 105;

    constexpr std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    bool isUsableRate (double rate) noexcept
    {
        // The comparison alone would let infinity through; NaN fails both tests.
        return std::isfinite (rate) && rate > 0.0;
    }
}

juce::String noteNameOf (double frequency)
{
    // Zero, negative or non-finite input has no usable logarithm, and converting such a result to
    // an integer would be undefined.
    if (! std::isfinite (frequency) || frequency <= 0.0)
        return {};

    // nearbyint rounds in the default mode, to nearest with ties to even.
    const auto note = static_cast<long long> (std::nearbyint (12.0 * std::log2 (frequency / 440.0) + 69.0));
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // remainder. A note of -1 gives -1, then 11, which is B; 440 Hz gives note 69 and index 9,
    // which is A.
    const auto index = ((note % 12) + 12) % 12;
    return noteNames[(size_t) index];
}

// The three sources cover separate kinds, so their order does not affect the result. A kind found
// in none of them, including one out of range, gives an empty string. Kind 40 is sung at 230 Hz,
// about note 57.8, which rounds to 58 and reads A#.
juce::String builtinKey (int kind)
{
    for (const auto& fixed : fixedKeys)
        if (fixed.kind == kind)
            return fixed.key;

    for (const auto& sung : sungPitches)
        if (sung.kind == kind)
            return noteNameOf (sung.frequency);

    if (kind >= firstRowVoice && kind <= lastKeyedRowVoice)
        return noteNameOf (recipes::voxKeyFrequency (kind));

    return {};
}

// Kind 27 becomes "Bell C", while a sound without a key, such as kind 0, keeps its plain name.
juce::String builtinDisplayName (int kind)
{
    if (! isBuiltinKind (kind))
        return {};

    const juce::String name (builtinSounds[(size_t) kind].name);
    const auto key = builtinKey (kind);
    return key.isEmpty() ? name : name + " " + key;
}

// The list keeps the order of the table, so an index into it is again a kind.
juce::StringArray builtinSoundNames()
{
    juce::StringArray names;
    names.ensureStorageAllocated (numBuiltinSounds);

    for (int kind = 0; kind < numBuiltinSounds; ++kind)
        names.add (builtinDisplayName (kind));

    return names;
}

// Returns null for an unknown kind or an unusable rate, so callers have to check. The result has
// neither the end fade nor the preparation that renderBuiltinSound adds.
std::shared_ptr<tvx::SampleData> renderBuiltinSoundRaw (int kind, double rate)
{
    if (! isBuiltinKind (kind) || ! isUsableRate (rate))
        return {};

    const auto recipe = recipeFor (kind);
    jassert (recipe != nullptr);

    if (recipe == nullptr)
        return {};

    auto sound = std::make_shared<tvx::SampleData>();
    // The recipe is not passed the rate separately, so it must be in the sample before the recipe
    // runs.
    sound->sampleRate = rate;
    sound->name = builtinDisplayName (kind);

    // A fixed seed per kind starts the random sequence at the same point on every render, and
    // neighbouring kinds get different seeds.
    juce::Random random (kind + 1000);
    recipe (kind, *sound, random);
    return sound;
}

namespace
{
    constexpr double endFadeSeconds = 0.01;
    constexpr double endCheckSeconds = 0.001;
    // Works out to a factor of 0.001: with a peak of 0.8, an end above 0.0008 counts as audible.
    const float quietEnd = std::pow (10.0f, -60.0f / 20.0f); // of the peak

    /** A recipe that stops while its sound is still audible would make every voice that plays
        it to the end tick: such a sound fades out over its last 10 ms. The fade falls as the
        square of the time left, so that its last millisecond lies 40 dB below where it began. */
    void fadeAnAudibleEnd (tvx::SampleData& sound)
    {
        const int frames = sound.getNumFrames();
        // At 48 kHz the fade spans 480 frames and the check 48. Both are capped at the sound's
        // length so that their start never falls before the buffer, and the check covers at least
        // one frame unless the sound is empty.
        const int fade = std::min (frames, (int) (endFadeSeconds * sound.sampleRate));
        const int check = std::min (frames, std::max (1, (int) (endCheckSeconds * sound.sampleRate)));
        float peak = 0.0f, end = 0.0f;

        for (int c = 0; c < sound.getNumChannels(); ++c)
        {
            // Peak and end are taken over all channels together, so the channels are either all
            // faded or all left alone.
            peak = std::max (peak, sound.buffer.getMagnitude (c, 0, frames));
            end = std::max (end, sound.buffer.getMagnitude (c, frames - check, check));
        }

        // A silent sound compares 0 with 0 and is left untouched, as is an empty one.
        if (fade <= 0 || ! (end > peak * quietEnd))
            return;

        for (int c = 0; c < sound.getNumChannels(); ++c)
        {
            auto* samples = sound.buffer.getWritePointer (c, frames - fade);

            // The gain is exactly 1 at the first frame, so the fade starts without a step; halfway
            // through 480 frames it is 0.25. The cast to double keeps the division from being done
            // in integers.
            for (int i = 0; i < fade; ++i)
                samples[i] *= (float) juce::square ((double) (fade - i) / fade);
        }
    }
}

std::shared_ptr<tvx::SampleData> renderBuiltinSound (int kind, double rate)
{
    auto sound = renderBuiltinSoundRaw (kind, rate);

    if (sound != nullptr)
    {
        // The fade comes first so that prepareSample works on the samples as they will be played.
        fadeAnAudibleEnd (*sound);
        sound->prepareSample();
    }

    return sound;
}
