/*
 * Checks how hit lists are built and chosen: from a rate pattern or a rate lane to finished hits,
 * and from there through swing and melody to the list that plays. The free functions are tested
 * first, with expected beats, lengths and velocities worked out by hand. The later tests drive
 * HitLists through a fixture that holds its inputs between updates, so a test can change one
 * setting and see whether a list is kept or remade. Much of this rests on identity: the address of
 * the returned list tells whether the generated, the custom or a separate playing list was chosen.
 */
#include "engine/HitLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Table beats such as 3.681793 are rounded to six decimals, which is off by up to 5e-7, so
    // exact comparison would fail. The margin is still smaller than the 0.00005 between the
    // near-duplicates tested further down.
    constexpr double beatTolerance = 1.0e-5;

    // Lengths are given in bars of four beats, while the generator takes beats: 8 bars ask for a
    // build of 32.
    std::vector<HitEvent> rateHits (int pattern, int bars)
    {
        std::vector<HitEvent> hits;
        generateRateHits (pattern, bars * 4.0, hits);
        return hits;
    }

    // The other fields keep the defaults of HitEvent; tests that need a gate or a semitone set it
    // on the returned hit.
    HitEvent hitAt (double beat)
    {
        HitEvent hit;
        hit.beat = beat;
        return hit;
    }

    std::vector<double> beatsOf (const std::vector<HitEvent>& hits)
    {
        std::vector<double> beats;

        for (const auto& hit : hits)
            beats.push_back (hit.beat);

        return beats;
    }

    void expectBeats (const std::vector<HitEvent>& hits, const std::vector<double>& expected)
    {
        // A failed size check leaves this helper before the loop can index past the shorter list.
        // It does not end the calling test.
        ASSERT_EQ (hits.size(), expected.size());

        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (hits[i].beat, expected[i], beatTolerance) << "hit " << i;
    }

    /** Custom hits finished for one pattern and length, as the hit editor hands them over. */
    std::shared_ptr<tvx::CustomPattern> customHits (int pattern, int bars, std::vector<double> beats)
    {
        auto custom = std::make_shared<tvx::CustomPattern>();
        custom->pattern = pattern;
        custom->bars = bars;

        for (auto beat : beats)
            custom->hits.push_back (hitAt (beat));

        // Finishing must come after the last beat is added, since a length is measured to the next
        // hit or to the end of the build. The final argument asks for rising rather than steady
        // velocities.
        finishHits (custom->hits, bars * 4.0, false);
        return custom;
    }

    NoteEvent note (double start, double length, int semitone)
    {
        NoteEvent n;
        n.start = start;
        n.length = length;
        n.semitone = semitone;
        return n;
    }

    // Holds the inputs next to the lists, because HitLists compares them from one update to the
    // next. It starts with straight sixteenths over one bar.
    struct Fixture
    {
        Fixture()
        {
            settings.pattern = 1;
            settings.bars = 1;
        }

        // The result is a reference to a list owned by the HitLists or by the custom pattern, so
        // tests can compare addresses. A later update may rewrite what it refers to.
        const std::vector<HitEvent>& update (const tvx::CustomPattern* custom = nullptr,
                                             const tvx::NotePattern* notes = nullptr)
        {
            return lists.update (settings, *lanes, 120.0, custom, notes);
        }

        EngineSettings settings;
        std::unique_ptr<LaneTables> lanes = std::make_unique<LaneTables>();
        HitLists lists;
    };
}

//==============================================================================
TEST (RatePatterns, everyPatternGivesItsHits)
{
    // A row has one length fewer than it has beats, since a length is the distance between two
    // neighbours.
    struct Row
    {
        int pattern;
        int countOneBar, countEightBars, countThirtyTwoBars;
        std::vector<double> firstBeats;   // over 8 bars
        std::vector<double> firstLengths; // over 8 bars
    };

    // The numbers can be worked out by hand. In pattern 11 the gaps shrink by 0.72: 1.6, 1.152,
    // 0.82944; the next, 0.597, would pass beat 4, where a new burst starts, so the fourth hit is
    // cut to 0.41856. Pattern 15 has the first three gaps reversed. In pattern 3 the gap over 8
    // bars is 2 * 2^(-beat / 8), so at beat 2 it is 1.681793. Counts need not scale with length:
    // pattern 3 gives 86 hits in 8 bars but 345 in 32.
    const std::vector<Row> rows {
        { 0, 13, 104, 416, { 0, 1, 2, 3, 4 }, { 1, 1, 1, 1 } },
        { 1, 16, 128, 512, { 0, 0.25, 0.5, 0.75, 1 }, { 0.25, 0.25, 0.25, 0.25 } },
        { 2, 20, 156, 624, { 0, 2.0 / 3, 4.0 / 3, 2, 8.0 / 3 }, { 2.0 / 3, 2.0 / 3, 2.0 / 3, 2.0 / 3 } },
        { 3, 9, 86, 345, { 0, 2, 3.681793, 5.135540, 6.417239 }, { 2, 1.681793, 1.453747, 1.281699 } },
        { 4, 10, 76, 304, { 0, 0.75, 1.5, 2, 2.75 }, { 0.75, 0.75, 0.5, 0.75 } },
        { 5, 9, 72, 288, { 0.5, 1.5, 2.5, 3.5, 4.5 }, { 1, 1, 1, 1 } },
        { 6, 16, 128, 512, { 0, 0.5, 0.75, 1, 1.5 }, { 0.5, 0.25, 0.25, 0.5 } },
        { 7, 4, 20, 80, { 0, 4, 8, 12, 16 }, { 4, 4, 4, 4 } },
        { 8, 18, 144, 576, { 0, 0.2917, 0.5, 0.7917, 1 }, { 0.2917, 0.2083, 0.2917, 0.2083 } },
        { 9, 9, 66, 264, { 0, 1.5, 3, 5, 6 }, { 1.5, 1.5, 2, 1 } },
        { 10, 13, 97, 388, { 0, 1, 2, 3, 4 }, { 1, 1, 1, 1 } },
        { 11, 4, 64, 256, { 0, 1.6, 2.752, 3.58144, 4 }, { 1.6, 1.152, 0.82944, 0.41856 } },
        { 12, 7, 52, 208, { 0, 1, 2, 3, 4 }, { 1, 1, 1, 1 } },
        { 13, 10, 76, 304, { 0, 2, 4, 6, 8 }, { 2, 2, 2, 2 } },
        { 14, 16, 128, 512, { 0, 0.8, 1.376, 1.79072, 2 }, { 0.8, 0.576, 0.41472, 0.20928 } },
        { 15, 4, 64, 256, { 0, 0.82944, 1.98144, 3.58144, 4 }, { 0.82944, 1.152, 1.6, 0.41856 } },
        { 16, 4, 40, 160, { 0, 2.8, 4.984, 6.68752, 8 }, { 2.8, 2.184, 1.70352, 1.31248 } },
        { 17, 9, 72, 288, { 0, 1, 2, 3, 4 }, { 1, 1, 1, 1 } },
        { 18, 10, 80, 320, { 0, 0.5, 1, 1.5, 2 }, { 0.5, 0.5, 0.5, 0.5 } },
        { 19, 8, 64, 256, { 0, 0.5, 1, 1.5, 2 }, { 0.5, 0.5, 0.5, 0.5 } },
        { 20, 4, 32, 128, { 0, 1, 2, 3, 4 }, { 1, 1, 1, 1 } },
        { 21, 4, 32, 128, { 0.5, 1.5, 2.5, 3.5, 4.5 }, { 1, 1, 1, 1 } },
        { 22, 6, 48, 192, { 0, 0.75, 1.5, 2, 2.75 }, { 0.75, 0.75, 0.5, 0.75 } },
        { 23, 3, 20, 80, { 0, 1.5, 3, 5, 6 }, { 1.5, 1.5, 2, 1 } },
        { 24, 8, 64, 256, { 0, 0.5, 1, 1.5, 2 }, { 0.5, 0.5, 0.5, 0.5 } },
    };

    // A pattern added to the engine fails here until it has a row of its own.
    ASSERT_EQ ((int) rows.size(), hitTables::numRatePatterns);

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("pattern " + std::to_string (row.pattern));

        EXPECT_EQ (rateHits (row.pattern, 1).size(), (std::size_t) row.countOneBar);
        EXPECT_EQ (rateHits (row.pattern, 32).size(), (std::size_t) row.countThirtyTwoBars);

        const auto hits = rateHits (row.pattern, 8);
        // Stops the test on a wrong count, so the indexing below stays inside the list.
        ASSERT_EQ (hits.size(), (std::size_t) row.countEightBars);

        for (std::size_t i = 0; i < row.firstBeats.size(); ++i)
            EXPECT_NEAR (hits[i].beat, row.firstBeats[i], beatTolerance) << "beat " << i;

        for (std::size_t i = 0; i < row.firstLengths.size(); ++i)
            EXPECT_NEAR (hits[i].length, row.firstLengths[i], beatTolerance) << "length " << i;

        // Lengths run from hit to hit, so together they reach the end of the build exactly.
        const auto& last = hits.back();
        // The margin can be far tighter than for the table values, as no rounded decimals take
        // part: 8 bars of 4 beats end at exactly 32.
        EXPECT_NEAR (last.beat + last.length, 32.0, 1.0e-9);

        // Patterns 19 to 24 keep an even loudness; the ones before them grow louder over the
        // build.
        const auto steady = row.pattern >= 19;
        EXPECT_EQ (isSteadyPattern (row.pattern), steady);

        for (const auto& hit : hits)
        {
            EXPECT_GE (hit.beat, 0.0);
            EXPECT_LT (hit.beat, 32.0);
            EXPECT_FALSE (hit.hasSemitone);
            EXPECT_EQ (hit.gate, 0.0);

            if (steady)
            {
                EXPECT_TRUE (hit.velocity == 0.85f || hit.velocity == 0.91f) << hit.velocity;
            }
        }
    }
}

TEST (RatePatterns, outOfRangePatternsGiveNothing)
{
    // The list starts with a hit in it, so the first pass shows that an unknown pattern empties
    // the list rather than leaving old hits behind. The values tried include both neighbours of
    // the valid range 0 to 24.
    std::vector<HitEvent> hits { hitAt (1.0) };

    for (auto pattern : { -1, 25, 1000 })
    {
        generateRateHits (pattern, 32.0, hits);
        EXPECT_TRUE (hits.empty()) << pattern;
        EXPECT_FALSE (isSteadyPattern (pattern));
    }
}

TEST (RatePatterns, straightSixteenthsOverOneBarRiseInVelocity)
{
    const auto hits = rateHits (1, 1);
    ASSERT_EQ (hits.size(), 16u);

    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        const auto beat = (double) i * 0.25;
        EXPECT_DOUBLE_EQ (hits[i].beat, beat);
        EXPECT_DOUBLE_EQ (hits[i].length, 0.25);

        const auto onBeat = i % 4 == 0;
        // Velocity climbs by 0.35 over the build, and hits on a whole beat get 0.06 more. The last
        // hit, at 3.75, gives 0.6 + 0.35 * 0.9375 = 0.928125. The accent means neighbours can
        // still fall: 0.7475 at beat 1, then 0.709375 at 1.25.
        EXPECT_NEAR (hits[i].velocity, 0.6 + 0.35 * beat / 4.0 + (onBeat ? 0.06 : 0.0), 1.0e-6) << beat;
    }

    EXPECT_NEAR (hits.front().velocity, 0.66f, 1.0e-6f);
    EXPECT_NEAR (hits.back().velocity, 0.928125f, 1.0e-6f);
}

TEST (RatePatterns, steadyEighthsAreSteadyAccentedOnTheBeat)
{
    const auto hits = rateHits (19, 8);
    ASSERT_EQ (hits.size(), 64u);

    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (hits[i].beat, (double) i * 0.5);
        // In eighths, even indices land on whole beats and take the accent.
        EXPECT_FLOAT_EQ (hits[i].velocity, i % 2 == 0 ? 0.91f : 0.85f);
    }
}

TEST (RatePatterns, rollAndBreakSilencesTheFourthBeatOfEveryOtherBar)
{
    const auto roll = rateHits (0, 8);
    const auto rollAndBreak = rateHits (10, 8);

    std::vector<double> expected;

    for (const auto& hit : roll)
    {
        // These are the fourth beats of the second, fourth and sixth bars. Taking them out of the
        // plain roll leaves 97 of its 104 hits, as in the table.
        const auto inBreak = (hit.beat >= 7 && hit.beat < 8) || (hit.beat >= 15 && hit.beat < 16)
                             || (hit.beat >= 23 && hit.beat < 24);

        if (! inBreak)
            expected.push_back (hit.beat);
    }

    // Exact equality is fine here, because both lists get their beats from the same roll.
    EXPECT_EQ (beatsOf (rollAndBreak), expected);

    // The last bar is odd too, but the final quarter keeps its roll.
    const auto lastBeat = std::count_if (rollAndBreak.begin(), rollAndBreak.end(),
                                         [] (const HitEvent& hit) { return hit.beat >= 31.0; });
    EXPECT_EQ (lastBeat, 8);

    // The hit before a silenced beat rings on through it.
    const auto beforeBreak = std::find_if (rollAndBreak.begin(), rollAndBreak.end(),
                                           [] (const HitEvent& hit) { return hit.beat == 6.0; });
    ASSERT_NE (beforeBreak, rollAndBreak.end());
    // With beat 7 silent, the next hit is at 8, so the length from 6 is 2.
    EXPECT_DOUBLE_EQ (beforeBreak->length, 2.0);
}

TEST (RatePatterns, bounceBurstsStopAtTheirSpanTheLimitAndTinyGaps)
{
    std::vector<HitEvent> hits;
    // The arguments are start, span, first gap, the factor for the next gap, and the limit. After
    // 7.58144 the next gap is 0.597, which would land at 8.179, past the end of the span at 8.
    addBounceBurst (hits, 4.0, 4.0, 1.6, 0.72, 32.0);
    expectBeats (hits, { 4.0, 5.6, 6.752, 7.58144 });

    hits.clear();
    // The same burst with the limit at 6 loses the hit at 6.752, although its span runs to 8.
    addBounceBurst (hits, 4.0, 4.0, 1.6, 0.72, 6.0);
    expectBeats (hits, { 4.0, 5.6 });

    hits.clear();
    addBounceBurst (hits, 0.0, 4.0, 0.1, 0.5, 32.0); // a hit at 0.15 would leave a gap of 0.025
    expectBeats (hits, { 0.0, 0.1 });

    hits.clear();
    // An empty span gives not even the hit at its start.
    addBounceBurst (hits, 0.0, 0.0, 1.0, 0.5, 32.0);
    EXPECT_TRUE (hits.empty());

    hits.clear();
    // Steps of 0.25 run up to beat 4 without including it. The last argument moves the first hit
    // from 3 to 3.5; at 1.0 it would fall on the excluded end, so nothing is added.
    addStepHits (hits, 3.0, 4.0, 0.25, 0.5);
    expectBeats (hits, { 3.5, 3.75 });

    hits.clear();
    addStepHits (hits, 3.0, 4.0, 0.25, 1.0);
    EXPECT_TRUE (hits.empty());
}

//==============================================================================
TEST (FinishHits, sortsDropsNearDuplicatesAndKeepsTheFirst)
{
    auto first = hitAt (1.0);
    first.gate = 0.1;
    first.semitone = 5.0f;
    first.hasSemitone = true;

    auto nearDuplicate = hitAt (1.00005);
    nearDuplicate.gate = 0.2;

    // The near-duplicate stands before the hit it repeats, so the test shows that the earlier beat
    // wins, not the earlier place in the input. The pair at 2.0 and 2.0005 is ten times further
    // apart and both stay.
    std::vector<HitEvent> hits { hitAt (3.0), nearDuplicate, hitAt (2.0), first, hitAt (2.0005), hitAt (0.5) };
    finishHits (hits, 4.0, false);

    expectBeats (hits, { 0.5, 1.0, 2.0, 2.0005, 3.0 });

    // The earlier of the two near-duplicates stays, with what it carried.
    EXPECT_DOUBLE_EQ (hits[1].gate, 0.1);
    EXPECT_TRUE (hits[1].hasSemitone);
    EXPECT_FLOAT_EQ (hits[1].semitone, 5.0f);

    // Hits closer than a thousandth of a beat keep that much length.
    EXPECT_DOUBLE_EQ (hits[2].length, 0.001);
    // The raised length of the hit before does not push this one: it still runs from 2.0005 to 3.
    // The last hit runs to the end of the build at 4.
    EXPECT_NEAR (hits[3].length, 0.9995, 1.0e-12);
    EXPECT_DOUBLE_EQ (hits[4].length, 1.0);

    // Finishing a finished list again replaces its velocities. Steady ones depend on the beat
    // alone: 0.5 is off the beat, 1.0 is on it.
    finishHits (hits, 4.0, true);
    EXPECT_FLOAT_EQ (hits[0].velocity, 0.85f);
    EXPECT_FLOAT_EQ (hits[1].velocity, 0.91f);
}

TEST (FinishHits, velocityNeverExceedsOne)
{
    // A hit past the nominal length (as an imported list can hold) would otherwise go above 1.
    std::vector<HitEvent> hits { hitAt (6.0) };
    // Beat 6 of 4 would give 0.6 + 0.35 * 1.5 + 0.06 = 1.185 without the cap.
    finishHits (hits, 4.0, false);
    EXPECT_FLOAT_EQ (hits[0].velocity, 1.0f);
}

//==============================================================================
TEST (HitRate, stepFollowsTheDivisionsOrTheFreeRate)
{
    // When synced, the rate is limited to 0..1, multiplied by 9 and rounded to pick one of ten
    // divisions. So 5/9 picks number 5, a quarter of a beat, which later tests use for sixteenths.
    EXPECT_DOUBLE_EQ (hitRateStep (0.0f, true, 120.0), 4.0);
    EXPECT_DOUBLE_EQ (hitRateStep (1.0f, true, 120.0), 1.0 / 16.0);
    EXPECT_DOUBLE_EQ (hitRateStep (0.5f, true, 120.0), 1.0 / 3.0); // 4.5 goes to the even division
    EXPECT_DOUBLE_EQ (hitRateStep (5.0f / 9.0f, true, 120.0), 0.25);
    EXPECT_DOUBLE_EQ (hitRateStep (-1.0f, true, 120.0), 4.0);
    EXPECT_DOUBLE_EQ (hitRateStep (2.0f, true, 120.0), 1.0 / 16.0);

    EXPECT_DOUBLE_EQ (hitRateStep (0.0f, false, 120.0), 4.0);          // 0.5 Hz at 2 beats a second
    EXPECT_NEAR (hitRateStep (1.0f, false, 120.0), 2.0 / 30.0, 1e-12); // 30 Hz
    // A tempo of zero is taken as 1 beat a minute, which keeps the step above zero; a zero step
    // would never get through the build.
    EXPECT_NEAR (hitRateStep (0.0f, false, 0.0), (1.0 / 60.0) / 0.5, 1e-12);
}

TEST (HitRate, lfoHitsFollowTheLaneAndAreBounded)
{
    EngineSettings settings;
    auto lanes = std::make_unique<LaneTables>();
    std::vector<HitEvent> hits;

    settings.bars = 1;
    settings.hitSync = true;
    // Equal ends make the line flat, so a constant step of 0.25 fills the 4 beats with 16 hits.
    settings.hitFrom = settings.hitTo = 5.0f / 9.0f;
    generateRateLfoHits (settings, *lanes, 120.0, hits);
    ASSERT_EQ (hits.size(), 16u);
    EXPECT_DOUBLE_EQ (hits[5].beat, 1.25);

    for (const auto& hit : hits)
        EXPECT_TRUE (hit.velocity == 0.85f || hit.velocity == 0.91f);

    // From the slowest to the fastest division over the build: the spacing only shrinks.
    settings.bars = 8;
    settings.hitFrom = 0.0f;
    settings.hitTo = 1.0f;
    generateRateLfoHits (settings, *lanes, 120.0, hits);
    ASSERT_GT (hits.size(), 2u);
    // The first step is read at the start of the line, where the slowest division is 4 beats.
    EXPECT_DOUBLE_EQ (hits[1].beat, 4.0);

    // Gaps may stay equal, since several positions on the line round to the same division. The
    // small margin covers rounding in the differences.
    for (std::size_t i = 2; i < hits.size(); ++i)
        EXPECT_LE (hits[i].beat - hits[i - 1].beat, hits[i - 1].beat - hits[i - 2].beat + 1.0e-12) << i;

    // A drawn lane is read instead of the from/to line.
    lanes->custom[lanes::hitRate] = true;
    // The line still runs from 0 to 1 here, so 64 even sixteenths of a beat in one bar can come
    // only from the drawn lane.
    std::fill (std::begin (lanes->values[lanes::hitRate]), std::end (lanes->values[lanes::hitRate]), 1.0f);
    settings.bars = 1;
    generateRateLfoHits (settings, *lanes, 120.0, hits);
    EXPECT_EQ (hits.size(), 64u);

    // At the fastest free rate and the slowest tempo the spacing stops at 1/64 and the list at 4096.
    lanes->custom[lanes::hitRate] = false;
    settings.bars = 32;
    settings.hitSync = false;
    settings.hitFrom = settings.hitTo = 1.0f;
    // At 1 beat a minute, 30 Hz would mean a step of 1/1800 beat. Raised to 1/64 it would still
    // give 8192 hits over 128 beats, so the cap on the list ends it halfway.
    generateRateLfoHits (settings, *lanes, 1.0, hits);
    ASSERT_EQ (hits.size(), 4096u);
    EXPECT_DOUBLE_EQ (hits[1].beat, 1.0 / 64.0);
    EXPECT_DOUBLE_EQ (hits.back().beat, 4095.0 / 64.0);
}

TEST (HitRate, lfoKeyChangesWithEveryInput)
{
    using Edit = std::function<void (EngineSettings&, LaneTables&, double&)>;
    const Edit nothing = [] (EngineSettings&, LaneTables&, double&) {};

    // Some inputs count only in a certain state: tempo when the rate is free, lane values when the
    // lane is drawn. The first edit brings about that state before the key is taken, and the
    // second makes the change under test.
    struct Change
    {
        const char* what;
        Edit setUp, change;
    };

    const auto freeRate = [] (EngineSettings& s, LaneTables&, double&) { s.hitSync = false; };
    const auto drawnLane = [] (EngineSettings&, LaneTables& l, double&) { l.custom[lanes::hitRate] = true; };

    // Where an edit sets a fixed value, it must differ from the default, or the key has no reason
    // to move. Adding to a value or flipping a flag works whatever the default is.
    const std::vector<Change> changes {
        { "hitFrom", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.hitFrom += 0.01f; } },
        { "hitTo", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.hitTo += 0.01f; } },
        { "hitSync", nothing, freeRate },
        { "tempo when free", freeRate, [] (EngineSettings&, LaneTables&, double& bpm) { bpm = 121.0; } },
        { "bars", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.bars = 16; } },
        { "hit lfo on", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::hitRate].on = true; } },
        { "hit lfo sync", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::hitRate].sync = false; } },
        { "hit lfo shape", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::hitRate].shape = 3; } },
        { "hit lfo rate", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::hitRate].rate = 0.7f; } },
        { "hit lfo depth", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::hitRate].depth = 0.1f; } },
        { "hit lfo ramp", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::hitRate].ramp = true; } },
        { "hit lfo rate-to", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::hitRate].to = 0.9f; } },
        { "build lfo on", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::build].on = true; } },
        { "build lfo shape", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::build].shape = 2; } },
        { "build lfo rate", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::build].rate = 0.2f; } },
        { "build lfo depth", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.laneLfos[lanes::build].depth = 0.9f; } },
        { "build lane value", nothing, [] (EngineSettings&, LaneTables& l, double&) { l.values[lanes::build][512] = 0.3f; } },
        { "hit lane custom", nothing, drawnLane },
        { "drawn hit lane value", drawnLane, [] (EngineSettings&, LaneTables& l, double&) { l.values[lanes::hitRate][1] = 0.3f; } },
        { "dry/wet line", nothing, [] (EngineSettings&, LaneTables& l, double&) { l.masterOn = ! l.masterOn; } },
        { "host build value", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.build += 0.25f; } },
        { "line source", nothing, [] (EngineSettings& s, LaneTables&, double&) { s.macroMode = ! s.macroMode; } },
    };

    for (const auto& c : changes)
    {
        // Fresh inputs for each row keep one change from hiding or causing another.
        EngineSettings settings;
        auto lanes = std::make_unique<LaneTables>();
        auto bpm = 120.0;
        c.setUp (settings, *lanes, bpm);

        const auto before = rateLfoKey (settings, *lanes, bpm);
        // The key has to repeat for unchanged inputs, or the list would be rebuilt on each update.
        EXPECT_EQ (rateLfoKey (settings, *lanes, bpm), before) << c.what;

        c.change (settings, *lanes, bpm);
        EXPECT_GT (std::abs (rateLfoKey (settings, *lanes, bpm) - before), 1.0e-9) << c.what;
    }

    // The tempo of a synced build changes nothing, so a tempo ramp does not rebuild the list.
    const EngineSettings settings;
    const auto lanes = std::make_unique<LaneTables>();
    // This relies on the default settings being synced, which the hitSync row above relies on too.
    EXPECT_EQ (rateLfoKey (settings, *lanes, 90.0), rateLfoKey (settings, *lanes, 120.0));
}

//==============================================================================
TEST (HitSemitone, ownSemitoneElseStepsSequenceElseNothing)
{
    EngineSettings settings;
    settings.seqOn = true;
    settings.seqMode = 0;
    settings.seqLen = 3;

    // Step i holds i + 1, so the returned semitone tells which step was read.
    for (int i = 0; i < EngineSettings::numSeqSteps; ++i)
        settings.seqSteps[(std::size_t) i] = i + 1;

    auto hit = hitAt (0.0);
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 1.0f);

    hit.beat = 0.25;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 2.0f);
    hit.beat = 0.2499999; // rounding just below a sixteenth still takes that sixteenth
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 2.0f);
    // Beat 0.75 is sixteenth 3, and 3 modulo 3 leads back to the first step.
    hit.beat = 0.75; // the three-step sequence repeats
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 1.0f);

    // A length of zero must not become a division by zero; the first step is used.
    settings.seqLen = 0;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 1.0f);
    settings.seqLen = 40;
    // Beat 3.75 is sixteenth 15, whose step holds 16, and a length beyond the number of steps does
    // no harm.
    hit.beat = 3.75;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 16.0f);

    // Semitones are held within 48 either way, both for steps and for a hit's own value below.
    settings.seqSteps[15] = 60;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 48.0f);

    // The sequence is still on here, so the hit's own semitone has to win over it.
    hit.hasSemitone = true;
    hit.semitone = -7.0f;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), -7.0f);
    hit.semitone = -60.0f;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), -48.0f);

    // The -60 is still stored in the hit but no longer counts once the flag is cleared. In mode 1
    // the steps are not read either, as the pitches come from the notes.
    hit.hasSemitone = false;
    settings.seqMode = 1;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 0.0f);
    settings.seqMode = 0;
    settings.seqOn = false;
    EXPECT_FLOAT_EQ (hitSemitone (hit, settings), 0.0f);
}

//==============================================================================
TEST (HitLists, customHitsPlayOnlyForTheirPatternAndLength)
{
    Fixture f;
    const auto custom = customHits (3, 8, { 0.0, 5.0, 9.0 });

    f.settings.pattern = 3;
    f.settings.bars = 16;
    // Equal addresses show that the list itself is played and not a copy. At 16 bars the custom
    // hits, made for 8, are passed over.
    EXPECT_EQ (&f.update (custom.get()), &f.lists.getGeneratedHits());
    EXPECT_EQ (f.lists.getGeneratedHits().size(), rateHits (3, 16).size());

    f.settings.bars = 8;
    EXPECT_EQ (&f.update (custom.get()), &custom->hits);

    f.settings.pattern = 4;
    EXPECT_EQ (&f.update (custom.get()), &f.lists.getGeneratedHits());
    // Choosing the generated list is not enough: it must also have been remade for pattern 4.
    EXPECT_EQ (beatsOf (f.lists.getGeneratedHits()), beatsOf (rateHits (4, 8)));
}

TEST (HitLists, rateLfoPatternPlaysTheLaneList)
{
    Fixture f;
    f.settings.pattern = 24;
    f.settings.hitSync = true;
    f.settings.hitFrom = f.settings.hitTo = 1.0f;

    // Pattern 24 from the plain generator gives 8 hits a bar, so 64 shows that the rate lane was
    // used.
    EXPECT_EQ (f.update().size(), 64u);

    // The count tells users of the lists that the hits have changed. It must stand still on a
    // repeated update and go up by exactly one for a real change.
    const auto count = f.lists.getPatternChangeCount();
    f.update();
    EXPECT_EQ (f.lists.getPatternChangeCount(), count);

    f.settings.hitFrom = f.settings.hitTo = 5.0f / 9.0f;
    EXPECT_EQ (f.update().size(), 16u);
    EXPECT_EQ (f.lists.getPatternChangeCount(), count + 1);
}

TEST (HitLists, swingMovesOddGridHitsLater)
{
    Fixture f;
    const auto custom = customHits (1, 1, { 0.0, 0.25, 0.3, 0.5, 1.25, 1.32, 3.75 });
    f.settings.swing = 0.5f;
    f.settings.swingGrid = 0;

    const auto& hits = f.update (custom.get());
    // At half swing, odd sixteenths move later by a third of a step, 1/12. So 0.25 lands at
    // 0.3333, behind the unmoved 0.3, and 1.25 passes 1.32: the list must be sorted again after
    // the move.
    expectBeats (hits, { 0.0, 0.3, 0.25 + 1.0 / 12.0, 0.5, 1.32, 1.25 + 1.0 / 12.0, 3.75 + 1.0 / 12.0 });

    // Lengths are remade after the move; two hits this close get the least playing length.
    EXPECT_NEAR (hits[1].length, 1.0 / 3.0 - 0.3, 1.0e-12);
    // From 1.32 to 1.3333 is about 0.0133, less than 1/64, so the length is raised.
    EXPECT_DOUBLE_EQ (hits[4].length, 1.0 / 64.0);
    EXPECT_NEAR (hits[6].length, 4.0 - hits[6].beat, 1.0e-12);

    for (const auto& hit : hits)
        EXPECT_GE (hit.length, 1.0 / 64.0);

    // On the eighth grid, the off-eighths move and the sixteenths stay.
    f.settings.swingGrid = 1;
    // The shift is now a third of an eighth, 1/6. The hit at 0.5 is an odd eighth and moves; 0.25,
    // 1.25 and 3.75 lie between eighths.
    expectBeats (f.update (custom.get()), { 0.0, 0.25, 0.3, 0.5 + 1.0 / 6.0, 1.25, 1.32, 3.75 });

    // No swing and no melody: the base list plays as it is.
    f.settings.swing = 0.001f;
    EXPECT_EQ (&f.update (custom.get()), &custom->hits);
}

TEST (HitLists, melodyNeedsNotes)
{
    Fixture f;
    f.settings.seqOn = true;
    f.settings.seqMode = 1;
    const tvx::NotePattern empty;

    // An empty note pattern is treated like a missing one. Otherwise a melody without notes would
    // drop all hits and leave silence.
    EXPECT_EQ (&f.update (nullptr, &empty), &f.lists.getGeneratedHits());
    EXPECT_EQ (&f.update (nullptr, nullptr), &f.lists.getGeneratedHits());

    for (const auto& hit : f.lists.getGeneratedHits())
        EXPECT_FALSE (hit.hasSemitone);
}

TEST (HitLists, melodyMapsHitsAndAddsItsOwnNotes)
{
    Fixture f;
    f.settings.seqOn = true;
    f.settings.seqMode = 1;

    const auto custom = customHits (1, 1, { 0.0, 1.0, 2.0, 3.0 });
    tvx::NotePattern notes;
    notes.bars = 1;
    // A note covers hits from its start up to but not including its end, so this one misses the
    // hit at 3. A note start gets a hit of its own unless one is already close: 1/128 is too
    // close, 1/32 is not.
    notes.notes = { note (0.0, 3.0, 3),                // covers the hits at 0, 1 and 2
                    note (1.0 + 1.0 / 128.0, 0.5, 5),  // too close to the hit at 1 for a hit of its own
                    note (2.0 + 1.0 / 32.0, 0.5, 7) }; // far enough from the hit at 2

    const auto& hits = f.update (custom.get(), &notes);

    // The hit at 3 lies under no note and is dropped.
    expectBeats (hits, { 0.0, 1.0, 2.0, 2.03125 });

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (hits[(std::size_t) i].hasSemitone);
        EXPECT_FLOAT_EQ (hits[(std::size_t) i].semitone, 3.0f);
        EXPECT_FLOAT_EQ (hits[(std::size_t) i].velocity, custom->hits[(std::size_t) i].velocity);
    }

    const auto& added = hits[3];
    EXPECT_TRUE (added.hasSemitone);
    EXPECT_FLOAT_EQ (added.semitone, 7.0f);
    // An added hit has no velocity of its own and takes it from the last base hit before it, here
    // the one at 2.
    EXPECT_FLOAT_EQ (added.velocity, custom->hits[2].velocity);
    EXPECT_EQ (added.gate, 0.0);

    EXPECT_DOUBLE_EQ (hits[2].length, 1.0 / 32.0);
    // The length runs to the end of the build, not for the 0.5 beats of the note.
    EXPECT_DOUBLE_EQ (added.length, 4.0 - 2.03125);
}

TEST (HitLists, melodyRepeatsOverTheBuild)
{
    Fixture f;
    f.settings.seqOn = true;
    f.settings.seqMode = 1;
    f.settings.bars = 2;

    // The single base hit at 0.5 lies under the first note and takes its semitone. The other four
    // hits come from the notes at 0 and 1, repeated one bar later at 4 and 5.
    const auto custom = customHits (1, 2, { 0.5 });
    tvx::NotePattern notes;
    notes.bars = 0; // taken as one bar
    notes.notes = { note (0.0, 1.0, 1), note (1.0, 0.5, 2),
                    note (1.0 / 128.0, 0.1, 9) }; // out of order, and too close to the first note's hit

    const auto& hits = f.update (custom.get(), &notes);
    expectBeats (hits, { 0.0, 0.5, 1.0, 4.0, 5.0 });

    const float semitones[] = { 1, 1, 2, 1, 2 };

    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_FLOAT_EQ (hits[i].semitone, semitones[i]) << i;

    // Before the first base hit there is no velocity to take over.
    EXPECT_FLOAT_EQ (hits[0].velocity, 0.85f);
    // The velocity at 0.5 carries on through later repeats, so the hit at 5 still uses it.
    EXPECT_FLOAT_EQ (hits[2].velocity, custom->hits[0].velocity);
    EXPECT_FLOAT_EQ (hits[4].velocity, custom->hits[0].velocity);
}

TEST (HitLists, listsAreKeptUntilTheirInputsChange)
{
    Fixture f;
    // Swing forces a separate playing list. Without it, update would return the custom hits
    // themselves, and the edit below would show at once.
    f.settings.swing = 0.3f;
    const auto custom = customHits (1, 1, { 0.0, 1.0, 2.0 });

    // Taken before the first update, so it also shows that filling the list for the first time
    // does not move it.
    const auto* generatedData = f.lists.getGeneratedHits().data();
    const auto& first = f.update (custom.get());
    const auto* playingData = first.data();
    const auto playingCapacity = first.capacity();
    const auto count = f.lists.getPatternChangeCount();

    // The base is edited in place here (published lists never are) to see whether the playing
    // list is remade.
    custom->hits[1].beat = 1.5;

    const auto& second = f.update (custom.get());
    EXPECT_EQ (&second, &first);
    EXPECT_EQ (second.data(), playingData);
    EXPECT_EQ (second.capacity(), playingCapacity);
    // Beats 1.0 and 1.5 are both even sixteenths, which swing leaves alone, so the old and new
    // values can be compared exactly.
    EXPECT_DOUBLE_EQ (second[1].beat, 1.0);
    EXPECT_EQ (f.lists.getPatternChangeCount(), count);

    // A new pattern object renews the playing list, but not the generated one.
    f.lists.notePatternOrCustomChanged();
    EXPECT_EQ (f.lists.getPatternChangeCount(), count + 1);
    EXPECT_DOUBLE_EQ (f.update (custom.get())[1].beat, 1.5);
    EXPECT_EQ (f.lists.getPatternChangeCount(), count + 1);

    // Every pattern at every length, with a melody and swing, fits the room reserved up front.
    tvx::NotePattern notes;
    notes.notes = { note (0.0, 2.0, 0), note (0.125, 0.5, 2), note (3.0, 1.0, 4) };
    f.settings.seqOn = true;
    f.settings.seqMode = 1;

    for (auto bars : engineTables::barsByLength)
    {
        for (int pattern = 0; pattern < hitTables::numRatePatterns; ++pattern)
        {
            f.settings.bars = bars;
            f.settings.pattern = pattern;
            const auto& hits = f.update (nullptr, &notes);
            // Unchanged addresses mean that neither vector had to grow. A pattern with more hits
            // than the reserved room would fail here.
            EXPECT_EQ (hits.data(), playingData);
            EXPECT_EQ (f.lists.getGeneratedHits().data(), generatedData);
        }
    }
}
