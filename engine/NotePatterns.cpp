/*
 * Turns melodies between four shapes: fixed tables, editable patterns, text and plain hit lists.
 * Beats are counted with four to a bar, and pitches are semitone offsets. Table lookups go by
 * index, so a name's place in its list is the number that fetches its data. Patterns built from a
 * table or from text leave here sorted by start, while those made from hits must still be passed
 * through the limiting step by the caller. Apart from the constant tables nothing is shared, and
 * each conversion returns new data.
 */
#include "engine/NotePatterns.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Notes = std::vector<NoteEvent>;

    // Two beats no further apart than this count as the same moment when hits become notes.
    constexpr double beatTolerance = 1.0e-6;
    // Caps a note made from a hit at one bar, however late the next hit comes.
    constexpr double longestConvertedNote = 4.0;

    /** notes at i x spacing (i = 0 .. count - 1), each length long, with the semitone of each i. */
    template <typename SemitoneOf>
    Notes evenNotes (int count, double spacing, double length, SemitoneOf semitoneOf)
    {
        Notes notes;

        for (int i = 0; i < count; ++i)
            notes.push_back ({ i * spacing, length, semitoneOf (i) });

        return notes;
    }

    struct BuiltInMelody
    {
        const char* name;
        // The repeat length in hitsFromNotes follows from this, so it must cover every start in
        // makeNotes.
        int bars;
        // A plain function pointer, so the table's lambdas must not capture anything.
        Notes (*makeNotes)();
    };

    // The order is the public number of each melody. An array with too few entries still compiles
    // and leaves a null makeNotes at its end, so change numBuiltIn together with the list.
    const std::array<BuiltInMelody, notePatterns::numBuiltIn> builtInMelodies {
        { { "Minor Hook", 1,
            [] { return Notes { { 0.0, 0.5, 0 }, { 0.75, 0.25, 3 }, { 1.5, 0.5, 7 }, { 2.5, 0.5, 10 }, { 3.0, 0.5, 7 }, { 3.5, 0.5, 3 } }; } },
          { "Long Notes (2 bars)", 2,
            [] { return Notes { { 0.0, 2.0, 0 }, { 2.0, 2.0, 3 }, { 4.0, 2.0, 7 }, { 6.0, 2.0, 5 } }; } },
          { "Afro Call (2 bars)", 2,
            [] {
                // Gaps between notes are rests: the third note ends at beat 2 and the fourth
                // starts at 3.
                return Notes { { 0.0, 0.75, 0 }, { 0.75, 0.75, 3 }, { 1.5, 0.5, 5 }, { 3.0, 0.5, 3 }, { 4.0, 0.75, 7 }, { 4.75, 0.75, 5 }, { 5.5, 0.5, 3 }, { 7.0, 0.5, 0 } };
            } },
          { "Techno Stabs", 1,
            [] { return Notes { { 0.0, 0.25, 0 }, { 0.75, 0.25, 0 }, { 1.5, 0.25, 10 }, { 2.25, 0.25, 7 }, { 3.0, 0.25, 0 }, { 3.5, 0.25, 12 } }; } },
          { "Rising Arp", 1,
            [] {
                // Static storage lets the inner lambda read the array without capturing it.
                static constexpr int chord[] { 0, 3, 7, 12 };
                // The chord runs twice in each octave: i = 5 gives 3, i = 13 gives 3 + 12 = 15,
                // and i = 15 reaches 24, the highest semitone allowed.
                return evenNotes (16, 0.25, 0.25, [] (int i) { return chord[i % 4] + 12 * (i / 8); });
            } },
          { "Melodic Lead (2 bars)", 2,
            [] {
                return Notes { { 0.0, 0.5, 12 }, { 0.5, 0.5, 15 }, { 1.0, 1.0, 14 }, { 2.0, 0.5, 10 }, { 2.5, 1.5, 12 }, { 4.0, 0.5, 7 }, { 4.5, 0.5, 10 }, { 5.0, 1.0, 12 }, { 6.0, 0.5, 15 }, { 6.5, 1.5, 14 } };
            } },
          { "Offbeat Bass", 1,
            [] { return Notes { { 0.5, 0.4, 0 }, { 1.5, 0.4, 0 }, { 2.5, 0.4, 0 }, { 3.5, 0.4, 3 } }; } },
          { "Trance Run", 1,
            [] {
                static constexpr int scale[] { 0, 2, 3, 5, 7, 8, 10, 12 };
                // The scale already ends on its octave, so that note sounds twice in the middle: i
                // = 7 gives 12 and i = 8 gives 0 + 12.
                return evenNotes (16, 0.25, 0.25, [] (int i) { return scale[i % 8] + 12 * (i / 8); });
            } },
          { "Deep Chord Hits", 2,
            [] { return Notes { { 0.0, 0.5, 0 }, { 1.5, 0.5, 0 }, { 2.5, 0.5, -2 }, { 4.0, 0.5, 3 }, { 5.5, 0.5, 3 }, { 6.5, 0.5, 5 } }; } },
          { "Octave Bounce", 1,
            [] { return evenNotes (8, 0.5, 0.25, [] (int i) { return i % 2 == 0 ? 0 : 12; }); } } }
    };

    struct StepSequence
    {
        const char* name;
        notePatterns::Steps steps;
    };

    // Looked up by position, so reordering changes what a number means. The first two rows hold
    // the same zeros, and only their number tells them apart.
    const std::array<StepSequence, notePatterns::numStepSequences> stepSequences { {
        { "Off", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "Fixed Note", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "Octave Bounce", { 0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12 } },
        { "Minor Arp Up", { 0, 3, 7, 12, 0, 3, 7, 12, 0, 3, 7, 12, 0, 3, 7, 12 } },
        { "Minor Arp Down", { 12, 7, 3, 0, 12, 7, 3, 0, 12, 7, 3, 0, 12, 7, 3, 0 } },
        { "Pendulum", { 0, 3, 7, 10, 12, 10, 7, 3, 0, 3, 7, 10, 12, 10, 7, 3 } },
        { "Pedal Arp", { 0, 12, 7, 12, 0, 12, 8, 12, 0, 12, 7, 12, 0, 15, 12, 10 } },
        { "Fifths", { 0, 7, 0, 7, 12, 7, 0, 7, 0, 7, 0, 7, 12, 7, 0, 7 } },
        { "Afro Steps", { 0, 7, 3, 7, 0, 7, 5, 3, 0, 7, 3, 7, 10, 7, 5, 3 } },
        { "Rising Thirds", { 0, 3, 5, 7, 10, 12, 15, 12, 10, 7, 5, 3, 0, 3, 5, 7 } },
        { "Trance Arp", { 0, 7, 12, 7, 3, 7, 12, 7, -2, 5, 10, 5, 0, 7, 12, 15 } },
        { "Dark Rolling", { 0, 0, 12, 0, 0, 10, 0, 0, 12, 0, 0, 7, 0, 0, 10, 0 } },
        { "3-3-2 Rise", { 0, 0, 0, 3, 0, 0, 7, 0, 12, 0, 0, 10, 0, 0, 7, 0 } },
        { "3-3-2 Fall", { 12, 0, 0, 10, 0, 0, 7, 0, 5, 0, 0, 3, 0, 0, 0, 0 } },
        { "3-3-2 Call", { 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 10, 0 } },
        { "3-3-2 Dorian", { 0, 0, 0, 5, 0, 0, 9, 0, 7, 0, 0, 5, 0, 0, 2, 0 } },
        { "3-3-2 Octave Hook", { 0, 0, 0, 12, 0, 0, 7, 0, 0, 0, 0, 12, 0, 0, 15, 0 } },
        { "Minor Pluck", { 0, 0, 7, 0, 3, 0, 7, 10, 0, 0, 7, 0, 12, 10, 7, 3 } },
        { "Octave Climb", { 0, 12, 0, 12, 3, 15, 3, 15, 5, 17, 5, 17, 7, 19, 7, 19 } },
        { "Tech Stab Hook", { 0, 0, 0, 10, 0, 0, 7, 0, 0, 0, 0, 10, 0, 0, 12, 0 } },
        { "Melodic Techno Arp", { 0, 7, 12, 15, 0, 7, 12, 15, -2, 5, 10, 14, -2, 5, 10, 14 } },
        { "Progressive Rise", { 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 12, 15, 19, 24 } },
        { "Phrygian", { 0, 1, 0, 7, 0, 1, 0, 5, 0, 1, 0, 7, 8, 7, 5, 1 } },
        { "Arabic Hook", { 0, 1, 4, 5, 7, 5, 4, 1, 0, 1, 4, 5, 7, 8, 7, 5 } },
        { "Afro House Hook", { 0, 0, 3, 0, 5, 0, 3, 0, 7, 0, 5, 0, 3, 0, 0, 0 } },
        { "Sus Pluck", { 0, 5, 7, 12, 0, 5, 7, 12, 0, 5, 7, 14, 0, 5, 7, 12 } },
        { "Major Lift", { 0, 4, 7, 12, 0, 4, 7, 12, 2, 5, 9, 14, 4, 7, 11, 16 } },
        { "Call & Response", { 0, 0, 3, 5, 0, 0, 0, 0, 7, 0, 5, 3, 0, 0, 0, 0 } },
        { "Trance Gate Arp", { 0, 12, 7, 12, 0, 12, 7, 12, -4, 8, 3, 8, -2, 10, 5, 10 } },
        { "Bassline Octaves", { 0, 0, 12, 0, 0, 12, 0, 10, 0, 0, 12, 0, 0, 12, 15, 12 } },
        { "Descending Run", { 24, 22, 19, 17, 15, 12, 10, 7, 5, 3, 0, -2, -5, -7, -9, -12 } },
        { "Pentatonic Run", { 0, 3, 5, 7, 10, 12, 10, 7, 5, 3, 0, 3, 5, 7, 10, 15 } },
        { "Deep Minor Seventh", { 0, 3, 7, 10, 7, 3, 0, 10, 0, 3, 7, 10, 14, 10, 7, 3 } },
    } };

    void sortByStart (Notes& notes)
    {
        // Stable, so notes that start together keep their order; notesFromHits takes the pitch of
        // the last of them.
        std::stable_sort (notes.begin(), notes.end(), [] (const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
    }
}

std::shared_ptr<tvx::NotePattern> builtInNotes (int number)
{
    // Unlike melodyStepPattern, a negative number gives the last entry here, not the first.
    const auto& melody = builtInMelodies[(size_t) (number >= 0 && number < notePatterns::numBuiltIn ? number : notePatterns::numBuiltIn - 1)];

    // A new object for each call, which lets notesFromText empty and refill it without touching
    // the table.
    auto pattern = std::make_shared<tvx::NotePattern>();
    pattern->bars = melody.bars;
    pattern->notes = melody.makeNotes();
    sortByStart (pattern->notes);
    return pattern;
}

juce::StringArray builtInNotesNames()
{
    juce::StringArray names;

    for (const auto& melody : builtInMelodies)
        names.add (melody.name);

    return names;
}

juce::StringArray melodyStepNames()
{
    juce::StringArray names;

    for (const auto& sequence : stepSequences)
        names.add (sequence.name);

    return names;
}

notePatterns::Steps melodyStepPattern (int number)
{
    return stepSequences[(size_t) juce::jlimit (0, notePatterns::numStepSequences - 1, number)].steps;
}

int clampSequenceStep (int semitones) noexcept
{
    return juce::jlimit (-notePatterns::maxSemitone, notePatterns::maxSemitone, semitones);
}

void limitNotePattern (tvx::NotePattern& pattern)
{
    // The bars come first because the length that decides which notes stay is derived from them.
    pattern.bars = juce::jlimit (1, notePatterns::maxBars, pattern.bars);

    const auto length = pattern.bars * 4.0;
    auto& notes = pattern.notes;

    notes.erase (std::remove_if (notes.begin(), notes.end(),
                                 [length] (const NoteEvent& note) {
                                     // Stated as a negated range test so that a NaN start is
                                     // dropped too. With one bar, a note at 4.0 or 3.9999995 goes.
                                     return ! (note.start >= 0.0 && note.start < length - notePatterns::endTolerance);
                                 }),
                 notes.end());

    for (auto& note : notes)
    {
        // A NaN length fails the comparison and becomes the shortest note. Otherwise the end is
        // cut: in one bar, a note at 3.5 with length 2 keeps 0.5.
        note.length = note.length >= notePatterns::shortestNote ? std::min (note.length, length - note.start)
                                                                : notePatterns::shortestNote;
        note.semitone = clampSequenceStep (note.semitone);
    }

    // Sorting waits until NaN starts are gone, since they would break the ordering that the sort
    // relies on.
    sortByStart (notes);
}

juce::String notesToText (const tvx::NotePattern& pattern)
{
    juce::StringArray items;

    // Four decimals round the times, so a start of 1/3 reads back as 0.3333.
    for (const auto& note : pattern.notes)
        items.add (juce::String (note.start, 4) + ":" + juce::String (note.length, 4) + ":" + juce::String (note.semitone));

    // A pattern without notes still gives text such as "1;", which reads back as an empty pattern
    // and not as the default melody.
    return juce::String (pattern.bars) + ";" + items.joinIntoString (",");
}

std::shared_ptr<tvx::NotePattern> notesFromText (const juce::String& text)
{
    auto pattern = builtInNotes (0);

    if (text.isEmpty())
        return pattern;

    pattern->notes.clear();

    const auto semicolon = text.indexOfChar (';');
    // Without a semicolon the whole text is taken as the bar count and there are no notes. Text
    // that is not a number reads as 0 and is raised to 1.
    const auto bars = (semicolon < 0 ? text : text.substring (0, semicolon)).getIntValue();
    pattern->bars = juce::jlimit (1, notePatterns::maxBars, bars);

    const auto rest = semicolon < 0 ? juce::String() : text.substring (semicolon + 1);

    for (const auto& item : juce::StringArray::fromTokens (rest, ",", {}))
    {
        const auto parts = juce::StringArray::fromTokens (item, ":", {});

        // A malformed item is skipped alone; the ones after it are still read.
        if (parts.size() != 3)
            continue;

        NoteEvent note;
        note.start = parts[0].getDoubleValue();
        note.length = std::max (parts[1].getDoubleValue(), notePatterns::shortestNote);
        note.semitone = clampSequenceStep (parts[2].getIntValue());
        pattern->notes.push_back (note);
    }

    limitNotePattern (*pattern);
    return pattern;
}

tvx::NotePattern notesFromHits (const std::vector<HitEvent>& hits, const tvx::NotePattern* current)
{
    tvx::NotePattern result;
    result.bars = current != nullptr ? current->bars : 1;

    // The raw bar count stays in the result; only the length used here is raised to one bar.
    const auto length = std::max (result.bars, 1) * 4.0;

    std::vector<double> beats;

    // Hits past the pattern's end are dropped, not wrapped: with two bars, a hit at beat 9 gives
    // no note.
    for (const auto& hit : hits)
        if (hit.beat < length - beatTolerance)
            beats.push_back (hit.beat);

    // The duplicate check looks only at the last beat kept, so the beats must be in order.
    std::sort (beats.begin(), beats.end());

    std::vector<double> distinct;

    for (auto beat : beats)
        if (distinct.empty() || beat - distinct.back() > beatTolerance)
            distinct.push_back (beat);

    // Hits before the first note take that note's pitch; without any notes the pitch is 0.
    auto semitone = current != nullptr && ! current->notes.empty() ? current->notes.front().semitone : 0;

    for (size_t i = 0; i < distinct.size(); ++i)
    {
        const auto beat = distinct[i];

        // The last note listed that has started by this beat wins, which needs notes sorted by
        // start. Note lengths are ignored, so a pitch holds through rests: with starts 0, 0.75 and
        // 1.5, a hit at 1.0 takes the second.
        if (current != nullptr)
            for (const auto& note : current->notes)
                if (note.start <= beat + beatTolerance)
                    semitone = note.semitone;

        // Each note lasts until the next hit, the last one until the pattern's end. In two bars,
        // hits at 0 and 6 give lengths 4 (capped from 6) and 2.
        const auto next = i + 1 < distinct.size() ? distinct[i + 1] : length;
        result.notes.push_back ({ beat, std::clamp (next - beat, notePatterns::shortestNote, longestConvertedNote), semitone });
    }

    return result;
}

std::vector<HitEvent> hitsFromNotes (const tvx::NotePattern& pattern, double lengthBeats)
{
    std::vector<HitEvent> hits;
    const auto patternLength = std::max (pattern.bars, 1) * 4.0;
    const auto limit = lengthBeats - notePatterns::endTolerance;

    if (pattern.notes.empty())
        return hits;

    // Each start is multiplied out, so rounding does not build up over repeats. A one-bar melody
    // over 10 beats starts at 0, 4 and 8, and the last pass keeps only notes before its beat 2. A
    // length of zero or less gives no hits.
    for (int repeat = 0; repeat * patternLength < limit; ++repeat)
    {
        // The hits come out in beat order only if the notes are sorted and start inside the
        // pattern, as limitNotePattern leaves them.
        for (const auto& note : pattern.notes)
        {
            const auto t = repeat * patternLength + note.start;

            if (t < limit)
            {
                // Length and gate stay 0 and no semitone is set, so the melody's pitches are not
                // carried over.
                HitEvent hit;
                hit.beat = t;
                hit.velocity = 1.0f;
                hits.push_back (hit);
            }
        }
    }

    return hits;
}
