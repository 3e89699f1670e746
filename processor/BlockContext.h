#pragma once

// The values of one block, shared by the block callbacks of both editions
// (BlockProcessing.cpp, EffectBlock.cpp) and the pieces they render.

#include "processor/PluginProcessor.h"

struct TavelikAudioProcessor::BlockContext
{
    juce::AudioBuffer<float>& buffer;
    EngineSettings settings;
    EngineSettings neutral;                          // the effect's, outside its build window
    const juce::AudioBuffer<float>* input = nullptr; // the effect's track; none for the instrument
    int numSamples = 0;
    int triggerMode = 0;
    int fxMode = 0;
    double bpm = parameterDefaults::tempo;
    bool playing = false;
    double ppq = 0.0;
    double beatsPerSample = 0.0;
    double gridOffset = 0.0;
    bool preview = false;
    int segStart = 0;

    // The effect's build window (BuildWindow.cpp)
    int startBar = 1;
    double windowStart = 0.0; // host beat at which "Once from Start Bar" begins its window
    double buildLength = 0.0; // beats
    int latency = 0;          // samples of the engines' look-ahead
    int fadeInLength = 1;     // samples over which the active engine fades in after a hand-over
};
