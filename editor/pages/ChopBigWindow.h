#pragma once

#include "editor/pages/GateRoll.h"
#include "editor/pages/SeqEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class TavelikAudioProcessor;

/** The big editor's content: the hits of the build as notes on the gate roll, in a zoomable,
    horizontally scrolling view, above a second sequencer roll; the buttons that fill, clear and
    reset the hits; the snap grid of both rolls. A 33 ms timer repaints the rolls while the
    song plays. Every edit reaches the owner through onChange. Message thread only. */
class ChopBigView final : public juce::Component
    , private juce::Timer
{
public:
    /** One entry of the snap-grid box: its text and its grid in beats. */
    struct GridChoice
    {
        const char* text;
        double beats;
    };

    static constexpr int numGridChoices = 6;
    static constexpr int firstGridChoice = 3; // "1/16"
    static const std::array<GridChoice, numGridChoices> gridChoices;

    static constexpr float maximumZoom = 8.0f;

    explicit ChopBigView (TavelikAudioProcessor& processor);
    ~ChopBigView() override;

    /** Runs after every edit made in the window. */
    std::function<void()> onChange;

    /** Shows the processor's state again: whether the rate pattern is in use, the sequencer
        mode, and both rolls. The PATTERN page calls it on each of its refreshes. */
    void refreshChopBigView();

    /** Sets "seqMode" (0 Steps, 1 MIDI) and switches the sequencer on. */
    void setSeqMode (int mode);

    float getZoom() const noexcept { return zoom; }
    juce::Rectangle<int> getTopPanel() const noexcept { return topPanel; }
    juce::Rectangle<int> getBottomPanel() const noexcept { return bottomPanel; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    TavelikAudioProcessor& processor;
    GateRoll roll;
    juce::Viewport viewport; // shows the roll, which the view owns
    SeqEditor seqRoll;
    juce::TextButton useRateButton, resetButton, clearButton, fillButton, zoomInButton, zoomOutButton, stepsButton, midiButton;
    juce::ToggleButton rhythmOnButton { "Rhythm On" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> rhythmOnAttachment;
    juce::ComboBox gridBox;

private:
    void gridChanged();
    void fill();
    void changeZoom (float factor);
    void edited();
    bool ratePatternInUse() const;

    // The editor's tooltip window serves the editor's own window only.
    juce::TooltipWindow tooltips { this, 600 };

    float zoom = 1.0f;
    juce::Rectangle<int> topPanel, bottomPanel;
    double lastPlayPosition = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopBigView)
};

/** The big editor window: a resizable top-level window that stays on top, holding one
    ChopBigView. Its owner (the PATTERN page) deletes it when asked through onClose. */
class ChopBigWindow final : public juce::DocumentWindow
{
public:
    static constexpr int minimumWidth = 800, minimumHeight = 480;
    static constexpr int maximumWidth = 4000, maximumHeight = 2400;
    static constexpr int largestWidth = 1500, largestHeight = 900; // of the first size

    /** Builds the window with its view and shows it in front. look may be null for the
        default look-and-feel; onChange becomes the view's. */
    ChopBigWindow (TavelikAudioProcessor& processor, juce::LookAndFeel* look, std::function<void()> onClose,
                   std::function<void()> onChange);
    ~ChopBigWindow() override;

    /** The window's title: the product name followed by " - big editor". */
    static juce::String title();

    /** The first bounds in a display's user area: the area less 60 px each way, at most
        1500 x 900 and no smaller than the limits, centred. */
    static juce::Rectangle<int> initialBounds (juce::Rectangle<int> userArea);

    /** Posted to the message loop by the close button; the window never deletes itself. */
    std::function<void()> onClose;

    ChopBigView& getView() noexcept { return *view; }

    void closeButtonPressed() override;

private:
    ChopBigView* view = nullptr; // owned as the window's content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopBigWindow)
};
