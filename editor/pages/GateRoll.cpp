/*
 * Shows a build's hits as bars on a beat grid and lets the mouse add, move, stretch and erase
 * them. The processor owns the hits: a gesture reads the current list, changes a copy, hands the
 * whole list back and then calls edited() to tell the listener and repaint. A press picks the
 * gesture and keeps the hits as they then stand, and drags are computed from that copy until the
 * release. The geometry object turns pixels into beats and back, and the free functions in
 * gateRoll do the hit test and the edits without touching the component.
 */
#include "editor/pages/GateRoll.h"

#include "editor/Look.h"
#include "engine/CustomHits.h"
#include "engine/LaneTables.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double beatsPerBar = 4.0;
    // Slack for beats computed as a multiple of the grid: with a third of a beat as the step, a
    // product can land a hair beside the whole beat and must still count as being on it.
    constexpr double lineEpsilon = 1.0e-6;
    constexpr double sameBeat = 1.0e-6;
    // A hit without a gate of its own is given 55 % of its length, but at least 0.03 beats: a
    // length of 1.0 gives 0.55, and 0.04 gives 0.03 instead of 0.022.
    constexpr double automaticShare = 0.55;
    constexpr double shortestAutomaticGate = 0.03;
    constexpr float minimumHitPixels = 4.0f;
    constexpr float minimumBarPixels = 3.0f;
    constexpr float barCorner = 3.0f;
    // The grab zone of a bar's right end, in pixels: a bar ending at x = 150 is stretched from 144
    // to 154. It is tested before the body, so a bar six pixels wide or less is all edge.
    constexpr float edgeInside = 6.0f, edgeOutside = 4.0f;
    constexpr float barNumberWidth = 30.0f, barNumberOffset = 3.0f;

    juce::Colour white (int alpha)
    {
        return juce::Colours::white.withAlpha ((juce::uint8) alpha);
    }

    // The hits are the hit-rate lane's: the big editor's title and its note bars share its colour.
    juce::Colour noteColour()
    {
        return ui::laneColour (lanes::hitRate);
    }

    /** A rounded rectangle (corner 3) drawn as its two rounded ends and a plain middle: a
        path costs an edge table row for every pixel row it covers, a rectangle none, and a
        roll may draw a thousand bars in one paint. */
    void fillBar (juce::Graphics& g, juce::Rectangle<float> bar)
    {
        // Each end takes 6 pixels, or half of a lower bar. A height of 40 gives ends of 6 and a
        // middle of 28; a height of 8 gives two ends of 4 with corner 2 and no middle.
        const auto endHeight = std::min (2.0f * barCorner, bar.getHeight() * 0.5f);
        const auto corner = std::min ({ barCorner, bar.getWidth() * 0.5f, endHeight * 0.5f });
        juce::Path ends;
        ends.addRoundedRectangle (bar.getX(), bar.getY(), bar.getWidth(), endHeight, corner, corner, true, true, false, false);
        ends.addRoundedRectangle (bar.getX(), bar.getBottom() - endHeight, bar.getWidth(), endHeight, corner, corner, false, false, true, true);
        g.fillPath (ends);
        g.fillRect (bar.reduced (0.0f, endHeight));
    }

    bool nearMultipleOf (double beat, double step) noexcept
    {
        return std::abs (beat - std::round (beat / step) * step) < lineEpsilon;
    }

    // Rounds to the nearest line, unlike beatAt, which takes the line to the left. With a grid of
    // 0.25, beat 1.37 is 5.48 steps and becomes 1.25.
    double onNearestLine (double beat, bool free, double grid) noexcept
    {
        return free ? beat : std::round (beat / grid) * grid;
    }

    void sortByBeat (std::vector<HitEvent>& hits)
    {
        // Stable, so hits on the same beat keep their order and a newly appended one stays behind
        // those already there.
        std::stable_sort (hits.begin(), hits.end(), [] (const HitEvent& a, const HitEvent& b) { return a.beat < b.beat; });
    }

    // Ctrl (Cmd on a Mac) places hits off the grid.
    bool offGrid (const juce::MouseEvent& e) noexcept
    {
        return e.mods.isCommandDown();
    }
}

//==============================================================================
GateRollGeometry::GateRollGeometry (int w, int h, double totalBeats, double snapGrid) noexcept
    : width ((float) std::max (w, 0))
    , total (totalBeats)
    , grid (snapGrid)
    , laneHeight ((float) std::max (h - 26, 0))
    , noteHeight (std::max (laneHeight - 12.0f, 0.0f))
{
}

float GateRollGeometry::xOfBeat (double beat) const noexcept
{
    return (float) (beat / total * (double) width);
}

// Snaps down to the start of the cell under the pointer. With 16 beats on 800 pixels and a grid of
// 0.25, x = 130 is beat 2.6 and gives 2.5. When free, it returns 2.6 itself.
double GateRollGeometry::beatAt (float x, bool free) const noexcept
{
    if (! usable())
        return 0.0;

    const auto beat = juce::jlimit (0.0, total, total * (double) x / (double) width);

    if (free)
        return beat;

    // The upper limit is the start of the last whole cell, so the right border gives 15.75 of 16
    // beats and not 16. The inner max keeps the limits in order when the grid is longer than the
    // total. The epsilon stops a beat just under a line from falling one cell back.
    return juce::jlimit (0.0, std::max (total - grid, 0.0), std::floor (beat / grid + lineEpsilon) * grid);
}

//==============================================================================
namespace gateRoll
{
    double visibleGate (const HitEvent& hit) noexcept
    {
        return hit.gate > customHits::explicitGate ? hit.gate : std::max (automaticShare * hit.length, shortestAutomaticGate);
    }

    HitUnder hitAt (const std::vector<HitEvent>& hits, const GateRollGeometry& geo, float x)
    {
        if (! geo.usable())
            return {};

        // Searched from the last hit back, so where bars overlap the later one wins. That matches
        // the paint, which cuts a bar off where the next hit starts.
        for (auto i = (int) hits.size() - 1; i >= 0; --i)
        {
            const auto& hit = hits[(size_t) i];
            const auto x0 = geo.xOfBeat (hit.beat);
            // The end stays inside the build, but the target is at least 4 pixels wide so that
            // very short hits can still be caught.
            const auto x1 = std::max (geo.xOfBeat (std::min (hit.beat + visibleGate (hit), geo.total)), x0 + minimumHitPixels);

            if (x >= x1 - edgeInside && x <= x1 + edgeOutside)
                return { i, true };

            if (x >= x0 && x < x1)
                return { i, false };
        }

        return {};
    }

    // The gate an automatic hit gets when it is first grabbed: the automatic share, cut at the
    // next hit's start. A length of 1.0 with the next hit 0.5 beats later gives 0.5, not 0.55. The
    // hits must be in beat order and index must be valid.
    double fixedGate (const std::vector<HitEvent>& hits, size_t index) noexcept
    {
        const auto& hit = hits[index];
        auto gate = std::max (automaticShare * hit.length, shortestAutomaticGate);

        if (index + 1 < hits.size())
            gate = std::min (gate, hits[index + 1].beat - hit.beat);

        return gate;
    }

    // Works on its own copy of the list and sets the gate from the hit's start to the snapped end.
    // A hit at 1.0 pulled to 2.1 on a grid of 0.25 ends at 2.0, a gate of 1.0. An end before the
    // start gives shortestGate, and one past the build is cut at the total.
    std::vector<HitEvent> stretched (std::vector<HitEvent> hits, size_t index, double endBeat, bool free, const GateRollGeometry& geo)
    {
        if (index >= hits.size())
            return hits;

        const auto end = onNearestLine (endBeat, free, geo.grid);
        auto& hit = hits[index];
        const auto length = end - hit.beat;
        hit.gate = length < shortestGate ? shortestGate : std::min (geo.total - hit.beat, length);
        return hits;
    }

    std::vector<HitEvent> moved (std::vector<HitEvent> hits, size_t index, double startBeat, bool free, const GateRollGeometry& geo)
    {
        if (index >= hits.size())
            return hits;

        const auto start = onNearestLine (startBeat, free, geo.grid);
        auto& hit = hits[index];
        // Leaves room for at least shortestGate before the end of the build.
        hit.beat = start < 0.0 ? 0.0 : std::min (geo.total - shortestGate, start);
        // A hit pushed against the end loses gate: with 16 beats, a gate of 1.0 moved to 15.5
        // becomes 0.5.
        hit.gate = std::min (geo.total - hit.beat, hit.gate);
        // After this, index may name another hit, so a caller must not use it on the returned
        // list.
        sortByBeat (hits);
        return hits;
    }
}

//==============================================================================
GateRoll::GateRoll (TavelikAudioProcessor& p)
    : processor (p)
{
}

void GateRoll::setGrid (double beats)
{
    // The grid is a divisor when snapping and the step of the loop that draws the lines, so NaN
    // and infinity are replaced by a quarter beat and finite values are held at finestGrid or
    // above.
    grid = std::isfinite (beats) ? std::max (beats, customHits::finestGrid) : 0.25;
}

GateRollGeometry GateRoll::geometry() const
{
    // One look at the bar count per event or paint: it cannot change within one call on the
    // message thread, and a paint of many hits would otherwise take a snapshot for each.
    return { getWidth(), getHeight(), totalBeats(), grid };
}

double GateRoll::totalBeats() const
{
    return processor.snapshotParameters().bars * beatsPerBar;
}

float GateRoll::xOfBeat (double beat) const
{
    return geometry().xOfBeat (beat);
}

double GateRoll::beatAt (float x, bool free) const
{
    return geometry().beatAt (x, free);
}

gateRoll::HitUnder GateRoll::hitAt (float x) const
{
    return gateRoll::hitAt (processor.currentHits(), geometry(), x);
}

void GateRoll::eraseAt (float x)
{
    eraseAt (x, geometry());
}

void GateRoll::eraseAt (float x, const GateRollGeometry& geo)
{
    auto hits = processor.currentHits();
    const auto under = gateRoll::hitAt (hits, geo, x);

    if (under.index < 0)
        return;

    hits.erase (hits.begin() + under.index);
    // Must come before edited(), so that a listener asking the processor sees the list without the
    // hit.
    processor.setCustomHits (std::move (hits));
    edited();
}

void GateRoll::edited()
{
    if (onChange != nullptr)
        onChange();

    repaint();
}

//==============================================================================
void GateRoll::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so that a press which returns early leaves no old gesture for the next drag
    // to go on with.
    gesture = noGesture;
    dragIndex = -1;
    const auto geo = geometry();
    const auto x = e.position.x;

    if (e.mods.isRightButtonDown() || e.mods.isAltDown())
    {
        gesture = eraseHits;
        eraseAt (x, geo);
        return;
    }

    if (! geo.usable())
        return;

    auto hits = processor.currentHits();
    auto under = gateRoll::hitAt (hits, geo, x);
    const bool adding = under.index < 0;

    if (adding)
    {
        const auto beat = geo.beatAt (x, offGrid (e));
        HitEvent hit;
        hit.beat = beat;
        // A new hit starts one grid step long, and the same press goes on as a stretch.
        hit.gate = grid;
        hits.push_back (hit);
        sortByBeat (hits);
        processor.setCustomHits (std::move (hits));

        // The processor keeps one hit per beat and drops what lies outside the build: the
        // gesture goes on with the hit it kept there, or ends when it kept none.
        hits = processor.currentHits();

        for (auto i = (int) hits.size() - 1; i >= 0 && under.index < 0; --i)
            if (std::abs (hits[(size_t) i].beat - beat) <= sameBeat)
                under.index = i;

        if (under.index < 0)
            return;
    }

    // A drag needs a real gate to start from, so an automatic one is fixed at its current size.
    // The list is then read back, since the processor may have changed it, and the index is
    // checked again.
    if (hits[(size_t) under.index].gate <= customHits::explicitGate)
    {
        hits[(size_t) under.index].gate = gateRoll::fixedGate (hits, (size_t) under.index);
        processor.setCustomHits (std::move (hits));
        hits = processor.currentHits();

        if (under.index >= (int) hits.size())
            return;
    }

    dragIndex = under.index;
    // Where along the bar it was grabbed, so that it doesn't jump to the pointer. A hit at 2.0
    // grabbed at 2.3 keeps 0.3: with the pointer at 3.4 it aims for 3.1 and snaps to 3.0 on a grid
    // of 0.25.
    grabOffset = geo.beatAt (x, true) - hits[(size_t) dragIndex].beat;
    gesture = under.onRightEdge || adding ? stretchGate : moveHit;
    workingHits = std::move (hits);
    edited();
}

void GateRoll::mouseDrag (const juce::MouseEvent& e)
{
    const auto geo = geometry();
    const auto x = e.position.x;

    if (gesture == eraseHits)
    {
        eraseAt (x, geo);
        return;
    }

    if (gesture == noGesture || dragIndex < 0 || dragIndex >= (int) workingHits.size())
        return;

    // Every event starts again from the hits of the press, so the grabbed hit stays the same
    // one however often it passes its neighbours.
    const auto index = (size_t) dragIndex;
    // Read without snapping, because the grab offset has to come off before the result is rounded
    // to a line. The Ctrl key is asked on each event, so it can be pressed or released in
    // mid-drag.
    const auto beat = geo.beatAt (x, true);
    processor.setCustomHits (gesture == stretchGate ? gateRoll::stretched (workingHits, index, beat, offGrid (e), geo)
                                                    : gateRoll::moved (workingHits, index, beat - grabOffset, offGrid (e), geo));
    edited();
}

void GateRoll::mouseUp (const juce::MouseEvent&)
{
    gesture = noGesture;
    dragIndex = -1;
}

void GateRoll::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE sends this after the ordinary presses, so a hit which the first click put on an empty
    // spot is taken away again.
    eraseAt (e.position.x);
}

void GateRoll::mouseMove (const juce::MouseEvent& e)
{
    const auto geo = geometry();
    const auto under = gateRoll::hitAt (processor.currentHits(), geo, e.position.x);

    setMouseCursor (under.index < 0     ? juce::MouseCursor::NormalCursor
                    : under.onRightEdge ? juce::MouseCursor::LeftRightResizeCursor
                                        : juce::MouseCursor::DraggingHandCursor);
    // Snapped even with Ctrl held: it marks a whole grid cell. A value of -1 means no cell is lit,
    // as when the pointer is over a hit.
    hoverBeat = under.index < 0 && geo.usable() ? geo.beatAt (e.position.x, false) : -1.0;
    repaint();
}

//==============================================================================
void GateRoll::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const auto clip = g.getClipBounds();

    g.setColour (ui::currentTheme().bg.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    if (! geo.usable())
        return;

    paintGrid (g, geo, clip);

    if (hoverBeat >= 0.0)
    {
        const auto x0 = geo.xOfBeat (hoverBeat);
        g.setColour (white (15));
        g.fillRect (x0, GateRollGeometry::laneTop, std::max (2.0f, geo.xOfBeat (hoverBeat + grid) - x0), geo.laneHeight);
    }

    paintHits (g, geo, clip);

    // A position past the end wraps round: 70 in a build of 64 beats is drawn at 6. Negative
    // positions show at the start, and a NaN passes through to the isfinite test, which leaves the
    // line out.
    const auto played = std::fmod (std::max (processor.buildPosition.load(), 0.0), geo.total);

    if (std::isfinite (played) && geo.laneHeight > 0.0f)
    {
        g.setColour (white (0xcc));
        g.fillRect (geo.xOfBeat (played), GateRollGeometry::laneTop, 1.0f, geo.laneHeight);
    }
}

void GateRoll::paintGrid (juce::Graphics& g, const GateRollGeometry& geo, juce::Rectangle<int> clip)
{
    const auto& theme = ui::currentTheme();
    const auto numberHeight = juce::jmin (16.0f, GateRollGeometry::laneTop);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));

    // Only the lines the clip can show, starting early enough for the number of a bar whose
    // line lies just left of it.
    const auto firstBeat = geo.total * (double) (clip.getX() - barNumberWidth - barNumberOffset) / (double) geo.width;
    const auto last = (float) clip.getRight();

    // Each beat is k times the grid rather than a running sum, so rounding errors don't add up
    // along the roll. Only multiples of the grid are visited: with a step of 0.75, the whole beats
    // drawn are 0, 3, 6 and so on.
    for (auto k = std::max (0.0, std::floor (firstBeat / grid)); k * grid < geo.total + lineEpsilon; k += 1.0)
    {
        const auto beat = k * grid;
        const auto x = std::floor (geo.xOfBeat (beat));

        if (x > last)
            break;

        const bool barLine = nearMultipleOf (beat, beatsPerBar);
        const bool beatLine = nearMultipleOf (beat, 1.0);

        if (geo.laneHeight > 0.0f)
        {
            g.setColour (white (barLine ? 89 : beatLine ? 36
                                                        : 13));
            g.fillRect (x, GateRollGeometry::laneTop, 1.0f, geo.laneHeight);
        }

        // The line at the total closes the last bar and starts none, so 16 beats are numbered 1 to
        // 4.
        if (barLine && beat < geo.total - lineEpsilon)
        {
            g.setColour (theme.dimText);
            g.drawText (juce::String ((int) std::round (beat / beatsPerBar) + 1),
                        juce::Rectangle<float> (x + barNumberOffset, 0.0f, barNumberWidth, numberHeight),
                        juce::Justification::centredLeft, false);
        }
    }
}

void GateRoll::paintHits (juce::Graphics& g, const GateRollGeometry& geo, juce::Rectangle<int> clip)
{
    const auto hits = processor.currentHits();
    const auto colour = noteColour();
    const auto n = geo.noteHeight;
    const auto first = (float) clip.getX(), last = (float) clip.getRight();

    for (size_t i = 0; i < hits.size(); ++i)
    {
        const auto& hit = hits[i];
        const auto x0 = geo.xOfBeat (hit.beat);

        // Stopping here relies on the hits being in beat order, as does the cut at the next hit
        // below.
        if (x0 > last)
            break;

        auto end = std::min (hit.beat + gateRoll::visibleGate (hit), geo.total);

        if (i + 1 < hits.size())
            end = std::min (end, hits[i + 1].beat);

        // One pixel is left free so that touching hits stay apart: a bar from 100 to 150 is drawn
        // 49 wide. The minimum of 3 pixels can close that gap between very dense hits.
        const auto width = std::max (geo.xOfBeat (end) - x0 - 1.0f, minimumBarPixels);

        // Skips rather than stops, as later hits may still reach into the clip.
        if (x0 + width < first)
            continue;

        const bool ownGate = hit.gate > customHits::explicitGate;
        // Hits with a gate of their own are drawn stronger than those with the automatic one.
        g.setColour (colour.withAlpha ((juce::uint8) (ownGate ? 242 : 178)));
        fillBar (g, { x0, GateRollGeometry::noteTop, width, n });
        g.setColour (white (0x99));
        // The grip at the right end, over the middle 40 % of the height, marks where the bar can
        // be stretched.
        g.fillRect (x0 + width - 3.0f, GateRollGeometry::noteTop + 0.3f * n, 3.0f, 0.4f * n);
    }
}
