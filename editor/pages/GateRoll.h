#pragma once

#include "engine/Patterns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TavelikAudioProcessor;

/** Where beats and bars sit on the gate roll at one size, for a build of totalBeats: beats map
    linearly across the whole width, under a 22 px strip of bar numbers. Plain arithmetic, so that
    gestures can be worked out without a component. */
struct GateRollGeometry
{
    static constexpr float laneTop = 22.0f; // below the bar numbers
    static constexpr float noteTop = 28.0f;

    GateRollGeometry (int width, int height, double totalBeats, double grid) noexcept;

    float width = 0.0f;
    double total = 4.0; // beats in the build
    double grid = 0.25;
    float laneHeight = 0.0f; // of the grid lines, the hover band and the play line
    float noteHeight = 0.0f; // of the note bars

    /** False for a roll without width: it finds no hit and adds none. */
    bool usable() const noexcept { return width > 0.0f; }

    float xOfBeat (double beat) const noexcept;

    /** The beat under x, held to the build; snapped down to the grid unless free, and then
        held to the last grid cell, so that a click never lands on the build's end. */
    double beatAt (float x, bool free) const noexcept;
};

/** The gate roll's gestures as operations on a hit list: what a press, a stretch and a move
    make of the hits, without pixels. */
namespace gateRoll
{
    /** The shortest gate a stretch leaves, and the room a moved hit keeps before the end. */
    static constexpr double shortestGate = 1.0 / 64.0;

    /** How long a hit's gate is heard: its own length, else the automatic gate of 0.55 of the
        way to the next hit, 0.03 beat at least. */
    double visibleGate (const HitEvent& hit) noexcept;

    struct HitUnder
    {
        int index = -1;
        bool onRightEdge = false;
    };

    /** The hit under x, the last in the list winning where they overlap; the 10 px around its
        right end are its edge, which wins over its body. Every hit takes 4 px at least. */
    HitUnder hitAt (const std::vector<HitEvent>& hits, const GateRollGeometry& geometry, float x);

    /** The gate a click gives a hit with an automatic one: what it sounded like, but no
        longer than the way to the next hit. */
    double fixedGate (const std::vector<HitEvent>& hits, size_t index) noexcept;

    /** The hits with hit index's gate ending at endBeat (on the nearest grid line unless free),
        between shortestGate and the build's end. */
    std::vector<HitEvent> stretched (std::vector<HitEvent> hits, size_t index, double endBeat, bool free,
                                     const GateRollGeometry& geometry);

    /** The hits with hit index moved to start at startBeat (on the nearest grid line unless
        free), inside the build with its gate cut at the end, sorted by beat. */
    std::vector<HitEvent> moved (std::vector<HitEvent> hits, size_t index, double startBeat, bool free,
                                 const GateRollGeometry& geometry);
}

/** The big editor's roll of the hits in force over the whole build, as note bars on one row:
    a click adds a hit and stretches it, a drag moves one, its right edge sets its gate, the
    right button (held: over several) or a double click deletes. It keeps no hits beyond one
    gesture: each event starts from the processor's hits, and each edit hands a whole new list
    to the processor. Message thread only. */
class GateRoll final : public juce::Component
{
public:
    enum Gesture
    {
        noGesture = 0,
        moveHit,
        stretchGate,
        eraseHits
    };

    explicit GateRoll (TavelikAudioProcessor& processor);

    /** Runs after every edit. */
    std::function<void()> onChange;

    /** The snap grid in beats, 1/32 at least. */
    void setGrid (double beats);
    double getGrid() const noexcept { return grid; }

    /** The layout at the current size and bar count. */
    GateRollGeometry geometry() const;

    double totalBeats() const;
    float xOfBeat (double beat) const;
    double beatAt (float x, bool free) const;
    gateRoll::HitUnder hitAt (float x) const;

    /** Deletes the hit under x, if any. */
    void eraseAt (float x);

    Gesture currentGesture() const noexcept { return gesture; }
    int grabbedHit() const noexcept { return dragIndex; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void eraseAt (float x, const GateRollGeometry& geo);
    void edited();
    void paintGrid (juce::Graphics& g, const GateRollGeometry& geo, juce::Rectangle<int> clip);
    void paintHits (juce::Graphics& g, const GateRollGeometry& geo, juce::Rectangle<int> clip);

    double grid = 0.25;
    TavelikAudioProcessor& processor;
    Gesture gesture = noGesture;
    int dragIndex = -1;
    double grabOffset = 0.0;
    double hoverBeat = -1.0;
    std::vector<HitEvent> workingHits; // the hits when the gesture began

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateRoll)
};
