#pragma once

#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One read-only factory preset record. */
struct FactoryPreset
{
    juce::String category;
    juce::String name;
    int pattern = 0;
    int lengthCode = 3;
    int dropGapIdx = 0;
    bool dropGapOn = false;
    int endFill = 0;
    int tapeStop = 0;
    int buildShape = 0;
    int chopType = 0;
    int melody = 0;
    int sidechain = -1;
    int sample = -1;

    /** Slot 0's built-in sound: the record's own, else one from its category's list
        (chosen by the preset's index); -1 when the category has none. */
    int sampleForCategory (int presetIndex) const;
};

/** The factory preset table, built on first use and never changed afterwards. */
const std::vector<FactoryPreset>& factoryPresets();

/** Renders a preset's lanes, flags and sidechain shapes into tables. */
void applyPreset (const FactoryPreset& preset, LaneTables& tables);
