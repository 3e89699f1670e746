#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TavelikAudioProcessor;

/** A drag source that turns the rhythm into a standard MIDI file and lets the user drop it on
    a track of the host or anywhere else on the desktop. A click exports nothing: the file is
    written once per gesture, when a drag passes 5 px, and dragged out as a copy. */
class DragMidiButton final : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    /** exportHits: true for the hits at C3, false for the sequence (note pattern or steps). */
    DragMidiButton (TavelikAudioProcessor& processor, bool exportHits, const juce::String& label);

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    TavelikAudioProcessor& processor;
    bool dragStarted = false; // this gesture has exported already, whether or not it worked
    const bool exportHits;
    const juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragMidiButton)
};
