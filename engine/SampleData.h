#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvx
{
    /** A prepared one-shot sample. Immutable once published: the processor and both engines
        share it through std::shared_ptr, voices read it through plain pointers while an
        engine's pointer keeps it alive. */
    struct SampleData
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 44100.0;
        double period = 0.0; // frames of one pitch period; 0 or less when unknown
        juce::String name;

        /** Conditions the sample once, before it is published: trims silence, matches its
            loudness and measures its pitch period. Never fails. */
        void prepareSample();

        int getNumFrames() const noexcept { return buffer.getNumSamples(); }
        int getNumChannels() const noexcept { return buffer.getNumChannels(); }
        const float* getChannel (int c) const noexcept
        {
            return buffer.getReadPointer (juce::jlimit (0, juce::jmax (0, buffer.getNumChannels() - 1), c));
        }
    };
}
