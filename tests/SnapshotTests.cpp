/*
 * Checks how parameter values become an EngineSettings, and how a neutral copy is derived from
 * one. Apart from the test of a default-constructed struct, each test makes its own processor,
 * writes parameters or live state, and then takes a snapshot with snapshotParameters(). The order
 * matters because the snapshot is a value: a write made after it does not show in it. Expectations
 * that depend on the build branch on the edition constants, so the same source serves the effect
 * and the instrument.
 */
#include "support/TestSupport.h"

#include "processor/ChoiceLists.h"

#include <cstring>
#include <functional>
#include <type_traits>

using testing_support::makeProcessor;

namespace
{
    // Writes a number straight into the parameter's atomic, past the parameter's own range and
    // normalisation, so a snapshot can be given values such as -3 or 40. The parameter object
    // itself is not told of the change.
    void setRaw (TavelikAudioProcessor& p, const char* id, float value)
    {
        auto* raw = p.apvts.getRawParameterValue (id);
        // An unknown id yields a null pointer. The assertion leaves this helper, not the calling
        // test, which carries on with the parameter unchanged.
        ASSERT_NE (raw, nullptr) << id;
        raw->store (value);
    }
}

// Pins the values of a struct that no processor has filled in. Changing one here changes the
// starting point for a preset that does not set that field, even if the parameter's default stays
// the same.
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

    // Differs from a fresh processor, where the second and third entries have targets 5 and 2.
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

    // Lane 7 is checked for its own rate and end value: 1/3 and 5/9, unlike the global lfoTo,
    // which is 0.7 in this struct.
    EXPECT_FLOAT_EQ (s.laneLfos[7].rate, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (s.laneLfos[7].to, 5.0f / 9.0f);
}

// Pins what a new instance hands to the engine before anything is set. Compare the preset base
// above: hp is 1.0 here and 0.55 there, lfoFrom 1/3 here and 0.3 there.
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
    // These are indices into choice lists, so reordering a list changes what a default means even
    // though the number still matches.
    EXPECT_EQ (s.revType, 1);
    EXPECT_EQ (s.echoTime, 2);
    EXPECT_EQ (s.scLen, 2);
    EXPECT_EQ (s.seqLen, 16);
    // The gate parameters are held in thousandths of the snapshot's unit, so 0.0045 here stands
    // for a parameter value of 4.5.
    EXPECT_FLOAT_EQ (s.gateA, 0.0045f);
    EXPECT_FLOAT_EQ (s.gateD, 0.3f);
    EXPECT_FLOAT_EQ (s.gateR, 0.018f);
    EXPECT_EQ (s.compOn, edition::compressorDefault);
    EXPECT_FALSE (s.midiHeld);
    EXPECT_FALSE (s.volLaneOff);

    // The effect takes its track in at unity, mixed in fully by "Chop Dry/Wet".
    EXPECT_FLOAT_EQ (s.inputLevel, edition::isEffect ? 1.0f : 0.0f);
    // The two gate mixes have different neutral ends: the track's gate rests at 1, while the hit
    // envelope's mix rests at 0 in the effect.
    EXPECT_FLOAT_EQ (s.inputGateMix, 1.0f);
    EXPECT_FLOAT_EQ (s.hitEnvelopeMix, edition::isEffect ? 0.0f : edition::gateMixDefault);

    // A slot decay at its top value reads "Off" and renders as no decay.
    for (const auto& slot : s.slots)
        EXPECT_FLOAT_EQ (slot.decay, 0.0f);

    EXPECT_FLOAT_EQ (s.slots[0].level, 0.8f);
    EXPECT_FLOAT_EQ (s.slots[3].level, 0.8f);

    EXPECT_EQ (s.mods[0].target, 0);
    EXPECT_EQ (s.mods[1].target, 5);
    EXPECT_EQ (s.mods[2].target, 2);

    // One end value per target, in target order. The preset base has 1.0 throughout and no range
    // on, whereas here targets 1 and 3 start switched on.
    const float bomberTo[] = { 0.5f, 0.5f, 0.5f, 0.7f, 0.6f, 0.5f, 0.8f, 0.6f };
    for (size_t t = 0; t < 8; ++t)
    {
        EXPECT_FLOAT_EQ (s.bomber[t].to, bomberTo[t]) << t;
        EXPECT_EQ (s.bomber[t].on, t == 1 || t == 3) << t;
    }
}

// Guards the table lookups against reading outside their arrays. For length, a raw -3 must land on
// the first entry, 1 bar, and 9 on the last, 32 bars. A fractional 4.7 must give 16, not move up
// to 32.
TEST (Snapshot, indexedTablesClampOutOfRangeValues)
{
    // One row is one raw write plus the complete expected result, so a clamp that disturbs another
    // field fails too. The raw number is a position for the tables, as in tapeStop 7 giving 8.0,
    // but a plain count for seqLen, which is held within 1 to 16.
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
        // A new processor for each row keeps the previous row's raw value from leaking into this
        // one.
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

    // The two decays straddle the point where a decay counts as "Off": 9.98 must survive as a real
    // decay, while 9.985 must come out as 0.
    p->setParameterById ("s2Dec", 9.98f);
    p->setParameterById ("s4Dec", 9.985f);
    p->setParameterById ("gateA", 12.0f);
    p->setParameterById ("lfo_pan_on", 1.0f);
    p->setParameterById ("lfo_pan_shape", 3.0f);
    // Numbering differs between ids: mod2 is entry 1 of mods, while s2, s4 and chopRow3 use their
    // number as the index directly.
    p->setParameterById ("mod2Depth", -0.25f);
    p->setParameterById ("chopRow3", 0.0f);
    p->setParameterById ("endFill", 5.0f);
    // The sequencer steps live outside the parameters, so the snapshot has to read them from the
    // processor separately. A negative step must keep its sign.
    p->sequenceSteps[5].store (-7);

    const auto s = p->snapshotParameters();

    EXPECT_NEAR (s.slots[2].decay, 9.98f, 1.0e-4f);
    EXPECT_FLOAT_EQ (s.slots[4].decay, 0.0f);
    EXPECT_NEAR (s.gateA, 0.012f, 1.0e-6f);
    EXPECT_TRUE (s.laneLfos[9].on);
    EXPECT_EQ (s.laneLfos[9].shape, 3);
    // Neighbouring entries are read as well, here and for chopRows and seqSteps, so that an index
    // off by one shows up.
    EXPECT_FALSE (s.laneLfos[8].on);
    EXPECT_FLOAT_EQ (s.mods[1].depth, -0.25f);
    EXPECT_FALSE (s.chopRows[3]);
    EXPECT_TRUE (s.chopRows[2]);
    EXPECT_EQ (s.endFill, 5);
    EXPECT_EQ (s.seqSteps[5], -7);
    EXPECT_EQ (s.seqSteps[4], 0);

    // Nothing above touches this lane, so these are its defaults: off, synced, rate 0.
    const auto& glitch = s.laneLfos[12];
    EXPECT_FALSE (glitch.on);
    EXPECT_TRUE (glitch.sync);
    EXPECT_FLOAT_EQ (glitch.rate, 0.0f);
}

// Feeds identical parameter values to whichever edition is built and expects different fields to
// respond. A gateMix of 0.3 must arrive in inputGateMix for the effect and in hitEnvelopeMix for
// the instrument, with the other mix staying at its neutral value.
TEST (Snapshot, effectFieldsOfTheEdition)
{
    struct Field
    {
        const char* name;
        // Flags are read as 1 or 0, so one float comparison serves the whole table.
        std::function<float (const EngineSettings&)> read;
        float effect, instrument; // with "pattern" 23; the gate row differs at 24
    };

    const Field fields[] = {
        { "MIDI-only flag", [] (const EngineSettings& s) { return s.midiOnly ? 1.0f : 0.0f; }, 0.0f, 1.0f },
        { "inputLevel", [] (const EngineSettings& s) { return s.inputLevel; }, 0.5f, 0.0f },
        { "autoLevelOn", [] (const EngineSettings& s) { return s.autoLevelOn ? 1.0f : 0.0f; }, 0.0f, 1.0f },
        { "noVoices", [] (const EngineSettings& s) { return s.noVoices ? 1.0f : 0.0f; }, 1.0f, 0.0f },
        { "inputGateOn", [] (const EngineSettings& s) { return s.inputGateOn ? 1.0f : 0.0f; }, 0.0f, 0.0f },
        { "inputGateMix", [] (const EngineSettings& s) { return s.inputGateMix; }, 0.3f, 1.0f },
        { "hitEnvelopeMix", [] (const EngineSettings& s) { return s.hitEnvelopeMix; }, 0.0f, 0.3f },
    };

    for (const float pattern : { 23.0f, 24.0f })
    {
        auto p = makeProcessor();
        // Requested in both editions, yet the effect must still report the flag as off.
        p->setParameterById ("midiOnly", 1.0f);
        p->setParameterById ("pattern", pattern);
        p->setParameterById ("input", 0.5f);
        p->setParameterById ("gateMix", 0.3f);
        const auto s = p->snapshotParameters();

        for (const auto& field : fields)
        {
            auto expected = edition::isEffect ? field.effect : field.instrument;

            // Only the effect's rate line pattern gates the track.
            if (std::strcmp (field.name, "inputGateOn") == 0 && edition::isEffect && pattern == 24.0f)
                expected = 1.0f;

            EXPECT_FLOAT_EQ (field.read (s), expected) << field.name << " with pattern " << pattern;
        }
    }
}

TEST (Snapshot, neutralSettingsSwitchOffOnlyTheBuildsAmounts)
{
    static_assert (std::is_trivially_copyable_v<EngineSettings>, "compared byte for byte below");

    auto p = makeProcessor();

    // Every amount away from zero, so that switching it off shows; and the live fields away
    // from their defaults, so that keeping them shows.
    for (const auto& [id, value] : { std::pair { "pitch", 24.0f }, { "hp", 0.7f }, { "lp", 0.6f }, { "reverb", 0.5f }, { "delay", 0.4f }, { "volStart", -20.0f }, { "gate", 0.6f }, { "width", 0.8f }, { "pan", 0.5f }, { "dropGap", 3.0f }, { "lfoDepth", 0.6f }, { "glitch", 0.5f }, { "tapeStop", 2.0f }, { "scFollow", 1.0f }, { "pattern", 24.0f }, { "out", -3.0f }, { "dryWet", 0.6f }, { "compOn", 1.0f }, { "compThresh", -10.0f }, { "compRatio", 4.0f }, { "ceiling", -2.0f }, { "scOn", 1.0f }, { "scMulti", 1.0f }, { "scLen", 5.0f }, { "scDepth1", 0.4f }, { "revType", 2.0f }, { "echoType", 1.0f }, { "widthType", 1.0f }, { "input", 0.7f }, { "mod1On", 1.0f }, { "mod1Depth", 0.4f }, { "lfoShape", 3.0f }, { "lfoTarget", 2.0f } })
        p->setParameterById (id, value);

    // Reads each lane's LFO and writes it back with just the switch changed, so its shape and rate
    // stay as they were.
    for (int lane = 0; lane < LaneTables::numLanes; ++lane)
    {
        auto lfo = p->laneLfo (lane);
        lfo.on = true;
        p->setLaneLfo (lane, lfo);
    }

    for (int target = 0; target < EngineSettings::numBomberTargets; ++target)
        p->setParameterById ("tk_on_" + bomberTargetId (target), 1.0f);

    // The instrument never gates a track; its copy must switch the gate off all the same.
    auto live = p->snapshotParameters();
    // Changes the local copy alone; the processor is not affected.
    live.inputGateOn = true;

    using Read = std::function<double (const EngineSettings&)>;
    // Reduces a set of switchable records to the number that are on, so zero means that all of
    // them are off. The double result lets it share the Read signature with the plain fields.
    const auto count = [] (const auto& records) {
        return (double) std::count_if (records.begin(), records.end(), [] (const auto& r) { return r.on; });
    };

    // Fields that a neutral copy must set to exactly zero. A new amount belongs here, together
    // with a non-zero value in the setup above, or the check on the live settings fails.
    const std::pair<const char*, Read> switchedOff[] = {
        { "bend range", [] (const EngineSettings& s) { return s.pitch; } },
        { "hp", [] (const EngineSettings& s) { return s.hp; } },
        { "lp", [] (const EngineSettings& s) { return s.lp; } },
        { "reverb", [] (const EngineSettings& s) { return s.reverb; } },
        { "delay", [] (const EngineSettings& s) { return s.delay; } },
        { "volStart", [] (const EngineSettings& s) { return s.volStart; } },
        { "gate", [] (const EngineSettings& s) { return s.gate; } },
        { "width", [] (const EngineSettings& s) { return s.width; } },
        { "pan", [] (const EngineSettings& s) { return s.pan; } },
        { "drop gap", [] (const EngineSettings& s) { return s.dropGap; } },
        { "lfoDepth", [] (const EngineSettings& s) { return s.lfoDepth; } },
        { "lane LFOs on", [count] (const EngineSettings& s) { return count (s.laneLfos); } },
        { "Chop amount", [] (const EngineSettings& s) { return s.glitch; } },
        { "tape stop", [] (const EngineSettings& s) { return s.tapeStop; } },
        { "scFollow", [] (const EngineSettings& s) { return s.scFollow ? 1.0 : 0.0; } },
        { "inputGateOn", [] (const EngineSettings& s) { return s.inputGateOn ? 1.0 : 0.0; } },
        { "BOMBER ranges on", [count] (const EngineSettings& s) { return count (s.bomber); } },
    };

    // Fields that must pass through unchanged. Widening a float to double is exact, so the
    // comparison needs no tolerance.
    const std::pair<const char*, Read> kept[] = {
        { "out", [] (const EngineSettings& s) { return s.out; } },
        { "dryWet", [] (const EngineSettings& s) { return s.dryWet; } },
        { "compOn", [] (const EngineSettings& s) { return s.compOn ? 1.0 : 0.0; } },
        { "compThresh", [] (const EngineSettings& s) { return s.compThresh; } },
        { "compRatio", [] (const EngineSettings& s) { return s.compRatio; } },
        { "limOn", [] (const EngineSettings& s) { return s.limOn ? 1.0 : 0.0; } },
        { "ceiling", [] (const EngineSettings& s) { return s.ceiling; } },
        { "scOn", [] (const EngineSettings& s) { return s.scOn ? 1.0 : 0.0; } },
        { "scMulti", [] (const EngineSettings& s) { return s.scMulti ? 1.0 : 0.0; } },
        { "scLen", [] (const EngineSettings& s) { return s.scLen; } },
        { "scDepth1", [] (const EngineSettings& s) { return s.scDepth[1]; } },
        { "revType", [] (const EngineSettings& s) { return s.revType; } },
        { "echoType", [] (const EngineSettings& s) { return s.echoType; } },
        { "widthType", [] (const EngineSettings& s) { return s.widthType; } },
        { "inputLevel", [] (const EngineSettings& s) { return s.inputLevel; } },
        { "MOD LFO 1 on", [] (const EngineSettings& s) { return s.mods[0].on ? 1.0 : 0.0; } },
        { "MOD LFO 1 depth", [] (const EngineSettings& s) { return s.mods[0].depth; } },
        { "global LFO shape", [] (const EngineSettings& s) { return s.lfoShape; } },
        { "global LFO target", [] (const EngineSettings& s) { return s.lfoTarget; } },
    };

    // Both non-zero modes are held to the same expectations.
    for (const int fxMode : { 1, 2 })
    {
        const auto neutral = TavelikAudioProcessor::neutralSettings (live, fxMode);

        for (const auto& [name, read] : switchedOff)
        {
            // Without this check, a field that was already zero in the live settings would pass
            // the next line without proving anything.
            EXPECT_NE (read (live), 0.0) << name << " must be on in the live settings for this test";
            EXPECT_EQ (read (neutral), 0.0) << name << " with fxMode " << fxMode;
        }

        for (const auto& [name, read] : kept)
            EXPECT_EQ (read (neutral), read (live)) << name << " with fxMode " << fxMode;

        // The one field here that is switched on, not off, in the neutral copy. The live settings
        // must still have it off, which shows that the flag comes from the call.
        EXPECT_TRUE (neutral.volLaneOff);
        EXPECT_FALSE (live.volLaneOff);
    }

    // Comparing the whole struct also covers fields that neither table lists, so mode 0 must hand
    // the settings back untouched.
    const auto loop = TavelikAudioProcessor::neutralSettings (live, 0);
    EXPECT_EQ (std::memcmp (&loop, &live, sizeof (EngineSettings)), 0) << "fxMode 0 renders no neutral copy";
}
