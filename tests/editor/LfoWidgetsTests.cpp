// The LFO preset tiles, the MOD LFO scope and the display-side evaluators.

#include "editor/EditorTestSupport.h"

#include "editor/pages/LfoWidgets.h"
#include "engine/ModPresets.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using editor_testing::leftButton;
using editor_testing::mouseEvent;

namespace
{
    // Sends only the release, which is the event the tiles and the scope act on.
    void clickAt (juce::Component& component, float x, float y = 10.0f)
    {
        component.mouseUp (mouseEvent (component, { x, y }, leftButton));
    }

    void setLaneFlat (TavelikAudioProcessor& processor, int lane, float value)
    {
        processor.setLanePoints (lane, { { 0.0f, value, 0.0f }, { 1.0f, value, 0.0f } });
    }
}

TEST (LfoTiles, slotsPagesAndPicks)
{
    LfoTiles tiles;
    int pickedPreset = -1;
    tiles.onPick = [&pickedPreset] (int preset) { pickedPreset = preset; };

    // The order matters: the last entry leaves the strip 320 wide, and the five slots it gives are
    // what the paging checks below count on. A strip of only 30 still has one slot.
    const struct
    {
        int width, slots;
    } widths[] { { 135, 1 }, { 152, 2 }, { 30, 1 }, { 320, 5 } };

    for (const auto& w : widths)
    {
        tiles.setSize (w.width, 44);
        EXPECT_EQ (tiles.tileCount(), w.slots) << w.width << " px";
    }

    // The lane row leaves out the ramp preset: 17 tiles in pages of five.
    const auto shown = tiles.visiblePresets();
    ASSERT_EQ (shown.size(), 17u);

    for (const int preset : shown)
        EXPECT_NE (lfoPresets()[(size_t) preset].name, "Stretch 2 kHz");

    std::vector<int> pages { tiles.firstVisible };

    for (int i = 0; i < 4; ++i)
    {
        tiles.nextButton.onClick();
        pages.push_back (tiles.firstVisible);
    }

    // The last page starts at 17 - 5 = 12, so stepping on from 10 stops there instead of at 15,
    // and a further step changes nothing.
    EXPECT_EQ (pages, (std::vector<int> { 0, 5, 10, 12, 12 }));

    // The last slot of the last page is the last lane preset, not the ramp.
    clickAt (tiles, tiles.tileBounds (4).getCentreX());
    EXPECT_EQ (pickedPreset, shown.back());
    EXPECT_EQ (lfoPresets()[(size_t) pickedPreset].name, "Vibrato 6 Hz");

    tiles.prevButton.onClick();
    // Back goes a whole page from where the strip stands, 12 - 5 = 7, not to the starts met on the
    // way forward.
    EXPECT_EQ (tiles.firstVisible, 7);

    // A click in the margin between two tiles picks the slot it lies in; the ends pick nothing.
    tiles.firstVisible = 0;
    const auto second = tiles.tileBounds (1);
    // The bounds of a slot include its share of the margin, so half a pixel inside either edge
    // still picks it.
    clickAt (tiles, second.getX() + 0.5f);
    EXPECT_EQ (tiles.picked, shown[1]);
    clickAt (tiles, second.getRight() - 0.5f);
    EXPECT_EQ (tiles.picked, shown[1]);

    pickedPreset = -1;
    clickAt (tiles, 19.0f);
    clickAt (tiles, (float) tiles.getWidth() - 19.0f);
    EXPECT_EQ (pickedPreset, -1);

    // The MOD row shows all 18.
    LfoTiles modRow;
    modRow.showRampPresets = true;
    EXPECT_EQ (modRow.visiblePresets().size(), 18u);
    EXPECT_EQ (LfoTiles::kindColour (17), juce::Colour (0xfffbbf24));
    EXPECT_EQ (LfoTiles::kindColour (0), juce::Colour (0xff34d399));
    EXPECT_EQ (LfoTiles::kindColour (16), juce::Colour (0xff93c5fd));
}

TEST (LfoScope, barSteppingAndFollowingPlay)
{
    auto processor = testing_support::makeProcessor();
    processor->setParameterById ("length", 3.0f); // 8 bars
    LfoScope scope (*processor);
    scope.setSize (400, 150);

    processor->buildRunning.store (true);
    // In beats: 13.0 / 4 = 3.25, so the play position is in bar index 3, which the header counts
    // from one as bar 4 of 8.
    processor->buildPosition.store (13.0);
    const auto settings = processor->snapshotParameters();
    EXPECT_EQ (scope.shownBar (settings), 3) << "follows the play position";
    EXPECT_EQ (scope.headerText (3, 8), "BAR 4 / 8  (follows play)");

    processor->buildPosition.store (0.5);
    // The play position is back in the first bar, so the step to the left starts from 0 and wraps
    // to 7. The click also turns following off; otherwise shownBar would still give the playing
    // bar.
    clickAt (scope, 10.0f);
    EXPECT_EQ (scope.bar, 7) << "\"<\" at bar 1 of 8 shows bar 8";
    EXPECT_FALSE (scope.followPlay);
    EXPECT_EQ (scope.shownBar (settings), 7) << "and stops following";
    EXPECT_EQ (scope.headerText (7, 8), "BAR 8 / 8");

    clickAt (scope, 395.0f);
    EXPECT_EQ (scope.bar, 0);
    clickAt (scope, 200.0f);
    EXPECT_TRUE (scope.followPlay);

    // With one bar, both directions wrap onto bar 0. The scope gets no settings with a click, so
    // it has to look up the new length itself.
    processor->setParameterById ("length", 0.0f); // 1 bar
    scope.followPlay = false;
    clickAt (scope, 10.0f);
    EXPECT_EQ (scope.bar, 0);
    clickAt (scope, 395.0f);
    EXPECT_EQ (scope.bar, 0);
    processor->buildRunning.store (false);
}

TEST (LfoScope, syncedRateLaneAtFiveNinthsDrawsSixteenCyclesInTheBar)
{
    auto processor = testing_support::makeProcessor();
    processor->setParameterById ("length", 3.0f);
    processor->setParameterById ("lfoSync", 1.0f);
    processor->setParameterById ("lfoDepth", 1.0f);
    processor->setParameterById ("lfoShape", 0.0f);
    // Division 5 of the steps at n/9, here "1/16": a bar of four beats holds 16 of them, hence the
    // 16 cycles expected.
    setLaneFlat (*processor, lanes::lfoRate, 5.0f / 9.0f);

    const auto settings = processor->snapshotParameters();
    const auto tables = processor->laneTablesSnapshot();
    ASSERT_EQ (divisionNames()[5], "1/16");

    // Rising crossings of the middle over the scope's samples of bar 2.
    int cycles = 0;
    float previous = modLfoValueAt (settings, tables, 4.0, 126.0);

    // 768 samples over four beats give 48 per cycle, and only the passage from below 0.5 to 0.5 or
    // above is counted, so each cycle counts once.
    for (int k = 1; k <= 768; ++k)
    {
        const auto value = modLfoValueAt (settings, tables, 4.0 + 4.0 * k / 768.0, 126.0);
        cycles += previous < 0.5f && value >= 0.5f ? 1 : 0;
        previous = value;
    }

    EXPECT_EQ (cycles, 16);
    EXPECT_TRUE (LfoScope::infoText (settings, tables, 1, 126.0).startsWith ("rate 1/16  -  depth 100%  -  "));
}

TEST (LfoScope, theModLfoFollowsItsDepthLaneAndTheChopAmountIgnoresTheTempo)
{
    auto processor = testing_support::makeProcessor();
    processor->setParameterById ("lfoDepth", 1.0f);
    processor->setParameterById ("lfoSync", 1.0f);
    processor->setLaneOn (lanes::lfoDepth, true);
    setLaneFlat (*processor, lanes::lfoDepth, 0.0f);
    auto settings = processor->snapshotParameters();
    auto tables = processor->laneTablesSnapshot();

    for (const double beat : { 0.3, 5.7, 17.1 })
        EXPECT_EQ (modLfoValueAt (settings, tables, beat, 126.0), 0.0f) << "a depth lane at 0 silences the LFO";

    // The Chop lane follows the build line, whose own LFO runs free: at the host's tempo it
    // would move with the tempo, the chop rows must not.
    processor->setParameterById ("glitch", 0.8f);
    auto lfo = processor->laneLfo (lanes::build);
    lfo.on = true;
    lfo.sync = false;
    lfo.rate = 0.4f;
    lfo.depth = 0.8f;
    processor->setLaneLfo (lanes::build, lfo);
    settings = processor->snapshotParameters();
    tables = processor->laneTablesSnapshot();

    bool tempoMatters = false;

    for (const double x : { 0.13, 0.41, 0.77 })
    {
        tempoMatters = tempoMatters || buildValueAt (settings, tables, x, 60.0) != buildValueAt (settings, tables, x, 180.0);

        // glitchAmountAt takes no tempo, so the host's tempo is changed in the processor and fresh
        // snapshots are taken for each. Equal results, and the match with buildValueAt at 126,
        // show that the chop amount is worked out at that fixed tempo. With a line value of 0.5 it
        // would be 0.5 x 0.8 = 0.4.
        processor->currentBpm.store (60.0);
        const auto slow = glitchAmountAt (processor->snapshotParameters(), processor->laneTablesSnapshot(), x);
        processor->currentBpm.store (180.0);
        const auto fast = glitchAmountAt (processor->snapshotParameters(), processor->laneTablesSnapshot(), x);
        EXPECT_EQ (slow, fast) << x;
        EXPECT_FLOAT_EQ (slow, juce::jlimit (0.0f, 1.0f, buildValueAt (settings, tables, x, 126.0) * 0.8f)) << x;
    }

    EXPECT_TRUE (tempoMatters) << "the build line's LFO must depend on the tempo for this test to mean anything";

    // BOMBER's Chop target pushes on top.
    const auto chopTarget = bomberTargetId (modTables::bomberGlitch);
    // A range of 0 to 1 with "transition" at 1 puts the target at its upper end, so the amount
    // reaches 1 whatever the build line holds at 0.5.
    processor->setParameterById ("tk_on_" + chopTarget, 1.0f);
    processor->setParameterById ("tk_lo_" + chopTarget, 0.0f);
    processor->setParameterById ("tk_hi_" + chopTarget, 1.0f);
    processor->setParameterById ("transition", 1.0f);
    EXPECT_EQ (glitchAmountAt (processor->snapshotParameters(), processor->laneTablesSnapshot(), 0.5), 1.0f);
}
