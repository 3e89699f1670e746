/*
 * Turns a snapshot of slot, folder and recent paths into a popup menu, and shortens a path to the
 * name listed there. Nothing here acts on a choice: the item id alone carries it back, so the
 * caller has to decode ids with the same offsets and the same snapshot.
 */
#include "editor/pages/SampleLibraryMenu.h"

#include "content/BuiltinSounds.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace samplelibrary
{
    juce::PopupMenu build (const MenuState& state)
    {
        const auto names = builtinSoundNames();

        // A submenu per category, in the catalogue's category order, each with its sounds in
        // number order.
        std::array<juce::PopupMenu, builtinCategories.size()> submenus;

        // The id is firstBuiltin plus the catalogue index, so sound 7 becomes 107. The index has
        // to stay under 900 or the id would run into firstRecent.
        for (int kind = 0; kind < names.size() && kind < numBuiltinSounds; ++kind)
        {
            const auto* category = builtinSounds[(size_t) kind].category;
            const auto entry = std::find_if (builtinCategories.begin(), builtinCategories.end(),
                                             [category] (const char* c) { return std::strcmp (c, category) == 0; });

            if (entry != builtinCategories.end())
                submenus[(size_t) (entry - builtinCategories.begin())].addItem (firstBuiltin + kind, names[kind]);
        }

        juce::PopupMenu menu;
        menu.addSectionHeader ("Tavelik sounds (" + juce::String (names.size()) + ")");

        for (size_t c = 0; c < builtinCategories.size(); ++c)
            if (submenus[c].getNumItems() > 0)
                menu.addSubMenu (builtinCategories[c], submenus[c]);

        menu.addSectionHeader ("My library");

        const bool hasFolder = state.hasFolder();
        menu.addItem (browseLibrary, hasFolder ? "Browse " + state.folder.getFileName() + "..." : juce::String ("Browse my samples..."));
        menu.addItem (chooseLibraryFolder, hasFolder ? "Change my library folder..." : "Set my library folder...");

        if (! state.recent.isEmpty())
        {
            juce::PopupMenu recent;

            for (int j = 0; j < state.recent.size(); ++j)
                recent.addItem (firstRecent + j, recentItemName (state.recent[j]));

            menu.addSubMenu ("Recent", recent);
        }

        menu.addSeparator();
        menu.addItem (loadFile, "Load a file...");
        menu.addItem (emptySlot, "Empty this slot", state.slotHoldsSample);
        // A single layer can still be removed while it holds a sample.
        menu.addItem (removeLayer, "Remove this layer", state.layerCount > 1 || state.slotHoldsSample);
        return menu;
    }

    juce::String recentItemName (const juce::String& path)
    {
        // Cuts at both separators, so paths from either kind of system work: "C:\hits\kick.v2.wav"
        // gives "kick.v2.wav", then "kick.v2".
        const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
        const auto dot = name.lastIndexOfChar ('.');
        // A dot at index 0, as in ".wav", keeps the whole name, and so does no dot (-1).
        return dot > 0 ? name.substring (0, dot) : name;
    }
}
