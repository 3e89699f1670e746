#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  The user's own files and the two application settings, shared by the standalone program and
    both plug-ins of one user: files live in the product folder "Quenzel" under the Music folder,
    the settings in one XML file under the application-data folder.

    Message thread only. Every settings call reads, changes and writes the whole file without a
    lock, so of two writers at the same time the later one wins.
*/

/** The product folder's child of that name, created (with the product folder) when missing.
    A name that is not a single plain path component gives the product folder itself, so that
    nothing outside it is ever handed out. Creation failures are not reported. */
juce::File userDataFolder (const juce::String& subFolderName);

/** The product folder, created when missing. */
juce::File userDataRoot();

/** "settings.xml" in "Application Support" / productFolderName under the application-data
    folder. A name that is not a single plain path component gives an empty File. */
juce::File settingsFilePath (const juce::String& productFolderName);

/** The settings element: the current file, or the older product's file when there is no current
    one, or a new empty TavelikSettings element when neither parses. Never null. */
std::unique_ptr<juce::XmlElement> readSettings();

/** Replaces the current settings file with the element; a failed write is ignored. */
void writeSettings (const juce::XmlElement& settings);

/** Puts a loaded sample file's full path at the front of the recent list, without duplicates
    and keeping at most 12 entries. */
void addRecentSample (const juce::String& fullPath);

/** The recent sample paths, most recent first. */
juce::StringArray recentSamples();

void setLibraryFolder (const juce::String& fullPath);

/** The user's sample library folder, or an empty File when none (or no absolute path) is set. */
juce::File libraryFolder();
