#include "editor/DjAnimation.h"
#include "editor/Look.h"
#include "editor/Platform.h"
#include "editor/PresetBar.h"
#include "editor/pages/ChopBigWindow.h"
#include "editor/pages/CurveEditor.h"
#include "editor/pages/DragMidiButton.h"
#include "editor/pages/FxSetupPage.h"
#include "editor/pages/GateRoll.h"
#include "editor/pages/HitGrid.h"
#include "editor/pages/PointLineEditor.h"
#include "editor/pages/RateLane.h"
#include "editor/pages/SeqEditor.h"
#include "editor/pages/SetupPage.h"
#include "editor/pages/SidechainPage.h"
#include "engine/ChopPatterns.h"
#include "engine/HitLists.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFolders.h"
#include "tests/editor/EditorTestSupport.h"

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

    /** A 32-bar build filled at 1/32 (an eighth of a beat): 1,024 hits, every other one with
        a drawn length, on a grid of the PATTERN page's HITS size showing page 4. */
    struct FullGrid
    {
        FullGrid()
        {
            processor->setParameterById ("length", 5.0f);
            processor->setParameterById ("dropGap", 0.0f);
            std::vector<HitEvent> hits (1024);

            for (size_t i = 0; i < hits.size(); ++i)
            {
                hits[i].beat = (double) i * 0.125;
                hits[i].gate = i % 2 == 0 ? 0.0625 : 0.0;
            }

            processor->setCustomHits (hits);
            grid.setSize (968, 358);
            grid.page = 3;
        }

        juce::Point<float> pointAtBar (int barOnPage, float fraction) const
        {
            const auto layout = grid.layout();
            return { 50.0f + fraction * layout.cells.getWidth(), 20.0f + ((float) barOnPage + 0.5f) * layout.rowHeight };
        }

        std::unique_ptr<TavelikAudioProcessor> processor = std::make_unique<TavelikAudioProcessor>();
        HitGrid grid { *processor };
    };

    // While the build plays the editor repaints the grid on every 33 ms tick.
    void paintHitGrid (benchmark::State& state)
    {
        FullGrid full;
        full.processor->buildRunning.store (true);
        full.processor->buildPosition.store (105.3);
        juce::Image image (juce::Image::ARGB, 968, 358, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            full.grid.paint (g);
        }

        state.counters["hits"] = (double) full.processor->currentHits().size();
    }

    // A paint drag across the whole page: every event edits the range over all hits and
    // publishes the new list to the engines.
    void hitGridPaintDragEvent (benchmark::State& state)
    {
        FullGrid full;
        // Between the ends of two hits, so that the press paints rather than grabbing a length.
        const auto from = full.pointAtBar (0, 0.15f / 4.0f);
        full.grid.mouseDown (editor_testing::mouseEvent (full.grid, from, editor_testing::leftButton));
        int step = 0;

        for (auto _ : state)
        {
            const auto to = full.pointAtBar (7, (float) (++step % 2 == 0 ? 0.95 : 0.9));
            full.grid.mouseDrag (editor_testing::mouseEvent (full.grid, to, editor_testing::leftButton, from));
        }

        full.grid.mouseUp (editor_testing::mouseEvent (full.grid, from, editor_testing::leftButton, from));
        state.counters["hits"] = (double) full.processor->currentHits().size();
    }

    /** Starts no drag, but keeps the file it was given: the benchmark measures the export,
        not the desktop. */
    struct NoDesktop final : platform::Actions
    {
        bool dragFilesOut (const juce::StringArray& files, juce::Component&, std::function<void()>) override
        {
            dragged = juce::File (files[0]);
            return true;
        }

        juce::File dragged;
    };

    // The MIDI file is written inside the drag event that starts the drag, so it must not
    // hold the gesture up noticeably.
    void dragMidiExportEvent (benchmark::State& state)
    {
        FullGrid full;
        NoDesktop desktop;
        platform::ScopedActions inForce (desktop);
        DragMidiButton button (*full.processor, true, "DRAG PATTERN TO YOUR MIDI");
        button.setSize (200, 40);
        const juce::Point<float> down { 20.0f, 20.0f }, moved { 40.0f, 20.0f };

        for (auto _ : state)
        {
            button.mouseDown (editor_testing::mouseEvent (button, down, editor_testing::leftButton));
            button.mouseDrag (editor_testing::mouseEvent (button, moved, editor_testing::leftButton, down));
            state.PauseTiming();
            button.mouseUp (editor_testing::mouseEvent (button, moved, editor_testing::leftButton, down));
            desktop.dragged.deleteFile();
            state.ResumeTiming();
        }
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
            if (const char* current = std::getenv ("HOME"))
                previous = current;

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

    /** Paints the widget at that size into one image per iteration, with the editor's look. */
    void paintEveryIteration (benchmark::State& state, juce::Component& widget, int width, int height)
    {
        ui::Look look;
        widget.setLookAndFeel (&look);
        widget.setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            widget.paint (g);
        }

        widget.setLookAndFeel (nullptr);
    }

    void switchLaneLfoOn (TavelikAudioProcessor& processor, int lane, float depth)
    {
        auto lfo = processor.laneLfo (lane);
        lfo.on = true;
        lfo.depth = depth;
        processor.setLaneLfo (lane, lfo);
    }

    // The rate lane repaints on every editor tick while the build plays. The heaviest case:
    // 32 bars of hits at 1/64 made from the implicit line, the master line and both lane LFOs
    // evaluated for every pixel column. The hit-rate LFO stays shallow enough to keep the
    // rate at 1/64.
    void paintRateLane (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        processor.setParameterById ("pattern", (float) hitTables::lfoPattern);
        processor.setParameterById ("length", 5.0f);
        processor.setParameterById ("hitSync", 1.0f);
        processor.setParameterById ("hitFrom", 1.0f);
        processor.setParameterById ("hitTo", 1.0f);
        processor.clearCustomHits();
        processor.laneCustom[lanes::hitRate].store (false);
        processor.masterOnRef.set (1.0f);
        switchLaneLfoOn (processor, lanes::build, 0.5f);
        switchLaneLfoOn (processor, lanes::hitRate, 0.1f);
        processor.buildRunning.store (true);
        processor.buildPosition.store (40.0);

        RateLane lane (processor);
        paintEveryIteration (state, lane, 500, 300);
        state.counters["ticks"] = (double) processor.currentHits().size();
    }

    // A DRAW stroke from one edge to the other in one event writes the whole table.
    void drawAcrossTheRateLane (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        RateLane lane (processor);
        lane.setSize (500, 300);
        lane.setTool (RateLane::drawTool);
        const juce::Point<float> left { 8.0f, 250.0f }, right { 492.0f, 60.0f };
        lane.mouseDown (editor_testing::mouseEvent (lane, left, editor_testing::leftButton, left));
        bool toRight = true;

        for (auto _ : state)
        {
            lane.mouseDrag (editor_testing::mouseEvent (lane, toRight ? right : left, editor_testing::leftButton, left));
            toRight = ! toRight;
        }

        lane.mouseUp (editor_testing::mouseEvent (lane, left, editor_testing::leftButton, left));
    }

    /** A playing 8-bar melody of 256 notes spread over all 49 rows. */
    void fillMelody (TavelikAudioProcessor& processor)
    {
        tvx::NotePattern melody;
        melody.bars = 8;

        for (int i = 0; i < 256; ++i)
            melody.notes.push_back ({ i * 0.125, 0.125, (i * 7) % 49 - 24 });

        processor.applyNotePattern (melody);
        processor.setParameterById ("seqMode", 1.0f);
        processor.setParameterById ("seqOn", 1.0f);
        processor.buildRunning.store (true);
        processor.buildPosition.store (13.3);
    }

    void paintSeqRoll (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        fillMelody (processor);

        SeqEditor roll (processor);
        paintEveryIteration (state, roll, 414, 264);
        state.counters["rows"] = roll.geometry().rows();
    }

    // Every drag event of a note copies the melody and publishes it to both engines.
    void moveNoteOnTheRoll (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        fillMelody (processor);

        SeqEditor roll (processor);
        roll.setSize (414, 264);
        const auto geo = roll.geometry();
        const auto& note = processor.notePattern->notes[100];
        const juce::Point<float> grab { geo.xOfBeat (note.start + 0.03), geo.rowTop (note.semitone) + geo.rowHeight() * 0.5f };
        roll.mouseDown (editor_testing::mouseEvent (roll, grab, editor_testing::leftButton, grab));
        bool away = true;

        for (auto _ : state)
        {
            roll.mouseDrag (editor_testing::mouseEvent (roll, away ? grab + juce::Point<float> (60.0f, -20.0f) : grab, editor_testing::leftButton, grab));
            away = ! away;
        }

        state.counters["moving"] = roll.currentDrag() == SeqEditor::moveNote ? 1.0 : 0.0;
        roll.mouseUp (editor_testing::mouseEvent (roll, grab, editor_testing::leftButton, grab));
        state.counters["notes"] = (double) processor.notePattern->notes.size();
    }
}

namespace
{
    /** A lane editor at the window's size, driven by hand as the mouse would. */
    struct LaneEditorBench
    {
        explicit LaneEditorBench (int lengthChoice)
        {
            processor.setParameterById ("length", (float) lengthChoice);
            editor.setSize (1248, 320);
            const auto s = processor.snapshotParameters();
            editor.setBuildLength (s.pattern, s.bars, s.dropGap);
        }

        juce::MouseEvent event (juce::Point<float> position) const
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, const_cast<CurveEditor*> (&editor),
                     const_cast<CurveEditor*> (&editor), now, pressedAt, now, 1, true };
        }

        void press (juce::Point<float> position)
        {
            pressedAt = position;
            editor.mouseDown (event (position));
        }

        TavelikAudioProcessor processor;
        CurveEditor editor { processor };
        juce::Point<float> pressedAt;
    };

    constexpr int eightBars = 3;
    constexpr int thirtyTwoBars = 5;

    // A DRAW drag writes every value it passes while the mouse moves; a sweep across the
    // whole width writes all 1024 of the lane in one event.
    void laneEditorDrawDragAcrossTheWidth (benchmark::State& state)
    {
        LaneEditorBench bench (eightBars);
        bench.processor.selectedLane = lanes::hp;
        bench.editor.setTool (CurveEditor::drawTool);
        const auto curve = bench.editor.view().curveBounds();
        const juce::Point<float> left { curve.getX(), curve.getBottom() - 10.0f }, right { curve.getRight(), curve.getY() + 10.0f };
        bench.press (left);
        bool toRight = true;

        for (auto _ : state)
        {
            bench.editor.mouseDrag (bench.event (toRight ? right : left));
            toRight = ! toRight;
        }
    }

    // Moving a point renders the whole line again into the lane's 1024 values on every event;
    // 96 points is the most that keep their handles.
    void laneEditorMoveOnePointOf96 (benchmark::State& state)
    {
        LaneEditorBench bench (eightBars);
        bench.processor.selectedLane = lanes::hp;
        std::vector<CurvePoint> line;

        for (int i = 0; i < PointLineEditor::maxPointsShown; ++i)
            line.push_back ({ (float) i / (float) (PointLineEditor::maxPointsShown - 1), i % 2 == 0 ? 0.2f : 0.8f, 0.25f });

        bench.processor.setLanePoints (lanes::hp, line);
        const auto v = bench.editor.view();
        const auto point = v.pointToScreen (line[48].x, line[48].y);
        bench.press (point);
        bool up = true;

        for (auto _ : state)
        {
            bench.editor.mouseDrag (bench.event (point + juce::Point<float> (0.0f, up ? -30.0f : 30.0f)));
            up = ! up;
        }

        state.counters["dragState"] = bench.editor.dragState;
    }

    // A chop paint event builds and publishes a whole new pattern: 512 steps on a 32-bar build.
    void laneEditorChopPaintOn32Bars (benchmark::State& state)
    {
        LaneEditorBench bench (thirtyTwoBars);
        bench.processor.randomChops (1);
        bench.processor.paintChopSteps (0, 511, 0, chopRowIds::tape);
        const auto v = bench.editor.view();
        const auto y = v.chopRowBounds (chopRowIds::tape).getCentreY();
        const auto stepX = [&v] (int step) { return laneEditing::LaneView::curveLeft + ((float) step + 0.5f) * v.stepPixels(); };
        bench.press ({ stepX (10), y });
        bool far = true;

        for (auto _ : state)
        {
            bench.editor.mouseDrag (bench.event ({ stepX (far ? 400 : 12), y }));
            far = ! far;
        }

        state.counters["steps"] = (double) bench.processor.chopPattern->steps.size();
        state.counters["dragState"] = bench.editor.dragState;
    }

    // Every edit repaints the lane editor; with the SHAPES panel open its 28 thumbnails too.
    void laneEditorPaint (benchmark::State& state)
    {
        LaneEditorBench bench (eightBars);
        bench.processor.randomChops (2);
        bench.processor.selectedLane = lanes::hp;
        bench.editor.shapesPanelOpen = state.range (0) != 0;
        juce::Image image (juce::Image::ARGB, 1248, 320, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            bench.editor.paint (g);
        }
    }
}

namespace
{
    /** A page at the default window's page size, painted with its children as a repaint of
        that area paints it. */
    template <typename Page>
    void paintPage (benchmark::State& state, juce::Rectangle<int> (*area) (const Page&))
    {
        ui::Look look;
        auto processor = std::make_unique<TavelikAudioProcessor>();
        Page page (*processor);
        page.setLookAndFeel (&look);
        page.setSize (1248, 716);
        const auto clip = area (page);
        juce::Image image (juce::Image::ARGB, 1248, 716, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (clip);
            page.paintEntireComponent (g, false);
        }

        page.setLookAndFeel (nullptr);
    }

    // Opening the FX or SETUP tab paints the whole page once.
    void paintFxPage (benchmark::State& state)
    {
        paintPage<FxSetupPage> (state, [] (const FxSetupPage& page) { return page.getLocalBounds(); });
    }

    void paintSetupPage (benchmark::State& state)
    {
        paintPage<SetupPage> (state, [] (const SetupPage& page) { return page.getLocalBounds(); });
    }

    // While the FX tab is shown, the window repaints the meter strip on every 33 ms tick.
    void repaintFxMeterStrip (benchmark::State& state)
    {
        paintPage<FxSetupPage> (state, [] (const FxSetupPage& page) { return page.meterArea; });
    }
}

namespace
{
    /** The SIDECHAIN page at the default window's size, on a multiband classic shape. */
    struct SidechainFixture
    {
        SidechainFixture()
        {
            page.setLookAndFeel (&look);
            processor->applySidechainPreset (11);
            processor->setParameterById ("scMulti", 1.0f);
            page.setSize (1248, 716);
            page.refreshSidechainPage();
        }

        ~SidechainFixture() { page.setLookAndFeel (nullptr); }

        ScopedTemporaryHome home;
        ui::Look look;
        std::unique_ptr<TavelikAudioProcessor> processor = std::make_unique<TavelikAudioProcessor>();
        SidechainPage page { *processor };
    };

    // Opening the SHAPES picker repaints the whole page: the list with its classic pictures,
    // the curve, the 28 picker tiles and every control.
    void paintSidechainPageWithPicker (benchmark::State& state)
    {
        SidechainFixture fixture;
        fixture.page.editor.shapesOpen = true;
        juce::Image image (juce::Image::ARGB, 1248, 716, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            fixture.page.paintEntireComponent (g, true);
        }
    }

    // While the build runs the window repaints the shape editor on every 33 ms tick for its
    // playhead; with the POINTS tool the points are fitted to the band on each paint.
    void paintShapeEditorWhilePlaying (benchmark::State& state)
    {
        SidechainFixture fixture;
        auto& editor = fixture.page.editor;
        fixture.processor->buildRunning.store (true);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        double beat = 0.0;

        for (auto _ : state)
        {
            beat += 0.07;
            fixture.processor->hostBeat.store (beat);
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }

        fixture.processor->buildRunning.store (false);
    }

    /** 32 bars with a hit every eighth, 1,024 in all, each with a gate of its own. */
    void fillThirtyTwoBarsOfHits (TavelikAudioProcessor& processor)
    {
        processor.setParameterById ("length", 5.0f);
        std::vector<HitEvent> hits;

        for (int i = 0; i < 1024; ++i)
            hits.push_back ({ i * 0.125, 0.0, 1.0f, 0.1, 0.0f, false });

        processor.setCustomHits (hits);
        processor.buildRunning.store (true);
        processor.buildPosition.store (70.3);
    }

    // The gate roll repaints while the song plays; zoomed in eight times over a 1,440 px
    // viewport, the roll is 11,520 px wide and the paint sees only what the viewport shows.
    void paintGateRollZoomed (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        fillThirtyTwoBarsOfHits (processor);

        ui::Look look;
        GateRoll roll (processor);
        roll.setGrid (1.0 / 32.0);
        roll.setLookAndFeel (&look);
        roll.setSize (1440 * 8, 260);
        juce::Image image (juce::Image::ARGB, 1440, 260, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.setOrigin ({ -1440 * 4, 0 }); // the middle of the build
            roll.paint (g);
        }

        roll.setLookAndFeel (nullptr);
        state.counters["hits"] = (double) processor.currentHits().size();
    }

    // Every drag event of a hit copies the hits of the press, sorts them and publishes them.
    void moveHitOnTheGateRoll (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        fillThirtyTwoBarsOfHits (processor);

        GateRoll roll (processor);
        roll.setSize (1440 * 8, 260);
        const juce::Point<float> grab { roll.xOfBeat (64.0) + 2.0f, 100.0f };
        roll.mouseDown (editor_testing::mouseEvent (roll, grab, editor_testing::leftButton, grab));
        bool away = true;

        // Off the grid (Ctrl), so that the hit lands between two others and none is dropped.
        for (auto _ : state)
        {
            const auto to = away ? grab + juce::Point<float> (roll.xOfBeat (3.0625), 0.0f) : grab;
            roll.mouseDrag (editor_testing::mouseEvent (roll, to, editor_testing::leftWithCommand, grab));
            away = ! away;
        }

        state.counters["moving"] = roll.currentGesture() == GateRoll::moveHit ? 1.0 : 0.0;
        roll.mouseUp (editor_testing::mouseEvent (roll, grab, editor_testing::leftButton, grab));
        state.counters["hits"] = (double) processor.currentHits().size();
    }

    // What opening the big editor costs before it shows: the view with both rolls built,
    // laid out and painted once.
    void openBigEditorView (benchmark::State& state)
    {
        TavelikAudioProcessor processor;
        fillThirtyTwoBarsOfHits (processor);
        fillMelody (processor);
        ui::Look look;
        juce::Image image (juce::Image::ARGB, 1440, 840, true);

        for (auto _ : state)
        {
            ChopBigView view (processor);
            view.setLookAndFeel (&look);
            view.setSize (1440, 840);
            {
                juce::Graphics g (image);
                view.paintEntireComponent (g, false);
            }
            view.setLookAndFeel (nullptr);
        }
    }
}

BENCHMARK (paintKnobWithLiveOverlay)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintPointLineEditor)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintEnergyAnimation)->Unit (benchmark::kMicrosecond);
BENCHMARK (openPresetListWith200UserPresets)->Unit (benchmark::kMillisecond);
BENCHMARK (paintHitGrid)->Unit (benchmark::kMicrosecond);
BENCHMARK (hitGridPaintDragEvent)->Unit (benchmark::kMicrosecond);
BENCHMARK (dragMidiExportEvent)->Unit (benchmark::kMillisecond);
BENCHMARK (paintRateLane)->Unit (benchmark::kMicrosecond);
BENCHMARK (drawAcrossTheRateLane)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintSeqRoll)->Unit (benchmark::kMicrosecond);
BENCHMARK (moveNoteOnTheRoll)->Unit (benchmark::kMicrosecond);
BENCHMARK (laneEditorDrawDragAcrossTheWidth)->Unit (benchmark::kMicrosecond);
BENCHMARK (laneEditorMoveOnePointOf96)->Unit (benchmark::kMicrosecond);
BENCHMARK (laneEditorChopPaintOn32Bars)->Unit (benchmark::kMicrosecond);
BENCHMARK (laneEditorPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintFxPage)->Unit (benchmark::kMillisecond);
BENCHMARK (paintSetupPage)->Unit (benchmark::kMillisecond);
BENCHMARK (repaintFxMeterStrip)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintSidechainPageWithPicker)->Unit (benchmark::kMillisecond);
BENCHMARK (paintShapeEditorWhilePlaying)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintGateRollZoomed)->Unit (benchmark::kMicrosecond);
BENCHMARK (moveHitOnTheGateRoll)->Unit (benchmark::kMicrosecond);
BENCHMARK (openBigEditorView)->Unit (benchmark::kMillisecond);
