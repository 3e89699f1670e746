#pragma once

#include "engine/ChunkValues.h"
#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"

#include <array>
#include <cstdint>

/** The synced LFO and hit rates in cycles per beat, in the order of divisionNames(). */
inline constexpr std::array<double, 10> divisionRates { 0.25, 0.5, 1.0, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0 };

namespace modTables
{
    static constexpr int numShapes = 9;
    static constexpr int numModTargets = 13;

    /** The MOD targets, in the order of modTargetNames(). */
    enum ModTarget
    {
        hpSweep = 0,
        lpDarker,
        reverb,
        echo,
        width,
        pan,
        volume,
        pitch,
        gate,
        chop,
        bomber,
        echoFeedback,
        reverbDecay
    };

    /** The global LFO's targets, in the order of lfoTargetNames(). */
    enum LfoTarget
    {
        lfoVolume = 0,
        lfoFilter,
        lfoPan
    };

    /** The BOMBER targets, in the order of EngineSettings::bomber. */
    enum BomberTarget
    {
        bomberPitch = 0,
        bomberHp,
        bomberLp,
        bomberReverb,
        bomberDelay,
        bomberGate,
        bomberWidth,
        bomberGlitch
    };
}

/** One LFO wave 0..8 at a phase 0..1 of cycle number cycle; any other wave is the sine.
    The Random (S&H) wave holds one value per cycle, the same for a cycle on every run. */
float lfoShapeValue (int shape, double phase, int64_t cycle) noexcept;

/** The wave at a phase counted in cycles: its fraction is the phase, its whole part the cycle. */
float lfoWaveAt (int shape, double cycles) noexcept;

/** One lane's table read at x (clamped to 0..1), linearly interpolated. */
float laneValueAt (const float (&table)[LaneTables::laneSize], double x) noexcept;

/** The value a switched-off lane contributes; 0 for numbers outside 0..14. */
float laneNeutralValue (int lane) noexcept;

/** True for the lanes with an "on_" switch: 1..10 and 14. */
bool hasLaneOnSwitch (int lane) noexcept;

/** Whether the engine reads a lane's values at all, by the tables' flags: the build lane
    always, a lane with an on switch while it is on, the LFO rate, Chop and hit-rate lanes
    while drawn. A copy of the tables for rendering may leave the other lanes' values stale. */
bool laneValuesAreRead (const LaneTables& lanes, int lane) noexcept;

/** The synced rate of a value 0..1: divisionRates at its nearest division (halves to even). */
double syncedCyclesPerBeat (float rate) noexcept;

/** Free-running global LFO and MOD LFO rate: 0.02 x 100000^rate Hz. */
double freeModRateHz (float rate) noexcept;

/** Free-running lane LFO rate: 0.05 x 800^rate Hz. */
double freeLaneLfoRateHz (float rate) noexcept;

/** A lane LFO's rate in cycles per beat, synced or free at this tempo. */
double laneLfoCyclesPerBeat (float rate, bool synced, double bpm) noexcept;

/** The global LFO's or a MOD LFO's rate in cycles per beat, synced or free at this tempo. */
double modLfoCyclesPerBeat (float rate, bool synced, double bpm) noexcept;

/** The build value 0..1 at x: lane 0 (or the host's value) scaled by the build lane's LFO. */
float buildValueAt (const EngineSettings& settings, const LaneTables& lanes, double x, double bpm) noexcept;

/** The modulation of one engine: the MOD LFO phases, the free-running global LFO, and the
    evaluation that turns lanes, LFOs and BOMBER into one chunk's stage amounts. */
class Modulation final
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    /** The values of the chunk of numSamples samples at position (beats into the build).
        beatsPerSample is 0 while the engine holds its position. Advances the free phases. */
    ChunkValues process (const EngineSettings& settings, const LaneTables& lanes, double position, double bpm,
                         double beatsPerSample, int numSamples) noexcept;

    /** The same, with the synced global and MOD LFOs read at their own clock: lfoBeat for the
        chunk's first sample, moving on by lfoBeatsPerSample. An engine that holds its position
        keeps its LFOs running this way, while the lanes stay where they are. */
    ChunkValues process (const EngineSettings& settings, const LaneTables& lanes, double position, double lfoBeat,
                         double bpm, double lfoBeatsPerSample, int numSamples) noexcept;

    std::array<double, EngineSettings::numMods> modPhases {};
    double lfoPhase = 0.0;
    int64_t lfoCycle = 0;

private:
    void applyGlobalLfo (ChunkValues& values, const EngineSettings& settings, double rate, double lfoBeat,
                         double lfoBeatsPerSample, int numSamples, float lpBase) noexcept;

    double sampleRate = 44100.0;
    double previousPosition = -1.0;
};
