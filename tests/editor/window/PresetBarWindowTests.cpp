// The preset bar's real question, name dialog and menus on a virtual display, and a window
// that closes while one of them is open.

#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/PresetBar.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editor_testing;

namespace
{
    /** A window with the editor's look holding a preset bar, closed as the editor closes:
        its dialogs first, then its look, then the window. */
    struct PresetBarWindow : ::testing::Test
    {
        // The window does not own the bar it shows: addAndMakeVisible() with a reference only
        // makes it a child, and the fixture's pointer deletes it.
        PresetBarWindow()
        {
            window->setLookAndFeel (&look);
            window->setBounds (100, 100, 700, 200);
            window->addAndMakeVisible (*bar);
            bar->setBounds (50, 50, 600, 42);
            window->addToDesktop (0);
            window->setVisible (true);
        }

        // closeWindow() does nothing when the test has already called it, so this serves tests
        // that end with the window open or closed.
        ~PresetBarWindow() override
        {
            closeWindow();
            pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
        }

        // The dialogs go while the window that leads to them still exists. The bar is deleted
        // before its parent and takes itself out of the window's children as it goes.
        void closeWindow()
        {
            if (window == nullptr)
                return;

            ui::closeDialogs (*window);
            window->setLookAndFeel (nullptr);
            bar.reset();
            window.reset();
        }

        // Leaves the state different from its preset, which is what makes step() ask before it
        // moves on.
        void edit() { processor->setParameterById ("hp", 0.9f); }

        static juce::Component* modal() { return juce::Component::getCurrentlyModalComponent(); }
        static bool anyModal() { return modal() != nullptr; }

        // Searches direct children for the exact text and gives null when none has it.
        static juce::Button* button (juce::Component& alert, const juce::String& text)
        {
            for (auto* child : alert.getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
                    return b;

            return nullptr;
        }

        /** Lets the queued callbacks of closed windows run (they must run nothing). */
        static void settle()
        {
            // The condition is the clock itself, so messages are pumped for about 200 ms; the
            // limit of 1000 lies well above that and does not cut the wait short.
            const auto until = juce::Time::getMillisecondCounter() + 200;
            pumpMessagesUntil ([until] { return juce::Time::getMillisecondCounter() > until; }, 1000);
        }

        // Members are destroyed from the last to the first: the bar goes before the processor it
        // was built on, and the look goes last.
        ui::Look look;
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        std::unique_ptr<juce::Component> window = std::make_unique<juce::Component>();
        std::unique_ptr<PresetBar> bar = std::make_unique<PresetBar> (*processor);
    };
}

TEST_F (PresetBarWindow, theQuestionOffersThreeAnswersAndEscapeCancels)
{
    edit();
    bar->step (1);
    ASSERT_TRUE (pumpMessagesUntil (anyModal));

    auto* alert = dynamic_cast<juce::AlertWindow*> (modal());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Save your changes?");
    EXPECT_EQ (&alert->getLookAndFeel(), &look);

    for (const auto* text : { "Save", "Don't save", "Cancel" })
        EXPECT_NE (button (*alert, text), nullptr) << text;

    // The key goes in through the Component base, where keyPressed() is public.
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! anyModal(); }));
    settle();
    // Escape must leave both the preset and the edit alone: step (1) would have moved on from
    // index 1, and saving or discarding would have cleared the modified state.
    EXPECT_EQ (processor->currentPresetIndex, 1);
    EXPECT_TRUE (processor->isStateModified());

    // Return is "Save": the name dialog comes next.
    bar->step (1);
    ASSERT_TRUE (pumpMessagesUntil (anyModal));
    modal()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The question is modal too, so anyModal() alone could be true before the name dialog appears;
    // the window's name tells them apart. anyModal() comes first because modal() can be null
    // between the two.
    ASSERT_TRUE (pumpMessagesUntil ([] { return anyModal() && modal()->getName() == "Save preset"; }));
}

TEST_F (PresetBarWindow, closingWithTheQuestionOrTheNameDialogOpenRunsNothing)
{
    edit();
    bar->step (1);
    ASSERT_TRUE (pumpMessagesUntil (anyModal));
    // Saving from the question leads to the name dialog, so the window closes in the middle of a
    // step that is still waiting for a name.
    button (*modal(), "Save")->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([] { return anyModal() && modal()->getName() == "Save preset"; }));

    closeWindow();
    // Checked without pumping: alert windows must be gone when closeWindow() returns. The menu
    // tests below pump first, since a menu may take a few messages to leave.
    EXPECT_FALSE (anyModal());
    settle();
    EXPECT_EQ (processor->currentPresetIndex, 1);
    EXPECT_TRUE (processor->isStateModified());
}

TEST_F (PresetBarWindow, closingWithTheListOpenRunsNothing)
{
    bar->showList();
    ASSERT_TRUE (pumpMessagesUntil (anyModal));
    EXPECT_EQ (&modal()->getLookAndFeel(), &look);

    closeWindow();
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! anyModal(); }));
    settle();
    // The preset index is the trace that a list choice would leave, so it must still be 1 after
    // the late callbacks have had their time.
    EXPECT_EQ (processor->currentPresetIndex, 1);
}

TEST_F (PresetBarWindow, closingWithTheLockMenuOpenRunsNothing)
{
    bar->showLocks();
    ASSERT_TRUE (pumpMessagesUntil (anyModal));

    closeWindow();
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! anyModal(); }));
    // A menu that reopens itself would do so from a late callback, so the check below means
    // something only after this wait.
    settle();
    EXPECT_FALSE (anyModal()); // the lock menu did not reopen
}
