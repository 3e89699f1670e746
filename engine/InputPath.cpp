/*
 * Pitch-shifts live input and gates it in time with the hits. prepare() sizes the buffers, begin()
 * checks the host buffer for each block and fixes the envelope settings, and process() then
 * handles that block chunk by chunk, writing to scratchLeft and scratchRight. Each input sample
 * goes into ring buffers, from which shift() reads two moving taps that fade into each other,
 * while gateTarget() steers one envelope from the hit list. Ring position, tap delays and envelope
 * persist between chunks, so chunks must come in playing order.
 */
#include "engine/InputPath.h"

#include <algorithm>
#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
    #include <emmintrin.h>
#endif

namespace
{
    constexpr double levelThreshold = 1.0e-4;
    constexpr double ratioThreshold = 1.0e-4;
    constexpr float activityThreshold = 1.0e-4f;
    constexpr double explicitGate = 1.0e-6;
    constexpr double sixteenthTolerance = 1.0e-6;
    constexpr double shortestGateTime = 0.0003;
    constexpr double autoGateShare = 0.55;
    constexpr double shortestAutoGate = 0.03;
    constexpr double maxSequenceSemitones = 36.0;
    constexpr double frozenFadeSeconds = 0.15;
    constexpr double energyFloor = 1.0e-9;

    // Taps read this far behind the write position, so the interpolation never reaches the
    // sample being written.
    constexpr int readOffset = 2;
    constexpr int ringGuard = 8;

    double envelopeCoef (double seconds, double rate)
    {
        // After the given time the envelope has covered 1 - e^-3, or about 95 percent, of the way
        // to its target. At 48 kHz, 10 ms gives a coefficient of about 0.0062.
        return 1.0 - std::exp (-3.0 / ((seconds > shortestGateTime ? seconds : shortestGateTime) * rate));
    }

    float unitClamp (float value)
    {
        // NaN fails the comparison and becomes 0.
        return value > 0.0f ? std::min (value, 1.0f) : 0.0f;
    }

    /** The last hit at or before beat in a sorted list, or null. */
    const HitEvent* hitAtOrBefore (const std::vector<HitEvent>& hits, double beat)
    {
        const auto after = std::upper_bound (hits.begin(), hits.end(), beat,
                                             [] (double b, const HitEvent& hit) { return b < hit.beat; });
        return after == hits.begin() ? nullptr : &*std::prev (after);
    }

    /** out[a] = the sum of reference[k] x run[a + k] over k < length, for a < offsets. */
    void correlate (const float* reference, const float* run, int length, int offsets, float* out) noexcept
    {
        int a = 0;

#if JUCE_USE_SSE_INTRINSICS
        // Eight offsets at a time share each load of the reference and keep eight independent sums.
        const auto whole = length - length % 4;

        // run must hold at least offsets + length - 1 samples. Unaligned loads are needed because
        // neighbouring offsets start one float apart.
        for (; a + 8 <= offsets; a += 8)
        {
            auto s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;

            for (int k = 0; k < whole; k += 4)
            {
                const auto r = _mm_loadu_ps (reference + k);
                const auto* x = run + a + k;
                s0 = _mm_add_ps (s0, _mm_mul_ps (r, _mm_loadu_ps (x)));
                s1 = _mm_add_ps (s1, _mm_mul_ps (r, _mm_loadu_ps (x + 1)));
                s2 = _mm_add_ps (s2, _mm_mul_ps (r, _mm_loadu_ps (x + 2)));
                s3 = _mm_add_ps (s3, _mm_mul_ps (r, _mm_loadu_ps (x + 3)));
                s4 = _mm_add_ps (s4, _mm_mul_ps (r, _mm_loadu_ps (x + 4)));
                s5 = _mm_add_ps (s5, _mm_mul_ps (r, _mm_loadu_ps (x + 5)));
                s6 = _mm_add_ps (s6, _mm_mul_ps (r, _mm_loadu_ps (x + 6)));
                s7 = _mm_add_ps (s7, _mm_mul_ps (r, _mm_loadu_ps (x + 7)));
            }

            // Each register holds four partial sums of one offset. After the transpose, adding the
            // four rows gives the totals of four offsets at once.
            _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
            _MM_TRANSPOSE4_PS (s4, s5, s6, s7);
            _mm_storeu_ps (out + a, _mm_add_ps (_mm_add_ps (s0, s1), _mm_add_ps (s2, s3)));
            _mm_storeu_ps (out + a + 4, _mm_add_ps (_mm_add_ps (s4, s5), _mm_add_ps (s6, s7)));

            for (int k = whole; k < length; ++k)
                for (int i = 0; i < 8; ++i)
                    out[a + i] += reference[k] * run[a + i + k];
        }
#endif

        // Takes the offsets left over from the groups of eight, or all of them when SSE is not
        // available.
        for (; a < offsets; ++a)
        {
            float sum = 0.0f;

            for (int k = 0; k < length; ++k)
                sum += reference[k] * run[a + k];

            out[a] = sum;
        }
    }

    /** Turns each offset's cross term c into a score that orders the offsets as c / sqrt (energy)
        does, without a root: c x |c| / energy. The energy slides along from one offset to the next. */
    void toScores (const float* run, int length, int offsets, float* crossInOut) noexcept
    {
        double energy = 0.0;

        for (int k = 0; k < length; ++k)
            energy += (double) run[k] * run[k];

        for (int a = 0; a < offsets; ++a)
        {
            const auto cross = crossInOut[a];
            // Multiplying by the absolute value keeps the sign, so a run in opposite phase ranks
            // below silence. The floor avoids a division by zero, and max() catches a sliding
            // energy that rounding took below zero.
            crossInOut[a] = cross * std::abs (cross) / (float) (energyFloor + std::max (energy, 0.0));
            // Moves the window on by one sample. At the last offset this reads run[offsets +
            // length - 1], one sample more than correlate() needs.
            energy += (double) run[a + length] * run[a + length] - (double) run[a] * run[a];
        }
    }
}

void InputPath::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    ringSize = (int) (0.12 * sampleRate) + ringGuard;

    for (auto* ring : { &ringLeft, &ringRight, &ringMono })
        ring->assign ((size_t) ringSize, 0.0f);

    searchSpan = 0.012 * sampleRate;
    matchLength = 0.006 * sampleRate;
    // Limits the window so that the longest delay plus the stretch compared by bestSplice() still
    // fits in the ring. At 48 kHz the ring would allow about 4892 samples, so the 50 ms term of
    // 2400 decides.
    window = std::max (1.0, std::min (ringSize - ringGuard - searchSpan - matchLength - 4.0, 0.05 * sampleRate));
    activityCoef = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));

    // The match compares every second sample: matchCount pairs per candidate.
    spanCount = (int) searchSpan;
    matchCount = ((int) matchLength + 1) / 2;

    // Each candidate's samples are split by parity into two contiguous runs, so that every
    // comparison is a plain dot product.
    reference.assign ((size_t) matchCount, 0.0f);
    // Room for the largest number of offsets, spanCount / 2 + 1, plus matchCount, which is exactly
    // as far as toScores() reads.
    evenCandidates.assign ((size_t) (spanCount / 2 + matchCount + 1), 0.0f);
    oddCandidates.assign ((size_t) (spanCount / 2 + matchCount + 1), 0.0f);
    evenCross.assign ((size_t) (spanCount / 2 + 1), 0.0f);
    oddCross.assign ((size_t) (spanCount / 2 + 1), 0.0f);

    reset();
}

void InputPath::reset() noexcept
{
    for (auto* ring : { &ringLeft, &ringRight, &ringMono })
        std::fill (ring->begin(), ring->end(), 0.0f);

    writePos = 0;
    delayA = 0.0;
    phaseA = 0.0;
    // The taps start half a cycle apart: A has weight 0 at phase 0 and B has full weight at 0.5,
    // half a window back.
    delayB = 0.025 * sampleRate;
    phaseB = 0.5;
    activity = 0.0f;
    gateEnvelope = 1.0f;
    gateHitBeat = -1.0;
    gateSamples = 0;
}

bool InputPath::begin (const juce::AudioBuffer<float>* input, int start, int count,
                       const EngineSettings& settings) noexcept
{
    // Cleared before the checks, so after a refused block process() returns at once instead of
    // using old pointers.
    used = false;

    if (input == nullptr || ringSize == 0 || start < 0 || count <= 0 || input->getNumChannels() < 1
        || input->getNumSamples() < start + count || ! (settings.inputLevel > levelThreshold))
        return false;

    // These pointers belong to the host's buffer, so begin() has to run again for each block. Mono
    // input feeds both sides from the same channel.
    inputLeft = input->getReadPointer (0, start);
    inputRight = input->getNumChannels() > 1 ? input->getReadPointer (1, start) : inputLeft;

    // gateTarget() holds the full level for this many samples before it moves on to the sustain
    // level.
    attackSamples = (int64_t) ((settings.gateA > shortestGateTime ? settings.gateA : shortestGateTime) * sampleRate);
    attackCoef = envelopeCoef (settings.gateA, sampleRate);
    decayCoef = envelopeCoef (settings.gateD, sampleRate);
    releaseCoef = envelopeCoef (settings.gateR, sampleRate);
    sustain = unitClamp (settings.gateS);
    gateMix = unitClamp (settings.inputGateMix);

    used = true;
    return true;
}

double InputPath::chunkRatio (const Chunk& chunk, const EngineSettings& settings,
                              const std::vector<HitEvent>& hits) noexcept
{
    double sequenceRatio = 1.0;

    if (settings.seqOn && chunk.running && ! hits.empty())
    {
        // One ratio serves the whole chunk, taken from the hit at its start. A hit that begins
        // inside the chunk changes the pitch from the next chunk on.
        if (const auto* hit = hitAtOrBefore (hits, chunk.position))
        {
            double semitones = 0.0;

            if (hit->hasSemitone)
            {
                semitones = hit->semitone;
            }
            else if (settings.seqMode != 1)
            {
                const auto steps = juce::jlimit (1, EngineSettings::numSeqSteps, settings.seqLen);
                // The step comes from the beat of the hit, not the playing position, so the pitch
                // holds until the next hit. A hit at 2.5 is sixteenth 10, which is step 2 of 8.
                const auto sixteenth = std::floor (hit->beat * 4.0 + sixteenthTolerance);
                auto step = std::isfinite (sixteenth) ? (int) std::fmod (sixteenth, (double) steps) : 0;

                if (step < 0)
                    step += steps;

                semitones = settings.seqSteps[(size_t) step];
            }

            if (std::isfinite (semitones))
                sequenceRatio = std::pow (2.0, std::clamp (semitones, -maxSequenceSemitones, maxSequenceSemitones) / 12.0);
        }
    }

    // Pitches add up in semitones, so their ratios multiply: 12 semitones with a sequence step of
    // 7 gives 2 x 1.498, about 3, before the row factor.
    const auto ratio = std::pow (2.0, chunk.pitchSemitones / 12.0) * chunk.rowFactor * sequenceRatio;

    if (! std::isfinite (ratio) || ratio <= 0.0)
        return 1.0;

    return std::clamp (ratio, 1.0 / maxRatio, maxRatio);
}

void InputPath::process (const Chunk& chunk, const EngineSettings& settings, const std::vector<HitEvent>& hits,
                         int64_t& fadeSamples) noexcept
{
    if (! used)
        return;

    // Samples beyond maxChunk are not processed, so the caller has to split longer blocks.
    const int n = std::clamp (chunk.count, 0, maxChunk);
    const auto* left = inputLeft + chunk.offset;
    const auto* right = inputRight + chunk.offset;

    const auto ratio = chunkRatio (chunk, settings, hits);
    // The activity fades between the direct and the shifted signal, so a ratio that leaves or
    // returns to 1 causes no jump.
    const auto activityTarget = std::abs (ratio - 1.0) > ratioThreshold ? 1.0f : 0.0f;
    const bool gateLive = settings.inputGateOn && chunk.running && ! hits.empty();

    for (int j = 0; j < n; ++j)
    {
        // A damaged host buffer must not poison the rings, which feed the next 120 ms.
        const auto xL = std::isfinite (left[j]) ? left[j] : 0.0f;
        const auto xR = std::isfinite (right[j]) ? right[j] : 0.0f;

        // The rings are filled even while nothing is shifted, so the taps find recent input as
        // soon as a shift begins.
        ringLeft[(size_t) writePos] = xL;
        ringRight[(size_t) writePos] = xR;
        ringMono[(size_t) writePos] = xL + xR;

        activity += (float) ((activityTarget - activity) * activityCoef);

        auto yL = xL, yR = xR;

        if (activity > activityThreshold)
        {
            float sL = 0.0f, sR = 0.0f;
            shift (writePos, ratio, sL, sR);
            yL = xL + (sL - xL) * activity;
            yR = xR + (sR - xR) * activity;
        }

        // Advances after shift(), which reads relative to the sample just written.
        if (++writePos >= ringSize)
            writePos = 0;

        const auto target = gateLive ? gateTarget (chunk.position + j * chunk.increment, chunk, hits) : 1.0f;
        // Rising uses the attack, falling to a sustain above zero the decay, and falling to zero
        // the release.
        const auto coef = target > gateEnvelope ? attackCoef : target > 0.0f ? decayCoef
                                                                             : releaseCoef;
        gateEnvelope += (float) ((target - gateEnvelope) * coef);

        // At a mix of 0 the plain input passes, neither shifted nor gated; at 1 the result is the
        // shifted signal times the envelope.
        scratchLeft[(size_t) j] = xL + (gateEnvelope * yL - xL) * gateMix;
        scratchRight[(size_t) j] = xR + (gateEnvelope * yR - xR) * gateMix;
    }

    if (chunk.frozen)
    {
        const auto fadeLength = frozenFadeSeconds * sampleRate;

        for (int j = 0; j < n; ++j)
        {
            // Half a cosine from 1 to 0 over 150 ms. At 48 kHz that is 7200 samples, with the gain
            // at 0.5 after 3600. fadeSamples is kept by the caller, so the fade carries on across
            // chunks and then stays at 0.
            const auto gain = (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * std::min (1.0, (double) (fadeSamples + j) / fadeLength)));
            scratchLeft[(size_t) j] *= gain;
            scratchRight[(size_t) j] *= gain;
        }

        fadeSamples += n;
    }
}

float InputPath::gateTarget (double beat, const Chunk& chunk, const std::vector<HitEvent>& hits) noexcept
{
    auto q = std::fmod (beat, chunk.length);

    if (q < 0.0)
        q += chunk.length;

    const auto* hit = hitAtOrBefore (hits, q);

    // The negated test also closes the gate when the position is NaN. From gapStart to the end of
    // the build no hit opens it.
    if (hit == nullptr || ! (q < chunk.gapStart))
        return 0.0f;

    // A hit without a gate time of its own is open for 55 percent of its length: 0.1375 beats for
    // a length of 0.25. The minimum of 0.03 beats applies to very short hits.
    const auto gateLength = hit->gate > explicitGate ? hit->gate : std::max (autoGateShare * hit->length, shortestAutoGate);

    if (! (q - hit->beat < gateLength))
        return 0.0f;

    // The beat is copied unchanged from the list, so an exact comparison is enough to see that
    // another hit has begun and to restart its attack count.
    if (hit->beat != gateHitBeat)
    {
        gateHitBeat = hit->beat;
        gateSamples = 0;
    }

    const auto target = gateSamples < attackSamples ? 1.0f : sustain;
    ++gateSamples;
    return target;
}

void InputPath::shift (int w, double ratio, float& left, float& right) noexcept
{
    // Changing the delay by 1 - ratio per sample makes a tap read at the speed of the ratio. At
    // ratio 2 the delay shrinks by one each sample.
    const auto u = 1.0 - ratio;
    // One phase cycle lasts as long as a tap needs to move by a full window: 2400 samples at ratio
    // 2 and 48 kHz.
    const auto step = std::abs (u) / window;
    // When the ratio is above 1 the delay shrinks, so a tap has to restart a full window back;
    // otherwise it grows from 0.
    const auto base = ratio > 1.0 ? window : 0.0;
    const auto longest = window + searchSpan;

    // Each tap jumps only when its weight is zero, to the delay where the waveform best
    // continues the other tap.
    delayA = std::clamp (delayA + u, 0.0, longest);
    phaseA += step;

    if (phaseA >= 1.0)
    {
        phaseA -= 1.0;
        delayA = base + bestSplice (w, (int) delayB, (int) base);
    }

    delayB = std::clamp (delayB + u, 0.0, longest);
    phaseB += step;

    if (phaseB >= 1.0)
    {
        phaseB -= 1.0;
        delayB = base + bestSplice (w, (int) delayA, (int) base);
    }

    // The squared sine is 0 where A wraps and 1 half a cycle later where B wraps, and both weights
    // add up to 1.
    const auto sine = std::sin (juce::MathConstants<double>::pi * phaseA);
    const auto weightA = (float) (sine * sine);
    const auto weightB = 1.0f - weightA;

    left = readTap (ringLeft, w, delayB) * weightB + readTap (ringLeft, w, delayA) * weightA;
    right = readTap (ringRight, w, delayB) * weightB + readTap (ringRight, w, delayA) * weightA;
}

float InputPath::readTap (const std::vector<float>& ring, int w, double delay) const noexcept
{
    const auto position = (double) (w - readOffset) - delay;
    // floor() rather than a cast, because the position can be negative before wrapping: -2.25
    // becomes -3 with a fraction of 0.75, which keeps the interpolation between the right two
    // samples.
    const auto whole = std::floor (position);
    const auto fraction = (float) (position - whole);
    const auto i0 = wrap ((int) whole);
    const auto i1 = i0 + 1 < ringSize ? i0 + 1 : 0;
    const auto a = ring[(size_t) i0];
    return a + (ring[(size_t) i1] - a) * fraction;
}

int InputPath::bestSplice (int w, int referenceDelay, int base) noexcept
{
    // Candidate c compares the samples at delays c + base + k for even k below the match length
    // with those at referenceDelay + k. Candidates of one parity share their samples: they are
    // gathered once, by parity, and each candidate's energy slides along from the previous one.
    for (int k = 0; k < matchCount; ++k)
        reference[(size_t) k] = ringMono[(size_t) wrap (w - readOffset - referenceDelay - 2 * k)];

    const auto runLength = (int) evenCandidates.size();

    for (int t = 0; t < runLength; ++t)
    {
        // Entry t of the even run lies at delay base + 2t and of the odd run one sample further
        // back. Candidate 6 with k = 4 therefore finds delay base + 10 at even entry 3 + 2 = 5.
        const auto first = w - readOffset - base - 2 * t;
        evenCandidates[(size_t) t] = ringMono[(size_t) wrap (first)];
        oddCandidates[(size_t) t] = ringMono[(size_t) wrap (first - 1)];
    }

    // Counts the even and odd candidates from 0 to spanCount: a span of 576 has 289 even and 288
    // odd ones.
    const int offsets[2] { spanCount / 2 + 1, (spanCount + 1) / 2 };
    correlate (reference.data(), evenCandidates.data(), matchCount, offsets[0], evenCross.data());
    correlate (reference.data(), oddCandidates.data(), matchCount, offsets[1], oddCross.data());
    toScores (evenCandidates.data(), matchCount, offsets[0], evenCross.data());
    toScores (oddCandidates.data(), matchCount, offsets[1], oddCross.data());

    int best = 0;
    auto bestScore = evenCross[0];

    for (int c = 1; c <= spanCount; ++c)
    {
        const auto score = ((c & 1) == 0 ? evenCross : oddCross)[(size_t) (c >> 1)];

        // The strict comparison lets the shortest delay win a tie, so silence, where all scores
        // are 0, gives 0.
        if (score > bestScore)
        {
            best = c;
            bestScore = score;
        }
    }

    return best;
}
