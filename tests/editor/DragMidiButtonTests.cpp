/*
 * Drives a button that exports MIDI files with hand-made mouse events and checks what reaches the
 * desktop and the disk. The fixture starts from an emptied MIDI folder, records drags instead of
 * starting them and captures popups. A gesture runs the button's own mouse handlers, after which a
 * test reads the recorded drags, the messages and the files in the folder. Exported files are
 * parsed back into key and tick pairs, so the tests compare musical content and not bytes.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/pages/DragMidiButton.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <memory>
#include <vector>

using namespace editor_testing;

namespace
{
    /** A button on a fresh processor with an empty MIDI folder, the desktop replaced. */
    struct ButtonFixture
    {
        explicit ButtonFixture (bool exportHits = true)
            : button (*processor, exportHits, exportHits ? "DRAG PATTERN TO YOUR MIDI" : "DRAG MIDI")
        {
            // Files left by an earlier test would change the counts and the "(2)" suffix that the
            // tests expect.
            userDataFolder ("MIDI").deleteRecursively();
            button.setSize (200, 40);
        }

        /** One gesture: a press, drags by these distances to the right, a release. */
        void gesture (std::initializer_list<float> distances)
        {
            const juce::Point<float> down { 20.0f, 20.0f };
            button.mouseDown (mouseEvent (button, down, leftButton));

            // Each distance is measured from the press, not from the drag before it: { 5, 6, 20 }
            // ends 20 px to the right, not 31.
            for (auto d : distances)
                button.mouseDrag (mouseEvent (button, down + juce::Point<float> (d, 0.0f), leftButton, down));

            button.mouseUp (mouseEvent (button, down, leftButton, down));
        }

        static juce::Array<juce::File> midiFiles() { return userDataFolder ("MIDI").findChildFiles (juce::File::findFiles, false, "*.mid"); }

        // Declared before the button because members are built in this order and the button's
        // constructor dereferences it.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        DragMidiButton button;
        RecordedActions desktop;
        ui::PopupCapture popups;
    };

    struct Note
    {
        int key;
        double tick;

        bool operator== (const Note& other) const { return key == other.key && tick == other.tick; }
    };

    // Collects the note-ons track by track. A file that cannot be opened or parsed gives an empty
    // list and leaves ticksPerQuarterNote as it was, so a caller that starts it at 0 sees the
    // failure there too.
    std::vector<Note> notesOf (const juce::File& file, int& ticksPerQuarterNote)
    {
        juce::FileInputStream stream (file);
        juce::MidiFile midi;
        std::vector<Note> notes;

        if (! stream.openedOk() || ! midi.readFrom (stream))
            return notes;

        ticksPerQuarterNote = midi.getTimeFormat();

        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* event : *midi.getTrack (t))
                if (event->message.isNoteOn())
                    notes.push_back ({ event->message.getNoteNumber(), event->message.getTimeStamp() });

        return notes;
    }
}

TEST (DragMidiButton, exportsOnceAGesturePassesFivePixelsAndDragsTheFileOut)
{
    ButtonFixture f;

    f.gesture ({});
    f.gesture ({ 2.0f, 5.0f, 5.4f }); // 5.4 px rounds to 5
    EXPECT_TRUE (f.desktop.drags.empty());
    EXPECT_TRUE (f.midiFiles().isEmpty());

    // 5 px is still below the limit and 6 px starts the export; the drags to 20 and 40 px belong
    // to the same gesture and must not export again.
    f.gesture ({ 5.0f, 6.0f, 20.0f, 40.0f });
    ASSERT_EQ (f.desktop.drags.size(), 1u);
    EXPECT_EQ (f.desktop.drags[0].source, &f.button);
    ASSERT_EQ (f.desktop.drags[0].files.size(), 1);
    const juce::File first (f.desktop.drags[0].files[0]);
    EXPECT_EQ (first.getFileName(), "Quenzel Pattern " + f.processor->currentPresetName() + ".mid");
    EXPECT_TRUE (first.existsAsFile());

    // Nothing has changed in the pattern, yet a new gesture writes a new file beside the first
    // instead of overwriting it.
    f.gesture ({ 8.0f });
    ASSERT_EQ (f.desktop.drags.size(), 2u);
    const juce::File second (f.desktop.drags[1].files[0]);
    EXPECT_EQ (second.getFileName(), first.getFileNameWithoutExtension() + "(2).mid");
    EXPECT_EQ (f.midiFiles().size(), 2);
}

TEST (DragMidiButton, theFileHoldsTheHitsAtC3OrTheSequenceStepsAt960TicksPerQuarterNote)
{
    for (const bool exportHits : { true, false })
    {
        ButtonFixture f (exportHits);
        std::vector<HitEvent> hits (3);
        hits[1].beat = 0.25;
        hits[2].beat = 0.5;
        f.processor->setCustomHits (hits);
        f.processor->setParameterById ("seqMode", 0.0f); // Steps
        f.processor->setParameterById ("seqOn", 1.0f);
        f.processor->setSeqStep (1, 3);
        f.processor->setSeqStep (2, 7);

        f.gesture ({ 10.0f });
        ASSERT_EQ (f.desktop.drags.size(), 1u);

        int ticks = 0;
        const auto notes = notesOf (juce::File (f.desktop.drags[0].files[0]), ticks);
        EXPECT_EQ (ticks, 960);
        // A hit at beat 0.25 falls on 0.25 * 960 = 240 ticks. In the sequence the step's value is
        // added to key 60, so step 1 at 3 gives 63 and step 2 at 7 gives 67, while the untouched
        // step 0 stays at 60.
        const auto expected = exportHits ? std::vector<Note> { { 60, 0.0 }, { 60, 240.0 }, { 60, 480.0 } }
                                         : std::vector<Note> { { 60, 0.0 }, { 63, 240.0 }, { 67, 480.0 } };
        EXPECT_EQ (notes, expected) << (exportHits ? "hits" : "sequence");
    }
}

TEST (DragMidiButton, aFailedWriteStartsNoDragAndSaysWhy)
{
    ButtonFixture f;

    // A plain file where the folder should be: nothing can be written under it, even as root.
    const auto folder = userDataFolder ("MIDI");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    // Both drags are past the limit, but the single message below shows that a failed export is
    // not repeated within one gesture.
    f.gesture ({ 10.0f, 20.0f });
    EXPECT_TRUE (f.desktop.drags.empty());
    ASSERT_EQ (f.popups.messages.size(), 1u);
    EXPECT_EQ (f.popups.messages[0].text, f.processor->itemStatusText);
    // Without this, the comparison above would also hold for two empty texts.
    EXPECT_TRUE (f.popups.messages[0].text.isNotEmpty());

    // The next gesture tries again.
    folder.deleteFile();
    f.gesture ({ 10.0f });
    EXPECT_EQ (f.desktop.drags.size(), 1u);
}

TEST (DragMidiButton, theLabelTakesOneLineUpTo40PxHighAndWrapsAbove)
{
    ButtonFixture f;

    /** The bands of rows in which the label's opaque glyphs lie, on a button too narrow for
        the label even at 80 % width. */
    const auto labelLines = [&f] (int height) {
        f.button.setSize (70, height);
        const auto image = paintImage (70, height, [&f] (juce::Graphics& g) { f.button.paint (g); });
        int bands = 0;
        bool inBand = false;

        for (int y = 4; y < height - 4; ++y)
        {
            bool glyph = false;

            for (int x = 5; x < 65 && ! glyph; ++x)
                glyph = image.getPixelAt (x, y).getAlpha() > 160;

            // A band is counted at its first row with a glyph after a row without one, so a line
            // of text counts once however many rows it covers.
            bands += glyph && ! inBand ? 1 : 0;
            inBand = glyph;
        }

        return bands;
    };

    EXPECT_EQ (labelLines (40), 1);
    EXPECT_GE (labelLines (41), 2);
}
