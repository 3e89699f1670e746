#include "editor/EditorTestSupport.h"

#include "editor/Look.h"
#include "editor/pages/GateRoll.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_testing;

namespace
{
    // 8 bars over 1280 px: 40 px a beat, 10 px a grid step of 1/4.
    constexpr int rollW = 1280, rollH = 120;
    constexpr double pixelsPerBeat = 40.0;
    constexpr double buildBeats = 32.0;

    HitEvent hitAt (double beat, double gate = 0.0)
    {
        HitEvent hit;
        hit.beat = beat;
        hit.gate = gate;
        return hit;
    }

    /** A gate roll over a real processor with 8 bars, no drop gap and no hits of its own yet. */
    struct GateRollFixture : ::testing::Test
    {
        GateRollFixture()
        {
            processor->setParameterById ("pattern", 0.0f);
            processor->setParameterById ("length", 3.0f);
            processor->setParameterById ("dropGap", 0.0f);
            processor->setCustomHits ({});
            roll.setSize (rollW, rollH);
            roll.onChange = [this] { ++changes; };
        }

        static float x (double beat) { return (float) (beat * pixelsPerBeat); }

        juce::Point<float> at (double beat) const { return { x (beat), 60.0f }; }

        void press (double beat, juce::ModifierKeys mods = leftButton, int clicks = 1) { pressAt (x (beat), mods, clicks); }

        void pressAt (float px, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            downAt = { px, 60.0f };
            downMods = mods;
            roll.mouseDown (mouseEvent (roll, downAt, mods, downAt, clicks));
        }

        void drag (double beat) { dragTo (x (beat)); }
        void dragTo (float px) { roll.mouseDrag (mouseEvent (roll, { px, 60.0f }, downMods, downAt)); }

        void release()
        {
            const juce::ModifierKeys up (downMods.getRawFlags() & ~juce::ModifierKeys::allMouseButtonModifiers);
            roll.mouseUp (mouseEvent (roll, downAt, up, downAt));
        }

        std::vector<HitEvent> hits() const { return processor->currentHits(); }

        std::vector<double> beats() const
        {
            std::vector<double> result;

            for (const auto& hit : hits())
                result.push_back (hit.beat);

            return result;
        }

        juce::Image picture()
        {
            return paintImage (rollW, rollH, [this] (juce::Graphics& g) { roll.paint (g); });
        }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        GateRoll roll { *processor };
        juce::Point<float> downAt;
        juce::ModifierKeys downMods;
        int changes = 0;
    };

    float brightness (juce::Colour c)
    {
        return c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue();
    }
}

TEST_F (GateRollFixture, aClickAddsAHitOneGridStepLongAndGoesOnStretchingIt)
{
    // 40 % of the width is beat 12.8, in the cell that starts at 12.75.
    pressAt ((float) rollW * 0.4f);
    ASSERT_EQ (hits().size(), 1u);
    EXPECT_DOUBLE_EQ (hits()[0].beat, 12.75);
    EXPECT_DOUBLE_EQ (hits()[0].gate, 0.25);
    EXPECT_EQ (roll.currentGesture(), GateRoll::stretchGate);
    EXPECT_EQ (changes, 1);

    // The end goes to the nearest quarter-beat line: 13.9 and 14.1 both give 14.
    for (const auto end : { 13.9, 14.1, 13.4 })
    {
        drag (end);
        ASSERT_EQ (hits().size(), 1u);
        EXPECT_DOUBLE_EQ (hits()[0].gate, std::round (end * 4.0) / 4.0 - 12.75) << end;
    }

    release();
    EXPECT_EQ (roll.currentGesture(), GateRoll::noGesture);
    EXPECT_EQ (roll.grabbedHit(), -1);
    EXPECT_EQ (changes, 4);
}

TEST_F (GateRollFixture, ctrlPlacesAndStretchesOffTheGrid)
{
    pressAt (x (12.8), leftWithCommand);
    drag (13.9);
    ASSERT_EQ (hits().size(), 1u);
    EXPECT_NEAR (hits()[0].beat, 12.8, 1.0e-6);
    EXPECT_NEAR (hits()[0].gate, 1.1, 1.0e-6);
}

TEST_F (GateRollFixture, aClickInTheLastCellAddsTheHitOneGridStepBeforeTheEnd)
{
    for (const auto px : { (float) rollW - 1.0f, (float) rollW, (float) rollW + 50.0f })
    {
        processor->setCustomHits ({});
        pressAt (px);
        release();
        ASSERT_EQ (hits().size(), 1u) << px;
        EXPECT_DOUBLE_EQ (hits()[0].beat, buildBeats - 0.25) << px;
    }
}

TEST_F (GateRollFixture, aStretchKeepsTheGateBetweenTheShortestAndTheEnd)
{
    struct Case
    {
        double to, gate;
    };

    for (const auto& c : { Case { 4.1, gateRoll::shortestGate }, Case { 1.0, gateRoll::shortestGate }, Case { 4.25, 0.25 },
                           Case { 40.0, buildBeats - 4.0 } })
    {
        processor->setCustomHits ({});
        press (4.0);
        drag (c.to);
        release();
        ASSERT_EQ (hits().size(), 1u) << c.to;
        EXPECT_DOUBLE_EQ (hits()[0].gate, c.gate) << c.to;
    }
}

TEST_F (GateRollFixture, aMoveStaysInsideTheBuild)
{
    struct Case
    {
        double to, beat, gate;
    };

    // Grabbed 1/8 beat into its body; the start lands on the nearest grid line.
    for (const auto& c : { Case { 9.0, 9.0, 0.5 }, Case { 9.1, 9.0, 0.5 }, Case { 9.2, 9.25, 0.5 }, Case { -3.0, 0.0, 0.5 },
                           Case { 50.0, buildBeats - gateRoll::shortestGate, gateRoll::shortestGate } })
    {
        processor->setCustomHits ({ hitAt (4.0, 0.5) });
        press (4.125);
        ASSERT_EQ (roll.currentGesture(), GateRoll::moveHit);
        drag (c.to + 0.125);
        release();
        ASSERT_EQ (hits().size(), 1u) << c.to;
        EXPECT_DOUBLE_EQ (hits()[0].beat, c.beat) << c.to;
        EXPECT_DOUBLE_EQ (hits()[0].gate, c.gate) << c.to;
    }
}

TEST_F (GateRollFixture, movingAcrossNeighboursKeepsTheGrabbedHit)
{
    processor->setCustomHits ({ hitAt (2.0, 0.5), hitAt (4.0, 0.5), hitAt (6.0, 0.75) });
    press (2.1);

    struct Step
    {
        double to;
        std::vector<double> beats;
    };

    // Each event starts from the hits of the press: passing a neighbour re-sorts the list, and
    // the next event still moves the hit that was grabbed.
    for (const auto& step : { Step { 5.1, { 4.0, 5.0, 6.0 } }, Step { 7.1, { 4.0, 6.0, 7.0 } }, Step { 1.1, { 1.0, 4.0, 6.0 } },
                              Step { 3.1, { 3.0, 4.0, 6.0 } } })
    {
        drag (step.to);
        EXPECT_EQ (beats(), step.beats) << step.to;
        EXPECT_EQ (roll.grabbedHit(), 0);
    }

    const auto last = hits();
    EXPECT_DOUBLE_EQ (last[0].gate, 0.5); // the moved hit keeps its gate
    EXPECT_DOUBLE_EQ (last[2].gate, 0.75);
}

TEST_F (GateRollFixture, aClickOnAnAutomaticGateFixesIt)
{
    processor->setCustomHits ({ hitAt (0.0), hitAt (0.5), hitAt (1.0) });
    ASSERT_DOUBLE_EQ (hits()[1].length, 0.5);

    // The automatic gate of 0.275 beat is 11 px: its body starts at 20 px.
    pressAt (22.0f);
    release();
    EXPECT_EQ (beats(), (std::vector<double> { 0.0, 0.5, 1.0 }));
    EXPECT_NEAR (hits()[1].gate, 0.275, 1.0e-9);
    EXPECT_DOUBLE_EQ (hits()[0].gate, 0.0);
    EXPECT_EQ (changes, 1);

    struct Case
    {
        std::vector<HitEvent> hits;
        double gate;
    };

    // Hit 0's length runs to the next hit, or to the end for the last one.
    const auto withLengths = [] (std::vector<double> starts) {
        std::vector<HitEvent> list;

        for (size_t i = 0; i < starts.size(); ++i)
        {
            auto hit = hitAt (starts[i]);
            hit.length = (i + 1 < starts.size() ? starts[i + 1] : buildBeats) - starts[i];
            list.push_back (hit);
        }

        return list;
    };

    for (const auto& c : { Case { withLengths ({ 0.0, 0.5 }), 0.275 }, Case { withLengths ({ 0.0, 0.04 }), 0.03 },
                           Case { withLengths ({ 0.0, 0.02 }), 0.02 }, Case { withLengths ({ 0.0 }), 0.55 * buildBeats } })
        EXPECT_NEAR (gateRoll::fixedGate (c.hits, 0), c.gate, 1.0e-12) << c.hits.size() << " " << c.hits[0].length;

    // A hit whose length was set to something else: the next hit is nearer than the gate.
    auto odd = withLengths ({ 0.0, 0.02 });
    odd[0].length = 0.04;
    EXPECT_NEAR (gateRoll::fixedGate (odd, 0), 0.02, 1.0e-12);
}

TEST_F (GateRollFixture, aTinyGateStillTakesFourPixelsAndPaintsThree)
{
    processor->setCustomHits ({ hitAt (8.0, gateRoll::shortestGate) });
    processor->buildPosition.store (20.0);
    const auto x0 = x (8.0); // 320; the gate itself is 0.6 px

    for (const auto px : { x0, x0 + 1.0f, x0 + 3.5f, x0 + 8.0f })
        EXPECT_EQ (roll.hitAt (px).index, 0) << px;

    EXPECT_EQ (roll.hitAt (x0 + 9.0f).index, -1);
    EXPECT_EQ (roll.hitAt (x0 - 3.0f).index, -1);

    // Above the handle, the bar's three columns carry the note colour; the next one is the
    // background, like a column without anything.
    const auto image = picture();
    const int y = 28 + 8;
    const auto background = image.getPixelAt (325, y);

    for (int px = 320; px < 323; ++px)
        EXPECT_NE (image.getPixelAt (px, y), background) << px;

    EXPECT_EQ (image.getPixelAt (323, y), background);

    // A wide bar is one even colour down its middle column, with no seam where its rounded
    // ends meet its body.
    processor->setCustomHits ({ hitAt (4.0, 1.0) });
    const auto wide = picture();
    const auto noteBottom = 28 + (rollH - 26 - 12); // the note bars are 82 px high

    for (int py = 28; py < noteBottom; ++py)
        EXPECT_EQ (wide.getPixelAt (165, py), wide.getPixelAt (165, 60)) << py;

    EXPECT_NE (wide.getPixelAt (165, noteBottom), wide.getPixelAt (165, 60));
    EXPECT_NE (wide.getPixelAt (160, 28), wide.getPixelAt (165, 28)); // the rounded corner
}

TEST_F (GateRollFixture, addingOnABeatAnotherHitHoldsStretchesTheOneKept)
{
    // A short hit of 2 px at beat 4: a click 9 px right of it is in the same grid cell.
    processor->setCustomHits ({ hitAt (4.0, 0.05) });
    ASSERT_EQ (roll.hitAt (x (4.0) + 9.0f).index, -1);

    pressAt (x (4.0) + 9.0f);
    EXPECT_EQ (roll.currentGesture(), GateRoll::stretchGate);
    drag (5.0);
    release();

    ASSERT_EQ (hits().size(), 1u);
    EXPECT_DOUBLE_EQ (hits()[0].beat, 4.0);
    EXPECT_DOUBLE_EQ (hits()[0].gate, 1.0);
}

TEST_F (GateRollFixture, deletingTakesTheRightButtonHeldOverSeveralOrADoubleClick)
{
    std::vector<HitEvent> everyBeat;

    for (int i = 0; i < 32; ++i)
        everyBeat.push_back (hitAt (i, 0.25));

    processor->setCustomHits (everyBeat);

    // Pressed with the right button on beat 2, held over to beat 10.
    press (2.1, rightButton);
    EXPECT_EQ (roll.currentGesture(), GateRoll::eraseHits);

    for (auto px = x (2.1); px <= x (10.1); px += 2.0f)
        dragTo (px);

    release();
    ASSERT_EQ (hits().size(), 23u);
    EXPECT_DOUBLE_EQ (hits()[1].beat, 1.0);
    EXPECT_DOUBLE_EQ (hits()[2].beat, 11.0);

    // Alt erases like the right button; a right click on empty space changes nothing.
    const auto before = changes;
    press (12.1, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    release();
    press (12.5, rightButton);
    release();
    EXPECT_EQ (hits().size(), 22u);
    EXPECT_EQ (changes, before + 1);

    // The double click's own presses grab the hit, then it goes.
    press (20.1);
    release();
    press (20.1, leftButton, 2);
    release();
    roll.mouseDoubleClick (mouseEvent (roll, at (20.1), juce::ModifierKeys(), at (20.1), 2));
    EXPECT_EQ (hits().size(), 21u);

    for (const auto beat : beats())
        EXPECT_NE (beat, 20.0);
}

TEST_F (GateRollFixture, theCursorFollowsEdgeAndBody)
{
    processor->setCustomHits ({ hitAt (4.0, 1.0) });

    struct Case
    {
        float px;
        juce::MouseCursor::StandardCursorType cursor;
    };

    // The hit's body runs 160..200 px, its edge 194..204.
    for (const auto& c : { Case { 170.0f, juce::MouseCursor::DraggingHandCursor }, Case { 197.0f, juce::MouseCursor::LeftRightResizeCursor },
                           Case { 203.0f, juce::MouseCursor::LeftRightResizeCursor }, Case { 210.0f, juce::MouseCursor::NormalCursor } })
    {
        roll.mouseMove (mouseEvent (roll, { c.px, 60.0f }, juce::ModifierKeys()));
        EXPECT_EQ (roll.getMouseCursor(), juce::MouseCursor (c.cursor)) << c.px;
    }
}

TEST_F (GateRollFixture, aRollWithoutWidthFindsAndAddsNothing)
{
    processor->setCustomHits ({ hitAt (0.0, 1.0) });

    for (const auto width : { 0, -5 })
    {
        roll.setSize (width, rollH);
        EXPECT_EQ (roll.hitAt (0.0f).index, -1);
        EXPECT_EQ (roll.beatAt (0.0f, true), 0.0);
        pressAt (0.0f);
        dragTo (10.0f);
        release();
        roll.mouseMove (mouseEvent (roll, { 0.0f, 10.0f }, juce::ModifierKeys()));
        ASSERT_EQ (hits().size(), 1u);
        EXPECT_DOUBLE_EQ (hits()[0].gate, 1.0);
        EXPECT_EQ (changes, 0);
        picture();
    }
}

TEST_F (GateRollFixture, theTripletGridMarksBarsAndBeatsLikeTheOthers)
{
    // 1/16T over 32 beats at 1920 px: a line every 10 px, 192 of them.
    roll.setGrid (1.0 / 6.0);
    roll.setSize (1920, rollH);
    processor->buildPosition.store (0.55); // the play line at 33 px, between two lines

    const auto image = paintImage (1920, rollH, [this] (juce::Graphics& g) { roll.paint (g); });
    const int y = 24; // under the numbers, above the note bars
    const auto bar = brightness (image.getPixelAt (240, y));
    const auto beat = brightness (image.getPixelAt (60, y));
    const auto other = brightness (image.getPixelAt (10, y));
    const auto between = brightness (image.getPixelAt (15, y));

    EXPECT_GT (bar, beat);
    EXPECT_GT (beat, other);
    EXPECT_GT (other, between);

    // A number leaves some pixel beside its line unlike the plain strip under the numbers.
    const auto numbered = [&image] (int lineX) {
        for (int px = lineX + 3; px < lineX + 12; ++px)
            for (int py = 2; py < 14; ++py)
                if (image.getPixelAt (px, py) != image.getPixelAt (px, 19))
                    return true;

        return false;
    };

    for (int k = 0; k < 192; ++k)
    {
        const auto px = 10 * k;
        const auto expected = k % 24 == 0 ? bar : k % 6 == 0 ? beat
                                                             : other;
        EXPECT_FLOAT_EQ (brightness (image.getPixelAt (px, y)), expected) << k;

        if (k < 191) // the last one's place is in the roll's rounded corner
        {
            EXPECT_EQ (numbered (px), k % 24 == 0) << k;
        }
    }
}
