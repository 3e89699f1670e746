/*
 * Pins down the lanes, which are tables of 1024 values over the length of a build, from the pure
 * curve functions up to the processor that owns them. Shapes, transforms and points are first
 * tested on plain vectors, then resolveLanes on the tables the engine gets, and last the editing
 * calls on a whole processor. Those calls share state that must stay in step: the table, the
 * custom and on flags, the picked shape id, the kept points and a change counter. Expected values
 * are mostly worked out by hand, so a changed formula shows up as a changed number.
 */
#include "engine/Lanes.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

using testing_support::makeProcessor;
using Processor = TavelikAudioProcessor;

namespace
{
    constexpr int laneSize = LaneTables::laneSize;

    // The values are atomics, so they are loaded one by one into a plain vector. This is a copy:
    // later edits of the lane do not show in it.
    std::vector<float> laneOf (const Processor& p, int lane)
    {
        std::vector<float> values ((size_t) laneSize);

        for (int i = 0; i < laneSize; ++i)
            values[(size_t) i] = p.laneValues[(size_t) lane][(size_t) i].load();

        return values;
    }

    // Writes the table directly, past the processor's editing calls, so flags, shape id and change
    // counter stay as they were. valueAt is a plain function pointer, so a lambda passed here
    // cannot capture anything.
    void fillLane (Processor& p, int lane, float (*valueAt) (int index))
    {
        for (int i = 0; i < laneSize; ++i)
            p.laneValues[(size_t) lane][(size_t) i].store (valueAt (i));
    }

    // getValue gives the normalised 0 to 1 value, and the parameter's own range turns it back into
    // units such as decibels or a pattern number. The id must exist, because an unknown one gives
    // a null pointer that is used at once.
    float plainValue (Processor& p, const juce::String& id)
    {
        auto* param = p.apvts.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    // Divides by 1023, not 1024, so that the last index gives exactly 1.
    float rampAt (int i)
    {
        return (float) i / (float) (laneSize - 1);
    }
}

//==============================================================================
TEST (CurveShapes, valuesOfEveryShape)
{
    struct Row
    {
        int shape;
        float values[7];
    };

    // x = 0, 0.1, 0.2, 0.3, 0.55, 0.9, 1 over an 8-bar build; the rhythmic shapes read the
    // beat just before a position, so x = 0 and x = 1 both sit at the end of a beat.
    const float xs[7] { 0.0f, 0.1f, 0.2f, 0.3f, 0.55f, 0.9f, 1.0f };
    // Several rows can be checked by hand at x = 0.2: shape 1 is x to the power 2.2 = 0.02899,
    // shape 3 is x * x * (3 - 2x) = 0.104, and shape 5 is floor (8x) / 7 = 1 / 7. The ids 29 and
    // -1 lie outside the list and give the straight line of shape 0.
    const Row rows[] {
        { 0, { 0.000000f, 0.100000f, 0.200000f, 0.300000f, 0.550000f, 0.900000f, 1.000000f } },
        { 1, { 0.000000f, 0.006310f, 0.028991f, 0.070740f, 0.268410f, 0.793110f, 1.000000f } },
        { 2, { 0.000000f, 0.206890f, 0.387934f, 0.543737f, 0.827389f, 0.993690f, 1.000000f } },
        { 3, { 0.000000f, 0.028000f, 0.104000f, 0.216000f, 0.574750f, 0.972000f, 1.000000f } },
        { 4, { 0.000000f, 0.000010f, 0.000320f, 0.002430f, 0.050328f, 0.590490f, 1.000000f } },
        { 5, { 0.000000f, 0.000000f, 0.142857f, 0.285714f, 0.571429f, 1.000000f, 1.000000f } },
        { 6, { 0.000000f, 0.000000f, 0.000000f, 0.333333f, 0.666667f, 1.000000f, 1.000000f } },
        { 7, { 0.000000f, 0.130000f, 0.260000f, 0.390000f, 0.370000f, 0.860000f, 1.000000f } },
        { 8, { 0.000000f, 0.036523f, 0.132812f, 0.268945f, 0.652856f, 0.500000f, 1.000000f } },
        { 9, { 0.120000f, 0.120000f, 0.120000f, 0.120000f, 0.120000f, 0.615000f, 1.000000f } },
        { 10, { 0.000000f, 0.076000f, 0.104000f, 0.264000f, 0.484000f, 0.576000f, 0.400000f } },
        { 11, { 0.000000f, 0.027639f, 0.144721f, 0.217082f, 0.397984f, 0.248754f, 1.000000f } },
        { 12, { 0.000000f, 0.065700f, 0.149600f, 0.197100f, 0.509334f, 0.742500f, 1.000000f } },
        { 13, { 0.000000f, 0.160000f, 0.320000f, 0.280000f, 0.480000f, 0.840000f, 0.800000f } },
        { 14, { 0.000000f, 0.202714f, 0.143573f, 0.250626f, 0.506313f, 0.888587f, 1.000000f } },
        { 15, { 0.000000f, 0.285714f, 0.571429f, 0.857143f, 1.000000f, 1.000000f, 1.000000f } },
        { 16, { 1.000000f, 1.000000f, 1.000000f, 1.000000f, 1.000000f, 1.000000f, 1.000000f } },
        { 17, { 0.150000f, 0.150000f, 1.000000f, 0.150000f, 0.150000f, 1.000000f, 1.000000f } },
        { 18, { 0.100000f, 1.000000f, 1.000000f, 0.100000f, 0.100000f, 0.100000f, 1.000000f } },
        { 19, { 0.100000f, 1.000000f, 0.100000f, 0.100000f, 0.100000f, 0.100000f, 1.000000f } },
        { 20, { 0.000000f, 1.000000f, 1.000000f, 0.000000f, 0.000000f, 0.000000f, 1.000000f } },
        { 21, { 0.999975f, 0.799975f, 0.599975f, 0.399975f, 0.399975f, 0.199975f, 0.999975f } },
        { 22, { 1.000000f, 0.900000f, 0.800000f, 0.700000f, 0.450000f, 0.100000f, 0.000000f } },
        { 23, { 0.000000f, 1.000000f, 0.000000f, 1.000000f, 1.000000f, 0.000000f, 1.000000f } },
        { 24, { 0.699950f, 0.900050f, 0.399950f, 0.700050f, 0.700050f, 0.599950f, 0.500050f } },
        { 25, { 0.060000f, 0.370000f, 0.440000f, 0.102000f, 0.137000f, 0.186000f, 1.000000f } },
        { 26, { 0.000000f, 0.200000f, 0.400000f, 0.600000f, 0.975000f, 1.000000f, 1.000000f } },
        { 27, { 0.500000f, 0.500000f, 0.500000f, 0.500000f, 0.500000f, 0.500000f, 0.500000f } },
        { 28, { 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f, 0.000000f } },
        { 29, { 0.000000f, 0.100000f, 0.200000f, 0.300000f, 0.550000f, 0.900000f, 1.000000f } },
        { -1, { 0.000000f, 0.100000f, 0.200000f, 0.300000f, 0.550000f, 0.900000f, 1.000000f } },
    };

    for (const auto& row : rows)
        for (int c = 0; c < 7; ++c)
            EXPECT_NEAR (shapeValue (row.shape, xs[c], 8), row.values[c], 1.0e-4f) << "shape " << row.shape << " at x " << xs[c];

    // The beat shapes follow the build length; fewer than one bar counts as one.
    EXPECT_FLOAT_EQ (shapeValue (23, 0.55f, 0), 0.0f);
    // Shape 23 is 0 on even beats and 1 on odd ones. Over 8 bars 0.55 is beat 17.6, inside the odd
    // beat 17; over the single bar above it is beat 2.2, inside the even beat 2.
    EXPECT_FLOAT_EQ (shapeValue (23, 0.55f, 8), 1.0f);
    // A position past the end is held at 1 and does not run on to 1.5.
    EXPECT_FLOAT_EQ (shapeValue (0, 1.5f, 8), 1.0f);
}

TEST (CurveShapes, namesAndOfferedIds)
{
    EXPECT_EQ (curveShapeNames().size(), curves::numShapes);
    EXPECT_EQ (curveShapeNames()[26], "Stretch (speed up, dip, back up)");
    EXPECT_EQ (curveTransformNames().size(), curves::numTransforms);
    EXPECT_EQ (curveTransformNames()[7], "Stretch to 0 - 100%");

    // Shape 25 still has a name and a value but is not offered for picking. An index into this
    // list is therefore not a shape id: from 25 on the two differ.
    const auto& ids = curveShapeIds();
    EXPECT_EQ (ids.size(), 28u);
    EXPECT_EQ (std::find (ids.begin(), ids.end(), 25), ids.end());
    EXPECT_EQ (ids.front(), 0);
    EXPECT_EQ (ids.back(), 28);
}

//==============================================================================
TEST (CurveTransforms, eachTransformOnAShortLine)
{
    struct Row
    {
        int transform;
        int shift;
        std::vector<float> expected;
    };

    const std::vector<float> line { 0.1f, 0.4f, 0.2f, 0.9f, 0.6f };
    // Double speed takes indices 0, 2, 4 and then 2, 4; mirror takes 0, 2, 4, 2, 0. Half speed
    // puts averages between neighbours, such as 0.25 between 0.1 and 0.4. A shift by 7 on five
    // values wraps to a shift by 2. Stretching maps 0.1 to 0.9 onto 0 to 1, so 0.4 becomes 0.3 /
    // 0.8 = 0.375. The unknown transforms 8 and -1 change nothing.
    const Row rows[] {
        { curves::flipVertical, 1, { 0.9f, 0.6f, 0.8f, 0.1f, 0.4f } },
        { curves::flipHorizontal, 1, { 0.6f, 0.9f, 0.2f, 0.4f, 0.1f } },
        { curves::mirror, 1, { 0.1f, 0.2f, 0.6f, 0.2f, 0.1f } },
        { curves::doubleSpeed, 1, { 0.1f, 0.2f, 0.6f, 0.2f, 0.6f } },
        { curves::halfSpeed, 1, { 0.1f, 0.25f, 0.4f, 0.3f, 0.2f } },
        { curves::shiftLeft, 1, { 0.4f, 0.2f, 0.9f, 0.6f, 0.1f } },
        { curves::shiftRight, 1, { 0.6f, 0.1f, 0.4f, 0.2f, 0.9f } },
        { curves::shiftLeft, 7, { 0.2f, 0.9f, 0.6f, 0.1f, 0.4f } },
        { curves::shiftRight, 7, { 0.9f, 0.6f, 0.1f, 0.4f, 0.2f } },
        { curves::stretchToFull, 1, { 0.0f, 0.375f, 0.125f, 1.0f, 0.625f } },
        { 8, 1, line },
        { -1, 1, line },
    };

    for (const auto& row : rows)
    {
        // transformCurve works in place, so each row needs its own copy of the line.
        auto values = line;
        transformCurve (values, row.transform, row.shift);
        ASSERT_EQ (values.size(), row.expected.size());

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], row.expected[i], 1.0e-6f) << "transform " << row.transform << " shift " << row.shift << " index " << i;
    }

    // A flat line has no span to stretch, and dividing by zero would fill it with NaN; it keeps
    // its values.
    std::vector<float> flat (8, 0.3f);
    transformCurve (flat, curves::stretchToFull, 1);
    EXPECT_EQ (flat, std::vector<float> (8, 0.3f));

    // A single value is left alone, although flipping it would give 0.3.
    std::vector<float> single { 0.7f };
    transformCurve (single, curves::flipVertical, 1);
    EXPECT_FLOAT_EQ (single[0], 0.7f);
}

TEST (CurveTransforms, doubleSpeedEndsOnTheLastValue)
{
    std::vector<float> ramp ((size_t) laneSize);

    for (int i = 0; i < laneSize; ++i)
        ramp[(size_t) i] = rampAt (i);

    transformCurve (ramp, curves::doubleSpeed, 1);

    // The second half is counted back from the end, index 2i - 1023, so index 512 reads 1 and
    // index 1023 reads 1023. Starting it at 0 would end the curve on index 1022, just short of the
    // last value.
    EXPECT_NEAR (ramp[511], 1022.0f / 1023.0f, 1.0e-5f);
    EXPECT_NEAR (ramp[512], 1.0f / 1023.0f, 1.0e-5f);
    EXPECT_NEAR (ramp[1023], 1.0f, 1.0e-5f);
}

//==============================================================================
TEST (CurvePoints, renderingEdgeCases)
{
    std::vector<CurvePoint> none;
    EXPECT_EQ (renderPoints (none, laneSize), std::vector<float> ((size_t) laneSize, 0.0f));

    std::vector<CurvePoint> single { { 0.3f, 0.7f, 0.0f } };
    EXPECT_EQ (renderPoints (single, laneSize), std::vector<float> ((size_t) laneSize, 0.7f));

    std::vector<CurvePoint> straight { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    EXPECT_NEAR (renderPoints (straight, laneSize)[512], 512.0f / 1023.0f, 1.0e-6f);

    // The bend belongs to the point at which a segment starts. With a bend of 1 the line follows
    // (exp (8t) - 1) / (exp (8) - 1), which is still only about 0.018 halfway along.
    std::vector<CurvePoint> bent { { 0.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f } };
    const double expected = (std::exp (8.0 * 512.0 / 1023.0) - 1.0) / (std::exp (8.0) - 1.0);
    EXPECT_NEAR (renderPoints (bent, laneSize)[512], expected, 1.0e-5);

    // Unsorted points are sorted and their ends pinned in place; the caller keeps that line.
    std::vector<CurvePoint> unsorted { { 0.9f, 0.2f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 0.1f, 0.0f, 0.0f } };
    const auto values = renderPoints (unsorted, 5);
    EXPECT_FLOAT_EQ (unsorted.front().x, 0.0f);
    EXPECT_FLOAT_EQ (unsorted[1].x, 0.5f);
    EXPECT_FLOAT_EQ (unsorted.back().x, 1.0f);
    // Five values sit at x = 0, 0.25, 0.5, 0.75 and 1. The one at 0.75 lies halfway between the
    // heights 1.0 and 0.2, which gives 0.6.
    EXPECT_NEAR (values[1], 0.5f, 1.0e-6f);
    EXPECT_NEAR (values[2], 1.0f, 1.0e-6f);
    EXPECT_NEAR (values[3], 0.6f, 1.0e-6f);
    EXPECT_NEAR (values[4], 0.2f, 1.0e-6f);

    // A one-value rendering reads the start of the line instead of dividing by zero.
    std::vector<CurvePoint> line { { 0.0f, 0.25f, 0.0f }, { 1.0f, 0.75f, 0.0f } };
    EXPECT_EQ (renderPoints (line, 1), std::vector<float> { 0.25f });
    EXPECT_TRUE (renderPoints (line, 0).empty());
}

TEST (CurvePoints, fitOfSimpleTables)
{
    std::vector<float> ramp ((size_t) laneSize);

    for (int i = 0; i < laneSize; ++i)
        ramp[(size_t) i] = rampAt (i);

    const auto rampPoints = fitPoints (ramp);
    ASSERT_EQ (rampPoints.size(), 2u);
    EXPECT_FLOAT_EQ (rampPoints[0].bend, 0.0f);
    EXPECT_FLOAT_EQ (rampPoints[1].x, 1.0f);
    EXPECT_FLOAT_EQ (rampPoints[1].y, 1.0f);

    // Every bend fits a constant exactly; the first one tried wins.
    const auto flatPoints = fitPoints (std::vector<float> ((size_t) laneSize, 0.4f));
    ASSERT_EQ (flatPoints.size(), 2u);
    EXPECT_FLOAT_EQ (flatPoints[0].x, 0.0f);
    EXPECT_FLOAT_EQ (flatPoints[0].y, 0.4f);
    EXPECT_FLOAT_EQ (flatPoints[0].bend, -1.0f);
    EXPECT_FLOAT_EQ (flatPoints[1].bend, 0.0f);

    // The fit gives two points even for an empty table or a single value, so a caller can rely on
    // a first and a last point.
    for (const auto& tiny : { std::vector<float> {}, std::vector<float> { 0.6f } })
    {
        const auto points = fitPoints (tiny);
        ASSERT_EQ (points.size(), 2u);
        EXPECT_FLOAT_EQ (points[0].y, tiny.empty() ? 0.0f : 0.6f);
        EXPECT_FLOAT_EQ (points[1].y, points[0].y);
        EXPECT_FLOAT_EQ (points[1].x, 1.0f);
    }
}

TEST (CurvePoints, fitOfNoisyTablesRendersBackWithinTolerance)
{
    struct Case
    {
        const char* name;
        float noise;
        size_t maxPoints;
    };

    // A drawn S-curve with a little hand jitter comes back as a few points; a table of pure
    // noise splits down to single steps but still renders back within the tolerance.
    const Case cases[] { { "drawn curve", 0.008f, 16 }, { "pure noise", 1.0f, (size_t) laneSize + 1 } };

    for (const auto& c : cases)
    {
        // The fixed seed makes the jitter the same in each run, so the point limit cannot fail by
        // chance.
        juce::Random random (11);
        std::vector<float> table ((size_t) laneSize);

        for (int i = 0; i < laneSize; ++i)
        {
            // The drawn case adds at most 0.004 to either side of shape 3. The noise case starts
            // from 0.5 and adds up to 0.5 either way, which covers the whole range.
            const float smooth = c.noise < 1.0f ? shapeValue (3, rampAt (i), 8) : 0.5f;
            table[(size_t) i] = juce::jlimit (0.0f, 1.0f, smooth + c.noise * (random.nextFloat() - 0.5f));
        }

        auto points = fitPoints (table);
        EXPECT_LE (points.size(), c.maxPoints) << c.name;
        EXPECT_GE (points.size(), 2u) << c.name;

        // Two points at the same x would make a segment of no width, so the positions must rise
        // strictly.
        for (size_t i = 1; i < points.size(); ++i)
            EXPECT_GT (points[i].x, points[i - 1].x) << c.name << " point " << i;

        const auto rendered = renderPoints (points, laneSize);
        float worst = 0.0f;

        for (int i = 0; i < laneSize; ++i)
            worst = std::max (worst, std::abs (rendered[(size_t) i] - table[(size_t) i]));

        // The tolerance of the fit is 0.01; the extra 0.0001 allows for rounding.
        EXPECT_LE (worst, 0.0101f) << c.name;
    }
}

//==============================================================================
TEST (LaneResolution, pitchAmountMovesIntoTheLane)
{
    struct Case
    {
        float pitch;
        float bendRange;
        float laneValue;
    };

    // The lane's centre, 0.5, means no shift, and its ends mean the bend range down and up. The
    // range is at least 12 and a fraction is rounded up: 7 semitones in a range of 12 sit at 0.5 +
    // 7 / 24 = 0.792, while 12.5 needs a range of 13.
    const Case cases[] { { 7.0f, 12.0f, 0.5f + 7.0f / 24.0f }, { 19.0f, 19.0f, 1.0f }, { 12.5f, 13.0f, 0.5f + 12.5f / 26.0f } };

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.pitch = c.pitch;
        settings.laneLfos[lanes::pitch].depth = 0.5f;
        LaneTables tables;

        resolveLanes (settings, tables);

        EXPECT_TRUE (tables.masterOn) << c.pitch;
        EXPECT_TRUE (tables.on[lanes::pitch]) << c.pitch;
        EXPECT_NEAR (tables.values[lanes::pitch][700], c.laneValue, 1.0e-6f) << c.pitch;
        EXPECT_FLOAT_EQ (settings.pitch, c.bendRange) << c.pitch;
        // The LFO depth was a share of the pitch amount and becomes a share of the whole lane.
        // Half of 7 semitones is 3.5, and in a lane 24 semitones wide that is 0.146, so the swing
        // sounds as wide as before.
        EXPECT_NEAR (settings.laneLfos[lanes::pitch].depth, 0.5f * c.pitch / (2.0f * c.bendRange), 1.0e-6f) << c.pitch;
    }
}

TEST (LaneResolution, drawnActiveLaneTurnsTheLineOffAndOthersFollowTheBuild)
{
    EngineSettings settings;
    // The amounts choose the branch for each lane: reverb and hp are above zero and count as
    // active, while an lfoDepth of 0 leaves its lane off.
    settings.reverb = 0.4f;
    settings.hp = 0.55f;
    settings.lfoDepth = 0.0f;
    settings.volStart = -9.6f;
    LaneTables tables;

    for (int i = 0; i < laneSize; ++i)
    {
        tables.values[lanes::build][i] = rampAt (i);
        tables.values[lanes::reverb][i] = 0.25f;
        tables.values[lanes::lfoRate][i] = 0.3f;
        tables.values[lanes::bomber][i] = 0.2f;
        tables.values[lanes::vol][i] = 0.0f;
    }

    // Only custom is set for reverb, so its on flag below has to come from resolveLanes. The
    // bomber lane gets both flags, so that the checks can see them being cleared.
    tables.custom[lanes::reverb] = true;
    tables.custom[lanes::bomber] = true;
    tables.on[lanes::bomber] = true;

    resolveLanes (settings, tables);

    // Reverb is both drawn and active, and one such lane is enough to turn the line off. The drawn
    // values stay, while hp, active but not drawn, takes over the build's values.
    EXPECT_FALSE (tables.masterOn);
    EXPECT_TRUE (tables.on[lanes::reverb]);
    EXPECT_FLOAT_EQ (tables.values[lanes::reverb][100], 0.25f);
    EXPECT_TRUE (tables.on[lanes::hp]);
    EXPECT_FLOAT_EQ (tables.values[lanes::hp][100], rampAt (100));
    // A lane that is off is filled with its neutral value, 1 for most of those checked here but
    // 0.5, the centre, for pan.
    EXPECT_FALSE (tables.on[lanes::lfoDepth]);
    EXPECT_FLOAT_EQ (tables.values[lanes::lfoDepth][100], 1.0f);
    EXPECT_FALSE (tables.on[lanes::pan]);
    EXPECT_FLOAT_EQ (tables.values[lanes::pan][100], 0.5f);
    EXPECT_FALSE (tables.on[lanes::bomber]);
    EXPECT_FALSE (tables.custom[lanes::bomber]);
    EXPECT_FLOAT_EQ (tables.values[lanes::bomber][100], 1.0f);
    // The rate lane keeps its stored values although it is not marked custom.
    EXPECT_FLOAT_EQ (tables.values[lanes::lfoRate][100], 0.3f);

    // Not custom and active: the vol lane follows the build, then gets its floor.
    EXPECT_NEAR (tables.values[lanes::vol][0], 0.04f, 1.0e-6f);
    EXPECT_NEAR (tables.values[lanes::vol][1023], 1.0f, 1.0e-6f);
    // The floor turns a volume v into 0.04 + 0.96 v. The start level fits a division by the same
    // 0.96: -9.6 / 0.96 = -10.
    EXPECT_NEAR (settings.volStart, -10.0f, 1.0e-5f);
}

TEST (LaneResolution, widthAndVolumeNormalisation)
{
    LaneTables tables;
    EngineSettings settings;
    // The first and last inputs lie outside 0 to 1 and are clamped before the mapping. Width then
    // becomes 0.5 + 0.5 v and volume 0.04 + 0.96 v, so 0.5 gives 0.75 and 0.52.
    const float inputs[] { -1.0f, 0.0f, 0.5f, 1.0f, 2.0f };
    const float widths[] { 0.5f, 0.5f, 0.75f, 1.0f, 1.0f };
    const float volumes[] { 0.04f, 0.04f, 0.52f, 1.0f, 1.0f };

    for (int i = 0; i < 5; ++i)
        tables.values[lanes::width][i] = tables.values[lanes::vol][i] = inputs[i];

    normaliseWidthLane (tables);
    // -29 / 0.96 would be -30.2, below the lowest start level, so the result is held at -30.
    settings.volStart = -29.0f;
    normaliseVolumeLane (settings, tables);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (tables.values[lanes::width][i], widths[i], 1.0e-6f) << inputs[i];
        EXPECT_NEAR (tables.values[lanes::vol][i], volumes[i], 1.0e-6f) << inputs[i];
    }

    EXPECT_FLOAT_EQ (settings.volStart, -30.0f);
}

//==============================================================================
TEST (LaneOperations, shapesFillTheLaneInItsRange)
{
    auto p = makeProcessor();
    // Equal ends would make the LFO rate ramp flat. The shape still has to be visible, so the case
    // below expects it to rise by 2 / 9, from 0.5 to 0.722.
    p->setParameterById ("lfoFrom", 0.5f);
    p->setParameterById ("lfoTo", 0.5f);

    struct Case
    {
        int lane;
        int shape;
        bool fullRange;
        float first;
        float last;
    };

    // Without fullRange the hit rate stays between 1 / 3 and 7 / 9, so a shape of constant 1 gives
    // 7 / 9 and one of constant 0 gives 1 / 3. A pitch ramp uses the upper half, from the centre
    // to 1, while constant 0 goes to the bottom. Reverb takes the shape as it is.
    const Case cases[] {
        { lanes::hitRate, 16, false, 7.0f / 9.0f, 7.0f / 9.0f },
        { lanes::hitRate, 28, false, 1.0f / 3.0f, 1.0f / 3.0f },
        { lanes::hitRate, 16, true, 1.0f, 1.0f },
        { lanes::lfoRate, 0, false, 0.5f, 0.5f + 2.0f / 9.0f },
        { lanes::pitch, 0, false, 0.5f, 1.0f },
        { lanes::pitch, 28, false, 0.0f, 0.0f },
        { lanes::reverb, 22, false, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        p->applyLaneShape (c.lane, c.shape, c.fullRange);
        const auto values = laneOf (*p, c.lane);
        EXPECT_NEAR (values.front(), c.first, 1.0e-5f) << "lane " << c.lane << " shape " << c.shape;
        EXPECT_NEAR (values.back(), c.last, 1.0e-5f) << "lane " << c.lane << " shape " << c.shape;
        EXPECT_TRUE (p->laneCustom[(size_t) c.lane].load());
    }

    // The build lane's shape is remembered in its own field, not only in the table.
    p->applyLaneShape (lanes::build, 3, false);
    EXPECT_EQ (p->buildShapeId, 3);
}

TEST (LaneOperations, beginningAnEditSwitchesOnAndBakesTheImplicitLine)
{
    auto p = makeProcessor();
    // The step in the build line makes it easy to tell which lanes copied it: 0.2 before index 512
    // and 0.8 from there on.
    fillLane (*p, lanes::build, [] (int i) { return i < 512 ? 0.2f : 0.8f; });
    p->masterOnRef.set (0.0f);
    p->setParameterById ("hitFrom", 0.2f);
    p->setParameterById ("hitTo", 0.6f);
    p->setParameterById ("lfoDepth", 0.0f);
    p->setParameterById ("volStart", 0.0f);

    // Each lane starts off and not custom, so beginLaneEdit has to write down the line that
    // applied until now. Otherwise the first stroke would land on stale table values.
    for (int lane : { lanes::lfoRate, lanes::glitch, lanes::hitRate, lanes::lfoDepth, lanes::vol })
    {
        p->laneCustom[(size_t) lane].store (false);
        p->laneOnRefs[(size_t) lane].set (0.0f);
        p->beginLaneEdit (lane);
        EXPECT_TRUE (p->laneCustom[(size_t) lane].load()) << lane;
    }

    EXPECT_FLOAT_EQ (p->laneValues[lanes::glitch][100].load(), 0.2f);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::glitch][900].load(), 0.8f);

    // With the Dry/Wet Line off the hit rate rises over the build, not along the line.
    EXPECT_NEAR (p->laneValues[lanes::hitRate][0].load(), 0.2f, 1.0e-6f);
    EXPECT_NEAR (p->laneValues[lanes::hitRate][1023].load(), 0.6f, 1.0e-6f);

    // An amount of zero would make the drawn lane inaudible, so starting an edit also raises it:
    // the LFO depth to 0.5 and the volume start to -9.
    EXPECT_TRUE (p->laneOnRefs[lanes::lfoDepth].isOn());
    EXPECT_NEAR (plainValue (*p, "lfoDepth"), 0.5f, 1.0e-6f);
    EXPECT_TRUE (p->laneOnRefs[lanes::vol].isOn());
    EXPECT_NEAR (plainValue (*p, "volStart"), -9.0f, 1.0e-4f);

    // A custom lane keeps what it holds.
    p->laneValues[lanes::glitch][100].store (0.9f);
    p->beginLaneEdit (lanes::glitch);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::glitch][100].load(), 0.9f);
}

TEST (LaneOperations, hitRateLaneSwitchesThePattern)
{
    auto p = makeProcessor();
    const int before = p->lanesChangeCount.load();

    // Nothing remembered since construction: back to pattern 1.
    p->setParameterById ("pattern", 24.0f);
    p->setLaneOn (lanes::hitRate, false);
    EXPECT_EQ ((int) plainValue (*p, "pattern"), 1);

    // Pattern 24 is the one that plays from the hit rate lane. Switching the lane on remembers the
    // pattern in use, here 5, and switching it off brings that one back.
    p->setParameterById ("pattern", 5.0f);
    p->setLaneOn (lanes::hitRate, true);
    EXPECT_EQ ((int) plainValue (*p, "pattern"), 24);
    p->setLaneOn (lanes::hitRate, false);
    EXPECT_EQ ((int) plainValue (*p, "pattern"), 5);

    // Each of the three setLaneOn calls counts once; the parameter changes between them do not
    // count.
    EXPECT_EQ (p->lanesChangeCount.load(), before + 3);

    // The build lane has no on flag of its own in this call: it switches the line as a whole.
    p->setLaneOn (lanes::build, true);
    EXPECT_TRUE (p->masterOnRef.isOn());
    p->setLaneOn (lanes::reverb, false);
    EXPECT_FALSE (p->laneOnRefs[lanes::reverb].isOn());
}

TEST (LaneOperations, transformsSmoothingAndReset)
{
    auto p = makeProcessor();
    p->setParameterById ("length", 3.0f); // 8 bars
    fillLane (*p, lanes::hp, rampAt);
    const int before = p->lanesChangeCount.load();

    // A shift moves by one beat. Eight bars are 32 beats, so a beat is 1024 / 32 = 32 values, and
    // the first 32 wrap round to the end.
    p->transformLane (lanes::hp, curves::shiftLeft);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::hp][0].load(), rampAt (32));
    EXPECT_FLOAT_EQ (p->laneValues[lanes::hp][1023].load(), rampAt (31));
    EXPECT_EQ (p->laneShapeId[lanes::hp], -1);
    EXPECT_EQ (p->lanesChangeCount.load(), before + 1);

    // Lane numbers outside the table are ignored and do not count as a change.
    p->transformLane (LaneTables::numLanes, curves::flipVertical);
    p->transformLane (-1, curves::flipVertical);
    EXPECT_EQ (p->lanesChangeCount.load(), before + 1);

    // The average repeats the end values past either end.
    fillLane (*p, lanes::gate, [] (int i) { return i == 1023 || (i >= 512 && i < 600) ? 1.0f : 0.0f; });
    // The average covers 33 values, 16 to each side. At 511 it takes in 512 to 527, 16 ones. At
    // 1023 the end value stands in for the 16 missing ones, which makes 17. At 0 a wrap would let
    // in the 1 from the far end, so the 0 there rules it out.
    p->smoothLane (lanes::gate);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::gate][0].load(), 0.0f);
    EXPECT_NEAR (p->laneValues[lanes::gate][511].load(), 16.0f / 33.0f, 1.0e-6f);
    EXPECT_NEAR (p->laneValues[lanes::gate][1023].load(), 17.0f / 33.0f, 1.0e-6f);

    p->resetLane (lanes::gate);
    EXPECT_FALSE (p->laneCustom[lanes::gate].load());
    EXPECT_FLOAT_EQ (p->laneValues[lanes::gate][300].load(), 1.0f);

    // Unlike the gate and LFO rate lanes, the hit rate lane stays custom after a reset and holds a
    // flat 1 / 3.
    p->resetLane (lanes::hitRate);
    EXPECT_TRUE (p->laneCustom[lanes::hitRate].load());
    EXPECT_NEAR (p->laneValues[lanes::hitRate][300].load(), 1.0f / 3.0f, 1.0e-6f);

    p->laneCustom[lanes::lfoRate].store (true);
    p->resetLane (lanes::lfoRate);
    EXPECT_FALSE (p->laneCustom[lanes::lfoRate].load());

    p->resetLane (lanes::build);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::build][1023].load(), 1.0f);
    EXPECT_EQ (p->buildShapeId, 0);

    for (int band = 0; band < 3; ++band)
        for (int i = 0; i < LaneTables::shapeSize; ++i)
            p->sidechainShapes[(size_t) band][(size_t) i].store (i < 16 ? 1.0f : 0.0f);

    // Band 7 is past the three bands and is held at the last, 2, instead of being ignored like a
    // wrong lane. The ones in its first 16 steps move right, and band 1 shows that the other bands
    // are left alone.
    p->transformShaperBand (7, curves::shiftRight);
    EXPECT_FLOAT_EQ (p->sidechainShapes[2][16].load(), 1.0f);
    EXPECT_FLOAT_EQ (p->sidechainShapes[2][0].load(), 0.0f);
    EXPECT_FLOAT_EQ (p->sidechainShapes[1][0].load(), 1.0f);
    EXPECT_EQ (p->currentSidechainPreset, -1);
}

TEST (LaneOperations, pointsAreKeptUntilTheTableIsWrittenDirectly)
{
    auto p = makeProcessor();
    p->laneShapeId[lanes::lp] = 4;

    // The points come in unsorted and short of both ends, to show that the lane keeps the sorted,
    // pinned version.
    p->setLanePoints (lanes::lp, { { 0.6f, 1.0f, 0.0f }, { 0.1f, 0.0f, 0.5f }, { 0.95f, 0.0f, 0.0f } });
    EXPECT_EQ (p->laneShapeId[lanes::lp], -1);
    EXPECT_TRUE (p->laneCustom[lanes::lp].load());
    EXPECT_FLOAT_EQ (p->laneValues[lanes::lp][0].load(), 0.0f);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::lp][1023].load(), 0.0f);

    const auto kept = p->lanePoints (lanes::lp);
    ASSERT_EQ (kept.size(), 3u);
    EXPECT_FLOAT_EQ (kept[0].x, 0.0f);
    // The bend moves along with its point when the list is sorted: the point given at 0.1 is now
    // the first and still has 0.5.
    EXPECT_FLOAT_EQ (kept[0].bend, 0.5f);
    EXPECT_FLOAT_EQ (kept[1].x, 0.6f);
    EXPECT_FLOAT_EQ (kept[2].x, 1.0f);

    // An empty list changes nothing.
    p->setLanePoints (lanes::lp, {});
    EXPECT_EQ (p->lanePoints (lanes::lp).size(), 3u);

    // A direct write drops the points; they are fitted to the table again.
    for (int i = 0; i < laneSize; ++i)
        p->setLaneValue (lanes::lp, i, 0.25f);

    // A value too high is clamped to 1, an index or lane outside the table is ignored, and NaN is
    // stored as 0. NaN needs care because it fails each comparison and could pass a plain clamp.
    p->setLaneValue (lanes::lp, 0, 3.0f);
    p->setLaneValue (lanes::lp, laneSize, 0.0f);
    p->setLaneValue (-1, 0, 0.0f);
    p->setLaneValue (lanes::lp, 5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p->laneValues[lanes::lp][0].load(), 1.0f);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::lp][5].load(), 0.0f);
    // Puts back the neighbours' value, so that only index 0 differs from 0.25 and the fitted ends
    // are known.
    p->setLaneValue (lanes::lp, 5, 0.25f);

    const auto fitted = p->lanePoints (lanes::lp);
    EXPECT_FALSE (fitted.empty());
    EXPECT_FLOAT_EQ (fitted.front().y, 1.0f);
    EXPECT_FLOAT_EQ (fitted.back().y, 0.25f);

    // A direct write to the build lane also makes its remembered shape invalid.
    p->setLaneValue (lanes::build, 3, 0.5f);
    EXPECT_EQ (p->buildShapeId, -1);
}

TEST (LaneOperations, everyLoadForgetsTheShapesPickedForTheLanes)
{
    // A lane's values after a load come from the preset or the state, not from a shape pick:
    // the Line Shape box must not go on naming the shape picked before.
    auto p = makeProcessor();
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    const std::pair<const char*, std::function<void()>> loads[] = {
        { "factory preset", [&] { p->applyFactoryPreset (5); } },
        { "init", [&] {
             const auto& library = p->presetLibrary;
             // The entry is looked up by its kind, so the test does not depend on where it stands
             // in the library.
             const auto init = std::find_if (library.begin(), library.end(), [] (const auto& e) { return e.kind == PresetEntry::initKind; });
             // A failed ASSERT_NE leaves only this lambda. The ids then keep the 16 set below, so
             // the checks after the load fail as well.
             ASSERT_NE (init, library.end());
             p->loadPreset ((int) (init - library.begin()));
         } },
        { "state", [&] { p->setStateInformation (saved.getData(), (int) saved.getSize()); } },
    };

    for (const auto& [name, load] : loads)
    {
        // Filled again before each load, because otherwise the second and third would pass on the
        // -1 left by the first.
        p->laneShapeId.fill (16);
        load();

        for (int lane = 0; lane < TavelikAudioProcessor::numLanes; ++lane)
            EXPECT_EQ (p->laneShapeId[(size_t) lane], -1) << name << ", lane " << lane;
    }
}

TEST (LaneOperations, aShaperStepIsClampedAndMarksTheShapeEdited)
{
    auto p = makeProcessor();
    p->currentSidechainPreset = 3;
    const auto count = p->lanesChangeCount.load();

    p->setShaperStep (1, 10, 0.4f);
    p->setShaperStep (1, 11, 3.0f);
    p->setShaperStep (1, 12, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p->sidechainShapes[1][10].load(), 0.4f);
    EXPECT_FLOAT_EQ (p->sidechainShapes[1][11].load(), 1.0f);
    EXPECT_FLOAT_EQ (p->sidechainShapes[1][12].load(), 0.0f);
    EXPECT_EQ (p->currentSidechainPreset, -1);
    // A single step does not raise the lanes' change counter, unlike a lane transform.
    EXPECT_EQ (p->lanesChangeCount.load(), count);

    // Outside the table nothing is stored and the preset stays.
    p->currentSidechainPreset = 3;
    // Taken after the preset is set back to 3, so that the comparison sees nothing but the calls
    // below.
    const auto before = p->stateText();

    // One step past each edge: bands run from 0 to 2 and steps from 0 to 255.
    for (const auto& [band, index] : { std::pair { -1, 0 }, std::pair { 3, 0 }, std::pair { 0, -1 }, std::pair { 0, 256 } })
        p->setShaperStep (band, index, 0.1f);

    EXPECT_EQ (p->currentSidechainPreset, 3);
    EXPECT_EQ (p->stateText(), before);
}
