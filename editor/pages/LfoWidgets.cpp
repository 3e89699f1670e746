/*
 * Evaluates the MOD LFO and the Chop amount at a point of the build, and draws the two widgets
 * that show LFO waves. LfoTiles pages through the preset table and reports a click as a preset
 * index through onPick. LfoScope takes a fresh snapshot of settings and lanes at each paint,
 * settles which bar to show, stores it in bar and samples modLfoValueAt across it. Its mouseUp
 * works out the bar again before stepping, so painting and clicking share bar and followPlay.
 */
#include "editor/pages/LfoWidgets.h"

#include "editor/Look.h"
#include "engine/ModPresets.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"

#include <cmath>

namespace
{
    constexpr float tileEnd = 20.0f;      // the strip at either end that holds a page button
    // Must stay above zero, since tileCount divides by it.
    constexpr float tileMinWidth = 56.0f; // a slot is never narrower
    // Narrower than tileEnd, so 2 pixels stay free between a page button and the nearest slot.
    constexpr int pageButtonWidth = 18;
    constexpr double chopTempo = 126.0;

    juce::Colour scopeGreen()
    {
        return ui::laneColour (lanes::lfoDepth);
    }
}

// Works from the beat alone and keeps no state between calls, so a caller may sample beats in any
// order. Settings, lanes and bpm have to belong together for the points of one curve to match.
float modLfoValueAt (const EngineSettings& settings, const LaneTables& lanes, double beat, double bpm) noexcept
{
    const auto totalBeats = std::max (1, settings.bars) * 4.0;
    // Lanes are read by position in the build: beat 6 of a 4-bar build is 6 / 16 = 0.375. Beats
    // outside the build read the lane's ends.
    const auto x = juce::jlimit (0.0, 1.0, beat / totalBeats);
    const auto build = buildValueAt (settings, lanes, x, bpm);
    const auto depthLane = settings.laneValue (lanes, lanes::lfoDepth, x, build, bpm);
    const auto rateLane = clampLaneValue (settings.laneValue (lanes, lanes::lfoRate, x, build, bpm));
    // The phase is the whole beat count times the rate found at this beat, not a sum over earlier
    // rates: beat 6 at 2 cycles per beat gives 12 cycles.
    const auto cycles = beat * modLfoCyclesPerBeat (rateLane, settings.lfoSync, bpm);
    return lfoWaveAt (settings.lfoShape, cycles) * clampLaneValue (depthLane * settings.lfoDepth);
}

float glitchAmountAt (const EngineSettings& settings, const LaneTables& lanes, double x) noexcept
{
    const auto amount = settings.laneValue (lanes, lanes::glitch, x, buildValueAt (settings, lanes, x, chopTempo), chopTempo);
    const auto& range = settings.bomber[(size_t) modTables::bomberGlitch];
    // The range is walked by transition: from 0.2 to 0.8 at transition 0.5 pushes 0.5. The push is
    // added after the glitch knob has scaled the lane, so it still counts with that knob at zero;
    // the clamp then takes the sum.
    const auto push = range.on ? range.from + (range.to - range.from) * settings.transition : 0.0f;
    return clampLaneValue (amount * settings.glitch + push);
}

//==============================================================================
LfoTiles::LfoTiles()
{
    prevButton.onClick = [this] {
        firstVisible = std::max (0, firstVisible - tileCount());
        repaint();
    };

    nextButton.onClick = [this] {
        // The upper limit keeps the last page full: with 10 presets and 4 slots the first tile
        // stops at 6, so a step from 4 lands on 6, not 8. With fewer presets than slots it stays
        // at 0.
        firstVisible = std::min (firstVisible + tileCount(), std::max (0, (int) visiblePresets().size() - tileCount()));
        repaint();
    };

    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);
}

// Maps slots to presets. A slot number plus firstVisible indexes this list, and the entry there
// indexes lfoPresets; the two differ once a ramp preset is left out, so paint and mouseUp both go
// through it.
std::vector<int> LfoTiles::visiblePresets() const
{
    std::vector<int> shown;
    const auto& presets = lfoPresets();

    for (int i = 0; i < (int) presets.size(); ++i)
        if (showRampPresets || ! presets[(size_t) i].ramp)
            shown.push_back (i);

    return shown;
}

int LfoTiles::tileCount() const noexcept
{
    // A width of 300 leaves 260 between the ends, 4.6 slots, cut to 4. The lower limit of 1 covers
    // a component not yet sized and keeps tileBounds from dividing by zero.
    return std::max (1, (int) (((float) getWidth() - 2.0f * tileEnd) / tileMinWidth));
}

juce::Rectangle<float> LfoTiles::tileBounds (int slot) const noexcept
{
    // The slots share the room left over by rounding down: 260 pixels over 4 slots make 65 each,
    // not 56.
    const auto f = ((float) getWidth() - 2.0f * tileEnd) / (float) tileCount();
    return { tileEnd + (float) slot * f, 0.0f, f, (float) getHeight() };
}

juce::Colour LfoTiles::kindColour (int preset)
{
    const auto& presets = lfoPresets();

    // An index outside the table, such as the -1 of picked, gets the colour of a free preset.
    if (preset < 0 || preset >= (int) presets.size())
        return juce::Colour (0xff93c5fd);

    const auto& p = presets[(size_t) preset];
    // The ramp test comes first, so a ramp preset that is also synced keeps the ramp colour.
    return p.ramp ? ui::laneColour (lanes::lfoRate) : p.sync ? scopeGreen()
                                                             : juce::Colour (0xff93c5fd);
}

void LfoTiles::resized()
{
    prevButton.setBounds (0, 0, pageButtonWidth, getHeight());
    nextButton.setBounds (getWidth() - pageButtonWidth, 0, pageButtonWidth, getHeight());
}

void LfoTiles::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto& presets = lfoPresets();
    const auto shown = visiblePresets();
    const int slots = tileCount();
    const auto height = (float) getHeight();
    const auto nameFont = ui::bodyFont (8.5f, juce::Font::bold);

    // Stops at the end of the list as well as at the last slot, so a short last page leaves its
    // remaining slots blank. mouseUp uses the same two limits.
    for (int i = 0; i < slots && firstVisible + i < (int) shown.size(); ++i)
    {
        const int preset = shown[(size_t) (firstVisible + i)];
        const auto& p = presets[(size_t) preset];
        const auto colour = kindColour (preset);
        const auto cell = tileBounds (i);
        const auto boxHeight = std::max (height - 2.0f, 0.0f);
        const juce::Rectangle<float> box { cell.getX() + 2.0f, 1.0f, std::max (cell.getWidth() - 4.0f, 0.0f), boxHeight };

        g.setColour (preset == picked ? colour.withAlpha ((juce::uint8) 64) : theme.bg.withAlpha ((juce::uint8) 178));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (preset == picked ? colour : theme.outline);
        g.drawRoundedRectangle (box, 4.0f, 1.0f);

        // Two cycles of the wave; the ramp preset speeds up over the picture as it does over
        // the build. A smaller depth keeps the wave near the top, where the LFO leaves it.
        const auto pictureHeight = std::max (std::max (boxHeight - 8.0f, 0.0f) - 12.0f, 0.0f);
        // Both picture sizes are held at zero, so a tiny tile draws a flat wave instead of a
        // mirrored one.
        const auto pictureWidth = std::max (box.getWidth() - 10.0f, 0.0f);
        juce::Path wave;

        for (int k = 0; k <= 60; ++k)
        {
            const auto t = (double) k / 60.0;
            // The power bends time for the ramp: halfway through it has done about 2 of its 9
            // cycles, and the other 7 crowd into the second half.
            const auto m = p.ramp ? 9.0 * std::pow (t, 2.2) : 2.0 * t;
            const auto whole = std::floor (m);
            // The wave gets its phase within the cycle and a cycle number separately. Adding 7 per
            // preset gives tiles with the same shape different cycle numbers.
            const auto v = lfoShapeValue (p.shape, m - whole, (int64_t) whole + 7 * preset);
            // A value of 1 lies at the top whatever the depth; at depth 0.4 a value of 0 comes
            // down to 0.6 of the height, not to the bottom.
            const juce::Point<float> point { box.getX() + 5.0f + (float) t * pictureWidth,
                                             5.0f + pictureHeight - (1.0f - (1.0f - v) * p.depth) * pictureHeight };

            if (k == 0)
                wave.startNewSubPath (point);
            else
                wave.lineTo (point);
        }

        g.setColour (colour);
        g.strokePath (wave, juce::PathStrokeType (1.3f));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 217));
        g.setFont (nameFont);
        g.drawFittedText (p.name, juce::Rectangle<float> (box.getX(), boxHeight - 11.0f, box.getWidth(), 12.0f).toNearestInt(),
                          juce::Justification::centred, 1, 0.6f);
    }
}

void LfoTiles::mouseUp (const juce::MouseEvent& e)
{
    const auto shown = visiblePresets();
    const auto position = e.position;

    for (int i = 0; i < tileCount() && firstVisible + i < (int) shown.size(); ++i)
    {
        // Left and top edges belong to the slot, right and bottom to the next.
        if (! tileBounds (i).contains (position))
            continue;

        // Set before onPick runs, so a handler that reads picked finds the new preset. What is
        // passed on is the preset's index, not the slot.
        picked = shown[(size_t) (firstVisible + i)];
        repaint();

        if (onPick != nullptr)
            onPick (picked);

        return;
    }
}

//==============================================================================
LfoScope::LfoScope (TavelikAudioProcessor& p)
    : processor (p)
{
}

// Leaves bar untouched; paint and mouseUp store the result themselves.
int LfoScope::shownBar (const EngineSettings& settings) const
{
    const int bars = std::max (1, settings.bars);
    int shown = bar;

    if (followPlay && processor.buildRunning.load())
    {
        const auto total = bars * 4.0;
        // The position wraps round the build: in 4 bars, beat 21 becomes 5 and shows bar index 1.
        // fmod keeps the sign, so -1 becomes 15 after the correction below.
        auto position = std::fmod (processor.buildPosition.load(), total);

        if (position < 0.0)
            position += total;

        shown = (int) (position / 4.0);
    }

    // Also catches a stored bar left over from a longer build, and a tiny negative position that
    // rounds up to the full length.
    return juce::jlimit (0, bars - 1, shown);
}

juce::String LfoScope::headerText (int shown, int bars) const
{
    juce::String text;
    // The index counts from 0, the text from 1.
    text << "BAR " << shown + 1 << " / " << bars;

    if (followPlay)
        text << "  (follows play)";

    return text;
}

juce::String LfoScope::infoText (const EngineSettings& settings, const LaneTables& lanes, int shown, double bpm)
{
    const auto totalBeats = std::max (1, settings.bars) * 4.0;
    // Bar index 2 of 4 starts at 0.5 of the build. The line describes that one point, so lanes
    // that move within the bar are not averaged.
    const auto start = shown * 4.0 / totalBeats;
    const auto build = buildValueAt (settings, lanes, start, bpm);
    const auto rate = settings.laneValue (lanes, lanes::lfoRate, start, build, bpm);

    // A switched-off depth lane reads as its neutral full depth.
    const auto depth = clampLaneValue (settings.laneValue (lanes, lanes::lfoDepth, start, build, bpm) * settings.lfoDepth);
    const auto shapes = lfoShapeNames();
    const auto targets = lfoTargetNames();

    juce::String text;
    text << "rate " << hitRateText (clampLaneValue (rate), settings.lfoSync) << "  -  depth " << juce::roundToInt (depth * 100.0f) << "%  -  "
         << shapes[juce::jlimit (0, shapes.size() - 1, settings.lfoShape)] << " > " << targets[juce::jlimit (0, targets.size() - 1, settings.lfoTarget)];
    return text;
}

void LfoScope::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto w = getWidth(), h = getHeight();
    const auto settings = processor.snapshotParameters();
    // Held on the heap, so the tables take no room on the message thread's stack. The copy gives
    // the curve and the info line the same lanes.
    auto tables = std::make_unique<LaneTables>();
    processor.copyLaneTables (*tables);
    const auto bpm = processor.currentBpm.load();
    const int bars = std::max (1, settings.bars);
    const auto totalBeats = bars * 4.0;

    g.setColour (theme.bg.withAlpha ((juce::uint8) 178));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    // Storing the bar here means that when play stops, the scope stays on the last bar it
    // followed.
    bar = shownBar (settings);

    const juce::Rectangle<int> header { 6, 3, std::max (w - 12, 0), std::min (std::max (h - 6, 0), 14) };
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.setColour (juce::Colours::white);
    g.drawText ("<", header.withWidth (std::min (14, header.getWidth())), juce::Justification::centred);
    g.drawText (">", header.withLeft (std::max (header.getX(), header.getRight() - 14)), juce::Justification::centred);
    g.setColour (scopeGreen());
    g.drawText (headerText (bar, bars), header.reduced (14, 0), juce::Justification::centred);

    const auto plotWidth = (float) std::max (w - 16, 0);
    // 38 pixels go to the margins, header and info line; the baseline ends up 18 above the bottom
    // edge.
    const auto plotHeight = (float) std::max (std::max (std::max (h - 8, 0) - 16, 0) - 14, 0);
    const auto baseline = 20.0f + plotHeight;

    // Beat lines through the plot, sixteenth ticks above the baseline.
    const auto beatLine = theme.outline.brighter (0.35f);
    g.setFont (ui::bodyFont (9.5f, juce::Font::bold));

    // Seventeen marks for sixteen steps: the last closes the bar and carries no beat number.
    for (int j = 0; j <= 16; ++j)
    {
        const int x = 8 + (int) ((float) j * plotWidth / 16.0f);

        if (j % 4 == 0)
        {
            g.setColour (beatLine);
            g.fillRect ((float) x, 20.0f, 1.0f, plotHeight);

            if (j < 16)
            {
                g.setColour (theme.dimText);
                g.drawText (juce::String (j / 4 + 1), x + 2, 20, 14, 11, juce::Justification::left);
            }
        }
        else
        {
            g.setColour (theme.outline.withAlpha ((juce::uint8) 153));
            g.fillRect ((float) x, baseline - 6.0f, 1.0f, 6.0f);
        }
    }

    // About two samples per pixel, with a minimum of 2 so that the divisions by points hold at
    // zero width.
    const int points = std::max (2, 2 * (int) plotWidth);
    juce::Path curve;

    for (int k = 0; k <= points; ++k)
    {
        // The limit matters in the last bar, whose final point would otherwise fall on the first
        // beat after the build.
        const auto beat = std::min (bar * 4.0 + 4.0 * k / points, totalBeats - 0.000001);
        const juce::Point<float> p { 8.0f + (float) k * plotWidth / (float) points,
                                     baseline - modLfoValueAt (settings, *tables, beat, bpm) * plotHeight };

        if (k == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    // The wide faint stroke goes down first, so the thin line lies on top of it as a glow.
    g.setColour (scopeGreen().withAlpha ((juce::uint8) 64));
    g.strokePath (curve, juce::PathStrokeType (5.0f));
    g.setColour (scopeGreen());
    g.strokePath (curve, juce::PathStrokeType (1.6f));

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (9.5f));
    g.drawText (infoText (settings, *tables, bar, bpm), juce::Rectangle<int> (6, h - 14, std::max (w - 12, 0), 12), juce::Justification::centred);
}

void LfoScope::mouseUp (const juce::MouseEvent& e)
{
    // Step from the bar on screen, which may have followed the play position since.
    const auto settings = processor.snapshotParameters();
    const int bars = std::max (1, settings.bars);
    bar = shownBar (settings);
    const auto x = e.position.x;

    // Just x is tested, so the stepping zones run the full height and are a little wider than the
    // drawn arrows.
    if (x < 24.0f)
    {
        // Adding bars before the remainder keeps it positive: from bar 0 of 4 it gives 3.
        // Following must end here, or the next paint during play would overwrite the step.
        bar = (bar - 1 + bars) % bars;
        followPlay = false;
    }
    else if (x > (float) (std::max (getWidth() - 12, 0) - 12))
    {
        bar = (bar + 1) % bars;
        followPlay = false;
    }
    else
    {
        // When this turns following off, bar already holds the bar on screen, so the picture stays
        // where it was.
        followPlay = ! followPlay;
    }

    repaint();
}
