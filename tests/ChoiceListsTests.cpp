/*
 * Pins the texts, ids and number mappings behind the plug-in's choices, so that a change in order,
 * wording or range shows up as a failing test. Most tests are tables of inputs and expected
 * results run through a single loop, with values just outside each range to fix what happens
 * there. The lists come first, and later tests lean on their positions: synced rates are shown as
 * entries of divisionNames, and the groove styles and repeat actions are plain numbers that line
 * up with chopPresetNames and chopStepActionNames.
 */
#include "processor/ChoiceLists.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct ListCase
    {
        const char* name;
        // A plain pointer to the function that builds the list, so it is called inside the loop
        // and not while the table is set up.
        juce::StringArray (*list)();
        std::vector<const char*> expected;
    };

    // Positions are stored values (parameters, presets, states), so order matters as much as text.
    const std::vector<ListCase>& listCases()
    {
        // A position is what gets stored, so a new entry belongs at the end: in offsetNames "On
        // grid" is 11, and inserting a text before it would shift that saved choice. Some lists
        // also run in parallel. chopStepShortNames labels the same 13 actions as
        // chopStepActionNames, so both must be changed together.
        static const std::vector<ListCase> cases {
            { "rateChoices", rateChoices, { "Off", "1/16", "1/8", "1/4", "1/2 Bar", "1 Bar" } },
            { "patternNames", patternNames, { "Roll Accelerate", "Straight 1/16", "Triplet Roll", "Exponential Rush", "Tresillo Build", "Offbeat Build", "Gallop", "Echo Tunnel", "Swing 1/16", "Clave Build", "Roll & Break", "Bouncing Ball", "Quarter Pump", "Half-Time Lift", "Double Bounce", "Reverse Bounce", "Long Bounce", "Fill Break", "Straight 1/8", "Steady 1/8", "Steady 1/4", "Steady Offbeat", "Steady 3-3-2", "Steady Clave", "Rate Pattern (LFO)" } },
            { "lengthNames", lengthNames, { "1 Bar (fill)", "2 Bars (fill)", "4 Bars", "8 Bars", "16 Bars", "32 Bars" } },
            { "offsetNames", offsetNames, { "-8 bars", "-7 bars", "-6 bars", "-5 bars", "-4 bars", "-3 bars", "-2 bars", "-1 bar", "-3 beats", "-2 beats", "-1 beat", "On grid", "+1 beat", "+2 beats", "+3 beats", "+1 bar", "+2 bars", "+3 bars", "+4 bars", "+5 bars", "+6 bars", "+7 bars", "+8 bars" } },
            { "pitchModeNames", pitchModeNames, { "Repitch", "Warp", "Formant" } },
            { "lfoShapeNames", lfoShapeNames, { "Sine", "Triangle", "Square", "Saw Down", "Saw Up", "Scratch", "Stairs", "Random (S&H)", "Pump" } },
            { "lfoTargetNames", lfoTargetNames, { "Volume", "Filter", "Pan" } },
            { "tapeStopNames", tapeStopNames, { "Off", "1/4", "1/2", "1 Bar", "2 Bars" } },
            { "endFillNames", endFillNames, { "Off", "Tape stop (last bar)", "+12 then -12 (last bar)", "Roll 1/32 (last bar)", "Stutter 1/16 (last 2 beats)", "Reverse (last beat)", "Break (mute last beat)" } },
            { "chopRowNames", chopRowNames, { "REPEAT", "PITCH", "REVERSE", "DECAY / MUTE / RELEASE", "TAPE" } },
            { "reverbTypeNames", reverbTypeNames, { "Room", "Hall", "Plate", "Dark Hall", "Bright Hall", "Huge Space", "Slap Room" } },
            { "echoTypeNames", echoTypeNames, { "Ping-Pong", "Stereo", "Mono", "Tape", "Filtered" } },
            { "echoTimeNames", echoTimeNames, { "1/16", "1/8", "1/8 dotted", "1/4", "1/4 dotted", "1/2", "1/8 triplet", "1/4 triplet" } },
            { "scLengthNames", scLengthNames, { "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "1/8T", "1/4T" } },
            { "bomberTargetNames", bomberTargetNames, { "Pitch", "HP Filter", "LP Filter", "Reverb", "Echo", "Gate", "Width", "Chop" } },
            { "laneDisplayNames", laneDisplayNames, { "Dry/Wet", "Pitch", "HP", "LP", "Reverb", "Echo", "Vol", "Gate", "Width", "Pan", "LFO Depth", "LFO Rate", "Chop", "Hit Rate", "Bomber" } },
            { "widthTypeNames", widthTypeNames, { "Stereo (M/S)", "Haas", "Chorus", "Dimension" } },
            { "modTargetNames", modTargetNames, { "HP Sweep", "LP (darker)", "Reverb", "Echo", "Width", "Pan", "Volume", "Pitch", "Gate", "Chop", "BOMBER", "Echo Feedback", "Reverb Decay" } },
            { "chopPresetNames", chopPresetNames, { "None", "Stutter Climb", "Pitch Drops", "Reverse Tails", "Gate Lab", "Glitch Mix", "Tape Wobble", "Decay Chops", "Fill End", "Half Stutter", "Vocal Chop", "Offbeat Repeat", "Drop Switch", "Melodic Techno Chop", "Melodic Roll Chop", "Afro Chop", "Afro Gate", "Tech House Chop", "Tech Stutter", "House Vocal Chop", "Trance Gate", "Half-Time Chop", "Glitch Groove" } },
            { "chopStepActionNames", chopStepActionNames, { "Erase", "Repeat 1/8", "Repeat 1/16", "Repeat 1/32", "Repeat 1/64", "Pitch -12", "Pitch +12", "Reverse", "Short Decay", "Mute", "Tape Slow", "Release (fade out)", "Swell (fade in)" } },
            { "chopStepShortNames", chopStepShortNames, { "", "1/8", "1/16", "1/32", "1/64", "-12", "+12", "REV", "DEC", "MUTE", "TAPE", "REL", "SWELL" } },
            { "bandNames", bandNames, { "LOW", "MID", "HIGH" } },
            { "divisionNames", divisionNames, { "1 bar", "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" } },
            { "lineSourceNames", lineSourceNames, { "Drawn Line", "Host Automation" } },
            { "buildRunsNames", buildRunsNames, { "Loop (every N bars)", "Once from Start Bar", "When Build On is switched on" } },
            { "triggerModeNames", triggerModeNames, { "Synced (song position)", "MIDI Trigger", "Audio Trigger (sidechain)" } },
        };

        return cases;
    }
}

TEST (ChoiceLists, EveryListHoldsItsTextsInOrder)
{
    for (const auto& c : listCases())
    {
        SCOPED_TRACE (c.name);
        const auto list = c.list();

        // Fatal, because the loop below indexes the expected texts by the size of the actual list;
        // a longer list would read past the end of the vector.
        ASSERT_EQ (list.size(), (int) c.expected.size());

        for (int i = 0; i < list.size(); ++i)
            EXPECT_EQ (list[i], juce::String (c.expected[(size_t) i])) << "entry " << i;

        // Indexing past the end reads as no text rather than failing.
        EXPECT_EQ (list[list.size()], juce::String());
    }
}

// Ids are separate from the texts on display: lane 5 is "delay" but shown as "Echo", and lane 12
// is "glitch" but shown as "Chop". Numbers below the range give the first id and numbers above it
// the last.
TEST (ChoiceLists, LaneAndTargetIdsClampToTheirRanges)
{
    const char* const lanes[] = { "build", "pitch", "hp", "lp", "reverb", "delay", "vol", "gate", "width", "pan",
                                  "lfoDepth", "lfoRate", "glitch", "hitRate", "bomber" };

    for (int lane = 0; lane < juce::numElementsInArray (lanes); ++lane)
        EXPECT_EQ (laneId (lane), juce::String (lanes[lane])) << "lane " << lane;

    EXPECT_EQ (laneId (-3), "build");
    // There are 15 lanes, so 14 is the last valid number and 15 the first that has to be clamped.
    EXPECT_EQ (laneId (15), "bomber");
    EXPECT_EQ (laneId (20), "bomber");

    // Targets have a numbering of their own: "gate" is target 5 but lane 7, so a number from one
    // table must not be used with the other.
    const char* const targets[] = { "pitch", "hp", "lp", "reverb", "delay", "gate", "width", "glitch" };

    for (int target = 0; target < juce::numElementsInArray (targets); ++target)
        EXPECT_EQ (bomberTargetId (target), juce::String (targets[target])) << "target " << target;

    EXPECT_EQ (bomberTargetId (-1), "pitch");
    EXPECT_EQ (bomberTargetId (8), "glitch");
    EXPECT_EQ (bomberTargetId (9), "glitch");
}

// Both maps are exponential, so equal steps of the control multiply the rate by equal factors.
// Inputs outside 0 to 1 are held at the ends.
TEST (ChoiceLists, RateMapsSpanTheirScalesAndClamp)
{
    EXPECT_DOUBLE_EQ (lfoRateHz (0.0f), 0.05);
    // The middle is the geometric mean of the ends: sqrt (0.05 * 40) is about 1.414, where a
    // linear map would give about 20.
    EXPECT_NEAR (lfoRateHz (0.5f), 1.4142135624, 1.0e-9);
    EXPECT_NEAR (lfoRateHz (1.0f), 40.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (lfoRateHz (-2.0f), 0.05);
    EXPECT_NEAR (lfoRateHz (3.0f), 40.0, 1.0e-9);

    EXPECT_DOUBLE_EQ (hitRateHz (0.0f), 0.02);
    // Again the geometric mean, sqrt (0.02 * 2000), about 6.325. This scale spans a factor of
    // 100000 against 800 for the LFO.
    EXPECT_NEAR (hitRateHz (0.5f), 6.3245553203, 1.0e-9);
    EXPECT_NEAR (hitRateHz (1.0f), 2000.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (hitRateHz (-0.1f), 0.02);
    EXPECT_NEAR (hitRateHz (1.5f), 2000.0, 1.0e-9);
}

// The format follows the value before rounding: three decimals below 1 Hz, two below 10, one below
// 100, then up to six significant digits without trailing zeros, and kHz with two decimals from
// 1000. That is why 9.996 reads "10.00 Hz" and not "10.0 Hz".
TEST (ChoiceLists, FormatHzPicksDecimalsByMagnitude)
{
    const struct
    {
        double hz;
        const char* text;
    } cases[] {
        { 0.05, "0.050 Hz" },
        { 0.02, "0.020 Hz" },
        { 0.9996, "1.000 Hz" }, // still below 1 Hz, so three decimals
        { 1.5, "1.50 Hz" },
        { 9.996, "10.00 Hz" },
        { 40.0, "40.0 Hz" },
        { 99.96, "100.0 Hz" },
        { 100.0, "100 Hz" },
        { 316.22776602, "316.228 Hz" },
        { 250.5, "250.5 Hz" },
        { 999.9999, "1000 Hz" }, // six significant digits round it up, still in Hz
        { 1000.0, "1.00 kHz" },
        { 1500.0, "1.50 kHz" },
        { 2000.0, "2.00 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatHz (c.hz), juce::String (c.text)) << c.hz;
}

// When synced, the control picks one of the ten entries of divisionNames, at position x * 9
// rounded; when free, it goes through the rate map and then formatHz. Both functions have the same
// signature, so one table serves both.
TEST (ChoiceLists, RateTextsShowDivisionsWhenSyncedAndHzWhenFree)
{
    using TextFunction = juce::String (*) (float, bool);

    const struct
    {
        const char* what;
        TextFunction text;
        float x;
        // Decides how x is read: 0.5 on the LFO is "1.41 Hz" when free and "1/8T" when synced,
        // since 0.5 * 9 = 4.5 goes to position 4.
        bool synced;
        const char* expected;
    } cases[] {
        { "lfo free 0", lfoRateText, 0.0f, false, "0.050 Hz" },
        { "lfo free 0.5", lfoRateText, 0.5f, false, "1.41 Hz" },
        { "lfo free 1", lfoRateText, 1.0f, false, "40.0 Hz" },
        { "lfo free > 1", lfoRateText, 2.0f, false, "40.0 Hz" },
        { "hit free 0", hitRateText, 0.0f, false, "0.020 Hz" },
        { "hit free 0.5", hitRateText, 0.5f, false, "6.32 Hz" },
        { "hit free 1", hitRateText, 1.0f, false, "2.00 kHz" },
        { "hit free < 0", hitRateText, -1.0f, false, "0.020 Hz" },
        { "lfo synced 0", lfoRateText, 0.0f, true, "1 bar" },
        { "lfo synced < 0", lfoRateText, -0.5f, true, "1 bar" },
        { "lfo synced 1", lfoRateText, 1.0f, true, "1/64" },
        { "lfo synced > 1", lfoRateText, 1.7f, true, "1/64" },
        // Halves go to the even division: 4.5 -> 4, 2.5 -> 2, 6.5 -> 6.
        { "lfo synced 4.5", lfoRateText, 0.5f, true, "1/8T" },
        { "lfo synced 2.5", lfoRateText, 2.5f / 9.0f, true, "1/4" },
        { "hit synced 6.5", hitRateText, 6.5f / 9.0f, true, "1/16T" },
        { "hit synced 0.5", hitRateText, 0.5f, true, "1/8T" },
        { "hit synced 1/9", hitRateText, 1.0f / 9.0f, true, "1/2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text (c.x, c.synced), juce::String (c.expected)) << c.what;
}

TEST (ChoiceLists, GrooveStylesAndRepeatLengths)
{
    // The groove styles are 13 to 22, which in chopPresetNames run from "Melodic Techno Chop" to
    // the last entry. The table tests both sides of each edge, and a number outside the list is
    // not a groove.
    const struct
    {
        int style;
        bool groove;
    } styles[] {
        { -1, false },
        { 0, false },
        { 1, false },
        { 12, false },
        { 13, true },
        { 17, true },
        { 22, true },
        { 23, false }
    };

    for (const auto& c : styles)
        EXPECT_EQ (isGrooveChopStyle (c.style), c.groove) << "style " << c.style;

    // One beat is a quarter note, so "Repeat 1/8" at position 1 lasts 0.5 beats and each following
    // repeat half as long. Actions that do not repeat, and numbers outside the list, give 0.
    const struct
    {
        int action;
        double beats;
    } actions[] {
        { -1, 0.0 },
        { 0, 0.0 },
        { 1, 0.5 },
        { 2, 0.25 },
        { 3, 0.125 },
        { 4, 0.0625 },
        { 5, 0.0 },
        { 12, 0.0 },
        { 13, 0.0 }
    };

    // Exact comparison is fine here, because these lengths are powers of two or zero and a double
    // holds them without rounding.
    for (const auto& c : actions)
        EXPECT_EQ (repeatLengthBeats (c.action), c.beats) << "action " << c.action;
}
