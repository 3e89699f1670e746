#pragma once

#include "content/SampleData.h"
#include "engine/ChunkValues.h"
#include "engine/EngineSettings.h"
#include "engine/HitLists.h"
#include "engine/InputPath.h"
#include "engine/LaneTables.h"
#include "engine/Patterns.h"
#include "engine/Voices.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

/** One note waiting in the MIDI-only queue. */
struct NoteQueueEntry
{
    int note = 0;
    float velocity = 1.0f; // 0.05..1
    bool released = false;
};

/** The real-time renderer of one build. A plain object with value members: the processor
    owns two, the offline bounce builds its own. */
class BuildEngine
{
public:
    static constexpr int numSlots = 5;
    static constexpr int maxChunk = 32;
    static constexpr int noteQueueSize = 32;

    BuildEngine();

    /** Sizes every line for the sample rate and resets the engine. Not called while rendering. */
    void prepare (double sampleRate, int maxBlock);

    /** Clears all voices, lines and stage state; content pointers and the hit lists stay. */
    void reset();

    /** Renders samples start .. start + count - 1 of every channel of buffer, replacing them. */
    void render (juce::AudioBuffer<float>& buffer, int start, int count, double beat, double bpm,
                 bool running, const EngineSettings& settings, const LaneTables& lanes,
                 const juce::AudioBuffer<float>* input, double hostBeat);

    // Content hand-over. Called on the message thread under the pattern lock, or on an engine
    // that no audio thread renders.
    void setSample (int slot, std::shared_ptr<tvx::SampleData> data);
    void setCustomPattern (std::shared_ptr<tvx::CustomPattern> pattern);
    void setChopPattern (std::shared_ptr<tvx::ChopPattern> pattern);
    void setNotePattern (std::shared_ptr<tvx::NotePattern> pattern);

    const tvx::SampleData* getSample (int slot) const noexcept;
    const tvx::CustomPattern* getCustomPattern() const noexcept { return customPattern.get(); }
    const tvx::ChopPattern* getChopPattern() const noexcept { return chopPattern.get(); }
    const tvx::NotePattern* getNotePattern() const noexcept { return notePattern.get(); }
    int getPatternChangeCount() const noexcept { return hitLists.getPatternChangeCount(); }

    double getSampleRate() const noexcept { return sampleRate; }

    /** The limiter look-ahead, which the processor reports to the host as latency. */
    int getLookAheadSamples() const noexcept { return lookAheadSamples; }

    static int lookAheadFor (double sampleRate) noexcept;

    // MIDI (audio thread, between renders)
    void queueNoteOn (int note, float velocity) noexcept;
    void releaseNote (int note) noexcept;
    void releaseAllNotes() noexcept;

    /** Drops voices still waiting to start and fades the others out within 8 ms. */
    void stopAllVoices() noexcept;

    /** The compressor's largest gain reduction in dB since the last call, then 0. */
    float takeCompressorReduction() noexcept;

    /** The limiter's largest gain reduction (0..60 dB) since the last call. */
    float takeLimiterReductionDb() noexcept;

    const VoicePool& getVoices() const noexcept { return voices; }
    int64_t getSamplesRendered() const noexcept { return samplesRendered; }

    // Members the processor reads or writes directly.
    bool resyncPending = false;
    double frozenPosition = -1.0;
    int64_t inputFadeSamples = 0;
    float currentBuildValue = 0.0f;
    std::array<NoteQueueEntry, noteQueueSize> noteQueue {};
    int noteQueueCount = 0;

    /** Chunks rendered since construction: a call is cut into chunks of at most 32 samples. */
    int64_t chunksRendered = 0;

private:
    ChunkValues chunkValuesAt (const EngineSettings& settings, const LaneTables& lanes, double fraction) const noexcept;
    float buildValueAt (const EngineSettings& settings, const LaneTables& lanes, double fraction) const noexcept;

    int countSoundingLayers (const EngineSettings& settings) const noexcept;
    std::array<const tvx::SampleData*, numSlots> slotPointers() const noexcept;
    void startQueuedNotes (const EngineSettings& settings, const ChunkValues& values, double beatsPerSample);
    void catchUp (const EngineSettings& settings, const ChunkValues& values, const std::vector<HitEvent>& hits,
                  double position, double gapStart, double beatsPerSample, int chunkOffset);
    void applyMidiGate (float* left, float* right, int count, bool target) noexcept;
    void applyGapGate (float* left, float* right, int count, bool closed) noexcept;

    double sampleRate = 44100.0;
    std::array<std::shared_ptr<tvx::SampleData>, numSlots> samples;
    std::shared_ptr<tvx::CustomPattern> customPattern;
    std::shared_ptr<tvx::ChopPattern> chopPattern;
    std::shared_ptr<tvx::NotePattern> notePattern;

    HitLists hitLists;
    VoicePool voices;

    double lastPosition = -1.0;
    int64_t samplesRendered = 0;
    bool firstRender = true;
    int lookAheadSamples = 1;

    float midiGate = 1.0f;
    bool midiGateFirstChunk = true;
    float gapGate = 1.0f;
    double midiGateOpenCoef = 1.0, midiGateCloseCoef = 1.0, gapGateCoef = 1.0;

    float compressorMeterDb = 0.0f;
    float limiterLowestGain = 1.0f;

    // Modulation state

    // Filter, band split, width, echo and reverb state

    // Chop rows, capture ring and tape stop state

    // Input path state
    InputPath inputPath;

    // Output stage and dynamics state
};
