#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** Two channels delayed by a fixed number of samples. The effect passes its track through one
    wherever it renders nothing (a busy pattern lock, the host's bypass): the track then keeps
    the place that the reported latency gives it, instead of jumping ahead and back. It takes
    in every block, so that its history is there when a dry block comes. */
class LatencyDelay final
{
public:
    /** Sizes the lines and silences them; allocates, so never on the audio thread. */
    void prepare (int delaySamples);

    int getDelay() const noexcept { return delay; }

    /** Writes the delayed input into every channel c of output (from input channel min (c, 1)),
        when an output is given, then takes the block in. The input holds two channels of at
        least numSamples samples and is another buffer than the output. */
    void process (const juce::AudioBuffer<float>& input, int numSamples, juce::AudioBuffer<float>* output) noexcept;

private:
    std::array<std::vector<float>, 2> lines;
    int delay = 0;
    int writePosition = 0;
};
