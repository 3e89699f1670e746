// The lane editor on a real processor: gestures, tools and the entry points of the window.
// Results are read back from the processor.

#include "editor/EditorTestSupport.h"

#include "edition/Edition.h"
#include "editor/LaneEditorRig.h"

#include "editor/Look.h"
#include "editor/pages/PatternsPopup.h"
#include "editor/pages/PointLineEditor.h"
#include "engine/ChopPatterns.h"

#include <gtest/gtest.h>

using namespace lane_testing;
using laneEditing::LaneView;

namespace
{
    // Each point is x, y and bend, with x running from 0 to 1 over the lane. The middle point is
    // the highest, so a press at (0.5, 0.8) can only mean that one.
    const std::vector<CurvePoint> threePoints { { 0.0f, 0.2f, 0.0f }, { 0.5f, 0.8f, 0.0f }, { 1.0f, 0.4f, 0.0f } };
    // Five level points a quarter apart. With y the same everywhere, a test that moves or deletes
    // points reads its result from x alone.
    const std::vector<CurvePoint> fivePoints { { 0.0f, 0.5f, 0.0f }, { 0.25f, 0.5f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.75f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } };

    // Drops y and bend, so that a check on which points are left, and where, doesn't depend on
    // rounding in y.
    std::vector<float> xsOf (const std::vector<CurvePoint>& line)
    {
        std::vector<float> xs;

        for (const auto& p : line)
            xs.push_back (p.x);

        return xs;
    }

    void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
    {
        // A failed ASSERT leaves this helper only, not the test that called it. It has to come
        // before the loop, which indexes expected by the size of actual.
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], tolerance) << "item " << i;
    }

    /** A beat halfway between two hits at least half a beat apart, where no hit is near. */
    double emptyBeat (const std::vector<HitEvent>& hits)
    {
        // Written as i + 1 < size so that an empty list doesn't wrap the unsigned size around.
        // With no hit or just one the loop is skipped and the result is -1, which callers must
        // rule out before they use it as a beat.
        for (size_t i = 0; i + 1 < hits.size(); ++i)
            if (hits[i + 1].beat - hits[i].beat >= 0.5 && hits[i].gate < 0.1)
                return (hits[i].beat + hits[i + 1].beat) / 2.0;

        return -1.0;
    }

    // Flips the state and notifies, so the button's own handlers run. With dontSendNotification
    // only the look of the button would change and the editor would not hear of it.
    void toggle (juce::Button& button)
    {
        button.setToggleState (! button.getToggleState(), juce::sendNotification);
    }
}

// A table of independent cases, each a name and a function that drives a new Rig with mouse events
// and then reads the processor or the editor. A case must release what it presses, because the
// loop at the end expects the editor to be idle again.
TEST (CurveEditor, gestures)
{
    using Actions = std::vector<int>;

    const struct
    {
        const char* name;
        std::function<void (Rig&)> run;
    } cases[] {
        { "with the grid at 1/16 a Repeat 1/8 cell covers four sixteenths from its boundary",
          [] (Rig& r) {
              // The pattern is emptied first so that the steps read back hold nothing but what the
              // click painted.
              r.processor->clearChopPattern();
              r.processor->chopPaintActions[0] = chopActions::repeat8;
              r.click (r.cell (6, 0));
              // chopActions takes a row and a first and last step, both included. The click on
              // step 6 falls in the eighth-note pair that starts at step 4, so steps 4 to 7 hold
              // the action, and 3 and 8 on either side stay 0.
              EXPECT_EQ (r.chopActions (0, 3, 8), (Actions { 0, 1, 1, 1, 1, 0 }));
          } },
        { "a right click on an empty chop cell opens the chop menu on release; dragged 5 px it erases instead",
          [] (Rig& r) {
              r.processor->clearChopPattern();
              r.processor->paintChopSteps (12, 20, chopActions::pitchDown, chopRowIds::pitch);
              r.press (r.cell (10, 1), rightButton);
              // On the press it isn't known yet whether this is a click or an erasing drag, so the
              // menu has to wait for the release.
              EXPECT_TRUE (r.popups.menus.empty());
              r.release (r.cell (10, 1), rightButton);
              ASSERT_EQ (r.popups.menus.size(), 1u);
              EXPECT_EQ (rowsOf (r.popups.menus[0].menu)[0].text, "CHOPS");

              r.press (r.cell (10, 1), rightButton);
              r.drag (r.cell (10, 1) + juce::Point<float> (4.0f, 0.0f), rightButton);
              EXPECT_EQ (r.editor.dragState, CurveEditor::menuClick); // 4 px is still a click
              // From step 10 to 16 the drag erases what it passes. The run painted on 12 to 20
              // loses 12 to 16 and keeps 17 to 20, which gives five zeros and four fives.
              r.drag (r.cell (16, 1), rightButton);
              r.release (r.cell (16, 1), rightButton);
              EXPECT_EQ (r.chopActions (1, 12, 20), (Actions { 0, 0, 0, 0, 0, 5, 5, 5, 5 }));
              // Still the one menu from the first click: a right drag that has erased must not
              // open another on release.
              EXPECT_EQ (r.popups.menus.size(), 1u);
          } },
        { "Alt with the left button on a chop run erases the run's row over the whole run at once",
          [] (Rig& r) {
              r.processor->clearChopPattern();
              r.processor->paintChopSteps (4, 11, chopActions::reverse, chopRowIds::reverse);
              r.press (r.cell (6, 2), leftWithAlt);
              // Read before the release, since the erase happens on the press. The range 3 to 12
              // is the run 4 to 11 with one step more on each side, ten values in all.
              EXPECT_EQ (r.chopActions (2, 3, 12), Actions (10, 0));
              r.release (r.cell (6, 2), leftWithAlt);
          } },
        { "a press 4 px left of a run's right edge grabs it; dragged before the run's start the run is one step",
          [] (Rig& r) {
              r.processor->clearChopPattern();
              r.processor->paintChopSteps (8, 15, chopActions::tapeSlow, chopRowIds::tape);
              // Painted steps are inclusive, so a run of 8 to 15 ends where step 16 begins.
              const auto edge = LaneView::curveLeft + 16.0f * r.view().stepPixels();
              r.press ({ edge - 4.0f, r.cell (15, 4).y });
              EXPECT_EQ (r.editor.dragState, CurveEditor::chopResize);
              r.drag (r.cell (2, 4));
              // Step 2 lies before the run's start at 8. The start stays fixed and the length
              // stops at one step, so only step 8 keeps the action; the run doesn't turn round and
              // grow to the left.
              EXPECT_EQ (r.chopActions (4, 7, 16), (Actions { 0, 10, 0, 0, 0, 0, 0, 0, 0, 0 }));
              // The same drag goes on, and the run grows again from its old start. An edge dropped
              // on the boundary at 20 makes step 19 the last one, with 20 left empty.
              r.drag ({ LaneView::curveLeft + 20.0f * r.view().stepPixels(), r.cell (0, 4).y });
              EXPECT_EQ (r.chopActions (4, 19, 20), (Actions { 10, 0 }));
              EXPECT_EQ (r.chopActions (4, 8, 8), (Actions { 10 }));
              r.release (r.cell (20, 4));
          } },
        { "with MIDI only the hits row ignores the mouse and the press misses the curve area",
          [] (Rig& r) {
              r.processor->setParameterById ("midiOnly", 1.0f);
              const auto hitsBefore = r.processor->currentHits().size();
              const auto valuesBefore = r.laneValues (0);
              // The draw tool writes the lane as soon as the mouse goes down on the curve. If the
              // ignored press fell through from the hits row, the values compared below would show
              // it.
              r.editor.setTool (CurveEditor::drawTool);
              r.press (r.hitsAt (3.1));
              EXPECT_EQ (r.editor.dragState, CurveEditor::idle);
              r.release (r.hitsAt (3.1));
              EXPECT_EQ (r.processor->currentHits().size(), hitsBefore);
              EXPECT_FALSE (r.processor->hasCustomHits());
              EXPECT_EQ (r.laneValues (0), valuesBefore);
          } },
        { "a right click on the first or last point opens the lane menu; on an inner point it deletes it",
          [] (Rig& r) {
              r.selectLane (lanes::hp);
              r.setLine (lanes::hp, threePoints);
              r.click (r.at (0.0f, 0.2f), rightButton);
              r.click (r.at (1.0f, 0.4f), rightButton);
              // Both end points are still there: the right click on them asks for the menu instead
              // of deleting, so the line keeps its points at x 0 and 1.
              EXPECT_EQ (r.pointsOf (lanes::hp).size(), 3u);
              ASSERT_EQ (r.popups.menus.size(), 2u);
              EXPECT_EQ (rowsOf (r.popups.menus[0].menu)[0].text, "HP");
              r.click (r.at (0.5f, 0.8f), rightButton);
              EXPECT_EQ (xsOf (r.pointsOf (lanes::hp)), (std::vector<float> { 0.0f, 1.0f }));
              EXPECT_EQ (r.popups.menus.size(), 2u);
          } },
        { "a right click on a hit deletes it; on an empty spot of the hits row the patterns popup opens on release",
          [] (Rig& r) {
              if (edition::isEffect) // the effect's hits row edits nothing: EffectEditorTests
                  return;

              // A copy taken before the edit. The later counts are compared with it, so it must
              // not follow the processor's list.
              const auto hits = r.processor->currentHits();
              ASSERT_GE (hits.size(), 3u);
              // Aimed 3 px beside the hit, so the click also proves that a hit can be caught
              // slightly off its exact beat.
              r.click (r.hitsAt (hits[1].beat) + juce::Point<float> (3.0f, 0.0f), rightButton);
              EXPECT_EQ (r.processor->currentHits().size(), hits.size() - 1);
              EXPECT_TRUE (r.processor->hasCustomHits());
              // The editor draws from its own list of hits, which has to be read again after each
              // edit or it would show a hit that is gone.
              EXPECT_EQ (r.editor.hits.size(), hits.size() - 1);

              // Looked up after the deletion, from the list as it is now, so that the gap is one
              // the editor sees too.
              const auto empty = emptyBeat (r.processor->currentHits());
              ASSERT_GE (empty, 0.0);
              r.press (r.hitsAt (empty), rightButton);
              EXPECT_TRUE (r.popups.menus.empty());
              r.release (r.hitsAt (empty), rightButton);
              ASSERT_EQ (r.popups.menus.size(), 1u);
              EXPECT_EQ (rowsOf (r.popups.menus[0].menu)[0].text, "HITS");
              EXPECT_EQ (r.processor->currentHits().size(), hits.size() - 1);

              // Its closing work reads the hits again and tells the window, a dismissal too.
              const int changes = r.changes;
              // Choosing an entry runs the callback kept with the captured menu, as if the user
              // had picked it.
              r.popups.menus[0].choose (patternsPopup::clearAll);
              EXPECT_TRUE (r.editor.hits.empty());
              EXPECT_EQ (r.changes, changes + 1);
              r.click (r.hitsAt (empty), rightButton);
              // A menu reports 0 when it is dismissed. This is the second menu, hence back(), and
              // its dismissal must count as one more change.
              r.popups.menus.back().choose (0);
              EXPECT_EQ (r.changes, changes + 2);
          } },
        { "a click on empty space adds a point at the snapped x; a double click there keeps it; one on an older point deletes",
          [] (Rig& r) {
              r.selectLane (lanes::hp);
              r.setLine (lanes::hp, threePoints);
              // The grid divides the lane into 128 parts here: 0.303 * 128 is 38.8, which rounds
              // to 39, so the new point sits at 39/128. Only x is snapped; y stays at 0.6 where
              // the mouse was.
              r.click (r.at (0.303f, 0.6f));
              auto line = r.pointsOf (lanes::hp);
              ASSERT_EQ (line.size(), 4u);
              EXPECT_FLOAT_EQ (line[1].x, 39.0f / 128.0f);
              EXPECT_NEAR (line[1].y, 0.6f, 1e-4f);
              EXPECT_EQ (r.editor.selection, std::vector<int> { 1 });

              // A double click begins with a click that may have just added the point. Deleting it
              // on the second click would undo the first, so the newest point is kept while the
              // older one at 0.5 goes.
              r.doubleClick (r.at (39.0f / 128.0f, 0.6f));
              EXPECT_EQ (r.pointsOf (lanes::hp).size(), 4u);
              r.doubleClick (r.at (0.5f, 0.8f));
              EXPECT_EQ (xsOf (r.pointsOf (lanes::hp)), (std::vector<float> { 0.0f, 39.0f / 128.0f, 1.0f }));
          } },
        { "one selected point snaps to the grid (Ctrl drags freely); several pass selected neighbours only",
          [] (Rig& r) {
              r.selectLane (lanes::hp);
              r.setLine (lanes::hp, fivePoints);
              r.press (r.at (0.25f, 0.5f));
              // 0.2783 * 128 is 35.6, so the point snaps to 36/128, which is 0.28125.
              r.drag (r.at (0.2783f, 0.5f));
              EXPECT_FLOAT_EQ (r.pointsOf (lanes::hp)[1].x, 0.28125f);
              // Ctrl is read on each move, not just at the press: the same mouse position, in the
              // same drag, now leaves the point unsnapped.
              r.drag (r.at (0.2783f, 0.5f), leftWithCommand);
              EXPECT_NEAR (r.pointsOf (lanes::hp)[1].x, 0.2783f, 1e-4f);
              r.release (r.at (0.2783f, 0.5f));

              r.setLine (lanes::hp, fivePoints);
              r.click (r.at (0.25f, 0.5f));
              r.click (r.at (0.5f, 0.5f), leftWithShift);
              EXPECT_EQ (r.editor.selection, (std::vector<int> { 1, 2 }));
              // A plain press on a point that is already selected keeps the whole selection,
              // otherwise the drag would move point 1 alone.
              r.press (r.at (0.25f, 0.5f));
              // Both points are asked to move by 0.4. Point 1 goes from 0.25 to 0.65, past the old
              // place of its selected neighbour. Point 2 would reach 0.9 but is held just short of
              // the unselected point at 0.75, so the order of x is kept.
              r.drag (r.at (0.65f, 0.5f));
              r.release (r.at (0.65f, 0.5f));
              // On the grid 0.65 would become 83/128, about 0.648. The narrow tolerance therefore
              // also shows that a group isn't snapped.
              expectNear (xsOf (r.pointsOf (lanes::hp)), { 0.0f, 0.65f, 0.7499f, 0.75f, 1.0f }, 2e-5f);
          } },
        { "on lane 11 with lfoSync on, dragged points land on ninths",
          [] (Rig& r) {
              r.selectLane (lanes::lfoRate);
              r.setLine (lanes::lfoRate, { { 0.0f, 0.3f, 0.0f }, { 0.5f, 0.3f, 0.0f }, { 1.0f, 0.3f, 0.0f } });
              r.press (r.at (0.5f, 0.3f));
              // 0.47 * 9 is 4.23, so the nearest ninth is 4/9, about 0.444.
              r.drag (r.at (0.5f, 0.47f));
              r.release (r.at (0.5f, 0.47f));
              EXPECT_NEAR (r.pointsOf (lanes::lfoRate)[1].y, 4.0f / 9.0f, 1e-6f);
          } },
        { "a click on a line that follows the build adds its point to the line it shows, not to the table left behind",
          [] (Rig& r) {
              r.processor->applyLaneShape (lanes::build, 0, false); // a rising build line
              r.processor->resetLane (lanes::glitch);

              // The lane's own table is zeroed to tell it apart from the rising line it displays.
              // If the click built on the table, the last entry would be 0 instead of near 1.
              for (auto& v : r.processor->laneValues[lanes::glitch])
                  v.store (0.0f);

              r.selectLane (lanes::glitch);
              // At the middle of the rising line the click lifts the value to 0.9 while the end
              // stays at 1, hence the two entries checked.
              r.click (r.at (0.5f, 0.9f));
              const auto values = r.laneValues (lanes::glitch);
              EXPECT_NEAR (values[1023], 1.0f, 0.02f);
              EXPECT_NEAR (values[511], 0.9f, 0.02f);
              // From now on the lane has a line of its own and no longer follows the build.
              EXPECT_TRUE (r.processor->laneCustom[lanes::glitch].load());
          } },
        { "Shift while dragging points moves them at a quarter of the mouse speed",
          [] (Rig& r) {
              r.selectLane (lanes::hp);
              r.setLine (lanes::hp, threePoints);
              r.press (r.at (0.5f, 0.8f), leftWithShift);
              r.drag (r.at (0.5f, 0.8f) + juce::Point<float> (0.0f, -40.0f), leftWithShift);
              // The curve area is 194 px high for values from 0 to 1. 40 px up is about 0.206, and
              // a quarter of that raises the point from 0.8 to about 0.852.
              EXPECT_NEAR (r.pointsOf (lanes::hp)[1].y, 0.8f + 40.0f / 194.0f * 0.25f, 1e-5f);
              r.release (r.at (0.5f, 0.8f), leftWithShift);
          } },
        { "90 px up on a bend handle raises a falling segment's bend by 1 and lowers a rising one's",
          [] (Rig& r) {
              r.selectLane (lanes::hp);
              // The first segment falls from 0.9 to 0.1 and the second rises back, so one line
              // covers both signs.
              const std::vector<CurvePoint> valley { { 0.0f, 0.9f, 0.0f }, { 0.5f, 0.1f, 0.0f }, { 1.0f, 0.9f, 0.0f } };
              r.setLine (lanes::hp, valley);
              const auto curve = r.view().curveBounds();

              for (const int segment : { 0, 1 })
              {
                  // The handle is worked out from the line before any bending. That still holds
                  // for segment 1 on the second pass, because the first pass changed the bend of
                  // segment 0 only.
                  const auto handle = PointLineEditor::bendHandlePosition (curve, valley, segment);
                  r.press (handle);
                  EXPECT_EQ (r.editor.dragState, CurveEditor::bendDrag);
                  r.drag (handle - juce::Point<float> (0.0f, 90.0f));
                  r.release (handle - juce::Point<float> (0.0f, 90.0f));
              }

              // Each point carries the bend of the segment that starts at it, so the two results
              // are in points 0 and 1.
              EXPECT_FLOAT_EQ (r.pointsOf (lanes::hp)[0].bend, 1.0f);
              EXPECT_FLOAT_EQ (r.pointsOf (lanes::hp)[1].bend, -1.0f);

              // With Alt the segment itself bends.
              r.press (r.at (0.1f, 0.2f), leftWithAlt);
              // Down is the opposite way: 45 px is half of the 90 px that make a bend of 1, so the
              // falling segment goes from 1 to 0.5.
              r.drag (r.at (0.1f, 0.2f) + juce::Point<float> (0.0f, 45.0f), leftWithAlt);
              EXPECT_FLOAT_EQ (r.pointsOf (lanes::hp)[0].bend, 0.5f);
              r.release (r.at (0.1f, 0.2f), leftWithAlt);
          } },
        { "a rubber band smaller than 5 px is a click that adds a point; a larger one selects",
          [] (Rig& r) {
              r.selectLane (lanes::hp);
              r.setLine (lanes::hp, threePoints);
              r.press (r.at (0.3f, 0.3f));
              // The mouse moves 3 px across and 1 px down, which is under the limit, so the
              // release counts as a click and adds the fourth point.
              r.drag (r.at (0.3f, 0.3f) + juce::Point<float> (3.0f, 1.0f));
              r.release (r.at (0.3f, 0.3f) + juce::Point<float> (3.0f, 1.0f));
              EXPECT_EQ (r.pointsOf (lanes::hp).size(), 4u);

              r.setLine (lanes::hp, threePoints);
              r.press (r.at (0.45f, 0.95f));
              // The band spans x 0.45 to 0.55 and y 0.7 to 0.95, which encloses only the middle
              // point at (0.5, 0.8). The selection is already up to date during the drag, before
              // the release.
              r.drag (r.at (0.55f, 0.7f));
              EXPECT_EQ (r.editor.dragState, CurveEditor::bandSelect);
              EXPECT_EQ (r.editor.selection, std::vector<int> { 1 });
              r.release (r.at (0.55f, 0.7f));
              // A band that has selected something must not add a point as well when it ends.
              EXPECT_EQ (r.pointsOf (lanes::hp).size(), 3u);
          } },
        { "a chop label's dot flips its row; its name cycles the paint action without onChange",
          [] (Rig& r) {
              // Only the height depends on the row. Within the label x decides the part: 20 is the
              // dot and 50 is the name.
              const auto rowY = [&r] (int row) { return r.view().chopLabelBounds (row).getCentreY(); };
              r.click ({ 20.0f, rowY (2) });
              EXPECT_EQ (r.processor->rawParams.chopRow[2]->load(), 0.0f);
              EXPECT_EQ (r.changes, 1);
              r.click ({ 20.0f, rowY (2) });
              EXPECT_EQ (r.processor->rawParams.chopRow[2]->load(), 1.0f);

              r.click ({ 50.0f, rowY (0) });
              EXPECT_EQ (r.processor->chopPaintActions[0], chopActions::repeat32);
              // The two clicks on the dot were counted, the one on the name was not.
              EXPECT_EQ (r.changes, 2);
          } },
        { "a Short Decay run stays one cell: Alt on it erases that cell only",
          [] (Rig& r) {
              r.processor->clearChopPattern();
              r.processor->chopPaintActions[3] = chopActions::shortDecay;
              r.press (r.cell (4, 3));
              r.drag (r.cell (6, 3));
              r.release (r.cell (6, 3));
              // The drag over steps 4 to 6 leaves three equal actions side by side. For other
              // actions they would be one run, here each is a run of its own.
              EXPECT_EQ (r.chopActions (3, 4, 6), (Actions { 8, 8, 8 }));
              r.press (r.cell (5, 3), leftWithAlt);
              // Only the middle one goes. If equal neighbours were joined as in the other rows,
              // Alt would clear all three.
              EXPECT_EQ (r.chopActions (3, 4, 6), (Actions { 8, 0, 8 }));
              r.release (r.cell (5, 3), leftWithAlt);
          } },
        { "runs join across the seam of a one-bar pattern in an 8-bar build",
          [] (Rig& r) {
              auto pattern = std::make_shared<tvx::ChopPattern>();
              pattern->bars = 1;
              pattern->steps.resize (16);

              // The pattern repeats every 16 steps, so steps 14 and 15 of one bar meet 0 and 1 of
              // the next. In the build they show as one run from step 14 to 17.
              for (const int s : { 14, 15, 0, 1 })
                  pattern->steps[(size_t) s].actions[0] = chopActions::repeat16;

              r.processor->publishChopPattern (pattern);
              // Step 16 is step 0 of the second bar, a press on the far side of the seam from
              // where the run begins.
              r.press (r.cell (16, 0), leftWithAlt);
              EXPECT_EQ (r.chopActions (0, 13, 18), Actions (6, 0));
              // Steps 30 to 33 are the same four pattern steps one bar later and keep their
              // action. The edit must therefore touch this one place in the build and not the
              // shared bar that repeats.
              EXPECT_EQ (r.chopActions (0, 30, 33), Actions (4, 2));
              r.release (r.cell (16, 0), leftWithAlt);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor and editor for each case, so the order of the table doesn't matter.
        Rig rig;
        c.run (rig);
        // A failed ASSERT inside a case returns from its function only, so this check and the
        // remaining cases still run.
        EXPECT_EQ (rig.editor.dragState, CurveEditor::idle);
    }
}

TEST (CurveEditor, drawStepAndLfoToolsWriteTheLaneWhileTheMouseMoves)
{
    Rig r;
    r.selectLane (lanes::hp);
    r.editor.setTool (CurveEditor::drawTool);
    r.press (r.at (0.25f, 0.2f));
    r.drag (r.at (0.5f, 0.8f));
    auto values = r.laneValues (lanes::hp);
    // The table has 1024 entries, so x maps to x * 1023: 0.25 is close to entry 256 and 0.5 close
    // to 512. Entry 384 is halfway, and its 0.5 shows that the entries between two mouse positions
    // are filled along a straight line.
    EXPECT_NEAR (values[256], 0.2f, 0.005f);
    EXPECT_NEAR (values[384], 0.5f, 0.005f);
    EXPECT_NEAR (values[512], 0.8f, 0.005f);
    // A line drawn by hand is no longer one of the numbered shapes, which -1 stands for.
    EXPECT_EQ (r.processor->laneShapeId[lanes::hp], -1);
    r.drag (r.at (0.4f, 0.1f)); // back left: the stroke goes on from where it was
    // 409.2 and 511.5 are 0.4 and 0.5 times 1023. Entry 450 lies about 0.4 of the way from 0.1 up
    // to 0.8, near 0.38; the first stroke had left about 0.66 there.
    EXPECT_NEAR (r.laneValues (lanes::hp)[450], 0.1f + (450.0f - 409.2f) / (511.5f - 409.2f) * 0.7f, 0.005f);
    r.release (r.at (0.4f, 0.1f));

    // STEP: one flat value over the grid cell, on ninths for a synced rate lane.
    r.selectLane (lanes::lfoRate);
    r.editor.setTool (CurveEditor::stepTool);
    r.editor.gridBox.setSelectedItemIndex (2, juce::dontSendNotification); // 1/4: a cell is one beat
    // The edit is opened before the values are copied, so that the comparison with the
    // neighbouring entries shows only what the click changes.
    r.processor->beginLaneEdit (lanes::lfoRate);
    const auto before = r.laneValues (lanes::lfoRate);
    r.click ({ r.view().beatToX (4.5), r.at (0.0f, 0.47f).y });
    values = r.laneValues (lanes::lfoRate);

    // The 1024 entries cover 32 beats, 32 entries to a beat. Beat 4.5 lies in the cell from beat 4
    // to 5, which is entries 128 to 159. 0.47 goes to the nearest ninth, 4/9.
    for (int i = 128; i <= 159; ++i)
        ASSERT_FLOAT_EQ (values[(size_t) i], 4.0f / 9.0f) << i;

    // The entries on either side must be exactly as before: the step doesn't spill over or blend
    // into the next cell.
    EXPECT_EQ (values[127], before[127]);
    EXPECT_EQ (values[160], before[160]);

    // LFO: the level cut by the default wave, since the lane's own LFO is off.
    r.selectLane (lanes::reverb);
    r.editor.setTool (CurveEditor::lfoTool);
    // The first entry of the grid is one bar, so the cell under beat 1 is the first 128 entries,
    // the range searched below.
    r.editor.gridBox.setSelectedItemIndex (0, juce::dontSendNotification);
    r.click ({ r.view().beatToX (1.0), r.at (0.0f, 0.7f).y });
    values = r.laneValues (lanes::reverb);
    const auto [lowest, highest] = std::minmax_element (values.begin(), values.begin() + 128);
    EXPECT_LT (*lowest, 0.05f);
    // The clicked height is the top of the wave, which swings down from there nearly to 0.
    EXPECT_NEAR (*highest, 0.7f, 0.01f);
    EXPECT_TRUE (r.processor->isLaneOn (lanes::reverb)); // an edit switches its lane on
}

TEST (CurveEditor, theHitsRowAddsOnTheGridAndErasesAlongARightDrag)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect's hits row edits nothing";

    Rig r;
    r.editor.gridBox.setSelectedItemIndex (4, juce::dontSendNotification);
    const auto hits = r.processor->currentHits();
    const auto empty = emptyBeat (hits);
    ASSERT_GE (empty, 0.0);
    // The quarter-beat line at or before the gap: for an empty beat of 2.6, floor (10.4) / 4 gives
    // 2.5.
    const auto gridLine = std::floor (empty * 4.0) / 4.0;

    // Pressed slightly past the line. The new hit has to land on the line itself, which the search
    // within 0.01 beat confirms.
    r.press (r.hitsAt (gridLine + 0.05));
    EXPECT_EQ (r.editor.dragState, CurveEditor::hitsFill);
    r.release (r.hitsAt (gridLine + 0.05));
    EXPECT_GT (r.processor->currentHits().size(), hits.size());
    EXPECT_GE (r.processor->hitIndexAt (gridLine, 0.01), 0);
    EXPECT_EQ (r.editor.hits.size(), r.processor->currentHits().size());

    // A right press on a hit erases it, and everything the drag passes after it.
    const auto first = r.processor->currentHits().front().beat;
    r.press (r.hitsAt (first), rightButton);
    // One jump of the mouse to beat 8. Hits between the two positions must go as well, so the
    // erase covers the path and not just the points where the mouse was reported.
    r.drag (r.hitsAt (8.0), rightButton);
    r.release (r.hitsAt (8.0), rightButton);

    // The small margin leaves open whether a hit exactly on beat 8 is erased. An empty list passes
    // too.
    for (const auto& hit : r.processor->currentHits())
        EXPECT_GT (hit.beat, 8.0 - 0.001);
}

TEST (CurveEditor, shapesPanelAndShapeStepping)
{
    Rig r;
    r.selectLane (lanes::hp);
    toggle (r.editor.shapesButton);
    ASSERT_TRUE (r.editor.shapesPanelOpen);

    const auto v = r.view();
    r.click (v.shapeTileCell (16, 28).getCentre()); // "Flat Full"
    // Here the tile and the shape have the same number, but tile 25 below is shape 26. A tile's
    // position must not be used as a shape id.
    EXPECT_EQ (r.processor->laneShapeId[lanes::hp], 16);
    EXPECT_EQ (r.laneValues (lanes::hp), std::vector<float> (1024, 1.0f));
    EXPECT_TRUE (r.editor.shapesPanelOpen);

    r.click (v.shapeTileCell (25, 28).getCentre()); // the tile after "Scratch" is shape 26
    EXPECT_EQ (r.processor->laneShapeId[lanes::hp], 26);

    toggle (r.editor.shapesButton);
    EXPECT_FALSE (r.editor.shapesPanelOpen);

    // Starts from a line that is no shape, where next gives shape 0, the rise from 0 to 1.
    r.processor->laneShapeId[lanes::hp] = -1;
    r.editor.nextShapeButton.onClick();
    EXPECT_EQ (r.processor->laneShapeId[lanes::hp], 0);
    EXPECT_FLOAT_EQ (r.laneValues (lanes::hp)[1023], 1.0f);
    EXPECT_FLOAT_EQ (r.laneValues (lanes::hp)[0], 0.0f);
    r.editor.prevShapeButton.onClick();
    // Stepping back from the first shape wraps round to the last one, 28.
    EXPECT_EQ (r.processor->laneShapeId[lanes::hp], 28);
    // Two tiles and two steps make four changes. Opening and closing the panel changes no lane and
    // isn't counted.
    EXPECT_EQ (r.changes, 4);
}

TEST (CurveEditor, toolRowAndLaneSwitches)
{
    Rig r;
    // A tool number out of range is held to the nearest valid one: 7 becomes the last tool and -2
    // the first.
    r.editor.setTool (7);
    EXPECT_EQ (r.editor.tool, CurveEditor::lfoTool);
    EXPECT_TRUE (r.editor.lfoButton.getToggleState());
    EXPECT_FALSE (r.editor.pointsButton.getToggleState());
    r.editor.setTool (-2);
    EXPECT_EQ (r.editor.tool, CurveEditor::pointsTool);
    EXPECT_TRUE (r.editor.pointsButton.getToggleState());

    r.editor.drawButton.setToggleState (true, juce::sendNotification); // a click on DRAW
    EXPECT_EQ (r.editor.tool, CurveEditor::drawTool);
    // The tool buttons exclude each other, so choosing one has to switch off the one before.
    EXPECT_FALSE (r.editor.pointsButton.getToggleState());

    r.editor.gridBox.setSelectedItemIndex (5, juce::dontSendNotification);
    r.editor.stepGrid (1);
    EXPECT_EQ (r.editor.gridBox.getText(), "1/32");
    // Far more than the list has to the left. The step stops at the first entry instead of
    // wrapping or leaving the box without a choice.
    r.editor.stepGrid (-9);
    EXPECT_EQ (r.editor.gridBox.getText(), "1 bar");

    // Left to right, ending 12 px from the right edge.
    const juce::Component* row[] { &r.editor.prevShapeButton, &r.editor.shapesButton, &r.editor.nextShapeButton,
                                   &r.editor.laneOnButton, &r.editor.laneLfoButton, &r.editor.pointsButton,
                                   &r.editor.drawButton, &r.editor.stepButton, &r.editor.lfoButton, &r.editor.gridBox };

    for (size_t i = 0; i + 1 < std::size (row); ++i)
        EXPECT_LT (row[i]->getRight(), row[i + 1]->getX());

    // 1172 + 64 is 1236, which is 12 px short of the editor's width of 1248.
    EXPECT_EQ (r.editor.gridBox.getBounds(), juce::Rectangle<int> (1172, 4, 64, 20));
    EXPECT_EQ (r.editor.pointsButton.getBounds(), juce::Rectangle<int> (943, 4, 54, 20));

    juce::Component side;
    r.editor.sideComponent = &side;
    // Setting the pointer places nothing by itself; the bounds are given in resized(), so it is
    // called by hand.
    r.editor.resized();
    EXPECT_EQ (side.getBounds(), juce::Rectangle<int> (8, 32, 74, 184));

    // Chop has no switch; Dry/Wet's is the Dry/Wet Line.
    r.selectLane (lanes::glitch);
    EXPECT_EQ (r.editor.laneOnButton.getButtonText(), "-");
    EXPECT_FALSE (r.editor.laneOnButton.isEnabled());

    // Switched off before the lane is selected, so the button has to pick up the state when the
    // selection changes.
    r.processor->setLaneOn (lanes::build, false);
    r.selectLane (lanes::build);
    EXPECT_EQ (r.editor.laneOnButton.getButtonText(), "OFF");
    toggle (r.editor.laneOnButton);
    EXPECT_TRUE (r.processor->isMasterLineOn());
    EXPECT_EQ (r.editor.laneOnButton.getButtonText(), "ON");

    r.selectLane (lanes::lp);
    // The starting state is read rather than assumed, so the check holds whatever the default is.
    const bool lfoWasOn = r.processor->laneLfo (lanes::lp).on;
    toggle (r.editor.laneLfoButton);
    EXPECT_NE (r.processor->laneLfo (lanes::lp).on, lfoWasOn);
    EXPECT_GE (r.changes, 2);
}

TEST (CurveEditor, entryPointsOfTheWindowsKeys)
{
    Rig r;
    r.selectLane (lanes::hp);
    r.setLine (lanes::hp, fivePoints);

    // Delete in a drawing tool does nothing.
    r.editor.setTool (CurveEditor::drawTool);
    r.editor.selection = { 2 };
    // False tells the caller that nothing was deleted. The selection is set by hand here to prove
    // that the tool, not an empty selection, is the reason.
    EXPECT_FALSE (r.editor.deleteSelectedPoints());
    EXPECT_EQ (r.pointsOf (lanes::hp).size(), 5u);

    r.editor.selectAllPoints();
    EXPECT_EQ (r.editor.tool, CurveEditor::pointsTool);
    EXPECT_TRUE (r.editor.pointsButton.getToggleState());
    EXPECT_EQ (r.editor.selection, (std::vector<int> { 0, 1, 2, 3, 4 }));

    // The selection includes both end points, which can't be deleted. Only index 2 at x 0.5 goes,
    // and the call still returns true.
    r.editor.selection = { 0, 2, 4 };
    EXPECT_TRUE (r.editor.deleteSelectedPoints());
    EXPECT_EQ (xsOf (r.pointsOf (lanes::hp)), (std::vector<float> { 0.0f, 0.25f, 0.75f, 1.0f }));
    // The indices refer to the line before the deletion, so keeping them would select other
    // points.
    EXPECT_TRUE (r.editor.selection.empty());

    // A copied line pastes into another lane, held to 0..1.
    r.editor.copyLine();
    const auto copied = r.laneValues (lanes::hp);
    r.selectLane (lanes::pan);
    r.editor.pasteLine();
    EXPECT_EQ (r.laneValues (lanes::pan), copied);
    EXPECT_EQ (r.processor->laneShapeId[lanes::pan], -1);
}

TEST (CurveEditor, paintsEveryLaneAndToolWithoutTouchingTheLanes)
{
    Rig r;
    r.processor->randomChops (2);
    // The build is set running partway through, so that painting is tried in that state and not
    // only at rest.
    r.processor->buildRunning.store (true);
    r.processor->buildPosition.store (37.5);
    const auto before = r.laneValues (lanes::glitch);

    for (int lane = 0; lane < TavelikAudioProcessor::numLanes; ++lane)
    {
        r.selectLane (lane);

        for (int tool = 0; tool < 4; ++tool)
        {
            r.editor.setTool (tool);
            // The shapes panel is open for one of the four tools, so each lane is painted both
            // with and without it.
            r.editor.shapesPanelOpen = tool == CurveEditor::stepTool;
            const auto image = editor_testing::paintImage (1248, 320, [&r] (juce::Graphics& g) { r.editor.paintEntireComponent (g, false); });
            // A pixel in the left margin must have the panel colour, which shows that the
            // background was painted and nothing was drawn over it there.
            EXPECT_EQ (image.getPixelAt (4, 160), ui::currentTheme().panel) << "lane " << lane;
        }
    }

    // Painting may only read: the chop lane's table is the same after all the passes.
    EXPECT_EQ (r.laneValues (lanes::glitch), before);
}
