#include "support/TestSupport.h"

using testing_support::makeProcessor;

namespace
{
    void setRaw (TavelikAudioProcessor& p, const char* id, float value)
    {
        auto* raw = p.apvts.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << id;
        raw->store (value);
    }
}

TEST (EngineSettings, defaultsAreThePresetBase)
{
    const EngineSettings s;

    // These differ from the parameters' defaults on purpose: presets are converted onto them.
    EXPECT_FLOAT_EQ (s.hp, 0.55f);
    EXPECT_FLOAT_EQ (s.lp, 0.2f);
    EXPECT_FLOAT_EQ (s.reverb, 0.4f);
    EXPECT_FLOAT_EQ (s.delay, 0.1f);
    EXPECT_FLOAT_EQ (s.width, 0.3f);
    EXPECT_FLOAT_EQ (s.lfoFrom, 0.3f);
    EXPECT_FLOAT_EQ (s.lfoTo, 0.7f);
    EXPECT_EQ (s.bars, 8);
    EXPECT_DOUBLE_EQ (s.dropGap, 0.5);
    EXPECT_FLOAT_EQ (s.slots[0].level, 0.8f);
    EXPECT_FLOAT_EQ (s.slots[4].level, 0.0f);
    EXPECT_FLOAT_EQ (s.slots[2].release, 0.005f);

    for (const auto& mod : s.mods)
        EXPECT_EQ (mod.target, 0);

    for (const auto& range : s.bomber)
    {
        EXPECT_FALSE (range.on);
        EXPECT_FLOAT_EQ (range.to, 1.0f);
    }

    for (bool row : s.chopRows)
        EXPECT_TRUE (row);

    for (float depth : s.scDepth)
        EXPECT_FLOAT_EQ (depth, 1.0f);

    EXPECT_FLOAT_EQ (s.laneLfos[7].rate, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (s.laneLfos[7].to, 5.0f / 9.0f);
}

TEST (Snapshot, freshProcessorGivesTheParameterDefaults)
{
    auto p = makeProcessor();
    const auto s = p->snapshotParameters();

    EXPECT_EQ (s.pattern, 0);
    EXPECT_EQ (s.bars, 8);
    EXPECT_FLOAT_EQ (s.hp, 1.0f);
    EXPECT_FLOAT_EQ (s.lp, 1.0f);
    EXPECT_FLOAT_EQ (s.reverb, 1.0f);
    EXPECT_FLOAT_EQ (s.delay, 1.0f);
    EXPECT_FLOAT_EQ (s.width, 1.0f);
    EXPECT_FLOAT_EQ (s.volStart, -9.0f);
    EXPECT_DOUBLE_EQ (s.dropGap, 0.5);
    EXPECT_DOUBLE_EQ (s.tapeStop, 0.0);
    EXPECT_FLOAT_EQ (s.lfoFrom, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (s.lfoTo, 5.0f / 9.0f);
    EXPECT_EQ (s.revType, 1);
    EXPECT_EQ (s.echoTime, 2);
    EXPECT_EQ (s.scLen, 2);
    EXPECT_EQ (s.seqLen, 16);
    EXPECT_FLOAT_EQ (s.gateA, 0.0045f);
    EXPECT_FLOAT_EQ (s.gateD, 0.3f);
    EXPECT_FLOAT_EQ (s.gateR, 0.018f);
    EXPECT_FLOAT_EQ (s.hitEnvelopeMix, edition::gateMixDefault);
    EXPECT_EQ (s.compOn, edition::compressorDefault);
    EXPECT_FALSE (s.midiHeld);

    // The input level, leveller and voices are fixed in the snapshot whatever the edition.
    EXPECT_FLOAT_EQ (s.inputLevel, 0.0f);
    EXPECT_TRUE (s.autoLevelOn);
    EXPECT_FALSE (s.noVoices);
    EXPECT_FALSE (s.inputGateOn);

    // A slot decay at its top value reads "Off" and renders as no decay.
    for (const auto& slot : s.slots)
        EXPECT_FLOAT_EQ (slot.decay, 0.0f);

    EXPECT_FLOAT_EQ (s.slots[0].level, 0.8f);
    EXPECT_FLOAT_EQ (s.slots[3].level, 0.8f);

    EXPECT_EQ (s.mods[0].target, 0);
    EXPECT_EQ (s.mods[1].target, 5);
    EXPECT_EQ (s.mods[2].target, 2);

    const float bomberTo[] = { 0.5f, 0.5f, 0.5f, 0.7f, 0.6f, 0.5f, 0.8f, 0.6f };
    for (size_t t = 0; t < 8; ++t)
    {
        EXPECT_FLOAT_EQ (s.bomber[t].to, bomberTo[t]) << t;
        EXPECT_EQ (s.bomber[t].on, t == 1 || t == 3) << t;
    }
}

TEST (Snapshot, indexedTablesClampOutOfRangeValues)
{
    struct Case
    {
        const char* id;
        float raw;
        int bars;
        double dropGap, tapeStop;
        int pattern, seqLen;
    };

    // Fields not under test keep the defaults: 8 bars, 1/8 gap, no tape stop, pattern 0, 16 steps.
    const Case cases[] = {
        { "length", -3.0f, 1, 0.5, 0.0, 0, 16 },
        { "length", 9.0f, 32, 0.5, 0.0, 0, 16 },
        { "length", 4.7f, 16, 0.5, 0.0, 0, 16 },
        { "dropGap", -1.0f, 8, 0.0, 0.0, 0, 16 },
        { "dropGap", 12.0f, 8, 4.0, 0.0, 0, 16 },
        { "tapeStop", -2.0f, 8, 0.5, 0.0, 0, 16 },
        { "tapeStop", 7.0f, 8, 0.5, 8.0, 0, 16 },
        { "tapeStop", 2.0f, 8, 0.5, 2.0, 0, 16 },
        { "pattern", -5.0f, 8, 0.5, 0.0, 0, 16 },
        { "pattern", 40.0f, 8, 0.5, 0.0, 24, 16 },
        { "seqLen", 0.0f, 8, 0.5, 0.0, 0, 1 },
        { "seqLen", 30.0f, 8, 0.5, 0.0, 0, 16 },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setRaw (*p, c.id, c.raw);
        const auto s = p->snapshotParameters();

        EXPECT_EQ (s.bars, c.bars) << c.id << " " << c.raw;
        EXPECT_DOUBLE_EQ (s.dropGap, c.dropGap) << c.id << " " << c.raw;
        EXPECT_DOUBLE_EQ (s.tapeStop, c.tapeStop) << c.id << " " << c.raw;
        EXPECT_EQ (s.pattern, c.pattern) << c.id << " " << c.raw;
        EXPECT_EQ (s.seqLen, c.seqLen) << c.id << " " << c.raw;
    }
}

TEST (Snapshot, convertsUnitsAndReadsLiveState)
{
    auto p = makeProcessor();

    p->setParameterById ("s2Dec", 9.98f);
    p->setParameterById ("s4Dec", 9.985f);
    p->setParameterById ("gateA", 12.0f);
    p->setParameterById ("lfo_pan_on", 1.0f);
    p->setParameterById ("lfo_pan_shape", 3.0f);
    p->setParameterById ("mod2Depth", -0.25f);
    p->setParameterById ("chopRow3", 0.0f);
    p->setParameterById ("endFill", 5.0f);
    p->sequenceSteps[5].store (-7);

    const auto s = p->snapshotParameters();

    EXPECT_NEAR (s.slots[2].decay, 9.98f, 1.0e-4f);
    EXPECT_FLOAT_EQ (s.slots[4].decay, 0.0f);
    EXPECT_NEAR (s.gateA, 0.012f, 1.0e-6f);
    EXPECT_TRUE (s.laneLfos[9].on);
    EXPECT_EQ (s.laneLfos[9].shape, 3);
    EXPECT_FALSE (s.laneLfos[8].on);
    EXPECT_FLOAT_EQ (s.mods[1].depth, -0.25f);
    EXPECT_FALSE (s.chopRows[3]);
    EXPECT_TRUE (s.chopRows[2]);
    EXPECT_EQ (s.endFill, 5);
    EXPECT_EQ (s.seqSteps[5], -7);
    EXPECT_EQ (s.seqSteps[4], 0);

    const auto& glitch = s.laneLfos[12];
    EXPECT_FALSE (glitch.on);
    EXPECT_TRUE (glitch.sync);
    EXPECT_FLOAT_EQ (glitch.rate, 0.0f);
}
