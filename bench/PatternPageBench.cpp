#include "editor/Look.h"
#include "editor/pages/PatternPage.h"
#include "engine/HitLists.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    /** The heaviest page there is: 32 bars of rate-line hits at the finest division, an 8-bar
        melody of 256 notes, the build playing. */
    std::unique_ptr<TavelikAudioProcessor> busiestProcessor()
    {
        auto processor = std::make_unique<TavelikAudioProcessor>();
        processor->setParameterById ("length", 5.0f);
        processor->setParameterById ("pattern", (float) hitTables::lfoPattern);
        processor->setParameterById ("hitSync", 1.0f);
        processor->beginLaneEdit (lanes::hitRate);

        for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
            processor->setLaneValue (lanes::hitRate, i, 1.0f); // 1/64

        tvx::NotePattern melody;
        melody.bars = 8;

        for (int i = 0; i < 256; ++i)
            melody.notes.push_back ({ i * 0.125, 0.1, (i * 7) % 37 - 12 });

        processor->applyNotePattern (melody);
        processor->setParameterById ("seqMode", 1.0f);
        processor->setParameterById ("seqOn", 1.0f);
        processor->buildRunning.store (true);
        processor->buildPosition.store (77.0);
        return processor;
    }

    // The window repaints the whole page on every 33 ms tick while the build runs.
    void paintWholePatternPage (benchmark::State& state)
    {
        ui::Look look;
        auto processor = busiestProcessor();
        PatternPage page (*processor);
        page.setLookAndFeel (&look);
        page.setSize (1248, 700);
        page.refreshPatternPage();
        juce::Image image (juce::Image::ARGB, 1248, 700, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            page.paintEntireComponent (g, true);
        }

        page.setLookAndFeel (nullptr);
    }

    // Every editor builds the page once, ending with its first refresh.
    void constructPatternPage (benchmark::State& state)
    {
        ui::Look look;
        auto processor = busiestProcessor();

        for (auto _ : state)
        {
            PatternPage page (*processor);
            benchmark::DoNotOptimize (&page);
        }
    }

    // A full capture buffer turned into the melody: 512 notes, each with its release.
    void commitAFullCapture (benchmark::State& state)
    {
        auto processor = std::make_unique<TavelikAudioProcessor>();
        processor->captureBars.store (8);

        for (int i = 0; i < TavelikAudioProcessor::captureCapacity; ++i)
        {
            const auto note = i / 2;
            processor->capturedNotes[(size_t) i] = { note * 0.0625 + (i % 2) * 0.05, 48 + note % 30, i % 2 == 0 };
        }

        for (auto _ : state)
        {
            processor->captureCount.store (TavelikAudioProcessor::captureCapacity);
            processor->captureState.store (3);
            benchmark::DoNotOptimize (processor->commitCapturedNotes());
        }
    }
}

BENCHMARK (paintWholePatternPage)->Unit (benchmark::kMillisecond);
BENCHMARK (constructPatternPage)->Unit (benchmark::kMillisecond);
BENCHMARK (commitAFullCapture)->Unit (benchmark::kMillisecond);
