#include "processor/ParamRef.h"

#include <cmath>

void setPlainValueNotifyingHost (juce::RangedAudioParameter& param, float plainValue)
{
    // A value that is not a number leaves the parameter as it is, as a missing one does.
    if (! std::isfinite (plainValue))
        return;

    const auto& range = param.getNormalisableRange();
    param.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

void ParamRef::set (float plainValue)
{
    if (param != nullptr)
        setPlainValueNotifyingHost (*param, plainValue);
    else
        fallback.store (plainValue);
}

float ParamRef::get() const noexcept
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback.load (std::memory_order_relaxed);
}

bool ParamRef::isOn() const noexcept
{
    return get() > 0.5f;
}

void bindParamRef (juce::AudioProcessorValueTreeState& tree, ParamRef& ref, const juce::String& id)
{
    ref.param = tree.getParameter (id);
    ref.raw = tree.getRawParameterValue (id);
}
