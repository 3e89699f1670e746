// The PATTERN page's big editor as a real window on a virtual display: BIG opens one window and
// brings it to the front when asked again; its close button lets the page delete it, and the
// next BIG makes a new one.

#include "editor/EditorTestSupport.h"

#include "editor/Look.h"
#include "editor/pages/PatternPage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

TEST (PatternPageWindow, bigOpensOneWindowAndANewOneAfterItCloses)
{
    auto processor = testing_support::makeProcessor();
    ui::Look look;
    auto page = std::make_unique<PatternPage> (*processor);
    page->setLookAndFeel (&look);
    page->setSize (1248, 700);

    page->openBig();
    auto* first = page->bigWindow.get();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isOnDesktop());
    EXPECT_EQ (&first->getLookAndFeel(), &look);

    page->bigButton.onClick();
    EXPECT_EQ (page->bigWindow.get(), first) << "the open window is brought to the front";

    // An edit in the window refreshes the page.
    page->patternLockToggle.setToggleState (! processor->presetLocks[1].load(), juce::dontSendNotification);
    first->getView().onChange();
    EXPECT_EQ (page->patternLockToggle.getToggleState(), processor->presetLocks[1].load());

    first->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([&page] { return page->bigWindow == nullptr; }));

    page->openBig();
    ASSERT_NE (page->bigWindow, nullptr);
    EXPECT_TRUE (page->bigWindow->isOnDesktop());

    // The page goes with its window open; a close asked for just before finds no page.
    page->bigWindow->closeButtonPressed();
    page->setLookAndFeel (nullptr);
    page.reset();
    pumpMessagesUntil ([] { return false; }, 50);
}
