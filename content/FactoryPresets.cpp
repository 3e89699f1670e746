#include "content/FactoryPresets.h"

int FactoryPreset::sampleForCategory (int presetIndex) const
{
    juce::ignoreUnused (presetIndex);
    return sample >= 0 ? sample : -1;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    // The table's records are added with the factory content; until then it is empty and
    // the processor starts from cleared lanes.
    static const std::vector<FactoryPreset> table;
    return table;
}

void applyPreset (const FactoryPreset& preset, LaneTables& tables)
{
    juce::ignoreUnused (preset);
    tables = LaneTables {};
}
