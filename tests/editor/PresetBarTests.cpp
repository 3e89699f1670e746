/*
 * Tests a preset bar against a real processor: its layout, its texts, its menus and the question
 * it asks before an edited sound is replaced. A fixture owns both and records popups instead of
 * showing them, so a test opens a menu or prompt, reads what was captured and then plays the user
 * by calling the recorded answer. Results are read back from the processor's library, current
 * index, locks and modified state, or from the files in the presets folder. That folder and the
 * colour theme outlive a single test, so both are put back afterwards.
 */
#include "editor/EditorTestSupport.h"

#include "content/FactoryPresets.h"
#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/Platform.h"
#include "editor/PresetBar.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace editor_testing;

namespace
{
    /** The index of the first factory entry that passes. */
    template <typename Pass>
    int firstFactoryEntry (const TavelikAudioProcessor& p, Pass pass)
    {
        // The kind doubles as the index into the factory table. It is tested first because &&
        // stops there, so a negative kind never reaches the cast and the lookup.
        for (size_t i = 0; i < p.presetLibrary.size(); ++i)
            if (const auto& entry = p.presetLibrary[i]; entry.kind >= 0 && pass (entry, factoryPresets()[(size_t) entry.kind]))
                return (int) i;

        // Callers cast the result to size_t to index the library, so they first assert that it is
        // not -1.
        return -1;
    }

    // Name and category together pick the entry, and the first match wins. A miss gives -1; with
    // the + 1 that turns an index into a menu id this becomes 0, the id a dismissed menu reports.
    int entryNamed (const TavelikAudioProcessor& p, const juce::String& name, const juce::String& category)
    {
        for (size_t i = 0; i < p.presetLibrary.size(); ++i)
            if (p.presetLibrary[i].name == name && p.presetLibrary[i].category == category)
                return (int) i;

        return -1;
    }

    /** The bar of a fresh processor at 600 x 42, with its popups recorded and the desktop
        replaced; the user's presets are removed after each test. */
    struct PresetBarFixture : ::testing::Test
    {
        PresetBarFixture()
        {
            // The bounds in the layout test and the release at x = 200 in the mouse test assume
            // this width: the name area then runs from x 94 to 432.
            bar.setSize (600, 42);
        }

        ~PresetBarFixture() override
        {
            // Only direct children are searched, which is enough because each is deleted with all
            // it contains. Categories are sub-folders with files in them, and a plain delete would
            // not remove those. The presets folder itself stays.
            for (const auto& child : presetsFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
                child.deleteRecursively();
        }

        static juce::File presetsFolder() { return userDataFolder ("Presets"); }

        // Finds a button among the bar's direct children by its caption, so the tests need no
        // access to the bar's members. A miss is recorded as a non-fatal failure and the dummy is
        // returned, so the caller still holds a valid reference.
        juce::TextButton& button (const juce::String& text)
        {
            for (auto* child : bar.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                    return *b;

            ADD_FAILURE() << "no button " << text;
            return dummy;
        }

        /** What a click does: the button's action, unless the button is disabled. */
        void click (const juce::String& text)
        {
            // Calling onClick directly runs the action before click() returns, where JUCE's
            // triggerClick would only post a message. It also goes past the button's own enabled
            // check, which is why that is made here.
            if (auto& b = button (text); b.isEnabled() && b.onClick != nullptr)
                b.onClick();
        }

        // A value above 0.5 goes to 0.1 and any other to 0.9, so a call never writes the value
        // already there. A fixed target would change nothing the second time, and tests that edit
        // twice need a modified state each time.
        void edit() { processor->setParameterById ("hp", processor->apvts.getRawParameterValue ("hp")->load() > 0.5f ? 0.1f : 0.9f); }

        /** Writes a user preset file of the current sound through the processor, as SAVE does. */
        void saveUserPreset (const juce::String& name, const juce::String& category)
        {
            // A fatal assertion returns only from this helper, not from the test that called it.
            // After a successful save the new entry is the current one, and tests read its index
            // from there.
            ASSERT_TRUE (processor->savePresetFile (name, category)) << processor->presetStatusText;
        }

        // Both colours have to match: the theme's accent at alpha 0xd9 (217 of 255, about 85 %)
        // behind black text. A button with only one of them set counts as not highlighted.
        bool highlighted (const juce::String& text)
        {
            auto& b = button (text);
            return b.findColour (juce::TextButton::buttonColourId) == ui::currentTheme().accent.withAlpha ((juce::uint8) 0xd9)
                   && b.findColour (juce::TextButton::textColourOffId) == juce::Colours::black;
        }

        // The order of these members matters. They are destroyed from last to first, so the bar
        // goes before the processor it refers to, and both go before the recorders that stand in
        // for popups and desktop.
        ui::PopupCapture popups;
        RecordedActions desktop;
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        PresetBar bar { *processor };
        juce::TextButton dummy;
    };

    /** Every item of a menu and its sub-menus, with the sub-menu each sits in ("" at the top). */
    struct ListedItem
    {
        juce::String subMenu, text;
        int id = 0;
        bool ticked = false, enabled = true, header = false;
    };

    // Flattens the menu depth first: the row that opens a sub-menu comes first and its contents
    // follow directly, so tests can find rows by their position after a heading. An inner row
    // carries the name of its immediate sub-menu only, not a whole path.
    std::vector<ListedItem> listItems (const juce::PopupMenu& menu, const juce::String& subMenu = {})
    {
        std::vector<ListedItem> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            // Without separators, neighbours in the list are real rows, so "the row after the
            // header" and "the last three rows" mean what they say.
            if (item.isSeparator)
                continue;

            items.push_back ({ subMenu, item.text, item.itemID, item.isTicked, item.isEnabled, item.isSectionHeader });

            if (item.subMenu != nullptr)
                for (auto& inner : listItems (*item.subMenu, item.text))
                    items.push_back (inner);
        }

        return items;
    }
}

//==============================================================================
TEST_F (PresetBarFixture, buttonsAndNameAreaFollowTheBarsWidth)
{
    // Rectangles are x, y, width, height. Stacked buttons take rows 1 to 19 and 22 to 40 of the
    // 42, and separate columns are 4 px apart, as between 64 and 68 or 550 and 554.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "PRESETS", { 0, 1, 64, 19 } },
        { "SAVE", { 0, 22, 64, 19 } },
        { "<", { 68, 0, 26, 42 } },
        { ">", { 432, 0, 26, 42 } },
        { "RND", { 462, 0, 38, 42 } },
        { "LOCK", { 504, 1, 46, 19 } },
        { "?", { 504, 22, 46, 19 } },
        { "UNDO", { 554, 1, 46, 19 } },
        { "REDO", { 554, 22, 46, 19 } },
    };

    for (const auto& [text, bounds] : expected)
        EXPECT_EQ (button (text).getBounds(), bounds) << text;

    // 94 is the right edge of "<" (68 + 26) and 432 the left edge of ">", so 338 px remain between
    // them.
    EXPECT_EQ (PresetBar::nameArea (600, 42), juce::Rectangle<int> (94, 0, 338, 42));
    // The buttons from ">" on take 600 - 432 = 168 px. At 261 px that puts ">" at x 93, left of
    // the 94 where the area would start, so nothing is left.
    EXPECT_TRUE (PresetBar::nameArea (261, 42).isEmpty());

    // The default window gives 334 px: the narrow form. pw = name-area width - 4.
    const struct
    {
        // With 94 px of buttons on the left and 168 on the right, the panel is width - 94 - 168 -
        // 4. A width of 426 gives 160, the narrowest wide form here; 425 gives 159 and turns
        // narrow. For 200 the sum is negative and the panel is held at 0.
        int width;
        bool wide;
        int panel;
    } forms[] = { { 600, true, 334 }, { 426, true, 160 }, { 425, false, 159 }, { 334, false, 68 }, { 200, false, 0 } };

    for (const auto& form : forms)
    {
        const auto layout = PresetBar::textLayout (form.width, 42);
        EXPECT_EQ (layout.wide, form.wide) << form.width;
        EXPECT_EQ (layout.panelWidth, form.panel) << form.width;
    }

    const auto wide = PresetBar::textLayout (600, 42);
    // The wide name is inset by 26 px at both ends of the name area (94 + 26 = 120, 432 - 26 =
    // 406) and starts at y 18, which leaves the rows above it for the category line. The narrow
    // form gives the name the full height.
    EXPECT_EQ (wide.name, juce::Rectangle<int> (120, 18, 286, 24));
    EXPECT_EQ (PresetBar::textLayout (334, 42).name, juce::Rectangle<int> (102, 0, 48, 42));

    // A bar too narrow for its buttons squeezes them, but none leaves it.
    bar.setSize (100, 42);

    // A child's bounds are relative to its parent, hence the comparison with the bar's local
    // bounds.
    for (auto* child : bar.getChildren())
        EXPECT_TRUE (bar.getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
}

TEST_F (PresetBarFixture, onlyAReleaseOverTheNameAreaOpensTheList)
{
    // The right button counts as well, and no press has to come before the release.
    bar.mouseUp (mouseEvent (bar, { 200.0f, 20.0f }, rightButton));
    EXPECT_EQ (popups.menus.size(), 1u);

    bar.setSize (261, 42);
    // The name area is empty at this width, so even x = 95 misses it and the count stays at the
    // one menu from the first release.
    bar.mouseUp (mouseEvent (bar, { 95.0f, 20.0f }, leftButton));
    EXPECT_EQ (popups.menus.size(), 1u);
}

TEST_F (PresetBarFixture, categoryLineAndNameShowWhatIsCurrent)
{
    const int classic = firstFactoryEntry (*processor, [] (const PresetEntry& e, const FactoryPreset&) { return e.category == "Classic"; });
    // As the expected lines below show, length code 3 is 8 bars and code 1 is 2 bars. The indices
    // are taken before the save and used after it, so the test relies on a new user preset not
    // shifting the factory entries.
    const int eightBars = firstFactoryEntry (*processor, [] (const PresetEntry& e, const FactoryPreset& f) { return e.category != "Classic" && f.lengthCode == 3; });
    const int twoBarFill = firstFactoryEntry (*processor, [] (const PresetEntry& e, const FactoryPreset& f) { return e.category == "Fills" && f.lengthCode == 1; });
    ASSERT_GE (classic, 0);
    ASSERT_GE (eightBars, 0);
    ASSERT_GE (twoBarFill, 0);

    saveUserPreset ("Mine", "User");
    const int mine = processor->currentPresetIndex;

    // The table has no eight-bar fill; an eight-bar entry shown under "Fills" stands in.
    processor->presetLibrary[(size_t) eightBars].category = "Fills";

    const struct
    {
        // The last case is one past the end of the library, which stands for no current preset:
        // the line falls back to "USER" and the name to "Init".
        int index;
        const char* line;
        juce::String name;
    } cases[] = {
        { 0, "FLAT  -  NO EFFECT  -  START HERE", "INIT" },
        { classic, "CLASSIC  -  NO BUILD", processor->presetLibrary[(size_t) classic].name },
        { eightBars, "FILLS  -  8 BARS", processor->presetLibrary[(size_t) eightBars].name },
        { twoBarFill, "FILLS  -  2 BARS", processor->presetLibrary[(size_t) twoBarFill].name },
        { mine, "MY PRESET  -  USER", "Mine" },
        { (int) processor->presetLibrary.size(), "USER", "Init" },
    };

    for (const auto& c : cases)
    {
        // Setting the index directly loads nothing, so the texts are tested on their own. No
        // refresh follows either, so shownName has to read the processor at the moment of the
        // call.
        processor->currentPresetIndex = c.index;
        EXPECT_EQ (PresetBar::categoryLine (*processor), c.line) << c.index;
        EXPECT_EQ (bar.shownName(), c.name) << c.index;
    }
}

TEST_F (PresetBarFixture, anEditShowsAtTheNextRefreshAndALoadClearsIt)
{
    // Baseline: a fresh processor has no edit, no lock and nothing to undo or redo.
    bar.refreshPresetBar();
    EXPECT_FALSE (highlighted ("SAVE"));
    EXPECT_FALSE (highlighted ("LOCK"));
    EXPECT_FALSE (button ("UNDO").isEnabled());
    EXPECT_FALSE (button ("REDO").isEnabled());

    // One commit before the edit and one after it enclose the change, which gives the history a
    // single step to undo and none to redo.
    processor->commitUndoStep();
    edit();
    processor->commitUndoStep();
    // One set lock is enough to light the LOCK button, here the fifth.
    processor->presetLocks[4] = true;
    EXPECT_FALSE (highlighted ("SAVE")); // not before the refresh

    bar.refreshPresetBar();
    EXPECT_TRUE (bar.shownName().endsWith (" *"));
    EXPECT_TRUE (highlighted ("SAVE"));
    EXPECT_TRUE (highlighted ("LOCK"));
    EXPECT_TRUE (button ("UNDO").isEnabled());
    EXPECT_FALSE (button ("REDO").isEnabled());

    // A lock keeps its settings when the preset changes, so it is released before the load that
    // has to bring back the preset's own values.
    processor->presetLocks[4] = false;
    processor->loadPreset (processor->currentPresetIndex);
    bar.refreshPresetBar();
    EXPECT_FALSE (bar.shownName().endsWith (" *"));
    EXPECT_FALSE (highlighted ("SAVE"));
    // "Not highlighted" would also hold for any wrong colour, so the resting colours are checked
    // by value.
    EXPECT_EQ (button ("SAVE").findColour (juce::TextButton::buttonColourId), ui::currentTheme().panel);
    EXPECT_EQ (button ("SAVE").findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_FALSE (highlighted ("LOCK"));

    int undos = 0, redos = 0;
    click ("UNDO"); // no hook yet: nothing
    bar.onUndo = [&undos] { ++undos; };
    bar.onRedo = [&redos] { ++redos; };
    click ("UNDO");
    click ("REDO"); // disabled: the button ignores it
    // Exactly one: the click made before the hook was set is not delivered later.
    EXPECT_EQ (undos, 1);
    EXPECT_EQ (redos, 0);
}

TEST_F (PresetBarFixture, steppingWrapsAndTheRandomPresetAvoidsTheCurrentAndInit)
{
    // A freshly loaded preset counts as unmodified, so the steps and rolls below go ahead without
    // the save question.
    const int last = (int) processor->presetLibrary.size() - 1;
    processor->loadPreset (last);

    click (">");
    EXPECT_EQ (processor->currentPresetIndex, 0);
    click ("<");
    EXPECT_EQ (processor->currentPresetIndex, last);

    // The pick is random, so it is repeated to give a forbidden entry more chances to turn up.
    // Each roll is compared with the preset it leaves, not with the first one.
    for (int roll = 0; roll < 12; ++roll)
    {
        const int before = processor->currentPresetIndex;
        click ("RND");
        EXPECT_NE (processor->currentPresetIndex, before);
        EXPECT_NE (processor->currentPresetIndex, 0);
    }

    EXPECT_TRUE (popups.questions.empty());
    EXPECT_TRUE (popups.messages.empty());
}

TEST_F (PresetBarFixture, aUserPresetThatCannotBeLoadedSaysWhyAndStaysNotCurrent)
{
    saveUserPreset ("Broken", "Drums");
    const auto file = processor->presetLibrary[(size_t) processor->currentPresetIndex].file;
    // The file is spoiled behind the processor's back, so the library still lists it. Loading
    // entry 0 next makes another preset current, so a failed load can be seen to leave the index
    // alone.
    ASSERT_TRUE (file.replaceWithText ("not a preset"));
    processor->loadPreset (0);

    bar.showList();
    ASSERT_EQ (popups.menus.size(), 1u);
    // Looked up after showList, because opening the list rescans the folder and the index has to
    // fit the library the menu was built from.
    const int broken = entryNamed (*processor, "Broken", "Drums");
    popups.menus[0].choose (broken + 1);

    EXPECT_EQ (processor->currentPresetIndex, 0);
    ASSERT_EQ (popups.messages.size(), 1u);
    EXPECT_TRUE (popups.messages[0].text.contains ("Broken.qzpreset")) << popups.messages[0].text;
}

//==============================================================================
TEST_F (PresetBarFixture, theListGroupsFactoryAndOwnPresets)
{
    saveUserPreset ("My Fill", "Fills");
    // The save made the new preset current; loading entry 0 moves the tick back to INIT.
    processor->loadPreset (0);

    auto items = listItems (PresetBar::listMenu (*processor));
    const auto count = [&items] (auto pass) { return std::count_if (items.begin(), items.end(), pass); };

    ASSERT_FALSE (items.empty());
    EXPECT_EQ (items[0].text, "INIT  (every line flat, no effect)");
    EXPECT_EQ (items[0].id, 1);
    EXPECT_TRUE (items[0].ticked);

    // "Rhythmic Sequencer" comes in two runs in the library and still makes one sub-menu.
    EXPECT_EQ (count ([] (const ListedItem& i) { return i.subMenu.isEmpty() && i.text == "Rhythmic Sequencer"; }), 1);
    EXPECT_EQ (count ([] (const ListedItem& i) { return i.subMenu == "Classic" && i.text.contains (" bar)"); }), 0);
    EXPECT_GT (count ([] (const ListedItem& i) { return i.text.endsWith ("   (8 bar)"); }), 0);
    EXPECT_GT (count ([] (const ListedItem& i) { return i.subMenu == "Fills" && i.text.endsWith ("   (2 bar)"); }), 0);

    // Every factory item's id is its library index + 1.
    for (const auto& item : items)
    {
        if (item.subMenu.isNotEmpty() && ! item.header)
        {
            // Rows inside sub-menus are library entries, the user's own included. The cut at three
            // spaces and a bracket drops the length: "Name   (8 bar)" becomes "Name", while a text
            // without that suffix is kept whole.
            EXPECT_EQ (processor->presetLibrary[(size_t) item.id - 1].name, item.text.upToFirstOccurrenceOf ("   (", false, false)) << item.text;
        }
    }

    // A user preset in a factory category sits under "MINE" there, not under "MY PRESETS".
    const auto fills = std::find_if (items.begin(), items.end(), [] (const ListedItem& i) { return i.subMenu == "Fills" && i.header; });
    // Has to be fatal, since the lines below dereference the iterator and the row after it.
    ASSERT_NE (fills, items.end());
    EXPECT_EQ (fills->text, "MINE");
    EXPECT_EQ ((fills + 1)->text, "My Fill");
    EXPECT_EQ ((fills + 1)->id, entryNamed (*processor, "My Fill", "Fills") + 1);

    const auto mine = std::find_if (items.begin(), items.end(), [] (const ListedItem& i) { return i.text == "MY PRESETS"; });
    ASSERT_NE (mine, items.end());
    // The only user preset sits under "Fills", so this section has nothing to list and shows a
    // disabled placeholder row instead.
    EXPECT_EQ ((mine + 1)->text, "(none yet - SAVE makes one)");
    EXPECT_FALSE ((mine + 1)->enabled);

    // Entry ids are library index + 1, so command ids from 100000 up stay apart from them as long
    // as the library is smaller than that.
    const std::vector<std::pair<juce::String, int>> commands { { "Save preset...", 100000 }, { "Open my presets folder", 100001 }, { "Rescan my presets", 100002 } };
    std::vector<std::pair<juce::String, int>> last;

    // Taking the last three rows checks the place of the commands along with their texts and ids.
    for (auto it = items.end() - 3; it != items.end(); ++it)
        last.emplace_back (it->text, it->id);

    EXPECT_EQ (last, commands);
}

TEST_F (PresetBarFixture, ownCategoriesGetTheirSubMenusAndTheCurrentOnesAreTicked)
{
    saveUserPreset ("Beta", "Zed Stuff");
    // Saved last on purpose: the latest save is the current preset, and the ticks are expected on
    // this one.
    saveUserPreset ("Alpha", "User");
    const int alpha = processor->currentPresetIndex;

    // A preset written while the list was closed shows up, because opening it rescans.
    const auto gamma = presetsFolder().getChildFile ("Zed Stuff").getChildFile ("Gamma.qzpreset");
    // A copy of Alpha's file is a valid preset the processor has not been told about, so only the
    // rescan can bring Gamma into the menu. Its folder already exists because Beta was saved
    // there.
    ASSERT_TRUE (processor->presetLibrary[(size_t) alpha].file.copyFileTo (gamma));

    bar.showList();
    ASSERT_EQ (popups.menus.size(), 1u);
    const auto items = listItems (popups.menus[0].menu);

    juce::StringArray own;
    bool afterHeader = false;

    for (const auto& item : items)
    {
        // Set at the "MY PRESETS" row and never cleared, so the factory rows above it are left
        // out.
        if (item.subMenu.isEmpty())
            afterHeader = afterHeader || item.text == "MY PRESETS";

        // A top-level row with id 0 is one that opens a sub-menu; the commands at the end have ids
        // of their own and drop out. Rows inside a sub-menu are noted as "Zed Stuff/Beta".
        if (afterHeader && item.subMenu.isEmpty() && item.text != "MY PRESETS" && item.id == 0)
            own.add (item.text + (item.ticked ? " (ticked)" : ""));
        else if (afterHeader && item.subMenu.isNotEmpty())
            own.add (item.subMenu + "/" + item.text + (item.ticked ? " (ticked)" : ""));
    }

    // The current preset is ticked twice, on its own row and on the sub-menu that leads to it.
    // "User" comes first although Beta was saved earlier, so the order is not that of saving.
    EXPECT_EQ (own, (juce::StringArray { "User (ticked)", "User/Alpha (ticked)", "Zed Stuff", "Zed Stuff/Beta", "Zed Stuff/Gamma" }));
}

TEST_F (PresetBarFixture, listCommandsSaveRevealAndRescan)
{
    bar.showList();
    // Each showList adds one captured menu, so the indices 0 to 3 in this test follow the order of
    // the calls.
    popups.menus[0].choose (PresetBar::revealItem);
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], presetsFolder());

    bar.showList();
    popups.menus[1].choose (PresetBar::saveItem);
    EXPECT_EQ (popups.nameRequests.size(), 1u);

    const auto before = processor->presetLibrary.size();
    ASSERT_TRUE (processor->stateXml (false)->writeTo (presetsFolder().getChildFile ("Dropped In.qzpreset")));
    bar.showList();
    // Opening the list has already picked up the new file, which makes before + 1 entries.
    // Dropping one makes the library stale again, so the final count can only be reached if the
    // command itself rescans.
    processor->presetLibrary.pop_back();
    popups.menus[2].choose (PresetBar::rescanItem);
    EXPECT_EQ (processor->presetLibrary.size(), before + 1);

    bar.showList();
    // 0 is a dismissed menu: it asks nothing, and the one name request is still that of the save
    // command.
    popups.menus[3].choose (0);
    EXPECT_TRUE (popups.questions.empty());
    EXPECT_EQ (popups.nameRequests.size(), 1u);
}

TEST_F (PresetBarFixture, theLockMenuReopensAfterEachChoice)
{
    click ("LOCK");
    ASSERT_EQ (popups.menus.size(), 1u);

    auto items = listItems (popups.menus[0].menu);
    // One header, six locks and "Unlock all". Id 1 switches presetLocks[0], so lock ids are the
    // index + 1 too, and 100 lies clear of them.
    ASSERT_EQ (items.size(), 8u);
    EXPECT_EQ (items[0].text, "KEEP WHEN THE PRESET CHANGES");
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[1].text, "Length");
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[6].text, "Reverb / echo / dynamics");
    EXPECT_EQ (items[7].text, "Unlock all");
    EXPECT_EQ (items[7].id, 100);

    popups.menus[0].choose (1);
    EXPECT_TRUE (processor->presetLocks[0]);
    EXPECT_TRUE (highlighted ("LOCK"));
    ASSERT_EQ (popups.menus.size(), 2u);
    // Row 0 is the header, so the first lock is row 1. The tick shows that the reopened menu was
    // built from the new state.
    EXPECT_TRUE (listItems (popups.menus[1].menu)[1].ticked);

    // The same id again clears the lock, so a choice toggles rather than sets.
    popups.menus[1].choose (1);
    EXPECT_FALSE (processor->presetLocks[0]);
    EXPECT_FALSE (highlighted ("LOCK"));
    ASSERT_EQ (popups.menus.size(), 3u);

    for (auto& lock : processor->presetLocks)
        lock = true;
    popups.menus[2].choose (PresetBar::unlockAllItem);
    EXPECT_TRUE (std::none_of (processor->presetLocks.begin(), processor->presetLocks.end(), [] (bool b) { return b; }));
    ASSERT_EQ (popups.menus.size(), 4u);

    // Dismissing must not reopen the menu, or the user could never leave it.
    popups.menus[3].choose (0);
    EXPECT_EQ (popups.menus.size(), 4u);
}

//==============================================================================
TEST_F (PresetBarFixture, savingProposesANameAndCategoryFromTheCurrentPreset)
{
    const int fill = firstFactoryEntry (*processor, [] (const PresetEntry& e, const FactoryPreset&) { return e.category == "Fills"; });
    ASSERT_GE (fill, 0);
    processor->loadPreset (fill);
    const auto fillName = processor->presetLibrary[(size_t) fill].name;

    click ("SAVE");
    ASSERT_EQ (popups.nameRequests.size(), 1u);
    // Used only until the next SAVE click, which adds a request and may move the stored ones;
    // later requests are indexed afresh.
    const auto& request = popups.nameRequests[0];
    EXPECT_EQ (request.title, "Save preset");
    EXPECT_EQ (request.message, "Your presets: Music / Quenzel / Presets / <category>");
    EXPECT_EQ (request.defaultName, fillName + " (my)");
    EXPECT_EQ (request.defaultCategory, "Fills");
    EXPECT_EQ (request.categories, processor->presetCategories());

    // Makes the state modified, so that the check after the save can show that saving clears the
    // mark.
    edit();
    request.save (request.defaultName, request.defaultCategory);
    const auto written = presetsFolder().getChildFile ("Fills").getChildFile (fillName + " (my).qzpreset");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (processor->presetLibrary[(size_t) processor->currentPresetIndex].file, written);
    EXPECT_FALSE (processor->isStateModified());

    // A user preset proposes itself again; Init proposes "My Build" in "User".
    click ("SAVE");
    EXPECT_EQ (popups.nameRequests[1].defaultName, fillName + " (my)");
    EXPECT_EQ (popups.nameRequests[1].defaultCategory, "Fills");

    processor->loadPreset (0);
    click ("SAVE");
    EXPECT_EQ (popups.nameRequests[2].defaultName, "My Build");
    EXPECT_EQ (popups.nameRequests[2].defaultCategory, "User");

    // An empty category saves into "User", the Presets folder itself.
    popups.nameRequests[2].save ("My Build", "  ");
    EXPECT_TRUE (presetsFolder().getChildFile ("My Build.qzpreset").existsAsFile());
    EXPECT_EQ (PresetBar::categoryLine (*processor), "MY PRESET  -  USER");
    EXPECT_TRUE (popups.messages.empty());
}

TEST_F (PresetBarFixture, namesThatWouldLeaveThePresetsFolderAreRefusedWithTheReason)
{
    // A refused save has to leave this edit in place and still marked as unsaved.
    edit();
    const int before = processor->currentPresetIndex;

    // The first three have a meaning of their own in a path, and the last is nothing but blanks.
    for (const auto* name : { "..", ".", "~", "   " })
    {
        popups.messages.clear();
        bool continued = false;
        // The function handed over is what should happen after a successful save. If a refused
        // name ran it, a waiting preset change would go ahead and the edit would be lost.
        bar.savePreset ([&continued] { continued = true; });
        popups.nameRequests.back().save (name, "User");

        ASSERT_EQ (popups.messages.size(), 1u) << name;
        EXPECT_EQ (popups.messages[0].text, processor->presetStatusText) << name;
        EXPECT_TRUE (popups.messages[0].text.isNotEmpty()) << name;
        EXPECT_FALSE (continued) << name;
    }

    popups.messages.clear();
    // The follow-up may be empty. This time the name is fine and the category is the one that
    // points out of the folder, so both inputs are checked.
    bar.savePreset (nullptr);
    popups.nameRequests.back().save ("Fine", "..");
    EXPECT_EQ (popups.messages.size(), 1u);

    // Searched recursively and for folders too, so a category folder left by a refused save would
    // also show.
    EXPECT_TRUE (presetsFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_EQ (processor->currentPresetIndex, before);
    EXPECT_TRUE (processor->isStateModified());
}

TEST_F (PresetBarFixture, changesAreOfferedForSavingBeforeAnyReplacement)
{
    // Far enough from both ends for the step back to give 4 without wrapping.
    const int start = 5;
    processor->loadPreset (start);
    const auto startName = processor->presetLibrary[(size_t) start].name;
    edit();

    // Cancel keeps the edited state and loads nothing.
    click ("<");
    ASSERT_EQ (popups.questions.size(), 1u);
    const auto& question = popups.questions[0];
    EXPECT_EQ (question.title, "Save your changes?");
    EXPECT_EQ (question.text, "\"" + startName + "\" was changed.");
    ASSERT_EQ (question.answers.size(), 3u);
    EXPECT_EQ (question.answers[0].text, "Save");
    EXPECT_EQ (question.answers[0].result, 1);
    EXPECT_EQ (question.answers[1].text, "Don't save");
    EXPECT_EQ (question.answers[1].result, 2);
    EXPECT_EQ (question.answers[2].text, "Cancel");
    EXPECT_EQ (question.answers[2].result, 0);

    // The reference into the recorded questions is last used here; the next click adds another
    // question.
    question.answer (0);
    EXPECT_EQ (processor->currentPresetIndex, start);
    EXPECT_TRUE (processor->isStateModified());

    // Don't save steps.
    click ("<");
    popups.questions[1].answer (2);
    EXPECT_EQ (processor->currentPresetIndex, start - 1);

    // Save asks for a name and, once saved, steps from the saved preset.
    edit();
    click (">");
    popups.questions[2].answer (1);
    ASSERT_EQ (popups.nameRequests.size(), 1u);
    popups.nameRequests[0].save ("Kept", "User");
    const int kept = entryNamed (*processor, "Kept", "User");
    ASSERT_GE (kept, 0);
    // Saving moved the current index to the new entry, and the step counts from there. If it is
    // the last of n entries, the modulo wraps n to 0.
    EXPECT_EQ (processor->currentPresetIndex, (kept + 1) % (int) processor->presetLibrary.size());

    // On Init the question names the entry; with none current, "Init".
    processor->loadPreset (0);
    edit();
    click ("RND");
    EXPECT_EQ (popups.questions.back().text, "\"INIT\" was changed.");
    popups.questions.back().answer (0);

    // One past the end again means that none is current. The edit survived the cancelled question,
    // so confirmThen asks instead of running its action at once.
    processor->currentPresetIndex = (int) processor->presetLibrary.size();
    bar.confirmThen ([] {});
    EXPECT_EQ (popups.questions.back().text, "\"Init\" was changed.");
}

TEST_F (PresetBarFixture, choosingAnEntryFromTheListAsksFirstAndLoadsIt)
{
    edit();
    bar.showList();
    // Id 8 is library index 7. A fresh processor starts on entry 1, and the index stays there
    // until the question is answered.
    popups.menus[0].choose (8);
    ASSERT_EQ (popups.questions.size(), 1u);
    EXPECT_EQ (processor->currentPresetIndex, 1);

    popups.questions[0].answer (2);
    EXPECT_EQ (processor->currentPresetIndex, 7);
    EXPECT_FALSE (processor->isStateModified());

    // Unchanged, the choice loads at once; an id beyond the library does nothing.
    bar.showList();
    popups.menus[1].choose (1);
    EXPECT_EQ (processor->currentPresetIndex, 0);
    bar.showList();
    // Below the command ids, so it is taken for entry 99998 and has to be checked against the
    // library's size.
    popups.menus[2].choose (99999);
    EXPECT_EQ (processor->currentPresetIndex, 0);
    EXPECT_EQ (popups.questions.size(), 1u);
    EXPECT_TRUE (popups.messages.empty());
}

TEST_F (PresetBarFixture, callbacksOfABarThatIsGoneRunNothing)
{
    // A bar of the test's own, since the fixture's bar lives until the end and could not be
    // destroyed early.
    auto owned = std::make_unique<PresetBar> (*processor);
    edit();
    owned->showList();
    // With the edit pending, the step leaves a question open instead of acting, so one callback of
    // each kind is waiting when the bar goes.
    owned->step (1);
    owned->showLocks();
    ASSERT_EQ (popups.menus.size(), 2u);
    ASSERT_EQ (popups.questions.size(), 1u);
    owned.reset();

    // On a live bar these answers would change the preset and set the first lock. The processor is
    // still there to show that nothing happened; the callbacks have to notice that their bar is
    // gone before they touch it.
    popups.menus[0].choose (1);
    popups.questions[0].answer (2);
    popups.menus[1].choose (1);
    EXPECT_EQ (processor->currentPresetIndex, 1);
    EXPECT_FALSE (processor->presetLocks[0]);
}

TEST_F (PresetBarFixture, paintsBothFormsInEveryTheme)
{
    ui::Look look;
    bar.setLookAndFeel (&look);

    // Accent pixels over the name appear only where the wide form draws its category line.
    const auto accentPixels = [this] (int width) {
        bar.setSize (width, 42);
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
        const auto layout = PresetBar::textLayout (width, 42);
        const auto accent = ui::currentTheme().accent;
        int found = 0;

        // In the wide form these rows lie above the name, which starts at y 18. In the narrow form
        // they cross the name itself, so the name must not be drawn in the accent colour either.
        for (int y = 0; y < 17; ++y)
            for (int x = layout.name.getX(); x < layout.name.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // The differences of the three channels are added up. Smoothed text edges blend
                // into the background, so only pixels close to the full accent count.
                const int distance = std::abs (pixel.getRed() - accent.getRed()) + std::abs (pixel.getGreen() - accent.getGreen())
                                     + std::abs (pixel.getBlue() - accent.getBlue());
                found += distance < 30 ? 1 : 0;
            }

        return found;
    };

    for (int theme = 0; theme < ui::numThemes; ++theme)
    {
        ui::setTheme (theme);
        // The look holds its own copy of the colours, so it is updated after each theme change and
        // before painting.
        look.applyThemeColours();
        EXPECT_GT (accentPixels (600), 10) << theme;
        EXPECT_EQ (accentPixels (334), 0) << theme;
    }

    // The theme is shared state, so later tests find theme 0 again. The look is local and dies
    // before the fixture's bar, so the bar has to let go of it first.
    ui::setTheme (0);
    bar.setLookAndFeel (nullptr);
}
