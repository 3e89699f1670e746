// The big editor as a real top-level window on a virtual display, owned as the PATTERN page
// owns it: deleted by its owner when asked, and gone with its owner.

#include "editor/EditorTestSupport.h"

#include "edition/Edition.h"
#include "editor/Look.h"
#include "editor/pages/ChopBigWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editor_testing;

namespace
{
    /** Holds the window, and hands it callbacks that do nothing once it is gone. */
    struct Owner final : juce::Component
    {
        void open (TavelikAudioProcessor& processor, juce::LookAndFeel* look)
        {
            juce::Component::SafePointer<Owner> self (this);
            window = std::make_unique<ChopBigWindow> (
                processor, look,
                [self] {
                    if (self == nullptr)
                        return;

                    ++self->closes;
                    self->window.reset();
                },
                [self] {
                    if (self != nullptr)
                        ++self->changes;
                });
        }

        std::unique_ptr<ChopBigWindow> window;
        int closes = 0, changes = 0;
    };
}

TEST (BigEditorWindow, opensOnTopInsideItsLimitsAndClosesThroughItsOwner)
{
    auto processor = testing_support::makeProcessor();
    ui::Look look;
    auto owner = std::make_unique<Owner>();
    owner->open (*processor, &look);
    auto& window = *owner->window;

    EXPECT_EQ (window.getName(), juce::String (edition::productName) + " - big editor");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (&window.getLookAndFeel(), &look);
    EXPECT_EQ (window.getContentComponent(), &window.getView());

    const auto flags = window.getDesktopWindowStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);

    const auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 800);
    EXPECT_EQ (limits->getMinimumHeight(), 480);
    EXPECT_EQ (limits->getMaximumWidth(), 4000);
    EXPECT_EQ (limits->getMaximumHeight(), 2400);

    // The display's user area less 60 px, at most 1500 x 900, centred on it.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;
    const auto bounds = window.getBounds();
    EXPECT_EQ (bounds.getWidth(), juce::jmin (1500, area.getWidth() - 60));
    EXPECT_EQ (bounds.getHeight(), juce::jmin (900, area.getHeight() - 60));
    EXPECT_LE (std::abs (bounds.getCentreX() - area.getCentreX()), 1);
    EXPECT_LE (std::abs (bounds.getCentreY() - area.getCentreY()), 1);

    // An edit in the window reaches the owner at once.
    window.getView().clearButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&owner] { return owner->changes == 1; }));

    // The close button asks the owner only once the message loop turns.
    window.closeButtonPressed();
    EXPECT_EQ (owner->closes, 0);
    EXPECT_NE (owner->window, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&owner] { return owner->closes == 1; }));
    EXPECT_EQ (owner->window, nullptr);
}

TEST (BigEditorWindow, anOwnerDeletedWhileTheWindowIsOpenOrClosingLeavesNothingBehind)
{
    auto processor = testing_support::makeProcessor();
    ui::Look look;

    for (const bool closePending : { false, true })
    {
        auto owner = std::make_unique<Owner>();
        owner->open (*processor, nullptr);

        if (closePending)
            owner->window->closeButtonPressed();

        owner.reset();
        pumpMessagesUntil ([] { return false; }, 200);

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            EXPECT_NE (juce::Desktop::getInstance().getComponent (i)->getName(), ChopBigWindow::title()) << closePending;
    }
}
