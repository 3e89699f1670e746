/*
 * Turns mouse gestures on a page of bar rows into edits of the processor's hit list, and draws
 * that list back as bars with a play line. HitGridLayout does the pixel arithmetic, the hitGrid
 * functions work on plain hit lists, and the component joins both to the processor. The press
 * picks the mode of the whole gesture (paint, erase or length drag), every drag event works from
 * what the press stored, and the release clears it. Drawing and edge grabbing share drawnLength
 * and the same bar-line rule, so a change to one needs the other.
 */
#include "editor/pages/HitGrid.h"

#include "editor/Look.h"
#include "engine/CustomHits.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pressMargin = 2.0f;
    constexpr float edgeGrabPixels = 6.0f;
    constexpr int dragSlopPixels = 4;
    // In beats, so its reach on screen grows with the grid: with rows 800 px wide it is 4 px.
    constexpr double eraseToleranceBeats = 0.02;
    constexpr double beatsPerBar = 4.0;
    constexpr double sixteenth = 0.25;
    constexpr double snapEpsilon = 1.0e-6;
    constexpr double spanEpsilon = 1.0e-9;

    // The drop gap's cells are tinted red whatever the theme: silence before the drop.
    const juce::Colour dropGapTint = juce::Colour (0xffff0000).withAlpha ((juce::uint8) 31);

    juce::Colour white (int alpha)
    {
        return juce::Colours::white.withAlpha ((juce::uint8) alpha);
    }

    void fillIfAny (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
    {
        if (path.isEmpty())
            return;

        g.setColour (colour);
        g.fillPath (path);
    }
}

//==============================================================================
HitGridLayout::HitGridLayout (int width, int height, int barsInBuild, int pageShown)
    : bars (std::max (barsInBuild, 1))
    , page (std::max (pageShown, 0))
{
    // The 50 px left of the cells plus a 6 px right margin; below, the 20 px above them plus 4 px
    // at the bottom. A component of 856 x 344 px gets cells of 50 x 40 px.
    const auto w = (float) width - 56.0f;
    const auto h = (float) height - 24.0f;

    // Judged before the sizes are held at 0: a zero row height or width would be a divisor in
    // beatAt, so gestures and painting check this flag first.
    usable = w > 0.0f && h > 0.0f;
    cells = { left, top, std::max (w, 0.0f), std::max (h, 0.0f) };
    rowHeight = cells.getHeight() / (float) rowsPerPage;
    columnWidth = cells.getWidth() / (float) stepsPerBar;
    // For 12 bars, page 1 starts at bar index 8 and holds 4 rows; a page past the build holds 0,
    // not a negative count.
    rowsOnPage = juce::jlimit (0, rowsPerPage, bars - firstBar());
}

juce::Rectangle<float> HitGridLayout::band (int row) const noexcept
{
    return { left, top + (float) row * rowHeight + 1.5f, cells.getWidth(), std::max (rowHeight - 3.0f, 0.0f) };
}

float HitGridLayout::xInBar (double beatsIntoBar) const noexcept
{
    // 4 beats gives the right edge of the cells, not the start of the next row; ends that fall on
    // a bar line depend on that.
    return left + (float) (beatsIntoBar / beatsPerBar) * cells.getWidth();
}

bool HitGridLayout::inCells (juce::Point<float> point) const noexcept
{
    return cells.contains (point);
}

bool HitGridLayout::inPressArea (juce::Point<float> point) const noexcept
{
    return cells.expanded (pressMargin).contains (point);
}

double HitGridLayout::beatAt (juce::Point<float> point, double snapGrid) const noexcept
{
    if (! usable)
        return firstBar() * beatsPerBar;

    // Limited before it becomes an integer: a point far outside must not overflow the row.
    const auto lastRow = std::max (0, std::min (bars - firstBar(), rowsPerPage) - 1);
    const auto rowPosition = juce::jlimit (-1.0, (double) rowsPerPage, (double) ((point.y - top) / rowHeight));
    const auto row = juce::jlimit (0, lastRow, (int) std::floor (rowPosition));
    // Stopping short of 1 keeps a point at or past the right edge in its own bar: it lands 3.9996
    // beats in, which a 0.25 grid snaps to 3.75 and not to the next bar.
    const auto fraction = juce::jlimit (0.0, 0.9999, (double) ((point.x - left) / cells.getWidth()));
    const auto beat = (firstBar() + row) * beatsPerBar + fraction * beatsPerBar;

    if (snapGrid <= 0.0)
        return beat;

    // The epsilon is a share of a grid step and keeps a point on a grid line from falling one cell
    // back through rounding. Beat 0.625 on a 0.25 grid is 2.5 steps, floored to 2, so 0.5.
    return std::floor (beat / snapGrid + snapEpsilon) * snapGrid;
}

//==============================================================================
namespace hitGrid
{
    double drawnLength (const HitEvent& hit) noexcept
    {
        return hit.gate > customHits::explicitGate ? hit.gate : std::min (sixteenth, hit.length);
    }

    int hitEdgeAt (const std::vector<HitEvent>& hits, const HitGridLayout& layout, juce::Point<float> point)
    {
        if (! layout.usable)
            return -1;

        for (size_t i = 0; i < hits.size(); ++i)
        {
            const auto end = hits[i].beat + drawnLength (hits[i]);
            // The epsilon puts an end at beat 4.0 in bar 0, where xInBar gets 4 beats and returns
            // the right edge. Without it the edge would be sought at the left of the next row,
            // where paintRow draws no grip.
            const auto bar = (int) std::floor ((end - snapEpsilon) / beatsPerBar);
            const auto row = bar - layout.firstBar();

            // Only rows that show a bar: an end on another page is not under the mouse.
            if (row < 0 || row >= layout.rowsOnPage)
                continue;

            const auto rowTop = HitGridLayout::top + (float) row * layout.rowHeight;

            if (point.y < rowTop || point.y >= rowTop + layout.rowHeight)
                continue;

            if (std::abs (point.x - layout.xInBar (end - bar * beatsPerBar)) <= edgeGrabPixels)
                return (int) i;
        }

        return -1;
    }

    std::vector<HitEvent> withDraggedLength (std::vector<HitEvent> hits, int index, double endBeat, double grid)
    {
        if (index < 0 || index >= (int) hits.size())
            return hits;

        const auto step = std::max (grid, finestGrid);
        const auto start = hits[(size_t) index].beat;
        // The end is rounded to the grid, not the length, so a hit that starts off the grid still
        // ends on it. From start 1.0 with step 0.25, an end at 1.62 is 6.48 steps, rounded to 6,
        // so 1.5 and a length of 0.5. An end at or before the start leaves one step.
        const auto length = std::max (std::round (endBeat / step) * step - start, step);
        hits[(size_t) index].gate = length;

        std::vector<HitEvent> kept;
        kept.reserve (hits.size());

        for (size_t i = 0; i < hits.size(); ++i)
        {
            const auto beat = hits[i].beat;

            // Both bounds are strict by an epsilon: a hit at the same beat as the dragged one
            // stays, and so does one that starts just where the new length ends.
            if ((int) i == index || ! (beat > start + snapEpsilon && beat < start + length - snapEpsilon))
                kept.push_back (hits[i]);
        }

        return kept;
    }
}

//==============================================================================
HitGrid::HitGrid (TavelikAudioProcessor& p)
    : processor (p)
{
}

HitGridLayout HitGrid::layout() const
{
    return { getWidth(), getHeight(), processor.snapshotParameters().bars, page };
}

double HitGrid::snapGrid() const noexcept
{
    // A NaN or infinite paint grid falls back to a sixteenth. The result is therefore above 0,
    // which matters because beatAt reads 0 as no snapping.
    return std::isfinite (paintGrid) ? std::max (paintGrid, hitGrid::finestGrid) : sixteenth;
}

double HitGrid::beatAt (juce::Point<float> point, bool snap) const
{
    return layout().beatAt (point, snap ? snapGrid() : 0.0);
}

int HitGrid::hitEdgeAt (juce::Point<float> point) const
{
    return hitGrid::hitEdgeAt (processor.currentHits(), layout(), point);
}

void HitGrid::mouseMove (const juce::MouseEvent& e)
{
    const auto grid = layout();
    // -1 means no hover; beats on the grid start at 0, so paintRow can tell the two apart by sign.
    hoverBeat = grid.usable && grid.inCells (e.position) ? grid.beatAt (e.position, snapGrid()) : -1.0;
    setMouseCursor (hitEdgeAt (e.position) >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void HitGrid::mouseExit (const juce::MouseEvent&)
{
    hoverBeat = -1.0;
    repaint();
}

void HitGrid::mouseDown (const juce::MouseEvent& e)
{
    const auto grid = layout();
    // A press up to 2 px outside the cells still counts, and beatAt pulls it to the nearest cell.
    // A press refused here leaves pressed false, which makes mouseDrag and mouseUp ignore the rest
    // of the gesture.
    pressed = grid.usable && grid.inPressArea (e.position);

    if (! pressed)
        return;

    const auto step = snapGrid();
    downBeat = grid.beatAt (e.position, step);
    dragBeat = -1.0;
    changed = false;
    dragIndex = -1;
    dragSnapshot.clear();

    if (e.mods.isRightButtonDown() || e.mods.isAltDown())
    {
        erasing = true;
        adding = false;

        // Looked up with the unsnapped beat: the snapped one could lie most of a cell away from
        // the hit under the mouse.
        const auto index = processor.hitIndexAt (grid.beatAt (e.position, 0.0), eraseToleranceBeats);

        if (index >= 0)
        {
            auto hits = processor.currentHits();
            hits.erase (hits.begin() + index);
            processor.setCustomHits (std::move (hits));
            changed = true; // the release opens no popup
        }
    }
    else
    {
        erasing = false;
        adding = true;

        auto hits = processor.currentHits();
        // The edge is tested before anything is painted, so grabbing a hit's end adds no hit
        // there. The list is kept as it was at the press, and nothing is edited until the mouse
        // moves.
        dragIndex = hitGrid::hitEdgeAt (hits, grid, e.position);

        if (dragIndex >= 0)
        {
            dragSnapshot = std::move (hits);
            return;
        }

        // A range that starts and ends at the same beat makes a plain click edit at once, without
        // waiting for a drag.
        processor.editHitsInRange (downBeat, downBeat, step, true);
    }

    repaint();
}

void HitGrid::mouseDrag (const juce::MouseEvent& e)
{
    const auto grid = layout();

    if (! pressed || ! grid.usable)
        return;

    // Set once and kept, so a drag that comes back to its starting point still counts as a drag
    // and opens no popup.
    if (e.getDistanceFromDragStart() > dragSlopPixels)
        changed = true;

    const auto step = snapGrid();
    dragBeat = grid.beatAt (e.position, step);

    // The unsnapped beat goes in because withDraggedLength rounds to the nearest line. At the
    // right edge 3.9996 rounds to 4.0, so a length can reach the bar line, which a beat snapped
    // down could not.
    if (dragIndex >= 0)
    {
        // Each event starts again from the hits of the press, so that hits a long drag
        // swallowed come back when it shortens.
        if (dragIndex < (int) dragSnapshot.size())
            processor.setCustomHits (hitGrid::withDraggedLength (dragSnapshot, dragIndex, grid.beatAt (e.position, 0.0), step));
    }
    else if (erasing)
    {
        // Small jitter of a right click on empty space must not erase, or the release would not
        // ask for the popup.
        if (changed)
            processor.editHitsInRange (downBeat, dragBeat, step, false);
    }
    else if (adding)
    {
        // The whole range from the press is sent on each event, not just the newest cell, so a
        // fast mouse that skips cells leaves no holes.
        processor.editHitsInRange (downBeat, dragBeat, step, true);
    }

    repaint();
}

void HitGrid::mouseUp (const juce::MouseEvent& e)
{
    // Worked out before the flags it reads are reset. The callback runs last, when the gesture is
    // already closed, so whatever it opens finds no press in progress.
    const bool askForMenu = pressed && erasing && ! changed && layout().inCells (e.position);

    pressed = false;
    dragIndex = -1;
    dragBeat = -1.0;
    erasing = false;
    dragSnapshot.clear();
    repaint();

    if (askForMenu && onEmptyRightClick != nullptr)
        onEmptyRightClick();
}

//==============================================================================
void HitGrid::paint (juce::Graphics& g)
{
    const auto settings = processor.snapshotParameters();
    const HitGridLayout grid (getWidth(), getHeight(), settings.bars, page);

    if (! grid.usable)
        return;

    const auto& theme = ui::currentTheme();
    const auto total = grid.bars * beatsPerBar;

    g.setFont (ui::bodyFont (9.5f, juce::Font::bold));

    for (int i = 0; i < HitGridLayout::stepsPerBar; ++i)
    {
        g.setColour (i % 4 == 0 ? juce::Colours::white : theme.dimText);
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (HitGridLayout::left + (float) i * grid.columnWidth, 5.0f, grid.columnWidth, 14.0f),
                    juce::Justification::centred);
    }

    const auto hits = processor.currentHits();

    // The last argument is where the drop gap starts, less a hair so that a cell or hit exactly on
    // it counts as inside. For 8 bars and a gap of 1 beat that is just under beat 31.
    for (int row = 0; row < HitGridLayout::rowsPerPage; ++row)
        paintRow (g, grid, row, hits, total - settings.dropGap - spanEpsilon);

    if (! processor.buildRunning.load())
        return;

    // fmod turns an infinite position into NaN, so the finite check follows it and comes before
    // the cast to int. It also keeps the sign: -1 in a 32-beat build stays -1 and is moved to 31.
    auto position = std::fmod (processor.buildPosition.load(), total);

    if (! std::isfinite (position))
        return;

    if (position < 0.0)
        position += total;

    const auto row = (int) std::floor (position / beatsPerBar) - grid.firstBar();

    if (row >= 0 && row < grid.rowsOnPage)
    {
        g.setColour (white (217));
        g.fillRect (grid.xInBar (std::fmod (position, beatsPerBar)), HitGridLayout::top + (float) row * grid.rowHeight, 2.0f, grid.rowHeight);
    }
}

void HitGrid::paintRow (juce::Graphics& g, const HitGridLayout& grid, int row, const std::vector<HitEvent>& hits, double gapStart)
{
    const auto& theme = ui::currentTheme();
    const auto band = grid.band (row);

    if (row >= grid.rowsOnPage)
    {
        g.setColour (theme.bg.withAlpha ((juce::uint8) 64));
        g.fillRoundedRectangle (band, 3.0f);
        return;
    }

    const auto bar = grid.firstBar() + row;
    const auto barStart = bar * beatsPerBar;

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (10.5f, juce::Font::bold));
    g.drawText ("BAR " + juce::String (bar + 1), juce::Rectangle<float> (6.0f, band.getY(), 40.0f, band.getHeight()), juce::Justification::centredLeft);

    // Shapes of one colour go into one path: a page draws hundreds of them, and one fill
    // costs far less than many small ones. Bodies that overlap are drawn once.
    juce::Path shaded[2], gapCells;

    for (int j = 0; j < HitGridLayout::stepsPerBar; ++j)
    {
        // A cell turns red only when its start lies in the gap; the others alternate between two
        // shades from beat to beat.
        auto& path = barStart + j * sixteenth >= gapStart ? gapCells : shaded[(j / 4) % 2];
        path.addRoundedRectangle (HitGridLayout::left + (float) j * grid.columnWidth + 1.0f, band.getY(), std::max (grid.columnWidth - 2.0f, 0.0f), band.getHeight(), 2.0f);
    }

    fillIfAny (g, shaded[0], theme.bg.withAlpha ((juce::uint8) 191));
    fillIfAny (g, shaded[1], theme.bg.withAlpha ((juce::uint8) 128));
    fillIfAny (g, gapCells, dropGapTint);

    const auto step = snapGrid();

    if (step > 0.001 && step < 3.999999)
    {
        g.setColour (white (56));

        // The limit just under 4 leaves out the bar line itself despite rounding: a 0.25 grid
        // draws 15 lines, and a grid of a whole bar or more draws none.
        for (int k = 1; step * k < 3.999999; ++k)
            g.fillRect ((float) (int) grid.xInBar (step * k), band.getY(), 1.0f, band.getHeight());
    }

    if (hoverBeat >= 0.0 && (int) (hoverBeat / beatsPerBar) == bar)
    {
        g.setColour (white (20));
        g.fillRect (grid.xInBar (hoverBeat - barStart), band.getY(), std::max ((float) (step / beatsPerBar) * grid.cells.getWidth(), 2.0f), band.getHeight());
    }

    const auto barHeightRange = std::max (grid.rowHeight - 7.0f, 0.0f);
    const auto bottom = band.getBottom() - 2.0f;
    juce::Path automaticBodies, drawnBodies;
    juce::RectangleList<float> grips;

    for (const auto& hit : hits)
    {
        // The list is sorted by beat: nothing after this starts in or before the row.
        if (hit.beat >= barStart + beatsPerBar || hit.beat >= gapStart)
            break;

        const auto end = hit.beat + hitGrid::drawnLength (hit);
        const auto s = std::max (hit.beat, barStart);
        const auto e = std::min (end, barStart + beatsPerBar);

        // Skips hits that ended before this row. One that crosses a bar line is drawn in each row
        // it touches: beat 3.75 with gate 0.5 gives 3.75 to 4 here and 4 to 4.25 in the next.
        if (e - s <= spanEpsilon)
            continue;

        const auto x1 = grid.xInBar (s - barStart);
        const auto x2 = grid.xInBar (e - barStart);
        // Leaves a 1 px gap before the next hit, but keeps the body at least 2 px wide so that
        // very short hits stay visible.
        const auto right = std::max (x2 - 1.0f, x1 + 3.0f);
        // Velocity 0 still gets 45 percent of the height, so quiet hits can be seen; 0.5 gets 72.5
        // percent.
        const auto height = (0.45f + 0.55f * juce::jlimit (0.0f, 1.0f, hit.velocity)) * barHeightRange;
        const juce::Rectangle<float> body { x1 + 1.0f, bottom - height, right - (x1 + 1.0f), height };

        (hit.gate > customHits::explicitGate ? drawnBodies : automaticBodies).addRoundedRectangle (body, 2.0f);

        // Only the row that holds the hit's real end gets a grip, the same row in which hitEdgeAt
        // finds that end.
        if (std::abs (e - end) < spanEpsilon)
            grips.addWithoutMerging (body.withLeft (right - 3.0f));
    }

    fillIfAny (g, automaticBodies, theme.accent.withAlpha ((juce::uint8) 230));
    fillIfAny (g, drawnBodies, theme.accent.withAlpha ((juce::uint8) 166));

    if (! drawnBodies.isEmpty())
    {
        g.setColour (theme.accent);
        g.strokePath (drawnBodies, juce::PathStrokeType (1.2f));
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.fillRectList (grips);
}
