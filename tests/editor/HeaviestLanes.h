#pragma once

#include "processor/PluginProcessor.h"

#include <array>
#include <vector>

// The lane editor's most expensive picture, shared by its benchmark, its test and the
// snapshot tool: 32 bars, the LFO Rate lane synced under the MOD band with its own LFO on,
// 96 points, chop runs in every row, a tape stop and the hits of the rate pattern.
namespace lane_testing
{
    inline void setUpHeaviestLanes (TavelikAudioProcessor& processor)
    {
        processor.setParameterById ("length", 5.0f); // 32 bars
        processor.setParameterById ("lfoSync", 1.0f);
        processor.setParameterById ("lfoDepth", 0.8f);
        processor.setParameterById ("tapeStop", 2.0f);
        processor.randomChops (2);

        const std::array<int, 5> actions { 2, 5, 7, 8, 10 };

        for (int row = 0; row < 5; ++row)
            processor.paintChopSteps (row * 40, row * 40 + 30, actions[(size_t) row], row);

        std::vector<CurvePoint> line;

        for (int i = 0; i < 96; ++i)
            line.push_back ({ (float) i / 95.0f, 0.3f + 0.04f * (float) ((i * 7) % 10), 0.0f });

        processor.setLanePoints (lanes::lfoRate, line);

        auto lfo = processor.laneLfo (lanes::lfoRate);
        lfo.on = true;
        lfo.rate = 2.0f / 9.0f;
        lfo.depth = 0.4f;
        processor.setLaneLfo (lanes::lfoRate, lfo);
        processor.selectedLane = lanes::lfoRate;
    }
}
