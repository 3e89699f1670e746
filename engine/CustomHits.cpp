/*
 * Edits lists of hits and converts them to and from text. The editing functions hand back lists
 * that may be out of order or unfinished, and makeCustomPattern does the closing work: it limits
 * the list to the build before finishHits runs on it. hitsFromText drops unusable entries but
 * knows no build length, so the limit still has to follow. A hit whose gate is above explicitGate
 * occupies a stretch of beats instead of a point, and both painting and picking respect that.
 */
#include "engine/CustomHits.h"

#include "engine/HitLists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr double gridTolerance = 1.0e-6;
    constexpr double stepBitsTolerance = 1.0e-9;

    // A grid position is taken when a hit starts less than half a step away, or when an explicit
    // gate still runs there. With a step of 0.25, a hit at 0.1 takes position 0 but not 0.25.
    bool covers (const HitEvent& hit, double t, double step)
    {
        if (std::abs (hit.beat - t) < step / 2.0 - gridTolerance)
            return true;

        return hit.gate > customHits::explicitGate && hit.beat < t && t < hit.beat + hit.gate - gridTolerance;
    }

    /** How far beat lies from a hit: 0 inside its explicit gate. */
    double distanceTo (const HitEvent& hit, double beat)
    {
        if (hit.beat > beat)
            return hit.beat - beat;

        if (hit.gate > customHits::explicitGate && beat < hit.beat + hit.gate)
            return 0.0;

        return beat - hit.beat;
    }

    // The stable sort keeps hits on the same beat in their list order.
    void sortByBeat (std::vector<HitEvent>& hits)
    {
        std::stable_sort (hits.begin(), hits.end(), [] (const HitEvent& a, const HitEvent& b) { return a.beat < b.beat; });
    }
}

std::shared_ptr<tvx::CustomPattern> makeCustomPattern()
{
    auto pattern = std::make_shared<tvx::CustomPattern>();
    pattern->pattern = -1;
    pattern->bars = 0;
    return pattern;
}

std::shared_ptr<tvx::CustomPattern> makeCustomPattern (int pattern, int bars, std::vector<HitEvent> hits)
{
    auto custom = std::make_shared<tvx::CustomPattern>();
    custom->pattern = pattern;
    custom->bars = std::max (bars, 1);

    // Four beats to a bar, so 4 bars give a length of 16 beats.
    const auto length = custom->bars * 4.0;
    limitHitsToBuild (hits, length);
    finishHits (hits, length, isSteadyPattern (pattern));
    custom->hits = std::move (hits);
    return custom;
}

void limitHitsToBuild (std::vector<HitEvent>& hits, double lengthBeats)
{
    const auto limit = lengthBeats - customHits::endTolerance;

    // The test is negated so that a NaN beat, which fails both comparisons, is removed as well.
    hits.erase (std::remove_if (hits.begin(), hits.end(),
                                [limit] (const HitEvent& hit) { return ! (hit.beat >= 0.0 && hit.beat < limit); }),
                hits.end());

    // Relies on the beats being inside the build by now, so the remaining length is positive. In
    // 16 beats, a gate of 2 at beat 15 becomes 1; a NaN gate becomes 0.
    for (auto& hit : hits)
        hit.gate = hit.gate >= 0.0 ? std::min (hit.gate, lengthBeats - hit.beat) : 0.0;
}

std::vector<HitEvent> editHitsInRange (std::vector<HitEvent> hits, double fromBeat, double toBeat, double gridStep,
                                       bool add, double lengthBeats)
{
    if (! std::isfinite (fromBeat) || ! std::isfinite (toBeat))
        return hits;

    // A zero, negative or NaN step also ends up as the finest grid, which keeps the divisions
    // below valid.
    const auto step = gridStep > customHits::finestGrid ? gridStep : customHits::finestGrid;
    const auto a = std::min (fromBeat, toBeat);
    const auto b = std::max (fromBeat, toBeat);

    // The range covers every cell touched, the cell of b included.
    const auto lo = std::clamp (std::floor (a / step + gridTolerance) * step, 0.0, lengthBeats);
    // With a step of 0.25, a drag from 0.3 to 0.6 gives lo 0.25 and hi 0.75. The tolerance keeps a
    // beat that rounding left just under a grid line in the cell that starts there.
    const auto hi = std::clamp ((std::floor (b / step + gridTolerance) + 1.0) * step, 0.0, lengthBeats);

    if (add)
    {
        // Only hits present before the stroke can block a cell; those painted by this stroke are
        // not tested.
        const auto existing = hits.size();

        for (int k = 0;; ++k)
        {
            // Multiplying from lo avoids the rounding error that repeated addition would build up.
            const auto t = lo + k * step;

            if (! (t < hi - gridTolerance))
                break;

            // Taken afresh on each pass, because push_back may move the vector's storage.
            const auto end = hits.begin() + (std::ptrdiff_t) existing;

            if (std::none_of (hits.begin(), end, [t, step] (const HitEvent& hit) { return covers (hit, t, step); }))
            {
                HitEvent hit;
                hit.beat = t;
                hits.push_back (hit);
            }
        }
    }
    else
    {
        // Only the start of a hit counts here: one that begins before lo stays, even if its gate
        // reaches into the range.
        hits.erase (std::remove_if (hits.begin(), hits.end(),
                                    [lo, hi] (const HitEvent& hit) {
                                        return hit.beat >= lo - gridTolerance && hit.beat < hi - gridTolerance;
                                    }),
                    hits.end());
    }

    return hits;
}

int hitIndexAt (const std::vector<HitEvent>& hits, double beat, double maxDistance)
{
    int best = -1;
    double bestDistance = 0.0;

    for (size_t i = 0; i < hits.size(); ++i)
    {
        const auto distance = distanceTo (hits[i], beat);

        // The strict comparison leaves a tie with the hit found first.
        if (distance <= maxDistance && (best < 0 || distance < bestDistance))
        {
            best = (int) i;
            bestDistance = distance;
        }
    }

    return best;
}

std::vector<bool> hitStepBits (const std::vector<HitEvent>& hits, int numSteps, double endBeat)
{
    const auto n = std::max (numSteps, 1);
    std::vector<bool> bits ((size_t) n, false);

    for (const auto& hit : hits)
    {
        if (! (hit.beat >= 0.0 && hit.beat < endBeat - stepBitsTolerance))
            continue;

        // Beat 4.25 is sixteenth 17, which sets bit 1 of 16. The tolerance stops a beat just under
        // its sixteenth from falling into the one before.
        const auto sixteenth = (int64_t) std::floor (hit.beat * 4.0 + gridTolerance);
        bits[(size_t) (sixteenth % n)] = true;
    }

    return bits;
}

juce::String hitsToText (const std::vector<HitEvent>& hits)
{
    juce::StringArray pieces;

    for (const auto& hit : hits)
    {
        auto piece = juce::String (hit.beat, 4);

        if (hit.gate > customHits::explicitGate)
            piece << ":" << juce::String (hit.gate, 4);

        pieces.add (piece);
    }

    return pieces.joinIntoString (",");
}

std::vector<HitEvent> hitsFromText (const juce::String& text)
{
    std::vector<HitEvent> hits;

    if (text.isEmpty())
        return hits;

    const auto pieces = juce::StringArray::fromTokens (text, ",", {});

    for (const auto& piece : pieces)
    {
        HitEvent hit;
        const auto colon = piece.indexOfChar (':');

        hit.beat = (colon < 0 ? piece : piece.substring (0, colon)).getDoubleValue();
        hit.gate = colon < 0 ? 0.0 : piece.substring (colon + 1).getDoubleValue();

        if (! (hit.beat >= 0.0 && std::isfinite (hit.beat)))
            continue;

        // A bad gate costs the hit only its length, whereas a bad beat drops it above.
        if (! (hit.gate >= 0.0 && std::isfinite (hit.gate)))
            hit.gate = 0.0;

        hits.push_back (hit);
    }

    sortByBeat (hits);
    return hits;
}
