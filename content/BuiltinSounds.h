#pragma once

#include "engine/SampleData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

// The one-shot sounds that ship with the plug-in. None is stored: each is synthesised again,
// identically, whenever a slot asks for it by number.

/** One catalogue entry: the library menu's submenu and the sound's own name. */
struct BuiltinSound
{
    const char* category;
    const char* name;
};

inline constexpr int numBuiltinSounds = 107;

/** The library menu's categories, in the order it lists them. */
inline constexpr std::array<const char*, 7> builtinCategories { "Snares", "Claps", "Drums", "Synth", "Vox", "FX", "Keys" };

/** The catalogue in number order; the numbers of one category are not contiguous. */
extern const std::array<BuiltinSound, numBuiltinSounds> builtinSounds;

/** The chord or note name of a pitched sound; empty for unpitched sounds and unknown numbers. */
juce::String builtinKey (int kind);

/** The nearest of the twelve note names ("C" .. "B"), ties going to the even MIDI note.
    Empty for a frequency that is not a positive finite number. */
juce::String noteNameOf (double frequency);

/** The name, followed by a blank and the key when the sound has one; empty for unknown numbers. */
juce::String builtinDisplayName (int kind);

/** The display names of all sounds in number order. */
juce::StringArray builtinSoundNames();

/** Synthesises a sound exactly as its recipe writes it, before any trimming or levelling.
    Null for an unknown number or a rate that is not a positive finite number. */
std::shared_ptr<tvx::SampleData> renderBuiltinSoundRaw (int kind, double rate);

/** Synthesises a sound and prepares it like a user's sample, ready to publish. Null for an
    unknown number or a rate that is not a positive finite number. */
std::shared_ptr<tvx::SampleData> renderBuiltinSound (int kind, double rate);
