/*
 * Builds the page that edits the sidechain, ties its controls to the processor's parameters and
 * lays them out. Callbacks run both ways: the list and the multiband switch lead to
 * refreshSidechainPage(), while the editor reports back so that the SHAPES button and the list
 * follow it. refreshSidechainPage() sets what is visible for one band or three and only then calls
 * resized(), because the tool row gives out room by visibility. resized() also stores the three
 * panel areas that paint() frames.
 */
#include "editor/pages/SidechainPage.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr const char* depthIds[] = { "scDepth0", "scDepth1", "scDepth2" };
    // A tool's position here is the number given to editor.tool, so the order has to match what
    // the editor expects.
    constexpr const char* toolNames[] = { "POINTS", "DRAW", "LINE", "STEP" };

    constexpr int bandTabGroup = 41;
    constexpr int toolGroup = 42;

    /** Cuts a row into slots from the left or from the right: each slot takes its size, or what
        is left when that is less. */
    struct RowSlots
    {
        // left never passes right as long as sizes are not negative, so remaining() stays at 0 or
        // above. In a row from 100 to 130, a fromLeft() of 56 gives 30 px at x = 100, and the next
        // slot is 0 px wide at 130.
        int left = 0, right = 0;

        int remaining() const noexcept { return right - left; }

        juce::Rectangle<int> fromLeft (int size, int y, int height)
        {
            const auto width = std::min (remaining(), size);
            left += width;
            return { left - width, y, width, height };
        }

        juce::Rectangle<int> fromRight (int size, int y, int height)
        {
            const auto width = std::min (remaining(), size);
            right -= width;
            return { right, y, width, height };
        }

        void gap (int size) { left += std::min (remaining(), size); }
    };

    /** A button of the tool row sits 1 px inside its slot. */
    void placeInSlot (juce::Component& button, juce::Rectangle<int> slot)
    {
        button.setBounds (slot.getX() + 1, slot.getY() + 1, std::max (0, slot.getWidth() - 2), std::max (0, slot.getHeight() - 2));
    }

    void showKnob (ui::LabeledKnob& knob, bool visible)
    {
        knob.knob.setVisible (visible);
        knob.label.setVisible (visible);
    }
}

SidechainPage::SidechainPage (TavelikAudioProcessor& p)
    : editor (p), list (p), processor (p)
{
    list.rescanShapes();
    auto& tree = processor.apvts;

    addAndMakeVisible (editor);
    addAndMakeVisible (list);
    list.onChange = [this] { refreshSidechainPage(); };

    for (auto* toggle : { &onToggle, &multiToggle, &followToggle })
        addAndMakeVisible (toggle);

    // The attachments are declared after the buttons in the class, so they are destroyed first and
    // can still detach from them.
    onAttachment = ui::attachButton (tree, "scOn", onToggle);
    multiAttachment = ui::attachButton (tree, "scMulti", multiToggle);
    followAttachment = ui::attachButton (tree, "scFollow", followToggle);
    // JUCE tells a button's listeners before it runs onClick, so the attachment has already
    // written "scMulti" when the refresh reads it.
    multiToggle.onClick = [this] { refreshSidechainPage(); };
    followToggle.setTooltip ("The pump grows with the master line: no pump at the start of the build, full at the drop");

    const auto bands = bandNames();

    for (int i = 0; i < (int) bandTabs.size(); ++i)
    {
        auto& tab = bandTabs[(size_t) i];
        tab.setButtonText (bands[i]);
        tab.setClickingTogglesState (true);
        tab.setRadioGroupId (bandTabGroup);
        tab.setColour (juce::TextButton::buttonOnColourId, ui::bandColour (i));
        tab.onClick = [this, i] {
            editor.band = i;
            editor.repaint();
        };
        addAndMakeVisible (tab);
    }

    bandTabs[0].setToggleState (true, juce::dontSendNotification);

    for (int i = 0; i < (int) toolButtons.size(); ++i)
    {
        auto& button = toolButtons[(size_t) i];
        button.setButtonText (toolNames[i]);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (toolGroup);
        button.onClick = [this, i] {
            // In a radio group JUCE also sends a click to the button that is being switched off.
            // Without this test that button would write its own tool number as well.
            if (! toolButtons[(size_t) i].getToggleState())
                return;

            editor.tool = i;
            editor.repaint();
        };
        addAndMakeVisible (button);
    }

    toolButtons[0].setToggleState (true, juce::dontSendNotification);
    toolButtons[0].setTooltip ("Click: point  -  drag: move  -  right / double click: delete  -  round handle: bend  -  Cmd: off the grid");

    shapesButton.setClickingTogglesState (true);
    shapesButton.setTooltip ("Line shapes as this band's cycle - one click");
    shapesButton.onClick = [this] {
        editor.shapesOpen = shapesButton.getToggleState();
        editor.repaint();
    };
    editor.onChange = [this] {
        // A pick, or any press that closed the picker, switches the button off.
        shapesButton.setToggleState (editor.shapesOpen, juce::dontSendNotification);
        list.repaint();
    };
    addAndMakeVisible (shapesButton);

    invertButton.onClick = [this] {
        shaperEdit::invertBand (processor, editedBand());
        editor.repaint();
        list.repaint();
    };
    copyButton.onClick = [this] {
        shaperEdit::copyBandToOthers (processor, editedBand());
        editor.repaint();
    };
    saveButton.onClick = [this] { saveShape(); };
    saveButton.setTooltip ("Save this shape (all bands, cycle, split) - it shows in the list under the classics");

    for (auto* button : { &invertButton, &copyButton, &saveButton })
        addAndMakeVisible (button);

    ui::bindComboBox (*this, rateBox, tree, "Rate", scLengthNames(), "scLen");
    rateBox.box.setTooltip ("Rate: how long one cycle of the shape is, synced to the song (1/16 .. 2 bars, triplets)");

    ui::bindComboBox (*this, gridBox, tree, "Grid", { "1/4 cycle", "1/8 cycle", "1/16 cycle", "1/32 cycle" }, nullptr);
    // Set silently, so the callback below does not write editor.grid here; the editor's own
    // starting value has to agree with this choice.
    gridBox.box.setSelectedId (3, juce::dontSendNotification);
    gridBox.box.onChange = [this] {
        // Indices 0 to 3 give 4, 8, 16 and 32 steps per cycle. With nothing selected the index is
        // -1, which max() raises to 0, since a shift by a negative count is undefined.
        editor.grid = 4 << std::max (0, gridBox.box.getSelectedItemIndex());
        editor.repaint();
    };

    for (int k = 0; k < (int) depthKnobs.size(); ++k)
    {
        auto& knob = depthKnobs[(size_t) k];
        ui::addKnob (*this, knob, tree, depthIds[k], bands[k], -1);
        ui::percentText (knob.knob, 1.0f, "%");
        knob.knob.setColour (juce::Slider::rotarySliderFillColourId, ui::bandColour (k));
    }

    ui::addKnob (*this, lowKnob, tree, "bandLow", "Low / Mid", -1);
    lowKnob.knob.setTextValueSuffix (" Hz");
    lowKnob.knob.setColour (juce::Slider::rotarySliderFillColourId, ui::bandColour (0));
    ui::addKnob (*this, highKnob, tree, "bandHigh", "Mid / High", -1);
    highKnob.knob.setTextValueSuffix (" Hz");
    highKnob.knob.setColour (juce::Slider::rotarySliderFillColourId, ui::bandColour (2));

    // Runs while the page still has no size, so the layout code has to cope with a width and
    // height of 0.
    refreshSidechainPage();
}

int SidechainPage::editedBand() const
{
    return editor.activeShaperBand();
}

void SidechainPage::refreshSidechainPage()
{
    const auto* multiParameter = processor.rawParams.scMulti;
    const bool multi = multiParameter != nullptr && multiParameter->load() > 0.5f;

    for (auto& tab : bandTabs)
        tab.setVisible (multi);

    showKnob (depthKnobs[1], multi);
    showKnob (depthKnobs[2], multi);
    showKnob (lowKnob, multi);
    showKnob (highKnob, multi);
    copyButton.setVisible (multi);

    // One band is drawn in the high band's colour, so the single knob takes it too.
    auto& first = depthKnobs[0];
    first.name = multi ? "LOW" : "AMOUNT";
    first.label.setText (first.name, juce::dontSendNotification);
    first.knob.setColour (juce::Slider::rotarySliderFillColourId, ui::bandColour (multi ? 0 : 2));

    // JUCE calls resized() by itself only when the size changes, so switching between one band and
    // three needs this direct call, after the visibility is set.
    resized();
    editor.repaint();
    list.repaint();
}

void SidechainPage::saveShape()
{
    ui::askName (*this, "Save sidechain shape", "Saved in Music / Quenzel / Sidechain", "My pump", {}, {},
                 [this] (const juce::String& name, const juce::String&) {
                     if (processor.saveShaper (name))
                         list.rescanShapes();
                     else
                         ui::showMessage (*this, "Shape not saved", processor.itemStatusText);
                 });
}

//==============================================================================
void SidechainPage::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Each size is cut to what is left, which keeps widths and heights from going negative. At
    // 1000 x 600 the list takes 300, the gap 10 and the right side 690 from x = 310, with the
    // amounts 150 high at y = 450 and the shape area 440 high above them.
    const auto l = std::min (w, 300);
    const auto g = std::min (w - l, 10);
    const auto x0 = l + g, r = w - l - g;
    const auto b = std::min (h, 150);
    listArea = { 0, 0, l, h };
    amountArea = { x0, h - b, r, b };
    shapeArea = { x0, 0, r, (h - b) - std::min (h - b, 10) };

    // The 38 px are 30 above the column and 8 below it. At h = 600 the column is 562 high: the
    // switch takes 24 and the gap 4, so the list starts at y = 58 and is 534 high.
    const auto columnHeight = std::max (0, h - 38);
    const auto columnWidth = std::max (0, l - 20);
    const auto toggleHeight = std::min (columnHeight, 24);
    const auto gap = std::min (columnHeight - toggleHeight, 4);
    onToggle.setBounds (10, 30, columnWidth, toggleHeight);
    list.setBounds (10, 30 + toggleHeight + gap, columnWidth, columnHeight - toggleHeight - gap);

    const juce::Rectangle<int> content { x0 + 10, 28, std::max (0, r - 20), std::max (0, shapeArea.getHeight() - 34) };
    const auto rowHeight = std::min (content.getHeight(), 26);
    layOutToolRow (content.withHeight (rowHeight));
    const auto below = std::min (content.getHeight() - rowHeight, 6);
    editor.setBounds (content.withTrimmedTop (rowHeight + below));

    layOutAmounts ({ amountArea.getX() + 12, amountArea.getY() + 30, std::max (0, r - 24), std::max (0, b - 38) });
}

void SidechainPage::layOutToolRow (juce::Rectangle<int> row)
{
    const auto y = row.getY(), height = row.getHeight();
    RowSlots slots { row.getX(), row.getRight() };

    // The tabs are shown and hidden together, so the first one answers for the group.
    if (bandTabs[0].isVisible())
    {
        for (auto& tab : bandTabs)
            placeInSlot (tab, slots.fromLeft (50, y, height));

        slots.gap (8);
    }

    for (auto& button : toolButtons)
        placeInSlot (button, slots.fromLeft (56, y, height));

    slots.gap (6);
    placeInSlot (shapesButton, slots.fromLeft (64, y, height));
    slots.gap (6);
    rateBox.label.setBounds (slots.fromLeft (32, y, height));
    placeInSlot (rateBox.box, slots.fromLeft (84, y, height));
    slots.gap (4);
    placeInSlot (gridBox.box, slots.fromLeft (92, y, height));
    gridBox.label.setBounds ({});

    // The right-hand buttons share what the left side leaves, outermost first, so in a narrowing
    // row INVERT shrinks first, then COPY TO BANDS, then SAVE. With the band tabs the left side
    // takes 670 px and the right 216; without them it is 512 and 112.
    placeInSlot (saveButton, slots.fromRight (52, y, height));
    placeInSlot (copyButton, slots.fromRight (copyButton.isVisible() ? 104 : 0, y, height));
    placeInSlot (invertButton, slots.fromRight (60, y, height));
}

void SidechainPage::layOutAmounts (juce::Rectangle<int> content)
{
    const auto a = content.getWidth(), d = content.getHeight();
    const auto p = std::min (a, 290);
    const auto multiHeight = std::min (d, 24);
    multiToggle.setBounds (content.getX(), content.getY(), p, multiHeight);
    followToggle.setBounds (content.getX(), content.getY() + multiHeight, p, std::min (d - multiHeight, 24));

    RowSlots slots { content.getX() + p, content.getRight() };
    slots.gap (12);
    // Five knobs share the width in whole pixels: 500 px gives 100 each, and from 550 px on the
    // cap of 110 holds.
    const auto knobWidth = std::min (slots.remaining() / 5, 110);

    // Hidden knobs get their slots too, so the first knob stays where it is when multiband is
    // switched.
    for (auto& knob : depthKnobs)
        ui::placeKnob (knob, slots.fromLeft (knobWidth, content.getY(), d));

    slots.gap (20);
    ui::placeKnob (lowKnob, slots.fromLeft (knobWidth, content.getY(), d));
    ui::placeKnob (highKnob, slots.fromLeft (knobWidth, content.getY(), d));
}

void SidechainPage::paint (juce::Graphics& g)
{
    ui::drawPanel (g, listArea, "SIDECHAIN", ui::bandColour (2), {});
    ui::drawPanel (g, shapeArea, "SHAPE", juce::Colours::white, "one cycle on the song grid - draw the volume; multiband: one curve per band");
    ui::drawPanel (g, amountArea, "AMOUNT & BANDS", juce::Colours::white, {});
}
