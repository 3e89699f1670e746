#pragma once

#include "editor/Binding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct EngineSettings;
struct LaneTables;
class TavelikAudioProcessor;

// The BUILD page's bottom strip as data: the nine lane knobs, the BOMBER targets, the texts
// their values show and the live values that show where the build is taking a parameter.
namespace knobstrip
{
    enum class ValueText
    {
        bend,
        percent,
        decibels,
        pan
    };

    struct KnobRow
    {
        const char* paramId;
        const char* caption;
        int lane; // -1: no lane, no lane toggle, no knob menu
        ValueText text;
    };

    /** The knobs left to right. */
    const std::array<KnobRow, 9>& knobRows();

    /** BOMBER target captions by target (the ids are bomberTargetId's). */
    const std::array<const char*, 8>& bomberTargetCaptions();

    //==============================================================================
    /** "C" when |v| rounds to 0 %, else the percentage and " L" or " R". */
    juce::String panText (double value);

    /** "±" and bendRange x v with its trailing zeros and point removed, then " st". */
    juce::String bendText (double bendRange, double value);

    /** Gives a strip knob the value text of its row; bend texts read "pitch" each time. */
    void installValueText (ui::LabeledKnob& knob, ValueText text, TavelikAudioProcessor& processor);

    //==============================================================================
    /** Where a strip knob's parameter is right now, as a knob position. */
    struct LiveValue
    {
        bool shown = false;
        double position = 0.0;
        bool bipolar = false;
    };

    /** The live value of a lane knob at x (0..1 of the build) with the build value there:
        the knob's own position scaled by the lane (or moved around its centre for pitch,
        width and pan); vol is the gain the lane gives, as a position of the knob's dB range. */
    LiveValue liveValue (const EngineSettings& settings, const LaneTables& tables, int lane, double x,
                         float buildValue, double bpm, juce::Slider& knob);

    /** The BOMBER lane's value at x with its LFO; not shown while lane 14 is off. */
    LiveValue bomberLiveValue (const EngineSettings& settings, const LaneTables& tables, double x, double bpm);
}
