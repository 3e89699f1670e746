#include "processor/UserFolders.h"

#include "processor/StateXml.h"

namespace
{
    struct SettingsNames
    {
        static constexpr const char* productFolder = "Quenzel";
        static constexpr const char* legacyProductFolder = "Tavelik";
        static constexpr const char* supportFolder = "Application Support";
        static constexpr const char* fileName = "settings.xml";
        static constexpr const char* rootTag = "TavelikSettings";
        static constexpr const char* recent = "recent";
        static constexpr const char* libraryFolder = "libraryFolder";
        static constexpr const char* recentSeparator = "|";
        static constexpr int maxRecent = 12;
    };

    juce::File specialFolder (juce::File::SpecialLocationType type)
    {
        auto folder = juce::File::getSpecialLocation (type);

        // An empty base would put the folders at the file system root; the home folder is the
        // nearest place that is the user's own.
        if (folder == juce::File())
            folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        return folder;
    }

    /** The child of that name, or an empty File when the name would lead anywhere else
        (a separator, "..", ".", a leading "~" or an absolute path). */
    juce::File plainChild (const juce::File& parent, const juce::String& name)
    {
        if (name.isEmpty())
            return {};

        const auto child = parent.getChildFile (name);
        return (child != parent && child.getParentDirectory() == parent) ? child : juce::File();
    }

    juce::StringArray splitRecent (const juce::XmlElement& settings)
    {
        // No quote characters: every "|" splits, and empty pieces between two of them stay.
        return juce::StringArray::fromTokens (settings.getStringAttribute (SettingsNames::recent),
                                              SettingsNames::recentSeparator, "");
    }
}

juce::File userDataRoot()
{
    auto root = specialFolder (juce::File::userMusicDirectory).getChildFile (SettingsNames::productFolder);

    if (! root.isDirectory())
        root.createDirectory();

    return root;
}

juce::File userDataFolder (const juce::String& subFolderName)
{
    const auto root = userDataRoot();
    auto folder = plainChild (root, subFolderName);

    if (folder == juce::File())
        return root;

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File settingsFilePath (const juce::String& productFolderName)
{
    const auto support = specialFolder (juce::File::userApplicationDataDirectory)
                             .getChildFile (SettingsNames::supportFolder);
    const auto product = plainChild (support, productFolderName);

    return product == juce::File() ? juce::File() : product.getChildFile (SettingsNames::fileName);
}

std::unique_ptr<juce::XmlElement> readSettings()
{
    auto file = settingsFilePath (SettingsNames::productFolder);

    if (! file.existsAsFile())
        file = settingsFilePath (SettingsNames::legacyProductFolder);

    // Any root tag is taken (older versions wrote others), but the text must pass the same check
    // as any other outside XML: a damaged or hostile file must not take the program down.
    juce::MemoryBlock content;

    if (file.loadFileAsData (content) && isReadableXmlText (static_cast<const char*> (content.getData()), content.getSize()))
        if (auto settings = juce::parseXML (content.toString()))
            return settings;

    return std::make_unique<juce::XmlElement> (SettingsNames::rootTag);
}

void writeSettings (const juce::XmlElement& settings)
{
    const auto file = settingsFilePath (SettingsNames::productFolder);
    file.getParentDirectory().createDirectory();
    settings.writeTo (file);
}

void addRecentSample (const juce::String& fullPath)
{
    // Such a path would come back as two broken entries; it is better left out of the list.
    if (fullPath.contains (SettingsNames::recentSeparator))
        return;

    auto settings = readSettings();
    auto recent = splitRecent (*settings);

    recent.removeString (fullPath);
    recent.insert (0, fullPath);

    while (recent.size() > SettingsNames::maxRecent)
        recent.remove (recent.size() - 1);

    settings->setAttribute (SettingsNames::recent, recent.joinIntoString (SettingsNames::recentSeparator));
    writeSettings (*settings);
}

juce::StringArray recentSamples()
{
    return splitRecent (*readSettings());
}

void setLibraryFolder (const juce::String& fullPath)
{
    auto settings = readSettings();
    settings->setAttribute (SettingsNames::libraryFolder, fullPath);
    writeSettings (*settings);
}

juce::File libraryFolder()
{
    const auto path = readSettings()->getStringAttribute (SettingsNames::libraryFolder);

    // The file may have been edited by hand; a relative path has no defined meaning here.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}
