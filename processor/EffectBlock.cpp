// The effect's audio callback: the host's input becomes the track the engines shape. The block
// takes the track out of the host buffer, follows the transport and MIDI as the instrument's
// block does (BlockProcessing.cpp) and renders from the track under the one try of the pattern
// lock; a busy block passes the track on dry. The effect has no audio trigger and reads neither
// "trigMode" nor "trigThresh".
//
// The pieces are the build window's (BuildWindow.cpp): it decides per piece whether the build
// runs, and rings each finished window out on the second engine.

#include "processor/BlockContext.h"

#include <cmath>

void TavelikAudioProcessor::processEffectBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    captureInput (buffer);
    buffer.clear();

    BlockContext block { buffer };
    block.input = &inputCapture;
    beginBlock (block);

    const juce::SpinLock::ScopedTryLockType lock (patternLock);

    if (! lock.isLocked())
    {
        dryInput.process (inputCapture, block.numSamples, &buffer);
        keepBusyBlock (block, midi);
        return;
    }

    dryInput.process (inputCapture, block.numSamples, nullptr);
    block.neutral = neutralSettings (block.settings, block.fxMode);
    beginBuildWindow (block);
    runLockedBlock (block, midi);
}

void TavelikAudioProcessor::captureInput (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();

    // Only a host block larger than prepared grows the work buffers, and only upwards.
    if (inputCapture.getNumChannels() != 2 || inputCapture.getNumSamples() < n)
        inputCapture.setSize (2, std::max (n, inputCapture.getNumSamples()), false, false, true);

    if (tailInput.getNumChannels() != 2 || tailInput.getNumSamples() < n)
    {
        tailInput.setSize (2, std::max (n, tailInput.getNumSamples()), false, false, true);
        tailOutput.setSize (2, std::max (n, tailOutput.getNumSamples()), false, false, true);
    }

    // A mono input feeds both channels; without an input channel (or from a buffer the host
    // marked clear) the track is silence, never what the host left in an output channel.
    const int channels = std::min ({ getTotalNumInputChannels(), 2, buffer.getNumChannels() });

    if (channels < 1 || buffer.hasBeenCleared())
    {
        inputCapture.clear (0, n);
        return;
    }

    for (int c = 0; c < 2; ++c)
    {
        inputCapture.copyFrom (c, 0, buffer, std::min (c, channels - 1), 0, n);

        // What no track should hold goes no further, not even through the dry path: a damaged
        // value (NaN, infinity) and a denormal one, far below anything audible, that would slow
        // down whatever follows on the track.
        auto* track = inputCapture.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            track[i] = std::isnormal (track[i]) ? track[i] : 0.0f;
    }
}

void TavelikAudioProcessor::passInputDry (juce::AudioBuffer<float>& buffer)
{
    captureInput (buffer);
    dryInput.process (inputCapture, buffer.getNumSamples(), &buffer);
}
