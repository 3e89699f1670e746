/*
 * Builds the complete list of host parameters, with the ID, display name, range, default and unit
 * of each. createLayout() gathers them in one vector, using small factory helpers for the
 * recurring kinds and three functions for the repeated groups (slots, lane LFOs, MOD LFOs), then
 * hands the vector over as the value tree's layout. The order of the push_back calls is the
 * parameter order, and their total has to equal numParameters. IDs are the link to the rest of the
 * plugin: RawParams::bind() looks values up by the same strings, and slotParamId() serves both
 * sides so that slot IDs are spelt alike.
 */
#include "processor/ParameterLayout.h"

#include "edition/Edition.h"
#include "engine/EngineSettings.h"
#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

// The slot counts from 0 and the field is case-sensitive; neither is checked, so a wrong field
// simply yields an ID that no parameter has. With "Start", slot 0 gives "smpStart" and slot 1
// gives "s1Start". The layout and RawParams::bind() both call this, so a change here moves them
// together but leaves already saved states on the old IDs.
juce::String slotParamId (int slot, const juce::String& field)
{
    // Slot 0's Start, Length and Rev have IDs of their own, which saved states and presets refer to.
    if (slot == 0)
    {
        if (field == "Start")
            return "smpStart";
        if (field == "Length")
            return "smpLength";
        if (field == "Rev")
            return "reverse";
    }

    return "s" + juce::String (slot) + field;
}

// The Decay parameters call this to show their value; the second argument is there because JUCE's
// callback signature demands it. 1.5 gives "1.50 s", and the default of 9.99 gives "Off".
// snapshotParameters() tests the same threshold when it turns such a decay into 0, so the text and
// the engine setting switch at the same point.
juce::String decayText (float seconds, int /*maximumLength*/)
{
    // The top of the range means no decay; the threshold is where two decimals would round to 9.99.
    if (seconds >= engineTables::decayOffThreshold)
        return "Off";

    return juce::String (seconds, 2) + " s";
}

//==============================================================================
namespace
{
    using Parameter = std::unique_ptr<juce::RangedAudioParameter>;
    using Float = juce::AudioParameterFloat;
    using Range = juce::NormalisableRange<float>;

    juce::ParameterID versionedId (const juce::String& id)
    {
        // The 1 is JUCE's version hint, which takes part in ordering Audio Unit parameters.
        // Changing it for a parameter that is already in use can upset the automation that hosts
        // have stored.
        return { id, 1 };
    }

    juce::AudioParameterFloatAttributes labelled (const juce::String& label)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label);
    }

    // An interval of 0 means no snapping and a skew of 1 means linear, so the plain value and the
    // host's 0..1 value are the same number.
    Parameter makeUnitParam (const juce::String& id, const juce::String& name, float defaultValue)
    {
        return std::make_unique<Float> (versionedId (id), name, Range (0.0f, 1.0f, 0.0f, 1.0f), defaultValue);
    }

    Parameter makeDbParam (const juce::String& id, const juce::String& name,
                           float minimum, float maximum, float defaultValue)
    {
        // Values snap to steps of 0.1 dB and the travel is linear in decibels: for -30..0 dB, half
        // travel is -15 dB.
        return std::make_unique<Float> (versionedId (id), name, Range (minimum, maximum, 0.1f, 1.0f),
                                        defaultValue, labelled ("dB"));
    }

    /** An envelope time whose knob puts a typical setting at half travel: 30 ms for the short
        ranges that reach below 1 ms, 150 ms for the others. */
    Parameter makeMsParam (const juce::String& id, const juce::String& name,
                           float minimum, float maximum, float defaultValue)
    {
        // The centre has to lie strictly between minimum and maximum, or the logarithm below has
        // no usable result. A minimum of 0.5 picks 30 ms; a minimum of exactly 1 is not below 1
        // and picks 150 ms.
        const auto centre = minimum < 1.0f ? 30.0 : 150.0;
        // JUCE maps a value to travel as proportion ^ skew, so solving proportion ^ skew = 0.5 for
        // the centre gives this quotient. For 0.5..500 ms the proportion is 29.5 / 499.5 = 0.059
        // and the skew about 0.245; for 1..2000 ms it is 149 / 1999 = 0.075 and about 0.267.
        const auto skew = std::log (0.5) / std::log ((centre - minimum) / ((double) maximum - minimum));

        return std::make_unique<Float> (versionedId (id), name, Range (minimum, maximum, 0.0f, (float) skew),
                                        defaultValue, labelled ("ms"));
    }

    Parameter makeBoolParam (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (versionedId (id), name, defaultValue);
    }

    // The plain value of a choice is its index, and that index is what the state saves and the
    // snapshot reads. New entries therefore belong at the end of a list: inserting one earlier
    // shifts the meaning of every index after it.
    Parameter makeChoiceParam (const juce::String& id, const juce::String& name,
                               const juce::StringArray& choices, int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (versionedId (id), name, choices, defaultIndex);
    }

    static constexpr int numSlots = EngineSettings::numSlots;
    static constexpr int numMods = EngineSettings::numMods;

    // Lanes 0 (build), 11 (LFO rate), 12 (chop) and 13 (hit rate) have no on switch.
    static constexpr int switchableLanes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14 };

    // The chop lane has no LFO.
    static constexpr int laneWithoutLfo = 12;

    // Each slot adds its ten parameters in one run, so the slot count and the fields per slot both
    // feed into numParameters.
    void addSlotParameters (std::vector<Parameter>& params)
    {
        for (int slot = 0; slot < numSlots; ++slot)
        {
            // IDs count slots from 0 but names count from 1: slot 0's level has the ID "s0Level"
            // and shows as "Slot 1 Level".
            const auto id = [slot] (const char* field) { return slotParamId (slot, field); };
            const auto name = [slot] (const char* part) { return "Slot " + juce::String (slot + 1) + " " + part; };

            params.push_back (makeUnitParam (id ("Level"), name ("Level"), 0.8f));
            params.push_back (makeUnitParam (id ("Start"), name ("Start"), 0.0f));
            params.push_back (makeUnitParam (id ("Length"), name ("Length"), 1.0f));
            params.push_back (makeBoolParam (id ("Rev"), name ("Reverse"), false));
            params.push_back (makeBoolParam (id ("Loop"), name ("Loop"), false));
            // The interval of 1 restricts the pitch to whole semitones.
            params.push_back (std::make_unique<Float> (versionedId (id ("Pitch")), name ("Pitch"),
                                                       Range (-24.0f, 24.0f, 1.0f, 1.0f), 0.0f, labelled ("st")));
            params.push_back (makeChoiceParam (id ("Mode"), name ("Pitch Mode"), pitchModeNames(), 0));
            // A skew below 1 gives short times more of the travel. With 0.35, half travel sits at
            // 0.5 ^ (1 / 0.35) = 0.138 of the range, here about 0.28 s instead of 1 s.
            params.push_back (std::make_unique<Float> (versionedId (id ("Att")), name ("Attack"),
                                                       Range (0.0f, 2.0f, 0.001f, 0.35f), 0.0f, labelled ("s")));
            // The range starts at 4 ms, so this parameter cannot deliver a release of zero.
            params.push_back (std::make_unique<Float> (versionedId (id ("Rel")), name ("Release"),
                                                       Range (0.004f, 4.0f, 0.001f, 0.35f), 0.005f, labelled ("s")));
            // The default is the top of the range, which counts as no decay: decayText() shows it
            // as "Off" and the snapshot passes it on as 0.
            params.push_back (std::make_unique<Float> (versionedId (id ("Dec")), name ("Decay"),
                                                       Range (0.02f, 9.99f, 0.001f, 0.35f), 9.99f,
                                                       labelled ("s").withStringFromValueFunction (decayText)));
        }
    }

    void addLaneLfoParameters (std::vector<Parameter>& params)
    {
        const auto laneNames = laneDisplayNames();

        for (int lane = 0; lane < laneNames.size(); ++lane)
        {
            // Skipping a lane leaves a gap in the IDs but not in the lane numbering: the lanes
            // after it keep their own numbers.
            if (lane == laneWithoutLfo)
                continue;

            // The ID is built from laneId() and the visible name from laneDisplayNames(), so a
            // lane can be renamed on screen without touching saved states.
            const auto id = [lane] (const char* field) { return "lfo_" + laneId (lane) + "_" + field; };
            const auto name = [&laneNames, lane] (const char* part) { return "LFO " + laneNames[lane] + " " + part; };

            params.push_back (makeBoolParam (id ("on"), name ("On"), false));
            params.push_back (makeBoolParam (id ("sync"), name ("Sync"), true));
            params.push_back (makeChoiceParam (id ("shape"), name ("Shape"), lfoShapeNames(), 0));
            params.push_back (makeUnitParam (id ("rate"), name ("Rate"), 1.0f / 3.0f));
            params.push_back (makeUnitParam (id ("depth"), name ("Depth"), 0.5f));
            params.push_back (makeBoolParam (id ("ramp"), name ("From > To"), false));
            params.push_back (makeUnitParam (id ("to"), name ("Rate To"), 5.0f / 9.0f));
            // The curve runs both ways around 0, and its default is the exact middle of the
            // travel.
            params.push_back (std::make_unique<Float> (versionedId (id ("curve")), name ("Curve"),
                                                       Range (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f));
        }
    }

    void addModParameters (std::vector<Parameter>& params)
    {
        // These are indexes into modTargetNames(), so reordering that list changes what a new
        // instance modulates. If numMods grows without new entries here, the added ones start at
        // target 0.
        static constexpr int defaultTargets[numMods] = { 0, 5, 2 }; // HP Sweep, Pan, Reverb

        for (int mod = 0; mod < numMods; ++mod)
        {
            // Unlike the slots, the MOD LFOs count from 1 in the ID as well as in the name: mod 0
            // becomes "mod1On". RawParams::bind() adds the same 1.
            const auto id = [mod] (const char* field) { return "mod" + juce::String (mod + 1) + field; };
            const auto name = [mod] (const char* field) { return "MOD " + juce::String (mod + 1) + " " + field; };

            params.push_back (makeBoolParam (id ("On"), name ("On"), false));
            params.push_back (makeChoiceParam (id ("Shape"), name ("Shape"), lfoShapeNames(), 0));
            params.push_back (makeBoolParam (id ("Sync"), name ("Sync"), true));
            params.push_back (makeUnitParam (id ("Rate"), name ("Rate"), 1.0f / 3.0f));
            // Depth is signed here, from -1 to 1, whereas the lane LFOs have a depth of 0 to 1.
            params.push_back (std::make_unique<Float> (versionedId (id ("Depth")), name ("Depth"),
                                                       Range (-1.0f, 1.0f, 0.0f, 1.0f), 0.5f));
            params.push_back (makeChoiceParam (id ("Target"), name ("Target"), modTargetNames(), defaultTargets[mod]));
        }
    }
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout TavelikAudioProcessor::createLayout()
{
    std::vector<Parameter> params;
    // Reserving the final count up front spares the vector from growing while it is filled.
    params.reserve ((size_t) numParameters);

    // The ID and the visible name may differ widely, as here. Code finds parameters by the ID, so
    // the name can change freely and the ID cannot.
    params.push_back (makeUnitParam ("transition", "BOMBER", 0.0f));
    params.push_back (makeUnitParam ("dryWet", "Dry/Wet", 1.0f));
    params.push_back (makeChoiceParam ("pattern", "Pattern", patternNames(), parameterDefaults::pattern));
    // The default index 3 appears again as the fallback index in snapshotParameters(); the two
    // have to change together. The same goes for index 2 of "dropGap" and index 0 of "tapeStop".
    params.push_back (makeChoiceParam ("length", "Length", lengthNames(), 3));
    params.push_back (makeChoiceParam ("offset", "Grid Offset", offsetNames(), parameterDefaults::offset));
    params.push_back (makeChoiceParam ("macroMode", "Line Source", lineSourceNames(), 0));
    params.push_back (makeUnitParam ("build", "Host Build", 0.0f));
    // This ID holds the bend range in whole semitones; the parameter shown as "Pitch" is
    // "pitchAmt", further down.
    params.push_back (std::make_unique<Float> (versionedId ("pitch"), "Bend Range",
                                               Range (1.0f, 48.0f, 1.0f, 1.0f), 12.0f, labelled ("st")));
    params.push_back (makeBoolParam ("glide", "Pitch Glide", true));
    params.push_back (makeUnitParam ("hp", "HP Sweep", 1.0f));
    params.push_back (makeUnitParam ("lp", "LP Open", 1.0f));
    params.push_back (makeUnitParam ("reverb", "Reverb", 1.0f));
    params.push_back (makeUnitParam ("delay", "Echo", 1.0f));
    params.push_back (makeDbParam ("volStart", "Vol", -30.0f, 0.0f, -9.0f));
    params.push_back (makeUnitParam ("gate", "Gate", 0.25f));
    params.push_back (makeUnitParam ("width", "Width", 1.0f));
    params.push_back (std::make_unique<Float> (versionedId ("pan"), "Pan", Range (-1.0f, 1.0f, 0.01f, 1.0f), 0.0f));
    params.push_back (makeChoiceParam ("dropGap", "Drop Gap", rateChoices(), 2));
    params.push_back (makeBoolParam ("gapTail", "Drop Gap Tail", false));
    params.push_back (makeBoolParam ("midiOnly", "MIDI Only", false));
    params.push_back (makeDbParam ("out", "Output", -24.0f, 6.0f, 0.0f));
    params.push_back (makeBoolParam ("preview", "Preview", parameterDefaults::preview));
    params.push_back (std::make_unique<Float> (versionedId ("tempo"), "Tempo (no host)",
                                               Range (60.0f, 200.0f, 0.01f, 1.0f), parameterDefaults::tempo, labelled ("BPM")));

    // Calling this in the middle of the list fixes the position of the slot parameters; moving the
    // call would shift the index of every parameter between the old place and the new one.
    addSlotParameters (params);

    params.push_back (makeUnitParam ("lfoDepth", "LFO Depth", 0.0f));
    params.push_back (makeUnitParam ("lfoFrom", "LFO Rate From", 1.0f / 3.0f));
    params.push_back (makeUnitParam ("lfoTo", "LFO Rate To", 5.0f / 9.0f));
    params.push_back (makeBoolParam ("lfoSync", "LFO Sync", true));
    params.push_back (makeChoiceParam ("lfoShape", "LFO Shape", lfoShapeNames(), 0));
    params.push_back (makeChoiceParam ("lfoTarget", "LFO Target", lfoTargetNames(), 0));
    params.push_back (makeUnitParam ("glitch", "Chop", 0.0f));
    params.push_back (makeChoiceParam ("tapeStop", "Tape Stop", tapeStopNames(), 0));
    params.push_back (makeChoiceParam ("endFill", "End Fill", endFillNames(), 0));

    const auto rowNames = chopRowNames();

    // The ID carries the row number from 0 and the name comes from the list. RawParams::bind()
    // looks up as many rows as its own array holds, so the list and that array need the same
    // length.
    for (int row = 0; row < rowNames.size(); ++row)
        params.push_back (makeBoolParam ("chopRow" + juce::String (row), "Chop Row " + rowNames[row], true));

    params.push_back (makeBoolParam ("compOn", "Compressor", edition::compressorDefault));
    params.push_back (makeDbParam ("compThresh", "Comp Threshold", -36.0f, 0.0f, -18.0f));
    // The skew of 0.5 puts half travel at a quarter of the range: 1 + 9 * 0.25 = 3.25, close to
    // the default of 3.
    params.push_back (std::make_unique<Float> (versionedId ("compRatio"), "Comp Ratio",
                                               Range (1.0f, 10.0f, 0.1f, 0.5f), 3.0f, labelled (":1")));
    params.push_back (makeBoolParam ("limOn", "Limiter", true));
    params.push_back (makeDbParam ("ceiling", "Limiter Ceiling", -6.0f, 0.0f, -1.0f));
    params.push_back (makeUnitParam ("hitFrom", "Hit Rate From", 1.0f / 3.0f));
    params.push_back (makeUnitParam ("hitTo", "Hit Rate To", 5.0f / 9.0f));
    params.push_back (makeBoolParam ("hitSync", "Hit Rate Sync", true));
    params.push_back (makeBoolParam ("seqOn", "Sequencer", false));
    // The default equals the maximum, so a new instance uses the full number of steps.
    params.push_back (std::make_unique<juce::AudioParameterInt> (versionedId ("seqLen"), "Sequencer Steps", 1, EngineSettings::numSeqSteps,
                                                                 EngineSettings::numSeqSteps));
    params.push_back (makeChoiceParam ("revType", "Reverb Type", reverbTypeNames(), 1));
    params.push_back (makeUnitParam ("revSize", "Reverb Size", 0.5f));
    params.push_back (makeUnitParam ("revTone", "Reverb Tone", 0.5f));
    params.push_back (std::make_unique<Float> (versionedId ("revPre"), "Reverb Pre-Delay",
                                               Range (0.0f, 150.0f, 1.0f, 1.0f), 0.0f, labelled ("ms")));
    params.push_back (makeChoiceParam ("echoType", "Echo Type", echoTypeNames(), 0));
    params.push_back (makeChoiceParam ("echoTime", "Echo Time", echoTimeNames(), 2));
    // The top stays below 1, the point from which a feedback loop would no longer die away by
    // itself.
    params.push_back (std::make_unique<Float> (versionedId ("echoFb"), "Echo Feedback",
                                               Range (0.0f, 0.85f, 0.0f, 1.0f), 0.15f));
    params.push_back (makeUnitParam ("echoTone", "Echo Tone", 1.0f));
    // With the skew of 0.35, half travel is about 293 Hz here and about 3600 Hz for the high cut
    // below, which gives the low end of each range more room.
    params.push_back (std::make_unique<Float> (versionedId ("echoHp"), "Echo Low Cut",
                                               Range (20.0f, 2000.0f, 1.0f, 0.35f), 220.0f, labelled ("Hz")));
    params.push_back (std::make_unique<Float> (versionedId ("echoLp"), "Echo High Cut",
                                               Range (1000.0f, 20000.0f, 1.0f, 0.35f), 8000.0f, labelled ("Hz")));
    // The skew of 0.4 puts half travel at 0.177 of the range: about 210 Hz here and about 2780 Hz
    // for the upper split.
    params.push_back (std::make_unique<Float> (versionedId ("bandLow"), "Band Low / Mid",
                                               Range (40.0f, 1000.0f, 1.0f, 0.4f), 150.0f, labelled ("Hz")));
    params.push_back (std::make_unique<Float> (versionedId ("bandHigh"), "Band Mid / High",
                                               Range (800.0f, 12000.0f, 1.0f, 0.4f), 2500.0f, labelled ("Hz")));

    // Names use these words; the capitals of bandNames() are the editor's labels.
    static constexpr const char* bandWords[] = { "Low", "Mid", "High" };

    // Each band adds four parameters whose IDs end in the band number from 0. RawParams::bind()
    // runs the same numbers up to EngineSettings::numBands, so that constant has to match the
    // number of words.
    for (int band = 0; band < juce::numElementsInArray (bandWords); ++band)
    {
        const juce::String number (band), word (bandWords[band]);

        params.push_back (makeBoolParam ("revBand" + number, "Reverb " + word, true));
        params.push_back (makeBoolParam ("echoBand" + number, "Echo " + word, true));
        params.push_back (makeBoolParam ("widthBand" + number, "Width " + word, true));
        params.push_back (makeUnitParam ("scDepth" + number, "Sidechain " + word, 1.0f));
    }

    params.push_back (makeBoolParam ("scOn", "Sidechain", false));
    params.push_back (makeBoolParam ("scMulti", "Sidechain Multiband", false));
    params.push_back (makeBoolParam ("scFollow", "Sidechain Follows BOMBER", false));
    params.push_back (makeChoiceParam ("scLen", "Sidechain Length", scLengthNames(), 2));
    params.push_back (std::make_unique<Float> (versionedId ("input"), "Input",
                                               Range (0.0f, 2.0f, 0.0f, 1.0f), edition::inputDefault));

    // Unlike every other parameter, these two are made from a plain ID, so their version hint is 0.
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "fxMode" }, "Build Runs",
                                                                    buildRunsNames(), parameterDefaults::fxMode));
    // This one sits between the two with a plain ID but has the usual version hint of 1.
    params.push_back (std::make_unique<juce::AudioParameterInt> (versionedId ("startBar"), "Start Bar", 1, 999, parameterDefaults::startBar));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "buildOn" }, "Build On",
                                                                  parameterDefaults::buildOn));

    params.push_back (makeChoiceParam ("trigMode", "Trigger", triggerModeNames(), parameterDefaults::triggerMode));
    params.push_back (makeDbParam ("trigThresh", "Audio Trigger Threshold", -60.0f, 0.0f, parameterDefaults::triggerThreshold));

    // A new build sweeps only the high-pass filter and the reverb.
    static constexpr bool bomberOnDefaults[] = { false, true, false, true, false, false, false, false };
    // The end value of each target's sweep, in the order of bomberTargetNames(). It needs as many
    // entries as the table above, since the loop below reads both with the same index.
    static constexpr float bomberToDefaults[] = { 0.5f, 0.5f, 0.5f, 0.7f, 0.6f, 0.5f, 0.8f, 0.6f };
    const auto targetNames = bomberTargetNames();
    jassert (targetNames.size() == juce::numElementsInArray (bomberOnDefaults));

    for (int target = 0; target < targetNames.size(); ++target)
    {
        // RawParams::bind() builds its IDs from the same function, so the three prefixes are the
        // only part spelt out in both places.
        const auto id = bomberTargetId (target);
        const auto& name = targetNames[target];

        params.push_back (makeBoolParam ("tk_on_" + id, "Bomber > " + name, bomberOnDefaults[target]));
        params.push_back (makeUnitParam ("tk_lo_" + id, "Bomber " + name + " From", 0.0f));
        params.push_back (makeUnitParam ("tk_hi_" + id, "Bomber " + name + " To", bomberToDefaults[target]));
    }

    params.push_back (makeUnitParam ("pitchAmt", "Pitch", 1.0f));
    params.push_back (makeChoiceParam ("widthType", "Width Type", widthTypeNames(), 0));
    params.push_back (makeUnitParam ("swing", "Swing", 0.0f));
    params.push_back (makeChoiceParam ("swingGrid", "Swing Grid", { "1/16", "1/8" }, 0));
    params.push_back (makeChoiceParam ("seqMode", "Sequencer Mode", { "Steps", "MIDI" }, 0));
    params.push_back (makeBoolParam ("masterOn", "Dry/Wet Line", false));

    const auto laneNames = laneDisplayNames();

    // The lane number picks both the ID and the name, so the order of switchableLanes sets only
    // the order of the parameters.
    for (auto lane : switchableLanes)
        params.push_back (makeBoolParam ("on_" + laneId (lane), laneNames[lane] + " Lane On", false));

    addLaneLfoParameters (params);
    addModParameters (params);

    // The name and the default depend on the edition because the value does too: the effect uses
    // it to mix in the gate on the host's track, the other edition as the mix of the hit envelope.
    params.push_back (makeUnitParam ("gateMix", edition::gateMixName, edition::gateMixDefault));
    // These times are in milliseconds, while the engine settings hold seconds; the snapshot
    // converts them.
    params.push_back (makeMsParam ("gateA", "Chop Attack", 0.5f, 500.0f, 4.5f));
    params.push_back (makeMsParam ("gateD", "Chop Decay", 1.0f, 2000.0f, 300.0f));
    params.push_back (makeUnitParam ("gateS", "Chop Sustain", 1.0f));
    params.push_back (makeMsParam ("gateR", "Chop Release", 1.0f, 2000.0f, 18.0f));

    // Checked in debug builds only. Whoever adds or removes a parameter has to adjust
    // numParameters in the header.
    jassert ((int) params.size() == numParameters);

    // The layout moves the pointers out of the vector and owns the parameters from here on.
    return { params.begin(), params.end() };
}
