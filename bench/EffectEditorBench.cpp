// The effect's editor as a user on a track meets it: the window opening up to its first
// picture, and the lane editor painting the densest track gate the hits row can show.

#include "editor/PluginEditor.h"
#include "editor/pages/CurveEditor.h"
#include "engine/HitLists.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    // Opening is construction, layout and the first paint: what stands between a click in
    // the host and the window's picture.
    void openEditorToItsFirstPaint (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        juce::Image image (juce::Image::ARGB, TavelikAudioProcessorEditor::defaultWidth, TavelikAudioProcessorEditor::defaultHeight, true);

        for (auto _ : state)
        {
            auto editor = std::make_unique<TavelikAudioProcessorEditor> (processor);
            {
                juce::Graphics g (image);
                editor->paintEntireComponent (g, true);
            }

            state.PauseTiming();
            editor.reset();
            state.ResumeTiming();
        }
    }

    /** 32 bars of hits at 1/64, each with a gate length, on the rate-lane pattern: 2,048
        marks with their bodies in the hits row. */
    void paintDensestTrackGate (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        processor.setParameterById ("length", 5.0f); // 32 bars
        processor.setParameterById ("pattern", (float) hitTables::lfoPattern);

        constexpr int bars = 32, hitsPerBeat = 16;
        std::vector<HitEvent> hits;

        for (int i = 0; i < bars * 4 * hitsPerBeat; ++i)
            hits.push_back ({ (double) i / hitsPerBeat, 0.5 / hitsPerBeat, 0.25f + 0.75f * (float) (i % 4) / 3.0f });

        processor.setCustomHits (std::move (hits));

        CurveEditor editor (processor);
        editor.setSize (1248, 320);
        const auto s = processor.snapshotParameters();
        editor.setBuildLength (s.pattern, s.bars, s.dropGap);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paint (g);
        }

        state.counters["hits"] = (double) editor.hits.size();
    }
}

BENCHMARK (openEditorToItsFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (20)->ReportAggregatesOnly (true);
BENCHMARK (paintDensestTrackGate)->Unit (benchmark::kMillisecond);
