// The message thread's edits of the rhythm and the melody: custom hits, the step sequence and
// note patterns. Each edit builds a new pattern object and publishes it; step values are
// stored one by one as atomics that the next block's snapshot copies.

#include "engine/CustomHits.h"
#include "engine/HitLists.h"
#include "engine/NotePatterns.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // In beats. A key pressed this close to the end of the capture counts as lying on the end and
    // gives no note.
    constexpr double captureTolerance = 1.0e-6;
    // The length given to a key that was neither released nor pressed again before the capture
    // ended.
    constexpr double unfinishedNoteBeats = 0.25;
    constexpr double captureQuantise = 16.0; // sixteenths of a beat
    constexpr double longHitShortest = 0.25;
}

//==============================================================================
std::vector<HitEvent> TavelikAudioProcessor::currentHits() const
{
    // The user's list wins only while it matches the chosen pattern and bar count; otherwise the
    // hits are generated afresh on each call.
    if (hasCustomHits())
        return customPattern->hits;

    const auto settings = snapshotParameters();
    std::vector<HitEvent> hits;

    // The LFO pattern depends on the lanes and the tempo as well, so it needs their current
    // values; the other patterns follow from the number and the length in beats alone, at four
    // beats to a bar.
    if (settings.pattern == hitTables::lfoPattern)
        generateRateLfoHits (settings, laneTablesSnapshot(), currentBpm.load(), hits);
    else
        generateRateHits (settings.pattern, settings.bars * 4.0, hits);

    return hits;
}

// A list made for another pattern or bar count is not dropped, only passed over, so going back to
// those settings brings it into force again.
bool TavelikAudioProcessor::hasCustomHits() const
{
    if (customPattern == nullptr)
        return false;

    const auto settings = snapshotParameters();
    return customPattern->pattern == settings.pattern && customPattern->bars == settings.bars;
}

void TavelikAudioProcessor::setCustomHits (std::vector<HitEvent> hits)
{
    const auto settings = snapshotParameters();
    publishCustomPattern (makeCustomPattern (settings.pattern, settings.bars, std::move (hits)));
}

void TavelikAudioProcessor::clearCustomHits()
{
    // With nothing to clear, nothing is published, so customChangeCount does not rise for an
    // unchanged pattern.
    if (customPattern != nullptr)
        publishCustomPattern (nullptr);
}

// The edit starts from the hits in force. The first edit on a generated pattern therefore turns
// all its hits into the user's list, not just those in the range.
void TavelikAudioProcessor::editHitsInRange (double fromBeat, double toBeat, double gridStep, bool add)
{
    const auto length = snapshotParameters().bars * 4.0;
    setCustomHits (::editHitsInRange (currentHits(), fromBeat, toBeat, gridStep, add, length));
}

void TavelikAudioProcessor::setOneLongHit()
{
    const auto settings = snapshotParameters();

    HitEvent hit;
    // Four bars with a drop gap of 1 beat give a gate of 15 beats. A gap that takes up nearly the
    // whole build still leaves a quarter of a beat.
    hit.gate = std::max (settings.bars * 4.0 - settings.dropGap, longHitShortest);
    setCustomHits ({ hit });
}

int TavelikAudioProcessor::hitIndexAt (double beat, double maxDistance) const
{
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function.
    return ::hitIndexAt (currentHits(), beat, maxDistance);
}

std::vector<bool> TavelikAudioProcessor::hitStepBits (int numSteps) const
{
    const auto settings = snapshotParameters();
    return ::hitStepBits (currentHits(), numSteps, settings.bars * 4.0 - settings.dropGap);
}

//==============================================================================
void TavelikAudioProcessor::selectMelodySteps (int number)
{
    const auto steps = melodyStepPattern (number);

    // Steps go in one at a time, so a block that starts during the loop can copy a mix of old and
    // new ones; the next block's copy settles it.
    for (size_t i = 0; i < steps.size(); ++i)
        sequenceSteps[i].store (steps[i]);

    seqPatternIndex = number;
    // Number 0 switches the sequence off; 1 and above switch it on.
    setParameterById ("seqOn", number >= 1 ? 1.0f : 0.0f);
    lanesChangeCount.fetch_add (1);
}

void TavelikAudioProcessor::storeSequenceStep (int index, int semitones)
{
    if (index >= 0 && index < numSeqSteps)
        sequenceSteps[(size_t) index].store (clampSequenceStep (semitones));
}

void TavelikAudioProcessor::setSeqStep (int index, int semitones)
{
    storeSequenceStep (index, semitones);
    // -1 marks the steps as no longer equal to a numbered pattern.
    seqPatternIndex = -1;
    lanesChangeCount.fetch_add (1);
}

// Moves only the steps within the current sequence length and leaves those beyond it alone. The
// lower limit of 1 also keeps the remainder below from dividing by zero.
void TavelikAudioProcessor::rotateSequence (int shift)
{
    const auto n = juce::jlimit (1, numSeqSteps, snapshotParameters().seqLen);

    std::array<int, numSeqSteps> steps {};

    // All steps are read before one is written, since a store could otherwise overwrite a step
    // that has yet to move.
    for (int j = 0; j < n; ++j)
        steps[(size_t) j] = sequenceSteps[(size_t) j].load();

    for (int j = 0; j < n; ++j)
    {
        // The remainder keeps the sign of its left side: with 8 steps and a shift of -1, step 0
        // gives -1, which the correction below turns into 7.
        auto to = (j + shift) % n;

        if (to < 0)
            to += n;

        sequenceSteps[(size_t) to].store (steps[(size_t) j]);
    }

    seqPatternIndex = -1;
    lanesChangeCount.fetch_add (1);
}

//==============================================================================
void TavelikAudioProcessor::selectBuiltInNotes (int number)
{
    publishNotePattern (builtInNotes (number));
    midiMelodyIndex = number;
    setParameterById ("seqOn", 1.0f);
}

void TavelikAudioProcessor::applyNotePattern (const tvx::NotePattern& pattern)
{
    // The limits are applied to a private copy before it is published, because both engines share
    // the object from then on and the caller's pattern must stay as it is.
    auto limited = std::make_shared<tvx::NotePattern> (pattern);
    limitNotePattern (*limited);

    midiMelodyIndex = -1;
    publishNotePattern (std::move (limited));
}

void TavelikAudioProcessor::armMidiCapture (bool on)
{
    if (on)
    {
        // The capture is as long as the current melody, or one bar without one. The state is
        // raised last, so a block that sees it armed also finds the new length and an empty count.
        captureBars.exchange (notePattern != nullptr ? std::max (notePattern->bars, 1) : 1);
        captureCount.exchange (0);
        captureState.exchange (1);
    }
    else
    {
        captureState.exchange (0);
    }
}

bool TavelikAudioProcessor::commitCapturedNotes()
{
    // Taking the finished capture by exchange leaves a state the blocks moved meanwhile alone.
    auto finished = 3;

    // Only state 3, a finished capture, is taken, and it is taken once: a second call returns
    // false even if the first found no notes.
    if (! captureState.compare_exchange_strong (finished, 0))
        return false;

    const auto count = juce::jlimit (0, captureCapacity, captureCount.load());
    const auto bars = std::max (captureBars.load(), 1);
    const auto length = bars * 4.0;

    struct HeldNote
    {
        double offset, length;
        int note;
    };

    std::vector<HeldNote> held;
    // One above the highest MIDI note, so the first note kept replaces it.
    auto lowest = 128;

    for (int i = 0; i < count; ++i)
    {
        const auto& event = capturedNotes[(size_t) i];

        if (! event.on || ! (event.beat < length - captureTolerance))
            continue;

        // A note ends at the next event of its key, whether that is a release or a new press.
        auto end = event.beat + unfinishedNoteBeats;

        for (int later = i + 1; later < count; ++later)
        {
            if (capturedNotes[(size_t) later].note == event.note)
            {
                end = capturedNotes[(size_t) later].beat;
                break;
            }
        }

        // A length of at least shortestNote is cut where the pattern ends: 1.5 beats from beat 3
        // of a one-bar capture become 1. Anything shorter is raised to shortestNote.
        const auto noteLength = end - event.beat;
        held.push_back ({ event.beat,
                          noteLength >= notePatterns::shortestNote ? std::min (noteLength, length - event.beat)
                                                                   : notePatterns::shortestNote,
                          event.note });
        lowest = std::min (lowest, (int) event.note);
    }

    // A capture without usable notes leaves the current melody and the parameters untouched.
    if (held.empty())
        return false;

    // Pitches count from the C at or below the lowest note played.
    const auto base = (lowest / 12) * 12;

    tvx::NotePattern captured;
    captured.bars = bars;

    for (const auto& note : held)
    {
        // Only starts are rounded; lengths stay as played. In a one-bar capture a press at beat
        // 3.98 rounds to 4.0, the end of the pattern, and is pulled back to leave room for the
        // shortest note.
        const auto start = std::min (std::round (note.offset * captureQuantise) / captureQuantise,
                                     length - notePatterns::shortestNote);
        captured.notes.push_back ({ start, note.length, clampSequenceStep (note.note - base) });
    }

    applyNotePattern (captured);
    setParameterById ("seqMode", 1.0f);
    setParameterById ("seqOn", 1.0f);
    return true;
}

void TavelikAudioProcessor::hitsToNotes()
{
    // The current melody is handed in too and may be null. If no notes result, it stays in place.
    const auto melody = notesFromHits (currentHits(), notePattern.get());

    if (! melody.notes.empty())
        applyNotePattern (melody);
}

void TavelikAudioProcessor::notesToHits()
{
    // Without this check an empty melody would replace the user's hits with an empty list.
    if (notePattern == nullptr || notePattern->notes.empty())
        return;

    // The length passed is that of the build, which can differ from the melody's own bar count.
    setCustomHits (hitsFromNotes (*notePattern, snapshotParameters().bars * 4.0));
}
