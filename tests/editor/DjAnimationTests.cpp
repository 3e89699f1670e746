/*
 * Tests the animated DJ scene mostly through its numbers: advance() moves the level, phase and
 * time, and the static functions turn an energy and a phase into arm positions, raised crowd arms
 * and a text. Only the last test paints, and it compares brightness instead of exact pixels. Level
 * and time carry over from one advance() to the next, so the order of calls matters in the first
 * test.
 */
#include "editor/EditorTestSupport.h"

#include "editor/DjAnimation.h"
#include "editor/Look.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_testing;

TEST (DjAnimation, theLevelEasesTowardItsTargetAndThePhaseFollowsTheBeatOrTheClock)
{
    DjAnimation animation;
    animation.advance (1.0f, 3.25, true, 0.033);
    // The level covers 6 * seconds of the distance to its target: 6 * 0.033 * (1 - 0) is 0.198.
    // The phase is the fraction of the beat, 0.25 of 3.25.
    EXPECT_NEAR (animation.getLevel(), 0.198f, 1.0e-6f);
    EXPECT_NEAR (animation.getPhase(), 0.25, 1.0e-9);
    EXPECT_TRUE (animation.isPlaying());

    // After a sixth of a second the share is exactly 1, so the level arrives at 0.
    animation.advance (0.0f, 3.5, true, 1.0 / 6.0);
    EXPECT_EQ (animation.getLevel(), 0.0f);
    // Two seconds would give a share of 12. It is held to 1, otherwise the level would shoot far
    // past 0.6.
    animation.advance (0.6f, 3.5, true, 2.0);
    EXPECT_EQ (animation.getLevel(), 0.6f);

    // Stopped, the scene moves on at 0.9 cycles a second of its own time.
    animation.advance (0.6f, 7.75, false, 0.5);
    const double time = animation.getTime();
    EXPECT_NEAR (time, 0.033 + 1.0 / 6.0 + 2.0 + 0.5, 1.0e-9);
    // The time is about 2.7 s and 0.9 times that is 2.43, so the phase is 0.43. The beat's own
    // fraction, 0.75, is ignored while stopped.
    EXPECT_NEAR (animation.getPhase(), 0.9 * time - std::floor (0.9 * time), 1.0e-9);
    EXPECT_FALSE (animation.isPlaying());

    animation.advance (0.6f, 7.75, false, 0.0); // a clock that did not move
    EXPECT_NEAR (animation.getTime(), time, 1.0e-12);
}

TEST (DjAnimation, handsRestAtNoEnergyAndAreRaisedFromEightyFivePercent)
{
    const float w = 220.0f, h = 190.0f;
    const float deckTop = 0.66f * h;
    const float cx = w / 2.0f;

    // Several phases, because the movement with the beat must not lift resting hands or pull
    // raised ones down.
    for (const double phase : { 0.0, 0.3, 0.5 })
    {
        const auto resting = DjAnimation::armsAt (w, h, 0.0f, 1.7, phase, false);
        EXPECT_EQ (resting.raise, 0.0f);

        for (size_t side = 0; side < 2; ++side)
        {
            EXPECT_NEAR (resting.hand[side].y, deckTop - 2.0f, 1.0f) << phase;
            // Elbows point away from the body.
            EXPECT_GT (std::abs (resting.elbow[side].x - cx), std::abs (resting.shoulder[side].x - cx));
        }

        for (const float energy : { 0.85f, 1.0f })
        {
            const auto raised = DjAnimation::armsAt (w, h, energy, 1.7, phase, true);
            EXPECT_EQ (raised.raise, 1.0f) << energy;

            for (size_t side = 0; side < 2; ++side)
            {
                // Raised means at least 38 px above the shoulder here, as y grows downwards.
                EXPECT_LT (raised.hand[side].y, raised.shoulder[side].y - 0.2f * h) << energy;
                // Both bones keep their length: the arm never stretches.
                EXPECT_NEAR (raised.elbow[side].getDistanceFrom (raised.shoulder[side]), 0.13f * h, 0.5f);
                EXPECT_NEAR (raised.elbow[side].getDistanceFrom (raised.hand[side]), 0.13f * h, 0.5f);
            }
        }
    }

    // Between the two ends the arms are partly up, so the raise is gradual and not a switch.
    EXPECT_GT (DjAnimation::armsAt (w, h, 0.5f, 0.0, 0.0, false).raise, 0.0f);
    EXPECT_LT (DjAnimation::armsAt (w, h, 0.5f, 0.0, 0.0, false).raise, 1.0f);
}

TEST (DjAnimation, crowdArmsGoUpOneAfterAnotherAsTheEnergyRises)
{
    // One character for each of the 11 arms, so a failure shows at a glance which of them differ.
    const auto raisedAt = [] (float energy) {
        juce::String raised;

        for (int k = 0; k < 11; ++k)
            raised << (DjAnimation::crowdArmRaised (k, energy) ? "^" : ".");

        return raised;
    };

    EXPECT_EQ (raisedAt (0.0f), "...........");
    EXPECT_EQ (raisedAt (0.35f), "...........");
    // The two outermost arms go up first, just above 0.35; at 0.35 itself they are still down.
    EXPECT_EQ (raisedAt (0.36f), "^.........^");
    EXPECT_EQ (raisedAt (0.5f), "^..^......^");
    EXPECT_EQ (raisedAt (1.0f), "^.^^.^^.^^^"); // never k = 1, 4 and 7

    EXPECT_EQ (DjAnimation::energyText (1.0f), "ENERGY 100%");
    EXPECT_EQ (DjAnimation::energyText (0.0f), "ENERGY 0%");
    // 45.6 is rounded to 46, not cut to 45.
    EXPECT_EQ (DjAnimation::energyText (0.456f), "ENERGY 46%");
}

TEST (DjAnimation, moreEnergyLightsMoreOfTheScene)
{
    ui::Look look;
    DjAnimation animation;
    animation.setLookAndFeel (&look);
    animation.setSize (220, 190);

    const auto brightness = [&animation] (float energy) {
        // A full second is more than the sixth the level needs to reach its target. Each call
        // therefore shows its own energy, whatever was painted before. Beat 0 gives phase 0, on
        // the beat.
        animation.advance (energy, 0.0, true, 1.0);
        const auto image = animation.createComponentSnapshot (animation.getLocalBounds());
        double sum = 0.0;

        // Only the upper 120 of 190 rows are summed, the part above the deck.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 220; ++x)
                sum += image.getPixelAt (x, y).getBrightness();

        return sum;
    };

    // The beams are at their brightest on the beat at full energy.
    EXPECT_GT (brightness (1.0f), brightness (0.0f) * 1.2);
    // The component only refers to the look, so it is detached before either is destroyed.
    animation.setLookAndFeel (nullptr);
}
