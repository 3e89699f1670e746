// The MOD page on a real processor: card layout, bound controls, texts and the wave picture.

#include "editor/EditorTestSupport.h"

#include "editor/pages/ModPage.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using editor_testing::HostView;
using editor_testing::leftButton;
using editor_testing::mouseEvent;

namespace
{
    /** The path's points, flattened. */
    std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
    {
        // x1, y1 is the end point for moves and straight lines only; for a curve it would be a
        // control point.
        std::vector<juce::Point<float>> points;

        for (juce::Path::Iterator it (path); it.next();)
            points.push_back ({ it.x1, it.y1 });

        return points;
    }
}

TEST (ModPage, cardsShareTheWidth)
{
    auto processor = testing_support::makeProcessor();
    ModPage page (*processor);

    page.setSize (320, 400);
    EXPECT_EQ (page.cards[0].bounds, juce::Rectangle<int> (0, 0, 100, 400));
    EXPECT_EQ (page.cards[1].bounds, juce::Rectangle<int> (110, 0, 100, 400));
    EXPECT_EQ (page.cards[2].bounds, juce::Rectangle<int> (220, 0, 100, 400));

    // Two gaps of 10 px leave 302, and 302 / 3 rounds down to 100. The last card takes the 2 px
    // left over, so the row still ends at the page's edge.
    page.setSize (322, 400);
    EXPECT_EQ (page.cards[2].bounds.getWidth(), 102);

    page.setSize (1248, 560);
    const auto& card = page.cards[1];
    EXPECT_EQ (card.previewArea.getX(), card.bounds.getX() + 14);
    EXPECT_EQ (card.previewArea.getWidth(), card.bounds.getWidth() - 28);
    EXPECT_EQ (card.previewArea.getHeight(), 160);
    EXPECT_GT (card.previewArea.getY(), card.rate.knob.getBottom());

    page.setSize (20, 20); // too small for anything: nothing is negative
    for (const auto& c : page.cards)
        EXPECT_GE (c.previewArea.getHeight(), 0);
}

TEST (ModPage, boundControlsTextsAndTheDisabledGate)
{
    auto processor = testing_support::makeProcessor();
    ModPage page (*processor);

    for (int n = 0; n < 3; ++n)
    {
        auto& card = page.cards[(size_t) n];
        // Cards count from 0 and parameters from 1: card 0 is bound to "mod1On" and "mod1Depth".
        const auto id = "mod" + juce::String (n + 1);
        EXPECT_EQ (card.onButton.getProperties()["paramId"].toString(), id + "On");
        EXPECT_EQ (card.depth.knob.getProperties()["paramId"].toString(), id + "Depth");
        EXPECT_EQ (card.target.box.getNumItems(), 13);
        EXPECT_FALSE (card.target.box.isItemEnabled (9)) << "Gate";
        // The neighbours of the disabled item are checked too, so that a gate shifted by one ID
        // fails.
        EXPECT_TRUE (card.target.box.isItemEnabled (8));
        EXPECT_TRUE (card.target.box.isItemEnabled (10));
        EXPECT_EQ (card.shape.box.getNumItems(), 9);
    }

    const struct
    {
        double depth;
        // Rounded to whole percent, with a plus sign only when the rounded number is above zero:
        // 0.004 is 0.4 percent and reads "0%", 0.006 rounds up to "+1%".
        const char* text;
    } depths[] { { 0.004, "0%" }, { 0.006, "+1%" }, { -0.3, "-30%" }, { 0.5, "+50%" }, { 0.0, "0%" }, { -1.0, "-100%" } };

    for (const auto& d : depths)
    {
        EXPECT_EQ (ModPage::modDepthText (d.depth), d.text) << d.depth;
        EXPECT_EQ (page.cards[0].depth.knob.getTextFromValue (d.depth), d.text) << d.depth;
    }

    // The rate reads as a division while synced and in Hz when free.
    processor->setParameterById ("mod2Sync", 1.0f);
    EXPECT_EQ (page.cards[1].rate.knob.getTextFromValue (1.0 / 3.0), hitRateText (1.0f / 3.0f, true));
    processor->setParameterById ("mod2Sync", 0.0f);
    EXPECT_EQ (page.cards[1].rate.knob.getTextFromValue (0.5), hitRateText (0.5f, false));
}

TEST (ModPage, pressingRateOnAnOffCardSwitchesItOnForTheHost)
{
    auto processor = testing_support::makeProcessor();
    ModPage page (*processor);
    page.setSize (1248, 560);
    HostView host (*processor, processor->parameterIndexForId ("mod1On"));
    ASSERT_FALSE (processor->snapshotParameters().mods[0].on);

    auto& knob = page.cards[0].rate.knob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // Press and release at the same point, without a drag: touching the knob has to be enough to
    // switch the card on.
    knob.mouseDown (mouseEvent (knob, centre, leftButton));
    knob.mouseUp (mouseEvent (knob, centre, leftButton));

    EXPECT_TRUE (page.cards[0].onButton.getToggleState());
    EXPECT_GE (host.changes, 1);
    EXPECT_TRUE (processor->snapshotParameters().mods[0].on);
    EXPECT_FALSE (processor->snapshotParameters().mods[1].on);

    // A second press on a card that is on tells the host nothing more about it.
    const int changes = host.changes;
    knob.mouseDown (mouseEvent (knob, centre, leftButton));
    knob.mouseUp (mouseEvent (knob, centre, leftButton));
    EXPECT_EQ (host.changes, changes);
}

TEST (ModPage, theWaveShowsOneBar)
{
    EXPECT_DOUBLE_EQ (ModPage::cyclesPerBar (true, 0.0, 126.0), 1.0);
    EXPECT_DOUBLE_EQ (ModPage::cyclesPerBar (true, 1.0, 126.0), 64.0);
    EXPECT_DOUBLE_EQ (ModPage::cyclesPerBar (false, 0.0, 126.0), 0.25);
    EXPECT_DOUBLE_EQ (ModPage::cyclesPerBar (false, 1.0, 126.0), 64.0);
    // At 0.5 the free rate is 0.02 x sqrt (100000) = 6.32 Hz; a bar at 120 BPM lasts 2 s, which
    // makes 12.65 cycles. The same curve would give about 0.04 cycles at 0.0 and 3810 at 1.0 for
    // 126 BPM, so 0.25 and 64 above are limits.
    EXPECT_NEAR (ModPage::cyclesPerBar (false, 0.5, 120.0), 0.02 * std::sqrt (100000.0) * 2.0, 1e-9);

    const juce::Rectangle<float> box { 10.0f, 20.0f, 240.0f, 108.0f };
    const auto middle = box.getCentreY();
    const auto up = pointsOf (ModPage::wavePath (box, 0, 2.0, 1.0));
    const auto down = pointsOf (ModPage::wavePath (box, 0, 2.0, -1.0));
    const auto flat = pointsOf (ModPage::wavePath (box, 0, 2.0, 0.0));
    // A box 240 px wide gives one point per pixel with both ends included, hence 241. ASSERT
    // guards the loop below, which indexes both paths together.
    ASSERT_EQ (up.size(), 241u);
    ASSERT_EQ (down.size(), 241u);

    float swing = 0.0f;

    for (size_t i = 0; i < up.size(); ++i)
    {
        EXPECT_FLOAT_EQ (up[i].x, down[i].x);
        EXPECT_NEAR (up[i].y - middle, middle - down[i].y, 1e-3f) << "mirrored around the middle at " << i;
        EXPECT_FLOAT_EQ (flat[i].y, middle);
        swing = std::max (swing, std::abs (up[i].y - middle));
    }

    // (108 - 8) / 2 = 50, so the full swing stays 4 px clear of the top and bottom. The half pixel
    // of tolerance allows for a peak that falls between two points.
    EXPECT_NEAR (swing, (box.getHeight() - 8.0f) / 2.0f, 0.5f);
}
