#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Number of host-automatable parameters, in the layout's creation order. */
static constexpr int numParameters = 307;

/** The parameter ID of one slot field: slot 0 keeps "smpStart", "smpLength" and "reverse"
    for Start, Length and Rev; everything else is "s" + slot + field ("s0Level", "s3Rev"). */
juce::String slotParamId (int slot, const juce::String& field);

/** Value text of the slot Decay parameters: "Off" from 9.985 s up, else "x.xx s". */
juce::String decayText (float seconds, int maximumLength);
