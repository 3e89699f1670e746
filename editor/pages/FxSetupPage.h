#pragma once

#include "editor/Binding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TavelikAudioProcessor;

/** A meter's text: the label, the value with one decimal, " dB" and two blanks. */
juce::String levelMeterText (const juce::String& label, float reductionDb);

/** One gain-reduction meter: the label and the value as text on the left, a bar on the right
    whose full scale is 12 dB. The level is green below 1 dB, the theme's accent up to
    redFromDb and red from there on. */
void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, float reductionDb,
                     float redFromDb);

/** The FX tab: reverb, echo, the band split with the stereo width, tape stop and bend range,
    compressor and limiter with their gain-reduction meters, and the colour theme. Every
    control but "Colour" is bound to its parameter, so the page writes nothing to the
    processor but the theme index; it has no timer: the window feeds the meters. */
class FxSetupPage final : public juce::Component
{
public:
    explicit FxSetupPage (TavelikAudioProcessor& processor);
    ~FxSetupPage() override;

    /** Set by the window; called after the user picked a colour theme. */
    std::function<void()> onLookChanged;

    enum Knob
    {
        reverbAmount,
        decay,
        reverbTone,
        preDelay,
        echoAmount,
        feedback,
        echoTone,
        lowCut,
        highCut,
        lowMid,
        midHigh,
        width,
        threshold,
        ratio,
        ceiling,
        input,
        startBar,
        numKnobs
    };

    enum Box
    {
        reverbType,
        echoType,
        echoTime,
        tapeStop,
        colour,
        buildRuns,
        widthType,
        numBoxes
    };

    enum Panel
    {
        reverbPanel,
        echoPanel,
        bandsPanel,
        tapeStopPanel,
        dynamicsPanel,
        lookPanel,
        numPanels
    };

    // The controls, open to the window and the tests; "Input", "Start Bar", "Build runs" and
    // "Build On" are bound in both editions but shown only in the effect, the one that runs
    // on a track.
    std::array<ui::LabeledKnob, numKnobs> knobs;
    std::array<ui::LabeledCombo, numBoxes> boxes;
    ui::LabeledKnob bendRange;
    std::array<juce::ToggleButton, 3> reverbBands, echoBands, widthBands; // LOW, MID, HIGH
    juce::ToggleButton compressorToggle, limiterToggle, buildOnToggle;

private:
    std::vector<std::unique_ptr<ui::Tree::ButtonAttachment>> toggleAttachments; // destroyed before the toggles

public:
    /** Set by resized. */
    std::array<juce::Rectangle<int>, numPanels> panels;
    juce::Rectangle<int> meterArea, compMeterArea, limitMeterArea;

    /** The compressor's and the limiter's gain reduction in dB, as the window last handed
        them over; it repaints meterArea only. */
    float compMeterDb = 0.0f, limitMeterDb = 0.0f;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void addToggle (juce::ToggleButton& button, const juce::String& paramId);
    void hideTrackControls();
    void chooseTheme();

    void layoutReverb (juce::Rectangle<int> content);
    void layoutEcho (juce::Rectangle<int> content);
    void layoutBands (juce::Rectangle<int> content);
    void layoutTapeStop (juce::Rectangle<int> content);
    void layoutDynamics (juce::Rectangle<int> content);
    void layoutLook (juce::Rectangle<int> panel, juce::Rectangle<int> content);

    void paintBandCaption (juce::Graphics& g, const juce::ToggleButton& firstToggle, const juce::String& caption,
                           juce::Rectangle<int> panel);

    TavelikAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxSetupPage)
};
