#pragma once

#include "engine/ChunkValues.h"
#include "engine/Dynamics.h"
#include "engine/Effects.h"
#include "engine/EngineSettings.h"
#include "engine/HitLists.h"
#include "engine/InputPath.h"
#include "engine/LaneTables.h"
#include "engine/Modulation.h"
#include "engine/Patterns.h"
#include "engine/SampleData.h"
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
    static constexpr int numSlots = EngineSettings::numSlots;
    static constexpr int maxChunk = maxChunkSamples;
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
    int countSoundingLayers (const EngineSettings& settings) const noexcept;
    std::array<const tvx::SampleData*, numSlots> slotPointers() const noexcept;
    void startQueuedNotes (const EngineSettings& settings, const ChunkValues& values, double beatsPerSample);
    void catchUp (const EngineSettings& settings, const ChunkValues& values, const std::vector<HitEvent>& hits,
                  double position, double gapStart, double beatsPerSample, int chunkOffset);

    /** A gain that follows its target, open (1) or closed (0), by one-pole smoothing with a
        coefficient each way, and that settles at exactly 1 once it is open. */
    struct OnePoleGate
    {
        void apply (float* left, float* right, int count, bool open) noexcept;

        float gain = 1.0f;
        double openCoef = 1.0, closeCoef = 1.0;
    };

    double sampleRate = 44100.0;
    std::array<std::shared_ptr<tvx::SampleData>, numSlots> samples;
    std::shared_ptr<tvx::CustomPattern> customPattern;
    std::shared_ptr<tvx::ChopPattern> chopPattern;
    std::shared_ptr<tvx::NotePattern> notePattern;

    HitLists hitLists;
    VoicePool voices;

    // The values of the chunks ahead that the voices have rendered, and the voices' rates in them.
    std::array<ChunkValues, VoicePool::maxSegments> valuesAhead {};
    std::array<VoicePool::Segment, VoicePool::maxSegments> voiceSegments {};

    double lastPosition = -1.0;
    int64_t samplesRendered = 0;

    // The position the engine was last frozen at (-1: not frozen) and the beats rendered since.
    double frozenFrom = -1.0;
    double beatsSinceFrozen = 0.0;
    bool firstRender = true;
    int lookAheadSamples = 1;

    OnePoleGate midiGate, gapGate;
    bool midiGateFirstChunk = true;
    bool gapClosed = false;    // in the drop gap; a build that stops there stays in it
    double heldChopRate = 1.0; // the PITCH row's factor of the last chunk that ran, kept after a stop

    // Modulation state
    Modulation modulation;

    // Filter, band split, width, echo and reverb state
    SweepFilters sweepFilters;
    BandSplitter effectSplitter;
    WidthStage widthStage;
    EchoStage echoStage;
    ReverbStage reverbStage;
    EffectBus effectBus;

    // Chop rows, capture ring and tape stop state
public:
    /** The chop rows and the tape stop: the PITCH row's rate factor, the DECAY / MUTE / RELEASE
        row after the filters, and after the reverb the capture ring that the REPEAT, REVERSE
        and TAPE rows and the tape stop replay. A value member of the engine; it can also be
        driven on its own, one chunk at a time. */
    class ChopStage
    {
    public:
        /** What the rows need to know about the chunk they work on. */
        struct Chunk
        {
            const tvx::ChopPattern* pattern = nullptr;
            double position = 0.0;       // build position of the chunk's first sample, in beats
            double increment = 0.0;      // position step per sample (0 while frozen)
            double beatsPerSample = 0.0; // of the tempo, for run and slice lengths
            double gapStart = 0.0;
            double tapeStopStart = 1.0e9; // 1e9: no tape stop
            float chop = 0.0f;            // the chunk's Chop amount
            bool running = false;
        };

        /** Sizes the capture ring (8 s) and resets. */
        void prepare (double sampleRate);
        void reset() noexcept;

        /** The PITCH row's factor on the rate of the voices and the input: 0.5, 1 or 2. */
        double pitchFactor (const Chunk& chunk, const EngineSettings& settings) const noexcept;

        void applyDecayRow (const Chunk& chunk, const EngineSettings& settings, float* left, float* right, int count) noexcept;

        /** Records the chunk into the capture ring and plays the capture rows and the tape stop. */
        void applyCaptureRows (const Chunk& chunk, const EngineSettings& settings, float* left, float* right, int count) noexcept;

        /** The beat at which the tape stop begins, 1e9 when there is none. */
        static double tapeStopStartFor (const EngineSettings& settings, double gapStart) noexcept;

    private:
        struct Run
        {
            int action = 0;
            int64_t step = -1;
            int count = 0;           // samples since the run began
            int length = 1;          // in samples
            bool reachesGap = false; // lasts up to the drop gap, so it keeps its action to the end
        };

        /** How many steps from step on share its action (1..maxRunSteps). */
        int runSteps (const Chunk& chunk, const EngineSettings& settings, int64_t step, int action, bool captureRows) const noexcept;
        float readRing (int channel, double head) const noexcept;
        double advanceHead (double head, double speed) const noexcept;

        /** The DECAY row's gain for the next sample of its run, with any release under way. */
        float nextDecayGain (double edge, double decaySamples) noexcept;

        double sampleRate = 44100.0;
        Run decayRun, captureRun;

        // The DECAY row's gain on its last sample, and the release back to 1 of a run that was
        // cut short or held to the end: from releaseFrom, releaseCount samples in.
        float decayGain = 1.0f, releaseFrom = 1.0f;
        int releaseCount = 0;

        int captureRunStart = 0;
        double tapeSlowHead = 0.0;
        std::array<std::vector<float>, 2> captureRing;
        int captureWrite = 0;
        bool tapeStopActive = false;
        double tapeStopHead = 0.0;
        double tapeStopSpeed = 1.0;

        // The gain of everything the tape stop does not replay: 0 in the silence after it, and
        // from the tape's own last gain back to 1 once the build plays on past it.
        float tapeGain = 1.0f;
    };

private:
    ChopStage chopStage;

    // Input path state
    InputPath inputPath;

    // Output stage and dynamics state
    OutputStage outputStage;
};
