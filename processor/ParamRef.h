#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A binding to one parameter: a fast read of its raw value and a host-notifying write.
    Left unbound (for lanes without a parameter) it keeps its value in the fallback. */
struct ParamRef
{
    juce::RangedAudioParameter* param = nullptr;
    std::atomic<float>* raw = nullptr;
    std::atomic<float> fallback { 0.0f };

    /** Sets a plain value: through the parameter with host notification, or into the fallback. */
    void set (float plainValue);

    /** The raw value (or the fallback) is above 0.5. Safe on any thread. */
    bool isOn() const noexcept;

    /** The raw value, or the fallback when unbound. Safe on any thread. */
    float get() const noexcept;
};

/** The eight LFO parameters of one lane. */
struct LaneLfoRefs
{
    ParamRef on, sync, ramp, shape, rate, depth, to, curve;
};

/** Binds ref to the tree's parameter with that ID; unbound when the tree has none. */
void bindParamRef (juce::AudioProcessorValueTreeState& tree, ParamRef& ref, const juce::String& id);

/** Converts a plain value through a parameter's range (snapped to a legal value, then to
    0..1) and sets it with host notification. */
void setPlainValueNotifyingHost (juce::RangedAudioParameter& param, float plainValue);
