// The lane menu and the chop menu: what they offer for the processor's state, what a choice
// does, and saving lines and chops through the name dialog.

#include "editor/LaneEditorRig.h"

#include "editor/pages/LaneMenus.h"
#include "engine/ChopPatterns.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"
#include "processor/UserFolders.h"

#include <gtest/gtest.h>

using namespace lane_testing;

namespace
{
    /** Right-clicks the curve area in a drawing tool and returns the lane menu it captured. */
    const ui::PopupCapture::Menu& openLaneMenu (Rig& r)
    {
        r.editor.setTool (CurveEditor::drawTool);
        r.click (r.at (0.5f, 0.5f), rightButton);
        // The reference is to the newest entry of the capture's list, so each test is done with it
        // before the next menu is opened.
        return r.popups.menus.back();
    }

    const ui::PopupCapture::Menu& openChopMenu (Rig& r, int row)
    {
        r.click ({ 50.0f, r.view().chopLabelBounds (row).getCentreY() }, rightButton);
        return r.popups.menus.back();
    }

    // Deletes the folder with everything in it, so that a listing made afterwards shows only what
    // the test itself has saved.
    void emptyUserFolder (const juce::String& name)
    {
        userDataFolder (name).deleteRecursively();
    }
}

TEST (LaneMenus, theLaneMenuFollowsTheLaneAndTheClipboard)
{
    Rig r;

    for (int lane = 0; lane < TavelikAudioProcessor::numLanes; ++lane)
    {
        // Row 0 is the heading, the lane's display name in upper case. The "Lane on" row has to be
        // there exactly when hasLaneOnSwitch says so, whichever lane it is.
        const auto rows = rowsOf (laneMenus::laneMenu (*r.processor, lane, {}));
        EXPECT_EQ (rows[0].text, laneDisplayNames()[lane].toUpperCase());
        EXPECT_EQ (rowWithText (rows, "Lane on") != nullptr, hasLaneOnSwitch (lane)) << "lane " << lane;
    }

    // The loop above only compares the menu with hasLaneOnSwitch; these literal lanes pin the
    // answer itself, so a change in that function shows up here.
    for (const int lane : { 0, 11, 12, 13 })
        EXPECT_EQ (rowWithText (rowsOf (laneMenus::laneMenu (*r.processor, lane, {})), "Lane on"), nullptr);

    const auto menu = laneMenus::laneMenu (*r.processor, lanes::hp, {});
    const auto shapes = submenuTexts (menu, "Shape");
    EXPECT_EQ (shapes.size(), 29); // 28 shapes and the "Rhythmic" header before the 18th
    EXPECT_EQ (shapes[17], "Rhythmic");
    EXPECT_FALSE (shapes.contains ("Gate 1/2 Bar Rising"));
    // Shape rows have ids one above the shape number: this row is id 17, and the next test chooses
    // firstShape + 16 to get shape 16. An id of 0 is not free for a shape, as choosing 0 stands
    // for dismissing the menu.
    EXPECT_EQ (rowWithText (rowsOf (menu), "Flat Full")->id, 17);
    EXPECT_EQ (rowWithText (rowsOf (menu), "Stretch to 0 - 100%")->id, 307);

    // The clipboard is reached through a free function, not through the rig, so a new Rig is no
    // proof that it is empty. Without the clear, a line copied earlier could leave "Paste line"
    // enabled.
    lineClipboard().clear();
    r.selectLane (lanes::hp);
    EXPECT_FALSE (rowWithText (rowsOf (openLaneMenu (r).menu), "Paste line")->enabled);
    r.popups.menus.back().choose (laneMenus::copyLine);
    // The menu is opened again because the rows of the one already captured were built while the
    // clipboard was empty.
    EXPECT_TRUE (rowWithText (rowsOf (openLaneMenu (r).menu), "Paste line")->enabled);

    // A line copied on one lane pastes into another.
    const auto copied = r.laneValues (lanes::hp);
    r.selectLane (lanes::reverb);
    openLaneMenu (r).choose (laneMenus::pasteLine);
    EXPECT_EQ (r.laneValues (lanes::reverb), copied);
}

TEST (LaneMenus, laneMenuChoicesActOnTheLaneTheMenuWasOpenedFor)
{
    Rig r;
    r.selectLane (lanes::delay);
    // Opened while delay, shown to the user as "Echo", is selected. The menu's lane is fixed at
    // this point, so the selection made before the choice must not redirect it.
    const auto& menu = openLaneMenu (r);
    r.selectLane (lanes::pan); // the choice still goes to Echo
    // Read after the second selectLane, so that the difference checked below comes from the choice
    // alone.
    const int changes = r.changes;
    menu.choose (laneMenus::firstShape + 16); // "Flat Full"
    EXPECT_EQ (r.processor->laneShapeId[lanes::delay], 16);
    EXPECT_EQ (r.laneValues (lanes::delay), std::vector<float> (1024, 1.0f));
    EXPECT_EQ (r.changes, changes + 1);

    r.selectLane (lanes::delay);
    const bool masterWasOn = r.processor->isMasterLineOn();
    const int laneChanges = r.processor->lanesChangeCount.load();
    openLaneMenu (r).choose (laneMenus::dryWetLine);
    EXPECT_NE (r.processor->isMasterLineOn(), masterWasOn);
    EXPECT_GT (r.processor->lanesChangeCount.load(), laneChanges);

    const bool laneWasOn = r.processor->isLaneOn (lanes::delay);
    openLaneMenu (r).choose (laneMenus::laneOn);
    EXPECT_NE (r.processor->isLaneOn (lanes::delay), laneWasOn);

    // "Flat Full" left every value at 1, so the flip gives 1 - 1 = 0 for all 1024 values. Starting
    // from a flat line is what allows an exact comparison.
    openLaneMenu (r).choose (laneMenus::firstTransform); // Flip Vertical
    EXPECT_EQ (r.laneValues (lanes::delay), std::vector<float> (1024, 0.0f));
    openLaneMenu (r).choose (laneMenus::resetLine);
    EXPECT_EQ (r.laneValues (lanes::delay), std::vector<float> (1024, 1.0f));

    r.processor->editHitsInRange (1.0, 2.0, 0.25, true);
    ASSERT_TRUE (r.processor->hasCustomHits());
    EXPECT_TRUE (rowWithText (rowsOf (openLaneMenu (r).menu), "Reset pattern edits")->enabled);
    r.popups.menus.back().choose (laneMenus::resetPatternEdits);
    EXPECT_FALSE (r.processor->hasCustomHits());

    // Dismissed, the menu still brings the editor in step and tells the window.
    r.editor.selection = { 1 };
    const int beforeDismiss = r.changes;
    openLaneMenu (r).choose (0);
    EXPECT_TRUE (r.editor.selection.empty());
    EXPECT_EQ (r.changes, beforeDismiss + 1);
}

TEST (LaneMenus, theChopMenuFollowsThePatternAndTheRow)
{
    Rig r;
    r.processor->clearChopPattern();
    auto rows = rowsOf (laneMenus::chopMenu (*r.processor, 1, {}));
    EXPECT_FALSE (rowWithText (rows, "Clear all chops")->enabled);
    EXPECT_FALSE (rowWithText (rows, "Save these chops...")->enabled);

    // The bounds are strict, so ids 301 to 322 are covered; without a pattern none of those rows
    // may carry a tick.
    for (const auto& row : rows)
        EXPECT_FALSE (row.ticked && row.id > 300 && row.id < 323) << row.text;

    // Slot 1 holds the paint action of the pitch row, the same slot a choice in that row's menu
    // writes in the next test. The tick has to follow it: one of the two pitch actions is ticked,
    // the other not.
    r.processor->chopPaintActions[1] = chopActions::pitchUp;
    const auto pitchMenu = laneMenus::chopMenu (*r.processor, chopRowIds::pitch, {});
    EXPECT_EQ (submenuTexts (pitchMenu, "This row paints"), (juce::StringArray { "Pitch -12", "Pitch +12" }));
    EXPECT_TRUE (rowWithText (rowsOf (pitchMenu), "Pitch +12")->ticked);
    EXPECT_FALSE (rowWithText (rowsOf (pitchMenu), "Pitch -12")->ticked);
    EXPECT_EQ (submenuTexts (laneMenus::chopMenu (*r.processor, chopRowIds::decay, {}), "This row paints"),
               (juce::StringArray { "Short Decay", "Mute", "Release (fade out)", "Swell (fade in)" }));
    EXPECT_TRUE (submenuTexts (laneMenus::chopMenu (*r.processor, -1, {}), "This row paints").isEmpty());

    r.processor->randomChops (3);
    // The value is the index of the choice, not a 0 to 1 position: 2 ticks the "1/2" row here, and
    // in the next test the tape stop row at offset 3 stores 3.0.
    r.processor->setParameterById ("tapeStop", 2.0f);
    rows = rowsOf (laneMenus::chopMenu (*r.processor, 0, {}));
    EXPECT_TRUE (rowWithText (rows, "Reverse Tails")->ticked);
    EXPECT_TRUE (rowWithText (rows, "Clear all chops")->enabled);
    EXPECT_TRUE (rowWithText (rows, "1/2")->ticked);
    EXPECT_EQ (submenuTexts (laneMenus::chopMenu (*r.processor, 0, {}), "Groove chops (every bar)").size(), 10);
}

TEST (LaneMenus, chopMenuChoices)
{
    Rig r;
    // Has to exist before the "open folder" choice, since it records the folder to be revealed;
    // the test then compares that record with the Chops folder.
    editor_testing::RecordedActions recorder;

    const int changes = r.changes;
    openChopMenu (r, chopRowIds::pitch).choose (laneMenus::firstPaintAction + chopActions::pitchUp);
    EXPECT_EQ (r.processor->chopPaintActions[1], chopActions::pitchUp);
    EXPECT_EQ (r.changes, changes + 1);

    openChopMenu (r, 0).choose (laneMenus::firstTapeStop + 3);
    EXPECT_EQ (r.processor->rawParams.tapeStop->load(), 3.0f);
    openChopMenu (r, 0).choose (laneMenus::firstEndFill + 5);
    EXPECT_EQ (r.processor->rawParams.endFill->load(), 5.0f);

    openChopMenu (r, 0).choose (laneMenus::firstChopStyle + 14);
    // After a style is chosen there must be a pattern. chopPattern is null when there are no
    // chops, so the ASSERT guards the dereferences that follow.
    ASSERT_NE (r.processor->chopPattern, nullptr);
    EXPECT_EQ (r.processor->chopPattern->style, 14);
    openChopMenu (r, 0).choose (laneMenus::randomSameStyle);
    EXPECT_EQ (r.processor->chopPattern->style, 14);
    openChopMenu (r, 0).choose (laneMenus::clearAllChops);
    EXPECT_EQ (r.processor->chopPattern, nullptr);

    openChopMenu (r, 0).choose (laneMenus::openFolder);
    ASSERT_EQ (recorder.revealed.size(), 1u);
    EXPECT_EQ (recorder.revealed[0], userDataFolder ("Chops"));

    // Without a current preset the chops are offered to be saved as "Init".
    r.processor->randomChops (5);
    r.processor->currentPresetIndex = -1;
    openChopMenu (r, 0).choose (laneMenus::saveChops);
    ASSERT_EQ (r.popups.nameRequests.size(), 1u);
    EXPECT_EQ (r.popups.nameRequests[0].title, "Save chops");
    EXPECT_EQ (r.popups.nameRequests[0].message, "The chop rows + the tape stop");
    EXPECT_EQ (r.popups.nameRequests[0].defaultName, "Init");
    EXPECT_TRUE (r.popups.nameRequests[0].categories.isEmpty());

    const int beforeDismiss = r.changes;
    openChopMenu (r, 2).choose (0);
    EXPECT_EQ (r.changes, beforeDismiss + 1);
}

TEST (LaneMenus, savedLinesAndChopsAreListedAndLoaded)
{
    // Both folders are emptied at the start as well as at the end, because a failed ASSERT leaves
    // the test early and skips the clean-up in the last lines.
    emptyUserFolder ("Lines");
    emptyUserFolder ("Chops");
    Rig r;

    EXPECT_EQ (submenuTexts (openLaneMenu (r).menu, "My lines"), juce::StringArray { "(nothing saved yet)" });
    EXPECT_FALSE (rowWithText (rowsOf (r.popups.menus.back().menu), "(nothing saved yet)")->enabled);
    EXPECT_EQ (submenuTexts (laneMenus::chopMenu (*r.processor, 0, {}), "My chops"), juce::StringArray { "(nothing saved yet)" });

    r.selectLane (lanes::delay);
    r.processor->applyLaneShape (lanes::delay, 3, false);
    openLaneMenu (r).choose (laneMenus::saveLine);
    ASSERT_EQ (r.popups.nameRequests.size(), 1u);
    // A copy, so the save callback can be run four times below without depending on the capture's
    // list: once with the offered name, then with three names that must be refused.
    const auto request = r.popups.nameRequests[0];
    EXPECT_EQ (request.title, "Save line");
    EXPECT_EQ (request.message, "Saved lines can go on any lane");
    EXPECT_EQ (request.defaultName, "Echo line");
    request.save (request.defaultName, {});
    EXPECT_TRUE (userDataFolder ("Lines").getChildFile ("Echo line.xml").existsAsFile());
    EXPECT_TRUE (r.popups.messages.empty());

    // Names that are not a file of the folder are refused, and the user hears why.
    for (const auto* name : { "..", ".", "~x" })
    {
        request.save (name, {});
        // An ASSERT, because back() on an empty list is undefined behaviour. The count of 3 after
        // the loop then shows one message for each refused name.
        ASSERT_FALSE (r.popups.messages.empty()) << name;
        EXPECT_EQ (r.popups.messages.back().title, "Line not saved");
        EXPECT_EQ (r.popups.messages.back().text, r.processor->itemStatusText);
        EXPECT_TRUE (r.processor->itemStatusText.isNotEmpty());
    }

    EXPECT_EQ (r.popups.messages.size(), 3u);
    EXPECT_EQ (listUserXmlFiles ("Lines").size(), 1);

    r.selectLane (lanes::hp);
    const auto& lineMenu = openLaneMenu (r);
    EXPECT_EQ (submenuTexts (lineMenu.menu, "My lines"), juce::StringArray { "Echo line" });
    lineMenu.choose (laneMenus::firstSavedFile);
    const auto loaded = r.laneValues (lanes::hp);
    const auto echo = r.laneValues (lanes::delay);

    for (size_t i = 0; i < loaded.size(); ++i)
        ASSERT_NEAR (loaded[i], echo[i], 1e-3f) << i; // as precise as the file keeps them

    // A file that went after the menu was built loads nothing and says so.
    const auto& staleMenu = openLaneMenu (r);
    userDataFolder ("Lines").getChildFile ("Echo line.xml").deleteFile();
    staleMenu.choose (laneMenus::firstSavedFile);
    EXPECT_EQ (r.popups.messages.back().title, "Line not loaded");

    r.processor->randomChops (4);
    // Taken before the clear sets chopPattern to null, so that the loaded pattern can be compared
    // with what was saved.
    const auto saved = r.processor->chopPattern;
    openChopMenu (r, 0).choose (laneMenus::saveChops);
    r.popups.nameRequests.back().save ("Wobble", {});
    EXPECT_EQ (listUserXmlFiles ("Chops").size(), 1);
    r.processor->clearChopPattern();

    const auto& chops = openChopMenu (r, 0);
    EXPECT_EQ (submenuTexts (chops.menu, "My chops"), juce::StringArray { "Wobble" });
    chops.choose (laneMenus::firstSavedFile);
    ASSERT_NE (r.processor->chopPattern, nullptr);
    EXPECT_EQ (r.processor->chopPattern->steps.size(), saved->steps.size());

    emptyUserFolder ("Lines");
    emptyUserFolder ("Chops");
}
