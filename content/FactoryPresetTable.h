#pragma once

#include "content/FactoryPresets.h"

#include <vector>

/** Builds the 138 factory presets from their literals, in table order. `factoryPresets`
    keeps the one copy the program uses; this is called once for it. */
std::vector<FactoryPreset> makeFactoryPresetTable();
