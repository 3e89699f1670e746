/*
 * Shows the popup of hit patterns and carries out the item picked from it. hitMenu takes the list
 * of saved files, buildMenu turns it into numbered items, and carryOut maps the resulting id back
 * to a change on the processor. A saved file's id is just its index plus an offset, so both steps
 * must get the same array in the same order. The processor is held by reference and has to outlive
 * the menu, while the target component is watched and may go first.
 */
#include "editor/pages/PatternsPopup.h"

#include "editor/Dialogs.h"
#include "editor/Platform.h"
#include "processor/ChoiceLists.h"
#include "processor/ItemFiles.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFolders.h"

namespace patternsPopup
{
    namespace
    {
        // In beats: keeps the end of a fill just short of the beat where the build ends.
        constexpr double fillEndMargin = 0.001;

        /** A failure of a save or load, in words the processor left. */
        void showFailure (TavelikAudioProcessor& processor, juce::Component& target, const juce::String& title)
        {
            // Reads the status the failed call left behind, so call this straight after it; an
            // empty status gets a general sentence instead of a blank box.
            ui::showMessage (target, title, processor.itemStatusText.isNotEmpty() ? processor.itemStatusText : juce::String ("Something went wrong."));
        }
    }

    juce::PopupMenu buildMenu (TavelikAudioProcessor& processor, const juce::Array<juce::File>& savedFiles)
    {
        juce::PopupMenu menu;
        menu.addSectionHeader ("HITS");

        juce::PopupMenu patterns;
        const auto names = patternNames();
        // The raw value is not normalised to 0..1, so it compares directly with the list index:
        // 3.0 ticks the item at index 3.
        const auto current = (int) processor.apvts.getRawParameterValue ("pattern")->load();

        for (int i = 0; i < names.size(); ++i)
            patterns.addItem (firstPattern + i, names[i], true, i == current);

        menu.addSubMenu ("Pattern", patterns);
        menu.addItem (oneLongHit, "One long hit (pads: the whole build)");
        menu.addItem (fillAll, "Fill all at the grid");
        menu.addItem (clearAll, "Clear all hits");
        menu.addItem (resetToPattern, "Reset to the pattern", processor.hasCustomHits());
        menu.addSeparator();

        juce::PopupMenu mine;

        for (int i = 0; i < savedFiles.size(); ++i)
            mine.addItem (firstSavedFile + i, savedFiles[i].getFileNameWithoutExtension());

        // A disabled placeholder, so that the submenu is not empty.
        if (savedFiles.isEmpty())
            mine.addItem (nothingSaved, "(nothing saved yet)", false);

        menu.addSubMenu ("My patterns", mine);
        menu.addItem (savePattern, "Save this pattern...");
        menu.addItem (openFolder, "Open my folder");
        return menu;
    }

    void carryOut (TavelikAudioProcessor& processor, juce::Component& target, int itemId, double grid,
                   const juce::Array<juce::File>& savedFiles)
    {
        // The two id ranges are tested before the fixed ids, so neither range may grow into the
        // other or into an id of the switch.
        if (itemId >= firstPattern && itemId < firstPattern + patternNames().size())
        {
            processor.setParameterById ("pattern", (float) (itemId - firstPattern));

            // Whatever they were made for, the user's hits go, so the chosen pattern plays as it comes.
            if (processor.customPattern != nullptr)
                processor.publishCustomPattern (nullptr);

            return;
        }

        if (itemId >= firstSavedFile && itemId < firstSavedFile + savedFiles.size())
        {
            // The id firstSavedFile + 2 loads savedFiles[2], the file shown third in the submenu.
            if (! processor.loadPattern (savedFiles[itemId - firstSavedFile]))
                showFailure (processor, target, "Pattern not loaded");

            return;
        }

        switch (itemId)
        {
            case oneLongHit:
                processor.setOneLongHit();
                break;

            case fillAll:
                // Bars count four beats each: 2 bars fill from 0.0 to 7.999.
                processor.editHitsInRange (0.0, processor.snapshotParameters().bars * 4.0 - fillEndMargin, grid, true);
                break;

            case clearAll:
                processor.setCustomHits ({});
                break;

            case resetToPattern:
                processor.clearCustomHits();
                break;

            case savePattern:
            {
                // If the target is gone when the name arrives, the pattern is still saved; only
                // the failure message is dropped.
                juce::Component::SafePointer<juce::Component> safeTarget (&target);
                ui::askName (target, "Save pattern", "Hits (with their lengths) + the sequence", processor.currentPresetName(), {}, {},
                             [&processor, safeTarget] (const juce::String& name, const juce::String&) {
                                 if (! processor.savePattern (name) && safeTarget != nullptr)
                                     showFailure (processor, *safeTarget, "Pattern not saved");
                             });
                break;
            }

            case openFolder:
                platform::actions().reveal (userDataFolder (itemKinds::pattern.folder));
                break;

            default:
                break;
        }
    }
}

void hitMenu (TavelikAudioProcessor& processor, juce::Component& target, double grid, std::function<void()> onDone)
{
    // The list is taken once: a file saved while this menu is open shows in the next one.
    const auto savedFiles = listUserXmlFiles (itemKinds::pattern.folder);
    juce::Component::SafePointer<juce::Component> safeTarget (&target);

    // The file list and onDone are captured by value, so the callback does not depend on this
    // function's locals.
    ui::showMenu (patternsPopup::buildMenu (processor, savedFiles), target,
                  [&processor, safeTarget, grid, savedFiles, onDone = std::move (onDone)] (int result) {
                      if (safeTarget == nullptr)
                          return;

                      patternsPopup::carryOut (processor, *safeTarget, result, grid, savedFiles);

                      // Checked again because carrying out the choice may itself have removed the
                      // target. onDone comes last so that it sees the changed hits, and it runs
                      // even when the id matched nothing.
                      if (onDone != nullptr && safeTarget != nullptr)
                          onDone();
                  });
}
