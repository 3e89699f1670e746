#include "editor/Look.h"
#include "editor/pages/SampleSlots.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
    /** The longest sample a slot keeps: 20 s of stereo at 48 kHz, a decaying tone. */
    std::shared_ptr<tvx::SampleData> longestSample()
    {
        auto sample = std::make_shared<tvx::SampleData>();
        sample->sampleRate = 48000.0;
        sample->name = "Long Pad";
        sample->buffer.setSize (2, 20 * 48000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sample->buffer.getNumSamples(); ++i)
                sample->buffer.setSample (c, i, std::exp (-(float) i / 300000.0f) * std::sin ((float) i * 0.05f * (float) (c + 1)));

        return sample;
    }

    struct Strip
    {
        Strip()
        {
            processor.publishSampleData (0, longestSample(), "builtin:0");
            strip.setLookAndFeel (&look);
            strip.setSize (330, 190);
            strip.refreshSlots();
        }

        ~Strip() { strip.setLookAndFeel (nullptr); }

        ui::Look look;
        TavelikAudioProcessor processor;
        SampleSlots strip { processor };
    };

    // Every sample change and selection move rebuilds the overview in one pass over the
    // whole sample, on the message thread.
    void refreshSlotsWithTheLongestSample (benchmark::State& state)
    {
        Strip s;

        for (auto _ : state)
            s.strip.refreshSlots();
    }

    // The strip repaints, bars and all, on every move of one of its sliders.
    void paintStripWithASample (benchmark::State& state)
    {
        Strip s;
        s.processor.setParameterById ("s0Att", 0.3f);
        s.processor.setParameterById ("s0Loop", 1.0f);
        s.strip.refreshSlots();
        juce::Image image (juce::Image::ARGB, 330, 190, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            s.strip.paintEntireComponent (g, false);
        }
    }
}

BENCHMARK (refreshSlotsWithTheLongestSample)->Unit (benchmark::kMillisecond);
BENCHMARK (paintStripWithASample)->Unit (benchmark::kMicrosecond);
