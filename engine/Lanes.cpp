/*
 * Turns drawn lines into tables of lane values and back, supplies the built-in shapes and
 * transforms, and brings settings into the form the lanes are rendered from. renderPoints makes a
 * table from a line; fitPoints goes the other way by testing bends with the same exponential, so
 * both agree at the table's own positions. resolveLanes decides which lanes are on, fills the
 * undrawn ones, then rescales pitch and volume together with their settings. That rescaling is not
 * repeatable: a second call on the same data would shift both lanes again.
 */
#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
    constexpr int laneSize = LaneTables::laneSize;

    float smoothStep (float t) noexcept
    {
        t = juce::jlimit (0.0f, 1.0f, t);
        return t * t * (3.0f - 2.0f * t);
    }

    // Rounds down rather than towards zero, so a negative input also lands in 0..1: -0.25 gives
    // 0.75.
    float frac (float u) noexcept
    {
        return u - std::floor (u);
    }

    // Truncates towards zero, so the slightly negative beat position at the start of a build still
    // counts as 0, which is even.
    bool isOddCount (float u) noexcept
    {
        return (static_cast<long long> (u) % 2) != 0;
    }

    /** The 0..1 progress of a segment with the exponent k; expDenominator is e^k - 1. */
    float bentProgress (float k, float t, float expDenominator) noexcept
    {
        // Near k = 0 both the numerator and e^k - 1 approach zero, so the quotient is replaced by
        // its limit, the straight line t.
        return std::abs (k) < 0.001f ? t : (std::exp (k * t) - 1.0f) / expDenominator;
    }

    // Full bend gives an exponent of 8 either way. At bend 1 the middle of a segment has covered
    // only (e^4 - 1) / (e^8 - 1), about 0.018 of the rise; at bend -1 it has covered about 0.982.
    float bendExponent (float bend) noexcept
    {
        return 8.0f * juce::jlimit (-1.0f, 1.0f, bend);
    }

    /** The largest error of one bend over the inner values of a segment; it stops as soon as
        the error reaches the limit, since such a bend can no longer win. */
    float segmentError (const float* values, int a, int e, float bend, float limit) noexcept
    {
        const float y0 = values[a];
        const float dy = values[e] - y0;
        const float k = bendExponent (bend);
        const float denominator = std::exp (k) - 1.0f;
        const float span = (float) (e - a);
        float error = 0.0f;

        // The end values are skipped because every bend passes through them exactly. An early stop
        // returns an error at or above the limit, which the caller's strict comparison rejects.
        for (int i = a + 1; i < e && error < limit; ++i)
        {
            const float t = (float) (i - a) / span;
            error = std::max (error, std::abs (y0 + dy * bentProgress (k, t, denominator) - values[i]));
        }

        return error;
    }
}

float segmentValue (float y0, float y1, float bend, float t) noexcept
{
    const float k = bendExponent (bend);
    return y0 + (y1 - y0) * bentProgress (k, t, std::exp (k) - 1.0f);
}

std::vector<float> renderPoints (std::vector<CurvePoint>& points, int count)
{
    count = std::max (0, count);
    // Stable, so points that share an x keep their given order and a vertical jump keeps its
    // direction.
    std::stable_sort (points.begin(), points.end(), [] (const CurvePoint& p, const CurvePoint& q) { return p.x < q.x; });

    std::vector<float> result ((size_t) count, points.empty() ? 0.0f : points.front().y);

    if (points.empty())
        return result;

    // With a single point the second assignment wins and its x ends at 1; the table is then flat
    // at its y.
    points.front().x = 0.0f;
    points.back().x = 1.0f;

    if (points.size() == 1)
        return result;

    const size_t numPoints = points.size();
    // At least 1, so that a table of one value reads x 0 instead of dividing by zero.
    const float lastIndex = (float) std::max (1, count - 1);
    size_t i = 0;

    for (int j = 0; j < count; ++j)
    {
        const float c = (float) j / lastIndex;

        // c only grows, so i never has to go back and one pass serves the whole table. The strict
        // comparison keeps a value lying exactly on a point in the segment that ends there, and
        // the bound on i keeps points[i + 1] valid.
        while (i + 2 < numPoints && c > points[i + 1].x)
            ++i;

        const auto& p = points[i];
        const auto& q = points[i + 1];
        const float dx = q.x - p.x;
        // A segment without width has no progress to compute; t = 1 takes the y of its second
        // point.
        const float t = dx > 0.000001f ? juce::jlimit (0.0f, 1.0f, (c - p.x) / dx) : 1.0f;
        result[(size_t) j] = clampLaneValue (segmentValue (p.y, q.y, p.bend, t));
    }

    return result;
}

// Works greedily: each segment gets the best of 21 bends and is split where that is not close
// enough. The table 0, 1, 0 fails with every bend, splits at its middle value and becomes the
// points (0, 0), (0.5, 1) and (1, 0).
std::vector<CurvePoint> fitPoints (const std::vector<float>& values)
{
    static constexpr float maxError = 0.01f;
    const int n = (int) values.size();

    if (n < 2)
    {
        const float v = n == 1 ? values.front() : 0.0f;
        return { { 0.0f, v, 0.0f }, { 1.0f, v, 0.0f } };
    }

    const float* v = values.data();
    const float lastIndex = (float) (n - 1);
    std::vector<CurvePoint> points;

    // Segments still to fit, the leftmost on top, so that points come out in order. A stack
    // rather than recursion: a jagged table splits a thousand levels deep.
    std::vector<std::pair<int, int>> pending { { 0, n - 1 } };

    while (! pending.empty())
    {
        const auto [a, e] = pending.back();
        pending.pop_back();

        float bestError = std::numeric_limits<float>::infinity();
        float bestBend = -1.0f;

        for (int k = -10; k <= 10; ++k)
        {
            const float bend = (float) k / 10.0f;
            const float error = segmentError (v, a, e, bend, bestError);

            // On equal errors the first bend tried stays. Flat segments and neighbouring values
            // therefore keep bend -1, which does not change what they render to at the table's
            // positions.
            if (error < bestError)
            {
                bestError = error;
                bestBend = bend;
            }
        }

        const int span = e - a;

        // Neighbouring values have nothing between them to split at, so they are accepted whatever
        // the error. Only the start point is stored, since the end is the start of the next
        // segment.
        if (bestError <= maxError || span <= 1)
        {
            points.push_back ({ (float) a / lastIndex, v[a], bestBend });
            continue;
        }

        // The split goes to the inner value farthest from the straight line between the ends. It
        // lies strictly between a and e, so both parts are shorter and the loop must end.
        const float slope = (v[e] - v[a]) / (float) span;
        int split = a + 1;
        float largest = -1.0f;

        for (int i = a + 1; i < e; ++i)
        {
            const float distance = std::abs (v[a] + (float) (i - a) * slope - v[i]);

            if (distance > largest)
            {
                largest = distance;
                split = i;
            }
        }

        // The right part goes in first so that the left one is popped next; swapping these lines
        // would put the points out of order.
        pending.push_back ({ split, e });
        pending.push_back ({ a, split });
    }

    // The last segment stored only its start, so the end of the line is added here.
    points.push_back ({ 1.0f, v[n - 1], 0.0f });
    return points;
}

// Shapes may overshoot 0..1 on the way, because the result is clamped at the end. The ones built
// on b follow beats and repeat more often in longer builds; the ones built on x alone stretch with
// the build.
float shapeValue (int shape, float x, int bars) noexcept
{
    const float beatsInBuild = 4.0f * (float) std::max (bars, 1);
    const float b = beatsInBuild * x - 0.0001f; // a position on a beat reads the beat before it
    const float pi = juce::MathConstants<float>::pi;
    float y = x;

    switch (shape)
    {
        case 0: y = x; break;
        case 1: y = std::pow (x, 2.2f); break;
        case 2: y = 1.0f - std::pow (1.0f - x, 2.2f); break;
        case 3: y = smoothStep (x); break;
        case 4: y = std::pow (x, 5.0f); break;
        // Eight levels from 0 to 1 in sevenths; x = 1 would give 8/7 and is clamped.
        case 5: y = std::floor (8.0f * x) / 7.0f; break;
        case 6: y = std::floor (4.0f * x) / 3.0f; break;
        // Climbs to 0.65, falls back to 0.3 at the middle, then climbs to 1.
        case 7: y = x < 0.5f ? 1.3f * x : 0.3f + 1.4f * (x - 0.5f); break;
        // The three pieces meet at 0.85 and 0.4, so the dip has no jumps.
        case 8:
            if (x < 0.8f)
                y = 0.85f * smoothStep (x / 0.8f);
            else if (x < 0.88f)
                y = 0.85f - 0.45f * (x - 0.8f) / 0.08f;
            else
                y = 0.4f + 0.6f * (x - 0.88f) / 0.12f;
            break;
        case 9: y = x < 0.6f ? 0.12f : 0.12f + 0.88f * std::pow ((x - 0.6f) / 0.4f, 2.0f); break;
        case 10: y = x * (0.4f + 0.6f * frac (16.0f * x)); break;
        case 11: y = x * (0.6f + 0.4f * std::cos (48.0f * pi * x)); break;
        case 12:
        {
            // The phase grows with x squared, so the bounces come faster towards the end, 16 of
            // them in all.
            const float bounce = frac (10.0f * x * x + 6.0f * x);
            y = x * (1.0f - 0.7f * bounce * bounce);
            break;
        }
        // Each of the four teeth rises by 0.4 but starts only 0.2 above the one before, so the
        // last one peaks at 1.
        case 13: y = 0.4f * frac (4.0f * x) + 0.2f * std::floor (4.0f * x); break;
        case 14: y = x + 0.12f * (1.0f - x) * std::sin (6.0f * pi * x); break;
        // Passes 1 at x = 0.35; the final clamp makes the plateau.
        case 15: y = x / 0.35f; break;
        case 16: y = 1.0f; break;
        // Bars are counted from 0, so the first is low. In a build of 2 bars, x = 0.5 gives b =
        // 3.9999 and still reads the low first bar.
        case 17: y = isOddCount (b / 4.0f) ? 1.0f : 0.15f; break;
        case 18: y = isOddCount (b / 2.0f) ? 1.0f : 0.1f; break;
        case 19: y = std::fmod (b, 4.0f) >= 3.0f ? 1.0f : 0.1f; break;
        case 20: y = isOddCount (b / 2.0f) ? 1.0f : 0.0f; break;
        case 21: y = frac (b / 4.0f); break;
        case 22: y = 1.0f - x; break;
        case 23: y = isOddCount (b) ? 1.0f : 0.0f; break;
        case 24:
        {
            const float t = frac (b);
            // Even beats rise from 0.2 to 0.7 and odd beats fall from 1 to 0.5.
            y = isOddCount (b) ? 1.0f - 0.5f * t : 0.2f + 0.5f * t;
            break;
        }
        case 25: y = (0.3f + 0.7f * x) * (isOddCount (b / 2.0f) ? 1.0f : 0.2f); break;
        case 26:
            if (x < 0.5f)
                y = 2.0f * x;
            else if (x < 0.62f)
                y = 1.0f - 0.06f * (x - 0.5f) / 0.12f;
            else if (x < 0.75f)
                y = 0.94f + 0.06f * (x - 0.62f) / 0.13f;
            else
                y = 1.0f;
            break;
        case 27: y = 0.5f; break;
        case 28: y = 0.0f; break;
        default: y = x; break;
    }

    return clampLaneValue (y);
}

void transformCurve (std::vector<float>& values, int transform, int shift)
{
    const int n = (int) values.size();

    // An unknown transform leaves the values alone, and fewer than two values would make the
    // divisor c zero or negative.
    if (n < 2 || transform < 0 || transform >= curves::numTransforms)
        return;

    // The transforms read from a copy, since most take values from other positions that the loop
    // may already have overwritten.
    const std::vector<float> s (values);
    const double c = (double) (n - 1);

    // Reads between two values by linear interpolation; positions outside the table hold its end
    // values.
    const auto read = [&s, c, n] (double f) {
        f = juce::jlimit (0.0, c, f);
        const int j = (int) f;
        const float a = s[(size_t) j];
        const float b = s[(size_t) std::min (j + 1, n - 1)];
        return a + (b - a) * (float) (f - j);
    };

    // The second modulo brings negative indices back into range: with n = 5, index -1 becomes 4.
    // Values shifted out at one end return at the other.
    const auto wrap = [n] (long long index) { return (size_t) (((index % n) + n) % n); };

    float lowest = s.front();
    float highest = s.front();

    for (auto v : s)
    {
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }

    for (int i = 0; i < n; ++i)
    {
        const double d = (double) i / c;
        auto& out = values[(size_t) i];

        switch (transform)
        {
            case curves::flipVertical: out = 1.0f - s[(size_t) i]; break;
            case curves::flipHorizontal: out = s[(size_t) (n - 1 - i)]; break;
            // Reads forwards to the end of the line by the middle, then back to its start.
            case curves::mirror: out = read (2.0 * c * std::min (d, 1.0 - d)); break;
            // Just over 1, so that the last value reads the end of the line instead of its start.
            case curves::doubleSpeed: out = read (c * std::fmod (2.0 * d, 1.000000001)); break;
            case curves::halfSpeed: out = read (c * d / 2.0); break;
            case curves::shiftLeft: out = s[wrap ((long long) i + shift)]; break;
            case curves::shiftRight: out = s[wrap ((long long) i - shift)]; break;
            case curves::stretchToFull:
                // A practically flat line has no range to stretch and stays as it is; dividing by
                // it would only magnify rounding noise.
                if (highest - lowest > 0.0001f)
                    out = (s[(size_t) i] - lowest) / (highest - lowest);
                break;
            default: break;
        }
    }
}

// The position of a name is the shape number that shapeValue switches on, so both must keep the
// same order and curves::numShapes must match.
juce::StringArray curveShapeNames()
{
    return { "Linear",
             "Exponential",
             "Logarithmic",
             "S-Curve",
             "Late Surge",
             "Steps (8)",
             "Stairs (4)",
             "Double Rise",
             "Swell & Dip",
             "Late Climb",
             "Pump Rise",
             "Tremolo Rise",
             "Bounce Rise",
             "Saw Waves",
             "Wave Rise",
             "Plateau",
             "Flat Full",
             "On / Off per Bar",
             "On / Off per 1/2 Bar",
             "Throw on Beat 4",
             "L / R Swap",
             "Saw per Bar",
             "Fall Off",
             "On / Off per Beat",
             "Scratch (zigzag)",
             "Gate 1/2 Bar Rising",
             "Stretch (speed up, dip, back up)",
             "Flat Middle",
             "Flat Zero" };
}

// In the order of curves::Transform, whose values index this list.
juce::StringArray curveTransformNames()
{
    return { "Flip Vertical",
             "Flip Horizontal",
             "Mirror (there and back)",
             "Double Speed",
             "Half Speed",
             "Shift Left",
             "Shift Right",
             "Stretch to 0 - 100%" };
}

const std::vector<int>& curveShapeIds()
{
    static constexpr int notOffered = 25; // "Gate 1/2 Bar Rising" is reached by stepping only

    // Built on the first call and shared afterwards. From the skipped shape on, a list position is
    // no longer the shape number: entry 25 holds shape 26.
    static const std::vector<int> ids = [] {
        std::vector<int> list;

        for (int shape = 0; shape < curves::numShapes; ++shape)
            if (shape != notOffered)
                list.push_back (shape);

        return list;
    }();

    return ids;
}

float laneResetValue (int lane) noexcept
{
    switch (lane)
    {
        case lanes::pitch:
        case lanes::pan: return 0.5f;
        case lanes::hitRate: return 1.0f / 3.0f;
        default: return 1.0f;
    }
}

void resolveLanes (EngineSettings& settings, LaneTables& tables)
{
    auto& s = settings;
    auto& t = tables;

    bool active[LaneTables::numLanes] {};
    active[lanes::pitch] = s.pitch > 0.01f;
    active[lanes::hp] = s.hp > 0.001f;
    active[lanes::lp] = s.lp > 0.001f;
    active[lanes::reverb] = s.reverb > 0.001f;
    active[lanes::delay] = s.delay > 0.001f;
    active[lanes::vol] = s.volStart < -0.05f;
    active[lanes::gate] = s.gate > 0.001f;
    active[lanes::width] = s.width > 0.001f;
    // Pan has no amount among these settings, so only a drawn lane makes it active.
    active[lanes::pan] = t.custom[lanes::pan];
    active[lanes::lfoDepth] = s.lfoDepth > 0.001f;

    // The Dry/Wet Line scales the lanes by the build; a lane drawn for an active effect
    // carries its own shape and must not be scaled again.
    bool anyDrawnAndActive = false;

    for (int lane = lanes::pitch; lane <= lanes::lfoDepth; ++lane)
        anyDrawnAndActive = anyDrawnAndActive || (t.custom[lane] && active[lane]);

    t.masterOn = ! anyDrawnAndActive;

    for (int lane = lanes::pitch; lane <= lanes::lfoDepth; ++lane)
    {
        // A drawn lane counts as on even when its effect amount is zero, but it does not switch
        // the Dry/Wet Line off.
        const bool on = active[lane] || t.custom[lane];
        t.on[lane] = on;

        if (t.custom[lane])
            continue;

        auto* values = t.values[lane];

        if (on && lane != lanes::pan)
        {
            // With the Dry/Wet Line on, the lanes stay at full because the build is applied by
            // that line; otherwise each takes a copy of the build to follow it by itself.
            if (t.masterOn)
                std::fill (values, values + laneSize, 1.0f);
            else
                std::copy (t.values[lanes::build], t.values[lanes::build] + laneSize, values);
        }
        else
        {
            // Lanes that are off get their neutral value. For pitch that is 0.5, already the
            // centre of the new scale, so the conversion below skips it.
            std::fill (values, values + laneSize, laneResetValue (lane));
        }
    }

    // The pitch amount moves into the lane: value 1 reaches the old amount within the new
    // bend range, which never drops below an octave.
    const float oldPitch = s.pitch;
    // Rounded up to whole semitones. An amount of 7 gives a range of 12, and lane value 1 becomes
    // 7 / 24 + 0.5, about 0.79; lane value 0 becomes 0.5, no bend.
    const float bendRange = std::max (std::ceil (oldPitch), 12.0f);

    if (t.on[lanes::pitch])
        for (auto& v : t.values[lanes::pitch])
            v = clampLaneValue (oldPitch * v / (2.0f * bendRange) + 0.5f);

    // The bomber lane starts off and flat, discarding anything drawn in it.
    t.on[lanes::bomber] = false;
    t.custom[lanes::bomber] = false;
    std::fill (t.values[lanes::bomber], t.values[lanes::bomber] + laneSize, 1.0f);

    s.pitch = bendRange;
    // The LFO moves the same lane, so its depth shrinks by the same factor as the lane values;
    // this needs the amount saved before s.pitch was replaced.
    s.laneLfos[lanes::pitch].depth *= oldPitch / (2.0f * bendRange);

    normaliseVolumeLane (s, t);
}

// Maps 0 to 0.5 and 1 to 1. resolveLanes does not include this step, and applying it twice would
// narrow the range again.
void normaliseWidthLane (LaneTables& tables)
{
    for (auto& v : tables.values[lanes::width])
        v = clampLaneValue (v) * 0.5f + 0.5f;
}

void normaliseVolumeLane (EngineSettings& settings, LaneTables& tables)
{
    for (auto& v : tables.values[lanes::vol])
        v = clampLaneValue (v) * 0.96f + 0.04f;

    // The lane's distance from 1 shrank to 0.96 of what it was, so dividing the start level by
    // 0.96 keeps their product: -24 becomes -25. Start levels below -28.8 meet the limit of -30
    // and are no longer fully compensated.
    settings.volStart = std::max (settings.volStart / 0.96f, -30.0f);
}
