// The editor window headless: its layout arithmetic, pages, header, knob strip, knob menu,
// refresh timer, keys and file drop, on a real processor with the real lane editor, lane
// bar, sample strip, LFO, MOD and PATTERN pages; each page is seen refreshed by what it
// shows.

#include "editor/EditorTestSupport.h"

#include "edition/Edition.h"
#include "editor/Dialogs.h"
#include "editor/KnobMenu.h"
#include "editor/KnobStrip.h"
#include "editor/PluginEditor.h"
#include "editor/pages/PatternsPopup.h"
#include "engine/Dynamics.h"
#include "engine/Modulation.h"
#include "processor/ParameterLayout.h"
#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace editor_testing;

namespace
{
    using Editor = TavelikAudioProcessorEditor;
    using Rect = juce::Rectangle<int>;

    // Tells the layout which strip columns have a lane toggle. A row with a negative lane has
    // none, as with the Output knob in column 8, and its caption may then use the full width.
    std::vector<bool> stripToggles()
    {
        std::vector<bool> toggles;

        for (const auto& row : knobstrip::knobRows())
            toggles.push_back (row.lane >= 0);

        return toggles;
    }

    // Flattens a layout into one list for the sweep over window sizes. A rectangle added to Layout
    // is checked there only once it is added here as well.
    std::vector<Rect> everyRectangle (const window::Layout& layout)
    {
        std::vector<Rect> all (layout.tabs.begin(), layout.tabs.end());

        for (const auto& r : { layout.meterArea, layout.compKnob, layout.limitKnob, layout.presetBar, layout.pages, layout.lfoPage,
                               layout.slots, layout.dragOut, layout.previewToggle, layout.midiOnlyToggle, layout.animation,
                               layout.patternLock, layout.lengthLock, layout.tail, layout.laneBar, layout.laneEditor,
                               layout.bomberArea, layout.bomberTitle, layout.bomberKnob })
            all.push_back (r);

        for (const auto* box : { &layout.pattern, &layout.length, &layout.offset, &layout.shape, &layout.tapeStop, &layout.dropGap, &layout.endFill })
        {
            all.push_back (box->caption);
            all.push_back (box->box);
        }

        for (const auto& cell : layout.targets)
        {
            all.push_back (cell.toggle);
            all.push_back (cell.bar);
        }

        for (const auto& column : layout.knobs)
        {
            all.push_back (column.toggle);
            all.push_back (column.caption);
            all.push_back (column.knob);
        }

        return all;
    }

    /** The item ids of a menu and its submenus (headers and separators left out), with their
        texts and ticks. */
    struct Item
    {
        int id;
        juce::String text;
        bool ticked;
    };

    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();

            // Rows that open a submenu are left out as well, so index 0 is the first item a user
            // can really choose.
            if (! item.isSectionHeader && ! item.isSeparator && item.subMenu == nullptr)
                items.push_back ({ item.itemID, item.text, item.isTicked });
        }

        return items;
    }

    // Both ends of the range are included. One knob menu mixes several groups of choices, and the
    // range picks out the group whose ticks are of interest.
    std::vector<int> tickedIds (const juce::PopupMenu& menu, int from, int to)
    {
        std::vector<int> ids;

        for (const auto& item : itemsOf (menu))
            if (item.ticked && item.id >= from && item.id <= to)
                ids.push_back (item.id);

        return ids;
    }

    // Looks at the top level alone, since the iterator is not told to go into submenus.
    bool hasSubMenu (const juce::PopupMenu& menu, const juce::String& name)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr && it.getItem().text == name)
                return true;

        return false;
    }

    // The first header on the top level, or an empty string when there is none.
    juce::String headerOf (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isSectionHeader)
                return it.getItem().text;

        return {};
    }

    /** A fresh processor and an editor on it, as a host opens one. */
    struct EditorFixture : ::testing::Test
    {
        ~EditorFixture() override
        {
            // The modifier state is a global of JUCE. A test that stops at a failed ASSERT while
            // it pretends to hold a button would otherwise pass that button on to the next test.
            juce::ModifierKeys::currentModifiers = {};
        }

        // Gives the parameter's plain value, not the 0 to 1 one. The id must exist: JUCE returns
        // null for an unknown id and the load would go through it.
        float raw (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }
        void set (const char* id, float value) { processor->setParameterById (id, value); }

        // The index is the column in the strip, not the lane: 4 is the echo knob and 8 is Output.
        ui::LabeledKnob& knob (int index) { return *editor->knobs[(size_t) index]; }

        // True when the editor took the key, false when it leaves it to the host. The text
        // character is passed as 0, so the handler has to go by key code and modifiers.
        bool press (int keyCode, juce::ModifierKeys mods = {}) { return editor->keyPressed (juce::KeyPress (keyCode, mods, 0)); }

        // Runs the timer callback directly, so a test decides exactly how many ticks pass and
        // needs no message loop.
        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
                editor->timerCallback();
        }

        /** Puts the PATTERN page's pattern Lock out of step with the processor; only a refresh
            of the page brings it back. */
        void unsettlePatternPage()
        {
            // Sent without notification, because the toggle's own handler would otherwise write
            // the wrong state to the processor and the two would agree again.
            editor->patternPage.patternLockToggle.setToggleState (! processor->presetLocks[1].load(), juce::dontSendNotification);
        }

        // Says something only after unsettlePatternPage(), since the two also agree when nothing
        // was disturbed.
        bool patternPageRefreshed() const
        {
            return editor->patternPage.patternLockToggle.getToggleState() == processor->presetLocks[1].load();
        }

        /** Sets the strip's lock toggle against the processor's lock, as a strip that missed a
            change would show it; a refresh of the strip puts it right. */
        void staleSlotLock()
        {
            // Silent for the same reason as on the PATTERN page: the processor's lock must keep
            // its value.
            editor->slots.lockToggle.setToggleState (! processor->presetLocks[SampleSlots::soundsLock], juce::dontSendNotification);
        }

        bool slotsFollowTheLock() const
        {
            return editor->slots.lockToggle.getToggleState() == processor->presetLocks[SampleSlots::soundsLock];
        }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        // Declared after the processor it refers to, so it is destroyed first. Some tests reset it
        // earlier to see what an open menu does without its editor.
        std::unique_ptr<Editor> editor = std::make_unique<Editor> (*processor);
    };

    // JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS, so these key tests
    // mean the platform's usual shortcut.
    const juce::ModifierKeys ctrl { juce::ModifierKeys::commandModifier };
    const juce::ModifierKeys ctrlShift { juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier };
    const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

    // Reduces hits to their positions, which is enough to tell the stale hit on beat 999 from real
    // ones.
    std::vector<double> beatsOf (const std::vector<HitEvent>& hits)
    {
        std::vector<double> beats;

        for (const auto& hit : hits)
            beats.push_back (hit.beat);

        return beats;
    }

    /** A hit no pattern has, so that a view still holding it has not read the hits again. */
    const HitEvent staleHit { 999.0, 1.0, 1.0f };

    /** A depth no lane LFO starts with: while the LFO page shows it, the page has not read the
        selected lane's LFO again. */
    void makeLfoPageStale (Editor& editor)
    {
        // Without notification, so the value stays on the knob and is not written into the lane's
        // LFO.
        editor.lfoPage.depthKnob.setValue (0.123, juce::dontSendNotification);
    }

    // The slider holds a double and the LFO a float, so the knob's value is narrowed before the
    // two are compared.
    bool lfoPageShowsTheLane (const Editor& editor, const TavelikAudioProcessor& processor)
    {
        return juce::approximatelyEqual ((float) editor.lfoPage.depthKnob.getValue(), processor.laneLfo (processor.selectedLane).depth);
    }
}

//==============================================================================
TEST (EditorLayout, theDefaultSizeGivesTheWorkedExample)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect's build row has no slots: EffectEditorTests";

    // The third argument says whether the PATTERN tab is there.
    const auto layout = window::layoutWindow (1280, 800, true, true, stripToggles());

    // Each entry pairs the computed rectangle with the expected one. The tabs show how the numbers
    // hang together: BUILD ends at 854 + 56 = 910, PATTERN starts 4 px later at 914, and SETUP
    // ends at 1208 + 56 = 1264, which is the 1280 px width less a margin of 16.
    const std::vector<std::pair<const char*, std::pair<Rect, Rect>>> cases {
        { "BUILD tab", { layout.tabs[0], { 854, 22, 56, 30 } } },
        { "PATTERN tab", { layout.tabs[1], { 914, 22, 70, 30 } } },
        { "LFO tab", { layout.tabs[2], { 988, 22, 40, 30 } } },
        { "MOD tab", { layout.tabs[3], { 1032, 22, 44, 30 } } },
        { "FX tab", { layout.tabs[4], { 1080, 22, 36, 30 } } },
        { "SIDECHAIN tab", { layout.tabs[5], { 1120, 22, 84, 30 } } },
        { "SETUP tab", { layout.tabs[6], { 1208, 22, 56, 30 } } },
        { "meterArea", { layout.meterArea, { 616, 16, 226, 42 } } },
        { "compKnob", { layout.compKnob, { 617, 18, 38, 38 } } },
        { "limitKnob", { layout.limitKnob, { 729, 18, 38, 38 } } },
        { "presetBar", { layout.presetBar, { 274, 16, 334, 42 } } },
        { "pages", { layout.pages, { 16, 68, 1248, 716 } } },
        { "lfoPage", { layout.lfoPage, { 16, 68, 1248, 190 } } },
        { "slots", { layout.slots, { 16, 68, 330, 190 } } },
        { "animation", { layout.animation, { 832, 68, 220, 190 } } },
        { "dragOut", { layout.dragOut, { 1064, 68, 200, 118 } } },
        { "previewToggle", { layout.previewToggle, { 1064, 196, 200, 26 } } },
        { "midiOnlyToggle", { layout.midiOnlyToggle, { 1064, 222, 200, 24 } } },
        { "Pattern caption", { layout.pattern.caption, { 362, 68, 165, 18 } } },
        { "patternLockToggle", { layout.patternLock, { 527, 68, 58, 18 } } },
        { "patternBox", { layout.pattern.box, { 362, 86, 223, 28 } } },
        { "Length caption", { layout.length.caption, { 593, 68, 68, 18 } } },
        { "lengthLockToggle", { layout.lengthLock, { 661, 68, 58, 18 } } },
        { "lengthBox", { layout.length.box, { 593, 86, 126, 28 } } },
        { "Start caption", { layout.offset.caption, { 727, 68, 89, 18 } } },
        { "offsetBox", { layout.offset.box, { 727, 86, 89, 28 } } },
        { "Line Shape caption", { layout.shape.caption, { 362, 131, 223, 18 } } },
        { "shapeBox", { layout.shape.box, { 362, 149, 223, 28 } } },
        { "Tape Stop caption", { layout.tapeStop.caption, { 593, 131, 223, 18 } } },
        { "tapeStopBox", { layout.tapeStop.box, { 593, 149, 223, 28 } } },
        { "tailToggle", { layout.tail, { 527, 194, 58, 18 } } },
        { "dropGapBox", { layout.dropGap.box, { 362, 212, 223, 28 } } },
        { "End Fill caption", { layout.endFill.caption, { 593, 194, 223, 18 } } },
        { "endFillBox", { layout.endFill.box, { 593, 212, 223, 28 } } },
        { "laneBar", { layout.laneBar, { 16, 268, 1248, 30 } } },
        { "laneEditor", { layout.laneEditor, { 16, 304, 1248, 320 } } },
        { "bomberArea", { layout.bomberArea, { 874, 634, 390, 150 } } },
        { "bomberKnob", { layout.bomberKnob, { 884, 664, 112, 114 } } },
        { "first target toggle", { layout.targets[0].toggle, { 1006, 667, 62, 32 } } },
        { "first target bar", { layout.targets[0].bar, { 1068, 668, 59, 30 } } },
        { "first knob toggle", { layout.knobs[0].toggle, { 19, 638, 20, 18 } } },
        { "first knob caption", { layout.knobs[0].caption, { 37, 638, 72, 17 } } },
        { "first knob", { layout.knobs[0].knob, { 17, 655, 92, 125 } } },
    };

    // Goes on after a mismatch, so one run names each rectangle that has moved.
    for (const auto& [name, rects] : cases)
        EXPECT_EQ (rects.first, rects.second) << name << ": " << rects.first.toString();

    // The Output knob has no lane toggle: its caption keeps the whole column.
    EXPECT_TRUE (layout.knobs[8].toggle.isEmpty());
    // In column 0 the caption is 72 px wide because the toggle takes 20 of the 92; here nothing is
    // taken away.
    EXPECT_EQ (layout.knobs[8].caption.getWidth(), 92);
}

TEST (EditorLayout, theMinimumSizeKeepsNineKnobsOf85PixelsAndTheWholeBomberStrip)
{
    // With 16 px margins and the 390 px panel, 1200 - 32 - 390 = 778 px remain, and nine columns
    // of 85 px need 765 of them.
    const auto layout = window::layoutWindow (1200, 760, true, true, stripToggles());

    ASSERT_EQ (layout.knobs.size(), 9u);
    EXPECT_EQ (layout.bomberArea.getWidth(), 390);

    for (const auto& column : layout.knobs)
        EXPECT_EQ (column.knob.getWidth(), 85 - 2);

    // The step from one knob to the next is the full column of 85 px, while the knob itself is 2
    // px narrower.
    EXPECT_EQ (layout.knobs[1].knob.getX() - layout.knobs[0].knob.getX(), 85);
}

TEST (EditorLayout, noSizeGivesANegativeRectangleAndTinyHeadersSqueezeTheLeftmostTabs)
{
    // The small sizes and 0 x 0 are far below what the window is used at; they make the
    // subtractions in the layout run out of room, where a width or height has to stop at 0.
    for (const auto& [w, h] : { std::pair<int, int> { 1200, 760 }, { 1280, 800 }, { 1537, 1011 }, { 1920, 1300 }, { 300, 200 }, { 90, 40 }, { 0, 0 } })
        for (const auto patternTab : { true, false })
            for (const auto& r : everyRectangle (window::layoutWindow (w, h, patternTab, true, stripToggles())))
                EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << w << " x " << h << ": " << r.toString();

    const auto tiny = window::layoutWindow (300, 200, true, true, stripToggles());
    // The seven tabs need 386 px and six gaps of 4, together 410, which is more than 300. Room is
    // handed out from the right, so SETUP keeps its 56 px and BUILD and PATTERN end up with none.
    EXPECT_EQ (tiny.tabs[window::buildPage].getWidth(), 0);
    EXPECT_EQ (tiny.tabs[window::patternPage].getWidth(), 0);
    EXPECT_EQ (tiny.tabs[window::setupPage].getWidth(), 56);
    EXPECT_EQ (tiny.meterArea.getWidth(), 0);
}

TEST (EditorLayout, aHiddenPatternTabGivesItsRoomToTheMeters)
{
    const auto shown = window::layoutWindow (1280, 800, true, true, stripToggles());
    const auto hidden = window::layoutWindow (1280, 800, false, true, stripToggles());

    EXPECT_TRUE (hidden.tabs[window::patternPage].isEmpty());
    // The 74 px are the tab's 70 and the gap of 4 beside it. The meters move right by that much,
    // and the preset bar to their left grows by it.
    EXPECT_EQ (hidden.meterArea.getX() - shown.meterArea.getX(), 74);
    EXPECT_EQ (hidden.tabs[window::buildPage].getRight() + 4, hidden.tabs[window::lfoPage].getX());
    EXPECT_EQ (hidden.presetBar.getWidth() - shown.presetBar.getWidth(), 74);
}

//==============================================================================
TEST_F (EditorFixture, theWindowLaysItsChildrenOutAsTheArithmeticSays)
{
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 800);

    // The expected layout comes from the same function as in the tests above, so this one checks
    // that the editor hands its real size and toggles to it and gives each rectangle to the right
    // child.
    const auto layout = window::layoutWindow (1280, 800, ! edition::isEffect, true, stripToggles());
    EXPECT_EQ (editor->tabs[0].getBounds(), layout.tabs[0]);
    EXPECT_EQ (editor->presetBar.getBounds(), layout.presetBar);
    EXPECT_EQ (editor->meterArea, layout.meterArea);
    EXPECT_EQ (editor->laneEditor.getBounds(), layout.laneEditor);
    EXPECT_EQ (editor->knobs[0]->knob.getBounds(), layout.knobs[0].knob);
    // Targets 5 and 7 have no cell in the panel, so bar 6 sits in cell 5. The layout counts cells
    // and the editor counts targets; the two indices part after target 4.
    EXPECT_EQ (editor->bomberBars[6].getBounds(), layout.targets[5].bar);
    EXPECT_TRUE (editor->bomberBars[5].getBounds().isEmpty());
    EXPECT_TRUE (editor->bomberToggles[7].getBounds().isEmpty());

    // The hits drag button sits in the lane editor, left of its curve.
    EXPECT_EQ (editor->dragMidi.getParentComponent(), &editor->laneEditor);
    // The button ends at 8 + 74 = 82, short of the curve, which starts at x 88.
    EXPECT_EQ (editor->dragMidi.getBounds(), Rect (8, 32, 74, 184));

    // A new size is laid out at once: the column drops to 85 px and the knob to 83.
    editor->setSize (1200, 760);
    EXPECT_EQ (editor->knobs[8]->knob.getWidth(), 83);
}

TEST_F (EditorFixture, setPageShowsWhatEachPageOwnsWithAndWithoutMidiOnly)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect has no PATTERN page and no MIDI Only: EffectEditorTests";

    for (const auto midiOnly : { false, true })
    {
        // No tick follows, so setPage has to read the parameter itself instead of relying on what
        // the timer last saw.
        set ("midiOnly", midiOnly ? 1.0f : 0.0f);

        for (int page = 0; page < window::numPages; ++page)
        {
            editor->setPage (page);
            // MIDI Only takes the PATTERN page away, and a request for it lands on BUILD. The
            // other pages open as asked.
            const auto shown = midiOnly && page == window::patternPage ? window::buildPage : page;
            // The lane editor, the knob strip and the bomber panel are shared by BUILD and LFO and
            // hidden on the rest.
            const auto laneViews = shown == window::buildPage || shown == window::lfoPage;
            const auto context = juce::String ("page ") + juce::String (page) + (midiOnly ? " with MIDI Only" : "");

            EXPECT_EQ (editor->currentPage, shown) << context;
            EXPECT_EQ (editor->tabs[window::patternPage].isVisible(), ! midiOnly) << context;

            for (int tab = 0; tab < window::numPages; ++tab)
                EXPECT_EQ (editor->tabs[(size_t) tab].getToggleState(), tab == shown) << context;

            EXPECT_EQ (editor->lfoPage.isVisible(), shown == window::lfoPage) << context;
            EXPECT_EQ (editor->patternPage.isVisible(), shown == window::patternPage) << context;
            EXPECT_EQ (editor->modPage.isVisible(), shown == window::modPage) << context;
            EXPECT_EQ (editor->fxPage.isVisible(), shown == window::fxPage) << context;
            EXPECT_EQ (editor->sidechainPage.isVisible(), shown == window::sidechainPage) << context;
            EXPECT_EQ (editor->setupPage.isVisible(), shown == window::setupPage) << context;

            EXPECT_EQ (editor->slots.isVisible(), shown == window::buildPage) << context;
            EXPECT_EQ (editor->shapeBox.box.isVisible(), shown == window::buildPage) << context;
            EXPECT_EQ (editor->midiOnlyToggle.isVisible(), shown == window::buildPage) << context;
            EXPECT_EQ (editor->patternBox.label.isVisible(), shown == window::buildPage && ! midiOnly) << context;
            EXPECT_EQ (editor->patternLockToggle.isVisible(), shown == window::buildPage && ! midiOnly) << context;

            EXPECT_EQ (editor->laneEditor.isVisible(), laneViews) << context;
            EXPECT_EQ (editor->knobs[3]->knob.isVisible(), laneViews) << context;
            EXPECT_EQ (editor->laneToggles[3]->isVisible(), laneViews) << context;
            EXPECT_EQ (editor->bomberKnob.knob.isVisible(), laneViews) << context;
            // The drag button needs both: a page with the lane editor, and MIDI Only switched off.
            EXPECT_EQ (editor->dragMidi.isVisible(), laneViews && ! midiOnly) << context;

            // Targets 5 and 7 stay hidden on each page, as they have no place in the layout.
            for (int target = 0; target < window::numBomberTargets; ++target)
                EXPECT_EQ (editor->bomberBars[(size_t) target].isVisible(), laneViews && target != 5 && target != 7) << context << " target " << target;
        }
    }
}

TEST_F (EditorFixture, eachShownPageIsRefreshedAndMidiOnlyLaysTheHeaderOutAnew)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect has no PATTERN page and no MIDI Only: EffectEditorTests";

    // In the second round the PATTERN page is already open, so the refresh must come from setPage
    // even when the page doesn't change.
    for (int shown = 0; shown < 2; ++shown)
    {
        unsettlePatternPage();
        editor->setPage (window::patternPage);
        EXPECT_TRUE (patternPageRefreshed()) << "showing it " << shown + 1 << " times";
    }

    // A band tab hidden behind the page's back shows again only if the page is refreshed.
    set ("scMulti", 1.0f);
    editor->sidechainPage.bandTabs[1].setVisible (false);
    editor->setPage (window::sidechainPage);
    EXPECT_TRUE (editor->sidechainPage.bandTabs[1].isVisible());

    makeLfoPageStale (*editor);
    editor->setPage (window::lfoPage);
    EXPECT_TRUE (lfoPageShowsTheLane (*editor, *processor));

    // The toggle's attachment sets the parameter before its click handler runs.
    const auto meterX = editor->meterArea.getX();
    editor->setPage (window::patternPage);
    // Sent synchronously, so the attachment and the click handler have both run when the call
    // returns. PATTERN is the open page here, which forces the move to BUILD, and the header gains
    // the 74 px of the vanished tab without waiting for a tick.
    editor->midiOnlyToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (raw ("midiOnly"), 0.5f);
    EXPECT_EQ (editor->currentPage, window::buildPage);
    EXPECT_EQ (editor->meterArea.getX(), meterX + 74);

    // A change from the host is followed by the next tick.
    set ("midiOnly", 0.0f);
    // This time no handler of the editor runs, so the timer is what notices the parameter and
    // brings the tab back.
    tick();
    EXPECT_TRUE (editor->tabs[window::patternPage].isVisible());
    EXPECT_EQ (editor->meterArea.getX(), meterX);
}

TEST_F (EditorFixture, theLockTogglesWriteTheProcessorsLocksAndFollowThem)
{
    const auto sections = TavelikAudioProcessor::lockSectionNames();
    // Looked up by name, so the test doesn't depend on the order of the sections. The name must be
    // in the list: a miss gives -1, which the cast would turn into a huge index.
    const auto pattern = (size_t) sections.indexOf ("Pattern + sequence");
    const auto length = (size_t) sections.indexOf ("Length");

    editor->patternLockToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor->presetLocks[pattern]);
    EXPECT_FALSE (processor->presetLocks[length]);

    // Written straight to the processor, which tells the editor nothing. The toggles follow in
    // refreshLaneKnobs, not by themselves.
    processor->presetLocks[pattern] = false;
    processor->presetLocks[length] = true;
    editor->refreshLaneKnobs();
    EXPECT_FALSE (editor->patternLockToggle.getToggleState());
    EXPECT_TRUE (editor->lengthLockToggle.getToggleState());
}

//==============================================================================
TEST_F (EditorFixture, theHeaderMetersShowTheirReduction)
{
    const auto& theme = ui::currentTheme();
    // One row of pixels that crosses both bars; the samples below differ only in x.
    const auto barY = editor->meterArea.getY() + 4 + 16 + 4;
    const auto compBarX = editor->compKnob.getRight() + 4;
    const auto limitBarX = editor->limitKnob.getRight() + 4;
    const auto paintHeader = [this] { return paintImage (editor->getWidth(), editor->getHeight(), [this] (juce::Graphics& g) { editor->paint (g); }); };
    // Counts by thresholds on red and green instead of an exact colour, so a blended pixel at the
    // end of the fill may count. That is why the 0.5 dB check further down accepts 2 to 4 pixels.
    const auto greenPixels = [barY] (const juce::Image& image, int x) {
        int count = 0;

        for (int i = 0; i < window::meterBarLength; ++i)
        {
            const auto c = image.getPixelAt (x + i, barY);
            count += c.getGreen() > 150 && c.getRed() < 150 ? 1 : 0;
        }

        return count;
    };

    // The meter fields are set by hand and painted without a tick in between, as a tick would
    // replace them with the processor's own reduction.
    editor->compMeter = 0.0f;
    editor->limitMeter = 0.0f;
    auto image = paintHeader();
    EXPECT_EQ (image.getPixelAt (compBarX + 35, barY), theme.outline);
    EXPECT_EQ (greenPixels (image, compBarX), 0);
    EXPECT_EQ (window::gainReductionText (0.0f), "GR 0.0 dB");

    editor->compMeter = 0.5f;
    image = paintHeader();
    EXPECT_GE (greenPixels (image, compBarX), 2);
    EXPECT_LE (greenPixels (image, compBarX), 4);

    // The colour changes with the amount of reduction: 9 dB paints the compressor bar red, while
    // 7.9 against a limit of 8 still gives the accent colour. The limiter turns sooner, being
    // plain at 2 dB and red at 3.
    editor->compMeter = 9.0f;
    editor->limitMeter = 2.0f;
    image = paintHeader();
    EXPECT_EQ (image.getPixelAt (compBarX + 20, barY), juce::Colour (0xffff4d4d));
    EXPECT_EQ (image.getPixelAt (limitBarX + 6, barY), theme.accent);

    editor->limitMeter = 3.0f;
    EXPECT_EQ (paintHeader().getPixelAt (limitBarX + 6, barY), juce::Colour (0xffff4d4d));
    EXPECT_EQ (window::meterColour (7.9f, 8.0f, theme), theme.accent);
    EXPECT_EQ (window::meterFill (30.0f), 70.0f);
}

TEST_F (EditorFixture, aLoudBlockWithTheCompressorOnLightsTheFxPagesCompMeterAfterOneTick)
{
    editor->setPage (window::fxPage);
    // Real audio goes through the processor here, so the reading travels the whole way: from the
    // audio side through the timer to the header's field and then to the page.
    testing_support::playLoudIntoTheCompressor (*processor);
    tick();

    EXPECT_GE (editor->fxPage.compMeterDb, 1.0f);
    EXPECT_EQ (editor->fxPage.compMeterDb, editor->compMeter) << "the page shows what the header shows";

    const auto image = paintImage (editor->fxPage.getWidth(), editor->fxPage.getHeight(), [this] (juce::Graphics& g) { editor->fxPage.paint (g); });
    const auto bar = editor->fxPage.compMeterArea;
    // An unlit bar has the outline colour, so any other colour near its left end means that the
    // fill has been drawn.
    EXPECT_NE (image.getPixelAt (bar.getRight() - 64 + 2, bar.getCentreY()), ui::currentTheme().outline) << "the bar is lit";
}

TEST_F (EditorFixture, theBomberPanelIsPaintedOnTheBuildAndLfoPagesOnly)
{
    const auto& theme = ui::currentTheme();
    // A point just inside the panel's left edge. The image comes from the editor's own paint(),
    // which leaves the child components out, so the pixel shows the editor's background and
    // nothing on top of it.
    const juce::Point<int> inPanel { editor->bomberArea.getX() + 6, editor->bomberArea.getCentreY() };

    for (int page = 0; page < window::numPages; ++page)
    {
        editor->setPage (page);
        const auto image = paintImage (editor->getWidth(), editor->getHeight(), [this] (juce::Graphics& g) { editor->paint (g); });
        // Read back instead of using the loop index, because setPage may land on another page than
        // the one asked for.
        const auto shown = editor->currentPage;
        const auto expected = shown == window::buildPage || shown == window::lfoPage ? theme.panel : theme.bg;
        EXPECT_EQ (image.getPixelAt (inPanel.x, inPanel.y), expected) << "page " << page;
    }
}

//==============================================================================
TEST_F (EditorFixture, theStripKnobsShowTheirValueTexts)
{
    auto& pan = knob (7).knob;
    auto& pitch = knob (0).knob;
    const auto plusMinus = juce::String::fromUTF8 ("\xc2\xb1");

    set ("pitch", 7.0f);

    // The pitch knob shows its value times the bend range: 0.3 of 7 semitones is 2.1 st. Pan turns
    // into a percentage with a side, so -0.25 reads "25 L", and -0.004 rounds to nothing and reads
    // "C". bendText drops an empty decimal: 40 x 0.25 gives "10", not "10.0".
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { pan.getTextFromValue (-0.004), "C" },
        { pan.getTextFromValue (-0.25), "25 L" },
        { pan.getTextFromValue (0.5), "50 R" },
        { pitch.getTextFromValue (0.3), plusMinus + "2.1 st" },
        { pitch.getTextFromValue (0.0), plusMinus + "0 st" },
        { knob (1).knob.getTextFromValue (0.5), "50%" },
        { knob (5).knob.getTextFromValue (-9.0), "-9.0 dB" },
        { knob (8).knob.getTextFromValue (1.5), "1.5 dB" },
        { editor->bomberBars[0].getTextFromValue (1.0), "24.0 st" },
        { editor->bomberBars[3].getTextFromValue (0.7), "70%" },
        { editor->bomberKnob.knob.getTextFromValue (0.25), "25%" },
        { knobstrip::bendText (12.0, 1.0), plusMinus + "12 st" },
        { knobstrip::bendText (12.0, 0.1), plusMinus + "1.2 st" },
        { knobstrip::bendText (40.0, 0.25), plusMinus + "10 st" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (text, expected);

    // The bend range is read each time the text is made.
    set ("pitch", 12.0f);
    EXPECT_EQ (pitch.getTextFromValue (0.25), plusMinus + "3 st");

    // Typed texts read back.
    EXPECT_DOUBLE_EQ (pan.getValueFromText ("25 L"), -0.25);
    EXPECT_DOUBLE_EQ (pan.getValueFromText ("C"), 0.0);
    // Reading back divides by the bend range in force, now 12: 6 / 12 = 0.5. The same text would
    // give another value under another range.
    EXPECT_DOUBLE_EQ (pitch.getValueFromText (plusMinus + "6 st"), 0.5);
    EXPECT_DOUBLE_EQ (knob (5).knob.getValueFromText ("-12.5 dB"), -12.5);
}

TEST_F (EditorFixture, knobGesturesSelectTheirLaneAndOpenTheirMenus)
{
    // Must exist before the first click: while it lives, menus are recorded here instead of being
    // shown.
    ui::PopupCapture capture;
    auto& echo = knob (4).knob;
    const auto centre = echo.getLocalBounds().getCentre().toFloat();

    // Switched off first, so that a plain press has two effects to show: the lane comes on and
    // becomes the selected one.
    processor->setLaneOn (lanes::delay, false);
    echo.mouseDown (mouseEvent (echo, centre, leftButton));
    echo.mouseUp (mouseEvent (echo, centre, juce::ModifierKeys()));
    EXPECT_TRUE (processor->isLaneOn (lanes::delay));
    EXPECT_EQ (processor->selectedLane, lanes::delay);

    auto& reverb = knob (3).knob;
    // The echo knob's centre is used again, as any point on the knob will do. A right press
    // selects the lane too, before its menu is opened.
    reverb.mouseDown (mouseEvent (reverb, centre, rightButton));
    ASSERT_EQ (capture.menus.size(), 1u);
    EXPECT_EQ (processor->selectedLane, lanes::reverb);
    EXPECT_EQ (headerOf (capture.menus[0].menu), "REVERB");
    EXPECT_TRUE (hasSubMenu (capture.menus[0].menu, "Reverb type"));

    // Output has no knob menu: the MIDI-learn listener takes its right click.
    auto& output = knob (8).knob;
    EXPECT_EQ (output.onRightClick, nullptr);
    // The listener is called directly with the knob as the event's component, which is how it
    // knows the parameter to learn.
    editor->midiLearn.mouseDown (mouseEvent (output, centre, rightButton));
    ASSERT_EQ (capture.menus.size(), 2u);
    EXPECT_EQ (itemsOf (capture.menus[1].menu)[0].text, "MIDI Learn");

    // The BOMBER knob only selects its lane.
    const auto bomberOn = raw ("on_bomber");
    auto& bomber = editor->bomberKnob.knob;
    bomber.mouseDown (mouseEvent (bomber, bomber.getLocalBounds().getCentre().toFloat(), leftButton));
    bomber.mouseUp (mouseEvent (bomber, bomber.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys()));
    EXPECT_EQ (processor->selectedLane, lanes::bomber);
    // The press selected the lane but left its switch alone, unlike the press on the echo knob
    // above.
    EXPECT_EQ (raw ("on_bomber"), bomberOn);

    // A lane toggle switched off still selects its lane.
    editor->laneToggles[1]->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor->isLaneOn (lanes::hp));
    EXPECT_EQ (processor->selectedLane, lanes::hp);
    // The "off" property is how a knob is told that its lane is off; its presence counts here, not
    // its value.
    EXPECT_TRUE (knob (1).knob.getProperties().contains ("off"));
}

//==============================================================================
TEST_F (EditorFixture, theKnobMenuTicksTheCurrentChoices)
{
    set ("pitch", 12.0f);
    // The bend items have the id 100 + semitones, so a bend of 12 ticks 112.
    EXPECT_EQ (tickedIds (knobmenu::build (*processor, lanes::pitch, "pitchAmt"), 101, 148), std::vector<int> { 112 });
    EXPECT_TRUE (itemsOf (knobmenu::build (*processor, lanes::pitch, "pitchAmt"))[1].text.startsWith (juce::String::fromUTF8 ("\xc2\xb1") + "1 st"));

    set ("pitch", 4.0f);
    // With 4 semitones nothing in the group is ticked: a value that isn't among the choices is not
    // moved to the nearest one.
    EXPECT_TRUE (tickedIds (knobmenu::build (*processor, lanes::pitch, "pitchAmt"), 101, 148).empty());

    set ("revSize", 0.51f);
    // The tick allows for a small difference: 0.51 still counts as item 421, while 0.53 is too far
    // from it.
    EXPECT_EQ (tickedIds (knobmenu::build (*processor, lanes::reverb, "reverb"), 420, 423), std::vector<int> { 421 });
    set ("revSize", 0.53f);
    EXPECT_TRUE (tickedIds (knobmenu::build (*processor, lanes::reverb, "reverb"), 420, 423).empty());

    set ("echoTime", 3.0f);
    // Echo times are numbered from 520 in the order of the parameter's choices, so choice 3 is
    // item 523.
    EXPECT_EQ (tickedIds (knobmenu::build (*processor, lanes::delay, "delay"), 520, 539), std::vector<int> { 523 });

    std::vector<int> panIds;

    for (const auto& item : itemsOf (knobmenu::build (*processor, lanes::pan, "pan")))
        panIds.push_back (item.id);

    // The complete list in menu order. 700 to 702 are the line operations, and the last two are
    // the MIDI-learn items.
    EXPECT_EQ (panIds, (std::vector<int> { 1, 700, 701, 702, 900, 901 }));

    std::vector<int> noLearn;

    // An empty parameter id means there is nothing to learn, so the menu ends after the line
    // operations.
    for (const auto& item : itemsOf (knobmenu::build (*processor, lanes::width, {})))
        noLearn.push_back (item.id);

    EXPECT_EQ (noLearn, (std::vector<int> { 1, 600, 601, 602, 603, 700, 701, 702 }));
}

TEST_F (EditorFixture, theKnobMenuWritesItsChoices)
{
    knobmenu::apply (*processor, 201, lanes::pitch, "pitchAmt");

    // One choice sets the mode of each sample slot, so the whole row of slots is checked and not
    // just the first.
    for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
        EXPECT_EQ ((int) raw (slotParamId (slot, "Mode").toRawUTF8()), 1) << "slot " << slot;

    knobmenu::apply (*processor, 107, lanes::pitch, "pitchAmt");
    // The way back from the id is the same sum: 107 - 100 = 7 semitones.
    EXPECT_EQ (raw ("pitch"), 7.0f);

    // The starting state is read, not assumed. The item flips the switch, so choosing it twice has
    // to lead back to where it was.
    const auto glide = raw ("glide") > 0.5f;
    knobmenu::apply (*processor, 300, lanes::pitch, "pitchAmt");
    EXPECT_EQ (raw ("glide") > 0.5f, ! glide);
    knobmenu::apply (*processor, 300, lanes::pitch, "pitchAmt");
    EXPECT_EQ (raw ("glide") > 0.5f, glide);

    knobmenu::apply (*processor, 543, lanes::delay, "delay");
    EXPECT_FLOAT_EQ (raw ("echoFb"), 0.8f);

    // The line operations on a ramp from 0.2 to 0.6.
    auto& values = processor->laneValues[lanes::hp];
    const auto valueAt = [&values] (size_t i) { return values[i].load(); };
    processor->beginLaneEdit (lanes::hp);

    // Index 0 gets 0.2 and index 1023 gets 0.2 + 0.4 = 0.6, so the line uses less than half of the
    // range and a stretch is easy to see.
    for (size_t i = 0; i < values.size(); ++i)
        values[i].store (0.2f + 0.4f * (float) i / 1023.0f);

    // Stretches the line to the full range: a value v becomes (v - 0.2) / 0.4, so 0.2 goes to 0
    // and 0.6 goes to 1.
    knobmenu::apply (*processor, 700, lanes::hp, "hp");
    EXPECT_NEAR (valueAt (0), 0.0f, 1.0e-5f);
    EXPECT_NEAR (valueAt (1023), 1.0f, 1.0e-5f);

    // Works on the result of the step before, so the line that ran from 0 to 1 now runs from 1 to
    // 0.
    knobmenu::apply (*processor, 701, lanes::hp, "hp");
    EXPECT_NEAR (valueAt (0), 1.0f, 1.0e-5f);
    EXPECT_NEAR (valueAt (1023), 0.0f, 1.0e-5f);

    // Puts the lane back to a flat line at 1.0 and clears its custom flag, so it no longer counts
    // as drawn.
    knobmenu::apply (*processor, 702, lanes::hp, "hp");
    EXPECT_EQ (valueAt (0), 1.0f);
    EXPECT_EQ (valueAt (512), 1.0f);
    EXPECT_FALSE (processor->laneCustom[lanes::hp].load());

    // MIDI learn is the learn items' own business.
    EXPECT_FALSE (knobmenu::apply (*processor, 900, lanes::hp, "hp"));
    // The false returned above is not a failure: the knob's parameter is now waiting for a
    // controller.
    EXPECT_EQ (processor->learnTargetId(), "hp");
}

TEST_F (EditorFixture, aDismissedKnobMenuRefreshesAndChangesNothing)
{
    ui::PopupCapture capture;
    // Stores anything still pending, so that the state text taken next is a settled one to compare
    // with.
    processor->commitUndoStep();
    const auto before = processor->stateText();
    staleSlotLock();

    editor->showKnobMenu (lanes::reverb, "reverb");
    ASSERT_EQ (capture.menus.size(), 1u);
    // Closing the menu without a choice still runs the editor's callback, which puts the slot
    // strip right. The lane chosen by opening the menu stays selected, and the compared state is
    // the same as before.
    capture.menus[0].choose (0);

    EXPECT_TRUE (slotsFollowTheLock());
    EXPECT_EQ (processor->selectedLane, lanes::reverb);
    EXPECT_EQ (testing_support::firstStateDifference (processor->stateText(), before), "");

    // A menu whose editor has gone runs nothing.
    editor.reset();
    // The captured callback outlives the editor. Item 702 would flatten the reverb lane if it
    // still ran, so the unchanged state shows that it didn't.
    capture.menus[0].choose (702);
    EXPECT_EQ (testing_support::firstStateDifference (processor->stateText(), before), "");
}

//==============================================================================
TEST_F (EditorFixture, eachCounterRefreshesItsViewsOnTheNextTick)
{
    // The first tick takes in whatever the counters already hold, so that the ticks below react
    // only to what the test changes.
    tick();

    // The sample strip reads the processor again on the tick after its counter moves, not before.
    staleSlotLock();
    // Two ticks with an unmoved counter leave the strip wrong, which shows that the timer compares
    // counters and doesn't refresh blindly.
    tick (2);
    EXPECT_FALSE (slotsFollowTheLock());
    // Only the counter moves and no sample changes, so the refresh can't have another cause.
    processor->samplesChangeCount.fetch_add (1);
    tick();
    EXPECT_TRUE (slotsFollowTheLock());

    makeLfoPageStale (*editor);
    processor->stateChangeCount.fetch_add (1);
    tick();
    EXPECT_TRUE (lfoPageShowsTheLane (*editor, *processor));

    // The lane editor reads the hits again after the user's hits change, and brings its lane
    // switch and selection in step after a lane change: each on the next tick, not before.
    auto& laneEditor = editor->laneEditor;
    laneEditor.hits = { staleHit };
    laneEditor.selection = { 1 };
    laneEditor.laneOnButton.setButtonText ("stale");
    tick (2);
    EXPECT_EQ (beatsOf (laneEditor.hits), std::vector<double> { 999.0 });
    EXPECT_EQ (laneEditor.selection, std::vector<int> { 1 });

    // This counter stands for the user's hits. It makes the lane editor read them again but must
    // not cost the user the selected points, so the selection set above is still there.
    processor->customChangeCount.fetch_add (1);
    tick();
    EXPECT_EQ (beatsOf (laneEditor.hits), beatsOf (processor->currentHits()));
    EXPECT_EQ (laneEditor.selection, std::vector<int> { 1 });

    // After a lane change the selected point numbers may belong to another line, so the selection
    // is dropped and the switch's text is made anew.
    processor->lanesChangeCount.fetch_add (1);
    tick();
    EXPECT_TRUE (laneEditor.selection.empty());
    EXPECT_EQ (laneEditor.laneOnButton.getButtonText(), processor->isLaneOn (processor->selectedLane) ? "ON" : "OFF");

    // The pages follow only while they are shown: a band tab hidden behind the SIDECHAIN
    // page's back comes back on the tick after a lane change only while the page shows.
    set ("scMulti", 1.0f);
    auto& bandTab = editor->sidechainPage.bandTabs[1];

    // The same change is made with the page shown and hidden. While it is hidden, the tick leaves
    // its controls alone; opening a page refreshes it anyway.
    for (const bool shown : { true, false })
    {
        editor->setPage (shown ? window::sidechainPage : window::buildPage);
        bandTab.setVisible (false);
        processor->lanesChangeCount.fetch_add (1);
        tick();
        EXPECT_EQ (bandTab.isVisible(), shown) << (shown ? "shown" : "hidden");
    }

    // The PATTERN page follows a new length and a new state, each on the next tick, and
    // nothing else.
    editor->setPage (window::patternPage);
    unsettlePatternPage();
    set ("length", 2.0f);
    // The effect never shows it, so never refreshes it.
    tick();
    EXPECT_EQ (patternPageRefreshed(), ! edition::isEffect) << "length";

    unsettlePatternPage();
    processor->stateChangeCount.fetch_add (1);
    tick();
    EXPECT_EQ (patternPageRefreshed(), ! edition::isEffect) << "state";

    // The control case: without it, a page refreshed on each tick would pass the two checks above.
    unsettlePatternPage();
    tick (2);
    EXPECT_FALSE (patternPageRefreshed()) << "no change";
}

TEST_F (EditorFixture, watchedParametersRaiseTheLaneCountOnceAndOthersNot)
{
    // The first tick takes in the starting values of the watched parameters; the count is read
    // after it, so it starts from a settled state.
    tick();
    const auto before = processor->lanesChangeCount.load();

    set ("lfo_hp_depth", 0.8f);
    tick();
    tick();
    // Two ticks and one step: the new value is remembered on the first, so the second sees no
    // difference.
    EXPECT_EQ (processor->lanesChangeCount.load(), before + 1);

    set ("hp", 0.3f);
    tick();
    // "hp" is a knob's amount and not among the watched parameters, so the count stays.
    EXPECT_EQ (processor->lanesChangeCount.load(), before + 1);

    set ("mod1Depth", 0.1f);
    tick();
    EXPECT_EQ (processor->lanesChangeCount.load(), before + 2);

    // Keeps the list narrow. A parameter outside these groups would make each of its changes
    // refresh the lane views.
    for (auto* parameter : editor->watchedParams)
    {
        const auto& id = parameter->paramID;
        EXPECT_TRUE (id.startsWith ("lfo_") || id.startsWith ("on_") || id == "masterOn" || id.startsWith ("mod")) << id;
    }
}

TEST_F (EditorFixture, theTimeStepIsHeldTo200Milliseconds)
{
    // 33 ms pass as they are, 5 s are cut to 0.2, and a clock that ran backwards gives 0 instead
    // of a negative step.
    EXPECT_DOUBLE_EQ (window::tickSeconds (1033.0, 1000.0), 0.033);
    EXPECT_DOUBLE_EQ (window::tickSeconds (6000.0, 1000.0), 0.2);
    EXPECT_DOUBLE_EQ (window::tickSeconds (1000.0, 1100.0), 0.0);

    auto time = editor->animation.getTime();
    // Moves the last tick 5 s into the past. The step is then held at the limit, so the result is
    // exactly 0.2 however slow the machine is.
    editor->lastTickMs = juce::Time::getMillisecondCounterHiRes() - 5000.0;
    tick();
    EXPECT_DOUBLE_EQ (editor->animation.getTime() - time, 0.2);

    time = editor->animation.getTime();
    // A last tick in the future would turn the animation back if the step were not held at 0.
    editor->lastTickMs = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    tick();
    EXPECT_DOUBLE_EQ (editor->animation.getTime(), time);
}

TEST_F (EditorFixture, anEditWithAButtonHeldBecomesOneUndoStepAfterTheRelease)
{
    // Lets pending changes settle and stores them, so that the step count taken next belongs to a
    // quiet editor.
    tick (Editor::undoTicks);
    processor->commitUndoStep();
    const auto steps = processor->undoStack.size();

    // The timer asks this global whether a button is down, so setting it is enough to imitate a
    // drag that is still going on.
    juce::ModifierKeys::currentModifiers = leftButton;
    set ("hp", 0.25f);
    // However long the button is held, no step is stored; otherwise one drag would fall apart into
    // many undo steps.
    tick (150);
    EXPECT_EQ (processor->undoStack.size(), steps);

    juce::ModifierKeys::currentModifiers = {};
    tick();
    EXPECT_EQ (processor->undoStack.size(), steps + 1);

    // Waiting on adds nothing, as the state no longer differs from the one just stored.
    tick (3 * Editor::undoTicks);
    EXPECT_EQ (processor->undoStack.size(), steps + 1);
}

TEST_F (EditorFixture, theRateLanePatternRereadsTheHitsOnEveryTick)
{
    auto& laneEditor = editor->laneEditor;
    set ("pattern", 3.0f);
    tick();
    EXPECT_EQ (laneEditor.ratePattern, 3);
    // For a fixed pattern the hits are read on a change alone, so the stale one survives three
    // ticks.
    laneEditor.hits = { staleHit };
    tick (3);
    EXPECT_EQ (beatsOf (laneEditor.hits), std::vector<double> { 999.0 });

    // Pattern 24, the last of the 25, takes its hits from a lane and can change without any
    // counter moving, so it has to be read on each tick.
    set ("pattern", 24.0f);
    tick();
    EXPECT_EQ (laneEditor.ratePattern, 24);

    for (int i = 0; i < 3; ++i)
    {
        laneEditor.hits = { staleHit };
        tick();
        EXPECT_EQ (beatsOf (laneEditor.hits), beatsOf (processor->currentHits())) << "tick " << i;
    }

    set ("length", 5.0f);
    set ("dropGap", 4.0f);
    tick();
    // Index 5 is a length of 32 bars, 32 x 4 = 128 beats, and gap index 4 is 2 beats. Both reach
    // the lane editor with the tick.
    EXPECT_DOUBLE_EQ (laneEditor.lengthBeats, 128.0);
    EXPECT_DOUBLE_EQ (laneEditor.dropGapBeats, 2.0);
}

TEST_F (EditorFixture, theLineShapeBoxFollowsTheSelectedLaneAndIsResyncedAfterUndo)
{
    editor->selectLane (lanes::reverb);
    editor->shapeBox.box.setSelectedId (4 + 1, juce::sendNotificationSync); // "Late Surge"
    // Box ids are the shape number plus one, because JUCE keeps id 0 for "nothing selected": shape
    // 4 is id 5.
    EXPECT_EQ (processor->laneShapeId[lanes::reverb], 4);
    EXPECT_TRUE (processor->laneCustom[lanes::reverb].load());
    tick();
    EXPECT_EQ (editor->shapeBox.box.getSelectedId(), 5);

    editor->selectLane (lanes::pan);
    tick();
    // The pan lane follows no named shape, so the box selects nothing and shows its placeholder
    // text.
    EXPECT_EQ (editor->shapeBox.box.getSelectedId(), 0);
    EXPECT_EQ (editor->shapeBox.box.getTextWhenNothingSelected(), "Custom / flat");

    // The box shows what the lane holds, even when it was moved by hand in between.
    editor->selectLane (lanes::reverb);
    tick();
    // Stores the state with the shape in it. The change of "hp" that follows gives the undo
    // something to take back without touching the reverb line.
    processor->commitUndoStep();
    set ("hp", 0.2f);
    // Moved silently, so the lane keeps shape 4 while the box claims another. The tick after the
    // undo has to go by the lane.
    editor->shapeBox.box.setSelectedId (9, juce::dontSendNotification);
    EXPECT_TRUE (press ('z', ctrl));
    tick();
    EXPECT_EQ (editor->shapeBox.box.getSelectedId(), 5);
}

TEST_F (EditorFixture, aStopClearsTheLiveValues)
{
    // The two fields that the audio side normally writes are set by hand, so no audio has to run
    // for the editor to believe that the build plays.
    processor->buildRunning.store (true);
    processor->buildPosition.store (5.0);
    tick();
    EXPECT_TRUE (knob (1).knob.getProperties().contains ("live"));
    EXPECT_EQ (editor->wasPlaying, true);

    processor->buildRunning.store (false);
    tick();

    // A leftover "live" value would keep the knob showing a moving position after the stop, so it
    // must be gone from each knob and not just from those that had one.
    for (auto& k : editor->knobs)
        EXPECT_FALSE (k->knob.getProperties().contains ("live"));

    EXPECT_FALSE (editor->bomberKnob.knob.getProperties().contains ("live"));
    EXPECT_FALSE (editor->wasPlaying);
}

TEST_F (EditorFixture, thePlayLineMovesWhileTheBuildPlaysAndTheLaneEditorShows)
{
    // 8 bars over the lane editor's 1146 px of curve from x 88.
    set ("length", 3.0f);
    tick();
    processor->buildRunning.store (true);
    processor->buildPosition.store (16.0);
    tick();
    // 8 bars are 32 beats, so beat 16 lies halfway: 16 / 32 x 1146 = 573 px from the start of the
    // curve.
    EXPECT_EQ (editor->laneEditor.lastPlayLineX, 88 + 573);

    editor->setPage (window::modPage);
    processor->buildPosition.store (8.0);
    tick();
    // On the MOD page the lane editor is hidden, so its line stays at the last drawn place
    // although the build has moved.
    EXPECT_EQ (editor->laneEditor.lastPlayLineX, 88 + 573);
    processor->buildRunning.store (false);
}

TEST_F (EditorFixture, whilePlayingTheTimerRepaintsTheScopeAndOnlyThePlayLineStrips)
{
    set ("length", 3.0f); // 8 bars over 1146 px of curve from x 88
    editor->setPage (window::lfoPage);
    tick();
    // From here on these record what is asked to be redrawn, so they are reset before each tick
    // that is to be judged.
    auto& scope = countRepaints (editor->lfoPage.scope);
    auto& lanes = countRepaints (editor->laneEditor);

    processor->buildRunning.store (true);
    processor->buildPosition.store (15.5);
    tick(); // the line's first place since it was last drawn

    // Beat 17 lies at 17 / 32 x 1146 = 608.8, so 609 px along the curve and 36 px beyond beat 16.
    for (const auto& [beat, x] : { std::pair { 16.0, 88 + 573 }, std::pair { 17.0, 88 + 609 } })
    {
        scope.reset();
        lanes.reset();
        processor->buildPosition.store (beat);
        tick();

        EXPECT_GE (scope.repaints, 1) << beat;
        // Redrawing the whole lane editor for each move of the line would be costly. One strip has
        // to do, and the limit of 100 px leaves room for the line's old and new place.
        EXPECT_EQ (lanes.whole, 0) << beat;
        ASSERT_EQ (lanes.areas.size(), 1u) << beat;
        EXPECT_TRUE (lanes.areas[0].contains (x, 10)) << beat;
        EXPECT_LT (lanes.areas[0].getWidth(), 100) << beat;
    }

    // Stopped: the scope rests, and the lane editor is drawn once whole, without its line.
    processor->buildRunning.store (false);
    scope.reset();
    lanes.reset();
    tick();
    EXPECT_EQ (scope.repaints, 0);
    EXPECT_GE (lanes.whole, 1);
    // A second tick after the stop must stay quiet as well, so the scope isn't merely one tick
    // late.
    tick();
    EXPECT_EQ (scope.repaints, 0);
}

TEST_F (EditorFixture, pressingRateOnAnOffModCardSwitchesItOnForTheHost)
{
    editor->setPage (window::modPage);
    // Watches this one parameter the way a host does: a change made behind the host's back would
    // not be counted, and automation could then not record it.
    HostView host (*processor, processor->parameterIndexForId ("mod1On"));
    ASSERT_FALSE (processor->snapshotParameters().mods[0].on);

    auto& rate = editor->modPage.cards[0].rate.knob;
    // A click on a hidden or empty knob would prove nothing, so the page and the knob's area are
    // checked first.
    ASSERT_TRUE (editor->modPage.isVisible() && ! rate.getBounds().isEmpty());
    MouseGesture (rate).click (rate.getLocalBounds().getCentre().toFloat());

    EXPECT_GE (host.changes, 1);
    EXPECT_GT (raw ("mod1On"), 0.5f);
    EXPECT_TRUE (processor->snapshotParameters().mods[0].on);
    // The neighbouring card must not be switched on along with it.
    EXPECT_FALSE (processor->snapshotParameters().mods[1].on);
}

TEST_F (EditorFixture, theLfoPageSelectsItsLanesInTheWholeEditor)
{
    editor->setPage (window::lfoPage);
    auto& page = editor->lfoPage;
    LaneLfo panLfo;
    panLfo.depth = 0.8f;
    // Gives the pan lane a depth of its own, so the page can show 0.8 only by reading that lane
    // after the selection.
    processor->setLaneLfo (lanes::pan, panLfo);

    // The lane box selects the lane everywhere, and the page then shows that lane's LFO.
    page.laneBox.setSelectedItemIndex (lanes::pan, juce::sendNotificationSync);
    EXPECT_EQ (processor->selectedLane, lanes::pan);
    EXPECT_FLOAT_EQ ((float) page.depthKnob.getValue(), 0.8f);

    // A press on a MOD knob selects the lane it follows, and the captions follow the selection.
    for (const auto& [knob, lane] : { std::pair { &page.modDepthKnob, lanes::lfoDepth }, std::pair { &page.modFromKnob, lanes::lfoRate } })
    {
        // The lane comes from the knob that is pressed, and the selection has to arrive in three
        // places: the processor, the page's lane box and the caption's colour.
        MouseGesture (knob->knob).click (knob->knob.getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (processor->selectedLane, lane) << knob->name;
        EXPECT_EQ (page.laneBox.getSelectedItemIndex(), lane) << knob->name;
        EXPECT_EQ (knob->label.findColour (juce::Label::textColourId), ui::laneColour (lane)) << knob->name;
    }

    // After the loop the rate lane is selected, so the depth caption must have lost the lane
    // colour it had in the first round.
    EXPECT_NE (page.modDepthKnob.label.findColour (juce::Label::textColourId), ui::laneColour (lanes::lfoDepth));
}

TEST_F (EditorFixture, theKnobsShowTheLanesLiveWhileTheBuildPlays)
{
    // Lanes with shapes of their own, so that the live values differ from the knobs.
    processor->setLaneOn (lanes::pan, true);
    processor->setLaneOn (lanes::bomber, true);
    processor->setLaneOn (lanes::gate, true);

    for (const auto lane : { lanes::hp, lanes::lp, lanes::vol, lanes::width, lanes::pan, lanes::bomber })
        processor->applyLaneShape (lane, 3, false);

    // None of these knobs is left at an end or in the middle, so a live value that ignored the
    // knob would differ from the expected one.
    set ("hp", 0.7f);
    set ("width", 0.6f);
    set ("pan", -0.3f);
    processor->setLaneOn (lanes::reverb, false);

    testing_support::FakePlayHead head;
    head.playing = true;
    head.bpm = 128.0;
    head.ppq = 9.5;
    processor->setPlayHead (&head);
    // From here a real block is played, so the position and the running flag come from the
    // processor and are not set by hand.
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi);
    // The play head is a local of this test and dies before the processor, so the pointer to it is
    // taken back straight after the block.
    processor->setPlayHead (nullptr);
    ASSERT_TRUE (processor->buildRunning.load());

    tick();

    const auto settings = processor->snapshotParameters();
    const auto tables = processor->laneTablesSnapshot();
    const auto bpm = processor->currentBpm.load();
    const auto length = settings.bars * 4.0;
    // How far the build has come, from 0 to 1. The remainder brings a position beyond the end back
    // into the build: position 36 in a build of 32 beats would give 4 / 32 = 0.125.
    const auto x = std::fmod (processor->buildPosition.load(), length) / length;
    const auto build = buildValueAt (settings, tables, x, bpm);
    // Where the knob stands along its travel, from 0 to 1, which is the scale that the live values
    // use.
    const auto position = [] (juce::Slider& s) { return s.valueToProportionOfLength (s.getValue()); };
    const auto v = [&] (int lane) { return (double) settings.laneValue (tables, lane, x, build, bpm); };

    // The volume lane isn't scaled by the knob's travel like the others. It is turned into a gain
    // and then into dB, and the dB value is placed on the knob's scale.
    const auto volGain = volumeGain (settings.volStart, (float) v (lanes::vol));
    auto& vol = knob (5).knob;

    struct Case
    {
        int knob;
        double live;
        bool bipolar;
    };

    // The expected live value for each knob, worked out from the lane. For pan the knob is added
    // to the lane: with the lane in the middle (0.5) and the knob at -0.3 the result is (0 - 0.3 +
    // 1) x 0.5 = 0.35. For volume a gain of 0 would be minus infinity in dB, so the knob's minimum
    // is the lower limit.
    const Case cases[] {
        { 0, v (lanes::pitch), true },
        { 1, position (knob (1).knob) * v (lanes::hp), false },
        { 2, (1.0 - v (lanes::lp)) * position (knob (2).knob), false },
        { 4, position (knob (4).knob) * v (lanes::delay), false },
        { 5, vol.valueToProportionOfLength (std::max (20.0 * std::log10 ((double) volGain), vol.getMinimum())), false },
        { 6, juce::jlimit (0.0, 1.0, (v (lanes::width) - 0.5) * position (knob (6).knob) + 0.5), true },
        { 7, juce::jlimit (0.0, 1.0, ((v (lanes::pan) - 0.5) * 2.0 + settings.pan + 1.0) * 0.5), true },
    };

    for (const auto& c : cases)
    {
        const auto& properties = knob (c.knob).knob.getProperties();
        ASSERT_TRUE (properties.contains ("live")) << "knob " << c.knob;
        EXPECT_NEAR ((double) properties["live"], c.live, 1.0e-6) << "knob " << c.knob;
        // Marks the knobs whose live value is measured from the middle instead of from the left
        // end.
        EXPECT_EQ (properties.contains ("liveBipolar"), c.bipolar) << "knob " << c.knob;
    }

    // The reverb lane is off, Output has no lane.
    EXPECT_FALSE (knob (3).knob.getProperties().contains ("live"));
    EXPECT_FALSE (knob (8).knob.getProperties().contains ("live"));

    // The BOMBER knob shows its lane's value as it is, without a share from the knob's own
    // position.
    EXPECT_NEAR ((double) editor->bomberKnob.knob.getProperties()["live"], laneValueAt (tables.values[lanes::bomber], x), 1.0e-6);
    // Guards the test itself: with the hp lane still at 1.0, the expected value for knob 1 would
    // equal the knob's position and a lane that never moved would pass.
    EXPECT_NE (settings.laneValue (tables, lanes::hp, x, build, bpm), 1.0f);
}

//==============================================================================
TEST_F (EditorFixture, undoAndRedoKeys)
{
    // The changed "hp" is not stored by the test afterwards, so the undo key has to store it
    // first; otherwise the redo below couldn't bring 0.3 back.
    processor->commitUndoStep();
    set ("hp", 0.3f);

    EXPECT_TRUE (press ('z', ctrl));
    EXPECT_FLOAT_EQ (raw ("hp"), 1.0f);
    EXPECT_TRUE (press ('Z', ctrlShift));
    EXPECT_FLOAT_EQ (raw ("hp"), 0.3f);
    // Shift decides between undo and redo, not the letter's case: a capital Z with Ctrl alone
    // still undoes.
    EXPECT_TRUE (press ('Z', ctrl));
    EXPECT_FLOAT_EQ (raw ("hp"), 1.0f);
    EXPECT_TRUE (press ('Y', ctrl));
    EXPECT_FLOAT_EQ (raw ("hp"), 0.3f);

    // Nothing to redo: still handled, nothing refreshed.
    staleSlotLock();
    EXPECT_TRUE (press ('y', ctrl));
    // The strip stays wrong, so the key was taken without the refresh that follows a real redo.
    EXPECT_FALSE (slotsFollowTheLock());
}

TEST_F (EditorFixture, laneAndPresetKeys)
{
    const auto masterOn = processor->isMasterLineOn();
    const auto lanesBefore = processor->lanesChangeCount.load();
    EXPECT_TRUE (press ('M'));
    EXPECT_NE (processor->isMasterLineOn(), masterOn);
    // The count moves so that the views which only watch counters learn of the switch as well.
    EXPECT_GT (processor->lanesChangeCount.load(), lanesBefore);
    EXPECT_TRUE (press ('m', shift));
    EXPECT_EQ (processor->isMasterLineOn(), masterOn);

    editor->selectLane (lanes::lp);
    const auto lpOn = processor->isLaneOn (lanes::lp);
    // 0 switches the selected lane, so the lane is chosen first; the selection itself must not
    // move.
    EXPECT_TRUE (press ('0'));
    EXPECT_NE (processor->isLaneOn (lanes::lp), lpOn);
    EXPECT_EQ (processor->selectedLane, lanes::lp);

    // Keys without a task are refused, so that the host can use them for its own shortcuts.
    EXPECT_FALSE (press ('5', ctrl));
    EXPECT_FALSE (press ('Q'));
}

TEST_F (EditorFixture, presetKeysStepAndSaveThroughThePresetBar)
{
    ui::PopupCapture capture;
    const int index = processor->currentPresetIndex;
    // The arrow keys load at once only from an unmodified state, so a pending change would turn
    // the next presses into questions.
    ASSERT_FALSE (processor->isStateModified());

    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (processor->currentPresetIndex, index + 1);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (processor->currentPresetIndex, index + 2);
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_EQ (processor->currentPresetIndex, index);

    // With a modifier the arrow keys belong to the host.
    EXPECT_FALSE (press (juce::KeyPress::rightKey, shift));
    EXPECT_EQ (processor->currentPresetIndex, index);

    EXPECT_TRUE (press ('s', ctrl));
    EXPECT_EQ (capture.nameRequests.size(), 1u);

    // After an edit the bar asks first.
    set ("hp", 0.3f);
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (capture.questions.size(), 1u);
    // The key is taken but the preset stays until the question is answered, so the edit isn't
    // lost.
    EXPECT_EQ (processor->currentPresetIndex, index);
}

TEST_F (EditorFixture, laneEditorToolGridAndSnapKeys)
{
    auto& laneEditor = editor->laneEditor;

    // B twice returns to POINTS, with the tool row following.
    EXPECT_TRUE (press ('B'));
    EXPECT_EQ (laneEditor.tool, CurveEditor::drawTool);
    EXPECT_TRUE (laneEditor.drawButton.getToggleState());
    // The lower-case letter works like the capital one.
    EXPECT_TRUE (press ('b'));
    EXPECT_EQ (laneEditor.tool, CurveEditor::pointsTool);
    EXPECT_TRUE (laneEditor.pointsButton.getToggleState());
    EXPECT_FALSE (laneEditor.drawButton.getToggleState());

    // Ctrl+1 takes the next finer grid, up to "1/32"; Ctrl+2 the next wider one.
    ASSERT_EQ (laneEditor.gridBox.getText(), "1/16");
    EXPECT_TRUE (press ('1', ctrl));
    EXPECT_EQ (laneEditor.gridBox.getText(), "1/32");
    // 1/32 is the finest step offered here; pressing again is taken but changes nothing.
    EXPECT_TRUE (press ('1', ctrl));
    EXPECT_EQ (laneEditor.gridBox.getText(), "1/32");
    EXPECT_TRUE (press ('2', ctrl));
    EXPECT_TRUE (press ('2', ctrl));
    EXPECT_EQ (laneEditor.gridBox.getText(), "1/8");
    // Two steps from 1/32 lead over 1/16 to 1/8. A quarter note is one beat, so 1/8 is 0.5 beats,
    // and the view must use the same grid that the box shows.
    EXPECT_DOUBLE_EQ (laneEditor.view().gridBeats(), 0.5);

    EXPECT_TRUE (press ('4', ctrl));
    EXPECT_FALSE (laneEditor.snapOn);
    // The switch exists in the editor and in the view it hands out for the geometry; both have to
    // follow the key.
    EXPECT_FALSE (laneEditor.view().snapOn);
    EXPECT_TRUE (press ('4', ctrl));
    EXPECT_TRUE (laneEditor.snapOn);
}

TEST_F (EditorFixture, copyAndPasteKeysCarryALineToAnotherLane)
{
    editor->selectLane (lanes::hp);
    processor->applyLaneShape (lanes::hp, 3, false);
    std::vector<float> hp;

    for (const auto& value : processor->laneValues[lanes::hp])
        hp.push_back (value.load());

    EXPECT_TRUE (press ('c', ctrl));

    editor->selectLane (lanes::lp);
    processor->resetLane (lanes::lp);
    // resetLane works on the processor alone, so the strip is refreshed by hand; otherwise the
    // missing mark checked below could be an old label.
    editor->refreshLaneKnobs();
    ASSERT_FALSE (processor->laneCustom[lanes::lp].load());
    // The dot in the caption marks a lane with a drawn line. It must be absent now, so that its
    // appearance after the paste means something.
    ASSERT_FALSE (knob (2).label.getText().contains (juce::String::fromUTF8 ("\xe2\x80\xa2")));
    EXPECT_TRUE (press ('V', ctrl));

    // Each 31st value is compared, which covers the line from end to end without testing each of
    // its points.
    for (size_t i = 0; i < hp.size(); i += 31)
        ASSERT_EQ (processor->laneValues[lanes::lp][i].load(), hp[i]) << "index " << i;

    // The pasted line is drawn, and the window's knob strip says so at once.
    EXPECT_TRUE (processor->laneCustom[lanes::lp].load());
    EXPECT_TRUE (knob (2).label.getText().contains (juce::String::fromUTF8 ("\xe2\x80\xa2")));
}

TEST_F (EditorFixture, selectAllAndDeleteKeysKeepTheEndsOfTheLine)
{
    auto& laneEditor = editor->laneEditor;
    editor->selectLane (lanes::hp);
    processor->setLanePoints (lanes::hp, { { 0.0f, 0.1f, 0.0f }, { 0.25f, 0.9f, 0.0f }, { 0.5f, 0.2f, 0.0f }, { 0.75f, 0.8f, 0.0f }, { 1.0f, 0.3f, 0.0f } });

    // Ctrl+A from another tool goes back to POINTS and selects every point.
    laneEditor.setTool (CurveEditor::stepTool);
    EXPECT_TRUE (press ('a', ctrl));
    EXPECT_EQ (laneEditor.tool, CurveEditor::pointsTool);
    EXPECT_TRUE (laneEditor.pointsButton.getToggleState());
    EXPECT_EQ (laneEditor.points.size(), 5u);
    EXPECT_EQ (laneEditor.selection, (std::vector<int> { 0, 1, 2, 3, 4 }));

    // Points 0, 2 and 4 selected: only point 2 goes.
    makeLfoPageStale (*editor);
    // The first and last point are selected too, but a line needs both its ends, so the delete has
    // to pass them over: of x 0, 0.25, 0.5, 0.75 and 1 only 0.5 goes.
    laneEditor.selection = { 0, 2, 4 };
    EXPECT_TRUE (press (juce::KeyPress::deleteKey));
    std::vector<float> xs;

    for (const auto& point : processor->lanePoints (lanes::hp))
        xs.push_back (point.x);

    EXPECT_EQ (xs, (std::vector<float> { 0.0f, 0.25f, 0.75f, 1.0f }));
    EXPECT_TRUE (laneEditor.selection.empty());
    EXPECT_TRUE (lfoPageShowsTheLane (*editor, *processor)); // the window heard of the edit

    // Delete with a modifier is the host's.
    laneEditor.selection = { 1 };
    EXPECT_FALSE (press (juce::KeyPress::deleteKey, shift));
    EXPECT_EQ (processor->lanePoints (lanes::hp).size(), 4u);

    // In DRAW the key is taken and does nothing.
    laneEditor.setTool (CurveEditor::drawTool);
    laneEditor.selection = { 1 };
    // Stores what is pending, so that any difference in the state text below must come from the
    // two keys.
    processor->commitUndoStep();
    const auto before = processor->stateText();
    EXPECT_TRUE (press (juce::KeyPress::deleteKey));
    EXPECT_TRUE (press (juce::KeyPress::backspaceKey));
    EXPECT_EQ (processor->lanePoints (lanes::hp).size(), 4u);
    EXPECT_EQ (testing_support::firstStateDifference (processor->stateText(), before), "");
}

TEST_F (EditorFixture, aDrawDragBecomesOneUndoStepAfterTheRelease)
{
    auto& laneEditor = editor->laneEditor;
    editor->selectLane (lanes::hp);
    // Lets earlier changes settle, so that the single step counted at the end belongs to the
    // stroke.
    tick (Editor::undoTicks);
    processor->commitUndoStep();
    const auto steps = processor->undoStack.size();
    const auto valueAt = [this] (int index) { return processor->laneValues[lanes::hp][(size_t) index].load(); };
    std::vector<float> before;

    for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
        before.push_back (valueAt (i));

    // A stroke low across the whole curve, with the window ticking on while the button is held.
    EXPECT_TRUE (press ('B'));
    const auto v = laneEditor.view();
    // Values run from 1 at the top to 0 at the bottom, so a stroke 0.4 of the way down draws 1 -
    // 0.4 = 0.6.
    const auto y = v.curveBounds().getY() + v.curveHeight() * 0.4f;
    const juce::Point<float> from { v.curveBounds().getX() + 2.0f, y };
    // Set besides the mouse events, because the timer looks at this global and not at the events
    // sent to the lane editor.
    juce::ModifierKeys::currentModifiers = leftButton;
    laneEditor.mouseDown (mouseEvent (laneEditor, from, leftButton));

    for (int i = 1; i <= 10; ++i)
    {
        // Ten moves of a tenth of the width each. With 15 ticks after each move, 150 ticks pass
        // while the button is down, and none of them may store a step.
        laneEditor.mouseDrag (mouseEvent (laneEditor, from + juce::Point<float> (v.curveWidth() * 0.1f * (float) i, 0.0f), leftButton, from));
        tick (15);
    }

    EXPECT_EQ (processor->undoStack.size(), steps);
    EXPECT_NEAR (valueAt (512), 0.6f, 0.01f);

    const auto to = from + juce::Point<float> (v.curveWidth(), 0.0f);
    laneEditor.mouseUp (mouseEvent (laneEditor, to, leftButton, from));
    juce::ModifierKeys::currentModifiers = {};
    tick();
    EXPECT_EQ (processor->undoStack.size(), steps + 1);
    tick (2 * Editor::undoTicks);
    EXPECT_EQ (processor->undoStack.size(), steps + 1);

    // Undo gives the line back as it was before the stroke, to the three decimals a state keeps.
    EXPECT_TRUE (press ('z', ctrl));

    // The limit is half of the last kept decimal, 0.001 / 2: the most that rounding to three
    // decimals can move a value.
    for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
        ASSERT_NEAR (valueAt (i), before[(size_t) i], 0.0005f) << "index " << i;
}

TEST_F (EditorFixture, theHitsRowOpensThePatternsPopupAndItsClosingReachesTheWindow)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect's hits row opens nothing";

    ui::PopupCapture capture;
    auto& laneEditor = editor->laneEditor;
    const auto v = laneEditor.view();
    const auto hits = processor->currentHits();
    ASSERT_FALSE (hits.empty());

    // An empty spot of the hits row: between the first hit and the next one, or after it.
    const auto firstEnd = hits.size() > 1 ? hits[1].beat : laneEditor.lengthBeats;
    const juce::Point<float> spot { v.beatToX ((hits[0].beat + firstEnd) / 2.0), v.hitsRowBounds().getCentreY() };
    // Checks the chosen spot before it is used: a negative index means that no hit lies within 0.1
    // beat, so the press lands beside the hits and not on one.
    ASSERT_LT (processor->hitIndexAt (v.beatAtX (spot.x), 0.1), 0);

    makeLfoPageStale (*editor);
    laneEditor.mouseDown (mouseEvent (laneEditor, spot, rightButton));
    laneEditor.mouseUp (mouseEvent (laneEditor, spot, rightButton));
    ASSERT_EQ (capture.menus.size(), 1u);
    EXPECT_EQ (headerOf (capture.menus[0].menu), "HITS");

    // The choice reaches three places: the processor's hits, the lane editor's own copy of them
    // and, through the editor's handler, the LFO page.
    capture.menus[0].choose (patternsPopup::clearAll);
    EXPECT_TRUE (processor->currentHits().empty());
    EXPECT_TRUE (laneEditor.hits.empty());
    EXPECT_TRUE (lfoPageShowsTheLane (*editor, *processor));
}

TEST_F (EditorFixture, aClickOnTheLaneBarSelectsTheLaneInEveryView)
{
    auto& bar = editor->laneBar;
    const auto chip = bar.chipBounds (lanes::reverb);
    // A point low in the chip, so that it hits the name and not the dot, which would switch the
    // lane.
    const juce::Point<float> onName { chip.getCentreX(), chip.getBottom() - 6.0f };
    editor->laneEditor.selection = { 1 };
    // The lane is off before the click and the button must still say "OFF" after it: a click on
    // the name selects but doesn't switch on, unlike a press on the lane's knob.
    processor->setLaneOn (lanes::reverb, false);

    bar.mouseUp (mouseEvent (bar, onName, leftButton));
    EXPECT_EQ (processor->selectedLane, lanes::reverb);
    EXPECT_EQ (knob (3).label.findColour (juce::Label::textColourId), ui::laneColour (lanes::reverb));
    EXPECT_EQ (editor->laneEditor.laneOnButton.getButtonText(), "OFF");
    EXPECT_TRUE (editor->laneEditor.selection.empty());

    // The dot switches the lane and leaves the selection where it is.
    const auto dot = bar.dotBounds (lanes::pitch).getCentre();
    // The lane belonging to the dot is not the selected one, so a dot that also selected its lane
    // would show.
    bar.mouseUp (mouseEvent (bar, dot, leftButton));
    EXPECT_EQ (processor->selectedLane, lanes::reverb);
    EXPECT_FALSE (processor->isLaneOn (lanes::pitch));
    EXPECT_TRUE (knob (0).knob.getProperties().contains ("off"));
}

//==============================================================================
TEST_F (EditorFixture, midiFilesDroppedOnTheWindowBecomeTheHits)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect takes no file drops: EffectEditorTests";

    // These files don't exist, so the answer comes from the names. The extension may be in
    // capitals, and one MIDI file among others is enough.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/tmp/LOOP.MID" }));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/tmp/a.wav", "/tmp/b.midi" }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/tmp/a.wav" }));

    const auto folder = testing_support::temporaryHome().getChildFile ("drops");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("kick.wav");
    wav.replaceWithText ("not a sound");
    const auto mid = folder.getChildFile ("groove.mid");

    juce::MidiMessageSequence track;

    for (int i = 0; i < 4; ++i)
    {
        // With 960 ticks to a quarter note the four notes start on beats 0, 1, 2 and 3, and each
        // lasts 240 / 960 = 0.25 beats.
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * 960.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), i * 960.0 + 240.0);
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    {
        // JUCE's output stream appends to an existing file, so an old one is deleted first. The
        // block ends the stream's life, which writes out and closes the file before the editor
        // reads it.
        mid.deleteFile();
        juce::FileOutputStream out (mid);
        ASSERT_TRUE (out.openedOk() && file.writeTo (out));
    }

    ASSERT_FALSE (processor->hasCustomHits());
    unsettlePatternPage();
    // The sound file comes first, so the drop has to look past it for the MIDI file.
    editor->filesDropped ({ wav.getFullPathName(), mid.getFullPathName() }, 10, 10);
    EXPECT_TRUE (processor->hasCustomHits());
    EXPECT_TRUE (patternPageRefreshed());

    // A file that is no MIDI changes nothing.
    unsettlePatternPage();
    editor->filesDropped ({ wav.getFullPathName() }, 10, 10);
    // The page stays out of step, so a drop without a MIDI file doesn't even cause a refresh.
    EXPECT_FALSE (patternPageRefreshed());
}

//==============================================================================
TEST (EditorWindow, aPresetLoadRefreshesTheViewsOnTheNextTick)
{
    auto processor = testing_support::makeProcessor();
    Editor editor (*processor);
    makeLfoPageStale (editor);
    // The selection, the hits and the LFO depth are all made wrong first, so that each view has to
    // be brought up to date by the load.
    editor.laneEditor.selection = { 0, 1 };
    editor.laneEditor.hits = { staleHit };

    ASSERT_TRUE (processor->loadPreset (7));
    editor.timerCallback();

    EXPECT_TRUE (lfoPageShowsTheLane (editor, *processor));
    EXPECT_TRUE (editor.laneEditor.selection.empty());
    EXPECT_EQ (editor.laneEditor.laneOnButton.getToggleState(), processor->isLaneOn (processor->selectedLane));
    EXPECT_EQ (beatsOf (editor.laneEditor.hits), beatsOf (processor->currentHits()));
    EXPECT_DOUBLE_EQ (editor.laneEditor.lengthBeats, processor->snapshotParameters().bars * 4.0);
    // The editor has noted the new count, so the next tick doesn't take the same load for another
    // change.
    EXPECT_EQ (editor.lastStateCount, processor->stateChangeCount.load());
}

TEST (EditorWindow, aReopenedEditorKeepsTheThemeAndTheSelectedLane)
{
    auto processor = testing_support::makeProcessor();
    processor->themeIndex = 3;

    for (int opening = 0; opening < 3; ++opening)
    {
        // Opened the way a host does it, through the processor; each round makes a new editor on
        // the same processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        auto* window = dynamic_cast<Editor*> (editor.get());
        ASSERT_NE (window, nullptr);

        EXPECT_EQ (ui::currentThemeIndex(), 3);
        EXPECT_EQ (window->currentPage, window::buildPage);
        // The first opening finds lane 0, as a new processor has it. Later ones find the lane
        // chosen just before the last editor closed, so the selection lives in the processor and
        // not in the window.
        EXPECT_EQ (processor->selectedLane, opening == 0 ? 0 : lanes::width);
        EXPECT_EQ (window->knobs[6]->label.findColour (juce::Label::textColourId), opening == 0 ? ui::currentTheme().dimText : ui::laneColour (lanes::width));

        window->selectLane (lanes::width);
        // Must come before the pointer deletes the editor: JUCE hands out the active editor again
        // until it is told, and the next round would get a dead one.
        processor->editorBeingDeleted (editor.get());
    }

    // The theme is shared by the whole program, so the first one is put back for the tests that
    // follow.
    ui::setTheme (0);
}
