#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace testing_support
{
    /** A host transport that a test (or a test's host thread) moves by hand. Stopped, it
        reports no song position unless positionWhileStopped is set; hasPosition false makes it
        report nothing at all, as a host without a transport does. */
    struct FakePlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};

            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setIsPlaying (playing);
            info.setIsLooping (looping);

            if (looping)
                info.setLoopPoints (LoopPoints { loopStart, loopEnd });

            if (playing || positionWhileStopped)
            {
                info.setPpqPosition (ppq);
                info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            }

            info.setTimeInSamples (samplePosition);
            return info;
        }

        /** Moves the transport on by a block, as a playing host does between two calls. */
        void advance (int samples, double sampleRate)
        {
            samplePosition += samples;

            if (playing)
                ppq += samples * bpm / (60.0 * sampleRate);
        }

        bool hasPosition = true;
        bool playing = false;
        bool positionWhileStopped = false;
        bool looping = false;
        double bpm = 120.0;
        double ppq = 0.0;
        double loopStart = 0.0, loopEnd = 0.0;
        juce::int64 samplePosition = 0;
    };
}
