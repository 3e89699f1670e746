#pragma once

#include "engine/Patterns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavelikAudioProcessor;

/** Where the rows, columns and beats of the sequencer roll sit in a component of a given size.
    The roll is the area right of the 28 px keyboard strip; semitone lo is the bottom row. */
struct SeqRollGeometry
{
    static constexpr int numColumns = 16;

    SeqRollGeometry (int width, int height, int lowestSemitone, int highestSemitone, double spanBeats) noexcept;

    float rollWidth = 0.0f, rollHeight = 0.0f;
    int lo = 0, hi = 0;
    double span = 4.0; // beats across the roll

    /** False when the roll has no area to draw in or to press on. */
    bool hasRoll() const noexcept { return rollWidth > 0.0f && rollHeight > 0.0f; }

    juce::Rectangle<float> rollArea() const noexcept;
    bool insideRoll (juce::Point<float> p) const noexcept;
    int rows() const noexcept { return hi - lo + 1; }
    float rowHeight() const noexcept;
    float rowTop (int semitone) const noexcept;

    /** The row under y, held to lo..hi. */
    int semitoneAt (float y) const noexcept;

    float xOfBeat (double beat) const noexcept;

    /** The beat under x, held inside the roll's span. */
    double beatAtX (float x) const noexcept;

    /** The Steps column under x, held to 0..15. */
    int columnAt (float x) const noexcept;
    float columnX (int column) const noexcept;
    float columnWidth() const noexcept { return rollWidth / (float) numColumns; }
};

/** The rhythmic sequencer's roll. In Steps mode ("seqMode" 0) it edits the sixteen step
    semitones of one bar, only on steps that carry a hit; in Melody mode (1) it is a small piano
    roll over the note pattern. Semitones count from C3 (0), -24..24. A single file dropped on
    it becomes the melody. The PATTERN page and the big editor each own one; both edit the same
    processor state. Message thread only. */
class SeqEditor final : public juce::Component
    , public juce::FileDragAndDropTarget
{
public:
    enum DragMode
    {
        noDrag = 0,
        setStep,
        moveStep,
        moveNote,
        stretchNote,
        eraseNotes
    };

    explicit SeqEditor (TavelikAudioProcessor& processor);
    ~SeqEditor() override;

    /** Runs after edits and after a successful drop. */
    std::function<void()> onEdited;

    /** The snap of melody notes in beats, 1/32 at least. */
    void setGrid (double beats);
    double getGrid() const noexcept { return grid; }

    bool isMelodyMode() const noexcept;

    /** The semitones shown: -12..24, widened to every step value (Steps) or note (Melody). */
    std::pair<int, int> pitchRange() const;

    /** Beats of the pattern: the note pattern's bars in Melody, else "seqLen" sixteenths. */
    double lengthBeats() const;

    /** The layout for the current mode, range and size. */
    SeqRollGeometry geometry() const;

    struct NoteHit
    {
        int index = -1;
        bool onRightEdge = false;
    };

    /** The note under p (the last drawn wins), and whether p is on its right edge. */
    NoteHit noteAt (juce::Point<float> p) const;

    /** noteAt, else the first note within a row and 6 px of p; -1 for none. */
    int noteNear (juce::Point<float> p) const;

    DragMode currentDrag() const noexcept { return dragMode; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    tvx::NotePattern currentNotes() const;
    int stepCount() const noexcept;
    bool sequencerOn() const noexcept;
    void pressSteps (const juce::MouseEvent& e, const SeqRollGeometry& geo);
    void pressMelody (const juce::MouseEvent& e, const SeqRollGeometry& geo);
    void dragNote (const juce::MouseEvent& e, const SeqRollGeometry& geo);
    bool removeNote (int index);
    void edited();
    void paintBackdrop (juce::Graphics& g, const SeqRollGeometry& geo);
    void paintKeyboard (juce::Graphics& g, const SeqRollGeometry& geo);
    void paintGrid (juce::Graphics& g, const SeqRollGeometry& geo);
    void paintNotes (juce::Graphics& g, const SeqRollGeometry& geo, double position, bool on);
    void paintSteps (juce::Graphics& g, const SeqRollGeometry& geo, int currentStep, bool on);

    TavelikAudioProcessor& processor;
    double grid = 0.25;
    DragMode dragMode = noDrag;
    int dragIndex = -1;
    int grabSemitone = 0;
    double grabOffset = 0.0;
    tvx::NotePattern workingCopy;

    /** The background, keyboard and grid, which change only with the size, the shown range,
        the span and the theme, drawn once for them and kept in device pixels. */
    struct BackdropKey
    {
        int width = -1, height = -1, lo = 0, hi = 0, theme = -1;
        double span = 0.0;
        float scale = 0.0f;

        bool operator== (const BackdropKey& other) const noexcept;
    };

    juce::Image backdrop;
    BackdropKey backdropKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqEditor)
};
