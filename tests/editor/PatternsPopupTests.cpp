/*
 * Drives the hits popup menu without a screen, on a real processor: a test opens the menu, picks
 * an item by its id and checks the processor's hits, the recorded dialogs and the completion
 * count. The fixture's open() flattens the newest captured menu into rows, and choose() answers
 * that same newest menu, so a test has to open before it chooses. Saved patterns are files in the
 * user's Patterns folder, which the fixture deletes first; ids from firstSavedFile on therefore
 * depend on what the test itself has saved. The rows are copies, so lists from two openings can be
 * compared after the menu has changed.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/pages/PatternsPopup.h"
#include "processor/ChoiceLists.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <memory>
#include <vector>

using namespace editor_testing;
namespace pp = patternsPopup;

namespace
{
    struct Row
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };

    /** Every item of the menu and its submenus in order; a submenu's own row has id 0 and
        its items follow it. */
    std::vector<Row> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<Row> rows;

        // The second argument makes the iterator go down into submenus, so a row is found by id
        // wherever the menu puts it.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();

            // Section headers get -1 so that they can't be mistaken for a submenu's own row, which
            // has 0.
            if (! item.isSeparator)
                rows.push_back ({ item.isSectionHeader ? -1 : item.itemID, item.text, item.isEnabled, item.isTicked });
        }

        return rows;
    }

    // The first row with that id, or null when the menu doesn't offer it. The pointer leads into
    // the given vector, so the vector has to outlive it.
    const Row* rowWithId (const std::vector<Row>& rows, int id)
    {
        for (const auto& row : rows)
            if (row.id == id)
                return &row;

        return nullptr;
    }

    // Keeps the order of the hits and drops their gate and level, so comparisons made with it are
    // about positions alone.
    std::vector<double> beatsOf (const std::vector<HitEvent>& hits)
    {
        std::vector<double> beats;

        for (const auto& hit : hits)
            beats.push_back (hit.beat);

        return beats;
    }

    /** A fresh processor without saved patterns, a target, the popups and the desktop
        recorded, and a count of the completions. */
    struct PopupFixture
    {
        PopupFixture()
        {
            // Without this, files left by an earlier test would take the ids from firstSavedFile
            // on and the "nothing saved" row would be missing.
            userDataFolder ("Patterns").deleteRecursively();
            processor->setParameterById ("length", 0.0f); // 1 bar
            // With the gap at index 0 a fill can reach the last beat of the bar: the grid 1.0 case
            // below expects a hit on beat 3.
            processor->setParameterById ("dropGap", 0.0f);
        }

        /** Opens the menu as a caller does and returns what it shows. */
        std::vector<Row> open (double grid = 0.25)
        {
            // The completion callback holds a pointer to this fixture, so a captured menu must not
            // be answered once the fixture is gone.
            hitMenu (*processor, *target, grid, [this] { ++completions; });
            return rowsOf (popups.menus.back().menu);
        }

        // Answers the newest menu as a user would; id 0 stands for a menu closed without a choice.
        void choose (int id) { popups.menus.back().choose (id); }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        // Held by pointer so that a test can destroy it while a menu is still open.
        std::unique_ptr<juce::Component> target = std::make_unique<juce::Component>();
        // Members go in reverse order, so the captured menus and their callbacks are dropped
        // before the target and the processor they were opened with.
        ui::PopupCapture popups;
        RecordedActions desktop;
        int completions = 0;
    };
}

TEST (PatternsPopup, listsTheHitsActionsWithTheCurrentPatternTicked)
{
    PopupFixture f;
    f.processor->setParameterById ("pattern", 5.0f);
    const auto rows = f.open();

    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (rows[0].text, "HITS");
    EXPECT_EQ (rows[1].text, "Pattern");

    // Ids run on from firstPattern in the order of patternNames(), so the offset of an id is the
    // value of the "pattern" parameter: firstPattern + 5 is the ticked one here.
    const auto names = patternNames();
    ASSERT_EQ (names.size(), 25);

    for (int i = 0; i < names.size(); ++i)
    {
        const auto* row = rowWithId (rows, pp::firstPattern + i);
        ASSERT_NE (row, nullptr) << i;
        EXPECT_EQ (row->text, names[i]);
        EXPECT_EQ (row->ticked, i == 5) << i;
    }

    // The ids are written as plain numbers, so renumbering the constants in the pp namespace makes
    // this test fail.
    const std::pair<int, const char*> actions[] = { { 400, "One long hit (pads: the whole build)" }, { 401, "Fill all at the grid" }, { 402, "Clear all hits" }, { 403, "Reset to the pattern" }, { 404, "Save this pattern..." }, { 405, "Open my folder" } };

    for (const auto& [id, text] : actions)
    {
        const auto* row = rowWithId (rows, id);
        ASSERT_NE (row, nullptr) << id;
        EXPECT_EQ (row->text, text);
        EXPECT_EQ (row->enabled, id != pp::resetToPattern) << id; // unedited hits
    }

    const auto* nothing = rowWithId (rows, pp::nothingSaved);
    ASSERT_NE (nothing, nullptr);
    EXPECT_EQ (nothing->text, "(nothing saved yet)");
    EXPECT_FALSE (nothing->enabled);
}

TEST (PatternsPopup, resetIsOfferedOnlyForEditsInForce)
{
    PopupFixture f;
    // Opens a new menu for each question, because a row's enabled state is settled when its menu
    // is built. The temporary vector lives to the end of the full expression, so reading through
    // the pointer is valid.
    const auto resetEnabled = [&f] { return rowWithId (f.open(), pp::resetToPattern)->enabled; };

    EXPECT_FALSE (resetEnabled());
    f.processor->editHitsInRange (0.5, 0.5, 0.25, true);
    EXPECT_TRUE (resetEnabled());

    f.processor->setParameterById ("pattern", 3.0f); // the edits were made for pattern 0
    EXPECT_FALSE (resetEnabled());
    // Pattern 0 is put back before the length changes, so that in the next check the length is the
    // one thing that differs from when the edit was made.
    f.processor->setParameterById ("pattern", 0.0f);
    f.processor->setParameterById ("length", 1.0f); // and for 1 bar
    EXPECT_FALSE (resetEnabled());
}

TEST (PatternsPopup, hitActions)
{
    // Beat 0.1 lies on neither grid used below (0.25 and 1.0), so the user's hit can't be confused
    // with one that a pattern or a fill put there.
    const auto hitAt = [] (double beat) {
        HitEvent hit;
        hit.beat = beat;
        return std::vector<HitEvent> { hit };
    };

    const struct
    {
        const char* name;
        int pattern;
        std::vector<HitEvent> edited; // the user's hits before the choice; none when empty
        int id;
        double grid;
        int patternAfter;
        bool customAfter;
        std::vector<double> beatsAfter; // empty: the pattern's own hits, unless customAfter
    } cases[] = {
        { "a pattern drops the user's hits", 0, hitAt (0.1), pp::firstPattern + 20, 0.25, 20, false, {} },
        { "the ticked pattern drops them too", 20, hitAt (0.1), pp::firstPattern + 20, 0.25, 20, false, {} },
        { "fill adds at the caller's grid and removes nothing", 20, hitAt (0.1), pp::fillAll, 1.0, 20, true, { 0.1, 1.0, 2.0, 3.0 } },
        { "clear leaves no hits", 20, {}, pp::clearAll, 0.25, 20, true, {} },
        { "reset brings the pattern's hits back", 20, hitAt (0.1), pp::resetToPattern, 0.25, 20, false, {} },
        { "one long hit", 20, {}, pp::oneLongHit, 0.25, 20, true, { 0.0 } },
        { "a dismissed menu changes nothing", 20, hitAt (0.1), 0, 0.25, 20, true, { 0.1 } },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case, so that the hits and the completion count of one case don't
        // reach the next.
        PopupFixture f;
        f.processor->setParameterById ("pattern", (float) c.pattern);

        // Setting an empty list is not the same as having no edits: it would leave the user with
        // custom hits that happen to be none. The call is skipped so that such a case starts from
        // the pattern itself.
        if (! c.edited.empty())
            f.processor->setCustomHits (c.edited);

        f.open (c.grid);
        f.choose (c.id);

        EXPECT_EQ ((int) f.processor->apvts.getRawParameterValue ("pattern")->load(), c.patternAfter) << c.name;
        EXPECT_EQ (f.processor->hasCustomHits(), c.customAfter) << c.name;
        // The dismissed menu counts too: a caller is told that the menu has closed whatever was
        // chosen.
        EXPECT_EQ (f.completions, 1) << c.name;

        if (c.customAfter)
        {
            // For the fill at grid 1.0 this is 0.1, 1, 2, 3: the user's hit stays and beat 0,
            // right beside it, gets no second one. For "clear" the empty list means that no hits
            // are expected.
            EXPECT_EQ (beatsOf (f.processor->currentHits()), c.beatsAfter) << c.name;
        }
        else
        {
            EXPECT_EQ (f.processor->customPattern, nullptr) << c.name;
            EXPECT_EQ (f.processor->currentHits().size(), 4u) << c.name; // "Steady 1/4" over 1 bar
        }
    }
}

TEST (PatternsPopup, oneLongHitHoldsTheBuildUpToTheDropGap)
{
    PopupFixture f;
    f.processor->setParameterById ("dropGap", 3.0f); // 1 beat
    f.open();
    f.choose (pp::oneLongHit);

    const auto hits = f.processor->currentHits();
    ASSERT_EQ (hits.size(), 1u);
    // One bar has 4 beats and the gap takes the last one, so the single hit is held for 4 - 1 = 3
    // beats.
    EXPECT_DOUBLE_EQ (hits[0].gate, 3.0);
}

TEST (PatternsPopup, savesUnderTheGivenNameListsFromTheNextOpeningAndLoads)
{
    PopupFixture f;
    f.processor->setCustomHits ({});
    // The range starts and ends on 1.5, so with the last argument true it puts one hit there; the
    // list was emptied first, which makes { 1.5 } the whole pattern to save.
    f.processor->editHitsInRange (1.5, 1.5, 0.25, true);

    const auto before = f.open();
    f.choose (pp::savePattern);
    EXPECT_EQ (f.completions, 1); // right after the dialog opened
    ASSERT_EQ (f.popups.nameRequests.size(), 1u);
    const auto& request = f.popups.nameRequests[0];
    EXPECT_EQ (request.title, "Save pattern");
    EXPECT_EQ (request.message, "Hits (with their lengths) + the sequence");
    EXPECT_EQ (request.defaultName, f.processor->currentPresetName());
    EXPECT_TRUE (request.categories.isEmpty());

    // Stands for the user confirming the dialog. It adds no completion of its own: the count is 1
    // before it and 2 after the second menu choice.
    request.save ("Off Beat", {});
    const auto file = userDataFolder ("Patterns").getChildFile ("Off Beat.xml");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (f.popups.messages.empty());

    const auto after = f.open();
    EXPECT_EQ (rowWithId (before, pp::firstSavedFile), nullptr); // the menu already open lists nothing new
    const auto* listed = rowWithId (after, pp::firstSavedFile);
    ASSERT_NE (listed, nullptr);
    EXPECT_EQ (listed->text, "Off Beat");
    EXPECT_EQ (rowWithId (after, pp::nothingSaved), nullptr);

    // Empties the hits again, so that the 1.5 found afterwards can have come from nowhere but the
    // saved file.
    f.processor->setCustomHits ({});
    f.choose (pp::firstSavedFile);
    EXPECT_EQ (beatsOf (f.processor->currentHits()), std::vector<double> { 1.5 });
    EXPECT_TRUE (f.popups.messages.empty());
    EXPECT_EQ (f.completions, 2);
}

TEST (PatternsPopup, failuresAreShownAndChangeNothing)
{
    PopupFixture f;
    f.processor->setCustomHits ({});

    f.open();
    f.choose (pp::savePattern);
    // A refused name ends in one message carrying the processor's status text, and no file is
    // written.
    f.popups.nameRequests[0].save ("...", {}); // no file name is left
    ASSERT_EQ (f.popups.messages.size(), 1u);
    EXPECT_EQ (f.popups.messages[0].text, f.processor->itemStatusText);
    EXPECT_TRUE (userDataFolder ("Patterns").findChildFiles (juce::File::findFiles, false).isEmpty());

    ASSERT_TRUE (f.processor->savePattern ("Gone"));
    f.open();
    // The file goes after the menu has listed it, so the row is still there to be chosen but
    // loading it has to fail.
    userDataFolder ("Patterns").getChildFile ("Gone.xml").deleteFile();
    // Moves the current hits away from what was saved, so that a failed load which still touched
    // them would show.
    f.processor->editHitsInRange (2.0, 2.0, 0.25, true);
    f.choose (pp::firstSavedFile);

    EXPECT_EQ (beatsOf (f.processor->currentHits()), std::vector<double> { 2.0 });
    ASSERT_EQ (f.popups.messages.size(), 2u);
    EXPECT_TRUE (f.popups.messages[1].text.contains ("Gone.xml"));
    // Both failed choices still reported their completion.
    EXPECT_EQ (f.completions, 2);
}

TEST (PatternsPopup, openMyFolderRevealsTheCreatedFolder)
{
    PopupFixture f;
    f.open();
    // The fixture deleted the folder, so finding a directory below shows that it was made again
    // before being revealed.
    f.choose (pp::openFolder);

    ASSERT_EQ (f.desktop.revealed.size(), 1u);
    EXPECT_EQ (f.desktop.revealed[0], userDataRoot().getChildFile ("Patterns"));
    EXPECT_TRUE (f.desktop.revealed[0].isDirectory());
    EXPECT_EQ (f.completions, 1);
}

TEST (PatternsPopup, aTargetThatIsGoneGetsNothingDoneAndNoCompletion)
{
    PopupFixture f;
    f.processor->setCustomHits ({});
    f.open();
    // The owner disappears with its menu open. The choice made afterwards must leave pattern 0 and
    // the empty custom hits as they are, and must not call back, since the callback could belong
    // to the component that has gone.
    f.target.reset();
    f.choose (pp::firstPattern + 3);

    EXPECT_EQ ((int) f.processor->apvts.getRawParameterValue ("pattern")->load(), 0);
    EXPECT_TRUE (f.processor->hasCustomHits());
    EXPECT_EQ (f.completions, 0);
}
