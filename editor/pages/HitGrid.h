#pragma once

#include "engine/Patterns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TavelikAudioProcessor;

/** Where the hit grid puts things at one size: eight bar rows of sixteen sixteenths, under a
    line of step numbers and right of the bar labels, for a build of some bars seen on one
    8-bar page. Geometry only, so that gestures can be worked out without a component. */
struct HitGridLayout
{
    static constexpr int rowsPerPage = 8;
    static constexpr int stepsPerBar = 16;
    static constexpr float left = 50.0f, top = 20.0f;

    HitGridLayout (int width, int height, int bars, int page);

    /** False for a grid too small to hold its rows (no more than 56 x 24 px): it draws and
        edits nothing. */
    bool usable = false;

    juce::Rectangle<float> cells; // the rows' area
    float rowHeight = 0.0f, columnWidth = 0.0f;
    int bars = 1, page = 0;
    int rowsOnPage = 0; // rows that hold a bar of the build; the others are empty strips

    /** The first bar of the page. */
    int firstBar() const noexcept { return rowsPerPage * page; }

    /** The area a row draws in: 1.5 px inside its top and bottom. */
    juce::Rectangle<float> band (int row) const noexcept;

    /** x of a position within a bar, 0..4 beats. */
    float xInBar (double beatsIntoBar) const noexcept;

    /** The rows' area itself, and that area grown by 2 px, where presses are taken. */
    bool inCells (juce::Point<float> point) const noexcept;
    bool inPressArea (juce::Point<float> point) const noexcept;

    /** The beat under a point, snapped down to snapGrid when that is above 0. A point below
        the build's last bar on the page counts in that bar. */
    double beatAt (juce::Point<float> point, double snapGrid) const noexcept;
};

namespace hitGrid
{
    /** The finest step the grid snaps to; a paint grid below it snaps at it. */
    static constexpr double finestGrid = 1.0 / 32.0;

    /** How far a hit is drawn: its gate length when it has one, else up to a sixteenth. */
    double drawnLength (const HitEvent& hit) noexcept;

    /** The first hit whose drawn end lies within 6 px of the point in the point's row. An end
        on a bar line belongs to the row before it. -1 for none. */
    int hitEdgeAt (const std::vector<HitEvent>& hits, const HitGridLayout& layout, juce::Point<float> point);

    /** The hits with hit index given a drawn length that ends on the grid line nearest to
        endBeat, one grid step at least; later hits under the new length are left out. */
    std::vector<HitEvent> withDraggedLength (std::vector<HitEvent> hits, int index, double endBeat, double grid);
}

/** The HITS section of the PATTERN page: the build's hits as a drum grid, one row per bar and
    a cell per sixteenth, eight bars per page. A click or drag paints hits at the paint grid,
    the right button or Alt erases them, dragging a hit's right end sets its drawn length, and
    a right click on empty space asks the owner for the patterns popup. It keeps no hits of its
    own: every event and paint reads the processor's, and every edit is one processor call. */
class HitGrid final : public juce::Component
{
public:
    explicit HitGrid (TavelikAudioProcessor& processor);

    /** Snap of clicks, paint drags and length drags, in beats. */
    double paintGrid = 0.25;

    /** The 8-bar page shown: bars 8 x page + 1 .. 8 x page + 8. */
    int page = 0;

    /** A right click (or Alt click) released in the grid that erased nothing. */
    std::function<void()> onEmptyRightClick;

    HitGridLayout layout() const;

    /** The beat under a point of this grid, snapped to the paint grid or not. */
    double beatAt (juce::Point<float> point, bool snap) const;
    int hitEdgeAt (juce::Point<float> point) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    double snapGrid() const noexcept;
    void paintRow (juce::Graphics& g, const HitGridLayout& grid, int row, const std::vector<HitEvent>& hits, double gapStart);

    TavelikAudioProcessor& processor;

    bool pressed = false; // the press of the current gesture was taken
    double downBeat = 0.0;
    double hoverBeat = -1.0;
    double dragBeat = -1.0;
    bool adding = true;
    bool changed = false; // moved more than 4 px, or the press erased a hit
    bool erasing = false;
    int dragIndex = -1; // the hit whose length is dragged
    std::vector<HitEvent> dragSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HitGrid)
};
