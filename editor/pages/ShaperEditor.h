#pragma once

#include "editor/pages/PointLineEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TavelikAudioProcessor;

/** Where the shape editor puts things at one size: one cycle of 256 steps inside a 12 x 10 px
    inset, and the SHAPES picker of 7 columns over it. Geometry only, so that gestures can be
    worked out without a component. */
struct ShaperLayout
{
    static constexpr int steps = 256;
    static constexpr int pickerColumns = 7;
    static constexpr float left = 12.0f, top = 10.0f;

    ShaperLayout (int width, int height, int tileCount);

    juce::Rectangle<float> editArea, pickerArea;
    int pickerRows = 0;
    float cellWidth = 0.0f, cellHeight = 0.0f;

    /** False while the edit area has no width or no height: nothing can be placed in it. */
    bool editable() const noexcept { return editArea.getWidth() > 0.0f && editArea.getHeight() > 0.0f; }

    /** The step under x, 0..255; the value 0..1 at y (1 at the top). Only when editable. */
    int stepAt (float x) const noexcept;
    float valueAt (float y) const noexcept;

    float xOfStep (float step) const noexcept;
    float yOfValue (float value) const noexcept;

    /** The cell of a grid of that many cells across the cycle under x, 0..cells - 1. */
    int gridCellAt (float x, int cells) const noexcept;

    /** The picker tile under a point, in the order of curveShapeIds; -1 for none. */
    int tileAt (juce::Point<float> point, int tileCount) const noexcept;
    juce::Rectangle<float> tileBounds (int tile) const noexcept;
};

/** What the shape editor's and the page's edits do to one band of the processor's sidechain
    shapes. Every step goes through TavelikAudioProcessor::setShaperStep. */
namespace shaperEdit
{
    enum Tool
    {
        pointsTool = 0,
        drawTool,
        lineTool,
        stepTool
    };

    std::vector<float> bandValues (const TavelikAudioProcessor& processor, int band);
    void storeBand (TavelikAudioProcessor& processor, int band, const std::vector<float>& values);

    /** STEP fills the grid cell under to with to's height; DRAW and LINE write a straight line
        from from to to, the same steps in either direction. An uneditable layout writes nothing. */
    void writeStroke (TavelikAudioProcessor& processor, int band, int tool, int grid, const ShaperLayout& layout,
                      juce::Point<float> from, juce::Point<float> to);

    /** The band becomes one cycle of a curve shape. */
    void applyShape (TavelikAudioProcessor& processor, int band, int shapeId);

    /** Every step v becomes 1 - v. */
    void invertBand (TavelikAudioProcessor& processor, int band);

    /** The two other bands become copies of this one. */
    void copyBandToOthers (TavelikAudioProcessor& processor, int band);

    /** Length of one cycle in beats for a "scLen" choice (clamped to its eight choices). */
    double cycleBeats (int lengthChoice) noexcept;

    /** Ids of the shape menu: "Shape" items are 1 + shape id, the transforms 300 + transform. */
    static constexpr int firstShapeItem = 1;
    static constexpr int firstTransformItem = 300;

    /** The shape menu: a "Shape" submenu of the offered curve shapes, then the eight transforms. */
    juce::PopupMenu shapeMenu();

    /** Applies a result of the shape menu to the band; false for a dismissed menu or an id it
        does not know. */
    bool applyMenuResult (TavelikAudioProcessor& processor, int band, int result);
}

/** The SHAPE area's editor of one sidechain cycle: the active band's 256 steps drawn as a
    filled curve over the cycle grid, edited by points, freehand, straight lines or grid steps,
    with a picker of line shapes and, on a right click beside the points, the shape menu. It
    keeps no steps of its own: every paint and gesture reads the processor's table. */
class ShaperEditor final : public juce::Component
{
public:
    explicit ShaperEditor (TavelikAudioProcessor& processor);

    int band = 0; // the page's band tab, 0..2
    int tool = shaperEdit::pointsTool;
    int grid = 16;           // grid cells per cycle
    bool shapesOpen = false; // the SHAPES picker covers the curve

    /** Runs after every mouse up, picker press and menu result, and after point edits. */
    std::function<void()> onChange;

    /** The band edits go to: the chosen tab with multiband on, else band 0. */
    int activeShaperBand() const;

    /** The curve's colour: the active tab's band colour with multiband on, else the high band's. */
    juce::Colour curveColour() const;

    ShaperLayout layout() const;

    /** x of the playhead while the build runs; -1 when it is not drawn. */
    int playheadX() const;

    /** The shape menu at the mouse; the result goes to the band that is active when it arrives. */
    void showShaperMenu();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void drawPicker (juce::Graphics& g, const ShaperLayout& area, juce::Colour colour);
    void paintPicker (juce::Graphics& g, const ShaperLayout& area, juce::Colour colour);
    void notify();

    TavelikAudioProcessor& processor;

    juce::Point<float> lastPos, downPos;
    bool lineActive = false;
    bool pointGesture = false;
    bool strokeActive = false; // a DRAW or STEP press was taken; drags continue only that stroke
    PointLineEditor pointEditor;

    struct PickerImage
    {
        juce::Image image;
        juce::Rectangle<int> bounds;
        float scale = 0.0f;
        int theme = -1;
        juce::Colour colour;
    };

    PickerImage pickerImage; // the open picker as last drawn; released when it closes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShaperEditor)
};
