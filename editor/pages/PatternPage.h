#pragma once

#include "edition/Edition.h"
#include "editor/Binding.h"
#include "editor/pages/ChopBigWindow.h"
#include "editor/pages/DragMidiButton.h"
#include "editor/pages/HitGrid.h"
#include "editor/pages/RateLane.h"
#include "editor/pages/SeqEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class TavelikAudioProcessor;

namespace patternPage
{
    /** One entry of the "Click / drag paints" box: its text and its grid in beats. */
    struct PaintGrid
    {
        const char* text;
        double beats;
    };

    static constexpr int numPaintGrids = 6;
    static constexpr int firstPaintGrid = 2; // "1/16", the hit grid's own first grid
    extern const std::array<PaintGrid, numPaintGrids> paintGrids;

    /** The envelope times in milliseconds: "4.5 ms", "300 ms", "1.50 s". */
    juce::String timeText (double milliseconds);

    /** The Bars box item (0..3 for 1, 2, 4, 8 bars) that shows a melody of that many bars. */
    int barsItemFor (int bars) noexcept;

    /** A copy of the melody at another bar count: repeated to fill a longer one (a count that
        does not divide the new one leaves the rest empty), cut by the processor when shorter. */
    tvx::NotePattern resizedMelody (const tvx::NotePattern& melody, int bars);

    /** A copy of the melody with every note moved a sixteenth earlier (-1) or later (+1),
        wrapped around the pattern's end. */
    tvx::NotePattern shiftedMelody (const tvx::NotePattern& melody, int direction);
}

/** The PATTERN tab: the rhythm of the build (rate pattern, length, swing, the user's hits on
    the hit grid and the presets around them), the hit-rate line, the hit envelope, and the
    rhythmic sequencer with its roll, melody capture, MIDI import and drag-out. It keeps no copy
    of the processor's data: refreshPatternPage reads it all again. Message thread only. */
class PatternPage final : public juce::Component
{
public:
    explicit PatternPage (TavelikAudioProcessor& processor);
    ~PatternPage() override;

    /** Brings every control in line with the processor and repaints the grid, lane and roll. */
    void refreshPatternPage();

    /** The patterns popup at the target, at the hit grid's paint grid. */
    void showPatternMenu (juce::Component* target);

    /** Whether this edition shapes its hits with the hit envelope. The effect's envelope
        shapes the track gate, and only the host, presets and the state set it: its knobs are
        bound but never shown, and no envelope is drawn. */
    bool hasHitEnvelope() const noexcept { return ! edition::isEffect; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The hit envelope's curve in envelopeArea; nothing where the edition has none. */
    void drawEnvelope (juce::Graphics& g);

    /** Where IMPORT starts: the user's music folder, or no folder when there is none. */
    static juce::File importStartFolder();

    /** Runs a function every so often; what the capture watch needs of a timer. */
    class CallbackTimer final : public juce::Timer
    {
    public:
        std::function<void()> callback;
        void timerCallback() override
        {
            if (callback)
                callback();
        }
    };

    // Members in the order they are built; the window, the tests and the snapshot tool reach
    // them. The hit grid is the first child, which the window repaints on its own.
    HitGrid hitGrid;
    TavelikAudioProcessor& processor;
    RateLane rateLane;
    SeqEditor seqEditor;
    DragMidiButton dragMidiButton;
    ui::LabeledCombo patternBox, lengthBox, paintGridBox, sequenceBox, barsBox;
    juce::Slider swingSlider;
    juce::ComboBox swingGridBox;
    std::unique_ptr<ui::Tree::SliderAttachment> swingAttachment;
    std::unique_ptr<ui::Tree::ComboBoxAttachment> swingGridAttachment;
    juce::TextButton stepsButton { "STEPS" }, midiButton { "MIDI" }, shiftEarlierButton { "<" }, shiftLaterButton { ">" },
        importButton { "IMPORT" }, bigButton { "BIG" }, captureButton { "CAPTURE" },
        patternFromMidiButton { "PATTERN = MIDI" }, midiFromPatternButton { "MIDI = PATTERN" };
    CallbackTimer captureTimer;
    std::unique_ptr<juce::FileChooser> midiChooser;
    std::unique_ptr<ChopBigWindow> bigWindow;
    ui::LabeledKnob envDryWetKnob, envAttackKnob, envDecayKnob, envSustainKnob, envReleaseKnob;
    juce::Rectangle<int> envelopeArea, envelopeCaptionArea;
    ui::LabeledKnob rateFromKnob, rateToKnob, stepsKnob;
    juce::ToggleButton syncToggle { "Sync" }, seqOnToggle { "On" }, patternLockToggle { "Lock" }, lengthLockToggle { "Lock" };
    juce::TextButton useRatePatternButton { "USE RATE PATTERN" }, resetToPatternButton { "RESET TO PATTERN" },
        fillAllButton { "FILL ALL" }, oneLongHitButton { "ONE LONG HIT (PADS)" }, myPatternsButton { "MY PATTERNS" },
        toolButton { "POINTS" }, flatButton { "FLAT 1/8" };
    std::array<juce::TextButton, 4> barPageButtons;
    std::unique_ptr<ui::Tree::ButtonAttachment> syncAttachment, seqOnAttachment;
    std::array<juce::Rectangle<int>, 4> sectionRects;

    // Handlers that tests call as a click would.
    void setSeqMode (int mode);
    void shiftSequence (int direction);
    void toggleCapture();
    void captureTick();
    void importMidi();
    void openBig();
    void flatHitRate();
    void fillAll();

private:
    void buildPatternColumn();
    void buildRateSection();
    void buildSequencer();
    void buildEnvelope();
    void wireWidgets();
    void applySeqMode();
    void chooseSequence();
    void chooseBars();
    void showCaptureState (int state);
    void refreshRateTexts();
    void layoutPatternColumn (juce::Rectangle<int> section);
    void layoutHits (juce::Rectangle<int> section);
    void layoutRateSection (juce::Rectangle<int> section);
    void layoutSequencer (juce::Rectangle<int> section);
    void layoutEnvelope (juce::Rectangle<int> area);
    void hideEnvelopeKnobs();
    bool melodyMode() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternPage)
};
