#pragma once

#include "engine/EngineSettings.h"
#include "engine/Patterns.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/** Melodies for the hits: the built-in note patterns and step sequences, the "notes" text, and
    the conversions between note patterns and hit lists. Message thread only. */
namespace notePatterns
{
    static constexpr int numBuiltIn = 10;
    static constexpr int numStepSequences = 33;
    static constexpr int numSteps = EngineSettings::numSeqSteps;
    static constexpr int maxSemitone = 24;
    static constexpr int maxBars = 8;

    /** The shortest note, in beats. */
    static constexpr double shortestNote = 1.0 / 32.0;

    /** Notes closer than this to the end of the pattern fall outside it. */
    static constexpr double endTolerance = 1.0e-6;

    using Steps = std::array<int, numSteps>;
}

/** A new pattern of the built-in melody number (0..9; any other number gives 9), in start order. */
std::shared_ptr<tvx::NotePattern> builtInNotes (int number);

juce::StringArray builtInNotesNames();
juce::StringArray melodyStepNames();

/** The 16 semitone steps of built-in step sequence clamp (number, 0, 32). */
notePatterns::Steps melodyStepPattern (int number);

/** A sequence step as the sequencer keeps it: -24..24 semitones. */
int clampSequenceStep (int semitones) noexcept;

/** Makes a pattern safe to play and store: bars 1..8, notes outside the pattern dropped, lengths
    between 1/32 beat and the end of the pattern, semitones -24..24, notes sorted by start. */
void limitNotePattern (tvx::NotePattern& pattern);

/** Bars, ";", then start:length:semitone for each note, joined by ",". */
juce::String notesToText (const tvx::NotePattern& pattern);

/** Reads a "notes" text leniently; an empty text gives built-in melody 0. The notes read go
    through limitNotePattern, so a damaged text still gives a sorted pattern inside its bars. */
std::shared_ptr<tvx::NotePattern> notesFromText (const juce::String& text);

/** A melody with a note at each hit (hits within 10^-6 beat of each other count once) over the
    current pattern's bars (1 without one), each note taking the current pattern's pitch at its
    start. The result is unlimited: it goes to applyNotePattern. */
tvx::NotePattern notesFromHits (const std::vector<HitEvent>& hits, const tvx::NotePattern* current);

/** Hits at every note start, the melody repeated over a build of lengthBeats; unfinished. */
std::vector<HitEvent> hitsFromNotes (const tvx::NotePattern& pattern, double lengthBeats);
