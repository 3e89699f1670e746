#pragma once

#include "editor/Binding.h"
#include "editor/pages/LfoWidgets.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The LFO page: the LANE LFO panel edits the LFO of the lane selected in the whole editor,
    the MOD LFO panel the global LFO whose depth and rate follow the lanes lfoDepth and
    lfoRate. The lane controls are not attachments: the page writes the whole LFO record on
    every change and reads it back when the window tells it to (pullLaneLfo). */
class LfoPage final : public juce::Component
{
public:
    explicit LfoPage (TavelikAudioProcessor& processor);
    ~LfoPage() override;

    /** Asks the window to select a lane in the whole editor. */
    std::function<void (int)> onSelectLane;

    LfoScope scope;

    /** The lane LFO's controls into the processor; nothing while they are being filled. */
    void pushLaneLfo();

    /** The selected lane's LFO into the controls, then lays the page out again. */
    void pullLaneLfo();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The Curve knob's text: "straight" near 0, else how late or early the glide moves. */
    static juce::String curveText (double value);

    TavelikAudioProcessor& processor;

    LfoTiles laneTiles, modTiles;
    juce::ToggleButton onButton { "On" }, syncButton { "Sync" }, rampButton { "From > To" };
    juce::ComboBox shapeBox, laneBox;
    juce::Slider rateKnob, toKnob, depthKnob, curveKnob;
    juce::TextButton copyButton { "COPY" }, pasteButton { "PASTE" }, bakeButton { "BAKE" };

    ui::LabeledKnob modDepthKnob, modFromKnob, modToKnob;
    ui::LabeledCombo modShapeCombo, modTargetCombo;
    juce::ToggleButton modSyncButton { "Sync" };
    juce::TextButton depthLaneButton { "DEPTH LANE" }, rateLaneButton { "RATE LANE" };
    std::unique_ptr<ui::Tree::ButtonAttachment> modSyncAttachment;

    juce::Rectangle<int> laneArea, modArea;
    bool filling = false;

private:
    int lane() const noexcept;
    void setUpLaneKnob (juce::Slider& knob);
    void refreshRateTexts();
    void selectLane (int laneNumber);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPage)
};
