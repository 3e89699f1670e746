/*
 * Builds, lays out and paints a settings page whose controls are tied to the processor's
 * parameters by attachments, so values flow between the parameter tree and the widgets without
 * listener code here. The constructor creates and binds the controls once; resized() and paint()
 * then both take their geometry from columns(), which keeps the painted heads in line with the
 * child bars. isShownTarget() is consulted by the constructor and by resized(), so a hidden row is
 * neither visible nor given bounds. Theme colours are read afresh in paint(), while the labels
 * hold copies that lookAndFeelChanged() renews.
 */
#include "editor/pages/SetupPage.h"

#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
    constexpr int margin = 20;
    constexpr int rowInset = 7;
    constexpr int maxToggleWidth = 140;
    // In a full pair the caption takes 18 px and the box 26 px, which leaves 2 of the 46 px free
    // below the box.
    constexpr int captionHeight = 18, boxHeight = 26, pairHeight = 46, maxTriggerBoxWidth = 260;
    constexpr int knobBlock = 120, knobCaptionHeight = 17;

    // Both are ARGB with the same RGB part; the bars have an alpha of 0x8c and are partly
    // see-through, while the title is opaque.
    const juce::Colour barColour { 0x8c3fd1ff };
    const juce::Colour titleColour { 0xff3fd1ff };

    const char* const triggerTooltip =
        "Synced: the lanes, hits and sidechain are where the song is, wherever you press play.\n"
        "MIDI Trigger: each MIDI note restarts the build (and the sidechain cycle) - nothing runs before the first note.\n"
        "Audio Trigger: route a kick (or any track) into the plugin's sidechain input; each hit above the threshold restarts it.";

    /** A captioned box at x + 4 with its width - 8, in a pair of up to 46 px. */
    void placePair (ui::LabeledCombo& combo, juce::Rectangle<int> pair, int maxBoxWidth)
    {
        // The pair comes by value, so cutting the caption off it below leaves the caller's
        // rectangle alone. A squeezed pair costs the box its height first: with 30 px the caption
        // keeps 18 and the box gets 12. A pair narrower than 8 px gives both a width of 0, not a
        // negative one.
        const auto inner = pair.getWidth() - 8;
        const auto width = inner > 0 ? inner : 0;
        combo.label.setBounds (pair.getX() + 4, pair.getY(), width, std::min (pair.getHeight(), captionHeight));
        pair.removeFromTop (captionHeight);
        combo.box.setBounds (pair.getX() + 4, pair.getY(), std::min (width, maxBoxWidth), std::min (pair.getHeight(), boxHeight));
    }
}

//==============================================================================
bool SetupPage::isShownTarget (int target) noexcept
{
    return target != 5 && target != 7;
}

SetupPage::Columns SetupPage::columns (int width, int height) noexcept
{
    Columns c;
    c.content = std::max (0, height - 2 * margin);
    const auto header = std::min (c.content, 50);
    // The hidden targets count in this division too, so the six rows that resized() places fill at
    // most three quarters of the space below the header. At a height of 600 the content is 560,
    // the header 50 and 510 / 8 = 63, which is capped to 40.
    c.rowHeight = std::min ((c.content - header) / numTargets, 40);
    c.rowsTop = header + margin;
    c.rowsBottom = c.content + margin;

    const auto d = std::max (0, width - 2 * margin);
    // The left column is served first, then the gap, then the right column. At a width of 900, d
    // is 860, left 540, gap 24 and right 296, so the right column runs from 584 to 880. At a width
    // of 90, d is 50 and less than the 54 asked for: left takes it all, and gap and right become
    // 0.
    c.left = std::min (d, width * 60 / 100);
    const auto gap = std::min (d - c.left, 24);
    c.right = d - c.left - gap;
    c.rightX = c.left + gap + margin;
    c.toggle = std::min (c.left, maxToggleWidth);
    return c;
}

juce::String SetupPage::helpText()
{
    // The commas separate paragraphs, and literals without a comma between them run on as one. A
    // comma lost at the end of a paragraph would silently merge it with the next.
    return juce::StringArray {
        "The BOMBER knob pushes the ticked targets on top of the lanes, each up to its own limit. Tick a target, then set "
        "what it reaches with the knob at 0% and at 100% (the small bars next to the knob on the BUILD page are the 100% "
        "values). Its BOMBER lane rides the knob over the build; automate the knob in your DAW for live transitions.",
        "Lanes are separate: each has its own line and on / off dot. The DRY/WET line (off by default), switched on, is the "
        "dry / wet of every lane that is on; switched off, every lane plays only its own line.",
        "All values: drag up / down (shift = fine, double-click = reset).",
        "Grid Offset (also Start on the BUILD page): shift the build -8 .. +8 bars (or a few beats) on your song grid so it "
        "lands on your drop.",
        "Trigger: Synced (default) follows the song position wherever you start playback; MIDI Trigger restarts at every "
        "MIDI note; Audio Trigger restarts at every hit on the sidechain input. With the song stopped, a MIDI note always "
        "plays the build from its start.",
        "Level safety: every one-shot is level-matched on load, layers share the level, a leveler + compressor keep the "
        "build steady and the look-ahead limiter only catches stray peaks."
    }
        .joinIntoString ("\n\n");
}

SetupPage::SetupPage (TavelikAudioProcessor& processor)
{
    auto& tree = processor.apvts;
    const auto names = bomberTargetNames();

    for (int i = 0; i < numTargets; ++i)
    {
        auto& row = rows[(size_t) i];
        const auto id = bomberTargetId (i);

        row.toggle.setButtonText (names[i]);
        addAndMakeVisible (row.toggle);

        for (auto* bar : { &row.from, &row.to })
        {
            ui::styleAsBar (*bar, barColour);
            addAndMakeVisible (*bar);
        }

        // This has to follow addAndMakeVisible, which would show the controls again. Hidden rows
        // still get their attachments below, so the rows array stays uniform and can be indexed by
        // target number.
        if (! isShownTarget (i))
            for (auto* control : std::initializer_list<juce::Component*> { &row.toggle, &row.from, &row.to })
                control->setVisible (false);

        row.toggleAttachment = ui::attachButton (tree, "tk_on_" + id, row.toggle);
        row.fromAttachment = ui::attachSlider (tree, "tk_lo_" + id, row.from);
        row.toAttachment = ui::attachSlider (tree, "tk_hi_" + id, row.to);

        // The formatting comes after the attachments because a JUCE slider attachment installs its
        // own text conversion on the slider and would replace one set earlier.
        for (auto* bar : { &row.from, &row.to })
        {
            if (i == 0)
                ui::percentText (*bar, 24.0f, "st");
            else
                ui::percentText (*bar, 1.0f, "%");
        }
    }

    ui::bindComboBox (*this, lineSourceBox, tree, "Dry/Wet Line Source", lineSourceNames(), "macroMode");
    ui::bindComboBox (*this, gridOffsetBox, tree, "Grid Offset / Start (-8 .. +8 bars)", offsetNames(), "offset");
    ui::bindComboBox (*this, triggerBox, tree, "Trigger (where the build runs)",
                      triggerModeNames(), "trigMode");
    triggerBox.box.setTooltip (triggerTooltip);

    ui::addKnob (*this, thresholdKnob, tree, "trigThresh", "Audio Threshold", -1);
    thresholdKnob.knob.setTextValueSuffix (" dB");
    ui::addKnob (*this, knobs[0], tree, "build", "Host Build", -1);
    ui::percentText (knobs[0].knob, 1.0f, "%");
    ui::addKnob (*this, knobs[1], tree, "tempo", "Tempo (no host)", -1);
    knobs[1].knob.setTextValueSuffix (" BPM");

    helpLabel.setText (helpText(), juce::dontSendNotification);
    helpLabel.setFont (ui::bodyFont (12.5f));
    helpLabel.setColour (juce::Label::textColourId, ui::currentTheme().dimText);
    helpLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (helpLabel);
}

SetupPage::~SetupPage() = default;

void SetupPage::lookAndFeelChanged()
{
    // A colour set on a label overrides the look and feel, so the labels would keep the old
    // theme's dim text without this pass. A new caption on the page has to be added to the list.
    const auto dim = ui::currentTheme().dimText;

    for (auto* label : { &knobs[0].label, &knobs[1].label, &thresholdKnob.label, &lineSourceBox.label, &gridOffsetBox.label,
                         &triggerBox.label, &helpLabel })
        label->setColour (juce::Label::textColourId, dim);
}

//==============================================================================
void SetupPage::resized()
{
    const auto c = columns (getWidth(), getHeight());
    const auto rest = c.left - c.toggle;
    const auto half = rest / 2;
    // Takes the inset off the top and bottom of a row: 40 px leave a 26 px control. Rows under 14
    // px give 0 instead of a negative height.
    const auto controlHeight = [] (int rowHeight) { return rowHeight < 2 * rowInset ? 0 : rowHeight - 2 * rowInset; };
    auto y = c.rowsTop;

    for (int i = 0; i < numTargets; ++i)
    {
        if (! isShownTarget (i))
            continue;

        const auto rh = std::min (c.rowsBottom - y, c.rowHeight);
        const auto ch = controlHeight (rh);
        auto& row = rows[(size_t) i];
        row.toggle.setBounds (margin, y + rowInset, c.toggle, ch);
        // With left 540 and toggle 140, rest is 400 and half 200: the from bar spans 168 to 352
        // and the to bar 368 to 552, 16 px apart. paint() centres its heads over these bars with
        // the same split, so a change to the offsets here has to be made there as well.
        row.from.setBounds (c.toggle + 28, y + rowInset, std::max (0, half - 16), ch);
        row.to.setBounds (c.toggle + half + 28, y + rowInset, std::max (0, rest - half - 16), ch);
        y += rh;
    }

    // Right column: the three knobs, then the trigger, then the line source and grid offset,
    // then the help text with what is left.
    juce::Rectangle<int> right { c.rightX, margin, c.right, c.content };
    auto knobRow = right.removeFromTop (knobBlock);
    // The division rounds down, so up to 2 px at the right end of the knob row stay empty.
    // removeFromTop and removeFromLeft take no more than is left, so on a low page the later
    // blocks shrink to nothing instead of overlapping.
    const auto knobWidth = c.right / 3;

    for (auto* knob : { &knobs[0], &knobs[1], &thresholdKnob })
    {
        auto cell = knobRow.removeFromLeft (knobWidth);
        knob->label.setBounds (cell.removeFromTop (knobCaptionHeight));
        knob->knob.setBounds (cell);
    }

    right.removeFromTop (8);
    placePair (triggerBox, right.removeFromTop (pairHeight), maxTriggerBoxWidth);

    right.removeFromTop (6);
    auto pair = right.removeFromTop (pairHeight);
    // A cap of c.right has no effect on boxes in half the column; they simply fill their halves.
    // If the width is odd, the spare pixel goes to the grid offset.
    placePair (lineSourceBox, pair.removeFromLeft (c.right / 2), c.right);
    placePair (gridOffsetBox, pair, c.right);

    right.removeFromTop (12);
    helpLabel.setBounds (right);
}

void SetupPage::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto c = columns (getWidth(), getHeight());

    g.setColour (theme.panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    // Title and heads together take at most 24 + 22 = 46 px, which fits the 50 px header that
    // columns() reserves above the first row. On a low page the title gets its height first and
    // the heads take what remains.
    const auto titleHeight = std::max (0, std::min (getHeight() - 2 * margin, 24));
    g.setColour (titleColour);
    g.setFont (ui::condensedFont (18.0f));
    g.drawText ("BOMBER - TARGETS & RANGES", margin, margin, c.left, titleHeight, juce::Justification::topLeft, true);

    // The heads sit over the bars, 8 px wider on each side.
    const auto headHeight = std::max (0, std::min (getHeight() - 2 * margin - titleHeight, 22));
    const auto rest = c.left - c.toggle;
    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (12.0f));
    g.drawText ("knob at 0%", c.toggle + 20, margin + titleHeight, rest / 2, headHeight, juce::Justification::centred, true);
    g.drawText ("knob at 100%", c.toggle + 20 + rest / 2, margin + titleHeight, rest - rest / 2, headHeight,
                juce::Justification::centred, true);
}
