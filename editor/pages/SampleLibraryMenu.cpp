#include "editor/pages/SampleLibraryMenu.h"

#include "content/BuiltinSounds.h"

#include <map>
#include <string>
#include <vector>

namespace samplelibrary
{
    juce::PopupMenu build (const MenuState& state)
    {
        const auto names = builtinSoundNames();

        // The categories in the order the catalogue first names them, each with its sounds in
        // number order.
        std::vector<juce::String> categories;
        std::map<std::string, juce::PopupMenu> submenus;

        for (int kind = 0; kind < names.size() && kind < numBuiltinSounds; ++kind)
        {
            const juce::String category (builtinSounds[(size_t) kind].category);
            auto [entry, isNew] = submenus.try_emplace (category.toStdString());

            if (isNew)
                categories.push_back (category);

            entry->second.addItem (firstBuiltin + kind, names[kind]);
        }

        juce::PopupMenu menu;
        menu.addSectionHeader ("Tavelik sounds (" + juce::String (names.size()) + ")");

        for (const auto& category : categories)
            menu.addSubMenu (category, submenus[category.toStdString()]);

        menu.addSectionHeader ("My library");

        const bool hasFolder = state.folder != juce::File() && state.folder.isDirectory();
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
        menu.addItem (removeLayer, "Remove this layer", state.layerCount > 1 || state.slotHoldsSample);
        return menu;
    }

    juce::String recentItemName (const juce::String& path)
    {
        const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
        const auto dot = name.lastIndexOfChar ('.');
        return dot > 0 ? name.substring (0, dot) : name;
    }
}
