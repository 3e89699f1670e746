// What a host's user feels of the editor window: how fast it opens, what a refresh tick costs
// and how long a whole paint takes.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>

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

BENCHMARK (constructEditorWithFirstTick)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (20)->ReportAggregatesOnly (true);
BENCHMARK (refreshTickIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (refreshTickPlaying)->Unit (benchmark::kMicrosecond);
BENCHMARK (undoStepOfAnIdleTick)->Unit (benchmark::kMillisecond);
BENCHMARK (paintWholeWindow)->Args ({ 1280, 800 })->Args ({ 1920, 1300 })->Unit (benchmark::kMillisecond);
