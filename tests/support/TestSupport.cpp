#include "support/TestSupport.h"

#include "engine/Modulation.h"

#include <cstdlib>

namespace testing_support
{
    juce::File temporaryHome()
    {
        return juce::File (juce::String (std::getenv ("HOME")));
    }

    std::unique_ptr<TavelikAudioProcessor> makeProcessor()
    {
        return std::make_unique<TavelikAudioProcessor>();
    }

    LaneTables neutralLaneTables()
    {
        LaneTables tables;

        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
            std::fill (std::begin (tables.values[lane]), std::end (tables.values[lane]), laneNeutralValue (lane));

        return tables;
    }

    void setNeutralLanes (TavelikAudioProcessor& processor)
    {
        const auto tables = neutralLaneTables();

        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
            for (int i = 0; i < LaneTables::laneSize; ++i)
                processor.laneValues[(size_t) lane][(size_t) i].store (tables.values[lane][i]);

        processor.masterOnRef.set (0.0f);
    }
}
