#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavelikAudioProcessor;

/** The popup menu of the hits, shared by the PATTERN page and the lane editor's hits row: it
    chooses the rate pattern, makes one long hit, fills the build at the caller's grid, clears
    or resets the user's hits, and saves, lists, loads and reveals the user's pattern files.
    It opens at the mouse over target and returns at once; onDone runs once the choice has been
    carried out, after every result, a dismissed menu included, but never once target is gone. */
void hitMenu (TavelikAudioProcessor& processor, juce::Component& target, double grid, std::function<void()> onDone);

namespace patternsPopup
{
    /** The menu's item ids; a pattern's id is firstPattern + its index, a saved file's
        firstSavedFile + its index in the list the menu was built from. */
    enum ItemId
    {
        firstPattern = 300,
        oneLongHit = 400,
        fillAll = 401,
        clearAll = 402,
        resetToPattern = 403,
        savePattern = 404,
        openFolder = 405,
        nothingSaved = 999,
        firstSavedFile = 1000
    };

    /** The menu as it stands now, listing these saved pattern files. */
    juce::PopupMenu buildMenu (TavelikAudioProcessor& processor, const juce::Array<juce::File>& savedFiles);

    /** Carries out a chosen item; dialogs and failure messages open over target. Ids the menu
        does not hold, 0 among them, change nothing. */
    void carryOut (TavelikAudioProcessor& processor, juce::Component& target, int itemId, double grid,
                   const juce::Array<juce::File>& savedFiles);
}
