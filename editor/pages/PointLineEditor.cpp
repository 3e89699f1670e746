/*
 * Turns mouse gestures over a plot rectangle into edits of a list of curve points. A press reads
 * the owner's line, keeps a snapshot and chooses a mode; the drag events of a move or a bend
 * rebuild the working copy from that snapshot and hand the whole line back to the owner. A click
 * on an empty place becomes a point only at the release. Painting rereads the owner's line while
 * idle and shows the working copy during a gesture. Painting and mouse calls need the same
 * rectangle, or the hit tests miss what is drawn.
 */
#include "editor/pages/PointLineEditor.h"

#include "editor/Look.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pointHitRadius = 8.0f;
    constexpr float handleHitRadius = 7.0f;
    constexpr float pressMargin = 6.0f;
    constexpr float minHandleSegmentWidth = 22.0f;
    constexpr float minHandleRise = 0.001f;
    // Keeps a moved inner point strictly between its neighbours, so that the points stay in x
    // order.
    constexpr float neighbourGap = 0.0001f;
    constexpr float bendTravelPixels = 90.0f;
    constexpr int clickSlopPixels = 4;

    juce::Point<float> toScreen (juce::Rectangle<float> area, float x, float y)
    {
        return { area.getX() + x * area.getWidth(), area.getBottom() - y * area.getHeight() };
    }

    float valueAt (juce::Rectangle<float> area, float screenY)
    {
        return juce::jlimit (0.0f, 1.0f, (area.getBottom() - screenY) / area.getHeight());
    }

    float positionAt (juce::Rectangle<float> area, float screenX)
    {
        // Not clamped: mouseUp limits the result itself, and mouseDrag limits it against the
        // neighbours. The width must not be zero, which mouseDown ensures by refusing an empty
        // area.
        return (screenX - area.getX()) / area.getWidth();
    }
}

std::vector<CurvePoint> PointLineEditor::readPoints() const
{
    return getPoints != nullptr ? getPoints() : std::vector<CurvePoint> {};
}

void PointLineEditor::store()
{
    jassert (setPoints != nullptr); // an owner that edits must say where the line goes

    if (setPoints != nullptr)
        setPoints (points);
}

float PointLineEditor::placedValue (float y) const
{
    return quantiseValue != nullptr ? quantiseValue (y) : y;
}

float PointLineEditor::snapX (float x, bool free) const
{
    // With 16 divisions, 0.40 becomes 6.4 steps, then 6, and returns 0.375. A grid of zero or
    // fewer divisions turns snapping off, which also avoids dividing by zero.
    if (free || gridDivisions <= 0)
        return x;

    // nearbyint rounds exact halves to the even neighbour.
    return std::nearbyint (x * (float) gridDivisions) / (float) gridDivisions;
}

bool PointLineEditor::hasBendHandle (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, int segment)
{
    if (segment < 0 || segment + 1 >= (int) line.size())
        return false;

    const auto& a = line[(size_t) segment];
    const auto& b = line[(size_t) segment + 1];
    // The width is tested in pixels, so a handle depends on the plot's size: points 1/16 apart are
    // 20 px apart in a 320 px plot and get none, but 25 px apart in a 400 px plot and can have
    // one.
    return (b.x - a.x) * area.getWidth() >= minHandleSegmentWidth && std::abs (b.y - a.y) >= minHandleRise;
}

juce::Point<float> PointLineEditor::bendHandlePosition (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, int segment)
{
    // Indexes segment + 1 unchecked, so the segment must exist; paint and hitBendHandle ask
    // hasBendHandle first.
    const auto& a = line[(size_t) segment];
    const auto& b = line[(size_t) segment + 1];
    return toScreen (area, (a.x + b.x) * 0.5f, segmentValue (a.y, b.y, a.bend, 0.5f));
}

int PointLineEditor::hitPoint (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, juce::Point<float> position)
{
    int best = -1;
    float bestDistance = pointHitRadius;

    for (size_t i = 0; i < line.size(); ++i)
    {
        const auto distance = toScreen (area, line[i].x, line[i].y).getDistanceFrom (position);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = (int) i;
        }
    }

    return best;
}

int PointLineEditor::hitBendHandle (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, juce::Point<float> position)
{
    for (int i = 0; i + 1 < (int) line.size(); ++i)
        if (hasBendHandle (area, line, i) && bendHandlePosition (area, line, i).getDistanceFrom (position) < handleHitRadius)
            return i;

    return -1;
}

bool PointLineEditor::hasBendHandle (juce::Rectangle<float> area, int segment) const
{
    return hasBendHandle (area, points, segment);
}

juce::Point<float> PointLineEditor::bendHandlePosition (juce::Rectangle<float> area, int segment) const
{
    return bendHandlePosition (area, points, segment);
}

int PointLineEditor::hitPoint (juce::Rectangle<float> area, juce::Point<float> position) const
{
    return hitPoint (area, points, position);
}

int PointLineEditor::hitBendHandle (juce::Rectangle<float> area, juce::Point<float> position) const
{
    return hitBendHandle (area, points, position);
}

void PointLineEditor::paint (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour lineColour)
{
    if (getPoints == nullptr)
        return;

    if (mode == Mode::idle)
        points = readPoints();

    // A line fitted from a table can have hundreds of points; its course still shows in the
    // owner's drawing of it.
    if (points.size() > (size_t) maxPointsShown)
        return;

    const auto panel = ui::currentTheme().panel;
    const auto handleOutline = lineColour.withAlpha ((juce::uint8) 204);

    for (int i = 0; i + 1 < (int) points.size(); ++i)
    {
        if (! hasBendHandle (area, i))
            continue;

        const auto circle = juce::Rectangle<float> (7.0f, 7.0f).withCentre (bendHandlePosition (area, i));
        g.setColour (panel);
        g.fillEllipse (circle);
        g.setColour (handleOutline);
        g.drawEllipse (circle, 1.2f);
    }

    for (const auto& point : points)
    {
        const auto circle = juce::Rectangle<float> (9.0f, 9.0f).withCentre (toScreen (area, point.x, point.y));
        g.setColour (panel);
        g.fillEllipse (circle);
        g.setColour (lineColour);
        g.drawEllipse (circle, 1.8f);
    }
}

bool PointLineEditor::mouseDown (const juce::MouseEvent& e, juce::Rectangle<float> area)
{
    if (getPoints == nullptr || area.isEmpty() || ! area.expanded (pressMargin).contains (e.position))
        return false;

    points = readPoints();

    if (points.empty())
        return false;

    pointsAtPress = points;
    // A right press leaves the mode idle, so the drag and release that follow it change nothing.
    mode = Mode::idle;

    if (e.mods.isRightButtonDown())
    {
        const int hit = hitPoint (area, e.position);

        // The first and last points cannot be deleted: of three points only index 1 passes. A
        // right click on an end point does nothing, since the hook needs a miss.
        if (hit > 0 && hit + 1 < (int) points.size())
        {
            points.erase (points.begin() + hit);
            store();
        }
        else if (hit < 0 && onEmptyRightClick != nullptr)
        {
            onEmptyRightClick();
        }

        return true;
    }

    // A handle wins over a point that is also near.
    if (const int handle = hitBendHandle (area, e.position); handle >= 0)
    {
        mode = Mode::bend;
        picked = handle;
        startBend = points[(size_t) handle].bend;
        return true;
    }

    picked = hitPoint (area, e.position);
    mode = picked >= 0 ? Mode::move : Mode::pendingAdd;
    return true;
}

void PointLineEditor::mouseDrag (const juce::MouseEvent& e, juce::Rectangle<float> area)
{
    const int count = (int) pointsAtPress.size();

    if (mode == Mode::move)
    {
        if (picked < 0 || picked >= count)
            return;

        // Every drag event starts again from the line at the press.
        points = pointsAtPress;
        auto& point = points[(size_t) picked];
        point.y = placedValue (valueAt (area, e.position.y));

        // End points move only in height, so dragging them leaves the line's x range as it was.
        if (picked > 0 && picked < count - 1)
        {
            auto x = snapX (positionAt (area, e.position.x), e.mods.isCommandDown());
            // Neighbours at 0.25 and 0.5 hold a point dragged to 0.5 at 0.4999. This runs after
            // snapping, because a grid line may coincide with a neighbour.
            x = std::min (x, pointsAtPress[(size_t) picked + 1].x - neighbourGap);
            x = std::max (x, pointsAtPress[(size_t) picked - 1].x + neighbourGap);
            point.x = x;
        }

        store();
    }
    else if (mode == Mode::bend)
    {
        if (picked < 0 || picked + 1 >= count)
            return;

        points = pointsAtPress;
        // 45 px upwards gives 0.5, which the sign change below turns into -0.5 on a rising or flat
        // segment; the sum with the bend at the press is limited to -1..1.
        auto delta = (e.mouseDownPosition.y - e.position.y) / bendTravelPixels;

        // Dragging the handle up always lifts the middle of the segment.
        if (points[(size_t) picked + 1].y >= points[(size_t) picked].y)
            delta = -delta;

        points[(size_t) picked].bend = juce::jlimit (-1.0f, 1.0f, startBend + delta);
        store();
    }
}

void PointLineEditor::mouseUp (const juce::MouseEvent& e, juce::Rectangle<float> area)
{
    if (mode == Mode::pendingAdd && e.getDistanceFromDragStart() < clickSlopPixels)
    {
        // The press margin allows clicks just outside the plot, hence the limit. Snapping cannot
        // leave 0..1 again, since both ends lie on the grid.
        auto x = juce::jlimit (0.0f, 1.0f, positionAt (area, e.position.x));

        if (! e.mods.isCommandDown())
            x = snapX (x, false);

        const auto y = placedValue (valueAt (area, e.position.y));
        // Inserting before the first point at or right of x keeps the order: with points at 0, 0.5
        // and 1, x 0.25 goes in at index 1. A click snapped to 0 finds the first point and adds
        // nothing.
        const auto next = std::find_if (points.begin(), points.end(), [x] (const CurvePoint& p) { return p.x >= x; });

        // A click left of the first point or right of the last adds nothing.
        if (next != points.begin() && next != points.end())
        {
            points.insert (next, { x, y, 0.0f });
            store();
        }
    }

    mode = Mode::idle;
    picked = -1;
}

bool PointLineEditor::mouseDoubleClick (const juce::MouseEvent& e, juce::Rectangle<float> area)
{
    if (getPoints == nullptr)
        return false;

    // JUCE sends a double click after the second release, so the clicks before it may already have
    // changed the line and a fresh read is needed.
    points = readPoints();
    const int hit = hitPoint (area, e.position);

    if (hit <= 0 || hit + 1 >= (int) points.size())
        return false;

    points.erase (points.begin() + hit);
    store();
    return true;
}
