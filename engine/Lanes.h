#pragma once

#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One point of a drawn line: x and y in 0..1, and the bend (-1..1) of the segment that
    starts here; 0 is straight. A line is sorted by x and runs from x 0 to x 1. */
struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float bend = 0.0f;
};

namespace curves
{
    static constexpr int numShapes = 29;
    static constexpr int numTransforms = 8;

    enum Transform
    {
        flipVertical = 0,
        flipHorizontal,
        mirror,
        doubleSpeed,
        halfSpeed,
        shiftLeft,
        shiftRight,
        stretchToFull
    };
}

/** Clamps a lane value to 0..1; a NaN lands on 0, so nothing that is not a number reaches
    a table. */
inline float clampLaneValue (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/** The value of one segment between y0 and y1 at t (0..1): an exponential of the bend, so
    positive bends start slowly and rise late. */
float segmentValue (float y0, float y1, float bend, float t) noexcept;

/** Renders a line into count values spread evenly over 0..1. The points are sorted and their
    ends pinned to x 0 and 1 in place, so the caller can keep the line exactly as rendered. */
std::vector<float> renderPoints (std::vector<CurvePoint>& points, int count);

/** Recovers a line from a table: a handful of points whose rendering stays within 0.01 of
    every value. */
std::vector<CurvePoint> fitPoints (const std::vector<float>& values);

/** The value 0..1 of a built-in curve shape at x over a build of that many bars. */
float shapeValue (int shape, float x, int bars) noexcept;

/** Applies one of the line transforms to the values in place; shift is the move of the two
    shifts in values. */
void transformCurve (std::vector<float>& values, int transform, int shift);

juce::StringArray curveShapeNames();
juce::StringArray curveTransformNames();

/** The shapes offered in menus: every shape but "Gate 1/2 Bar Rising". */
const std::vector<int>& curveShapeIds();

/** The flat value a lane is filled with when it is reset: 0.5 for pitch and pan, 1/3 for the
    hit-rate lane, 1.0 for the others. The build lane resets to a ramp and the LFO-rate and
    chop lanes to their implicit line instead. */
float laneResetValue (int lane) noexcept;

/** Derives the lane tables, their on flags and the Dry/Wet Line from a preset's or an old
    state's settings, and moves the pitch amount into the pitch lane. */
void resolveLanes (EngineSettings& settings, LaneTables& tables);

/** Maps the width lane onto the upper half, where 0.5 is the plain stereo image. */
void normaliseWidthLane (LaneTables& tables);

/** Lifts the volume lane's floor to 0.04 and rescales the start level to match. */
void normaliseVolumeLane (EngineSettings& settings, LaneTables& tables);
