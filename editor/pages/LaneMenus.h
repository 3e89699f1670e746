#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** One copy of a lane's 1024 values for the whole process: a line copied on one lane, or in
    one editor window, pastes into any other. Message thread only. */
std::vector<float>& lineClipboard();

// The lane editor's two right-click menus, built anew from the processor's state for every
// click. A menu's list of saved files is taken when it is built, and a choice refers to that
// list as it was shown.
namespace laneMenus
{
    enum LaneItem
    {
        firstShape = 1, // + curve shape id
        smooth = 100,
        resetLine = 101,
        resetPatternEdits = 102,
        laneOn = 103,
        dryWetLine = 104,
        copyLine = 105,
        pasteLine = 106,
        saveLine = 200,
        firstTransform = 300
    };

    enum ChopItem
    {
        firstChopStyle = 300, // + chop style 1..22
        randomSameStyle = 400,
        clearAllChops = 401,
        saveChops = 402,
        openFolder = 403,
        firstPaintAction = 500, // + chop action
        firstTapeStop = 600,
        firstEndFill = 700
    };

    /** The disabled stand-in of an empty file list, and the first saved file's id. */
    static constexpr int nothingSaved = 999;
    static constexpr int firstSavedFile = 1000;

    juce::PopupMenu laneMenu (TavelikAudioProcessor& processor, int lane, const juce::Array<juce::File>& lineFiles);

    /** The chop menu; the row's paint actions only for a row 0..4. */
    juce::PopupMenu chopMenu (TavelikAudioProcessor& processor, int row, const juce::Array<juce::File>& chopFiles);

    /** Carries out a chop menu result; a save asks for the name over owner, and a refused or
        failed save or load tells the user why. */
    void applyChopChoice (TavelikAudioProcessor& processor, juce::Component& owner, int row,
                          const juce::Array<juce::File>& chopFiles, int result);

    /** The default name of a saved line: the lane's name and " line". */
    juce::String defaultLineName (int lane);
}

/** Shows the chop menu at the mouse over parent; onDone runs after every result, a dismissed
    menu included, while parent exists. */
void chopMenu (TavelikAudioProcessor& processor, juce::Component& parent, int row, std::function<void()> onDone);
