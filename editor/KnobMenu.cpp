/*
 * Builds the popup menu of a lane's knob and carries out the item chosen from it. The two halves
 * share only item ids: build gives each list a base id plus an offset, and apply finds the block
 * an id falls in and turns the offset back into a parameter value or a lane operation. Ticks are
 * read from the processor when the menu is built, so a menu shows the state of that moment. A list
 * changed on one side must be changed on the other.
 */
#include "editor/KnobMenu.h"

#include "editor/Binding.h"
#include "editor/MidiLearn.h"
#include "processor/ChoiceLists.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>

namespace knobmenu
{
    namespace
    {
        // Each range is also the item's offset from bendRangeBase, so apply needs no table for it;
        // a value above 48 would fall outside the block apply accepts.
        constexpr std::array<int, 9> bendRanges { 1, 2, 3, 5, 7, 12, 24, 36, 48 };
        constexpr std::array<float, 4> reverbDecays { 0.2f, 0.5f, 0.75f, 1.0f };
        constexpr std::array<float, 4> echoFeedbacks { 0.15f, 0.4f, 0.6f, 0.8f };
        constexpr std::array<const char*, 4> reverbDecayNames { "Short", "Medium", "Long", "Huge" };
        constexpr std::array<const char*, 4> echoFeedbackNames { "Low", "Medium", "High", "Endless" };

        // A preset value counts as chosen this close to it.
        constexpr float presetTolerance = 0.02f;

        float plainValue (TavelikAudioProcessor& processor, const juce::String& id)
        {
            return ui::rawValue (processor.apvts.getRawParameterValue (id));
        }

        // The cast drops any fraction, so the id must belong to a parameter that holds whole
        // numbers, such as a choice index.
        int choiceValue (TavelikAudioProcessor& processor, const juce::String& id)
        {
            return (int) plainValue (processor, id);
        }

        /** One item per name, ids from base, the current choice ticked. */
        juce::PopupMenu choiceMenu (const juce::StringArray& names, int base, int current)
        {
            juce::PopupMenu menu;

            for (int i = 0; i < names.size(); ++i)
                menu.addItem (base + i, names[i], true, i == current);

            return menu;
        }

        /** One item per preset value, the one within the tolerance of the current value ticked. */
        template <size_t size>
        juce::PopupMenu presetMenu (const std::array<const char*, size>& names, const std::array<float, size>& values, int base, float current)
        {
            juce::PopupMenu menu;

            // The presets of a list lie at least 0.2 apart, so at most one is ticked: a decay of
            // 0.51 ticks Medium, while 0.6 ticks nothing.
            for (size_t i = 0; i < size; ++i)
                menu.addItem (base + (int) i, names[i], true, std::abs (current - values[i]) <= presetTolerance);

            return menu;
        }

        void addPitchItems (juce::PopupMenu& menu, TavelikAudioProcessor& processor)
        {
            juce::PopupMenu bend;
            // Rounded so it can be compared with whole semitones: 11.8 ticks 12, while 4 ticks
            // nothing because the list has no such entry.
            const auto range = juce::roundToInt (plainValue (processor, "pitch"));

            for (const auto semitones : bendRanges)
                bend.addItem (bendRangeBase + semitones, juce::String::fromUTF8 ("\xc2\xb1") + juce::String (semitones) + " st", true, semitones == range);

            auto modes = pitchModeNames();
            // Only the menu text grows; the position in the list, which becomes the mode's value,
            // stays the same.
            modes.set (1, modes[1] + " (keeps the length)");
            modes.set (2, modes[2] + " (keeps the voice)");
            const auto slot = juce::jlimit (0, TavelikAudioProcessor::numSlots - 1, processor.selectedSlot);

            menu.addSubMenu ("Bend range", bend);
            // The tick shows the mode of the selected slot alone, although choosing an item sets
            // the mode of all slots.
            menu.addSubMenu ("Pitch mode (all sounds)", choiceMenu (modes, pitchModeBase, choiceValue (processor, slotParamId (slot, "Mode"))));
            menu.addItem (glideId, "Glide: running sounds follow the line", true, ui::rawIsOn (processor.apvts.getRawParameterValue ("glide")));
        }

        void addLaneItems (juce::PopupMenu& menu, TavelikAudioProcessor& processor, int lane)
        {
            // Lanes without settings of their own add nothing here and keep just the common items.
            switch (lane)
            {
                case lanes::pitch:
                    addPitchItems (menu, processor);
                    break;
                case lanes::reverb:
                    menu.addSubMenu ("Reverb type", choiceMenu (reverbTypeNames(), reverbTypeBase, choiceValue (processor, "revType")));
                    menu.addSubMenu ("Decay", presetMenu (reverbDecayNames, reverbDecays, reverbDecayBase, plainValue (processor, "revSize")));
                    break;
                case lanes::delay:
                    menu.addSubMenu ("Echo type", choiceMenu (echoTypeNames(), echoTypeBase, choiceValue (processor, "echoType")));
                    menu.addSubMenu ("Time", choiceMenu (echoTimeNames(), echoTimeBase, choiceValue (processor, "echoTime")));
                    menu.addSubMenu ("Feedback", presetMenu (echoFeedbackNames, echoFeedbacks, echoFeedbackBase, plainValue (processor, "echoFb")));
                    break;
                case lanes::width:
                    menu.addSubMenu ("Width type", choiceMenu (widthTypeNames(), widthTypeBase, choiceValue (processor, "widthType")));
                    break;
                default:
                    break;
            }
        }

        bool inBlock (int itemId, int base, int count) noexcept
        {
            return itemId >= base && itemId < base + count;
        }
    }

    juce::PopupMenu build (TavelikAudioProcessor& processor, int lane, const juce::String& paramId)
    {
        // The lane indexes the display names below, so an out-of-range one is moved to the nearest
        // valid lane first.
        lane = juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, lane);

        juce::PopupMenu menu;
        menu.addSectionHeader (laneDisplayNames()[lane].toUpperCase());
        menu.addItem (laneOnId, "Lane on", true, processor.isLaneOn (lane));
        addLaneItems (menu, processor, lane);

        menu.addSeparator();
        menu.addItem (stretchLineId, "Line: stretch to 0 - 100%");
        menu.addItem (flipLineId, "Line: flip vertical");
        menu.addItem (resetLineId, "Line: reset (flat)");

        // MIDI learn needs a parameter to act on. apply makes the same test and passes the same
        // base, so both sides agree on which ids belong to it.
        if (paramId.isNotEmpty())
        {
            menu.addSeparator();
            ui::addMidiLearnItems (menu, processor, paramId, midiLearnBase);
        }

        return menu;
    }

    // Carries out one chosen item; lane and paramId must be those the menu was built with, since
    // the id names neither. Returns false when MIDI learn took the item, true otherwise.
    bool apply (TavelikAudioProcessor& processor, int itemId, int lane, const juce::String& paramId)
    {
        if (paramId.isNotEmpty() && ui::handleMidiLearnResult (itemId, processor, paramId, midiLearnBase))
            return false;

        // The line operations are the processor's transforms: 7 stretches to the full range,
        // 0 flips vertically.
        constexpr int stretchTransform = 7, flipTransform = 0;

        // The first matching branch wins, so the id blocks must not overlap, and each count must
        // cover its whole list in build. For types, modes and times the offset is the value
        // itself; for decay and feedback it picks from the preset table. So bendRangeBase + 12
        // sets "pitch" to 12, and reverbDecayBase + 2 sets "revSize" to 0.75. Lane on and glide
        // have no value in their id: they flip the state read now, not the one ticked when the
        // menu opened.
        if (itemId == laneOnId)
            processor.setLaneOn (lane, ! processor.isLaneOn (lane));
        else if (inBlock (itemId, bendRangeBase + 1, 48))
            processor.setParameterById ("pitch", (float) (itemId - bendRangeBase));
        else if (inBlock (itemId, pitchModeBase, 3))
            for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
                processor.setParameterById (slotParamId (slot, "Mode"), (float) (itemId - pitchModeBase));
        else if (itemId == glideId)
            processor.setParameterById ("glide", ui::rawIsOn (processor.apvts.getRawParameterValue ("glide")) ? 0.0f : 1.0f);
        else if (inBlock (itemId, reverbTypeBase, 20))
            processor.setParameterById ("revType", (float) (itemId - reverbTypeBase));
        else if (inBlock (itemId, reverbDecayBase, (int) reverbDecays.size()))
            processor.setParameterById ("revSize", reverbDecays[(size_t) (itemId - reverbDecayBase)]);
        else if (inBlock (itemId, echoTypeBase, 20))
            processor.setParameterById ("echoType", (float) (itemId - echoTypeBase));
        else if (inBlock (itemId, echoTimeBase, 20))
            processor.setParameterById ("echoTime", (float) (itemId - echoTimeBase));
        else if (inBlock (itemId, echoFeedbackBase, (int) echoFeedbacks.size()))
            processor.setParameterById ("echoFb", echoFeedbacks[(size_t) (itemId - echoFeedbackBase)]);
        else if (inBlock (itemId, widthTypeBase, 10))
            processor.setParameterById ("widthType", (float) (itemId - widthTypeBase));
        else if (itemId == stretchLineId)
            processor.transformLane (lane, stretchTransform);
        else if (itemId == flipLineId)
            processor.transformLane (lane, flipTransform);
        else if (itemId == resetLineId)
            processor.resetLane (lane);

        // Also reached when no branch matched, so true doesn't prove that something changed.
        return true;
    }
}
