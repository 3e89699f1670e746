/*
 * Exercises the sidechain shape editor: first the plain arithmetic of ShaperLayout, then the
 * editor itself through mouse gestures, menu choices and painted images. A fixture fills the
 * processor's three bands with flat values, and a gesture's effect is read back by counting the
 * steps that left those values. Three more things are watched beside the bands: the onChange
 * count, the preset index, which an edit sets to -1, and lanesChangeCount, which transforms raise
 * but shape picks and strokes do not. Menus are captured, so a test can choose an item without
 * showing one.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/pages/ShaperEditor.h"
#include "engine/Lanes.h"
#include "support/TestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace editor_testing;

namespace
{
    // A 1048 x 276 editor: an edit area of 1024 x 256 px from (12, 10), so a step is 4 px wide
    // and a value of 1 is 256 px high.
    constexpr int editorWidth = 1048, editorHeight = 276;

    // Aims at the middle of a 4 px step, hence the + 2, and measures the value upwards from the
    // bottom edge: step 100 at 0.75 is (414, 74).
    juce::Point<float> at (int step, float value)
    {
        return { 12.0f + 4.0f * (float) step + 2.0f, 266.0f - value * 256.0f };
    }

    /** An editor on a fresh processor whose three bands start flat at different heights, and
        the mouse as a user moves it. */
    struct EditorFixture : MouseGesture
    {
        // The base class is initialised before the editor member, so its constructor may bind the
        // reference but must not call into the editor.
        EditorFixture()
            : MouseGesture (editor)
        {
            // Heights of 0.25, 0.5 and 0.75 let a test tell the bands apart, in values and in
            // pixels.
            for (int band = 0; band < 3; ++band)
                fill (band, 0.25f * (float) (band + 1));

            processor->currentSidechainPreset = 3;
            editor.setSize (editorWidth, editorHeight);
            editor.onChange = [this] { ++changes; };
        }

        // Writes to the processor directly, past the editor, so it neither calls onChange nor
        // clears the preset.
        void fill (int band, float value)
        {
            for (auto& step : processor->sidechainShapes[(size_t) band])
                step.store (value);
        }

        std::vector<float> band (int b) const { return shaperEdit::bandValues (*processor, b); }

        /** How many steps of a band differ from its starting height. */
        int changedSteps (int b) const
        {
            int count = 0;

            // Compares with the heights set in the constructor, so a step rewritten with its old
            // value is not counted.
            for (const auto v : band (b))
                count += std::abs (v - 0.25f * (float) (b + 1)) > 1.0e-6f ? 1 : 0;

            return count;
        }

        void setMultiband (bool on) { processor->setParameterById ("scMulti", on ? 1.0f : 0.0f); }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        ShaperEditor editor { *processor };
        int changes = 0;
    };

    juce::Image paintOf (ShaperEditor& editor)
    {
        return paintImage (editor.getWidth(), editor.getHeight(), [&editor] (juce::Graphics& g) { editor.paint (g); });
    }
}

TEST (ShaperLayout, mapsStepsValuesAndPickerTiles)
{
    const ShaperLayout layout (editorWidth, editorHeight, 28);
    EXPECT_EQ (layout.editArea, juce::Rectangle<float> (12.0f, 10.0f, 1024.0f, 256.0f));
    EXPECT_EQ (layout.pickerArea, juce::Rectangle<float> (22.0f, 20.0f, 1004.0f, 236.0f));
    EXPECT_EQ (layout.pickerRows, 4);

    // Positions are held inside the area: left of it gives step 0, far right of it step 255. Steps
    // are 4 px wide from x 12, so 15.9 is still step 0 and 16 is step 1.
    EXPECT_EQ (layout.stepAt (0.0f), 0);
    EXPECT_EQ (layout.stepAt (15.9f), 0);
    EXPECT_EQ (layout.stepAt (16.0f), 1);
    EXPECT_EQ (layout.stepAt (5000.0f), 255);
    EXPECT_FLOAT_EQ (layout.valueAt (10.0f), 1.0f);
    // (266 - 138) / 256 = 0.5; beyond the area's edges the value is clamped to 0 or 1.
    EXPECT_FLOAT_EQ (layout.valueAt (138.0f), 0.5f);
    EXPECT_FLOAT_EQ (layout.valueAt (-40.0f), 1.0f);
    EXPECT_FLOAT_EQ (layout.valueAt (400.0f), 0.0f);

    // Cells of (1004 - 8) / 7 x (236 - 8) / 4 px from (26, 24).
    const auto cw = 996.0f / 7.0f, ch = 57.0f;
    EXPECT_EQ (layout.tileAt ({ 26.0f + 0.5f * cw, 24.0f + 0.5f * ch }, 28), 0);
    // Row 2 of seven columns plus column 3: 2 * 7 + 3 = 17.
    EXPECT_EQ (layout.tileAt ({ 26.0f + 3.5f * cw, 24.0f + 2.5f * ch }, 28), 17);
    EXPECT_EQ (layout.tileAt ({ 23.0f, 21.0f }, 28), 0);                // the panel's margin before the first cell
    EXPECT_EQ (layout.tileAt ({ 1024.0f, 24.0f + 0.5f * ch }, 28), -1); // past the last column
    EXPECT_EQ (layout.tileAt ({ 26.0f + 0.5f * cw, 254.0f }, 28), -1);  // below the last row
    EXPECT_EQ (layout.tileAt ({ 21.0f, 50.0f }, 28), -1);
    EXPECT_EQ (layout.tileAt ({ 26.0f + 2.5f * cw, 24.0f + 3.5f * ch }, 22), -1); // a cell without a tile

    const ShaperLayout tiny (40, 40, 28);
    EXPECT_EQ (tiny.tileAt ({ 23.0f, 21.0f }, 28), -1);
    // The margins of 12 px at the sides and 10 px above and below leave nothing of 20 px width or
    // 15 px height.
    EXPECT_FALSE (ShaperLayout (20, 300, 28).editable());
    EXPECT_FALSE (ShaperLayout (300, 15, 28).editable());
}

TEST (ShaperEditor, strokesWriteTheStepsTheirToolCovers)
{
    struct Case
    {
        const char* what;
        int tool, grid;
        int steps;
    };

    // steps is how many of the 256 a click changes: one for DRAW and LINE, a whole cell for STEP,
    // so 256 / 32 = 8 at 32 cells.
    const Case cases[] = {
        { "DRAW press", shaperEdit::drawTool, 16, 1 },
        { "STEP at 16 cells", shaperEdit::stepTool, 16, 16 },
        { "STEP at 32 cells", shaperEdit::stepTool, 32, 8 },
        { "STEP at 4 cells", shaperEdit::stepTool, 4, 64 },
        { "LINE click", shaperEdit::lineTool, 16, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f;
        f.editor.tool = c.tool;
        f.editor.grid = c.grid;

        f.press (at (100, 0.75f));

        // A LINE is just a preview until the release, so the band must still be untouched here.
        if (c.tool == shaperEdit::lineTool)
        {
            EXPECT_EQ (f.changedSteps (0), 0);
        }

        f.release (at (100, 0.75f));
        EXPECT_EQ (f.changedSteps (0), c.steps);
        EXPECT_FLOAT_EQ (f.band (0)[100], 0.75f);
        EXPECT_EQ (f.changedSteps (1) + f.changedSteps (2), 0);
        EXPECT_EQ (f.processor->currentSidechainPreset, -1);
    }

    // The STEP cell under the press: grid 16 puts step 100 in cell 6, steps 96..111.
    EditorFixture f;
    f.editor.tool = shaperEdit::stepTool;
    f.click (at (100, 0.0f));
    EXPECT_FLOAT_EQ (f.band (0)[96], 0.0f);
    EXPECT_FLOAT_EQ (f.band (0)[111], 0.0f);
    EXPECT_FLOAT_EQ (f.band (0)[112], 0.25f);
}

TEST (ShaperEditor, lineWritesOnReleaseAndStrokesAreTheSameInBothDirections)
{
    const auto stroke = [] (int tool, juce::Point<float> from, juce::Point<float> to) {
        EditorFixture f;
        f.editor.tool = tool;
        f.press (from);
        f.drag ({ (from.x + to.x) * 0.5f, 20.0f }); // a LINE preview wanders; the release decides
        f.drag (to);

        if (tool == shaperEdit::lineTool)
        {
            EXPECT_EQ (f.changedSteps (0), 0);
        }

        f.release (to);
        return f.band (0);
    };

    const auto a = at (40, 0.0f), b = at (200, 1.0f);
    const auto line = stroke (shaperEdit::lineTool, a, b);
    // Compared as exact floats, so the ramp has to be computed alike whichever end the stroke
    // starts from.
    EXPECT_EQ (line, stroke (shaperEdit::lineTool, b, a));
    EXPECT_FLOAT_EQ (line[40], 0.0f);
    // Step 120 is halfway from 40 to 200. Both end steps are written, and their neighbours 39 and
    // 201 keep 0.25.
    EXPECT_FLOAT_EQ (line[120], 0.5f);
    EXPECT_FLOAT_EQ (line[200], 1.0f);
    EXPECT_FLOAT_EQ (line[39], 0.25f);
    EXPECT_FLOAT_EQ (line[201], 0.25f);

    // A straight DRAW drag through no other point writes the same ramp.
    const auto straight = [] (juce::Point<float> from, juce::Point<float> to) {
        EditorFixture f;
        f.editor.tool = shaperEdit::drawTool;
        f.press (from);
        f.drag (to);
        f.release (to);
        return f.band (0);
    };

    EXPECT_EQ (straight (a, b), straight (b, a));
    EXPECT_EQ (straight (a, b), line);
}

TEST (ShaperEditor, rightPressesDrawNothingAndPointsUseThem)
{
    for (const auto tool : { shaperEdit::drawTool, shaperEdit::lineTool, shaperEdit::stepTool })
    {
        EditorFixture f;
        f.editor.tool = tool;
        f.press (at (50, 0.9f), rightButton);
        f.drag (at (80, 0.1f));
        f.release (at (80, 0.1f));
        EXPECT_EQ (f.changedSteps (0), 0);
        EXPECT_EQ (f.changes, 1) << "a mouse up that changed nothing still reports";
        EXPECT_EQ (f.processor->currentSidechainPreset, 3);
    }

    // POINTS on a triangle: 0 at both ends, 1 at 0.6, which is step 153 exactly.
    EditorFixture f;
    // 0.6 of the last index 255 is 153, so the peak falls exactly on a step and its height
    // survives the rendering to 256 values.
    std::vector<CurvePoint> triangle { { 0.0f, 0.0f, 0.0f }, { 0.6f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } };
    // Stores just the rendered values, so the editor has to recover the three points from the 256
    // steps before a press can find them.
    shaperEdit::storeBand (*f.processor, 0, renderPoints (triangle, 256));
    ui::PopupCapture capture;
    const auto peak = juce::Point<float> (12.0f + 0.6f * 1024.0f, 10.0f);

    // A right press on a point deletes it, except for the first point, and opens no menu; the menu
    // comes when no point is near.
    f.click ({ 12.0f, 266.0f }, rightButton); // the first point stays
    EXPECT_NEAR (f.band (0)[153], 1.0f, 1.0e-6f);
    EXPECT_TRUE (capture.menus.empty());

    f.click (peak, rightButton);
    EXPECT_NEAR (f.band (0)[153], 0.0f, 1.0e-6f) << "the inner point went";
    EXPECT_TRUE (capture.menus.empty());

    f.click ({ 300.0f, 60.0f }, rightButton);
    ASSERT_EQ (capture.menus.size(), 1u);
    EXPECT_EQ (f.changes, 4) << "three mouse ups and the deletion";
}

TEST (ShaperEditor, pointsAddAndDeleteThroughTheBand)
{
    // A grid of 5 cells snaps to 0.6, which is step 153 exactly.
    EditorFixture f;
    f.editor.grid = 5;
    const auto peak = juce::Point<float> (12.0f + 0.6f * 1024.0f, 10.0f);
    f.click (peak + juce::Point<float> (3.0f, 0.0f));
    EXPECT_NEAR (f.band (0)[153], 1.0f, 1.0e-6f);
    EXPECT_NEAR (f.band (0)[0], 0.25f, 1.0e-6f);
    EXPECT_EQ (f.processor->currentSidechainPreset, -1);

    f.editor.mouseDoubleClick (mouseEvent (f.editor, peak, leftButton));
    EXPECT_NEAR (f.band (0)[153], 0.25f, 1.0e-6f);
}

TEST (ShaperEditor, aPickerPressAppliesATileOrNothingAndAlwaysCloses)
{
    const auto cw = 996.0f / 7.0f, ch = 57.0f;
    // The centre of tile n in the seven-column grid: tile 1 is column 1 of row 0, at x 26 + 1.5 *
    // 142.29 = 239.4.
    const auto tile = [cw, ch] (int n) { return juce::Point<float> (26.0f + ((float) (n % 7) + 0.5f) * cw, 24.0f + ((float) (n / 7) + 0.5f) * ch); };

    EditorFixture f;
    f.setMultiband (true);
    f.editor.band = 1;
    f.editor.tool = shaperEdit::drawTool;
    f.editor.shapesOpen = true;

    f.press (tile (1));
    EXPECT_FALSE (f.editor.shapesOpen);
    EXPECT_EQ (f.changes, 1);
    f.drag (at (10, 1.0f)); // the press went to the picker, so this draws nothing
    f.release (at (10, 1.0f));

    const auto id = curveShapeIds()[1];

    // Step i is sampled at i / 255, so the first and last step hold the shape's two ends.
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (f.band (1)[(size_t) i], shapeValue (id, (float) i / 255.0f, 1)) << i;

    EXPECT_EQ (f.changedSteps (0) + f.changedSteps (2), 0);
    EXPECT_EQ (f.processor->currentSidechainPreset, -1);

    const auto before = f.band (1);
    f.editor.shapesOpen = true;
    f.click ({ 4.0f, 4.0f });
    EXPECT_FALSE (f.editor.shapesOpen);
    EXPECT_EQ (f.band (1), before);
}

TEST (ShaperEditor, transformsRaiseTheChangeCountAndPicksDoNot)
{
    EditorFixture f;

    // A pulse of 16 steps, as long as one shift, so the number of shifts can be read from where it
    // ends up.
    for (int i = 0; i < 16; ++i)
        f.processor->setShaperStep (0, i, 1.0f);

    for (int i = 16; i < 256; ++i)
        f.processor->setShaperStep (0, i, 0.0f);

    f.processor->currentSidechainPreset = 3;
    ui::PopupCapture capture;
    const auto count = f.processor->lanesChangeCount.load();
    // Opens the menu with a right press where no point is near and plays the choice. A failing
    // ASSERT leaves just the lambda, so the test itself goes on after it.
    const auto chooseFromMenu = [&f, &capture] (int item) {
        f.click ({ 300.0f, 100.0f }, rightButton);
        ASSERT_FALSE (capture.menus.empty());
        capture.menus.back().choose (item);
    };

    // Two shifts of 16 steps move the pulse from 0..15 to 32..47, and each of them raises the
    // count by one.
    chooseFromMenu (shaperEdit::firstTransformItem + curves::shiftRight);
    chooseFromMenu (shaperEdit::firstTransformItem + curves::shiftRight);
    EXPECT_EQ (f.processor->lanesChangeCount.load(), count + 2);
    EXPECT_FLOAT_EQ (f.band (0)[31], 0.0f);
    EXPECT_FLOAT_EQ (f.band (0)[32], 1.0f);
    EXPECT_FLOAT_EQ (f.band (0)[47], 1.0f);
    EXPECT_FLOAT_EQ (f.band (0)[48], 0.0f);
    EXPECT_EQ (f.processor->currentSidechainPreset, -1);

    // A "Shape" pick, a dismissed menu, a stroke and a picker pick leave the count alone.
    f.processor->currentSidechainPreset = 3;
    // The first shape reads as a straight ramp that ends at 1, so step 51 holds 51 / 255 = 0.2.
    chooseFromMenu (shaperEdit::firstShapeItem + 0);
    EXPECT_FLOAT_EQ (f.band (0)[255], 1.0f);
    EXPECT_FLOAT_EQ (f.band (0)[51], 0.2f);
    EXPECT_EQ (f.processor->currentSidechainPreset, -1);
    const auto changesBeforeDismiss = f.changes;
    chooseFromMenu (0);
    EXPECT_EQ (f.changes, changesBeforeDismiss + 2) << "the mouse up and the dismissed menu";

    f.editor.tool = shaperEdit::drawTool;
    f.click (at (3, 0.5f));
    f.editor.shapesOpen = true;
    f.click ({ 100.0f, 50.0f });
    EXPECT_EQ (f.processor->lanesChangeCount.load(), count + 2);

    // The shape menu: every offered shape in "Shape", then the eight transforms.
    const auto menu = shaperEdit::shapeMenu();
    // The iterator stays at the top level, so the 28 shapes count as one item with a submenu and
    // the transforms follow with consecutive ids.
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Shape");
    EXPECT_EQ (it.getItem().subMenu->getNumItems(), 28);
    int transforms = 0;

    while (it.next())
        EXPECT_EQ (it.getItem().itemID, shaperEdit::firstTransformItem + transforms++);

    EXPECT_EQ (transforms, 8);
}

TEST (ShaperEditor, singleBandEditsAndDrawsBandZeroInOneColour)
{
    EditorFixture f;
    // With multiband off the selected band is ignored and the edit goes to band 0.
    f.editor.band = 1;
    f.editor.tool = shaperEdit::stepTool;
    f.click (at (10, 1.0f));
    EXPECT_EQ (f.changedSteps (0), 16);
    EXPECT_EQ (f.changedSteps (1), 0);

    // Band 0 rises to 1 at steps 0..15 and stays flat at 0.25 beyond; band 1 sits at 0.5.
    const auto probe = [&f] (float value) { return paintOf (f.editor).getPixelAt (600, (int) at (0, value).y); };
    // x 600 is step 147, in the flat part, so a band's line shows at its starting height: y 202
    // for 0.25 and y 138 for 0.5.
    EXPECT_EQ (probe (0.25f), juce::Colour (0xff3fd1ff));
    EXPECT_NE (probe (0.5f), juce::Colour (0xff3fd1ff));

    f.setMultiband (true);
    EXPECT_EQ (probe (0.5f), juce::Colour (0xffffd23f));
    EXPECT_NE (probe (0.25f), juce::Colour (0xffffd23f));
}

TEST (ShaperEditor, anEmptyEditorWritesNothingButStillClosesThePicker)
{
    EditorFixture f;
    f.editor.setSize (0, 0);

    for (const auto tool : { shaperEdit::pointsTool, shaperEdit::drawTool, shaperEdit::lineTool, shaperEdit::stepTool })
    {
        f.editor.tool = tool;
        f.press ({ 0.0f, 0.0f });
        f.drag ({ 5.0f, 3.0f });
        f.release ({ 5.0f, 3.0f });
        f.editor.mouseDoubleClick (mouseEvent (f.editor, { 0.0f, 0.0f }, leftButton));
    }

    f.editor.shapesOpen = true;
    f.click ({ 0.0f, 0.0f });
    EXPECT_FALSE (f.editor.shapesOpen);

    for (int band = 0; band < 3; ++band)
        EXPECT_EQ (f.changedSteps (band), 0);

    EXPECT_EQ (f.changes, 6) << "four mouse ups, and the picker's press and its mouse up";
    paintImage (1, 1, [&f] (juce::Graphics& g) { f.editor.paint (g); }); // does not trip over the empty area
}

TEST (ShaperEditor, thePlayheadFollowsTheHostBeatWhileTheBuildRuns)
{
    EditorFixture f;
    f.processor->setParameterById ("scLen", 2.0f); // "1/4": one beat a cycle
    f.processor->hostBeat.store (2.5);
    EXPECT_EQ (f.editor.playheadX(), -1);
    const auto still = paintOf (f.editor);

    f.processor->buildRunning.store (true);
    // Beat 2.5 is halfway through a one-beat cycle: 1024 * 0.5 + 12 = 524.
    EXPECT_EQ (f.editor.playheadX(), (int) (1024.0f * 0.5f + 12.0f));
    const auto playing = paintOf (f.editor);

    // Gathers the x of each column in which a pixel changed; the playhead has to be one column
    // wide and touch nothing else.
    std::vector<int> columns;

    for (int x = 0; x < editorWidth; ++x)
        for (int y = 0; y < editorHeight; ++y)
            if (still.getPixelAt (x, y) != playing.getPixelAt (x, y))
            {
                columns.push_back (x);
                break;
            }

    EXPECT_EQ (columns, std::vector<int> { 524 });

    f.processor->setParameterById ("scLen", 6.0f); // "1/8T": a third of a beat
    // 2.5 beats are 7.5 cycles of a third of a beat, so the phase is 0.5 again.
    EXPECT_EQ (f.editor.playheadX(), (int) (1024.0f * (float) (7.5 - 7.0) + 12.0f));
}

TEST (ShaperEditor, theOpenPickerFollowsTheBandColourTheThemeAndTheSize)
{
    const auto same = [] (const juce::Image& a, const juce::Image& b) { return sameIn (a, b, a.getBounds()); };

    EditorFixture f;
    f.setMultiband (true);
    f.editor.shapesOpen = true;
    const auto low = paintOf (f.editor);

    f.editor.band = 2;
    EXPECT_FALSE (same (paintOf (f.editor), low)) << "the thumbnails take the band's colour";

    ui::setTheme (3);
    const auto otherTheme = paintOf (f.editor);
    // Back to theme 0 before the check, both for the comparison picture and for later tests, which
    // share the theme.
    ui::setTheme (0);
    EXPECT_FALSE (same (otherTheme, paintOf (f.editor)));

    f.editor.band = 0;
    EXPECT_TRUE (same (paintOf (f.editor), low));

    // After a resize it draws as an editor that opened the picker at that size.
    f.editor.setSize (500, 300);
    EditorFixture g;
    g.setMultiband (true);
    g.editor.setSize (500, 300);
    g.editor.shapesOpen = true;
    EXPECT_TRUE (same (paintOf (f.editor), paintOf (g.editor)));
}
