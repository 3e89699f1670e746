/*
 * Drives the big editor's view over a real processor, without a window or a running message loop.
 * Tests press buttons through click(), send mouse events to the roll or call the timer by hand,
 * then compare the processor's hits and parameters with what the view shows. The fixture counts
 * the view's onChange reports in changes, which tells edits that must reach the owner from mere
 * view settings such as the zoom. The last test needs no view and checks the window's title and
 * first bounds.
 */
#include "editor/EditorTestSupport.h"

#include "edition/Edition.h"
#include "editor/Look.h"
#include "editor/pages/ChopBigWindow.h"
#include "engine/HitLists.h"
#include "engine/LaneTables.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
    /** Does what a click does to a button: a toggling one flips (a radio button only turns
        on) and reports that, any other reports the click. */
    void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
        {
            // A radio button goes to on whatever its state, a plain toggle to the opposite of its
            // state. For a radio button that is already on, nothing would change, so it falls
            // through to the direct call below.
            const bool on = button.getRadioGroupId() != 0 || ! button.getToggleState();

            if (on != button.getToggleState())
            {
                button.setToggleState (on, juce::sendNotificationSync);
                // setToggleState with a synchronous notification has already run onClick, so going
                // on would run it twice.
                return;
            }
        }

        // Reached by ordinary buttons and by a radio button that was already on. Calling an empty
        // std::function would throw, hence the test.
        if (button.onClick != nullptr)
            button.onClick();
    }

    /** The big editor's view at 800 x 480 over a real processor with 8 bars and no drop gap. */
    struct BigViewFixture : ::testing::Test
    {
        BigViewFixture()
        {
            // The view already exists here, as members are built before the constructor's body.
            // onChange is set last, so nothing in this setup is counted.
            processor->setParameterById ("pattern", 0.0f);
            processor->setParameterById ("length", 3.0f);
            processor->setParameterById ("dropGap", 0.0f);
            processor->clearCustomHits();
            view.setSize (800, 480);
            view.onChange = [this] { ++changes; };
        }

        float pattern() const { return processor->apvts.getRawParameterValue ("pattern")->load(); }
        float param (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

        // Declared before the view, which is built from a reference to it and has to be destroyed
        // first.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        // Declared before the view so that it outlives it when a test installs it.
        ui::Look look;
        ChopBigView view { *processor };
        // Number of onChange calls since the fixture was set up.
        int changes = 0;
    };
}

TEST_F (BigViewFixture, theLayoutSharesTheHeightBetweenThePanels)
{
    // int (460 x 0.42) = 193 above, the rest less a 10 px gap below.
    EXPECT_EQ (view.getTopPanel(), juce::Rectangle<int> (10, 10, 780, 193));
    EXPECT_EQ (view.getBottomPanel(), juce::Rectangle<int> (10, 213, 780, 257));

    // The row starts 12 px in and 32 px down from the panel's corner at (10, 10). The buttons are
    // 6 px apart: 22 + 130 + 6 = 158, 158 + 150 + 6 = 314, 314 + 70 + 6 = 390.
    EXPECT_EQ (view.useRateButton.getBounds(), juce::Rectangle<int> (22, 42, 130, 28));
    EXPECT_EQ (view.resetButton.getBounds(), juce::Rectangle<int> (158, 42, 150, 28));
    EXPECT_EQ (view.fillButton.getBounds(), juce::Rectangle<int> (314, 42, 70, 28));
    EXPECT_EQ (view.clearButton.getBounds(), juce::Rectangle<int> (390, 42, 70, 28));
    // This group is placed from the right: 790 - 12 = 778 is the right edge of zoom in, zoom out
    // touches it, and the grid box ends 10 px before that at 704.
    EXPECT_EQ (view.zoomInButton.getBounds(), juce::Rectangle<int> (746, 42, 32, 28));
    EXPECT_EQ (view.zoomOutButton.getBounds(), juce::Rectangle<int> (714, 42, 32, 28));
    EXPECT_EQ (view.gridBox.getBounds(), juce::Rectangle<int> (614, 42, 90, 28));
    // Starts 6 px below the buttons, 42 + 28 + 6 = 76, and ends at 195, 8 px above the panel's
    // bottom edge at 203. The lower roll is fitted in the same way: 279 + 183 = 462, against 470.
    EXPECT_EQ (view.viewport.getBounds(), juce::Rectangle<int> (22, 76, 756, 119));
    EXPECT_EQ (view.rhythmOnButton.getBounds(), juce::Rectangle<int> (22, 245, 120, 28));
    EXPECT_EQ (view.stepsButton.getBounds(), juce::Rectangle<int> (142, 245, 80, 28));
    EXPECT_EQ (view.midiButton.getBounds(), juce::Rectangle<int> (222, 245, 80, 28));
    EXPECT_EQ (view.seqRoll.getBounds(), juce::Rectangle<int> (22, 279, 756, 183));

    // A view too small for anything gives empty places, never negative ones.
    view.setSize (30, 20);

    for (auto* child : view.getChildren())
        EXPECT_GE (juce::jmin (child->getWidth(), child->getHeight()), 0);

    // The roll is checked by name because it sits inside the viewport, and getChildren lists
    // direct children only.
    EXPECT_GE (view.roll.getWidth(), 0);
    EXPECT_GE (view.roll.getHeight(), 0);
}

TEST_F (BigViewFixture, theZoomDoublesUpToEightAndHalvesDownToOne)
{
    EXPECT_EQ (view.roll.getBounds(), juce::Rectangle<int> (0, 0, 756, 119)); // no room kept for a scroll bar

    // The second 8 is a click at the upper limit, which must change nothing. The exact comparison
    // works because powers of two have no rounding error in a float.
    for (const auto zoom : { 2.0f, 4.0f, 8.0f, 8.0f })
    {
        click (view.zoomInButton);
        EXPECT_EQ (view.getZoom(), zoom);
        EXPECT_EQ (view.roll.getWidth(), juce::roundToInt (756.0f * zoom));
        // Once the roll is wider than the viewport, the scroll bar below takes 10 of the 119 px.
        EXPECT_EQ (view.roll.getHeight(), 109);
    }

    for (const auto zoom : { 4.0f, 2.0f, 1.0f, 1.0f })
    {
        click (view.zoomOutButton);
        EXPECT_EQ (view.getZoom(), zoom);
    }

    EXPECT_EQ (view.roll.getBounds(), juce::Rectangle<int> (0, 0, 756, 119));
    // Zooming alters only the view, so the owner is not told.
    EXPECT_EQ (changes, 0);
}

TEST_F (BigViewFixture, theGridBoxSetsBothRollsAndFillPutsAHitOnEveryStep)
{
    // Grid values are in beats, a beat being a quarter note: a sixteenth is 0.25 and an eighth
    // triplet is 1/3.
    EXPECT_EQ (view.gridBox.getText(), "1/16");
    EXPECT_EQ (view.roll.getGrid(), 0.25);
    EXPECT_EQ (view.seqRoll.getGrid(), 0.25);

    // Sent synchronously so that both rolls have the new grid before the checks below.
    view.gridBox.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (view.gridBox.getText(), "1/8T");
    EXPECT_DOUBLE_EQ (view.roll.getGrid(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (view.seqRoll.getGrid(), 1.0 / 3.0);

    click (view.fillButton);
    const auto hits = processor->currentHits();
    // 8 bars x 4 beats = 32 beats, and 3 triplet steps to a beat make 96 hits. The size is
    // asserted first because the loop relies on it.
    ASSERT_EQ (hits.size(), 96u);
    EXPECT_TRUE (processor->hasCustomHits());

    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_NEAR (hits[i].beat, (double) i / 3.0, 1.0e-9) << i;
        // The gate is half a step: 1/3 / 2 = 1/6 beat.
        EXPECT_NEAR (hits[i].gate, 1.0 / 6.0, 1.0e-9) << i;
    }

    // The one report comes from the fill; choosing a grid before it did not count as an edit.
    EXPECT_EQ (changes, 1);

    view.gridBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (view.roll.getGrid(), 0.125);
    EXPECT_DOUBLE_EQ (view.seqRoll.getGrid(), 0.125);
}

TEST_F (BigViewFixture, clearAndResetReplaceTheHitsAndAlwaysReport)
{
    // RESET without a custom pattern changes nothing, but still refreshes and reports.
    const auto generated = processor->currentHits().size();
    // Comparing this count later shows whether a new set of hits was published, which the number
    // of hits alone could not tell.
    const auto published = processor->customChangeCount.load();
    // Put wrong on purpose and silently: the pattern is 0, so the refresh after RESET has
    // something to correct.
    view.useRateButton.setToggleState (true, juce::dontSendNotification);

    click (view.resetButton);
    EXPECT_EQ (processor->customChangeCount.load(), published);
    EXPECT_EQ (processor->currentHits().size(), generated);
    EXPECT_FALSE (view.useRateButton.getToggleState());
    EXPECT_EQ (changes, 1);

    // An empty custom pattern is not the same as having none: hasCustomHits is true while there
    // are no hits to play.
    click (view.clearButton);
    EXPECT_TRUE (processor->hasCustomHits());
    EXPECT_TRUE (processor->currentHits().empty());
    EXPECT_EQ (changes, 2);

    // Dropping the custom pattern brings the generated hits back, as their count shows.
    click (view.resetButton);
    EXPECT_FALSE (processor->hasCustomHits());
    EXPECT_EQ (processor->currentHits().size(), generated);
    EXPECT_EQ (changes, 3);
}

TEST_F (BigViewFixture, useRatePatternEndsUpShowingWhetherThePatternIs24)
{
    struct Case
    {
        float patternBefore;
        bool shownBefore;
        float patternAfter;
    };

    // Whatever the button showed before the click, it shows the pattern in force after it.
    for (const auto& c : { Case { 0.0f, false, (float) hitTables::lfoPattern }, Case { 24.0f, true, 0.0f },
                           Case { 24.0f, false, 24.0f }, Case { 5.0f, true, 5.0f } })
    {
        processor->setParameterById ("pattern", c.patternBefore);
        view.useRateButton.setToggleState (c.shownBefore, juce::dontSendNotification);
        // The click flips the button first, and the pattern follows its new state. From 0 and off
        // it goes on and selects 24; from 24 and on it goes off and selects 0. If the button was
        // out of step, the pattern is kept: 24 stays 24 when it goes on, and 5 stays 5 when it
        // goes off.
        click (view.useRateButton);
        EXPECT_EQ (pattern(), c.patternAfter) << c.patternBefore << c.shownBefore;
        EXPECT_EQ (view.useRateButton.getToggleState(), c.patternAfter == (float) hitTables::lfoPattern) << c.patternBefore << c.shownBefore;
    }

    // Every click reports, including the two that left the pattern as it was.
    EXPECT_EQ (changes, 4);

    // A change made elsewhere shows on the next refresh.
    processor->setParameterById ("pattern", 24.0f);
    view.refreshChopBigView();
    EXPECT_TRUE (view.useRateButton.getToggleState());
}

TEST_F (BigViewFixture, theSequencerModeButtonsSetTheModeAndSwitchTheSequencerOn)
{
    processor->setParameterById ("seqOn", 0.0f);
    view.refreshChopBigView();
    // The mode buttons show seqMode even while the sequencer is off.
    EXPECT_TRUE (view.stepsButton.getToggleState());
    EXPECT_FALSE (view.rhythmOnButton.getToggleState());

    click (view.midiButton);
    EXPECT_EQ (param ("seqMode"), 1.0f);
    EXPECT_EQ (param ("seqOn"), 1.0f);
    EXPECT_TRUE (view.midiButton.getToggleState());
    EXPECT_FALSE (view.stepsButton.getToggleState());
    EXPECT_EQ (changes, 1);

    click (view.stepsButton);
    EXPECT_EQ (param ("seqMode"), 0.0f);
    EXPECT_TRUE (view.stepsButton.getToggleState());
    EXPECT_EQ (changes, 2);

    // A click on the mode in force switches the sequencer back on.
    processor->setParameterById ("seqOn", 0.0f);
    // The button is already on, so its toggle state does not change and click() calls the handler
    // directly. The handler therefore has to act on the click and not wait for a change of state.
    click (view.stepsButton);
    EXPECT_EQ (param ("seqOn"), 1.0f);
    EXPECT_EQ (changes, 3);

    // "Rhythm On" follows its parameter both ways.
    click (view.rhythmOnButton);
    EXPECT_EQ (param ("seqOn"), 0.0f);
    processor->setParameterById ("seqOn", 1.0f);
    // No refresh is called in between, so the button has to pick up the parameter by itself.
    EXPECT_TRUE (view.rhythmOnButton.getToggleState());
}

TEST_F (BigViewFixture, editsOnTheRollsReachTheOwnerAndTheRateButton)
{
    // Starting from an empty custom pattern, the click cannot land on an existing hit, and one hit
    // afterwards must be the new one.
    processor->setCustomHits ({});
    view.useRateButton.setToggleState (true, juce::dontSendNotification);
    const auto p = juce::Point<float> (100.0f, 60.0f);
    view.roll.mouseDown (mouseEvent (view.roll, p, leftButton));
    view.roll.mouseUp (mouseEvent (view.roll, p, juce::ModifierKeys()));

    EXPECT_EQ (processor->currentHits().size(), 1u);
    // Press and release together make a single report.
    EXPECT_EQ (changes, 1);
    // The button was set on without the pattern being 24, so an edit on the roll must also refresh
    // it.
    EXPECT_FALSE (view.useRateButton.getToggleState());

    ASSERT_NE (view.seqRoll.onEdited, nullptr);
    // Calls the callback directly, standing in for an edit on the sequencer roll. It was asserted
    // first because an empty one would throw.
    view.seqRoll.onEdited();
    EXPECT_EQ (changes, 2);
}

TEST_F (BigViewFixture, theTimerRepaintsTheRollsOnlyWhenThePlayPositionMoved)
{
    auto& rollRepaints = countRepaints (view.roll);
    auto& seqRepaints = countRepaints (view.seqRoll);
    rollRepaints.repaints = seqRepaints.repaints = 0; // installing one repaints

    processor->buildPosition.store (3.0);
    // Called by hand, so the test depends on neither real time nor a message loop.
    view.timerCallback();
    EXPECT_EQ (rollRepaints.repaints, 1);
    EXPECT_EQ (seqRepaints.repaints, 1);

    for (int i = 0; i < 10; ++i)
        view.timerCallback();

    // A move of 0.00005 is treated as standing still, while 3.0002 below is far enough to repaint.
    // The limit lies between these steps and saves repaints when the position hardly moves.
    processor->buildPosition.store (3.00005);
    view.timerCallback();
    EXPECT_EQ (rollRepaints.repaints, 1);
    EXPECT_EQ (seqRepaints.repaints, 1);

    processor->buildPosition.store (3.0002);
    view.timerCallback();
    EXPECT_EQ (rollRepaints.repaints, 2);
    EXPECT_EQ (seqRepaints.repaints, 2);
}

TEST_F (BigViewFixture, aClickStretchAfterClearBecomesOneLongMidiNote)
{
    click (view.clearButton);
    const auto published = processor->customChangeCount.load();

    // At zoom 1 the roll is 756 px for 32 beats.
    const auto xOf = [this] (double beat) { return view.roll.xOfBeat (beat); };
    // One beat is 756 / 32 = 23.625 px, so the drag runs from 1 px to about 35.4 px. The press is
    // 1 px past beat 0, yet the note must start exactly at 0, so the start has to snap to the
    // grid.
    const juce::Point<float> down { xOf (0.0) + 1.0f, 60.0f }, end { xOf (1.5), 60.0f };
    view.roll.mouseDown (mouseEvent (view.roll, down, leftButton));
    view.roll.mouseDrag (mouseEvent (view.roll, end, leftButton, down));
    view.roll.mouseUp (mouseEvent (view.roll, end, juce::ModifierKeys(), down));

    // Only a rise is required, since a drag may publish more than once on its way.
    EXPECT_GT (processor->customChangeCount.load(), published);

    const auto file = processor->exportMidiFile (true);
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    ASSERT_TRUE (stream.openedOk() && midi.readFrom (stream));
    ASSERT_EQ (midi.getNumTracks(), 1);
    // A copy, because getTrack gives a const track and pairing modifies it. updateMatchedPairs
    // links a note-on to its note-off through noteOffObject, which the loop reads.
    juce::MidiMessageSequence track (*midi.getTrack (0));
    track.updateMatchedPairs();

    int notes = 0;

    for (const auto* event : track)
    {
        if (! event->message.isNoteOn())
            continue;

        ++notes;
        ASSERT_NE (event->noteOffObject, nullptr);
        EXPECT_EQ (event->message.getTimeStamp(), 0.0);
        // Times read from the file are in ticks. The stretch of 1.5 beats is 1440 ticks, so a beat
        // is 960.
        EXPECT_EQ (event->noteOffObject->message.getTimeStamp() - event->message.getTimeStamp(), 1440.0);
    }

    // Counting the notes shows that the stretch was exported whole and not cut up at the grid
    // steps.
    EXPECT_EQ (notes, 1);
    file.deleteFile();
}

TEST_F (BigViewFixture, paintsEveryThemeWithTheHitsAndTheRolls)
{
    view.setLookAndFeel (&look);

    for (int theme = 0; theme < ui::numThemes; ++theme)
    {
        ui::setTheme (theme);
        // The snapshot paints the view with its children, so both rolls are drawn in this theme
        // too. Pixel (2, 2) lies in the 10 px margin outside the panels, where just the background
        // shows.
        const auto image = view.createComponentSnapshot (view.getLocalBounds());
        EXPECT_EQ (image.getPixelAt (2, 2), ui::currentTheme().bg) << theme;
    }

    // The theme is shared by the whole program, so it is put back for the tests that follow.
    ui::setTheme (0);
    // Detaches the look before the fixture is torn down, as JUCE expects no component to be using
    // a look and feel that is being destroyed.
    view.setLookAndFeel (nullptr);
}

TEST (BigEditorWindowSettings, titleAndFirstSizeFollowTheEditionAndTheDisplay)
{
    EXPECT_EQ (ChopBigWindow::title(), edition::isEffect ? "Quenzel FX - big editor" : "Quenzel - big editor");

    // An area of 800 x 500 less 60 is 740 x 440, which is raised to 800 x 480; centring then
    // leaves (500 - 480) / 2 = 10 px above. Areas that do not start at 0 show that their origin is
    // kept: on a second display at x = 1920, the width is 1280 - 60 = 1220 and the window starts
    // at 1920 + 30 = 1950.
    struct Case
    {
        juce::Rectangle<int> userArea, bounds;
    };

    // The area less 60 px, at most 1500 x 900, at least the window's limits, centred on it.
    for (const auto& c : { Case { { 0, 0, 1920, 1080 }, { 210, 90, 1500, 900 } }, Case { { 0, 0, 1600, 1000 }, { 50, 50, 1500, 900 } },
                           Case { { 100, 0, 1024, 700 }, { 130, 30, 964, 640 } }, Case { { 0, 0, 800, 500 }, { 0, 10, 800, 480 } },
                           Case { { 1920, 0, 1280, 800 }, { 1950, 30, 1220, 740 } } })
        EXPECT_EQ (ChopBigWindow::initialBounds (c.userArea), c.bounds) << c.userArea.toString();
}
