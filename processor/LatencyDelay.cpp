/*
 * Keeps the last samples of two channels in rings exactly as long as the delay, so the write
 * position is also the oldest sample. Each block is read out first and only then stored over what
 * was read.
 */
#include "processor/LatencyDelay.h"

#include <algorithm>

void LatencyDelay::prepare (int delaySamples)
{
    delay = std::max (0, delaySamples);
    writePosition = 0;

    for (auto& line : lines)
        line.assign ((size_t) delay, 0.0f);
}

void LatencyDelay::process (const juce::AudioBuffer<float>& input, int numSamples, juce::AudioBuffer<float>* output) noexcept
{
    const int n = std::min (numSamples, input.getNumSamples());

    if (n <= 0 || input.getNumChannels() < 2)
        return;

    const int fromLine = std::min (n, delay);
    // The ring may wrap. With delay 4, position 3 and a block of 3, one sample comes from index 3
    // and two from the start; the position then moves to 2.
    const int firstPart = std::min (fromLine, delay - writePosition);

    if (output != nullptr)
    {
        for (int c = 0; c < output->getNumChannels(); ++c)
        {
            const auto& line = lines[(size_t) std::min (c, 1)];
            const auto* in = input.getReadPointer (std::min (c, 1));
            auto* out = output->getWritePointer (c);

            std::copy_n (line.data() + writePosition, firstPart, out);
            std::copy_n (line.data(), fromLine - firstPart, out + firstPart);
            std::copy_n (in, n - fromLine, out + fromLine);
        }
    }

    if (delay == 0)
        return;

    for (int c = 0; c < 2; ++c)
    {
        auto* line = lines[(size_t) c].data();
        const auto* in = input.getReadPointer (c);

        if (n >= delay)
        {
            // A block this long replaces the whole ring, so the oldest sample is at 0 again.
            std::copy_n (in + n - delay, delay, line);
        }
        else
        {
            const int tail = std::min (n, delay - writePosition);
            std::copy_n (in, tail, line + writePosition);
            std::copy_n (in + tail, n - tail, line);
        }
    }

    writePosition = n >= delay ? 0 : (writePosition + n) % delay;
}
