// quenzel_snapshot <folder>, and quenzel_fx_snapshot for Quenzel FX: renders the editor's
// pictures in every theme into PNG files (<picture>-<theme>.png), for a person to look at
// after a change to the editor. Each picture is one function in the table at the end; a new
// page adds its own.

#include "edition/Edition.h"
#include "editor/Binding.h"
#include "editor/DjAnimation.h"
#include "editor/DragOutButton.h"
#include "editor/Look.h"
#include "editor/PluginEditor.h"
#include "editor/PresetBar.h"
#include "editor/pages/ChopBigWindow.h"
#include "editor/pages/CurveEditor.h"
#include "editor/pages/DragMidiButton.h"
#include "editor/pages/FxSetupPage.h"
#include "editor/pages/HitGrid.h"
#include "editor/pages/LaneBar.h"
#include "editor/pages/LfoPage.h"
#include "editor/pages/ModPage.h"
#include "editor/pages/PointLineEditor.h"
#include "editor/pages/RateLane.h"
#include "editor/pages/SampleSlots.h"
#include "editor/pages/SeqEditor.h"
#include "editor/pages/SetupPage.h"
#include "editor/pages/SidechainPage.h"
#include "engine/CustomHits.h"
#include "engine/HitLists.h"
#include "engine/ModPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/HeaviestLanes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
    /** The look's widgets and drawing functions side by side: knobs in their four states,
        bars, panels, buttons, a choice box, the text faces, the colour tables and the point
        editor. */
    class LookGallery final : public juce::Component
    {
    public:
        // Puts each widget into a fixed state by hand. The gallery has no size yet, so the layout
        // waits for resized, which setSize triggers in lookGallery.
        explicit LookGallery (TavelikAudioProcessor& processor)
        {
            auto& tree = processor.apvts;
            const char* knobIds[] = { "hp", "reverb", "pitchAmt", "lp", "delay" };
            const char* captions[] = { "HP Sweep", "Reverb", "Pitch", "LP Open", "Echo" };
            const int lanes[] = { 2, 4, 1, 3, 5 };

            // The three arrays are read by the same index as knobs, so a sixth knob needs an entry
            // in each of them as well as a larger array member.
            for (size_t i = 0; i < knobs.size(); ++i)
            {
                ui::addKnob (*this, knobs[i], tree, knobIds[i], captions[i], lanes[i]);
                ui::percentText (knobs[i].knob, 1.0f, "%");
            }

            // The states follow the KNOBS subtitle in paint from left to right: knob 0 plain, knob
            // 1 with a live value, knob 2 with a bipolar live value, knob 3 off. Knob 4 gets no
            // value here and keeps what addKnob gave it. The live and off states travel as
            // component properties, so the property names have to match what the look reads.
            knobs[0].knob.setValue (0.62);
            knobs[1].knob.setValue (0.35);
            knobs[1].knob.getProperties().set ("live", 0.2);
            knobs[2].knob.setValue (0.5);
            knobs[2].knob.getProperties().set ("live", 0.8);
            knobs[2].knob.getProperties().set ("liveBipolar", true);
            knobs[3].knob.setValue (0.8);
            knobs[3].knob.getProperties().set ("off", true);
            ui::updateKnobLabel (knobs[0], 2, true);
            ui::updateKnobLabel (knobs[3], 2, true);

            // These values and the BARS subtitle in paint describe the same four bars, so they
            // have to change together. Bar 0 is the odd one: it gets a scale of 24 and the unit
            // "st", the others a scale of 1 and "%".
            const float barValues[] = { 0.0f, 0.35f, 0.7f, 1.0f };

            for (size_t i = 0; i < bars.size(); ++i)
            {
                ui::styleAsBar (bars[i], juce::Colour (0x733fd1ff));
                bars[i].setRange (0.0, 1.0);
                bars[i].setValue (barValues[i]);
                ui::percentText (bars[i], i == 0 ? 24.0f : 1.0f, i == 0 ? "st" : "%");
                addAndMakeVisible (bars[i]);
            }

            button.setButtonText ("SAVE");
            onButton.setButtonText ("LOCK");
            onButton.setClickingTogglesState (true);
            // The toggle states are set without notification because just the drawn state matters
            // here and no handler has to run.
            onButton.setToggleState (true, juce::dontSendNotification);
            toggle.setButtonText ("Preview (no DAW)");
            toggle.setToggleState (true, juce::dontSendNotification);
            ui::bindComboBox (*this, combo, tree, "Reverb Type", { "Room", "Hall", "Plate" }, nullptr);
            combo.box.setSelectedId (2, juce::dontSendNotification);

            for (auto* c : std::initializer_list<juce::Component*> { &button, &onButton, &toggle })
                addAndMakeVisible (c);

            // Each point is x, y and bend. The x values rise from 0 to 1, which the segment search
            // in paintLine relies on, and that search also needs at least two points.
            line = { { 0.0f, 0.1f, 0.0f }, { 0.3f, 0.7f, 0.6f }, { 0.55f, 0.35f, -0.5f }, { 1.0f, 0.95f, 0.0f } };
            // The gallery owns the line and the point editor reaches it through these two
            // callbacks, so the curve from paintLine and the handles on top of it come from the
            // same data. Both capture this, which ties them to the lifetime of the gallery.
            pointEditor.getPoints = [this] { return line; };
            pointEditor.setPoints = [this] (const std::vector<CurvePoint>& points) { line = points; };
        }

        // Lays the widgets out inside the fixed panel rectangles declared below, the same ones
        // paint frames. The component's own size plays no part, so a larger picture leaves the
        // panels where they are.
        void resized() override
        {
            const auto knobArea = ui::panelContentArea (knobPanel).withTrimmedTop (4);

            // Five columns of 92 px take 460 of the panel's 500 px. The last one starts at 4 * 92
            // = 368 px from the left of the content area.
            for (size_t i = 0; i < knobs.size(); ++i)
                ui::placeKnob (knobs[i], { knobArea.getX() + 92 * (int) i, knobArea.getY(), 92, 142 });

            auto barArea = ui::panelContentArea (barPanel).withTrimmedTop (6);

            // removeFromTop shrinks barArea on each turn, which is what moves the next bar down. A
            // row is 30 px, and the 2 px taken off above and below leave a bar 26 px high.
            for (auto& bar : bars)
                bar.setBounds (barArea.removeFromTop (30).withWidth (160).reduced (0, 2));

            // The rows are cut from the top in reading order, with bare removeFromTop and
            // removeFromLeft calls as gaps. Moving one of these lines moves everything below it.
            auto widgets = ui::panelContentArea (widgetPanel).withTrimmedTop (6);
            auto row = widgets.removeFromTop (30);
            button.setBounds (row.removeFromLeft (90));
            row.removeFromLeft (10);
            onButton.setBounds (row.removeFromLeft (90));
            widgets.removeFromTop (10);
            toggle.setBounds (widgets.removeFromTop (26).withWidth (200));
            widgets.removeFromTop (8);
            combo.label.setBounds (widgets.removeFromTop (18).withWidth (200));
            combo.box.setBounds (widgets.removeFromTop (28).withWidth (200));
        }

        // Paints from back to front: background, headline, panel frames, then the contents of the
        // panels. The child widgets follow after this method returns, as JUCE paints children over
        // their parent.
        void paint (juce::Graphics& g) override
        {
            const auto& theme = ui::currentTheme();
            g.fillAll (theme.bg);

            g.setColour (juce::Colours::white);
            g.setFont (ui::headlineFont (17.0f));
            g.drawText ("QUENZEL", 18, 16, 300, 26, juce::Justification::centredLeft);
            g.setColour (theme.dimText);
            g.setFont (ui::bodyFont (12.0f, juce::Font::bold));
            g.drawText ("Look gallery - theme " + theme.name, 200, 16, 400, 26, juce::Justification::centredLeft);

            ui::drawPanel (g, knobPanel, "KNOBS", theme.accent, "plain, live, bipolar live, off, plain");
            ui::drawPanel (g, barPanel, "BARS", juce::Colour (0xff3fd1ff), "0, 35 %, 70 %, 100 %");
            ui::drawPanel (g, widgetPanel, "BUTTONS", theme.accent, {});
            ui::drawPanel (g, textPanel, "TEXT", theme.accent, "body plain, body bold, condensed, headline");
            ui::drawPanel (g, colourPanel, "COLOURS", theme.accent, "lanes, chop actions, bands");
            ui::drawPanel (g, linePanel, "POINT EDITOR", ui::laneColour (13), "a line with its points and bend handles");
            // The title has to fit into 120 px, so this panel shows how drawPanel copes when there
            // is no room left for a subtitle. The subtitle text says what to look for.
            ui::drawPanel (g, narrowPanel, "A TITLE TOO LONG FOR ITS PANEL", theme.accent, "never shown");

            paintText (g, ui::panelContentArea (textPanel));
            paintColours (g, ui::panelContentArea (colourPanel));
            // The 8 px inset keeps handles of points at x = 0 and x = 1 away from the panel's
            // frame.
            paintLine (g, ui::panelContentArea (linePanel).toFloat().reduced (8.0f));
        }

    private:
        void paintText (juce::Graphics& g, juce::Rectangle<int> area)
        {
            const auto& theme = ui::currentTheme();
            // The literal is split after \xb1 because a hex escape takes every hex digit that
            // follows, so "\xb1" and "12" in one literal would read as a single oversized escape.
            // The bytes are UTF-8, hence fromUTF8 instead of the plain String constructor.
            const auto sample = juce::String::fromUTF8 ("Build-up 126 BPM \xc2\xb1"
                                                        "12 st \xe2\x80\xa2 Hall 70%");
            // The last row asks for a typeface by its family name instead of going through the ui
            // font helpers. Where that family is not installed, the row appears in a substitute
            // font.
            const std::pair<juce::Font, juce::String> rows[] = {
                { ui::bodyFont (14.0f), sample },
                { ui::bodyFont (14.0f, juce::Font::bold), sample },
                { ui::condensedFont (22.0f), "DRAG BUILD TO DAW" },
                { ui::headlineFont (17.0f), "QUENZEL" },
                { juce::Font ("Avenir Next", 13.0f, juce::Font::bold), "Named by family: Avenir Next bold" },
            };

            for (const auto& [font, text] : rows)
            {
                g.setColour (juce::Colour (0xffe8ecf2));
                g.setFont (font);
                g.drawText (text, area.removeFromTop (28), juce::Justification::centredLeft);
            }

            // Text and arrow glyphs share one row, to check that the arrows sit well beside small
            // type. The first two removeFromLeft calls shrink the row by 60 + 12 = 72 px.
            auto arrows = area.removeFromTop (24);
            g.setColour (theme.dimText);
            g.setFont (ui::bodyFont (9.5f));
            g.drawText ("preset list", arrows.removeFromLeft (60), juce::Justification::centredLeft);
            ui::drawArrowGlyph (g, ui::ArrowGlyph::down, arrows.removeFromLeft (12).toFloat(), 9.5f, juce::Justification::centred);
            g.setFont (ui::bodyFont (9.0f, juce::Font::bold));
            // withTrimmedLeft returns a copy, so the row itself stays as it is from here on. The
            // text box spans 20 to 84 px of what is left and the glyph below starts at 84,
            // directly behind it. Changing the width of 64 means changing that 84 too.
            g.drawText ("REPEAT 1/16", arrows.withTrimmedLeft (20).removeFromLeft (64), juce::Justification::centredLeft);
            ui::drawArrowGlyph (g, ui::ArrowGlyph::right, arrows.withTrimmedLeft (84).removeFromLeft (10).toFloat(), 9.0f, juce::Justification::centredLeft);
        }

        void paintColours (juce::Graphics& g, juce::Rectangle<int> area)
        {
            // The row is taken by value, so each call uses up its own copy. The colour argument is
            // a plain function pointer, which accepts the ui colour functions but no lambda with
            // captures.
            const auto swatches = [&g] (juce::Rectangle<int> row, int count, juce::Colour (*colour) (int)) {
                for (int i = 0; i < count; ++i)
                {
                    g.setColour (colour (i));
                    g.fillRoundedRectangle (row.removeFromLeft (26).reduced (2).toFloat(), 3.0f);
                }
            };

            // The counts are written out by hand, so a colour added to one of these tables appears
            // once its number is raised. The longest row needs 15 * 26 = 390 px of the panel's
            // 420.
            swatches (area.removeFromTop (26), 15, ui::laneColour);
            swatches (area.removeFromTop (26), 13, ui::chopActionColour);
            swatches (area.removeFromTop (26), 3, ui::bandColour);
        }

        // Draws the curve by sampling it at 401 evenly spaced x positions and joining the results.
        // Each sample finds its segment, turns x into a position t within it and lets segmentValue
        // apply the bend.
        void paintLine (juce::Graphics& g, juce::Rectangle<float> area)
        {
            const auto colour = ui::laneColour (13);
            juce::Path path;

            for (int i = 0; i <= 400; ++i)
            {
                const auto x = (float) i / 400.0f;
                size_t s = 0;

                // Stops at the last segment at the latest, so line[s + 1] exists for a line of two
                // or more points. With x = 0.4 and points at 0, 0.3, 0.55 and 1 the search passes
                // 0.3 and stays at s = 1, since 0.55 is not below 0.4.
                while (s + 2 < line.size() && line[s + 1].x < x)
                    ++s;

                const auto& a = line[s];
                const auto& b = line[s + 1];
                // For x = 0.4 between 0.3 and 0.55 this gives t = 0.1 / 0.25 = 0.4. Two points at
                // the same x would divide by zero, so such a segment takes t = 0, and the limit
                // catches small rounding errors at the ends.
                const auto t = b.x > a.x ? juce::jlimit (0.0f, 1.0f, (x - a.x) / (b.x - a.x)) : 0.0f;
                // Values grow upwards while screen coordinates grow downwards, so the height is
                // subtracted from the bottom edge: a value of 0.7 lies 70 % of the way up.
                const juce::Point<float> p { area.getX() + x * area.getWidth(), area.getBottom() - segmentValue (a.y, b.y, a.bend, t) * area.getHeight() };

                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }

            g.setColour (colour);
            g.strokePath (path, juce::PathStrokeType (2.0f));
            // Drawn after the stroke so that points and handles lie on top of the curve. It needs
            // the same area as the path above, or the handles would miss the line.
            pointEditor.paint (g, area, colour);
        }

        // Panel positions in pixels of the finished picture, shared by resized and paint. The
        // lowest edge is 520 + 260 = 780 and the rightmost 1064 + 120 = 1184, so they fit the 1280
        // x 800 that lookGallery sets.
        juce::Rectangle<int> knobPanel { 16, 58, 500, 200 }, barPanel { 532, 58, 200, 200 },
            widgetPanel { 748, 58, 300, 200 }, narrowPanel { 1064, 58, 120, 60 }, textPanel { 16, 274, 500, 230 },
            colourPanel { 532, 274, 420, 130 }, linePanel { 16, 520, 700, 260 };

        std::array<ui::LabeledKnob, 5> knobs;
        std::array<juce::Slider, 4> bars;
        juce::TextButton button, onButton;
        juce::ToggleButton toggle;
        ui::LabeledCombo combo;
        std::vector<CurvePoint> line;
        PointLineEditor pointEditor;
    };

    // Renders the gallery without a window on screen. The look goes on before setSize because
    // setSize runs the layout at once, and it comes off again because it belongs to the caller.
    // The scale of 1 gives one image pixel per layout pixel.
    juce::Image lookGallery (TavelikAudioProcessor& processor, ui::Look& look)
    {
        LookGallery gallery (processor);
        gallery.setLookAndFeel (&look);
        gallery.setSize (1280, 800);
        auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
        gallery.setLookAndFeel (nullptr);
        return image;
    }

    /** The editor window on one page at a size, with the theme of the picture, its lane editor
        on the HP lane's drawn line. */
    juce::Image editorWindow (TavelikAudioProcessor& processor, int page, int width, int height, bool playing)
    {
        // Theme, lane and play state go into the processor before the editor is built, so that the
        // editor starts out from the state of the picture.
        processor.themeIndex = ui::currentThemeIndex();
        processor.selectedLane = lanes::hp;

        // No audio runs in this tool, so the values a playing build would publish are stored by
        // hand. The position is in beats: 13 is the second beat of the fourth bar.
        if (playing)
        {
            processor.buildRunning.store (true);
            processor.buildPosition.store (13.0);
            processor.buildValue.store (0.4f);
            processor.limiterReductionDb.store (3.6f);
            processor.compressorReductionDb.store (5.2f);
        }

        TavelikAudioProcessorEditor editor (processor);
        editor.setSize (width, height);
        editor.setPage (page);
        // Called directly because main runs no message loop and the timer would therefore not
        // fire. This one tick stands in for the regular refresh and has to come after setSize and
        // setPage.
        editor.timerCallback();
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        processor.buildRunning.store (false);
        return image;
    }

    // Adapts editorWindow to the signature of the picture table. The arguments are captured by
    // value because the table calls the function long after this one has returned. The look from
    // the table is ignored here.
    std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> windowPicture (int page, int width, int height, bool playing = false)
    {
        return [=] (TavelikAudioProcessor& processor, ui::Look&) { return editorWindow (processor, page, width, height, playing); };
    }

    /** A component on the window's background at the size the window gives it. */
    juce::Image snapshotOf (juce::Component& component, ui::Look& look, int width, int height)
    {
        // The backdrop carries the look and the component inherits it as its child, so the
        // component's own setting is left alone. The 32 extra pixels are a margin of 16 on each
        // side.
        juce::Component backdrop;
        backdrop.setLookAndFeel (&look);
        backdrop.setSize (width + 32, height + 32);
        backdrop.addAndMakeVisible (component);
        component.setBounds (16, 16, width, height);

        // The backdrop paints nothing itself, so the theme's background is filled in first and the
        // component tree drawn over it. The inner scope ends the Graphics before the image is
        // handed back.
        juce::Image image (juce::Image::ARGB, backdrop.getWidth(), backdrop.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (ui::currentTheme().bg);
            backdrop.paintEntireComponent (g, true);
        }

        // The component belongs to the caller, which may pass it in again: presetBars and
        // dragOutTile do so with the same object.
        backdrop.removeChildComponent (&component);
        backdrop.setLookAndFeel (nullptr);
        return image;
    }

    /** The preset bar at its widest (600 px, with the category line) and at the default
        window's 334 px, once clean on a factory preset and once changed with a lock set. */
    juce::Image presetBars (TavelikAudioProcessor& processor, ui::Look& look)
    {
        // The preset index and the locks are set directly further down, so their values are kept
        // here and put back before returning. The locks are copied one by one into plain bools.
        const int savedIndex = processor.currentPresetIndex;
        std::array<bool, TavelikAudioProcessor::numLockGroups> savedLocks {};
        std::copy (processor.presetLocks.begin(), processor.presetLocks.end(), savedLocks.begin());
        PresetBar bar (processor);
        // Room for four rows: the widest bar of 600 px plus 32 px margin, and 42 + 32 = 74 px per
        // row, which is also the step of y.
        juce::Image image (juce::Image::ARGB, 632, 4 * 74, true);
        juce::Graphics g (image);
        g.fillAll (ui::currentTheme().bg);
        int y = 0;

        for (const bool edited : { false, true })
        {
            // Sets just the index and loads nothing. Index 1 is the first factory preset, since 0
            // is the Init entry.
            processor.currentPresetIndex = edited ? 0 : 1;
            processor.presetLocks[0] = edited;

            // An edit, taken back once the bar has seen it.
            const auto hp = processor.apvts.getRawParameterValue ("hp")->load();
            // Picks a value clearly away from the present one: 0.7 becomes 0.1 and 0.5 becomes
            // 0.9, so for a value from 0 to 1 the change is at least 0.4. In the clean round the
            // value is set to itself.
            processor.setParameterById ("hp", edited ? (hp > 0.5f ? 0.1f : 0.9f) : hp);
            bar.refreshPresetBar();
            processor.setParameterById ("hp", hp);

            // The parameter already has its old value again at this point. The bar still shows the
            // edit because it is not refreshed between the two widths.
            for (const int width : { 600, 334 })
            {
                g.drawImageAt (snapshotOf (bar, look, width, 42), 0, y);
                y += 74;
            }
        }

        processor.currentPresetIndex = savedIndex;
        std::copy (savedLocks.begin(), savedLocks.end(), processor.presetLocks.begin());
        return image;
    }

    /** The energy animation at energy 0, 0.5 and 1, on the beat and half a beat later. */
    juce::Image energyAnimation (TavelikAudioProcessor&, ui::Look& look)
    {
        // Cells are the 220 x 190 animation plus the 32 px that snapshotOf adds: 252 x 222.
        juce::Image image (juce::Image::ARGB, 3 * 252, 2 * 222, true);
        juce::Graphics g (image);
        g.fillAll (ui::currentTheme().bg);

        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // Each cell gets an animation of its own, so no movement carries over from the
                // cell before.
                DjAnimation animation;
                // Advanced twice, first at beat 0 and then at the beat to be shown. The column
                // gives the energy 0, 0.5 or 1 and the row the beat 4.0 or 4.5. The snapshot shows
                // the state after the second call.
                animation.advance (0.5f * (float) column, 0.0, true, 1.0);
                animation.advance (0.5f * (float) column, 4.0 + 0.5 * row, true, 0.2);
                g.drawImageAt (snapshotOf (animation, look, 220, 190), column * 252, row * 222);
            }

        return image;
    }

    /** The drag-out tile with its hint and with the status after a click. */
    juce::Image dragOutTile (TavelikAudioProcessor& processor, ui::Look& look)
    {
        juce::Image image (juce::Image::ARGB, 2 * 232, 150, true);
        juce::Graphics g (image);
        g.fillAll (ui::currentTheme().bg);
        // One tile serves both halves, so the order counts: the hint has to be drawn before
        // setMessage replaces it with the status.
        DragOutButton tile (processor);
        g.drawImageAt (snapshotOf (tile, look, 200, 118), 0, 0);
        tile.setMessage ("saved: Snare - Classic Snare Roll - 126.0 BPM - 8 bar.wav");
        g.drawImageAt (snapshotOf (tile, look, 200, 118), 232, 0);
        return image;
    }

    /** The hit grid in four states, each in a panel of the PATTERN page's HITS size, and the
        two MIDI drag buttons. The grids read the processor as they paint, so each state is set
        up just before its grid is drawn. */
    juce::Image hitGridPicture (TavelikAudioProcessor& processor, ui::Look& look)
    {
        const auto& theme = ui::currentTheme();
        juce::Image image (juce::Image::ARGB, 1280, 800, true);
        juce::Graphics g (image);
        g.fillAll (theme.bg);

        // Draws a component straight onto the sheet at its place, without the margin and
        // background of snapshotOf, because a panel is already painted there. The component can be
        // painted again at another size, as the hits button is below.
        const auto paintComponent = [&g, &look] (juce::Component& component, juce::Rectangle<int> area) {
            component.setLookAndFeel (&look);
            component.setSize (area.getWidth(), area.getHeight());
            g.drawImageAt (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), area.getX(), area.getY());
            component.setLookAndFeel (nullptr);
        };

        // One grid serves all four states, so its paintGrid and page carry over from one to the
        // next. A state that needs another value has to set it, and put it back if the following
        // ones depend on it.
        HitGrid grid (processor);
        const auto showGrid = [&] (juce::Rectangle<int> panel, const juce::String& title, const juce::String& subtitle) {
            ui::drawPanel (g, panel, title, theme.accent, subtitle);
            paintComponent (grid, ui::panelContentArea (panel));
        };

        // The length parameter takes a code and not a number of bars: in this picture 1 stands for
        // 2 bars, 3 for 8 bars and 5 for 32 bars.
        processor.setParameterById ("length", 3.0f);
        processor.setParameterById ("dropGap", 0.0f);
        // An empty list of custom hits means a build without hits. That differs from
        // clearCustomHits below, after which the hits of the chosen pattern show again.
        processor.setCustomHits ({});
        showGrid ({ 16, 16, 616, 370 }, "HITS", "empty, 8 bars");

        // Each entry is a beat, with a length in beats after the colon where one is drawn. The
        // last one, 16:15, runs from beat 16 to 31 and so stays within the 32 beats of 8 bars.
        processor.setCustomHits (hitsFromText ("0,0.25,0.5,0.75,1,1.5,2,3,3.5,4:0.5,5:1,6.5:0.25,7.5:1,9,10:2,12,12.5,16:15"));
        grid.paintGrid = 0.5;
        showGrid ({ 648, 16, 616, 370 }, "HITS", "drawn lengths on a 1/8 paint grid");
        grid.paintGrid = 0.25;

        processor.setParameterById ("length", 1.0f);
        processor.setParameterById ("pattern", 1.0f);
        // This is a code as well: 5 selects the gap of 4 beats named in the subtitle.
        processor.setParameterById ("dropGap", 5.0f);
        processor.clearCustomHits();
        showGrid ({ 16, 398, 616, 300 }, "HITS", "2 bars of Straight 1/16, a drop gap of 4 beats");

        processor.setParameterById ("length", 5.0f);
        processor.setParameterById ("dropGap", 2.0f);
        processor.setCustomHits ({});
        // Page 4 covers beats 96 to 128 of the 32 bars, so the hits are drawn there, one every
        // half beat. The next line adds a single hit at 100.25, between two of them.
        processor.editHitsInRange (96.0, 127.0, 0.5, true);
        processor.editHitsInRange (100.25, 100.25, 0.25, true);
        // Pages count from 0, so 3 is the fourth. It starts at 3 * 32 = 96 beats, and the play
        // position of 101.3 set below falls on it.
        grid.page = 3;
        processor.buildRunning.store (true);
        processor.buildPosition.store (101.3);
        showGrid ({ 648, 398, 616, 300 }, "HITS", "page 4 of 32 bars, playing");
        processor.buildRunning.store (false);

        ui::drawPanel (g, { 16, 710, 1248, 74 }, "DRAG MIDI", theme.accent, "the sequence, and the hits beside the lane editor");
        // The flag separates the two buttons: false for the sequence, true for the hits. The hits
        // button is painted in two shapes, a wide one and a narrow, taller one.
        DragMidiButton sequence (processor, false, "DRAG MIDI"), hits (processor, true, "DRAG PATTERN TO YOUR MIDI");
        paintComponent (sequence, { 180, 740, 110, 30 });
        paintComponent (hits, { 320, 740, 220, 30 });
        paintComponent (hits, { 570, 728, 84, 52 });
        return image;
    }

    //==============================================================================
    /** Paints widgets of one kind in titled panels over the theme's background, each after
        its own change of the processor; the transport is stopped afterwards. */
    class WidgetSheet
    {
    public:
        // Fills the background once. Each add opens a Graphics of its own on the same image, so
        // the panels accumulate and a later panel would cover an earlier one where they overlap.
        WidgetSheet (TavelikAudioProcessor& p, ui::Look& lookToUse)
            : processor (p), look (lookToUse), image (juce::Image::ARGB, 1280, 800, true)
        {
            juce::Graphics g (image);
            g.fillAll (ui::currentTheme().bg);
        }

        // Stops the transport however the picture function ends, so its callers can leave it
        // running after their last panel. A returned sheet.image is already copied at that point.
        ~WidgetSheet()
        {
            processor.buildRunning.store (false);
            processor.buildPosition.store (0.0);
        }

        // Draws the widget as the processor stands at the time of the call, so the caller has to
        // set up the state first. The widget has no parent, so its bounds are coordinates of the
        // sheet and also tell where its snapshot goes.
        void add (juce::Component& widget, juce::Rectangle<int> panel, const juce::String& title, const juce::String& subtitle)
        {
            juce::Graphics g (image);
            ui::drawPanel (g, panel, title, ui::currentTheme().accent, subtitle);
            widget.setLookAndFeel (&look);
            widget.setBounds (ui::panelContentArea (panel).reduced (10, 6));
            g.drawImageAt (widget.createComponentSnapshot (widget.getLocalBounds(), true, 1.0f), widget.getX(), widget.getY());
            widget.setLookAndFeel (nullptr);
        }

        // Both are references: the sheet must not outlive the processor or the look it was given.
        TavelikAudioProcessor& processor;
        ui::Look& look;
        juce::Image image;
    };

    // Reads the lane's LFO, changes three fields and writes it back, so its other settings stay as
    // they are.
    void setLaneLfoOn (TavelikAudioProcessor& processor, int lane, float rate, float depth)
    {
        auto lfo = processor.laneLfo (lane);
        lfo.on = true;
        lfo.rate = rate;
        lfo.depth = depth;
        processor.setLaneLfo (lane, lfo);
    }

    /** The hit-rate lane: each tool on a drawn line, synced and free, the implicit line with
        the master line and both lane LFOs, the veil of another rate pattern and a low lane. */
    juce::Image rateLanes (TavelikAudioProcessor& processor, ui::Look& look)
    {
        WidgetSheet sheet (processor, look);
        RateLane lane (processor);
        const auto rate = hitTables::lfoPattern;
        // Brings back the settings that the panels change through parameters, LFOs, custom hits
        // and transport. The lane's line and the tool are not part of it and carry over, so the
        // order of the panels matters.
        const auto reset = [&processor] (int pattern, bool synced) {
            processor.setParameterById ("pattern", (float) pattern);
            processor.setParameterById ("length", 3.0f);
            processor.setParameterById ("hitSync", synced ? 1.0f : 0.0f);
            processor.setLaneLfo (lanes::hitRate, {});
            processor.setLaneLfo (lanes::build, {});
            processor.clearCustomHits();
            processor.buildRunning.store (false);
        };

        reset (rate, true);
        // In the synced panels the heights are written as ninths of the lane, here as in the STEP
        // panel.
        processor.setLanePoints (lanes::hitRate, { { 0.0f, 2.0f / 9.0f, 0.0f }, { 0.25f, 5.0f / 9.0f, 0.5f }, { 0.625f, 4.0f / 9.0f, -0.4f }, { 1.0f, 8.0f / 9.0f, 0.0f } });
        // Has to follow reset, which stops the transport.
        processor.buildRunning.store (true);
        processor.buildPosition.store (13.3);
        lane.setTool (RateLane::pointsTool);
        sheet.add (lane, { 16, 16, 616, 250 }, "POINTS", "synced, playing");

        reset (rate, false);
        processor.beginLaneEdit (lanes::hitRate);

        // Fills the drawn line entry by entry with a sine whose swing grows from nothing to 0.35
        // as i goes from 0 to 1023. Around the middle of 0.45 the values stay between 0.1 and 0.8.
        for (int i = 0; i < RateLaneGeometry::tableSize; ++i)
            processor.setLaneValue (lanes::hitRate, i, 0.45f + 0.35f * std::sin ((float) i / 90.0f) * (float) i / 1023.0f);

        lane.setTool (RateLane::drawTool);
        sheet.add (lane, { 648, 16, 616, 250 }, "DRAW", "free rates");

        reset (rate, true);
        processor.beginLaneEdit (lanes::hitRate);

        // Holds one value per beat and moves up one step each bar: beats 0 to 3 get 2/9, beats 4
        // to 7 get 3/9, up to 7/9 in the sixth bar. Then it starts again at 2/9.
        for (int beat = 0; beat < 32; ++beat)
        {
            const auto [first, last] = RateLaneGeometry::cellSpan (beat, 32);

            // The span includes its last entry, hence the <=. With < each beat would leave one
            // entry of the old line behind.
            for (int i = first; i <= last; ++i)
                processor.setLaneValue (lanes::hitRate, i, (float) (2 + (beat / 4) % 6) / 9.0f);
        }

        lane.setTool (RateLane::stepTool);
        sheet.add (lane, { 16, 282, 616, 250 }, "STEP", "one value per beat, synced");

        reset (rate, true);
        // Turns off the lane's own line, so the implicit one from the FROM and TO values shows.
        // Nothing later in this function turns it on again, and the last two panels show the
        // implicit line too.
        processor.laneCustom[lanes::hitRate].store (false);
        processor.masterOnRef.set (1.0f);
        setLaneLfoOn (processor, lanes::build, 0.1f, 0.4f);
        setLaneLfoOn (processor, lanes::hitRate, 0.15f, 0.2f);
        lane.setTool (RateLane::pointsTool);
        sheet.add (lane, { 648, 282, 616, 250 }, "FROM -> TO", "master line and both lane LFOs");

        // Pattern 0 is not the rate-lane pattern, which is what brings up the veil. The points
        // tool is still the one chosen for the panel before.
        reset (0, true);
        sheet.add (lane, { 16, 548, 616, 236 }, "VEILED", "another rate pattern");

        // Back on the rate-lane pattern. The panel is 150 px high where the others have 236 or
        // 250, and the lower height is what thins out the labels.
        reset (rate, true);
        sheet.add (lane, { 648, 548, 616, 150 }, "LOW LANE", "every second label");
        return sheet.image;
    }

    /** The sequencer roll in Steps and Melody, both playing, switched off, and with a step at
        -24 that widens the keyboard. */
    juce::Image seqRolls (TavelikAudioProcessor& processor, ui::Look& look)
    {
        WidgetSheet sheet (processor, look);
        SeqEditor roll (processor);

        std::vector<HitEvent> hits;

        // Spreads 64 hits over 32 beats, one every half beat, with every fourth a quarter beat
        // early: 0, 0.5, 1, 1.25, 2. The spacing is uneven on purpose, so that steps of different
        // widths appear in the roll.
        for (int i = 0; i < 64; ++i)
            hits.push_back ({ i % 4 == 3 ? 0.5 * i - 0.25 : 0.5 * i, 0.0, 1.0f, 0.0, 0.0f, false });

        processor.setParameterById ("pattern", 1.0f);
        processor.setParameterById ("length", 3.0f);
        processor.setCustomHits (hits);
        const int steps[] = { 0, 0, 3, 0, 7, 0, 5, 12, 0, 0, -5, 0, 10, 0, 3, 0 };

        // Stores all 16 steps although the first panel plays 12. The last panel raises seqLen to
        // 16 and then shows the rest.
        for (int i = 0; i < 16; ++i)
            processor.storeSequenceStep (i, steps[i]);

        processor.setParameterById ("seqMode", 0.0f);
        processor.setParameterById ("seqOn", 1.0f);
        processor.setParameterById ("seqLen", 12.0f);
        processor.buildRunning.store (true);
        processor.buildPosition.store (1.1);
        sheet.add (roll, { 16, 16, 616, 380 }, "STEPS", "12 steps, playing");

        tvx::NotePattern melody;
        melody.bars = 2;
        // Each note is start and length in beats, then semitones. The last one runs from 6 to 8,
        // exactly the end of the two bars, and the play position of 4.3 below falls inside the
        // note at beat 4.
        const NoteEvent notes[] = { { 0.0, 0.5, 0 }, { 0.5, 0.5, 3 }, { 1.0, 1.0, 7 }, { 2.5, 0.5, 10 }, { 3.0, 1.0, 12 }, { 4.0, 0.75, 5 }, { 5.0, 0.25, 3 }, { 5.5, 0.5, 0 }, { 6.0, 2.0, -5 } };
        melody.notes.assign (std::begin (notes), std::end (notes));
        processor.applyNotePattern (melody);
        processor.setParameterById ("seqMode", 1.0f);
        processor.buildPosition.store (4.3);
        sheet.add (roll, { 648, 16, 616, 380 }, "MELODY", "2 bars, playing");

        processor.buildRunning.store (false);
        // Switches the sequencer off but leaves the melody and its mode in place, so the panel
        // shows the same notes in the off state.
        processor.setParameterById ("seqOn", 0.0f);
        sheet.add (roll, { 16, 412, 616, 372 }, "OFF", "melody with the sequencer off");

        processor.setParameterById ("seqOn", 1.0f);
        processor.setParameterById ("seqMode", 0.0f);
        processor.setParameterById ("seqLen", 16.0f);
        // Step 4 was a 7 until here. A note at -24 makes the roll cover -24 to +24, which with the
        // 0 gives the 49 rows in the subtitle.
        processor.storeSequenceStep (4, -24);
        sheet.add (roll, { 648, 412, 616, 372 }, "STEPS -24", "49 rows");
        return sheet.image;
    }

    /** The lane bar over the lane editor as the BUILD page places them, on a factory preset
        with chops, the editor in one tool on one lane. */
    class LanesPicture final : public juce::Component
    {
    public:
        // The lane is chosen after the bar and the editor were constructed, so the editor has to
        // be refreshed at the end to pick it up. The shapes flag and its button are set separately
        // because the button is changed without notification.
        LanesPicture (TavelikAudioProcessor& p, int lane, int tool, bool shapes)
            : bar (p), editor (p)
        {
            p.selectedLane = lane;
            editor.setTool (tool);
            editor.shapesPanelOpen = shapes;
            editor.shapesButton.setToggleState (shapes, juce::dontSendNotification);
            editor.refreshCurveEditor();
            addAndMakeVisible (bar);
            addAndMakeVisible (editor);
        }

        // The bar ends at 46 and the editor starts 6 px below it. The 68 px taken from the height
        // are those 52 above it plus 16 px of margin below, so a picture 388 px high has an editor
        // of 320.
        void resized() override
        {
            bar.setBounds (16, 16, getWidth() - 32, 30);
            editor.setBounds (16, 52, getWidth() - 32, getHeight() - 68);
        }

        void paint (juce::Graphics& g) override { g.fillAll (ui::currentTheme().bg); }

        // Public so that the picture functions can reach the editor for setBuildLength.
        LaneBar bar;
        CurveEditor editor;
    };

    /** The first 8-bar factory preset with chops, loaded once: its lines and runs fill the
        pictures. */
    void loadLanesPreset (TavelikAudioProcessor& processor)
    {
        const auto& presets = factoryPresets();

        // Takes the first preset that has a chop type and length code 3, which is 8 bars. If no
        // preset matches, the processor stays as it is.
        for (size_t i = 0; i < presets.size(); ++i)
        {
            if (presets[i].chopType == 0 || presets[i].lengthCode != 3)
                continue;

            const int index = (int) i + 1; // the library starts with the Init entry

            if (processor.currentPresetIndex != index)
                processor.loadPreset (index);

            return;
        }
    }

    // Makes the render function for one lane and tool. A negative play position means a stopped
    // transport. The name is also that of the lanes namespace, which causes no clash: before a ::
    // the compiler looks for namespaces and types and skips functions.
    std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> lanes (int lane, int tool, bool shapes, int width, int height, double playPosition)
    {
        return [=] (TavelikAudioProcessor& processor, ui::Look& look) {
            loadLanesPreset (processor);

            // The play line shows where the transport would be.
            processor.buildRunning.store (playPosition >= 0.0);
            processor.buildPosition.store (playPosition);

            LanesPicture picture (processor, lane, tool, shapes);
            picture.setLookAndFeel (&look);
            picture.setSize (width, height);
            // The editor gets the pattern, the bars and the drop gap from outside, so they are
            // read after the preset is loaded and passed on before the snapshot.
            const auto s = processor.snapshotParameters();
            picture.editor.setBuildLength (s.pattern, s.bars, s.dropGap);
            auto image = picture.createComponentSnapshot (picture.getLocalBounds(), true, 1.0f);
            picture.setLookAndFeel (nullptr);
            processor.buildRunning.store (false);
            return image;
        };
    }

    /** The lane editor at its heaviest: 32 bars, the LFO Rate lane synced under the MOD band
        with its own LFO, 96 points, chops in every row and the hits. */
    juce::Image heaviestLanes (TavelikAudioProcessor& processor, ui::Look& look)
    {
        // Starts from the Init entry, so that what the picture shows comes from the helper below.
        // The tests' header supplies that helper, so the picture and the tests use the same load.
        processor.loadPreset (0);
        lane_testing::setUpHeaviestLanes (processor);

        LanesPicture picture (processor, lanes::lfoRate, CurveEditor::pointsTool, false);
        picture.setLookAndFeel (&look);
        picture.setSize (1280, 388);
        const auto s = processor.snapshotParameters();
        picture.editor.setBuildLength (s.pattern, s.bars, s.dropGap);
        auto image = picture.createComponentSnapshot (picture.getLocalBounds(), true, 1.0f);
        picture.setLookAndFeel (nullptr);
        return image;
    }

    // Makes the render function for the LFO page, with the reverb lane selected and its LFO on.
    // The curve is given a value in the ramp variant and is 0 otherwise.
    std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> lfoPage (bool ramp, int width, int height)
    {
        return [=] (TavelikAudioProcessor& processor, ui::Look& look) {
            processor.loadPreset (0);
            processor.selectedLane = lanes::reverb;
            // A copy that is changed and stored back, as in setLaneLfoOn, so the fields not named
            // here keep the values of the Init entry.
            auto lfo = processor.laneLfo (lanes::reverb);
            lfo.on = true;
            lfo.ramp = ramp;
            lfo.curve = ramp ? 0.45f : 0.0f;
            processor.setLaneLfo (lanes::reverb, lfo);
            processor.setParameterById ("lfoDepth", 0.7f);
            processor.buildRunning.store (true);
            processor.buildPosition.store (13.0);

            LfoPage page (processor);
            // Picks one tile in each group directly, in place of a click, so that the selected
            // look appears in the picture.
            page.laneTiles.picked = 2;
            page.modTiles.picked = 17;
            auto image = snapshotOf (page, look, width, height);
            processor.buildRunning.store (false);
            return image;
        };
    }

    std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> modPage (float depth, int width, int height)
    {
        return [=] (TavelikAudioProcessor& processor, ui::Look& look) {
            processor.loadPreset (0);
            const float shapes[] { 0.0f, 3.0f, 6.0f };

            // The cards count from 1 in their parameter names and from 0 in the array. Each shows
            // another case: card 1 is on and synced, card 2 is off, card 3 is on and runs free.
            // For n = 2 this sets mod2On to 0, mod2Shape to 3 and mod2Sync to 1.
            for (int n = 1; n <= 3; ++n)
            {
                const auto card = "mod" + juce::String (n);
                processor.setParameterById (card + "On", n != 2 ? 1.0f : 0.0f);
                processor.setParameterById (card + "Depth", depth);
                processor.setParameterById (card + "Shape", shapes[n - 1]);
                processor.setParameterById (card + "Sync", n != 3 ? 1.0f : 0.0f);
            }

            ModPage page (processor);
            return snapshotOf (page, look, width, height);
        };
    }

    /** The FX page at the default window's page size, with the meters at 5 dB (COMP) and
        0.5 dB (LIMIT). */
    juce::Image fxPage (TavelikAudioProcessor& processor, ui::Look& look)
    {
        // The Colour box opens on the processor's theme: the one of the picture.
        const int savedTheme = processor.themeIndex.exchange (ui::currentThemeIndex());
        FxSetupPage page (processor);
        // The box has taken its theme while the page was constructed, so the processor can have
        // its own back at once.
        processor.themeIndex = savedTheme;
        // Written into the page after construction, as no audio and no timer delivers meter values
        // here.
        page.compMeterDb = 5.0f;
        page.limitMeterDb = 0.5f;
        return snapshotOf (page, look, 1248, 716);
    }

    /** The FX page's DYNAMICS panel three times, both meters at 0.5, 5 and 9 dB: green, the
        accent (red on LIMIT from 3 dB) and red (COMP from 8 dB). */
    juce::Image fxMeters (TavelikAudioProcessor& processor, ui::Look& look)
    {
        FxSetupPage page (processor);
        page.setLookAndFeel (&look);
        // The panel rectangles read below come from the layout, so the size has to be set before
        // them.
        page.setSize (1248, 716);
        const auto panel = page.panels[FxSetupPage::dynamicsPanel];
        // The three levels fall on different sides of the colour limits. At 5 dB the meters part
        // ways: COMP is below its 8 dB and shows the accent, LIMIT is past its 3 dB and shows red.
        const float levels[] = { 0.5f, 5.0f, 9.0f };

        // The extra width of 112 px is 96 on the left, where the dB labels stand, and 16 on the
        // right. Each panel has 16 px above it, and one more gap of 16 closes the picture.
        juce::Image image (juce::Image::ARGB, panel.getWidth() + 112, 3 * (panel.getHeight() + 16) + 16, true);
        juce::Graphics g (image);
        g.fillAll (ui::currentTheme().bg);

        for (int i = 0; i < 3; ++i)
        {
            page.compMeterDb = page.limitMeterDb = levels[i];
            const auto y = 16 + i * (panel.getHeight() + 16);
            // Takes just the panel's part of the page, so one page serves all three rows and only
            // the meter values change between them.
            g.drawImageAt (page.createComponentSnapshot (panel, true, 1.0f), 96, y);
            g.setColour (ui::currentTheme().dimText);
            g.setFont (ui::bodyFont (14.0f, juce::Font::bold));
            g.drawText (juce::String (levels[i], 1) + " dB", 16, y, 72, 24, juce::Justification::centredLeft);
        }

        page.setLookAndFeel (nullptr);
        return image;
    }

    /** The SETUP page at the default window's page size. */
    juce::Image setupPage (TavelikAudioProcessor& processor, ui::Look& look)
    {
        SetupPage page (processor);
        return snapshotOf (page, look, 1248, 716);
    }

    /** The SIDECHAIN page at the window's default size (or another), set up by the caller
        on a page of its own. */
    juce::Image sidechainPicture (TavelikAudioProcessor& processor, ui::Look& look, int width, int height,
                                  const std::function<void (SidechainPage&)>& setUp)
    {
        SidechainPage page (processor);

        // Saved rows without touching the user's folder: the list only shows their names.
        const auto folder = juce::File ("/Music/Quenzel/Sidechain");
        // Replaces the list after the page is constructed and before setUp runs, because
        // sidechainPoints takes the path of the first entry.
        page.list.savedFiles = { folder.getChildFile ("My pump.xml"), folder.getChildFile ("Half-time wobble.xml") };
        setUp (page);
        // Brings the page up to date with whatever setUp changed in the processor, since no timer
        // does it here. It has to come before the snapshot.
        page.refreshSidechainPage();
        auto image = snapshotOf (page, look, width, height);

        processor.buildRunning.store (false);
        return image;
    }

    // Runs the button's click handler within the call. A triggerClick would post a message, and no
    // loop is running to deliver it. JUCE notifies on a change of state, so a button that is
    // already on does nothing.
    void clickButton (juce::Button& button)
    {
        button.setToggleState (true, juce::sendNotification);
    }

    /** One band: a classic row applied and highlighted, its curve in the editor. */
    juce::Image sidechainSingle (TavelikAudioProcessor& processor, ui::Look& look)
    {
        return sidechainPicture (processor, look, 1248, 716, [&processor] (SidechainPage&) {
            processor.applySidechainPreset (1);
            // Set after the preset so that the single band holds even if the preset brings a
            // setting of its own.
            processor.setParameterById ("scMulti", 0.0f);
        });
    }

    /** Multiband on MID with the DRAW tool: a multiband classic applied, then its MID band drawn over. */
    juce::Image sidechainMultiband (TavelikAudioProcessor& processor, ui::Look& look)
    {
        return sidechainPicture (processor, look, 1248, 716, [&processor] (SidechainPage& page) {
            const auto& presets = sidechainPresets();
            int multiband = 0;

            // Finds the first multiband preset. The search ends at the last index if there is
            // none, and an empty list gives 0, so the loop does not read past the end.
            while (multiband + 1 < (int) presets.size() && ! presets[(size_t) multiband].multiband)
                ++multiband;

            processor.applySidechainPreset (multiband);
            processor.currentSidechainPreset = multiband; // keep the row lit through the drawing below
            // The page has to learn about the multiband preset before the clicks below choose the
            // MID tab and the DRAW tool.
            page.refreshSidechainPage();
            clickButton (page.bandTabs[1]);
            clickButton (page.toolButtons[1]);
            page.list.scroll = 40.0f;
        });
    }

    /** A POINTS line with bends on one band, a saved row highlighted, a 1/32 grid. */
    juce::Image sidechainPoints (TavelikAudioProcessor& processor, ui::Look& look)
    {
        return sidechainPicture (processor, look, 1248, 716, [&processor] (SidechainPage& page) {
            processor.setParameterById ("scMulti", 0.0f);
            std::vector<CurvePoint> line { { 0.0f, 0.0f, 0.6f }, { 0.25f, 1.0f, 0.0f }, { 0.5f, 0.1f, -0.5f }, { 0.75f, 0.9f, 0.3f }, { 1.0f, 0.2f, 0.0f } };
            // The points are rendered to the shaper's fixed number of steps before they are
            // stored, so the band receives values rather than points.
            shaperEdit::storeBand (processor, 0, renderPoints (line, ShaperLayout::steps));
            // The row is highlighted by comparing paths, so this has to be the full path name of
            // an entry in the list.
            page.list.lastLoadedFile = page.list.savedFiles[0].getFullPathName();
            // Notified synchronously so that the grid has changed before the snapshot. An
            // asynchronous notification would wait for a message loop.
            page.gridBox.box.setSelectedId (4, juce::sendNotificationSync);
            page.list.scroll = 200.0f;
        });
    }

    /** The SHAPES picker open over a multiband HIGH band, in the largest window. */
    juce::Image sidechainPicker (TavelikAudioProcessor& processor, ui::Look& look)
    {
        return sidechainPicture (processor, look, 1888, 1216, [&processor] (SidechainPage& page) {
            processor.applySidechainPreset (0);
            processor.setParameterById ("scMulti", 1.0f);
            page.refreshSidechainPage();
            // The HIGH band is chosen before the picker opens, so the picker opens over that band.
            // As above, the refresh comes before both clicks.
            clickButton (page.bandTabs[2]);
            clickButton (page.shapesButton);
            processor.buildRunning.store (true);
            // This picture sets the host's beat and not the build position that the others use.
            processor.hostBeat.store (2.3);
        });
    }

    /** The big editor's view as its window shows it, over 8 bars of hits (automatic gates,
        own gates and long notes) and a four-bar melody, at a zoom of 1 or more; zoomed, it is
        scrolled to the middle of the build. */
    std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> bigEditor (int zoomSteps)
    {
        return [=] (TavelikAudioProcessor& processor, ui::Look& look) {
            processor.setParameterById ("pattern", 1.0f);
            processor.setParameterById ("length", 3.0f);
            processor.setParameterById ("dropGap", 0.0f);

            // The fourth field of a hit is its gate in beats, where 0 leaves the length to the
            // pattern. The three loops fill beats 0 to 16, 16 to 24 and 24 to 32 in rising order.
            std::vector<HitEvent> hits;

            for (int i = 0; i < 32; ++i) // bars 1 to 4: eighths, the gate left to the pattern
                hits.push_back ({ 0.5 * i, 0.0, 1.0f, 0.0, 0.0f, false });

            for (int i = 0; i < 32; ++i) // bars 5 and 6: sixteenths with gates of their own
                hits.push_back ({ 16.0 + 0.25 * i, 0.0, 1.0f, i % 4 == 0 ? 0.2 : 0.1, 0.0f, false });

            for (const auto beat : { 24.0, 25.0, 26.5, 28.0, 30.0, 31.5 }) // bars 7 and 8: long notes
                hits.push_back ({ beat, 0.0, 1.0f, beat < 30.0 ? 0.9 : 1.4, 0.0f, false });

            processor.setCustomHits (hits);

            // A four-bar riff that climbs by bar and falls back at the end.
            tvx::NotePattern melody;
            melody.bars = 4;

            // Six notes a bar, 0.75 beats apart. The last starts at 3.75 and is shortened to 0.25,
            // so it ends with the bar. The pitch for bar 2 and i = 4 is 2 * 2 + 1 * 5 - 1 * 3 = 6
            // semitones, and the last bar starts from -7 instead.
            for (int bar = 0; bar < 4; ++bar)
                for (int i = 0; i < 6; ++i)
                    melody.notes.push_back ({ bar * 4.0 + i * 0.75, i == 5 ? 0.25 : 0.5, (bar == 3 ? -7 : bar * 2) + (i % 3) * 5 - (i / 3) * 3 });

            processor.applyNotePattern (melody);
            processor.setParameterById ("seqMode", 1.0f);
            processor.setParameterById ("seqOn", 1.0f);
            processor.buildRunning.store (true);
            processor.buildPosition.store (18.6);

            // Declared outside the inner scope so that the view is gone before the transport is
            // put back, while the picture survives.
            juce::Image image;
            {
                ChopBigView view (processor);
                view.setLookAndFeel (&look);
                view.setSize (1440, 840);

                // Runs the zoom button's own handler, so the picture zooms in the same steps as a
                // user would. Zero steps leave the view as it opens.
                for (int i = 0; i < zoomSteps; ++i)
                    view.zoomInButton.onClick();

                // Halves the part of the roll that does not fit into the viewport, which centres
                // the view. The zoom has to come first because it changes the width of the roll.
                // Where both widths are equal the result is 0.
                view.viewport.setViewPosition ((view.roll.getWidth() - view.viewport.getWidth()) / 2, 0);
                view.refreshChopBigView();
                image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
                view.setLookAndFeel (nullptr);
            }

            processor.buildRunning.store (false);
            processor.buildPosition.store (0.0);
            return image;
        };
    }

    /** The window on the PATTERN page in Steps (8 bars of the pattern's own hits) or in Melody
        (32 bars, an 8-bar melody, the grid on its last page), while the build plays. */
    std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> patternWindow (bool melody)
    {
        return [=] (TavelikAudioProcessor& processor, ui::Look&) {
            // The two variants differ in pattern, length and sequencer mode. The length codes 5
            // and 3 stand for 32 and 8 bars, and seqMode is 1 for Melody and 0 for Steps.
            processor.setParameterById ("pattern", melody ? 22.0f : 1.0f);
            processor.setParameterById ("length", melody ? 5.0f : 3.0f);
            processor.setParameterById ("seqMode", melody ? 1.0f : 0.0f);
            processor.setParameterById ("seqOn", 1.0f);
            processor.setParameterById ("gateMix", 0.6f);
            processor.setParameterById ("swing", 0.25f);

            if (melody)
            {
                tvx::NotePattern riff;
                riff.bars = 8;

                // 64 notes half a beat apart fill the 32 beats of 8 bars. Each run climbs eight
                // notes in steps of two semitones, and every 16 notes the base drops by three: i =
                // 20 gives 4 * 2 - 1 * 3 = 5.
                for (int i = 0; i < 64; ++i)
                    riff.notes.push_back ({ i * 0.5, 0.375, (i % 8) * 2 - (i / 16) * 3 });

                processor.applyNotePattern (riff);
            }
            else
            {
                processor.selectMelodySteps (3);
            }

            processor.themeIndex = ui::currentThemeIndex();
            processor.buildRunning.store (true);
            // Beat 101 lies on the grid's fourth page, which starts at beat 96, so the play line
            // is visible on the page clicked below. In Steps, beat 13 lies within the 8 bars.
            processor.buildPosition.store (melody ? 101.0 : 13.0);

            juce::Image image;
            {
                TavelikAudioProcessorEditor editor (processor);
                editor.setSize (TavelikAudioProcessorEditor::defaultWidth, TavelikAudioProcessorEditor::defaultHeight);
                editor.setPage (window::patternPage);

                if (melody)
                    clickButton (editor.patternPage.barPageButtons[3]);

                // As in editorWindow, one tick by hand replaces the timer. It comes after the
                // click so that the chosen page is refreshed too.
                editor.timerCallback();
                image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            }

            processor.buildRunning.store (false);
            processor.buildPosition.store (0.0);
            return image;
        };
    }

    /** The sample strip four times, on a processor of its own: the hint over an empty slot,
        a looped, reversed sample with moved trim and fades, a file drag over it, and a slot
        whose file has gone. */
    juce::Image sampleStrips (TavelikAudioProcessor&, ui::Look& look)
    {
        // Kept apart from the shared processor because this picture replaces sample data, slot
        // selection and locks. The four cells use it one after the other and build on each other,
        // so their order matters.
        TavelikAudioProcessor processor;
        constexpr int w = 330, h = 190, gap = 16;
        juce::Image image (juce::Image::ARGB, 2 * w + 3 * gap, 2 * h + 3 * gap, true);
        juce::Graphics g (image);
        g.fillAll (ui::currentTheme().bg);

        // Makes a new strip for each cell. The strip is prepared before refreshSlots so that the
        // refresh picks up what prepare changed in the processor.
        const auto draw = [&] (int cell, const std::function<void (SampleSlots&)>& prepare) {
            SampleSlots strip (processor);
            strip.setLookAndFeel (&look);
            strip.setSize (w, h);
            prepare (strip);
            strip.refreshSlots();
            // Cells count along the rows. Cell 3 is column 1 and row 1, at x = 16 + 346 = 362 and
            // y = 16 + 206 = 222.
            g.drawImageAt (strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f), gap + (cell % 2) * (w + gap), gap + (cell / 2) * (h + gap));
            strip.setLookAndFeel (nullptr);
        };

        draw (0, [&] (SampleSlots&) {
            // No data and no source make an empty slot. Cell 3 passes no data either but names a
            // file, and that is what separates a lost sample from an empty slot.
            processor.publishSampleData (0, nullptr, {});
            processor.layerCount = 1;
        });

        draw (1, [&] (SampleSlots&) {
            processor.loadBuiltinSample (0, 0);
            processor.loadBuiltinSample (1, 60);
            processor.loadBuiltinSample (2, 90);
            processor.selectedSlot = 1;
            processor.presetLocks[SampleSlots::soundsLock] = true;

            // The first entry names std::pair and thereby fixes the element type for the plain
            // braces after it. The values go to slot 1, the one selected above, so the strip shows
            // them.
            for (const auto& [field, value] : { std::pair { "Start", 0.12f }, { "Length", 0.7f }, { "Rev", 1.0f }, { "Loop", 1.0f }, { "Att", 0.12f }, { "Rel", 0.3f }, { "Pitch", -5.0f }, { "Level", 0.65f } })
                processor.setParameterById (slotParamId (1, field), value);
        });

        // Changes just the hover flag, so the drag appears over the sample that cell 1 has loaded.
        draw (2, [&] (SampleSlots& strip) { strip.dragHover = true; });

        draw (3, [&] (SampleSlots&) {
            processor.publishSampleData (1, nullptr, "file:/Users/me/Samples/kick.wav");
            processor.selectedSlot = 1;
        });

        return image;
    }

    /** The effect's BUILD page with the track gate on: the rate-lane pattern, whose hits the
        lane editor's hits row shows. */
    std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> gatedWindow (int width, int height)
    {
        return [=] (TavelikAudioProcessor& processor, ui::Look&) {
            // The pattern is set before editorWindow builds the editor. The rest of the picture is
            // the same as the stopped BUILD page.
            processor.setParameterById ("pattern", (float) hitTables::lfoPattern);
            return editorWindow (processor, window::buildPage, width, height, false);
        };
    }

    struct Picture
    {
        // Becomes the first part of the file name, so two pictures of the same name would
        // overwrite each other.
        juce::String name;
        std::function<juce::Image (TavelikAudioProcessor&, ui::Look&)> render;
        std::vector<int> themes {}; // the theme indexes it is rendered in; empty: all
    };

    /** The pictures of this edition, made once. */
    const std::vector<Picture>& pictures()
    {
        // Built on the first call and kept. The functions in it read the current theme when they
        // render, so one table serves all themes.
        static const std::vector<Picture> table = [] {
            // The window's pages in two themes at the default size, and in one at the largest.
            const std::vector<int> twoThemes { 0, 5 }, oneTheme { 0 };
            // Lower case is the default window size, upper case the largest.
            constexpr int w = TavelikAudioProcessorEditor::defaultWidth, h = TavelikAudioProcessorEditor::defaultHeight;
            constexpr int W = TavelikAudioProcessorEditor::maximumWidth, H = TavelikAudioProcessorEditor::maximumHeight;
            std::vector<Picture> all {
                { "look", lookGallery },
                { "preset-bar", presetBars },
                { "energy", energyAnimation },
                { "drag-out", dragOutTile },
                { "hitgrid", hitGridPicture },
                { "rate-lane", rateLanes },
                { "seq-roll", seqRolls },
                { "lanes-points", lanes (lanes::hp, CurveEditor::pointsTool, false, 1280, 388, 13.3) },
                { "lanes-draw", lanes (lanes::build, CurveEditor::drawTool, false, 1280, 388, -1.0) },
                { "lanes-step", lanes (lanes::hitRate, CurveEditor::stepTool, false, 1280, 388, -1.0) },
                { "lanes-lfo", lanes (lanes::reverb, CurveEditor::lfoTool, false, 1280, 388, 22.0) },
                { "lanes-shapes", lanes (lanes::lp, CurveEditor::pointsTool, true, 1280, 388, -1.0) },
                { "lanes-wide", lanes (lanes::pan, CurveEditor::pointsTool, false, 1920, 560, 5.0) },
            };

            // One picture for each lane, so a new lane gets its own without an entry here. The
            // number is padded to two digits so that the files sort in lane order.
            for (int lane = 0; lane < TavelikAudioProcessor::numLanes; ++lane)
                all.push_back ({ "lane-" + juce::String (lane).paddedLeft ('0', 2), lanes (lane, CurveEditor::pointsTool, false, 1280, 388, 9.0) });

            const std::vector<Picture> others {
                { "lanes-heaviest", heaviestLanes },
                { "lfo-page", lfoPage (false, 1248, 210) },
                { "lfo-page-ramp", lfoPage (true, 1248, 210) },
                { "lfo-page-large", lfoPage (true, 1856, 300) },
                { "mod-page-minus", modPage (-1.0f, 1248, 560) },
                { "mod-page-zero", modPage (0.0f, 1248, 560) },
                { "mod-page-plus", modPage (1.0f, 1248, 560) },
                { "window-build", windowPicture (window::buildPage, w, h), twoThemes },
                { "window-build-playing", windowPicture (window::buildPage, w, h, true), oneTheme },
                { "window-lfo", windowPicture (window::lfoPage, w, h), twoThemes },
                { "window-mod", windowPicture (window::modPage, w, h), twoThemes },
                { "window-fx", windowPicture (window::fxPage, w, h), twoThemes },
                { "window-sidechain", windowPicture (window::sidechainPage, w, h), twoThemes },
                { "window-setup", windowPicture (window::setupPage, w, h), twoThemes },
                { "window-build-large", windowPicture (window::buildPage, W, H), oneTheme },
                { "window-lfo-large", windowPicture (window::lfoPage, W, H), oneTheme },
                { "window-mod-large", windowPicture (window::modPage, W, H), oneTheme },
                { "window-fx-large", windowPicture (window::fxPage, W, H), oneTheme },
                { "window-sidechain-large", windowPicture (window::sidechainPage, W, H), oneTheme },
                { "window-setup-large", windowPicture (window::setupPage, W, H), oneTheme },
                { "fx", fxPage },
                { "fx-meters", fxMeters },
                { "setup", setupPage },
                { "sidechain", sidechainSingle },
                { "sidechain-multiband", sidechainMultiband },
                { "sidechain-points", sidechainPoints },
                { "sidechain-picker", sidechainPicker },
                { "big-editor", bigEditor (0) },
                { "big-editor-zoom4", bigEditor (2) },
                { "sample-slots", sampleStrips, twoThemes },
            };
            // Appended after the lane pictures. The order of the table is the order of rendering
            // within a theme.
            all.insert (all.end(), others.begin(), others.end());

            // The effect never shows its PATTERN page, and its window-build has the track gate off.
            if constexpr (edition::isEffect)
            {
                // Outside a template both branches of an if constexpr are compiled, so whatever
                // they name has to exist in both editions. The condition decides which pictures go
                // into the table.
                all.push_back ({ "window-build-gate", gatedWindow (w, h), twoThemes });
                all.push_back ({ "window-build-gate-large", gatedWindow (W, H), oneTheme });
            }
            else
            {
                all.push_back ({ "window-pattern", windowPicture (window::patternPage, w, h), twoThemes });
                all.push_back ({ "window-pattern-steps", patternWindow (false), twoThemes });
                all.push_back ({ "window-pattern-melody", patternWindow (true), twoThemes });
                all.push_back ({ "window-pattern-large", windowPicture (window::patternPage, W, H), oneTheme });
            }

            return all;
        }();
        return table;
    }

    // Writes one picture and reports whether it worked. The old file goes first because a JUCE
    // FileOutputStream opens an existing file at its end, so the new picture would land behind the
    // old bytes. If the file cannot be opened, nothing is encoded.
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quenzel_snapshot <folder>\n");
        return 2;
    }

    // Has to exist before the first component and outlive the last one. The block further down
    // destroys the processor and the look before this object goes.
    juce::ScopedJuceInitialiser_GUI framework;
    // A relative path counts from the working directory, an absolute one is taken as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    // A folder that already exists counts as success, so a second run replaces its pictures.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot make the folder %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    int failures = 0;
    {
        // The processor is shared by the pictures and declared before the look, so the look is
        // destroyed first.
        auto processor = std::make_unique<TavelikAudioProcessor>();
        ui::Look look;

        // Every picture starts from the new processor's state, whatever the one before left.
        const auto pristine = processor->stateXml (false);

        for (int theme = 0; theme < ui::numThemes; ++theme)
        {
            // The theme has to be set first, as applyThemeColours then carries its colours into
            // the look. Pictures read both: the look through their components, and the theme
            // through currentTheme.
            ui::setTheme (theme);
            look.applyThemeColours();

            for (const auto& picture : pictures())
            {
                // An empty list passes for each theme. A list of 0 and 5 lets the picture through
                // in those two rounds of the outer loop and skips it in the others.
                if (! picture.themes.empty() && std::find (picture.themes.begin(), picture.themes.end(), theme) == picture.themes.end())
                    continue;

                // The theme's name keeps the files of one picture apart, so theme names have to
                // differ by more than upper and lower case.
                const auto file = folder.getChildFile (picture.name + "-" + ui::currentTheme().name.toLowerCase() + ".png");
                processor->restoreStateXml (*pristine, true);

                if (! writePng (picture.render (*processor, look), file))
                {
                    std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                    // A failed picture is counted and the run goes on, so one bad file does not
                    // cost the remaining ones. The exit code reports it at the end.
                    ++failures;
                }
            }
        }
    }

    return failures == 0 ? 0 : 1;
}
