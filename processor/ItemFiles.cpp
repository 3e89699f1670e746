/*
 * Stores patterns, chops, lines and sidechain shapes as small XML files and brings them back. The
 * save methods gather live values into one element and hand it to saveItem, which checks the name
 * and writes the file. The load methods start with readItemFile, which accepts only the expected
 * root tag, and then push the values into parameters and shared arrays. Both directions return
 * success as a bool and leave the reason for a failure in itemStatusText.
 */
#include "processor/ItemFiles.h"

#include "engine/ChopPatterns.h"
#include "engine/CustomHits.h"
#include "engine/Lanes.h"
#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"
#include "processor/UserFolders.h"

#include <cmath>

juce::File userItemFile (const juce::String& subFolder, const juce::String& itemName, const juce::String& extension)
{
    const auto legal = juce::File::createLegalFileName (itemName.trim());

    if (legal.isEmpty() || legal.containsOnly (".") || legal.containsAnyOf ("/\\"))
        return {};

    const auto folder = userDataFolder (subFolder);
    const auto file = folder.getChildFile (legal + extension);
    // getChildFile resolves parent steps and absolute paths, so the parent is compared to make
    // sure the file lies directly in the folder.
    return file.getParentDirectory() == folder ? file : juce::File();
}

bool saveUserXml (const juce::String& subFolder, const juce::String& itemName, const juce::XmlElement& element)
{
    const auto file = userItemFile (subFolder, itemName, ".xml");
    return file != juce::File() && element.writeTo (file);
}

juce::Array<juce::File> listUserXmlFiles (const juce::String& subFolder)
{
    auto files = userDataFolder (subFolder).findChildFiles (juce::File::findFiles, false, "*.xml");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

//==============================================================================
namespace
{
    juce::String invalidNameText()
    {
        return "Please give the item a name that can be a file name.";
    }

    // A missing attribute and a value that is NaN or infinite both give the fallback, so a damaged
    // number in a file does not reach a parameter.
    double finiteAttribute (const juce::XmlElement& element, const juce::String& name, double fallback)
    {
        if (! element.hasAttribute (name))
            return fallback;

        const auto value = element.getDoubleAttribute (name, fallback);
        return std::isfinite (value) ? value : fallback;
    }
}

std::unique_ptr<juce::XmlElement> TavelikAudioProcessor::readItemFile (const juce::File& file, const char* rootTag)
{
    auto element = readRootElement (file, rootTag);
    // Success clears the text, so an earlier error does not linger. Callers may still set a new
    // one when the content proves unusable.
    itemStatusText = element != nullptr ? juce::String() : "could not load " + file.getFileName() + ": the file is missing, damaged or of another kind";
    return element;
}

bool TavelikAudioProcessor::saveItem (const itemKinds::Kind& kind, const juce::String& name, const juce::XmlElement& element)
{
    // Checked ahead of the write because saveUserXml returns false for a refused name and for a
    // failed write alike, and the user needs to know which it was.
    if (userItemFile (kind.folder, name, ".xml") == juce::File())
    {
        itemStatusText = invalidNameText();
        return false;
    }

    if (! saveUserXml (kind.folder, name, element))
    {
        itemStatusText = "could not write " + name.trim();
        return false;
    }

    itemStatusText = {};
    return true;
}

bool TavelikAudioProcessor::savePattern (const juce::String& name)
{
    juce::XmlElement root (itemKinds::pattern.rootTag);
    root.setAttribute ("pattern", (int) apvts.getRawParameterValue ("pattern")->load());
    root.setAttribute ("length", (int) apvts.getRawParameterValue ("length")->load());
    root.setAttribute ("hits", hitsToText (currentHits()));
    root.setAttribute ("seqOn", apvts.getRawParameterValue ("seqOn")->load() > 0.5f ? "1" : "0");
    root.setAttribute ("seq", formatFloatList ([this] (int i) { return (float) sequenceSteps[(size_t) i].load(); }, numSeqSteps));
    return saveItem (itemKinds::pattern, name, root);
}

bool TavelikAudioProcessor::loadPattern (const juce::File& file)
{
    const auto element = readItemFile (file, itemKinds::pattern.rootTag);

    if (element == nullptr)
        return false;

    setParameterById ("pattern", (float) intAttribute (*element, "pattern", 0));

    // A locked length stays as it is, and so does the length when the file has none. A missing
    // pattern number, by contrast, falls back to 0.
    if (! presetLocks[0])
        setParameterById ("length", (float) intAttribute (*element, "length", (int) apvts.getRawParameterValue ("length")->load()));

    setCustomHits (hitsFromText (element->getStringAttribute ("hits")));

    const auto steps = parseFloatList (element->getStringAttribute ("seq"));

    // A list that is too long is cut off, and one that is too short leaves the remaining steps
    // unchanged. Values are limited and then rounded: 30 becomes 24 and 2.6 becomes 3.
    for (size_t i = 0; i < std::min (steps.size(), (size_t) numSeqSteps); ++i)
        sequenceSteps[i].store ((int) std::nearbyint (juce::jlimit (-24.0f, 24.0f, steps[i])));

    seqPatternIndex = -1;
    // Set after the steps are stored, so a sequencer that switches on here finds the new ones.
    setParameterById ("seqOn", element->getBoolAttribute ("seqOn", false) ? 1.0f : 0.0f);
    lanesChangeCount.fetch_add (1);
    return true;
}

bool TavelikAudioProcessor::saveChops (const juce::String& name)
{
    if (chopPattern == nullptr)
    {
        itemStatusText = "there are no chops to save";
        return false;
    }

    juce::XmlElement root (itemKinds::chops.rootTag);
    root.setAttribute ("chops", chopsToText (*chopPattern));
    root.setAttribute ("tapeStop", (int) apvts.getRawParameterValue ("tapeStop")->load());
    return saveItem (itemKinds::chops, name, root);
}

bool TavelikAudioProcessor::loadChops (const juce::File& file)
{
    const auto element = readItemFile (file, itemKinds::chops.rootTag);

    if (element == nullptr)
        return false;

    const auto decoded = chopsFromText (element->getStringAttribute ("chops"));

    // Tested before anything is changed, so a file without usable chops leaves the current pattern
    // in place.
    if (decoded == nullptr)
    {
        itemStatusText = file.getFileName() + " holds no chops";
        return false;
    }

    // Only the steps come from the file. setChopSteps tiles them to the current build length,
    // keeps the style and seed of the pattern in place, and raises a Chop amount near 0 so that
    // the result can be heard.
    setChopSteps (decoded->steps);
    setParameterById ("tapeStop", (float) intAttribute (*element, "tapeStop", 0));
    return true;
}

bool TavelikAudioProcessor::saveLine (int lane, const juce::String& name)
{
    // A lane number out of range lands on the nearest lane, so the array accesses below stay in
    // bounds.
    lane = juce::jlimit (0, numLanes - 1, lane);
    const auto& values = laneValues[(size_t) lane];

    juce::XmlElement root (itemKinds::line.rootTag);
    root.setAttribute ("values", formatFloatList ([&values] (int i) { return values[(size_t) i].load(); }, laneSize));
    return saveItem (itemKinds::line, name, root);
}

bool TavelikAudioProcessor::loadLine (int lane, const juce::File& file)
{
    lane = juce::jlimit (0, numLanes - 1, lane);
    const auto element = readItemFile (file, itemKinds::line.rootTag);

    if (element == nullptr)
        return false;

    const auto values = parseFloatList (element->getStringAttribute ("values"));
    const auto n = (int) values.size();

    if (n < 2)
    {
        itemStatusText = file.getFileName() + " holds no line";
        return false;
    }

    // Begun only after the file has passed its checks, so a failed load leaves the lane untouched.
    beginLaneEdit (lane);

    for (int i = 0; i < laneSize; ++i)
    {
        // Stretches or thins any number of values to the lane's size by taking the value at or
        // before each position. Two values fill one half of the lane each, and a list of laneSize
        // values, as saveLine writes it, returns one to one. The 64-bit product keeps a very long
        // list from overflowing.
        const auto v = values[(size_t) std::min ((int) ((juce::int64) i * n / laneSize), n - 1)];
        // NaN needs its own test, since it would pass through jlimit unchanged.
        laneValues[(size_t) lane][(size_t) i].store (std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f);
    }

    // The cells were written directly, so stored points and a remembered shape no longer describe
    // this lane. The build lane has a second shape memory, which is reset below.
    lanePointsValid[(size_t) lane] = false;
    laneShapeId[(size_t) lane] = -1;

    if (lane == lanes::build)
        buildShapeId = -1;

    return true;
}

bool TavelikAudioProcessor::saveShaper (const juce::String& name)
{
    juce::XmlElement root (itemKinds::shape.rootTag);

    // The band number is joined to the attribute names, giving "sc0" and "depth0" for the first
    // band; loadShaper builds the depth names the same way.
    for (int band = 0; band < numShapes; ++band)
    {
        const auto& shape = sidechainShapes[(size_t) band];
        const auto number = juce::String (band);
        root.setAttribute ("sc" + number, formatFloatList ([&shape] (int i) { return shape[(size_t) i].load(); }, shapeSize));
        root.setAttribute ("depth" + number, (double) apvts.getRawParameterValue ("scDepth" + number)->load());
    }

    root.setAttribute ("multi", apvts.getRawParameterValue ("scMulti")->load() > 0.5f ? "1" : "0");
    root.setAttribute ("len", (int) apvts.getRawParameterValue ("scLen")->load());
    root.setAttribute ("low", (double) apvts.getRawParameterValue ("bandLow")->load());
    root.setAttribute ("high", (double) apvts.getRawParameterValue ("bandHigh")->load());
    return saveItem (itemKinds::shape, name, root);
}

bool TavelikAudioProcessor::loadShaper (const juce::File& file)
{
    const auto element = readItemFile (file, itemKinds::shape.rootTag);

    if (element == nullptr)
        return false;

    restoreSidechainShapes (*element);

    for (int band = 0; band < numShapes; ++band)
        setParameterById ("scDepth" + juce::String (band), (float) finiteAttribute (*element, "depth" + juce::String (band), 1.0));

    // The file does not record whether the sidechain was on; loading a shape switches it on.
    setParameterById ("scOn", 1.0f);
    setParameterById ("scMulti", element->getBoolAttribute ("multi", false) ? 1.0f : 0.0f);
    // Attributes missing from the file get fixed defaults here, not the current settings, so the
    // same file gives the same values whatever was set before.
    setParameterById ("scLen", (float) intAttribute (*element, "len", 2));
    setParameterById ("bandLow", (float) finiteAttribute (*element, "low", 150.0));
    setParameterById ("bandHigh", (float) finiteAttribute (*element, "high", 2500.0));
    currentSidechainPreset = -1;
    lanesChangeCount.fetch_add (1);
    return true;
}
