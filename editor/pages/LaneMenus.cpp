/*
 * Builds the lane and chop context menus and carries out what is picked from the chop menu. An
 * item's id is either a fixed number or a base plus an index, so a result is decoded by finding
 * its range and subtracting the base. For chops, the free function chopMenu lists the saved files,
 * builds the menu from the processor's present state, shows it, and hands the result to
 * applyChopChoice with the same file list. The lane menu draws on lineClipboard to decide whether
 * a line can be pasted.
 */
#include "editor/pages/LaneMenus.h"

#include "editor/Dialogs.h"
#include "editor/Platform.h"
#include "engine/ChopPatterns.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"
#include "processor/UserFolders.h"

namespace
{
    // Matched by equality while laneMenu walks curveShapeIds, so the "Rhythmic" header appears
    // just before this id and vanishes if the list no longer holds it.
    constexpr int firstRhythmicShape = 17;
    // Ends the build submenu. A style above this and below chopStyles::firstGroove would appear in
    // neither submenu.
    constexpr int lastBuildChopStyle = 12;

    juce::PopupMenu savedFilesMenu (const juce::Array<juce::File>& files)
    {
        juce::PopupMenu menu;

        // File ids run upwards with no upper limit, so firstSavedFile has to stay the highest
        // base. The third file gets 1002, which applyChopChoice turns back into index 2.
        for (int i = 0; i < files.size(); ++i)
            menu.addItem (laneMenus::firstSavedFile + i, files[i].getFileNameWithoutExtension());

        if (files.isEmpty())
            menu.addItem (laneMenus::nothingSaved, "(nothing saved yet)", false);

        return menu;
    }

    /** The choice a raw choice value stands for; -1 when the layout has no such parameter. */
    int choiceIndex (const std::atomic<float>* raw) noexcept
    {
        // -1 equals no index in choicesMenu, so a missing parameter leaves all entries unticked.
        return raw != nullptr ? (int) raw->load() : -1;
    }

    juce::PopupMenu choicesMenu (const juce::StringArray& names, int firstId, int current)
    {
        juce::PopupMenu menu;

        for (int i = 0; i < names.size(); ++i)
            menu.addItem (firstId + i, names[i], true, i == current);

        return menu;
    }

    void addChopStyles (juce::PopupMenu& menu, int firstStyle, int lastStyle, int currentStyle)
    {
        const auto names = chopPresetNames();

        // The style number is both the offset of the id and the index into the names, so names
        // must keep a slot 0 even though the menus start at style 1. Style 5 gets id 305.
        for (int style = firstStyle; style <= lastStyle; ++style)
            menu.addItem (laneMenus::firstChopStyle + style, names[style], true, style == currentStyle);
    }
}

std::vector<float>& lineClipboard()
{
    // Starts empty and lives until the process ends. Callers get the vector itself, so writing
    // through the reference is how a line is copied.
    static std::vector<float> clipboard;
    return clipboard;
}

namespace laneMenus
{
    juce::String defaultLineName (int lane)
    {
        // The clamp turns a lane of -1 into lane 0, so the name has a lane in it even when none is
        // selected.
        return laneDisplayNames()[juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, lane)] + " line";
    }

    juce::PopupMenu laneMenu (TavelikAudioProcessor& processor, int lane, const juce::Array<juce::File>& lineFiles)
    {
        juce::PopupMenu menu;
        menu.addSectionHeader (laneDisplayNames()[lane].toUpperCase());

        juce::PopupMenu shapes;
        const auto shapeNames = curveShapeNames();

        // The submenu follows the order of the id list, while the id itself picks the name and the
        // item number: shape 17 becomes item 18, since firstShape is 1.
        for (const int id : curveShapeIds())
        {
            if (id == firstRhythmicShape)
                shapes.addSectionHeader ("Rhythmic");

            shapes.addItem (firstShape + id, shapeNames[id]);
        }

        menu.addSubMenu ("Shape", shapes);

        const auto transforms = curveTransformNames();

        // Transform ids start at 300, as do the chop styles of the other menu, so a result means
        // something only together with the menu it came from.
        for (int t = 0; t < transforms.size(); ++t)
            menu.addItem (firstTransform + t, transforms[t]);

        menu.addSeparator();
        menu.addSubMenu ("My lines", savedFilesMenu (lineFiles));
        menu.addItem (saveLine, "Save this line...");
        menu.addSeparator();

        if (hasLaneOnSwitch (lane))
            menu.addItem (laneOn, "Lane on", true, processor.isLaneOn (lane));

        menu.addItem (dryWetLine, "Dry/Wet line on (scales every lane)", true, processor.isMasterLineOn());
        menu.addItem (smooth, "Smooth");
        menu.addItem (resetLine, "Reset line (flat)");
        menu.addItem (copyLine, "Copy line");
        // Demands a full line of laneSize values; an empty clipboard fails the same test.
        menu.addItem (pasteLine, "Paste line", lineClipboard().size() == (size_t) TavelikAudioProcessor::laneSize);
        menu.addSeparator();
        menu.addItem (resetPatternEdits, "Reset pattern edits", processor.hasCustomHits());
        return menu;
    }

    juce::PopupMenu chopMenu (TavelikAudioProcessor& processor, int row, const juce::Array<juce::File>& chopFiles)
    {
        // Without a pattern the style becomes -1, which ticks no style, and the Clear and Save
        // items below are greyed out.
        const auto pattern = processor.chopPattern;
        const int style = pattern != nullptr ? pattern->style : -1;

        juce::PopupMenu menu;
        menu.addSectionHeader ("CHOPS");

        juce::PopupMenu buildChops, grooveChops;
        addChopStyles (buildChops, 1, lastBuildChopStyle, style);
        addChopStyles (grooveChops, chopStyles::firstGroove, chopStyles::lastGroove, style);
        menu.addSubMenu ("Build chops (grow to the drop)", buildChops);
        menu.addSubMenu ("Groove chops (every bar)", grooveChops);

        if (row >= 0 && row < chopRowIds::numRows)
        {
            juce::PopupMenu paints;
            const auto actionNames = chopStepActionNames();

            // Action 0 is not offered. The rest are filtered by row, and the tick marks the action
            // this row paints now.
            for (int action = 1; action < chopActions::numActions; ++action)
                if (chopRowOf (action) == row)
                    paints.addItem (firstPaintAction + action, actionNames[action], true,
                                    action == processor.chopPaintActions[(size_t) row]);

            menu.addSubMenu ("This row paints", paints);
        }

        menu.addSubMenu ("Tape stop before the drop", choicesMenu (tapeStopNames(), firstTapeStop, choiceIndex (processor.rawParams.tapeStop)));
        menu.addSubMenu ("End fill (last bar)", choicesMenu (endFillNames(), firstEndFill, choiceIndex (processor.rawParams.endFill)));
        menu.addItem (randomSameStyle, "Random (same style)");
        menu.addItem (clearAllChops, "Clear all chops", pattern != nullptr);
        menu.addSeparator();
        menu.addSubMenu ("My chops", savedFilesMenu (chopFiles));
        menu.addItem (saveChops, "Save these chops...", pattern != nullptr);
        menu.addItem (openFolder, "Open my folder");
        return menu;
    }

    void applyChopChoice (TavelikAudioProcessor& processor, juce::Component& owner, int row,
                          const juce::Array<juce::File>& chopFiles, int result)
    {
        // The ranges are tested from the highest base down, then the single ids. 605 falls in 600
        // to 699 and sets tape stop choice 5. A dismissed menu gives 0, which matches no branch.
        if (result >= firstSavedFile)
        {
            const int index = result - firstSavedFile;

            // An index past the end of the list is dropped silently; the message appears just when
            // a load was tried and refused.
            if (index < chopFiles.size() && ! processor.loadChops (chopFiles[index]))
                ui::showMessage (owner, "Chops not loaded", processor.itemStatusText);
        }
        else if (result >= firstEndFill && result < nothingSaved)
        {
            processor.setParameterById ("endFill", (float) (result - firstEndFill));
        }
        else if (result >= firstTapeStop && result < firstEndFill)
        {
            processor.setParameterById ("tapeStop", (float) (result - firstTapeStop));
        }
        else if (result >= firstPaintAction && result < firstTapeStop)
        {
            // Checked before the cast, because a row of -1 would become a huge size_t index.
            if (row >= 0 && row < chopRowIds::numRows)
                processor.chopPaintActions[(size_t) row] = result - firstPaintAction;
        }
        else if (result >= firstChopStyle && result < randomSameStyle)
        {
            processor.randomChops (result - firstChopStyle);
        }
        else if (result == randomSameStyle)
        {
            // -1 lies outside the style numbers and takes the place of a picked style, which goes
            // through the same call.
            processor.randomChops (-1);
        }
        else if (result == clearAllChops)
        {
            processor.clearChopPattern();
        }
        else if (result == openFolder)
        {
            platform::actions().reveal (userDataFolder (itemKinds::chops.folder));
        }
        else if (result == saveChops)
        {
            // The callback can run after this function has returned, so it holds a pointer to the
            // component rather than anything in this call's frame.
            auto* target = &owner;
            ui::askName (owner, "Save chops", "The chop rows + the tape stop", processor.currentPresetName(), {}, {},
                         [&processor, target] (const juce::String& name, const juce::String&) {
                             // Runs only while the owner lives, so target is still there.
                             if (! processor.saveChops (name))
                                 ui::showMessage (*target, "Chops not saved", processor.itemStatusText);
                         });
        }
    }
}

void chopMenu (TavelikAudioProcessor& processor, juce::Component& parent, int row, std::function<void()> onDone)
{
    const auto files = listUserXmlFiles (itemKinds::chops.folder);
    auto* owner = &parent;

    // The list is copied into the callback, so an index still finds the file that was shown even
    // if the folder changes while the menu is open. The choice is applied before onDone, which
    // therefore sees the processor after the change.
    ui::showMenu (laneMenus::chopMenu (processor, row, files), parent, [&processor, owner, row, files, onDone] (int result) {
        laneMenus::applyChopChoice (processor, *owner, row, files, result);

        if (onDone != nullptr)
            onDone();
    });
}
