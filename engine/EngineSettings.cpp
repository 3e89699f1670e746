/*
 * Replaces some arrays' zero or false defaults.
 */
#include "engine/EngineSettings.h"

EngineSettings::EngineSettings()
{
    // Other slots stay at 0.
    slots[0].level = 0.8f;
    chopRows.fill (true);
    revBands.fill (true);
    echoBands.fill (true);
    widthBands.fill (true);
    scDepth.fill (1.0f);
}
