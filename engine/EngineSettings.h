#pragma once

#include "engine/LaneTables.h"

#include <array>

/** One sample slot of the engine's settings. */
struct SlotSettings
{
    float level = 0.0f;  // 0..1
    float start = 0.0f;  // fraction of the sample
    float length = 1.0f; // fraction of the sample
    float pitch = 0.0f;  // semitones
    bool reverse = false;
    int mode = 0;        // 0 Repitch, 1 Warp, 2 Formant
    float attack = 0.0f; // seconds
    float release = 0.005f;
    float decay = 0.0f; // seconds; 0 = no decay
    bool loop = false;
};

/** The LFO of one lane. */
struct LaneLfo
{
    bool on = false;
    bool sync = true;
    int shape = 0;
    float rate = 1.0f / 3.0f;
    float depth = 0.5f;
    bool ramp = false;
    float to = 5.0f / 9.0f;
    float curve = 0.0f;

    // Evaluated with the rest of the modulation (Modulation.cpp).

    /** The wave 0..1 at beat (from the build start); with ramp the rate glides from rate to
        to over the build of lengthBeats, the phase staying continuous. */
    float laneLfoValue (double beat, double bpm, double lengthBeats) const noexcept;

    /** value under this LFO, as lane number lane takes it: swung around the value, scaled
        around the middle (width) or scaled down. Clamped to 0..1. */
    float applyLaneLfo (int lane, float value, double beat, double bpm, double lengthBeats) const noexcept;
};

/** One of the three MOD LFOs. */
struct ModLfo
{
    bool on = false;
    bool sync = true;
    int shape = 0;
    int target = 0;
    float rate = 1.0f / 3.0f;
    float depth = 0.5f; // -1..1
};

/** The range one BOMBER target sweeps over as the BOMBER knob turns. */
struct BomberRange
{
    bool on = false;
    float from = 0.0f;
    float to = 1.0f;
};

/** Everything the engine renders one piece of a block from, already in engine units.
    The default values are the base that factory presets are converted onto; they differ
    from the parameters' own defaults on purpose (see the parameter snapshot). */
struct EngineSettings
{
    static constexpr int numSlots = 5;
    static constexpr int numLanes = LaneTables::numLanes;
    static constexpr int numMods = 3;
    static constexpr int numBomberTargets = 8;
    static constexpr int numSeqSteps = 16;
    static constexpr int numBands = 3;
    static constexpr int numChopRows = 5;

    EngineSettings();

    int pattern = 0;
    int bars = 8;
    bool macroMode = false;
    float build = 0.0f;
    float pitch = 12.0f;
    float pitchAmt = 1.0f;
    bool glide = true;
    float hp = 0.55f;
    float lp = 0.2f;
    float reverb = 0.4f;
    float delay = 0.1f;
    float volStart = -9.0f;
    float gate = 0.25f;
    float width = 0.3f;
    int widthType = 0;
    float pan = 0.0f;
    double dropGap = 0.5;
    bool gapTail = false;
    bool midiOnly = false;
    bool midiHeld = false;
    float out = 0.0f;
    float dryWet = 1.0f;
    std::array<SlotSettings, numSlots> slots {};
    float lfoDepth = 0.0f;
    float lfoFrom = 0.3f;
    float lfoTo = 0.7f;
    bool lfoSync = true;
    int lfoShape = 0;
    int lfoTarget = 0;
    std::array<LaneLfo, numLanes> laneLfos {};
    float hitFrom = 1.0f / 3.0f;
    float hitTo = 5.0f / 9.0f;
    bool hitSync = true;
    bool seqOn = false;
    int seqMode = 0;
    int seqLen = 16;
    float swing = 0.0f;
    int swingGrid = 0;
    std::array<int, numSeqSteps> seqSteps {};
    float glitch = 0.0f;
    double tapeStop = 0.0;
    std::array<bool, numChopRows> chopRows {};
    int endFill = 0;
    int revType = 1;
    float revSize = 0.5f;
    float revTone = 0.5f;
    float revPre = 0.0f; // milliseconds
    int echoType = 0;
    int echoTime = 2;
    float echoFb = 0.15f;
    float echoTone = 1.0f;
    float echoHp = 220.0f;
    float echoLp = 8000.0f;
    float bandLow = 150.0f;
    float bandHigh = 2500.0f;
    std::array<bool, numBands> revBands {};
    std::array<bool, numBands> echoBands {};
    std::array<bool, numBands> widthBands {};
    bool scOn = false;
    bool scMulti = false;
    bool scFollow = false;
    int scLen = 2;
    std::array<float, numBands> scDepth {};
    float inputLevel = 0.0f;
    bool autoLevelOn = true;
    bool noVoices = false;
    bool inputGateOn = false;
    bool volLaneOff = false; // the vol lane reads as full level whatever its table holds
    float gateA = 0.0045f;   // seconds
    float gateD = 0.3f;
    float gateS = 1.0f;
    float gateR = 0.018f;
    float inputGateMix = 1.0f;
    float hitEnvelopeMix = 0.0f;
    bool compOn = true;
    bool limOn = true;
    float compThresh = -18.0f;
    float compRatio = 3.0f;
    float ceiling = -1.0f;
    float transition = 0.0f;
    std::array<BomberRange, numBomberTargets> bomber {};
    std::array<ModLfo, numMods> mods {};

    /** The value of a lane at x (0..1) with its lane LFO, on switch, implicit line, dry/wet
        and Dry/Wet Line applied; lane 0 returns buildValue. Defined with the modulation. */
    float laneValue (const LaneTables& lanes, int lane, double x, float buildValue, double bpm) const noexcept;
};

namespace engineTables
{
    /** Build lengths in bars, indexed by the "length" choice. */
    static constexpr std::array<int, 6> barsByLength { 1, 2, 4, 8, 16, 32 };

    /** Drop-gap lengths in beats, indexed by the "dropGap" choice. */
    static constexpr std::array<double, 6> dropGapBeats { 0.0, 0.25, 0.5, 1.0, 2.0, 4.0 };

    /** Tape-stop lengths in beats, indexed by the "tapeStop" choice. */
    static constexpr std::array<double, 5> tapeStopBeats { 0.0, 1.0, 2.0, 4.0, 8.0 };

    /** A slot decay at or above this value (the parameter's top end, shown as "Off") is no decay. */
    static constexpr float decayOffThreshold = 9.985f;
}
