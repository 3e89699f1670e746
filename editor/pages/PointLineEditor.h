#pragma once

#include "engine/Lanes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Edits one drawn line of points with the mouse: move a point, add one with a click, delete an
    inner one with a double or right click, bend a segment by its round handle. It owns no
    window area: its owner passes its plot rectangle, forwards paint and mouse events, and
    says through the hooks where the line comes from and where edits go. */
class PointLineEditor
{
public:
    enum class Mode
    {
        idle,
        move,
        bend,
        pendingAdd
    };

    /** The line to show and edit, in x order; read whenever no gesture is under way. */
    std::function<std::vector<CurvePoint>()> getPoints;

    /** Receives the whole edited line after every add, move, bend or delete. Required. */
    std::function<void (const std::vector<CurvePoint>&)> setPoints;

    /** Optional: applied to every y value a gesture places. */
    std::function<float (float)> quantiseValue;

    /** Optional: a right click that hits no point. */
    std::function<void()> onEmptyRightClick;

    /** x grid steps across the area; owners set it before each press and each paint. */
    int gridDivisions = 16;

    Mode mode = Mode::idle;
    std::vector<CurvePoint> points;        // working copy
    std::vector<CurvePoint> pointsAtPress; // the line when the mouse went down
    int picked = -1;                       // the moved point, or the bent segment's left point
    float startBend = 0.0f;

    static constexpr int maxPointsShown = 96;

    /** Draws the bend handles and the points over the line the owner has drawn. */
    void paint (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour lineColour);

    /** Starts a gesture; true when the press belongs to the editor. */
    bool mouseDown (const juce::MouseEvent& e, juce::Rectangle<float> area);
    void mouseDrag (const juce::MouseEvent& e, juce::Rectangle<float> area);
    void mouseUp (const juce::MouseEvent& e, juce::Rectangle<float> area);

    /** Deletes the inner point under the mouse; true when one was deleted. */
    bool mouseDoubleClick (const juce::MouseEvent& e, juce::Rectangle<float> area);

    /** The nearest point less than 8 px away, the first of equally near ones; -1 for none. */
    int hitPoint (juce::Rectangle<float> area, juce::Point<float> position) const;

    /** The first segment whose bend handle lies less than 7 px away; -1 for none. */
    int hitBendHandle (juce::Rectangle<float> area, juce::Point<float> position) const;

    /** x snapped to the grid (halves to even), unchanged when free. */
    float snapX (float x, bool free) const;

    /** Whether segment i of the working copy has a bend handle, and where it lies. */
    bool hasBendHandle (juce::Rectangle<float> area, int segment) const;
    juce::Point<float> bendHandlePosition (juce::Rectangle<float> area, int segment) const;

    // The same tests on any line drawn over the area, for owners that keep their own points.
    static int hitPoint (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, juce::Point<float> position);
    static int hitBendHandle (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, juce::Point<float> position);
    static bool hasBendHandle (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, int segment);
    static juce::Point<float> bendHandlePosition (juce::Rectangle<float> area, const std::vector<CurvePoint>& line, int segment);

private:
    std::vector<CurvePoint> readPoints() const;
    void store();
    float placedValue (float y) const;
};
