#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TavelikAudioProcessor;

// The menu of a right click on a lane knob: the lane's switch, the engine choices that go
// with the lane, three line operations and MIDI learn. Built anew from the processor's state
// on every click; applying an item writes parameters with host notification.
namespace knobmenu
{
    static constexpr int laneOnId = 1;
    static constexpr int bendRangeBase = 100;
    static constexpr int pitchModeBase = 200;
    static constexpr int glideId = 300;
    static constexpr int reverbTypeBase = 400;
    static constexpr int reverbDecayBase = 420;
    static constexpr int echoTypeBase = 500;
    static constexpr int echoTimeBase = 520;
    static constexpr int echoFeedbackBase = 540;
    static constexpr int widthTypeBase = 600;
    static constexpr int stretchLineId = 700;
    static constexpr int flipLineId = 701;
    static constexpr int resetLineId = 702;
    static constexpr int midiLearnBase = 900;

    /** The menu of lane 0..14; without MIDI-learn items when paramId is empty. */
    juce::PopupMenu build (TavelikAudioProcessor& processor, int lane, const juce::String& paramId);

    /** Applies a chosen item (0, dismissed, applies nothing). False only for the MIDI-learn
        items, after which the knob views need no refresh. */
    bool apply (TavelikAudioProcessor& processor, int itemId, int lane, const juce::String& paramId);
}
