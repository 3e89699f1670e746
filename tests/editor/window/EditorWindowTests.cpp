// The editor window on a virtual display, opened and closed as a host does: with a real knob
// menu, lane menu, save dialog or patterns popup open, and many times over with resizes in
// between.

#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/PluginEditor.h"
#include "editor/pages/LaneMenus.h"
#include "processor/UserFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace editor_testing;

namespace
{
    /** An editor made through the processor and put on the desktop, as a host shows one. */
    struct ShownEditor
    {
        explicit ShownEditor (TavelikAudioProcessor& p)
            : processor (p)
            , editor (processor.createEditorIfNeeded())
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        ~ShownEditor() { close(); }

        void close()
        {
            if (editor == nullptr)
                return;

            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        TavelikAudioProcessorEditor& window() { return *dynamic_cast<TavelikAudioProcessorEditor*> (editor.get()); }

        TavelikAudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    bool menuOpen()
    {
        return juce::Component::getCurrentlyModalComponent() != nullptr;
    }

    /** A right press and release at one spot of the lane editor, as a click. */
    void rightClick (CurveEditor& laneEditor, juce::Point<float> position)
    {
        const auto e = mouseEvent (laneEditor, position, rightButton);
        laneEditor.mouseDown (e);
        laneEditor.mouseUp (e);
    }

    /** The lane editor of a shown editor, counting its change reports on top of the window's
        into a count that outlives the editor. */
    struct CountedLaneEditor
    {
        CountedLaneEditor (ShownEditor& shown, int& changes)
            : laneEditor (shown.window().laneEditor)
        {
            auto windowsOwn = laneEditor.onChange;
            laneEditor.onChange = [&changes, windowsOwn] {
                ++changes;
                windowsOwn();
            };
        }

        /** A right click in the curve area with DRAW, where it always opens the lane menu. */
        void openLaneMenu()
        {
            laneEditor.setTool (CurveEditor::drawTool);
            rightClick (laneEditor, { 400.0f, 120.0f });
        }

        CurveEditor& laneEditor;
    };

    /** Waits for the menus and dialogs to go, and a little longer for anything they might
        still post. */
    void letEverythingClose()
    {
        EXPECT_TRUE (pumpMessagesUntil ([] { return ! menuOpen(); }));
        pumpMessagesUntil ([] { return false; }, 200);
    }
}

TEST (EditorOnScreen, closingTheEditorWithTheKnobMenuOpenRunsNothing)
{
    auto processor = std::make_unique<TavelikAudioProcessor>();
    processor->commitUndoStep();
    const auto before = processor->stateText();

    {
        ShownEditor shown (*processor);
        ASSERT_TRUE (pumpMessagesUntil ([&shown] { return shown.editor->isShowing(); }));

        shown.window().selectLane (lanes::reverb);
        shown.window().showKnobMenu (lanes::reverb, "reverb");
        ASSERT_TRUE (pumpMessagesUntil (menuOpen));
        EXPECT_EQ (&juce::Component::getCurrentlyModalComponent()->getLookAndFeel(), &shown.window().look);

        shown.close();
    }

    EXPECT_TRUE (pumpMessagesUntil ([] { return ! menuOpen(); }));
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (processor->stateText(), before);
}

TEST (EditorOnScreen, closingTheEditorWithALaneEditorMenuOpenRunsNothing)
{
    const std::pair<const char*, std::function<void (CountedLaneEditor&)>> menus[] {
        { "the lane menu", [] (CountedLaneEditor& counted) { counted.openLaneMenu(); } },
        { "the patterns popup of the hits row",
          [] (CountedLaneEditor& counted) {
              const auto v = counted.laneEditor.view();
              rightClick (counted.laneEditor, { v.beatToX (counted.laneEditor.lengthBeats / 2.0), v.hitsRowBounds().getCentreY() });
          } },
    };

    for (const auto& [name, open] : menus)
    {
        // No hits: a right click anywhere on the hits row opens its popup.
        auto processor = std::make_unique<TavelikAudioProcessor>();
        processor->setCustomHits ({});
        processor->commitUndoStep();
        const auto before = processor->stateText();
        int changes = 0;

        {
            ShownEditor shown (*processor);
            ASSERT_TRUE (pumpMessagesUntil ([&shown] { return shown.editor->isShowing(); })) << name;
            CountedLaneEditor counted (shown, changes);

            open (counted);
            ASSERT_TRUE (pumpMessagesUntil (menuOpen)) << name;
            EXPECT_EQ (&juce::Component::getCurrentlyModalComponent()->getLookAndFeel(), &shown.window().look) << name;

            shown.close();
        }

        letEverythingClose();
        EXPECT_EQ (changes, 0) << name;
        EXPECT_EQ (processor->stateText(), before) << name;
    }
}

TEST (EditorOnScreen, closingTheEditorWithTheLaneSaveDialogOpenSavesNothing)
{
    userDataFolder ("Lines").deleteRecursively();
    auto processor = std::make_unique<TavelikAudioProcessor>();
    processor->selectedLane = lanes::delay;
    int changes = 0;

    {
        ShownEditor shown (*processor);
        ASSERT_TRUE (pumpMessagesUntil ([&shown] { return shown.editor->isShowing(); }));
        CountedLaneEditor counted (shown, changes);

        // The menu is taken from a capture, so that its choice opens the real dialog.
        std::function<void (int)> choose;
        {
            ui::PopupCapture capture;
            counted.openLaneMenu();
            ASSERT_EQ (capture.menus.size(), 1u);
            choose = capture.menus[0].choose;
        }

        choose (laneMenus::saveLine);
        ASSERT_TRUE (pumpMessagesUntil (menuOpen));
        auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getTextEditorContents ("name"), "Echo line");

        const auto changesAfterMenu = changes;
        juce::Component::SafePointer<juce::Component> safeDialog (dialog);
        shown.close();
        EXPECT_EQ (safeDialog, nullptr);
        changes -= changesAfterMenu;
    }

    letEverythingClose();
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (listUserXmlFiles ("Lines").isEmpty());
}

TEST (EditorOnScreen, openingResizingAndClosingManyTimesLeavesNothingBehind)
{
    auto processor = std::make_unique<TavelikAudioProcessor>();

    for (int opening = 0; opening < 12; ++opening)
    {
        ShownEditor shown (*processor);
        auto& window = shown.window();
        ASSERT_TRUE (pumpMessagesUntil ([&shown] { return shown.editor->isShowing(); }));

        window.setSize (TavelikAudioProcessorEditor::minimumWidth + opening * 60, TavelikAudioProcessorEditor::minimumHeight + opening * 45);
        window.setPage (opening % window::numPages);
        pumpMessagesUntil ([] { return false; }, 40);

        EXPECT_EQ (processor->getActiveEditor(), shown.editor.get());
        EXPECT_EQ (window.knobs.size(), 9u);
    }

    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}
