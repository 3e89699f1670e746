/*
 * Works out the lane editor's geometry and gestures as plain calculations: where its areas lie at
 * a given size, which beat, step, value or table index a pixel means, and what a drag does to a
 * line or to chop steps. The areas and mappings build on curveWidth, curveHeight and curveBottom,
 * so a changed margin moves drawing and hit testing together. Nothing is kept between calls. An
 * edit takes the state at the press and returns a changed copy; only selectPointsIn writes into
 * its caller's vector. Sizes too small for a curve collapse to zero, which the mappings that
 * divide by them check first.
 */
#include "editor/pages/LaneEditing.h"

#include "editor/pages/PointLineEditor.h"
#include "engine/ChopPatterns.h"
#include "engine/LaneTables.h"
#include "processor/ChoiceLists.h"

#include <algorithm>
#include <cmath>

namespace laneEditing
{
    namespace
    {
        // Beats per grid item in the order of gridNames, with four beats to the bar; both lists
        // must keep the same order and length.
        constexpr double gridBeatsTable[numGridItems] { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125 };
        // Smallest x distance, as a fraction of the build, that movePoints leaves between a
        // dragged point and an unselected neighbour, so that the two never share an x.
        constexpr float neighbourGap = 0.0001f;
        // Pixels of vertical drag that change a bend by 1; going from -1 to 1 takes 180.
        constexpr float bendTravelPixels = 90.0f;
        constexpr float fineSpeed = 0.25f;
        constexpr int tileColumns = 9;
        constexpr float tileMargin = 4.0f;

        // Synced rates sit on the ninths n / 9 of the ten divisions.
        float toNinths (float value, bool halvesToEven) noexcept
        {
            // The two roundings differ only halfway between ninths: 0.5 gives 4.5, which becomes
            // 4/9 with halves to even (the default rounding mode of nearbyint) and 5/9 with
            // std::round.
            const auto ninths = value * 9.0f;
            return (halvesToEven ? std::nearbyint (ninths) : std::round (ninths)) / 9.0f;
        }

        bool contains (const std::vector<int>& list, int value)
        {
            return std::find (list.begin(), list.end(), value) != list.end();
        }

        // Reads the steps as a pattern that repeats: with 16 steps, step 20 reads step 4. The
        // steps must not be empty and step must not be negative; chopRunAt checks both before it
        // calls this.
        int actionAt (const std::vector<ChopStep>& steps, int row, int step) noexcept
        {
            return steps[(size_t) step % steps.size()].actions[row];
        }
    }

    int clampTool (int tool) noexcept
    {
        return juce::jlimit ((int) pointsTool, (int) lfoTool, tool);
    }

    juce::StringArray gridNames()
    {
        return { "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32" };
    }

    double gridBeatsOf (int gridIndex) noexcept
    {
        // An index past the end counts as the last item, "1/32".
        return gridIndex < 0 ? gridBeatsTable[0] : gridBeatsTable[std::min (gridIndex, numGridItems - 1)];
    }

    int stepShapeId (int currentShape, int delta) noexcept
    {
        const int current = std::max (currentShape, -1);
        // The remainder of a negative number is negative in C++, so the count is added before the
        // second remainder: from shape 0 with delta -1, -1 becomes 28 of 29 shapes.
        return ((current + delta) % curves::numShapes + curves::numShapes) % curves::numShapes;
    }

    int nextChopPaintAction (int row, int action) noexcept
    {
        using namespace chopActions;

        switch (row)
        {
            case chopRowIds::repeat:
                // Cycles from repeat8 up to repeat64 and back, which relies on these actions being
                // numbered consecutively. An action that is no repeat starts at repeat16.
                return action >= repeat8 && action < repeat64 ? action + 1 : (action == repeat64 ? repeat8 : repeat16);
            case chopRowIds::pitch: return action == pitchDown ? pitchUp : pitchDown;
            case chopRowIds::reverse: return reverse;
            case chopRowIds::decay:
                // Cycles Short Decay, mute, release, swell and round again; an action from outside
                // this row starts at Short Decay.
                switch (action)
                {
                    case shortDecay: return mute;
                    case mute: return release;
                    case release: return swell;
                    default: return shortDecay;
                }
            default: return tapeSlow;
        }
    }

    juce::String chopRowLabel (int row, int action)
    {
        using namespace chopActions;
        const auto names = chopRowNames();

        if (row == chopRowIds::decay)
            return action == mute ? "MUTE" : action == release ? "RELEASE"
                                         : action == swell     ? "SWELL"
                                                               : "DECAY";

        if (row == chopRowIds::repeat || row == chopRowIds::pitch)
            return names[row] + " " + chopStepShortNames()[juce::jlimit (0, numActions - 1, action)];

        return names[row];
    }

    ChopRun chopRunAt (const std::vector<ChopStep>& steps, int stepCount, int row, int step) noexcept
    {
        // With this check passed, step lies in 0 .. stepCount - 1 and the steps are not empty, as
        // actionAt needs.
        if (steps.empty() || row < 0 || row >= chopRowIds::numRows || step < 0 || step >= stepCount)
            return {};

        const int action = actionAt (steps, row, step);

        if (action == 0)
            return {};

        ChopRun run { row, step, step, action };

        // A short decay is one hit of its own: neighbours of the same action stay apart.
        if (action == chopActions::shortDecay)
            return run;

        // The search runs over the build's sixteenths, not the pattern's own: with 16 steps over
        // 32 sixteenths, equal actions on steps 15 and 0 join into one run across sixteenths 15
        // and 16. A run's lastStep can therefore lie beyond the stored steps.
        while (run.firstStep > 0 && actionAt (steps, row, run.firstStep - 1) == action)
            --run.firstStep;

        while (run.lastStep + 1 < stepCount && actionAt (steps, row, run.lastStep + 1) == action)
            ++run.lastStep;

        return run;
    }

    std::vector<ChopStep> resizeChopRun (std::vector<ChopStep> steps, const ChopRun& run, int newEnd)
    {
        const int count = (int) steps.size();
        // The action decides which row is written, while run.row is the row that is cleared; an
        // action that belongs to no row leaves the steps as they were.
        const int actionRow = chopRowOf (run.action);

        if (! run.isRun() || actionRow < 0 || run.firstStep >= count)
            return steps;

        // The old run is cleared before the new one is written, so that a shortened run leaves
        // nothing behind its new end.
        for (int s = std::max (run.firstStep, 0); s <= std::min (run.lastStep, count - 1); ++s)
            steps[(size_t) s].actions[run.row] = 0;

        // newEnd is the boundary after the last step. For a run from step 4 in 16 steps, newEnd 6
        // keeps steps 4 and 5, newEnd 3 still keeps step 4, and newEnd 20 stops at step 15.
        const int last = newEnd - 1 < run.firstStep ? run.firstStep : std::min (newEnd, count) - 1;

        for (int s = std::max (run.firstStep, 0); s <= last; ++s)
        {
            steps[(size_t) s].actions[actionRow] = run.action;
            // The threshold belongs to the whole step, so resetting it also affects the actions in
            // the step's other rows.
            steps[(size_t) s].threshold = 0.0f;
        }

        return steps;
    }

    std::vector<CurvePoint> withoutSelectedPoints (std::vector<CurvePoint> line, std::vector<int> selection)
    {
        // Erasing from the highest index down keeps the remaining indexes valid. Duplicates must
        // go first, or the second erase would take the point that moved into the gap.
        std::sort (selection.begin(), selection.end(), std::greater<int>());
        selection.erase (std::unique (selection.begin(), selection.end()), selection.end());

        for (const int i : selection)
            if (i > 0 && i + 1 < (int) line.size())
                line.erase (line.begin() + i);

        return line;
    }

    float lfoToolValue (int lane, float level, LaneLfo lfo, double beat, double bpm, double lengthBeats) noexcept
    {
        // A lane without its own LFO still cuts: with a plain synced wave at full depth.
        if (! lfo.on)
        {
            lfo = LaneLfo {};
            lfo.depth = 1.0f;
        }

        const auto a = lfo.laneLfoValue (beat, bpm, lengthBeats);

        switch (lane)
        {
            case lanes::pitch:
            case lanes::pan:
            case lanes::lfoRate:
            // These lanes are neutral at 0.5, so the wave swings the value to both sides of it:
            // level 0.9 at full depth gives 0.9 for a = 1, 0.5 for a = 0.5 and 0.1 for a = 0.
            // Depth 0 gives a flat 0.5.
            case lanes::hitRate: return 0.5f + (level - 0.5f) * lfo.depth * (2.0f * a - 1.0f);
            default: break;
        }

        // The other lanes are only cut, never raised, while a stays within 0..1: at depth 0.5, a =
        // 0 gives m = 0.5, so level 0.8 becomes 0.4. Width is cut towards 0.5 instead of 0, and
        // the same level becomes 0.65.
        const auto m = 1.0f - (1.0f - a) * lfo.depth;
        return lane == lanes::width ? 0.5f + (level - 0.5f) * m : level * m;
    }

    //==============================================================================
    float LaneView::curveWidth() const noexcept
    {
        // 102 is curveLeft (88) plus a margin of 14 at the right.
        return std::max (0.0f, width - 102.0f);
    }

    float LaneView::curveHeight() const noexcept
    {
        // 126 is curveTop (28) plus 98 below the curve, which holds the chop rows and the hits
        // row.
        return std::max (0.0f, height - 126.0f);
    }

    float LaneView::curveBottom() const noexcept
    {
        return curveTop + curveHeight();
    }

    juce::Rectangle<float> LaneView::curveBounds() const noexcept
    {
        return { curveLeft, curveTop, curveWidth(), curveHeight() };
    }

    juce::Rectangle<float> LaneView::chopRowBounds (int row) const noexcept
    {
        return { curveLeft, curveBottom() + 4.0f + chopRowPitch * (float) row, curveWidth(), chopRowHeight };
    }

    juce::Rectangle<float> LaneView::chopRowsBounds() const noexcept
    {
        // 59 is the height of five rows: four pitches of 12 and a last row of 11. The hits row
        // starts 4 pixels below them, at 67.
        return { curveLeft, curveBottom() + 4.0f, curveWidth(), 59.0f };
    }

    juce::Rectangle<float> LaneView::chopLabelBounds (int row) const noexcept
    {
        return { labelLeft, curveBottom() + 4.0f + chopRowPitch * (float) row, labelWidth, chopRowHeight };
    }

    juce::Rectangle<float> LaneView::hitsRowBounds() const noexcept
    {
        return { curveLeft, curveBottom() + 67.0f, curveWidth(), hitsRowHeight };
    }

    juce::Rectangle<float> LaneView::shapesPanelBounds() const noexcept
    {
        // Inset from the curve area by 6 pixels at the left and right and 4 at the top and bottom.
        return { 94.0f, 32.0f, std::max (0.0f, curveWidth() - 12.0f), std::max (0.0f, curveHeight() - 8.0f) };
    }

    juce::Rectangle<int> LaneView::sideBounds() const noexcept
    {
        // The area starts at y = 32 and ends 6 pixels above the curve's bottom, hence 38.
        const auto sideHeight = curveBottom() - 38.0f;
        return sideHeight < 40.0f ? juce::Rectangle<int>() : juce::Rectangle<int> (8, 32, 74, (int) sideHeight);
    }

    int LaneView::stepCount() const noexcept
    {
        return (int) (4.0 * lengthBeats);
    }

    float LaneView::stepPixels() const noexcept
    {
        return lengthBeats > 0.0 ? curveWidth() / (float) (lengthBeats * 4.0) : 0.0f;
    }

    juce::Point<float> LaneView::pointToScreen (float x, float value) const noexcept
    {
        return { curveLeft + curveWidth() * x, curveTop + curveHeight() * (1.0f - value) };
    }

    double LaneView::beatAtX (float x) const noexcept
    {
        const auto w = curveWidth();
        return w > 0.0f ? juce::jlimit (0.0, lengthBeats, (double) (x - curveLeft) / w * lengthBeats) : 0.0;
    }

    float LaneView::beatToX (double beat) const noexcept
    {
        // Not clamped, unlike beatAtX: a beat outside the build lands outside the curve.
        return lengthBeats > 0.0 ? curveLeft + curveWidth() * (float) (beat / lengthBeats) : curveLeft;
    }

    int LaneView::stepAtX (float x) const noexcept
    {
        // The right edge maps to the full length, one step too many: in 32 beats it gives 128,
        // held to the last step 127.
        return juce::jlimit (0, std::max (stepCount() - 1, 0), (int) std::floor (beatAtX (x) * 4.0));
    }

    float LaneView::valueAtY (float y) const noexcept
    {
        const auto h = curveHeight();

        if (h <= 0.0f)
            return 0.0f;

        const auto v = juce::jlimit (0.0f, 1.0f, (curveBottom() - y) / h);

        // DRAW follows the hand; the other tools place values a synced rate can play.
        return synced && tool != drawTool ? toNinths (v, true) : v;
    }

    float LaneView::snapX (float fraction, bool free) const noexcept
    {
        if (! free && snapOn && lengthBeats > 0.0)
        {
            // The grid as a fraction of the build: a 1/16 grid in 32 beats is 0.25 / 32 =
            // 0.0078125, so 0.1 is 12.8 cells and snaps to 13, or 0.1015625.
            const auto g = (float) (gridBeats() / lengthBeats);
            fraction = std::round (fraction / g) * g;
        }

        return juce::jlimit (0.0f, 1.0f, fraction);
    }

    double LaneView::gridBeats() const noexcept
    {
        return gridBeatsOf (gridIndex);
    }

    int LaneView::chopCellSteps (int action) const noexcept
    {
        // A 1/32 grid is half a sixteenth, which rounds to 0; a cell still takes at least one
        // step.
        const int base = std::max (1, (int) std::nearbyint (gridBeats() * 4.0));

        // A repeat cell holds two repeats at least, or it would never be heard to repeat.
        switch (action)
        {
            case chopActions::repeat8: return std::max (base, 4);
            case chopActions::repeat16: return std::max (base, 2);
            default: return base;
        }
    }

    float LaneView::xOfIndex (int index) const noexcept
    {
        // The first and last table indexes stand exactly on the curve's edges, so 1024 entries
        // span 1023 gaps.
        return curveLeft + (float) index * curveWidth() / (float) (tableSize - 1);
    }

    float LaneView::indexAtX (float x) const noexcept
    {
        const auto w = curveWidth();
        return w > 0.0f ? (x - curveLeft) / w * (float) (tableSize - 1) : 0.0f;
    }

    LaneView::IndexSpan LaneView::gridCellIndexes (float x) const noexcept
    {
        const auto w = curveWidth();

        if (lengthBeats <= 0.0)
            return {};

        // The tiny margin keeps the right edge in the last cell; at the full length itself, floor
        // would start a new, empty cell there.
        const auto beat = w > 0.0f ? juce::jlimit (0.0, std::max (0.0, lengthBeats - 0.000001), (double) (x - curveLeft) / w * lengthBeats) : 0.0;
        const auto g = gridBeats();
        const auto cellStart = std::floor (beat / g) * g;
        const auto cellEnd = std::min (cellStart + g, lengthBeats);
        const auto top = (double) (tableSize - 1);

        // A cell owns the indexes from its start up to but not including its end, so neighbours
        // never share one. In 32 beats at 1/16, the second cell runs from 7.99 to 15.98 and takes
        // 8..15. The last cell also takes the final index.
        const int first = (int) std::ceil (cellStart / lengthBeats * top);
        const int last = cellEnd >= lengthBeats ? tableSize - 1 : (int) std::ceil (cellEnd / lengthBeats * top) - 1;
        return { juce::jlimit (0, tableSize - 1, first), juce::jlimit (-1, tableSize - 1, last) };
    }

    int LaneView::shapeTileAt (juce::Point<float> position, int tileCount) const noexcept
    {
        const auto panel = shapesPanelBounds();
        // Rounds up, so that a partly filled last row counts: 29 tiles need 4 rows of 9.
        const int rows = (tileCount + tileColumns - 1) / tileColumns;

        if (! panel.contains (position) || rows <= 0)
            return -1;

        const auto pitchX = (panel.getWidth() - 2.0f * tileMargin) / (float) tileColumns;
        const auto pitchY = (panel.getHeight() - 2.0f * tileMargin) / (float) rows;

        if (pitchX <= 0.0f || pitchY <= 0.0f)
            return -1;

        const int column = (int) ((position.x - panel.getX() - tileMargin) / pitchX);
        const int row = (int) ((position.y - panel.getY() - tileMargin) / pitchY);

        // The panel's margin at the right and bottom belongs to no tile, not to the next row's.
        if (column < 0 || column >= tileColumns || row < 0 || row >= rows)
            return -1;

        const int index = row * tileColumns + column;
        // The last row may have empty places: with 29 tiles, row 3 holds only tiles 27 and 28.
        return index < tileCount ? index : -1;
    }

    // Must divide the panel exactly as shapeTileAt does, or clicks would miss the drawn tiles. At
    // least one row is assumed, which avoids a division by zero without tiles.
    juce::Rectangle<float> LaneView::shapeTileCell (int tile, int tileCount) const noexcept
    {
        const auto panel = shapesPanelBounds();
        const int rows = std::max (1, (tileCount + tileColumns - 1) / tileColumns);
        const auto pitchX = (panel.getWidth() - 2.0f * tileMargin) / (float) tileColumns;
        const auto pitchY = (panel.getHeight() - 2.0f * tileMargin) / (float) rows;
        return { panel.getX() + tileMargin + (float) (tile % tileColumns) * pitchX,
                 panel.getY() + tileMargin + (float) (tile / tileColumns) * pitchY, pitchX, pitchY };
    }

    int LaneView::segmentAt (const std::vector<CurvePoint>& line, float fraction) const noexcept
    {
        // Both ends count as inside and the first match wins, so a fraction exactly on an inner
        // point gives the segment to its left.
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (line[i].x <= fraction && fraction <= line[i + 1].x)
                return (int) i;

        return -1;
    }

    int LaneView::hitPoint (const std::vector<CurvePoint>& line, juce::Point<float> position) const
    {
        return PointLineEditor::hitPoint (curveBounds(), line, position);
    }

    int LaneView::hitBendHandle (const std::vector<CurvePoint>& line, juce::Point<float> position) const
    {
        return PointLineEditor::hitBendHandle (curveBounds(), line, position);
    }

    std::vector<CurvePoint> LaneView::movePoints (const std::vector<CurvePoint>& atPress, const std::vector<int>& selection,
                                                  juce::Point<float> drag, bool fine, bool free) const
    {
        // Each call starts again from the line at the press with the whole drag so far, so
        // snapping and clamping do not add up over a gesture.
        auto line = atPress;
        const int count = (int) line.size();
        const auto w = curveWidth();
        const auto h = curveHeight();

        if (selection.empty() || w <= 0.0f || h <= 0.0f)
            return line;

        const auto speed = fine ? fineSpeed : 1.0f;
        const auto dx = drag.x / w * speed;
        // Screen y grows downwards and values upwards, hence the sign. With fine, a drag of 40
        // pixels counts as 10.
        const auto dy = -drag.y / h * speed;

        for (const int m : selection)
        {
            if (m < 0 || m >= count)
                continue;

            auto& point = line[(size_t) m];
            point.y = juce::jlimit (0.0f, 1.0f, atPress[(size_t) m].y + dy);

            if (synced)
                point.y = toNinths (point.y, false);

            // The ends of a line stay at its ends.
            if (m == 0 || m == count - 1)
                continue;

            auto x = atPress[(size_t) m].x + dx;

            // Snapping several points one by one would change the distances between them, so only
            // a single one snaps.
            if (selection.size() == 1)
                x = snapX (x, free);

            // Unselected neighbours stay where they were at the press and bound the move: with
            // neighbours at 0.25 and 0.5, x is held to 0.2501 .. 0.4999. A selected neighbour sets
            // no bound here.
            const auto lower = contains (selection, m - 1) ? 0.0f : atPress[(size_t) m - 1].x + neighbourGap;
            const auto upper = contains (selection, m + 1) ? 1.0f : atPress[(size_t) m + 1].x - neighbourGap;

            // Neighbours closer than two gaps put lower above upper, which juce::jlimit does not
            // accept; these comparisons still give a defined result.
            if (x < lower)
                x = lower;
            else if (x > upper)
                x = upper;

            point.x = x;
        }

        return line;
    }

    std::vector<CurvePoint> LaneView::bendPoints (const std::vector<CurvePoint>& atPress, int segment, float startBend, float dragUp)
    {
        auto line = atPress;

        if (segment < 0 || segment + 1 >= (int) line.size())
            return line;

        auto delta = dragUp / bendTravelPixels;

        // The handle follows the mouse: up lifts the middle of a rising segment too.
        if (line[(size_t) segment + 1].y >= line[(size_t) segment].y)
            delta = -delta;

        line[(size_t) segment].bend = juce::jlimit (-1.0f, 1.0f, startBend + delta);
        return line;
    }

    void LaneView::selectPointsIn (juce::Rectangle<float> band, const std::vector<CurvePoint>& line, std::vector<int>& selection) const
    {
        for (int i = 0; i < (int) line.size(); ++i)
        {
            const auto p = pointToScreen (line[(size_t) i].x, line[(size_t) i].y);
            // The left and top edges belong to the band, the right and bottom ones do not. Points
            // already selected stay selected even outside it.
            const bool inside = p.x >= band.getX() && p.x < band.getRight() && p.y >= band.getY() && p.y < band.getBottom();

            if (inside && ! contains (selection, i))
                selection.push_back (i);
        }
    }

    int LaneView::insertionIndex (const std::vector<CurvePoint>& line, float fx) noexcept
    {
        // Finds the first point at or right of fx, relying on the line being sorted by x. With
        // points at 0, 0.5 and 1, fx 0.6 gives 2 and fx 0.5 gives 1; at fx 0 the index is 0, which
        // becomes -1 because nothing may go before the first point.
        const auto next = std::find_if (line.begin(), line.end(), [fx] (const CurvePoint& p) { return p.x >= fx; });
        const auto index = (int) std::distance (line.begin(), next);
        return index > 0 && index < (int) line.size() ? index : -1;
    }

    LaneView::PlayLineStrip LaneView::playLineStrip (double positionBeats, int lastX) const noexcept
    {
        // The position comes from the audio thread: a build without length or a position that
        // is no number puts the line at the start rather than anywhere.
        const auto length = lengthBeats > 0.0 ? lengthBeats : 1.0;
        // fmod keeps the sign, so a position before the start needs the length added: -1 in 32
        // beats becomes 31.
        auto position = std::isfinite (positionBeats) ? std::fmod (positionBeats, length) : 0.0;

        if (position < 0.0)
            position += length;

        const int left = (int) curveLeft;
        const int span = (int) curveWidth();
        const int h = (int) height;

        PlayLineStrip strip;
        strip.x = juce::roundToInt (position / length * span + left);

        // Each strip reaches 12 pixels to both sides of its line. When the line moves back, the
        // repaint covers the curve's width with the same 12 pixels beyond each end.
        if (strip.x < lastX)
            strip.repaint = { left - 12, 0, span + 24, h };
        else
            strip.repaint = juce::Rectangle<int> (lastX - 12, 0, 24, h).getUnion ({ strip.x - 12, 0, 24, h });

        return strip;
    }
}
