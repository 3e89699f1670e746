/*
 * Keeps undo and redo as whole-state snapshots, each a preset index, a "|" and the state as
 * single-line XML. undoCurrent holds the last committed entry, with older ones in undoStack and
 * undone ones in redoStack. Undo and redo first commit any pending edit, then move one entry
 * across and restore it.
 */
#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

namespace
{
    constexpr size_t maxUndoSteps = 64;
}

juce::String TavelikAudioProcessor::stateText() const
{
    return stateXml (true)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void TavelikAudioProcessor::rememberCleanState()
{
    cleanState = stateText();
}

bool TavelikAudioProcessor::isStateModified() const
{
    // Until a clean state is remembered, nothing counts as modified.
    return cleanState.isNotEmpty() && stateText() != cleanState;
}

juce::String TavelikAudioProcessor::currentUndoEntry() const
{
    return juce::String (currentPresetIndex) + "|" + stateText();
}

void TavelikAudioProcessor::commitUndoStep()
{
    auto entry = currentUndoEntry();

    // The first commit only sets the baseline, and an unchanged state adds no step.
    if (undoCurrent.isNotEmpty() && entry != undoCurrent)
    {
        undoStack.push_back (undoCurrent);

        // A 65th entry pushes out the oldest.
        if (undoStack.size() > maxUndoSteps)
            undoStack.erase (undoStack.begin());

        redoStack.clear();
    }

    undoCurrent = std::move (entry);
}

bool TavelikAudioProcessor::undo()
{
    commitUndoStep();

    if (undoStack.empty())
        return false;

    redoStack.push_back (undoCurrent);
    undoCurrent = undoStack.back();
    undoStack.pop_back();
    applyUndoEntry (undoCurrent);
    keepLiveUndoEntry();
    return true;
}

bool TavelikAudioProcessor::redo()
{
    commitUndoStep();

    // A pending edit has just emptied redoStack in the commit, so redo then returns false.
    if (redoStack.empty())
        return false;

    undoStack.push_back (undoCurrent);
    undoCurrent = redoStack.back();
    redoStack.pop_back();
    applyUndoEntry (undoCurrent);
    keepLiveUndoEntry();
    return true;
}

void TavelikAudioProcessor::keepLiveUndoEntry()
{
    // A restore can differ from its entry in what it bakes (the hit-rate lane's implied line);
    // the entry of the live state keeps the next commit from taking that for an edit.
    undoCurrent = currentUndoEntry();
}

void TavelikAudioProcessor::applyUndoEntry (const juce::String& entry)
{
    // Only the first "|" separates; later ones stay in the XML.
    const auto bar = entry.indexOfChar ('|');
    const auto index = leadingInt (bar >= 0 ? entry.substring (0, bar) : entry);
    const auto text = bar >= 0 ? entry.substring (bar + 1) : juce::String();

    if (auto state = juce::parseXML (text))
        if (state->hasTagName (apvts.state.getType()))
            restoreStateXml (*state, true);

    // With no presets the upper bound is max (-1, 0) = 0, which keeps the range valid.
    currentPresetIndex = juce::jlimit (0, std::max ((int) presetLibrary.size() - 1, 0), index);
    stateChangeCount.fetch_add (1);
}
