#pragma once

#include "editor/Binding.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The controls of one MOD LFO, each bound to its parameter ("mod", the card number and the
    field). */
struct ModCard
{
    juce::ToggleButton onButton { "On" }, syncButton { "Sync" };
    ui::LabeledCombo target, shape;
    ui::LabeledKnob rate, depth;
    std::unique_ptr<ui::Tree::ButtonAttachment> onAttachment, syncAttachment;
    juce::Rectangle<int> bounds, previewArea;
};

/** The MOD page: the engine's three MOD LFOs side by side, each with a picture of one bar
    of its wave. Every value lives in the parameter tree. */
class ModPage final : public juce::Component
{
public:
    explicit ModPage (TavelikAudioProcessor& processor);
    ~ModPage() override;

    /** The depth as the knob shows it: a whole percentage, "+" above 0.005. */
    static juce::String modDepthText (double depth);

    /** The wave's cycles in one bar: a division's when synced, else a free rate at the tempo,
        held to a quarter cycle .. 64 so the picture stays readable. */
    static double cyclesPerBar (bool synced, double rate, double bpm);

    /** The 241 points of a card's wave across the area; a negative depth mirrors it. */
    static juce::Path wavePath (juce::Rectangle<float> area, int shape, double cycles, double depth);

    void paint (juce::Graphics& g) override;
    void resized() override;

    TavelikAudioProcessor& processor;
    std::array<ModCard, 3> cards;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModPage)
};
