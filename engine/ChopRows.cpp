#include "engine/ChopRows.h"

#include "engine/BuildEngine.h"
#include "engine/ChopPatterns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double gapEpsilon = 1.0e-9;
    constexpr double stepEpsilon = 1.0e-6;

    // Edges of a row's run, so that an action never clicks in or out.
    constexpr double decayEdgeSeconds = 0.004;
    constexpr double captureEdgeSeconds = 0.003;
    constexpr double shortDecaySeconds = 0.035;

    constexpr int sliceFade = 48;         // samples of fade at each joint of repeated slices
    constexpr int minSlice = 16;          // samples
    constexpr double tapeStopFade = 0.15; // the last part of the tape stop that fades out
    constexpr double tapeSlowFade = 0.2;  // the same for a Tape Slow run
    constexpr double ringSeconds = 8.0;

    // Into or out of the silence after a tape stop.
    constexpr double tapeSilenceSeconds = 0.005;

    int64_t stepAt (double beat) noexcept
    {
        return (int64_t) std::floor (beat * 4.0);
    }

    double edgeWeight (double k, double length, double edge) noexcept
    {
        return juce::jlimit (0.0, 1.0, std::min ((length - k) / edge, k / edge));
    }

    /** A Tape Slow run's gain at sample k: its last fifth fades out. */
    double tapeSlowFadeAt (int k, int length) noexcept
    {
        return std::min ((1.0 - (double) k / length) / tapeSlowFade, 1.0);
    }

    /** A run of steps lasts their length in samples at the tempo, at least one sample. */
    int samplesForSteps (int steps, double beatsPerSample) noexcept
    {
        if (beatsPerSample <= 0.0)
            return 1;

        const double samples = std::round (steps * 0.25 / beatsPerSample);
        return (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), samples);
    }
}

int chopActionAt (const tvx::ChopPattern* pattern, int64_t step, float chop, double gapStart, int row,
                  const EngineSettings& settings) noexcept
{
    if (step < 0 || (double) step * 0.25 >= gapStart - gapEpsilon)
        return chopActions::none;

    if (row < 0 || row >= EngineSettings::numChopRows || ! settings.chopRows[(size_t) row])
        return chopActions::none;

    // Sixteenths left before the gap: an end fill overrides the pattern over its stretch.
    const auto left = (int64_t) std::floor (gapStart * 4.0 + stepEpsilon) - step;

    switch (settings.endFill)
    {
        case endFills::pitchUpThenDown:
            if (row == chopRowIds::pitch && left <= 16)
                return left > 8 ? chopActions::pitchUp : chopActions::pitchDown;
            break;

        case endFills::roll32:
            if (row == chopRowIds::repeat && left <= 16)
                return chopActions::repeat32;
            break;

        case endFills::stutter16:
            if (row == chopRowIds::repeat && left <= 8)
                return chopActions::repeat16;
            break;

        case endFills::reverseLastBeat:
            if (row == chopRowIds::reverse && left <= 4)
                return chopActions::reverse;
            break;

        case endFills::breakLastBeat:
            if (row == chopRowIds::decay && left <= 4)
                return chopActions::mute;
            break;

        default:
            break;
    }

    if (pattern == nullptr || pattern->steps.empty())
        return chopActions::none;

    const auto& record = pattern->steps[(size_t) (step % (int64_t) pattern->steps.size())];
    const int action = record.actions[row];

    if (action == chopActions::none)
        return chopActions::none;

    if (record.threshold > 0.0f && ! (chop > 0.001f && record.threshold <= chop + 1.0e-6f))
        return chopActions::none;

    return action;
}

int firstCaptureRowAction (const tvx::ChopPattern* pattern, int64_t step, float chop, double gapStart,
                           const EngineSettings& settings) noexcept
{
    for (const int row : { chopRowIds::tape, chopRowIds::repeat, chopRowIds::reverse })
        if (const int action = chopActionAt (pattern, step, chop, gapStart, row, settings))
            return action;

    return chopActions::none;
}

//==============================================================================
using ChopStage = BuildEngine::ChopStage;

void ChopStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto& ring : captureRing)
        ring.assign ((size_t) (int) (ringSeconds * sampleRate) + 1, 0.0f);

    reset();
}

void ChopStage::reset() noexcept
{
    decayRun = {};
    captureRun = {};
    decayGain = 1.0f;
    releaseFrom = 1.0f;
    releaseCount = 0;
    captureRunStart = 0;
    tapeSlowHead = 0.0;
    tapeStopActive = false;
    tapeStopHead = 0.0;
    tapeStopSpeed = 1.0;
    tapeGain = 1.0f;
    captureWrite = 0;

    for (auto& ring : captureRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
}

double ChopStage::tapeStopStartFor (const EngineSettings& settings, double gapStart) noexcept
{
    double length = settings.tapeStop;

    if (settings.endFill == endFills::tapeStop)
        length = std::max (length, chopRowTables::tapeStopFillBeats);

    return length > 0.0 ? std::max (gapStart - length, 0.0) : chopRowTables::noTapeStop;
}

double ChopStage::pitchFactor (const Chunk& chunk, const EngineSettings& settings) const noexcept
{
    if (! chunk.running)
        return 1.0;

    switch (chopActionAt (chunk.pattern, stepAt (chunk.position), chunk.chop, chunk.gapStart, chopRowIds::pitch, settings))
    {
        case chopActions::pitchDown: return 0.5;
        case chopActions::pitchUp: return 2.0;
        default: return 1.0;
    }
}

int ChopStage::runSteps (const Chunk& chunk, const EngineSettings& settings, int64_t step, int action,
                         bool captureRows) const noexcept
{
    int steps = 0;

    while (steps < chopRowTables::maxRunSteps)
    {
        const auto next = step + steps;
        const int nextAction = captureRows ? firstCaptureRowAction (chunk.pattern, next, chunk.chop, chunk.gapStart, settings)
                                           : chopActionAt (chunk.pattern, next, chunk.chop, chunk.gapStart, chopRowIds::decay, settings);
        if (nextAction != action)
            break;

        ++steps;
    }

    return std::max (steps, 1);
}

float ChopStage::nextDecayGain (double edge, double decaySamples) noexcept
{
    double gain = 1.0;

    if (decayRun.action != chopActions::none)
    {
        const double k = decayRun.count;
        const double length = decayRun.length;
        decayRun.count = std::min (decayRun.count + 1, decayRun.length);

        double envelope = 1.0;

        switch (decayRun.action)
        {
            case chopActions::shortDecay: envelope = std::exp (-k / decaySamples); break;
            case chopActions::mute: envelope = 0.0; break;
            case chopActions::release: envelope = juce::square (1.0 - k / length); break;
            case chopActions::swell: envelope = juce::square (k / length); break;
            default: break;
        }

        // A run that lasts up to the drop gap does not open again at its end: what it silenced
        // stays silent through the gap and after the build stops there.
        const auto weight = decayRun.reachesGap ? juce::jlimit (0.0, 1.0, k / edge) : edgeWeight (k, length, edge);
        gain = 1.0 + (envelope - 1.0) * weight;
    }

    if (releaseCount < edge)
    {
        gain *= releaseFrom + (1.0 - releaseFrom) * (releaseCount / edge);
        ++releaseCount;
    }

    return (float) gain;
}

void ChopStage::applyDecayRow (const Chunk& chunk, const EngineSettings& settings, float* left, float* right, int count) noexcept
{
    const double edge = decayEdgeSeconds * sampleRate;
    const double decaySamples = shortDecaySeconds * sampleRate;

    // A run cut short, or held to the end, lets go of its gain over the row's edge; one that
    // played out has faded back by itself.
    const auto release = [this] {
        if (decayRun.action != chopActions::none && (decayRun.count < decayRun.length || decayRun.reachesGap))
        {
            releaseFrom = decayGain;
            releaseCount = 0;
        }
    };

    for (int j = 0; j < count; ++j)
    {
        const double t = chunk.position + j * chunk.increment;

        // From the drop gap on, and in a build that stopped, the row holds its gain.
        if (! chunk.running || t >= chunk.gapStart)
        {
            if (decayGain != 1.0f)
            {
                left[j] *= decayGain;

                if (right != nullptr)
                    right[j] *= decayGain;
            }

            continue;
        }

        // The tape stop takes over from the row.
        if (t >= chunk.tapeStopStart)
        {
            if (decayRun.step >= 0)
            {
                release();
                decayRun.action = chopActions::none;
                decayRun.step = -1;
            }
        }
        else if (const auto step = stepAt (t); step != decayRun.step)
        {
            decayRun.step = step;
            const int action = chopActionAt (chunk.pattern, step, chunk.chop, chunk.gapStart, chopRowIds::decay, settings);

            // Every Short Decay step restarts its decay; other actions run on over equal steps.
            if (action != decayRun.action || action == chopActions::none || action == chopActions::shortDecay)
            {
                release();

                const int steps = action == chopActions::shortDecay ? 1 : runSteps (chunk, settings, step, action, false);
                decayRun.action = action;
                decayRun.count = 0;
                decayRun.length = samplesForSteps (steps, chunk.beatsPerSample);
                decayRun.reachesGap = (double) (step + steps) * 0.25 >= chunk.gapStart - gapEpsilon;
            }
        }

        decayGain = nextDecayGain (edge, decaySamples);

        if (decayGain != 1.0f)
        {
            left[j] *= decayGain;

            if (right != nullptr)
                right[j] *= decayGain;
        }
    }
}

float ChopStage::readRing (int channel, double head) const noexcept
{
    const auto& ring = captureRing[(size_t) channel];
    const int size = (int) ring.size();
    const int first = std::min ((int) head, size - 1);
    const int second = first + 1 < size ? first + 1 : 0;
    const auto frac = (float) (head - first);

    return ring[(size_t) first] + (ring[(size_t) second] - ring[(size_t) first]) * frac;
}

double ChopStage::advanceHead (double head, double speed) const noexcept
{
    const auto size = (double) captureRing[0].size();
    head += std::max (speed, 0.0);
    return head >= size ? head - size : head;
}

void ChopStage::applyCaptureRows (const Chunk& chunk, const EngineSettings& settings, float* left, float* right, int count) noexcept
{
    const int ringSize = (int) captureRing[0].size();

    if (ringSize == 0)
        return;

    auto& ringLeft = captureRing[0];
    auto& ringRight = captureRing[1];
    const double edge = captureEdgeSeconds * sampleRate;
    const bool tapeStopSet = chunk.tapeStopStart < chopRowTables::noTapeStop;
    const auto tapeGainStep = (float) (1.0 / (tapeSilenceSeconds * sampleRate));

    // Slice lengths of the four REPEAT actions at this tempo.
    std::array<int, 5> slices {};

    for (int action = chopActions::repeat8; action <= chopActions::repeat64; ++action)
    {
        const double beats = chopRepeatBeats (action);
        const int slice = chunk.beatsPerSample > 0.0 ? (int) std::min (beats / chunk.beatsPerSample, (double) ringSize) : 0;
        slices[(size_t) action] = slice < minSlice ? minSlice : std::min (slice, ringSize / 4);
    }

    for (int j = 0; j < count; ++j)
    {
        const double t = chunk.position + j * chunk.increment;
        float* const channels[2] = { left + j, right != nullptr ? right + j : nullptr };
        const int numChannels = right != nullptr ? 2 : 1;

        ringLeft[(size_t) captureWrite] = left[j];
        ringRight[(size_t) captureWrite] = right != nullptr ? right[j] : left[j];

        if (chunk.running && t >= chunk.tapeStopStart && t < chunk.gapStart)
        {
            // The tape slows from full speed to a halt at the gap, its last part fading out.
            if (! tapeStopActive)
            {
                tapeStopActive = true;
                tapeStopHead = captureWrite;
            }

            const double rest = 1.0 - (t - chunk.tapeStopStart) / (chunk.gapStart - chunk.tapeStopStart);
            const double gain = std::min (rest / tapeStopFade, 1.0);

            for (int c = 0; c < numChannels; ++c)
                *channels[c] = (float) (readRing (c, tapeStopHead) * gain);

            tapeStopHead = advanceHead (tapeStopHead, rest);
            tapeStopSpeed = rest;
            tapeGain = (float) gain; // where whatever follows the tape stop takes over
            captureRun.action = chopActions::none;
            captureRun.step = -1;
        }
        else if (tapeStopActive && ! chunk.running)
        {
            // A build that stops during its tape stop does not come back: the tape runs on at its
            // last speed and fades to silence.
            tapeGain = std::max (tapeGain - tapeGainStep, 0.0f);

            for (int c = 0; c < numChannels; ++c)
                *channels[c] = readRing (c, tapeStopHead) * tapeGain;

            tapeStopHead = advanceHead (tapeStopHead, tapeStopSpeed);
            tapeStopActive = tapeGain > 0.0f;
            captureRun.action = chopActions::none;
            captureRun.step = -1;
        }
        else if (chunk.running && tapeStopSet && t >= chunk.gapStart)
        {
            // Silence to the end of the build, effect tails included.
            for (int c = 0; c < numChannels; ++c)
                *channels[c] = 0.0f;

            tapeStopActive = false;
            tapeGain = 0.0f;
        }
        else
        {
            tapeStopActive = false;
            const auto step = stepAt (t);

            // A Tape Slow that runs down into the drop gap leaves silence behind, as the tape
            // stop does, from the gain it had come down to, until the build plays on.
            const auto endRun = [this] {
                if (captureRun.action == chopActions::tapeSlow && captureRun.reachesGap)
                    tapeGain = std::min (tapeGain, (float) tapeSlowFadeAt (captureRun.count, captureRun.length));
            };

            if (step != captureRun.step)
            {
                captureRun.step = step;

                if (chunk.running)
                {
                    const int action = firstCaptureRowAction (chunk.pattern, step, chunk.chop, chunk.gapStart, settings);

                    if (action != captureRun.action || action == chopActions::none)
                    {
                        endRun();
                        const int steps = action != chopActions::none ? runSteps (chunk, settings, step, action, true) : 0;
                        captureRun.action = action;
                        captureRun.count = 0;
                        captureRun.length = steps > 0 ? samplesForSteps (steps, chunk.beatsPerSample) : 1;
                        captureRun.reachesGap = steps > 0 && (double) (step + steps) * 0.25 >= chunk.gapStart - gapEpsilon;
                        captureRunStart = captureWrite;
                        tapeSlowHead = captureWrite;
                    }
                }
                else if (captureRun.count >= captureRun.length)
                {
                    // A stopped build starts nothing, but lets a run under way play to its end.
                    endRun();
                    captureRun.action = chopActions::none;
                }
            }

            if (captureRun.action != chopActions::none)
            {
                const int k = captureRun.count;
                const int length = captureRun.length;

                // A Tape Slow that runs down into the drop gap does not open again at its end.
                const bool slowsIntoTheGap = captureRun.action == chopActions::tapeSlow && captureRun.reachesGap;
                const double weight = slowsIntoTheGap ? juce::jlimit (0.0, 1.0, k / edge) : edgeWeight (k, length, edge);
                captureRun.count = std::min (captureRun.count + 1, captureRun.length);

                for (int c = 0; c < numChannels; ++c)
                {
                    const float x = *channels[c];
                    const auto& ring = captureRing[(size_t) c];
                    double effect = x;

                    switch (captureRun.action)
                    {
                        case chopActions::repeat8:
                        case chopActions::repeat16:
                        case chopActions::repeat32:
                        case chopActions::repeat64:
                        {
                            // The first slice plays live; later ones replay it, faded at each joint.
                            const int slice = slices[(size_t) captureRun.action];
                            const int m = k % slice;
                            const double fadeIn = k < slice ? 1.0 : (double) m / sliceFade;
                            const double gain = std::min ({ fadeIn, (double) (slice - m) / sliceFade, 1.0 });
                            effect = gain * ring[(size_t) ((captureRunStart + m) % ringSize)];
                            break;
                        }

                        case chopActions::reverse:
                        {
                            int index = captureRunStart - std::min (k, ringSize - 1);
                            if (index < 0)
                                index += ringSize;

                            effect = ring[(size_t) index];
                            break;
                        }

                        case chopActions::tapeSlow:
                            effect = readRing (c, tapeSlowHead) * tapeSlowFadeAt (k, length);
                            break;

                        default:
                            break;
                    }

                    *channels[c] = (float) (x + (effect - x) * weight);
                }

                if (captureRun.action == chopActions::tapeSlow)
                    tapeSlowHead = advanceHead (tapeSlowHead, 1.0 - (double) k / length);
            }

            // After a tape stop the silence holds in the gap and while the build stands still,
            // and lets go over a few milliseconds once it plays on (on the next pass, or after
            // a restart).
            if (tapeGain < 1.0f)
            {
                for (int c = 0; c < numChannels; ++c)
                    *channels[c] *= tapeGain;

                if (chunk.running && t < chunk.gapStart)
                    tapeGain = std::min (tapeGain + tapeGainStep, 1.0f);
            }
        }

        captureWrite = captureWrite + 1 < ringSize ? captureWrite + 1 : 0;
    }
}
