#pragma once

// The effect on a track, driven through processBlock by a host transport that a test moves by
// hand: shared by the effect's block tests and its build-window tests.

#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace testing_support
{
    namespace effect
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;
    }

    /** The track on the input: a different tone per channel, with a short loud burst every
        quarter second (enough for an audio trigger, were the effect to read one). */
    inline float trackSample (int channel, juce::int64 t)
    {
        const double seconds = (double) t / effect::rate;
        const double frequency = channel == 0 ? 220.0 : 330.0;
        const bool burst = t % 12000 < 480;
        return (burst ? 0.9f : 0.3f) * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * seconds);
    }

    inline juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : events)
            midi.addEvent (message, position);
        return midi;
    }

    inline float rms (const float* data, int count)
    {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += (double) data[i] * data[i];
        return count > 0 ? (float) std::sqrt (sum / count) : 0.0f;
    }

    /** One effect on a track, with a host transport that the test moves by hand. */
    struct EffectHost
    {
        explicit EffectHost (double hostRate = effect::rate, int block = effect::blockSize)
            : processor (makeProcessor()), sampleRate (hostRate)
        {
            processor->setPlayHead (&head);
            processor->setRateAndBufferSizeDetails (hostRate, block);
            processor->prepareToPlay (hostRate, block);
            setNeutralLanes (*processor);
        }

        ~EffectHost() { processor->setPlayHead (nullptr); }

        /** Plays one block of the track (or of silence) with the MIDI given and returns the
            output; the transport moves on by the block. With toneInput the track is a plain
            tone (fillWithTone) instead of trackSample's. */
        juce::AudioBuffer<float> play (juce::MidiBuffer midi = {}, int numSamples = effect::blockSize, bool silence = false)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);

            if (toneInput && ! silence)
                fillWithTone (buffer, head.samplePosition, sampleRate);
            else
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        buffer.setSample (c, i, silence ? 0.0f : trackSample (c, head.samplePosition + i));

            processor->processBlock (buffer, midi);
            head.advance (numSamples, sampleRate);
            return buffer;
        }

        /** Plays blocks and returns every output sample, channel after channel within a block. */
        std::vector<float> playBlocks (int numBlocks, bool silence = false,
                                       const std::function<juce::MidiBuffer (int)>& midiFor = {})
        {
            std::vector<float> out;

            for (int b = 0; b < numBlocks; ++b)
            {
                const auto buffer = play (midiFor ? midiFor (b) : juce::MidiBuffer(), effect::blockSize, silence);

                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
            }

            return out;
        }

        double beatsPerSample() const { return head.bpm / 60.0 / sampleRate; }
        int latency() const { return processor->getLatencySamples(); }

        FakePlayHead head;
        std::unique_ptr<TavelikAudioProcessor> processor;
        double sampleRate;
        bool toneInput = false;
    };
}
