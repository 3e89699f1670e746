// The lane editor's drawing: its texts and grid rules without pixels, and pixel probes of
// painted pictures for what each layer shows or leaves out.

#include "editor/EditorTestSupport.h"
#include "editor/HeaviestLanes.h"
#include "editor/LaneEditorRig.h"

#include "edition/Edition.h"
#include "editor/Look.h"
#include "editor/pages/LaneDrawing.h"
#include "editor/pages/PointLineEditor.h"
#include "engine/ChopPatterns.h"
#include "engine/HitLists.h"
#include "processor/ChoiceLists.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lane_testing;

namespace
{
    // Gives the largest difference of the three colour channels, from 0 to 255: (10, 20, 30)
    // against (12, 50, 30) gives 30. Alpha plays no part, so a caller that cares about it has to
    // compare it apart.
    int colourDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    }

    // Calls paint directly on an image of the editor's size, so child components are not in the
    // picture. The same editor object is painted each time, which lets the tests below see
    // pictures it keeps from one paint to the next.
    juce::Image paintEditor (CurveEditor& editor)
    {
        return editor_testing::paintImage (editor.getWidth(), editor.getHeight(), [&editor] (juce::Graphics& g) { editor.paint (g); });
    }

    juce::Image paintEditor (Rig& r)
    {
        return paintEditor (r.editor);
    }

    std::vector<CurvePoint> flatLine (float value)
    {
        return { { 0.0f, value, 0.0f }, { 1.0f, value, 0.0f } };
    }

    /** Runs of pixels along row y (over the curve area) where the two pictures differ. */
    int runsOfDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> curve, int y)
    {
        // The first and last 10 px of the row are left out, so what is drawn at the ends of the
        // curve adds no runs. A channel must differ by more than 24 levels, which keeps faint
        // blending differences from counting.
        int runs = 0;
        bool inRun = false;

        for (int x = (int) curve.getX() + 10; x < (int) curve.getRight() - 10; ++x)
        {
            const bool differs = colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 24;
            // A run counts once, at its first differing pixel; inRun then holds the count until a
            // pixel that is equal ends the run. One unbroken line gives 1, a dashed one gives a
            // run for each dash.
            runs += differs && ! inRun ? 1 : 0;
            inRun = differs;
        }

        return runs;
    }

    /** True when the pictures are the same over the area, each channel within tolerance. */
    bool sameOver (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
    {
        // Alpha has to match exactly even when a tolerance is given, because colourDistance does
        // not look at it. The first pixel that fails ends the search.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance || a.getPixelAt (x, y).getAlpha() != b.getPixelAt (x, y).getAlpha())
                    return false;

        return true;
    }

    HitEvent hitAt (double beat, float velocity = 1.0f)
    {
        HitEvent hit;
        hit.beat = beat;
        hit.length = 1.0;
        hit.velocity = velocity;
        return hit;
    }

    // Evenly spaced points from x 0 to 1, with even indexes at 0.3 and odd ones at 0.7. The count
    // must be at least 2, since the spacing divides by count - 1.
    std::vector<CurvePoint> zigzag (int count)
    {
        std::vector<CurvePoint> line;

        for (int i = 0; i < count; ++i)
            line.push_back ({ (float) i / (float) (count - 1), i % 2 == 0 ? 0.3f : 0.7f, 0.0f });

        return line;
    }
}

TEST (LaneDrawing, textBuilders)
{
    // The second argument counts halves of the range, from -2 to 2. Half of 7 is 3.5 and is cut
    // towards zero on both sides: +3 and -3, not +4 and -4.
    const juce::StringArray pitchLabels { laneDrawing::pitchLabel (7, -2), laneDrawing::pitchLabel (7, -1), laneDrawing::pitchLabel (7, 0),
                                          laneDrawing::pitchLabel (7, 1), laneDrawing::pitchLabel (7, 2) };
    EXPECT_EQ (pitchLabels, juce::StringArray ({ "-7 st", "-3 st", "0 st", "+3 st", "+7 st" }));
    EXPECT_EQ (laneDrawing::pitchLabel (12, -2), "-12 st");
    EXPECT_EQ (laneDrawing::pitchLabel (12, 1), "+6 st");

    // Beats divide by four into bars: 2 beats are 0.50 bar with two decimals, while 8 beats are a
    // whole 2 and show none.
    EXPECT_EQ (laneDrawing::tapeStopText (2.0), "TAPE STOP 0.50 BAR");
    EXPECT_EQ (laneDrawing::tapeStopText (8.0), "TAPE STOP 2 BAR");

    // The end fill "Tape stop (last bar)" with the tape stop "1/4" (one beat) shows a bar.
    EXPECT_EQ (laneDrawing::tapeStopRegionBeats (1.0, 1), 4.0);
    EXPECT_EQ (laneDrawing::tapeStopText (laneDrawing::tapeStopRegionBeats (1.0, 1)), "TAPE STOP 1 BAR");
    // Without the end fill the region is the tape stop's own single beat. With it the region grows
    // to a bar, but a tape stop of 8 beats is already longer and is not cut back.
    EXPECT_EQ (laneDrawing::tapeStopRegionBeats (1.0, 0), 1.0);
    EXPECT_EQ (laneDrawing::tapeStopRegionBeats (8.0, 1), 8.0);

    // The argument is a sixteenth counted from 0, the text counts from 1. Step 24 is one bar of 16
    // with 8 left over, so bar 2; 8 / 4 = 2 gives beat 3, and the ninth step of the bar.
    EXPECT_EQ (laneDrawing::hoverText (24), "bar 2  -  beat 3  -  step 9 / 16");
    EXPECT_EQ (laneDrawing::hoverText (0), "bar 1  -  beat 1  -  step 1 / 16");

    EXPECT_EQ (laneDrawing::laneTitle (lanes::build, true), "Dry/Wet LINE - ON (scales every lane)");
    EXPECT_EQ (laneDrawing::laneTitle (lanes::build, false), "Dry/Wet LINE - OFF (each lane plays its own line)");
    EXPECT_EQ (laneDrawing::laneTitle (lanes::hp, true), "HP LANE");

    // The rows also fix which hint wins when several could apply. The implicit glitch line is
    // named before the points tool's mouse help, and the rate lanes keep their own hint under the
    // draw and step tools, where HP shows the tool's.
    const struct
    {
        int lane, tool;
        bool implicit, synced;
        const char* hint;
    } hints[] {
        { lanes::glitch, CurveEditor::pointsTool, true, false, "From -> To with the master line - draw to make your own" },
        { lanes::lfoRate, CurveEditor::drawTool, false, true, "draw the rate: it snaps to divisions" },
        { lanes::lfoRate, CurveEditor::pointsTool, false, false, "draw the rate (free Hz, up to 2 kHz)" },
        { lanes::hitRate, CurveEditor::stepTool, false, true, "how fast the rate pattern hits" },
        { lanes::bomber, CurveEditor::lfoTool, false, false, "rides the BOMBER knob over the build" },
        { lanes::hp, CurveEditor::drawTool, false, false, "B: back to points" },
        { lanes::hp, CurveEditor::pointsTool, false, false, "click: point  -  drag: move  -  right / double click: delete  -  handle: bend  -  B: draw" },
    };

    for (const auto& c : hints)
        EXPECT_EQ (laneDrawing::laneHint (c.lane, c.tool, c.implicit, c.synced), c.hint) << "lane " << c.lane << " tool " << c.tool;

    // Guides are numbered in ninths of the lane's height. A synced guide takes the name of its
    // division; free guide 9 is the top of the lane and so reads like the rate at value 1.0.
    EXPECT_EQ (laneDrawing::rateGuideLabel (lanes::lfoRate, 4, true, 126.0), divisionNames()[4]);
    EXPECT_EQ (laneDrawing::rateGuideLabel (lanes::lfoRate, 9, false, 126.0), hitRateText (1.0f, false));
    EXPECT_TRUE (laneDrawing::rateGuideLabel (lanes::hitRate, 0, false, 120.0).endsWith (" hits/s"));
}

TEST (LaneDrawing, gridLinesStandOnlyWhereNoBeatOrBarLineIs)
{
    // The expectations below are worked out from these three cell lengths, so the test stops here
    // if a grid index comes to mean another length.
    const auto bar = laneEditing::gridBeatsOf (0);
    const auto half = laneEditing::gridBeatsOf (1);
    const auto sixteenth = laneEditing::gridBeatsOf (4);
    ASSERT_EQ (bar, 4.0);
    ASSERT_EQ (half, 2.0);
    ASSERT_EQ (sixteenth, 0.25);

    // Every line of a one-bar grid falls on a bar line, so nothing is left to draw at any of these
    // zooms.
    for (const double px : { 2.0, 6.0, 20.0, 40.0 })
        EXPECT_TRUE (laneDrawing::gridLineBeats (bar, 32.0, px).empty()) << px << " px per beat";

    // Below 7 px per beat only bar lines are drawn: the half bars get grid lines.
    for (const double px : { 2.0, 4.5, 6.99 })
    {
        // Half bars fall on 2, 4, 6, 8 and so on; those on 4 and 8 belong to the bar lines, which
        // leaves 2, 6 and 10.
        const auto beats = laneDrawing::gridLineBeats (half, 32.0, px);
        ASSERT_GE (beats.size(), 3u) << px;
        EXPECT_EQ (std::vector<double> (beats.begin(), beats.begin() + 3), (std::vector<double> { 2.0, 6.0, 10.0 })) << px;
    }

    // From 7 px per beat the beat lines are drawn and already cover each half bar. At 1.9 px the
    // half bars would stand 3.8 px apart, which is too dense; at 2.0 px, above, they are 4 px
    // apart and drawn.
    EXPECT_TRUE (laneDrawing::gridLineBeats (half, 32.0, 7.0).empty());
    EXPECT_TRUE (laneDrawing::gridLineBeats (half, 32.0, 1.9).empty());

    // The same least distance of 4 px holds for sixteenths: 15.9 px per beat puts them 3.975 px
    // apart, 16 px exactly 4.
    EXPECT_TRUE (laneDrawing::gridLineBeats (sixteenth, 32.0, 15.9).empty());
    const auto sixteenths = laneDrawing::gridLineBeats (sixteenth, 32.0, 16.0);
    ASSERT_EQ (sixteenths.size(), 96u); // three between each pair of beats

    // Quarters of a beat lie at least 0.25 from a whole beat, so a line closer than 0.1 would be a
    // second line on top of a beat line.
    for (const auto b : sixteenths)
        EXPECT_GT (std::abs (b - std::round (b)), 0.1) << b;
}

// Paints the HP lane at two heights, off and on. Two pictures of the same state differ through the
// height of the line, so their difference along the row of value 0.6 traces the line itself and
// not the grid or the background.
TEST (LaneDrawing, anOffLaneIsDashedWithItsNeutralLineAndTheOffText)
{
    Rig r;
    r.selectLane (lanes::hp);
    const auto curve = r.view().curveBounds();
    const auto lineY = (int) std::round (r.at (0.5f, 0.6f).y);

    const auto paintAt = [&r] (float value, bool on) {
        r.setLine (lanes::hp, flatLine (value));
        r.processor->setLaneOn (lanes::hp, on);
        return paintEditor (r);
    };

    const auto offHigh = paintAt (0.6f, false);
    const auto offLow = paintAt (0.2f, false);
    const auto onHigh = paintAt (0.6f, true);
    const auto onLow = paintAt (0.2f, true);

    // A dash and its gap take 11 px, so the roughly 1126 px that are searched hold about 100 runs.
    // The limit of 50 leaves room for dashes that blur into each other.
    EXPECT_GT (runsOfDifference (offHigh, offLow, curve, lineY), 50) << "dashes of 6 px with gaps of 5 px";
    EXPECT_EQ (runsOfDifference (onHigh, onLow, curve, lineY), 1) << "a lane that is on draws its line whole";

    // The neutral line of HP lies at the bottom, in the dim text colour.
    const auto neutralColour = ui::currentTheme().dimText;
    // The last pixel row inside the curve area, since the bottom edge itself is already outside.
    // The probes stand 3 px right of the centre because beat 16 of 32, a bar line, is drawn at the
    // centre.
    const int bottomRow = (int) curve.getBottom() - 1;
    EXPECT_LT (colourDistance (offHigh.getPixelAt ((int) curve.getCentreX() + 3, bottomRow), neutralColour), 40);
    EXPECT_GT (colourDistance (onHigh.getPixelAt ((int) curve.getCentreX() + 3, bottomRow), neutralColour), 40);

    // The OFF text stands at the top of the curve area, where the lane that is on has nothing.
    const juce::Rectangle<int> textBand { (int) curve.getCentreX() - 150, (int) curve.getY() + 12, 300, 12 };
    // The two pictures with the lane on agree in this band, so neither height of the line reaches
    // it, and the difference between off and on comes from the text.
    EXPECT_FALSE (sameOver (offHigh, onHigh, textBand));
    EXPECT_TRUE (sameOver (onHigh, onLow, textBand));
}

// First checks the red tint of the drop gap on one pixel. Then it compares pictures with and
// without hits and runs after the drop, and last looks at a run that crosses it.
TEST (LaneDrawing, dropGapIsRedAndHidesWhatStartsAtOrAfterIt)
{
    Rig r;

    // The effect draws its hits only while they gate the track.
    if (edition::isEffect)
        r.processor->setParameterById ("pattern", (float) hitTables::lfoPattern);

    // A line at value 0 lies along the bottom of the curve, away from the probe 30 px below the
    // top. Painting action 0 over steps 0 to 127, the sixteenths of eight bars, clears the chop
    // runs.
    r.selectLane (lanes::hp);
    r.setLine (lanes::hp, flatLine (0.0f));
    r.processor->paintChopSteps (0, 127, 0, -1);

    // Half a sixteenth before the end of the build, which lies inside a drop gap of any length
    // used here and between two grid lines.
    const auto probeAt = [&r] {
        const auto v = r.view();
        return juce::Point<int> ((int) v.beatToX (v.lengthBeats - 0.125), (int) v.curveBounds().getY() + 30);
    };

    r.processor->setParameterById ("dropGap", 0.0f);
    r.syncLength();
    const auto probe = probeAt();
    const auto before = paintEditor (r).getPixelAt (probe.x, probe.y);

    r.processor->setParameterById ("dropGap", 5.0f); // four beats
    r.syncLength();
    // Choice 5 has to mean four beats, because the drop position below is worked out from it.
    ASSERT_EQ (r.editor.dropGapBeats, 4.0);
    const auto after = paintEditor (r).getPixelAt (probe.x, probe.y);
    // The expected colour is the untinted pixel under red at 12 percent, not a fixed colour, so
    // the check holds in any theme. Two levels are allowed for rounding in the blend.
    EXPECT_LE (colourDistance (after, before.overlaidWith (juce::Colours::red.withAlpha (0.12f))), 2);

    // Hits and chop runs from the drop on never play, so they are not drawn.
    const double drop = r.editor.lengthBeats - r.editor.dropGapBeats;
    // 32 beats less the gap of 4 put the drop at beat 28, which is step 112. One hit and the run
    // start exactly there, to show that the drop itself already counts as too late.
    const int dropStep = (int) (drop * 4.0);
    r.processor->setCustomHits ({ hitAt (2.0), hitAt (drop), hitAt (drop + 2.0) });
    r.processor->paintChopSteps (dropStep, dropStep + 6, 2, chopRowIds::repeat);
    r.syncLength();
    const auto withLate = paintEditor (r);

    r.processor->setCustomHits ({ hitAt (2.0) });
    r.processor->paintChopSteps (0, 127, 0, -1);
    r.syncLength();
    const auto withoutLate = paintEditor (r);

    const auto v = r.view();
    // From the drop to the right edge, and from the top of the chop rows down through the hits
    // row, so late runs and late hits are both looked for.
    const auto dropX = (int) v.beatToX (drop);
    const auto lateArea = juce::Rectangle<int>::leftTopRightBottom (dropX, (int) v.chopRowsBounds().getY(), (int) v.curveBounds().getRight(),
                                                                    (int) v.hitsRowBounds().getBottom());
    EXPECT_TRUE (sameOver (withLate, withoutLate, lateArea));

    // Guards against a picture that hides every hit. Both pictures hold the hit at beat 2, so the
    // bare row is read one beat later, at the same distance from a beat line.
    const auto earlyHit = juce::Point<int> ((int) v.beatToX (2.0) + 1, (int) v.hitsRowBounds().getBottom() - 4);
    EXPECT_NE (withLate.getPixelAt (earlyHit.x, earlyHit.y), withoutLate.getPixelAt ((int) v.beatToX (3.0) + 1, earlyHit.y))
        << "the hit before the drop is drawn";

    // A run that starts before the drop is drawn whole, past the drop too.
    r.processor->paintChopSteps (dropStep - 4, dropStep + 6, 2, chopRowIds::repeat);
    const auto withEarlyRun = paintEditor (r);
    // Step 115 belongs to the run from 108 to 118 but lies past the drop at 112, so a run clipped
    // at the drop would fail here.
    const auto insideRun = juce::Point<int> ((int) (v.chopRowBounds (0).getX() + (dropStep + 3) * v.stepPixels()), (int) v.chopRowBounds (0).getCentreY());
    EXPECT_NE (withEarlyRun.getPixelAt (insideRun.x, insideRun.y), withoutLate.getPixelAt (insideRun.x, insideRun.y));
}

TEST (LaneDrawing, anOffChopRowDrawsItsRunsDimWhateverTheChopAmount)
{
    Rig r;
    r.processor->paintChopSteps (0, 127, 0, -1);
    // The parameter stays at 1 for both pictures, so the dimming can be put down to the row's own
    // switch.
    r.processor->setParameterById ("glitch", 1.0f);
    const auto v = r.view();
    const auto row = v.chopRowBounds (chopRowIds::repeat);
    // A step is about 9 px wide, so 3 px in is inside step 0 and clear of the run's left edge.
    const juce::Point<int> probe { (int) row.getX() + 3, (int) row.getCentreY() };

    const auto empty = paintEditor (r).getPixelAt (probe.x, probe.y);
    r.processor->paintChopSteps (0, 7, 2, chopRowIds::repeat);
    const auto colour = ui::chopActionColour (2);

    r.processor->setParameterById ("chopRow0", 1.0f);
    const auto on = paintEditor (r).getPixelAt (probe.x, probe.y);
    r.processor->setParameterById ("chopRow0", 0.0f);
    const auto off = paintEditor (r).getPixelAt (probe.x, probe.y);

    // Both colours are the run's colour blended over the same empty pixel: 90 percent when the row
    // is on, 22 percent when it is off.
    EXPECT_LE (colourDistance (on, empty.overlaidWith (colour.withAlpha (0.9f))), 3);
    EXPECT_LE (colourDistance (off, empty.overlaidWith (colour.withAlpha (0.22f))), 3);
}

TEST (LaneDrawing, longLinesLoseTheirHandlesAndShrinkTheirPoints)
{
    // Wide enough that every segment of 96 points is long enough for a handle.
    Rig r (4096, 320);
    r.selectLane (lanes::hp);
    const auto& theme = ui::currentTheme();
    const auto colour = ui::laneColour (lanes::hp);
    const auto curve = r.view().curveBounds();

    // 96 is the last count with handles and full-sized points, 97 the first without, so the two
    // passes stand on either side of the limit.
    for (const int count : { 96, 97 })
    {
        const auto line = zigzag (count);
        r.setLine (lanes::hp, line);
        // The probes are taken from the zigzag itself, so the processor must have kept every point
        // of it.
        ASSERT_EQ ((int) r.pointsOf (lanes::hp).size(), count);
        const auto image = paintEditor (r);

        // The handle of the segment from point 10 at 0.3 up to point 11 at 0.7. Its middle is
        // filled with the panel colour, so a pixel of exactly that colour means that a handle
        // hides the line.
        const auto handle = PointLineEditor::bendHandlePosition (curve, line, 10).toInt();
        const auto peak = r.at (line[11].x, line[11].y); // a top point: the line falls away on both sides
        int aboveRing = 255;                             // how near the lane colour the row 4.5 px above the point comes

        // The edge of a point is smoothed and its centre seldom falls on a whole pixel, so the
        // closest of three rows counts. A radius of 4.5 px reaches them, a radius of 2.5 px does
        // not.
        for (const float dy : { 4.0f, 4.5f, 5.0f })
            aboveRing = std::min (aboveRing, colourDistance (image.getPixelAt ((int) peak.x, (int) (peak.y - dy)), colour));

        if (count == 96)
        {
            EXPECT_EQ (image.getPixelAt (handle.x, handle.y), theme.panel) << "the handle covers the line";
            EXPECT_LT (aboveRing, 60) << "radius 4.5";
        }
        else
        {
            EXPECT_NE (image.getPixelAt (handle.x, handle.y), theme.panel) << "no handles above 96 points";
            EXPECT_GT (aboveRing, 60) << "radius 2.5";
        }
    }
}

TEST (LaneDrawing, midiOnlyHidesTheHitsAndThePatternEditedMark)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect has no MIDI Only: EffectEditorTests";

    Rig r;
    const auto v = r.view();
    const auto hitsRow = v.hitsRowBounds().toNearestInt();
    const auto curve = v.curveBounds();
    const auto markArea = juce::Rectangle<int> ((int) curve.getRight() - 120, (int) curve.getBottom() - 16, 116, 14);

    // Sets both conditions on every call, so no picture depends on the one painted before it.
    const auto paintWith = [&r] (bool midiOnly, bool custom) {
        r.processor->setParameterById ("midiOnly", midiOnly ? 1.0f : 0.0f);

        if (custom)
            r.processor->setCustomHits ({ hitAt (1.0), hitAt (5.0, 0.5f) });
        else
            r.processor->clearCustomHits();

        r.syncLength();
        return paintEditor (r);
    };

    // Shows first that edited and generated hits look different in both areas. Without this, the
    // equal pictures under MIDI Only could just mean that nothing is ever drawn there.
    const auto playing = paintWith (false, true);
    const auto generated = paintWith (false, false);
    EXPECT_FALSE (sameOver (playing, generated, markArea)) << "PATTERN EDITED shows";
    EXPECT_FALSE (sameOver (playing, generated, hitsRow));

    const auto midiCustom = paintWith (true, true);
    const auto midiGenerated = paintWith (true, false);
    EXPECT_TRUE (sameOver (midiCustom, midiGenerated, markArea));
    EXPECT_TRUE (sameOver (midiCustom, midiGenerated, hitsRow));
}

// Changes what the editor shows between paints of one and the same editor. Each new picture must
// match a reference that cannot have come from an outdated kept picture.
TEST (LaneDrawing, keptPicturesFollowWhatTheyShow)
{
    Rig r;
    r.selectLane (lanes::hp);
    r.setLine (lanes::hp, flatLine (0.2f));
    const auto low = paintEditor (r);
    r.setLine (lanes::hp, flatLine (0.7f));
    const auto high = paintEditor (r);
    // Going back to 0.2 after a paint at 0.7 must give the first picture again, to the exact
    // level; a picture kept from 0.7 would show here.
    r.setLine (lanes::hp, flatLine (0.2f));
    EXPECT_TRUE (sameOver (paintEditor (r), low, r.editor.getLocalBounds()));
    EXPECT_FALSE (sameOver (high, low, r.editor.getLocalBounds()));

    // A picture mended strip by strip after edits is the picture drawn from scratch.
    setUpHeaviestLanes (*r.processor);
    r.syncLength();
    // The result is not needed: this paint fills the kept picture, so that the edits below have
    // something to mend instead of a first drawing from scratch.
    paintEditor (r);

    // Near the start, in the middle and near the end of the 1024 values, so strips far apart go
    // out of date together.
    for (const int index : { 3, 500, 1020 })
        r.processor->setLaneValue (lanes::lfoRate, index, 0.9f);

    // The reference: a fresh editor that draws the picture in one piece.
    const auto inOnePiece = [&r] {
        // 65536 px is wider than the editor, so the whole picture is a single strip. The width is
        // shared by all editors and goes back when the lambda ends, so the kept editor still
        // paints in normal strips whichever argument is evaluated first.
        const juce::ScopedValueSetter<int> wholeStrips (laneDrawing::StripedPicture::stripWidth, 1 << 16);
        CurveEditor fresh { *r.processor };
        fresh.setSize (r.editor.getWidth(), r.editor.getHeight());
        fresh.setBuildLength (r.editor.ratePattern, (int) (r.editor.lengthBeats / 4.0), r.editor.dropGapBeats);
        return editor_testing::paintImage (fresh.getWidth(), fresh.getHeight(), [&fresh] (juce::Graphics& g) { fresh.paint (g); });
    };

    // The rasteriser rounds the coverage of a pixel by a level or two differently under
    // another clip; a strip drawn without what reaches into it is off by far more.
    constexpr int rounding = 6;
    EXPECT_TRUE (sameOver (paintEditor (r), inOnePiece(), r.editor.getLocalBounds(), rounding));

    r.processor->setLaneOn (lanes::lfoDepth, false);
    r.selectLane (lanes::lfoDepth); // an off lane: its dashes move along the whole line
    paintEditor (r);
    // One value moves the dashes far from index 300 as well, so mending just the strips around the
    // edit would leave old dashes elsewhere.
    r.processor->setLaneValue (lanes::lfoDepth, 300, 0.1f);
    EXPECT_TRUE (sameOver (paintEditor (r), inOnePiece(), r.editor.getLocalBounds(), rounding));

    r.selectLane (lanes::hp);

    // The SHAPES panel follows the lane's shape and colour.
    r.editor.shapesPanelOpen = true;
    const auto panel = r.view().shapesPanelBounds().toNearestInt();
    r.processor->laneShapeId[lanes::hp] = 1;
    const auto first = paintEditor (r);
    r.processor->laneShapeId[lanes::hp] = 2;
    EXPECT_FALSE (sameOver (paintEditor (r), first, panel));
    // Both lanes now have shape 1, the shape of the first picture, so the difference that is left
    // comes from the lane and not from its shape.
    r.processor->laneShapeId[lanes::hp] = 1;
    r.selectLane (lanes::lp);
    r.processor->laneShapeId[lanes::lp] = 1;
    EXPECT_FALSE (sameOver (paintEditor (r), first, panel));
}

TEST (LaneDrawing, theKeptBackdropFollowsWhatItShows)
{
    Rig r;
    setUpHeaviestLanes (*r.processor);
    r.syncLength();
    r.editor.ratePattern = hitTables::lfoPattern; // the effect's row shows the hits of this pattern only
    r.editor.hits = { hitAt (1.0), hitAt (6.5, 0.4) };

    // The editor that has kept its backdrop, against a fresh one that draws it from scratch.
    const auto fresh = [&r] {
        CurveEditor editor { *r.processor };
        editor.setSize (r.editor.getWidth(), r.editor.getHeight());
        editor.setBuildLength (r.editor.ratePattern, (int) (r.editor.lengthBeats / 4.0), r.editor.dropGapBeats);
        // The hits and the hovered step are set on the editor itself and not through the
        // processor, so the fresh editor has to be given them by hand.
        editor.hits = r.editor.hits;
        editor.hoveredStep = r.editor.hoveredStep;
        return paintEditor (editor);
    };

    // The edits add up: none is taken back before the next, so each row is checked on top of all
    // rows above it.
    const struct
    {
        const char* what;
        std::function<void()> edit;
    } edits[] {
        { "a chop row switched off", [&r] { r.processor->setParameterById ("chopRow1", 0.0f); } },
        { "a run painted", [&r] { r.processor->paintChopSteps (300, 320, 2, 0); } },
        { "the tape stop", [&r] { r.processor->setParameterById ("tapeStop", 0.0f); } },
        { "a hovered step", [&r] { r.editor.hoveredStep = 21; } },
        { "other hits", [&r] { r.editor.hits = { hitAt (2.0, 0.2), hitAt (3.0) }; } },
        { "a longer drop gap", [&r] { r.editor.setBuildLength (r.editor.ratePattern, (int) (r.editor.lengthBeats / 4.0), 4.0); } },
        { "another theme", [] { ui::setTheme (2); } },
    };

    constexpr int rounding = 6;

    for (const auto& e : edits)
    {
        // This paint brings the kept backdrop up to date just before the edit. Afterwards the
        // picture must have changed, which proves that the edit is visible, and must equal the
        // fresh one, which proves that nothing old was left.
        const auto before = paintEditor (r);
        e.edit();
        const auto after = paintEditor (r);
        EXPECT_FALSE (sameOver (after, before, r.editor.getLocalBounds())) << e.what << " shows";
        EXPECT_TRUE (sameOver (after, fresh(), r.editor.getLocalBounds(), rounding)) << e.what;
    }

    // The theme is global, so it must go back to 0 or the tests that run later would paint in
    // theme 2.
    ui::setTheme (0);
}

TEST (LaneDrawing, theModBandFollowsTheModLfoDepthUnderItsLanes)
{
    Rig r;
    setUpHeaviestLanes (*r.processor);
    r.syncLength();
    r.editor.refreshCurveEditor();
    // Kept to show at the end that drawing the band and changing its depth leave the lane's values
    // and the master line alone.
    const auto before = r.laneValues (lanes::lfoRate);
    const auto masterOn = r.processor->isMasterLineOn();

    // The band's green, which no lane colour near it shares.
    const auto greenPixels = [&r] {
        const auto image = paintEditor (r);
        const auto curve = r.view().curveBounds().toNearestInt();
        int count = 0;

        for (int y = curve.getY(); y < curve.getBottom(); y += 2)
            for (int x = curve.getX(); x < curve.getRight(); x += 2)
            {
                const auto c = image.getPixelAt (x, y);
                // Green has to lead red by more than 40 and blue by more than 20, which leaves out
                // greys and other colours with a high green channel.
                count += c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 20 ? 1 : 0;
            }

        return count;
    };

    const int withBand = greenPixels();
    r.processor->setParameterById ("lfoDepth", 0.0f);
    const int withoutBand = greenPixels();
    // Every second pixel both ways gives about 55,000 samples of the curve area, so 2000 is under
    // 4 percent of them. Less than a twentieth of the band's count is allowed without it, for
    // stray pixels.
    EXPECT_GT (withBand, 2000);
    EXPECT_LT (withoutBand, withBand / 20);

    // The depth goes up again before the lane changes, so a missing band on HP cannot come from
    // the zero depth set above.
    r.processor->setParameterById ("lfoDepth", 0.8f);
    r.selectLane (lanes::hp);
    EXPECT_LT (greenPixels(), withBand / 20) << "only LFO Depth and LFO Rate show the band";

    EXPECT_EQ (r.laneValues (lanes::lfoRate), before);
    EXPECT_EQ (r.processor->isMasterLineOn(), masterOn);
}
