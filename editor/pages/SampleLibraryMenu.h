#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The sample strip's library menu: the built-in sounds by category, the user's library folder,
// the recent files and the slot actions. Built from what the processor and the settings hold
// when it opens; the strip acts on its result.
namespace samplelibrary
{
    enum ItemId
    {
        loadFile = 1,
        emptySlot = 2,
        browseLibrary = 3,
        chooseLibraryFolder = 4,
        removeLayer = 5,
        firstBuiltin = 100,
        firstRecent = 1000
    };

    /** What the menu shows, read when it opens. */
    struct MenuState
    {
        juce::File folder;        // the library folder; counts only while it exists
        juce::StringArray recent; // full paths, newest first
        bool slotHoldsSample = false;
        int layerCount = 1;

        bool hasFolder() const { return folder.isDirectory(); }
    };

    juce::PopupMenu build (const MenuState& state);

    /** A recent entry as listed: its file name up to the last "." (the whole name when that
        would leave nothing). */
    juce::String recentItemName (const juce::String& path);

    /** The file types the one-shot chooser offers. */
    inline constexpr const char* chooserPatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3";
}
