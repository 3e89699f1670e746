#pragma once

#include "editor/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Every parameter-bound control is made and bound here. A bound control carries the component
// property "paramId" with its parameter ID, through which MIDI learn finds its parameter; its
// attachment is owned by the caller and declared after the control, so that it goes first.
namespace ui
{
    using Tree = juce::AudioProcessorValueTreeState;

    /** A parameter's raw value read through the processor's cached pointer; 0 where the
        pointer is missing. */
    inline float rawValue (const std::atomic<float>* raw) noexcept
    {
        return raw != nullptr ? raw->load() : 0.0f;
    }

    /** Whether a switch parameter's raw value is on (above one half); off where the pointer
        is missing. */
    inline bool rawIsOn (const std::atomic<float>* raw) noexcept
    {
        return rawValue (raw) > 0.5f;
    }

    /** One knob with its caption. */
    struct LabeledKnob
    {
        KnobSlider knob;
        juce::Label label;
        std::unique_ptr<Tree::SliderAttachment> attachment;
        int lane = -1;     // the lane whose colour and selection the knob follows; -1 for none
        juce::String name; // the caption without any marker
    };

    /** One combo box with its caption. */
    struct LabeledCombo
    {
        juce::ComboBox box;
        juce::Label label;
        std::unique_ptr<Tree::ComboBoxAttachment> attachment;
    };

    /** Tag the control with "paramId", then attach it. An ID the tree lacks leaves the control
        tagged but unbound, and gives no attachment. */
    std::unique_ptr<Tree::ButtonAttachment> attachButton (Tree& tree, const juce::String& paramId, juce::Button& button);
    std::unique_ptr<Tree::SliderAttachment> attachSlider (Tree& tree, const juce::String& paramId, juce::Slider& slider);
    std::unique_ptr<Tree::ComboBoxAttachment> attachCombo (Tree& tree, const juce::String& paramId, juce::ComboBox& box);

    /** Sets up a knob (editable 72 x 16 text box below it, 200 px of drag for the whole range,
        the lane's colour), shows it and its caption in the parent and binds it. */
    void addKnob (juce::Component& parent, LabeledKnob& knob, Tree& tree, const char* paramId, const juce::String& caption, int lane);

    /** The caption style: centred, the theme's dim text, bodyFont 12 bold, transparent to the
        mouse. */
    void styleLabel (juce::Label& label, const juce::String& text);

    /** Fills a combo box with items from id 1, styles its caption, shows both in the parent
        and binds the box when paramId is not null. */
    void bindComboBox (juce::Component& parent, LabeledCombo& combo, Tree& tree, const juce::String& caption,
                       const juce::StringArray& items, const char* paramId);

    /** Shows the slider's value as prefix + a whole percentage (unit "%", the scale unused) or
        prefix + value x scale with one decimal, a space and the unit; typed text is read back
        after the prefix. Call it after the attachment, which installs the parameter's own. */
    void percentText (juce::Slider& slider, float scale, const juce::String& unit, const juce::String& prefix = {});

    /** Re-colours a lane knob and rewrites its caption: the marker " •" when marked (never on
        lane 0), the lane colour while its lane is the active one. */
    void updateKnobLabel (LabeledKnob& knob, int activeLane, bool marked);

    /** The caption over the top 17 px of the area, the knob in the rest. */
    void placeKnob (LabeledKnob& knob, juce::Rectangle<int> area);
}
