/*
 * Holds the built-in LFO and sidechain settings as tables, and draws a sidechain setting's band
 * shapes into plain float arrays. Each sidechain entry pairs its settings with recipes for its
 * bands: sidechainPresets() hands out the settings, and renderGateShape() follows the recipes
 * found at the same index. A recipe leads to one of three drawing functions, which sample a curve
 * at shapeSteps evenly spaced points from 0 up to, but not including, 1. The tables are
 * function-local statics, so the first call builds them and later calls share them.
 */
#include "engine/ModPresets.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    // Both fades are fractions of one step's width, not of the whole shape, so a text with twice
    // as many steps gets fades half as long.
    constexpr float fadeInFraction = 0.06f;
    constexpr float fadeOutFraction = 0.08f;

    /** How one band of a sidechain shape is drawn: through nodes, from a step text, or as
        one cosine cycle. */
    struct BandRecipe
    {
        // Decides which fields are read: nodes uses the vector, steps uses the text, and cosine
        // needs neither.
        enum class Kind
        {
            nodes,
            steps,
            cosine
        };

        int band = 0;
        Kind kind = Kind::nodes;
        std::vector<GateNode> nodes;
        // Only a view, so the text must outlive the recipe. The table passes string literals,
        // which last as long as the program.
        std::string_view steps;
    };

    // A row's position is the index that renderGateShape() takes, so inserting or reordering rows
    // changes which shape an index draws.
    struct SidechainEntry
    {
        SidechainPreset preset;
        // At most one recipe per band is useful, since a later one for the same band overwrites
        // the whole curve.
        std::vector<BandRecipe> bands;
    };

    BandRecipe nodes (int band, std::vector<GateNode> points)
    {
        return { band, BandRecipe::Kind::nodes, std::move (points), {} };
    }

    BandRecipe steps (int band, std::string_view text)
    {
        return { band, BandRecipe::Kind::steps, {}, text };
    }

    BandRecipe cosine (int band)
    {
        return { band, BandRecipe::Kind::cosine, {}, {} };
    }

    SidechainPreset preset (const char* category, const char* name, int length, bool multiband, float low,
                            float high, std::array<float, 3> depth)
    {
        return { category, name, length, multiband, low, high, depth };
    }

    // Leaves multiband off and fixes the split points at 150 and 2500 Hz. Only the first depth can
    // be chosen; the other two stay at 1.
    SidechainPreset single (const char* category, const char* name, int length, float lowDepth = 1.0f)
    {
        return preset (category, name, length, false, 150.0f, 2500.0f, { lowDepth, 1.0f, 1.0f });
    }

    /** Each sidechain preset with the recipe of its shapes, so the two never drift apart. */
    const std::vector<SidechainEntry>& sidechainEntries()
    {
        // A node reads { x, y, exponent }, with exponent 1 when it is left out. Classic Pump
        // starts at 0, climbs to 1 at x = 0.5 and holds 1 to the end.
        static const std::vector<SidechainEntry> entries {
            { single ("Sidechain", "Classic Pump", 2), { nodes (0, { { 0, 0 }, { 0.5f, 1, 0.55f }, { 1, 1 } }) } },
            { single ("Sidechain", "Soft Pump", 2, 0.7f), { nodes (0, { { 0, 0.3f }, { 0.6f, 1, 0.7f }, { 1, 1 } }) } },
            { single ("Sidechain", "Hard Duck", 2), { nodes (0, { { 0, 0 }, { 0.25f, 0 }, { 0.36f, 1 }, { 1, 1 } }) } },
            { single ("Sidechain", "Kick Duck Short", 2),
              { nodes (0, { { 0, 0 }, { 0.1f, 0 }, { 0.22f, 1, 0.8f }, { 1, 1 } }) } },
            { single ("Sidechain", "Long Pump 1/2", 3), { nodes (0, { { 0, 0 }, { 0.65f, 1, 0.6f }, { 1, 1 } }) } },
            { single ("Sidechain", "Pump 1/8", 1, 0.8f), { nodes (0, { { 0, 0 }, { 0.55f, 1, 0.6f }, { 1, 1 } }) } },
            { single ("Sidechain", "Triplet Pump", 6, 0.8f), { nodes (0, { { 0, 0 }, { 0.6f, 1, 0.6f }, { 1, 1 } }) } },
            { single ("Sidechain", "Swing Pump", 3, 0.9f),
              { nodes (0, { { 0, 0 }, { 0.3f, 1, 0.6f }, { 0.58f, 1 }, { 0.6f, 0.25f }, { 0.8f, 1, 0.6f }, { 1, 1 } }) } },
            { single ("Sidechain", "Half-Time Pump", 3), { nodes (0, { { 0, 0 }, { 0.4f, 1, 0.5f }, { 1, 1 } }) } },
            { preset ("Multiband", "Korsa SC (Low + Mid)", 2, true, 110.0f, 2500.0f, { 1.0f, 1.0f, 0.0f }),
              { nodes (0, { { 0, 0 }, { 0.31f, 0 }, { 0.39f, 1 }, { 1, 1 } }),
                nodes (1, { { 0, 0 }, { 0.25f, 0 }, { 0.375f, 1 }, { 1, 1 } }) } },
            { preset ("Multiband", "Low Only Duck", 2, true, 150.0f, 2500.0f, { 1.0f, 0.0f, 0.0f }),
              { nodes (0, { { 0, 0 }, { 0.45f, 1, 0.55f }, { 1, 1 } }) } },
            { preset ("Multiband", "Bass Duck, Mids Breathe", 2, true, 140.0f, 3000.0f, { 1.0f, 0.5f, 0.2f }),
              { nodes (0, { { 0, 0 }, { 0.2f, 0 }, { 0.4f, 1, 0.7f }, { 1, 1 } }),
                nodes (1, { { 0, 0.3f }, { 0.5f, 1, 0.6f }, { 1, 1 } }),
                nodes (2, { { 0, 0.6f }, { 0.4f, 1, 0.6f }, { 1, 1 } }) } },
            { preset ("Multiband", "Low to High (2 bars)", 5, true, 160.0f, 2500.0f, { 1.0f, 1.0f, 0.0f }),
              { nodes (0, { { 0, 1 }, { 1, 0 } }), nodes (1, { { 0, 0 }, { 1, 1 } }) } },
            { preset ("Multiband", "Highs Pump Only", 2, true, 200.0f, 3500.0f, { 0.0f, 0.3f, 1.0f }),
              { nodes (1, { { 0, 0 }, { 0.5f, 1, 0.6f }, { 1, 1 } }), nodes (2, { { 0, 0 }, { 0.5f, 1, 0.6f }, { 1, 1 } }) } },
            { single ("Gate", "Offbeat Gate", 2),
              { nodes (0, { { 0, 0 }, { 0.45f, 0 }, { 0.52f, 1 }, { 0.9f, 1 }, { 1, 0 } }) } },
            { single ("Gate", "Trance Gate 1", 4), { steps (0, "x.xx.x.xx.xx.x.x") } },
            { single ("Gate", "Trance Gate 2", 4), { steps (0, "xxx.xx.xxxx.xx.x") } },
            { single ("Gate", "Stutter Gate 1/32", 2), { steps (0, "x.x.x.x.") } },
            { single ("Gate", "Afro Gate 3-3-2", 3), { steps (0, "x..x..x.") } },
            { single ("Tremolo", "Tremolo 1/8", 1, 0.6f), { cosine (0) } },
            { single ("Tremolo", "Tremolo 1/16", 0, 0.5f), { cosine (0) } },
            { single ("Tremolo", "Slow Swell 1 Bar", 4, 0.7f), { nodes (0, { { 0, 0 }, { 0.85f, 1, 2.0f }, { 1, 0 } }) } },
        };

        return entries;
    }
}

//==============================================================================
float LfoPreset::rateValue() const noexcept
{
    // Index 2 gives 2 / 9 = 0.222, which syncedCyclesPerBeat() multiplies by 9 and rounds back to
    // 2, so the division survives the trip through a 0..1 value.
    return sync ? (float) rateIndex / 9.0f : freeRate;
}

const std::vector<LfoPreset>& lfoPresets()
{
    // Fields run name, shape, rateIndex, sync, depth, freeRate, ramp. Synced rows leave freeRate
    // at 0 and free rows leave rateIndex at 0, because rateValue() reads only the one that
    // applies.
    static const std::vector<LfoPreset> presets {
        { "Sine 1/4", 0, 2, true, 0.6f, 0.0f, false },
        { "Sine 1 Bar", 0, 0, true, 0.5f, 0.0f, false },
        { "Tri 1/8", 1, 3, true, 0.5f, 0.0f, false },
        { "Gate 1/16", 2, 5, true, 0.9f, 0.0f, false },
        { "Gate 1/8", 2, 3, true, 0.9f, 0.0f, false },
        { "Pump 1/4", 8, 2, true, 0.8f, 0.0f, false },
        { "Pump 1/8", 8, 3, true, 0.7f, 0.0f, false },
        { "Saw Up 1/4", 4, 2, true, 0.6f, 0.0f, false },
        { "Saw Down 1/8", 3, 3, true, 0.6f, 0.0f, false },
        { "Scratch 1/8", 5, 3, true, 0.7f, 0.0f, false },
        { "Stairs 1 Bar", 6, 0, true, 0.7f, 0.0f, false },
        { "Random 1/16", 7, 5, true, 0.6f, 0.0f, false },
        { "Random 1/8", 7, 3, true, 0.5f, 0.0f, false },
        { "Wobble 1/8T", 0, 4, true, 0.7f, 0.0f, false },
        { "Flutter 1/32", 1, 7, true, 0.4f, 0.0f, false },
        { "Drift 0.3 Hz", 0, 0, false, 0.35f, 0.35f, false },
        { "Vibrato 6 Hz", 0, 0, false, 0.2f, 0.72f, false },
        { "Stretch 2 kHz", 0, 0, false, 0.9f, 0.3f, true },
    };

    return presets;
}

const std::vector<SidechainPreset>& sidechainPresets()
{
    // Copied once in table order, which keeps preset i here matched to entry i in
    // sidechainEntries().
    static const std::vector<SidechainPreset> presets = [] {
        std::vector<SidechainPreset> list;

        for (const auto& entry : sidechainEntries())
            list.push_back (entry.preset);

        return list;
    }();

    return presets;
}

//==============================================================================
void renderGateShape (int index, GateShape& bands)
{
    // Must come before the index check, so that a bad index still yields full volume. Highs Pump
    // Only has recipes for bands 1 and 2 alone, so its band 0 keeps these ones.
    for (auto& band : bands)
        std::fill (std::begin (band), std::end (band), 1.0f);

    const auto& entries = sidechainEntries();

    // Tested while the index is still signed: cast to size_t, -1 would become a huge subscript.
    if (index < 0 || index >= (int) entries.size())
        return;

    for (const auto& recipe : entries[(size_t) index].bands)
    {
        // The band number is not checked here, so a new recipe must stay below numBands.
        auto& band = bands[recipe.band];

        switch (recipe.kind)
        {
            case BandRecipe::Kind::nodes:
                segmentsToCurve (band, recipe.nodes);
                break;
            case BandRecipe::Kind::steps:
                stepStringToCurve (band, recipe.steps);
                break;
            case BandRecipe::Kind::cosine:
                cosineCurve (band, 1.0);
                break;
        }
    }
}

void segmentsToCurve (GateBand& band, const std::vector<GateNode>& nodes)
{
    // Without nodes the band keeps whatever it held before.
    if (nodes.empty())
        return;

    for (int i = 0; i < modPresetTables::shapeSteps; ++i)
    {
        const auto t = (float) i / (float) modPresetTables::shapeSteps;
        size_t s = 0;

        // Stops at the last node at or before t, or at the first node when t lies before it. This
        // relies on ascending x. When two nodes share an x, >= steps past both, which makes a
        // clean jump to the later one's y.
        while (s + 1 < nodes.size() && t >= nodes[s + 1].x)
            ++s;

        if (s + 1 < nodes.size())
        {
            const auto& from = nodes[s];
            const auto& to = nodes[s + 1];
            // Position within the segment, 0 to 1. The clamp holds the first node's y for points
            // before it, and the 0.0001 floor prevents a division by zero.
            const auto u = std::clamp ((t - from.x) / std::max (to.x - from.x, 0.0001f), 0.0f, 1.0f);
            // The exponent belongs to the node the segment ends at. Halfway up a 0 to 1 segment,
            // 0.55 gives 0.5^0.55 = 0.68, an early rise, while 2 gives 0.25, a late one.
            band[i] = from.y + (to.y - from.y) * std::pow (u, to.exponent);
        }
        else
        {
            // From the last node onwards its y is held, so a single node gives a flat curve.
            band[i] = nodes.back().y;
        }
    }
}

void stepStringToCurve (GateBand& band, std::string_view text)
{
    const auto n = (int) text.size();

    // An empty text leaves the band as it was, and returning here keeps isClosed from taking a
    // remainder by zero.
    if (n == 0)
        return;

    // C++ gives a negative remainder for a negative k, so n is added before the second one: with n
    // = 8, k = -1 becomes 7, the last step. Any character other than '.' counts as open.
    const auto isClosed = [&text, n] (int k) { return text[(size_t) (((k % n) + n) % n)] == '.'; };

    for (int i = 0; i < modPresetTables::shapeSteps; ++i)
    {
        // With 8 steps, a point three tenths into the shape gives pos 2.4: step 2, and 0.4 of the
        // way through it.
        const auto pos = (float) i / (float) modPresetTables::shapeSteps * (float) n;
        const auto k = (int) pos;
        const auto f = pos - (float) k;

        if (isClosed (k))
        {
            band[i] = 0.0f;
            continue;
        }

        // Short fades into and out of a closed step, so the gate does not click.
        const auto a = isClosed (k - 1) ? std::min (f / fadeInFraction, 1.0f) : 1.0f;
        // Both fades lie inside the open step, and the smaller one wins. Between two closed steps,
        // f = 0.03 gives 0.03 / 0.06 = 0.5 and f = 0.96 gives 0.04 / 0.08 = 0.5. Neighbouring open
        // steps join at 1 without a dip.
        band[i] = isClosed (k + 1) ? std::min ((1.0f - f) / fadeOutFraction, a) : a;
    }
}

void cosineCurve (GateBand& band, double cycles)
{
    // For one cycle the value is 1 at i = 0, 0.5 a quarter of the way in and 0 at the middle.
    // Whole numbers of cycles join up when the shape repeats.
    for (int i = 0; i < modPresetTables::shapeSteps; ++i)
        band[i] = (float) (0.5 + 0.5 * std::cos (twoPi * cycles * i / modPresetTables::shapeSteps));
}
