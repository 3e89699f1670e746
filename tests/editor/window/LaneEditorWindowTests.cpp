// The lane editor in a real window: closing it while its menu or its save dialog is open.

#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/pages/CurveEditor.h"
#include "editor/pages/LaneMenus.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
    /** A window that holds a lane editor, as the editor window does. */
    struct Window final : juce::Component
    {
        explicit Window (TavelikAudioProcessor& processor)
            : editor (processor)
        {
            addAndMakeVisible (editor);
            setBounds (100, 100, 1280, 400);
            editor.setBounds (16, 40, 1248, 320);
        }

        CurveEditor editor;
    };

    struct LaneWindow : ::testing::Test
    {
        LaneWindow()
        {
            window->setLookAndFeel (&look);
            window->editor.onChange = [this] { ++changes; };
            window->addToDesktop (0);
            window->setVisible (true);
        }

        ~LaneWindow() override
        {
            closeWindow();
            pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
        }

        /** Closes as a host closes an editor: the window closes what is open for it before its
            look goes, then it and the lane editor in it go at once. */
        void closeWindow()
        {
            if (window == nullptr)
                return;

            ui::closeDialogs (*window);
            window->removeFromDesktop();
            window->setLookAndFeel (nullptr);
            window.reset();
        }

        void rightClickInCurve()
        {
            auto& editor = window->editor;
            editor.setTool (CurveEditor::drawTool);
            const auto e = mouseEvent (editor, { 400.0f, 120.0f }, rightButton);
            editor.mouseDown (e);
            editor.mouseUp (e);
        }

        static bool modalShown() { return juce::Component::getCurrentlyModalComponent() != nullptr; }
        static bool modalGone() { return juce::Component::getCurrentlyModalComponent() == nullptr; }

        ui::Look look;
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        std::unique_ptr<Window> window = std::make_unique<Window> (*processor);
        int changes = 0;
    };
}

TEST_F (LaneWindow, closingWithTheLaneMenuOpenRunsNothing)
{
    rightClickInCurve();
    ASSERT_TRUE (pumpMessagesUntil (modalShown));
    EXPECT_EQ (&juce::Component::getCurrentlyModalComponent()->getLookAndFeel(), &look);

    const auto valuesBefore = processor->laneValues[0][500].load();
    closeWindow();
    EXPECT_TRUE (pumpMessagesUntil (modalGone));

    // A little longer, for anything the menu might still post.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (processor->laneValues[0][500].load(), valuesBefore);
}

TEST_F (LaneWindow, closingWithTheSaveDialogOpenRunsNothing)
{
    userDataFolder ("Lines").deleteRecursively();
    processor->selectedLane = 5;

    // The menu is taken from a capture, so that the choice opens the real dialog.
    std::function<void (int)> choose;
    {
        ui::PopupCapture capture;
        rightClickInCurve();
        ASSERT_EQ (capture.menus.size(), 1u);
        choose = capture.menus[0].choose;
    }

    choose (laneMenus::saveLine);
    ASSERT_TRUE (pumpMessagesUntil (modalShown));
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Echo line");
    const int changesAfterMenu = changes;

    // The window's closing reaches the dialog of the lane editor inside it.
    juce::Component::SafePointer<juce::Component> safeDialog (dialog);
    ui::closeDialogs (*window);
    EXPECT_EQ (safeDialog, nullptr);
    closeWindow();
    EXPECT_TRUE (pumpMessagesUntil (modalGone));
    pumpMessagesUntil ([] { return false; }, 200);

    EXPECT_EQ (changes, changesAfterMenu);
    EXPECT_TRUE (listUserXmlFiles ("Lines").isEmpty());
}
