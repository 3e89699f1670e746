#include "editor/DjAnimation.h"
#include "editor/Look.h"
#include "editor/PresetBar.h"
#include "editor/pages/PointLineEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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
    // The energy animation repaints on every 33 ms refresh tick while the window is open.
    void paintEnergyAnimation (benchmark::State& state)
    {
        ui::Look look;
        DjAnimation animation;
        animation.setSize (220, 190);
        juce::Image image (juce::Image::ARGB, 220, 190, true);
        double beat = 0.0;

        for (auto _ : state)
        {
            beat += 0.07;
            animation.advance (0.8f, beat, true, 0.033);
            juce::Graphics g (image);
            animation.paint (g);
        }
    }

    /** HOME pointed at a fresh temporary folder for its lifetime, so that a benchmark's
        files never reach the user's own Music folder. */
    struct ScopedTemporaryHome
    {
        ScopedTemporaryHome()
        {
            if (const char* home = std::getenv ("HOME"))
                previous = home;

            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedTemporaryHome()
        {
            ::setenv ("HOME", previous.toRawUTF8(), 1);
            home.deleteRecursively();
        }

        juce::String previous;
        juce::File home = juce::File::createTempFile ("quenzel-bench-home");
    };

    // Opening the preset list rescans the preset folders and builds the whole menu, so a
    // user with many presets waits for it on every click.
    void openPresetListWith200UserPresets (benchmark::State& state)
    {
        ScopedTemporaryHome home;
        auto processor = std::make_unique<TavelikAudioProcessor>();
        const auto preset = processor->stateXml (false)->toString();
        const char* categories[] = { "User", "Fills", "Risers", "My Drops", "Live Set" };

        for (int i = 0; i < 200; ++i)
        {
            const juce::String category (categories[i % 5]);
            const auto folder = category == "User" ? userDataFolder ("Presets") : userDataFolder ("Presets").getChildFile (category);
            folder.createDirectory();
            folder.getChildFile ("Preset " + juce::String (i) + ".qzpreset").replaceWithText (preset);
        }

        int items = 0;

        for (auto _ : state)
        {
            processor->buildPresetLibrary();
            const auto menu = PresetBar::listMenu (*processor);
            items = menu.getNumItems();
            benchmark::DoNotOptimize (items);
        }

        state.counters["entries"] = (double) processor->presetLibrary.size();
        processor.reset();
    }
}

BENCHMARK (paintKnobWithLiveOverlay)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintPointLineEditor)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintEnergyAnimation)->Unit (benchmark::kMicrosecond);
BENCHMARK (openPresetListWith200UserPresets)->Unit (benchmark::kMillisecond);
