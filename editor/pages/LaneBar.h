#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The lanes that have a chip in the lane bar and a dot on the lane editor's play line, in
    their order: Dry/Wet, Bomber, then Pitch .. LFO Rate and Hit Rate without Gate and Chop. */
const std::vector<int>& laneBarOrder();

/** The strip of lane chips above the lane editor: a click on a chip selects its lane, one on
    its dot switches the lane, and the RESET area resets the selected lane's line. It keeps no
    lane state: it draws what the processor holds and tells the window through onChange. */
class LaneBar final : public juce::Component
{
public:
    explicit LaneBar (TavelikAudioProcessor& processor);

    std::function<void()> onChange;

    juce::Rectangle<float> chipBounds (int lane) const;
    juce::Rectangle<float> dotBounds (int lane) const;
    juce::Rectangle<float> resetBounds() const;

    /** What a chip's preview shows: 25 values along the lane and the line's alpha. An off lane
        but Dry/Wet shows the flat line of its neutral value, dimmed. */
    struct Preview
    {
        std::vector<float> values;
        float alpha = 0.85f;
    };

    Preview preview (int lane) const;

    /** The RESET area's text, which names what it resets. */
    juce::String resetText() const;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    TavelikAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneBar)
};
