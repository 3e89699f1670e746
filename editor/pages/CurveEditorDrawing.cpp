// The lane editor's drawing. Everything is drawn from the processor's state as it is at the
// paint; only the points and the hits are kept between paints.

#include "editor/Look.h"
#include "editor/pages/CurveEditor.h"
#include "editor/pages/LaneBar.h"
#include "editor/pages/PointLineEditor.h"
#include "engine/ChopPatterns.h"
#include "engine/HitLists.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"

#include <cmath>

using namespace laneEditing;

struct CurveEditor::PaintState
{
    LaneView v;
    int lane = 0;
    juce::Colour colour;
    const ui::Theme& theme;
    EngineSettings settings;
    std::unique_ptr<LaneTables> tables;
    double bpm = 126.0;
    double drop = 0.0;
    bool active = true;
    bool implicit = false; // LFO Rate, Chop and Hit Rate follow the build until they are drawn
    std::shared_ptr<tvx::ChopPattern> chops;
};

namespace
{
    const juce::Colour chopPanelColour { 0xffe879f9 };
    constexpr int maxPointsWithHandles = PointLineEditor::maxPointsShown;

    /** The lane's line as the editor shows it, at x 0..1. */
    float lineValueAt (const EngineSettings& s, const LaneTables& t, int lane, bool implicit, double x)
    {
        if (! implicit)
            return laneValueAt (t.values[lane], x);

        const auto b0 = laneValueAt (t.values[lanes::build], x);

        if (lane == lanes::lfoRate)
            return s.lfoFrom + b0 * (s.lfoTo - s.lfoFrom);

        if (lane == lanes::hitRate)
            return s.hitFrom + (t.masterOn ? b0 : (float) x) * (s.hitTo - s.hitFrom);

        return b0;
    }

    juce::Path functionPath (juce::Rectangle<float> curve, const std::function<float (double)>& f)
    {
        juce::Path path;
        const int n = std::max (64, (int) curve.getWidth());

        for (int i = 0; i <= n; ++i)
        {
            const auto x = (double) i / n;
            const juce::Point<float> p { curve.getX() + (float) x * curve.getWidth(),
                                         curve.getBottom() - juce::jlimit (0.0f, 1.0f, f (x)) * curve.getHeight() };

            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }

        return path;
    }
}

void CurveEditor::paint (juce::Graphics& g)
{
    PaintState s { view(), selectedLane(), {}, ui::currentTheme(), processor.snapshotParameters(), std::make_unique<LaneTables>() };
    processor.copyLaneTables (*s.tables);
    s.colour = ui::laneColour (s.lane);
    s.bpm = processor.currentBpm.load();
    s.drop = lengthBeats - dropGapBeats;
    s.active = s.lane == lanes::build || processor.isLaneOn (s.lane);
    s.implicit = isImplicitLine (s.lane);
    s.chops = chopPattern();

    g.setColour (s.theme.panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    paintGrid (g, s);
    paintLine (g, s);
    paintChopRows (g, s);
    paintHitsRow (g, s);
    paintPlayLine (g, s);

    if (shapesPanelOpen)
        paintShapesPanel (g, s);

    paintTitle (g, s);
}

void CurveEditor::paintGrid (juce::Graphics& g, const PaintState& s) const
{
    const auto& v = s.v;
    const auto curve = v.curveBounds();
    const auto hitsBottom = v.hitsRowBounds().getBottom();
    const auto pxPerBeat = lengthBeats > 0.0 ? curve.getWidth() / (float) lengthBeats : 0.0f;
    const bool barsOnly = pxPerBeat < 7.0f;
    const int labelStep = pxPerBeat * 4.0f > 22.0f ? 1 : 4;

    for (int j = 0; j <= (int) lengthBeats; ++j)
    {
        const bool bar = j % 4 == 0;

        if (barsOnly && ! bar)
            continue;

        const auto x = (float) (int) v.beatToX (j);
        g.setColour (bar ? s.theme.outline.brighter (0.3f) : s.theme.outline);
        g.drawVerticalLine ((int) x, curve.getY(), hitsBottom);

        if (j >= (int) lengthBeats)
            continue;

        if (bar && (j / 4) % labelStep == 0)
        {
            g.setColour (s.theme.dimText);
            g.setFont (ui::bodyFont (10.5f, juce::Font::bold));
            g.drawText (juce::String (j / 4 + 1), juce::Rectangle<float> (x + 3.0f, curve.getY() + 2.0f, 30.0f, 14.0f), juce::Justification::left);
        }
        else if (! bar && pxPerBeat >= 18.0f)
        {
            g.setColour (s.theme.dimText.withAlpha (0.55f));
            g.setFont (ui::bodyFont (9.0f));
            g.drawText (juce::String (j % 4 + 1), juce::Rectangle<float> (x + 2.0f, curve.getY() + 3.0f, 20.0f, 12.0f), juce::Justification::left);
        }
    }

    g.setColour (s.theme.outline);

    for (int k = 1; k <= 3; ++k)
        g.drawHorizontalLine ((int) (curve.getY() + (float) k * curve.getHeight() / 4.0f), curve.getX(), curve.getRight());

    // Grid lines only where no beat or bar line stands already.
    const auto grid = v.gridBeats();

    if (grid > 0.001 && grid * pxPerBeat >= 4.0 && grid < lengthBeats - 0.000001)
    {
        g.setColour (s.theme.outline.withAlpha (0.55f));

        for (int n = 1; n * grid < lengthBeats - 0.000001; ++n)
        {
            const auto b = n * grid;
            const bool onBeat = std::abs (b - std::round (b)) < 0.000001;

            if (! onBeat || (barsOnly && std::fmod (b, 4.0) >= 0.000001))
                g.drawVerticalLine ((int) v.beatToX (b), curve.getY(), curve.getBottom());
        }
    }

    if (hoveredStep >= 0)
    {
        const auto left = v.beatToX (hoveredStep / 4.0);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (juce::Rectangle<float> (left, curve.getY(), v.beatToX (hoveredStep / 4.0 + 0.25) - left, hitsBottom - curve.getY()));
    }

    if (dropGapBeats > 0.0)
    {
        const auto dropX = v.beatToX (s.drop);
        g.setColour (juce::Colours::red.withAlpha (0.12f));
        g.fillRect (juce::Rectangle<float> (dropX, curve.getY(), curve.getRight() - dropX, hitsBottom - curve.getY()));
    }
}

void CurveEditor::paintLine (juce::Graphics& g, const PaintState& s)
{
    const auto curve = s.v.curveBounds();

    if (curve.isEmpty())
        return;

    const auto path = functionPath (curve, [&s] (double x) { return lineValueAt (s.settings, *s.tables, s.lane, s.implicit, x); });

    if (! s.active || s.implicit)
    {
        juce::Path dashed;
        const float dashes[] { 6.0f, 5.0f };
        juce::PathStrokeType (2.0f).createDashedStroke (dashed, path, dashes, 2);
        g.setColour (s.colour.withAlpha (0.45f));
        g.fillPath (dashed);

        if (! s.active)
        {
            const auto neutralY = curve.getBottom() - laneNeutralValue (s.lane) * curve.getHeight();
            g.setColour (s.theme.dimText.withAlpha (0.9f));
            g.drawLine (curve.getX(), neutralY, curve.getRight(), neutralY, 2.0f);
            g.setFont (ui::condensedFont (16.0f));
            g.drawText ("OFF  -  draw or press ON to use this lane", curve.reduced (10.0f), juce::Justification::centredTop);
        }
    }
    else
    {
        // With the lane's own LFO on, the drawn line steps back behind what the LFO makes of it.
        const bool lfoOn = s.settings.laneLfos[(size_t) s.lane].on;
        const auto fillAlpha = lfoOn ? 0.1f : 0.22f;

        auto area = path;
        area.lineTo (curve.getRight(), curve.getBottom());
        area.lineTo (curve.getX(), curve.getBottom());
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (s.colour.withAlpha (fillAlpha), 0.0f, curve.getY(), s.colour.withAlpha (0.0f), 0.0f,
                                                 curve.getBottom(), false));
        g.fillPath (area);

        const juce::PathStrokeType glow (7.0f, juce::PathStrokeType::curved);
        g.setColour (s.colour.withAlpha (lfoOn ? 0.12f : 0.25f));
        g.strokePath (path, glow);
        g.setColour (s.colour.withAlpha (lfoOn ? 0.5f : 1.0f));
        g.strokePath (path, juce::PathStrokeType (lfoOn ? 1.5f : 2.5f, juce::PathStrokeType::curved));
    }

    if (tool == pointsTool && ! s.implicit && ! shapesPanelOpen)
    {
        if (dragState != movePoints && dragState != bendDrag)
            points = processor.lanePoints (s.lane);

        const int n = (int) points.size();

        if (n >= 2 && n <= maxPointsWithHandles)
        {
            for (int i = 0; i + 1 < n; ++i)
            {
                if (! PointLineEditor::hasBendHandle (curve, points, i))
                    continue;

                const auto circle = juce::Rectangle<float> (7.0f, 7.0f).withCentre (PointLineEditor::bendHandlePosition (curve, points, i));
                g.setColour (s.theme.panel);
                g.fillEllipse (circle);
                g.setColour (s.colour.withAlpha (i == bendSegment ? 1.0f : 0.7f));
                g.drawEllipse (circle, 1.2f);
            }
        }

        const auto radius = n <= maxPointsWithHandles ? 4.5f : 2.5f;

        for (int i = 0; i < n; ++i)
        {
            const bool selected = std::find (selection.begin(), selection.end(), i) != selection.end();
            const auto circle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius)
                                    .withCentre (s.v.pointToScreen (points[(size_t) i].x, points[(size_t) i].y));
            g.setColour (selected ? juce::Colours::white : s.theme.bg);
            g.fillEllipse (circle);
            g.setColour (selected ? juce::Colours::white : s.colour);
            g.drawEllipse (circle, 1.6f);
        }
    }

    if (dragState == bandSelect)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (rubberBand);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRect (rubberBand, 1.0f);
    }
}

void CurveEditor::paintChopRows (juce::Graphics& g, const PaintState& s) const
{
    const auto& v = s.v;
    const auto rows = v.chopRowsBounds();
    const int stepCount = v.stepCount();
    const auto stepWidth = v.stepPixels();

    const juce::Rectangle<float> frame { rows.getX() - 81.0f, rows.getY() - 3.0f, rows.getWidth() + 84.0f, rows.getHeight() + 6.0f };
    g.setColour (chopPanelColour.withAlpha (0.07f));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (chopPanelColour.withAlpha (0.35f));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    const auto shortNames = chopStepShortNames();
    bool anyRun = false;

    for (int n = 0; n < chopRowIds::numRows; ++n)
    {
        const auto row = v.chopRowBounds (n);
        g.setColour (s.theme.bg.withAlpha (0.6f));
        g.fillRoundedRectangle (row, 2.0f);

        if (stepWidth >= 3.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.025f));

            for (int beat = 0; beat < (int) lengthBeats; beat += 2)
                g.fillRect (juce::Rectangle<float> (v.beatToX (beat), row.getY(), stepWidth * 4.0f, row.getHeight()));
        }

        const int action = processor.chopPaintActions[(size_t) n];
        const auto* raw = processor.rawParams.chopRow[(size_t) n];
        const bool rowOn = raw != nullptr && raw->load() > 0.5f;
        const auto c = rowOn ? ui::chopActionColour (juce::jlimit (0, chopActions::numActions - 1, action)) : s.theme.dimText;

        g.setColour (c.withAlpha (0.18f));
        g.fillRoundedRectangle (juce::Rectangle<float> (row.getX() - 74.0f, row.getY(), 70.0f, row.getHeight()), 3.0f);

        const juce::Rectangle<float> dot { row.getX() - 71.0f, row.getCentreY() - 3.5f, 7.0f, 7.0f };
        g.setColour (c);
        g.drawEllipse (dot, 1.0f);

        if (rowOn)
            g.fillEllipse (dot.reduced (1.5f));

        // REPEAT, PITCH and DECAY cycle their paint action on a click; the arrow says so.
        const bool cycles = n == chopRowIds::repeat || n == chopRowIds::pitch || n == chopRowIds::decay;
        const auto font = ui::bodyFont (9.0f, juce::Font::bold);
        const auto arrowWidth = cycles ? ui::arrowGlyphWidth (9.0f) + 3.0f : 0.0f;
        const auto label = chopRowLabel (n, action);
        auto textArea = juce::Rectangle<float> (row.getX() - 59.0f, row.getY(), 51.0f - arrowWidth, row.getHeight());
        g.setFont (font);
        g.drawFittedText (label, textArea.toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);

        if (cycles)
        {
            const auto textWidth = std::min (font.getStringWidthFloat (label), textArea.getWidth());
            ui::drawArrowGlyph (g, ui::ArrowGlyph::right, { textArea.getX() + textWidth + 3.0f, row.getY(), arrowWidth, row.getHeight() }, 9.0f,
                                juce::Justification::centredLeft);
        }

        if (s.chops == nullptr || s.chops->steps.empty())
            continue;

        for (int step = 0; step < stepCount;)
        {
            const auto run = chopRunAt (s.chops->steps, stepCount, n, step);

            if (! run.isRun())
            {
                ++step;
                continue;
            }

            step = run.lastStep + 1;

            if (run.firstStep * 0.25 >= s.drop)
                continue;

            anyRun = true;
            const auto colour = ui::chopActionColour (std::min (run.action, chopActions::numActions - 1));
            const auto cells = (float) (run.lastStep - run.firstStep + 1);
            const juce::Rectangle<float> box { row.getX() + (float) run.firstStep * stepWidth, row.getY() + 1.0f,
                                               std::max (1.5f, cells * stepWidth - 1.0f), row.getHeight() - 2.0f };

            g.setColour (colour.withAlpha (rowOn ? 0.9f : 0.22f));
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (juce::Colours::black.withAlpha (rowOn ? 0.45f : 0.2f));
            g.fillRect (box.withLeft (box.getRight() - std::min (0.3f * box.getWidth(), 3.0f)));

            if (box.getWidth() > 20.0f)
            {
                g.setColour (rowOn ? juce::Colours::black : colour);
                g.setFont (ui::bodyFont (8.5f, juce::Font::bold));
                g.drawFittedText (shortNames[run.action], box.toNearestInt(), juce::Justification::centred, 1, 0.7f);
            }
        }
    }

    if (! anyRun && s.settings.tapeStop <= 0.0)
    {
        const auto row1 = v.chopRowBounds (1);
        g.setColour (s.theme.dimText.withAlpha (0.75f));
        g.setFont (ui::bodyFont (9.5f));
        g.drawText ("GLITCH  -  left drag: add  -  right click: delete  -  right drag: erase  -  drag a right edge: length  -  dot: row on / off  -  right click: presets",
                    juce::Rectangle<float> (row1.getX() + 8.0f, row1.getY() - 2.0f, row1.getWidth() - 16.0f, row1.getHeight() + 4.0f),
                    juce::Justification::centredLeft);
    }
}

void CurveEditor::paintHitsRow (juce::Graphics& g, const PaintState& s) const
{
    const auto& v = s.v;
    const auto row = v.hitsRowBounds();
    const bool midiOnly = isMidiOnly();

    g.setColour (s.theme.bg.withAlpha (0.6f));
    g.fillRoundedRectangle (row, 3.0f);

    if (midiOnly)
    {
        g.setColour (s.theme.dimText);
        g.setFont (ui::bodyFont (9.5f, juce::Font::bold));
        g.drawText ("MIDI ONLY  -  your MIDI notes play the one-shots (C3 = their own pitch), the pattern is off", row.reduced (8.0f, 0.0f),
                    juce::Justification::centredLeft);
    }
    else
    {
        const auto pxPerBeat = lengthBeats > 0.0 ? row.getWidth() / (float) lengthBeats : 0.0f;
        const auto barWidth = std::max (1.5f, std::min (pxPerBeat * 0.2f, 3.0f));

        for (const auto& hit : hits)
        {
            if (hit.beat >= s.drop - 0.000000001)
                continue;

            const auto x = v.beatToX (hit.beat);
            const auto height = (hit.velocity * 0.55f + 0.45f) * (row.getHeight() - 4.0f);

            if (hit.gate > 0.000001)
            {
                const auto gate = juce::Rectangle<float>::leftTopRightBottom (x, row.getY() + 3.0f, v.beatToX (std::min (hit.beat + hit.gate, lengthBeats)),
                                                                              row.getBottom() - 2.0f);
                g.setColour (s.theme.accent.withAlpha (0.35f));
                g.fillRoundedRectangle (gate, 2.0f);
                g.setColour (s.theme.accent);
                g.drawRoundedRectangle (gate, 2.0f, 1.0f);
                g.fillRect (gate.withLeft (gate.getRight() - 3.0f));
            }

            g.setColour (s.theme.accent.withAlpha (0.9f));
            g.fillRect (juce::Rectangle<float> (x, row.getBottom() - 2.0f - height, barWidth, height));
        }
    }

    g.setColour (s.theme.accent.withAlpha (0.18f));
    g.fillRoundedRectangle (juce::Rectangle<float> (row.getX() - 74.0f, row.getY(), 70.0f, row.getHeight()), 3.0f);
    g.setColour (s.theme.accent);
    g.setFont (ui::bodyFont (9.0f, juce::Font::bold));
    g.drawFittedText (midiOnly ? juce::String ("MIDI NOTES") : "HITS " + gridBox.getText(),
                      juce::Rectangle<float> (row.getX() - 70.0f, row.getY(), 62.0f, row.getHeight()).toNearestInt(), juce::Justification::centredLeft, 1,
                      0.7f);

    if (! midiOnly && processor.hasCustomHits())
    {
        const auto curve = v.curveBounds();
        g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
        g.drawText ("PATTERN EDITED", juce::Rectangle<float> (curve.getRight() - 120.0f, curve.getBottom() - 16.0f, 116.0f, 14.0f),
                    juce::Justification::centredRight);
    }
}

void CurveEditor::paintPlayLine (juce::Graphics& g, const PaintState& s) const
{
    if (! processor.buildRunning.load() || lengthBeats <= 0.0)
        return;

    const auto& v = s.v;
    const auto curve = v.curveBounds();
    auto position = std::fmod (processor.buildPosition.load(), lengthBeats);

    if (position < 0.0)
        position += lengthBeats;

    const auto x = v.beatToX (position);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (juce::Rectangle<float> ((float) (int) x, curve.getY(), 1.0f, v.hitsRowBounds().getBottom() - curve.getY()));

    const auto fraction = position / lengthBeats;
    const auto build = buildValueAt (s.settings, *s.tables, fraction, s.bpm);

    for (const int lane : laneBarOrder())
    {
        if (lane == lanes::hitRate ? s.settings.pattern != hitTables::lfoPattern : (hasLaneOnSwitch (lane) && ! s.tables->on[lane]))
            continue;

        const auto value = lane == lanes::build ? build : s.settings.laneValue (*s.tables, lane, fraction, build, s.bpm);
        const juce::Point<float> dot { x, curve.getBottom() - juce::jlimit (0.0f, 1.0f, value) * curve.getHeight() };

        if (lane == s.lane)
        {
            g.setColour (s.colour.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (dot));
            g.setColour (juce::Colours::white);
            g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (dot));
        }
        else
        {
            g.setColour (ui::laneColour (lane).withAlpha (0.9f));
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (dot));
        }
    }
}

void CurveEditor::paintShapesPanel (juce::Graphics& g, const PaintState& s) const
{
    const auto panel = s.v.shapesPanelBounds();
    g.setColour (s.theme.bg.withAlpha (0.94f));
    g.fillRoundedRectangle (panel, 6.0f);
    g.setColour (s.colour.withAlpha (0.6f));
    g.drawRoundedRectangle (panel, 6.0f, 1.0f);

    const auto& ids = curveShapeIds();
    const auto names = curveShapeNames();
    const int current = processor.laneShapeId[(size_t) s.lane];

    for (int i = 0; i < (int) ids.size(); ++i)
    {
        const int id = ids[(size_t) i];
        const auto tile = s.v.shapeTileCell (i, (int) ids.size()).reduced (3.0f);

        g.setColour (id == current ? s.colour.withAlpha (0.25f) : s.theme.panel);
        g.fillRoundedRectangle (tile, 4.0f);
        g.setColour (id == current ? s.colour : s.theme.outline);
        g.drawRoundedRectangle (tile, 4.0f, 1.0f);

        const juce::Rectangle<float> inner { tile.getX() + 6.0f, tile.getY() + 4.0f, tile.getWidth() - 12.0f, tile.getHeight() - 22.0f };
        juce::Path thumbnail;

        for (int k = 0; k <= 48; ++k)
        {
            const auto t = (float) k / 48.0f;
            const juce::Point<float> p { inner.getX() + t * inner.getWidth(), inner.getBottom() - shapeValue (id, t, s.settings.bars) * inner.getHeight() };

            if (k == 0)
                thumbnail.startNewSubPath (p);
            else
                thumbnail.lineTo (p);
        }

        g.setColour (s.colour);
        g.strokePath (thumbnail, juce::PathStrokeType (1.4f));

        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.setFont (ui::bodyFont (9.0f, juce::Font::bold));
        g.drawFittedText (names[id], juce::Rectangle<float> (tile.getX() + 2.0f, tile.getBottom() - 14.0f, tile.getWidth() - 4.0f, 14.0f).toNearestInt(),
                          juce::Justification::centred, 1, 0.6f);
    }
}

void CurveEditor::paintTitle (juce::Graphics& g, const PaintState& s) const
{
    const auto w = (float) getWidth();
    const auto rowHeight = std::min (20.0f, std::max (0.0f, (float) getHeight() - 8.0f));
    const auto usable = std::max (0.0f, w - 28.0f);
    const auto avail = usable - std::min (usable, 612.0f);

    auto title = laneDisplayNames()[s.lane];

    if (s.lane != lanes::build)
        title << " LANE";
    else
        title << (s.tables->masterOn ? " LINE - ON (scales every lane)" : " LINE - OFF (each lane plays its own line)");

    const auto titleFont = ui::condensedFont (13.0f);
    g.setColour (s.colour);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> (14.0f, 4.0f, avail, rowHeight), juce::Justification::centredLeft);

    juce::String hint;

    if (hoveredStep >= 0)
        hint << "bar " << hoveredStep / 16 + 1 << "  -  beat " << (hoveredStep / 4) % 4 + 1 << "  -  step " << hoveredStep % 16 + 1 << " / 16";
    else if (s.implicit)
        hint = "From -> To with the master line - draw to make your own";
    else if (s.lane == lanes::lfoRate)
        hint = s.v.synced ? "draw the rate: it snaps to divisions" : "draw the rate (free Hz, up to 2 kHz)";
    else if (s.lane == lanes::hitRate)
        hint = "how fast the rate pattern hits";
    else if (s.lane == lanes::bomber)
        hint = "rides the BOMBER knob over the build";
    else if (tool != pointsTool)
        hint = "B: back to points";
    else
        hint = "click: point  -  drag: move  -  right / double click: delete  -  handle: bend  -  B: draw";

    const auto titleWidth = std::round (titleFont.getStringWidthFloat (title));
    g.setColour (s.theme.dimText);
    g.setFont (ui::bodyFont (10.5f));
    g.drawText (hint, juce::Rectangle<float> (titleWidth + 28.0f, 4.0f, std::max (0.0f, avail - titleWidth - 14.0f), rowHeight),
                juce::Justification::centredLeft);
}
