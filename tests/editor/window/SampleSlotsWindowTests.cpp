// The sample strip inside a shown editor on a virtual display: files dropped through the
// window's peer reach the strip or the window by their kind, and an editor closed with the
// strip's real menu or file chooser open runs nothing.

#include "editor/EditorTestSupport.h"

#include "editor/PluginEditor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editor_testing;

namespace
{
    // Shows a plugin editor on the desktop and works its sample strip through the window's peer,
    // or through the strip's own menu and file chooser. Files for the drops are written to a
    // temporary folder that is emptied before each test and deleted after it. Drops and closing
    // menus finish on later messages, so each test pumps the loop and then reads the result from
    // the processor, which outlives the editor. close() can be called in the middle of a test, and
    // strip() must not be used after it.
    struct ShownStrip : ::testing::Test
    {
        ShownStrip()
        {
            folder = testing_support::temporaryHome().getChildFile ("strip-window");
            folder.deleteRecursively();
            folder.createDirectory();
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        // The editor and anything modal go first, and the folder last, because a file chooser may
        // still be open on it.
        ~ShownStrip() override
        {
            close();
            pumpMessagesUntil ([] { return ! anyModal(); });
            folder.deleteRecursively();
        }

        void close()
        {
            if (editor == nullptr)
                return;

            // The processor keeps a pointer to its active editor and has to be told before the
            // editor is deleted, or that pointer would dangle.
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }

        // Needs a live editor; the reference cast throws if the editor is of another type.
        SampleSlots& strip() { return dynamic_cast<TavelikAudioProcessorEditor&> (*editor).slots; }

        static bool anyModal() { return juce::Component::getCurrentlyModalComponent() != nullptr; }

        static void settle()
        {
            const auto until = juce::Time::getMillisecondCounter() + 200;
            pumpMessagesUntil ([until] { return juce::Time::getMillisecondCounter() > until; }, 1000);
        }

        /** Drops files at a point of the strip as the desktop would, through the window's peer;
            the framework hands the drop over on a later message. */
        bool drop (const juce::StringArray& files, juce::Point<float> onStrip)
        {
            juce::ComponentPeer::DragInfo info;
            info.files = files;
            // The peer expects positions relative to the editor, its top-level component, so the
            // point is converted from the strip's coordinates.
            info.position = editor->getLocalPoint (&strip(), onStrip).toInt();
            // The editor has a peer only while it is on the desktop. True means the drop was
            // accepted, not that the file has been loaded.
            return editor->getPeer()->handleDragDrop (info);
        }

        juce::File folder;
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        // Made from the processor, so declared after it and destroyed before it. The caller owns
        // what createEditorIfNeeded() returns.
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor->createEditorIfNeeded() };
    };
}

TEST_F (ShownStrip, soundsDroppedOnTheWindowGoToTheTabUnderThemAndMidiToTheWindow)
{
    const auto tone = folder.getChildFile ("tone.wav");
    // One channel of 4800 samples, which at 48000 Hz is a tenth of a second.
    juce::AudioBuffer<float> audio (1, 4800);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f));

    testing_support::writeAudio (tone, audio, 48000.0);
    ASSERT_TRUE (drop ({ tone.getFullPathName() }, strip().tabBounds (0).getCentre()));
    // The wait's result is not checked, because the comparison below fails with the actual
    // reference if the file never arrives.
    pumpMessagesUntil ([this] { return processor->slotReference (0).startsWith ("file:"); });
    EXPECT_EQ (processor->slotReference (0), "file:" + tone.getFullPathName());
    EXPECT_FALSE (strip().dragHover);

    // The capital extension checks that the file's kind is recognised whatever its case.
    const auto midi = folder.getChildFile ("GROOVE.MID");
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    // At 960 ticks per quarter note, 240 ticks make a sixteenth note.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 240.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    {
        // The inner block closes the stream, so the whole file is on disk before it is dropped.
        juce::FileOutputStream out (midi);
        ASSERT_TRUE (out.openedOk() && file.writeTo (out));
    }

    ASSERT_FALSE (processor->hasCustomHits());
    // The same point as the sound before it, so only the kind of file can send this one to the
    // window. The slot must still hold the tone afterwards.
    ASSERT_TRUE (drop ({ midi.getFullPathName() }, strip().tabBounds (0).getCentre()));
    pumpMessagesUntil ([this] { return processor->hasCustomHits(); });
    EXPECT_TRUE (processor->hasCustomHits());
    EXPECT_EQ (processor->slotReference (0), "file:" + tone.getFullPathName());
}

TEST_F (ShownStrip, closingWithTheLibraryMenuOpenRunsNothing)
{
    const auto before = processor->slotReference (0);
    strip().showLibrary (0);
    ASSERT_TRUE (pumpMessagesUntil (anyModal));

    close();
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! anyModal(); }));
    settle();
    EXPECT_EQ (processor->slotReference (0), before);
    // A library choice could also add a layer, so the count is checked along with the slot.
    EXPECT_EQ (processor->layerCount, 1);
}

TEST_F (ShownStrip, closingWithTheFileChooserOpenRunsNothing)
{
    const auto before = processor->slotReference (0);
    // The chooser starts in the test's own folder, away from the user's files.
    strip().chooseFile (0, folder);
    ASSERT_TRUE (pumpMessagesUntil (anyModal));

    close();
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! anyModal(); }));
    settle();
    EXPECT_EQ (processor->slotReference (0), before);
    // The sounds lock must stay off as well, so that an abandoned choice leaves no trace beside
    // the slot.
    EXPECT_FALSE (processor->presetLocks[SampleSlots::soundsLock]);
}
