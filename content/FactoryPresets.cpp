/*
 * Turns compact preset records into the settings and lane tables that the engine works from.
 * `applyPreset` runs the whole path: `presetToSettings` expands the scalar fields,
 * `renderPresetLanes` clears and draws the tables, `resolveLanes` works on both, and
 * `finishPresetLanes` moves the effect depths out of the settings into the lanes. The order
 * matters, because drawing wipes every lane and flag, while finishing depends on the flags that
 * drawing leaves false. The setters only store raw values in a record, and range checks wait until
 * the record is converted. Choosing a built-in sound is a separate lookup by category text and
 * table position.
 */
#include "content/FactoryPresets.h"

#include "content/FactoryPresetTable.h"
#include "engine/Lanes.h"
#include "engine/ModPresets.h"
#include "engine/NotePatterns.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    /** The built-in sounds a category's presets take in turn when they name none. */
    struct CategorySounds
    {
        // Compared as text with `FactoryPreset::category`, so the spelling, spaces and slashes
        // must match exactly or the preset finds no sound.
        const char* category;
        std::vector<int> sounds;
    };

    const std::vector<CategorySounds>& categorySounds()
    {
        // "Melodic" and "Rhythmic Sequencer" have no row: every one of their presets names its sound.
        static const std::vector<CategorySounds> rows {
            { "Snare Rolls", { 0, 65, 1, 76, 52, 68, 2, 69, 74, 66 } },
            { "Risers", { 14, 39, 37, 36 } },
            { "Bouncing", { 3, 81, 51, 86, 4, 84, 91 } },
            { "Vocal", { 15, 93, 17, 94, 42, 96, 43, 98, 40, 103, 104 } },
            { "Vocal Groove Chops", { 42, 97, 17, 105, 41, 100, 40, 102 } },
            { "Quenzel", { 12, 14, 17, 36, 0 } },
            { "Tech House", { 3, 75, 51, 83, 5, 76, 48, 84, 52, 90 } },
            { "Tech House Chops", { 33, 12, 3 } },
            { "Melodic Techno", { 13, 30, 31, 38, 27 } },
            { "Melodic Techno Chops", { 31, 25, 27 } },
            { "Afro House", { 45, 47, 29, 28, 9 } },
            { "Afro Chops", { 29, 46, 28 } },
            { "Trance / Festival", { 14, 39, 36, 37 } },
            { "Fills", { 0, 65, 1, 72, 52, 67, 10, 77 } },
            { "FX / Experimental", { 58, 63, 19, 62 } },
            { "Classic", { 35, 22, 26, 37, 24 } },
        };

        return rows;
    }

    /** The top of each BOMBER target's range (pitch, hp, lp, reverb, delay, gate, width, glitch). */
    static constexpr std::array<float, EngineSettings::numBomberTargets> bomberTops { 0.5f, 0.5f, 0.5f, 0.7f, 0.6f, 0.5f, 0.8f, 0.6f };

    // Reads a table with the index pulled into range: -1 gives the first entry and an index past
    // the end gives the last. The table must have at least one entry, since an empty one leaves no
    // valid index to clamp to.
    template <typename Table>
    auto lookUp (const Table& table, int index) noexcept
    {
        return table[(size_t) juce::jlimit (0, (int) table.size() - 1, index)];
    }
}

//==============================================================================
FactoryPreset& FactoryPreset::setLength (int code)
{
    lengthCode = code;
    return *this;
}

FactoryPreset& FactoryPreset::setLfo (float depth, int fromNinths, int toNinths, int shape, int target, bool depthLane)
{
    lfoDepth = depth;
    lfoFrom = ninths (fromNinths);
    lfoTo = ninths (toNinths);
    lfoShape = shape;
    lfoTarget = target;
    lfoDepthLane = depthLane;
    return *this;
}

// The two values act separately: a non-zero type makes `renderPresetLanes` fill the glitch lane
// with 1, while the amount becomes the glitch depth in the settings.
FactoryPreset& FactoryPreset::setChops (int type, float amount)
{
    chopType = type;
    glitch = amount;
    return *this;
}

FactoryPreset& FactoryPreset::setTapeStop (int index)
{
    tapeStop = index;
    return *this;
}

FactoryPreset& FactoryPreset::setEndFill (int fill)
{
    endFill = fill;
    return *this;
}

FactoryPreset& FactoryPreset::setMelody (int index)
{
    melody = index;
    return *this;
}

FactoryPreset& FactoryPreset::setSample (int sound)
{
    sample = sound;
    return *this;
}

FactoryPreset& FactoryPreset::setSidechain (int index)
{
    sidechain = index;
    return *this;
}

FactoryPreset& FactoryPreset::setRevType (int type)
{
    revType = type;
    return *this;
}

FactoryPreset& FactoryPreset::setEcho (int type, int time)
{
    echoType = type;
    echoTime = time;
    return *this;
}

// Slot order matters, because `renderPresetLanes` draws the slots in turn and a later one for the
// same lane replaces the earlier. A negative lane leaves the slot counted as empty, so the next
// call takes it again.
FactoryPreset& FactoryPreset::addLaneMod (int lane, int shape, float from, float to)
{
    for (auto& slot : laneMods)
    {
        if (slot.lane < 0)
        {
            slot = { lane, shape, from, to };
            // Without this stop, one call would fill all the remaining empty slots with the same
            // modulator.
            break;
        }
    }

    return *this;
}

// The rate stays in whole ninths here and becomes a fraction in `presetToSettings`.
FactoryPreset& FactoryPreset::setLaneLfo (int lane, int shape, int rateNinths, float depth)
{
    for (auto& slot : laneLfos)
    {
        if (slot.lane < 0)
        {
            slot = { lane, shape, rateNinths, depth };
            break;
        }
    }

    return *this;
}

int FactoryPreset::sampleForCategory (int presetIndex) const
{
    // Sound 0 is a valid choice, so only a negative number means that the preset names none.
    if (sample >= 0)
        return sample;

    for (const auto& row : categorySounds())
    {
        if (std::strcmp (row.category, category) == 0)
        {
            // The position in the whole table, not within the category, picks the sound, so
            // neighbouring presets of one run sound different.
            const auto size = (int) row.sounds.size();
            // The second remainder keeps a negative index in range: with four sounds, -1 gives -1,
            // then 3. Preset 10 in "Risers" takes entry 10 % 4 = 2, which is sound 37.
            return row.sounds[(size_t) (((presetIndex % size) + size) % size)];
        }
    }

    return -1;
}

//==============================================================================
const std::vector<FactoryPreset>& factoryPresets()
{
    // Being a local static, the table is built once, on the first call, even if several threads
    // ask together. References to its entries stay valid afterwards.
    static const std::vector<FactoryPreset> table = makeFactoryPresetTable();
    return table;
}

EngineSettings presetToSettings (const FactoryPreset& preset)
{
    // Fields not assigned below keep the engine's defaults.
    EngineSettings s;

    // The indexes are clamped where they are read, like everywhere else in the system, so a
    // hand-made record cannot read past a table.
    s.pattern = juce::jlimit (0, 24, preset.pattern);
    s.bars = lookUp (engineTables::barsByLength, preset.lengthCode);
    s.pitch = preset.pitch;
    s.glide = preset.glide;
    s.hp = preset.hp;
    s.lp = preset.lp;
    s.reverb = preset.reverb;
    s.delay = preset.delay;
    s.volStart = preset.volStart;
    s.gate = preset.gate;
    s.width = preset.width;
    s.pan = preset.pan;
    // Index 0 is a real table entry, so the separate flag is what tells "no gap" from the first
    // gap length.
    s.dropGap = preset.dropGapOn ? lookUp (engineTables::dropGapBeats, preset.dropGapIdx) : 0.0;

    s.endFill = preset.endFill;
    s.lfoDepth = preset.lfoDepth;
    s.lfoFrom = preset.lfoFrom;
    s.lfoTo = preset.lfoTo;
    s.lfoSync = ! preset.lfoFree;
    s.lfoShape = preset.lfoShape;
    s.lfoTarget = preset.lfoTarget;
    s.glitch = preset.glitch;
    s.tapeStop = lookUp (engineTables::tapeStopBeats, preset.tapeStop);

    for (const auto& slot : preset.laneLfos)
    {
        // Skips empty slots as well as lanes that the settings array has no room for.
        if (slot.lane < 0 || slot.lane >= EngineSettings::numLanes)
            continue;

        auto& lfo = s.laneLfos[(size_t) slot.lane];
        // Resets the whole LFO first, so when two slots name the same lane nothing of the earlier
        // one survives.
        lfo = {};
        lfo.on = true;
        lfo.shape = slot.shape;
        lfo.rate = ninths (slot.rate);
        lfo.depth = slot.depth;
    }

    s.seqOn = preset.melody >= 1;
    s.seqSteps = melodyStepPattern (preset.melody);

    s.hitFrom = preset.hitFrom;
    s.hitTo = preset.hitTo;
    s.hitSync = preset.hitSync;
    s.revType = preset.revType;
    s.echoType = preset.echoType;
    s.echoTime = preset.echoTime;

    const auto& sidechains = sidechainPresets();

    // The cast turns -1 into a huge number, so this one comparison rejects both "none" and an
    // index past the end. The sidechain fields then keep their defaults.
    if ((size_t) (unsigned int) preset.sidechain < sidechains.size())
    {
        const auto& sc = sidechains[(size_t) preset.sidechain];
        s.scOn = true;
        s.scMulti = sc.multiband;
        s.scLen = sc.length;
        s.bandLow = sc.bandLow;
        s.bandHigh = sc.bandHigh;

        for (size_t band = 0; band < s.scDepth.size(); ++band)
            s.scDepth[band] = sc.depth[band];
    }

    // Every target gets its range from 0 to its top, and the bits decide only whether it is on.
    // For example, `fxBits` 5 is 1 + 4, which switches on pitch and lp.
    for (int k = 0; k < EngineSettings::numBomberTargets; ++k)
        s.bomber[(size_t) k] = { ((preset.fxBits >> k) & 1) != 0, 0.0f, bomberTops[(size_t) k] };

    return s;
}

void finishPresetLanes (EngineSettings& s, LaneTables& t)
{
    constexpr int size = LaneTables::laneSize;
    const auto* build = t.values[lanes::build];

    // A lane LFO on the build line, or a wobbling pitch or pan lane, would be frozen into the
    // tables by the multiply, so those presets keep the build line live instead.
    const bool multiply = t.masterOn && ! s.laneLfos[lanes::build].on
                          && ! (t.on[lanes::pitch] && s.laneLfos[lanes::pitch].on)
                          && ! (t.on[lanes::pan] && s.laneLfos[lanes::pan].on);

    // Bakes the build line into the lanes. `build` must still hold the unscaled line throughout,
    // as every lane is multiplied by it.
    if (multiply)
    {
        // Relies on the lane numbers from pitch to LFO depth being consecutive; lanes outside that
        // span are not multiplied.
        for (int lane = lanes::pitch; lane <= lanes::lfoDepth; ++lane)
        {
            if (! t.on[lane])
                continue;

            // Each lane shrinks towards its own resting value. With the build at 0.5, a volume of
            // 0.54 becomes 0.29, since only the part above the 0.04 floor is scaled and values
            // below the floor stay put. Pitch and pan shrink around their centre, so 0.9 becomes
            // 0.7, and the other lanes simply halve.
            auto* v = t.values[lane];

            for (int j = 0; j < size; ++j)
            {
                if (lane == lanes::vol)
                    v[j] = v[j] < 0.04f ? v[j] : (v[j] - 0.04f) * build[j] + 0.04f;
                else if (lane == lanes::pitch || lane == lanes::pan)
                    v[j] = (v[j] - 0.5f) * build[j] + 0.5f;
                else
                    v[j] *= build[j];
            }

            t.custom[lane] = true;
        }

        // The build line is now part of the values, so leaving it live would apply it twice.
        t.masterOn = false;
    }

    const auto scaleLane = [&t] (int lane, float amount) {
        for (auto& v : t.values[lane])
            v *= amount;

        t.custom[lane] = true;
    };

    if (t.on[lanes::reverb])
        scaleLane (lanes::reverb, s.reverb);

    if (t.on[lanes::delay])
    {
        // The depth goes in before the curve, so the curve bends the scaled value: a full lane at
        // depth 0.5 ends near 0.4. The clamp keeps the base of the power from being negative,
        // which would give NaN.
        scaleLane (lanes::delay, s.delay);

        for (auto& v : t.values[lanes::delay])
            v = std::pow (juce::jlimit (0.0f, 1.0f, v), 1.3333334f);
    }

    if (t.on[lanes::width])
        scaleLane (lanes::width, s.width);

    // With only one filter lane on, that filter carries the whole sweep, so it gets at least
    // 0.9 of its range rather than the preset's smaller depth.
    const bool bothFilters = t.on[lanes::hp] && t.on[lanes::lp];
    // A lone hp lane with a depth of 0.4 is raised to 0.9, while 0.95 stays as it is.
    const auto hpAmount = bothFilters ? s.hp : std::max (s.hp, 0.9f);
    const auto lpAmount = bothFilters ? s.lp : std::max (s.lp, 0.9f);

    if (t.on[lanes::hp])
        scaleLane (lanes::hp, hpAmount);

    if (t.on[lanes::lp])
    {
        // The lp sweep is measured downwards from 1, so the depth scales the distance from 1: a
        // value of 0.2 at amount 0.5 becomes 0.6, and 1 stays 1.
        for (auto& v : t.values[lanes::lp])
            v = 1.0f - (1.0f - v) * lpAmount;

        t.custom[lanes::lp] = true;
    }

    // The depths are reset only after the last of them has been read above; kept at their old
    // values, they would count a second time on top of the lanes.
    s.lp = s.hp = s.width = s.delay = s.reverb = 1.0f;

    // Works on lanes that are already scaled, so the two factors combine: a lone hp lane that
    // peaks at 1 with a depth of 0.9 or less ends at 0.9 x 0.85 = 0.765.
    softenLanes (s, t);

    normaliseWidthLane (t);

    if (! t.custom[lanes::hitRate])
    {
        for (int j = 0; j < size; ++j)
        {
            // Moves from `hitFrom` to `hitTo` along the build line while that is still live,
            // otherwise along a straight ramp, which includes the case where the multiply above
            // has just switched it off. From 3/9 to 5/9, the halfway point is 4/9.
            const double x = t.masterOn ? (double) build[j] : juce::jlimit (0.0, 1.0, (double) j / (double) (size - 1));
            t.values[lanes::hitRate][j] = (float) juce::jlimit (0.0, 1.0, (double) s.hitFrom + (double) (s.hitTo - s.hitFrom) * x);
        }

        t.custom[lanes::hitRate] = true;
    }
}

// Each call takes off another 15 %, so two calls would leave about 72 % of a sweep;
// `finishPresetLanes` calls it once.
void softenLanes (EngineSettings& s, LaneTables& t)
{
    constexpr float soften = 0.85f;

    for (auto& v : t.values[lanes::hp])
        v *= soften;

    // Pulls the lane towards 1, so 0 becomes 0.15 and 1 is unchanged.
    for (auto& v : t.values[lanes::lp])
        v = 1.0f - (1.0f - v) * soften;

    for (int target : { 1, 2 }) // the hp and lp BOMBER targets
    {
        // Both filter ranges are plain amounts here, so lp is scaled towards 0 like hp rather than
        // towards 1 like its lane: its top of 0.5 becomes 0.425.
        s.bomber[(size_t) target].from *= soften;
        s.bomber[(size_t) target].to *= soften;
    }

    for (auto& mod : s.mods)
        if (mod.target == 0 || mod.target == 1) // "HP Sweep" and "LP (darker)"
            mod.depth *= soften;
}

void FactoryPreset::renderPresetLanes (LaneTables& t) const
{
    constexpr int size = LaneTables::laneSize;
    const int bars = lookUp (engineTables::barsByLength, lengthCode);
    // Dividing by `size - 1` puts the first point at exactly 0 and the last at exactly 1, so a
    // shape reaches both of its ends.
    const auto x = [] (int j) { return (float) j / (float) (size - 1); };

    t.masterOn = false;

    // Clears every lane so that nothing of a previously applied preset remains. Pan rests at 0.5,
    // its centre, and the others at 0. The `on` flags are not set again in this method.
    for (int lane = 0; lane < LaneTables::numLanes; ++lane)
    {
        t.custom[lane] = false;
        t.on[lane] = false;
        std::fill (std::begin (t.values[lane]), std::end (t.values[lane]), lane == lanes::pan ? 0.5f : 0.0f);
    }

    // Drawn before the modulators, so one aimed at the build lane can replace it.
    for (int j = 0; j < size; ++j)
        t.values[lanes::build][j] = shapeValue (buildShape, x (j), bars);

    const auto fillCustom = [&t] (int lane, float value) {
        std::fill (std::begin (t.values[lane]), std::end (t.values[lane]), value);
        t.custom[lane] = true;
    };

    if (lfoDepthLane)
        fillCustom (lanes::lfoDepth, 1.0f);

    if (chopType != 0)
        fillCustom (lanes::glitch, 1.0f);

    // Later modulators overwrite earlier ones, and everything drawn above.
    for (const auto& mod : laneMods)
    {
        // A negative lane is an unused slot, and the upper check keeps a bad number from writing
        // outside the tables.
        if (mod.lane < 0 || mod.lane >= LaneTables::numLanes)
            continue;

        auto* values = t.values[mod.lane];

        // `from` may be larger than `to`, which turns the shape over: from 1 to 0, a shape value
        // of 0.25 gives 0.75.
        for (int j = 0; j < size; ++j)
            values[j] = shapeValue (mod.shape, x (j), bars) * (mod.to - mod.from) + mod.from;

        t.custom[mod.lane] = true;
    }

    // An entry without a sidechain preset still gets preset 0's shapes, ready for when the
    // user switches the sidechain on.
    renderGateShape (std::max (sidechain, 0), t.sidechain);
}

void applyPreset (const FactoryPreset& preset, LaneTables& tables)
{
    // A local copy that can be changed, since the finish rewrites its depths and BOMBER ranges;
    // the preset itself stays untouched.
    auto settings = presetToSettings (preset);
    preset.renderPresetLanes (tables);
    resolveLanes (settings, tables);
    // Must come last: straight after drawing, all the `on` flags are false, so no lane would be
    // multiplied or take its depth, yet the depths would still be set to 1.
    finishPresetLanes (settings, tables);
}
