/*
 * Drives a rate lane editor with made-up mouse events and checks what reaches the processor: a
 * table of 1024 values, an optional list of points and a flag that the lane was drawn by hand. The
 * fixture starts from a lane that merely follows a line between two parameters, and the first edit
 * turns that line into stored values. Positions are given as fractions and values and converted to
 * pixels, so the expected table entries can be worked out by hand. Painting is checked by
 * comparing images, and the last test follows the stored values through to the hits they produce.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Look.h"
#include "editor/pages/RateLane.h"
#include "engine/HitLists.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_testing;

namespace
{
    // At 500 x 300 the lane area is (8, 22, 484, 272): value 0 at y 294, 1 at y 22.
    constexpr int laneW = 500, laneH = 300;

    // Pixel y grows downwards, so higher values lie further up: at (0.5, 0.5) is (250, 158).
    juce::Point<float> at (float fraction, float value)
    {
        return { 8.0f + fraction * 484.0f, 294.0f - value * 272.0f };
    }

    /** A lane over a real processor: 8 bars of rate pattern 24 with the implicit line, no
        lane LFO, synced; the mouse sent as the framework sends it. */
    struct LaneFixture
    {
        LaneFixture()
        {
            processor->setParameterById ("pattern", (float) hitTables::lfoPattern);
            // Length 3 is 8 bars, or 32 beats. The 32 cells and the point positions in n / 32 used
            // by the tests come from this.
            processor->setParameterById ("length", 3.0f);
            processor->setParameterById ("hitSync", 1.0f);
            processor->setLaneLfo (lanes::hitRate, {});
            processor->setLaneLfo (lanes::build, {});
            processor->masterOnRef.set (0.0f);
            // While this flag is off, the lane follows the line from hitFrom to hitTo. Tests read
            // it back through drawn() to see whether a gesture has edited the lane.
            processor->laneCustom[lanes::hitRate].store (false);
            lane.setSize (laneW, laneH);
            lane.onOpenBig = [this] { ++opened; };
        }

        void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            // Kept because the drag and release that follow have to report where the button went
            // down.
            downAt = p;
            lane.mouseDown (mouseEvent (lane, p, mods, p, clicks));
        }

        void drag (juce::Point<float> p) { lane.mouseDrag (mouseEvent (lane, p, leftButton, downAt)); }

        void release (juce::Point<float> p, int clicks = 1)
        {
            lane.mouseUp (mouseEvent (lane, p, juce::ModifierKeys(), downAt, clicks));
        }

        void click (juce::Point<float> p)
        {
            press (p);
            release (p);
        }

        /** The events of a double click, in the framework's order: the double click comes
            after the second release. */
        void doubleClick (juce::Point<float> first, juce::Point<float> second)
        {
            click (first);
            press (second, leftButton, 2);
            release (second, 2);
            lane.mouseDoubleClick (mouseEvent (lane, second, juce::ModifierKeys(), second, 2));
        }

        float table (int i) const { return processor->laneValues[lanes::hitRate][(size_t) i].load(); }
        bool drawn() const { return processor->laneCustom[lanes::hitRate].load(); }

        juce::Image picture()
        {
            return paintImage (laneW, laneH, [this] (juce::Graphics& g) { lane.paint (g); });
        }

        // Declared before the lane, which refers to it, so it is destroyed after the lane.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        RateLane lane { *processor };
        juce::Point<float> downAt;
        int opened = 0;
    };

    /** Whether two pictures agree over x 8..439 of the rows, left of the rate labels. */
    bool sameRows (const juce::Image& a, const juce::Image& b, int top, int bottom)
    {
        // Width and height are counts, so the bottom row itself is left out: 22 and 294 cover rows
        // 22 to 293.
        return sameIn (a, b, { 8, top, 432, bottom - top });
    }
}

TEST (RateLane, theFirstPressOfEveryToolDrawsTheImplicitLine)
{
    for (const int tool : { RateLane::pointsTool, RateLane::drawTool, RateLane::stepTool })
    {
        SCOPED_TRACE (RateLane::toolNames()[tool]);
        LaneFixture f;
        // Equal ends make the line flat, so a single pixel and a single table entry can stand for
        // all of it.
        f.processor->setParameterById ("hitFrom", 0.5f);
        f.processor->setParameterById ("hitTo", 0.5f);
        f.lane.setTool (tool);

        // The flat implicit line at 0.5 lies on pixel rows 157 and 158; far from the press
        // it stays where it was and turns from the dim colour to the full one.
        const auto before = f.picture().getPixelAt (308, 157);
        EXPECT_EQ (f.lane.title(), "HIT RATE: From -> To with the master line - click to add points");

        // With POINTS a right press on empty space edits nothing but this.
        if (tool == RateLane::pointsTool)
            f.press (at (0.1f, 0.9f), rightButton);
        else
            f.press (at (0.1f, 0.9f));

        f.release (at (0.1f, 0.9f));

        EXPECT_TRUE (f.drawn());
        // Entry 700 lies at 700 / 1023 = 0.68 of the lane, far from the press at 0.1. It holds 0.5
        // because the first press copies the whole line into the table, not just the part it
        // touches.
        EXPECT_NEAR (f.table (700), 0.5f, 1.0e-6f);
        EXPECT_EQ (f.lane.title(), tool == RateLane::pointsTool
                                       ? "HIT RATE  -  click: point, drag: move, right click: delete, handle: bend"
                                       : "HIT RATE LANE (drawn)");

        const auto after = f.picture().getPixelAt (308, 157);
        const auto full = ui::laneColour (lanes::hitRate);
        EXPECT_NE (before, after);
        // A tolerance of 2 per channel leaves room for rounding when the line is blended.
        EXPECT_NEAR (after.getBlue(), full.getBlue(), 2);
        EXPECT_NEAR (after.getGreen(), full.getGreen(), 2);
        EXPECT_NEAR (after.getRed(), full.getRed(), 2);
    }
}

TEST (RateLane, valuesLandOnNinthsOnlyWhileSynced)
{
    // Between 4/9 = 0.444 and 5/9 = 0.556 and nearer to the first, so snapping gives 4/9, which is
    // well outside the tolerance around 0.47.
    const auto pressed = 0.47f;

    for (const bool synced : { true, false })
    {
        const auto expected = synced ? 4.0f / 9.0f : pressed;

        for (const int tool : { RateLane::pointsTool, RateLane::drawTool, RateLane::stepTool })
        {
            SCOPED_TRACE (juce::String (synced ? "synced " : "free ") + RateLane::toolNames()[tool]);
            LaneFixture f;
            f.processor->setParameterById ("hitSync", synced ? 1.0f : 0.0f);
            // A line from 0.1 to 0.2 stays clear of both expected values, so an untouched lane
            // cannot pass.
            f.processor->setParameterById ("hitFrom", 0.1f);
            f.processor->setParameterById ("hitTo", 0.2f);
            f.lane.setTool (tool);
            f.click (at (0.4f, pressed));

            if (tool == RateLane::pointsTool)
            {
                // The click adds a point at the beat nearest to it, 13 of 32.
                const auto points = f.processor->lanePoints (lanes::hitRate);
                // 0.4 of 32 beats is 12.8, which rounds to 13. The position is compared with a
                // small tolerance because it is a float.
                const auto added = std::find_if (points.begin(), points.end(),
                                                 [] (const CurvePoint& p) { return std::abs (p.x - 13.0f / 32.0f) < 1.0e-6f; });
                ASSERT_NE (added, points.end());
                EXPECT_NEAR (added->y, expected, 1.0e-3f);
            }
            else
            {
                // 0.4 * 1023 = 409.2, so this entry lies under the press.
                EXPECT_NEAR (f.table (409), expected, 1.0e-3f);
            }
        }
    }
}

TEST (RateLane, stepWritesOneValuePerBeatCellSharingTheBoundaries)
{
    LaneFixture f;
    f.processor->setParameterById ("hitSync", 0.0f);
    f.lane.setTool (RateLane::stepTool);

    // 8 bars: 32 cells of 484 / 32 = 15.125 px.
    f.click ({ 12.0f, at (0.0f, 0.2f).y });
    // 1.5 cells from the left edge is the middle of cell 1; the click before it was 4 px into cell
    // 0.
    f.click ({ 8.0f + 15.125f * 1.5f, at (0.0f, 0.8f).y });

    // Cell 1 runs from 1 * 1023 / 32 = 31 to 2 * 1023 / 32 = 63 in whole numbers. Entry 31 belongs
    // to both cells and takes the value of the later click, so 0.2 is left only up to 30.
    for (int i = 0; i <= 30; ++i)
        EXPECT_NEAR (f.table (i), 0.2f, 0.005f) << i;

    for (int i = 31; i <= 63; ++i)
        EXPECT_NEAR (f.table (i), 0.8f, 0.005f) << i;

    // The first entry past cell 1 must not be touched.
    EXPECT_GT (std::abs (f.table (64) - 0.8f), 0.05f);

    const auto [first, last] = RateLaneGeometry::cellSpan (31, 32);
    EXPECT_EQ (first, 31 * 1023 / 32);
    EXPECT_EQ (last, 1023);
    // Positions at or beyond the ends are held to a real cell: 1.0 * 32 would be 32, one past the
    // last.
    EXPECT_EQ (RateLaneGeometry::cellAt (-0.5f, 32), 0);
    EXPECT_EQ (RateLaneGeometry::cellAt (1.0f, 32), 31);
}

TEST (RateLane, drawFillsTheSameSpanBothWaysAndLeavesNoGap)
{
    const juce::Point<float> left { 20.0f, 250.0f }, right { 400.0f, 120.0f };
    LaneFixture forwards, backwards;

    for (auto* f : { &forwards, &backwards })
    {
        // Free values keep the slope smooth; with sync on they would snap to ninths and form
        // steps.
        f->processor->setParameterById ("hitSync", 0.0f);
        // The stroke runs between about 0.16 and 0.64, so a flat 0.9 marks entries it did not
        // reach.
        f->processor->setParameterById ("hitFrom", 0.9f);
        f->processor->setParameterById ("hitTo", 0.9f);
        f->lane.setTool (RateLane::drawTool);
    }

    // One drag event jumps across the whole span.
    forwards.press (left);
    forwards.drag (right);
    forwards.release (right);
    backwards.press (right);
    backwards.drag (left);
    backwards.release (left);

    const auto geo = RateLaneGeometry (laneW, laneH);
    const auto i0 = geo.tableIndexAt (left.x), i1 = geo.tableIndexAt (right.x);

    for (int i = 0; i < RateLaneGeometry::tableSize; ++i)
    {
        EXPECT_NEAR (forwards.table (i), backwards.table (i), 1.0e-5f) << i;

        if (i < i0 || i > i1)
        {
            EXPECT_NEAR (forwards.table (i), 0.9f, 1.0e-6f) << i;
            continue;
        }

        // The expected stroke is a straight line over the table index: t is 0 at the left end and
        // 1 at the right, whichever end was pressed first. A gap would leave 0.9 in between.
        const auto t = (float) (i - i0) / (float) (i1 - i0);
        EXPECT_NEAR (forwards.table (i), geo.valueAt (left.y + (right.y - left.y) * t, false), 1.0e-5f) << i;
    }

    // A drawn table follows neither a preset shape nor points, so the shape id is -1 and the point
    // list is marked as not valid.
    EXPECT_EQ (forwards.processor->laneShapeId[lanes::hitRate], -1);
    EXPECT_FALSE (forwards.processor->lanePointsValid[lanes::hitRate]);
}

TEST (RateLane, cornerButtonAndDoubleClicksOpenTheBigEditor)
{
    // The corner lies above the lane area, which starts at y 22, while the other point lies inside
    // it. A corner press mistaken for drawing would therefore set the drawn flag.
    const juce::Point<float> corner { laneW - 14.0f, 10.0f }, outside { laneW - 40.0f, 100.0f };

    {
        SCOPED_TRACE ("corner press released outside");
        LaneFixture f;
        f.press (corner);
        f.drag (outside);
        f.release (outside);
        EXPECT_EQ (f.opened, 0);
        EXPECT_FALSE (f.drawn());
    }
    {
        SCOPED_TRACE ("corner press released inside");
        LaneFixture f;
        f.lane.setTool (RateLane::drawTool);
        f.press (corner);
        // A small movement during the press does not cancel it.
        f.drag (corner + juce::Point<float> (2.0f, 2.0f));
        f.release (corner);
        EXPECT_EQ (f.opened, 1);
        EXPECT_FALSE (f.drawn());
    }
    {
        SCOPED_TRACE ("a DRAW double click draws with both presses, then opens");
        LaneFixture f;
        f.processor->setParameterById ("hitSync", 0.0f);
        f.lane.setTool (RateLane::drawTool);
        // 3 px up is 3 / 272 = 0.011 more, enough to tell the second press from the first in the
        // table.
        const auto first = at (0.5f, 0.3f), second = at (0.5f, 0.3f) + juce::Point<float> (0.0f, -3.0f);
        const auto index = RateLaneGeometry (laneW, laneH).tableIndexAt (first.x);

        f.click (first);
        EXPECT_NEAR (f.table (index), 0.3f, 1.0e-5f);
        // The events of doubleClick() are sent one by one here, so that the table can be read
        // between the two clicks.
        f.press (second, leftButton, 2);
        f.release (second, 2);
        f.lane.mouseDoubleClick (mouseEvent (f.lane, second, juce::ModifierKeys(), second, 2));
        EXPECT_NEAR (f.table (index), 0.3f + 3.0f / 272.0f, 1.0e-5f);
        EXPECT_EQ (f.opened, 1);
    }
    {
        SCOPED_TRACE ("a POINTS double click on an inner point only deletes it");
        LaneFixture f;
        f.processor->setLanePoints (lanes::hitRate, { { 0.0f, 0.2f, 0.0f }, { 0.5f, 0.6f, 0.0f }, { 1.0f, 0.4f, 0.0f } });
        f.doubleClick (at (0.5f, 0.6f), at (0.5f, 0.6f));
        EXPECT_EQ (f.processor->lanePoints (lanes::hitRate).size(), 2u);
        EXPECT_EQ (f.opened, 0);
    }
    {
        SCOPED_TRACE ("a POINTS double click on empty space adds a point and deletes it again");
        LaneFixture f;
        f.processor->setLanePoints (lanes::hitRate, { { 0.0f, 0.2f, 0.0f }, { 1.0f, 0.2f, 0.0f } });
        // 0.25 is beat 8 of 32 and 6/9 is one of the synced levels, so the new point is not moved
        // by snapping and the second press lands right on it.
        f.doubleClick (at (0.25f, 6.0f / 9.0f), at (0.25f, 6.0f / 9.0f));
        EXPECT_EQ (f.processor->lanePoints (lanes::hitRate).size(), 2u);
        EXPECT_EQ (f.opened, 0);
    }
}

TEST (RateLane, otherRatePatternsVeilTheLaneWithoutTicksOrPointsButTakeEdits)
{
    LaneFixture f;
    f.processor->setLanePoints (lanes::hitRate, { { 0.0f, 0.2f, 0.0f }, { 0.5f, 0.6f, 0.0f }, { 1.0f, 0.4f, 0.0f } });

    // Both pictures use the same pattern, and only the POINTS tool may show points, so a
    // difference between the two is the points themselves.
    const auto picturesWith = [&f] (int pattern) {
        f.processor->setParameterById ("pattern", (float) pattern);
        f.lane.setTool (RateLane::pointsTool);
        auto points = f.picture();
        f.lane.setTool (RateLane::drawTool);
        return std::make_pair (points, f.picture());
    };

    // Rows 16..21 hold only the hit ticks; the lane area the line, its points and the veil.
    const auto [pointsInUse, drawInUse] = picturesWith (hitTables::lfoPattern);
    const auto [pointsVeiled, drawVeiled] = picturesWith (0);
    // The bare background for comparison: the theme's colour at alpha 153, or 60 %, with nothing
    // drawn on it.
    const auto empty = paintImage (laneW, laneH, [] (juce::Graphics& g) {
        g.setColour (ui::currentTheme().bg.withAlpha ((juce::uint8) 153));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) laneW, (float) laneH, 6.0f);
    });

    EXPECT_FALSE (sameRows (drawInUse, empty, 16, 21));
    EXPECT_TRUE (sameRows (drawVeiled, empty, 16, 21));
    EXPECT_FALSE (sameRows (pointsInUse, drawInUse, 22, 294));
    EXPECT_TRUE (sameRows (pointsVeiled, drawVeiled, 22, 294));
    EXPECT_FALSE (sameRows (drawInUse, drawVeiled, 22, 294));

    // The last call of picturesWith left pattern 0 and the DRAW tool set, so this drag edits the
    // veiled lane. Entry 800 is at 0.782, between the press at 0.75 and the release at 0.8.
    f.processor->setParameterById ("hitSync", 0.0f);
    f.press (at (0.75f, 0.9f));
    f.drag (at (0.8f, 0.9f));
    f.release (at (0.8f, 0.9f));
    EXPECT_NEAR (f.table (800), 0.9f, 1.0e-5f);
}

TEST (RateLane, levelLabelsNameTheDivisionsOrTheRatesAndThinOutBelow90Pixels)
{
    // The StringArray reads exactly this many strings from the pointer, so the result has to hold
    // at least one for each level.
    EXPECT_EQ (juce::StringArray (rateLaneLabels (true, 126.0, true).data(), RateLaneGeometry::levels), divisionNames());

    // Equal ratios from 0.5 to 30 over nine steps: each rate is 60^(1/9), about 1.58 times the one
    // before, as in 0.5, 0.79, 1.24, 1.96.
    const std::vector<juce::String> free { "0.5/s", "0.8/s", "1.2/s", "2.0/s", "3.1/s",
                                           "4.9/s", "7.7/s", "12.1/s", "19.0/s", "30.0/s" };
    EXPECT_EQ (rateLaneLabels (false, 126.0, true), free);
    // The second argument plays no part in free rates, so even 0 gives the same texts.
    EXPECT_EQ (rateLaneLabels (false, 0.0, true), free);

    LaneFixture f;
    const struct
    {
        // The lane area is 28 px lower than the component, so 117 gives 89 px and 118 gives 90.
        // Below 90 only 5 of the 10 levels keep their text, and index 8 is among them.
        int height;
        int labelled;
    } sizes[] = { { 117, 5 }, { 118, 10 } };

    for (const auto& size : sizes)
    {
        f.lane.setSize (laneW, size.height);
        const auto labels = f.lane.levelLabels();
        const auto count = std::count_if (labels.begin(), labels.end(), [] (const juce::String& s) { return s.isNotEmpty(); });
        EXPECT_EQ (count, size.labelled) << size.height;
        EXPECT_EQ (labels[8], "1/32T");
    }
}

TEST (RateLane, aLaneWithoutAreaPaintsItsBackgroundAndTakesNoPress)
{
    // The margins take 16 px of the width and 28 of the height, so the first two sizes leave an
    // area of exactly zero in one direction.
    for (const auto& size : { juce::Point<int> (16, 300), juce::Point<int> (500, 28), juce::Point<int> (0, 0) })
    {
        LaneFixture f;
        f.lane.setTool (RateLane::drawTool);
        f.lane.setSize (size.x, size.y);
        f.click ({ 4.0f, 40.0f });
        f.lane.mouseDoubleClick (mouseEvent (f.lane, { 4.0f, 40.0f }, juce::ModifierKeys()));
        // The place of the corner button takes no press either; at width 0 it even falls at x -14.
        f.click ({ (float) size.x - 14.0f, 10.0f });
        EXPECT_FALSE (f.drawn());
        EXPECT_EQ (f.opened, 0);
        // The image is at least 1 px each way, while the lane keeps its own size and must still
        // paint without trouble.
        paintImage (std::max (size.x, 1), std::max (size.y, 1), [&f] (juce::Graphics& g) { f.lane.paint (g); });
    }
}

TEST (RateLane, stepOverEveryBeatAtOneSixteenthGivesHitsAQuarterBeatApart)
{
    LaneFixture f;
    f.lane.setTool (RateLane::stepTool);
    const auto geo = RateLaneGeometry (laneW, laneH);

    // Clicks the middle of each beat cell at the same level. The spans share their end entries, so
    // the table ends up with one rate throughout.
    for (int cell = 0; cell < 32; ++cell)
        f.click ({ 8.0f + 15.125f * ((float) cell + 0.5f), geo.levelY (5) });

    const auto hits = f.processor->currentHits();
    // A sixteenth is a quarter of a beat, so 32 beats hold 32 * 4 = 128 hits, the last of them at
    // beat 31.75.
    ASSERT_EQ (hits.size(), 128u);

    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR (hits[i].beat, 0.25 * (double) i, 1.0e-9) << i;
}
