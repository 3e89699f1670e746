#pragma once

#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The MOD LFO's value 0..1 at a beat of the build, as the engine plays it there: its depth
    and rate follow the lanes lfoDepth and lfoRate. Message thread; the lane editor's band and
    the scope draw it. */
float modLfoValueAt (const EngineSettings& settings, const LaneTables& lanes, double beat, double bpm) noexcept;

/** The Chop amount 0..1 at x (0..1) of the build. Taken at a fixed 126 BPM, so what the chop
    rows show does not move with the host's tempo. */
float glitchAmountAt (const EngineSettings& settings, const LaneTables& lanes, double x) noexcept;

/** A paged row of LFO preset tiles, each with a picture of its wave and its name. A click
    picks a preset; the owner applies it. */
class LfoTiles final : public juce::Component
{
public:
    LfoTiles();

    std::function<void (int)> onPick;
    bool showRampPresets = false;
    int picked = -1;
    int firstVisible = 0;

    juce::TextButton prevButton { "<" }, nextButton { ">" };

    /** The indexes of lfoPresets shown, in table order. */
    std::vector<int> visiblePresets() const;

    int tileCount() const noexcept;
    juce::Rectangle<float> tileBounds (int slot) const noexcept;

    /** The tile colour of a preset: amber for the ramp, green for synced, light blue for free. */
    static juce::Colour kindColour (int preset);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoTiles)
};

/** One bar of the MOD LFO as the engine plays it, with bar stepping and an option to follow
    the play position. Clicks on "<" and ">" step the bar, a click between them toggles
    following. */
class LfoScope final : public juce::Component
{
public:
    explicit LfoScope (TavelikAudioProcessor& processor);

    TavelikAudioProcessor& processor;
    int bar = 0;
    bool followPlay = true;

    /** The bar shown, following the play position while that is on and the build plays. */
    int shownBar (const EngineSettings& settings) const;

    /** "BAR n / N", with "  (follows play)" while following. */
    juce::String headerText (int shown, int bars) const;

    /** Rate, depth, shape and target at the start of the bar. */
    static juce::String infoText (const EngineSettings& settings, const LaneTables& lanes, int shown, double bpm);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoScope)
};
