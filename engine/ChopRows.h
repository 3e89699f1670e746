#pragma once

#include "engine/EngineSettings.h"
#include "engine/Patterns.h"

#include <cstdint>

namespace chopRowTables
{
    /** Longest stretch of equal steps that one run looks ahead over. */
    static constexpr int maxRunSteps = 64;

    /** The tape stop's start when none is set. */
    static constexpr double noTapeStop = 1.0e9;

    /** "Tape stop (last bar)" makes the tape stop at least this many beats long. */
    static constexpr double tapeStopFillBeats = 4.0;
}

/** The "endFill" choices, in the order of their texts. */
namespace endFills
{
    enum Fill
    {
        off = 0,
        tapeStop,
        pitchUpThenDown,
        roll32,
        stutter16,
        reverseLastBeat,
        breakLastBeat
    };
}

/** The action of a chop row at a sixteenth step of the build: 0 before the build, at or after
    the drop gap, or with the row switched off; the end fill's action in its stretch before the
    gap; otherwise the pattern's step (repeating a shorter pattern), when its threshold is 0 or
    the Chop amount reaches it. */
int chopActionAt (const tvx::ChopPattern* pattern, int64_t step, float chop, double gapStart, int row,
                  const EngineSettings& settings) noexcept;

/** The first action of the TAPE, REPEAT and REVERSE rows at a step, in that order; 0 for none. */
int firstCaptureRowAction (const tvx::ChopPattern* pattern, int64_t step, float chop, double gapStart,
                           const EngineSettings& settings) noexcept;
