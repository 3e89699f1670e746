/*
 * Checks where user data and settings live on disk and how the settings file is read, replaced and
 * taken over from an older location. Every path lies under a temporary home folder, and the
 * fixture empties the parts in use around each test. Tests either go through the public functions
 * or write a settings file by hand, then compare the result with the file itself. Reads may fall
 * back to the older file, whereas writes go to the current one, so the order of reads and writes
 * matters in several tests.
 */
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <vector>

namespace
{
    juce::File homeChild (const char* relativePath)
    {
        return testing_support::temporaryHome().getChildFile (relativePath);
    }

    juce::File currentSettingsFile()
    {
        return homeChild (".config/Application Support/Quenzel/settings.xml");
    }
    juce::File legacySettingsFile()
    {
        return homeChild (".config/Application Support/Tavelik/settings.xml");
    }

    // A failed ASSERT here leaves only this helper; the test is marked as failed but runs on.
    void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Reads the current file straight from disk, without the fallback to the older one, so it
    // shows what was really written.
    std::unique_ptr<juce::XmlElement> parseCurrentFile()
    {
        return juce::parseXML (currentSettingsFile());
    }

    // Cleans before each test as well as after it, because a run that was broken off may have left
    // files behind. A settings file left by one test would change what the next one reads.
    class UserFolders : public ::testing::Test
    {
    protected:
        void SetUp() override { clean(); }
        void TearDown() override { clean(); }

        static void clean()
        {
            for (auto* path : { "Music", ".config/Application Support" })
                homeChild (path).deleteRecursively();
        }
    };
}

TEST_F (UserFolders, ResolveUnderTheUsersMusicAndConfigFolders)
{
    EXPECT_EQ (userDataRoot(), homeChild ("Music/Quenzel"));
    // Asking for the root has already created it; nothing else in this test makes the folder.
    EXPECT_TRUE (homeChild ("Music/Quenzel").isDirectory());
    EXPECT_EQ (settingsFilePath ("Quenzel"), currentSettingsFile());
    EXPECT_EQ (settingsFilePath ("Tavelik"), legacySettingsFile());
}

TEST_F (UserFolders, DataFolderCreatesProductFolderAndSubFolder)
{
    ASSERT_FALSE (homeChild ("Music").exists());

    const auto midi = userDataFolder ("MIDI");

    EXPECT_EQ (midi, homeChild ("Music/Quenzel/MIDI"));
    EXPECT_TRUE (midi.isDirectory());

    // Asking again finds the folder and keeps what is in it.
    ASSERT_TRUE (midi.getChildFile ("take.mid").replaceWithText ("x"));
    EXPECT_EQ (userDataFolder ("MIDI"), midi);
    EXPECT_TRUE (midi.getChildFile ("take.mid").existsAsFile());
}

TEST_F (UserFolders, NamesThatWouldLeaveTheProductFolderAreRefused)
{
    // The root is created first, so the counts at the end show only what the refused names added.
    const auto root = userDataRoot();

    // A name must be a single folder level: "Presets/Deep" is refused too, although it would stay
    // inside. A refused name gives the root for data but an empty File for settings.
    for (auto* name : { "", ".", "..", "../Escape", "Presets/Deep", "MIDI/../../Escape", "/tmp/Escape", "~", "~/Escape" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (userDataFolder (name), root);
        EXPECT_EQ (settingsFilePath (name), juce::File());
    }

    // Return values alone would not show a folder created on the way, so the disk is checked too:
    // the root is empty and is the only entry in Music.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (homeChild ("Music").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (homeChild ("Escape").exists());
}

TEST_F (UserFolders, RecentSampleMovesToTheFrontWithoutDuplicate)
{
    // After a, b and c the list is c, b, a; adding b again moves it to the front, giving b, c, a.
    for (auto* path : { "/s/a.wav", "/s/b.wav", "/s/c.wav", "/s/b.wav" })
        addRecentSample (path);

    EXPECT_EQ (recentSamples(), juce::StringArray ({ "/s/b.wav", "/s/c.wav", "/s/a.wav" }));

    // Comparison is exact: another case is another file.
    addRecentSample ("/s/A.wav");
    EXPECT_EQ (recentSamples(), juce::StringArray ({ "/s/A.wav", "/s/b.wav", "/s/c.wav", "/s/a.wav" }));

    const auto text = currentSettingsFile().loadFileAsString();
    // Fixes the header down to its line ending, which parsing the file would not show.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    const auto xml = parseCurrentFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TavelikSettings");
    EXPECT_EQ (xml->getStringAttribute ("recent"), "/s/A.wav|/s/b.wav|/s/c.wav|/s/a.wav");
}

TEST_F (UserFolders, RecentListKeepsTheTwelveNewest)
{
    // Numbers 0 to 12 make thirteen additions, one more than the list holds, so the oldest, 0,
    // drops off the end.
    for (int i = 0; i < 13; ++i)
        addRecentSample ("/s/" + juce::String (i) + ".wav");

    const auto recent = recentSamples();
    ASSERT_EQ (recent.size(), 12);
    EXPECT_EQ (recent[0], "/s/12.wav");
    EXPECT_EQ (recent[11], "/s/1.wav");
    EXPECT_FALSE (recent.contains ("/s/0.wav"));

    // Re-adding one already listed must not push out another.
    addRecentSample ("/s/5.wav");
    EXPECT_EQ (recentSamples().size(), 12);
    EXPECT_EQ (recentSamples()[11], "/s/1.wav");
}

TEST_F (UserFolders, RecentValueSplitsAtEverySeparator)
{
    struct Case
    {
        const char* value;
        std::vector<const char*> items;
    };

    // Two separators give three pieces, empty ones included, but an empty value gives no piece at
    // all rather than one empty one.
    const Case cases[] {
        { "", {} },
        { "/a", { "/a" } },
        { "/a||/b", { "/a", "", "/b" } },
        { "|/a|", { "", "/a", "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        writeFile (currentSettingsFile(), "<TavelikSettings recent=\"" + juce::String (c.value) + "\"/>");

        juce::StringArray expected;
        for (auto* item : c.items)
            expected.add (item);

        EXPECT_EQ (recentSamples(), expected);
    }

    // The empty pieces survive an addition.
    writeFile (currentSettingsFile(), "<TavelikSettings recent=\"/a||/b\"/>");
    addRecentSample ("/c");
    EXPECT_EQ (parseCurrentFile()->getStringAttribute ("recent"), "/c|/a||/b");

    // A path holding the separator cannot be stored; it leaves the list as it was.
    addRecentSample ("/odd|name.wav");
    EXPECT_EQ (parseCurrentFile()->getStringAttribute ("recent"), "/c|/a||/b");
}

TEST_F (UserFolders, OlderSettingsAreReadUntilTheFirstWriteCopiesThem)
{
    // The older root tag is Settings here, so the check after the write can tell a copied file
    // from a new one, which would be TavelikSettings.
    const juce::String legacyText ("<Settings libraryFolder=\"/old/library\" recent=\"/old/a.wav\"/>");
    writeFile (legacySettingsFile(), legacyText);

    EXPECT_EQ (libraryFolder(), juce::File ("/old/library"));
    EXPECT_EQ (recentSamples(), juce::StringArray ({ "/old/a.wav" }));
    EXPECT_FALSE (currentSettingsFile().exists());

    // The first write starts from the older content: the library folder comes along and the new
    // sample goes in front of the old one. The older file itself stays as it was, character for
    // character.
    addRecentSample ("/new/b.wav");

    const auto xml = parseCurrentFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Settings");
    EXPECT_EQ (xml->getStringAttribute ("libraryFolder"), "/old/library");
    EXPECT_EQ (xml->getStringAttribute ("recent"), "/new/b.wav|/old/a.wav");
    EXPECT_EQ (legacySettingsFile().loadFileAsString(), legacyText);

    // From now on the older file is no longer looked at.
    writeFile (legacySettingsFile(), "<Settings libraryFolder=\"/elsewhere\"/>");
    EXPECT_EQ (libraryFolder(), juce::File ("/old/library"));
}

TEST_F (UserFolders, UnreadableSettingsReadAsEmptyAndAreReplacedOnWrite)
{
    // An older file must not stand in for a current one that merely fails to parse.
    writeFile (legacySettingsFile(), "<TavelikSettings libraryFolder=\"/old/library\"/>");

    // 100000 nested levels, 700000 characters in all: a parser that calls itself for each level
    // could run out of stack on this.
    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);

    for (const auto& text : { juce::String(), juce::String ("not xml at all"),
                              juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"),
                              juce::String ("<!DOCTYPE x [<!ENTITY a \"x&a;\">]><TavelikSettings libraryFolder=\"&a;\"/>"),
                              "<TavelikSettings>" + deep + "</TavelikSettings>" })
    {
        // Cut to 80 characters, or a failure would print the whole nested text.
        SCOPED_TRACE (text.substring (0, 80));
        writeFile (currentSettingsFile(), text);

        // An unreadable file gives an empty element with the usual tag, not null, so callers can
        // read attributes without a check.
        const auto settings = readSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getTagName(), "TavelikSettings");
        EXPECT_EQ (settings->getNumAttributes(), 0);
        EXPECT_EQ (libraryFolder(), juce::File());
    }

    // The nested text, the last of the loop, is still in place; the write must replace it rather
    // than fail on it.
    setLibraryFolder ("/new/library");
    EXPECT_EQ (libraryFolder(), juce::File ("/new/library"));
    ASSERT_NE (parseCurrentFile(), nullptr);
}

TEST_F (UserFolders, FolderInPlaceOfTheSettingsFileFallsBackToTheOlderOne)
{
    // A folder at that path does not count as a current file, so the older one is read, unlike a
    // current file that exists but cannot be parsed.
    ASSERT_TRUE (currentSettingsFile().createDirectory());
    writeFile (legacySettingsFile(), "<TavelikSettings libraryFolder=\"/old/library\"/>");

    EXPECT_EQ (libraryFolder(), juce::File ("/old/library"));
}

TEST_F (UserFolders, LibraryFolderIsEmptyUnlessAnAbsolutePathIsSet)
{
    EXPECT_EQ (libraryFolder(), juce::File());

    setLibraryFolder ("/home/someone/Samples");
    EXPECT_EQ (libraryFolder(), juce::File ("/home/someone/Samples"));

    // An empty path takes the setting back, and the folder reads as it did before one was set.
    setLibraryFolder ({});
    EXPECT_EQ (libraryFolder(), juce::File());

    // A hand-edited relative path has no meaning; it must not become a File.
    setLibraryFolder ("Samples/Drums");
    EXPECT_EQ (libraryFolder(), juce::File());

    // A valid file that lacks the attribute gives the same empty File as no file at all.
    writeFile (currentSettingsFile(), "<TavelikSettings recent=\"/a.wav\"/>");
    EXPECT_EQ (libraryFolder(), juce::File());
}
