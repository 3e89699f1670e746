#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Number of host-automatable parameters, in the layout's creation order. */
static constexpr int numParameters = 307;

/** Defaults of the layout that code outside it also needs: what the block falls back on for a
    parameter that is not bound, and what the state reader migrates to. The layout takes them
    from here, so the two cannot drift apart. */
namespace parameterDefaults
{
    static constexpr float tempo = 126.0f;            // "tempo", BPM
    static constexpr int offset = 11;                 // "offset": "On grid"
    static constexpr int pattern = 0;                 // "pattern"
    static constexpr int triggerMode = 0;             // "trigMode": "Synced (song position)"
    static constexpr float triggerThreshold = -24.0f; // "trigThresh", dB
    static constexpr bool preview = false;            // "preview"
    static constexpr bool buildOn = false;            // "buildOn"
    static constexpr int fxMode = 0;                  // "fxMode": "Loop (every N bars)"
    static constexpr int startBar = 1;                // "startBar"
}

/** The parameter ID of one slot field: slot 0 keeps "smpStart", "smpLength" and "reverse"
    for Start, Length and Rev; everything else is "s" + slot + field ("s0Level", "s3Rev"). */
juce::String slotParamId (int slot, const juce::String& field);

/** Value text of the slot Decay parameters: "Off" from 9.985 s up, else "x.xx s". */
juce::String decayText (float seconds, int maximumLength);
