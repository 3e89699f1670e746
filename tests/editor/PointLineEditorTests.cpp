/*
 * Drives a PointLineEditor with made-up mouse events over a fixed plot area and checks the line it
 * stores, what its hit tests answer and what it paints. Owner stands between test and editor:
 * gestures go in through press, drag and release, the editor gets the line from getPoints and
 * hands it back through setPoints, and the gesture checks read the owner's copy. A press has to
 * come before a drag or release, because it sets the press position that both pass on. The
 * geometry tests bypass that copy and write editor.points directly.
 */
#include "editor/EditorTestSupport.h"

#include "editor/pages/PointLineEditor.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
    // The plot area: value 0 at y 120, 1 at y 20; x 0 at 10, 1 at 210.
    const juce::Rectangle<float> area { 10.0f, 20.0f, 200.0f, 100.0f };

    // Maps line coordinates to pixels by hand, independently of the editor, so it has to change
    // together with area. For example (0.5, 0.8) gives (110, 40). Inputs outside 0 to 1 give
    // positions outside the plot.
    juce::Point<float> screen (float x, float y)
    {
        return { 10.0f + 200.0f * x, 120.0f - 100.0f * y };
    }

    /** An owner: keeps the line, counts the stores, forwards the mouse as owners do. */
    struct Owner
    {
        explicit Owner (std::vector<CurvePoint> initial)
            : line (std::move (initial))
        {
            // Both hooks capture this, so an Owner has to stay where it was built.
            editor.getPoints = [this] { return line; };
            editor.setPoints = [this] (const std::vector<CurvePoint>& points) {
                line = points;
                ++stores;
            };
        }

        bool press (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
        {
            downAt = at;
            return editor.mouseDown (mouseEvent (plot, at, mods), area);
        }

        void drag (juce::Point<float> to, juce::ModifierKeys mods = leftButton)
        {
            editor.mouseDrag (mouseEvent (plot, to, mods, downAt), area);
        }

        void release (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
        {
            editor.mouseUp (mouseEvent (plot, at, mods, downAt), area);
        }

        void click (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
        {
            press (at, mods);
            release (at, mods);
        }

        juce::Component plot;
        PointLineEditor editor;
        std::vector<CurvePoint> line;
        juce::Point<float> downAt;
        // Tells a gesture that stored nothing from one that stored an unchanged line, which
        // comparing points could not.
        int stores = 0;
    };

    // The straight segments have their middles at (0.25, 0.5) and (0.75, 0.6), where the bend
    // handles sit. Presses meant for empty space have to keep clear of these as well as of the
    // points.
    const std::vector<CurvePoint> threePoints { { 0.0f, 0.2f, 0.0f }, { 0.5f, 0.8f, 0.0f }, { 1.0f, 0.4f, 0.0f } };

    // Needs a count of at least 2, since the x step divides by count - 1. The values alternate, so
    // no segment is flat.
    std::vector<CurvePoint> evenLine (int count)
    {
        std::vector<CurvePoint> line;

        for (int i = 0; i < count; ++i)
            line.push_back ({ (float) i / (float) (count - 1), i % 2 == 0 ? 0.1f : 0.9f, 0.0f });

        return line;
    }
}

TEST (PointLineEditor, gestures)
{
    const struct
    {
        const char* name;
        std::vector<CurvePoint> line;
        std::function<void (Owner&)> gesture;
        std::function<void (const Owner&)> check;
    } cases[] = {
        { "a click on empty space adds a point snapped to the grid", threePoints,
          [] (Owner& o) { o.click (screen (0.34f, 0.5f)); },
          [] (const Owner& o) {
              // A failed ASSERT returns from this lambda only: it guards the index below, and the
              // remaining cases still run.
              ASSERT_EQ (o.line.size(), 4u);
              // 0.34 * 16 = 5.44 rounds to 5, and 5 / 16 = 0.3125. The new point lands at index 1
              // because the line stays ordered by x.
              EXPECT_FLOAT_EQ (o.line[1].x, 0.3125f);
              EXPECT_NEAR (o.line[1].y, 0.5f, 1.0e-5f);
          } },
        { "with Ctrl the click is off the grid", threePoints,
          [] (Owner& o) { o.click (screen (0.34f, 0.5f), leftWithCommand); },
          [] (const Owner& o) {
              ASSERT_EQ (o.line.size(), 4u);
              EXPECT_NEAR (o.line[1].x, 0.34f, 1.0e-5f);
          } },
        { "a release 4 px from the press adds nothing", threePoints,
          [] (Owner& o) {
              // This is pixel (70, 70), 10 px from the first segment's handle at (60, 70), so the
              // press hits neither handle nor point.
              o.press (screen (0.3f, 0.5f));
              o.release (screen (0.3f, 0.5f) + juce::Point<float> (4.0f, 0.0f));
          },
          [] (const Owner& o) { EXPECT_EQ (o.stores, 0); } },
        { "a release 3 px from the press still adds", threePoints,
          [] (Owner& o) {
              o.press (screen (0.3f, 0.5f));
              o.release (screen (0.3f, 0.5f) + juce::Point<float> (3.0f, 0.0f));
          },
          [] (const Owner& o) { EXPECT_EQ (o.line.size(), 4u); } },
        { "an inner point dragged past its neighbour stops short of it", threePoints,
          [] (Owner& o) {
              o.press (screen (0.5f, 0.8f));
              o.drag (screen (1.3f, 0.6f));
          },
          [] (const Owner& o) {
              ASSERT_EQ (o.line.size(), 3u);
              // Neighbours keep a gap of 0.0001 in x, so the order holds and no segment gets zero
              // width. The value still follows the mouse.
              EXPECT_FLOAT_EQ (o.line[1].x, 1.0f - 0.0001f);
              EXPECT_NEAR (o.line[1].y, 0.6f, 1.0e-5f);
          } },
        { "the first point dragged sideways only changes its value", threePoints,
          [] (Owner& o) {
              o.press (screen (0.0f, 0.2f));
              o.drag (screen (0.3f, 1.4f));
          },
          [] (const Owner& o) {
              EXPECT_FLOAT_EQ (o.line[0].x, 0.0f);
              // The mouse is at 1.4, but values are clamped to 1.
              EXPECT_FLOAT_EQ (o.line[0].y, 1.0f);
          } },
        { "a right click deletes an inner point", threePoints,
          [] (Owner& o) { o.press (screen (0.5f, 0.8f), rightButton); },
          [] (const Owner& o) {
              ASSERT_EQ (o.line.size(), 2u);
              EXPECT_EQ (o.editor.mode, PointLineEditor::Mode::idle);
          } },
        { "a right click on an end point does nothing", threePoints,
          [] (Owner& o) {
              // The press is still reported as handled, although the end point stays and nothing
              // is stored.
              EXPECT_TRUE (o.press (screen (1.0f, 0.4f), rightButton));
              o.press (screen (0.0f, 0.2f), rightButton);
          },
          [] (const Owner& o) { EXPECT_EQ (o.stores, 0); } },
        { "a right click on empty space without the hook does nothing", threePoints,
          [] (Owner& o) { EXPECT_TRUE (o.press (screen (0.25f, 0.9f), rightButton)); },
          [] (const Owner& o) { EXPECT_EQ (o.stores, 0); } },
        { "a handle dragged 90 px up bends a falling segment to 1", { { 0.0f, 0.9f, 0.0f }, { 1.0f, 0.1f, 0.0f } }, [] (Owner& o) {
              // With no bend, the middle of 0.9 and 0.1 is 0.5, so the handle starts here.
              const auto handle = screen (0.5f, 0.5f);
              o.press (handle);
              o.drag (handle - juce::Point<float> (0.0f, 90.0f)); }, [] (const Owner& o) { EXPECT_FLOAT_EQ (o.line[0].bend, 1.0f); } },
        { "the same drag on a rising segment bends it to -1, clamped beyond", { { 0.0f, 0.1f, 0.0f }, { 1.0f, 0.9f, 0.0f } }, [] (Owner& o) {
              const auto handle = screen (0.5f, 0.5f);
              o.press (handle);
              o.drag (handle - juce::Point<float> (0.0f, 90.0f));
              // Moving up gives +1 on a falling segment and -1 on a rising one, so the sign
              // depends on the segment's direction. The bend is stored during the drag, before any
              // release.
              EXPECT_FLOAT_EQ (o.line[0].bend, -1.0f);
              o.drag (handle - juce::Point<float> (0.0f, 200.0f)); }, [] (const Owner& o) { EXPECT_FLOAT_EQ (o.line[0].bend, -1.0f); } },
        { "a press 6 px left of or above the area is taken", threePoints,
          [] (Owner& o) {
              EXPECT_TRUE (o.press ({ 4.0f, 60.0f }));
              EXPECT_TRUE (o.press ({ 100.0f, 14.0f }));
          },
          [] (const Owner&) {} },
        { "a press 6 px beyond the right or bottom edge is not", threePoints,
          [] (Owner& o) {
              // The right edge is at 210 and the bottom at 120, so both presses are exactly 6 px
              // out. That distance still counts on the left and top, but not here.
              EXPECT_FALSE (o.press ({ 216.0f, 60.0f }));
              EXPECT_FALSE (o.press ({ 100.0f, 126.0f }));
              EXPECT_EQ (o.editor.mode, PointLineEditor::Mode::idle);
          },
          [] (const Owner& o) { EXPECT_EQ (o.stores, 0); } },
        { "a double click deletes an inner point, not an end", threePoints,
          [] (Owner& o) {
              EXPECT_FALSE (o.editor.mouseDoubleClick (mouseEvent (o.plot, screen (0.0f, 0.2f), leftButton), area));
              EXPECT_TRUE (o.editor.mouseDoubleClick (mouseEvent (o.plot, screen (0.5f, 0.8f), leftButton), area));
          },
          [] (const Owner& o) { EXPECT_EQ (o.line.size(), 2u); } },
        { "values a gesture places are quantised", threePoints,
          [] (Owner& o) {
              o.editor.quantiseValue = [] (float y) { return std::round (y * 9.0f) / 9.0f; };
              o.press (screen (0.5f, 0.8f));
              o.drag (screen (0.5f, 0.47f));
          },
          [] (const Owner& o) { EXPECT_FLOAT_EQ (o.line[1].y, 4.0f / 9.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Owner owner (c.line);
        c.gesture (owner);
        // Ends whatever the gesture left open. Where it already released, or never pressed, this
        // extra release must change nothing: a click must not add a second point.
        owner.release (owner.downAt);
        c.check (owner);
    }
}

TEST (PointLineEditor, emptyRightClickHookAndEmptyLine)
{
    Owner owner (threePoints);
    int calls = 0;
    owner.editor.onEmptyRightClick = [&calls] { ++calls; };
    owner.press (screen (0.25f, 0.9f), rightButton);
    owner.press (screen (0.5f, 0.8f), rightButton); // a point: deleted, no hook
    EXPECT_EQ (calls, 1);

    Owner empty ({});
    EXPECT_FALSE (empty.press (screen (0.5f, 0.5f)));
    EXPECT_FALSE (empty.editor.mouseDoubleClick (mouseEvent (empty.plot, screen (0.5f, 0.5f), leftButton), area));

    // With neither getPoints nor setPoints set, a press has to be refused instead of calling an
    // empty hook.
    PointLineEditor unhooked;
    EXPECT_FALSE (unhooked.mouseDown (mouseEvent (owner.plot, screen (0.5f, 0.5f), leftButton), area));
}

TEST (PointLineEditor, handlesNeedRoomAndARise)
{
    Owner owner ({});
    auto& editor = owner.editor;
    // Takes the width in pixels and divides by the area's 200 to get x.
    const auto hasHandle = [&editor] (float width, float rise) {
        editor.points = { { 0.0f, 0.5f, 0.0f }, { width / 200.0f, 0.5f + rise, 0.0f } };
        return editor.hasBendHandle (area, 0);
    };

    EXPECT_FALSE (hasHandle (21.0f, 0.3f));
    EXPECT_TRUE (hasHandle (22.0f, 0.3f));
    // The rise is compared by size, not sign: 0.0009 is too flat to bend, while a fall of 0.3
    // qualifies.
    EXPECT_FALSE (hasHandle (150.0f, 0.0009f));
    EXPECT_TRUE (hasHandle (150.0f, -0.3f));

    // The handle sits on the curve's middle, and wins over a point that is also near.
    editor.points = { { 0.0f, 0.0f, 0.5f }, { 0.2f, 1.0f, 0.0f } };
    const auto handle = editor.bendHandlePosition (area, 0);
    EXPECT_FLOAT_EQ (handle.x, 30.0f);
    EXPECT_NEAR (handle.y, 120.0f - 100.0f * segmentValue (0.0f, 1.0f, 0.5f, 0.5f), 1.0e-4f);
    // The reach ends just short of 7 px; -1 means no handle was hit.
    EXPECT_EQ (editor.hitBendHandle (area, handle + juce::Point<float> (0.0f, 6.9f)), 0);
    EXPECT_EQ (editor.hitBendHandle (area, handle + juce::Point<float> (0.0f, 7.0f)), -1);
}

TEST (PointLineEditor, hitPointAndSnap)
{
    Owner owner ({});
    auto& editor = owner.editor;
    editor.points = { { 0.0f, 0.5f, 0.0f }, { 1.0f / 32.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } };

    // Points 0 and 1 are 6.25 px apart: the nearer wins, and of equals the first.
    EXPECT_EQ (editor.hitPoint (area, { 14.0f, 70.0f }), 1);
    // Exactly halfway, 3.125 px from both points at 10 and 16.25, so the lower index wins.
    EXPECT_EQ (editor.hitPoint (area, { 13.125f, 70.0f }), 0);
    // Points reach slightly further than handles: 7.9 px hits, 8 px misses.
    EXPECT_EQ (editor.hitPoint (area, { 210.0f, 62.1f }), 2);
    EXPECT_EQ (editor.hitPoint (area, { 210.0f, 62.0f }), -1);

    editor.gridDivisions = 16;
    EXPECT_FLOAT_EQ (editor.snapX (0.34f, false), 0.3125f);
    EXPECT_FLOAT_EQ (editor.snapX (0.34f, true), 0.34f);
    // 2.5 goes down to 2 here, where std::round would give 3.
    EXPECT_FLOAT_EQ (editor.snapX (2.5f / 16.0f, false), 2.0f / 16.0f); // halves go to even
}

TEST (PointLineEditor, paintShowsPointsOnlyUpToNinetySix)
{
    const auto drawnPixels = [] (int count) {
        Owner owner (evenLine (count));
        // The image leaves 10 px around the area, so points drawn at the edges are not cut off.
        const auto image = paintImage (220, 130, [&owner] (juce::Graphics& g) { owner.editor.paint (g, area, juce::Colours::red); });
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return n;
    };

    EXPECT_GT (drawnPixels (96), 0);
    // Nothing at all is painted, so the curve itself is not this paint's job. Segments are about 2
    // px wide at both counts, too narrow for bend handles, so the pixels counted at 96 come from
    // the points.
    EXPECT_EQ (drawnPixels (97), 0);
}
