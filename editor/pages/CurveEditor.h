#pragma once

#include "editor/pages/LaneDrawing.h"
#include "editor/pages/LaneEditing.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Lanes 11 (LFO Rate) and 13 (Hit Rate) while their rate is synced: their values sit on the
    ninths of the synced divisions. */
bool isLaneSynced (const TavelikAudioProcessor& processor, int lane);

/** The BUILD page's lane editor: the selected lane's line with its tools, the five chop rows
    and the hits row below it. Every edit goes into the processor while the mouse moves; the
    editor window takes the undo step once the button is up. Message thread only. */
class CurveEditor final : public juce::Component
    , public juce::FileDragAndDropTarget
{
public:
    using Tool = laneEditing::Tool;
    static constexpr Tool pointsTool = laneEditing::pointsTool;
    static constexpr Tool drawTool = laneEditing::drawTool;
    static constexpr Tool stepTool = laneEditing::stepTool;
    static constexpr Tool lfoTool = laneEditing::lfoTool;

    /** The gesture under way between a press and its release. */
    enum DragState
    {
        idle = 0,
        stroke = 1,
        movePoints = 2,
        bendDrag = 3,
        bandSelect = 4,
        pointClick = 5,
        chopPaint = 6,
        chopErase = 7,
        chopResize = 8,
        hitsFill = 9,
        hitsErase = 10,
        menuClick = 12
    };

    explicit CurveEditor (TavelikAudioProcessor& processor);
    ~CurveEditor() override;

    //==============================================================================
    // Set by the editor window.
    juce::Component* sideComponent = nullptr; // laid out left of the curve area
    bool snapOn = true;
    std::function<void()> onChange;

    //==============================================================================
    // Entry points of the editor window.
    void setBuildLength (int pattern, int bars, double dropGap);

    /** Brings the lane switches in step with the selected lane and clears the selection. */
    void refreshCurveEditor();

    void setTool (int t);
    void stepGrid (int delta);

    /** Repaints the strips around the old and the new play line only. */
    void repaintPlayLine();

    /** "midiOnly" is on; never in the effect edition, which has no such mode. */
    bool isMidiOnly() const;

    /** What the hits row shows. The instrument's row edits the hits and, with MIDI Only,
        gives way to a hint; the effect's is a read-only view of the track gate, whose hits
        count only with the rate-lane pattern. */
    struct HitsRowView
    {
        juce::String caption;
        bool marks = false;         // the cached hits are drawn
        bool midiOnlyHint = false;  // the hint in place of the hits
        bool patternEdited = false; // "PATTERN EDITED" in the curve area
    };

    HitsRowView hitsRowView() const;

    /** Repaints and tells the owner. */
    void notifyChanged();

    /** The previous (-1) or next (+1) curve shape on the selected lane. */
    void stepShape (int delta);

    void showChopMenu (int row);
    void showHitMenu();

    /** The selected lane's values into the process-wide line clipboard, and back. */
    void copyLine();
    void pasteLine();

    /** Switches to POINTS and selects every point of the selected lane's line. */
    void selectAllPoints();

    /** Removes the selected inner points with POINTS; true when the tool is POINTS and points
        were selected. The ends of the line always stay. */
    bool deleteSelectedPoints();

    /** The areas and mappings as they stand now. */
    laneEditing::LaneView view() const;

    //==============================================================================
    // State the window and tests read.
    std::vector<HitEvent> hits;
    double lengthBeats = 32.0;
    double dropGapBeats = 0.5;
    int ratePattern = 0;
    int dragState = idle;
    int hoveredStep = -1;
    int tool = pointsTool;
    int lastPlayLineX = 0;
    bool shapesPanelOpen = false;
    std::vector<CurvePoint> points;
    std::vector<int> selection;
    int bendSegment = -1;
    juce::Rectangle<float> rubberBand;

    juce::TextButton pointsButton { "POINTS" }, drawButton { "DRAW" }, stepButton { "STEP" }, lfoButton { "LFO" };
    juce::TextButton shapesButton { "SHAPES" }, prevShapeButton { "<" }, nextShapeButton { ">" };
    juce::TextButton laneLfoButton { "LFO ~" }, laneOnButton { "ON" };
    juce::ComboBox gridBox;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** Dropped files belong to the editor window, which imports MIDI files. */
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

private:
    int selectedLane() const noexcept;

    /** LFO Rate, Chop and Hit Rate follow the build until their own line is drawn. */
    bool isImplicitLine (int lane) const;

    /** The points the user sees and can grab: none on a line that follows the build. */
    std::vector<CurvePoint> shownPoints (int lane);
    std::shared_ptr<tvx::ChopPattern> chopPattern() const;

    /** The value a DRAW, STEP or LFO edit writes at screen x for the mouse height y. */
    float toolValue (const laneEditing::LaneView& v, int lane, const LaneLfo& lfo, float x, float y) const;
    void writeLaneSegment (juce::Point<float> from, juce::Point<float> to);
    void drawStrokeTo (juce::Point<float> position);
    void fillGridCell (juce::Point<float> position);

    /** DRAW goes on from the last position; STEP and LFO fill the grid cell under the mouse. */
    void continueStroke (juce::Point<float> position);
    void showLaneMenu();
    void handleLaneMenuResult (int lane, const juce::Array<juce::File>& lineFiles, int result);
    void saveLineAs (int lane);

    bool pressShapesPanel (juce::Point<float> position);
    bool pressChopLabel (const juce::MouseEvent& e);
    bool pressChopCell (const juce::MouseEvent& e);
    bool pressHitsRow (const juce::MouseEvent& e);
    void pressCurveArea (const juce::MouseEvent& e);
    void dragChopResize (float x);
    bool overChopEdge (juce::Point<float> position) const;
    laneEditing::ChopRun runNearEdge (int row, float x) const;

    // Drawing (CurveEditorDrawing.cpp), from one reading of the processor per paint. What
    // changes least (layers 1 to 7 and 13 to 18) is the backdrop, redrawn when its key does;
    // the layers in between are kept in strips over it.
    struct PaintState;
    void describeChopRows (PaintState& s) const;
    void describePoints (PaintState& s);
    juce::uint64 backdropKey (const PaintState& s) const;
    void paintBackdrop (juce::Graphics& g, const PaintState& s) const;
    void paintGrid (juce::Graphics& g, const PaintState& s) const;
    void paintGuides (juce::Graphics& g, const PaintState& s) const;
    void paintRegions (juce::Graphics& g, const PaintState& s) const;
    struct SampleRange
    {
        int firstColumn = 0, lastColumn = 0; // of the band and the LFO result
        int firstIndex = 0, lastIndex = 0;   // of the line's points
        float fromX = 0.0f, toX = 0.0f;      // what a point or handle may stand between

        bool reaches (float x) const noexcept { return x >= fromX && x <= toX; }
    };

    void sampleCurveLayers (PaintState& s);
    SampleRange samplesBetween (const PaintState& s, float left, float right) const;
    juce::uint64 curveLayersKey (const PaintState& s, const SampleRange& range) const;
    void paintModBand (juce::Graphics& g, const PaintState& s, const SampleRange& range) const;
    void paintLine (juce::Graphics& g, const PaintState& s, const SampleRange& range) const;
    void paintLfoResult (juce::Graphics& g, const PaintState& s, const SampleRange& range) const;
    void paintPoints (juce::Graphics& g, const PaintState& s, const SampleRange& range) const;
    void paintRubberBand (juce::Graphics& g) const;
    void paintChopRows (juce::Graphics& g, const PaintState& s) const;
    void paintHitsRow (juce::Graphics& g, const PaintState& s) const;
    void paintPatternEdited (juce::Graphics& g, const PaintState& s) const;
    void paintPlayLine (juce::Graphics& g, const PaintState& s) const;
    void paintShapesPanel (juce::Graphics& g, const PaintState& s);
    void paintTitle (juce::Graphics& g, const PaintState& s) const;

    laneDrawing::CachedPicture shapesPicture;
    laneDrawing::ComposedPicture picture;

    TavelikAudioProcessor& processor;

    juce::Point<float> lastMouse, downPos;
    int chopStartStep = 0;
    int chopPaintAction = 0;
    int chopEditRow = 0;
    laneEditing::ChopRun resizeRun;
    double hitAnchorBeat = 0.0;
    std::vector<ChopStep> chopStepsCopy;
    int lastAddedPoint = -1;
    double lastAddTimeMs = 0.0;
    std::vector<CurvePoint> dragStartPoints;
    int menuRow = -1;
    float startBend = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
