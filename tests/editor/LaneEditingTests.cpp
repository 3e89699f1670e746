// The lane editor's mappings, without a component.

#include "editor/pages/LaneEditing.h"
#include "engine/ChopPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace laneEditing;

namespace
{
    /** The lane editor at the window's size over an 8-bar build. */
    LaneView windowView (int tool = pointsTool, bool synced = false, int gridIndex = defaultGridIndex)
    {
        LaneView v;
        v.width = 1248.0f;
        v.height = 320.0f;
        v.lengthBeats = 32.0;
        v.tool = tool;
        v.synced = synced;
        v.gridIndex = gridIndex;
        return v;
    }

    // Steps that are not listed keep the default step, and other rows are not touched. Each listed
    // step must be below count, since the index is not checked.
    std::vector<ChopStep> stepsWithRow (int count, int row, std::initializer_list<std::pair<int, int>> stepActions)
    {
        std::vector<ChopStep> steps ((size_t) count);

        for (const auto& [step, action] : stepActions)
            steps[(size_t) step].actions[row] = action;

        return steps;
    }
}

TEST (LaneEditing, syncedRateLanesPlaceNinthsExceptWhileDrawing)
{
    // 4.5 ninths of the curve height: a tie, which goes to the even ninth.
    const auto v = windowView (stepTool, true);
    // Heights grow upwards while y grows downwards, so the value is measured from the bottom of
    // the curve. Rounding halves up would give 5 ninths here, so the tie shows which rule is used.
    const auto y = v.curveBottom() - 4.5f / 9.0f * v.curveHeight();
    EXPECT_FLOAT_EQ (v.valueAtY (y), 4.0f / 9.0f);
    EXPECT_FLOAT_EQ (windowView (drawTool, true).valueAtY (y), 0.5f);
    EXPECT_FLOAT_EQ (windowView (stepTool, false).valueAtY (y), 0.5f);

    // Heights beyond the curve area are held to 0..1.
    EXPECT_EQ (v.valueAtY (-50.0f), 1.0f);
    EXPECT_EQ (v.valueAtY (400.0f), 0.0f);
}

TEST (LaneEditing, chopCellsFollowTheGridAndHoldTwoRepeats)
{
    // Sixteenths in a cell: a bar is 16 and a sixteenth is 1. The last item gives 1 as well, as a
    // chop cell is at least one step.
    const int expected[numGridItems] { 16, 8, 4, 2, 1, 1 };

    for (int grid = 0; grid < numGridItems; ++grid)
    {
        const auto v = windowView (pointsTool, false, grid);
        EXPECT_EQ (v.chopCellSteps (chopActions::mute), expected[grid]) << gridNames()[grid];
        EXPECT_GE (v.chopCellSteps (chopActions::repeat8), 4);
        EXPECT_GE (v.chopCellSteps (chopActions::repeat16), 2);
    }

    const auto sixteenths = windowView();
    // Two repeats of an eighth take 4 steps, two of a sixteenth take 2, and two thirty-seconds fit
    // in a single step. On coarser grids the grid cell is the larger one and wins.
    EXPECT_EQ (sixteenths.chopCellSteps (chopActions::repeat8), 4);
    EXPECT_EQ (sixteenths.chopCellSteps (chopActions::repeat16), 2);
    EXPECT_EQ (sixteenths.chopCellSteps (chopActions::repeat32), 1);
    EXPECT_EQ (windowView (pointsTool, false, -1).gridBeats(), 4.0); // no item counts as "1 bar"
}

// Presses once in each grid cell and counts how often each table index is written. A count of 0
// would be a gap between cells, a count of 2 an overlap.
TEST (LaneEditing, gridCellsCoverTheTableOnceAndReachItsEnd)
{
    for (const double length : { 4.0, 32.0, 128.0 })
    {
        for (int grid = 0; grid < numGridItems; ++grid)
        {
            auto v = windowView (stepTool, false, grid);
            v.lengthBeats = length;
            std::vector<int> writes ((size_t) LaneView::tableSize);

            // One press in every grid cell, at its middle.
            const auto cellWidth = v.curveWidth() * (float) (v.gridBeats() / length);

            // Starting half a cell in keeps every press far from a cell border, so the rounding
            // that builds up in x cannot tip one into its neighbour. At 128 beats a sixteenth grid
            // makes 512 presses of two indexes each.
            for (float x = LaneView::curveLeft + cellWidth / 2; x < LaneView::curveLeft + v.curveWidth(); x += cellWidth)
            {
                const auto cell = v.gridCellIndexes (x);

                for (int i = cell.first; i <= cell.last; ++i)
                    ++writes[(size_t) i];
            }

            for (size_t i = 0; i < writes.size(); ++i)
                ASSERT_EQ (writes[i], 1) << "index " << i << ", " << length << " beats, grid " << gridNames()[grid];

            // A press 40 px right of the curve still ends at the last index, so dragging past the
            // edge fills the table to its end.
            EXPECT_EQ (v.gridCellIndexes (LaneView::curveLeft + v.curveWidth() + 40.0f).last, 1023);
        }
    }
}

TEST (LaneEditing, toolsShapesAndLabelActionsStepAndWrap)
{
    // There are 29 ids, 0 to 28, and stepping wraps over them. -1 counts as a position too: one
    // back from it is -2, which wraps to 27, while one back from 0 gives 28.
    EXPECT_EQ (stepShapeId (-1, 1), 0);
    EXPECT_EQ (stepShapeId (-1, -1), 27);
    EXPECT_EQ (stepShapeId (28, 1), 0);
    EXPECT_EQ (stepShapeId (0, -1), 28);
    EXPECT_EQ (stepShapeId (24, 1), 25); // the shape the menus leave out is reached by stepping

    // Tools are held to the nearest valid one and do not wrap like the shapes.
    EXPECT_EQ (clampTool (7), lfoTool);
    EXPECT_EQ (clampTool (-2), pointsTool);

    // Each neighbouring pair in a cycle is one expectation, and the last entry repeats the first
    // to show the wrap. The decay cycle jumps from 9 to 11 because 10 belongs to the tape row. An
    // action from another row leads to fromOther, which for the repeat row is 2 and not its first
    // action, 1.
    const struct
    {
        int row;
        std::vector<int> cycle;
        int other, fromOther;
    } rows[] {
        { chopRowIds::repeat, { 1, 2, 3, 4, 1 }, 9, 2 },
        { chopRowIds::pitch, { 5, 6, 5 }, 1, 5 },
        { chopRowIds::reverse, { 7, 7 }, 3, 7 },
        { chopRowIds::decay, { 8, 9, 11, 12, 8 }, 10, 8 },
        { chopRowIds::tape, { 10, 10 }, 0, 10 },
    };

    for (const auto& r : rows)
    {
        for (size_t i = 0; i + 1 < r.cycle.size(); ++i)
            EXPECT_EQ (nextChopPaintAction (r.row, r.cycle[i]), r.cycle[i + 1]) << "row " << r.row;

        EXPECT_EQ (nextChopPaintAction (r.row, r.other), r.fromOther) << "row " << r.row;
    }

    EXPECT_EQ (chopRowLabel (0, 2), "REPEAT 1/16");
    EXPECT_EQ (chopRowLabel (1, 6), "PITCH +12");
    EXPECT_EQ (chopRowLabel (3, 11), "RELEASE");
    EXPECT_EQ (chopRowLabel (3, 8), "DECAY");
    EXPECT_EQ (chopRowLabel (4, 10), "TAPE");
}

TEST (LaneEditing, chopRunsJoinEqualCellsButNeverShortDecays)
{
    // A 16-step pattern repeats over an 8-bar build: runs join across its seam.
    const auto seam = stepsWithRow (16, 0, { { 14, 2 }, { 15, 2 }, { 0, 2 }, { 1, 2 }, { 5, 3 } });
    // Step 16 of the build is step 0 of the pattern. The run reaches back over 15 and 14 and on to
    // 17, pattern step 1, so its numbers are steps of the build and not of the pattern.
    const auto run = chopRunAt (seam, 128, 0, 16);
    EXPECT_EQ (run.row, 0);
    EXPECT_EQ (run.firstStep, 14);
    EXPECT_EQ (run.lastStep, 17);
    EXPECT_EQ (run.action, 2);

    // The build starts at step 0: nothing joins before it; and the build ends at its last step.
    EXPECT_EQ (chopRunAt (seam, 128, 0, 0).firstStep, 0);
    // Step 127 is pattern step 15, and step 0 with the same action would come next, but the run
    // may not pass the end of the build.
    EXPECT_EQ (chopRunAt (seam, 128, 0, 127).lastStep, 127);

    // Three neighbouring cells hold the same action 8, yet each stays a run of its own, so asking
    // at step 5 gives step 5 alone.
    const auto decays = stepsWithRow (16, 3, { { 4, 8 }, { 5, 8 }, { 6, 8 } });
    const auto single = chopRunAt (decays, 128, 3, 5);
    EXPECT_EQ (single.firstStep, 5);
    EXPECT_EQ (single.lastStep, 5);

    // An empty cell, a step past either end of the build and a pattern without steps all give a
    // result that is no run, so callers must ask isRun before they use its steps.
    EXPECT_FALSE (chopRunAt (seam, 128, 0, 7).isRun()); // an empty cell
    EXPECT_FALSE (chopRunAt (seam, 128, 0, 128).isRun());
    EXPECT_FALSE (chopRunAt (seam, 128, 0, -1).isRun());
    EXPECT_FALSE (chopRunAt ({}, 128, 0, 3).isRun());
}

// Each resize starts from the same steps and returns a changed copy, so the results do not build
// on one another.
TEST (LaneEditing, aResizedRunKeepsItsFirstStep)
{
    auto steps = stepsWithRow (32, 4, { { 8, 10 }, { 9, 10 }, { 10, 10 }, { 20, 10 } });
    // An action in another row at a step that the shrunk run gives up, to show that only the run's
    // own row is cleared.
    steps[9].actions[0] = 2;
    const auto run = chopRunAt (steps, 32, 4, 9);

    // The new end, 3, lies before the run's start at 8. The run keeps step 8 and loses the rest,
    // so it cannot vanish or turn round.
    const auto shrunk = resizeChopRun (steps, run, 3);
    EXPECT_EQ (shrunk[8].actions[4], 10);
    EXPECT_EQ (shrunk[9].actions[4], 0);
    EXPECT_EQ (shrunk[10].actions[4], 0);
    EXPECT_EQ (shrunk[9].actions[0], 2); // other rows stay

    // The new end is the step after the last one: 24 fills steps 8 to 23, runs over the action
    // already at 20 and leaves 24 empty.
    const auto stretched = resizeChopRun (steps, run, 24);

    for (int s = 8; s < 24; ++s)
        EXPECT_EQ (stretched[(size_t) s].actions[4], 10) << s;

    EXPECT_EQ (stretched[24].actions[4], 0);
    EXPECT_EQ (resizeChopRun (steps, run, 400)[31].actions[4], 10); // held to the steps there are
}

TEST (LaneEditing, theLfoToolCutsTheLevelWithTheLanesWave)
{
    LaneLfo off; // the lane's own LFO is off: a synced sine at full depth cuts instead
    LaneLfo flat;
    // An LFO that is on with depth 0 is used as it stands and leaves the level at 0.8. It is not
    // replaced by the full-depth sine as the LFO that is off is.
    flat.on = true;
    flat.depth = 0.0f;

    float lowest = 1.0f, highest = 0.0f;

    // 200 samples over two beats find both ends of the wave. It cuts down from the level to 0 and
    // does not rise above 0.8.
    for (double beat = 0.0; beat < 2.0; beat += 0.01)
    {
        const auto v = lfoToolValue (lanes::hp, 0.8f, off, beat, 126.0, 32.0);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
        EXPECT_FLOAT_EQ (lfoToolValue (lanes::hp, 0.8f, flat, beat, 126.0, 32.0), 0.8f);
    }

    EXPECT_NEAR (highest, 0.8f, 0.01f);
    EXPECT_NEAR (lowest, 0.0f, 0.01f);

    // Bipolar lanes swing around their middle; width is scaled around it.
    EXPECT_NEAR (lfoToolValue (lanes::pan, 0.5f, off, 0.3, 126.0, 32.0), 0.5f, 1e-6f);
    EXPECT_GE (lfoToolValue (lanes::width, 0.9f, off, 0.3, 126.0, 32.0), 0.5f);
}

TEST (LaneEditing, areasFollowTheSizeAndShapeTilesFillThePanel)
{
    const auto v = windowView();
    EXPECT_EQ (v.curveBounds(), juce::Rectangle<float> (88.0f, 28.0f, 1146.0f, 194.0f));
    EXPECT_EQ (v.chopRowBounds (4), juce::Rectangle<float> (88.0f, 274.0f, 1146.0f, 11.0f));
    EXPECT_EQ (v.hitsRowBounds(), juce::Rectangle<float> (88.0f, 289.0f, 1146.0f, 22.0f));
    EXPECT_EQ (v.sideBounds(), juce::Rectangle<int> (8, 32, 74, 184));

    auto low = v;
    // The side area loses the same 150 px as the editor, 184 down to 34, and is then given up as
    // empty instead of being squeezed.
    low.height = 170.0f; // 34 px beside the curve
    EXPECT_TRUE (low.sideBounds().isEmpty());

    const auto panel = v.shapesPanelBounds();

    // Asks for the tile at the middle of each tile's own cell, so the layout and the hit test must
    // agree.
    for (int tile = 0; tile < 28; ++tile)
        EXPECT_EQ (v.shapeTileAt (v.shapeTileCell (tile, 28).getCentre(), 28), tile);

    EXPECT_EQ (v.shapeTileAt ({ panel.getRight() - 1.0f, panel.getY() + 10.0f }, 28), -1);       // the margin is no tile
    EXPECT_EQ (v.shapeTileAt ({ panel.getRight() - 10.0f, panel.getBottom() - 10.0f }, 28), -1); // past the last tile
    EXPECT_EQ (v.shapeTileAt ({ 20.0f, 40.0f }, 28), -1);

    // Snapping: a sixteenth of 32 beats; off, or free, only held to 0..1.
    EXPECT_FLOAT_EQ (v.snapX (0.303f, false), 39.0f / 128.0f);
    EXPECT_FLOAT_EQ (v.snapX (0.303f, true), 0.303f);
    EXPECT_EQ (v.snapX (1.2f, true), 1.0f);
}

TEST (LaneEditing, thePlayLineRepaintsItsStripsAndTheWholeCurveWhenItWraps)
{
    // A lane editor 1248 px wide has a curve 1146 px wide from x 88.
    const auto v = windowView();
    // Beat 16 of 32 is half of 1146 px, so x is 661. The repaint covers the old line at 600 and
    // the new one with 12 px on either side: 588 to 673.
    const auto half = v.playLineStrip (16.0, 600);
    EXPECT_EQ (half.x, 88 + 573);
    EXPECT_EQ (half.repaint, juce::Rectangle<int> (588, 0, 85, 320));

    // Beat 33 wraps to beat 1, 36 px into the curve. The line has jumped back, so the whole curve
    // with its 12 px margins is repainted instead of a strip between the two positions.
    const auto wrapped = v.playLineStrip (33.0, half.x);
    EXPECT_EQ (wrapped.x, 88 + 36);
    EXPECT_EQ (wrapped.repaint, juce::Rectangle<int> (76, 0, 1146 + 24, 320));

    // A negative beat wraps from the end: -8 becomes 24, three quarters of the width. A beat that
    // is not a number puts the line at the left edge.
    EXPECT_EQ (v.playLineStrip (-8.0, 0).x, 88 + 860);
    EXPECT_EQ (v.playLineStrip (std::nan (""), 0).x, 88);

    auto empty = v;
    // A build length of 0 would mean a division by zero; the result is that of a build one beat
    // long, so beat 0.5 is the middle.
    empty.lengthBeats = 0.0;
    EXPECT_EQ (empty.playLineStrip (0.5, 0).x, 88 + 573);
}

TEST (LaneEditing, deletingSelectedPointsKeepsBothEnds)
{
    const std::vector<CurvePoint> five { { 0.0f, 0.1f, 0.0f }, { 0.25f, 0.9f, 0.0f }, { 0.5f, 0.2f, 0.0f }, { 0.75f, 0.8f, 0.0f }, { 1.0f, 0.3f, 0.0f } };
    const auto xs = [] (const std::vector<CurvePoint>& line) {
        std::vector<float> result;

        for (const auto& p : line)
            result.push_back (p.x);

        return result;
    };

    EXPECT_EQ (xs (withoutSelectedPoints (five, { 0, 2, 4 })), (std::vector<float> { 0.0f, 0.25f, 0.75f, 1.0f }));
    // Selections may be unsorted, doubled or out of range. Of these six just 1 and 3 take a point
    // away, as 0 is an end and 7 and -2 do not exist.
    EXPECT_EQ (xs (withoutSelectedPoints (five, { 3, 1, 1, 0, 7, -2 })), (std::vector<float> { 0.0f, 0.5f, 1.0f }));
    // A line of two points consists of its ends, so nothing can be deleted from it.
    EXPECT_EQ (withoutSelectedPoints ({ {}, {} }, { 0, 1 }).size(), 2u);
}
