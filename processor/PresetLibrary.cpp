/*
 * Builds the list of presets and loads, steps through, saves and resets them. The list holds INIT
 * first, then the factory entries, then the user's files, and each entry's kind decides how
 * loadPreset applies it: a reset, an embedded state or the factory table, or a file read from
 * disk. A load takes a snapshot first, changes the sound, merges the locked sections back from the
 * snapshot and only then records the clean state. The methods share presetLibrary and
 * currentPresetIndex, so a rebuild has to find the current entry again, and presetStatusText
 * carries the reason for a refusal.
 */
#include "content/FactoryPresets.h"
#include "engine/ChopPatterns.h"
#include "engine/Lanes.h"
#include "engine/ModPresets.h"
#include "processor/ChoiceLists.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/Resources.h"
#include "processor/StateXml.h"
#include "processor/UserFolders.h"

namespace
{
    // The leading dot is part of the constant: it is appended directly to file names and to the
    // "*" wildcard.
    const juce::String presetExtension = ".qzpreset";
    const juce::String presetRootTag = "Tavelik";

    // Parameters a preset change leaves alone: they belong to the performance and the host's
    // set-up, not to the sound.
    const char* const performanceParameters[] = { "trigMode", "trigThresh", "offset", "macroMode", "preview",
                                                  "midiOnly", "tempo", "input", "fxMode", "startBar",
                                                  "buildOn", "out", "build", "limOn", "ceiling" };

    // The level resetToInit writes to every point of a lane, which makes the lane a flat line.
    // Lanes not listed start at 0.
    float initLaneValue (int lane)
    {
        switch (lane)
        {
            case lanes::build:
            case lanes::lp:
            case lanes::vol:
            case lanes::lfoDepth:
            case lanes::glitch:
                return 1.0f;
            case lanes::pitch:
            case lanes::width:
            case lanes::pan:
                return 0.5f;
            case lanes::lfoRate:
                return 1.0f / 3.0f;
            case lanes::hitRate:
                return 2.0f / 9.0f;
            default:
                return 0.0f;
        }
    }

    /** A name the user typed, made into a single file-name component that stays inside its
        folder; empty when nothing usable is left. */
    juce::String cleanedComponent (const juce::String& typed)
    {
        const auto cleaned = juce::File::createLegalFileName (typed.trim());

        // containsOnly is also true for an empty string, so this catches a blank name as well as
        // "." and "..", which would mean the folder itself or its parent. For example, " .. " is
        // trimmed to ".." and comes back empty.
        if (cleaned.containsOnly (".") || cleaned.containsAnyOf ("/\\"))
            return {};

        return cleaned;
    }
}

//==============================================================================
void TavelikAudioProcessor::buildPresetLibrary()
{
    // The name and category are read before the list changes, because a user entry's index can
    // move when files are added or removed. INIT and the factory entries come first in a fixed
    // order, so their indices hold across a rebuild.
    const int current = currentPresetIndex;
    const bool inRange = current >= 0 && current < (int) presetLibrary.size();
    const auto rememberedName = currentPresetName();
    const auto rememberedCategory = currentPresetCategory();
    const bool wasUserEntry = inRange && presetLibrary[(size_t) current].kind == PresetEntry::userFileKind;

    // Built aside and swapped in whole: the folders are scanned without the lock.
    std::vector<PresetEntry> library;
    // INIT must stay at index 0, as presetCategories skips that position. It also keeps the list
    // from being empty, which the clamp of the index below relies on.
    library.push_back ({ "INIT", "Init", PresetEntry::initKind, {} });

    const auto& presets = factoryPresets();

    // A factory entry's kind is its index in the factory table, while its place in the list is one
    // higher: table entry 4 sits at list index 5 with kind 4.
    for (size_t i = 0; i < presets.size(); ++i)
        library.push_back ({ presets[i].name, presets[i].category, (int) i, {} });

    const auto folder = userDataFolder ("Presets");
    listUserPresetFiles (library, folder, "User");

    // Only the first level of folders is searched, and each folder's name becomes a category.
    // Sorting gives a fixed order, since the file system's own order can differ.
    auto subFolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    std::sort (subFolders.begin(), subFolders.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& sub : subFolders)
        listUserPresetFiles (library, sub, sub.getFileName());

    int index = current;

    // If a file is inserted ahead of the current one, index 12 becomes 13 here. With several
    // matches the last one wins; with none the old number stays and is clamped to the new list.
    if (wasUserEntry)
        for (size_t i = 0; i < library.size(); ++i)
            if (library[i].kind == PresetEntry::userFileKind && library[i].name == rememberedName
                && library[i].category == rememberedCategory)
                index = (int) i;

    {
        // The list and the index change under the same lock, so a reader that takes it cannot pair
        // the new list with the old index.
        const juce::SpinLock::ScopedLockType lock (patternLock);
        presetLibrary.swap (library);
        currentPresetIndex = juce::jlimit (0, (int) presetLibrary.size() - 1, index);
    }

    // The old entries are released here, after the lock.
}

void TavelikAudioProcessor::listUserPresetFiles (std::vector<PresetEntry>& library, const juce::File& folder,
                                                 const juce::String& category)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension);
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        // Falls back to the full file name if nothing is left without the extension, so that the
        // entry still has a label.
        library.push_back ({ name.isNotEmpty() ? name : file.getFileName(), category, PresetEntry::userFileKind, file });
    }
}

juce::StringArray TavelikAudioProcessor::presetCategories() const
{
    juce::StringArray categories;

    // Starts at 1 to leave INIT out. Categories keep the order in which they first appear, so the
    // factory ones come before the user's folders.
    for (size_t i = 1; i < presetLibrary.size(); ++i)
        categories.addIfNotAlreadyThere (presetLibrary[i].category);

    // Added even when there are no user files yet, so the list always offers it.
    categories.addIfNotAlreadyThere ("User");
    return categories;
}

juce::String TavelikAudioProcessor::currentPresetName() const
{
    // The index is copied once, so the range check and the lookup use the same value. Before the
    // library is built the list is empty and the fallback is returned.
    const int index = currentPresetIndex;

    if (index < 0 || index >= (int) presetLibrary.size())
        return "Init";

    return presetLibrary[(size_t) index].name;
}

juce::String TavelikAudioProcessor::currentPresetCategory() const
{
    const int index = currentPresetIndex;

    if (index < 0 || index >= (int) presetLibrary.size())
        return "User";

    return presetLibrary[(size_t) index].category;
}

//==============================================================================
bool TavelikAudioProcessor::loadPreset (int index)
{
    if (index < 0 || index >= (int) presetLibrary.size())
        return false;

    // A copy, so the entry stays valid whatever happens to the list during the load.
    const auto entry = presetLibrary[(size_t) index];
    // Both snapshots must be taken before the sound changes: the state feeds mergeLockedSections,
    // and the pattern decides whether the track gate is put back.
    const auto old = stateXml (false);
    const int patternBefore = rawParams.pattern != nullptr ? (int) rawParams.pattern->load() : 0;

    if (entry.kind == PresetEntry::initKind)
    {
        resetToInit();
    }
    else if (entry.kind >= 0)
    {
        // An embedded state takes precedence over the table; applyFactoryPreset runs only when
        // none is found or it cannot be parsed.
        if (auto embedded = embeddedPresetFor (entry.kind))
            applyEmbeddedPreset (*embedded);
        else
            applyFactoryPreset (entry.kind);
    }
    else
    {
        auto state = readRootElement (entry.file, presetRootTag);

        if (state == nullptr)
        {
            // The old sound stays and stays current, so a broken file never passes for loaded.
            presetStatusText = "could not load the preset " + entry.file.getFileName() + ": the file is missing, damaged or not a preset";
            return false;
        }

        restoreStateXml (*state, true);
    }

    // The lanes now hold what the preset drew, not a shape picked before: the Line Shape box
    // must not go on naming one.
    laneShapeId.fill (-1);
    presetStatusText = {};
    currentPresetIndex = index;
    // Must follow the load, which would otherwise overwrite the locked sections again.
    mergeLockedSections (*old);

    if (edition::presetsKeepTrackGate && entry.kind != PresetEntry::initKind && patternBefore == hitTables::lfoPattern)
        setParameterById ("pattern", (float) hitTables::lfoPattern);

    // Recorded after the merge and the pattern change, so both are part of the clean state.
    rememberCleanState();
    stateChangeCount.fetch_add (1);
    return true;
}

void TavelikAudioProcessor::stepPreset (int delta)
{
    const int n = (int) presetLibrary.size();

    if (n == 0)
        return;

    // A user file that no longer loads is stepped over, else "<" and ">" could never get past
    // it: the current entry stays until a load succeeds. The first refusal's text is kept, so
    // the user still hears why an entry was skipped.
    juce::String firstRefusal;

    // Trying n - 1 steps lets a delta of 1 or -1 reach every other entry once. With a single entry
    // the limit is still 1, so that entry is reloaded.
    for (int step = 1; step <= std::max (1, n - 1); ++step)
    {
        // Adding n before the last modulo keeps the result from being negative. With 5 entries,
        // index 0 and delta -1, step 1 gives (-1 + 5) % 5 = 4 and step 2 gives 3. A failed load
        // leaves currentPresetIndex alone, so steps count from the same start.
        if (loadPreset (((currentPresetIndex + (delta % n) * step) % n + n) % n))
            break;

        if (firstRefusal.isEmpty())
            firstRefusal = presetStatusText;
    }

    // The successful load cleared the status text, so the refusal has to be put back afterwards.
    if (firstRefusal.isNotEmpty())
        presetStatusText = firstRefusal;
}

void TavelikAudioProcessor::loadRandomPreset()
{
    const int n = (int) presetLibrary.size();

    if (n == 0)
        return;

    juce::Random random;
    int b = currentPresetIndex;

    // Draws again while the result is the current entry or INIT. The cap of 50 ends the loop when
    // there is nothing else to pick, as in a list holding only INIT. The first test is true at the
    // start, so the list is indexed only with a drawn number.
    for (int draws = 0; draws < 50 && (b == currentPresetIndex || presetLibrary[(size_t) b].kind == PresetEntry::initKind); ++draws)
        b = random.nextInt (n);

    loadPreset (juce::jlimit (0, n - 1, b));
}

bool TavelikAudioProcessor::savePresetFile (const juce::String& name, const juce::String& category)
{
    const auto cleanName = cleanedComponent (name);

    if (cleanName.isEmpty())
    {
        presetStatusText = "Please give the preset a name that can be a file name.";
        return false;
    }

    // cleanedComponent returns empty both for a blank category and for an unusable one. This
    // milder cleaning tells them apart: blank or "User" saves in the root folder, while ".." goes
    // on to be refused below.
    const auto cleanCategory = juce::File::createLegalFileName (category.trim());
    const auto root = userDataFolder ("Presets");
    auto folder = root;

    if (cleanCategory.isNotEmpty() && cleanCategory != "User")
    {
        const auto component = cleanedComponent (category);

        if (component.isEmpty())
        {
            presetStatusText = "Please choose a category that can be a folder name.";
            return false;
        }

        folder = root.getChildFile (component);
    }

    const auto file = folder.getChildFile (cleanName + presetExtension);

    // Checks the resulting paths as well as the names: the file must lie under the root, and its
    // folder must be the root or lie under it.
    if (! file.isAChildOf (root) || (folder != root && ! folder.isAChildOf (root)))
    {
        presetStatusText = "Presets can only be saved inside the Presets folder.";
        return false;
    }

    auto state = stateXml (false);
    // The theme and the locks are left out of the file, so a preset does not carry them.
    state->removeAttribute ("theme");
    state->removeAttribute ("locks");
    state->setAttribute ("presetName", cleanName);
    // The category is stored as typed, but the library takes an entry's category from the folder
    // the file is in.
    state->setAttribute ("presetCategory", category);

    if (! folder.createDirectory() || ! state->writeTo (file))
    {
        presetStatusText = "Could not write the preset file " + file.getFullPathName();
        return false;
    }

    presetStatusText = {};
    buildPresetLibrary();

    // The rebuild may have moved entries, so the new one is found by its path. INIT and factory
    // entries have no file and cannot match.
    for (size_t i = 0; i < presetLibrary.size(); ++i)
        if (presetLibrary[i].file.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
            currentPresetIndex = (int) i;

    rememberCleanState();
    stateChangeCount.fetch_add (1);
    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> TavelikAudioProcessor::embeddedPresetFor (int factoryIndex) const
{
    const auto& presets = factoryPresets();

    if (factoryIndex < 0 || factoryIndex >= (int) presets.size())
        return {};

    const auto& preset = presets[(size_t) factoryIndex];
    // Builds the name to look for, such as "Bass - Deep.qzpreset" for category Bass and name Deep.
    // The comparison below is exact, including case.
    const auto fileName = juce::String (preset.category) + " - " + preset.name + presetExtension;

    for (int r = 0; r < resources::numResources; ++r)
    {
        const auto* original = resources::getNamedResourceOriginalFilename (resources::resourceNames[r]);

        if (original == nullptr || fileName != original)
            continue;

        int size = 0;
        const auto* data = resources::getNamedResource (resources::resourceNames[r], size);

        if (data == nullptr || size <= 0)
            return {};

        auto state = juce::parseXML (juce::String::fromUTF8 (data, size));
        // A resource that does not parse or has another root tag gives null, and loadPreset then
        // uses the factory table.
        return state != nullptr && state->hasTagName (presetRootTag) ? std::move (state) : nullptr;
    }

    return {};
}

void TavelikAudioProcessor::applyEmbeddedPreset (juce::XmlElement& state)
{
    // The current performance values are written into the preset's own state, so restoring it sets
    // them to what they already are. An id the state does not contain is not added.
    for (const auto* id : performanceParameters)
    {
        auto* param = apvts.getParameter (id);

        if (param == nullptr)
            continue;

        // getValue works in 0 to 1 while the state holds plain units: a linear 0 to 10 parameter
        // at 0.5 is written as 5.
        const auto plain = param->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, param->getValue()));

        for (auto* child : state.getChildIterator())
            if (child->getStringAttribute ("id") == id)
                child->setAttribute ("value", juce::String (plain));
    }

    state.setAttribute ("offsetModel", "2");

    // With the sounds locked, the state is pointed at the sample already in slot 0 before it is
    // restored.
    if (presetLocks[soundsLock] && slotSamples[0] != nullptr)
        state.setAttribute ("slot0", slotReferences[0]);

    restoreStateXml (state, true);
}

void TavelikAudioProcessor::resetToInit()
{
    juce::StringArray keep;

    for (const auto* id : performanceParameters)
        keep.add (id);

    keep.add ("length");

    // The slot parameters are kept because the samples in the slots stay loaded through a reset.
    for (int slot = 0; slot < numSlots; ++slot)
        for (const auto* field : { "Start", "Length", "Rev", "Level", "Pitch", "Mode", "Att", "Rel", "Dec", "Loop" })
            keep.add (slotParamId (slot, field));

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! keep.contains (ranged->paramID))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // The explicit values from here on must follow the loop above, which would otherwise replace
    // them with the declared defaults.
    setParameterById ("transition", 0.0f);

    for (int target = 0; target < EngineSettings::numBomberTargets; ++target)
        setParameterById ("tk_on_" + bomberTargetId (target), 0.0f);

    for (const auto* id : { "compOn", "scOn", "masterOn", "dropGap", "tapeStop", "endFill", "lfoDepth", "glitch", "seqOn", "mod1On", "mod2On", "mod3On" })
        setParameterById (id, 0.0f);

    setParameterById ("pattern", (float) edition::initPattern);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Each lane is switched off but still filled, so switching it on later starts from a flat
        // line and not from the old drawing.
        laneOnRefs[(size_t) lane].set (0.0f);
        laneCustom[(size_t) lane].store (lane != lanes::glitch);

        for (auto& v : laneValues[(size_t) lane])
            v.store (initLaneValue (lane));

        dropLanePoints (lane);

        auto& refs = laneLfoRefs[(size_t) lane];
        refs.on.set (0.0f);
        refs.sync.set (1.0f);
        refs.ramp.set (0.0f);
        refs.shape.set (0.0f);
        refs.rate.set (1.0f / 3.0f);
        refs.depth.set (0.5f);
        refs.to.set (5.0f / 9.0f);
        refs.curve.set (0.0f);
    }

    lanesChangeCount.fetch_add (1);
    // The lane shape ids are not touched here; loadPreset clears them after each successful load.
    buildShapeId = -1;

    for (auto& shape : sidechainShapes)
        for (auto& v : shape)
            v.store (1.0f);

    if (customPattern != nullptr)
        publishCustomPattern (nullptr);

    selectMelodySteps (0);
    publishChopPattern (std::make_shared<tvx::ChopPattern>());
}
