/*
 * Turns lanes, LFOs and the BOMBER macro into one ChunkValues per chunk of audio.
 * Modulation::process() finds the build value at the position, sums the MOD LFO waves by target,
 * reads the lanes against the build value and combines everything into limited stage amounts;
 * applyGlobalLfo() comes last because it works on amounts already set. Synced LFOs store no phase,
 * since their wave follows from the beat alone. Free ones carry theirs from chunk to chunk, so
 * chunks must be processed in order, once each.
 */
#include "engine/Modulation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr float minDepth = 0.001f;
    // The most the global LFO can add to the low-pass amount, 0.7225 at full depth and wave 0,
    // before cap() limits it.
    constexpr float filterLfoReach = 0.85f * 0.85f;
    // Compared with the free global LFO's rate in Hz; a synced LFO does not set lfoGainInstant at
    // any rate.
    constexpr double instantGainHz = 30.0;
    constexpr double modPhaseLimit = 1.0e6;

    /** How a lane's LFO acts on its value. */
    enum class LfoAction
    {
        scaleDown,
        swing,
        scaleAroundMiddle
    };

    struct LaneMode
    {
        // The lane value that means no effect. It is returned while the lane is off, and dry/wet
        // and the build value fade towards it.
        float neutral;
        LfoAction action;
    };

    // Indexed by lane. The glitch lane has no LFO parameters, so its LFO never runs.
    constexpr std::array<LaneMode, LaneTables::numLanes> laneModes { {
        { 0.0f, LfoAction::scaleDown },         // build
        { 0.5f, LfoAction::swing },             // pitch
        { 0.0f, LfoAction::scaleDown },         // hp
        { 1.0f, LfoAction::scaleDown },         // lp
        { 0.0f, LfoAction::scaleDown },         // reverb
        { 0.0f, LfoAction::scaleDown },         // delay
        { 1.0f, LfoAction::scaleDown },         // vol
        { 0.0f, LfoAction::scaleDown },         // gate
        { 0.5f, LfoAction::scaleAroundMiddle }, // width
        { 0.5f, LfoAction::swing },             // pan
        { 1.0f, LfoAction::scaleDown },         // lfoDepth
        { 0.0f, LfoAction::swing },             // lfoRate
        { 0.0f, LfoAction::scaleDown },         // glitch
        { 0.0f, LfoAction::swing },             // hitRate
        { 1.0f, LfoAction::scaleDown },         // bomber
    } };

    float clampUnit (float value) noexcept
    {
        return std::clamp (value, 0.0f, 1.0f);
    }

    float clampUnit (double value) noexcept
    {
        return (float) std::clamp (value, 0.0, 1.0);
    }

    /** A MOD target's sum is a wave (unipolar) or a swing around 0 (bipolar). */
    bool isBipolarTarget (int target) noexcept
    {
        return target == modTables::pan || target == modTables::pitch || target == modTables::reverbDecay;
    }

    /** base plus add, where a push upward stops at 0.85 (or at base when base is above it)
        so modulation never drives a stage to its extreme; a push downward is not limited. */
    float cap (float base, float add) noexcept
    {
        // With base 0.5 and add 0.6 there is room for 0.35, so the result is 0.85. With base 0.9
        // there is no room and it stays at 0.9.
        return add > 0.0f ? base + std::min (add, std::max (0.85f - base, 0.0f)) : base + add;
    }

    float randomValue (int64_t cycle) noexcept
    {
        // A hash of the cycle number instead of a running generator, so any cycle can be looked up
        // in any order with the same result. Only the low 32 bits are used, and the unsigned
        // arithmetic makes overflow and negative cycles well defined.
        auto h = (uint32_t) (uint64_t) cycle;
        h *= 0x9E3779B1u;
        h = h ^ ((h ^ 0x9E3779B9u) >> 15) ^ 0x9E3779B9u;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        // The low 16 bits divided by 65535 cover 0 to 1 with both ends included.
        return (float) (h & 0xFFFFu) / 65535.0f;
    }
}

//==============================================================================
float lfoShapeValue (int shape, double phase, int64_t cycle) noexcept
{
    // The phase must be at least 0 and below 1: at exactly 1 the stairs of wave 6 would fall to 1
    // - 4 / 3, below zero.
    const auto p = phase;

    switch (shape)
    {
        case 1:
            return (float) (1.0 - 2.0 * std::min (p, 1.0 - p));
        case 2:
            // tanh flattens a cosine into a square with rounded edges: high in the first and last
            // quarter of the cycle, low between them.
            return (float) (0.5 + 0.5 * std::tanh (6.0 * std::cos (twoPi * p)));
        case 3:
            return (float) (1.0 - p);
        case 4:
            return (float) p;
        case 5:
        {
            // e runs from 0 to 1, slow at both ends and fastest in the middle. The cosine makes
            // two full turns over it, so the wave speeds up and slows down again within one cycle.
            const auto e = p < 0.5 ? 2.0 * p * p : 1.0 - 2.0 * (1.0 - p) * (1.0 - p);
            return (float) (0.5 + 0.5 * std::cos (2.0 * twoPi * e));
        }
        case 6:
            // Four equal steps: 1, 2/3, 1/3 and 0.
            return (float) (1.0 - std::floor (4.0 * p) / 3.0);
        case 7:
            return randomValue (cycle);
        case 8:
            // A steep rise that levels off, about 0.97 at half the cycle. The divisor makes it end
            // at 1 exactly.
            return (float) ((1.0 - std::exp (-7.0 * p)) / (1.0 - std::exp (-7.0)));
        default:
            return (float) (0.5 + 0.5 * std::cos (twoPi * p));
    }
}

float lfoWaveAt (int shape, double cycles) noexcept
{
    // floor, not truncation, keeps the phase in 0..1 for negative counts: -0.25 gives cycle -1 and
    // phase 0.75.
    const auto whole = std::floor (cycles);
    return lfoShapeValue (shape, cycles - whole, (int64_t) whole);
}

float laneValueAt (const float (&table)[LaneTables::laneSize], double x) noexcept
{
    // NaN and infinities read the start of the table. A NaN would pass through clamp and make the
    // integer conversion below undefined.
    const auto clamped = std::isfinite (x) ? std::clamp (x, 0.0, 1.0) : 0.0;
    const auto scaled = clamped * (LaneTables::laneSize - 1);
    // Stopping at the second-last entry keeps table[i + 1] inside the table. At x = 1 the fraction
    // is then 1, which gives the last entry.
    const auto i = std::min ((int) scaled, LaneTables::laneSize - 2);
    const auto fraction = (float) (scaled - i);
    return table[i] + (table[i + 1] - table[i]) * fraction;
}

float laneNeutralValue (int lane) noexcept
{
    return lane >= 0 && lane < LaneTables::numLanes ? laneModes[(size_t) lane].neutral : 0.0f;
}

bool hasLaneOnSwitch (int lane) noexcept
{
    // The range test depends on the lanes from pitch to lfoDepth having consecutive numbers.
    return (lane >= lanes::pitch && lane <= lanes::lfoDepth) || lane == lanes::bomber;
}

bool laneValuesAreRead (const LaneTables& lanes, int lane) noexcept
{
    // The parameter shares its name with the lanes namespace. Before :: only namespaces and types
    // are looked up, so lanes::build still finds the constant.
    if (lane == lanes::build)
        return true;

    if (lane < 0 || lane >= LaneTables::numLanes)
        return false;

    // As EngineSettings::laneValue reads them: a switched lane that is off gives its neutral
    // value, an undrawn one of the others follows the build.
    return hasLaneOnSwitch (lane) ? lanes.on[lane] : lanes.custom[lane];
}

double syncedCyclesPerBeat (float rate) noexcept
{
    // Single precision and the default rounding (halves to even), as the rate texts round.
    const auto index = (int) std::nearbyint (clampUnit (rate) * 9.0f);
    // Rate 0.222 gives index 2 and 1 cycle per beat. Rate 0.5 gives 4.5, which rounds to the even
    // 4 and so to 3 cycles per beat.
    return divisionRates[(size_t) std::clamp (index, 0, (int) divisionRates.size() - 1)];
}

double freeModRateHz (float rate) noexcept
{
    // The exponential gives equal knob travel equal frequency ratios: 0 is 0.02 Hz, 0.5 about 6.3
    // Hz and 1 is 2000 Hz.
    return 0.02 * std::pow (100000.0, (double) clampUnit (rate));
}

double freeLaneLfoRateHz (float rate) noexcept
{
    // Runs from 0.05 Hz at 0 through about 1.4 Hz at 0.5 to 40 Hz at 1.
    return 0.05 * std::pow (800.0, (double) clampUnit (rate));
}

double laneLfoCyclesPerBeat (float rate, bool synced, double bpm) noexcept
{
    if (synced)
        return syncedCyclesPerBeat (rate);

    // Hz times seconds per beat: 2 Hz at 120 bpm is 2 * 60 / 120 = 1 cycle per beat. The floor of
    // 1 bpm rules out a division by zero.
    return freeLaneLfoRateHz (rate) * 60.0 / std::max (bpm, 1.0);
}

double modLfoCyclesPerBeat (float rate, bool synced, double bpm) noexcept
{
    if (synced)
        return syncedCyclesPerBeat (rate);

    return freeModRateHz (rate) * 60.0 / std::max (bpm, 1.0);
}

//==============================================================================
float LaneLfo::laneLfoValue (double beat, double bpm, double lengthBeats) const noexcept
{
    const auto start = laneLfoCyclesPerBeat (rate, sync, bpm);
    auto cycles = start * beat;

    if (ramp && lengthBeats > 0.0)
    {
        // The phase of a rate that moves from start to end as (t / length)^k: the integral of
        // the rate, so the wave stays continuous while it speeds up or slows down.
        const auto g = std::clamp (beat, 0.0, lengthBeats);
        // Curve -1, 0 and 1 give k = 1/3, 1 and 3: an early, an even and a late change of rate. k
        // + 1 stays above 1, so dividing by it is fine.
        const auto k = std::pow (3.0, (double) std::clamp (curve, -1.0f, 1.0f));
        const auto end = laneLfoCyclesPerBeat (to, sync, bpm);
        // With start 1, end 3, length 4 and k = 1, beat 4 gives 1 * 2 * 4 / 2 + 4 = 8 cycles, the
        // average rate of 2 over 4 beats. The last term lets beats outside the build run on at the
        // start rate.
        cycles = std::pow (g / lengthBeats, k + 1.0) * (end - start) * lengthBeats / (k + 1.0) + g * start
                 + (beat - g) * start;
    }

    return lfoWaveAt (shape, cycles);
}

float LaneLfo::applyLaneLfo (int lane, float value, double beat, double bpm, double lengthBeats) const noexcept
{
    // An idle LFO returns the value as it came, without clamping it.
    if (! on || depth <= minDepth)
        return value;

    const auto w = laneLfoValue (beat, bpm, lengthBeats);
    const auto action = lane >= 0 && lane < LaneTables::numLanes ? laneModes[(size_t) lane].action
                                                                 : LfoAction::scaleDown;

    // Value 0.5 at depth 0.4 moves between 0.3 and 0.7.
    if (action == LfoAction::swing)
        return clampUnit (value + (2.0f * w - 1.0f) * depth / 2.0f);

    // At depth 0.5 and w = 0 the factor is 0.5: a scaled-down 0.8 becomes 0.4, and a width of 0.9
    // becomes 0.7, halfway to the middle.
    const auto f = 1.0f - (1.0f - w) * depth;

    if (action == LfoAction::scaleAroundMiddle)
        return clampUnit ((value - 0.5f) * f + 0.5f);

    return clampUnit (value * f);
}

float buildValueAt (const EngineSettings& settings, const LaneTables& lanes, double x, double bpm) noexcept
{
    // In macro mode the position has no say in the base value, but the LFO below still follows x.
    auto c = settings.macroMode ? settings.build : laneValueAt (lanes.values[lanes::build], x);
    const auto& lfo = settings.laneLfos[lanes::build];

    if (lfo.on && lfo.depth > minDepth)
    {
        const auto length = settings.bars * 4.0;
        const auto w = lfo.laneLfoValue (length * x, bpm, length);
        c = clampUnit ((1.0f - (1.0f - w) * lfo.depth) * c);
    }

    return clampUnit (c);
}

float EngineSettings::laneValue (const LaneTables& lanes, int lane, double x, float buildValue, double bpm) const noexcept
{
    // The caller works the build value out first with buildValueAt(), LFO included, so it is
    // passed through here rather than modulated twice.
    if (lane == lanes::build)
        return buildValue;

    if (lane < 0 || lane >= numLanes)
        return 0.0f;

    const auto length = bars * 4.0;
    const auto beat = length * x;
    const auto& lfo = laneLfos[(size_t) lane];

    // These three have no on switch. A drawn lane is read from its table; otherwise the LFO rate
    // and hit rate move between their from and to values and glitch takes the build value as it
    // is. With the master off, an undrawn hit rate follows the position instead of the build.
    if (lane == lanes::lfoRate || lane == lanes::glitch || lane == lanes::hitRate)
    {
        auto v = buildValue;

        if (lanes.custom[lane])
            v = laneValueAt (lanes.values[lane], x);
        else if (lane == lanes::lfoRate)
            v = lfoFrom + (lfoTo - lfoFrom) * buildValue;
        else if (lane == lanes::hitRate)
            v = hitFrom + (hitTo - hitFrom) * (lanes.masterOn ? buildValue : clampUnit (x));

        return clampUnit (lfo.applyLaneLfo (lane, v, beat, bpm, length));
    }

    const auto neutral = laneNeutralValue (lane);

    if (! lanes.on[lane] || (lane == lanes::vol && volLaneOff))
        return neutral;

    // The LFO acts before the fades below, so its movement shrinks along with the lane.
    auto v = lfo.applyLaneLfo (lane, laneValueAt (lanes.values[lane], x), beat, bpm, length);

    // BOMBER is a macro of its own: neither the dry/wet knob nor the Dry/Wet Line scales it.
    if (lane == lanes::bomber)
        return v;

    if (dryWet < 0.999f)
        v = neutral + (v - neutral) * clampUnit (dryWet);

    // Both fades pull towards neutral, not towards 0. An lp lane at 0.4 with neutral 1 becomes 0.7
    // at dry/wet 0.5, then 0.85 at build value 0.5.
    if (lanes.masterOn)
        v = neutral + (v - neutral) * buildValue;

    return v;
}

//==============================================================================
void Modulation::prepare (double newSampleRate) noexcept
{
    // Zero, negative and NaN rates all fail the test and fall back to 44100, so the phase steps do
    // not divide by zero.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
}

void Modulation::reset() noexcept
{
    modPhases.fill (0.0);
    lfoPhase = 0.0;
    lfoCycle = 0;
    // Below any position in the build, so the first chunk after a reset is not taken for a jump
    // back.
    previousPosition = -1.0;
}

ChunkValues Modulation::process (const EngineSettings& settings, const LaneTables& lanes, double position, double bpm,
                                 double beatsPerSample, int numSamples) noexcept
{
    // The LFO clock is the position itself here, so synced LFOs stand still whenever the position
    // does.
    return process (settings, lanes, position, position, bpm, beatsPerSample, numSamples);
}

ChunkValues Modulation::process (const EngineSettings& settings, const LaneTables& lanes, double position,
                                 double lfoBeat, double bpm, double lfoBeatsPerSample, int numSamples) noexcept
{
    bpm = std::max (bpm, 1.0);
    // applyGlobalLfo() writes samplePan and lfoGain by sample index, so the count must not pass
    // maxSamples. A negative count becomes 0 and leaves the free phases where they are.
    numSamples = std::clamp (numSamples, 0, ChunkValues::maxSamples);

    // A free LFO restarts with every pass of the build, as the synced ones do by following it.
    if (position < previousPosition - 1.0e-9)
        lfoPhase = 0.0;

    previousPosition = position;

    const auto length = settings.bars * 4.0;
    const auto x = length > 0.0 ? position / length : 0.0;

    ChunkValues values;
    const auto b = buildValueAt (settings, lanes, x, bpm);
    values.buildValue = b;

    // MOD LFOs, evaluated once per chunk. The raw wave of each is kept for the volume factor.
    std::array<float, modTables::numModTargets> sum {};
    std::array<float, EngineSettings::numMods> modWave {};
    std::array<bool, EngineSettings::numMods> modActive {};

    for (size_t m = 0; m < settings.mods.size(); ++m)
    {
        const auto& mod = settings.mods[m];

        // A skipped MOD LFO does not advance its free phase, so it resumes where it stopped. The
        // target check guards the index into sum.
        if (! mod.on || std::abs (mod.depth) < minDepth || mod.target < 0 || mod.target >= modTables::numModTargets)
            continue;

        double cycles = 0.0;

        if (mod.sync)
        {
            cycles = lfoBeat * syncedCyclesPerBeat (mod.rate);
        }
        else
        {
            auto& phase = modPhases[m];
            // Advanced before it is read, so the chunk takes the wave at its end.
            phase += freeModRateHz (mod.rate) * numSamples / sampleRate;

            // Dropping whole cycles keeps the fraction precise and the periodic waves continuous,
            // but the random wave starts again from low cycle numbers.
            if (phase > modPhaseLimit)
                phase = std::fmod (phase, 1.0);

            cycles = phase;
        }

        const auto w = lfoWaveAt (mod.shape, cycles);
        modWave[m] = w;
        modActive[m] = true;
        // MOD LFOs on the same target add up. A unipolar target moves between 0 and depth, a
        // bipolar one between -depth and depth.
        sum[(size_t) mod.target] += (isBipolarTarget (mod.target) ? 2.0f * w - 1.0f : w) * mod.depth;
    }

    const auto lane = [&] (int number) { return settings.laneValue (lanes, number, x, b, bpm); };

    const auto bomberBase = lanes.on[lanes::bomber] ? lane (lanes::bomber) : settings.transition;
    // Needed before any stage amount, because push() below maps this value onto each BOMBER
    // target.
    const auto a = clampUnit (bomberBase + sum[modTables::bomber]);
    values.bomberAmount = a;

    const auto push = [&settings, a] (int target) {
        const auto& range = settings.bomber[(size_t) target];
        // A target that is on contributes its from value even at amount 0; one that is off adds
        // nothing.
        return range.on ? range.from + (range.to - range.from) * a : 0.0f;
    };

    const auto pitchLane = lane (lanes::pitch);
    // Lane 0.75 with pitchAmt 12 and pitch 1 gives 0.25 * 2 * 12 = 6 semitones. settings.pitch
    // scales the lane and MOD parts together, while the BOMBER push bypasses it and is worth 24
    // semitones per 1.
    values.pitchSemitones = std::clamp (((pitchLane - 0.5f) * 2.0f * settings.pitchAmt + sum[modTables::pitch]) * settings.pitch
                                            + push (modTables::bomberPitch) * 24.0f,
                                        -48.0f, 48.0f);

    values.hpAmount = clampUnit (cap (lane (lanes::hp) * settings.hp, push (modTables::bomberHp) + sum[modTables::hpSweep]));

    // The lane runs the other way from the amount: lane 1 means no filtering. The base is kept
    // apart because applyGlobalLfo() needs it to apply the cap again.
    const auto lpBase = (1.0f - lane (lanes::lp)) * settings.lp;
    values.lpAmount = clampUnit (cap (lpBase, push (modTables::bomberLp) + sum[modTables::lpDarker]));

    values.reverbAmount = clampUnit (lane (lanes::reverb) * settings.reverb + push (modTables::bomberReverb)
                                     + sum[modTables::reverb]);

    const auto echoLane = clampUnit (lane (lanes::delay) * settings.delay);
    // The power lifts small sends, 0.2 to about 0.3, and leaves 0 and 1 in place.
    values.echoSend = clampUnit (std::pow (echoLane, 0.75f) + push (modTables::bomberDelay) + sum[modTables::echo]);

    // A lane that is on starts at a quarter of settings.gate even when drawn at 0. The on check is
    // needed because the neutral 0 of a lane that is off would give that quarter too.
    const auto gateBase = lanes.on[lanes::gate] ? (lane (lanes::gate) * 0.75f + 0.25f) * settings.gate : 0.0f;
    values.gateAmount = clampUnit (gateBase + push (modTables::bomberGate) + sum[modTables::gate]);

    values.widthAmount = std::clamp ((lane (lanes::width) - 0.5f) * settings.width * 2.0f + push (modTables::bomberWidth)
                                         + sum[modTables::width],
                                     -1.0f, 1.0f);

    values.chopAmount = clampUnit (lane (lanes::glitch) * settings.glitch + push (modTables::bomberGlitch)
                                   + sum[modTables::chop]);

    values.pan = std::clamp ((lane (lanes::pan) - 0.5f) * 2.0f + settings.pan + sum[modTables::pan], -1.0f, 1.0f);
    // MOD sums count half here. The ceiling of 0.9 keeps the feedback below 1, where repeats would
    // stop dying away.
    values.echoFeedback = std::clamp (settings.echoFb + 0.5f * sum[modTables::echoFeedback], 0.0f, 0.9f);
    values.reverbSize = clampUnit (settings.revSize + 0.5f * sum[modTables::reverbDecay]);

    values.modVolume = 1.0f;

    for (size_t m = 0; m < settings.mods.size(); ++m)
    {
        const auto& mod = settings.mods[m];

        if (! modActive[m] || mod.target != modTables::volume)
            continue;

        // Volume is a product of factors, not a sum, so it gets its own loop. Depth 0.6 dips to
        // 0.4 where the wave is 0; depth -0.6 dips to 0.4 where the wave is 1.
        const auto u = mod.depth > 0.0f ? 1.0f - modWave[m] : modWave[m];
        values.modVolume *= 1.0f - u * std::abs (mod.depth);
    }

    values.lfoDepth = clampUnit (lane (lanes::lfoDepth) * settings.lfoDepth);

    const auto rateValue = clampUnit (lane (lanes::lfoRate));
    // The unit depends on the mode: cycles per beat when synced, Hz when free. applyGlobalLfo()
    // relies on the same distinction.
    const auto rate = settings.lfoSync ? syncedCyclesPerBeat (rateValue) : freeModRateHz (rateValue);
    values.lfoRate = (float) rate;

    values.volLane = lane (lanes::vol);
    values.hitRateLane = lane (lanes::hitRate);

    applyGlobalLfo (values, settings, rate, lfoBeat, lfoBeatsPerSample, numSamples, lpBase);
    return values;
}

void Modulation::applyGlobalLfo (ChunkValues& values, const EngineSettings& settings, double rate, double lfoBeat,
                                 double lfoBeatsPerSample, int numSamples, float lpBase) noexcept
{
    const auto depth = values.lfoDepth;
    const auto active = depth > minDepth;
    const auto synced = settings.lfoSync;
    const auto shape = settings.lfoShape;
    // Cycles per sample, which holds only for a free rate in Hz; the synced paths do not use it.
    const auto phaseStep = rate / sampleRate;

    // Set before the early return, so an idle LFO leaves a constant pan and unity gain.
    values.samplePan.fill (values.pan);
    values.lfoGain.fill (1.0f);
    values.lfoGainInstant = ! synced && rate > instantGainHz;

    if (! active)
    {
        // The free LFO keeps running while it is silent, so it comes back in its own time.
        if (! synced)
        {
            lfoPhase += phaseStep * numSamples;
            const auto whole = std::floor (lfoPhase);
            lfoCycle += (int64_t) whole;
            lfoPhase -= whole;
        }

        return;
    }

    if (settings.lfoTarget == modTables::lfoFilter)
    {
        const auto w = synced ? lfoWaveAt (shape, lfoBeat * rate) : lfoShapeValue (shape, lfoPhase, lfoCycle);
        // Read once per chunk. Subtracting lpBase recovers the push already granted, so both
        // pushes share one cap: base 0.2 and amount 0.5 with a further 0.72 would reach 1.22 but
        // stop at 0.85.
        values.lpAmount = clampUnit (cap (lpBase, (values.lpAmount - lpBase) + (1.0f - w) * depth * filterLfoReach));
    }

    const auto toPan = settings.lfoTarget == modTables::lfoPan;
    const auto toVolume = settings.lfoTarget == modTables::lfoVolume;

    // Runs for the filter target too, where it writes nothing but still moves the free phase on.
    for (int i = 0; i < numSamples; ++i)
    {
        float w = 0.0f;

        if (synced)
        {
            // Worked out from the chunk's start for each sample, so no rounding error builds up.
            w = lfoWaveAt (shape, (lfoBeat + i * lfoBeatsPerSample) * rate);
        }
        else
        {
            w = lfoShapeValue (shape, lfoPhase, lfoCycle);
            lfoPhase += phaseStep;

            if (lfoPhase >= 1.0)
            {
                const auto whole = std::floor (lfoPhase);
                // Counting the cycles gives the random wave a new value each time the phase wraps.
                lfoCycle += (int64_t) whole;
                lfoPhase -= whole;
            }
        }

        if (toPan)
            values.samplePan[(size_t) i] = std::clamp ((2.0f * w - 1.0f) * depth + values.pan, -1.0f, 1.0f);
        else if (toVolume)
            values.lfoGain[(size_t) i] = 1.0f - (1.0f - w) * depth;
    }
}
