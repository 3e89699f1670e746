#pragma once

#include "editor/Binding.h"
#include "editor/DjAnimation.h"
#include "editor/DragOutButton.h"
#include "editor/Look.h"
#include "editor/MidiLearn.h"
#include "editor/PresetBar.h"
#include "editor/WindowLayout.h"
#include "editor/pages/CurveEditor.h"
#include "editor/pages/DragMidiButton.h"
#include "editor/pages/FxSetupPage.h"
#include "editor/pages/LaneBar.h"
#include "editor/pages/LfoPage.h"
#include "editor/pages/ModPage.h"
#include "editor/pages/PatternPage.h"
#include "editor/pages/SampleSlots.h"
#include "editor/pages/SetupPage.h"
#include "editor/pages/SidechainPage.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

/** The editor window: header with tempo, meters and tabs, the BUILD page's own widgets, the
    six other pages, and one refresh timer. All state lives in the processor, so a host may
    open and close it any number of times; the timer polls the processor's counters and
    atomics and refreshes only what changed, and never waits on the audio thread. */
class TavelikAudioProcessorEditor final : public juce::AudioProcessorEditor
    , public juce::DragAndDropContainer
    , public juce::FileDragAndDropTarget
    , public juce::Timer
{
public:
    explicit TavelikAudioProcessorEditor (TavelikAudioProcessor& processor);
    ~TavelikAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;

    /** Shows page 0..6; with MIDI Only, and always in the effect, the PATTERN page shows BUILD.
        Lays nothing out. */
    void setPage (int page);

    /** Makes lane 0..14 the selected one and refreshes the views that show it. */
    void selectLane (int lane);

    /** Knob captions, "off" marks, lane toggles and Lock toggles against the processor. */
    void refreshLaneKnobs();

    /** Every view, after undo, redo or another change of the whole state. */
    void refreshAll();

    /** The live positions of the strip knobs while the build plays; none while it stops. */
    void updateLiveValues();

    /** Opens the knob menu of a lane at the mouse; without MIDI learn for an empty paramId. */
    void showKnobMenu (int lane, const juce::String& paramId);
    void handleKnobMenuResult (int itemId, int lane, const juce::String& paramId);

    /** Sets a parameter from a plain value with host notification; unknown IDs do nothing. */
    void setParameterById (const juce::String& id, float plainValue);

    static constexpr int defaultWidth = 1280, defaultHeight = 800;
    static constexpr int minimumWidth = 1200, minimumHeight = 760;
    static constexpr int maximumWidth = 1920, maximumHeight = 1300;
    static constexpr int timerIntervalMs = 33;
    static constexpr int undoTicks = 12;

    //==============================================================================
    // Members in construction order; the attachments follow the controls they bind, so that
    // they go first.
    bool midiOnlyShown = false;
    ui::MidiLearnMouse midiLearn;
    TavelikAudioProcessor& processor;
    ui::Look look;
    juce::TooltipWindow tooltipWindow { this, 600 };
    PresetBar presetBar;
    std::array<juce::TextButton, window::numPages> tabs;
    SampleSlots slots;
    LaneBar laneBar;
    CurveEditor laneEditor;
    DragOutButton dragOut;
    DjAnimation animation;
    LfoPage lfoPage;
    ModPage modPage;
    PatternPage patternPage;
    FxSetupPage fxPage;
    SidechainPage sidechainPage;
    SetupPage setupPage;
    ui::LabeledCombo patternBox, lengthBox, shapeBox, tapeStopBox, dropGapBox, endFillBox, offsetBox;
    juce::ToggleButton previewToggle { "Preview" }, patternLockToggle { "Lock" }, lengthLockToggle { "Lock" },
        tailToggle { "Tail" }, midiOnlyToggle { "MIDI Only (C3)" };
    std::unique_ptr<ui::Tree::ButtonAttachment> gapTailAttachment, midiOnlyAttachment;
    DragMidiButton dragMidi;
    std::vector<std::unique_ptr<juce::ToggleButton>> laneToggles;
    std::unique_ptr<ui::Tree::ButtonAttachment> previewAttachment;
    std::vector<std::unique_ptr<ui::LabeledKnob>> knobs;
    juce::Slider compKnob, limitKnob;
    std::unique_ptr<ui::Tree::SliderAttachment> compAttachment, limitAttachment;
    juce::Rectangle<int> meterArea;
    ui::LabeledKnob bomberKnob;
    std::array<juce::ToggleButton, window::numBomberTargets> bomberToggles;
    std::array<juce::Slider, window::numBomberTargets> bomberBars;
    std::array<std::unique_ptr<ui::Tree::ButtonAttachment>, window::numBomberTargets> bomberToggleAttachments;
    std::array<std::unique_ptr<ui::Tree::SliderAttachment>, window::numBomberTargets> bomberBarAttachments;
    juce::Rectangle<int> bomberArea;
    int currentPage = window::buildPage;
    float limitMeter = 0.0f, compMeter = 0.0f;
    int tickCount = 0;
    bool wasPlaying = false;
    int lastSlotCount = -1, lastPattern = -1, lastLength = -1, lastDropGap = -1, lastHitsCount = -1;
    int lastShape = -2;
    int lastStateCount = -1, lastLaneCount = -1;
    double lastWatchSum = -1.0;
    std::vector<juce::RangedAudioParameter*> watchedParams;
    double lastTickMs = 0.0;
    LaneTables liveTables;                               // the lanes the live values read, refilled while the build plays
    int patternLockSection = -1, lengthLockSection = -1; // entries of presetLocks

private:
    void buildTopRow();
    void buildKnobStrip();
    void buildBomberStrip();
    void wireCallbacks();
    void applyShapeChoice();
    void setLock (int section, bool locked);
    bool isLocked (int section) const noexcept;
    void applyPageView (const window::PageView& view);
    void restyleCaptions();
    void paintHeader (juce::Graphics& g);
    void paintBomberPanel (juce::Graphics& g);
    void drawHeaderMeter (juce::Graphics& g, const juce::Slider& knob, const juce::String& label,
                          const juce::String& valueText, float reductionDb, float redFromDb);
    bool handleCommandKey (const juce::KeyPress& key);
    bool handlePlainKey (const juce::KeyPress& key);

    // Timer steps
    void followMidiOnly();
    void followBuildLength();
    void followLineShape();
    void followWatchedParameters();
    void takeUndoStep();
    void advanceAnimation (double dt);
    void decayMeters();
    void repaintWhilePlaying (bool playing);
    static int barsOfLength (int length) noexcept;
    static double gapBeatsOf (int dropGap) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavelikAudioProcessorEditor)
};

/** Sets a parameter of the processor from a plain value with host notification. */
void setParameterById (TavelikAudioProcessor& processor, const juce::String& id, float plainValue);

namespace window
{
    /** The seconds between two ticks, held to 0..0.2: a long pause or a clock going back must
        not throw the animation. */
    double tickSeconds (double nowMs, double lastMs) noexcept;

    /** The checksum of the watched parameters' normalised values, each weighted by its place. */
    double watchSum (const std::vector<juce::RangedAudioParameter*>& parameters);

    /** The parameters whose changes the lane views follow: lane LFOs, lane switches, the MOD
        LFOs and the Dry/Wet Line. */
    std::vector<juce::RangedAudioParameter*> watchedParameters (juce::AudioProcessor& processor);
}
