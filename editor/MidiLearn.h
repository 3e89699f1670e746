#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TavelikAudioProcessor;

// MIDI learn from the editor's side: a right click on a bound control offers "MIDI Learn" and
// "Clear MIDI"; the processor gives the next controller it receives to the armed parameter.
namespace ui
{
    /** Appends the two items, with ids baseId (learn) and baseId + 1 (clear). */
    void addMidiLearnItems (juce::PopupMenu& menu, TavelikAudioProcessor& processor, const juce::String& paramId, int baseId);

    /** Applies one of the two items; false (and nothing changes) for any other id. */
    bool handleMidiLearnResult (int itemId, TavelikAudioProcessor& processor, const juce::String& paramId, int baseId);

    /** The right-click menu of a bound control: a header with the parameter's name, when the
        processor knows it, and the two items with base id 1. */
    juce::PopupMenu midiLearnMenu (TavelikAudioProcessor& processor, const juce::String& paramId);

    /** The component that a right click on this one means: it or one of its three nearest
        parents, the first that carries "paramId"; null when none does, and for the controls
        that have a menu of their own (choice boxes, knobs with a right-click hook). */
    juce::Component* midiLearnTarget (juce::Component* clicked);

    /** Watches every press inside the editor (added with its nested children) and opens the
        MIDI-learn menu for a right click on a bound control. It never takes the press. */
    class MidiLearnMouse final : public juce::MouseListener
    {
    public:
        explicit MidiLearnMouse (TavelikAudioProcessor& processor);

        void mouseDown (const juce::MouseEvent& e) override;

    private:
        TavelikAudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnMouse)
    };
}
