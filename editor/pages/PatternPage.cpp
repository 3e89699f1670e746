/*
 * Builds the pattern page: a column of pattern choices and hit envelope, the hit grid, the rate
 * line and the step or melody sequencer. Edits go to the processor, and the widgets are then
 * repainted or read back through refreshPatternPage and applySeqMode, which set them without
 * notification so that no handler fires again. The constructor builds the controls before wiring
 * their callbacks and refreshes last. A timer polls the processor's capture state until the notes
 * are taken, and resized stores the section and envelope rectangles that paint needs.
 */
#include "editor/pages/PatternPage.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/Platform.h"
#include "editor/pages/PatternsPopup.h"
#include "engine/HitLists.h"
#include "engine/Lanes.h"
#include "engine/NotePatterns.h"
#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace patternPage
{
    // Lengths are in beats, so a quarter is 1.0 and a triplet eighth goes three to the beat. The
    // order is that of the paint grid box, whose selected index looks up the entry here.
    const std::array<PaintGrid, numPaintGrids> paintGrids { {
        { "1/4", 1.0 },
        { "1/8", 0.5 },
        { "1/16", 0.25 },
        { "1/32", 0.125 },
        { "1/8 triplet", 1.0 / 3.0 },
        { "1/16 triplet", 1.0 / 6.0 },
    } };

    // Precision falls as the time grows: 4.25 keeps one decimal, 250 gives "250 ms" and 1500 gives
    // "1.50 s". The envelope's text parser has to understand these same endings.
    juce::String timeText (double milliseconds)
    {
        if (milliseconds < 10.0)
            return juce::String (milliseconds, 1) + " ms";

        if (milliseconds < 1000.0)
            return juce::String (juce::roundToInt (milliseconds)) + " ms";

        return juce::String (milliseconds / 1000.0, 2) + " s";
    }

    // Gives the position in barChoices of the largest choice that fits: 3 bars select the item
    // "2", 6 select "4", 16 select "8", and 0 falls back to the first.
    int barsItemFor (int bars) noexcept
    {
        if (bars >= 8)
            return 3;

        if (bars >= 4)
            return 2;

        return bars >= 2 ? 1 : 0;
    }

    // Lengthens a melody by repeating it whole. Going from 2 bars to 8 adds copies at beats 8, 16
    // and 24; from 3 to 8 one copy fits, and bars 7 and 8 stay empty. Shortening only changes the
    // bar count and leaves the note list as it is.
    tvx::NotePattern resizedMelody (const tvx::NotePattern& melody, int bars)
    {
        auto copy = melody;
        const auto from = std::max (1, melody.bars);

        for (int k = 1; k < bars / from; ++k)
            for (const auto& note : melody.notes)
                copy.notes.push_back ({ note.start + k * from * 4.0, note.length, note.semitone });

        copy.bars = bars;
        return copy;
    }

    // Moves the notes by a sixteenth, a quarter of a beat, and wraps them round the melody's
    // length. Note lengths and list order stay as they were.
    tvx::NotePattern shiftedMelody (const tvx::NotePattern& melody, int direction)
    {
        auto copy = melody;
        const auto length = 4.0 * std::max (1, melody.bars);

        for (auto& note : copy.notes)
            note.start = std::fmod (note.start + 0.25 * direction + length, length);

        return copy;
    }
}

namespace
{
    // Radio groups work among the children of one parent, and both groups sit on this page, so the
    // two ids must differ.
    constexpr int barPageGroup = 31;
    constexpr int seqModeGroup = 41;
    constexpr int captureIntervalMs = 100;
    // The bars box lists these in order and barsItemFor returns positions in them, so a change
    // here needs the same change there and in the limit in chooseBars.
    constexpr int barChoices[] = { 1, 2, 4, 8 };

    /** The rate pattern section, the hit envelope and the RATE PATTERN title share the hit-rate
        lane's blue; the sequencer's title takes the pitch lane's yellow. */
    juce::Colour rateBlue()
    {
        return ui::laneColour (lanes::hitRate);
    }
    juce::Colour sequencerYellow()
    {
        return ui::laneColour (lanes::pitch);
    }

    // The inset comes off both sides, so dx = 1 leaves a gap of 2 between neighbouring buttons.
    void place (juce::Component& component, juce::Rectangle<int> area, int dx = 0)
    {
        component.setBounds (area.reduced (dx, 0));
    }

    // The caption is a component of its own and would stay on screen if only the knob were hidden.
    void showKnob (ui::LabeledKnob& knob, bool visible)
    {
        knob.knob.setVisible (visible);
        knob.label.setVisible (visible);
    }

}

//==============================================================================
PatternPage::PatternPage (TavelikAudioProcessor& p)
    : hitGrid (p), processor (p), rateLane (p), seqEditor (p), dragMidiButton (p, false, "DRAG MIDI")
{
    addAndMakeVisible (hitGrid);
    addAndMakeVisible (rateLane);
    addAndMakeVisible (seqEditor);

    dragMidiButton.setTooltip ("Drag the sequence into your DAW as a MIDI clip (root = C3)");
    addAndMakeVisible (dragMidiButton);

    buildPatternColumn();
    buildSequencer();
    buildEnvelope();
    buildRateSection();
    // Comes after the build steps, so setting up the controls does not run these handlers.
    wireWidgets();

    // A capture armed in an editor that was closed goes on in the processor; this page shows
    // it and watches it. One that finished meanwhile is taken at once, before a click on the
    // button could cancel it.
    captureTimer.callback = [this] { captureTick(); };

    // The states as this page uses them: 0 is idle, 1 armed and waiting, 2 recording, 3 finished
    // with notes to collect.
    if (const auto state = processor.captureState.load(); state != 0)
    {
        showCaptureState (state);
        // Started before the immediate tick below, because that tick stops the timer again once it
        // has taken the notes.
        captureTimer.startTimer (captureIntervalMs);

        if (state == 3)
            captureTick();
    }

    // Brings the controls without an attachment, such as the locks, bar pages and sequence box, in
    // line with the processor.
    refreshPatternPage();
}

PatternPage::~PatternPage()
{
    // Ends the polling, not the capture: the processor stays armed, and a later page picks it up
    // in its constructor.
    captureTimer.stopTimer();
    bigWindow.reset();
}

void PatternPage::buildPatternColumn()
{
    auto& tree = processor.apvts;

    ui::bindComboBox (*this, patternBox, tree, "Pattern", patternNames(), "pattern");
    ui::bindComboBox (*this, lengthBox, tree, "Length", lengthNames(), "length");

    juce::StringArray gridNames;

    for (const auto& grid : patternPage::paintGrids)
        gridNames.add (grid.text);

    // The null id leaves this box without a parameter: the paint grid belongs to the editor and is
    // not saved through the tree.
    ui::bindComboBox (*this, paintGridBox, tree, "Click / drag paints", gridNames, nullptr);
    // Selects the item silently, so hitGrid.paintGrid is not written here; the grid's own starting
    // value has to agree with this entry.
    paintGridBox.box.setSelectedItemIndex (patternPage::firstPaintGrid, juce::dontSendNotification);

    swingAttachment = ui::attachSlider (tree, "swing", swingSlider);
    ui::styleAsBar (swingSlider, ui::currentTheme().accent.withAlpha (0.4f));
    ui::percentText (swingSlider, 1.0f, "%", "Swing ");
    swingSlider.setTooltip ("Swing: the off-beat hits move late (drag up / down)");
    addAndMakeVisible (swingSlider);

    swingGridBox.addItemList ({ "1/16", "1/8" }, 1);
    swingGridAttachment = ui::attachCombo (tree, "swingGrid", swingGridBox);
    addAndMakeVisible (swingGridBox);

    for (auto* lock : { &patternLockToggle, &lengthLockToggle })
    {
        lock->setTooltip ("Keep this when presets change / RND");
        addAndMakeVisible (lock);
    }

    useRatePatternButton.setClickingTogglesState (true);
    useRatePatternButton.setTooltip ("Hits come from the Hit Rate line: draw it below, synced divisions or free speed");
    resetToPatternButton.setTooltip ("Back to the pattern as it comes (your edits go)");
    fillAllButton.setTooltip ("Fill the whole build with hits at the paint grid");
    oneLongHitButton.setTooltip ("One hit held for the whole build: a long pad plays through, then chop it (Afro Chop etc.)");
    myPatternsButton.setTooltip ("Patterns: presets, save yours, load yours (also: right click on an empty cell)");

    for (auto* button : { &myPatternsButton, &oneLongHitButton, &fillAllButton, &resetToPatternButton, &useRatePatternButton })
        addAndMakeVisible (button);

    for (int j = 0; j < (int) barPageButtons.size(); ++j)
    {
        auto& button = barPageButtons[(size_t) j];
        // Eight bars to a page: button 0 reads "BARS 1-8", button 1 "BARS 9-16".
        button.setButtonText ("BARS " + juce::String (8 * j + 1) + "-" + juce::String (8 * j + 8));
        button.setClickingTogglesState (true);
        button.setRadioGroupId (barPageGroup);
        // Added hidden; refreshPatternPage shows the ones the build's length calls for.
        addChildComponent (button);
    }

    barPageButtons[0].setToggleState (true, juce::dontSendNotification);
}

void PatternPage::buildSequencer()
{
    auto& tree = processor.apvts;

    stepsButton.setTooltip ("A note on every 1/16 step that has a hit");
    midiButton.setTooltip ("Free notes like a piano roll: the hits only sound inside a note and take its pitch, every note start plays");
    shiftEarlierButton.setTooltip ("Move the whole sequence one step earlier");
    shiftLaterButton.setTooltip ("Move the whole sequence one step later");
    importButton.setTooltip ("Load your own .mid file (or drop it on the roll)");
    bigButton.setTooltip ("Bigger roll (the whole page) / back");
    captureButton.setTooltip ("Arm it, then play a MIDI clip on this track in your DAW: the notes land in the roll (from the bar of the first note, for the roll's length)");
    patternFromMidiButton.setTooltip ("The pattern takes the rhythm of the MIDI notes (a hit on every note start)");
    midiFromPatternButton.setTooltip ("The MIDI notes follow the pattern: a note on every hit, notes without a hit are removed");

    // A radio click also reports the button it turns off, and a click on the lit one reports
    // again: the handlers act only for the button that is lit, and only on a change of mode.
    for (auto* button : { &stepsButton, &midiButton })
    {
        button->setClickingTogglesState (true);
        button->setRadioGroupId (seqModeGroup);
    }

    for (auto* button : { &stepsButton, &midiButton, &shiftEarlierButton, &shiftLaterButton, &importButton, &bigButton,
                          &captureButton, &patternFromMidiButton, &midiFromPatternButton })
        addAndMakeVisible (button);

    // Starts with the step names and no parameter. applySeqMode swaps the list with the mode and
    // clears the selection when the sequence matches no entry, which brings up the "edited" text.
    ui::bindComboBox (*this, sequenceBox, tree, "Sequence", melodyStepNames(), nullptr);
    sequenceBox.box.setTextWhenNothingSelected ("edited");

    juce::StringArray barTexts;

    // Filled from barChoices, so an item's index is also its index there.
    for (const auto bars : barChoices)
        barTexts.add (juce::String (bars));

    ui::bindComboBox (*this, barsBox, tree, "Bars", barTexts, nullptr);

    ui::addKnob (*this, stepsKnob, tree, "seqLen", "Steps", lanes::pitch);

    addAndMakeVisible (syncToggle);
    addAndMakeVisible (seqOnToggle);
    syncAttachment = ui::attachButton (tree, "hitSync", syncToggle);
    seqOnAttachment = ui::attachButton (tree, "seqOn", seqOnToggle);
}

void PatternPage::buildEnvelope()
{
    auto& tree = processor.apvts;

    // Ties a knob to its parameter, caption and kind of text, so the loop below can treat the five
    // alike. The references point at the page's members.
    struct EnvelopeKnob
    {
        ui::LabeledKnob& knob;
        const char* paramId;
        const char* caption;
        bool percent;
    };

    const EnvelopeKnob knobs[] = {
        { envDryWetKnob, "gateMix", "Dry/Wet", true },
        { envAttackKnob, "gateA", "Attack", false },
        { envDecayKnob, "gateD", "Decay", false },
        { envSustainKnob, "gateS", "Sustain", true },
        { envReleaseKnob, "gateR", "Release", false },
    };

    for (const auto& entry : knobs)
    {
        auto& knob = entry.knob.knob;
        ui::addKnob (*this, entry.knob, tree, entry.paramId, entry.caption, -1);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
        knob.setColour (juce::Slider::rotarySliderFillColourId, rateBlue());

        // Dry/Wet and Sustain are shares and read as percent; the other three are times in
        // milliseconds.
        if (entry.percent)
        {
            ui::percentText (knob, 1.0f, "%");
        }
        else
        {
            knob.textFromValueFunction = [] (double ms) { return patternPage::timeText (ms); };
            knob.valueFromTextFunction = [] (const juce::String& text) {
                // Typed text is read as milliseconds unless it ends in " s" with the space, as
                // timeText writes it: "1.5 s" gives 1500, "250 ms" gives 250 and a bare "20" gives
                // 20.
                const auto seconds = text.trim().endsWithIgnoreCase (" s") && ! text.containsIgnoreCase ("ms");
                return text.getDoubleValue() * (seconds ? 1000.0 : 1.0);
            };
            knob.updateText();
        }

        // Repaints just the curve. The rectangle is read when the knob moves, so it follows the
        // latest layout and is empty while there is no room for the curve.
        knob.onValueChange = [this] { repaint (envelopeArea); };
    }

    envDryWetKnob.knob.setTooltip ("Dry / wet of the pattern envelope: 0% = the hits play as they are, up = attack / decay / sustain / release on every hit");
    hideEnvelopeKnobs();
}

// Does nothing while the page has a hit envelope. Otherwise it hides the knobs, which are still
// created and bound; resized calls it again before placing things.
void PatternPage::hideEnvelopeKnobs()
{
    if (hasHitEnvelope())
        return;

    for (auto* knob : { &envDryWetKnob, &envAttackKnob, &envDecayKnob, &envSustainKnob, &envReleaseKnob })
    {
        knob->knob.setVisible (false);
        knob->label.setVisible (false);
    }
}

void PatternPage::buildRateSection()
{
    auto& tree = processor.apvts;

    // Bound so that automation of the rate range repaints what it moves; never shown, since
    // the line itself is what the user edits.
    for (auto* entry : { &rateFromKnob, &rateToKnob })
    {
        // The address of the entry tells the two knobs apart and picks the matching id and
        // caption.
        ui::addKnob (*this, *entry, tree, entry == &rateFromKnob ? "hitFrom" : "hitTo",
                     entry == &rateFromKnob ? "Rate From" : "Rate To", lanes::hitRate);
        // Reads the sync switch each time it runs, so a change of sync leaves the shown text stale
        // until refreshRateTexts is called.
        entry->knob.textFromValueFunction = [this] (double v) {
            return hitRateText ((float) v, ui::rawIsOn (processor.rawParams.hitSync));
        };
        entry->knob.onValueChange = [this] {
            rateLane.repaint();
            hitGrid.repaint();
        };
        // Hides the pair again after the binding has put it on the page.
        showKnob (*entry, false);
    }

    toolButton.setTooltip ("Tool: POINTS (click = point, drag = move, right click = delete) -> DRAW -> STEP (one flat rate per beat)");
    flatButton.setTooltip ("The hit rate is its line (draw it here or on the HIT RATE lane): back to a flat 1/8");
    addAndMakeVisible (toolButton);
    addAndMakeVisible (flatButton);
}

void PatternPage::wireWidgets()
{
    seqEditor.onEdited = [this] { applySeqMode(); };
    hitGrid.onEmptyRightClick = [this] { showPatternMenu (&hitGrid); };
    rateLane.onOpenBig = [this] { openBig(); };

    swingSlider.onValueChange = [this] { hitGrid.repaint(); };
    paintGridBox.box.onChange = [this] {
        const auto index = paintGridBox.box.getSelectedItemIndex();
        // With nothing selected the grid falls back to a full beat. The clamp keeps the index
        // inside the table.
        hitGrid.paintGrid = index < 0 ? 1.0 : patternPage::paintGrids[(size_t) juce::jlimit (0, patternPage::numPaintGrids - 1, index)].beats;
        hitGrid.repaint();
    };

    // Lock 1 guards the pattern and lock 0 the length; refreshPatternPage reads them back by the
    // same numbers.
    patternLockToggle.onClick = [this] { processor.presetLocks[1].store (patternLockToggle.getToggleState()); };
    lengthLockToggle.onClick = [this] { processor.presetLocks[0].store (lengthLockToggle.getToggleState()); };

    useRatePatternButton.onClick = [this] {
        processor.setLaneOn (lanes::hitRate, useRatePatternButton.getToggleState());
        // The click has already flipped the button. The refresh sets it again from the pattern the
        // processor now reports, so it shows the real state and not just the click.
        refreshPatternPage();
    };
    resetToPatternButton.onClick = [this] {
        processor.clearCustomHits();
        hitGrid.repaint();
    };
    fillAllButton.onClick = [this] { fillAll(); };
    oneLongHitButton.onClick = [this] {
        processor.setOneLongHit();
        hitGrid.repaint();
        seqEditor.repaint();
    };
    myPatternsButton.onClick = [this] { showPatternMenu (&myPatternsButton); };

    for (int j = 0; j < (int) barPageButtons.size(); ++j)
    {
        // j is captured by value, since the loop variable is gone when the button is clicked. The
        // test inside drops the report from the button that the click turned off.
        barPageButtons[(size_t) j].onClick = [this, j] {
            if (! barPageButtons[(size_t) j].getToggleState())
                return;

            hitGrid.page = j;
            hitGrid.repaint();
        };
    }

    syncToggle.onClick = [this] {
        // The rate texts switch between divisions and free rates with sync, though the knobs
        // behind them have not moved.
        refreshRateTexts();
        rateLane.repaint();
    };
    toolButton.onClick = [this] {
        // Steps 0, 1, 2 and back to 0; the button then takes its text from the tool now set.
        rateLane.setTool ((rateLane.getTool() + 1) % 3);
        toolButton.setButtonText (RateLane::toolNames()[rateLane.getTool()]);
    };
    flatButton.onClick = [this] { flatHitRate(); };

    seqOnToggle.onClick = [this] { seqEditor.repaint(); };
    // The button a click turns off is told too; only the one left lit sets the mode.
    stepsButton.onClick = [this] {
        if (stepsButton.getToggleState())
            setSeqMode (0);
    };
    midiButton.onClick = [this] {
        if (midiButton.getToggleState())
            setSeqMode (1);
    };
    shiftEarlierButton.onClick = [this] { shiftSequence (-1); };
    shiftLaterButton.onClick = [this] { shiftSequence (1); };
    importButton.onClick = [this] { importMidi(); };
    bigButton.onClick = [this] { openBig(); };
    captureButton.onClick = [this] { toggleCapture(); };
    patternFromMidiButton.onClick = [this] {
        processor.notesToHits();
        hitGrid.repaint();
        seqEditor.repaint();
    };
    midiFromPatternButton.onClick = [this] {
        // Needs applySeqMode and not just a repaint, because new notes can change the bar count
        // and the selected melody.
        processor.hitsToNotes();
        applySeqMode();
    };
    sequenceBox.box.onChange = [this] { chooseSequence(); };
    barsBox.box.onChange = [this] { chooseBars(); };
    stepsKnob.knob.onValueChange = [this] { seqEditor.repaint(); };
}

//==============================================================================
bool PatternPage::melodyMode() const
{
    // Mode 1 is the melody with free notes; any other value counts as steps. It is read from the
    // parameter, so automation and presets are followed too.
    return (int) ui::rawValue (processor.rawParams.seqMode) == 1;
}

// Reads the processor's state back into the page. The toggles are set without notification, so
// their handlers do not write the same values to the processor again.
void PatternPage::refreshPatternPage()
{
    if (bigWindow != nullptr)
        bigWindow->getView().refreshChopBigView();

    patternLockToggle.setToggleState (processor.presetLocks[1].load(), juce::dontSendNotification);
    lengthLockToggle.setToggleState (processor.presetLocks[0].load(), juce::dontSendNotification);

    const auto settings = processor.snapshotParameters();
    // Rounds up to whole pages of eight bars: 8 bars make 1 page, 9 make 2 and 32 make 4.
    const auto pages = (settings.bars + 7) / 8;

    for (int j = 0; j < (int) barPageButtons.size(); ++j)
        barPageButtons[(size_t) j].setVisible (pages > std::max (1, j));

    // A shorter build can leave the grid on a page that no longer exists. The page is set directly
    // because the silent toggle does not run the button's handler.
    if (hitGrid.page >= pages)
    {
        hitGrid.page = 0;
        barPageButtons[0].setToggleState (true, juce::dontSendNotification);
    }

    useRatePatternButton.setToggleState (settings.pattern == hitTables::lfoPattern, juce::dontSendNotification);

    applySeqMode();
    refreshRateTexts();
    hitGrid.repaint();
    rateLane.repaint();
}

// Brings the sequencer's controls in line with the mode and the notes held by the processor. Call
// it after an edit that may change either. The list has to be right before an index is selected,
// as the same index means different entries in the two modes.
void PatternPage::applySeqMode()
{
    const auto melody = melodyMode();
    (melody ? midiButton : stepsButton).setToggleState (true, juce::dontSendNotification);

    const auto list = melody ? builtInNotesNames() : melodyStepNames();
    auto& box = sequenceBox.box;

    // The lists are told apart by length and first name, so the box is refilled on a change of
    // mode and left alone on an ordinary refresh.
    if (box.getNumItems() != list.size() || box.getItemText (0) != list[0])
    {
        box.clear (juce::dontSendNotification);
        box.addItemList (list, 1);
    }

    const auto index = melody ? processor.midiMelodyIndex.load() : processor.seqPatternIndex.load();

    // An index outside the list means the notes match no built-in entry; id 0 clears the box,
    // which then shows "edited".
    if (index >= 0 && index < list.size())
        box.setSelectedItemIndex (index, juce::dontSendNotification);
    else
        box.setSelectedId (0, juce::dontSendNotification);

    sequenceBox.label.setText (melody ? "Melody" : "Sequence", juce::dontSendNotification);

    for (auto* component : std::initializer_list<juce::Component*> { &barsBox.label, &barsBox.box, &captureButton,
                                                                     &patternFromMidiButton, &midiFromPatternButton })
        component->setVisible (melody);

    showKnob (stepsKnob, ! melody);

    // Follows the melody's real length in either mode, so the box is already right when melody
    // mode shows it.
    if (const auto melodyPattern = processor.notePattern)
        barsBox.box.setSelectedItemIndex (patternPage::barsItemFor (melodyPattern->bars), juce::dontSendNotification);

    seqEditor.repaint();
}

void PatternPage::refreshRateTexts()
{
    rateFromKnob.knob.updateText();
    rateToKnob.knob.updateText();
}

//==============================================================================
void PatternPage::setSeqMode (int mode)
{
    processor.setParameterById ("seqMode", (float) mode);
    processor.setParameterById ("seqOn", 1.0f);
    applySeqMode();
}

void PatternPage::shiftSequence (int direction)
{
    if (melodyMode())
    {
        // Without a melody there is nothing to move. Otherwise a shifted copy replaces the old
        // notes as a whole; the melody in use is not changed in place.
        if (const auto melody = processor.notePattern)
            processor.applyNotePattern (patternPage::shiftedMelody (*melody, direction));
    }
    else
    {
        processor.rotateSequence (direction);
    }

    // The box shows "edited" at once, not only at the next refresh.
    applySeqMode();
}

void PatternPage::chooseSequence()
{
    const auto index = sequenceBox.box.getSelectedItemIndex();

    // The index is -1 while the box shows "edited", and then nothing is loaded.
    if (index >= 0)
    {
        if (melodyMode())
        {
            // Loading is skipped when the processor already holds this entry, so choosing it again
            // does not start it afresh.
            if (index != processor.midiMelodyIndex.load())
                processor.selectBuiltInNotes (index);
        }
        else if (index != processor.seqPatternIndex.load())
        {
            processor.selectMelodySteps (index);
        }
    }

    seqEditor.repaint();
}

void PatternPage::chooseBars()
{
    // An empty selection, -1, counts as the first choice, 1 bar.
    const auto bars = barChoices[juce::jlimit (0, 3, barsBox.box.getSelectedItemIndex())];
    const auto melody = processor.notePattern;

    // Acts on a real change of length only, so a melody is not rebuilt with the bar count it
    // already has.
    if (melody != nullptr && bars != melody->bars)
    {
        processor.applyNotePattern (patternPage::resizedMelody (*melody, bars));
        applySeqMode();
        return;
    }

    seqEditor.repaint();
}

void PatternPage::fillAll()
{
    const auto bars = processor.snapshotParameters().bars;
    // The range ends just short of the build, at 15.999 for 4 bars, so beat 16, where the build is
    // over, stays outside it.
    processor.editHitsInRange (0.0, bars * 4.0 - 0.001, hitGrid.paintGrid, true);
    hitGrid.repaint();
}

void PatternPage::flatHitRate()
{
    // Opens the edit before the first value is written, so the whole table belongs to one edit.
    processor.beginLaneEdit (lanes::hitRate);

    // A third is the synced division "1/8"; setLaneValue forgets the lane's points, so they
    // are fitted afresh to the flat table.
    for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
        processor.setLaneValue (lanes::hitRate, i, 1.0f / 3.0f);

    // Raised once, after the last entry is written, and not for each entry of the table.
    processor.lanesChangeCount.fetch_add (1);
    rateLane.repaint();
    hitGrid.repaint();
}

void PatternPage::showPatternMenu (juce::Component* target)
{
    if (target == nullptr)
        return;

    // The menu reports back later, when the page may be gone; the safe pointer then reads as null
    // and the refresh is skipped.
    juce::Component::SafePointer<PatternPage> self (this);
    hitMenu (processor, *target, hitGrid.paintGrid, [self] {
        if (self != nullptr)
            self->refreshPatternPage();
    });
}

juce::File PatternPage::importStartFolder()
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    // Without a music folder an empty file is returned, which leaves the starting place to the
    // chooser.
    return music.isDirectory() ? music : juce::File();
}

void PatternPage::importMidi()
{
    juce::Component::SafePointer<PatternPage> self (this);

    // The chooser is kept in a member because the dialog is still open when this function returns.
    // Its callback runs later and so checks that the page still exists before touching it.
    midiChooser = platform::actions().openChooser ({ "MIDI file", importStartFolder(), "*.mid;*.midi", false }, [self] (const juce::File& file) {
        // A cancelled dialog gives no file; a folder is no MIDI file.
        if (self == nullptr || file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return;

        // On success the box, bar count and roll are read back from the processor; on failure its
        // status text says why.
        if (self->processor.importMidiNotes (file))
            self->applySeqMode();
        else
            ui::showMessage (*self, "MIDI import", self->processor.itemStatusText);
    });
}

void PatternPage::openBig()
{
    // One big window per page: a second request brings the open one to the front.
    if (bigWindow != nullptr)
    {
        bigWindow->toFront (true);
        return;
    }

    juce::Component::SafePointer<PatternPage> self (this);
    bigWindow = std::make_unique<ChopBigWindow> (
        processor, &getLookAndFeel(),
        [self] {
            // Closing drops the window here, so the next openBig builds a new one.
            if (self != nullptr)
                self->bigWindow.reset();
        },
        [self] {
            // Edits made in the big window reach this page through the same full refresh as the
            // other changes.
            if (self != nullptr)
                self->refreshPatternPage();
        });
}

//==============================================================================
void PatternPage::showCaptureState (int state)
{
    // Idle and finished both read "CAPTURE", but the button stays lit for a finished capture until
    // its notes are taken.
    const juce::String text = state == 1 ? "PLAY CLIP..." : state == 2 ? "RECORDING..."
                                                                       : "CAPTURE";

    // While recording this runs at each tick, so the text is set only when it differs.
    if (captureButton.getButtonText() != text)
        captureButton.setButtonText (text);

    captureButton.setToggleState (state != 0, juce::dontSendNotification);
}

void PatternPage::toggleCapture()
{
    // Goes by the processor's state, not the button's look: a click while armed, recording or
    // finished cancels the capture.
    const auto arming = processor.captureState.load() == 0;
    processor.armMidiCapture (arming);
    // Shown at once, without waiting for the first tick of the timer.
    showCaptureState (arming ? 1 : 0);

    if (arming)
        captureTimer.startTimer (captureIntervalMs);
    else
        captureTimer.stopTimer();
}

// Runs on the timer until the capture is over. While it is armed or recording there is nothing to
// commit and the state is not 0, so the tick returns and polling goes on. Once notes are
// committed, or the state is back at 0, the timer stops and the button and sequencer are reset.
void PatternPage::captureTick()
{
    const auto state = processor.captureState.load();

    if (state == 2)
        showCaptureState (2);

    // A finished capture without notes leaves the state idle, and the next tick resets.
    if (! processor.commitCapturedNotes() && state != 0)
        return;

    captureTimer.stopTimer();
    showCaptureState (0);
    applySeqMode();
}

//==============================================================================
void PatternPage::resized()
{
    hideEnvelopeKnobs();

    // The sections are cut off one after another, so the order fixes the layout. At 1000 by 600
    // the column takes 250, the hits 740 by 336, and the row below splits into 310 for the rate
    // pattern and 420 for the sequencer.
    auto rest = getLocalBounds();
    sectionRects[0] = rest.removeFromLeft (std::min (getWidth(), 250));
    rest.removeFromLeft (10);
    sectionRects[1] = rest.removeFromTop ((int) ((float) rest.getHeight() * 0.56f));
    rest.removeFromTop (10);
    sectionRects[2] = rest.removeFromLeft ((int) ((float) rest.getWidth() * 0.42f));
    rest.removeFromLeft (10);
    sectionRects[3] = rest;

    layoutPatternColumn (sectionRects[0]);
    layoutHits (sectionRects[1]);
    layoutRateSection (sectionRects[2]);
    layoutSequencer (sectionRects[3]);
    // The roll works in sixteenths, a quarter of a beat.
    seqEditor.setGrid (0.25);
}

void PatternPage::layoutPatternColumn (juce::Rectangle<int> section)
{
    auto area = section.reduced (14, 8);
    area.removeFromTop (24);

    // Takes area by reference, so each call moves down to the next free line. A lock button sits
    // at the right end of the caption and narrows it by 60.
    const auto captionedBox = [&area] (juce::Label& caption, ui::LabeledCombo& combo, juce::ToggleButton* lock) {
        auto line = area.removeFromTop (16);

        if (lock != nullptr)
            lock->setBounds (line.removeFromRight (60));

        caption.setBounds (line);
        combo.box.setBounds (area.removeFromTop (26));
    };

    captionedBox (patternBox.label, patternBox, &patternLockToggle);
    area.removeFromTop (8);
    captionedBox (lengthBox.label, lengthBox, &lengthLockToggle);
    area.removeFromTop (8);
    captionedBox (paintGridBox.label, paintGridBox, nullptr);

    area.removeFromTop (8);
    auto swingRow = area.removeFromTop (24);
    swingGridBox.setBounds (swingRow.removeFromRight (70));
    swingRow.removeFromRight (6);
    swingSlider.setBounds (swingRow);

    area.removeFromTop (10);

    for (auto* button : { &myPatternsButton, &oneLongHitButton, &fillAllButton, &resetToPatternButton, &useRatePatternButton })
    {
        button->setBounds (area.removeFromTop (26));
        area.removeFromTop (6);
    }

    // Cleared first, so a page that has become too low does not keep the old rectangles; paint and
    // drawEnvelope take an empty area as "no envelope".
    envelopeArea = {};
    envelopeCaptionArea = {};

    // The rows above use 368 pixels and the margins 16, so the envelope appears from a section
    // height of 505.
    if (hasHitEnvelope() && area.getHeight() > 120)
    {
        area.removeFromTop (4);
        envelopeCaptionArea = area.removeFromTop (16);
        layoutEnvelope (area);
    }
}

void PatternPage::layoutEnvelope (juce::Rectangle<int> area)
{
    // The upper part, with Dry/Wet and the curve, gets half the height but at least 60 as long as
    // that much exists: 200 gives 97, 101 gives 60.
    const auto topHeight = std::min (area.getHeight(), std::max (60, (area.getHeight() - 6) / 2));
    auto top = area.removeFromTop (topHeight);

    auto dryWet = top.removeFromLeft (76);
    envDryWetKnob.label.setBounds (dryWet.removeFromTop (std::min (17, topHeight)));
    envDryWetKnob.knob.setBounds (dryWet);

    top.removeFromLeft (6);
    envelopeArea = top.reduced (0, 4);

    area.removeFromTop (6);
    const auto captions = area.removeFromTop (17);
    // Four equal columns; captions and knobs are cut in the same steps, so they stay aligned.
    const auto columnWidth = area.getWidth() / 4;
    auto captionRow = captions;
    auto knobRow = area;

    for (auto* knob : { &envAttackKnob, &envDecayKnob, &envSustainKnob, &envReleaseKnob })
    {
        knob->label.setBounds (captionRow.removeFromLeft (columnWidth));
        knob->knob.setBounds (knobRow.removeFromLeft (columnWidth));
    }
}

void PatternPage::layoutHits (juce::Rectangle<int> section)
{
    // Starts 72 from the left to clear the section's title and ends 12 before the right edge. In a
    // narrow section the later buttons get what is left, down to nothing.
    auto row = juce::Rectangle<int> (section.getX() + 72, section.getY() + 5, std::max (0, std::min (384, section.getWidth() - 84)),
                                     std::max (0, std::min (20, section.getHeight() - 10)));

    for (auto& button : barPageButtons)
        place (button, row.removeFromLeft (94), 1);

    auto grid = section.reduced (10, 6);
    grid.removeFromTop (22);
    hitGrid.setBounds (grid);
}

void PatternPage::layoutRateSection (juce::Rectangle<int> section)
{
    auto area = section.reduced (10, 6);
    area.removeFromTop (22);

    auto column = area.removeFromLeft (150);
    auto topRow = column.removeFromTop (24);
    // Sync takes 70 of the 150 wide column; the tool button gets the other 80 less its inset.
    syncToggle.setBounds (topRow.removeFromLeft (70));
    place (toolButton, topRow, 2);
    column.removeFromTop (8);
    place (flatButton, column.removeFromTop (24), 2);

    area.removeFromLeft (8);
    rateLane.setBounds (area);
}

void PatternPage::layoutSequencer (juce::Rectangle<int> section)
{
    // Leaves the left part of the title row to the section's name: half the width, but no more
    // than 330.
    const auto stripLeft = section.getX() + 12 + std::min (330, section.getWidth() / 2);
    auto strip = juce::Rectangle<int> (stripLeft, section.getY() + 4, std::max (0, section.getRight() - 12 - stripLeft),
                                       std::max (0, std::min (20, section.getHeight() - 8)));

    // Filled from the right, so when the strip is short the shift buttons lose their room first
    // and this one last.
    place (bigButton, strip.removeFromRight (52), 1);
    strip.removeFromRight (4);
    place (dragMidiButton, strip.removeFromRight (78), 1);
    strip.removeFromRight (4);
    place (importButton, strip.removeFromRight (60), 1);
    strip.removeFromRight (4);
    place (shiftLaterButton, strip.removeFromRight (22), 1);
    place (shiftEarlierButton, strip.removeFromRight (22), 1);

    auto area = section.reduced (10, 6);
    area.removeFromTop (22);

    auto column = area.removeFromLeft (124);
    seqOnToggle.setBounds (column.removeFromTop (22));
    auto modeRow = column.removeFromTop (24);
    place (stepsButton, modeRow.removeFromLeft (column.getWidth() / 2), 1);
    place (midiButton, modeRow, 1);
    column.removeFromTop (4);
    sequenceBox.label.setBounds (column.removeFromTop (16));
    sequenceBox.box.setBounds (column.removeFromTop (24));
    column.removeFromTop (4);

    // Melody and Steps controls share the place below; applySeqMode shows one set.
    auto melodyBlock = column;
    barsBox.label.setBounds (melodyBlock.removeFromTop (16));
    barsBox.box.setBounds (melodyBlock.removeFromTop (24));

    for (auto* button : { &captureButton, &patternFromMidiButton, &midiFromPatternButton })
    {
        melodyBlock.removeFromTop (4);
        button->setBounds (melodyBlock.removeFromTop (22));
    }

    ui::placeKnob (stepsKnob, column.removeFromTop (84));

    area.removeFromLeft (6);
    seqEditor.setBounds (area);
}

//==============================================================================
void PatternPage::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    ui::drawPanel (g, sectionRects[0], "PATTERN", theme.accent, {});
    ui::drawPanel (g, sectionRects[1], "HITS", theme.accent,
                   "left: add  -  right: delete (hold: erase)  -  drag a right edge: length  -  right click on empty: patterns");
    ui::drawPanel (g, sectionRects[2], "RATE PATTERN", rateBlue(), "hits drawn like an LFO");
    ui::drawPanel (g, sectionRects[3], "RHYTHMIC SEQUENCER", sequencerYellow(), {});

    // Tests the curve's area because layoutPatternColumn sets it together with the caption's.
    if (hasHitEnvelope() && ! envelopeArea.isEmpty())
    {
        g.setColour (rateBlue());
        g.setFont (ui::bodyFont (10.5f, juce::Font::bold));
        g.drawText ("HIT ENVELOPE  (dry/wet 0 = off)", envelopeCaptionArea, juce::Justification::centredLeft, true);
    }

    // Comes after the panels, so the curve lies on top of the pattern section's background.
    drawEnvelope (g);
}

// Draws the four stages from the parameters. The dry/wet amount is not read, so the curve keeps
// its shape at 0%.
void PatternPage::drawEnvelope (juce::Graphics& g)
{
    if (! hasHitEnvelope() || envelopeArea.isEmpty())
        return;

    g.setColour (ui::currentTheme().bg.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (envelopeArea.toFloat(), 4.0f);

    const auto plot = envelopeArea.reduced (6, 6).toFloat();
    const auto x0 = plot.getX(), y0 = plot.getY(), w = plot.getWidth(), h = plot.getHeight(), y1 = plot.getBottom();

    const auto& raw = processor.rawParams;
    const auto attack = ui::rawValue (raw.gateA), decay = ui::rawValue (raw.gateD), release = ui::rawValue (raw.gateR);
    const auto sustain = ui::rawValue (raw.gateS);
    constexpr float sustainWeight = 120.0f; // the sustain is drawn at a fixed width
    // The stages share the width by their times. Attack 10, decay 50 and release 120 plus the
    // fixed 120 make 300, so on 150 pixels the corners lie at 5, 30 and 90.
    const auto total = std::max (attack + decay + sustainWeight + release, 1.0e-6f);

    const auto xAttack = x0 + w * attack / total;
    const auto xDecay = xAttack + w * decay / total;
    const auto xSustain = xDecay + w * sustainWeight / total;
    // Sustain is a level from 0 to 1 and sets the height: 0.5 lies halfway up, 0 on the baseline.
    const auto ySustain = y1 - h * sustain;

    juce::Path outline;
    outline.startNewSubPath (x0, y1);
    outline.lineTo (xAttack, y0);
    outline.lineTo (xDecay, ySustain);
    outline.lineTo (xSustain, ySustain);
    outline.lineTo (x0 + w, y1);

    // The fill gets its own copy to close, so the stroke drawn later has no line along the
    // baseline.
    auto fill = outline;
    fill.closeSubPath();
    g.setColour (rateBlue().withAlpha ((juce::uint8) 0x33));
    g.fillPath (fill);
    g.setColour (rateBlue());
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}
