/*
 * Shows the hit-rate lane over the build and edits it by points, free strokes or one value per
 * beat. The geometry is rebuilt from the component's size at each event and turns pixels into
 * table indexes, beat cells and values. A press outside the corner button begins a lane edit, then
 * either goes to the point editor, whose hooks read and write the processor's points, or writes
 * values straight into the processor's table. Flags set at the press decide what the drag and
 * release do. Painting evaluates the line from a copy of the lane tables.
 */
#include "editor/pages/RateLane.h"

#include "editor/Look.h"
#include "engine/HitLists.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float laneLeft = 8.0f;
    constexpr float laneTop = 22.0f;
    constexpr float tickTop = 10.0f;
    constexpr float compactLaneHeight = 90.0f; // below it, every second rate line is labelled
    constexpr int lastIndex = RateLaneGeometry::tableSize - 1;
    constexpr float steps = (float) (RateLaneGeometry::levels - 1);

    // 0.5 is 4.5 ninths; std::round takes it away from zero to 5, which gives 0.556.
    float onNinths (float v) noexcept
    {
        return std::round (v * steps) / steps;
    }

    juce::Colour laneColour()
    {
        return ui::laneColour (lanes::hitRate);
    }
}

//==============================================================================
RateLaneGeometry::RateLaneGeometry (int w, int h) noexcept
    : width (w), height (h), laneWidth ((float) std::max (0, w - 16)), laneHeight ((float) std::max (0, h - 28))
{
}

juce::Rectangle<float> RateLaneGeometry::laneArea() const noexcept
{
    // A 400 x 128 component gives a lane of 384 x 100 with its corner at (8, 22), which leaves 8
    // px on the right and 6 px below. Too small a component gets a size of zero, not a negative
    // one, and hasLane then turns false.
    return { laneLeft, laneTop, laneWidth, laneHeight };
}

float RateLaneGeometry::laneBottom() const noexcept
{
    return laneTop + laneHeight;
}

juce::Rectangle<float> RateLaneGeometry::cornerButton() const noexcept
{
    return { (float) width - 24.0f, 2.0f, 20.0f, 16.0f };
}

bool RateLaneGeometry::insideCornerButton (juce::Point<float> p) const noexcept
{
    return cornerButton().contains (p);
}

juce::Rectangle<float> RateLaneGeometry::titleLine() const noexcept
{
    return { laneLeft, 3.0f, (float) std::max (0, width - 42), (float) juce::jlimit (0, 12, height - 6) };
}

float RateLaneGeometry::levelY (int level) const noexcept
{
    return laneBottom() - laneHeight * (float) level / steps;
}

float RateLaneGeometry::fractionAt (float x) const noexcept
{
    // Divides by the lane width, so drawLaneIntoTable checks hasLane first.
    return (x - laneLeft) / laneWidth;
}

float RateLaneGeometry::valueAt (float y, bool synced) const noexcept
{
    // Heights outside the lane hold at 0 or 1, so a stroke may leave it. In a 100 px lane, 30 px
    // above the bottom is 0.3; while synced, its 2.7 ninths round to 3, or 0.333.
    const auto v = juce::jlimit (0.0f, 1.0f, (laneBottom() - y) / laneHeight);
    return synced ? onNinths (v) : v;
}

int RateLaneGeometry::tableIndexAt (float x) const noexcept
{
    // std::round takes halves away from zero.
    return juce::jlimit (0, lastIndex, (int) std::round (fractionAt (x) * (float) lastIndex));
}

int RateLaneGeometry::cellAt (float fraction, int cells) noexcept
{
    // With 16 cells a fraction of 0.30 gives 4.8 and so cell 4. A fraction of exactly 1 would give
    // cell 16, which the limit brings back to 15.
    const auto c = std::floor (fraction * (float) cells);
    return (int) juce::jlimit (0.0f, (float) (cells - 1), c);
}

std::pair<int, int> RateLaneGeometry::cellSpan (int cell, int cells) noexcept
{
    // Integer division rounds down: if lastIndex were 1000, 16 cells would start with 0..62 and
    // 62..125. The last cell ends exactly on lastIndex, so no table entry is left out.
    return { cell * lastIndex / cells, (cell + 1) * lastIndex / cells };
}

std::vector<juce::String> rateLaneLabels (bool synced, double tempo, bool everyLine)
{
    const auto divisions = divisionNames();
    std::vector<juce::String> labels;

    for (int i = 0; i < RateLaneGeometry::levels; ++i)
    {
        // Unlabelled lines still take an empty entry, because paint looks the labels up by level.
        if (! everyLine && i % 2 != 0)
        {
            labels.emplace_back();
            continue;
        }

        const auto value = (float) i / steps;

        if (synced)
        {
            labels.push_back (divisions[i]);
        }
        else
        {
            // The step is taken in beats: 120 BPM is 2 beats per second, so a step of 0.25 beat
            // reads 8.0/s. The tempo counts as at least 1 BPM in this factor.
            const auto beatsPerSecond = std::max (tempo, 1.0) / 60.0;
            labels.push_back (juce::String (beatsPerSecond / hitRateStep (value, false, tempo), 1) + "/s");
        }
    }

    return labels;
}

//==============================================================================
RateLane::RateLane (TavelikAudioProcessor& p)
    : processor (p), paintTables (std::make_unique<LaneTables>())
{
    pointEditor.getPoints = [this] { return processor.lanePoints (lanes::hitRate); };
    pointEditor.setPoints = [this] (const std::vector<CurvePoint>& line) {
        processor.setLanePoints (lanes::hitRate, line);
        repaint();
    };
    // Sync is asked for at each placed value, so switching it takes effect with the next edit.
    pointEditor.quantiseValue = [this] (float y) { return isSynced() ? onNinths (y) : y; };

    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

RateLane::~RateLane() = default;

juce::StringArray RateLane::toolNames()
{
    return { "POINTS", "DRAW", "STEP" };
}

void RateLane::setTool (int newTool)
{
    tool = newTool == drawTool || newTool == stepTool ? newTool : pointsTool;
    repaint();
}

juce::String RateLane::title() const
{
    if (! processor.laneCustom[lanes::hitRate].load())
        return "HIT RATE: From -> To with the master line - click to add points";

    return tool == pointsTool ? "HIT RATE  -  click: point, drag: move, right click: delete, handle: bend"
                              : "HIT RATE LANE (drawn)";
}

std::vector<juce::String> RateLane::levelLabels() const
{
    return rateLaneLabels (isSynced(), processor.currentBpm.load(), geometry().laneHeight >= compactLaneHeight);
}

RateLaneGeometry RateLane::geometry() const noexcept
{
    return { getWidth(), getHeight() };
}

bool RateLane::isSynced() const noexcept
{
    return processor.rawParams.hitSync != nullptr && processor.rawParams.hitSync->load() > 0.5f;
}

int RateLane::buildBeats() const noexcept
{
    // Four beats to the bar, so 4 bars make 16 snap steps for the points tool and 16 cells for
    // STEP.
    return processor.snapshotParameters().bars * 4;
}

//==============================================================================
void RateLane::mouseDown (const juce::MouseEvent& e)
{
    pointDrag = false;
    const auto geo = geometry();
    pressIgnored = ! geo.hasLane();
    pressInCorner = ! pressIgnored && geo.insideCornerButton (e.position);

    if (pressInCorner || pressIgnored)
        return;

    // The first edit turns the implicit From -> To line into a drawn one.
    processor.beginLaneEdit (lanes::hitRate);

    if (tool == pointsTool)
    {
        // The lane edit has begun before this, because the point editor takes its snapshot of the
        // line in mouseDown. It returns false for a press too far outside the lane, and drags then
        // change nothing.
        pointEditor.gridDivisions = buildBeats();
        pointDrag = pointEditor.mouseDown (e, geo.laneArea());
        repaint();
        return;
    }

    // Without this the stroke would run on from the end of the previous one; now both ends share
    // an index and the press writes a single value.
    lastPoint = e.position;
    drawLaneIntoTable (e.position);
}

void RateLane::mouseDrag (const juce::MouseEvent& e)
{
    if (pressIgnored || pressInCorner)
        return;

    if (pointDrag)
        pointEditor.mouseDrag (e, geometry().laneArea());
    else if (tool != pointsTool)
        drawLaneIntoTable (e.position);
}

void RateLane::mouseUp (const juce::MouseEvent& e)
{
    const auto geo = geometry();

    if (pressInCorner)
    {
        pressInCorner = false;

        if (geo.insideCornerButton (e.position) && onOpenBig != nullptr)
            onOpenBig();

        return;
    }

    if (pointDrag)
        pointEditor.mouseUp (e, geo.laneArea());

    pointDrag = false;
    repaint();
}

void RateLane::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto geo = geometry();

    if (! geo.hasLane())
        return;

    // The point editor goes first, so that a double click on an inner point deletes it instead of
    // opening the big editor. The corner button is left out below because its releases have
    // already made that call.
    if (tool == pointsTool && pointEditor.mouseDoubleClick (e, geo.laneArea()))
        return;

    if (! geo.insideCornerButton (e.position) && onOpenBig != nullptr)
        onOpenBig();
}

void RateLane::drawLaneIntoTable (juce::Point<float> p)
{
    const auto geo = geometry();

    if (! geo.hasLane())
        return;

    const bool synced = isSynced();
    const auto f = geo.fractionAt (p.x);

    if (tool == stepTool)
    {
        const auto cells = buildBeats();
        const auto [first, last] = RateLaneGeometry::cellSpan (RateLaneGeometry::cellAt (f, cells), cells);
        const auto value = geo.valueAt (p.y, synced);

        // Includes the boundary index shared with the next cell, so of two neighbours the one
        // written last sets it.
        for (int i = first; i <= last; ++i)
            processor.setLaneValue (lanes::hitRate, i, value);
    }
    else
    {
        // The stroke fills every index between the previous mouse position and this one, so
        // a fast move leaves no gap; the value runs straight between the two heights.
        const auto i0 = geo.tableIndexAt (lastPoint.x);
        const auto i1 = geo.tableIndexAt (p.x);

        // Kept apart because the division below would be by zero.
        if (i0 == i1)
        {
            processor.setLaneValue (lanes::hitRate, i1, geo.valueAt (p.y, synced));
        }
        else
        {
            for (int i = std::min (i0, i1); i <= std::max (i0, i1); ++i)
            {
                // Works in both directions: from index 100 to 90, index 95 gives -5 / -10 = 0.5.
                // The height is interpolated before it is quantised, so a synced stroke climbs in
                // ninths.
                const auto t = (float) (i - i0) / (float) (i1 - i0);
                processor.setLaneValue (lanes::hitRate, i, geo.valueAt (lastPoint.y + (p.y - lastPoint.y) * t, synced));
            }
        }
    }

    lastPoint = p;
    repaint();
}

//==============================================================================
void RateLane::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto geo = geometry();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (theme.bg.withAlpha ((juce::uint8) 153));
    g.fillRoundedRectangle (bounds, 6.0f);

    if (! geo.hasLane())
        return;

    const auto settings = processor.snapshotParameters();
    const auto area = geo.laneArea();
    const auto lw = geo.laneWidth;
    const auto lh = geo.laneHeight;
    const auto total = (double) settings.bars * 4.0;
    const bool ratePatternInUse = settings.pattern == hitTables::lfoPattern;
    const bool drawn = processor.laneCustom[lanes::hitRate].load();
    const auto colour = laneColour();

    // Rate lines with their labels
    const auto labels = levelLabels();
    g.setFont (ui::bodyFont (9.0f, juce::Font::bold));

    for (int i = 0; i < RateLaneGeometry::levels; ++i)
    {
        const auto y = geo.levelY (i);
        g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
        g.fillRect (laneLeft, std::floor (y), lw, 1.0f);

        if (labels[(size_t) i].isNotEmpty())
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x99));
            g.drawText (labels[(size_t) i], juce::Rectangle<float> ((float) getWidth() - 58.0f, y - 6.0f, 48.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }
    }

    g.setColour (theme.outline);

    for (int j = 0; j <= settings.bars; ++j)
        g.fillRect (std::floor (laneLeft + (float) j * lw / (float) settings.bars), laneTop, 1.0f, lh);

    if (ratePatternInUse)
    {
        g.setColour (theme.accent.withAlpha ((juce::uint8) 204));

        for (const auto& hit : processor.currentHits())
            g.fillRect (laneLeft + (float) (hit.beat / total) * lw, tickTop, 1.5f, 10.0f);
    }

    paintLine (g, geo, settings, drawn);

    if (tool == pointsTool && drawn && ratePatternInUse)
    {
        pointEditor.gridDivisions = settings.bars * 4;
        pointEditor.paint (g, area, colour);
    }

    g.setColour (colour);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawText (title(), geo.titleLine(), juce::Justification::centredLeft, true);

    // Corner button: the expand glyph, two arrows pointing away from the middle
    const auto corner = geo.cornerButton();
    const auto bx = corner.getX();
    g.setColour (theme.panel);
    g.fillRoundedRectangle (corner, 3.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (corner, 3.0f, 1.0f);

    // Only x follows the button; the heights are fixed for a button from y 2 to 18, so they must
    // change with cornerButton. The tips at (5, 5.5) and (15, 14.5) mirror each other about its
    // middle.
    juce::Path glyph;
    glyph.startNewSubPath (bx + 5.0f, 8.5f);
    glyph.lineTo (bx + 5.0f, 5.5f);
    glyph.lineTo (bx + 8.0f, 5.5f);
    glyph.startNewSubPath (bx + 5.0f, 5.5f);
    glyph.lineTo (bx + 8.5f, 9.0f);
    glyph.startNewSubPath (bx + 15.0f, 11.5f);
    glyph.lineTo (bx + 15.0f, 14.5f);
    glyph.lineTo (bx + 12.0f, 14.5f);
    glyph.startNewSubPath (bx + 15.0f, 14.5f);
    glyph.lineTo (bx + 11.5f, 11.0f);
    g.strokePath (glyph, juce::PathStrokeType (1.4f));

    // Drawn last, so the veil dims the line; the title and corner button lie above the lane area
    // and stay clear.
    if (! ratePatternInUse)
    {
        g.setColour (theme.bg.withAlpha ((juce::uint8) 140));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 204));
        g.setFont (ui::bodyFont (12.0f, juce::Font::bold));
        g.drawText ("not in use - press USE RATE PATTERN (left)", area, juce::Justification::centred, true);
    }
}

void RateLane::paintLine (juce::Graphics& g, const RateLaneGeometry& geo, const EngineSettings& settings, bool drawn)
{
    // The line is what the engine plays: its own evaluation of lane 13, with the master line
    // and both lane LFOs, from one copy of the settings and the lanes.
    processor.copyLaneTables (*paintTables);
    const auto bpm = processor.currentBpm.load();
    const auto total = (double) settings.bars * 4.0;
    const auto lw = geo.laneWidth;
    const auto lh = geo.laneHeight;
    const auto bottom = geo.laneBottom();
    const int columns = (int) lw;

    juce::Path line;
    line.preallocateSpace (3 * (columns + 2));

    for (int j = 0; j <= columns; ++j)
    {
        // One sample per pixel column, both edges included: in a 384 px lane column 96 is fraction
        // 0.25 and column 384 is 1.
        const auto x = (double) j / std::max ((double) lw, 1.0);
        // The build value at this place feeds the lane's own value, so both must come from the
        // same settings and tables.
        const auto build = buildValueAt (settings, *paintTables, x, bpm);
        const auto value = settings.laneValue (*paintTables, lanes::hitRate, x, build, bpm);
        const juce::Point<float> p { laneLeft + (float) j, bottom - value * lh };

        if (j == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }

    if (processor.buildRunning.load())
    {
        // Wraps the position into the build. fmod keeps the sign: with 16 beats, 18 becomes 2,
        // while -1 stays -1 and needs the addition below to become 15.
        auto pos = std::fmod (processor.buildPosition.load(), total);

        if (pos < 0.0)
            pos += total;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 217));
        g.fillRect (std::floor (laneLeft + (float) (pos / total) * lw), tickTop, 1.0f, bottom - tickTop);
    }

    const auto colour = laneColour();
    // The wide faint stroke goes first, as a glow under the thin line.
    g.setColour (colour.withAlpha ((juce::uint8) 0x40));
    g.strokePath (line, juce::PathStrokeType (6.0f));
    g.setColour (drawn ? colour : colour.withAlpha ((juce::uint8) 0x99));
    g.strokePath (line, juce::PathStrokeType (2.0f));
}
