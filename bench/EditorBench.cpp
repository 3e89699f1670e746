#include "editor/Look.h"
#include "editor/PluginEditor.h"
#include "editor/pages/PointLineEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
    // The nine knobs of the strip repaint on every refresh tick while the build plays (their
    // live overlays move), so one knob must cost a small part of a 33 ms frame.
    void paintKnobWithLiveOverlay (benchmark::State& state)
    {
        ui::Look look;
        ui::KnobSlider knob;
        knob.setRange (0.0, 1.0);
        knob.setValue (0.62);
        knob.setColour (juce::Slider::rotarySliderFillColourId, ui::laneColour (4));
        knob.getProperties().set ("live", 0.4);

        juce::Image image (juce::Image::ARGB, 92, 125, true);
        const auto params = knob.getRotaryParameters();

        for (auto _ : state)
        {
            juce::Graphics g (image);
            look.drawRotarySlider (g, 0, 0, 92, 125, 0.62f, params.startAngleRadians, params.endAngleRadians, knob);
        }
    }

    // A line with its handles and points is drawn over the lane view on every repaint of a
    // drag, at the width of a wide window. A handle needs a segment 22 px wide, so of 96 points
    // over 1000 px at most 45 segments can carry one: every other segment is wide.
    void paintPointLineEditor (benchmark::State& state)
    {
        constexpr int count = PointLineEditor::maxPointsShown;
        constexpr int wideSegments = 42;
        constexpr float wideWidth = 22.5f / 1000.0f;
        const float narrowWidth = (1.0f - wideSegments * wideWidth) / (float) (count - 1 - wideSegments);
        std::vector<CurvePoint> line;
        float x = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            line.push_back ({ std::min (x, 1.0f), i % 2 == 0 ? 0.15f : 0.85f, 0.3f });
            x += (i % 2 == 0 && i / 2 < wideSegments) ? wideWidth : narrowWidth;
        }

        line.back().x = 1.0f;

        PointLineEditor editor;
        editor.getPoints = [&line] { return line; };
        editor.setPoints = [&line] (const std::vector<CurvePoint>& points) { line = points; };

        juce::Image image (juce::Image::ARGB, 1000, 300, true);
        const juce::Rectangle<float> area { 0.0f, 0.0f, 1000.0f, 300.0f };

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paint (g, area, ui::laneColour (13));
        }

        int handles = 0;

        for (int i = 0; i + 1 < count; ++i)
            handles += editor.hasBendHandle (area, i) ? 1 : 0;

        state.counters["handles"] = handles;
    }
}

namespace
{
    // A host opens the editor whenever the user shows the plug-in: construction and the tick
    // it runs before the first paint must feel instant.
    void constructEditorWithFirstTick (benchmark::State& state)
    {
        TavelikAudioProcessor processor;

        for (auto _ : state)
        {
            auto editor = std::make_unique<TavelikAudioProcessorEditor> (processor);
            state.PauseTiming();
            editor.reset();
            state.ResumeTiming();
        }
    }

    /** One refresh tick with a button held, so that no undo step is taken: the cost of the
        tick itself, 30 times a second. */
    void refreshTick (benchmark::State& state, bool playing)
    {
        TavelikAudioProcessor processor;
        TavelikAudioProcessorEditor editor (processor);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        processor.buildRunning.store (playing);
        double position = 0.0;

        for (auto _ : state)
        {
            position += 0.07;
            processor.buildPosition.store (position);
            editor.timerCallback();
        }

        juce::ModifierKeys::currentModifiers = {};
        processor.buildRunning.store (false);
    }

    void refreshTickIdle (benchmark::State& state)
    {
        refreshTick (state, false);
    }

    void refreshTickPlaying (benchmark::State& state)
    {
        refreshTick (state, true);
    }

    // Every 12th tick without a button held asks the processor for an undo step, which
    // writes the state as text to compare it.
    void undoStepOfAnIdleTick (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        processor.commitUndoStep();

        for (auto _ : state)
            processor.commitUndoStep();
    }

    /** The whole window with every child, painted by the software renderer. */
    void paintWholeWindow (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        TavelikAudioProcessorEditor editor (processor);
        const auto width = (int) state.range (0), height = (int) state.range (1);
        editor.setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
    }
}

BENCHMARK (paintKnobWithLiveOverlay)->Unit (benchmark::kMicrosecond);
BENCHMARK (constructEditorWithFirstTick)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (20)->ReportAggregatesOnly (true);
BENCHMARK (refreshTickIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (refreshTickPlaying)->Unit (benchmark::kMicrosecond);
BENCHMARK (undoStepOfAnIdleTick)->Unit (benchmark::kMillisecond);
BENCHMARK (paintWholeWindow)->Args ({ 1280, 800 })->Args ({ 1920, 1300 })->Unit (benchmark::kMillisecond);
BENCHMARK (paintPointLineEditor)->Unit (benchmark::kMicrosecond);
