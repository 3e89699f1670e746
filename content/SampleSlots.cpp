// Sample loading into the slots: built-in sounds, sample files and the hand-over of a slot's
// sample to both engines.
#include "processor/PluginProcessor.h"

void TavelikAudioProcessor::loadBuiltinSample (int slot, int soundNumber)
{
    // The built-in synthesiser is added with the sound sources; no sound can be made yet.
    juce::ignoreUnused (slot, soundNumber);
}

void TavelikAudioProcessor::publishSampleData (int slot, std::shared_ptr<tvx::SampleData> data,
                                               const juce::String& reference)
{
    if (slot < 0 || slot >= numSlots)
        return;

    const bool hasSample = data != nullptr;
    auto previous = data;

    {
        const juce::SpinLock::ScopedLockType lock (patternLock);
        std::swap (slotSamples[(size_t) slot], previous);
        engineA.setSample (slot, slotSamples[(size_t) slot]);
        engineB.setSample (slot, slotSamples[(size_t) slot]);
    }

    // The replaced sample is released here, on the message thread, outside the lock.
    previous.reset();

    slotReferences[(size_t) slot] = reference;

    if (hasSample)
        layerCount = std::max (layerCount, slot + 1);

    samplesChangeCount.fetch_add (1);
}
