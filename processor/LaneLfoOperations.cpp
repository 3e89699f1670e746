#include "engine/ModPresets.h"
#include "engine/Modulation.h"
#include "processor/PluginProcessor.h"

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

    if (! preset.ramp)
    {
        laneCustom[lanes::lfoRate].store (false);
        lanePointsValid[lanes::lfoRate] = false;
    }

    ++lanesChangeCount;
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

    currentSidechainPreset = index;
    ++lanesChangeCount;
}
