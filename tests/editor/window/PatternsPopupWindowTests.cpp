// The patterns popup as a real menu on a virtual display, closed with the window it opened over.

#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/pages/HitGrid.h"
#include "editor/pages/PatternsPopup.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editor_testing;

TEST (PatternsPopupWindow, closingTheWindowWithTheMenuOpenRunsNothingAfterIt)
{
    TavelikAudioProcessor processor;
    auto look = std::make_unique<ui::Look>();
    auto window = std::make_unique<juce::Component>();
    auto grid = std::make_unique<HitGrid> (processor);

    window->setLookAndFeel (look.get());
    window->setBounds (100, 100, 900, 400);
    grid->setBounds (0, 0, 800, 300);
    window->addAndMakeVisible (*grid);
    window->addToDesktop (0);
    window->setVisible (true);

    bool windowGone = false;
    int completions = 0;
    hitMenu (processor, *grid, grid->paintGrid, [&] {
        EXPECT_FALSE (windowGone);
        ++completions;
    });

    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    EXPECT_EQ (&juce::Component::getCurrentlyModalComponent()->getLookAndFeel(), look.get());

    // What the editor does when the host closes it: its menus go first, then its parts and its look.
    ui::closeDialogs (*window);
    grid.reset();
    window->setLookAndFeel (nullptr);
    window.reset();
    look.reset();
    windowGone = true;

    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_LE (completions, 1);
}
