/*
 * Checks the hits a user paints by hand, first through the free functions and then through the
 * processor. The first tests write hits to text, read them back and build a pattern, which fits
 * the list to its bar count. The next ones edit a list over a grid range, look hits up by beat and
 * fold them into step bits. The last two run the same edits on a whole processor, whose pattern,
 * length and drop gap parameters decide which hits are in force, so the order of parameter changes
 * and edits matters there.
 */
#include "engine/CustomHits.h"
#include "engine/HitLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::makeProcessor;

namespace
{
    // Far smaller than the 0.5e-6 beat offset used in the grid test, so a hit just below a grid
    // point still counts as different from one on it.
    constexpr double beatTolerance = 1.0e-9;

    HitEvent hitAt (double beat, double gate = 0.0)
    {
        HitEvent hit;
        hit.beat = beat;
        hit.gate = gate;
        return hit;
    }

    std::vector<HitEvent> hitsAt (std::initializer_list<double> beats)
    {
        std::vector<HitEvent> hits;

        for (auto beat : beats)
            hits.push_back (hitAt (beat));

        return hits;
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
        // A failed ASSERT leaves only this helper, which keeps the loop from indexing past a
        // shorter list; the calling test goes on.
        ASSERT_EQ (hits.size(), expected.size()) << ::testing::PrintToString (beatsOf (hits));

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (hits[i].beat, expected[i], beatTolerance) << "hit " << i;
    }

    bool isSortedInside (const std::vector<HitEvent>& hits, double length)
    {
        for (size_t i = 0; i < hits.size(); ++i)
        {
            // Written as a negated "all good" test so that a NaN, for which every comparison is
            // false, is rejected too.
            if (! (hits[i].beat >= 0.0 && hits[i].beat < length && hits[i].length > 0.0 && hits[i].gate >= 0.0))
                return false;

            if (hits[i].beat + hits[i].gate > length + beatTolerance)
                return false;

            // Beats must strictly rise, so two hits on the same beat fail as well.
            if (i > 0 && hits[i].beat <= hits[i - 1].beat)
                return false;
        }

        return true;
    }
}

TEST (CustomHits, textRoundTrip)
{
    const std::vector<HitEvent> hits { hitAt (0.0), hitAt (0.75, 0.5), hitAt (1.5), hitAt (3.125, 1.0e-7) };
    const auto text = hitsToText (hits);

    // A gate at or below 10^-6 is automatic and not written.
    EXPECT_EQ (text, "0.0000,0.7500:0.5000,1.5000,3.1250");

    const auto read = hitsFromText (text);
    expectBeats (read, { 0.0, 0.75, 1.5, 3.125 });
    EXPECT_DOUBLE_EQ (read[1].gate, 0.5);
    EXPECT_DOUBLE_EQ (read[3].gate, 0.0);

    for (const auto& hit : read)
    {
        // Text carries only beat and gate, so the other fields of a read hit stay at zero.
        EXPECT_EQ (hit.length, 0.0);
        EXPECT_EQ (hit.velocity, 0.0f);
        EXPECT_FALSE (hit.hasSemitone);
    }

    EXPECT_TRUE (hitsFromText ({}).empty());
    EXPECT_EQ (hitsToText ({}), "");
}

TEST (CustomHits, damagedTextNeverGivesHitsOutsideTheBuild)
{
    // Text that is not a number reads as 0; the read list comes back sorted.
    const auto lenient = hitsFromText ("1,2:0.5,x");
    // The "x" became beat 0 and sorted to the front, which puts the gated hit from "2:0.5" at
    // index 2.
    expectBeats (lenient, { 0.0, 1.0, 2.0 });
    EXPECT_DOUBLE_EQ (lenient[2].gate, 0.5);

    // A negative beat, a negative gate, beats at and past the end of an 8-bar build, a gate
    // running past the end and an overflowing number.
    const auto text = "30:4,-1,5:-2,40,32,1e999,x:0.5,-0.5:3";
    const auto read = hitsFromText (text);
    EXPECT_TRUE (std::all_of (read.begin(), read.end(), [] (const HitEvent& hit) { return hit.beat >= 0.0 && hit.gate >= 0.0; }));

    // The reader is given no bar count, so the end of the build is enforced here. 8 bars are 32
    // beats: 32 and 40 fall out because the end is exclusive, and the gate of 4 at beat 30 is cut
    // to 32 - 30 = 2.
    const auto custom = makeCustomPattern (3, 8, read);
    EXPECT_EQ (custom->pattern, 3);
    EXPECT_EQ (custom->bars, 8);
    expectBeats (custom->hits, { 0.0, 5.0, 30.0 });
    EXPECT_DOUBLE_EQ (custom->hits[0].gate, 0.5);
    EXPECT_DOUBLE_EQ (custom->hits[1].gate, 0.0);
    EXPECT_DOUBLE_EQ (custom->hits[2].gate, 2.0);
    EXPECT_DOUBLE_EQ (custom->hits[2].length, 2.0);
    EXPECT_TRUE (isSortedInside (custom->hits, 32.0));

    // A stored bar count of 0 still gives a playable build.
    EXPECT_EQ (makeCustomPattern (3, 0, hitsFromText ("0,2,5"))->bars, 1);
    // One bar holds 4 beats, so the hit at 5 is dropped.
    expectBeats (makeCustomPattern (3, 0, hitsFromText ("0,2,5"))->hits, { 0.0, 2.0 });

    // Without arguments the bar count stays 0, unlike an explicit 0, which is raised to 1.
    const auto empty = makeCustomPattern();
    EXPECT_EQ (empty->pattern, -1);
    EXPECT_EQ (empty->bars, 0);
    EXPECT_TRUE (empty->hits.empty());
}

TEST (CustomHits, editOnTheGrid)
{
    struct Case
    {
        const char* what;
        std::vector<HitEvent> start;
        double from, to, grid;
        bool add;
        std::vector<double> expected;
    };

    // Half a millionth of a beat under a grid point is treated as on it: erasing from 1.0 removes
    // such a hit below 1.0.
    const auto justBelow = [] (double beat) { return beat - 0.5e-6; };

    // New hits are appended after the existing ones, not sorted in, hence expected lists such as
    // 0.26, 0.0. In the long hit case the gate runs from 1.0 to 3.0 with its end exclusive, so 3.0
    // is painted again. In the erase case toBeat 2.0 lies in the cell 2.0 to 2.25, so 2.2 goes,
    // while the hit just below 2.25 belongs to the next cell and stays.
    const std::vector<Case> cases {
        { "a reversed drag covers both cells it touches", {}, 0.3, 0.2, 0.25, true, { 0.0, 0.25 } },
        { "a hit near a grid point covers it", hitsAt ({ 0.26 }), 0.0, 0.3, 0.25, true, { 0.26, 0.0 } },
        { "a long hit covers the points inside its gate", { hitAt (1.0, 2.0) }, 0.0, 3.9, 0.25, true, { 1.0, 0.0, 0.25, 0.5, 0.75, 3.0, 3.25, 3.5, 3.75 } },
        { "a grid finer than 1/32 paints on 1/32", {}, 0.0, 0.05, 0.001, true, { 0.0, 1.0 / 32.0 } },
        { "the range stops at the end of the build", {}, 3.9, 9.0, 0.5, true, { 3.5 } },
        { "erasing runs to the end of the cell holding toBeat", hitsAt ({ 0.99, justBelow (1.0), 1.5, 2.2, justBelow (2.25), 2.3 }), 1.0, 2.0, 0.25, false, { 0.99, justBelow (2.25), 2.3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectBeats (editHitsInRange (c.start, c.from, c.to, c.grid, c.add, 4.0), c.expected);
    }
}

TEST (CustomHits, nearestHitAndStepBits)
{
    EXPECT_EQ (hitIndexAt (hitsAt ({ 1.0, 1.25 }), 1.1, 0.2), 0);
    EXPECT_EQ (hitIndexAt (hitsAt ({ 1.0, 1.25 }), 1.2, 0.2), 1);
    EXPECT_EQ (hitIndexAt (hitsAt ({ 1.0, 1.5 }), 1.25, 0.3), 0) << "the earlier hit wins a tie";
    EXPECT_EQ (hitIndexAt (hitsAt ({ 1.0, 1.25 }), 3.0, 0.2), -1);
    // The hit at 1.5 is only 0.1 away, yet the gate spanning 0 to 2 wins.
    EXPECT_EQ (hitIndexAt ({ hitAt (0.0, 2.0), hitAt (1.5) }, 1.4, 0.2), 0) << "inside the explicit gate";
    EXPECT_EQ (hitIndexAt ({}, 1.0, 10.0), -1);

    // Two bars fold onto the same 16 steps; hits in the drop gap are left out.
    const auto bits = hitStepBits (hitsAt ({ 0.25, 4.25, 2.0, 7.75 }), 16, 7.5);
    ASSERT_EQ (bits.size(), 16u);

    // A step is a quarter beat: 0.25 is step 1, 4.25 is step 17, which folds to 1, and 2.0 is step
    // 8. 7.75 lies past the gap start at 7.5.
    for (size_t i = 0; i < bits.size(); ++i)
        EXPECT_EQ (bits[i], i == 1 || i == 8) << "step " << i;

    // A step count of 0 is treated as 1, and every hit folds onto that step.
    EXPECT_EQ (hitStepBits (hitsAt ({ 1.0 }), 0, 4.0), std::vector<bool> { true });
}

TEST (CustomHits, processorPublishesTheUsersHitsForThePatternTheyWereMadeFor)
{
    auto p = makeProcessor();
    const auto changes = p->customChangeCount.load();

    // The default build: rate pattern 0, 8 bars.
    EXPECT_FALSE (p->hasCustomHits());
    std::vector<HitEvent> generated;
    generateRateHits (0, 32.0, generated);
    expectBeats (p->currentHits(), beatsOf (generated));

    auto first = hitAt (0.0);
    // Differs from the 0.66 expected below, so a velocity taken over from the caller would show.
    first.velocity = 1.0f;
    p->setCustomHits ({ hitAt (32.0), hitAt (30.0, 4.0), first, hitAt (-0.5) });

    ASSERT_TRUE (p->hasCustomHits());
    EXPECT_EQ (p->customChangeCount.load(), changes + 1);
    // Both engines must point at the very object the processor holds, not at equal copies.
    EXPECT_EQ (p->engineA.getCustomPattern(), p->customPattern.get());
    EXPECT_EQ (p->engineB.getCustomPattern(), p->customPattern.get());

    const auto hits = p->currentHits();
    expectBeats (hits, { 0.0, 30.0 });
    EXPECT_NEAR (hits[0].velocity, 0.66f, 1.0e-6f) << "velocities follow the pattern, not the caller";
    EXPECT_DOUBLE_EQ (hits[1].gate, 2.0);

    // Another rate pattern hides the hits without dropping them.
    p->setParameterById ("pattern", 5.0f);
    EXPECT_FALSE (p->hasCustomHits());
    EXPECT_GT (p->currentHits().size(), 2u);
    p->setParameterById ("pattern", 0.0f);
    EXPECT_TRUE (p->hasCustomHits());

    p->clearCustomHits();
    EXPECT_EQ (p->customPattern, nullptr);
    EXPECT_EQ (p->engineA.getCustomPattern(), nullptr);
    EXPECT_EQ (p->engineB.getCustomPattern(), nullptr);
    // One set and one clear make two; switching the pattern parameter back and forth published
    // nothing.
    EXPECT_EQ (p->customChangeCount.load(), changes + 2);

    p->clearCustomHits();
    EXPECT_EQ (p->customChangeCount.load(), changes + 2) << "nothing to clear publishes nothing";
}

TEST (CustomHits, processorEditsStartFromTheHitsInForce)
{
    auto p = makeProcessor();
    p->setParameterById ("length", 0.0f);   // 1 bar
    p->setParameterById ("pattern", 20.0f); // quarter notes: 0, 1, 2, 3
    p->setParameterById ("dropGap", 3.0f);  // "1/4": one beat

    // With no custom hits yet, the edit starts from the generated quarter notes. Equal ends still
    // erase one whole cell, 1.0 to 1.5.
    p->editHitsInRange (1.0, 1.0, 0.5, false);
    expectBeats (p->currentHits(), { 0.0, 2.0, 3.0 });

    p->editHitsInRange (1.5, 1.6, 0.5, true);
    expectBeats (p->currentHits(), { 0.0, 1.5, 2.0, 3.0 });
    EXPECT_EQ (p->hitIndexAt (1.6, 0.2), 1);
    // Beat 1.5 is step 6, which folds to 2, and beats 0 and 2 both fold to 0. The hit at 3 sits at
    // the start of the gap and is left out.
    EXPECT_EQ (p->hitStepBits (4), (std::vector<bool> { true, false, true, false }));

    p->setOneLongHit();
    const auto hits = p->currentHits();
    expectBeats (hits, { 0.0 });
    // The single hit sounds up to the gap, here 4 - 1 = 3 beats.
    EXPECT_NEAR (hits[0].gate, 4.0 - p->snapshotParameters().dropGap, 1.0e-9);
    EXPECT_TRUE (isSortedInside (hits, 4.0));
}
