#pragma once

#include "engine/ChunkValues.h"
#include "engine/EngineSettings.h"
#include "engine/Patterns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

/** The way an incoming track enters the build: each chunk of the render input is transposed
    with the build by a two-tap pitch shifter that splices where the waveform matches, gated by
    the hits, and faded out while the engine is frozen. The engine then mixes the prepared chunk
    into the voice bus ahead of its filters. */
class InputPath final
{
public:
    static constexpr int maxChunk = maxChunkSamples;

    /** The shifter follows ratios between 1 / maxRatio and maxRatio. Upwards the splice search
        runs |ratio - 1| times as often as at an octave up: at 16 (four octaves) the path's
        slowest 512-sample block stays near 2 % of its real time, where the 256 the build can
        ask for would take a quarter, and the grains are already a few milliseconds short. */
    static constexpr double maxRatio = 16.0;

    /** Where one chunk lies in the build and what transposes it. */
    struct Chunk
    {
        int offset = 0; // first sample of the chunk within the render call
        int count = 0;  // 1 .. maxChunk
        double position = 0.0;
        double increment = 0.0; // beats per sample; 0 while frozen
        double length = 4.0;
        double gapStart = 4.0;
        float pitchSemitones = 0.0f;
        double rowFactor = 1.0; // the PITCH row: 0.5, 1 or 2
        bool running = false;
        bool frozen = false;
    };

    InputPath() = default;

    /** Sizes the rings for the sample rate and resets. Not called while rendering. */
    void prepare (double sampleRate);

    /** Silences the rings and returns the shifter and the gate to their starting state. */
    void reset() noexcept;

    /** Chooses the input for one render call; returns whether the path runs for it. An input
        that is missing, has no channel or is shorter than start + count, or an input level of
        10^-4 or less, leaves the path idle for the whole call. */
    bool begin (const juce::AudioBuffer<float>* input, int start, int count, const EngineSettings& settings) noexcept;

    /** Prepares the chunk's input; only after begin() returned true. fadeSamples counts the
        samples rendered while frozen. */
    void process (const Chunk& chunk, const EngineSettings& settings, const std::vector<HitEvent>& hits,
                  int64_t& fadeSamples) noexcept;

    /** Whether the current call uses the input. */
    bool isUsed() const noexcept { return used; }

    /** The prepared input of the last processed chunk, chunk.count samples each. */
    const float* getLeft() const noexcept { return scratchLeft.data(); }
    const float* getRight() const noexcept { return scratchRight.data(); }

    /** The transposition of a chunk: the pitch, the PITCH row and the step or melody note of the
        hit under the chunk start, held within the shifter's bounds. */
    static double chunkRatio (const Chunk& chunk, const EngineSettings& settings,
                              const std::vector<HitEvent>& hits) noexcept;

    float getActivity() const noexcept { return activity; }

private:
    void shift (int writePosition, double ratio, float& left, float& right) noexcept;
    int bestSplice (int writePosition, int referenceDelay, int base) noexcept;
    float gateTarget (double beat, const Chunk& chunk, const std::vector<HitEvent>& hits) noexcept;
    float readTap (const std::vector<float>& ring, int writePosition, double delay) const noexcept;
    int wrap (int index) const noexcept { return index < 0 ? index + ringSize : index; }

    double sampleRate = 44100.0;

    std::vector<float> ringLeft, ringRight, ringMono;
    int ringSize = 0;
    int writePos = 0;

    double delayA = 0.0, phaseA = 0.0, delayB = 0.0, phaseB = 0.5;
    float activity = 0.0f;

    float gateEnvelope = 1.0f;
    double gateHitBeat = -1.0;
    int64_t gateSamples = 0;

    // Shifter constants of the sample rate
    double searchSpan = 0.0, matchLength = 0.0, window = 1.0, activityCoef = 1.0;
    int spanCount = 0, matchCount = 0;
    std::vector<float> reference, evenCandidates, oddCandidates, evenCross, oddCross;

    // Per call: the chosen input and the gate constants
    const float* inputLeft = nullptr;
    const float* inputRight = nullptr;
    bool used = false;
    int64_t attackSamples = 0;
    double attackCoef = 1.0, decayCoef = 1.0, releaseCoef = 1.0;
    float sustain = 1.0f, gateMix = 1.0f;

    std::array<float, maxChunk> scratchLeft {}, scratchRight {};
};
