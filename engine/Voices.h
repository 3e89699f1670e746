#pragma once

#include "engine/EngineSettings.h"
#include "engine/Patterns.h"
#include "engine/SampleData.h"

#include <array>
#include <cstdint>
#include <vector>

/** One voice of the pool: plays a cut of one slot's sample in one of the three pitch modes.
    A voice is free when it is not active. */
struct EngineVoice
{
    static constexpr int numGrains = 12;

    bool active = false;
    const tvx::SampleData* sample = nullptr; // not owned: the engine's slot keeps it alive
    double position = 0.0;
    double srRatio = 1.0;
    double rate = 1.0;
    double direction = 1.0;
    double slotPitchRatio = 1.0;
    double hitPitchRatio = 1.0;
    double cutStart = 0.0;
    double cutEnd = 0.0;
    bool fadeIn = false;
    bool fadeOut = false;
    bool loop = false;
    int startDelay = 0;
    float gain = 0.0f;
    float releaseLevel = 1.0f;
    double age = 0.0;
    double hold = 1.0e12;
    int mode = 0;
    double attack = 0.0;
    double releaseStep = 0.0;
    double tail = 0.0;
    float decayLevel = 1.0f;
    float decayCoef = 1.0f;
    int note = -1;

    // The grain state last, after everything a Repitch voice reads for each chunk.
    std::array<double, 2> warpPhase { 0.0, 0.5 };
    std::array<double, 2> warpStart {};
    double grainCountdown = 0.0;
    std::array<double, numGrains> grainStart {};
    std::array<double, numGrains> grainAge {};
    std::array<bool, numGrains> grainOn {};
};

/** The engine's fixed pool of voices, with the trigger bookkeeping and the hit envelope.
    Audio thread only; nothing in here allocates. */
class VoicePool
{
public:
    static constexpr int numVoices = 96;

    /** Room besides the 96 for voices that a new hit took over: each fades out within 2 ms
        there instead of stopping in one sample. */
    static constexpr int numFadingVoices = 8;
    static constexpr int numSlots = EngineSettings::numSlots;
    static constexpr double holdUntilReleased = 1.0e12;

    using SlotSamples = std::array<const tvx::SampleData*, numSlots>;

    void prepare (double sampleRate);

    /** Every voice idle, no hit triggered yet, the hit envelope open and following no hit. */
    void reset();

    /** Claims a voice (the oldest one when all are busy) and sets it up for a hit. Returns
        nullptr, claiming nothing, for a sample that has no frames or channels. */
    EngineVoice* startVoice (const tvx::SampleData* sample, const HitEvent& hit, int startDelay,
                             float pitchSemitones, float hitSemitone, float gateAmount, float gain,
                             double beatsPerSample, const SlotSettings& slot);

    /** Starts the voices of every hit in the beat window [windowStart, windowEnd). */
    void triggerHits (double windowStart, double windowEnd, double chunkStartBeat, double beatsPerSample,
                      float pitchSemitones, float gateAmount, const EngineSettings& settings,
                      double lengthBeats, int64_t chunkSampleIndex, const std::vector<HitEvent>& hits,
                      const SlotSamples& slotSamples);

    /** A stretch of output the voices play at one rate: the glide ratio (0 for none) and the
        chop rate factor of one engine chunk. */
    struct Segment
    {
        int count = 0;
        double glideRatio = 0.0, chopRate = 1.0;
    };

    static constexpr int maxSegments = 16;

    /** Adds every active voice into the output; right may be null for a mono output. */
    void renderVoices (float* left, float* right, int count, double glideRatio, double chopRate);

    /** The same over consecutive segments (at most maxSegments), each voice going through all
        of them in one pass. Gives the same samples as one call per segment. */
    void renderVoices (float* left, float* right, const Segment* segments, int numSegments);

    /** Linearly interpolated frame of the voice's cut; 0 outside the cut. */
    static float readVoiceSample (const EngineVoice& voice, double position, int channel) noexcept;

    /** The hit envelope, applied in place to the voice mix of one chunk. */
    void applyHitEnvelope (float* left, float* right, int count, double pos, double inc, double lengthBeats,
                           const EngineSettings& settings, bool playing, const std::vector<HitEvent>& hits);

    /** Moves a voice just started for a hit that began elapsedSamples ago to where it would be
        now. Returns false, freeing the voice, when the cut would already have ended. */
    bool advanceVoice (EngineVoice& voice, double elapsedSamples) const noexcept;

    void stopAllVoices() noexcept;
    void releaseNote (int note) noexcept;
    void releaseAllNotes() noexcept;

    /** Frees at once every voice that reads this sample, so that it can be released. */
    void silenceSample (const tvx::SampleData* sample) noexcept;

    /** The number of slots that sound (a sample and a level above 0.001). */
    static int countSoundingLayers (const EngineSettings& settings, const SlotSamples& slotSamples) noexcept;

    /** The gain factor each of that many layers is scaled by before its level; 0 for none. */
    static float layerGain (int layers) noexcept;

    static bool isSounding (const tvx::SampleData* sample, const SlotSettings& slot) noexcept;

    double getLastTriggeredBeat() const noexcept { return lastTriggeredBeat; }
    int64_t getLastTriggeredSample() const noexcept { return lastTriggeredSample; }

    /** Records a hit as triggered, so that the normal trigger does not start it again. */
    void markTriggered (double beat, int64_t sampleIndex) noexcept;

    /** The 96 voices, then the room of the voices fading out after a takeover. */
    const std::array<EngineVoice, numVoices + numFadingVoices>& getVoices() const noexcept { return voices; }
    int countActive() const noexcept;
    float getHitEnvelopeValue() const noexcept { return envelopeValue; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Whether the processor can run the voices' eight-lane loops. */
    static bool hasWideKernels() noexcept;

    /** Lets the voices use their eight-lane loops where the processor has them (the default), or
        keeps them to the four-lane ones. Both give the same bits. */
    void setWideKernels (bool allowed) noexcept { wideKernels = allowed && hasWideKernels(); }

private:
    EngineVoice& claimVoice() noexcept;
    void fadeOutTakenOver (const EngineVoice& voice) noexcept;
    static void releaseVoice (EngineVoice& voice) noexcept;
    void renderVoice (EngineVoice& voice, float* left, float* right, const Segment* segments, int numSegments,
                      int count) noexcept;

    double sampleRate = 44100.0;
    bool wideKernels = hasWideKernels();
    std::array<EngineVoice, numVoices + numFadingVoices> voices {};

    double lastTriggeredBeat = -1.0;
    int64_t lastTriggeredSample = -(int64_t (1) << 40);

    float envelopeValue = 1.0f;
    double envelopeHitBeat = -1.0;
    int64_t envelopeCounter = 0;
};
