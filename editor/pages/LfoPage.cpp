/*
 * Runs a page of two panels, one editing the LFO record of the selected lane and one bound to the
 * global LFO's parameters. A change to a lane control goes through pushLaneLfo, which gathers the
 * controls into one record for the processor. Presets, copy, paste and bake go the other way: the
 * processor acts first, then pullLaneLfo reads the result back. The filling flag keeps a read-back
 * from being written out again. The page does not change the selected lane itself but asks through
 * onSelectLane, so pullLaneLfo has to be called once the selection has moved.
 */
#include "editor/pages/LfoPage.h"

#include "editor/Look.h"
#include "engine/Lanes.h"
#include "processor/ChoiceLists.h"

#include <cmath>

namespace
{
    // Stands in until the first pullLaneLfo, at the end of the constructor, gives the knobs their
    // lane's colour.
    const juce::Colour unpulledKnobColour { 0xffa78bfa };
    constexpr int leftColumnWidth = 92;
    constexpr int rowHeight = 24;
    constexpr int tilesHeight = 44;
    // Room above the knobs for the captions that paint draws there; a smaller value would push
    // them into the tiles.
    constexpr int knobsTop = 12;

    /** A panel's content: inset, less the title strip. */
    juce::Rectangle<int> contentOf (juce::Rectangle<int> panel)
    {
        auto content = panel.reduced (10, 6);
        content.removeFromTop (22);
        return content;
    }

    /** Left and right halves of a row, each inset by inset on both sides. */
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> halves (juce::Rectangle<int> row, int inset)
    {
        // removeFromLeft shrinks row, so what remains is the right half, and an odd pixel goes
        // there: 145 splits into 72 and 73.
        auto left = row.removeFromLeft (row.getWidth() / 2);
        return { left.reduced (inset, 0), row.reduced (inset, 0) };
    }
}

LfoPage::LfoPage (TavelikAudioProcessor& p)
    : scope (p)
    , processor (p)
{
    auto& tree = processor.apvts;

    modTiles.showRampPresets = true;
    laneTiles.onPick = [this] (int preset) {
        processor.applyLfoPreset (lane(), preset);
        pullLaneLfo();
    };
    modTiles.onPick = [this] (int preset) {
        // -1 in place of a lane number addresses the MOD LFO. The pull afterwards also refreshes
        // the texts of its two rate knobs.
        processor.applyLfoPreset (-1, preset);
        pullLaneLfo();
        scope.repaint();
    };

    // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected". The page itself works
    // with indices, which start at 0.
    shapeBox.addItemList (lfoShapeNames(), 1);
    laneBox.addItemList (laneDisplayNames(), 1);
    laneBox.setTooltip ("Which lane this LFO sits on (or click a lane chip below)");
    laneBox.onChange = [this] {
        if (! filling && onSelectLane != nullptr)
            onSelectLane (laneBox.getSelectedItemIndex());
    };
    shapeBox.onChange = [this] { pushLaneLfo(); };

    for (auto* knob : { &rateKnob, &toKnob, &depthKnob, &curveKnob })
        setUpLaneKnob (*knob);

    // Replaces the 0 to 1 range given by setUpLaneKnob, so it has to come after that loop.
    curveKnob.setRange (-1.0, 1.0);
    curveKnob.setDoubleClickReturnValue (true, 0.0);
    curveKnob.setTooltip ("How the From > To glide moves: straight, late (stays slow, rushes at the end) or early");
    curveKnob.textFromValueFunction = [] (double v) { return curveText (v); };
    depthKnob.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; };

    // The text depends on the Sync button as well as on the value, and a slider does not notice a
    // change of Sync. That is why refreshRateTexts exists.
    for (auto* knob : { &rateKnob, &toKnob })
        knob->textFromValueFunction = [this] (double v) { return lfoRateText (clampLaneValue ((float) v), syncButton.getToggleState()); };

    rampButton.setTooltip ("From > To: the LFO speeds up (or slows down) over the build - Rate at the start, To at the end");
    onButton.onClick = [this] { pushLaneLfo(); };
    syncButton.onClick = [this] {
        pushLaneLfo();
        refreshRateTexts();
    };
    // pushLaneLfo shows or hides the To and Curve knobs but does not move anything. The knob
    // widths and the "Rate" or "From" caption also depend on this button, so layout and painting
    // follow.
    rampButton.onClick = [this] {
        pushLaneLfo();
        resized();
        repaint();
    };

    copyButton.setTooltip ("Copy this lane's LFO");
    pasteButton.setTooltip ("Paste the copied LFO onto this lane");
    bakeButton.setTooltip ("Draw the LFO into the lane's line (then the LFO switches off and you can edit the result)");
    // Copying leaves the lane's controls as they are; the pull is there to enable PASTE, which
    // depends on hasLfoClipboard.
    copyButton.onClick = [this] {
        processor.copyLaneLfo (lane());
        pullLaneLfo();
    };
    pasteButton.onClick = [this] {
        processor.pasteLaneLfo (lane());
        pullLaneLfo();
    };
    bakeButton.onClick = [this] {
        processor.bakeLaneLfo (lane());
        pullLaneLfo();
    };

    // The MOD LFO's controls are bound to its parameters and keep no state of their own.
    ui::addKnob (*this, modDepthKnob, tree, "lfoDepth", "Depth", lanes::lfoDepth);
    ui::percentText (modDepthKnob.knob, 1.0f, "%");
    ui::addKnob (*this, modFromKnob, tree, "lfoFrom", "Rate From", lanes::lfoRate);
    ui::addKnob (*this, modToKnob, tree, "lfoTo", "Rate To", lanes::lfoRate);

    for (auto* knob : { &modFromKnob, &modToKnob })
    {
        knob->knob.textFromValueFunction = [this] (double v) {
            return hitRateText ((float) v, ui::rawIsOn (processor.rawParams.lfoSync));
        };
        // Assigning the function does not rewrite the text already shown.
        knob->knob.updateText();
    }

    for (auto* knob : { &modDepthKnob, &modFromKnob, &modToKnob })
    {
        knob->knob.onValueChange = [this] { scope.repaint(); };
        // The lane number is copied when the handler is made, because the loop's knob pointer is
        // gone by the time a drag starts.
        knob->knob.onDragStart = [this, laneNumber = knob->lane] { selectLane (laneNumber); };
    }

    ui::bindComboBox (*this, modShapeCombo, tree, "Shape", lfoShapeNames(), "lfoShape");
    ui::bindComboBox (*this, modTargetCombo, tree, "Target", lfoTargetNames(), "lfoTarget");
    modSyncAttachment = ui::attachButton (tree, "lfoSync", modSyncButton);
    // Sync changes how the rates read but not their values, so the texts are renewed by hand. JUCE
    // calls a button's listeners, the attachment among them, before onClick, so lfoSync already
    // holds the new state here.
    modSyncButton.onClick = [this] {
        modFromKnob.knob.updateText();
        modToKnob.knob.updateText();
        scope.repaint();
    };

    depthLaneButton.setTooltip ("Draw where the MOD LFO is on / off and how deep");
    rateLaneButton.setTooltip ("Draw the MOD LFO rate over the build - synced divisions or free Hz up to 2 kHz (stretch)");
    depthLaneButton.onClick = [this] { selectLane (lanes::lfoDepth); };
    rateLaneButton.onClick = [this] { selectLane (lanes::lfoRate); };

    // The list type is spelled out because the addresses are of different classes and no common
    // type could be deduced.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &scope, &laneTiles, &modTiles, &onButton, &syncButton, &rampButton,
                                                                        &shapeBox, &laneBox, &rateKnob, &toKnob, &depthKnob, &curveKnob,
                                                                        &copyButton, &pasteButton, &bakeButton, &modSyncButton,
                                                                        &depthLaneButton, &rateLaneButton })
        addAndMakeVisible (c);

    // Comes last because the boxes need their items and the knobs their ranges and text functions
    // before values are filled in.
    pullLaneLfo();
}

LfoPage::~LfoPage() = default;

int LfoPage::lane() const noexcept
{
    // Clamping here lets the callers use the result as a lane index without a check of their own.
    return juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, processor.selectedLane);
}

void LfoPage::selectLane (int laneNumber)
{
    if (onSelectLane != nullptr)
        onSelectLane (laneNumber);
}

void LfoPage::setUpLaneKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 15);
    knob.setRange (0.0, 1.0);
    // A drag of 200 pixels covers the whole range, so 50 pixels move a 0 to 1 knob by 0.25 and the
    // Curve knob by 0.5.
    knob.setMouseDragSensitivity (200);
    knob.setColour (juce::Slider::rotarySliderFillColourId, unpulledKnobColour);
    knob.onValueChange = [this] { pushLaneLfo(); };

    // Touching a knob of a switched-off LFO means the user wants to hear it.
    knob.onDragStart = [this] {
        if (onButton.getToggleState())
            return;

        // Switched on without a notification, so the push has to be made explicitly. It happens at
        // the start of the drag, before the value has moved.
        onButton.setToggleState (true, juce::dontSendNotification);
        pushLaneLfo();
    };
}

juce::String LfoPage::curveText (double value)
{
    // Affects the text alone: 0.02 reads "straight" yet is still stored as 0.02. Further out, -0.5
    // reads "50% early".
    if (std::abs (value) < 0.03)
        return "straight";

    return juce::String (juce::roundToInt (std::abs (value) * 100.0)) + (value > 0.0 ? "% late" : "% early");
}

void LfoPage::refreshRateTexts()
{
    rateKnob.updateText();
    toKnob.updateText();
}

void LfoPage::pushLaneLfo()
{
    // During a pull the controls hold a mix of the old and the new lane's settings, and writing
    // them back would spoil the new lane's record.
    if (filling)
        return;

    // The record is built afresh rather than read and altered, so a field added to LaneLfo without
    // a control here would fall back to its default on the next edit.
    LaneLfo lfo;
    lfo.on = onButton.getToggleState();
    lfo.sync = syncButton.getToggleState();
    // The index is -1 when nothing is selected, which becomes shape 0.
    lfo.shape = std::max (0, shapeBox.getSelectedItemIndex());
    lfo.rate = (float) rateKnob.getValue();
    lfo.depth = (float) depthKnob.getValue();
    lfo.ramp = rampButton.getToggleState();
    lfo.to = (float) toKnob.getValue();
    lfo.curve = (float) curveKnob.getValue();

    // A synced rate sits on a division, as the engine reads it.
    if (lfo.sync)
    {
        // Rounds to the nearest of the ten positions 0/9 to 9/9: 0.5 gives 4.5, rounds to 5 and is
        // stored as about 0.556. The knob keeps its unrounded position until the next pull.
        lfo.rate = std::round (lfo.rate * 9.0f) / 9.0f;
        lfo.to = std::round (lfo.to * 9.0f) / 9.0f;
    }

    processor.setLaneLfo (lane(), lfo);

    toKnob.setVisible (lfo.ramp);
    curveKnob.setVisible (lfo.ramp);
    refreshRateTexts();
}

void LfoPage::pullLaneLfo()
{
    // Set before the first control is touched and cleared after the last; returning early in
    // between would leave pushLaneLfo blocked.
    filling = true;
    const int laneNumber = lane();
    const auto lfo = processor.laneLfo (laneNumber);

    laneBox.setSelectedItemIndex (laneNumber, juce::dontSendNotification);
    // The clamp concerns the box alone. A stored shape outside the list stays as it is until the
    // next push writes the box's choice.
    shapeBox.setSelectedItemIndex (juce::jlimit (0, shapeBox.getNumItems() - 1, lfo.shape), juce::dontSendNotification);
    onButton.setToggleState (lfo.on, juce::dontSendNotification);
    syncButton.setToggleState (lfo.sync, juce::dontSendNotification);
    rampButton.setToggleState (lfo.ramp, juce::dontSendNotification);
    rateKnob.setValue (lfo.rate, juce::dontSendNotification);
    toKnob.setValue (lfo.to, juce::dontSendNotification);
    depthKnob.setValue (lfo.depth, juce::dontSendNotification);
    curveKnob.setValue (lfo.curve, juce::dontSendNotification);
    toKnob.setVisible (lfo.ramp);
    curveKnob.setVisible (lfo.ramp);

    const auto colour = ui::laneColour (laneNumber);

    for (auto* knob : { &rateKnob, &toKnob, &depthKnob, &curveKnob })
        knob->setColour (juce::Slider::rotarySliderFillColourId, colour);

    // Setting a knob to the value it already has does not renew its text, yet the new lane may
    // differ in Sync, so the texts are refreshed explicitly.
    refreshRateTexts();
    curveKnob.updateText();
    modFromKnob.knob.updateText();
    modToKnob.knob.updateText();
    pasteButton.setEnabled (processor.hasLfoClipboard());
    filling = false;

    // The page's size has not changed, so JUCE would not call this by itself, but the new record
    // may have switched the ramp and with it the knob layout.
    resized();
    repaint();
}

void LfoPage::resized()
{
    const int w = getWidth(), h = getHeight();
    // The left panel gets 47 percent of the width less the gap, rounded down. At a width of 1000
    // that is 465, so the right panel starts at 475 and is 525 wide.
    const int c = std::min (w, (int) ((w - 10) * 0.47));
    laneArea = { 0, 0, c, h };
    const int gap = std::min (10, w - c);
    modArea = { c + gap, 0, w - c - gap, h };

    // LANE LFO
    {
        // The lane box sits in the title strip: it spans 5 to 25 from the panel's top, while
        // contentOf starts at 28.
        auto boxRow = laneArea.reduced (12, 5);
        boxRow = boxRow.removeFromTop (20);
        laneBox.setBounds (boxRow.removeFromRight (130));

        auto content = contentOf (laneArea);
        laneTiles.setBounds (content.removeFromTop (tilesHeight));
        content.removeFromTop (6);

        auto column = content.removeFromLeft (leftColumnWidth);

        for (auto* button : { &onButton, &syncButton, &rampButton })
            button->setBounds (column.removeFromTop (rowHeight));

        const bool ramp = rampButton.getToggleState();
        // Four knobs of 62 make 248, two of 75 make 150. Without the ramp, To and Curve are hidden
        // and keep their old bounds.
        auto block = content.removeFromRight (ramp ? 248 : 150);
        block.removeFromTop (knobsTop);
        const int knobWidth = ramp ? 62 : 75;

        rateKnob.setBounds (block.removeFromLeft (knobWidth));

        if (ramp)
        {
            toKnob.setBounds (block.removeFromLeft (knobWidth));
            curveKnob.setBounds (block.removeFromLeft (knobWidth));
        }

        depthKnob.setBounds (block);

        auto strip = content.withTrimmedRight (6);
        shapeBox.setBounds (strip.removeFromTop (rowHeight).reduced (2));
        strip.removeFromTop (8);
        auto buttons = strip.removeFromTop (rowHeight);
        // Integer division drops the remainder, so the last button takes what is left: 100 splits
        // into 33, 33 and 34.
        const int third = buttons.getWidth() / 3;
        copyButton.setBounds (buttons.removeFromLeft (third).reduced (2));
        pasteButton.setBounds (buttons.removeFromLeft (third).reduced (2));
        bakeButton.setBounds (buttons.reduced (2));
    }

    // MOD LFO
    {
        auto content = contentOf (modArea);
        modTiles.setBounds (content.removeFromTop (tilesHeight));
        content.removeFromTop (4);

        auto knobs = content.removeFromLeft (180);
        const int third = knobs.getWidth() / 3;
        ui::placeKnob (modDepthKnob, knobs.removeFromLeft (third));
        ui::placeKnob (modFromKnob, knobs.removeFromLeft (third));
        ui::placeKnob (modToKnob, knobs);

        auto column = content.removeFromRight (150);
        const auto [shapeArea, targetArea] = halves (column.removeFromTop (rowHeight), 1);
        modShapeCombo.box.setBounds (shapeArea);
        modTargetCombo.box.setBounds (targetArea);
        // Empty bounds make the labels disappear, leaving the whole half row to the box.
        modShapeCombo.label.setBounds ({});
        modTargetCombo.label.setBounds ({});
        column.removeFromTop (4);
        modSyncButton.setBounds (column.removeFromTop (22));
        column.removeFromTop (4);
        const auto [depthArea, rateArea] = halves (column.removeFromTop (rowHeight), 1);
        depthLaneButton.setBounds (depthArea);
        rateLaneButton.setBounds (rateArea);

        // Placed last, as it fills whatever the knobs on the left and the column on the right have
        // not taken.
        scope.setBounds (content.withTrimmedRight (6));
    }
}

void LfoPage::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();

    ui::drawPanel (g, laneArea, "LANE LFO", ui::laneColour (lane()), {});
    // Read while painting, so the subtitle follows a newly drawn rate lane at the next repaint.
    const bool rateDrawn = processor.laneCustom[(size_t) lanes::lfoRate].load();
    ui::drawPanel (g, modArea, "MOD LFO", juce::Colours::white, rateDrawn ? "rate lane drawn (From / To unused)" : "tremolo / filter / pan");

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (11.0f, juce::Font::bold));
    const bool ramp = rampButton.getToggleState();

    const std::pair<juce::Slider*, const char*> captions[] { { &rateKnob, ramp ? "From" : "Rate" },
                                                             { &toKnob, "To" },
                                                             { &curveKnob, "Curve" },
                                                             { &depthKnob, "Depth" } };

    // Visibility decides which captions are drawn, so To and Curve lose theirs along with the
    // ramp. With the knobs at y 90, a caption runs from 77 to 91, in the space left by knobsTop.
    for (const auto& [knob, caption] : captions)
        if (knob->isVisible())
            g.drawText (caption, knob->getBounds().withY (knob->getY() - 13).withHeight (14), juce::Justification::centred);
}
