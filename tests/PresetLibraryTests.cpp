/*
 * Exercises the preset library and the undo history through real files and whole-state texts.
 * Tests write presets into a category folder, build the library from disk, then load or step by
 * index and compare the state before and after. Folders and library are not tied together: an
 * index is good only for the library it was looked up in, and a file may change or break after it
 * was listed. Undo works on the same state texts, with a commit comparing the present state to the
 * last one remembered.
 */
#include "processor/ParameterLayout.h"
#include "processor/StateXml.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

using testing_support::makeProcessor;

namespace
{
    // For ids known to exist, as the pointer is used without a test.
    float param (TavelikAudioProcessor& p, const juce::String& id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    // Gives the first entry that matches both name and category, or -1. Look it up again after the
    // library is rebuilt, since a new file can shift the entries behind it.
    int indexOf (const TavelikAudioProcessor& p, const juce::String& name, const juce::String& category)
    {
        for (size_t i = 0; i < p.presetLibrary.size(); ++i)
            if (p.presetLibrary[i].name == name && p.presetLibrary[i].category == category)
                return (int) i;

        return -1;
    }

    /** A preset folder of its own for each test, removed afterwards. */
    struct PresetFolder
    {
        explicit PresetFolder (const juce::String& category)
            : folder (userDataFolder ("Presets").getChildFile (category))
        {
            folder.createDirectory();
        }

        // Removes the folder with everything in it, also when an ASSERT ends the test early. Each
        // test therefore uses a category name of its own.
        ~PresetFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };

    // One parameter stands for each lock group, with a value no preset load gives it.
    struct GroupProbe
    {
        const char* id;
        float value;
    };

    // The position is the lock group's number, so probes[g] must stand for group g. Reordering the
    // rows would make the lock test check the wrong groups.
    const GroupProbe probes[TavelikAudioProcessor::numLockGroups] = {
        { "length", 1.0f },
        { "swing", 0.4f },
        { "smpStart", 0.3f },
        { "glitch", 0.6f },
        { "scDepth0", 0.2f },
        { "revSize", 0.9f }
    };
}

TEST (PresetLibrary, listsUserFilesByFolderAndRefusesForeignFiles)
{
    PresetFolder drums ("Drums");
    auto p = makeProcessor();
    p->stateXml (false)->writeTo (drums.folder.getChildFile ("My.qzpreset"));
    // Two ways to be foreign: this file is well-formed XML with the wrong root element, the next
    // is cut off in the middle of a tag and does not parse.
    juce::XmlElement ("NotAPreset").writeTo (drums.folder.getChildFile ("Wrong.qzpreset"));
    drums.folder.getChildFile ("Broken.qzpreset").replaceWithText ("<Tavelik");

    p->buildPresetLibrary();
    EXPECT_EQ (p->presetLibrary.front().name, "INIT");
    EXPECT_GE (indexOf (*p, "My", "Drums"), 0);
    EXPECT_TRUE (p->presetCategories().contains ("Drums"));
    EXPECT_TRUE (p->presetCategories().contains ("User"));

    // Taken before the refused loads, so that the text, the index and the change counter can show
    // that a refusal touches none of them.
    const auto before = p->stateText();
    const int current = p->currentPresetIndex;
    const auto counter = p->stateChangeCount.load();

    for (const auto* name : { "Wrong", "Broken" })
    {
        // The foreign files are in the library all the same: building it lists them by name, and
        // their content is judged when they are loaded.
        const auto index = indexOf (*p, name, "Drums");
        ASSERT_GE (index, 0) << name;
        EXPECT_FALSE (p->loadPreset (index)) << name;
        EXPECT_TRUE (p->presetStatusText.isNotEmpty());
    }

    EXPECT_EQ (testing_support::firstStateDifference (p->stateText(), before), "");
    EXPECT_EQ (p->currentPresetIndex, current);
    EXPECT_EQ (p->stateChangeCount.load(), counter);

    EXPECT_TRUE (p->loadPreset (indexOf (*p, "My", "Drums")));
    EXPECT_EQ (p->currentPresetName(), "My");
    EXPECT_EQ (p->stateChangeCount.load(), counter + 1);
}

TEST (PresetLibrary, steppingWrapsBothWays)
{
    auto p = makeProcessor();
    // Stepping back from entry 0 must land here, and stepping on from here must return to 0. One
    // index further is refused and leaves the current entry alone.
    const auto last = (int) p->presetLibrary.size() - 1;

    p->loadPreset (0);
    p->stepPreset (-1);
    EXPECT_EQ (p->currentPresetIndex, last);
    p->stepPreset (1);
    EXPECT_EQ (p->currentPresetIndex, 0);
    EXPECT_FALSE (p->loadPreset (last + 1));
    EXPECT_EQ (p->currentPresetIndex, 0);
}

TEST (PresetLibrary, steppingPassesOverAUserFileThatNoLongerLoads)
{
    PresetFolder fills ("Fills");
    auto p = makeProcessor();
    p->stateXml (false)->writeTo (fills.folder.getChildFile ("A.qzpreset"));
    p->stateXml (false)->writeTo (fills.folder.getChildFile ("B.qzpreset"));
    p->stateXml (false)->writeTo (fills.folder.getChildFile ("C.qzpreset"));
    p->buildPresetLibrary();

    const auto a = indexOf (*p, "A", "Fills"), b = indexOf (*p, "B", "Fills"), c = indexOf (*p, "C", "Fills");
    ASSERT_GE (a, 0);
    // The three files have to be neighbours in the library, or a step from A would not meet B at
    // all.
    ASSERT_EQ (b, a + 1);
    ASSERT_EQ (c, a + 2);
    // Broken after the library was built, so the entry for B is still listed and the step finds
    // out when it tries to load it.
    fills.folder.getChildFile ("B.qzpreset").replaceWithText ("<Tavelik");

    // With 1 the walk goes from A over B to C and back; with -1 from C over B to A and back.
    // Either way the step goes on in its own direction and does not stop at the failure.
    for (const int delta : { 1, -1 })
    {
        ASSERT_TRUE (p->loadPreset (delta > 0 ? a : c));
        p->stepPreset (delta);
        EXPECT_EQ (p->currentPresetIndex, delta > 0 ? c : a) << delta;
        EXPECT_TRUE (p->presetStatusText.contains ("B.qzpreset")) << delta;

        p->stepPreset (-delta);
        EXPECT_EQ (p->currentPresetIndex, delta > 0 ? a : c) << "and back over it, " << delta;
    }

    // The loop ends on C, so this step moves away from the broken file. It must also clear the
    // message the previous step left.
    p->stepPreset (1);
    EXPECT_TRUE (p->presetStatusText.isEmpty()) << "a clean step says nothing";
}

TEST (PresetLibrary, initKeepsThePerformanceAndResetsTheSound)
{
    auto p = makeProcessor();
    p->setParameterById ("tempo", 99.0f);
    p->setParameterById ("length", 1.0f);
    p->setParameterById ("s2Level", 0.3f);
    p->setParameterById ("compOn", 1.0f);
    p->setParameterById ("reverb", 0.7f);
    p->themeIndex = 4;

    ASSERT_TRUE (p->loadPreset (0));
    EXPECT_FLOAT_EQ (param (*p, "tempo"), 99.0f);
    EXPECT_FLOAT_EQ (param (*p, "length"), 1.0f);
    EXPECT_FLOAT_EQ (param (*p, "s2Level"), 0.3f);
    // The two editions start from different rate patterns, so the expected number depends on the
    // edition.
    EXPECT_FLOAT_EQ (param (*p, "pattern"), edition::isEffect ? 12.0f : 24.0f);
    EXPECT_FLOAT_EQ (param (*p, "compOn"), 0.0f);
    EXPECT_EQ (p->themeIndex, 4);
    EXPECT_EQ (p->currentPresetName(), "INIT");
    // A load makes its result the clean state; what was changed before it no longer counts as an
    // edit.
    EXPECT_FALSE (p->isStateModified());

    for (const auto* target : { "pitch", "hp", "lp", "reverb", "delay", "gate", "width", "glitch" })
        EXPECT_FLOAT_EQ (param (*p, juce::String ("tk_on_") + target), 0.0f) << target;
}

TEST (PresetLibrary, savedPresetAppearsAndReloadsTheSame)
{
    PresetFolder bass ("Bass");
    auto p = makeProcessor();
    p->beginLaneEdit (lanes::hitRate); // a restore bakes the implied line; compare drawn ones
    p->setParameterById ("reverb", 0.33f);
    p->sequenceSteps[2].store (5);

    // The blanks around name and category are trimmed for the file and folder names, giving
    // Bass/Deep One.qzpreset. The category attribute checked at the end keeps them as typed.
    ASSERT_TRUE (p->savePresetFile ("  Deep One ", " Bass "));
    EXPECT_TRUE (bass.folder.getChildFile ("Deep One.qzpreset").existsAsFile());
    const auto saved = indexOf (*p, "Deep One", "Bass");
    ASSERT_GE (saved, 0);
    EXPECT_EQ (p->currentPresetIndex, saved);
    EXPECT_FALSE (p->isStateModified());

    // Taken after the save, as the reference for the reload. The two edits that follow make sure
    // that loading has something to undo.
    const auto text = p->stateText();
    p->setParameterById ("reverb", 0.9f);
    p->sequenceSteps[2].store (0);
    EXPECT_TRUE (p->isStateModified());

    ASSERT_TRUE (p->loadPreset (saved));
    EXPECT_EQ (testing_support::firstStateDifference (p->stateText(), text), "");

    auto file = juce::parseXML (bass.folder.getChildFile ("Deep One.qzpreset"));
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getStringAttribute ("presetCategory"), " Bass ");
    EXPECT_FALSE (file->hasAttribute ("theme"));
    EXPECT_FALSE (file->hasAttribute ("locks"));
}

TEST (PresetLibrary, namesThatWouldLeaveTheFolderAreRefused)
{
    auto p = makeProcessor();
    const auto root = userDataFolder ("Presets");
    // Counts folders as well as files, at any depth, so a category folder created before the
    // refusal would also be noticed.
    const auto filesBefore = root.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    // In each pair one half is unusable: a category of dots, or a name that is dots, blanks or
    // nothing but characters that cleaning removes.
    const std::vector<std::pair<juce::String, juce::String>> refused {
        { "ok", ".." },
        { "ok", "..." },
        { "..", "User" },
        { "/:*?", "" },
        { "   ", "" },
        { ".", "Drums" }
    };

    for (const auto& [name, category] : refused)
    {
        EXPECT_FALSE (p->savePresetFile (name, category)) << name << " / " << category;
        EXPECT_TRUE (p->presetStatusText.isNotEmpty());
    }

    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, true).size(), filesBefore);
    // With the category ".." taken literally, the file would have landed here, one level above the
    // counted folder.
    EXPECT_FALSE (root.getParentDirectory().getChildFile ("ok.qzpreset").exists());

    // Slashes are cleaned away, so this one stays inside.
    ASSERT_TRUE (p->savePresetFile ("../up", "User"));
    // Without its slash "../up" is the plain file name "..up". Files of the category User lie
    // directly in the root, so the test deletes this one itself.
    EXPECT_TRUE (root.getChildFile ("..up.qzpreset").existsAsFile());
    root.getChildFile ("..up.qzpreset").deleteFile();
}

TEST (PresetLibrary, eachLockCarriesExactlyItsGroup)
{
    PresetFolder locks ("Locks");
    {
        // Saved by a processor that is gone before the checks start; those made afterwards find
        // the file when they list the library.
        auto author = makeProcessor();
        ASSERT_TRUE (author->savePresetFile ("Target", "Locks"));
    }

    auto loadsOf = [] (TavelikAudioProcessor& p) {
        std::vector<int> indexes { 0, indexOf (p, "Target", "Locks") };

        // Adds the first entry of the preset table when the library has one there, so INIT, a user
        // file and a factory preset are tried.
        if (p.presetLibrary.size() > 2 && p.presetLibrary[1].kind >= 0)
            indexes.push_back (1);

        return indexes;
    };

    const auto loads = loadsOf (*makeProcessor());

    for (int group = 0; group < TavelikAudioProcessor::numLockGroups; ++group)
    {
        for (int load : loads)
        {
            SCOPED_TRACE ("group " + juce::String (group) + ", library entry " + juce::String (load));
            auto p = makeProcessor();
            // The reference gets the same probe values and the same load but no lock. It is needed
            // because a load may keep some parameters by itself, as INIT does with length.
            auto reference = makeProcessor();

            for (const auto& probe : probes)
            {
                p->setParameterById (probe.id, probe.value);
                reference->setParameterById (probe.id, probe.value);
            }

            p->presetLocks[(size_t) group] = true;
            ASSERT_TRUE (p->loadPreset (load));
            ASSERT_TRUE (reference->loadPreset (load));

            for (int g = 0; g < TavelikAudioProcessor::numLockGroups; ++g)
            {
                // The locked group must still hold its probe value, and the others must end as
                // they do without a lock. A lock that held too much would fail on the second part.
                const auto expected = g == group ? probes[g].value : param (*reference, probes[g].id);
                EXPECT_NEAR (param (*p, probes[g].id), expected, 1.0e-4f) << probes[g].id;
            }
        }
    }
}

TEST (UndoHistory, stepsTextsAndTheModifiedMark)
{
    auto p = makeProcessor();
    p->beginLaneEdit (lanes::hitRate);
    p->rememberCleanState();
    EXPECT_FALSE (p->isStateModified());
    EXPECT_FALSE (p->undo());

    // The first commit gives the history its starting point and stores no step. The second finds
    // the same text and adds nothing.
    p->commitUndoStep();
    const auto first = p->stateText();
    p->commitUndoStep();
    EXPECT_TRUE (p->undoStack.empty());

    p->setParameterById ("reverb", 0.5f);
    EXPECT_TRUE (p->isStateModified());
    const auto edited = p->stateText();

    // An edit the timer has not committed yet is undone as a step of its own.
    ASSERT_TRUE (p->undo());
    // Undo first commits the pending edit, then goes back, which is why redo can bring the edited
    // text again. Back at the remembered state, the modified mark goes out by itself.
    EXPECT_EQ (testing_support::firstStateDifference (p->stateText(), first), "");
    EXPECT_FALSE (p->isStateModified());
    ASSERT_TRUE (p->redo());
    EXPECT_EQ (testing_support::firstStateDifference (p->stateText(), edited), "");
    EXPECT_FALSE (p->redo());

    ASSERT_TRUE (p->undo());
    // An edit made after an undo starts a new branch, so committing it discards the steps that
    // could have been redone.
    p->setParameterById ("delay", 0.25f);
    p->commitUndoStep();
    EXPECT_TRUE (p->redoStack.empty());
    EXPECT_FALSE (p->redo());
}

TEST (UndoHistory, keepsTheLast64Steps)
{
    auto p = makeProcessor();
    p->commitUndoStep();
    juce::StringArray texts;

    for (int i = 1; i <= 65; ++i)
    {
        p->sequenceSteps[0].store (i % 2 == 0 ? i / 3 : -(i / 3));
        p->setParameterById ("reverb", (float) i / 100.0f);
        // Recorded before the commit: texts[i - 1] is the state after edit i. The reverb value
        // alone makes the 65 states differ.
        texts.add (p->currentUndoEntry());
        p->commitUndoStep();
    }

    // A commit stores the state before the edit. The 65 commits store the starting state and then
    // texts[0] to texts[63]; with room for 64 the starting state drops out, so texts[0] is the
    // oldest.
    EXPECT_EQ (p->undoStack.size(), 64u);
    EXPECT_EQ (p->undoStack.back(), texts[63]);
    EXPECT_EQ (p->undoStack.front(), texts[0]);
}

TEST (UndoHistory, brokenEntriesStillApplyTheIndex)
{
    auto p = makeProcessor();
    const auto text = p->stateText();
    const auto counter = p->stateChangeCount.load();

    // An entry is a library index, a bar and the state as XML. Here the index is applied although
    // the XML is unreadable, and the sound stays as it was.
    p->applyUndoEntry ("0|<not xml");
    EXPECT_EQ (p->currentPresetIndex, 0);
    EXPECT_EQ (testing_support::firstStateDifference (p->stateText(), text), "");
    p->applyUndoEntry ("99999");
    // Without a bar the entry is an index alone, and one beyond the library is limited to its last
    // entry. Both calls count as a change, hence the 2.
    EXPECT_EQ (p->currentPresetIndex, (int) p->presetLibrary.size() - 1);
    EXPECT_EQ (p->stateChangeCount.load(), counter + 2);
}
