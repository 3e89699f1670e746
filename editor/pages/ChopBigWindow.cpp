/*
 * Builds the big editor's content and the window around it. The view's buttons write to the
 * processor; after most of these writes refreshChopBigView reads the state back into the controls,
 * and edited passes the change on to the owner. The grid box and the zoom buttons act on the view
 * alone and report nothing. A timer compares the processor's play position with the last one
 * painted and repaints both rolls when it has moved. The window owns the view through its content
 * slot, hands it the owner's change callback, and asks the owner to close it by a posted message.
 */
#include "editor/pages/ChopBigWindow.h"

#include "edition/Edition.h"
#include "editor/Binding.h"
#include "editor/Look.h"
#include "engine/HitLists.h"
#include "engine/LaneTables.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int sequencerModeGroup = 77;
    constexpr int refreshIntervalMs = 33;
    constexpr double playMoveEpsilon = 1.0e-4;
    constexpr double endEpsilon = 1.0e-6;
    constexpr int scrollBarThickness = 10;
    constexpr int windowMargin = 60;

    /** Takes up to wanted pixels of what is left of a row; nothing when the row is used up. */
    int take (int wanted, int& left) noexcept
    {
        // What is left never drops below zero, so later pieces get zero width: with 100 px left,
        // asking for 130 gives 100, and the next call gives 0.
        const auto width = std::min (wanted, std::max (left, 0));
        left -= width;
        return width;
    }
}

const std::array<ChopBigView::GridChoice, ChopBigView::numGridChoices> ChopBigView::gridChoices { {
    { "1/4", 1.0 },
    { "1/8", 0.5 },
    { "1/8T", 1.0 / 3.0 },
    { "1/16", 0.25 },
    { "1/16T", 1.0 / 6.0 },
    { "1/32", 0.125 },
} };

//==============================================================================
ChopBigView::ChopBigView (TavelikAudioProcessor& p)
    : processor (p), roll (p), seqRoll (p)
{
    // Both rolls get their grid by hand here, because the box below is set without a notification
    // and so gridChanged does not run.
    roll.setGrid (gridChoices[firstGridChoice].beats);
    seqRoll.setGrid (gridChoices[firstGridChoice].beats);
    // The false keeps the viewport from deleting the roll, which is a member of this view.
    viewport.setViewedComponent (&roll, false);
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);
    addAndMakeVisible (seqRoll);

    // Item ids start at 1 since a combo box takes id 0 as nothing selected; the lookups use the
    // zero-based index instead.
    for (int i = 0; i < numGridChoices; ++i)
        gridBox.addItem (gridChoices[(size_t) i].text, i + 1);

    gridBox.setSelectedItemIndex (firstGridChoice, juce::dontSendNotification);
    gridBox.onChange = [this] { gridChanged(); };
    addAndMakeVisible (gridBox);

    useRateButton.setButtonText ("USE RATE PATTERN");
    useRateButton.setClickingTogglesState (true);
    // The refresh reads the pattern back after the write, so the button ends up showing what the
    // processor holds rather than what was clicked.
    useRateButton.onClick = [this] {
        processor.setLaneOn (lanes::hitRate, useRateButton.getToggleState());
        refreshChopBigView();
        edited();
    };

    resetButton.setButtonText ("RESET TO PATTERN");
    resetButton.setTooltip ("Forget the drawn notes: back to the pattern as it comes");
    resetButton.onClick = [this] {
        processor.clearCustomHits();
        refreshChopBigView();
        edited();
    };

    clearButton.setButtonText ("CLEAR");
    clearButton.setTooltip ("No hits: draw your own");
    // An empty hit list is a drawn pattern without notes, unlike RESET, which drops the drawn
    // list.
    clearButton.onClick = [this] {
        processor.setCustomHits ({});
        refreshChopBigView();
        edited();
    };

    fillButton.setButtonText ("FILL");
    fillButton.setTooltip ("A note on every snap step (then stretch / delete)");
    fillButton.onClick = [this] { fill(); };

    zoomInButton.setButtonText ("+");
    zoomInButton.onClick = [this] { changeZoom (2.0f); };
    zoomOutButton.setButtonText ("-");
    zoomOutButton.onClick = [this] { changeZoom (0.5f); };

    // A radio button turned off by its group reports a click too; only the one turned on (or
    // clicked while on) sets the mode.
    stepsButton.setButtonText ("STEPS");
    stepsButton.onClick = [this] {
        if (stepsButton.getToggleState())
            setSeqMode (0);
    };
    midiButton.setButtonText ("MIDI");
    midiButton.onClick = [this] {
        if (midiButton.getToggleState())
            setSeqMode (1);
    };

    for (auto* button : { &stepsButton, &midiButton })
    {
        button->setClickingTogglesState (true);
        button->setRadioGroupId (sequencerModeGroup);
    }

    for (auto* button : { &useRateButton, &resetButton, &clearButton, &fillButton, &zoomInButton, &zoomOutButton, &stepsButton, &midiButton })
        addAndMakeVisible (*button);

    addAndMakeVisible (rhythmOnButton);
    // Ties the toggle to the "seqOn" parameter, so the value that setSeqMode writes shows up here
    // too.
    rhythmOnAttachment = ui::attachButton (processor.apvts, "seqOn", rhythmOnButton);

    // An edit on the roll can change which pattern is in use. The button follows without a
    // notification, so its own click handler does not write back.
    roll.onChange = [this] {
        useRateButton.setToggleState (ratePatternInUse(), juce::dontSendNotification);
        edited();
    };
    seqRoll.onEdited = [this] { edited(); };

    refreshChopBigView();
    startTimer (refreshIntervalMs);
}

ChopBigView::~ChopBigView()
{
    stopTimer();
}

bool ChopBigView::ratePatternInUse() const
{
    return processor.snapshotParameters().pattern == hitTables::lfoPattern;
}

void ChopBigView::edited()
{
    if (onChange != nullptr)
        onChange();
}

void ChopBigView::refreshChopBigView()
{
    useRateButton.setToggleState (ratePatternInUse(), juce::dontSendNotification);

    const auto* seqMode = processor.rawParams.seqMode;
    // Without the parameter the view falls back to STEPS. Turning one button on is enough, as the
    // radio group turns the other off.
    const bool melody = seqMode != nullptr && (int) seqMode->load() == 1;
    (melody ? midiButton : stepsButton).setToggleState (true, juce::dontSendNotification);

    roll.repaint();
    seqRoll.repaint();
}

void ChopBigView::setSeqMode (int mode)
{
    // A click on the mode that is already chosen comes here as well, so it also switches a resting
    // sequencer on again.
    processor.setParameterById ("seqMode", (float) mode);
    processor.setParameterById ("seqOn", 1.0f);
    refreshChopBigView();
    edited();
}

void ChopBigView::gridChanged()
{
    // The index is -1 when nothing is selected; the clamp turns that into the first entry.
    const auto index = juce::jlimit (0, numGridChoices - 1, gridBox.getSelectedItemIndex());
    roll.setGrid (gridChoices[(size_t) index].beats);
    seqRoll.setGrid (gridChoices[(size_t) index].beats);
    repaint();
}

void ChopBigView::fill()
{
    // One bar at a 0.25 beat grid gives 4 / 0.25 = 16 hits, each sounding for 0.125 beats. The
    // epsilon keeps a rounding error from adding a hit on the end itself, and the loop needs a
    // step above zero, which each grid choice has.
    const auto total = processor.snapshotParameters().bars * 4.0;
    const auto step = roll.getGrid();
    std::vector<HitEvent> hits;

    // Counted in whole steps, so that a triplet grid does not drift over 32 bars.
    for (int k = 0; k * step < total - endEpsilon; ++k)
    {
        HitEvent hit;
        hit.beat = k * step;
        hit.gate = step * 0.5;
        hits.push_back (hit);
    }

    processor.setCustomHits (std::move (hits));
    refreshChopBigView();
    edited();
}

void ChopBigView::changeZoom (float factor)
{
    // Factors of 2 and 0.5 walk through 1, 2, 4 and 8. The view's own size stays the same, so the
    // layout has to be run by hand to give the roll its new width.
    zoom = juce::jlimit (1.0f, maximumZoom, zoom * factor);
    resized();
}

//==============================================================================
void ChopBigView::resized()
{
    // A view 530 px high leaves 510 inside the margins: 214 for the top panel, a gap of 10 and 286
    // for the bottom one. In a tiny view each piece is cut to what remains instead of going
    // negative.
    const auto w = std::max (0, getWidth() - 20);
    const auto h = std::max (0, getHeight() - 20);
    const auto top = std::min (h, (int) (h * 0.42));
    const auto gap = std::min (h - top, 10);
    topPanel = { 10, 10, w, top };
    bottomPanel = { 10, 10 + top + gap, w, h - top - gap };

    // The top row: the hit buttons from the left, zoom and grid from the right.
    const auto cw = std::max (0, w - 24);
    const auto ch = std::max (0, top - 40);
    const auto r = std::min (ch, 28);
    const auto rowY = 42;
    auto left = cw;
    auto x = 22;

    const std::pair<juce::TextButton*, int> hitButtons[] { { &useRateButton, 130 }, { &resetButton, 150 }, { &fillButton, 70 }, { &clearButton, 70 } };

    for (auto [button, wanted] : hitButtons)
    {
        // With 300 px in the row, the first two buttons and their gaps use 292, FILL gets the last
        // 8 and CLEAR gets none.
        const auto width = take (wanted, left);
        button->setBounds (x, rowY, width, r);
        x += width;
        x += take (6, left);
    }

    // The right group counts its own room from the full row and knows nothing of the left one. In
    // a view 800 px wide the row has 756 px, of which the left group takes 444 and the right one
    // 164.
    auto right = 22 + cw;
    auto rightLeft = cw;
    const auto plus = take (32, rightLeft);
    zoomInButton.setBounds (right - plus, rowY, plus, r);
    right -= plus;
    const auto minus = take (32, rightLeft);
    zoomOutButton.setBounds (right - minus, rowY, minus, r);
    right -= minus + take (10, rightLeft);
    const auto box = take (90, rightLeft);
    gridBox.setBounds (right - box, rowY, box, r);

    const auto below = std::min (ch - r, 6);
    viewport.setBounds (22, rowY + r + below, cw, ch - r - below);
    // Above a zoom of 1 the roll is wider than the viewport and the scroll bar appears, so the
    // roll gives up that height to stay fully in sight.
    const auto rollHeight = viewport.getHeight() - (zoom > 1.0f ? scrollBarThickness : 0);
    roll.setSize (juce::roundToInt ((float) cw * zoom), std::max (0, rollHeight));

    const auto bw = std::max (0, w - 24);
    const auto bh = std::max (0, bottomPanel.getHeight() - 40);
    const auto rb = std::min (bh, 28);
    const auto rowB = bottomPanel.getY() + 32;
    auto bottomLeft = bw;
    const auto rhythmWidth = take (120, bottomLeft);
    rhythmOnButton.setBounds (22, rowB, rhythmWidth, rb);
    const auto stepsWidth = take (80, bottomLeft);
    stepsButton.setBounds (22 + rhythmWidth, rowB, stepsWidth, rb);
    midiButton.setBounds (22 + rhythmWidth + stepsWidth, rowB, take (80, bottomLeft), rb);

    const auto belowB = std::min (bh - rb, 6);
    seqRoll.setBounds (22, rowB + rb + belowB, bw, bh - rb - belowB);
}

void ChopBigView::paint (juce::Graphics& g)
{
    g.fillAll (ui::currentTheme().bg);
    ui::drawPanel (g, topPanel, "HITS  -  LIKE MIDI NOTES", ui::laneColour (lanes::hitRate),
                   "click: note  -  drag: move  -  drag the right edge: longer / shorter  -  right click (hold: erase) / double click: delete  -  Cmd: off the grid");
    ui::drawPanel (g, bottomPanel, "RHYTHMIC SEQUENCER  -  STEPS / MIDI", ui::laneColour (lanes::pitch),
                   "MIDI: drag a note's right edge to stretch it");
}

void ChopBigView::timerCallback()
{
    // A standing song costs nothing: the rolls repaint only when the position moved.
    const auto position = processor.buildPosition.load();

    // The stored position changes only along with a repaint, so very small moves add up until they
    // pass the threshold.
    if (std::abs (position - lastPlayPosition) <= playMoveEpsilon)
        return;

    lastPlayPosition = position;
    roll.repaint();
    seqRoll.repaint();
}

//==============================================================================
ChopBigWindow::ChopBigWindow (TavelikAudioProcessor& processor, juce::LookAndFeel* look, std::function<void()> closeCallback,
                              std::function<void()> changeCallback)
    : juce::DocumentWindow (title(), ui::currentTheme().bg, juce::DocumentWindow::closeButton, true)
    , onClose (std::move (closeCallback))
{
    setUsingNativeTitleBar (true);

    if (look != nullptr && look != &getLookAndFeel())
        setLookAndFeel (look);

    auto content = std::make_unique<ChopBigView> (processor);
    content->onChange = std::move (changeCallback);
    // The plain pointer is taken before ownership goes to the window. The false below keeps the
    // window from taking its size from the content.
    view = content.get();
    setContentOwned (content.release(), false);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a display the stand-by area of 1600 x 1000 gives a first size of 1500 x 900.
    setBounds (initialBounds (display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1600, 1000)));

    setAlwaysOnTop (true);
    setVisible (true);
    toFront (true);
}

ChopBigWindow::~ChopBigWindow()
{
    // The look came from outside, so the window lets go of it before it is torn down.
    setLookAndFeel (nullptr);
}

juce::String ChopBigWindow::title()
{
    return juce::String (edition::productName) + " - big editor";
}

juce::Rectangle<int> ChopBigWindow::initialBounds (juce::Rectangle<int> userArea)
{
    // A user area of 1280 x 720 gives 1220 x 660; one narrower than 860 still gives the minimum
    // width of 800.
    const auto w = juce::jlimit (minimumWidth, largestWidth, userArea.getWidth() - windowMargin);
    const auto h = juce::jlimit (minimumHeight, largestHeight, userArea.getHeight() - windowMargin);
    return juce::Rectangle<int> (w, h).withCentre (userArea.getCentre());
}

void ChopBigWindow::closeButtonPressed()
{
    // The owner deletes the window in this callback, which must not happen while the window's own
    // button code is running. The message carries a copy of the callback, so it outlives the
    // window.
    if (onClose != nullptr)
        juce::MessageManager::callAsync ([callback = onClose] { callback(); });
}
