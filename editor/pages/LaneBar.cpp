/*
 * Draws a row of lane chips, each with a name, a small curve and, for some lanes, an on/off dot,
 * followed by a reset button, and turns releases on them into changes of the processor's lanes.
 * laneBarOrder fixes the order for both drawing and clicking, and the bounds functions derive
 * every position from it and the current width. The selected lane and the on/off states live in
 * the processor, so this component keeps no copy, and paint reads them afresh.
 */
#include "editor/pages/LaneBar.h"

#include "editor/Look.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"

#include <algorithm>

namespace
{
    constexpr float resetGap = 6.0f;
    constexpr float resetWidth = 98.0f;
    constexpr int previewPoints = 25;

    bool hasDot (int lane) noexcept
    {
        // Decides both whether paint draws a dot and whether mouseUp takes a click there as a
        // switch. In a chip without a dot that corner selects the lane like the rest of the chip.
        return lane != lanes::lfoRate && lane >= 0 && lane != lanes::glitch && lane <= lanes::bomber;
    }

    /** Each channel moved towards white by the share (1 - keep). */
    juce::Colour lightened (juce::Colour c, int keepNumerator, int keepDenominator)
    {
        // Multiplying before dividing keeps the integer result close. With 5 of 7 kept, a channel
        // of 115 is 140 below white, 100 of that stays, and the result is 155; 255 stays 255.
        const auto channel = [=] (juce::uint8 ch) { return (juce::uint8) (255 - (255 - ch) * keepNumerator / keepDenominator); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }
}

const std::vector<int>& laneBarOrder()
{
    // Built once and handed out by reference. A lane added here gets its chip, click area and
    // preview with no other change in the bar, and narrows the other chips.
    static const std::vector<int> order { lanes::build, lanes::bomber, lanes::pitch, lanes::hp, lanes::lp,
                                          lanes::reverb, lanes::delay, lanes::vol, lanes::width, lanes::pan,
                                          lanes::lfoDepth, lanes::lfoRate, lanes::hitRate };
    return order;
}

LaneBar::LaneBar (TavelikAudioProcessor& p)
    : processor (p)
{
}

juce::Rectangle<float> LaneBar::chipBounds (int lane) const
{
    const auto& order = laneBarOrder();
    // The reset button and its gap are taken off first and the 13 chips share the rest: at 1144 px
    // each is 80 px wide. Below 104 px the chips have no width and cannot be hit.
    const auto chipWidth = std::max (0.0f, (float) getWidth() - (resetWidth + resetGap)) / (float) order.size();
    // A lane missing from the order gets the slot after the last chip.
    const auto position = std::find (order.begin(), order.end(), lane) - order.begin();
    return { (float) position * chipWidth, 0.0f, chipWidth, (float) getHeight() };
}

juce::Rectangle<float> LaneBar::dotBounds (int lane) const
{
    const auto chip = chipBounds (lane);
    return { chip.getX() + 5.0f, chip.getY() + 4.0f, 11.0f, 11.0f };
}

juce::Rectangle<float> LaneBar::resetBounds() const
{
    const auto width = (float) getWidth();
    // In a bar narrower than the button, the button shrinks to the bar and does not start left of
    // it.
    const auto r = std::min (width, resetWidth);
    return { width - r, 0.0f, r, (float) getHeight() };
}

LaneBar::Preview LaneBar::preview (int lane) const
{
    const bool on = processor.isLaneOn (lane);
    Preview result;
    result.alpha = on ? 0.85f : 0.3f;

    // The Dry/Wet line shapes the build even while it does not scale the lanes.
    const bool ownLine = on || lane == lanes::build;
    // The index is held to the table's range, so an odd lane number reads a neighbouring lane's
    // values and never memory outside the array.
    const auto& table = processor.laneValues[(size_t) juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, lane)];

    // The 25 points are spread over the whole table: point 0 reads its first entry and point 24
    // its last. A lane that is off yields 25 equal neutral values, a flat line.
    for (int i = 0; i < previewPoints; ++i)
        result.values.push_back (ownLine ? table[(size_t) (i * (TavelikAudioProcessor::laneSize - 1) / (previewPoints - 1))].load()
                                         : laneNeutralValue (lane));

    return result;
}

juce::String LaneBar::resetText() const
{
    return processor.selectedLane == lanes::build ? "RESET DRY/WET" : "RESET LINE";
}

// The place of the release decides, not that of the press.
void LaneBar::mouseUp (const juce::MouseEvent& e)
{
    const auto position = e.position;

    for (const int lane : laneBarOrder())
    {
        const auto chip = chipBounds (lane);

        if (! chip.contains (position))
            continue;

        // The dot's click area reaches 4 px around the drawn dot.
        const auto dotArea = dotBounds (lane).expanded (4.0f);

        // The enlarged dot area would reach past small chips, but only positions inside the chip
        // get this far, so it takes no clicks from a neighbour. Switching a lane by its dot leaves
        // the selection alone.
        if (hasDot (lane) && dotArea.contains (position))
            processor.setLaneOn (lane, ! processor.isLaneOn (lane));
        else
            processor.selectedLane = lane;
    }

    if (resetBounds().contains (position))
        processor.resetLane (processor.selectedLane);

    // Repaint and onChange follow every release, even one that hit nothing, so a listener must not
    // take the call as proof of a change.
    repaint();

    if (onChange != nullptr)
        onChange();
}

void LaneBar::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto names = laneDisplayNames();
    const auto nameFont = ui::bodyFont (10.5f, juce::Font::bold);
    const int selected = juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, processor.selectedLane);

    for (const int lane : laneBarOrder())
    {
        const auto chip = chipBounds (lane);
        const juce::Rectangle<float> r { chip.getX() + 2.0f, chip.getY() + 1.0f, std::max (0.0f, chip.getWidth() - 4.0f),
                                         std::max (0.0f, chip.getHeight() - 2.0f) };
        const bool isSelected = lane == selected;
        const bool on = processor.isLaneOn (lane);
        const auto colour = ui::laneColour (lane);
        // A selected chip is filled with its lane colour, so its curve, dot and LFO mark turn
        // black to stay visible.
        const auto ink = isSelected ? juce::Colours::black : colour;

        g.setColour (isSelected ? colour : theme.panel);
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (isSelected ? colour : on ? colour.withAlpha ((juce::uint8) 178)
                                              : theme.outline);
        g.drawRoundedRectangle (r, 5.0f, 1.0f);

        const auto shown = preview (lane);
        const auto base = r.getY() + 3.0f + std::max (0.0f, r.getHeight() - 6.0f);
        // The curve rises from 3 px above the chip's bottom, by at most 36 percent of its height
        // for a value of 1. In a 38 px high chip that is 13.68 px.
        const auto span = std::min (std::max (0.0f, r.getHeight() - 6.0f), 0.36f * r.getHeight());
        juce::Path line;

        for (int i = 0; i < previewPoints; ++i)
        {
            const juce::Point<float> p { r.getX() + 4.0f + (float) i * std::max (0.0f, r.getWidth() - 8.0f) / (float) (previewPoints - 1),
                                         base - span * shown.values[(size_t) i] };

            if (i == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }

        g.setColour (ink.withAlpha (shown.alpha));
        g.strokePath (line, juce::PathStrokeType (1.0f));

        const bool dot = hasDot (lane);
        const auto dotShift = dot ? 10.0f : 0.0f;
        // The name sits at the bottom of the upper 62 percent, above most of the curve, and moves
        // 10 px right when there is a dot.
        const auto nameArea = juce::Rectangle<float> (r.getX() + 3.0f + dotShift, r.getY(), std::max (0.0f, r.getWidth() - 6.0f - dotShift),
                                                      std::max (0.0f, r.getHeight() - 0.38f * r.getHeight()))
                                  .toNearestInt();
        g.setColour (isSelected ? juce::Colours::black : on ? colour
                                                            : theme.dimText);
        g.setFont (nameFont);
        g.drawFittedText (names[lane].toUpperCase(), nameArea, juce::Justification::centredBottom, 1, 0.75f);

        if (dot)
        {
            g.setColour (isSelected ? juce::Colours::black.withAlpha ((juce::uint8) 153) : lightened (theme.outline, 5, 7));
            // The ring and the filled disc share the centre of dotBounds, 10.5 px right and 9.5 px
            // down in the chip. Moving one means moving all three, or clicks miss the drawn dot.
            g.drawEllipse (chip.getX() + 5.5f, chip.getY() + 4.5f, 10.0f, 10.0f, 1.2f);

            if (on)
            {
                g.setColour (ink);
                g.fillEllipse (chip.getX() + 7.5f, chip.getY() + 6.5f, 6.0f, 6.0f);
            }
        }

        if (processor.laneLfo (lane).on)
        {
            g.setColour (ink);
            g.setFont (ui::bodyFont (11.0f, juce::Font::bold));
            g.drawText ("~", juce::Rectangle<float> (r.getRight() - 13.0f, r.getY(), 12.0f, 12.0f), juce::Justification::centred);
        }
    }

    const auto reset = resetBounds();
    const juce::Rectangle<float> area { reset.getX() + 2.0f, 1.0f, std::max (0.0f, reset.getWidth() - 4.0f), std::max (0.0f, (float) getHeight() - 2.0f) };
    // The outline takes the selected lane's colour, to show which line the button would reset.
    const auto resetColour = ui::laneColour (selected).withAlpha ((juce::uint8) 178);

    g.setColour (lightened (theme.panel, 10, 11));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (resetColour);
    g.drawRoundedRectangle (area, 5.0f, 1.0f);
    g.setFont (nameFont);
    g.drawFittedText (resetText(), area.toNearestInt(), juce::Justification::centred, 1, 0.8f);
}
