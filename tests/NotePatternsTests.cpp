/*
 * Exercises melodies and step sequences through their whole path: built-in tables, the text form,
 * the limits put on incoming notes, live capture, and conversion between notes and hits. The first
 * three tests call free functions alone; each of the others makes its own processor, so no state
 * passes from test to test. Inside a test the order matters, since later checks often start from
 * what earlier calls left behind. Expected notes are compared position by position, so a pattern
 * in the wrong order fails even when its contents are right.
 */
#include "engine/CustomHits.h"
#include "engine/NotePatterns.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::makeProcessor;

namespace
{
    // Absorbs floating-point rounding, such as in 0.5 - 0.02 for a captured length, yet is far
    // below the shortest note length of 1/32 beat.
    constexpr double beatTolerance = 1.0e-9;

    // Times are in beats, four to a bar, and semitone may be negative.
    struct Note
    {
        double start, length;
        int semitone;
    };

    void expectNotes (const tvx::NotePattern& pattern, int bars, const std::vector<Note>& expected)
    {
        EXPECT_EQ (pattern.bars, bars);
        // A size mismatch must stop here because the loop indexes both lists. ASSERT leaves only
        // this helper, so the calling test still runs on.
        ASSERT_EQ (pattern.notes.size(), expected.size()) << notesToText (pattern);

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (pattern.notes[i].start, expected[i].start, beatTolerance) << "note " << i;
            EXPECT_NEAR (pattern.notes[i].length, expected[i].length, beatTolerance) << "note " << i;
            EXPECT_EQ (pattern.notes[i].semitone, expected[i].semitone) << "note " << i;
        }
    }

    // Copies the notes as given, without sorting or limiting, so that tests can pass in patterns
    // the processor has to correct.
    tvx::NotePattern patternOf (int bars, const std::vector<Note>& notes)
    {
        tvx::NotePattern pattern;
        pattern.bars = bars;

        for (const auto& note : notes)
            pattern.notes.push_back ({ note.start, note.length, note.semitone });

        return pattern;
    }

    // Loads each atomic step into a plain list, so whole sequences can be compared at once.
    std::vector<int> stepsOf (const TavelikAudioProcessor& p)
    {
        std::vector<int> steps;

        for (const auto& step : p.sequenceSteps)
            steps.push_back (step.load());

        return steps;
    }

    // Writes go through storeSequenceStep, which holds values to -24..24; the values used with
    // this helper lie inside that range and arrive unchanged.
    void setSteps (TavelikAudioProcessor& p, const std::vector<int>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
            p.storeSequenceStep ((int) i, steps[i]);
    }

    bool parameterOn (TavelikAudioProcessor& p, const char* id)
    {
        return p.apvts.getRawParameterValue (id)->load() > 0.5f;
    }
}

TEST (NotePatterns, builtInTables)
{
    EXPECT_EQ (builtInNotesNames().size(), notePatterns::numBuiltIn);
    EXPECT_EQ (builtInNotesNames()[0], "Minor Hook");
    EXPECT_EQ (builtInNotesNames()[9], "Octave Bounce");
    EXPECT_EQ (melodyStepNames().size(), notePatterns::numStepSequences);
    EXPECT_EQ (melodyStepNames()[27], "Call & Response");

    expectNotes (*builtInNotes (0), 1, { { 0.0, 0.5, 0 }, { 0.75, 0.25, 3 }, { 1.5, 0.5, 7 }, { 2.5, 0.5, 10 }, { 3.0, 0.5, 7 }, { 3.5, 0.5, 3 } });

    const auto arp = builtInNotes (4);
    ASSERT_EQ (arp->notes.size(), 16u);
    EXPECT_EQ (arp->notes[7].semitone, 12);
    EXPECT_EQ (arp->notes[9].semitone, 15);
    // Sixteen notes a quarter beat apart put the last at 15 * 0.25 = 3.75.
    EXPECT_DOUBLE_EQ (arp->notes[15].start, 3.75);
    EXPECT_EQ (builtInNotes (7)->notes[15].semitone, 24);

    // Melody numbers outside 0..9 give the last melody on both sides, even -1. Step patterns below
    // differ: -5 gives the first and 99 the last.
    for (auto number : { -1, 10, 99 })
        EXPECT_EQ (notesToText (*builtInNotes (number)), notesToText (*builtInNotes (9))) << number;

    EXPECT_EQ (melodyStepPattern (30)[0], 24);
    EXPECT_EQ (melodyStepPattern (30)[15], -12);
    EXPECT_EQ (melodyStepPattern (-5), melodyStepPattern (0));
    EXPECT_EQ (melodyStepPattern (99), melodyStepPattern (32));
}

TEST (NotePatterns, textRoundTrip)
{
    // The form is bars, a semicolon, then start:length:semitone items split by commas, with times
    // at four decimals.
    EXPECT_EQ (notesToText (patternOf (1, { { 0.0, 0.5, 0 }, { 0.75, 0.25, 3 } })), "1;0.0000:0.5000:0,0.7500:0.2500:3");

    // Every built-in melody is stored and read back as it is.
    for (int number = 0; number < notePatterns::numBuiltIn; ++number)
    {
        const auto original = builtInNotes (number);
        const auto read = notesFromText (notesToText (*original));
        ASSERT_EQ (read->notes.size(), original->notes.size()) << number;
        EXPECT_EQ (notesToText (*read), notesToText (*original)) << number;
    }

    // A bar count alone is a valid pattern without notes, and 0 bars is raised to 1. Text with no
    // content at all gives melody 0 instead.
    expectNotes (*notesFromText ("3"), 3, {});
    expectNotes (*notesFromText ("0;"), 1, {});
    EXPECT_EQ (notesToText (*notesFromText ({})), notesToText (*builtInNotes (0)));
}

TEST (NotePatterns, damagedTextGivesASortedPatternInsideItsBars)
{
    // Bars above 8; notes past the end and before the start; a too short note with a too high
    // pitch; a note running past the end; items of the wrong shape; a length that is not a number.
    const auto read = notesFromText ("12;40:1:0,-1:1:0,1:0.01:30,31.5:2:-99,bad,0.5:1,2:1:3:4,0.25:x:2");
    // 12 bars become 8, so beats run from 0 to 32, and the notes at 40 and -1 are dropped. Length
    // 0.01 rises to 1/32 and pitch 30 falls to 24; the note at 31.5 keeps 0.5 beat and pitch -24.
    // The length "x" also ends up as 1/32, so that note is kept.
    expectNotes (*read, 8, { { 0.25, 1.0 / 32.0, 2 }, { 1.0, 1.0 / 32.0, 24 }, { 31.5, 0.5, -24 } });

    // Notes out of order in the text come back in start order.
    expectNotes (*notesFromText ("1;2:1:5,0:1:0"), 1, { { 0.0, 1.0, 0 }, { 2.0, 1.0, 5 } });
}

TEST (NotePatterns, newProcessorGivesMelodyZeroToBothEngines)
{
    auto p = makeProcessor();

    ASSERT_NE (p->notePattern, nullptr);
    EXPECT_EQ (notesToText (*p->notePattern), notesToText (*builtInNotes (0)));
    // Addresses are compared, not contents: both engines must point at the very pattern the
    // processor holds.
    EXPECT_EQ (p->engineA.getNotePattern(), p->notePattern.get());
    EXPECT_EQ (p->engineB.getNotePattern(), p->notePattern.get());
}

TEST (NotePatterns, applyingAPatternLimitsIt)
{
    auto p = makeProcessor();
    // Starts from an index other than -1, so the check below proves that applying a pattern clears
    // the built-in choice.
    p->midiMelodyIndex = 3;

    p->applyNotePattern (patternOf (12, { { 40.0, 1.0, 0 }, { 31.5, 2.0, 0 }, { 2.0, 0.01, 30 }, { 1.0, 1.0, -3 } }));

    ASSERT_NE (p->notePattern, nullptr);
    expectNotes (*p->notePattern, 8, { { 1.0, 1.0, -3 }, { 2.0, 1.0 / 32.0, 24 }, { 31.5, 0.5, 0 } });
    EXPECT_EQ (p->midiMelodyIndex, -1);
    EXPECT_EQ (p->engineA.getNotePattern(), p->notePattern.get());
    EXPECT_EQ (p->engineB.getNotePattern(), p->notePattern.get());

    p->selectBuiltInNotes (5);
    EXPECT_EQ (p->midiMelodyIndex, 5);
    EXPECT_EQ (notesToText (*p->engineB.getNotePattern()), notesToText (*builtInNotes (5)));
    EXPECT_TRUE (parameterOn (*p, "seqOn"));
}

TEST (NotePatterns, sequenceStepsStayWithinTwoOctaves)
{
    auto p = makeProcessor();
    // Read beforehand because only the difference counts: the four edits below must add exactly
    // four, including those whose value is limited.
    const auto changes = p->lanesChangeCount.load();

    struct Case
    {
        int index, semitones, expected;
    };

    for (const auto& c : std::vector<Case> { { 0, 30, 24 }, { 1, -30, -24 }, { 2, 7, 7 }, { 15, 24, 24 } })
    {
        p->setSeqStep (c.index, c.semitones);
        EXPECT_EQ (p->sequenceSteps[(size_t) c.index].load(), c.expected) << c.index;
    }

    EXPECT_EQ (p->seqPatternIndex, -1);
    EXPECT_EQ (p->lanesChangeCount.load(), changes + 4);

    const auto before = stepsOf (*p);
    // Valid indexes are 0 to 15; writes just outside either end must leave every step as it was.
    p->setSeqStep (16, 5);
    p->setSeqStep (-1, 5);
    EXPECT_EQ (stepsOf (*p), before);

    // Steps read from a state or a file are held to the same range.
    p->storeSequenceStep (3, 1000);
    p->storeSequenceStep (4, -99);
    EXPECT_EQ (p->sequenceSteps[3].load(), 24);
    EXPECT_EQ (p->sequenceSteps[4].load(), -24);
}

TEST (NotePatterns, builtInStepsAndRotation)
{
    auto p = makeProcessor();

    p->selectMelodySteps (3);
    EXPECT_EQ (stepsOf (*p), (std::vector<int> { 0, 3, 7, 12, 0, 3, 7, 12, 0, 3, 7, 12, 0, 3, 7, 12 }));
    EXPECT_EQ (p->seqPatternIndex, 3);
    EXPECT_TRUE (parameterOn (*p, "seqOn"));

    // Patterns 0 and 1 both hold sixteen zeros; only seqOn tells them apart, off for 0 and on for
    // 1.
    p->selectMelodySteps (0);
    EXPECT_EQ (stepsOf (*p), std::vector<int> (16, 0));
    EXPECT_FALSE (parameterOn (*p, "seqOn"));
    p->selectMelodySteps (1);
    EXPECT_EQ (stepsOf (*p), std::vector<int> (16, 0));
    EXPECT_TRUE (parameterOn (*p, "seqOn"));

    // With a length of 4 only the first four steps rotate. The distinct tail values reveal any
    // step moved beyond them.
    p->setParameterById ("seqLen", 4.0f);
    const std::vector<int> tail { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    auto with = [&tail] (std::vector<int> head) {
        head.insert (head.end(), tail.begin(), tail.end());
        return head;
    };

    setSteps (*p, with ({ 0, 3, 7, 12 }));
    p->rotateSequence (1);
    EXPECT_EQ (stepsOf (*p), with ({ 12, 0, 3, 7 }));

    setSteps (*p, with ({ 0, 3, 7, 12 }));
    p->rotateSequence (-1);
    EXPECT_EQ (stepsOf (*p), with ({ 3, 7, 12, 0 }));

    // Continues from the previous result. -9 over four steps is two full turns and one step left,
    // so 3, 7, 12, 0 becomes 7, 12, 0, 3.
    p->rotateSequence (-9);
    EXPECT_EQ (stepsOf (*p), with ({ 7, 12, 0, 3 }));
    EXPECT_EQ (p->seqPatternIndex, -1);
}

TEST (NotePatterns, capturedNotesBecomeAMelody)
{
    auto p = makeProcessor();

    EXPECT_FALSE (p->commitCapturedNotes()) << "nothing was captured";

    p->armMidiCapture (true);
    EXPECT_EQ (p->captureState.load(), 1);
    EXPECT_EQ (p->captureBars.load(), 1);
    p->armMidiCapture (false);
    EXPECT_EQ (p->captureState.load(), 0);

    // Note 40 from 0.02 to 0.5; 43 from 0.5 with no release; 40 again from 3.5, released past
    // the end of the 1-bar capture; a press after the end.
    const std::vector<CapturedNote> events { { 0.02, 40, true }, { 0.5, 40, false }, { 0.5, 43, true }, { 3.5, 40, true }, { 4.5, 40, false }, { 4.2, 41, true } };

    p->armMidiCapture (true);

    for (size_t i = 0; i < events.size(); ++i)
        p->capturedNotes[i] = events[i];

    // The events are written straight into the capture buffer, so the count has to be set by hand
    // to match them.
    p->captureCount.store ((int) events.size());
    p->captureState.store (3);

    ASSERT_TRUE (p->commitCapturedNotes());
    EXPECT_EQ (p->captureState.load(), 0);
    // The start 0.02 snaps to 0.0, but the length stays 0.5 - 0.02 = 0.48, measured from the
    // played start. The unreleased note gets 0.25 beat, the one released at 4.5 is cut at beat 4,
    // and the press at 4.2 is dropped.
    expectNotes (*p->notePattern, 1, { { 0.0, 0.48, 4 }, { 0.5, 0.25, 7 }, { 3.5, 0.5, 4 } });
    EXPECT_TRUE (parameterOn (*p, "seqOn"));
    EXPECT_EQ (p->apvts.getRawParameterValue ("seqMode")->load(), 1.0f);

    // Only releases: no note, nothing changes.
    const auto* before = p->notePattern.get();
    p->capturedNotes[0] = { 0.0, 40, false };
    p->captureCount.store (1);
    p->captureState.store (3);
    EXPECT_FALSE (p->commitCapturedNotes());
    EXPECT_EQ (p->notePattern.get(), before);
}

TEST (NotePatterns, hitsAndNotesConvert)
{
    auto p = makeProcessor();
    p->setParameterById ("length", 0.0f); // 1 bar

    HitEvent a, b, c;
    a.beat = 0.0;
    b.beat = 0.5;
    c.beat = 1.0;
    p->setCustomHits ({ a, b, c });
    p->applyNotePattern (patternOf (1, { { 0.0, 0.5, 0 }, { 0.75, 0.5, 5 } }));

    p->hitsToNotes();
    // Each hit lasts until the next, and the last until the bar ends: 4.0 - 1.0 = 3.0. Pitches
    // come from the earlier melody: 0 at beat 0.5, before its second note starts, and 5 at beat
    // 1.0, inside that note.
    expectNotes (*p->notePattern, 1, { { 0.0, 0.5, 0 }, { 0.5, 0.5, 0 }, { 1.0, 3.0, 5 } });

    // A 1-bar melody over an 8-bar build repeats its starts in every bar.
    p->setParameterById ("length", 3.0f);
    p->applyNotePattern (patternOf (1, { { 0.0, 0.5, 0 }, { 1.5, 0.5, 3 } }));
    p->notesToHits();

    std::vector<double> expected;

    // Eight bars with two starts each give sixteen hits: 0, 1.5, 4, 5.5 and so on up to 29.5.
    for (int bar = 0; bar < 8; ++bar)
    {
        expected.push_back (bar * 4.0);
        expected.push_back (bar * 4.0 + 1.5);
    }

    const auto hits = p->currentHits();
    ASSERT_TRUE (p->hasCustomHits());
    ASSERT_EQ (hits.size(), expected.size());

    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR (hits[i].beat, expected[i], beatTolerance);

    p->applyNotePattern (patternOf (1, {}));
    const auto* custom = p->customPattern.get();
    p->notesToHits();
    EXPECT_EQ (p->customPattern.get(), custom) << "a melody without notes leaves the hits alone";
}
