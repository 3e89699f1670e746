#pragma once

#include <juce_core/juce_core.h>

/*  The user's small item files: patterns, chops, lines and sidechain shapes, one XML file each
    in a sub-folder of the product folder. Message thread only.
*/

namespace itemKinds
{
    struct Kind
    {
        const char* folder;
        const char* rootTag;
    };

    inline constexpr Kind pattern { "Patterns", "QuenzelPattern" };
    inline constexpr Kind chops { "Chops", "QuenzelChops" };
    inline constexpr Kind line { "Lines", "QuenzelLine" };
    inline constexpr Kind shape { "Sidechain", "QuenzelShape" };
}

/** The file an item of that name gets in the sub-folder, or an empty File when the name,
    once cleaned, is empty, only dots, or would leave the folder. */
juce::File userItemFile (const juce::String& subFolder, const juce::String& itemName, const juce::String& extension);

/** Writes an item file whole, or nothing: the text goes to a temporary file that replaces the
    target only once it is complete. False for a refused name or a failed write. */
bool saveUserXml (const juce::String& subFolder, const juce::String& itemName, const juce::XmlElement& element);

/** The ".xml" files directly in the sub-folder, sorted by full path ignoring case. */
juce::Array<juce::File> listUserXmlFiles (const juce::String& subFolder);
