// The lane bar on a real processor: chips, dots and the RESET area.

#include "editor/EditorTestSupport.h"

#include "editor/pages/LaneBar.h"
#include "engine/HitLists.h"
#include "engine/Modulation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
    // A plain struct instead of a gtest fixture, so that a test can choose the width. The default
    // 1248 px fits exactly: 13 chips of 88 px, a 6 px space and the 98 px reset area.
    struct Bar
    {
        explicit Bar (int width = 1248)
        {
            bar.setSize (width, 30);
            bar.onChange = [this] { ++changes; };
        }

        // Sends only the release, without a press before it: the bar has to act on mouseUp alone.
        void click (juce::Point<float> position) { bar.mouseUp (mouseEvent (bar, position, leftButton)); }

        // Declared before the bar, whose initialiser dereferences it.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        LaneBar bar { *processor };
        int changes = 0;
    };
}

TEST (LaneBar, chipsFollowTheOrderAndDotsSwitchWithoutSelecting)
{
    Bar b;
    EXPECT_EQ (laneBarOrder(), (std::vector<int> { 0, 14, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 13 }));
    // Pitch is third in the order, so two chips of 88 px lie before it.
    EXPECT_EQ (b.bar.chipBounds (lanes::pitch), juce::Rectangle<float> (2.0f * 88.0f, 0.0f, 88.0f, 30.0f));
    EXPECT_EQ (b.bar.resetBounds(), juce::Rectangle<float> (1150.0f, 0.0f, 98.0f, 30.0f));

    b.processor->selectedLane = lanes::build;
    b.processor->setLaneOn (lanes::pitch, true);
    // The dot lies within its chip, so it has to be tested first; otherwise this click would
    // select the lane as well.
    b.click (b.bar.dotBounds (lanes::pitch).getCentre());
    EXPECT_FALSE (b.processor->isLaneOn (lanes::pitch));
    EXPECT_EQ (b.processor->selectedLane, lanes::build);
    EXPECT_EQ (b.changes, 1);

    b.click (b.bar.chipBounds (lanes::pitch).getCentre());
    EXPECT_EQ (b.processor->selectedLane, lanes::pitch);
    // Selecting leaves the switch as it was: the lane turned off above stays off.
    EXPECT_FALSE (b.processor->isLaneOn (lanes::pitch));

    // LFO Rate has no dot: where it would be, the click selects the lane.
    b.click (b.bar.dotBounds (lanes::lfoRate).getCentre());
    EXPECT_EQ (b.processor->selectedLane, lanes::lfoRate);

    // The Hit Rate dot switches the rate pattern to the drawn line and back.
    b.processor->setParameterById ("pattern", 3.0f);
    b.click (b.bar.dotBounds (lanes::hitRate).getCentre());
    EXPECT_EQ ((int) b.processor->rawParams.pattern->load(), hitTables::lfoPattern);
    // The second click returns to pattern 3 and not to a fixed default, so the pattern in use
    // before the switch has to be remembered.
    b.click (b.bar.dotBounds (lanes::hitRate).getCentre());
    EXPECT_EQ ((int) b.processor->rawParams.pattern->load(), 3);
    EXPECT_EQ (b.processor->selectedLane, lanes::lfoRate);
}

TEST (LaneBar, resetResetsTheSelectedLane)
{
    Bar b;
    b.processor->selectedLane = lanes::hp;
    b.processor->applyLaneShape (lanes::hp, 0, false);
    EXPECT_EQ (b.bar.resetText(), "RESET LINE");
    b.click (b.bar.resetBounds().getCentre());
    // The reset value belongs to the lane: this one starts at 1, while Dry/Wet below starts at 0.
    EXPECT_FLOAT_EQ (b.processor->laneValues[lanes::hp][0].load(), 1.0f);
    EXPECT_EQ (b.processor->selectedLane, lanes::hp);

    b.processor->selectedLane = lanes::build;
    EXPECT_EQ (b.bar.resetText(), "RESET DRY/WET");
    b.processor->applyLaneShape (lanes::build, 16, false);
    b.click (b.bar.resetBounds().getCentre());
    // Both ends are needed: a flat line at 1 would pass the first check and a flat line at 0 the
    // second.
    EXPECT_FLOAT_EQ (b.processor->laneValues[lanes::build][1023].load(), 1.0f);
    EXPECT_FLOAT_EQ (b.processor->laneValues[lanes::build][0].load(), 0.0f); // back to the rising line
}

TEST (LaneBar, previewsShowTheLineOrTheNeutralValueOfAnOffLane)
{
    Bar b;
    b.processor->applyLaneShape (lanes::pan, 0, false);
    b.processor->setLaneOn (lanes::pan, false);
    const auto pan = b.bar.preview (lanes::pan);
    // While the lane is off, its drawn shape gives way to 25 samples of the neutral value, 0.5 for
    // pan.
    EXPECT_EQ (pan.values, std::vector<float> (25, 0.5f));
    EXPECT_FLOAT_EQ (pan.alpha, 0.3f);

    b.processor->setLaneOn (lanes::pan, true);
    const auto on = b.bar.preview (lanes::pan);
    EXPECT_FLOAT_EQ (on.alpha, 0.85f);
    // The shape was not applied again, so switching the lane off only hid the line and did not
    // erase it.
    EXPECT_FLOAT_EQ (on.values.front(), 0.0f);
    EXPECT_FLOAT_EQ (on.values.back(), 1.0f);

    // Dry/Wet shows its own line even while off.
    b.processor->applyLaneShape (lanes::build, 0, false);
    b.processor->setLaneOn (lanes::build, false);
    const auto build = b.bar.preview (lanes::build);
    EXPECT_FLOAT_EQ (build.alpha, 0.3f);
    // Off dims Dry/Wet like the others, but a neutral value does not replace its line.
    EXPECT_FLOAT_EQ (build.values.back(), 1.0f);
}

TEST (LaneBar, aNarrowBarHasOnlyItsResetArea)
{
    // 104 px is just the 98 px reset area and the 6 px before it, which leaves chips no width at
    // all.
    Bar b (104);
    EXPECT_EQ (b.bar.chipBounds (lanes::pitch).getWidth(), 0.0f);
    EXPECT_EQ (b.bar.chipBounds (lanes::build).getWidth(), 0.0f);

    b.processor->selectedLane = lanes::hp;
    b.processor->applyLaneShape (lanes::hp, 0, false);
    // Left of the reset area, which starts at x 6. With chips of no width the selection must stay;
    // the click at x 50 then resets.
    b.click ({ 3.0f, 10.0f });
    EXPECT_EQ (b.processor->selectedLane, lanes::hp);
    b.click ({ 50.0f, 10.0f });
    EXPECT_FLOAT_EQ (b.processor->laneValues[lanes::hp][0].load(), 1.0f);
    EXPECT_EQ (b.changes, 2);

    // It draws at any width.
    for (const int width : { 0, 30, 104, 1248, 2400 })
    {
        b.bar.setSize (width, 30);
        // Nothing is compared here: it is enough that painting gets through, from no width to
        // nearly twice the default. The image stays at least 1 px wide even when the bar has none.
        paintImage (std::max (width, 1), 30, [&b] (juce::Graphics& g) { b.bar.paint (g); });
    }
}
