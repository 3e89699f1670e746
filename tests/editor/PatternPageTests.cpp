// The PATTERN page headless on a real processor: its layout, what it shows after a refresh, what
// its controls do, and melody capture through the processor's block callback with a test host
// transport.

#include "editor/EditorTestSupport.h"

#include "edition/Edition.h"
#include "editor/Dialogs.h"
#include "editor/PluginEditor.h"
#include "editor/pages/PatternPage.h"
#include "engine/HitLists.h"
#include "engine/Lanes.h"
#include "engine/NotePatterns.h"
#include "processor/ChoiceLists.h"
#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace editor_testing;

namespace
{
    using Rect = juce::Rectangle<int>;

    /** A click through the framework's own path (toggling, radio groups, attachments, then the
        handler), run on the message loop as a real one is. */
    void click (juce::Button& button)
    {
        // triggerClick only posts a message. The callback posted after it runs once that message
        // has been handled, so when the flag turns true the click is done. The flag is shared,
        // because the callback may still be pending if the wait times out and this function
        // returns. A failed ASSERT leaves this helper, not the calling test.
        auto handled = std::make_shared<bool> (false);
        button.triggerClick();
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        ASSERT_TRUE (pumpMessagesUntil ([handled] { return *handled; }));
    }

    tvx::NotePattern melodyOf (int bars, std::vector<NoteEvent> notes)
    {
        // The notes are written as { start, length, semitone }, with times in beats and the
        // semitone counted from the root. A bar is 4 beats.
        tvx::NotePattern melody;
        melody.bars = bars;
        melody.notes = std::move (notes);
        return melody;
    }

    /** What a box shows: its item, or its text for no item. */
    juce::String shownText (const juce::ComboBox& box)
    {
        // An ID of 0 means that no item is selected. The page then speaks through the placeholder,
        // such as "edited", which getText would not report as a choice.
        return box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
    }

    std::vector<double> startsOf (const tvx::NotePattern& melody)
    {
        std::vector<double> starts;

        for (const auto& note : melody.notes)
            starts.push_back (note.start);

        return starts;
    }

    // Gives each test a fresh processor and a page of 1248 x 700 on it. The processor is declared
    // first, so it is built before the page that refers to it and destroyed after it.
    struct PageFixture : ::testing::Test
    {
        PageFixture()
        {
            page->setSize (1248, 700);
        }

        // raw and set both work in the parameter's own units, not in 0 to 1: set ("length", 3.0f)
        // picks index 3.
        float raw (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }
        void set (const char* id, float value) { processor->setParameterById (id, value); }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        std::unique_ptr<PatternPage> page = std::make_unique<PatternPage> (*processor);
    };
}

//==============================================================================
TEST_F (PageFixture, laysOutItsSectionsAndNeverGivesANegativeSize)
{
    // Bounds expected at 1248 x 700. The hit grid and the roll share a right edge 10 px inside the
    // page: 270 + 968 and 824 + 414 are both 1238. The bounds are copied when the table is built,
    // so the later resize does not touch them.
    const std::vector<std::pair<const char*, std::pair<Rect, Rect>>> placed {
        { "MY PATTERNS", { page->myPatternsButton.getBounds(), { 14, 216, 222, 26 } } },
        { "USE RATE PATTERN", { page->useRatePatternButton.getBounds(), { 14, 344, 222, 26 } } },
        { "envelope", { page->envelopeArea, edition::isEffect ? Rect() : Rect { 96, 400, 140, 137 } } },
        { "hit grid", { page->hitGrid.getBounds(), { 270, 28, 968, 358 } } },
        { "BARS 1-8", { page->barPageButtons[0].getBounds(), { 333, 5, 92, 20 } } },
        { "rate lane", { page->rateLane.getBounds(), { 428, 430, 236, 264 } } },
        { "roll", { page->seqEditor.getBounds(), { 824, 430, 414, 264 } } },
        { "<", { page->shiftEarlierButton.getBounds(), { 991, 406, 20, 20 } } },
        { "BIG", { page->bigButton.getBounds(), { 1185, 406, 50, 20 } } },
    };

    for (const auto& [name, bounds] : placed)
        EXPECT_EQ (bounds.first, bounds.second) << name;

    EXPECT_EQ (page->seqEditor.getGrid(), 0.25);

    // Smaller than the fixed columns and rows above, so each width or height that comes from a
    // subtraction would go below zero unless it is held at 0.
    page->setSize (200, 100);

    for (auto* child : page->getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << child->getName() << " " << child->getBounds().toString();
}

TEST_F (PageFixture, theEnvelopeNeedsMoreThan120PxBelowTheButtons)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect has no hit envelope: EffectEditorTests";

    // USE RATE PATTERN ends 376 px down and the column 8 px above the bottom: a 504 px page
    // leaves exactly 120.
    const auto laidOut = page->envAttackKnob.knob.getBounds();
    // If the knob had no bounds at 700 px either, the comparison below would hold without proving
    // anything.
    ASSERT_FALSE (laidOut.isEmpty());

    struct Case
    {
        int height;
        bool envelope;
    };

    // 504 - 8 - 376 leaves 120, which is not enough, and 505 leaves 121. The order matters: at 504
    // the knobs still have their bounds from the 700 px layout, and the check is that they keep
    // them.
    for (const auto& c : { Case { 504, false }, Case { 505, true } })
    {
        page->setSize (1248, c.height);
        EXPECT_EQ (! page->envelopeArea.isEmpty(), c.envelope) << c.height;
        EXPECT_EQ (! page->envelopeCaptionArea.isEmpty(), c.envelope) << c.height;

        if (! c.envelope)
        {
            EXPECT_EQ (page->envAttackKnob.knob.getBounds(), laidOut) << "the knobs keep where they were";
        }
    }

    // A page that never had room shows the other side of this: its knobs were not laid out before,
    // so they stay empty.
    PatternPage fresh (*processor);
    fresh.setSize (1248, 504);
    EXPECT_TRUE (fresh.envAttackKnob.knob.getBounds().isEmpty());
    EXPECT_TRUE (fresh.envDryWetKnob.knob.getBounds().isEmpty());
}

//==============================================================================
TEST_F (PageFixture, barsButtonsShowThePagesOfTheBuild)
{
    struct Case
    {
        int lengthIndex;
        std::array<bool, 4> shown;
    };

    // A button stands for a page of 8 bars. Index 4 is 16 bars and shows two buttons, index 5 is
    // 32 bars and shows four; 8 bars or fewer fit on one page and need none. An empty {} means
    // four times false.
    for (const auto& c : { Case { 0, {} }, Case { 2, {} }, Case { 3, {} }, Case { 4, { true, true, false, false } },
                           Case { 5, { true, true, true, true } } })
    {
        set ("length", (float) c.lengthIndex);
        page->refreshPatternPage();

        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (page->barPageButtons[(size_t) j].isVisible(), c.shown[(size_t) j]) << "length " << c.lengthIndex << " button " << j;
    }

    // 32 bars on their last page, then cut to 8: the grid goes back to its first page.
    click (page->barPageButtons[3]);
    EXPECT_EQ (page->hitGrid.page, 3);
    click (page->barPageButtons[2]);
    EXPECT_EQ (page->hitGrid.page, 2);
    EXPECT_TRUE (page->barPageButtons[2].getToggleState());
    EXPECT_FALSE (page->barPageButtons[3].getToggleState());
    click (page->barPageButtons[3]);

    set ("length", 3.0f);
    page->refreshPatternPage();
    // Page 3 starts at bar 25 and no longer exists with 8 bars, so the refresh has to move both
    // the grid and the lit button.
    EXPECT_EQ (page->hitGrid.page, 0);
    EXPECT_TRUE (page->barPageButtons[0].getToggleState());
    EXPECT_FALSE (page->barPageButtons[3].getToggleState());
}

TEST_F (PageFixture, refreshShowsTheRatePatternTheSequenceAndTheBars)
{
    // The synchronous notification runs the box's handlers before this call returns, so the
    // parameter can be read on the next line. The button follows only at the refresh.
    page->patternBox.box.setSelectedItemIndex (hitTables::lfoPattern, juce::sendNotificationSync);
    EXPECT_EQ ((int) raw ("pattern"), hitTables::lfoPattern);
    page->refreshPatternPage();
    EXPECT_TRUE (page->useRatePatternButton.getToggleState());
    page->patternBox.box.setSelectedItemIndex (3, juce::sendNotificationSync);
    page->refreshPatternPage();
    EXPECT_FALSE (page->useRatePatternButton.getToggleState());

    // Steps: a step edit shows "edited"; Melody shows the built-in melody chosen last, then
    // "edited" after an edit of the melody.
    processor->setSeqStep (0, 5);
    page->refreshPatternPage();
    EXPECT_EQ (shownText (page->sequenceBox.box), "edited");
    EXPECT_EQ (page->sequenceBox.label.getText(), "Sequence");

    page->setSeqMode (1);
    EXPECT_EQ (page->sequenceBox.label.getText(), "Melody");
    // The name is looked up through midiMelodyIndex, so the check holds whichever melody the
    // processor starts with.
    EXPECT_EQ (shownText (page->sequenceBox.box), builtInNotesNames()[processor->midiMelodyIndex.load()]);
    EXPECT_TRUE (page->captureButton.isVisible());
    EXPECT_FALSE (page->stepsKnob.knob.isVisible());

    struct BarsCase
    {
        int bars;
        const char* shown;
    };

    // The box offers 1, 2, 4 and 8 bars and shows the largest that is not above the melody's
    // length: 3 reads as 2, and 5 and 7 read as 4.
    for (const auto& c : { BarsCase { 1, "1" }, BarsCase { 2, "2" }, BarsCase { 3, "2" }, BarsCase { 4, "4" }, BarsCase { 5, "4" },
                           BarsCase { 7, "4" }, BarsCase { 8, "8" } })
    {
        processor->applyNotePattern (melodyOf (c.bars, { { 0.0, 0.5, 0 } }));
        page->refreshPatternPage();
        EXPECT_EQ (page->barsBox.box.getText(), c.shown) << c.bars << " bars";
        EXPECT_EQ (shownText (page->sequenceBox.box), "edited");
    }
}

TEST_F (PageFixture, envelopeTimesReadInMillisecondsOrSeconds)
{
    struct Case
    {
        double ms;
        const char* text;
    };

    // One case for each form: a decimal for short times, whole milliseconds for 300, and seconds
    // with two decimals for 1500. Each text is also parsed back, so "1.50 s" has to return 1500
    // and not 1.5.
    for (const auto& c : { Case { 4.5, "4.5 ms" }, Case { 300.0, "300 ms" }, Case { 1500.0, "1.50 s" } })
    {
        EXPECT_EQ (patternPage::timeText (c.ms), c.text);
        EXPECT_EQ (page->envDecayKnob.knob.getTextFromValue (c.ms), c.text);
        EXPECT_NEAR (page->envDecayKnob.knob.getValueFromText (c.text), c.ms, 0.01) << c.text;
    }

    EXPECT_EQ (page->envAttackKnob.knob.getTextFromValue (4.5), "4.5 ms");
    EXPECT_EQ (page->envSustainKnob.knob.getTextFromValue (0.25), "25%");
    EXPECT_EQ (page->swingSlider.getTextFromValue (0.25), "Swing 25%");
}

TEST_F (PageFixture, rateRangeKnobsNeverShowButItsAutomationRepaintsLaneAndGrid)
{
    // The small, normal and large sizes are crossed with both modes, because a resize and a mode
    // change each decide anew what is visible.
    for (const auto& size : { Rect (0, 0, 1248, 700), Rect (0, 0, 200, 100), Rect (0, 0, 1888, 1200) })
    {
        for (const int mode : { 0, 1 })
        {
            page->setSize (size.getWidth(), size.getHeight());
            page->setSeqMode (mode);
            page->refreshPatternPage();

            for (auto* knob : { &page->rateFromKnob, &page->rateToKnob })
                EXPECT_FALSE (knob->knob.isVisible() || knob->label.isVisible()) << size.toString() << " mode " << mode;
        }
    }

    auto& lane = countRepaints (page->rateLane);
    auto& grid = countRepaints (page->hitGrid);
    // No refresh follows, so the repaints have to come from the parameter change itself. The
    // counters are attached first, after the layouts above have done their own repainting.
    set ("hitFrom", 0.8f);
    EXPECT_GT (lane.repaints, 0);
    EXPECT_GT (grid.repaints, 0);
    // A knob value of i / 9 stands for entry i of the division list, so 7 / 9 is entry 7.
    EXPECT_EQ (page->rateFromKnob.knob.getTextFromValue (7.0 / 9.0), divisionNames()[7]);
}

//==============================================================================
TEST_F (PageFixture, stepsAndMidiAreARadioPairAndEachClickSwitchesTheSequencerOn)
{
    set ("seqOn", 0.0f);
    page->refreshPatternPage();
    ASSERT_TRUE (page->stepsButton.getToggleState());

    // The button is lit already, so its toggle state does not change. The click must still reach
    // the handler, or a sequencer that is off could not be started from here.
    click (page->stepsButton);
    EXPECT_EQ (raw ("seqOn"), 1.0f) << "the lit button too";
    EXPECT_EQ (raw ("seqMode"), 0.0f);
    EXPECT_TRUE (page->stepsButton.getToggleState());
    EXPECT_FALSE (page->midiButton.getToggleState());

    click (page->midiButton);
    EXPECT_EQ (raw ("seqMode"), 1.0f);
    EXPECT_EQ (raw ("seqOn"), 1.0f);
    EXPECT_TRUE (page->midiButton.getToggleState());
    EXPECT_FALSE (page->stepsButton.getToggleState());

    // The same for MIDI: a click on the lit button switches "seqOn" back on and leaves the mode
    // alone.
    set ("seqOn", 0.0f);
    click (page->midiButton);
    EXPECT_EQ (raw ("seqOn"), 1.0f);
    EXPECT_EQ (raw ("seqMode"), 1.0f);
    EXPECT_TRUE (page->midiButton.getToggleState());

    click (page->stepsButton);
    EXPECT_EQ (raw ("seqMode"), 0.0f);
    EXPECT_TRUE (page->stepsButton.getToggleState());
    EXPECT_FALSE (page->midiButton.getToggleState());
}

TEST_F (PageFixture, shiftsRotateTheStepsOrMoveTheMelodyASixteenth)
{
    struct StepCase
    {
        int length, direction;
        std::array<int, 5> expected;
    };

    // Only the first length steps rotate. With 4 steps, earlier turns 1 2 3 4 into 2 3 4 1, while
    // the 9 in the fifth place lies outside and stays. A length of 1 has nothing to rotate, yet
    // still counts as an edit.
    for (const auto& c : { StepCase { 4, -1, { 2, 3, 4, 1, 9 } }, StepCase { 4, 1, { 4, 1, 2, 3, 9 } }, StepCase { 1, 1, { 1, 2, 3, 4, 9 } } })
    {
        set ("seqMode", 0.0f);
        set ("seqLen", (float) c.length);
        const int start[] = { 1, 2, 3, 4, 9 };

        for (int i = 0; i < 5; ++i)
            processor->storeSequenceStep (i, start[i]);

        // Starts from a built-in sequence, so that the -1 below, which stands for an edited one,
        // is known to come from the click.
        processor->seqPatternIndex = 2;
        click (c.direction < 0 ? page->shiftEarlierButton : page->shiftLaterButton);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (processor->sequenceSteps[(size_t) i].load(), c.expected[(size_t) i]) << "length " << c.length << " step " << i;

        EXPECT_EQ (processor->seqPatternIndex.load(), -1);
        EXPECT_EQ (shownText (page->sequenceBox.box), "edited");
    }

    struct MelodyCase
    {
        double from;
        int direction;
        double to;
    };

    set ("seqMode", 1.0f);

    // A sixteenth is 0.25 beats and the melody wraps at its 4 beats: 3.9 + 0.25 = 4.15 becomes
    // 0.15, and 0 - 0.25 becomes 3.75. The pitch is not touched.
    for (const auto& c : { MelodyCase { 3.9, 1, 0.15 }, MelodyCase { 0.0, -1, 3.75 } })
    {
        processor->applyNotePattern (melodyOf (1, { { c.from, 0.05, 3 } }));
        click (c.direction < 0 ? page->shiftEarlierButton : page->shiftLaterButton);
        ASSERT_EQ (processor->notePattern->notes.size(), 1u);
        EXPECT_NEAR (processor->notePattern->notes[0].start, c.to, 1.0e-9) << c.from;
        EXPECT_EQ (processor->notePattern->notes[0].semitone, 3);
    }
}

TEST_F (PageFixture, barsBoxRepeatsOrCutsTheMelodyAndTheCurrentSequenceChoiceDoesNothing)
{
    page->setSeqMode (1);
    processor->applyNotePattern (melodyOf (2, { { 0.5, 0.5, 0 }, { 5.0, 0.5, 7 } }));
    page->refreshPatternPage();

    page->barsBox.box.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->notePattern->bars, 8);
    // Two bars are 8 beats, so going to 8 bars adds the pair again at +8, +16 and +24: 0.5 and 5.0
    // become 8.5 and 13.0, then 16.5 and 21.0, then 24.5 and 29.0.
    EXPECT_EQ (startsOf (*processor->notePattern), (std::vector<double> { 0.5, 5.0, 8.5, 13.0, 16.5, 21.0, 24.5, 29.0 }));

    // Cutting to one bar keeps the notes that start before beat 4, which leaves only 0.5.
    page->barsBox.box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (processor->notePattern->bars, 1);
    EXPECT_EQ (startsOf (*processor->notePattern), std::vector<double> { 0.5 });

    // Choosing what the processor already has: no new melody, no new steps, "seqOn" as it was.
    for (const int mode : { 1, 0 })
    {
        set ("seqMode", (float) mode);
        set ("seqOn", 0.0f);
        processor->selectBuiltInNotes (2);
        processor->selectMelodySteps (3);
        // Cleared once more after the two selections, so that a 1 at the end could only come from
        // the box's handler.
        set ("seqOn", 0.0f);
        page->refreshPatternPage();

        const auto melody = processor->notePattern;
        const auto changes = processor->lanesChangeCount.load();
        // The handler is called directly, because a ComboBox sends no change when the item it
        // already shows is selected again.
        page->sequenceBox.box.onChange();

        // This compares which object is held, not its notes: a new melody with equal content would
        // fail as well.
        EXPECT_EQ (processor->notePattern, melody) << "mode " << mode;
        EXPECT_EQ (processor->lanesChangeCount.load(), changes) << "mode " << mode;
        EXPECT_EQ (raw ("seqOn"), 0.0f) << "mode " << mode;
    }

    // The loop ended in mode 0, so the box lists step sequences here. Item 5 differs from the
    // current 3 and therefore does get applied.
    page->sequenceBox.box.setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (processor->seqPatternIndex.load(), 5);
}

TEST_F (PageFixture, flatHitRateAndFillAll)
{
    set ("hitSync", 1.0f);
    click (page->flatButton);

    // The comparison is exact: 0.33333334f is the float nearest to a third, and each point of the
    // lane must hold just that value.
    for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
        ASSERT_EQ (processor->laneValues[lanes::hitRate][(size_t) i].load(), 0.33333334f) << i;

    EXPECT_TRUE (processor->laneCustom[lanes::hitRate].load());
    // The button writes the lane's values and leaves its stored points marked as invalid. Points
    // asked for after that must still lie on the flat line.
    EXPECT_FALSE (processor->lanePointsValid[lanes::hitRate]);

    for (const auto& point : processor->lanePoints (lanes::hitRate))
        EXPECT_NEAR (point.y, 1.0f / 3.0f, 1.0e-4f);

    EXPECT_EQ (hitRateText (1.0f / 3.0f, true), "1/8");

    // FILL ALL at 1/16 over 4 bars: a hit on every sixteenth, the ones there already kept.
    set ("length", 2.0f);
    set ("pattern", 0.0f);
    // Hits are { beat, length, level }. Both lie on the sixteenth grid that is about to be filled,
    // so a fill that ignored them would leave two hits on one beat. //
    processor->setCustomHits ({ { 0.0, 0.25, 0.9f }, { 1.0, 0.25, 0.5f } });
    ASSERT_DOUBLE_EQ (page->hitGrid.paintGrid, 0.25);
    click (page->fillAllButton);

    const auto hits = processor->currentHits();
    std::set<double> beats;

    for (const auto& hit : hits)
        beats.insert (hit.beat);

    // Four bars are 16 beats, and 16 / 0.25 = 64. The set drops repeated beats, so an equal count
    // proves that none is doubled; multiples of 0.25 are exact in binary, so comparing doubles is
    // sound. The last hit is at 16 - 0.25.
    EXPECT_EQ (hits.size(), 64u);
    EXPECT_EQ (beats.size(), 64u);
    EXPECT_EQ (*beats.rbegin(), 15.75);
}

TEST_F (PageFixture, importTakesAMidiFileAsTheMelodyAndRefusesTheRest)
{
    const auto folder = testing_support::temporaryHome().getChildFile ("imports");
    folder.createDirectory();
    const auto good = folder.getChildFile ("hook.mid");
    const auto bad = folder.getChildFile ("broken.mid");
    bad.replaceWithText ("not a MIDI file");

    ASSERT_TRUE (testing_support::writeMidiFile (good, { { 0.0, 0.5, 64 } }));

    // Holds the file dialogs as requests, which the test answers itself in place of a user.
    RecordedChoosers choosers;

    struct Case
    {
        const char* name;
        juce::File file;
        bool imported;
        bool message;
    };

    // An empty File is what a cancelled dialog answers. A folder is ignored without a word, while
    // an unreadable file brings up a message. The good file comes last, and each case goes back to
    // Steps first, so a switch to Melody can only come from its own import.
    for (const auto& c : { Case { "cancel", {}, false, false }, Case { "folder", folder, false, false },
                           Case { "bad file", bad, false, true }, Case { "MIDI file", good, true, false } })
    {
        set ("seqMode", 0.0f);
        const auto before = processor->notePattern;
        ui::PopupCapture popups;
        choosers.requests.clear();
        click (page->importButton);
        ASSERT_EQ (choosers.requests.size(), 1u) << c.name;
        EXPECT_EQ (choosers.requests[0].request.start, PatternPage::importStartFolder()) << c.name;
        EXPECT_FALSE (choosers.requests[0].request.folder) << c.name;
        // Runs the page's callback with the chosen file. Until then the page has only asked for
        // one.
        choosers.requests[0].answer (c.file);

        EXPECT_EQ (processor->notePattern != before, c.imported) << c.name;
        EXPECT_EQ (raw ("seqMode"), c.imported ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ (page->midiButton.getToggleState(), c.imported) << c.name;
        ASSERT_EQ (popups.messages.size(), c.message ? 1u : 0u) << c.name;

        if (c.message)
        {
            EXPECT_EQ (popups.messages[0].text, processor->itemStatusText);
        }
    }

    // The dialog answers after the page is gone: nothing happens.
    choosers.requests.clear();
    page->importMidi();
    ASSERT_EQ (choosers.requests.size(), 1u);
    // The request still holds the callback of a page that no longer exists. The answer after this
    // must notice that before it touches the page.
    page.reset();
    choosers.requests[0].answer (good);
}

//==============================================================================
namespace
{
    /** The page over a processor that a test host plays: 120 BPM, blocks of a 64th of a beat,
        MIDI events placed at the sample of their beat (lengths come out within a sample). */
    struct CaptureRig
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 375;
        // At 120 BPM a beat lasts 0.5 s or 24000 samples, and 375 / 24000 = 1/64. Tempo, rate and
        // block size have to change together with this value, or play would put events in the
        // wrong place.
        static constexpr double beatsPerBlock = 1.0 / 64.0;

        struct Event
        {
            double beat;
            int note;
            bool on;
        };

        explicit CaptureRig (int melodyBars)
        {
            processor->setPlayHead (&head);
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            head.bpm = 120.0;
            head.playing = true;
            // The melody's length sets how many bars a capture records, so each test picks it
            // through melodyBars.
            processor->applyNotePattern (melodyOf (melodyBars, { { 0.0, 0.5, 0 } }));
            page = std::make_unique<PatternPage> (*processor);
        }

        ~CaptureRig()
        {
            // The page refers to the processor and goes first. The play head is taken away because
            // head is destroyed before the processor, which would otherwise keep a pointer to it.
            page.reset();
            processor->releaseResources();
            processor->setPlayHead (nullptr);
        }

        /** Plays from the transport's beat up to untilBeat; stopAt stops the transport there. */
        void play (const std::vector<Event>& events, double untilBeat, double stopAt = -1.0)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            // head.ppq carries over between calls, so a second call with the same events goes on
            // where the first stopped, and no event is sent twice. The small tolerance keeps
            // rounding from adding a block.
            while (head.ppq < untilBeat - 1.0e-9)
            {
                // The transport stops before the block is processed, so the processor sees one
                // block that is not playing; the loop ends after it.
                if (stopAt >= 0.0 && head.ppq >= stopAt - 1.0e-9)
                    head.playing = false;

                buffer.clear();
                midi.clear();

                for (const auto& e : events)
                {
                    // How far into this block the event falls, with 0 as its start and 1 as the
                    // start of the next. Beat 3.9 is 249.6 blocks from 0, so it goes into block
                    // 249 at 0.6, about sample 225. An event exactly on a border belongs to the
                    // later block.
                    const auto offset = (e.beat - head.ppq) / beatsPerBlock;

                    if (offset >= 0.0 && offset < 1.0)
                    {
                        const auto sample = juce::jlimit (0, blockSize - 1, (int) (offset * blockSize));
                        midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, 0.8f) : juce::MidiMessage::noteOff (1, e.note), sample);
                    }
                }

                processor->processBlock (buffer, midi);

                if (! head.playing)
                    break;

                // Moves on only after the block, since the processor must read the position of the
                // block's first sample.
                head.advance (blockSize, sampleRate);
            }
        }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        testing_support::FakePlayHead head;
        std::unique_ptr<PatternPage> page;
    };
}

TEST (PatternPageCapture, recordsFromTheBarOfTheFirstNoteAndBecomesTheMelody)
{
    using Event = CaptureRig::Event;

    struct Expected
    {
        double start, length;
        int semitone;
    };

    struct Case
    {
        const char* name;
        int bars;
        std::vector<Event> events;
        double playUntil, stopAt;
        std::vector<Expected> notes;
    };

    // Starts count from the bar in which the first note falls: 5.5 is in the bar that begins at 4
    // and becomes 1.5, and 8.5 comes after that one bar. Semitones count from note 60, so 62 is 2,
    // and 86 would be 26 but is held to 24. A repeated note ends the one before it. A note without
    // an end gets 0.25 beats, or less where the bar ends sooner: 4 - 3.9 = 0.1.
    const std::vector<Case> cases {
        { "first note at 5.5, one bar to beat 8", 1, { { 5.5, 62, true }, { 6.0, 62, false }, { 8.5, 64, true } }, 10.0, -1.0, { { 1.5, 0.5, 2 } } },
        { "a stop ends it", 2, { { 1.0, 60, true }, { 1.5, 60, false }, { 2.5, 67, true } }, 4.0, 3.0, { { 1.0, 0.5, 0 }, { 2.5, 0.25, 7 } } },
        { "the same note twice", 1, { { 0.0, 60, true }, { 1.0, 60, true }, { 1.5, 60, false } }, 5.0, -1.0, { { 0.0, 1.0, 0 }, { 1.0, 0.5, 0 } } },
        { "unended near the end", 1, { { 0.0, 60, true }, { 0.5, 60, false }, { 3.9, 62, true } }, 5.0, -1.0, { { 0.0, 0.5, 0 }, { 3.875, 0.1, 2 } } },
        { "D3 roots at C, 86 clamps", 1, { { 0.0, 62, true }, { 0.5, 62, false }, { 1.0, 86, true }, { 1.5, 86, false } }, 5.0, -1.0, { { 0.0, 0.5, 2 }, { 1.0, 0.5, 24 } } },
    };

    for (const auto& c : cases)
    {
        CaptureRig rig (c.bars);
        auto& page = *rig.page;

        page.toggleCapture();
        EXPECT_EQ (page.captureButton.getButtonText(), "PLAY CLIP...") << c.name;
        EXPECT_TRUE (page.captureButton.getToggleState()) << c.name;
        EXPECT_TRUE (page.captureTimer.isTimerRunning()) << c.name;

        // Plays just past the first note, so that the tick finds a recording under way.
        // captureTick is called by hand, because no message loop runs here to fire the timer.
        rig.play (c.events, c.events.front().beat + 0.1);
        page.captureTick();
        EXPECT_EQ (page.captureButton.getButtonText(), "RECORDING...") << c.name;

        rig.play (c.events, c.playUntil, c.stopAt);
        // State 3 means that the audio side has finished but the page has not yet fetched the
        // notes. The tick that follows applies them, switches the sequencer to Melody and stops
        // the timer.
        ASSERT_EQ (rig.processor->captureState.load(), 3) << c.name;
        page.captureTick();

        EXPECT_EQ (page.captureButton.getButtonText(), "CAPTURE") << c.name;
        EXPECT_FALSE (page.captureButton.getToggleState()) << c.name;
        EXPECT_FALSE (page.captureTimer.isTimerRunning()) << c.name;
        EXPECT_EQ (rig.processor->apvts.getRawParameterValue ("seqMode")->load(), 1.0f) << c.name;
        EXPECT_EQ (rig.processor->apvts.getRawParameterValue ("seqOn")->load(), 1.0f) << c.name;
        EXPECT_TRUE (page.midiButton.getToggleState()) << c.name;

        const auto& melody = *rig.processor->notePattern;
        EXPECT_EQ (melody.bars, c.bars) << c.name;
        ASSERT_EQ (melody.notes.size(), c.notes.size()) << c.name;

        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            EXPECT_NEAR (melody.notes[i].start, c.notes[i].start, 1.0e-9) << c.name << " note " << i;
            // Lengths are looser than starts because events sit on whole samples: one sample is 1
            // / 24000, or about 4.2e-5 beats.
            EXPECT_NEAR (melody.notes[i].length, c.notes[i].length, 1.0e-4) << c.name << " note " << i;
            EXPECT_EQ (melody.notes[i].semitone, c.notes[i].semitone) << c.name << " note " << i;
        }
    }
}

TEST (PatternPageCapture, aNoteAtTheVeryEndStartsOneThirtySecondBeforeIt)
{
    CaptureRig rig (4);
    rig.page->toggleCapture();
    rig.play ({ { 0.5, 60, true }, { 1.0, 60, false }, { 15.99, 60, true } }, 17.0);
    rig.page->captureTick();

    const auto& notes = rig.processor->notePattern->notes;
    ASSERT_EQ (notes.size(), 2u);
    // Four bars end at beat 16, and 16 - 1/32 = 15.96875 is the latest start expected here, so
    // that the note still lies inside the melody.
    EXPECT_DOUBLE_EQ (notes[1].start, 15.96875);
}

TEST (PatternPageCapture, cancelsStopTheWatchAndNoTransportKeepsItArmed)
{
    for (const bool recording : { false, true })
    {
        CaptureRig rig (1);
        auto& page = *rig.page;
        page.toggleCapture();

        if (recording)
        {
            rig.play ({ { 0.0, 60, true } }, 0.5);
            page.captureTick();
            ASSERT_EQ (page.captureButton.getButtonText(), "RECORDING...");
        }

        // The same call that armed the capture now cancels it, whether it was still waiting or
        // already recording.
        page.toggleCapture();
        EXPECT_EQ (page.captureButton.getButtonText(), "CAPTURE") << recording;
        EXPECT_FALSE (page.captureTimer.isTimerRunning()) << recording;

        // The blocks that follow record nothing more.
        rig.play ({ { 1.0, 62, true }, { 4.5, 64, true } }, 6.0);
        EXPECT_EQ (rig.processor->captureState.load(), 0) << recording;
    }

    // No transport that plays: armed it stays, however many notes come.
    CaptureRig rig (1);
    // The head still counts as playing, but it gives the processor no position, so there is no bar
    // to start from and the note must not begin a recording.
    rig.head.hasPosition = false;
    rig.page->toggleCapture();
    rig.play ({ { 0.0, 60, true } }, 2.0);

    for (int i = 0; i < 3; ++i)
        rig.page->captureTick();

    EXPECT_EQ (rig.processor->captureState.load(), 1);
    EXPECT_EQ (rig.page->captureButton.getButtonText(), "PLAY CLIP...");
    EXPECT_TRUE (rig.page->captureTimer.isTimerRunning());
}

TEST (PatternPageCapture, aCaptureOutlivesItsEditorAndTheNextOneTakesItOver)
{
    CaptureRig rig (1);
    rig.page->toggleCapture();
    // The capture state lives in the processor, so it does not go away with the page.
    rig.page.reset();
    EXPECT_EQ (rig.processor->captureState.load(), 1) << "closing the editor leaves it armed";

    // A new page shows it armed; its first click cancels, the second arms again.
    rig.page = std::make_unique<PatternPage> (*rig.processor);
    EXPECT_EQ (rig.page->captureButton.getButtonText(), "PLAY CLIP...");
    rig.page->toggleCapture();
    EXPECT_EQ (rig.processor->captureState.load(), 0);
    EXPECT_EQ (rig.page->captureButton.getButtonText(), "CAPTURE");
    rig.page->toggleCapture();
    EXPECT_EQ (rig.processor->captureState.load(), 1);

    // One that finished while no editor was open is taken as the next page opens.
    rig.play ({ { 0.0, 65, true }, { 0.5, 65, false } }, 5.0);
    ASSERT_EQ (rig.processor->captureState.load(), 3);
    rig.page.reset();
    // The new page's constructor fetches the waiting notes and sets the state back to 0, with no
    // tick needed. Note 65 is 5 semitones above 60.
    rig.page = std::make_unique<PatternPage> (*rig.processor);
    EXPECT_EQ (rig.processor->captureState.load(), 0);
    EXPECT_FALSE (rig.page->captureTimer.isTimerRunning());
    EXPECT_EQ (rig.page->captureButton.getButtonText(), "CAPTURE");
    ASSERT_EQ (rig.processor->notePattern->notes.size(), 1u);
    EXPECT_EQ (rig.processor->notePattern->notes[0].semitone, 5);
}

//==============================================================================
TEST (PatternPageInEditor, aChangeOfTheHitsRepaintsTheGridOnTheNextTick)
{
    auto processor = testing_support::makeProcessor();
    processor->setParameterById ("pattern", 0.0f);
    TavelikAudioProcessorEditor editor (*processor);
    editor.setPage (window::patternPage);
    // The first tick deals with what opening the page has left pending. The counter is attached
    // after it, so the next tick without a change has to show 0.
    editor.timerCallback();

    auto& grid = countRepaints (editor.patternPage.hitGrid);
    editor.timerCallback();
    EXPECT_EQ (grid.repaints, 0) << "nothing changed";

    // The effect never shows the page, so its grid waits for nothing.
    processor->customChangeCount.fetch_add (1);
    editor.timerCallback();
    EXPECT_EQ (grid.repaints > 0, ! edition::isEffect);
}
