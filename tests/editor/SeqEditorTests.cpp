/*
 * Drives the step and melody roll of SeqEditor with synthetic mouse events and file drops, then
 * checks what reached the processor. A fixture owns a processor and a roll of fixed size; its
 * helpers turn a column or beat plus a semitone into pixels, and press, drag and release feed
 * those to the roll in that order. Results are read back from the processor's steps and note
 * pattern, from a count of onEdited calls, from the roll's geometry or from a painted image. The
 * pixel helpers hold for the fixture's own size, and beat() for a melody of one bar.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/pages/SeqEditor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_testing;

namespace
{
    // At 414 x 264 the roll is (34, 4, 376, 256): Steps columns 23.5 px wide, a Melody bar of
    // 4 beats at 94 px per beat.
    constexpr int rollW = 414, rollH = 264;

    const juce::ModifierKeys withAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

    /** A roll over a real processor with the sequencer on, 8 bars of hits on every eighth, so
        that the even steps carry hits and the odd ones none. */
    struct RollFixture
    {
        // Sets up Steps mode with 16 steps of a quarter beat. A hit every half beat falls on every
        // second step, so tests pick even columns for editable steps.
        RollFixture()
        {
            processor->setParameterById ("seqOn", 1.0f);
            processor->setParameterById ("seqMode", 0.0f);
            processor->setParameterById ("seqLen", 16.0f);
            processor->setParameterById ("length", 3.0f);

            std::vector<HitEvent> hits;

            for (int i = 0; i < 64; ++i)
                hits.push_back ({ 0.5 * i, 0.0, 1.0f, 0.0, 0.0f, false });

            processor->setCustomHits (hits);

            for (int i = 0; i < 16; ++i)
                processor->storeSequenceStep (i, 0);

            roll.setSize (rollW, rollH);
            roll.onEdited = [this] { ++edited; };
        }

        void melody (std::vector<NoteEvent> notes, int bars = 1)
        {
            processor->setParameterById ("seqMode", 1.0f);
            tvx::NotePattern pattern;
            pattern.bars = bars;
            pattern.notes = std::move (notes);
            processor->applyNotePattern (pattern);
        }

        // Asks the roll for its geometry at the time of the call, because the row height depends
        // on the shown range: a value below -12 adds rows and moves the centres.
        float rowCentre (int semitone) const
        {
            const auto geo = roll.geometry();
            return geo.rowTop (semitone) + geo.rowHeight() * 0.5f;
        }

        juce::Point<float> column (int c, int semitone) const { return { 34.0f + 23.5f * ((float) c + 0.5f), rowCentre (semitone) }; }
        juce::Point<float> beat (double b, int semitone) const { return { 34.0f + 94.0f * (float) b, rowCentre (semitone) }; }

        // Keeps the position and modifiers of the press, since drag and release report them again
        // as the gesture's origin and held keys. It has to come first.
        void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            downAt = p;
            downMods = mods;
            roll.mouseDown (mouseEvent (roll, p, mods, p, clicks));
        }

        void drag (juce::Point<float> p) { roll.mouseDrag (mouseEvent (roll, p, downMods, downAt)); }

        void release (juce::Point<float> p, int clicks = 1)
        {
            // At a mouse up the button is no longer held, so its flag is cleared while keys such
            // as Alt or Ctrl stay.
            roll.mouseUp (mouseEvent (roll, p, juce::ModifierKeys (downMods.getRawFlags() & ~juce::ModifierKeys::allMouseButtonModifiers), downAt, clicks));
        }

        void click (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
        {
            press (p, mods);
            release (p);
        }

        void doubleClick (juce::Point<float> p)
        {
            // Follows JUCE's order for a double click: a full first click, a second press and
            // release with a click count of 2, then mouseDoubleClick. The roll thus handles two
            // presses before it.
            click (p);
            press (p, leftButton, 2);
            release (p, 2);
            roll.mouseDoubleClick (mouseEvent (roll, p, juce::ModifierKeys(), p, 2));
        }

        int step (int i) const { return processor->sequenceSteps[(size_t) i].load(); }

        std::vector<NoteEvent> notes() const
        {
            const auto pattern = processor->notePattern;
            return pattern != nullptr ? pattern->notes : std::vector<NoteEvent> {};
        }

        juce::Image picture()
        {
            return paintImage (rollW, rollH, [this] (juce::Graphics& g) { roll.paint (g); });
        }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        SeqEditor roll { *processor };
        juce::Point<float> downAt;
        juce::ModifierKeys downMods;
        int edited = 0;
    };

    /** Whether a row of the picture holds one colour between x0 and x1. */
    bool rowsAreFlat (const juce::Image& image, int x0, int x1, int top, int bottom)
    {
        // Compares each pixel with the first of its own row, so horizontal bands in different
        // colours still count as flat and just a change along x fails. x1 and bottom are excluded.
        for (int y = top; y < bottom; ++y)
            for (int x = x0 + 1; x < x1; ++x)
                if (image.getPixelAt (x, y) != image.getPixelAt (x0, y))
                    return false;

        return true;
    }

    juce::File writeMidiFile (const juce::String& name)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 64), 480);
        track.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 960);
        track.addEvent (juce::MidiMessage::noteOff (1, 67), 1440);
        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);

        const auto file = testing_support::temporaryHome().getChildFile (name);
        // juce::FileOutputStream appends to an existing file, so a leftover from an earlier run
        // has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        midi.writeTo (out);
        return file;
    }
}

TEST (SeqEditor, stepsPastTheLengthAndStepsWithoutHitsTakeNoPress)
{
    RollFixture f;
    f.processor->setParameterById ("seqLen", 12.0f);

    // Columns 12 and 15 lie past the length of 12, while 1 and 11 are inside it but odd and so
    // have no hit.
    for (const int c : { 12, 15, 1, 11 })
    {
        f.press (f.column (c, 7));
        f.drag (f.column (c, 9));
        f.release (f.column (c, 9));
        EXPECT_EQ (f.step (c), 0) << c;
    }

    EXPECT_EQ (f.edited, 0);

    f.click (f.column (10, 7));
    EXPECT_EQ (f.step (10), 7);
    EXPECT_EQ (f.edited, 1);

    // A hitless step within the length shows "-" at its top, one past the length nothing.
    const auto image = f.picture();
    // Leaves two pixels off at both sides to keep the column's borders out: column 1 gives x 60 to
    // 79 and column 12 gives x 318 to 337.
    const auto columnEdges = [] (int c) { return std::make_pair (34 + (int) std::ceil (23.5f * c) + 2, 34 + (int) (23.5f * (c + 1)) - 2); };
    const auto [hitless0, hitless1] = columnEdges (1);
    const auto [past0, past1] = columnEdges (12);
    EXPECT_FALSE (rowsAreFlat (image, hitless0, hitless1, 4, 18));
    EXPECT_TRUE (rowsAreFlat (image, past0, past1, 4, 18));
}

TEST (SeqEditor, aStepGrabbedByItsValueSwapsWithTheStepItIsDraggedOnto)
{
    // Steps 0 and 2 start at 5 and -3, and the press lands in column 0. step0 and step2 are the
    // values expected after the release; column 1 carries no hit and can't take part in a swap.
    const struct
    {
        const char* name;
        int pressedRow, draggedRow, column;
        int step0, step2;
    } cases[] = {
        { "grabbed by its value, dropped on a hit step: swapped", 5, 5, 2, -3, 5 },
        { "grabbed by its value, dragged up on the other: swapped, then set", 5, 9, 2, -3, 9 },
        { "grabbed by its value, dragged over a hitless step: stays", 5, 6, 1, 6, -3 },
        { "pressed elsewhere in the column: the pressed step follows", 7, 9, 2, 9, -3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RollFixture f;
        f.processor->storeSequenceStep (0, 5);
        f.processor->storeSequenceStep (2, -3);

        // Row 5 is where step 0's value lies, so that press grabs the value. Row 7 misses it, and
        // the drag then sets step 0 by its height, even above another column.
        f.press (f.column (0, c.pressedRow));
        f.drag (f.column (c.column, c.draggedRow));
        f.release (f.column (c.column, c.draggedRow));

        EXPECT_EQ (f.step (0), c.step0);
        EXPECT_EQ (f.step (2), c.step2);
        EXPECT_EQ (f.edited, 1);
        EXPECT_EQ (f.processor->seqPatternIndex, -1);
    }
}

TEST (SeqEditor, anErasePressResetsAStepAndReportsItAtOnce)
{
    for (const auto mods : { rightButton, withAlt })
    {
        RollFixture f;
        f.processor->storeSequenceStep (4, 7);
        f.processor->seqPatternIndex = 3;
        const auto changes = f.processor->lanesChangeCount.load();

        // Presses at row 12 while the value sits at 7: an erase press does not have to hit the
        // value.
        f.press (f.column (4, 12), mods);
        EXPECT_EQ (f.step (4), 0);
        EXPECT_EQ (f.edited, 1);
        EXPECT_EQ (f.processor->seqPatternIndex, -1);
        EXPECT_EQ (f.processor->lanesChangeCount.load(), changes + 1);

        f.release (f.column (4, 12));
        EXPECT_EQ (f.edited, 1);
    }
}

TEST (SeqEditor, valuesWidenTheShownRangeDownToMinus24Only)
{
    // lo and hi are the expected bounds, both inclusive. The range covers at least -12 to 24, and
    // its lower bound follows the lowest value down, so -17 gives -17.
    const struct
    {
        const char* name;
        bool melody;
        int value;
        int lo, hi;
    } cases[] = {
        { "steps at 0", false, 0, -12, 24 },
        { "a step at +24", false, 24, -12, 24 },
        { "a step at -24", false, -24, -24, 24 },
        { "a step at -17", false, -17, -17, 24 },
        { "a note at -20", true, -20, -20, 24 },
        { "a note at +24", true, 24, -12, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RollFixture f;

        if (c.melody)
            f.melody ({ { 0.0, 1.0, c.value } });
        else
            f.processor->storeSequenceStep (6, c.value);

        const auto [lo, hi] = f.roll.pitchRange();
        EXPECT_EQ (lo, c.lo);
        EXPECT_EQ (hi, c.hi);
        // Both bounds have a row, hence the + 1: -12 to 24 makes 37 rows of about 6.92 px, -24 to
        // 24 makes 49 of about 5.22 px.
        EXPECT_FLOAT_EQ (f.roll.geometry().rowHeight(), 256.0f / (float) (c.hi - c.lo + 1));
    }
}

TEST (SeqEditor, melodyGestures)
{
    const struct
    {
        const char* name;
        std::vector<NoteEvent> notes;
        std::function<void (RollFixture&)> gesture;
        std::vector<NoteEvent> expected;
    } cases[] = {
        { "a click adds a note one grid long at the grid step below", {}, [] (RollFixture& f) { f.click (f.beat (1.3, 5)); }, { { 1.25, 0.25, 5 } } },
        { "with Ctrl the start is not snapped", {}, [] (RollFixture& f) { f.click (f.beat (1.3, 5), leftWithCommand); }, { { 1.3, 0.25, 5 } } },
        { "the added note drags at once", {}, [] (RollFixture& f) {
             f.press (f.beat (1.3, 5));
             f.drag (f.beat (2.3, 8));
             f.release (f.beat (2.3, 8));
         },
          { { 2.25, 0.25, 8 } } },
        { "a note stretched below 1/32 stays 1/32 long", { { 1.0, 1.0, 0 } }, [] (RollFixture& f) {
             // Three pixels left of the note's end is still within its stretch zone, so the drag
             // moves the end and not the note.
             f.press (f.beat (2.0, 0) - juce::Point<float> (3.0f, 0.0f));
             // The pointer passes the start at beat 1, where the length would turn negative; it is
             // held at 1/32 instead.
             f.drag (f.beat (0.5, 0));
             f.release (f.beat (0.5, 0));
         },
          { { 1.0, 1.0 / 32.0, 0 } } },
        { "a stretch snaps the end to the grid", { { 1.0, 1.0, 0 } }, [] (RollFixture& f) {
             f.press (f.beat (2.0, 0) - juce::Point<float> (3.0f, 0.0f));
             // Beat 2.6 snaps to an end at 2.5, hence a length of 1.5. The pointer also rises to
             // row 3, which a stretch ignores.
             f.drag (f.beat (2.6, 3));
             f.release (f.beat (2.6, 3));
         },
          { { 1.0, 1.5, 0 } } },
        { "a note moved past the end keeps its length inside", { { 1.0, 1.0, 0 } }, [] (RollFixture& f) {
             f.press (f.beat (1.5, 0));
             f.drag (f.beat (3.99, 2));
             // x 500 is outside the 414 px roll, near beat 4.96. Grabbed half a beat in, the note
             // would start near 4.46, but with a length of 1 it can start at 3 at the latest.
             f.drag ({ 500.0f, f.rowCentre (2) });
             f.release ({ 500.0f, f.rowCentre (2) });
         },
          { { 3.0, 1.0, 2 } } },
        { "a note moved before the start begins at 0", { { 1.0, 1.0, 0 } }, [] (RollFixture& f) {
             f.press (f.beat (1.5, 0));
             f.drag ({ 0.0f, f.rowCentre (0) });
             f.release ({ 0.0f, f.rowCentre (0) });
         },
          { { 0.0, 1.0, 0 } } },
        { "a right drag removes every note it touches", { { 0.0, 0.5, 0 }, { 0.5, 0.5, 10 }, { 1.0, 0.5, 0 }, { 2.0, 0.5, 1 } }, [] (RollFixture& f) {
             f.press (f.beat (0.2, 0), rightButton);
             f.drag (f.beat (1.2, 0));
             // The note at beat 2 lies one row above the pointer, about 3.5 px away, and is still
             // erased: the eraser reaches slightly beyond a note's own row.
             f.drag (f.beat (2.2, 0));
             f.release (f.beat (2.2, 0));
         },
          { { 0.5, 0.5, 10 } } },
        { "an Alt press removes the note near it", { { 1.0, 0.5, 0 } }, [] (RollFixture& f) { f.click (f.beat (1.5, 0) + juce::Point<float> (4.0f, 0.0f), withAlt); }, {} },
        { "a double click removes the note", { { 1.0, 1.0, 3 }, { 2.0, 1.0, 5 } }, [] (RollFixture& f) { f.doubleClick (f.beat (1.5, 3)); }, { { 2.0, 1.0, 5 } } },
        { "a double click on empty space adds a note and removes it", { { 2.0, 1.0, 5 } }, [] (RollFixture& f) { f.doubleClick (f.beat (0.6, 3)); }, { { 2.0, 1.0, 5 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RollFixture f;
        f.melody (c.notes);
        c.gesture (f);

        const auto notes = f.notes();
        ASSERT_EQ (notes.size(), c.expected.size());

        for (size_t i = 0; i < notes.size(); ++i)
        {
            // The start goes through float pixels and back, hence the wider tolerance; the lengths
            // here come from the grid, a limit or the original note.
            EXPECT_NEAR (notes[i].start, c.expected[i].start, 1.0e-4) << i;
            EXPECT_NEAR (notes[i].length, c.expected[i].length, 1.0e-9) << i;
            EXPECT_EQ (notes[i].semitone, c.expected[i].semitone) << i;
        }

        EXPECT_GE (f.edited, 1);
    }
}

TEST (SeqEditor, theRightEdgeOfANoteShowsTheStretchCursor)
{
    RollFixture f;
    f.melody ({ { 1.0, 1.0, 0 } });

    f.roll.mouseMove (mouseEvent (f.roll, f.beat (2.0, 0) - juce::Point<float> (3.0f, 0.0f), juce::ModifierKeys()));
    EXPECT_TRUE (f.roll.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    EXPECT_TRUE (f.roll.noteAt (f.beat (2.0, 0) - juce::Point<float> (3.0f, 0.0f)).onRightEdge);

    f.roll.mouseMove (mouseEvent (f.roll, f.beat (1.5, 0), juce::ModifierKeys()));
    EXPECT_TRUE (f.roll.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (SeqEditor, oneDroppedMidiFileBecomesTheMelody)
{
    RollFixture f;
    const auto folder = testing_support::temporaryHome().getChildFile ("drops");
    folder.createDirectory();
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not a MIDI file");
    const auto midi = writeMidiFile ("drop.mid");

    // More than one file is refused even if one of them is MIDI, and so is a folder. A single MIDI
    // file is welcome except in the effect edition.
    EXPECT_FALSE (f.roll.isInterestedInFileDrag ({ midi.getFullPathName(), text.getFullPathName() }));
    EXPECT_FALSE (f.roll.isInterestedInFileDrag ({ folder.getFullPathName() }));
    EXPECT_EQ (f.roll.isInterestedInFileDrag ({ midi.getFullPathName() }), ! edition::isEffect);

    ui::PopupCapture popups;
    const auto before = f.processor->notePattern;
    f.roll.filesDropped ({ text.getFullPathName() }, 50, 50);
    EXPECT_EQ (f.processor->notePattern, before);
    EXPECT_EQ (f.edited, 0);

    if (edition::isEffect)
    {
        EXPECT_TRUE (popups.messages.empty());
        return;
    }

    ASSERT_EQ (popups.messages.size(), 1u);
    EXPECT_EQ (popups.messages[0].text, "no notes found in notes.txt");

    // Turns the sequencer off first, to show that the drop itself turns it on and selects Melody.
    f.processor->setParameterById ("seqOn", 0.0f);
    f.roll.filesDropped ({ midi.getFullPathName() }, 50, 50);
    EXPECT_EQ (f.edited, 1);
    EXPECT_TRUE (f.roll.isMelodyMode());
    EXPECT_GT (f.processor->rawParams.seqOn->load(), 0.5f);

    const auto notes = f.notes();
    ASSERT_EQ (notes.size(), 2u);
    // Semitones count from key 60, so 64 becomes 4 and 67 becomes 7. Tick 960 at 960 per quarter
    // is beat 1.
    EXPECT_EQ (notes[0].semitone, 4);
    EXPECT_NEAR (notes[1].start, 1.0, 1.0e-9);
    EXPECT_EQ (notes[1].semitone, 7);
}

TEST (SeqEditor, aHostilePatternFileGivesClampedStepsAndAtMost49Rows)
{
    RollFixture f;
    const auto file = testing_support::temporaryHome().getChildFile ("hostile pattern.xml");
    file.replaceWithText ("<QuenzelPattern pattern=\"1\" length=\"3\" hits=\"\" seqOn=\"1\" seq=\"1e9,-1e9,nan,1e40,3.6\"/>");

    ASSERT_TRUE (f.processor->loadPattern (file));

    // Values beyond the range end at 24 or -24, even 1e40, which no float can hold; nan becomes 0
    // and 3.6 rounds to 4.
    const int expected[] = { 24, -24, 0, 24, 4 };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (f.step (i), expected[i]) << i;

    EXPECT_EQ (f.roll.geometry().rows(), 49);
    const auto image = f.picture();
    EXPECT_TRUE (image.isValid());
}

TEST (SeqEditor, theKeptBackdropFollowsTheRangeTheSpanAndTheTheme)
{
    RollFixture f;
    // Takes one column of pixels from top to bottom. At x 10, left of the grid's start at 34, it
    // follows the rows and so the pitch range; from 34 on it shows the grid.
    const auto keyboardOf = [] (const juce::Image& image, int x) {
        juce::Array<juce::Colour> column;

        for (int y = 0; y < rollH; ++y)
            column.add (image.getPixelAt (x, y));

        return column;
    };

    const auto before = f.picture();
    EXPECT_EQ (keyboardOf (f.picture(), 10), keyboardOf (before, 10));

    f.processor->storeSequenceStep (3, -24);
    EXPECT_NE (keyboardOf (f.picture(), 10), keyboardOf (before, 10));
    f.processor->storeSequenceStep (3, 0);

    f.melody ({ { 0.0, 1.0, 0 } }, 2);
    f.processor->setParameterById ("seqOn", 1.0f);
    // Two bars make 8 beats of 376 / 8 = 47 px, so the compared x of 81 is where beat 1 starts.
    const auto twoBars = f.picture();
    EXPECT_NE (keyboardOf (twoBars, 34 + 376 / 8), keyboardOf (before, 34 + 376 / 8));

    // The theme is shared by the whole test program, so it is put back at the end. The modulo
    // keeps the other index valid when the last theme is current.
    const auto theme = ui::currentThemeIndex();
    ui::setTheme ((theme + 1) % ui::numThemes);
    EXPECT_NE (keyboardOf (f.picture(), 36), keyboardOf (twoBars, 36));
    ui::setTheme (theme);
}

TEST (SeqEditor, aRollWithoutAreaPaintsItsBackgroundAndTakesNoPress)
{
    // The roll keeps 34 px at the left and 4 px at the other sides, so 38 px of width or 8 px of
    // height leave exactly nothing, and a size of 0 less than nothing.
    for (const auto& size : { juce::Point<int> (38, 264), juce::Point<int> (414, 8), juce::Point<int> (0, 0) })
    {
        RollFixture f;
        f.roll.setSize (size.x, size.y);
        f.click ({ 36.0f, 5.0f });
        EXPECT_EQ (f.edited, 0);
        EXPECT_EQ (f.step (0), 0);
        paintImage (std::max (size.x, 1), std::max (size.y, 1), [&f] (juce::Graphics& g) { f.roll.paint (g); });

        f.melody ({});
        f.click ({ 36.0f, 5.0f });
        f.roll.mouseDoubleClick (mouseEvent (f.roll, { 36.0f, 5.0f }, juce::ModifierKeys()));
        EXPECT_TRUE (f.notes().empty());
        paintImage (std::max (size.x, 1), std::max (size.y, 1), [&f] (juce::Graphics& g) { f.roll.paint (g); });
    }
}

TEST (SeqEditor, aNoteAddedOnTheRollIsExportedAtItsBeatAndKey)
{
    RollFixture f;
    f.melody ({}, 2);
    // With a grid of half a beat the click at 5.3 starts the note at 5.0. The nearest grid line is
    // 5.5, so this also shows that the start snaps downwards.
    f.roll.setGrid (0.5);

    // Two bars across the roll: 47 px per beat.
    f.click ({ 34.0f + 47.0f * 5.3f, f.rowCentre (7) });

    const auto file = f.processor->exportMidiFile (false);
    ASSERT_TRUE (file.existsAsFile());

    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    ASSERT_EQ (midi.getNumTracks(), 1);

    std::vector<std::pair<double, int>> ons;

    // Time stamps are in ticks and the time format is ticks per quarter note, so the quotient is
    // the beat.
    for (const auto* event : *midi.getTrack (0))
        if (event->message.isNoteOn())
            ons.emplace_back (event->message.getTimeStamp() / midi.getTimeFormat(), event->message.getNoteNumber());

    ASSERT_EQ (ons.size(), 1u);
    EXPECT_NEAR (ons[0].first, 5.0, 1.0e-9);
    EXPECT_EQ (ons[0].second, 67);
}
