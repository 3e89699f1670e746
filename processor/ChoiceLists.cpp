/*
 * Turns fixed numbers into text and text IDs: list positions into labels, lane and BOMBER target
 * numbers into ID strings, and 0..1 control positions into readable rates. The lists stand alone,
 * but several run in parallel and must keep the same order as one another or as the lane table
 * further down. Rate texts take one of two paths: a synced rate picks an entry of the division
 * list, while a free one is converted to hertz by the engine's function and then formatted. No
 * function changes shared state, so they can be called in any order.
 */
#include "processor/ChoiceLists.h"

#include "engine/ChopPatterns.h"
#include "engine/Modulation.h"

#include <cmath>

juce::StringArray rateChoices()
{
    return { "Off", "1/16", "1/8", "1/4", "1/2 Bar", "1 Bar" };
}

juce::StringArray patternNames()
{
    return { "Roll Accelerate", "Straight 1/16", "Triplet Roll", "Exponential Rush", "Tresillo Build",
             "Offbeat Build", "Gallop", "Echo Tunnel", "Swing 1/16", "Clave Build", "Roll & Break",
             "Bouncing Ball", "Quarter Pump", "Half-Time Lift", "Double Bounce", "Reverse Bounce",
             "Long Bounce", "Fill Break", "Straight 1/8", "Steady 1/8", "Steady 1/4", "Steady Offbeat",
             "Steady 3-3-2", "Steady Clave", "Rate Pattern (LFO)" };
}

// The bar count doubles with each position, so it is 1 shifted left by the index: index 3 gives 8
// bars.
juce::StringArray lengthNames()
{
    return { "1 Bar (fill)", "2 Bars (fill)", "4 Bars", "8 Bars", "16 Bars", "32 Bars" };
}

// Index 11 is the grid, and entries equally far from it are opposite offsets: 7 is one bar early
// and 15 one bar late. The unit changes on the way out, beats up to three and whole bars beyond,
// so the distance from 11 is not itself a length.
juce::StringArray offsetNames()
{
    return { "-8 bars", "-7 bars", "-6 bars", "-5 bars", "-4 bars", "-3 bars", "-2 bars", "-1 bar",
             "-3 beats", "-2 beats", "-1 beat", "On grid", "+1 beat", "+2 beats", "+3 beats",
             "+1 bar", "+2 bars", "+3 bars", "+4 bars", "+5 bars", "+6 bars", "+7 bars", "+8 bars" };
}

juce::StringArray pitchModeNames()
{
    return { "Repitch", "Warp", "Formant" };
}

juce::StringArray lfoShapeNames()
{
    return { "Sine", "Triangle", "Square", "Saw Down", "Saw Up", "Scratch", "Stairs", "Random (S&H)", "Pump" };
}

juce::StringArray lfoTargetNames()
{
    return { "Volume", "Filter", "Pan" };
}

juce::StringArray tapeStopNames()
{
    return { "Off", "1/4", "1/2", "1 Bar", "2 Bars" };
}

juce::StringArray endFillNames()
{
    return { "Off", "Tape stop (last bar)", "+12 then -12 (last bar)", "Roll 1/32 (last bar)",
             "Stutter 1/16 (last 2 beats)", "Reverse (last beat)", "Break (mute last beat)" };
}

juce::StringArray chopRowNames()
{
    return { "REPEAT", "PITCH", "REVERSE", "DECAY / MUTE / RELEASE", "TAPE" };
}

juce::StringArray reverbTypeNames()
{
    return { "Room", "Hall", "Plate", "Dark Hall", "Bright Hall", "Huge Space", "Slap Room" };
}

juce::StringArray echoTypeNames()
{
    return { "Ping-Pong", "Stereo", "Mono", "Tape", "Filtered" };
}

// The triplets stand at the end, after 1/2, so a higher index does not mean a longer time.
juce::StringArray echoTimeNames()
{
    return { "1/16", "1/8", "1/8 dotted", "1/4", "1/4 dotted", "1/2", "1/8 triplet", "1/4 triplet" };
}

juce::StringArray scLengthNames()
{
    return { "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "1/8T", "1/4T" };
}

// Runs parallel to bomberTargetLanes below: entry i names the target that drives lane
// bomberTargetLanes[i]. A change here needs the same change there.
juce::StringArray bomberTargetNames()
{
    return { "Pitch", "HP Filter", "LP Filter", "Reverb", "Echo", "Gate", "Width", "Chop" };
}

// Runs parallel to laneIds below. Label and ID can differ: lane 0 shows "Dry/Wet" but has the ID
// "build", and lane 12 shows "Chop" but has the ID "glitch".
juce::StringArray laneDisplayNames()
{
    return { "Dry/Wet", "Pitch", "HP", "LP", "Reverb", "Echo", "Vol", "Gate", "Width", "Pan",
             "LFO Depth", "LFO Rate", "Chop", "Hit Rate", "Bomber" };
}

juce::StringArray widthTypeNames()
{
    return { "Stereo (M/S)", "Haas", "Chorus", "Dimension" };
}

juce::StringArray modTargetNames()
{
    return { "HP Sweep", "LP (darker)", "Reverb", "Echo", "Width", "Pan", "Volume", "Pitch", "Gate",
             "Chop", "BOMBER", "Echo Feedback", "Reverb Decay" };
}

juce::StringArray chopPresetNames()
{
    return { "None", "Stutter Climb", "Pitch Drops", "Reverse Tails", "Gate Lab", "Glitch Mix",
             "Tape Wobble", "Decay Chops", "Fill End", "Half Stutter", "Vocal Chop", "Offbeat Repeat",
             "Drop Switch", "Melodic Techno Chop", "Melodic Roll Chop", "Afro Chop", "Afro Gate",
             "Tech House Chop", "Tech Stutter", "House Vocal Chop", "Trance Gate", "Half-Time Chop",
             "Glitch Groove" };
}

juce::StringArray chopStepActionNames()
{
    return { "Erase", "Repeat 1/8", "Repeat 1/16", "Repeat 1/32", "Repeat 1/64", "Pitch -12", "Pitch +12",
             "Reverse", "Short Decay", "Mute", "Tape Slow", "Release (fade out)", "Swell (fade in)" };
}

// Same order as chopStepActionNames, so one action number finds both texts: action 8 is "Short
// Decay" there and "DEC" here.
juce::StringArray chopStepShortNames()
{
    // Erasing leaves a cell unpainted, so action 0 has no label.
    return { "", "1/8", "1/16", "1/32", "1/64", "-12", "+12", "REV", "DEC", "MUTE", "TAPE", "REL", "SWELL" };
}

juce::StringArray lineSourceNames()
{
    return { "Drawn Line", "Host Automation" };
}

juce::StringArray buildRunsNames()
{
    return { "Loop (every N bars)", "Once from Start Bar", "When Build On is switched on" };
}

juce::StringArray triggerModeNames()
{
    return { "Synced (song position)", "MIDI Trigger", "Audio Trigger (sidechain)" };
}

juce::StringArray bandNames()
{
    return { "LOW", "MID", "HIGH" };
}

// Ordered from the longest division to the shortest, so a higher control position gives a faster
// rate. syncedRateText scales by 9, the last index, and that factor has to follow the size of this
// list.
juce::StringArray divisionNames()
{
    return { "1 bar", "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" };
}

//==============================================================================
namespace
{
    // These strings become part of parameter IDs, so changing one changes the parameters it leads
    // to. The position is the lane number, which bomberTargetLanes also relies on.
    static constexpr const char* laneIds[] = { "build", "pitch", "hp", "lp", "reverb", "delay", "vol", "gate",
                                               "width", "pan", "lfoDepth", "lfoRate", "glitch", "hitRate",
                                               "bomber" };

    // A BOMBER target is named after the lane it drives, so its ID is that lane's ID.
    static constexpr int bomberTargetLanes[] = { 1, 2, 3, 4, 5, 7, 8, 12 };

    static constexpr int numLanes = juce::numElementsInArray (laneIds);
    // Catches a missing or extra ID at compile time, but not two IDs in the wrong order.
    static_assert (numLanes == LaneTables::numLanes, "one ID per lane");
    static constexpr int numBomberTargets = juce::numElementsInArray (bomberTargetLanes);

    float clampUnit (float x) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, x);
    }

    // Spreads the ten divisions over 0..1 by rounding x times 9: 0.25 gives 2.25, so index 2 and
    // "1/4", and 1 gives index 9 and "1/64". Clamping first keeps the index inside the list.
    juce::String syncedRateText (float x)
    {
        // Single precision and ties to even, so a value halfway between two divisions
        // (0.5 -> 4.5) lands on the even one.
        const auto division = (int) std::nearbyint (clampUnit (x) * 9.0f);
        return divisionNames()[division];
    }
}

juce::String laneId (int lane)
{
    return laneIds[juce::jlimit (0, numLanes - 1, lane)];
}

juce::String bomberTargetId (int target)
{
    // Goes through the lane table because lane 6 has no target: target 5 is lane 7, "gate", not
    // lane 5.
    return laneId (bomberTargetLanes[juce::jlimit (0, numBomberTargets - 1, target)]);
}

double lfoRateHz (float x) noexcept
{
    return freeLaneLfoRateHz (x);
}

double hitRateHz (float x) noexcept
{
    return freeModRateHz (x);
}

// Uses fewer decimals as the value grows, which keeps about three digits in view. The branch is
// chosen before rounding, so 9.999 takes the two-decimal branch and reads "10.00 Hz".
juce::String formatHz (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 2) + " kHz";

    if (hz < 1.0)
        return juce::String (hz, 3) + " Hz";

    if (hz < 10.0)
        return juce::String (hz, 2) + " Hz";

    if (hz < 100.0)
        return juce::String (hz, 1) + " Hz";

    // Six significant digits without trailing zeros, so 999.9999 reads "1000 Hz".
    return juce::String (hz) + " Hz";
}

juce::String lfoRateText (float x, bool synced)
{
    return synced ? syncedRateText (x) : formatHz (lfoRateHz (x));
}

// At x = 1 the free rate is 0.02 x 100000 = 2000 Hz, which reads "2.00 kHz"; at x = 0.5 it is
// about 6.32 Hz.
juce::String hitRateText (float x, bool synced)
{
    return synced ? syncedRateText (x) : formatHz (hitRateHz (x));
}

bool isGrooveChopStyle (int style) noexcept
{
    return style >= chopStyles::firstGroove && style <= chopStyles::lastGroove;
}

double repeatLengthBeats (int action) noexcept
{
    return chopRepeatBeats (action);
}
