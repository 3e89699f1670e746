// The lane editor at its heaviest, and the LFO page's scope and preset tiles: each is painted
// again while the user draws or the build plays.

#include "editor/Look.h"
#include "editor/pages/CurveEditor.h"
#include "editor/pages/LfoWidgets.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/HeaviestLanes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
    // Every per-column layer at once on a 32-bar build. Arguments: the SHAPES panel open, and
    // what changes before every paint: nothing (1: a lane value, as while drawing, so only the
    // strips around it are drawn anew; 2: the MOD LFO depth, which changes the whole band, so
    // every strip is; 3: the theme, so the whole picture is drawn anew, as on the first paint).
    void laneEditorPaintHeaviest (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        lane_testing::setUpHeaviestLanes (processor);
        CurveEditor editor { processor };
        editor.setSize (1248, 320);
        const auto s = processor.snapshotParameters();
        editor.setBuildLength (s.pattern, s.bars, s.dropGap);
        editor.shapesPanelOpen = state.range (0) != 0;
        const auto change = state.range (1);
        juce::Image image (juce::Image::ARGB, 1248, 320, true);
        int edits = 0;

        for (auto _ : state)
        {
            const bool odd = (++edits % 2) != 0;

            if (change == 1)
                processor.setLaneValue (lanes::lfoRate, 500, odd ? 0.35f : 0.6f);
            else if (change == 2)
                processor.setParameterById ("lfoDepth", odd ? 0.7f : 0.8f);
            else if (change == 3)
                ui::setTheme (odd ? 1 : 0);

            juce::Graphics g (image);
            editor.paint (g);
        }

        ui::setTheme (0);
    }

    // The editor's timer repaints the scope on every tick while the build plays.
    void paintLfoScope (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        processor.setParameterById ("lfoDepth", 0.8f);
        LfoScope scope (processor);
        scope.setSize (400, 150);
        juce::Image image (juce::Image::ARGB, 400, 150, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            scope.paint (g);
        }
    }

    void paintLfoTilesRow (benchmark::State& state)
    {
        LfoTiles tiles;
        tiles.showRampPresets = true;
        tiles.setSize (600, 44);
        tiles.picked = 1;
        juce::Image image (juce::Image::ARGB, 600, 44, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            tiles.paint (g);
        }

        state.counters["tiles"] = tiles.tileCount();
    }
}

BENCHMARK (laneEditorPaintHeaviest)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 2 })->Args ({ 0, 3 })->Unit (benchmark::kMicrosecond);
BENCHMARK (paintLfoScope)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintLfoTilesRow)->Unit (benchmark::kMicrosecond);
