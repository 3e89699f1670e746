#pragma once

#include "engine/Patterns.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** The chop action codes, one byte per row of a ChopStep; 0 is no action. Their names and
    short labels are the chop action lists of the choice texts, in this order. */
namespace chopActions
{
    enum Action
    {
        none = 0,
        repeat8,
        repeat16,
        repeat32,
        repeat64,
        pitchDown,
        pitchUp,
        reverse,
        shortDecay,
        mute,
        tapeSlow,
        release,
        swell
    };

    static constexpr int numActions = 13;
}

/** The five chop rows, in the order of a ChopStep's actions. */
namespace chopRowIds
{
    enum Row
    {
        repeat = 0,
        pitch,
        reverse,
        decay,
        tape
    };

    static constexpr int numRows = 5;
}

namespace chopStyles
{
    static constexpr int numStyles = 23; // 0 "None" .. 22 "Glitch Groove"
    static constexpr int firstGroove = 13;
    static constexpr int lastGroove = 22;

    static constexpr int maxBars = 32;
    static constexpr int stepsPerBar = 16;
}

/** The row an action belongs to, or -1 for 0 and any code that is not an action. */
int chopRowOf (int action) noexcept;

/** The length in beats of the slice a REPEAT action replays; 0 for any other code. */
double chopRepeatBeats (int action) noexcept;

/** Fills pattern with bars x 16 steps of a chop style (0..22; any other gives empty steps),
    drawn from a generator seeded by seed and style, so the same arguments always give the
    same steps and thresholds. */
void generateChopPattern (int style, int bars, std::uint32_t seed, tvx::ChopPattern& pattern);

/** count steps, step i being source step i mod the source's size (empty steps for an empty source). */
std::vector<ChopStep> tileChopSteps (const std::vector<ChopStep>& source, int count);

/** Paints the steps from min(stepA, stepB) to max(stepA, stepB), limited to the list: a
    non-zero action goes into its row with threshold 0 (codes without a row change nothing);
    action 0 clears the given row, or the whole step when row < 0. */
void paintChopSteps (std::vector<ChopStep>& steps, int stepA, int stepB, int action, int row) noexcept;

/** The "chops" text: bars;style;seed; then step:action:threshold items joined by ",". */
juce::String chopsToText (const tvx::ChopPattern& pattern);

/** Reads a "chops" text leniently; null when it has fewer than three ";"-separated parts.
    Whatever the text holds, the pattern has 1..32 bars, a style of 0..22 and actions of
    0..12 in their own rows with thresholds of 0..1. */
std::shared_ptr<tvx::ChopPattern> chopsFromText (const juce::String& text);
