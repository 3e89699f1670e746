/*
 * Shapes the final level of the sound: pan, automatic levelling, compression, volume, sidechain
 * ducking, a look-ahead limiter and a final clip, in that order for each sample. prepare turns
 * times into per-sample coefficients and sizes the delay lines, so it must come first; beginCall
 * then refreshes the ceiling, crossovers and sidechain length that process reads for its chunks.
 * Detector and gain states carry over from chunk to chunk, and process clears them if they stop
 * being finite. The two take functions hand out the strongest reduction since they were last
 * called.
 */
#include "engine/Dynamics.h"

#include <cmath>

namespace
{
    // The share of the remaining distance a smoother covers per sample, chosen so that it has
    // covered about 63% after the given time. Both arguments must be above zero.
    float onePole (double seconds, double rate)
    {
        return (float) (1.0 - std::exp (-1.0 / (seconds * rate)));
    }

    /** 10^(dB / 20), with -100 dB and below as silence. */
    float decibelsToGain (float dB)
    {
        return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
    }

    // Lets exp stand in for a power of ten: exp(-dB * ln10 / 20) equals 10^(-dB / 20), so 6 dB
    // gives about 0.5.
    constexpr float ln10Over20 = 0.11512925f;
    constexpr float sqrt2 = 1.41421356f;

    // The leveller aims peaks at 0.63 and the RMS at 0.158; its gain stays within these bounds.
    constexpr float levelPeakTarget = 0.63f, levelRmsTarget = 0.158f;
    constexpr float levelMinGain = 0.5f, levelMaxGain = 2.8f, levelFirstGuessMaxGain = 2.0f;
}

// From 1 down to 0.04 the lane moves evenly in decibels from 0 dB to startDb; below that the gain
// falls in a straight line to silence, and the two parts meet at 0.04. With startDb at -24, a lane
// of 0.52 gives -12 dB and 0.02 gives half the gain of -24 dB.
float volumeGain (float startDb, float lane) noexcept
{
    const float c = juce::jlimit (0.0f, 1.0f, lane);

    if (c >= 0.04f)
        return decibelsToGain ((1.0f - c) * startDb / 0.96f);

    return std::pow (10.0f, startDb / 20.0f) * c / 0.04f;
}

// Reads the table as a loop with linear interpolation: the last entry blends into the first, and
// whole cycles drop out, so phases 0.25 and 1.25 read the same value.
float sidechainShapeValue (const float* shape, double phase) noexcept
{
    constexpr int size = LaneTables::shapeSize;
    const double f = (phase - std::floor (phase)) * size;
    // A phase a hair below a whole number can round up to a full cycle, which would index one past
    // the table without this clamp.
    const int j = juce::jlimit (0, size - 1, (int) f);
    const float a = shape[j];
    return a + (shape[(j + 1) % size] - a) * (float) (f - j);
}

//==============================================================================
OutputStage::OutputStage() = default;

void OutputStage::prepare (double newSampleRate, int maxBlock, int lookAheadSamples)
{
    sampleRate = newSampleRate;
    // At least one sample, since the limiter divides by this and uses it as the length of its
    // lines.
    lookAhead = std::max (1, lookAheadSamples);

    auto& c = coefficients;
    c.levelMeanSquare = onePole (0.3, sampleRate);
    c.levelRise = onePole (0.5, sampleRate);
    c.levelFall = onePole (0.05, sampleRate);
    c.levelDrop = onePole (0.005, sampleRate);
    c.peakDecay = (float) std::exp (-1.0 / (2.0 * sampleRate));
    c.compMeanSquare = onePole (0.04, sampleRate);
    c.compAttack = onePole (0.02, sampleRate);
    c.compRelease = onePole (0.25, sampleRate);
    // After lookAhead samples only e^-5, about 0.7%, of the distance to the wanted gain is left,
    // so the gain is practically down when the peak comes out of the delay.
    c.limiterAttack = (float) (1.0 - std::exp (-5.0 / lookAhead));
    c.limiterRelease = onePole (0.08, sampleRate);
    c.sidechain = onePole (0.0008, sampleRate);
    // A fixed amount per sample rather than a share: a fall from 1 to 0 takes 50 ms.
    c.recentFall = (float) (1.0 / (0.05 * sampleRate));
    // Must not be 0, because that state value means the first guess is already over.
    c.levelFirstGuessDelay = std::max (1, (int) (0.004 * sampleRate));

    outputGain.reset (sampleRate, 0.005);
    outputGain.setCurrentAndTargetValue (0.0f);
    lfoVolume.reset (sampleRate, 0.0015);
    lfoVolume.setCurrentAndTargetValue (1.0f);

    for (auto& line : limiter.lines)
        line.assign ((size_t) lookAhead, 0.0f);

    juce::ignoreUnused (maxBlock);
    splitter.prepare (sampleRate);

    reset();
}

// Clears the meter readings too, which resetState leaves alone so that a restart in the middle of
// process does not wipe what a meter has yet to collect.
void OutputStage::reset() noexcept
{
    resetState();
    compressor.meter = 0.0f;
    limiter.lowestGain = 1.0f;
}

void OutputStage::resetState() noexcept
{
    lfoVolume.setCurrentAndTargetValue (1.0f);
    leveller = {};
    compressor.meanSquare = 0.0f;
    compressor.reduction = 0.0f;
    bandGains.fill (1.0f);
    recentGains.fill (1.0f);
    bandCeilings.fill (1.0f);
    bandsCapped = false;

    splitter.reset();

    for (auto& line : limiter.lines)
        std::fill (line.begin(), line.end(), 0.0f);

    limiter.writePosition = 0;
    limiter.holdCounter = 0;
    limiter.heldGain = 1.0f;
    limiter.gain = 1.0f;
}

// A NaN or infinity survives being added to other numbers, so one test on the sum stands for a
// test on each value.
bool OutputStage::stateIsFinite() const noexcept
{
    float sum = leveller.meanSquare + leveller.peak + leveller.gain + compressor.meanSquare + compressor.reduction
                + limiter.gain + limiter.heldGain + outputGain.getCurrentValue() + lfoVolume.getCurrentValue();

    for (const float gain : bandGains)
        sum += gain;

    return std::isfinite (sum);
}

void OutputStage::setCrossovers (float low, float high) noexcept
{
    splitter.setCrossovers (low, high);
}

// Has to run before the process calls that depend on these settings, as process reads the stored
// ceiling and sidechain length instead of working them out for each chunk.
void OutputStage::beginCall (const EngineSettings& settings) noexcept
{
    setCrossovers (settings.bandLow, settings.bandHigh);
    ceilingGain = decibelsToGain (settings.ceiling);
    const auto scLen = (size_t) juce::jlimit (0, (int) dynamicsTables::sidechainLengthBeats.size() - 1, settings.scLen);
    sidechainBeats = dynamicsTables::sidechainLengthBeats[scLen];
}

//==============================================================================
void OutputStage::level (float& left, float& right) noexcept
{
    const auto& c = coefficients;
    auto& l = leveller;

    l.meanSquare += ((left * left + right * right) * 0.5f - l.meanSquare) * c.levelMeanSquare;
    // Jumps up to a new peak at once and decays with a time constant of 2 seconds.
    l.peak = std::max ({ l.peak * c.peakDecay, std::abs (left), std::abs (right) });

    // A negative state waits for sound, a positive one counts down to the first guess, and 0
    // follows the signal from then on. Until the guess is made the gain stays where it was.
    if (l.state < 0)
    {
        if (l.peak > 0.05f)
            l.state = c.levelFirstGuessDelay;
    }
    else if (l.state > 0)
    {
        // A first guess from the peak, 4 ms after the sound began.
        if (--l.state == 0)
            l.gain = juce::jlimit (levelMinGain, levelFirstGuessMaxGain, levelPeakTarget / l.peak);
    }
    else if (l.meanSquare > 1.0e-6f)
    {
        // The more cautious of the two targets wins: a peak of 0.5 asks for 1.26 and an RMS of 0.1
        // for 1.58, so the target is 1.26. The lower bound on the peak avoids dividing by zero.
        const float target = juce::jlimit (levelMinGain, levelMaxGain,
                                           std::min (levelPeakTarget / std::max (l.peak, 1.0e-4f),
                                                     levelRmsTarget / std::sqrt (l.meanSquare)));

        // Turning down is quick, and ten times quicker when the gain is over 1.4 times the target.
        // Turning up is slow and needs an RMS above 0.01, so quiet passages and tails are not
        // pulled up; below an RMS of 0.001 the gain does not move at all.
        if (l.gain > target)
            l.gain += (target - l.gain) * (l.gain > 1.4f * target ? c.levelDrop : c.levelFall);
        else if (l.meanSquare > 1.0e-4f)
            l.gain += (target - l.gain) * c.levelRise;
    }

    left *= l.gain;
    right *= l.gain;
}

// Returns the gain reduction in dB as a positive number; the caller applies it. Both channels
// share one detector, so the stereo image does not shift.
float OutputStage::compress (float left, float right, bool on, float threshold, float ratioFactor) noexcept
{
    const auto& c = coefficients;
    auto& comp = compressor;
    float wanted = 0.0f;

    // When switched off, wanted stays 0 and the reduction in force fades out at the release speed
    // instead of jumping.
    if (on)
    {
        comp.meanSquare += ((left * left + right * right) * 0.5f - comp.meanSquare) * c.compMeanSquare;
        // The level's distance from the threshold in dB. The tiny offset keeps the logarithm
        // finite in silence.
        const float x = 10.0f * std::log10 (comp.meanSquare + 1.0e-12f) - threshold;

        // A soft knee 6 dB wide: the curve starts at 0 at x = -3 and reaches 3 * ratioFactor at x
        // = 3, where the straight part takes over. At a ratio of 4, a level 10 dB over the
        // threshold is reduced by 7.5 dB.
        if (x > 3.0f)
            wanted = x * ratioFactor;
        else if (x > -3.0f)
            wanted = (x + 3.0f) * (x + 3.0f) * ratioFactor / 12.0f;
    }

    comp.reduction += (wanted - comp.reduction) * (wanted > comp.reduction ? c.compAttack : c.compRelease);

    // A release that has faded below anything audible stops, rather than crawling through
    // denormals and costing a power per sample for ever.
    if (wanted == 0.0f && comp.reduction < 1.0e-6f)
        comp.reduction = 0.0f;

    comp.meter = std::max (comp.meter, comp.reduction);
    return comp.reduction;
}

void OutputStage::process (float* left, float* right, int n, const ChunkValues& values, const EngineSettings& settings,
                           const LaneTables& lanes, const OutputChunk& chunk) noexcept
{
    const auto& c = coefficients;

    // The drop gap: with no gap tail the whole output falls silent there.
    const bool silentGap = chunk.inGap && ! settings.gapTail;
    const float gainTarget =
        silentGap ? 0.0f : volumeGain (settings.volStart, values.volLane) * values.modVolume * decibelsToGain (settings.out);

    // The first render starts at its target, as a ramp from the old value would be heard as a
    // fade.
    if (chunk.firstRender)
    {
        outputGain.setCurrentAndTargetValue (gainTarget);
        lfoVolume.setCurrentAndTargetValue (1.0f);
    }
    else
    {
        outputGain.setTargetValue (gainTarget);
    }

    const bool lfoActive = values.lfoDepth > 0.001f;
    const bool lfoOnVolume = lfoActive && settings.lfoTarget == 0;
    const bool lfoOnPan = lfoActive && settings.lfoTarget == 2;

    // The part of the overshoot to remove: 0.75 for a ratio of 4, and 0 for a ratio of 1 or less.
    const float ratioFactor = 1.0f - 1.0f / std::max (settings.compRatio, 1.0f);
    const float ceiling = ceilingGain;
    const float clip = settings.limOn ? ceiling : 4.0f;

    const bool multiband = settings.scMulti;
    const float build = settings.scFollow ? chunk.buildValue : 1.0f;
    std::array<float, 3> bandDepths {};
    for (size_t band = 0; band < bandDepths.size(); ++band)
        bandDepths[band] = juce::jlimit (0.0f, 1.0f, build * settings.scDepth[band]);

    // Once playback stops, the ducking gains may not rise above their recent highs, so a tail is
    // not suddenly let up by the shape. The ceilings are taken once, in the first chunk that is
    // not playing, and lifted when playback resumes.
    if (chunk.playing)
    {
        bandsCapped = false;
    }
    else if (! bandsCapped)
    {
        bandCeilings = recentGains;
        bandsCapped = true;
    }

    // Follows a rising band gain at once and a falling one slowly, so a ceiling taken in the
    // middle of a brief dip still reflects the level just before it.
    const auto followRecent = [this, fall = c.recentFall] (size_t band) {
        recentGains[band] = std::max (bandGains[band], recentGains[band] - fall);
    };

    const auto ceilingOf = [this] (size_t band) { return bandsCapped ? bandCeilings[band] : 1.0f; };
    const auto lowCeiling = ceilingOf (0);

    float magnitudes = 0.0f;

    for (int j = 0; j < n; ++j)
    {
        float l = left[j];
        // In mono, r mirrors l so the detectors below work unchanged, and only the left buffer is
        // written.
        float r = right != nullptr ? right[j] : l;

        // Equal-power pan of the mid signal; the side shrinks as the pan moves out.
        if (right != nullptr)
        {
            const float q = juce::jlimit (-1.0f, 1.0f, lfoOnPan ? values.samplePan[(size_t) j] : values.pan);

            // Skipping the centre causes no step, because both pan gains are 1 there: cos(pi / 4)
            // * sqrt2 = 1. Fully right, the left channel falls to 0 and the right carries 1.41
            // times the mid.
            if (std::abs (q) > 0.001f)
            {
                // The sine and cosine are worked out only when the pan has changed since the last
                // panned sample.
                if (q != lastPan)
                {
                    const float angle = (q + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
                    panLeft = std::cos (angle) * sqrt2;
                    panRight = std::sin (angle) * sqrt2;
                    lastPan = q;
                }

                const float mid = (l + r) * 0.5f;
                const float side = (l - r) * 0.5f * (1.0f - std::abs (q));
                l = panLeft * mid + side;
                r = panRight * mid - side;
            }
        }

        // Runs ahead of the compressor, so the compressor's threshold applies to the levelled
        // sound.
        if (settings.autoLevelOn)
            level (l, r);

        const float reduction = compress (l, r, settings.compOn, settings.compThresh, ratioFactor);

        const float lfoTarget = lfoOnVolume ? values.lfoGain[(size_t) j] : 1.0f;
        float lfoGain;

        if (values.lfoGainInstant && lfoOnVolume)
        {
            // The smoother is moved along as well, so it carries on from this gain when the LFO is
            // smoothed again.
            lfoVolume.setCurrentAndTargetValue (lfoTarget);
            lfoGain = lfoTarget;
        }
        else
        {
            lfoVolume.setTargetValue (lfoTarget);
            lfoGain = lfoVolume.getNextValue();
        }

        float gain = lfoGain * outputGain.getNextValue();

        if (reduction > 0.0f)
            gain *= reduction >= 100.0f ? 0.0f : std::exp (-reduction * ln10Over20);

        l *= gain;
        r *= gain;

        if (settings.scOn)
        {
            // The position is advanced for each sample, so the ducking follows the host beat
            // within a chunk too.
            const double phase = (chunk.hostBeat + j * chunk.beatsPerSample) / sidechainBeats;

            if (! multiband)
            {
                const float value = sidechainShapeValue (lanes.sidechain[0], phase);
                // Depth scales how far the shape dips below 1: a value of 0.2 at depth 0.5 gives
                // 0.6. The smoothing on the next line rounds off jumps in the shape.
                const float target = std::min (1.0f - (1.0f - value) * bandDepths[0], lowCeiling);
                bandGains[0] += (target - bandGains[0]) * c.sidechain;
                followRecent (0);
                l *= bandGains[0];
                r *= bandGains[0];
            }
            else
            {
                // The band gains advance once per sample, before either channel is split, so left
                // and right are ducked by the same amounts.
                for (size_t band = 0; band < bandGains.size(); ++band)
                {
                    const float value = sidechainShapeValue (lanes.sidechain[band], phase);
                    const float target = std::min (1.0f - (1.0f - value) * bandDepths[band], ceilingOf (band));
                    bandGains[band] += (target - bandGains[band]) * c.sidechain;
                    followRecent (band);
                }

                const auto shape = [this] (int channel, float x) {
                    float low, mid, high;
                    splitter.splitSample (channel, x, low, mid, high);
                    return low * bandGains[0] + mid * bandGains[1] + high * bandGains[2];
                };

                l = shape (0, l);
                r = right != nullptr ? shape (1, r) : l;
            }
        }

        // The limiter always runs, so that the latency it reports never changes.
        auto& lim = limiter;
        // The louder channel sets the gain for both, which keeps the stereo balance.
        const float peak = std::max (std::abs (l), std::abs (r));
        // Collects this chunk's samples for the check after the loop: a NaN or infinity in any of
        // them makes the sum non-finite.
        magnitudes += std::abs (l) + std::abs (r);
        float wanted = settings.limOn && peak > ceiling ? ceiling / peak : 1.0f;

        // Hold the lowest wanted gain for the whole look-ahead, so the gain is down before the
        // peak leaves the line and does not rise again until it has.
        if (lim.heldGain >= wanted)
        {
            // An equal or lower wanted gain restarts the hold, so a run of peaks keeps the gain
            // down until the last one has passed.
            lim.heldGain = wanted;
            lim.holdCounter = lookAhead;
        }
        else
        {
            if (lim.holdCounter > 0)
                --lim.holdCounter;

            if (lim.holdCounter > 0)
                wanted = lim.heldGain;
            else
                lim.heldGain = wanted;
        }

        // Falls at the attack speed set by the look-ahead and recovers with a time constant of 80
        // ms.
        lim.gain += (wanted - lim.gain) * (lim.gain > wanted ? c.limiterAttack : c.limiterRelease);
        lim.lowestGain = std::min (lim.lowestGain, lim.gain);

        const auto position = (size_t) lim.writePosition;
        // The slot gives up its old sample before taking the new one, so the delay is exactly
        // lookAhead samples.
        const float delayedLeft = std::exchange (lim.lines[0][position], l);
        const float delayedRight = std::exchange (lim.lines[1][position], r);
        lim.writePosition = lim.writePosition + 1 < lookAhead ? lim.writePosition + 1 : 0;

        // The final clip; a NaN that got this far leaves as silence.
        const auto bound = [clip] (float x) {
            if (x >= -clip && x <= clip)
                return x;
            return x > clip ? clip : (x < -clip ? -clip : 0.0f);
        };

        left[j] = bound (delayedLeft * lim.gain);
        if (right != nullptr)
            right[j] = bound (delayedRight * lim.gain);
    }

    // A NaN or infinity that reached the stage would stay in its detectors and filters for
    // ever; start them afresh instead.
    if (! std::isfinite (magnitudes) || ! stateIsFinite())
    {
        // This empties the delay lines as well, where a bad sample would otherwise wait to come
        // out in a later chunk. A finite meter reading is kept.
        resetState();

        if (! std::isfinite (compressor.meter))
            compressor.meter = 0.0f;
    }
}

//==============================================================================
float OutputStage::takeCompressorReduction() noexcept
{
    // Reading also clears the value, so a second reader would miss what the first one took.
    return std::exchange (compressor.meter, 0.0f);
}

float OutputStage::takeLimiterReductionDb() noexcept
{
    // Setting it back to 1 starts a new measurement. A lowest gain of 0.5 reads as about 6 dB.
    const float lowest = std::exchange (limiter.lowestGain, 1.0f);

    // Zero has no finite logarithm, so it gets the same 60 dB that caps the result below.
    if (lowest <= 0.0f)
        return 60.0f;

    return std::min (60.0f, -20.0f * std::log10 (lowest));
}
