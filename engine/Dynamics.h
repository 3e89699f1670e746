#pragma once

#include "engine/ChunkValues.h"
#include "engine/Effects.h"
#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace dynamicsTables
{
    /** Sidechain shape lengths in beats, indexed by the "scLen" choice. */
    static constexpr std::array<double, 8> sidechainLengthBeats { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 1.0 / 3.0, 2.0 / 3.0 };
}

/** The linear gain of the vol lane: 0 dB at 1, startDb at 0.04 and a linear fade to silence
    below that. The editor's meters use it too. */
float volumeGain (float startDb, float lane) noexcept;

/** A sidechain shape of LaneTables::shapeSize values read at a phase in cycles, interpolated
    and wrapping at the end of each cycle. */
float sidechainShapeValue (const float* shape, double phase) noexcept;

/** Where one chunk sits, for the output stage: in the drop gap or not, and the host's position
    for the sidechain grid. */
struct OutputChunk
{
    bool inGap = false;          // the build plays in its drop gap, or stopped there
    bool playing = false;        // the build plays on (neither stopped nor held)
    bool firstRender = false;    // first chunk after a reset: the smoothers jump to their targets
    float buildValue = 0.0f;     // the chunk's build value, for a sidechain that follows the build
    double hostBeat = 0.0;       // host position of the chunk's first sample
    double beatsPerSample = 0.0; // host beats per sample, moving on even while the build is frozen
};

/** The last stage of every chunk: output gain, the global LFO as tremolo or auto-pan, the pan
    law, the automatic leveller, the compressor, the sidechain shaper and the look-ahead limiter
    with its clip. Everything is sized in prepare(); process() allocates nothing. */
class OutputStage
{
public:
    OutputStage();

    /** Sizes the look-ahead lines and the sidechain splitter and resets everything. */
    void prepare (double sampleRate, int maxBlock, int lookAheadSamples);

    /** Returns every gain, detector, line and meter to its starting state. */
    void reset() noexcept;

    /** Tunes the sidechain splitter; changes below half a hertz leave the filters alone. */
    void setCrossovers (float low, float high) noexcept;

    /** The values that hold for a whole render call. */
    void beginCall (const EngineSettings& settings) noexcept;

    /** Processes the n samples of one chunk in place. right is null for a mono buffer. */
    void process (float* left, float* right, int n, const ChunkValues& values, const EngineSettings& settings,
                  const LaneTables& lanes, const OutputChunk& chunk) noexcept;

    /** The compressor's largest smoothed reduction in dB since the last call, then 0. */
    float takeCompressorReduction() noexcept;

    /** The limiter's largest reduction in dB since the last call (0..60), then 0. */
    float takeLimiterReductionDb() noexcept;

private:
    struct Coefficients
    {
        float levelMeanSquare = 1.0f, levelRise = 1.0f, levelFall = 1.0f, levelDrop = 1.0f;
        float peakDecay = 0.0f;
        float compMeanSquare = 1.0f, compAttack = 1.0f, compRelease = 1.0f;
        float limiterAttack = 1.0f, limiterRelease = 1.0f;
        float sidechain = 1.0f, recentFall = 1.0f;
        int levelFirstGuessDelay = 1;
    };

    struct Leveller
    {
        float meanSquare = 0.0f, peak = 0.0f, gain = 1.0f;
        int state = -1; // -1 waiting for signal, > 0 counting down to the first guess, 0 tracking
    };

    struct Compressor
    {
        float meanSquare = 0.0f, reduction = 0.0f, meter = 0.0f;
    };

    struct Limiter
    {
        std::array<std::vector<float>, 2> lines;
        int writePosition = 0, holdCounter = 0;
        float heldGain = 1.0f, gain = 1.0f, lowestGain = 1.0f;
    };

    void level (float& left, float& right) noexcept;
    float compress (float left, float right, bool on, float threshold, float ratioFactor) noexcept;
    void resetState() noexcept;
    bool stateIsFinite() const noexcept;

    double sampleRate = 44100.0;
    int lookAhead = 1;
    Coefficients coefficients;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain, lfoVolume;
    Leveller leveller;
    Compressor compressor;
    BandSplitter splitter; // the sidechain's own three bands
    std::array<float, 3> bandGains { 1.0f, 1.0f, 1.0f };

    // Once the build stops, the sidechain runs on with the song but no band opens further than
    // it was open just before the stop: a gate that had closed at the end stays closed. Each
    // band's recent opening is its gain, falling back from a peak over 50 ms.
    std::array<float, 3> recentGains { 1.0f, 1.0f, 1.0f };
    std::array<float, 3> bandCeilings { 1.0f, 1.0f, 1.0f };
    bool bandsCapped = false;
    Limiter limiter;

    // Per-call values
    float ceilingGain = 1.0f;
    double sidechainBeats = 1.0;

    // The pan law of the last pan seen, so that a steady pan costs no cosine per sample.
    float lastPan = 0.0f, panLeft = 1.0f, panRight = 1.0f;
};
