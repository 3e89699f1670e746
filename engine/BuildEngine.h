#pragma once

#include "content/SampleData.h"
#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"
#include "engine/Patterns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

/** The real-time renderer of one build. A plain object with value members: the processor
    owns two, the offline bounce builds its own. */
class BuildEngine
{
public:
    static constexpr int numSlots = 5;
    static constexpr int maxChunk = 32;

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
    const tvx::NotePattern* getNotePattern() const noexcept { return notePattern.get(); }

    double getSampleRate() const noexcept { return sampleRate; }

    /** The limiter look-ahead, which the processor reports to the host as latency. */
    int getLookAheadSamples() const noexcept { return lookAheadSamples; }

    static int lookAheadFor (double sampleRate) noexcept;

    // Members the processor reads or writes directly.
    bool resyncPending = false;
    double frozenPosition = -1.0;
    int64_t inputFadeSamples = 0;
    float currentBuildValue = 0.0f;

private:
    double sampleRate = 44100.0;
    std::array<std::shared_ptr<tvx::SampleData>, numSlots> samples;
    std::shared_ptr<tvx::CustomPattern> customPattern;
    std::shared_ptr<tvx::ChopPattern> chopPattern;
    std::shared_ptr<tvx::NotePattern> notePattern;

    double lastPosition = -1.0;
    int64_t samplesRendered = 0;
    bool firstRender = true;
    int lookAheadSamples = 1;
};
