/*
 * Pins the LFO and sidechain preset tables, the gate curves rendered from them and the processor
 * calls that apply them. Presets are addressed by position, so inserting or reordering entries
 * breaks the fixed indexes used here. A small helper renders one gate preset for inspection; the
 * processor tests reuse it as the reference for what lands in the lane tables. The table and curve
 * tests need no processor, while the last two tests each get a fresh one.
 */
#include "engine/ModPresets.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    struct Shape
    {
        GateShape bands {};

        explicit Shape (int index) { renderGateShape (index, bands); }

        // Compares exactly, so the renderer must write 1.0f itself. As the bands start zeroed, a
        // render that left one untouched would count as closed.
        bool bandIsOpen (int band) const
        {
            for (auto v : bands[band])
                if (v != 1.0f)
                    return false;

            return true;
        }
    };
}

TEST (ModPresets, tablesHoldEachNameOnce)
{
    const auto& lfo = lfoPresets();
    const auto& sidechain = sidechainPresets();
    // The size checks are fatal, so the fixed indexes further down are not read from a table of
    // another length.
    ASSERT_EQ ((int) lfo.size(), modPresetTables::numLfoPresets);
    ASSERT_EQ ((int) sidechain.size(), modPresetTables::numSidechainPresets);

    // A set drops repeated names, so equal sizes at the end prove that no name occurs twice.
    std::set<juce::String> lfoNames, sidechainNames;

    for (const auto& p : lfo)
    {
        lfoNames.insert (p.name);
        EXPECT_TRUE (p.shape >= 0 && p.shape <= 8) << p.name;
        EXPECT_TRUE (p.rateIndex >= 0 && p.rateIndex <= 9) << p.name;
    }

    const juce::StringArray categories { "Sidechain", "Multiband", "Gate", "Tremolo" };
    const auto lengths = scLengthNames();

    for (const auto& p : sidechain)
    {
        sidechainNames.insert (p.name);
        EXPECT_TRUE (categories.contains (p.category)) << p.name;
        EXPECT_TRUE (p.length >= 0 && p.length < lengths.size()) << p.name;
    }

    EXPECT_EQ (lfoNames.size(), lfo.size());
    EXPECT_EQ (sidechainNames.size(), sidechain.size());

    EXPECT_EQ (lfo.front().name, "Sine 1/4");
    EXPECT_EQ (lfo.back().name, "Stretch 2 kHz");
    EXPECT_TRUE (lfo.back().ramp);
    EXPECT_FALSE (lfo.back().sync);
    EXPECT_FLOAT_EQ (lfo.back().rateValue(), 0.3f);
    // Synced rates are ninths of the range: division index 4 gives 4/9.
    EXPECT_FLOAT_EQ (lfo[13].rateValue(), 4.0f / 9.0f); // "Wobble 1/8T"

    EXPECT_EQ (sidechain.front().name, "Classic Pump");
    EXPECT_EQ (sidechain[11].name, "Bass Duck, Mids Breathe");
    EXPECT_FLOAT_EQ (sidechain[11].bandHigh, 3000.0f);
    EXPECT_FLOAT_EQ (sidechain[11].depth[2], 0.2f);
    EXPECT_EQ (sidechain.back().name, "Slow Swell 1 Bar");
    EXPECT_EQ (lengths[sidechain[12].length], "2 Bars");
}

TEST (ModPresets, gateShapes)
{
    // Indexes outside the table must leave the gate fully open, not silent.
    for (const auto index : { -1, 22 })
    {
        const Shape shape (index);

        for (int band = 0; band < modPresetTables::numBands; ++band)
            EXPECT_TRUE (shape.bandIsOpen (band)) << index;
    }

    const Shape pump (0); // "Classic Pump"
    EXPECT_FLOAT_EQ (pump.bands[0][0], 0.0f);
    // Step 64 is halfway up a rise that ends at step 128, so the value is (64/128)^0.55, about
    // 0.683.
    EXPECT_NEAR (pump.bands[0][64], std::pow (0.5f, 0.55f), 1.0e-6f);

    for (int i = 128; i < modPresetTables::shapeSteps; ++i)
        EXPECT_FLOAT_EQ (pump.bands[0][i], 1.0f) << i;

    EXPECT_TRUE (pump.bandIsOpen (1));
    EXPECT_TRUE (pump.bandIsOpen (2));

    const Shape trance (15); // "Trance Gate 1": 16 values per step

    for (int i = 0; i < 15; ++i)
        EXPECT_FLOAT_EQ (trance.bands[0][i], 1.0f) << i; // the wrapped-in last step is open: no fade-in

    // 0.78125 is 1/1.28, which fits a fade-out over the last 8% of a 16-value step: one value
    // remains of 1.28.
    EXPECT_FLOAT_EQ (trance.bands[0][15], 0.78125f);

    for (int i = 16; i < 32; ++i)
        EXPECT_FLOAT_EQ (trance.bands[0][i], 0.0f) << i;

    // After a closed step the fade-in over 6% of a step starts from silence.
    EXPECT_FLOAT_EQ (trance.bands[0][32], 0.0f);
    // 6% of 16 values is 0.96, less than one value, so the fade-in is already over here.
    EXPECT_FLOAT_EQ (trance.bands[0][33], 1.0f);

    const Shape stutter (17); // "Stutter Gate 1/32": 32 values per step

    for (int i = 32; i < 64; ++i)
        EXPECT_FLOAT_EQ (stutter.bands[0][i], 0.0f) << i;

    const Shape lowToHigh (12);
    EXPECT_FLOAT_EQ (lowToHigh.bands[0][0], 1.0f);
    // The ramp divides by 256, not 255, so the last step stops at 1/256 and does not reach zero.
    EXPECT_NEAR (lowToHigh.bands[0][255], 1.0f - 255.0f / 256.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (lowToHigh.bands[1][0], 0.0f);
    EXPECT_NEAR (lowToHigh.bands[1][255], 255.0f / 256.0f, 1.0e-6f);
    EXPECT_TRUE (lowToHigh.bandIsOpen (2));

    const Shape tremolo (19);
    EXPECT_FLOAT_EQ (tremolo.bands[0][0], 1.0f);
    EXPECT_NEAR (tremolo.bands[0][128], 0.0f, 1.0e-6f);

    // Every preset stays within full volume and silence.
    for (int index = 0; index < modPresetTables::numSidechainPresets; ++index)
    {
        const Shape shape (index);

        // The range test also fails for NaN, since comparisons with it are false.
        for (const auto& band : shape.bands)
            for (auto v : band)
                ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << index;
    }
}

TEST (ModPresets, curveBuilders)
{
    // One band serves all the builders in turn, so each must overwrite what the previous one left.
    GateBand band {};

    // Past the last node the curve holds its value; a single node is flat.
    segmentsToCurve (band, { { 0.0f, 0.2f }, { 0.5f, 0.6f } });
    EXPECT_FLOAT_EQ (band[0], 0.2f);
    // Step 64 lies at 0.25, midway between the nodes at 0 and 0.5: 0.2 + 0.5 * 0.4 = 0.4.
    EXPECT_NEAR (band[64], 0.4f, 1.0e-6f);
    EXPECT_FLOAT_EQ (band[200], 0.6f);

    segmentsToCurve (band, { { 0.3f, 0.7f } });
    EXPECT_FLOAT_EQ (band[0], 0.7f);
    EXPECT_FLOAT_EQ (band[255], 0.7f);

    // A lone open step wraps round to itself, so neither end of the curve fades.
    stepStringToCurve (band, "x");
    EXPECT_FLOAT_EQ (band[0], 1.0f);
    EXPECT_FLOAT_EQ (band[255], 1.0f);

    cosineCurve (band, 2.0);
    // With two cycles per table, step 64 is half a cycle in (the trough) and step 128 a full one
    // (the peak).
    EXPECT_NEAR (band[64], 0.0f, 1.0e-6f);
    EXPECT_NEAR (band[128], 1.0f, 1.0e-6f);
}

//==============================================================================
namespace
{
    struct PresetProcessor : public ::testing::Test
    {
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();

        // Reads the value in the parameter's own units, not normalised to 0..1. An unknown id
        // yields a null pointer, so a misspelt one crashes here.
        float raw (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }
    };
}

TEST_F (PresetProcessor, sidechainPresetSetsShapesAndParameters)
{
    const auto changes = processor->lanesChangeCount.load();
    processor->applySidechainPreset (12); // "Low to High (2 bars)"

    EXPECT_EQ (processor->currentSidechainPreset, 12);
    // The whole preset, tables and parameters together, counts as one change.
    EXPECT_EQ (processor->lanesChangeCount.load(), changes + 1);
    EXPECT_EQ (raw ("scOn"), 1.0f);
    EXPECT_EQ (raw ("scMulti"), 1.0f);
    EXPECT_EQ (raw ("scLen"), 5.0f);
    EXPECT_NEAR (raw ("bandLow"), 160.0f, 0.5f);
    EXPECT_NEAR (raw ("bandHigh"), 2500.0f, 0.5f);
    EXPECT_FLOAT_EQ (raw ("scDepth2"), 0.0f);

    // Rendered by the same function, so this checks that the shape arrives in the tables; the
    // gateShapes test pins the curve values.
    const Shape expected (12);
    const auto tables = processor->laneTablesSnapshot();

    for (int band = 0; band < modPresetTables::numBands; ++band)
        for (int i = 0; i < modPresetTables::shapeSteps; i += 17)
            EXPECT_FLOAT_EQ (tables.sidechain[band][i], expected.bands[band][i]);

    // An index outside the table is ignored: the current preset and the change count both stay.
    processor->applySidechainPreset (22);
    EXPECT_EQ (processor->currentSidechainPreset, 12);
    EXPECT_EQ (processor->lanesChangeCount.load(), changes + 1);
}

TEST_F (PresetProcessor, lfoPresetOnALaneAndOnTheGlobalLfo)
{
    processor->applyLfoPreset (lanes::hp, 13); // "Wobble 1/8T"
    const auto lfo = processor->laneLfo (lanes::hp);
    EXPECT_TRUE (lfo.on);
    EXPECT_TRUE (lfo.sync);
    EXPECT_EQ (lfo.shape, 0);
    EXPECT_NEAR (lfo.rate, 4.0f / 9.0f, 1.0e-6f);
    EXPECT_NEAR (lfo.depth, 0.7f, 1.0e-6f);
    EXPECT_FALSE (lfo.ramp);
    EXPECT_NEAR (lfo.to, 5.0f / 9.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (lfo.curve, 0.0f);

    // The global LFO: its rate goes onto both ends of the rate lane's line.
    processor->laneCustom[lanes::lfoRate].store (true);
    const auto changes = processor->lanesChangeCount.load();
    processor->applyLfoPreset (-1, 16); // "Vibrato 6 Hz"
    EXPECT_EQ (raw ("lfoShape"), 0.0f);
    EXPECT_EQ (raw ("lfoSync"), 0.0f);
    EXPECT_NEAR (raw ("lfoDepth"), 0.2f, 1.0e-6f);
    EXPECT_NEAR (raw ("lfoFrom"), 0.72f, 1.0e-6f);
    EXPECT_NEAR (raw ("lfoTo"), 0.72f, 1.0e-6f);
    // The flag was set beforehand, so false here shows that the preset cleared it.
    EXPECT_FALSE (processor->laneCustom[lanes::lfoRate].load());
    EXPECT_EQ (processor->lanesChangeCount.load(), changes + 1);

    const auto before = processor->laneLfo (lanes::pan);
    // As a lane, -1 means the global LFO, but as a preset index it is out of range like 18, and
    // neither call may count as a change.
    processor->applyLfoPreset (lanes::pan, 18);
    processor->applyLfoPreset (lanes::pan, -1);
    EXPECT_EQ (processor->laneLfo (lanes::pan).on, before.on);
    EXPECT_EQ (processor->lanesChangeCount.load(), changes + 1);
}
