#include "engine/BuildEngine.h"

#include <cmath>

BuildEngine::BuildEngine() = default;

int BuildEngine::lookAheadFor (double rate) noexcept
{
    return std::max (1, (int) std::lround (0.0015 * rate));
}

void BuildEngine::prepare (double newSampleRate, int maxBlock)
{
    juce::ignoreUnused (maxBlock);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    lookAheadSamples = lookAheadFor (sampleRate);
    reset();
}

void BuildEngine::reset()
{
    lastPosition = -1.0;
    firstRender = true;
}

void BuildEngine::render (juce::AudioBuffer<float>& buffer, int start, int count, double beat, double bpm,
                          bool running, const EngineSettings& settings, const LaneTables& laneTables,
                          const juce::AudioBuffer<float>* input, double hostBeat)
{
    juce::ignoreUnused (beat, bpm, running, settings, laneTables, input, hostBeat);

    if (count <= 0)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, start, count);

    // The stages of the build are added to this frame as they are written; until then the
    // engine renders silence over the whole range it was given.
    samplesRendered += count;
    firstRender = false;
}

void BuildEngine::setSample (int slot, std::shared_ptr<tvx::SampleData> data)
{
    if (slot < 0 || slot >= numSlots)
        return;

    samples[(size_t) slot] = std::move (data);
}

void BuildEngine::setCustomPattern (std::shared_ptr<tvx::CustomPattern> pattern)
{
    customPattern = std::move (pattern);
}
void BuildEngine::setChopPattern (std::shared_ptr<tvx::ChopPattern> pattern)
{
    chopPattern = std::move (pattern);
}
void BuildEngine::setNotePattern (std::shared_ptr<tvx::NotePattern> pattern)
{
    notePattern = std::move (pattern);
}

const tvx::SampleData* BuildEngine::getSample (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? samples[(size_t) slot].get() : nullptr;
}
