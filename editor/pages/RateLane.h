#pragma once

#include "editor/pages/PointLineEditor.h"
#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TavelikAudioProcessor;

/** Where the parts of the hit-rate lane sit in a component of a given size, and how a pixel
    maps to a table index, a beat cell and a rate value. Plain arithmetic, so that tests and
    the lane share it. */
struct RateLaneGeometry
{
    static constexpr int tableSize = LaneTables::laneSize;
    static constexpr int levels = 10; // the rate lines, value i / 9

    RateLaneGeometry (int width, int height) noexcept;

    int width = 0, height = 0;
    float laneWidth = 0.0f, laneHeight = 0.0f;

    /** False when the lane has no area to draw in or to press on. */
    bool hasLane() const noexcept { return laneWidth > 0.0f && laneHeight > 0.0f; }

    juce::Rectangle<float> laneArea() const noexcept;
    float laneBottom() const noexcept;
    juce::Rectangle<float> cornerButton() const noexcept;
    bool insideCornerButton (juce::Point<float> p) const noexcept;
    juce::Rectangle<float> titleLine() const noexcept;

    /** The level line of value i / 9. */
    float levelY (int level) const noexcept;

    /** The build fraction at x, not clamped. */
    float fractionAt (float x) const noexcept;

    /** The value 0..1 at y; on ninths while synced. */
    float valueAt (float y, bool synced) const noexcept;

    /** The table index nearest to x, clamped to the table. */
    int tableIndexAt (float x) const noexcept;

    /** The beat cell (of cells across the build) under x, clamped to the cells. */
    static int cellAt (float fraction, int cells) noexcept;

    /** The first and last table index of a beat cell; neighbours share their boundary. */
    static std::pair<int, int> cellSpan (int cell, int cells) noexcept;
};

/** The texts of the rate lines from the lowest up: the note divisions while synced, else hits
    per second at the tempo. A lane under 90 px labels every second line only; the others
    are empty. */
std::vector<juce::String> rateLaneLabels (bool synced, double tempo, bool everyLine);

/** The RATE PATTERN section's editor of the hit-rate line (lane 13), which spaces the hits while
    the rate pattern "Rate Pattern (LFO)" is chosen. It shows the line over the build with its
    rate scale and the hits it makes, and edits it with three tools: points and bends, free
    strokes, and one value per beat. Message thread only. */
class RateLane final : public juce::Component
{
public:
    enum Tool
    {
        pointsTool = 0,
        drawTool,
        stepTool
    };

    explicit RateLane (TavelikAudioProcessor& processor);
    ~RateLane() override;

    /** The tool's button texts in tool order: "POINTS", "DRAW", "STEP". */
    static juce::StringArray toolNames();

    /** Chooses the tool; a number outside the tools takes POINTS. Repaints. */
    void setTool (int newTool);
    int getTool() const noexcept { return tool; }

    /** Asked for by the corner button and by a double click that edits nothing: opens the big
        editor. */
    std::function<void()> onOpenBig;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** Writes a DRAW or STEP stroke at p into the lane's table (the press or a drag). */
    void drawLaneIntoTable (juce::Point<float> p);

    /** The title line for the lane's state and tool. */
    juce::String title() const;

    /** The rate line labels at the lane's size and the current tempo, from the lowest up. */
    std::vector<juce::String> levelLabels() const;

private:
    RateLaneGeometry geometry() const noexcept;
    bool isSynced() const noexcept;
    int buildBeats() const noexcept;
    void paintLine (juce::Graphics& g, const RateLaneGeometry& geo, const EngineSettings& settings, bool drawn);

    TavelikAudioProcessor& processor;
    int tool = pointsTool;
    juce::Point<float> lastPoint;
    PointLineEditor pointEditor;
    bool pointDrag = false;
    bool pressInCorner = false;
    bool pressIgnored = false;

    // One copy of the lanes per paint; kept here, since 60 kB is too much for the stack of
    // a paint call.
    std::unique_ptr<LaneTables> paintTables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RateLane)
};
