/*
 * Drives a HitGrid with simulated mouse gestures, then paints it into an image and samples pixels.
 * The processor owns the hits: setHits fills it, a gesture goes in through the grid, and hits
 * reads the result back from the processor, so a test sees what was stored and not what the grid
 * remembers. No fixture is shared between tests or between gesture cases. The positions rest on
 * one 800 x 300 layout, so a change to the grid's margins, row height or bar width has to be
 * carried into rowHeight, barWidth, at and the pixel numbers in the tests together.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Look.h"
#include "editor/pages/HitGrid.h"
#include "support/TestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace editor_testing;

namespace
{
    using Hits = std::vector<std::pair<double, double>>; // beat and drawn gate (0: automatic)

    // Button and key are flags of one set, so an Alt click has to name the left button as well.
    const juce::ModifierKeys leftWithAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

    // An 800 x 300 grid: rows 34.5 px high from y 20, a bar 744 px wide from x 50.
    constexpr float rowHeight = 34.5f;
    // A beat is 186 px and a quarter-beat step 46.5 px, so the bar ends at x 794. Eight rows of
    // 34.5 px end at y 296.
    constexpr float barWidth = 744.0f;

    /** A point of page 0 a little right of a beat, halfway down its row (or at another
        fraction of the row's height). */
    juce::Point<float> at (double beat, float rowFraction = 0.5f)
    {
        // The bar picks the row and the rest of the beat the place in it: beat 20.5 is bar index
        // 5, half a beat in.
        const auto bar = (int) std::floor (beat / 4.0);
        // The half pixel past x 50 keeps a point on a step's own side of the line: beat 2.0 gives
        // x 422.5 while its cell starts at 422, so flooring it cannot fall back to 1.75.
        return { 50.5f + (float) ((beat - bar * 4.0) / 4.0) * barWidth, 20.0f + ((float) bar + rowFraction) * rowHeight };
    }

    /** A grid on a fresh processor that starts without hits, and the mouse as a user moves it. */
    struct GridFixture : MouseGesture
    {
        // The defaults are an 8-bar build, which fills the eight rows, without a drop gap. The
        // base is constructed before the grid member, so it can be handed the reference but must
        // not use the grid until the members exist.
        explicit GridFixture (int lengthIndex = 3, int dropGapIndex = 0, int width = 800, int height = 300)
            : MouseGesture (grid)
        {
            processor->setParameterById ("length", (float) lengthIndex);
            processor->setParameterById ("dropGap", (float) dropGapIndex);
            processor->setCustomHits ({});
            grid.setSize (width, height);
            grid.onEmptyRightClick = [this] { ++menuRequests; };
        }

        void setHits (const Hits& hits)
        {
            std::vector<HitEvent> list;

            for (const auto& [beat, gate] : hits)
            {
                HitEvent hit;
                hit.beat = beat;
                hit.gate = gate;
                list.push_back (hit);
            }

            processor->setCustomHits (list);
        }

        Hits hits() const
        {
            Hits result;

            for (const auto& hit : processor->currentHits())
                result.push_back ({ hit.beat, hit.gate });

            return result;
        }

        // Declared before the grid because the grid's initialiser dereferences it, and because
        // members are destroyed in reverse order, so the grid goes first.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        HitGrid grid { *processor };
        int menuRequests = 0;
    };

    void expectHits (const Hits& actual, const Hits& expected, const char* name)
    {
        // ASSERT_EQ leaves this helper on a size mismatch, so the loop never indexes past the end
        // of actual. The calling test carries on. Hits are compared by index, so expected lists
        // have to be in the order currentHits gives.
        ASSERT_EQ (actual.size(), expected.size()) << name;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (actual[i].first, expected[i].first, 1.0e-9) << name << ", hit " << i;
            EXPECT_NEAR (actual[i].second, expected[i].second, 1.0e-9) << name << ", hit " << i;
        }
    }
}

TEST (HitGrid, gestures)
{
    const struct
    {
        const char* name;
        // Index 1 is 2 bars and 3 is 8 bars. With index 1, at (20.5) lies in the sixth row, half a
        // beat in, and the click is taken to the last bar at the same place: 4 + 0.5 = 4.5.
        int lengthIndex;
        Hits before;
        std::function<void (GridFixture&)> gesture;
        Hits after;
        int menuRequests;
    } cases[] = {
        { "a click adds one hit at the floored grid beat", 3, {}, [] (GridFixture& f) { f.click (at (1.3)); }, { { 1.25, 0.0 } }, 0 },
        { "a click on a step a hit lies near adds nothing", 3, { { 1.3, 0.0 } }, [] (GridFixture& f) { f.click (at (1.26)); }, { { 1.3, 0.0 } }, 0 },
        { "a click inside a drawn length adds nothing", 3, { { 1.0, 1.0 } }, [] (GridFixture& f) { f.click (at (1.6)); }, { { 1.0, 1.0 } }, 0 },
        { "a drag paints every step from the press to the mouse, and dragging back keeps them", 3, {}, [] (GridFixture& f) {
             // From 0.1 to 1.1 the mouse jumps over three cells in one event, yet 0.25, 0.5 and
             // 0.75 are painted too. Going back to 0.3 must not take 0.5 to 1.0 away.
             f.press (at (0.1));
             f.drag (at (1.1));
             f.drag (at (0.3));
             f.release (at (0.3)); }, { { 0.0, 0.0 }, { 0.25, 0.0 }, { 0.5, 0.0 }, { 0.75, 0.0 }, { 1.0, 0.0 } }, 0 },
        { "a right click on a hit removes it and asks for no menu", 3, { { 1.0, 0.0 }, { 2.0, 0.0 } }, [] (GridFixture& f) { f.click (at (1.01), rightButton); }, { { 2.0, 0.0 } }, 0 },
        { "an Alt click on a hit removes it too", 3, { { 1.0, 0.0 }, { 2.0, 0.0 } }, [] (GridFixture& f) { f.click (at (2.0), leftWithAlt); }, { { 1.0, 0.0 } }, 0 },
        { "a right click on empty space, moved 4 px, asks for the menu once", 3, { { 1.0, 0.0 } }, [] (GridFixture& f) {
             // Exactly 4 px is still a click; only a longer way turns the press into an erasing
             // drag.
             f.press (at (3.0), rightButton);
             f.drag (at (3.0) + juce::Point<float> (4.0f, 0.0f));
             f.release (at (3.0) + juce::Point<float> (4.0f, 0.0f)); }, { { 1.0, 0.0 } }, 1 },
        { "a right click in the 2 px margin asks for nothing", 3, { { 1.0, 0.0 } }, [] (GridFixture& f) { f.click ({ 49.0f, 30.0f }, rightButton); }, { { 1.0, 0.0 } }, 0 },
        { "a right drag from empty space erases the grid-wide range past 4 px", 3, { { 0.5, 0.0 }, { 1.0, 0.0 }, { 1.25, 0.0 }, { 1.5, 0.0 } }, [] (GridFixture& f) {
             // 0.9 to 1.3 is about 74 px, well past 4. The range widens to whole steps, 0.75 to
             // 1.5, and its end is exclusive: 1.0 and 1.25 go, the hit at 1.5 stays.
             f.press (at (0.9), rightButton);
             f.drag (at (1.3));
             f.release (at (1.3)); }, { { 0.5, 0.0 }, { 1.5, 0.0 } }, 0 },
        { "a right drag from a hit removes it at the press and erases from the first move", 3, { { 1.0, 0.0 }, { 2.0, 0.0 }, { 2.25, 0.0 } }, [] (GridFixture& f) {
             f.press (at (2.0), rightButton);
             // Checked before any movement: the press alone has removed the hit at 2.0. The drag
             // then takes 2.25 without having to pass the 4 px first.
             EXPECT_EQ (f.hits().size(), 2u);
             f.drag (at (2.3));
             f.release (at (2.3)); }, { { 1.0, 0.0 } }, 0 },
        { "a length drag below one step leaves one step", 3, { { 1.0, 0.0 } }, [] (GridFixture& f) {
             // An automatic hit is grabbed at the end of its one-step cell, x 282.5 here. The
             // press at 282 is half a pixel inside it; the drag to 1.05 would leave 0.05 beat and
             // is held at 0.25.
             f.press (at (1.25) - juce::Point<float> (1.0f, 0.0f));
             f.drag (at (1.05));
             f.release (at (1.05)); }, { { 1.0, 0.25 } }, 0 },
        { "a length drag hides the hits it covers and gives them back when it shortens", 3, { { 1.0, 0.0 }, { 1.5, 0.0 }, { 2.0, 0.0 } }, [] (GridFixture& f) {
             // This press is half a pixel right of the same edge, so the edge is grabbed from both
             // sides.
             f.press (at (1.25));
             f.drag (at (2.3));
             // With the end past 2.0 the hits at 1.5 and 2.0 are gone from the processor while the
             // button is still down. They return because the drag goes back to 1.6, which gives an
             // end of 1.5; a hit that starts exactly on the end is not covered.
             EXPECT_EQ (f.hits().size(), 1u);
             f.drag (at (1.6));
             f.release (at (1.6)); }, { { 1.0, 0.5 }, { 1.5, 0.0 }, { 2.0, 0.0 } }, 0 },
        { "in a 2-bar build a click below row 2 acts on bar 2", 1, {}, [] (GridFixture& f) { f.click (at (20.5)); }, { { 4.5, 0.0 } }, 0 },
        { "a drag after a press outside the grid paints nothing", 3, {}, [] (GridFixture& f) {
             // x 20 is in the label column left of the bar, so no gesture starts and the later
             // drag over real cells has nothing to continue.
             f.press ({ 20.0f, 40.0f });
             f.drag (at (2.0));
             f.release (at (2.0)); }, {}, 0 },
    };

    for (const auto& c : cases)
    {
        GridFixture f (c.lengthIndex);
        f.setHits (c.before);
        c.gesture (f);
        expectHits (f.hits(), c.after, c.name);
        EXPECT_EQ (f.menuRequests, c.menuRequests) << c.name;
    }
}

TEST (HitGrid, anEndOnABarLineIsGrabbedAndShownOnlyInTheRowBefore)
{
    GridFixture f;
    f.setHits ({ { 3.0, 1.0 } }); // ends on the line between bars 1 and 2

    // Both points are within 2 px of beat 4: the first at the right end of row 1 (x 794), the
    // second at the left end of row 2 (x 50). Only the first may find the edge.
    const juce::Point<float> endOfRow1 { 792.0f, 30.0f }, startOfRow2 { 51.0f, 60.0f };
    EXPECT_EQ (f.grid.hitEdgeAt (endOfRow1), 0);
    EXPECT_EQ (f.grid.hitEdgeAt (startOfRow2), -1);

    f.grid.mouseMove (mouseEvent (f.grid, endOfRow1, {}));
    EXPECT_EQ (f.grid.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    f.grid.mouseMove (mouseEvent (f.grid, startOfRow2, {}));
    EXPECT_EQ (f.grid.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    f.press (endOfRow1);
    // The drag is followed by beat and not by x: beat 5 is in the next row and far to the left,
    // yet the gate grows from 1 to 5 - 3 = 2.
    f.drag (at (5.0));
    f.release (at (5.0));
    expectHits (f.hits(), { { 3.0, 2.0 } }, "the end dragged into bar 2");
}

//==============================================================================
namespace
{
    juce::Image paintGrid (GridFixture& f)
    {
        return paintImage (f.grid.getWidth(), f.grid.getHeight(), [&f] (juce::Graphics& g) { f.grid.paint (g); });
    }

    float brightness (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt ((int) x, (int) y).getPerceivedBrightness();
    }

    int alphaAt (const juce::Image& image, float x, float y)
    {
        // A coordinate outside the image reads as transparent, so a wrong position would look like
        // "nothing drawn" here.
        return image.getPixelAt ((int) x, (int) y).getAlpha();
    }

    bool anyPixelIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    }
}

TEST (HitGrid, paintsTheRowsOfTheBuildAndEmptyStripsBelow)
{
    GridFixture f (1); // 2 bars
    const auto image = paintGrid (f);

    for (int row = 0; row < 8; ++row)
    {
        const auto y = 20.0f + ((float) row + 0.5f) * rowHeight;
        // The label's place is x 6 to 46, which ends before the cells begin at x 50, so a cell
        // cannot be mistaken for a label.
        const juce::Rectangle<int> labelArea { 6, (int) y - 8, 40, 16 };

        EXPECT_EQ (anyPixelIn (image, labelArea), row < 2) << "label of row " << row;
        // x 60 is inside the first cell. Rows past the build are still drawn, only fainter: about
        // a quarter of full alpha instead of three quarters.
        EXPECT_NEAR (alphaAt (image, 60.0f, y), row < 2 ? 191 : 64, 2) << "row " << row;
    }
}

TEST (HitGrid, tintsTheDropGapAndLeavesItsHitsOut)
{
    // The gap takes the last 2 beats of the 4, so the hit at 3.0 lies in it and the one at 1.0
    // does not.
    GridFixture f (0, 4); // 1 bar, a drop gap of 2 beats
    f.setHits ({ { 1.0, 0.0 }, { 3.0, 0.0 } });
    const auto image = paintGrid (f);
    const auto accent = ui::currentTheme().accent;
    const auto nearBottom = 20.0f + rowHeight - 6.0f;

    // A hit covers nearly all of its cell.
    const auto hit = image.getPixelAt ((int) at (1.1).x, (int) nearBottom);
    EXPECT_NEAR (hit.getRed(), accent.getRed(), 30);
    EXPECT_NEAR (hit.getGreen(), accent.getGreen(), 30);
    EXPECT_NEAR (hit.getBlue(), accent.getBlue(), 30);

    const auto gapCellWithHit = image.getPixelAt ((int) at (3.1).x, (int) nearBottom);
    // A faint red wash and nothing more: a drawn hit would bring the accent colour and a much
    // higher alpha.
    EXPECT_EQ (gapCellWithHit.getAlpha(), 31);
    EXPECT_GT (gapCellWithHit.getRed(), 200);
    EXPECT_LT (gapCellWithHit.getGreen(), 30);

    const auto cellBeforeTheGap = image.getPixelAt ((int) at (1.8).x, (int) nearBottom); // in the second beat's shade
    EXPECT_EQ (cellBeforeTheGap.getAlpha(), 128);
}

TEST (HitGrid, drawsAHitAcrossABarLineInBothRowsWithItsGripInTheLast)
{
    GridFixture f (1);
    f.setHits ({ { 3.5, 1.0 } }); // from bar 1 beat 4.5 to bar 2 beat 1.5
    const auto image = paintGrid (f);
    // Both samples are 6 px above the bottom of their row: y 48.5 and 83.
    const auto row1 = 20.0f + rowHeight - 6.0f, row2 = row1 + rowHeight;

    // Row 1 is drawn up to the bar's end without a grip; row 2 from its start, with one.
    const auto row1End = 50.0f + barWidth - 2.5f, row2End = 50.0f + barWidth / 8.0f - 2.5f;
    // Equal brightness at the end and 20 px before it means that no grip is drawn.
    EXPECT_NEAR (brightness (image, row1End, row1), brightness (image, row1End - 20.0f, row1), 0.02f);
    // The half beat in row 2 is 93 px, so it ends at x 143. The grip shows as a darker strip at
    // that end.
    EXPECT_GT (brightness (image, row2End - 20.0f, row2), brightness (image, row2End, row2) + 0.1f);
    // More than the 191 of a bare first cell, so the hit is filled from the start of the row.
    EXPECT_GT (alphaAt (image, 55.0f, row2), 200);
}

TEST (HitGrid, drawsPaintGridLinesInsideTheBarOnly)
{
    const float y = 20.0f + rowHeight * 0.5f;
    const float beatLines[] = { 236.0f, 422.0f, 608.0f }; // between cells, 1, 2 and 3 beats in
    // Half a beat in, at 50 + 93: a gap like those at the beat lines, so comparing with it leaves
    // only what the paint grid adds.
    const float gapWithoutLine = 143.0f;                  // between the second and third cells

    GridFixture f;
    // This is the grid's own step in beats, not the paintGrid helper above.
    f.grid.paintGrid = 1.0;
    auto image = paintGrid (f);

    for (auto x : beatLines)
        EXPECT_GT (alphaAt (image, x, y), alphaAt (image, gapWithoutLine, y) + 20) << x;

    // A step of 4 beats is the whole bar, so no line falls inside it.
    f.grid.paintGrid = 4.0;
    image = paintGrid (f);

    for (auto x : beatLines)
        EXPECT_NEAR (alphaAt (image, x, y), alphaAt (image, gapWithoutLine, y), 2) << x;
}

TEST (HitGrid, drawsThePlayLineWhileTheBuildRuns)
{
    GridFixture f;
    const auto x = at (6.1).x, y = at (6.1).y;

    // 70.1 is two rounds of 32 beats plus 6.1, which puts the line in row 2.
    f.processor->buildPosition.store (64.0 + 6.1); // wraps into the 8-bar build
    // The position is already set, so the running flag alone accounts for the bright pixel in the
    // second picture.
    EXPECT_LT (brightness (paintGrid (f), x, y), 0.5f);

    f.processor->buildRunning.store (true);
    EXPECT_GT (brightness (paintGrid (f), x, y), 0.8f);
}

TEST (HitGrid, aGridTooSmallForItsRowsDrawsAndEditsNothing)
{
    // Rows would start at x 50 and y 20, both outside a 40 x 20 component.
    GridFixture f (3, 0, 40, 20);
    f.setHits ({ { 1.0, 0.0 } });

    for (const auto& mods : { leftButton, rightButton })
    {
        f.press ({ 20.0f, 10.0f }, mods);
        f.drag ({ 30.0f, 12.0f });
        f.release ({ 30.0f, 12.0f });
    }

    f.grid.mouseMove (mouseEvent (f.grid, { 20.0f, 10.0f }, {}));
    expectHits (f.hits(), { { 1.0, 0.0 } }, "after presses on a 40 x 20 grid");
    EXPECT_EQ (f.menuRequests, 0);
    EXPECT_FALSE (anyPixelIn (paintGrid (f), { 0, 0, 40, 20 }));
}
