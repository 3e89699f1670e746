#include "engine/Voices.h"

#include "engine/HitLists.h"

#include <algorithm>
#include <cmath>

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

    float squaredSine (double phase) noexcept
    {
        const auto s = std::sin (pi * phase);
        return (float) (s * s);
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

    for (auto& voice : voices)
    {
        if (! voice.active)
            return voice;

        if (voice.age > oldest->age)
            oldest = &voice;
    }

    return *oldest;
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
    voice.fadeOut = slot.reverse || voice.cutEnd < len;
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

void VoicePool::renderVoices (float* left, float* right, int count, double glideRatio, double chopRate)
{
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

        renderVoice (voice, left, right, count, glideRatio, chopRate);
    }
}

void VoicePool::renderVoice (EngineVoice& voice, float* left, float* right, int count, double glideRatio,
                             double chopRate) noexcept
{
    const auto& data = *voice.sample;
    const auto frames = (double) data.getNumFrames();
    const auto ownRate = data.sampleRate;
    const bool stereoSource = data.getNumChannels() > 1;

    auto c = glideRatio > 0.0 ? voice.hitPitchRatio * voice.slotPitchRatio * glideRatio
                              : voice.rate / voice.srRatio;
    c = juce::jlimit (minPitchRatio, maxPitchRatio, c) * (chopRate > 0.0 ? chopRate : 1.0);

    const auto period = std::max (data.period > 0.0 ? data.period : 0.01 * ownRate, 16.0);
    const auto grainLength = 2.0 * period;
    const auto formantGain = c >= 1.0 ? 1.0 / c : std::min (1.0 / std::sqrt (c), 2.0);

    const auto span = voice.cutEnd - 1.0 - voice.cutStart;
    const auto loopFade = loopFadeFrames (voice, span);
    const bool crossfade = voice.loop && loopFade >= minLoopFadeFrames;
    const auto loopJump = span - loopFade;

    const auto step = (voice.mode == 0 ? voice.srRatio * c : voice.srRatio) * voice.direction;
    const bool forward = voice.direction > 0.0;

    const auto fadeInLength = fadeSeconds * sampleRate;
    const auto fadeOutLength = fadeSeconds * ownRate;
    const auto warpLength = warpGrainSeconds * sampleRate;
    const auto warpReach = warpLength * voice.srRatio * c;

    // The same read as readVoiceSample, with the channel pointers and bounds taken once per
    // chunk rather than per sample: this is the innermost loop of the engine.
    const float* sourceLeft = data.getChannel (0);
    const float* sourceRight = stereoSource ? data.getChannel (1) : sourceLeft;
    const auto readStart = voice.cutStart;
    const auto readEnd = std::min (voice.cutEnd, frames);

    const auto readBoth = [=] (double pos, float& l, float& r) noexcept {
        const auto index = std::floor (pos);

        if (! (index >= readStart && index + 1.0 < readEnd))
        {
            l = r = 0.0f;
            return;
        }

        const auto i = (int) index;
        const auto frac = (float) (pos - index);
        l = sourceLeft[i] + frac * (sourceLeft[i + 1] - sourceLeft[i]);
        r = stereoSource ? sourceRight[i] + frac * (sourceRight[i + 1] - sourceRight[i]) : l;
    };

    for (int i = 0; i < count; ++i)
    {
        if (voice.startDelay > 0)
        {
            --voice.startDelay;
            continue;
        }

        auto travelled = forward ? voice.position - voice.cutStart : voice.cutEnd - 1.0 - voice.position;

        while (crossfade && travelled >= span)
        {
            travelled -= loopJump;
            voice.position -= voice.direction * loopJump;
        }

        const auto remaining = forward ? voice.cutEnd - 1.0 - voice.position : voice.position - voice.cutStart;
        const auto index = std::floor (voice.position);

        if (! (remaining > 0.0 && index >= 0.0 && index + 1.0 < frames))
        {
            voice.active = false;
            return;
        }

        if (voice.age >= voice.hold)
        {
            voice.releaseLevel -= (float) voice.releaseStep;

            if (voice.releaseLevel <= 0.0f)
            {
                voice.active = false;
                return;
            }
        }

        auto e = 1.0;

        if (voice.fadeIn)
            e = std::min (voice.age / fadeInLength, 1.0);

        if (voice.fadeOut && ! crossfade)
            e = std::min ({ e, remaining / fadeOutLength, 1.0 });

        if (voice.attack > 1.0)
            e *= std::min (voice.age / voice.attack, 1.0);

        if (voice.tail > 0.0 && ! crossfade)
            e *= std::min (remaining / std::max (std::abs (step), 1.0e-9) / voice.tail, 1.0);

        if (voice.decayCoef < 1.0f && voice.age >= voice.attack)
        {
            voice.decayLevel *= voice.decayCoef;

            if (voice.decayLevel < 1.0e-4f)
            {
                voice.active = false;
                return;
            }
        }

        float outL = 0.0f, outR = 0.0f;

        if (voice.mode == 1)
        {
            for (size_t k = 0; k < 2; ++k)
            {
                float l, r;
                readBoth (voice.warpStart[k] + voice.direction * voice.warpPhase[k] * warpReach, l, r);
                const auto w = squaredSine (voice.warpPhase[k]);
                outL += w * l;
                outR += w * r;

                voice.warpPhase[k] += 1.0 / warpLength;

                if (voice.warpPhase[k] >= 1.0)
                {
                    voice.warpPhase[k] -= 1.0;
                    voice.warpStart[k] = voice.position;
                }
            }
        }
        else if (voice.mode == 2)
        {
            voice.grainCountdown -= 1.0;

            if (voice.grainCountdown <= 0.0)
            {
                voice.grainCountdown += period / voice.srRatio / std::max (c, 0.05);

                // Grains are cut at whole periods from the cut's start: taken where the voice is
                // now, they would all line up with the plain sample and the pitch would not move.
                const auto mark = std::floor (travelled / period) * period;
                const auto markPosition = forward ? voice.cutStart + mark : voice.cutEnd - 1.0 - mark;

                for (size_t g = 0; g < (size_t) EngineVoice::numGrains; ++g)
                {
                    if (! voice.grainOn[g])
                    {
                        voice.grainOn[g] = true;
                        voice.grainStart[g] = markPosition - period * voice.direction;
                        voice.grainAge[g] = 0.0;
                        break;
                    }
                }
            }

            for (size_t g = 0; g < (size_t) EngineVoice::numGrains; ++g)
            {
                if (! voice.grainOn[g])
                    continue;

                const auto phase = voice.grainAge[g] * voice.srRatio / grainLength;

                if (phase >= 1.0)
                {
                    voice.grainOn[g] = false;
                    continue;
                }

                float l, r;
                readBoth (voice.grainStart[g] + voice.grainAge[g] * voice.direction * voice.srRatio, l, r);
                const auto w = squaredSine (phase);
                outL += w * l;
                outR += w * r;
                voice.grainAge[g] += 1.0;
            }

            outL *= (float) formantGain;
            outR *= (float) formantGain;
        }
        else
        {
            readBoth (voice.position, outL, outR);

            if (crossfade && travelled > loopJump)
            {
                const auto into = travelled - loopJump;
                const auto angle = into / loopFade * pi * 0.5;
                const auto headPosition = forward ? voice.cutStart + into : voice.cutEnd - 1.0 - into;
                float headL, headR;
                readBoth (headPosition, headL, headR);
                const auto headGain = (float) std::sin (angle);
                const auto tailGain = (float) std::cos (angle);
                outL = headGain * headL + tailGain * outL;
                outR = headGain * headR + tailGain * outR;
            }
        }

        const auto g = voice.releaseLevel * voice.gain * (float) e * voice.decayLevel;

        if (right != nullptr)
        {
            left[i] += g * outL;
            right[i] += g * outR;
        }
        else
        {
            left[i] += g * 0.5f * (outL + outR);
        }

        voice.position += step;
        voice.age += 1.0;
    }
}

void VoicePool::applyHitEnvelope (float* left, float* right, int count, double pos, double inc, double lengthBeats,
                                  const EngineSettings& settings, bool playing, const std::vector<HitEvent>& hits)
{
    if (! playing || settings.midiOnly || settings.noVoices || settings.hitEnvelopeMix <= 0.0001f || hits.empty()
        || left == nullptr || count <= 0 || lengthBeats <= 0.0)
        return;

    const auto fs = sampleRate;
    const auto coefficient = [fs] (float seconds) {
        return (float) (1.0 - std::exp (-3.0 / (std::max ((double) seconds, minEnvelopeSeconds) * fs)));
    };

    const auto attackCoef = coefficient (settings.gateA);
    const auto decayCoef = coefficient (settings.gateD);
    const auto releaseCoef = coefficient (settings.gateR);
    const auto sustain = juce::jlimit (0.0f, 1.0f, settings.gateS);
    const auto mix = juce::jlimit (0.0f, 1.0f, settings.hitEnvelopeMix);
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
