/*
 * Builds, lays out and draws three equal cards of MOD LFO controls. The constructor binds the
 * controls of a card to parameters whose ids come from the card number, then hooks callbacks that
 * repaint the page or refresh the rate text. resized sets the bounds and previewArea that paint
 * later reads. paint takes its values from the widgets, turns rate and tempo into cycles per bar
 * and has wavePath draw them, so the picture follows the bound controls with no copy of its own.
 */
#include "editor/pages/ModPage.h"

#include "editor/Look.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"

#include <cmath>

namespace
{
    juce::Colour amber()
    {
        return ui::laneColour (lanes::lfoRate);
    }

    // One above the table index, because a combo box reserves item id 0 for "nothing selected".
    constexpr int gateTargetId = modTables::gate + 1; // the gate has its own page; no MOD reaches it

    // Cards count from 0, ids from 1: card 0 with "Rate" gives "mod1Rate".
    juce::String modParamId (int card, const char* field)
    {
        return "mod" + juce::String (card + 1) + field;
    }

    const juce::String helpText { "Each MOD LFO pushes its target on top of the lanes, the knobs and BOMBER: + depth = more of the effect, "
                                  "- depth = less. Turning a knob switches it on. Every control here can be automated in your DAW." };
}

ModPage::ModPage (TavelikAudioProcessor& p)
    : processor (p)
{
    auto& tree = processor.apvts;

    for (int n = 0; n < (int) cards.size(); ++n)
    {
        // The callbacks below hold references to this card. That works because cards is a fixed
        // array inside the page, so a card does not move while the page lives.
        auto& card = cards[(size_t) n];
        const auto id = [n] (const char* field) { return modParamId (n, field); };

        card.onAttachment = ui::attachButton (tree, id ("On"), card.onButton);
        card.syncAttachment = ui::attachButton (tree, id ("Sync"), card.syncButton);
        addAndMakeVisible (card.onButton);
        addAndMakeVisible (card.syncButton);

        // The id is a temporary string that lives until the end of the call, so its raw pointer
        // must not be kept beyond it.
        ui::bindComboBox (*this, card.target, tree, "Target", modTargetNames(), id ("Target").toRawUTF8());
        // Has to follow the binding, which supplies the items; the gate stays in the list, greyed,
        // so the other targets keep their positions.
        card.target.box.setItemEnabled (gateTargetId, false);
        ui::bindComboBox (*this, card.shape, tree, "Shape", lfoShapeNames(), id ("Shape").toRawUTF8());

        ui::addKnob (*this, card.rate, tree, id ("Rate").toRawUTF8(), "Rate", -1);
        ui::addKnob (*this, card.depth, tree, id ("Depth").toRawUTF8(), "Depth", -1);

        const auto* syncRaw = processor.rawParams.mods[(size_t) n].sync;

        for (auto* knob : { &card.rate, &card.depth })
        {
            knob->knob.setColour (juce::Slider::rotarySliderFillColourId, amber());
            knob->knob.onValueChange = [this] { repaint(); };

            // Turning a knob of a switched-off card means the user wants to hear it: the
            // attachment tells the host.
            knob->knob.onDragStart = [&card] {
                // The check leaves a card that is already on alone. Automation moves the knob
                // without starting a drag, so it does not switch a card on.
                if (! card.onButton.getToggleState())
                    card.onButton.setToggleState (true, juce::sendNotificationSync);
            };
        }

        // The text depends on a second parameter: the same knob value reads as a division or as a
        // free rate. The function looks at sync each time it runs, through the pointer taken
        // above.
        card.rate.knob.textFromValueFunction = [syncRaw] (double v) { return hitRateText ((float) v, ui::rawIsOn (syncRaw)); };
        // The text box keeps its old string until told otherwise, so a new text function needs
        // this call.
        card.rate.knob.updateText();
        card.depth.knob.textFromValueFunction = [] (double v) { return modDepthText (v); };
        card.depth.knob.updateText();
        card.depth.knob.setDoubleClickReturnValue (true, 0.0);
        card.depth.knob.setTooltip ("+ pushes the target up (more effect), - pulls it down");

        card.syncButton.onClick = [this, &card] {
            // Switching sync leaves the knob's value as it was, so the slider would not renew its
            // text by itself.
            card.rate.knob.updateText();
            repaint();
        };
        card.onButton.onClick = [this] { repaint(); };
        card.shape.box.onChange = [this] { repaint(); };
    }
}

ModPage::~ModPage() = default;

juce::String ModPage::modDepthText (double depth)
{
    // The threshold matches the rounding: 0.004 shows "0%" without a sign, 0.006 shows "+1%", and
    // -0.25 brings its own minus as "-25%".
    return (depth > 0.005 ? "+" : "") + juce::String (juce::roundToInt (depth * 100.0)) + "%";
}

double ModPage::cyclesPerBar (bool synced, double rate, double bpm)
{
    // A bar is four beats, so half a cycle per beat makes 2 per bar.
    const auto cycles = modLfoCyclesPerBeat ((float) rate, synced, bpm) * 4.0;
    // At the limit of 64 cycles the 241 points of wavePath still give nearly 4 to a cycle.
    return synced ? cycles : juce::jlimit (0.25, 64.0, cycles);
}

juce::Path ModPage::wavePath (juce::Rectangle<float> area, int shape, double cycles, double depth)
{
    juce::Path wave;
    const auto middle = area.getY() + area.getHeight() / 2.0f;

    for (int i = 0; i <= 240; ++i)
    {
        // The wave swings round the middle line, with 4 pixels kept free above and below at full
        // depth. In an area 108 high, a value of 1 lies 50 above the middle at depth 1 and 25
        // below it at depth -0.5; depth 0 is a flat line.
        const juce::Point<float> point { area.getX() + (float) i * area.getWidth() / 240.0f,
                                         middle - (lfoWaveAt (shape, i * cycles / 240.0) - 0.5f) * (float) depth * (area.getHeight() - 8.0f) };

        if (i == 0)
            wave.startNewSubPath (point);
        else
            wave.lineTo (point);
    }

    return wave;
}

void ModPage::resized()
{
    const int w = getWidth(), h = getHeight();
    // Two gaps of 10 come off before the division. The third card takes what is left, so a width
    // of 921 gives 300, 300 and 301.
    const int c = (w - 20) / 3;
    int x = 0;

    for (int n = 0; n < (int) cards.size(); ++n)
    {
        auto& card = cards[(size_t) n];
        const int left = std::max (0, w - x);
        const int width = n < 2 ? std::min (c, left) : left;
        card.bounds = { x, 0, std::max (0, width), h };
        x += width + 10;

        const int b = card.bounds.getWidth();
        const int cx = card.bounds.getX();
        const int d = std::max (b - 28, 0);
        const int e = h <= 20 ? 0 : std::max (h - 44, 0);
        // Starts below the panel's title and ends 10 above its bottom. The rows are cut from the
        // top, and removeFromTop gives no more than is there, so on a short page the lower rows
        // shrink to nothing instead of overlapping.
        juce::Rectangle<int> content { cx + 14, 34, d, e };

        const auto switches = content.removeFromTop (24);
        card.onButton.setBounds (cx + 14, switches.getY(), std::min (d, 70), switches.getHeight());
        // Gets what the first switch leaves, up to 80: 30 pixels when d is 100, none when d is 70
        // or less.
        card.syncButton.setBounds (cx + 14 + std::min (d, 70), switches.getY(), std::max (0, std::min (d - 70, 80)), switches.getHeight());
        content.removeFromTop (8);

        const auto combos = content.removeFromTop (44);
        const auto placeCombo = [&combos] (ui::LabeledCombo& combo, int comboX, int comboWidth) {
            auto area = juce::Rectangle<int> (comboX, combos.getY(), comboWidth, combos.getHeight());
            combo.label.setBounds (area.removeFromTop (16));
            combo.box.setBounds (area.removeFromTop (26));
        };
        placeCombo (card.target, cx + 16, std::max (d / 2 - 4, 0));
        // Half of an odd width rounds down, so the second column takes d - d / 2 and the pair
        // still fills the row.
        placeCombo (card.shape, cx + d / 2 + 16, std::max (d - d / 2 - 4, 0));
        content.removeFromTop (10);

        const auto knobs = content.removeFromTop (120);
        ui::placeKnob (card.rate, { cx + 14, knobs.getY(), d / 2, knobs.getHeight() });
        ui::placeKnob (card.depth, { cx + d / 2 + 14, knobs.getY(), d - d / 2, knobs.getHeight() });
        content.removeFromTop (10);

        // Capped at 160 high; the room below it goes to the help text, which paint places from
        // this area's bottom.
        card.previewArea = { cx + 14, content.getY(), d, std::max (0, std::min (content.getHeight(), 160)) };
    }
}

void ModPage::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto targets = modTargetNames();
    const auto bpm = processor.currentBpm.load();

    for (int n = 0; n < (int) cards.size(); ++n)
    {
        const auto& card = cards[(size_t) n];
        const bool on = card.onButton.getToggleState();
        const auto title = "MOD " + juce::String (n + 1);

        // The clamp turns the -1 of an empty selection into the first target.
        if (on)
            ui::drawPanel (g, card.bounds, title, amber(), targets[juce::jlimit (0, targets.size() - 1, card.target.box.getSelectedItemIndex())]);
        else
            ui::drawPanel (g, card.bounds, title, theme.dimText, "off - turn a knob");

        const auto box = card.previewArea.toFloat();
        g.setColour (theme.bg.withAlpha ((juce::uint8) 153));
        g.fillRoundedRectangle (box, 5.0f);

        g.setColour (theme.outline);
        const auto area = card.previewArea;
        g.fillRect (area.getX(), (int) (area.getY() + area.getHeight() / 2.0f), area.getWidth(), 1);

        // Three lines split the bar into its four beats; the horizontal line above marks where the
        // LFO pushes nothing.
        for (int k = 1; k <= 3; ++k)
            g.fillRect ((int) (area.getX() + area.getWidth() * k / 4.0f), area.getY(), 1, area.getHeight());

        // Drawn for a switched-off card too, in a dim colour, so its settings can be seen before
        // it is turned on.
        const auto cycles = cyclesPerBar (card.syncButton.getToggleState(), card.rate.knob.getValue(), bpm);
        const auto wave = wavePath (box, std::max (0, card.shape.box.getSelectedItemIndex()), cycles, card.depth.knob.getValue());
        g.setColour (on ? amber() : theme.dimText.withAlpha ((juce::uint8) 128));
        g.strokePath (wave, juce::PathStrokeType (1.8f));

        g.setColour (theme.dimText);
        g.setFont (ui::bodyFont (9.5f));
        g.drawText ("1 bar", area.reduced (6, 3), juce::Justification::topRight);

        g.setFont (ui::bodyFont (11.0f));
        const auto helpBox = juce::Rectangle<int>::leftTopRightBottom (card.bounds.getX() + 14, area.getBottom() + 12, card.bounds.getRight() - 14,
                                                                       card.bounds.getBottom() - 10);
        g.drawFittedText (helpText, helpBox, juce::Justification::topLeft, 6);
    }
}
