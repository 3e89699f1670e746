#pragma once

#include "engine/EngineSettings.h"
#include "engine/Lanes.h"
#include "engine/Patterns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>
#include <vector>

// What the lane editor's areas, tools and gestures mean, apart from any component: the
// geometry of its areas at a size, the mappings between pixels and beats, steps and values,
// and the edits a drag makes of a line, a selection or the chop steps. The lane editor maps
// its mouse events onto these and hands the results to the processor.
namespace laneEditing
{
    enum Tool
    {
        pointsTool = 0,
        drawTool,
        stepTool,
        lfoTool
    };

    /** A tool number held to the four tools. */
    int clampTool (int tool) noexcept;

    static constexpr int numGridItems = 6;
    static constexpr int defaultGridIndex = 4; // "1/16"

    /** The grid box's items, "1 bar" .. "1/32". */
    juce::StringArray gridNames();

    /** The grid of an item in beats; no item (a negative index) counts as "1 bar". */
    double gridBeatsOf (int gridIndex) noexcept;

    /** The curve shape after the current one (delta +1) or before it (-1), over all 29 shapes;
        a lane without a shape (a negative id) starts before shape 0. */
    int stepShapeId (int currentShape, int delta) noexcept;

    /** The next action a chop row's label gives the row's paint action. */
    int nextChopPaintAction (int row, int action) noexcept;

    /** The chop rows' label texts: the row's action for REPEAT and PITCH, its kind for DECAY. */
    juce::String chopRowLabel (int row, int action);

    /** A run of one chop action in one row, over sixteenths first..last. */
    struct ChopRun
    {
        int row = -1; // -1: no run
        int firstStep = 0;
        int lastStep = 0;
        int action = 0;

        bool isRun() const noexcept { return row >= 0; }
    };

    /** The run of equal actions around a sixteenth of a row, the steps repeating over
        stepCount sixteenths; Short Decay cells never join. No run on an empty cell. */
    ChopRun chopRunAt (const std::vector<ChopStep>& steps, int stepCount, int row, int step) noexcept;

    /** The steps with a run's right end moved to the sixteenth boundary newEnd: the run keeps
        at least its first step and overwrites what it is stretched over in its own row. */
    std::vector<ChopStep> resizeChopRun (std::vector<ChopStep> steps, const ChopRun& run, int newEnd);

    /** The inner points of the line whose indexes are selected removed; the ends stay. */
    std::vector<CurvePoint> withoutSelectedPoints (std::vector<CurvePoint> line, std::vector<int> selection);

    /** The value the LFO tool writes: the mouse height cut by the lane's LFO, or by a
        synced full-depth sine when the lane's own LFO is off. */
    float lfoToolValue (int lane, float level, LaneLfo lfo, double beat, double bpm, double lengthBeats) noexcept;

    //==============================================================================
    /** The lane editor's areas and mappings at one size, build length and tool state. */
    struct LaneView
    {
        float width = 0.0f;
        float height = 0.0f;
        double lengthBeats = 32.0;
        int gridIndex = defaultGridIndex;
        bool snapOn = true;
        int tool = pointsTool;
        bool synced = false; // the lane's values sit on the ninths of the synced divisions

        static constexpr float curveLeft = 88.0f;
        static constexpr float curveTop = 28.0f;
        static constexpr float labelLeft = 14.0f;
        static constexpr float labelWidth = 70.0f;
        static constexpr float chopRowHeight = 11.0f;
        static constexpr float chopRowPitch = 12.0f;
        static constexpr float hitsRowHeight = 22.0f;
        static constexpr int tableSize = 1024;

        float curveWidth() const noexcept;
        float curveHeight() const noexcept;
        float curveBottom() const noexcept;

        juce::Rectangle<float> curveBounds() const noexcept;
        juce::Rectangle<float> chopRowBounds (int row) const noexcept;
        juce::Rectangle<float> chopRowsBounds() const noexcept;
        juce::Rectangle<float> chopLabelBounds (int row) const noexcept;
        juce::Rectangle<float> hitsRowBounds() const noexcept;
        juce::Rectangle<float> shapesPanelBounds() const noexcept;
        juce::Rectangle<int> sideBounds() const noexcept; // empty when too low for a side component

        /** The sixteenths of the build. */
        int stepCount() const noexcept;
        float stepPixels() const noexcept;

        juce::Point<float> pointToScreen (float x, float value) const noexcept;
        double beatAtX (float x) const noexcept;
        float beatToX (double beat) const noexcept;
        int stepAtX (float x) const noexcept;

        /** The height's value; on ninths for a synced lane with any tool but DRAW. */
        float valueAtY (float y) const noexcept;

        /** The x fraction on the grid unless free or snapping is off; always within 0..1. */
        float snapX (float fraction, bool free) const noexcept;

        double gridBeats() const noexcept;

        /** Sixteenths of one painted chop cell: one grid cell, and two repeats at least. */
        int chopCellSteps (int action) const noexcept;

        /** Screen x of a table index, and the fractional table index at a screen x. */
        float xOfIndex (int index) const noexcept;
        float indexAtX (float x) const noexcept;

        /** The table indexes first..last of the grid cell under x; none when last < first,
            which a cell narrower than one index can be. */
        struct IndexSpan
        {
            int first = 0, last = -1;
        };

        IndexSpan gridCellIndexes (float x) const noexcept;

        /** Calls write (index, x of the index, mouse height) for every table index between
            two mouse positions, the height interpolated along the way. */
        template <typename Write>
        void forEachSegmentIndex (juce::Point<float> from, juce::Point<float> to, Write&& write) const
        {
            auto lower = indexAtX (from.x);
            auto upper = indexAtX (to.x);
            auto yLower = from.y;
            auto yUpper = to.y;

            if (upper < lower)
            {
                std::swap (lower, upper);
                std::swap (yLower, yUpper);
            }

            const int first = juce::jlimit (0, tableSize - 1, (int) std::round (lower));
            const int last = juce::jlimit (0, tableSize - 1, (int) std::round (upper));
            const auto span = upper - lower;

            for (int i = first; i <= last; ++i)
            {
                const auto t = span < 0.001f ? 1.0f : juce::jlimit (0.0f, 1.0f, ((float) i - lower) / span);
                write (i, xOfIndex (i), yLower + t * (yUpper - yLower));
            }
        }

        /** The tile of the SHAPES panel under a position, -1 for none. */
        int shapeTileAt (juce::Point<float> position, int tileCount) const noexcept;
        juce::Rectangle<float> shapeTileCell (int tile, int tileCount) const noexcept;

        // Points of the line, in the curve area.
        int segmentAt (const std::vector<CurvePoint>& line, float fraction) const noexcept;
        int hitPoint (const std::vector<CurvePoint>& line, juce::Point<float> position) const;
        int hitBendHandle (const std::vector<CurvePoint>& line, juce::Point<float> position) const;

        /** The line as the selected points moved by a drag from the press (pixels): a single
            inner point snaps to the grid unless free; an inner point never passes an
            unselected neighbour; the ends keep their x; synced lanes land on ninths. */
        std::vector<CurvePoint> movePoints (const std::vector<CurvePoint>& atPress, const std::vector<int>& selection,
                                            juce::Point<float> drag, bool fine, bool free) const;

        /** The line with one segment's bend following a vertical drag of dragUp pixels. */
        static std::vector<CurvePoint> bendPoints (const std::vector<CurvePoint>& atPress, int segment, float startBend, float dragUp);

        /** Adds to the selection the points lying in the rubber band. */
        void selectPointsIn (juce::Rectangle<float> band, const std::vector<CurvePoint>& line, std::vector<int>& selection) const;

        /** Where a click at fraction fx inserts a point: the index before which it goes, or -1
            when it lies at or before the first point or after the last. */
        static int insertionIndex (const std::vector<CurvePoint>& line, float fx) noexcept;

        /** Where the play line stands at a beat of the build, and the strip to repaint after it
            was last drawn at lastX: the strips around the old and the new line, or the whole
            curve width when the line moved back (it wrapped or jumped). */
        struct PlayLineStrip
        {
            int x = 0;
            juce::Rectangle<int> repaint;
        };

        PlayLineStrip playLineStrip (double positionBeats, int lastX) const noexcept;
    };
}
