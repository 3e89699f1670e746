#include "engine/BuildEngine.h"
#include "engine/ModPresets.h"
#include "engine/Modulation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int chunk = ChunkValues::maxSamples;
    constexpr float tolerance = 1.0e-5f;

    enum Wave
    {
        sine = 0,
        triangle,
        square,
        sawDown,
        sawUp,
        scratch,
        stairs,
        sampleHold,
        pump
    };

    /** Settings in which nothing modulates: every lane off, every amount neutral. */
    EngineSettings quietSettings()
    {
        EngineSettings s;
        s.bars = 4;
        return s;
    }

    std::unique_ptr<LaneTables> flatLanes (float value = 0.0f)
    {
        auto lanes = std::make_unique<LaneTables>();

        for (auto& lane : lanes->values)
            std::fill (std::begin (lane), std::end (lane), value);

        return lanes;
    }

    void fillLane (LaneTables& lanes, int lane, float value, bool on = true)
    {
        std::fill (std::begin (lanes.values[lane]), std::end (lanes.values[lane]), value);
        lanes.on[lane] = on;
        lanes.custom[lane] = true;
    }

    /** A synced Saw Up at one cycle per four beats: its value at beat b is (b / 4) mod 1. */
    ModLfo sawMod (int target, float depth)
    {
        ModLfo mod;
        mod.on = true;
        mod.sync = true;
        mod.shape = sawUp;
        mod.rate = 0.0f;
        mod.target = target;
        mod.depth = depth;
        return mod;
    }

    LaneLfo lfoOf (int shape, float depth, float rate = 0.0f, bool sync = true)
    {
        LaneLfo lfo;
        lfo.on = true;
        lfo.shape = shape;
        lfo.depth = depth;
        lfo.rate = rate;
        lfo.sync = sync;
        return lfo;
    }

    ChunkValues chunkAt (const EngineSettings& settings, const LaneTables& lanes, double position,
                         double bpm = 120.0)
    {
        Modulation modulation;
        modulation.prepare (fs);
        return modulation.process (settings, lanes, position, bpm, bpm / 60.0 / fs, chunk);
    }
}

//==============================================================================
TEST (LfoShapes, valuesOfEveryWave)
{
    struct Case
    {
        int shape;
        double phase;
        float expected;
    };

    const Case cases[] {
        { sine, 0.0, 1.0f },
        { sine, 0.5, 0.0f },
        { triangle, 0.0, 1.0f },
        { triangle, 0.25, 0.5f },
        { triangle, 0.5, 0.0f },
        { square, 0.0, (float) (0.5 + 0.5 * std::tanh (6.0)) },
        { square, 0.5, (float) (0.5 - 0.5 * std::tanh (6.0)) },
        { sawDown, 0.25, 0.75f },
        { sawUp, 0.25, 0.25f },
        { scratch, 0.0, 1.0f },
        { scratch, 0.25, (float) (0.5 + 0.5 * std::cos (4.0 * juce::MathConstants<double>::pi * 0.125)) },
        { scratch, 0.75, (float) (0.5 + 0.5 * std::cos (4.0 * juce::MathConstants<double>::pi * 0.875)) },
        { stairs, 0.1, 1.0f },
        { stairs, 0.3, 2.0f / 3.0f },
        { stairs, 0.9, 0.0f },
        { pump, 0.0, 0.0f },
        { pump, 0.5, (float) ((1.0 - std::exp (-3.5)) / (1.0 - std::exp (-7.0))) },
        { 12, 0.5, 0.0f }, // any other wave number is the sine
        { -1, 0.0, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (lfoShapeValue (c.shape, c.phase, 0), c.expected, tolerance) << c.shape << " at " << c.phase;
}

TEST (LfoShapes, sampleAndHoldHoldsOneValuePerCycle)
{
    // Fixed values: the same cycle gives the same value on every run and at every phase.
    EXPECT_FLOAT_EQ (lfoShapeValue (sampleHold, 0.1, 7), 5857.0f / 65535.0f);
    EXPECT_FLOAT_EQ (lfoShapeValue (sampleHold, 0.9, 7), 5857.0f / 65535.0f);
    EXPECT_FLOAT_EQ (lfoShapeValue (sampleHold, 0.0, 8), 5401.0f / 65535.0f);

    // Read at a phase counted in cycles, the value steps at each whole cycle.
    EXPECT_FLOAT_EQ (lfoWaveAt (sampleHold, 7.99), lfoShapeValue (sampleHold, 0.0, 7));
    EXPECT_FLOAT_EQ (lfoWaveAt (sampleHold, 8.0), lfoShapeValue (sampleHold, 0.0, 8));
    EXPECT_FLOAT_EQ (lfoWaveAt (sawUp, -0.25), 0.75f);
}

TEST (LaneValues, tableReadInterpolatesAndClamps)
{
    auto lanes = flatLanes();
    auto& table = lanes->values[lanes::hp];

    for (int i = 0; i < LaneTables::laneSize; ++i)
        table[i] = (float) i;

    EXPECT_FLOAT_EQ (laneValueAt (table, 0.5), 511.5f);
    EXPECT_FLOAT_EQ (laneValueAt (table, 1.0), 1023.0f);
    EXPECT_FLOAT_EQ (laneValueAt (table, 2.0), 1023.0f);
    EXPECT_FLOAT_EQ (laneValueAt (table, -1.0), 0.0f);

    EXPECT_FLOAT_EQ (laneNeutralValue (lanes::lp), 1.0f);
    EXPECT_FLOAT_EQ (laneNeutralValue (lanes::width), 0.5f);
    EXPECT_FLOAT_EQ (laneNeutralValue (lanes::bomber), 1.0f);
    EXPECT_FLOAT_EQ (laneNeutralValue (15), 0.0f);

    for (int lane = -1; lane <= 15; ++lane)
        EXPECT_EQ (hasLaneOnSwitch (lane), (lane >= 1 && lane <= 10) || lane == 14) << lane;
}

//==============================================================================
TEST (LaneLfos, depthAndActionPerLane)
{
    constexpr double length = 16.0;

    // Saw Up at 1/4: a cycle per beat, so at beat b the wave is b mod 1.
    const auto saw = lfoOf (sawUp, 1.0f, 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (saw.applyLaneLfo (lanes::hp, 0.8f, 0.0, 120.0, length), 0.0f);
    EXPECT_NEAR (saw.applyLaneLfo (lanes::hp, 0.8f, 0.5, 120.0, length), 0.4f, tolerance);
    EXPECT_NEAR (saw.applyLaneLfo (lanes::hp, 0.8f, 0.999999, 120.0, length), 0.8f, tolerance);

    auto faint = saw;
    faint.depth = 0.001f;
    EXPECT_FLOAT_EQ (faint.applyLaneLfo (lanes::hp, 0.8f, 0.0, 120.0, length), 0.8f);

    auto off = saw;
    off.on = false;
    EXPECT_FLOAT_EQ (off.applyLaneLfo (lanes::hp, 0.8f, 0.0, 120.0, length), 0.8f);

    // The width lane scales around its middle, so the middle never moves.
    for (const auto beat : { 0.0, 0.3, 0.7 })
        EXPECT_FLOAT_EQ (saw.applyLaneLfo (lanes::width, 0.5f, beat, 120.0, length), 0.5f);

    EXPECT_NEAR (saw.applyLaneLfo (lanes::width, 1.0f, 0.5, 120.0, length), 0.75f, tolerance);

    // The pitch lane swings by half the depth either way; a sine starts at its top.
    const auto swing = lfoOf (sine, 1.0f, 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (swing.applyLaneLfo (lanes::pitch, 0.5f, 0.0, 120.0, length), 1.0f);
    EXPECT_NEAR (swing.applyLaneLfo (lanes::pitch, 0.5f, 0.5, 120.0, length), 0.0f, tolerance);
    EXPECT_FLOAT_EQ (swing.applyLaneLfo (lanes::pitch, 0.9f, 0.0, 120.0, length), 1.0f); // clamped
}

TEST (LaneLfos, syncedAndFreeRates)
{
    // 4/9 is the fifth division, 1/8T: three cycles per beat.
    EXPECT_DOUBLE_EQ (laneLfoCyclesPerBeat (4.0f / 9.0f, true, 120.0), 3.0);
    const auto triplet = lfoOf (sawUp, 1.0f, 4.0f / 9.0f);
    EXPECT_NEAR (triplet.laneLfoValue (1.0 / 6.0, 120.0, 16.0), 0.5f, tolerance);
    EXPECT_NEAR (triplet.laneLfoValue (0.25, 77.0, 16.0), 0.75f, tolerance); // synced: the tempo does not matter

    // Halfway between two divisions rounds to the even one.
    EXPECT_DOUBLE_EQ (syncedCyclesPerBeat (0.5f), divisionRates[4]);
    EXPECT_DOUBLE_EQ (syncedCyclesPerBeat (2.0f), divisionRates[9]);

    // Free, rate 1 is 40 Hz: at 120 BPM 20 cycles per beat.
    EXPECT_NEAR (laneLfoCyclesPerBeat (1.0f, false, 120.0) * 120.0 / 60.0, 40.0, 1.0e-9);
    EXPECT_NEAR (laneLfoCyclesPerBeat (0.0f, false, 120.0) * 120.0 / 60.0, 0.05, 1.0e-12);
    const auto free = lfoOf (sawUp, 1.0f, 1.0f, false);
    EXPECT_NEAR (free.laneLfoValue (0.01, 120.0, 16.0), 0.2f, tolerance);

    EXPECT_NEAR (freeModRateHz (0.0f), 0.02, 1.0e-12);
    EXPECT_NEAR (freeModRateHz (1.0f), 2000.0, 1.0e-9);
}

TEST (LaneLfos, rampReachesTheEndRate)
{
    constexpr double length = 16.0;

    for (const auto curve : { 0.0f, 1.0f, -1.0f })
    {
        auto lfo = lfoOf (sawUp, 1.0f, 0.0f); // 0.25 cycles per beat at the start
        lfo.ramp = true;
        lfo.to = 1.0f; // 16 cycles per beat at the end
        lfo.curve = curve;

        // The instantaneous rate, from the Saw Up's rise over a short step.
        const auto rateAt = [&lfo] (double beat) {
            constexpr double step = 1.0e-4;
            const auto rise = lfo.laneLfoValue (beat, 120.0, length) - lfo.laneLfoValue (beat - step, 120.0, length);
            return (rise < 0.0f ? rise + 1.0f : rise) / step;
        };

        EXPECT_NEAR (rateAt (length), 16.0, 0.05) << curve;

        if (curve >= 0.0f)
        {
            EXPECT_NEAR (rateAt (0.001), 0.25, 0.01) << curve;
        }
    }

    // A late curve is still slow at the middle, an early one already fast.
    auto late = lfoOf (sawUp, 1.0f, 0.0f);
    late.ramp = true;
    late.to = 1.0f;
    late.curve = 1.0f;
    auto early = late;
    early.curve = -1.0f;
    const auto phaseAtMiddle = [] (const LaneLfo& l) {
        // Count whole cycles by summing the rises of the Saw Up.
        double cycles = 0.0;
        float last = l.laneLfoValue (0.0, 120.0, 16.0);

        for (int i = 1; i <= 8000; ++i)
        {
            const auto now = l.laneLfoValue (i * 0.001, 120.0, 16.0);
            cycles += now >= last ? now - last : now + 1.0f - last;
            last = now;
        }

        return cycles;
    };
    EXPECT_LT (phaseAtMiddle (late), phaseAtMiddle (early));
}

//==============================================================================
TEST (LaneValues, buildValueFromLaneOrHostAndItsLfo)
{
    auto settings = quietSettings();
    auto lanes = flatLanes();
    fillLane (*lanes, lanes::build, 0.6f);

    EXPECT_FLOAT_EQ (buildValueAt (settings, *lanes, 0.5, 120.0), 0.6f);

    settings.macroMode = true;
    settings.build = 0.3f;
    EXPECT_FLOAT_EQ (buildValueAt (settings, *lanes, 0.5, 120.0), 0.3f);

    // A Saw Up at 1/4, depth 0.5: the build value at a cycle start is halved.
    settings.macroMode = false;
    settings.laneLfos[lanes::build] = lfoOf (sawUp, 0.5f, 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (buildValueAt (settings, *lanes, 0.0, 120.0), 0.3f);
    EXPECT_NEAR (buildValueAt (settings, *lanes, 0.5 / 16.0, 120.0), 0.6f * 0.75f, tolerance);
}

TEST (LaneValues, switchesDryWetAndImplicitLines)
{
    auto settings = quietSettings();
    settings.lfoFrom = 0.2f;
    settings.lfoTo = 0.6f;
    settings.hitFrom = 0.1f;
    settings.hitTo = 0.5f;

    auto lanes = flatLanes();
    fillLane (*lanes, lanes::hp, 0.8f);
    fillLane (*lanes, lanes::lp, 0.2f, false);
    fillLane (*lanes, lanes::bomber, 0.4f);
    const float build = 0.5f;

    const auto value = [&] (int lane, double x = 0.25) { return settings.laneValue (*lanes, lane, x, build, 120.0); };

    EXPECT_FLOAT_EQ (value (lanes::build), build);
    EXPECT_FLOAT_EQ (value (lanes::hp), 0.8f);
    EXPECT_FLOAT_EQ (value (lanes::lp), 1.0f);      // off: its neutral value
    EXPECT_FLOAT_EQ (value (lanes::lfoRate), 0.4f); // lfoFrom to lfoTo by the build value
    EXPECT_FLOAT_EQ (value (lanes::glitch), build);
    EXPECT_FLOAT_EQ (value (lanes::hitRate), 0.2f); // hitFrom to hitTo by position
    EXPECT_FLOAT_EQ (value (lanes::hitRate, 2.0), 0.5f);
    EXPECT_FLOAT_EQ (value (99), 0.0f);

    settings.dryWet = 0.5f;
    EXPECT_FLOAT_EQ (value (lanes::hp), 0.4f);
    EXPECT_FLOAT_EQ (value (lanes::bomber), 0.4f); // BOMBER keeps its own amount

    lanes->masterOn = true; // the Dry/Wet Line scales the lanes by the build value
    EXPECT_FLOAT_EQ (value (lanes::hp), 0.2f);
    EXPECT_FLOAT_EQ (value (lanes::bomber), 0.4f);
    EXPECT_FLOAT_EQ (value (lanes::hitRate), 0.3f); // the rate line now follows the build value

    // A drawn lane replaces the implicit line and still takes its LFO.
    fillLane (*lanes, lanes::lfoRate, 0.9f, false);
    EXPECT_FLOAT_EQ (value (lanes::lfoRate), 0.9f);
    settings.laneLfos[lanes::lfoRate] = lfoOf (sine, 0.4f);
    EXPECT_FLOAT_EQ (value (lanes::lfoRate, 0.0), 1.0f);
}

//==============================================================================
TEST (ChunkModulation, modVolumeFactorFollowsTheDepthSign)
{
    auto lanes = flatLanes();

    struct Case
    {
        float depth, expected;
    };

    // At beat 1 the synced Saw Up reads 0.25.
    const Case cases[] { { 1.0f, 0.25f }, { -1.0f, 0.75f }, { 0.5f, 1.0f - 0.75f / 2.0f }, { 0.0005f, 1.0f } };

    for (const auto& c : cases)
    {
        auto settings = quietSettings();
        settings.mods[0] = sawMod (modTables::volume, c.depth);
        EXPECT_NEAR (chunkAt (settings, *lanes, 1.0).modVolume, c.expected, tolerance) << c.depth;
    }

    // Two MOD LFOs on the volume multiply.
    auto settings = quietSettings();
    settings.mods[0] = sawMod (modTables::volume, 1.0f);
    settings.mods[2] = sawMod (modTables::volume, -1.0f);
    EXPECT_NEAR (chunkAt (settings, *lanes, 1.0).modVolume, 0.25f * 0.75f, tolerance);
}

TEST (ChunkModulation, bomberPushesCapAndLimits)
{
    auto lanes = flatLanes();

    {
        // The BOMBER knob drives the amount while lane 14 is off.
        auto settings = quietSettings();
        settings.transition = 0.5f;
        settings.bomber[modTables::bomberPitch] = { true, 0.0f, 0.5f };
        const auto values = chunkAt (settings, *lanes, 0.0);
        EXPECT_FLOAT_EQ (values.bomberAmount, 0.5f);
        EXPECT_FLOAT_EQ (values.pitchSemitones, 6.0f);

        // Lane 14 on takes over from the knob, and a MOD LFO adds to either.
        fillLane (*lanes, lanes::bomber, 0.2f);
        settings.mods[1] = sawMod (modTables::bomber, 1.0f);
        EXPECT_NEAR (chunkAt (settings, *lanes, 2.0).bomberAmount, 0.7f, tolerance);
        lanes->on[lanes::bomber] = false;
    }

    // hp 0.8 from the lane: a push of +0.5 (BOMBER 0.25, MOD 0.25) stops at 0.85, -0.5 goes to 0.3.
    struct Case
    {
        float push, expected;
    };

    for (const auto& c : { Case { 0.5f, 0.85f }, Case { -0.5f, 0.3f } })
    {
        auto settings = quietSettings();
        settings.hp = 1.0f;
        fillLane (*lanes, lanes::hp, 0.8f);
        settings.transition = 0.5f;
        settings.bomber[modTables::bomberHp] = { true, 0.0f, c.push };
        settings.mods[0] = sawMod (modTables::hpSweep, c.push); // reads 0.5 at beat 2
        EXPECT_NEAR (chunkAt (settings, *lanes, 2.0).hpAmount, c.expected, tolerance) << c.push;
    }

    // Feedback never exceeds 0.9, whatever the MODs add.
    auto settings = quietSettings();
    settings.echoFb = 0.85f;

    for (auto& mod : settings.mods)
        mod = sawMod (modTables::echoFeedback, 1.0f);

    EXPECT_FLOAT_EQ (chunkAt (settings, *lanes, 3.99).echoFeedback, 0.9f);

    // A MOD target outside the list does nothing.
    settings = quietSettings();
    settings.mods[0] = sawMod (13, 1.0f);
    const auto neutral = chunkAt (quietSettings(), *lanes, 2.0);
    const auto ignored = chunkAt (settings, *lanes, 2.0);
    EXPECT_EQ (ignored.hpAmount, neutral.hpAmount);
    EXPECT_EQ (ignored.modVolume, 1.0f);
}

TEST (ChunkModulation, stageAmountsFromTheLanes)
{
    auto settings = quietSettings();
    settings.pitch = 12.0f;
    settings.pitchAmt = 1.0f;
    settings.lp = 0.5f;
    settings.delay = 1.0f;
    settings.gate = 0.4f;
    settings.width = 0.5f;
    settings.glitch = 0.5f;
    settings.pan = 0.25f;

    auto lanes = flatLanes();
    fillLane (*lanes, lanes::pitch, 0.75f);
    fillLane (*lanes, lanes::lp, 0.2f);
    fillLane (*lanes, lanes::delay, 0.5f);
    fillLane (*lanes, lanes::gate, 0.0f);
    fillLane (*lanes, lanes::width, 1.0f);
    fillLane (*lanes, lanes::pan, 0.0f);
    fillLane (*lanes, lanes::glitch, 1.0f, false);
    fillLane (*lanes, lanes::vol, 0.3f);

    const auto v = chunkAt (settings, *lanes, 0.0);
    EXPECT_FLOAT_EQ (v.pitchSemitones, 6.0f);
    EXPECT_FLOAT_EQ (v.lpAmount, 0.4f);
    EXPECT_FLOAT_EQ (v.echoSend, std::pow (0.5f, 0.75f));
    EXPECT_FLOAT_EQ (v.gateAmount, 0.1f); // the gate lane at 0 still gives a quarter of the knob
    EXPECT_FLOAT_EQ (v.widthAmount, 0.5f);
    EXPECT_FLOAT_EQ (v.chopAmount, 0.5f);
    EXPECT_FLOAT_EQ (v.pan, -0.75f);
    EXPECT_FLOAT_EQ (v.volLane, 0.3f);
    EXPECT_FLOAT_EQ (v.reverbSize, settings.revSize);

    lanes->on[lanes::gate] = false; // without the gate lane, no gate at all
    EXPECT_FLOAT_EQ (chunkAt (settings, *lanes, 0.0).gateAmount, 0.0f);
}

//==============================================================================
TEST (GlobalLfo, panAndVolumePerSample)
{
    auto lanes = flatLanes();
    auto settings = quietSettings();
    settings.lfoDepth = 1.0f;
    settings.lfoShape = sawUp;
    settings.lfoSync = true;
    fillLane (*lanes, lanes::lfoRate, 2.0f / 9.0f, false); // one cycle per beat

    const double bpm = 120.0;
    const double beatsPerSample = bpm / 60.0 / fs;
    const double position = 0.25;

    settings.lfoTarget = modTables::lfoPan;
    auto values = chunkAt (settings, *lanes, position, bpm);
    EXPECT_FLOAT_EQ (values.lfoRate, 1.0f);

    for (int i = 0; i < chunk; i += 7)
    {
        const auto w = (float) (position + i * beatsPerSample);
        EXPECT_NEAR (values.samplePan[(size_t) i], 2.0f * w - 1.0f, tolerance) << i;
        EXPECT_FLOAT_EQ (values.lfoGain[(size_t) i], 1.0f);
    }

    settings.lfoTarget = modTables::lfoVolume;
    settings.lfoDepth = 0.5f;
    values = chunkAt (settings, *lanes, position, bpm);

    for (int i = 0; i < chunk; i += 7)
    {
        const auto w = (float) (position + i * beatsPerSample);
        EXPECT_NEAR (values.lfoGain[(size_t) i], 1.0f - (1.0f - w) * 0.5f, tolerance) << i;
        EXPECT_FLOAT_EQ (values.samplePan[(size_t) i], values.pan);
    }

    // The depth lane scales the depth; with the lane at 0 nothing moves.
    fillLane (*lanes, lanes::lfoDepth, 0.0f);
    values = chunkAt (settings, *lanes, position, bpm);
    EXPECT_FLOAT_EQ (values.lfoDepth, 0.0f);
    EXPECT_FLOAT_EQ (values.lfoGain[5], 1.0f);
}

TEST (GlobalLfo, filterTargetClosesTheLowPass)
{
    auto lanes = flatLanes();
    auto settings = quietSettings();
    settings.lfoDepth = 1.0f;
    settings.lfoShape = sawUp;
    settings.lfoTarget = modTables::lfoFilter;
    settings.lp = 0.2f;
    fillLane (*lanes, lanes::lp, 0.0f); // the lane's own closing is 0.2
    fillLane (*lanes, lanes::lfoRate, 2.0f / 9.0f, false);

    // At a cycle's start the Saw Up is 0 and closes the filter by 0.85^2, capped at 0.85.
    EXPECT_FLOAT_EQ (chunkAt (settings, *lanes, 0.0).lpAmount, 0.85f);
    // Three quarters up the cycle it adds a quarter of that.
    EXPECT_NEAR (chunkAt (settings, *lanes, 0.75).lpAmount, 0.2f + 0.25f * 0.85f * 0.85f, tolerance);
    // At the top it leaves the amount alone; the per-sample arrays stay neutral.
    const auto top = chunkAt (settings, *lanes, 0.99999);
    EXPECT_NEAR (top.lpAmount, 0.2f, 1.0e-4f);
    EXPECT_FLOAT_EQ (top.lfoGain[10], 1.0f);
    EXPECT_FLOAT_EQ (top.samplePan[10], top.pan);
}

TEST (GlobalLfo, freePhaseRunsAndRestartsWhenTheBuildWraps)
{
    auto lanes = flatLanes();
    auto settings = quietSettings();
    settings.lfoSync = false;
    settings.lfoDepth = 0.0f; // silent: the phase still runs
    fillLane (*lanes, lanes::lfoRate, 0.7f, false);
    const double hz = freeModRateHz (0.7f); // about 63 Hz

    Modulation modulation;
    modulation.prepare (fs);
    const double beatsPerSample = 2.0 / fs;
    ChunkValues values;

    for (int c = 0; c < 100; ++c)
        values = modulation.process (settings, *lanes, 10.0 + c * chunk * beatsPerSample, 120.0, beatsPerSample, chunk);

    const auto cycles = hz * 100 * chunk / fs;
    ASSERT_GE (cycles, 2.0);
    EXPECT_EQ (modulation.lfoCycle, (int64_t) std::floor (cycles));
    EXPECT_NEAR (modulation.lfoPhase, cycles - std::floor (cycles), 1.0e-9);
    EXPECT_NEAR (values.lfoRate, hz, 1.0e-3);

    // Faster than the volume smoother can follow: the gains are taken at once.
    EXPECT_TRUE (values.lfoGainInstant);

    // Back at the start of the build: the phase restarts, the cycle count runs on.
    modulation.process (settings, *lanes, 0.0, 120.0, beatsPerSample, chunk);
    EXPECT_NEAR (modulation.lfoPhase, hz * chunk / fs, 1.0e-12);
    EXPECT_EQ (modulation.lfoCycle, (int64_t) std::floor (cycles));

    fillLane (*lanes, lanes::lfoRate, 0.5f, false); // about 6 Hz
    EXPECT_FALSE (modulation.process (settings, *lanes, 0.1, 120.0, beatsPerSample, chunk).lfoGainInstant);

    // Audible, a free Saw Up reads the phase as it stands, then moves on by one sample.
    settings.lfoDepth = 1.0f;
    settings.lfoShape = sawUp;
    settings.lfoTarget = modTables::lfoVolume;
    const auto phase = modulation.lfoPhase;
    values = modulation.process (settings, *lanes, 0.2, 120.0, beatsPerSample, chunk);
    EXPECT_NEAR (values.lfoGain[0], (float) phase, 1.0e-6f);
    EXPECT_NEAR (values.lfoGain[1], (float) (phase + freeModRateHz (0.5f) / fs), 1.0e-6f);

    modulation.reset();
    EXPECT_EQ (modulation.lfoPhase, 0.0);
    EXPECT_EQ (modulation.lfoCycle, 0);
}

TEST (ChunkModulation, freeModPhasesAdvanceWithTime)
{
    auto lanes = flatLanes();
    auto settings = quietSettings();
    settings.mods[1] = sawMod (modTables::reverb, 1.0f);
    settings.mods[1].sync = false;
    settings.mods[1].rate = 0.0f; // 0.02 Hz

    Modulation modulation;
    modulation.prepare (fs);

    // A free MOD LFO runs on even while the position stands still.
    for (int c = 0; c < 10; ++c)
        modulation.process (settings, *lanes, 5.0, 120.0, 0.0, chunk);

    EXPECT_NEAR (modulation.modPhases[1], 0.02 * 10 * chunk / fs, 1.0e-12);
    EXPECT_EQ (modulation.modPhases[0], 0.0);
    const auto values = modulation.process (settings, *lanes, 5.0, 120.0, 0.0, chunk);
    EXPECT_NEAR (values.reverbAmount, (float) (0.02 * 11 * chunk / fs), 1.0e-6f);
}

//==============================================================================
TEST (ChunkModulation, renderPlaysTheModulatedValues)
{
    BuildEngine engine;
    engine.prepare (fs, 512);

    auto sample = std::make_shared<tvx::SampleData>();
    sample->buffer.setSize (1, 48000);
    sample->buffer.clear();
    sample->sampleRate = fs;
    engine.setSample (0, sample);

    auto settings = quietSettings();
    settings.slots[0].level = 1.0f;
    settings.glide = false;
    settings.transition = 0.5f;
    settings.bomber[modTables::bomberPitch] = { true, 0.0f, 0.5f };

    auto lanes = flatLanes();
    fillLane (*lanes, lanes::build, 0.8f);
    settings.laneLfos[lanes::build] = lfoOf (sawUp, 1.0f, 2.0f / 9.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    engine.render (buffer, 0, 70, 0.5, 120.0, true, settings, *lanes, nullptr, -1.0e9);

    // The last chunk starts 64 samples in: the build value there carries the build LFO.
    const auto beat = 0.5 + 64 * 2.0 / fs;
    EXPECT_NEAR (engine.currentBuildValue, 0.8f * (float) beat, 1.0e-5f);

    // Across the end of the build: the hits of the next pass start 6 semitones up.
    engine.render (buffer, 0, 512, 15.99, 120.0, true, settings, *lanes, nullptr, -1.0e9);

    int started = 0;

    for (const auto& voice : engine.getVoices().getVoices())
    {
        if (! voice.active)
            continue;

        ++started;
        EXPECT_NEAR (voice.rate, std::pow (2.0, 0.5), 1.0e-6);
    }

    EXPECT_GT (started, 0);
}

TEST (GlobalLfo, aHeldBuildKeepsItsSyncedLfoRunningWhileItsLanesStandStill)
{
    // A steady tone through a synced Saw Up on the volume, one cycle per beat. Held at beat 1,
    // the build keeps the lanes where they are, but the tremolo goes on with the song.
    BuildEngine engine;
    engine.prepare (fs, 512);
    engine.setSample (0, testing_support::steadyTone (fs, 4.0, 0.5f));

    auto settings = quietSettings();
    settings.slots[0].level = 1.0f;
    settings.midiOnly = settings.midiHeld = true;
    settings.autoLevelOn = settings.compOn = settings.limOn = false;
    settings.lfoDepth = 1.0f;
    settings.lfoShape = sawUp;
    settings.lfoSync = true;
    settings.lfoTarget = modTables::lfoVolume;

    auto lanes = flatLanes (1.0f);
    fillLane (*lanes, lanes::lfoRate, 2.0f / 9.0f, false);
    engine.queueNoteOn (60, 1.0f);
    engine.frozenPosition = 1.0;

    constexpr int samplesPerBeat = 24000; // at 120 BPM
    juce::AudioBuffer<float> buffer (2, 2 * samplesPerBeat);

    for (int k = 0; k < buffer.getNumSamples(); k += 512)
        engine.render (buffer, k, std::min (512, buffer.getNumSamples() - k), 1.0, 120.0, false, settings, *lanes,
                       nullptr, k / (double) samplesPerBeat);

    // Past the look-ahead, the level rises with the saw in each beat.
    const auto* out = buffer.getReadPointer (0);
    const auto at = [&] (int beat, double phase) {
        return out[beat * samplesPerBeat + (int) (phase * samplesPerBeat) + engine.getLookAheadSamples()];
    };
    const float quarter = at (0, 0.25);
    ASSERT_GT (quarter, 0.05f);

    for (const int beat : { 0, 1 })
        for (const double phase : { 0.25, 0.5, 0.75 })
            EXPECT_NEAR (at (beat, phase) / quarter, phase / 0.25, 0.05) << beat << " " << phase;
}

//==============================================================================
namespace
{
    struct LaneLfoProcessor : public ::testing::Test
    {
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
    };
}

TEST_F (LaneLfoProcessor, setAndReadClampAndIgnoreWhatHasNoParameters)
{
    LaneLfo lfo;
    lfo.on = true;
    lfo.sync = false;
    lfo.shape = 12;
    lfo.rate = 1.5f;
    lfo.depth = -0.2f;
    lfo.ramp = true;
    lfo.to = 0.25f;
    lfo.curve = -3.0f;

    const auto changes = processor->lanesChangeCount.load();
    processor->setLaneLfo (lanes::bomber, lfo);
    EXPECT_EQ (processor->lanesChangeCount.load(), changes + 1);

    const auto read = processor->laneLfo (20); // clamped to lane 14
    EXPECT_TRUE (read.on);
    EXPECT_FALSE (read.sync);
    EXPECT_EQ (read.shape, 8);
    EXPECT_FLOAT_EQ (read.rate, 1.0f);
    EXPECT_FLOAT_EQ (read.depth, 0.0f);
    EXPECT_TRUE (read.ramp);
    EXPECT_NEAR (read.to, 0.25f, 1.0e-6f);
    EXPECT_FLOAT_EQ (read.curve, -1.0f);
    EXPECT_TRUE (processor->snapshotParameters().laneLfos[lanes::bomber].on);

    // The glitch lane has no LFO to set, and numbers outside the lanes are ignored.
    processor->setLaneLfo (lanes::glitch, lfo);
    processor->setLaneLfo (15, lfo);
    processor->setLaneLfo (-1, lfo);
    EXPECT_EQ (processor->lanesChangeCount.load(), changes + 1);
    EXPECT_FALSE (processor->laneLfo (lanes::glitch).on);
    EXPECT_FALSE (processor->snapshotParameters().laneLfos[lanes::glitch].on);
}

TEST_F (LaneLfoProcessor, copyAndPaste)
{
    TavelikAudioProcessor::lfoClipboardFilled = false;

    const auto before = processor->laneLfo (lanes::hp);
    processor->pasteLaneLfo (lanes::hp);
    EXPECT_FALSE (processor->hasLfoClipboard());
    EXPECT_EQ (processor->laneLfo (lanes::hp).on, before.on);

    LaneLfo lfo;
    lfo.on = false;
    lfo.shape = 5;
    lfo.depth = 0.75f;
    processor->setLaneLfo (lanes::pitch, lfo);
    processor->copyLaneLfo (lanes::pitch);
    EXPECT_TRUE (processor->hasLfoClipboard());

    // The clipboard serves every instance; a pasted LFO is switched on.
    auto other = testing_support::makeProcessor();
    other->pasteLaneLfo (lanes::pan);
    const auto pasted = other->laneLfo (lanes::pan);
    EXPECT_TRUE (pasted.on);
    EXPECT_EQ (pasted.shape, 5);
    EXPECT_NEAR (pasted.depth, 0.75f, 1.0e-6f);
}

TEST_F (LaneLfoProcessor, laneSwitches)
{
    processor->masterOnRef.set (1.0f);
    processor->laneOnRefs[lanes::hp].set (0.0f);
    processor->laneOnRefs[lanes::bomber].set (1.0f);
    processor->setParameterById ("pattern", 3.0f);

    EXPECT_TRUE (processor->isLaneOn (lanes::build));
    EXPECT_TRUE (processor->isMasterLineOn());
    EXPECT_FALSE (processor->isLaneOn (lanes::hp));
    EXPECT_TRUE (processor->isLaneOn (lanes::bomber));
    EXPECT_TRUE (processor->isLaneOn (lanes::lfoRate));
    EXPECT_TRUE (processor->isLaneOn (lanes::glitch));
    EXPECT_TRUE (processor->isLaneOn (42));
    EXPECT_FALSE (processor->isLaneOn (lanes::hitRate));

    processor->setParameterById ("pattern", 24.0f);
    EXPECT_TRUE (processor->isLaneOn (lanes::hitRate));

    processor->masterOnRef.set (0.0f);
    EXPECT_FALSE (processor->isLaneOn (lanes::build));
}

TEST (LaneLfoOperations, bakingWritesTheLaneAsItSoundsAndSwitchesTheLfoOff)
{
    auto p = testing_support::makeProcessor();
    p->setParameterById ("masterOn", 0.0f);
    p->setParameterById ("dryWet", 1.0f);

    for (auto& v : p->laneValues[lanes::hp])
        v.store (1.0f);

    LaneLfo lfo;
    lfo.on = true;
    lfo.sync = true;
    lfo.shape = 4;   // Saw Up
    lfo.rate = 0.0f; // one cycle per bar
    lfo.depth = 1.0f;
    p->setLaneLfo (lanes::hp, lfo);
    p->bakeLaneLfo (lanes::hp);

    EXPECT_FALSE (p->laneLfo (lanes::hp).on);
    EXPECT_TRUE (p->laneCustom[lanes::hp].load());
    EXPECT_NEAR (p->laneValues[lanes::hp][0].load(), 0.0f, 1.0e-4f);

    // Eight bars of one-bar saws: just before the first bar line the saw is near its top.
    const int beforeBar = 1023 / 8;
    EXPECT_GT (p->laneValues[lanes::hp][(size_t) beforeBar].load(), 0.9f);
    EXPECT_LT (p->laneValues[lanes::hp][(size_t) beforeBar + 2].load(), 0.1f);
}

TEST (LaneLfoOperations, globalPresetsDrawTheRateAndDepthLanes)
{
    const auto& presets = lfoPresets();

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        SCOPED_TRACE (presets[(size_t) index].name);
        auto p = testing_support::makeProcessor();

        for (auto& v : p->laneValues[lanes::lfoDepth])
            v.store (0.2f);

        p->applyLfoPreset (-1, index);

        EXPECT_FLOAT_EQ (p->laneValues[lanes::lfoDepth][500].load(), 1.0f);
        EXPECT_TRUE (p->laneCustom[lanes::lfoDepth].load());
        EXPECT_EQ (p->laneCustom[lanes::lfoRate].load(), presets[(size_t) index].ramp);

        if (presets[(size_t) index].ramp)
        {
            const auto first = p->laneValues[lanes::lfoRate][0].load();
            bool moves = false;

            for (const auto& v : p->laneValues[lanes::lfoRate])
                moves = moves || std::abs (v.load() - first) > 0.05f;

            EXPECT_TRUE (moves);
        }
    }
}
