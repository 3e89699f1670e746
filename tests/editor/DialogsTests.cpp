/*
 * Checks the shortcuts menu and the rule that ties a popup's callback to the component that asked
 * for it. The first test walks the finished menu as data. The second lets a PopupCapture record
 * menus, messages and name requests, then answers them by hand, so nothing has to appear on
 * screen.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"

#include <gtest/gtest.h>

#include <memory>

TEST (Dialogs, shortcutsListTheirRowsUnderThreeHeadersAndNoneCanBeChosen)
{
    std::vector<juce::String> headers;
    std::vector<int> rowsPerSection;
    juce::StringArray keys, actions;

    const auto menu = ui::shortcutsMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
        {
            headers.push_back (item.text);
            rowsPerSection.push_back (0);
            // Headers are left out of keys and actions, so an index there counts the real rows
            // across all sections.
            continue;
        }

        // A row before the first header would make back() read an empty vector, so the test stops
        // here.
        ASSERT_FALSE (rowsPerSection.empty());
        ++rowsPerSection.back();
        // JUCE reports 0 for a dismissed menu, so the rows carry -1, and being disabled they can't
        // be picked.
        EXPECT_EQ (item.itemID, -1) << item.text;
        EXPECT_FALSE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        keys.add (item.shortcutKeyDescription);
        actions.add (item.text);
    }

    EXPECT_EQ (headers, (std::vector<juce::String> { "LINES (points mode)", "PATTERNS, CHOPS, TAPE", "PLUGIN" }));
    EXPECT_EQ (rowsPerSection, (std::vector<int> { 15, 5, 4 }));
    // 15 + 5 + 4 rows. It is an ASSERT because fixed indices up to 23 are read next.
    ASSERT_EQ (keys.size(), 24);
    EXPECT_EQ (keys[10], "Cmd + C  /  Cmd + V");
    EXPECT_EQ (actions[4], "Bend the segment (or Alt + drag the line)");
    EXPECT_EQ (keys[21], "Cmd + Shift + Z  /  Cmd + Y");
    EXPECT_EQ (actions[23], "Previous / next preset");
}

TEST (Dialogs, menuAndMessageCallbacksRunOnlyWhileTheirOwnerExists)
{
    // Has to exist before the first popup is asked for, so that it is recorded.
    ui::PopupCapture popups;
    auto owner = std::make_unique<juce::Component>();
    std::vector<int> results;

    ui::showMenu (juce::PopupMenu(), *owner, [&results] (int id) { results.push_back (id); });
    ui::showShortcuts (*owner);
    ASSERT_EQ (popups.menus.size(), 2u);
    EXPECT_EQ (popups.menus[1].minimumWidth, 420);

    popups.menus[0].choose (7);
    owner.reset();
    // The captured menu outlives its owner. Choosing from it now must do nothing, so only the 7
    // from before the reset is in the results.
    popups.menus[0].choose (8);
    EXPECT_EQ (results, std::vector<int> { 7 });

    juce::Component other;
    bool saved = false;
    ui::showMessage (other, "Save failed", "The folder cannot be written.");
    ui::askName (other, "Save line", "", "Line 1", {}, {}, [&saved] (const juce::String&, const juce::String&) { saved = true; });
    ASSERT_EQ (popups.messages.size(), 1u);
    EXPECT_EQ (popups.messages[0].text, "The folder cannot be written.");
    ASSERT_EQ (popups.nameRequests.size(), 1u);
    EXPECT_EQ (popups.nameRequests[0].defaultName, "Line 1");
    popups.nameRequests[0].save ("Line 2", {});
    EXPECT_TRUE (saved);
}
