/*
 * Changes lane LFOs and applies the LFO and sidechain presets. Writes to a lane's LFO go through
 * setLaneLfo, which limits the values, sets the bound parameters and raises lanesChangeCount. A
 * preset for a negative lane number goes to the global LFO parameters instead, together with the
 * LFO-rate and LFO-depth lanes. Baking runs the other way: it evaluates the lane with its LFO,
 * stores the result as the lane's drawn curve and then switches the LFO off.
 */
#include "engine/ModPresets.h"
#include "engine/Modulation.h"
#include "processor/PluginProcessor.h"

// The build lane answers with the master switch. The hit-rate lane has no flag of its own: it is
// on while the pattern parameter selects hitTables::lfoPattern, and off when that parameter is not
// bound. A lane that meets none of the three tests counts as on.
bool TavelikAudioProcessor::isLaneOn (int lane) const
{
    if (lane == lanes::build)
        return isMasterLineOn();

    if (hasLaneOnSwitch (lane))
        return laneOnRefs[(size_t) lane].isOn();

    if (lane == lanes::hitRate)
        return rawParams.pattern != nullptr && (int) rawParams.pattern->load() == hitTables::lfoPattern;

    return true;
}

bool TavelikAudioProcessor::isMasterLineOn() const
{
    return masterOnRef.isOn();
}

void TavelikAudioProcessor::setLaneLfo (int lane, const LaneLfo& lfo)
{
    // The glitch lane has no LFO parameters: writing its unbound references would give it an
    // LFO that plays but is never saved.
    if (lane < 0 || lane >= numLanes || lane == lanes::glitch)
        return;

    auto& refs = laneLfoRefs[(size_t) lane];
    const auto flag = [] (bool on) { return on ? 1.0f : 0.0f; };

    refs.sync.set (flag (lfo.sync));
    // The limits sit here because presets, paste and baking all write through this method. The
    // shape is an index, so its top is numShapes - 1.
    refs.shape.set ((float) juce::jlimit (0, modTables::numShapes - 1, lfo.shape));
    refs.rate.set (juce::jlimit (0.0f, 1.0f, lfo.rate));
    refs.depth.set (juce::jlimit (0.0f, 1.0f, lfo.depth));
    refs.to.set (juce::jlimit (0.0f, 1.0f, lfo.to));
    refs.ramp.set (flag (lfo.ramp));
    refs.curve.set (juce::jlimit (-1.0f, 1.0f, lfo.curve));
    refs.on.set (flag (lfo.on));

    ++lanesChangeCount;
}

void TavelikAudioProcessor::copyLaneLfo (int lane)
{
    lfoClipboard = laneLfo (lane);
    lfoClipboardFilled = true;
}

void TavelikAudioProcessor::pasteLaneLfo (int lane)
{
    if (! lfoClipboardFilled)
        return;

    auto lfo = lfoClipboard;
    // A paste is meant to be heard, so the LFO comes on even if it was off when copied. A lane
    // that setLaneLfo rejects stays as it was.
    lfo.on = true;
    setLaneLfo (lane, lfo);
}

bool TavelikAudioProcessor::hasLfoClipboard() const
{
    return lfoClipboardFilled;
}

//==============================================================================
void TavelikAudioProcessor::applyLfoPreset (int lane, int index)
{
    const auto& presets = lfoPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];
    const auto rate = preset.rateValue();

    if (lane >= 0)
    {
        LaneLfo lfo;
        lfo.on = true;
        lfo.sync = preset.sync;
        lfo.shape = preset.shape;
        lfo.rate = rate;
        lfo.depth = preset.depth;
        // A single lane gets a steady rate even from a preset with the ramp flag; the flag is read
        // only in the global branch below.
        lfo.ramp = false;
        lfo.to = 5.0f / 9.0f;
        lfo.curve = 0.0f;
        setLaneLfo (lane, lfo);
        return;
    }

    // The global LFO takes its rate from the LFO-rate lane's implicit line, so a steady
    // rate is a line from the rate to itself.
    setParameterById ("lfoShape", (float) preset.shape);
    setParameterById ("lfoSync", preset.sync ? 1.0f : 0.0f);
    setParameterById ("lfoDepth", preset.depth);
    setParameterById ("lfoFrom", rate);
    setParameterById ("lfoTo", rate);

    if (preset.ramp)
    {
        // "Stretch": the rate speeds up, dips and comes back over the build.
        applyLaneShape (lanes::lfoRate, 26, true);
    }
    else
    {
        // With the custom flag off, the rate lane plays its implicit line again, and lfoFrom and
        // lfoTo were both just set to the same rate.
        laneCustom[lanes::lfoRate].store (false);
        lanePointsValid[lanes::lfoRate] = false;
    }

    // The depth lane opens fully, so the preset's depth is what is heard.
    beginLaneEdit (lanes::lfoDepth);

    for (auto& v : laneValues[lanes::lfoDepth])
        v.store (1.0f);

    lanePointsValid[lanes::lfoDepth] = false;
    laneShapeId[lanes::lfoDepth] = -1;

    ++lanesChangeCount;
}

void TavelikAudioProcessor::bakeLaneLfo (int lane)
{
    if (lane < 0 || lane >= numLanes)
        return;

    const auto settings = snapshotParameters();
    LaneTables tables;
    copyLaneTables (tables);
    // Only the copy gets these switches, so the evaluation can treat the lane as on without
    // changing what is playing.
    tables.masterOn = false;
    tables.on[lane] = true;
    const auto bpm = currentBpm.load();

    std::array<float, laneSize> baked {};

    for (int i = 0; i < laneSize; ++i)
    {
        const double x = (double) i / (double) (laneSize - 1);
        auto v = buildValueAt (settings, tables, x, bpm);

        if (lane != lanes::build)
            v = settings.laneValue (tables, lane, x, v, bpm);

        baked[(size_t) i] = juce::jlimit (0.0f, 1.0f, v);
    }

    // Called after the evaluation, because it may switch the lane on and fill its table with the
    // implicit line. Doing it first would change what is baked.
    beginLaneEdit (lane);

    for (int i = 0; i < laneSize; ++i)
        laneValues[(size_t) lane][(size_t) i].store (baked[(size_t) i]);

    lanePointsValid[(size_t) lane] = false;
    laneShapeId[(size_t) lane] = -1;

    if (lane == lanes::build)
        buildShapeId = -1;

    // The curve now contains the LFO's movement, so leaving the LFO on would apply it twice.
    auto lfo = laneLfo (lane);
    lfo.on = false;
    setLaneLfo (lane, lfo);
}

void TavelikAudioProcessor::applySidechainPreset (int index)
{
    const auto& presets = sidechainPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    GateShape shape;
    renderGateShape (index, shape);

    for (int band = 0; band < numShapes; ++band)
        for (int i = 0; i < shapeSize; ++i)
            sidechainShapes[(size_t) band][(size_t) i].store (shape[band][i]);

    const auto& preset = presets[(size_t) index];
    setParameterById ("scOn", 1.0f);
    setParameterById ("scMulti", preset.multiband ? 1.0f : 0.0f);
    setParameterById ("scLen", (float) preset.length);
    setParameterById ("bandLow", preset.bandLow);
    setParameterById ("bandHigh", preset.bandHigh);

    for (int band = 0; band < numShapes; ++band)
        setParameterById ("scDepth" + juce::String (band), preset.depth[(size_t) band]);

    // Stays valid until a shape is edited: setShaperStep and transformShaperBand put -1 here.
    currentSidechainPreset = index;
    ++lanesChangeCount;
}
