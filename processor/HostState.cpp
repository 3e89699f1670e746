/*
 * Saves and restores the processor's state for the host and looks after the MIDI controller
 * assignments. Both share learnMap, which holds a parameter index for each of 128 controllers, or
 * -1 for none. Saving turns the indices into parameter IDs, and loading looks the IDs up again, so
 * an assignment does not depend on the order of the parameters.
 */
#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

void TavelikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = stateXml (false);
    juce::StringArray entries;

    for (int controller = 0; controller < 128; ++controller)
    {
        // Read once into a local, so the range check and the lookup see the same value.
        const int index = learnMap[(size_t) controller].load();

        if (index >= 0 && index < getParameters().size())
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]))
                entries.add (juce::String (controller) + ":" + param->paramID);
    }

    // The text looks like "7:scLen;10:seqOn". Without assignments the attribute is left out, which
    // loads as an empty map.
    if (! entries.isEmpty())
        state->setAttribute ("midiMap", entries.joinIntoString (";"));

    destData.reset();
    copyXmlToBinary (*state, destData);
}

void TavelikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = stateFromBinary (data, sizeInBytes);

    // Anything that is not one of our states leaves the processor exactly as it was.
    if (state == nullptr || ! state->hasTagName (apvts.state.getType()))
        return;

    restoreStateXml (*state, false);
    laneShapeId.fill (-1); // shape picks are the editor's memory, not part of a state

    // Emptied first, so assignments the state does not list do not survive the load.
    for (auto& entry : learnMap)
        entry.store (-1);

    for (const auto& entry : juce::StringArray::fromTokens (state->getStringAttribute ("midiMap"), ";", ""))
    {
        const auto controller = leadingInt (entry.upToFirstOccurrenceOf (":", false, false));
        const auto id = entry.contains (":") ? entry.fromFirstOccurrenceOf (":", false, false) : juce::String();
        const auto index = parameterIndexForId (id);

        // When a controller appears twice, the later entry wins.
        if (controller >= 0 && controller < 128 && index >= 0)
            learnMap[(size_t) controller].store (index);
    }

    buildPresetLibrary();

    const auto last = (int) presetLibrary.size() - 1;
    // With an empty library last is -1, and the inner maximum keeps the upper limit at 0.
    currentPresetIndex = juce::jlimit (0, std::max (last, 0), std::max (0, intAttribute (*state, "preset", 0)));

    const auto name = state->getStringAttribute ("presetName");
    const auto category = state->getStringAttribute ("presetCategory");

    // Name and category outrank the stored number, which may point at another preset once the
    // library has changed. Without a match the number stands; among equal entries the last one
    // wins.
    if (name.isNotEmpty())
        for (size_t i = 0; i < presetLibrary.size(); ++i)
            if (presetLibrary[i].name == name && presetLibrary[i].category == category)
                currentPresetIndex = (int) i;

    rememberCleanState();
    stateChangeCount.fetch_add (1);
}

//==============================================================================
void TavelikAudioProcessor::startMidiLearn (const juce::String& id)
{
    learnTarget.store (parameterIndexForId (id));
}

juce::String TavelikAudioProcessor::learnTargetId() const
{
    const int index = learnTarget.load();

    if (index >= 0 && index < getParameters().size())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]))
            return param->paramID;

    return {};
}

int TavelikAudioProcessor::controllerForParameter (const juce::String& id) const
{
    const int index = parameterIndexForId (id);

    // Free controllers hold -1, so without this check an unknown ID would match the first free
    // one.
    if (index < 0)
        return -1;

    // Several controllers may drive one parameter; the lowest is reported, while
    // clearParameterControllers releases them all.
    for (int controller = 0; controller < 128; ++controller)
        if (learnMap[(size_t) controller].load() == index)
            return controller;

    return -1;
}

void TavelikAudioProcessor::clearParameterControllers (const juce::String& id)
{
    const int index = parameterIndexForId (id);

    if (index < 0)
        return;

    for (auto& entry : learnMap)
        if (entry.load() == index)
            entry.store (-1);
}
