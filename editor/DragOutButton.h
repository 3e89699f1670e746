#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "DRAG BUILD TO DAW" tile: a click renders the build to a WAV file and shows it in the
    file manager; a drag renders it once and drags the file out onto a host's track. */
class DragOutButton final : public juce::Component
{
public:
    explicit DragOutButton (TavelikAudioProcessor& processor);

    /** The last status text; empty while the hint is shown. */
    const juce::String& getMessage() const noexcept { return message; }

    /** Shows a status text as a click or drag would (for pictures of the tile). */
    void setMessage (const juce::String& text);

    /** A press that moves farther than this before its release is a drag. */
    static constexpr int clickSlop = 5;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    /** The rendered file, or an empty File with the reason in message. */
    juce::File bounce();

    TavelikAudioProcessor& processor;
    bool dragged = false; // a drag-out was started in this gesture
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragOutButton)
};
