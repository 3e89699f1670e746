/*
 * Opens a two-item MIDI learn menu on a right click: the press is traced up to a component that
 * carries "paramId", the menu is built for that parameter, and the chosen id is applied to the
 * processor. The armed parameter is kept in the processor alone, and it is read both when the menu
 * is built and again when the answer arrives. Building and answering agree only through the base
 * id, so both must be given the same one.
 */
#include "editor/MidiLearn.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "processor/PluginProcessor.h"

namespace ui
{
    namespace
    {
        bool isLearning (const TavelikAudioProcessor& processor, const juce::String& paramId)
        {
            // An empty target never counts as armed, even against an empty paramId.
            const auto target = processor.learnTargetId();
            return target.isNotEmpty() && target == paramId;
        }
    }

    void addMidiLearnItems (juce::PopupMenu& menu, TavelikAudioProcessor& processor, const juce::String& paramId, int baseId)
    {
        // The learn item keeps its id whether or not it is ticked, so handleMidiLearnResult has to
        // ask for the state again to tell arming from disarming.
        const bool learning = isLearning (processor, paramId);
        const int controller = processor.controllerForParameter (paramId);

        menu.addItem (baseId, learning ? "MIDI Learn: move a knob on your controller..." : "MIDI Learn", true, learning);
        // A negative controller means none is assigned, and the item is then shown disabled.
        // Controller 0 is a real one and reads "Clear MIDI (CC 0)".
        menu.addItem (baseId + 1, controller < 0 ? juce::String ("Clear MIDI") : "Clear MIDI (CC " + juce::String (controller) + ")",
                      controller >= 0, false);
    }

    bool handleMidiLearnResult (int itemId, TavelikAudioProcessor& processor, const juce::String& paramId, int baseId)
    {
        if (itemId == baseId)
        {
            // The second choice for the same parameter disarms; one for another moves learning.
            if (isLearning (processor, paramId))
                processor.learnTarget.store (-1);
            else
                processor.startMidiLearn (paramId);

            return true;
        }

        if (itemId == baseId + 1)
        {
            processor.clearParameterControllers (paramId);
            return true;
        }

        // With base id 1 this is also the way out for 0, the result JUCE gives for a dismissed
        // menu.
        return false;
    }

    juce::PopupMenu midiLearnMenu (TavelikAudioProcessor& processor, const juce::String& paramId)
    {
        juce::PopupMenu menu;

        if (auto* parameter = processor.apvts.getParameter (paramId))
            menu.addSectionHeader (parameter->getName (40).toUpperCase());

        addMidiLearnItems (menu, processor, paramId, 1);
        return menu;
    }

    juce::Component* midiLearnTarget (juce::Component* clicked)
    {
        juce::Component* target = nullptr;
        auto* component = clicked;

        // A press may land on an inner part of a control: a slider's text box is a child of the
        // slider, which is then found at level 1.
        for (int level = 0; level < 4 && component != nullptr && target == nullptr; ++level)
        {
            if (component->getProperties().contains ("paramId"))
                target = component;

            component = component->getParentComponent();
        }

        if (target == nullptr || dynamic_cast<juce::ComboBox*> (target) != nullptr)
            return nullptr;

        if (auto* knob = dynamic_cast<KnobSlider*> (target); knob != nullptr && knob->onRightClick != nullptr)
            return nullptr;

        return target;
    }

    MidiLearnMouse::MidiLearnMouse (TavelikAudioProcessor& p)
        : processor (p)
    {
    }

    void MidiLearnMouse::mouseDown (const juce::MouseEvent& e)
    {
        if (! e.mods.isRightButtonDown())
            return;

        auto* target = midiLearnTarget (e.eventComponent);

        if (target == nullptr)
            return;

        // The button has already taken this press as its own. Back in the normal state, it does
        // not count the release as a click.
        if (auto* button = dynamic_cast<juce::Button*> (target))
            button->setState (juce::Button::buttonNormal);

        const auto paramId = target->getProperties()["paramId"].toString();
        // The callback holds the processor and a copy of the id, not this listener or the clicked
        // component, so it needs neither of them when the menu answers.
        auto& p = processor;

        showMenu (midiLearnMenu (processor, paramId), *target, [&p, paramId] (int result) {
            handleMidiLearnResult (result, p, paramId, 1);
        });
    }
}
