#pragma once

#include <array>

/** The engine renders every call in chunks of at most this many samples. Each buffer that holds
    a chunk is sized from this one value, so that raising it raises them all. */
static constexpr int maxChunkSamples = 32;

/** The stage amounts of one chunk of at most 32 samples: the modulation computes them once
    per chunk from the lanes, the lane LFOs, the MOD LFOs, BOMBER and the global LFO, and every
    later stage of the chunk reads them from here. */
struct ChunkValues
{
    static constexpr int maxSamples = maxChunkSamples;

    float buildValue = 0.0f;
    float bomberAmount = 0.0f;

    float pitchSemitones = 0.0f; // -48..48
    float hpAmount = 0.0f;       // 0..1
    float lpAmount = 0.0f;       // lp closing amount 0..1 (the global LFO's filter target included)
    float reverbAmount = 0.0f;   // 0..1
    float reverbSize = 0.0f;     // 0..1
    float echoSend = 0.0f;       // 0..1
    float echoFeedback = 0.0f;   // 0..0.9
    float gateAmount = 0.0f;     // 0..1
    float widthAmount = 0.0f;    // -1..1
    float chopAmount = 0.0f;     // 0..1
    float pan = 0.0f;            // -1..1, before the global LFO
    float modVolume = 1.0f;      // product of the MOD LFOs aimed at the volume
    float lfoDepth = 0.0f;       // global LFO depth 0..1
    float lfoRate = 0.0f;        // global LFO rate: cycles per beat when synced, else Hz
    float volLane = 1.0f;        // lane 6 as the output stage reads it
    float hitRateLane = 0.0f;    // lane 13

    // Per sample of the chunk, from the global LFO: the pan of each sample (the chunk's pan
    // when the LFO does not aim at the pan) and the volume gain the LFO asks for (1 when it
    // does not aim at the volume). lfoGainInstant: the free LFO runs faster than the
    // volume smoother can follow, so the output stage takes each gain as it comes.
    std::array<float, maxSamples> samplePan {};
    std::array<float, maxSamples> lfoGain {};
    bool lfoGainInstant = false;
};
