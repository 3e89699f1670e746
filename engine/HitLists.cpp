/*
 * Turns a rate pattern, a custom list or the hit-rate lane into a list of hits sorted by beat.
 * HitLists::update() runs the path: it refreshes generatedHits when its inputs change, picks that
 * list or a matching custom one as the base, and returns the base itself unless a melody or swing
 * calls for the separate playingHits. The generators append raw beats without keeping them in
 * order, and finishHits() then sorts, thins and weights them. Lists are compared by address, size
 * and a change count rather than by content, so new custom hits or notes must be announced through
 * notePatternOrCustomChanged().
 */
#include "engine/HitLists.h"

#include "engine/Modulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace
{
    // Tolerance below an end point, so that a hit landing on the end through rounding is left out.
    constexpr double endTolerance = 1.0e-9;
    constexpr double duplicateSpacing = 1.0e-4;
    constexpr double minFinishedLength = 0.001;
    constexpr double wholeBeatTolerance = 1.0e-6;
    constexpr double noteEdgeTolerance = 1.0e-6;
    // Counted in grid steps, not beats: on a 0.25 grid it allows 0.000025 beats either way.
    constexpr double swingGridTolerance = 1.0e-4;
    constexpr float swingThreshold = 0.001f;
    constexpr float swingKeyTolerance = 1.0e-6f;

    constexpr int firstSteadyPattern = 19;
    constexpr float steadyVelocity = 0.85f;
    constexpr float noBaseHitVelocity = 0.85f;

    // Bounds the work of the lane generator together with minLfoStep: at the densest spacing, 4096
    // hits of 1/64 beat cover 64 beats, or 16 bars.
    constexpr int maxLfoHits = 4096;
    constexpr double minLfoStep = 1.0 / 64.0;
    constexpr double minPlayingLength = 1.0 / 64.0;
    constexpr double melodyHitSpacing = 1.0 / 64.0;
    constexpr float maxSemitone = 48.0f;

    void addHit (std::vector<HitEvent>& out, double beat)
    {
        HitEvent hit;
        hit.beat = beat;
        out.push_back (hit);
    }

    /** Hits at m + offset for every group start m = 0, groupLength, ... below limit, keeping
        only those that lie below limit themselves. */
    void addGroupHits (std::vector<HitEvent>& out, double groupLength, std::initializer_list<double> offsets,
                       double limit)
    {
        // The limit is tested again for each offset because a group may start inside it and run
        // over. With groups of 8 and a limit of 12, the second group keeps 8, 9.5 and 11 and loses
        // 13 and 14.
        for (double m = 0.0; m < limit - endTolerance; m += groupLength)
            for (auto offset : offsets)
                if (m + offset < limit)
                    addHit (out, m + offset);
    }

    void addRollAccelerate (std::vector<HitEvent>& out, double length)
    {
        // Each section starts exactly where the one before it stops, and addStepHits() leaves out
        // its end point, so a boundary gets one hit. Over 16 beats this gives 4 hits up to beat 4,
        // 8 up to beat 8, 24 up to beat 14 and 16 in the last two beats.
        addStepHits (out, 0.0, length / 4.0, 1.0);
        addStepHits (out, length / 4.0, length / 2.0, 0.5);
        addStepHits (out, length / 2.0, length * 7.0 / 8.0, 0.25);
        addStepHits (out, length * 7.0 / 8.0, length, 0.125);
    }

    /** Burst spans of the bouncing patterns: long bursts in the first half, shorter towards the end. */
    double bounceSpan (double t, double length, double scale)
    {
        // Needs a length above zero, which the callers' loop conditions ensure. At scale 1 over 16
        // beats the bursts start at 0, 4, 8, 10, 12, 13, 14 and 15.
        const auto position = t / length;
        return (position < 0.5 ? 4.0 : position < 0.75 ? 2.0
                                                       : 1.0)
               * scale;
    }

    void addBouncingBall (std::vector<HitEvent>& out, double length, double scale)
    {
        for (double t = 0.0; t < length - endTolerance;)
        {
            const auto span = bounceSpan (t, length, scale);
            // With a first gap of 0.4 spans and a ratio of 0.72 the gaps add up to more than the
            // span, so the burst fills it and is cut at its end. A span of 4 gives hits at 0, 1.6,
            // 2.752 and about 3.581.
            addBounceBurst (out, t, span, 0.4 * span, 0.72, length);
            t += span;
        }
    }

    void addReverseBounce (std::vector<HitEvent>& out, double length)
    {
        for (double t = 0.0; t < length - endTolerance;)
        {
            const auto span = bounceSpan (t, length, 1.0);

            // The burst is built at the end of the list and mirrored in place, which keeps the
            // generator free of a scratch list.
            const auto first = out.size();
            // Built from beat 0 with the span as its limit, so the burst is complete before
            // mirroring; the end of the build is applied to the mirrored beats instead.
            addBounceBurst (out, 0.0, span, 0.4 * span, 0.72, span);

            if (out.size() > first)
            {
                // Mirroring around the last hit puts that hit exactly on t, and the gaps then grow
                // instead of shrinking. For a span of 4 the offsets become 0, about 0.829, about
                // 1.981 and about 3.581. They are stored latest first, which finishHits() later
                // sorts out.
                const auto last = out.back().beat;
                auto kept = first;

                for (auto i = first; i < out.size(); ++i)
                {
                    const auto mirrored = t + last - out[i].beat;

                    if (mirrored < length - endTolerance)
                    {
                        // kept is at most i, so this compaction overwrites only entries that have
                        // been read already.
                        out[kept] = out[i];
                        out[kept].beat = mirrored;
                        ++kept;
                    }
                }

                out.resize (kept);
            }

            t += span;
        }
    }

    void addLongBounce (std::vector<HitEvent>& out, double length)
    {
        for (double t = 0.0; t < length - endTolerance;)
        {
            const auto position = t / length;
            auto span = position < 0.5 ? 8.0 : position < 0.75 ? 4.0
                                           : position < 0.875  ? 2.0
                                                               : 1.0;
            // A build of one bar is shorter than the first span of 8, so the burst is scaled to
            // the 4 beats there are; otherwise its gaps would be sized for a span twice as long.
            span = std::min (span, length);
            addBounceBurst (out, t, span, 0.35 * span, 0.78, length);
            t += span;
        }
    }

    void addExponentialRush (std::vector<HitEvent>& out, double length)
    {
        // The step shrinks smoothly with the position: 2 beats at the start, 0.5 halfway, and
        // towards 0.125 at the end. Each step is computed from the hit just placed.
        for (double t = 0.0; t < length - endTolerance; t += 2.0 * std::pow (0.0625, t / length))
            addHit (out, t);
    }

    void addSwing16 (std::vector<HitEvent>& out, double length)
    {
        const auto swingEnd = length * 7.0 / 8.0;

        // The loop tests the straight sixteenth, and the delay is added afterwards to odd ones
        // only: beat 0.25 becomes 0.2917, about a sixth of a step late.
        for (int i = 0; i / 4.0 < swingEnd - endTolerance; ++i)
            addHit (out, i / 4.0 + (i % 2 != 0 ? 0.0417 : 0.0));

        addStepHits (out, swingEnd, length, 0.125);
    }

    void addRollAndBreak (std::vector<HitEvent>& out, double length)
    {
        addRollAccelerate (out, length);

        const auto breakEnd = length * 3.0 / 4.0;

        // Thins the fourth beat of every second bar in the first three quarters. In a 16 beat
        // build that is bar index 1, so the hits at 7 and 7.5 go, while bar index 3 lies past
        // breakEnd and stays full. The filter runs over the whole list, so out must hold nothing
        // but this pattern.
        out.erase (std::remove_if (out.begin(), out.end(),
                                   [breakEnd] (const HitEvent& hit) {
                                       const auto bar = (std::int64_t) std::trunc (hit.beat / 4.0);
                                       return hit.beat < breakEnd && bar % 2 != 0 && std::fmod (hit.beat, 4.0) >= 3.0;
                                   }),
                   out.end());
    }

    void addRatePatternHits (int pattern, double length, std::vector<HitEvent>& out)
    {
        // The recipes below only append. The caller clears the list first and passes it to
        // finishHits() afterwards, so a recipe need not care about order, lengths or velocities.
        // Sections are fractions of the length, which stretches the shape with the number of bars
        // while the steps stay fixed in beats.
        const auto l = length;

        switch (pattern)
        {
            case 0:
                addRollAccelerate (out, l);
                break;

            case 1:
                addStepHits (out, 0.0, l, 0.25);
                break;

            case 2:
                // Steps of 2/3, 1/3, 1/6 and 1/12 beat give a roll in triplets, with the density
                // doubling at each section.
                addStepHits (out, 0.0, l / 4.0, 2.0 / 3.0);
                addStepHits (out, l / 4.0, l / 2.0, 1.0 / 3.0);
                addStepHits (out, l / 2.0, l * 7.0 / 8.0, 1.0 / 6.0);
                addStepHits (out, l * 7.0 / 8.0, l, 1.0 / 12.0);
                break;

            case 3:
                addExponentialRush (out, l);
                break;

            case 4:
                // The group limit is exclusive, so a group hit that falls on the start of the next
                // section is left to that section. Over 8 beats the second group gives 4, 4.75 and
                // 5.5, and beat 6 comes from the quarter-beat run.
                addGroupHits (out, 4.0, { 0.0, 0.75, 1.5, 2.0, 2.75, 3.5 }, l * 3.0 / 4.0);
                addStepHits (out, l * 3.0 / 4.0, l * 15.0 / 16.0, 0.25);
                addStepHits (out, l * 15.0 / 16.0, l, 0.125);
                break;

            case 5:
                // The offset of 0.5 puts the first half on the offbeats: 0.5, 1.5, 2.5 and so on.
                // The later sections return to the beat.
                addStepHits (out, 0.0, l / 2.0, 1.0, 0.5);
                addStepHits (out, l / 2.0, l * 3.0 / 4.0, 0.5);
                addStepHits (out, l * 3.0 / 4.0, l * 15.0 / 16.0, 0.25);
                addStepHits (out, l * 15.0 / 16.0, l, 0.125);
                break;

            case 6:
                addGroupHits (out, 1.0, { 0.0, 0.5, 0.75 }, l / 2.0);
                addStepHits (out, l / 2.0, l * 7.0 / 8.0, 0.25);
                addStepHits (out, l * 7.0 / 8.0, l, 0.125);
                break;

            case 7:
                addStepHits (out, 0.0, l / 2.0, 4.0);
                addStepHits (out, l / 2.0, l * 3.0 / 4.0, 2.0);
                addStepHits (out, l * 3.0 / 4.0, l * 7.0 / 8.0, 1.0);
                addStepHits (out, l * 7.0 / 8.0, l, 0.5);
                break;

            case 8:
                addSwing16 (out, l);
                break;

            case 9:
                addGroupHits (out, 8.0, { 0.0, 1.5, 3.0, 5.0, 6.0 }, l / 2.0);
                addStepHits (out, l / 2.0, l * 3.0 / 4.0, 0.5);
                addStepHits (out, l * 3.0 / 4.0, l * 15.0 / 16.0, 0.25);
                addStepHits (out, l * 15.0 / 16.0, l, 0.125);
                break;

            case 10:
                addRollAndBreak (out, l);
                break;

            case 11:
                addBouncingBall (out, l, 1.0);
                break;

            case 12:
                addStepHits (out, 0.0, l * 7.0 / 8.0, 1.0);
                addStepHits (out, l * 7.0 / 8.0, l * 15.0 / 16.0, 0.25);
                addStepHits (out, l * 15.0 / 16.0, l, 0.125);
                break;

            case 13:
                addStepHits (out, 0.0, l / 4.0, 2.0);
                addStepHits (out, l / 4.0, l / 2.0, 1.0);
                addStepHits (out, l / 2.0, l * 3.0 / 4.0, 0.5);
                addStepHits (out, l * 3.0 / 4.0, l * 7.0 / 8.0, 0.25);
                addStepHits (out, l * 7.0 / 8.0, l, 0.125);
                break;

            case 14:
                addBouncingBall (out, l, 0.5);
                break;

            case 15:
                addReverseBounce (out, l);
                break;

            case 16:
                addLongBounce (out, l);
                break;

            case 17:
                addStepHits (out, 0.0, l * 3.0 / 4.0, 1.0);
                addStepHits (out, l * 3.0 / 4.0, l * 7.0 / 8.0, 0.25);
                addStepHits (out, l * 7.0 / 8.0, l, 0.125);
                break;

            case 18:
                addStepHits (out, 0.0, l * 7.0 / 8.0, 0.5);
                addStepHits (out, l * 7.0 / 8.0, l * 15.0 / 16.0, 0.25);
                addStepHits (out, l * 15.0 / 16.0, l, 0.125);
                break;

            case 19:
            case 24:
                // Pattern 24 is also lfoPattern, for which update() calls generateRateLfoHits()
                // instead. This plain half-beat list is what a direct call to generateRateHits()
                // gives for it.
                addStepHits (out, 0.0, l, 0.5);
                break;

            case 20:
                addStepHits (out, 0.0, l, 1.0);
                break;

            case 21:
                addStepHits (out, 0.0, l, 1.0, 0.5);
                break;

            case 22:
                addGroupHits (out, 2.0, { 0.0, 0.75, 1.5 }, l);
                break;

            case 23:
                addGroupHits (out, 8.0, { 0.0, 1.5, 3.0, 5.0, 6.0 }, l);
                break;

            default:
                break;
        }
    }

    /** Mixes values into a 64-bit state; only used to notice that one of them changed. */
    class ChangeKey
    {
    public:
        // Each word is mixed into the state left by the words before it, so the order of the calls
        // counts as well as the values. Two keys can be compared only if both were fed the same
        // fields in the same order.
        void add (std::uint64_t word) noexcept
        {
            auto z = state ^ word;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            state = (z ^ (z >> 31)) + 0x9e3779b97f4a7c15ull;
        }

        void add (float value) noexcept
        {
            // The raw bits are hashed rather than a rounded value, so the smallest change of a
            // setting counts. Zero and negative zero differ too, which costs no more than one
            // extra rebuild.
            std::uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            add ((std::uint64_t) bits);
        }

        void add (double value) noexcept
        {
            std::uint64_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            add (bits);
        }

        // Going through 32 unsigned bits keeps a negative number from spreading its sign over the
        // upper half of the word.
        void add (int value) noexcept { add ((std::uint64_t) (std::uint32_t) value); }
        void add (bool value) noexcept { add ((std::uint64_t) (value ? 1 : 0)); }

        /** 52 bits, so the double holds the key exactly and any change moves it by at least 1. */
        double value() const noexcept { return (double) (state >> 12); }

    private:
        std::uint64_t state = 0x6a09e667f3bcc909ull;
    };

    float velocityBefore (const std::vector<HitEvent>& base, double beat) noexcept
    {
        // upper_bound finds the first hit after beat, so a hit exactly on beat counts as the one
        // before. The base list must be sorted.
        const auto after = std::upper_bound (base.begin(), base.end(), beat,
                                             [] (double b, const HitEvent& hit) { return b < hit.beat; });
        return after == base.begin() ? noBaseHitVelocity : std::prev (after)->velocity;
    }
}

//==============================================================================
void addStepHits (std::vector<HitEvent>& out, double from, double to, double step, double offset)
{
    // Written as a negation so that NaN is turned away along with zero and negative steps, with
    // which the loop below might not reach its end.
    if (! (step > 0.0))
        return;

    // Each hit is placed from the start rather than by adding steps, so thirds and sixths do
    // not drift across a long build.
    for (std::int64_t k = 0;; ++k)
    {
        const auto beat = from + offset + (double) k * step;

        // The tolerance drops a hit that should land on the end but came out a hair below it
        // through rounding. The negation also ends the loop when the beat is NaN.
        if (! (beat < to - endTolerance))
            break;

        addHit (out, beat);
    }
}

void addBounceBurst (std::vector<HitEvent>& out, double start, double span, double firstGap, double ratio,
                     double limit)
{
    if (span <= endTolerance)
        return;

    auto h = start;
    auto gap = firstGap;

    // Gaps below 0.05 beats end the burst, since a shrinking gap would otherwise pile up ever
    // closer hits. The limit cuts a burst that starts near the end of the build.
    while (h < limit - endTolerance && gap >= 0.05)
    {
        addHit (out, h);
        h += gap;
        gap *= ratio;

        // Tested after the hit is placed, so a burst that gets into the loop has at least its
        // first hit, and the next hit stays out of the following span.
        if (h >= start + span - endTolerance)
            break;
    }
}

bool isSteadyPattern (int pattern) noexcept
{
    // Patterns 19 to 24 keep one density throughout, so finishHits() gives them a level velocity
    // instead of a rising one.
    return pattern >= firstSteadyPattern && pattern < hitTables::numRatePatterns;
}

void finishHits (std::vector<HitEvent>& hits, double lengthBeats, bool steady)
{
    // A hit without a finite beat cannot be placed, and would break the sort.
    hits.erase (std::remove_if (hits.begin(), hits.end(),
                                [] (const HitEvent& hit) { return ! std::isfinite (hit.beat); }),
                hits.end());

    std::sort (hits.begin(), hits.end(), [] (const HitEvent& a, const HitEvent& b) { return a.beat < b.beat; });

    std::size_t kept = 0;

    // Each hit is compared with the last one kept, not the last one seen, so a tight cluster is
    // thinned rather than lost: 4.0, 4.00006 and 4.00012 leave 4.0 and 4.00012. std::sort is not
    // stable, so which of two hits on the same beat survives is not defined.
    for (std::size_t i = 0; i < hits.size(); ++i)
        if (kept == 0 || hits[i].beat - hits[kept - 1].beat > duplicateSpacing)
            hits[kept++] = hits[i];

    hits.resize (kept);

    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        auto& hit = hits[i];
        // A hit lasts until the next one and the last hit until the end of the build. A hit beyond
        // the end is kept but gets the minimum length instead of a negative one.
        const auto next = i + 1 < hits.size() ? hits[i + 1].beat : lengthBeats;
        hit.length = std::max (next - hit.beat, minFinishedLength);

        const auto position = lengthBeats > 0.0 ? (float) (hit.beat / lengthBeats) : 0.0f;
        // Building patterns rise from 0.6 to 0.95 over the length, and hits on whole beats get an
        // accent of 0.06. Beat 8 of 16 comes to 0.6 + 0.175 + 0.06 = 0.835. Any velocity the hit
        // had before is replaced.
        auto velocity = steady ? steadyVelocity : 0.6f + 0.35f * position;

        if (std::abs (hit.beat - std::round (hit.beat)) <= wholeBeatTolerance)
            velocity += 0.06f;

        // The accent can carry a late hit past full level, as 0.95 + 0.06 would be 1.01.
        hit.velocity = std::min (velocity, 1.0f);
    }
}

void generateRateHits (int pattern, double lengthBeats, std::vector<HitEvent>& out)
{
    out.clear();

    if (pattern < 0 || pattern >= hitTables::numRatePatterns)
        return;

    addRatePatternHits (pattern, lengthBeats, out);
    finishHits (out, lengthBeats, isSteadyPattern (pattern));
}

double hitRateStep (float value, bool synced, double bpm) noexcept
{
    // The comparison is false for NaN, so NaN ends up as 0 and the index and the power below stay
    // in range.
    const auto v = value > 0.0f ? std::min (value, 1.0f) : 0.0f;

    if (synced)
    {
        // Single precision and ties to even, as the rate's text is chosen, so what is shown is what plays.
        const auto index = (int) std::nearbyint (v * 9.0f);
        // The table holds hits per beat, so its inverse is the spacing. A value of 0.5 gives 4.5,
        // which rounds to the even index 4; index 9 is the highest that can be asked for.
        return 1.0 / divisionRates[(std::size_t) index];
    }

    const auto tempo = bpm > 1.0 ? bpm : 1.0;
    // Without sync the value runs exponentially from 0.5 to 30 hits per second, and the tempo
    // turns seconds into beats. At 120 bpm that is a spacing from 4 beats down to about 0.067.
    return (tempo / 60.0) / (0.5 * std::pow (60.0, (double) v));
}

double rateLfoKey (const EngineSettings& settings, const LaneTables& lanes, double bpm) noexcept
{
    const auto& hitLfo = settings.laneLfos[lanes::hitRate];
    const auto& buildLfo = settings.laneLfos[lanes::build];

    ChangeKey key;
    // Whatever generateRateLfoHits() reads has to be mixed in here as well. A setting left out
    // would change without update() noticing, and the old list would go on playing.
    key.add (settings.hitFrom);
    key.add (settings.hitTo);
    key.add (settings.hitSync);
    key.add (settings.bars);

    // The tempo matters only where something runs in seconds rather than beats.
    const auto tempoMatters = ! settings.hitSync || (hitLfo.on && ! hitLfo.sync) || (buildLfo.on && ! buildLfo.sync);
    // A fixed 0 stands in when the tempo has no influence, so a tempo change in the host does not
    // trigger a rebuild.
    key.add (tempoMatters ? bpm : 0.0);

    for (const auto* lfo : { &hitLfo, &buildLfo })
    {
        key.add (lfo->on);
        key.add (lfo->sync);
        key.add (lfo->shape);
        key.add (lfo->rate);
        key.add (lfo->depth);
        key.add (lfo->ramp);
        key.add (lfo->to);
        key.add (lfo->curve);
    }

    const auto hitLaneCustom = lanes.custom[lanes::hitRate];
    key.add (hitLaneCustom);
    key.add (lanes.on[lanes::hitRate]);
    key.add (lanes.on[lanes::build]);
    key.add (lanes.masterOn);
    key.add (settings.macroMode);
    key.add (settings.build);

    // The samples mixed in are those of the hit lane when it has a custom curve and those of the
    // build lane otherwise. The whole table is read on each call, so this is the main cost of
    // checking for a change.
    for (auto value : lanes.values[hitLaneCustom ? lanes::hitRate : lanes::build])
        key.add (value);

    return key.value();
}

void generateRateLfoHits (const EngineSettings& settings, const LaneTables& lanes, double bpm,
                          std::vector<HitEvent>& out)
{
    out.clear();

    const auto length = settings.bars * 4.0;

    for (double t = 0.0; t < length - endTolerance && (int) out.size() < maxLfoHits;)
    {
        // The hit is placed first and the lane is then read at its position, so the value under
        // each hit sets the gap to the next one. Beat 0 has a hit in any build longer than zero.
        addHit (out, t);
        const auto x = t / length;
        const auto value = settings.laneValue (lanes, lanes::hitRate, x, buildValueAt (settings, lanes, x, bpm), bpm);
        // The floor keeps the loop moving. Without sync the full value gives tempo / 1800 beats,
        // so below 28.125 bpm the floor of 1/64 takes over.
        t += std::max (hitRateStep (value, settings.hitSync, bpm), minLfoStep);
    }

    finishHits (out, length, true);
}

float hitSemitone (const HitEvent& hit, const EngineSettings& settings) noexcept
{
    auto semitone = 0.0f;

    // A semitone stored with the hit, such as one from addMelodyHits(), wins over the step
    // sequence.
    if (hit.hasSemitone)
    {
        semitone = hit.semitone;
    }
    else if (settings.seqOn && settings.seqMode == 0)
    {
        // The clamp keeps the length at 1 or more, so fmod does not divide by zero, and within the
        // stored steps.
        const auto length = std::clamp (settings.seqLen, 1, EngineSettings::numSeqSteps);
        // The small addition keeps a beat that rounding left just under a sixteenth from falling
        // into the step before. Beat 5.25 is sixteenth 21, which is step 5 of a 16 step sequence.
        const auto sixteenth = std::floor (hit.beat * 4.0 + 1.0e-6);

        if (std::isfinite (sixteenth))
        {
            auto step = (int) std::fmod (sixteenth, (double) length);

            // fmod keeps the sign of a negative beat: beat -0.25 gives step -1, which wraps to 15
            // with 16 steps.
            if (step < 0)
                step += length;

            semitone = (float) settings.seqSteps[(std::size_t) step];
        }
    }

    // Tested before the clamp because std::clamp passes NaN through. An infinite value does get
    // clamped to 48 or -48.
    if (std::isnan (semitone))
        return 0.0f;

    return std::clamp (semitone, -maxSemitone, maxSemitone);
}

//==============================================================================
HitLists::HitLists()
{
    // addMelodyHits() treats the capacity of playingHits as its limit, so this reservation also
    // decides how many hits a melody can produce. It has to happen here, before the audio thread
    // uses the lists.
    generatedHits.reserve ((std::size_t) hitTables::generatedRoom);
    playingHits.reserve ((std::size_t) (hitTables::generatedRoom + hitTables::melodyRoom));
}

bool HitLists::PlayingKey::matches (const PlayingKey& other) const noexcept
{
    // Source and notes are compared by address, so new content at the same address shows only
    // through the size or changeCount. The swing is compared with the value of the last rebuild,
    // so small moves add up until they pass the tolerance.
    return source == other.source
           && sourceSize == other.sourceSize
           && changeCount == other.changeCount
           && notes == other.notes
           && melody == other.melody
           && swingGrid == other.swingGrid
           && std::abs (swing - other.swing) <= swingKeyTolerance
           && lengthBeats == other.lengthBeats;
}

const std::vector<HitEvent>& HitLists::update (const EngineSettings& settings, const LaneTables& lanes, double bpm,
                                               const tvx::CustomPattern* custom, const tvx::NotePattern* notes)
{
    const auto pattern = settings.pattern;
    const auto bars = settings.bars;
    const auto lengthBeats = bars * 4.0;

    if (pattern == hitTables::lfoPattern)
    {
        const auto key = rateLfoKey (settings, lanes, bpm);

        // Key values are whole numbers, so two different ones are at least 1 apart and the
        // tolerance does not hide a change.
        if (generatedPattern != pattern || generatedBars != bars || std::abs (key - generatedKey) > 1.0e-9)
        {
            generateRateLfoHits (settings, lanes, bpm, generatedHits);
            generatedPattern = pattern;
            generatedBars = bars;
            generatedKey = key;
            // generatedHits keeps its address when it is refilled, so the count is what tells the
            // playing list that its source has new content.
            ++patternChangeCount;
        }
    }
    else if (generatedPattern != pattern || generatedBars != bars)
    {
        generateRateHits (pattern, lengthBeats, generatedHits);
        generatedPattern = pattern;
        generatedBars = bars;
        // Keys from rateLfoKey() are not negative, so -1 cannot be mistaken for one when the LFO
        // pattern is chosen again.
        generatedKey = -1.0;
        ++patternChangeCount;
    }

    // Custom hits count only for the pattern and number of bars they were made for; with any other
    // choice the generated list plays. That list is kept up to date even while the custom one is
    // in use.
    const auto& base = custom != nullptr && custom->pattern == pattern && custom->bars == bars ? custom->hits
                                                                                               : generatedHits;

    const auto melody = settings.seqOn && settings.seqMode == 1 && notes != nullptr && ! notes->notes.empty();
    const auto swing = std::clamp (settings.swing, 0.0f, 1.0f);

    // With nothing to apply, the base is returned without a copy. playingHits and its key stay as
    // they are, so switching back to the same melody or swing needs no rebuild.
    if (! melody && ! (swing > swingThreshold))
        return base;

    PlayingKey key;
    key.source = &base;
    key.sourceSize = base.size();
    key.changeCount = patternChangeCount;
    key.notes = notes;
    key.melody = melody;
    key.swingGrid = settings.swingGrid;
    key.swing = swing;
    key.lengthBeats = lengthBeats;

    if (! key.matches (playingKey))
    {
        rebuildPlayingHits (base, melody ? notes : nullptr, swing, settings.swingGrid, lengthBeats);
        playingKey = key;
    }

    return playingHits;
}

void HitLists::rebuildPlayingHits (const std::vector<HitEvent>& base, const tvx::NotePattern* melody, float swing,
                                   int swingGrid, double lengthBeats)
{
    // clear() leaves the reserved capacity in place, so refilling the list within that room does
    // not allocate.
    playingHits.clear();

    if (melody != nullptr)
        addMelodyHits (base, *melody, lengthBeats);
    else
        playingHits.insert (playingHits.end(), base.begin(), base.end());

    if (swing > swingThreshold)
    {
        const auto grid = swingGrid == 1 ? 0.5 : 0.25;
        // Full swing delays by two thirds of a grid step. On the 0.25 grid a swing of 0.5 moves
        // beat 0.25 by 0.0833 to 0.3333, the triplet position.
        const auto shift = (double) swing * grid * 2.0 / 3.0;

        for (auto& hit : playingHits)
        {
            const auto x = hit.beat / grid;
            const auto n = std::round (x);

            // Only hits on odd grid positions move; even ones and those off the grid, such as
            // triplets, stay put. The cap keeps a moved hit just inside the build.
            if (std::abs (x - n) <= swingGridTolerance && std::fmod (n, 2.0) != 0.0)
                hit.beat = std::min (hit.beat + shift, lengthBeats - 1.0e-6);
        }
    }

    // Needed before the lengths are set: a swung hit can overtake a neighbour, as 0.25 moves to
    // 0.4167 past a hit at 0.375, and melody hits were appended behind the mapped ones.
    std::sort (playingHits.begin(), playingHits.end(),
               [] (const HitEvent& a, const HitEvent& b) { return a.beat < b.beat; });

    for (std::size_t i = 0; i < playingHits.size(); ++i)
    {
        const auto next = i + 1 < playingHits.size() ? playingHits[i + 1].beat : lengthBeats;
        playingHits[i].length = std::max (next - playingHits[i].beat, minPlayingLength);
    }
}

void HitLists::addMelodyHits (const std::vector<HitEvent>& base, const tvx::NotePattern& melody, double lengthBeats)
{
    // At least one bar, since a length of 0 would make fmod return NaN and keep the repetition
    // loop below from advancing.
    const auto patternLength = std::max (melody.bars, 1) * 4.0;

    for (const auto& hit : base)
    {
        // The note pattern repeats under the build: with a one bar pattern, a hit at beat 9.5 is
        // matched against the notes at 1.5.
        const auto q = std::fmod (hit.beat, patternLength);

        for (const auto& note : melody.notes)
        {
            // Both edges are moved earlier by the same tolerance, so a hit rounded to just before
            // a joint between two notes goes to the later one. The first matching note in the list
            // wins, and a hit under no note is dropped, which makes rests silent.
            if (note.start - noteEdgeTolerance <= q && q < note.start + note.length - noteEdgeTolerance)
            {
                // A copy of the base hit, so its velocity and gate carry over and only the pitch
                // is new.
                auto mapped = hit;
                mapped.semitone = (float) note.semitone;
                mapped.hasSemitone = true;

                // The room was reserved up front: a full list stops growing rather than
                // reallocating on the audio thread.
                if (playingHits.size() < playingHits.capacity())
                    playingHits.push_back (mapped);

                break;
            }
        }
    }

    // The mapped hits keep the base list's order, so they are searched by halving; the hits added
    // below come in repetition order, so a backward scan can stop once no earlier one can be near.
    const auto mappedEnd = playingHits.size();
    auto lowestStart = std::numeric_limits<double>::max();
    auto highestStart = std::numeric_limits<double>::lowest();

    for (const auto& note : melody.notes)
    {
        if (std::isfinite (note.start))
        {
            lowestStart = std::min (lowestStart, note.start);
            highestStart = std::max (highestStart, note.start);
        }
    }

    // Within a repetition the notes need not be sorted, so an earlier entry can lie later in time
    // than the one being looked at, but by no more than this spread.
    const auto startSpread = highestStart - lowestStart;

    auto isNearHit = [this, mappedEnd, startSpread] (double beat) {
        const auto mappedBegin = playingHits.begin();
        const auto mappedStop = mappedBegin + (std::ptrdiff_t) mappedEnd;
        // Finds the first mapped hit that is not too early; if that one is too late, no other
        // mapped hit can be near either.
        const auto candidate = std::lower_bound (mappedBegin, mappedStop, beat - melodyHitSpacing,
                                                 [] (const HitEvent& hit, double b) { return hit.beat < b; });

        if (candidate != mappedStop && candidate->beat <= beat + melodyHitSpacing)
            return true;

        for (auto i = playingHits.size(); i > mappedEnd; --i)
        {
            const auto added = playingHits[i - 1].beat;

            if (std::abs (added - beat) <= melodyHitSpacing)
                return true;

            // Earlier entries reach at most added + startSpread. With notes starting at 3 and then
            // 0 the spread is 3, so the scan goes on past the hit for 0 until even 3 beats more
            // would not reach the beat.
            if (added + startSpread < beat - melodyHitSpacing)
                break;
        }

        return false;
    };

    // Second pass: a note that starts where no hit plays gets a hit of its own, so the melody's
    // onsets are heard even in a sparse pattern. A pattern of 8 beats with a note at 3 asks for
    // hits at 3 and 11 in a 16 beat build.
    for (double repetition = 0.0; repetition < lengthBeats - endTolerance; repetition += patternLength)
    {
        for (const auto& note : melody.notes)
        {
            const auto beat = repetition + note.start;

            // The range is tested first, in negated form, so a NaN start is skipped before the
            // search.
            if (! (beat >= 0.0 && beat < lengthBeats - endTolerance) || isNearHit (beat))
                continue;

            HitEvent added;
            added.beat = beat;
            added.semitone = (float) note.semitone;
            added.hasSemitone = true;
            // The new hit takes the level of the base hit before it, or 0.85 if there is none. Its
            // length is set later by rebuildPlayingHits().
            added.velocity = velocityBefore (base, beat);

            if (playingHits.size() == playingHits.capacity())
                return;

            playingHits.push_back (added);
        }
    }
}
