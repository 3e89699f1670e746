#pragma once

#include <array>

/** The per-block copy of the lanes that the engine renders from: the 15 lane tables, their
    flags, the Dry/Wet Line flag and the three sidechain band shapes. A plain value, copied
    whole; the processor refills one every block from its atomics. */
struct LaneTables
{
    static constexpr int numLanes = 15;
    static constexpr int laneSize = 1024;
    static constexpr int numShapes = 3;
    static constexpr int shapeSize = 256;

    float values[numLanes][laneSize] {};
    bool custom[numLanes] {};
    bool on[numLanes] {};
    bool masterOn = false;
    float sidechain[numShapes][shapeSize] {};
};

/** Lane numbers, fixed throughout the system. */
namespace lanes
{
    enum Lane
    {
        build = 0,
        pitch,
        hp,
        lp,
        reverb,
        delay,
        vol,
        gate,
        width,
        pan,
        lfoDepth,
        lfoRate,
        glitch,
        hitRate,
        bomber
    };
}
