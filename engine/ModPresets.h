#pragma once

#include "engine/LaneTables.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string_view>
#include <vector>

/** A ready-made LFO setting that the LFO page applies to a lane LFO or the global LFO. */
struct LfoPreset
{
    juce::String name;
    int shape = 0;     // LFO wave 0..8
    int rateIndex = 0; // division 0..9, used when synced
    bool sync = true;
    float depth = 0.5f;
    float freeRate = 0.0f; // rate value 0..1, used when free
    bool ramp = false;     // on the global LFO, also draws the LFO-rate lane as a stretch

    /** The rate value the preset gives an LFO: its division as a fraction of 9, or its free rate. */
    float rateValue() const noexcept;
};

/** A ready-made sidechain setting: a length, the band split and depths, and (by the same
    index, through renderGateShape) the three band shapes. */
struct SidechainPreset
{
    juce::String category;
    juce::String name;
    int length = 2; // index into scLengthNames()
    bool multiband = false;
    float bandLow = 150.0f;   // Hz
    float bandHigh = 2500.0f; // Hz
    std::array<float, 3> depth { 1.0f, 1.0f, 1.0f };
};

/** One node of a gate curve: the segment that ends here rises as u^exponent. */
struct GateNode
{
    float x = 0.0f;
    float y = 0.0f;
    float exponent = 1.0f;
};

namespace modPresetTables
{
    static constexpr int numLfoPresets = 18;
    static constexpr int numSidechainPresets = 22;
    static constexpr int numBands = LaneTables::numShapes;
    static constexpr int shapeSteps = LaneTables::shapeSize;
}

using GateBand = float[modPresetTables::shapeSteps];
using GateShape = float[modPresetTables::numBands][modPresetTables::shapeSteps];

/** The 18 LFO presets, built on first use and read-only afterwards. */
const std::vector<LfoPreset>& lfoPresets();

/** The 22 sidechain presets, built on first use and read-only afterwards. */
const std::vector<SidechainPreset>& sidechainPresets();

/** Fills the three band shapes of sidechain preset index; every value is 1 (full volume)
    where the preset leaves a band alone and for an index outside the table. */
void renderGateShape (int index, GateShape& bands);

/** Fills a band with straight or curved segments through the nodes (x ascending). */
void segmentsToCurve (GateBand& band, const std::vector<GateNode>& nodes);

/** Fills a band from a step text, "x" open and "." closed, with short fades at the edges
    of the closed steps; the text wraps around at both ends. */
void stepStringToCurve (GateBand& band, std::string_view steps);

/** Fills a band with cosine cycles: full volume at the start of each, silence at its middle. */
void cosineCurve (GateBand& band, double cycles);
