#include "engine/Voices.h"

#include "engine/HitLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>

    // Eight-lane versions of the inner loops, for processors with AVX2, chosen while running.
    #if defined(__GNUC__) || defined(__clang__)
        #include <immintrin.h>
        #define QUENZEL_WIDE_KERNELS 1
        #define wideKernel           __attribute__ ((target ("avx2")))
    #elif defined(_MSC_VER)
        #include <immintrin.h>
        #define QUENZEL_WIDE_KERNELS 1
        #define wideKernel
    #endif
#endif

#ifndef QUENZEL_WIDE_KERNELS
    #define QUENZEL_WIDE_KERNELS 0
#endif

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Whatever adds up on the way to a voice, it never plays more than four octaves off.
    constexpr double maxSemitones = 48.0;
    constexpr double minPitchRatio = 1.0 / 16.0;
    constexpr double maxPitchRatio = 16.0;

    constexpr double fadeSeconds = 0.0015;
    constexpr double minReleaseSeconds = 0.004;
    constexpr double stopSeconds = 0.008;
    constexpr double takeOverSeconds = 0.002;
    constexpr double tailThresholdSeconds = 0.0075;
    constexpr double warpGrainSeconds = 0.05;
    constexpr double loopFadeSeconds = 0.03;
    constexpr double minLoopFadeFrames = 32.0;
    constexpr double minEnvelopeSeconds = 0.0003;
    constexpr double noGate = 1.0e-6;

    double semitonesToRatio (double semitones) noexcept
    {
        return std::pow (2.0, semitones / 12.0);
    }

    bool isUsable (const tvx::SampleData* sample) noexcept
    {
        return sample != nullptr && sample->getNumFrames() > 0 && sample->getNumChannels() > 0
               && sample->sampleRate > 0.0;
    }

    /** The loop crossfade length in frames for a cut span; below minLoopFadeFrames there is none. */
    double loopFadeFrames (const EngineVoice& voice, double span) noexcept
    {
        return std::min (0.25 * span, loopFadeSeconds * voice.sample->sampleRate);
    }
}

void VoicePool::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    reset();
}

void VoicePool::reset()
{
    for (auto& voice : voices)
        voice = EngineVoice {};

    lastTriggeredBeat = -1.0;
    lastTriggeredSample = -(int64_t (1) << 40);

    envelopeValue = 1.0f;
    envelopeHitBeat = -1.0;
    envelopeCounter = 0;
}

EngineVoice& VoicePool::claimVoice() noexcept
{
    auto* oldest = &voices.front();

    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[(size_t) v];

        if (! voice.active)
            return voice;

        if (voice.age > oldest->age)
            oldest = &voice;
    }

    fadeOutTakenOver (*oldest);
    return *oldest;
}

void VoicePool::fadeOutTakenOver (const EngineVoice& voice) noexcept
{
    // A voice still waiting for its start has not sounded yet: it can go at once.
    if (voice.startDelay > 0 || voice.sample == nullptr)
        return;

    auto* room = &voices[numVoices];

    for (int v = numVoices; v < (int) voices.size(); ++v)
    {
        auto& candidate = voices[(size_t) v];

        if (! candidate.active)
        {
            room = &candidate;
            break;
        }

        // With every place taken, the one furthest into its fade gives way.
        if (candidate.releaseLevel < room->releaseLevel)
            room = &candidate;
    }

    *room = voice;
    releaseVoice (*room);
    room->releaseStep = std::max (room->releaseStep, 1.0 / (takeOverSeconds * sampleRate));
}

EngineVoice* VoicePool::startVoice (const tvx::SampleData* sample, const HitEvent& hit, int startDelay,
                                    float pitchSemitones, float hitSemitone, float gateAmount, float gain,
                                    double beatsPerSample, const SlotSettings& slot)
{
    if (! isUsable (sample))
        return nullptr;

    auto& voice = claimVoice();
    voice = EngineVoice {};

    const auto fs = sampleRate;
    const auto len = (double) sample->getNumFrames();

    voice.active = true;
    voice.sample = sample;

    voice.cutStart = std::floor (juce::jlimit (0.0, 0.95, (double) slot.start) * len);
    voice.cutEnd = std::min (len, voice.cutStart + std::max (64.0, (len - voice.cutStart) * juce::jlimit (0.02, 1.0, (double) slot.length)));

    voice.direction = slot.reverse ? -1.0 : 1.0;
    voice.position = slot.reverse ? voice.cutEnd - 1.001 : voice.cutStart;
    voice.fadeIn = slot.reverse || voice.cutStart > 0.0;

    // Also a cut that runs to the sample's end fades out: a one-shot that ends above silence
    // would otherwise stop on a step.
    voice.fadeOut = true;
    voice.loop = slot.loop;

    const auto clampedHitSemitone = juce::jlimit (-maxSemitones, maxSemitones, (double) hitSemitone);
    const auto totalSemitones = juce::jlimit (-maxSemitones, maxSemitones,
                                              (double) pitchSemitones + (double) slot.pitch + clampedHitSemitone);
    voice.srRatio = sample->sampleRate / fs;
    voice.slotPitchRatio = semitonesToRatio (slot.pitch);
    voice.hitPitchRatio = semitonesToRatio (clampedHitSemitone);
    voice.rate = voice.srRatio * semitonesToRatio (totalSemitones);

    voice.startDelay = std::max (startDelay, 0);
    voice.releaseLevel = 1.0f;
    voice.age = 0.0;
    voice.hold = holdUntilReleased;
    voice.gain = gain * hit.velocity;
    voice.mode = juce::jlimit (0, 2, slot.mode);

    voice.attack = slot.attack > 0.0f ? slot.attack * fs : 0.0;
    voice.releaseStep = 1.0 / std::max (slot.release * fs, minReleaseSeconds * fs);
    voice.tail = slot.release > tailThresholdSeconds ? slot.release * fs : 0.0;

    voice.decayLevel = 1.0f;
    voice.decayCoef = slot.decay > 0.001f && slot.decay < engineTables::decayOffThreshold
                          ? (float) std::exp (-6.9 / (slot.decay * fs))
                          : 1.0f;

    voice.warpPhase = { 0.0, 0.5 };
    voice.warpStart = { voice.position, voice.position };
    voice.grainCountdown = 0.0;
    voice.note = -1;

    if (beatsPerSample > 0.0)
    {
        if (gateAmount > 0.001f)
            voice.hold = (6.0 - 5.55 * gateAmount) * hit.length / beatsPerSample;

        // An explicit gate always ends the hit; a looping slot would otherwise ring until released.
        auto limit = -1.0;

        if (hit.gate > noGate)
            limit = hit.gate;
        else if (slot.loop && hit.length > noGate)
            limit = hit.length;

        if (limit > 0.0)
            voice.hold = std::min (voice.hold, limit / beatsPerSample);
    }

    return &voice;
}

void VoicePool::triggerHits (double windowStart, double windowEnd, double chunkStartBeat, double beatsPerSample,
                             float pitchSemitones, float gateAmount, const EngineSettings& settings,
                             double lengthBeats, int64_t chunkSampleIndex, const std::vector<HitEvent>& hits,
                             const SlotSamples& slotSamples)
{
    if (settings.noVoices || beatsPerSample <= 0.0)
        return;

    const auto layers = countSoundingLayers (settings, slotSamples);

    if (layers == 0)
        return;

    const auto layer = layerGain (layers);
    const auto gapStart = lengthBeats - settings.dropGap - 1.0e-9;
    const auto halfBeatSamples = 0.5 / beatsPerSample;

    auto hit = std::lower_bound (hits.begin(), hits.end(), windowStart,
                                 [] (const HitEvent& h, double beat) { return h.beat < beat; });

    for (; hit != hits.end() && hit->beat < windowEnd; ++hit)
    {
        if (hit->beat >= gapStart)
            continue;

        // Truncated to a whole sample, with a hair of tolerance: chunk positions are sums of
        // per-sample increments, and a hit on an exact sample must not land one sample early.
        const auto delay = (int) juce::jlimit (-1.0e9, 1.0e9, (hit->beat - chunkStartBeat) / beatsPerSample + 1.0e-6);
        const auto sampleIndex = chunkSampleIndex + delay;

        // Several chunks or blocks may cover the same beat; the next pass of a looping build
        // comes at least half a beat of samples later.
        if (std::abs (hit->beat - lastTriggeredBeat) < 1.0e-6
            && std::abs ((double) (sampleIndex - lastTriggeredSample)) < halfBeatSamples)
            continue;

        markTriggered (hit->beat, sampleIndex);

        const auto semitone = hitSemitone (*hit, settings);

        for (int s = 0; s < numSlots; ++s)
        {
            const auto& slot = settings.slots[(size_t) s];

            if (isSounding (slotSamples[(size_t) s], slot))
                startVoice (slotSamples[(size_t) s], *hit, delay, pitchSemitones, semitone, gateAmount,
                            slot.level * layer, beatsPerSample, slot);
        }
    }
}

float VoicePool::readVoiceSample (const EngineVoice& voice, double position, int channel) noexcept
{
    const auto* data = voice.sample;

    if (data == nullptr || data->getNumChannels() <= 0)
        return 0.0f;

    const auto index = std::floor (position);
    const auto end = std::min (voice.cutEnd, (double) data->getNumFrames());

    // Written so that a NaN position reads as silence too.
    if (! (index >= voice.cutStart && index + 1.0 < end))
        return 0.0f;

    const auto i = (int) index;
    const auto frac = (float) (position - index);
    const auto* src = data->getChannel (std::min (channel, data->getNumChannels() - 1));
    return src[i] + frac * (src[i + 1] - src[i]);
}

namespace
{
    /** The longest stretch a voice renders without looking at its bounds again: it keeps the
        rounding of the summed steps far below the safety margin, and the scratch buffers small. */
    constexpr int maxQuietRun = 512;

    /** How far ahead, in output samples, a voice asks for the frames of its next call. */
    constexpr int prefetchSamples = 64;

    /** sin (pi x) for x in [0, 0.5], from its Taylor series up to the 15th power: within 1e-11,
        far below float rounding, with no library call in the loops that weight grains, and
        summed as a tree rather than one long chain. The vector version below repeats these
        very operations, so that both give the same bits. */
    constexpr double sineC1 = -1.0 / 6.0, sineC2 = 1.0 / 120.0, sineC3 = -1.0 / 5040.0, sineC4 = 1.0 / 362880.0,
                     sineC5 = -1.0 / 39916800.0, sineC6 = 1.0 / 6227020800.0, sineC7 = -1.0 / 1307674368000.0;

    forcedinline double sinHalfTurn (double x) noexcept
    {
        const auto t = pi * x;
        const auto z = t * t;
        const auto z2 = z * z;
        const auto z4 = z2 * z2;
        const auto low = (1.0 + sineC1 * z) + z2 * (sineC2 + sineC3 * z);
        const auto high = (sineC4 + sineC5 * z) + z2 * (sineC6 + sineC7 * z);
        return t * (low + z4 * high);
    }

    /** The grain window sin^2 (pi x phase), for a phase in [0, 1]. */
    forcedinline float squaredSine (double phase) noexcept
    {
        const auto s = sinHalfTurn (std::min (phase, 1.0 - phase));
        return (float) (s * s);
    }

    /** The frames a voice reads from. A read at p lies inside the cut (floor (p) >= cutStart and
        floor (p) + 1 < min (cutEnd, frames)) exactly when low <= p < high. */
    struct CutReader
    {
        const float* left = nullptr;
        const float* right = nullptr; // the left channel again for a mono sample
        double low = 0.0, high = 0.0;
        int frames = 0;    // in each channel
        bool wide = false; // the eight-lane loops may be used

        forcedinline bool contains (double p) const noexcept { return p >= low && p < high; }

        forcedinline void readInside (double p, float& l, float& r) const noexcept
        {
            const auto i = (int) p;
            const auto frac = (float) (p - (double) i);
            l = left[i] + frac * (left[i + 1] - left[i]);
            r = right[i] + frac * (right[i + 1] - right[i]);
        }

        forcedinline void read (double p, float& l, float& r) const noexcept
        {
            if (contains (p))
            {
                readInside (p, l, r);
            }
            else
            {
                l = 0.0f;
                r = 0.0f;
            }
        }
    };

    /** What stays fixed while one voice renders a call; setRate() renews the parts that follow the rate. */
    struct VoiceChunk
    {
        CutReader source;
        int mode = 0;
        double lastFrame = 0.0;
        double cutStart = 0.0, cutEndLessOne = 0.0, span = 0.0;
        bool forward = true, crossfade = false, fadeIn = false, fadeOut = false;
        double loopFade = 1.0, loopJump = 0.0;
        double direction = 1.0, step = 0.0, stepSize = 0.0;
        double fadeInLength = 1.0, fadeOutLength = 1.0;
        double attack = 0.0, hold = 0.0, tail = 0.0, tailStep = 1.0;
        float gain = 0.0f, releaseStep = 0.0f, decayCoef = 1.0f, formantGain = 1.0f;
        double warpIncrement = 0.0, warpReach = 0.0;
        double period = 16.0, srRatio = 1.0, grainInterval = 1.0, grainPhaseStep = 0.0, grainLife = 0.0;
        double margin = 0.0;
    };

    /** The fields of a voice that change from sample to sample, held in locals while it renders:
        the output pointers could alias the voice's float fields, which would then be reloaded and
        stored on every sample. */
    struct VoiceRun
    {
        double position = 0.0, age = 0.0;
        float releaseLevel = 1.0f, decayLevel = 1.0f;
        std::array<double, 2> warpPhase {}, warpStart {};
        double grainCountdown = 0.0;
        // The voice's own grain slots: no float output can alias a double or a bool.
        double* grainStart = nullptr;
        double* grainAge = nullptr;
        bool* grainOn = nullptr;
    };

    /** std::ceil for a frame position in [0, 2^31), without the library's care for every double. */
    forcedinline double ceilOfFrame (double x) noexcept
    {
        const auto whole = (double) (int) x;
        return whole < x ? whole + 1.0 : whole;
    }

    forcedinline double travelledIn (const VoiceChunk& k, double position) noexcept
    {
        return k.forward ? position - k.cutStart : k.cutEndLessOne - position;
    }

    template <bool inside>
    forcedinline void repitchSample (const VoiceChunk& k, const VoiceRun& v, double travelled, bool crossfading,
                                     float& outL, float& outR) noexcept
    {
        if (inside)
            k.source.readInside (v.position, outL, outR);
        else
            k.source.read (v.position, outL, outR);

        if (crossfading)
        {
            // The quarter turn of the equal-power crossfade: angle = turn x pi / 2.
            const auto into = travelled - k.loopJump;
            const auto turn = into / k.loopFade;
            const auto headPosition = k.forward ? k.cutStart + into : k.cutEndLessOne - into;
            float headL, headR;
            k.source.read (headPosition, headL, headR);
            const auto headGain = (float) sinHalfTurn (0.5 * turn);
            const auto tailGain = (float) sinHalfTurn (0.5 - 0.5 * turn);
            outL = headGain * headL + tailGain * outL;
            outR = headGain * headR + tailGain * outR;
        }
    }

    forcedinline void addWarpGrainSample (const VoiceChunk& k, double phase, double start, float& outL, float& outR) noexcept
    {
        float l, r;
        k.source.read (start + k.direction * phase * k.warpReach, l, r);
        const auto w = squaredSine (phase);
        outL += w * l;
        outR += w * r;
    }

    /** A Warp grain's phase moves on by one output sample; at the end of a grain the next one
        starts where the voice is now. */
    forcedinline void advanceWarpPhase (const VoiceChunk& k, double& phase, double& start, double position) noexcept
    {
        phase += k.warpIncrement;

        if (phase >= 1.0)
        {
            phase -= 1.0;
            start = position;
        }
    }

    forcedinline void warpSample (const VoiceChunk& k, VoiceRun& v, float& outL, float& outR) noexcept
    {
        outL = 0.0f;
        outR = 0.0f;

        for (size_t g = 0; g < 2; ++g)
        {
            addWarpGrainSample (k, v.warpPhase[g], v.warpStart[g], outL, outR);
            advanceWarpPhase (k, v.warpPhase[g], v.warpStart[g], v.position);
        }
    }

    forcedinline void addFormantGrainSample (const VoiceChunk& k, double start, double age, float& outL, float& outR) noexcept
    {
        float l, r;
        k.source.read (start + age * k.direction * k.srRatio, l, r);
        const auto w = squaredSine (age * k.grainPhaseStep);
        outL += w * l;
        outR += w * r;
    }

    /** One sample of the Formant grains, before the Formant gain. */
    forcedinline void formantSample (const VoiceChunk& k, VoiceRun& v, double travelled, float& outL, float& outR) noexcept
    {
        v.grainCountdown -= 1.0;

        if (v.grainCountdown <= 0.0)
        {
            v.grainCountdown += k.grainInterval;

            // Grains are cut at whole periods from the cut's start: taken where the voice is
            // now, they would all line up with the plain sample and the pitch would not move.
            const auto mark = std::floor (travelled / k.period) * k.period;
            const auto markPosition = k.forward ? k.cutStart + mark : k.cutEndLessOne - mark;

            for (int g = 0; g < EngineVoice::numGrains; ++g)
            {
                if (! v.grainOn[g])
                {
                    v.grainOn[g] = true;
                    v.grainStart[g] = markPosition - k.period * k.direction;
                    v.grainAge[g] = 0.0;
                    break;
                }
            }
        }

        outL = 0.0f;
        outR = 0.0f;

        for (int g = 0; g < EngineVoice::numGrains; ++g)
        {
            if (! v.grainOn[g])
                continue;

            if (v.grainAge[g] >= k.grainLife)
            {
                v.grainOn[g] = false;
                continue;
            }

            addFormantGrainSample (k, v.grainStart[g], v.grainAge[g], outL, outR);
            v.grainAge[g] += 1.0;
        }
    }

    /** One output sample with every check and envelope stage: the path for fades, attacks, loop
        points, release starts and cut ends. Returns false when the voice ends. */
    bool renderExactSample (const VoiceChunk& k, VoiceRun& v, float* left, float* right) noexcept
    {
        auto travelled = travelledIn (k, v.position);

        while (k.crossfade && travelled >= k.span)
        {
            travelled -= k.loopJump;
            v.position -= k.direction * k.loopJump;
        }

        const auto remaining = k.forward ? k.cutEndLessOne - v.position : v.position - k.cutStart;

        // floor (position) >= 0 and floor (position) + 1 < frames, NaN included.
        if (! (remaining > 0.0 && v.position >= 0.0 && v.position < k.lastFrame))
            return false;

        if (v.age >= k.hold)
        {
            v.releaseLevel -= k.releaseStep;

            if (v.releaseLevel <= 0.0f)
                return false;
        }

        auto e = 1.0;

        if (k.fadeIn)
            e = std::min (v.age / k.fadeInLength, 1.0);

        if (k.fadeOut && ! k.crossfade)
            e = std::min ({ e, remaining / k.fadeOutLength, 1.0 });

        if (k.attack > 1.0)
            e *= std::min (v.age / k.attack, 1.0);

        if (k.tail > 0.0 && ! k.crossfade)
            e *= std::min (remaining / k.tailStep / k.tail, 1.0);

        if (k.decayCoef < 1.0f && v.age >= k.attack)
        {
            v.decayLevel *= k.decayCoef;

            if (v.decayLevel < 1.0e-4f)
                return false;
        }

        float outL, outR;

        if (k.mode == 1)
        {
            warpSample (k, v, outL, outR);
        }
        else if (k.mode == 2)
        {
            formantSample (k, v, travelled, outL, outR);
            outL *= k.formantGain;
            outR *= k.formantGain;
        }
        else
        {
            repitchSample<false> (k, v, travelled, k.crossfade && travelled > k.loopJump, outL, outR);
        }

        const auto g = v.releaseLevel * k.gain * (float) e * v.decayLevel;

        if (right != nullptr)
        {
            *left += g * outL;
            *right += g * outR;
        }
        else
        {
            *left += g * 0.5f * (outL + outR);
        }

        v.position += k.step;
        v.age += 1.0;
        return true;
    }

    /** How many samples from here on play with the envelope at 1 and nothing to check: no fade,
        attack, release start, loop point, crossfade edge or cut end on the way, and the voice's
        position inside the cut. Errs short, by a margin far above the rounding of the summed
        steps; 0 when the next sample needs the exact path. */
    int quietSpan (const VoiceChunk& k, const VoiceRun& v, int available, bool& releasing, bool& crossfading) noexcept
    {
        if ((k.fadeIn && ! (v.age / k.fadeInLength >= 1.0))
            || (k.attack > 1.0 && ! (v.age / k.attack >= 1.0))
            || (k.decayCoef < 1.0f && ! (v.age >= k.attack))
            || ! (k.stepSize > 0.0))
            return 0;

        const auto travelled = travelledIn (k, v.position);
        auto limit = k.span;
        crossfading = false;

        if (k.mode == 0 && k.crossfade)
        {
            if (travelled > k.loopJump)
                crossfading = true;
            else
                limit = k.loopJump;
        }

        if (! k.crossfade)
        {
            if (k.fadeOut)
                limit = std::min (limit, k.span - k.fadeOutLength);

            if (k.tail > 0.0)
                limit = std::min (limit, k.span - k.tailStep * k.tail);
        }

        const auto room = limit - k.margin - travelled;

        if (! (travelled >= 0.0 && room >= 0.0))
            return 0;

        auto n = room >= k.stepSize * (double) (available - 1) ? available : (int) (room / k.stepSize) + 1;

        releasing = v.age >= k.hold;

        if (! releasing && v.age + (double) (n - 1) >= k.hold)
        {
            n = (int) std::min ((double) n, std::ceil (k.hold - v.age));

            while (n > 0 && v.age + (double) (n - 1) >= k.hold)
                --n;
        }

        const auto reach = k.direction * (k.stepSize * (double) (n - 1) + k.margin);

        if (n <= 0 || ! (k.source.contains (v.position) && k.source.contains (v.position + reach)))
            return 0;

        return n;
    }

    //==============================================================================
    /*  The quiet runs add up their sequences (positions, grain phases) one rounded sum at a
        time, as the voice always did, yet take four samples at once. They can, because inside
        one binade [2^e, 2^(e+1)) the doubles are the multiples of one unit: a value on that grid
        plus a step rounds to the value plus the step rounded to the grid, the same stride every
        time, unless the sum falls exactly halfway. So while a sequence stays in its binade and
        no sum is such a tie, its j-th value is start + j x stride exactly. */

    uint64_t bitsOf (double x) noexcept
    {
        uint64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    double fromBits (uint64_t bits) noexcept
    {
        double x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    /** The binade of a positive normal value, as its exponent field; 0 for anything else (the
        sign bit comes along, so a negative value never matches a positive one). */
    uint64_t binadeOf (double x) noexcept
    {
        const auto field = bitsOf (x) >> 52;
        return field > 54 && field < 0x7ff ? field : 0;
    }

    /** The stride of start + step + step ..., when it holds for the values up to the n-th. */
    bool findExactStride (double start, double step, int n, double& stride) noexcept
    {
        const auto binade = binadeOf (start);

        if (binade == 0)
            return false;

        stride = (start + step) - start;
        const auto last = start + (double) n * stride;

        // Going down, no value may land on the binade's lowest one: a sum just below it would
        // round on the finer grid underneath.
        return binadeOf (last) == binade && last != fromBits (binade << 52)
               && std::abs (step - stride) != fromBits ((binade - 53) << 52);
    }

    /** How many values of start + step + step ... from start on stay below the top of start's
        binade (at most available), with their stride; 0 when the very next sum leaves it or
        could be a tie. For a rising sequence (a grain phase). */
    int exactRunBelowBinadeTop (double start, double step, int available, double& stride) noexcept
    {
        const auto binade = binadeOf (start);

        if (binade == 0 || ! (step > 0.0))
            return 0;

        const auto top = fromBits ((binade + 1) << 52);
        const auto next = start + step;

        if (! (next < top))
            return 0;

        stride = next - start;

        if (std::abs (step - stride) == fromBits ((binade - 53) << 52))
            return 0;

        if (start + (double) (available - 1) * stride < top)
            return available;

        auto n = (int) std::ceil ((top - start) / stride);

        while (n > 1 && ! (start + (double) (n - 1) * stride < top))
            --n;

        return n;
    }

    /** Where a voice is j samples into a run. */
    struct PositionTrack
    {
        double start = 0.0, step = 0.0, stride = 0.0;
        bool exact = false;

        PositionTrack (double startPosition, double stepSize, int count) noexcept
            : start (startPosition), step (stepSize)
        {
            exact = findExactStride (start, step, count, stride);
        }

        double at (int j) const noexcept
        {
            if (exact)
                return start + (double) j * stride;

            auto p = start;

            for (int i = 0; i < j; ++i)
                p += step;

            return p;
        }
    };

#if JUCE_USE_SSE_INTRINSICS
    /** sinHalfTurn() and squaredSine() for two lanes, operation for operation. */
    forcedinline __m128d sinHalfTurn (__m128d x) noexcept
    {
        const auto t = _mm_mul_pd (_mm_set1_pd (pi), x);
        const auto z = _mm_mul_pd (t, t);
        const auto z2 = _mm_mul_pd (z, z);
        const auto z4 = _mm_mul_pd (z2, z2);
        const auto mulAdd = [] (double a, double b, __m128d zz) noexcept {
            return _mm_add_pd (_mm_set1_pd (a), _mm_mul_pd (_mm_set1_pd (b), zz));
        };
        const auto low = _mm_add_pd (mulAdd (1.0, sineC1, z), _mm_mul_pd (z2, mulAdd (sineC2, sineC3, z)));
        const auto high = _mm_add_pd (mulAdd (sineC4, sineC5, z), _mm_mul_pd (z2, mulAdd (sineC6, sineC7, z)));
        return _mm_mul_pd (t, _mm_add_pd (low, _mm_mul_pd (z4, high)));
    }

    /** Adds four gained samples of a voice into the output: both channels, or their mean into a mono one. */
    forcedinline void addToOutput (float* left, float* right, int i, __m128 g, __m128 l, __m128 r, bool stereoOut) noexcept
    {
        if (stereoOut)
        {
            _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), _mm_mul_ps (g, l)));
            _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), _mm_mul_ps (g, r)));
        }
        else
        {
            const auto mix = _mm_mul_ps (_mm_mul_ps (g, _mm_set1_ps (0.5f)), _mm_add_ps (l, r));
            _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), mix));
        }
    }

    forcedinline __m128 squaredSine (__m128d phase01, __m128d phase23) noexcept
    {
        const auto one = _mm_set1_pd (1.0);
        const auto s01 = sinHalfTurn (_mm_min_pd (_mm_sub_pd (one, phase01), phase01));
        const auto s23 = sinHalfTurn (_mm_min_pd (_mm_sub_pd (one, phase23), phase23));
        return _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (s01, s01)), _mm_cvtpd_ps (_mm_mul_pd (s23, s23)));
    }

    /** The four frames at p01 and p23 and the four frames after them, from one channel, with the
        interpolation fractions: the same float arithmetic as CutReader::readInside(). */
    struct FourReads
    {
        __m128 frac;
        alignas (16) int index[4];

        FourReads (__m128d p01, __m128d p23) noexcept
        {
            const auto i01 = _mm_cvttpd_epi32 (p01);
            const auto i23 = _mm_cvttpd_epi32 (p23);
            const auto f01 = _mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (i01)));
            const auto f23 = _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (i23)));
            frac = _mm_movelh_ps (f01, f23);
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_unpacklo_epi64 (i01, i23));
        }

        forcedinline __m128 read (const float* channel) const noexcept
        {
            // Each 8-byte load brings a frame and the one after it.
            const auto pair = [channel] (int i) noexcept {
                return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (channel + i)));
            };
            const auto q01 = _mm_unpacklo_ps (pair (index[0]), pair (index[1]));
            const auto q23 = _mm_unpacklo_ps (pair (index[2]), pair (index[3]));
            const auto a = _mm_movelh_ps (q01, q23);
            const auto b = _mm_movehl_ps (q23, q01);
            return _mm_add_ps (a, _mm_mul_ps (frac, _mm_sub_ps (b, a)));
        }
    };

    /** Four Repitch samples at a time at position + j x stride, in the loop crossfade or not, as
        repitchSample() takes them; every read (the crossfade's head too) inside the cut. */
    template <bool crossfading, bool perSampleGain, bool stereoOut>
    void renderRepitchBlock (const VoiceChunk& k, double position, double stride, int count, float gain,
                             const float* gains, float* left, float* right) noexcept
    {
        const auto source = k.source;
        auto p01 = _mm_set_pd (position + stride, position);
        auto p23 = _mm_add_pd (p01, _mm_set1_pd (2.0 * stride));
        const auto stride4 = _mm_set1_pd (4.0 * stride);
        const auto constantGain = _mm_set1_ps (gain);

        // The crossfade: travelled = sign x position + offset, head = headOffset + sign x into.
        const auto sign = _mm_set1_pd (k.forward ? 1.0 : -1.0);
        const auto offset = _mm_set1_pd (k.forward ? -k.cutStart : k.cutEndLessOne);
        const auto headOffset = _mm_set1_pd (k.forward ? k.cutStart : k.cutEndLessOne);
        const auto loopJump = _mm_set1_pd (k.loopJump);
        const auto loopFade = _mm_set1_pd (k.loopFade);

        const auto fadeGains = [] (__m128d turn01, __m128d turn23, __m128& headGain, __m128& tailGain) noexcept {
            const auto half = _mm_set1_pd (0.5);
            headGain = _mm_movelh_ps (_mm_cvtpd_ps (sinHalfTurn (_mm_mul_pd (half, turn01))),
                                      _mm_cvtpd_ps (sinHalfTurn (_mm_mul_pd (half, turn23))));
            tailGain = _mm_movelh_ps (_mm_cvtpd_ps (sinHalfTurn (_mm_sub_pd (half, _mm_mul_pd (half, turn01)))),
                                      _mm_cvtpd_ps (sinHalfTurn (_mm_sub_pd (half, _mm_mul_pd (half, turn23)))));
        };

        for (int i = 0; i < count; i += 4)
        {
            const FourReads reads (p01, p23);
            auto l = reads.read (source.left);
            auto r = reads.read (source.right);

            if (crossfading)
            {
                // sign x position is the exact negation going backwards, so this is travelledIn().
                const auto into01 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (sign, p01), offset), loopJump);
                const auto into23 = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (sign, p23), offset), loopJump);
                const FourReads heads (_mm_add_pd (headOffset, _mm_mul_pd (sign, into01)),
                                       _mm_add_pd (headOffset, _mm_mul_pd (sign, into23)));
                __m128 headGain, tailGain;
                fadeGains (_mm_div_pd (into01, loopFade), _mm_div_pd (into23, loopFade), headGain, tailGain);
                l = _mm_add_ps (_mm_mul_ps (headGain, heads.read (source.left)), _mm_mul_ps (tailGain, l));
                r = _mm_add_ps (_mm_mul_ps (headGain, heads.read (source.right)), _mm_mul_ps (tailGain, r));
            }

            const auto g = perSampleGain ? _mm_loadu_ps (gains + i) : constantGain;

            addToOutput (left, right, i, g, l, r, stereoOut);

            p01 = _mm_add_pd (p01, stride4);
            p23 = _mm_add_pd (p23, stride4);
        }
    }

    forcedinline void addFourGrainSamples (const CutReader& source, __m128d p01, __m128d p23, __m128 window,
                                           float* sumL, float* sumR) noexcept
    {
        const FourReads reads (p01, p23);
        _mm_storeu_ps (sumL, _mm_add_ps (_mm_loadu_ps (sumL), _mm_mul_ps (window, reads.read (source.left))));
        _mm_storeu_ps (sumR, _mm_add_ps (_mm_loadu_ps (sumR), _mm_mul_ps (window, reads.read (source.right))));
    }

    /** Samples of one grain into the sums, four at a time: phase_j = phase + j x stride, the read
        at start + phase_j x signedScale and the window sin^2 (pi x phase_j x windowScale), as the
        one-sample code takes them (with a direction of 1 or -1, direction x phase x scale rounds
        as phase x (direction x scale)). Every read inside the cut. In a last partial four, the
        lanes past the end read the first lane's frames again and add nothing, so the sums must
        have room for three more. */
    template <bool scaledWindow>
    void addGrainBlock (const CutReader source, double start, double signedScale, double phase, double stride,
                        double windowScale, int count, float* sumL, float* sumR) noexcept
    {
        auto ph01 = _mm_set_pd (phase + stride, phase);
        auto ph23 = _mm_add_pd (ph01, _mm_set1_pd (2.0 * stride));
        const auto stride4 = _mm_set1_pd (4.0 * stride);
        const auto startV = _mm_set1_pd (start);
        const auto scaleV = _mm_set1_pd (signedScale);
        const auto windowScaleV = _mm_set1_pd (windowScale);

        const auto window = [&]() noexcept {
            return scaledWindow ? squaredSine (_mm_mul_pd (ph01, windowScaleV), _mm_mul_pd (ph23, windowScaleV))
                                : squaredSine (ph01, ph23);
        };

        int i = 0;

        for (; i + 4 <= count; i += 4)
        {
            addFourGrainSamples (source, _mm_add_pd (startV, _mm_mul_pd (ph01, scaleV)), _mm_add_pd (startV, _mm_mul_pd (ph23, scaleV)),
                                 window(), sumL + i, sumR + i);
            ph01 = _mm_add_pd (ph01, stride4);
            ph23 = _mm_add_pd (ph23, stride4);
        }

        if (const auto rest = count - i)
        {
            const auto p01 = _mm_add_pd (startV, _mm_mul_pd (ph01, scaleV));
            const auto p23 = _mm_add_pd (startV, _mm_mul_pd (ph23, scaleV));
            const auto first = _mm_unpacklo_pd (p01, p01);
            const auto lanes = _mm_castsi128_ps (_mm_set_epi32 (0, rest > 2 ? -1 : 0, rest > 1 ? -1 : 0, -1));
            addFourGrainSamples (source, rest > 1 ? p01 : first, rest > 2 ? _mm_move_sd (first, p23) : first,
                                 _mm_and_ps (lanes, window()), sumL + i, sumR + i);
        }
    }
#endif

#if QUENZEL_WIDE_KERNELS
    /*  The eight-lane loops take the same steps as the four-lane ones above, lane for lane, so
        both give the same bits. What they save is the reads: eight reads that lie within
        fifteen frames of each other come from two loads, the frames picked by lane. */

    /** The most a read may move from one sample to the next for eight of them, and the frame
        after each, to lie within the sixteen frames of two loads: 7 x 1.75 + 1 rounds to 14 at most. */
    constexpr double maxWideStep = 1.75;

    /** Whether eight-lane reads can be used for reads from first to last (either way round),
        moving by step: each load of sixteen frames from the lowest read must stay in the sample. */
    bool wideReadsFit (const CutReader& source, double first, double last, double step) noexcept
    {
        return source.wide && std::abs (step) <= maxWideStep && (int) std::max (first, last) + 16 <= source.frames;
    }

    /** Eight reads from one base frame: the fractions, and each read's frame and the one after it
        as offsets from the base. */
    struct EightReads
    {
        __m256 frac;
        __m256i offset, nextOffset;
        int base;
    };

    wideKernel forcedinline EightReads eightReads (__m256d p0123, __m256d p4567, bool rising) noexcept
    {
        const auto i0123 = _mm256_cvttpd_epi32 (p0123);
        const auto i4567 = _mm256_cvttpd_epi32 (p4567);
        const auto f0123 = _mm256_cvtpd_ps (_mm256_sub_pd (p0123, _mm256_cvtepi32_pd (i0123)));
        const auto f4567 = _mm256_cvtpd_ps (_mm256_sub_pd (p4567, _mm256_cvtepi32_pd (i4567)));

        EightReads reads;
        reads.frac = _mm256_set_m128 (f4567, f0123);
        reads.base = rising ? _mm_cvtsi128_si32 (i0123) : _mm_extract_epi32 (i4567, 3);
        reads.offset = _mm256_sub_epi32 (_mm256_set_m128i (i4567, i0123), _mm256_set1_epi32 (reads.base));
        reads.nextOffset = _mm256_add_epi32 (reads.offset, _mm256_set1_epi32 (1));
        return reads;
    }

    /** Lane j of the result is frame offset[j] of the sixteen in low and high. */
    wideKernel forcedinline __m256 pickFrames (__m256 low, __m256 high, __m256i offset) noexcept
    {
        // The permutes look at the offset's low three bits; its fourth bit, shifted to the sign, picks the half.
        return _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, offset), _mm256_permutevar8x32_ps (high, offset),
                                 _mm256_castsi256_ps (_mm256_slli_epi32 (offset, 28)));
    }

    /** The eight interpolated reads of one channel: the same float arithmetic as CutReader::readInside(). */
    wideKernel forcedinline __m256 readEight (const EightReads& reads, const float* channel) noexcept
    {
        const auto low = _mm256_loadu_ps (channel + reads.base);
        const auto high = _mm256_loadu_ps (channel + reads.base + 8);
        const auto a = pickFrames (low, high, reads.offset);
        const auto b = pickFrames (low, high, reads.nextOffset);
        return _mm256_add_ps (a, _mm256_mul_ps (reads.frac, _mm256_sub_ps (b, a)));
    }

    /** addToOutput() for eight samples. */
    wideKernel forcedinline void addEightToOutput (float* left, float* right, int i, __m256 g, __m256 l, __m256 r,
                                                   bool stereoOut) noexcept
    {
        if (stereoOut)
        {
            _mm256_storeu_ps (left + i, _mm256_add_ps (_mm256_loadu_ps (left + i), _mm256_mul_ps (g, l)));
            _mm256_storeu_ps (right + i, _mm256_add_ps (_mm256_loadu_ps (right + i), _mm256_mul_ps (g, r)));
        }
        else
        {
            const auto mix = _mm256_mul_ps (_mm256_mul_ps (g, _mm256_set1_ps (0.5f)), _mm256_add_ps (l, r));
            _mm256_storeu_ps (left + i, _mm256_add_ps (_mm256_loadu_ps (left + i), mix));
        }
    }

    /** start + j x stride for j = 0 .. 3; exact where start + stride + stride ... is (see PositionTrack). */
    wideKernel forcedinline __m256d firstFour (double start, double stride) noexcept
    {
        return _mm256_add_pd (_mm256_set1_pd (start), _mm256_mul_pd (_mm256_set_pd (3.0, 2.0, 1.0, 0.0), _mm256_set1_pd (stride)));
    }

    /** Repitch samples outside the loop crossfade, eight at a time, as renderRepitchBlock() takes
        them; count is a multiple of eight and every read inside the cut. */
    template <bool perSampleGain, bool stereoOut>
    wideKernel void renderRepitchWide (const CutReader& source, double position, double stride, int count, float gain,
                                       const float* gains, float* left, float* right) noexcept
    {
        auto p0123 = firstFour (position, stride);
        auto p4567 = _mm256_add_pd (p0123, _mm256_set1_pd (4.0 * stride));
        const auto stride8 = _mm256_set1_pd (8.0 * stride);
        const auto constantGain = _mm256_set1_ps (gain);
        const bool rising = stride > 0.0;

        for (int i = 0; i < count; i += 8)
        {
            const auto reads = eightReads (p0123, p4567, rising);
            const auto l = readEight (reads, source.left);
            const auto r = readEight (reads, source.right);
            addEightToOutput (left, right, i, perSampleGain ? _mm256_loadu_ps (gains + i) : constantGain, l, r, stereoOut);

            p0123 = _mm256_add_pd (p0123, stride8);
            p4567 = _mm256_add_pd (p4567, stride8);
        }
    }

    /** a + b x z, in four lanes. */
    wideKernel forcedinline __m256d mulAdd (double a, double b, __m256d z) noexcept
    {
        return _mm256_add_pd (_mm256_set1_pd (a), _mm256_mul_pd (_mm256_set1_pd (b), z));
    }

    /** sinHalfTurn() for four lanes, operation for operation. */
    wideKernel forcedinline __m256d sinHalfTurnWide (__m256d x) noexcept
    {
        const auto t = _mm256_mul_pd (_mm256_set1_pd (pi), x);
        const auto z = _mm256_mul_pd (t, t);
        const auto z2 = _mm256_mul_pd (z, z);
        const auto z4 = _mm256_mul_pd (z2, z2);
        const auto low = _mm256_add_pd (mulAdd (1.0, sineC1, z), _mm256_mul_pd (z2, mulAdd (sineC2, sineC3, z)));
        const auto high = _mm256_add_pd (mulAdd (sineC4, sineC5, z), _mm256_mul_pd (z2, mulAdd (sineC6, sineC7, z)));
        return _mm256_mul_pd (t, _mm256_add_pd (low, _mm256_mul_pd (z4, high)));
    }

    /** squaredSine() for four phases. */
    wideKernel forcedinline __m128 squaredSineWide (__m256d phase) noexcept
    {
        const auto s = sinHalfTurnWide (_mm256_min_pd (_mm256_sub_pd (_mm256_set1_pd (1.0), phase), phase));
        return _mm256_cvtpd_ps (_mm256_mul_pd (s, s));
    }

    /** addGrainBlock() eight samples at a time, for a count that is a multiple of eight. */
    template <bool scaledWindow>
    wideKernel void addGrainWide (const CutReader source, double start, double signedScale, double phase, double stride,
                                  double windowScale, int count, float* sumL, float* sumR) noexcept
    {
        auto ph0123 = firstFour (phase, stride);
        auto ph4567 = _mm256_add_pd (ph0123, _mm256_set1_pd (4.0 * stride));
        const auto stride8 = _mm256_set1_pd (8.0 * stride);
        const auto startV = _mm256_set1_pd (start);
        const auto scaleV = _mm256_set1_pd (signedScale);
        const auto windowScaleV = _mm256_set1_pd (windowScale);
        const bool rising = signedScale * stride > 0.0;

        for (int i = 0; i < count; i += 8)
        {
            const auto reads = eightReads (_mm256_add_pd (startV, _mm256_mul_pd (ph0123, scaleV)),
                                           _mm256_add_pd (startV, _mm256_mul_pd (ph4567, scaleV)), rising);
            const auto w0123 = squaredSineWide (scaledWindow ? _mm256_mul_pd (ph0123, windowScaleV) : ph0123);
            const auto w4567 = squaredSineWide (scaledWindow ? _mm256_mul_pd (ph4567, windowScaleV) : ph4567);
            const auto w = _mm256_set_m128 (w4567, w0123);
            _mm256_storeu_ps (sumL + i, _mm256_add_ps (_mm256_loadu_ps (sumL + i), _mm256_mul_ps (w, readEight (reads, source.left))));
            _mm256_storeu_ps (sumR + i, _mm256_add_ps (_mm256_loadu_ps (sumR + i), _mm256_mul_ps (w, readEight (reads, source.right))));
            ph0123 = _mm256_add_pd (ph0123, stride8);
            ph4567 = _mm256_add_pd (ph4567, stride8);
        }
    }
#endif

    /** One grain's description over a run of samples: phase_j = phase + j x stride exactly, the
        read at start + direction x phase_j x scale, the window sin^2 (pi x phase_j x windowScale). */
    struct GrainSpan
    {
        double start, direction, scale, phase, stride, windowScale;

        double readAt (int j) const noexcept { return start + direction * (phase + (double) j * stride) * scale; }
    };

    /** Adds count samples of a grain into the sums. Reads move one way along a grain (the scale
        is positive), so those inside the cut form one stretch; the reads outside it give
        nothing, as they always did. */
    template <typename AddOneSample>
    void addGrainSpan (const CutReader& source, const GrainSpan& grain, int count, float* sumL, float* sumR,
                       AddOneSample&& addOneSample) noexcept
    {
        if (count <= 0)
            return;

        const auto inside = [&] (int j) { return source.contains (grain.readAt (j)); };
        int first = 0, last = count - 1;

        if (! inside (first) || ! inside (last))
        {
            if (! (std::isfinite (grain.readAt (first)) && std::isfinite (grain.readAt (last))))
            {
                for (int j = 0; j < count; ++j)
                    addOneSample (j, sumL[j], sumR[j]);

                return;
            }

            // The first sample for which a monotonic test holds, by halving; count for none.
            const auto firstWhere = [count] (auto&& test) {
                int lo = 0, hi = count;

                while (lo < hi)
                {
                    const auto mid = (lo + hi) / 2;

                    if (test (mid))
                        hi = mid;
                    else
                        lo = mid + 1;
                }

                return lo;
            };

            const auto belowCut = [&] (int j) { return grain.readAt (j) < source.low; };
            const auto aboveCut = [&] (int j) { return ! inside (j) && ! belowCut (j); };

            if (grain.direction > 0.0)
            {
                first = firstWhere ([&] (int j) { return ! belowCut (j); });
                last = firstWhere (aboveCut) - 1;
            }
            else
            {
                first = firstWhere ([&] (int j) { return ! aboveCut (j); });
                last = firstWhere (belowCut) - 1;
            }

            if (first > last)
                return;
        }

#if JUCE_USE_SSE_INTRINSICS
        auto phase = grain.phase + (double) first * grain.stride;
        const auto signedScale = grain.direction * grain.scale;
        auto n = last + 1 - first;
        const bool scaled = grain.windowScale != 1.0;

    #if QUENZEL_WIDE_KERNELS
        const auto wideCount = n & ~7;

        if (wideCount > 0
            && wideReadsFit (source, grain.readAt (first), grain.readAt (first + wideCount - 1), grain.stride * signedScale))
        {
            if (scaled)
                addGrainWide<true> (source, grain.start, signedScale, phase, grain.stride, grain.windowScale, wideCount, sumL + first, sumR + first);
            else
                addGrainWide<false> (source, grain.start, signedScale, phase, grain.stride, 1.0, wideCount, sumL + first, sumR + first);

            // Exact: phase + j x stride is, for every j of the span.
            phase += (double) wideCount * grain.stride;
            first += wideCount;
            n -= wideCount;
        }
    #endif

        if (n <= 0)
            return;

        if (scaled)
            addGrainBlock<true> (source, grain.start, signedScale, phase, grain.stride, grain.windowScale, n, sumL + first, sumR + first);
        else
            addGrainBlock<false> (source, grain.start, signedScale, phase, grain.stride, 1.0, n, sumL + first, sumR + first);
#else
        for (auto j = first; j <= last; ++j)
            addOneSample (j, sumL[j], sumR[j]);
#endif
    }

    /** One Warp grain over count samples of a quiet run, added into the sums. */
    void addWarpGrainRun (const VoiceChunk& k, double& phase, double& start, const PositionTrack& track, int count,
                          float* sumL, float* sumR) noexcept
    {
        int i = 0;

        while (i < count)
        {
            double stride = 0.0;
            const auto n = exactRunBelowBinadeTop (phase, k.warpIncrement, count - i, stride);

            if (n >= 2)
            {
                const GrainSpan grain { start, k.direction, k.warpReach, phase, stride, 1.0 };
                addGrainSpan (k.source, grain, n, sumL + i, sumR + i, [&] (int j, float& l, float& r) {
                    addWarpGrainSample (k, grain.phase + (double) j * stride, start, l, r);
                });

                // The last phase of the stretch, then the sum that moves it on, as one sample would.
                phase += (double) (n - 1) * stride;
                i += n;
                advanceWarpPhase (k, phase, start, track.at (i - 1));
            }
            else
            {
                addWarpGrainSample (k, phase, start, sumL[i], sumR[i]);
                advanceWarpPhase (k, phase, start, track.at (i));
                ++i;
            }
        }
    }

    /** One Formant grain slot over count samples in which no grain starts. Returns false when the
        grain ends before the last of them; a grain that reaches its length on the sample after
        them is left for that sample to end. */
    bool addFormantGrainRun (const VoiceChunk& k, double start, double& age, int count, float* sumL, float* sumR) noexcept
    {
        const auto left = k.grainLife - age;
        const auto n = left < (double) count ? std::max (0, (int) left) : count;
        const GrainSpan grain { start, k.direction, k.srRatio, age, 1.0, k.grainPhaseStep };

        addGrainSpan (k.source, grain, n, sumL, sumR, [&] (int j, float& l, float& r) {
            addFormantGrainSample (k, start, grain.phase + (double) j, l, r);
        });

        age += (double) n;
        return n == count;
    }

    /** The Formant grains over count samples of a quiet run, into the sums (before the gain). */
    void addFormantRun (const VoiceChunk& k, VoiceRun& v, const PositionTrack& track, int count,
                        float* sumL, float* sumR) noexcept
    {
        int i = 0;

        while (i < count)
        {
            // The countdown falls by exactly one per sample until it gets to 1 or below; the
            // sample whose decrement takes it to 0 or below starts a grain.
            const auto countdown = v.grainCountdown;
            const auto untilStart = countdown > 1.0 ? std::ceil (countdown) - 1.0 : 0.0;
            const auto n = untilStart < (double) (count - i) ? (int) untilStart : count - i;

            if (n > 0)
            {
                // Slot after slot, so that every sample's sum is taken in slot order as before.
                for (int g = 0; g < EngineVoice::numGrains; ++g)
                    if (v.grainOn[g] && ! addFormantGrainRun (k, v.grainStart[g], v.grainAge[g], n, sumL + i, sumR + i))
                        v.grainOn[g] = false;

                v.grainCountdown = countdown - (double) n;
                i += n;
            }
            else
            {
                v.position = track.at (i);
                formantSample (k, v, travelledIn (k, v.position), sumL[i], sumR[i]);
                ++i;
            }
        }
    }

    /** The voice's gain over a run's sums, added into the output. */
    template <bool perSampleGain, bool stereoOut>
    void addSums (const float* sumL, const float* sumR, int count, float sumGain, float gain, const float* gains,
                  float* left, float* right) noexcept
    {
        int i = 0;

#if JUCE_USE_SSE_INTRINSICS
        const auto sumGainV = _mm_set1_ps (sumGain);
        const auto gainV = _mm_set1_ps (gain);

        for (; i + 4 <= count; i += 4)
        {
            const auto g = perSampleGain ? _mm_loadu_ps (gains + i) : gainV;
            const auto l = _mm_mul_ps (_mm_loadu_ps (sumL + i), sumGainV);
            const auto r = _mm_mul_ps (_mm_loadu_ps (sumR + i), sumGainV);

            addToOutput (left, right, i, g, l, r, stereoOut);
        }
#endif

        for (; i < count; ++i)
        {
            const auto g = perSampleGain ? gains[i] : gain;
            const auto l = sumL[i] * sumGain;
            const auto r = sumR[i] * sumGain;

            if (stereoOut)
            {
                left[i] += g * l;
                right[i] += g * r;
            }
            else
            {
                left[i] += g * 0.5f * (l + r);
            }
        }
    }

    /** Samples that quietSpan() cleared, in code specialised for the mode, the crossfade, a gain
        that moves (release or decay) and the output's channels. Stops early, setting ended, when
        the release or the decay runs out. */
    template <int mode, bool crossfading, bool varyingGain, bool stereoOut>
    int renderQuietRun (const VoiceChunk& k, VoiceRun& run, float* left, float* right, int count,
                        bool releasing, bool& ended) noexcept
    {
        auto v = run;
        const auto gain = k.gain;
        const auto g = v.releaseLevel * gain * v.decayLevel;

        // A moving gain is a chain of float steps that the reads do not depend on: taken first,
        // it also tells where the voice ends.
        float gains[varyingGain ? maxQuietRun : 1];

        if (varyingGain)
        {
            const auto releaseStep = k.releaseStep;
            const auto decayCoef = k.decayCoef;
            const bool decaying = decayCoef < 1.0f;
            auto releaseLevel = v.releaseLevel;
            auto decayLevel = v.decayLevel;
            int n = 0;

            for (; n < count; ++n)
            {
                if (releasing)
                {
                    releaseLevel -= releaseStep;

                    if (releaseLevel <= 0.0f)
                    {
                        ended = true;
                        break;
                    }
                }

                if (decaying)
                {
                    decayLevel *= decayCoef;

                    if (decayLevel < 1.0e-4f)
                    {
                        ended = true;
                        break;
                    }
                }

                gains[n] = releaseLevel * gain * decayLevel;
            }

            v.releaseLevel = releaseLevel;
            v.decayLevel = decayLevel;
            count = n;
        }

        if (mode == 0)
        {
            const auto step = k.step;
            int i = 0;

            // One sample at a time, up to a sample index: the path for whatever the blocks leave.
            const auto renderOneByOne = [&] (int until) noexcept {
                for (; i < until; ++i)
                {
                    float outL, outR;
                    repitchSample<true> (k, v, crossfading ? travelledIn (k, v.position) : 0.0, crossfading, outL, outR);
                    const auto gi = varyingGain ? gains[i] : g;

                    if (stereoOut)
                    {
                        left[i] += gi * outL;
                        right[i] += gi * outR;
                    }
                    else
                    {
                        left[i] += gi * 0.5f * (outL + outR);
                    }

                    v.position += step;
                    v.age += 1.0;
                }
            };

#if JUCE_USE_SSE_INTRINSICS
            // In the crossfade the head's reads, which move one way, must lie inside too.
            const auto headInside = [&k] (double position) {
                const auto into = travelledIn (k, position) - k.loopJump;
                return k.source.contains (k.forward ? k.cutStart + into : k.cutEndLessOne - into);
            };

            const auto rightAt = [right] (int j) noexcept { return stereoOut ? right + j : nullptr; };

            // A run can cross into the next binade of positions, where the stride changes: the
            // stretch that holds the crossing goes a chunk's length at a time.
            static constexpr int shortPiece = 32;

            while (count - i >= 8)
            {
                double stride = 0.0;
                const auto exactFor = [&] (int n) {
                    return findExactStride (v.position, step, n, stride)
                           && (! crossfading || (headInside (v.position) && headInside (v.position + (double) (n - 1) * stride)));
                };

                auto piece = count - i;

                if (! exactFor (piece))
                {
                    const bool shorter = piece > shortPiece;
                    piece = std::min (piece, shortPiece);

                    if (! (shorter && exactFor (piece)))
                    {
                        renderOneByOne (i + piece);
                        continue;
                    }
                }

                const auto blocks = piece & ~3;
                int done = 0;

    #if QUENZEL_WIDE_KERNELS
                const auto wideCount = piece & ~7;

                if (! crossfading && wideReadsFit (k.source, v.position, v.position + (double) (wideCount - 1) * stride, stride))
                {
                    renderRepitchWide<varyingGain, stereoOut> (k.source, v.position, stride, wideCount, g,
                                                               gains + (varyingGain ? i : 0), left + i, rightAt (i));
                    done = wideCount;
                }
    #endif

                if (done < blocks)
                    renderRepitchBlock<crossfading, varyingGain, stereoOut> (k, v.position + (double) done * stride, stride,
                                                                             blocks - done, g, gains + (varyingGain ? i + done : 0),
                                                                             left + i + done, rightAt (i + done));

                v.position += (double) blocks * stride;
                v.age += (double) blocks;
                i += blocks;
            }
#endif

            renderOneByOne (count);
        }
        else
        {
            // The grains are summed one after the other into these, in the order the
            // one-sample code adds them, then scaled into the output.
            float sumL[maxQuietRun + 4], sumR[maxQuietRun + 4];
            std::fill (sumL, sumL + count + 4, 0.0f);
            std::fill (sumR, sumR + count + 4, 0.0f);
            const PositionTrack track (v.position, k.step, count);

            if (mode == 1)
            {
                for (size_t grain = 0; grain < 2; ++grain)
                    addWarpGrainRun (k, v.warpPhase[grain], v.warpStart[grain], track, count, sumL, sumR);
            }
            else
            {
                addFormantRun (k, v, track, count, sumL, sumR);
            }

            addSums<varyingGain, stereoOut> (sumL, sumR, count, mode == 2 ? k.formantGain : 1.0f, g, gains, left, right);
            v.position = track.at (count);
            v.age += (double) count;
        }

        run = v;
        return count;
    }

    using QuietRun = int (*) (const VoiceChunk&, VoiceRun&, float*, float*, int, bool, bool&) noexcept;

    template <int mode, bool crossfading>
    QuietRun pickQuietRun (bool varyingGain, bool stereoOut) noexcept
    {
        if (varyingGain)
            return stereoOut ? &renderQuietRun<mode, crossfading, true, true> : &renderQuietRun<mode, crossfading, true, false>;

        return stereoOut ? &renderQuietRun<mode, crossfading, false, true> : &renderQuietRun<mode, crossfading, false, false>;
    }

    QuietRun pickQuietRun (int mode, bool crossfading, bool varyingGain, bool stereoOut) noexcept
    {
        if (mode == 1)
            return pickQuietRun<1, false> (varyingGain, stereoOut);

        if (mode == 2)
            return pickQuietRun<2, false> (varyingGain, stereoOut);

        return crossfading ? pickQuietRun<0, true> (varyingGain, stereoOut) : pickQuietRun<0, false> (varyingGain, stereoOut);
    }

    /** Asks for the frames between two positions to be brought into the cache. With many
        voices each streaming through its sample a chunk at a time, the next chunk's frames
        would otherwise come from far memory just when they are needed. */
    void prefetchFrames (const CutReader& source, double from, double to) noexcept
    {
#if JUCE_USE_SSE_INTRINSICS
        const auto first = std::max (source.low, std::min (from, to));
        const auto last = std::min (source.high, std::max (from, to));

        if (! (first <= last))
            return;

        static constexpr int framesPerLine = 16;

        for (auto f = (int) first; f <= (int) last + 1; f += framesPerLine)
        {
            _mm_prefetch (reinterpret_cast<const char*> (source.left + f), _MM_HINT_T0);
            _mm_prefetch (reinterpret_cast<const char*> (source.right + f), _MM_HINT_T0);
        }
#else
        juce::ignoreUnused (source, from, to);
#endif
    }
}

void VoicePool::renderVoices (float* left, float* right, int count, double glideRatio, double chopRate)
{
    const Segment segment { count, glideRatio, chopRate };
    renderVoices (left, right, &segment, 1);
}

void VoicePool::renderVoices (float* left, float* right, const Segment* segments, int numSegments)
{
    numSegments = std::clamp (numSegments, 0, maxSegments);
    int count = 0;

    for (int s = 0; s < numSegments; ++s)
    {
        if (segments[s].count < 0)
            return;

        count += segments[s].count;
    }

    if (left == nullptr || count <= 0)
        return;

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        if (voice.sample == nullptr)
        {
            voice.active = false;
            continue;
        }

        renderVoice (voice, left, right, segments, numSegments, count);
    }
}

namespace
{
    /** The pitch ratio a voice plays at in a segment: the glide's or the voice's own, with the chop rate. */
    double voiceRate (const EngineVoice& voice, const VoicePool::Segment& segment) noexcept
    {
        const auto c = segment.glideRatio > 0.0 ? voice.hitPitchRatio * voice.slotPitchRatio * segment.glideRatio
                                                : voice.rate / voice.srRatio;
        return juce::jlimit (minPitchRatio, maxPitchRatio, c) * (segment.chopRate > 0.0 ? segment.chopRate : 1.0);
    }

    /** The parts of a voice's chunk that follow its rate. */
    void setRate (VoiceChunk& k, const EngineVoice& voice, double c, double sampleRate) noexcept
    {
        k.step = (voice.mode == 0 ? voice.srRatio * c : voice.srRatio) * voice.direction;
        k.stepSize = std::abs (k.step);
        k.tailStep = std::max (k.stepSize, 1.0e-9);

        if (k.mode == 1)
        {
            k.warpReach = warpGrainSeconds * sampleRate * voice.srRatio * c;
        }
        else if (k.mode == 2)
        {
            k.formantGain = (float) (c >= 1.0 ? 1.0 / c : std::min (1.0 / std::sqrt (c), 2.0));
            k.grainInterval = k.period / voice.srRatio / std::max (c, 0.05);
        }
    }
}

void VoicePool::renderVoice (EngineVoice& voice, float* left, float* right, const Segment* segments, int numSegments,
                             int count) noexcept
{
    const auto& data = *voice.sample;
    const auto frames = (double) data.getNumFrames();
    const auto ownRate = data.sampleRate;
    const bool stereoSource = data.getNumChannels() > 1;

    VoiceChunk k;
    k.mode = voice.mode;
    k.lastFrame = frames - 1.0;
    k.cutStart = voice.cutStart;
    k.cutEndLessOne = voice.cutEnd - 1.0;
    k.span = voice.cutEnd - 1.0 - voice.cutStart;
    k.loopFade = loopFadeFrames (voice, k.span);
    k.crossfade = voice.loop && k.loopFade >= minLoopFadeFrames;
    k.loopJump = k.span - k.loopFade;
    k.direction = voice.direction;
    k.forward = voice.direction > 0.0;
    k.fadeIn = voice.fadeIn;
    k.fadeOut = voice.fadeOut;
    k.fadeInLength = fadeSeconds * sampleRate;
    k.fadeOutLength = fadeSeconds * ownRate;
    k.attack = voice.attack;
    k.hold = voice.hold;
    k.tail = voice.tail;
    k.gain = voice.gain;
    k.releaseStep = (float) voice.releaseStep;
    k.decayCoef = voice.decayCoef;
    k.margin = 1.0e-10 * (std::abs (voice.cutEnd) + 1.0);

    // The channel pointers and the cut's bounds are taken once per call: this is the innermost
    // loop of the engine.
    k.source.left = data.getChannel (0);
    k.source.right = stereoSource ? data.getChannel (1) : k.source.left;
    k.source.low = ceilOfFrame (voice.cutStart);
    k.source.high = ceilOfFrame (std::min (voice.cutEnd, frames) - 1.0);
    k.source.frames = data.getNumFrames();
    k.source.wide = wideKernels;

    if (k.mode == 1)
    {
        k.warpIncrement = 1.0 / (warpGrainSeconds * sampleRate);
    }
    else if (k.mode == 2)
    {
        k.period = std::max (data.period > 0.0 ? data.period : 0.01 * ownRate, 16.0);
        k.srRatio = voice.srRatio;
        const auto grainLength = 2.0 * k.period;
        k.grainPhaseStep = voice.srRatio / grainLength;

        // A grain ends at the first age at which age x srRatio / grainLength reaches 1, found
        // with that very expression so that grains last exactly as long as they always did.
        const auto reaches = [&] (double age) { return age * voice.srRatio / grainLength >= 1.0; };
        auto life = std::ceil (grainLength / voice.srRatio);

        while (life > 0.0 && reaches (life - 1.0))
            life -= 1.0;

        while (! reaches (life))
            life += 1.0;

        k.grainLife = life;
    }

    VoiceRun run;
    run.position = voice.position;
    run.age = voice.age;
    run.releaseLevel = voice.releaseLevel;
    run.decayLevel = voice.decayLevel;
    run.warpPhase = voice.warpPhase;
    run.warpStart = voice.warpStart;
    run.grainCountdown = voice.grainCountdown;
    run.grainStart = voice.grainStart.data();
    run.grainAge = voice.grainAge.data();
    run.grainOn = voice.grainOn.data();

    auto i = std::min (std::max (voice.startDelay, 0), count);
    voice.startDelay -= i;
    bool playing = true;
    int segment = 0, segmentEnd = segments[0].count;
    double rate = std::numeric_limits<double>::quiet_NaN();

    while (playing && i < count)
    {
        while (i >= segmentEnd)
            segmentEnd += segments[++segment].count;

        // The segments after this one at the same rate are one stretch for the voice.
        const auto c = voiceRate (voice, segments[segment]);

        while (segment + 1 < numSegments && voiceRate (voice, segments[segment + 1]) == c)
            segmentEnd += segments[++segment].count;

        if (! (c == rate))
        {
            setRate (k, voice, c, sampleRate);
            rate = c;
        }

        while (i < segmentEnd)
        {
            auto* l = left + i;
            auto* r = right != nullptr ? right + i : nullptr;
            bool releasing = false, crossfading = false;
            const auto quiet = quietSpan (k, run, std::min (segmentEnd - i, maxQuietRun), releasing, crossfading);

            if (quiet > 0)
            {
                bool ended = false;
                const auto renderRun = pickQuietRun (k.mode, crossfading, releasing || k.decayCoef < 1.0f, r != nullptr);
                i += renderRun (k, run, l, r, quiet, releasing, ended);
                playing = ! ended;
            }
            else
            {
                playing = renderExactSample (k, run, l, r);
                ++i;
            }

            if (! playing)
                break;
        }
    }

    if (playing)
    {
        // Whatever the voice reads in the start of the next call.
        const auto ahead = (double) std::min (count, prefetchSamples);

        if (k.mode == 1)
        {
            for (size_t g = 0; g < 2; ++g)
            {
                const auto from = run.warpStart[g] + k.direction * run.warpPhase[g] * k.warpReach;
                prefetchFrames (k.source, from, from + k.direction * k.warpReach * k.warpIncrement * ahead);
            }
        }
        else if (k.mode == 2)
        {
            for (int g = 0; g < EngineVoice::numGrains; ++g)
            {
                if (run.grainOn[g])
                {
                    const auto from = run.grainStart[g] + run.grainAge[g] * k.direction * k.srRatio;
                    prefetchFrames (k.source, from, from + k.direction * k.srRatio * ahead);
                }
            }
        }
        else
        {
            prefetchFrames (k.source, run.position, run.position + k.step * ahead);
        }
    }

    voice.position = run.position;
    voice.age = run.age;
    voice.releaseLevel = run.releaseLevel;
    voice.decayLevel = run.decayLevel;
    voice.warpPhase = run.warpPhase;
    voice.warpStart = run.warpStart;
    voice.grainCountdown = run.grainCountdown;

    if (! playing)
        voice.active = false;
}

void VoicePool::applyHitEnvelope (float* left, float* right, int count, double pos, double inc, double lengthBeats,
                                  const EngineSettings& settings, bool playing, const std::vector<HitEvent>& hits)
{
    if (settings.midiOnly || settings.noVoices || settings.hitEnvelopeMix <= 0.0001f || hits.empty()
        || left == nullptr || count <= 0 || lengthBeats <= 0.0)
        return;

    const auto mix = juce::jlimit (0.0f, 1.0f, settings.hitEnvelopeMix);

    // A build that stops keeps its envelope where it was: a gate that had closed stays closed
    // instead of letting the voices ring out at full level.
    if (! playing)
    {
        const auto held = envelopeValue * mix + (1.0f - mix);

        if (held != 1.0f)
        {
            juce::FloatVectorOperations::multiply (left, held, count);

            if (right != nullptr)
                juce::FloatVectorOperations::multiply (right, held, count);
        }

        return;
    }

    const auto fs = sampleRate;
    const auto coefficient = [fs] (float seconds) {
        return (float) (1.0 - std::exp (-3.0 / (std::max ((double) seconds, minEnvelopeSeconds) * fs)));
    };

    const auto attackCoef = coefficient (settings.gateA);
    const auto decayCoef = coefficient (settings.gateD);
    const auto releaseCoef = coefficient (settings.gateR);
    const auto sustain = juce::jlimit (0.0f, 1.0f, settings.gateS);
    const auto attackLength = (int64_t) (std::max ((double) settings.gateA, minEnvelopeSeconds) * fs);
    const auto gapStart = lengthBeats - settings.dropGap;

    for (int i = 0; i < count; ++i)
    {
        auto q = std::fmod (pos + i * inc, lengthBeats);

        if (q < 0.0)
            q += lengthBeats;

        auto target = 0.0f;
        const auto next = std::upper_bound (hits.begin(), hits.end(), q,
                                            [] (double beat, const HitEvent& h) { return beat < h.beat; });

        if (next != hits.begin())
        {
            const auto& hit = *(next - 1);
            const auto gate = hit.gate > noGate ? hit.gate : std::max (0.55 * hit.length, 0.03);

            if (q < gapStart && q - hit.beat < gate)
            {
                if (hit.beat != envelopeHitBeat)
                {
                    envelopeHitBeat = hit.beat;
                    envelopeValue = 0.0f;
                    envelopeCounter = 0;
                }

                target = envelopeCounter < attackLength ? 1.0f : sustain;
                ++envelopeCounter;
            }
            else
            {
                // Once its gate is over the hit is let go, so that meeting it again on the next
                // pass (or after a jump back) opens the envelope afresh.
                envelopeHitBeat = -1.0;
            }
        }

        const auto coef = target > envelopeValue ? attackCoef : (target > 0.0f ? decayCoef : releaseCoef);
        envelopeValue += (target - envelopeValue) * coef;

        const auto factor = envelopeValue * mix + (1.0f - mix);
        left[i] *= factor;

        if (right != nullptr)
            right[i] *= factor;
    }
}

bool VoicePool::advanceVoice (EngineVoice& voice, double elapsedSamples) const noexcept
{
    if (! voice.active || voice.sample == nullptr)
        return false;

    auto distance = elapsedSamples * (voice.mode == 0 ? voice.rate : voice.srRatio);
    const auto span = voice.cutEnd - 1.0 - voice.cutStart;

    if (distance >= span)
    {
        const auto loopFade = loopFadeFrames (voice, span);

        if (! (voice.loop && loopFade >= minLoopFadeFrames))
        {
            voice.active = false;
            return false;
        }

        distance = loopFade + std::fmod (distance - loopFade, span - loopFade);
    }

    voice.position = voice.direction > 0.0 ? voice.cutStart + distance : voice.cutEnd - 1.0 - distance;
    voice.warpStart = { voice.position, voice.position };
    voice.hold -= elapsedSamples;
    voice.fadeIn = true;
    return true;
}

void VoicePool::releaseVoice (EngineVoice& voice) noexcept
{
    voice.hold = std::min (voice.age, voice.hold);
    voice.note = -1;
}

void VoicePool::stopAllVoices() noexcept
{
    const auto fastestStep = 1.0 / (stopSeconds * sampleRate);

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        if (voice.startDelay > 0)
        {
            voice.active = false;
            continue;
        }

        releaseVoice (voice);
        voice.releaseStep = std::max (voice.releaseStep, fastestStep);
    }

    lastTriggeredBeat = -1.0;
}

void VoicePool::releaseNote (int note) noexcept
{
    if (note < 0)
        return;

    for (auto& voice : voices)
        if (voice.active && voice.note == note)
            releaseVoice (voice);
}

void VoicePool::releaseAllNotes() noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.note >= 0)
            releaseVoice (voice);
}

void VoicePool::silenceSample (const tvx::SampleData* sample) noexcept
{
    if (sample == nullptr)
        return;

    for (auto& voice : voices)
    {
        if (voice.sample == sample)
        {
            voice.active = false;
            voice.sample = nullptr;
        }
    }
}

bool VoicePool::hasWideKernels() noexcept
{
#if QUENZEL_WIDE_KERNELS && (defined(__GNUC__) || defined(__clang__))
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return available;
#elif QUENZEL_WIDE_KERNELS
    return juce::SystemStats::hasAVX2();
#else
    return false;
#endif
}

bool VoicePool::isSounding (const tvx::SampleData* sample, const SlotSettings& slot) noexcept
{
    return isUsable (sample) && slot.level > 0.001f;
}

int VoicePool::countSoundingLayers (const EngineSettings& settings, const SlotSamples& slotSamples) noexcept
{
    int layers = 0;

    for (size_t s = 0; s < (size_t) numSlots; ++s)
        if (isSounding (slotSamples[s], settings.slots[s]))
            ++layers;

    return layers;
}

float VoicePool::layerGain (int layers) noexcept
{
    return layers > 0 ? (float) (1.25 / std::pow ((double) layers, 0.65)) : 0.0f;
}

void VoicePool::markTriggered (double beat, int64_t sampleIndex) noexcept
{
    lastTriggeredBeat = beat;
    lastTriggeredSample = sampleIndex;
}

int VoicePool::countActive() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const EngineVoice& v) { return v.active; });
}
