/*
 * Checks the table of built-in sound presets and the two conversions that turn one entry into
 * playable state. The table tests walk the shared, read-only list by position and compare fields,
 * totals and names with expectations written out here, so entry order matters as much as content.
 * The conversion tests then follow one path: an entry becomes an EngineSettings record through
 * presetToSettings, and its curves are drawn by renderPresetLanes, then multiplied, scaled and
 * softened by finishPresetLanes, with applyPreset running the whole chain. Each lane test builds
 * its own LaneTables, so no result carries over from one test to the next.
 */
#include "content/FactoryPresetTable.h"
#include "content/FactoryPresets.h"
#include "engine/Lanes.h"
#include "engine/ModPresets.h"
#include "engine/NotePatterns.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The factory table is content users judge the product by, and most of its values are free
// choices held together only by their counts. These tests recompute every count, list and
// habit from the table itself, so that no value can drift without one of them failing.

namespace
{
    // Hands out a reference to the one shared table, so the helpers below can call it repeatedly
    // without copying entries. The first table test compares addresses to hold factoryPresets to
    // that.
    const std::vector<FactoryPreset>& presets()
    {
        return factoryPresets();
    }

    int numPresets()
    {
        // The cast to int matches the signed indexes used throughout, which avoids mixed signed
        // and unsigned comparisons in the loops.
        return (int) presets().size();
    }

    const FactoryPreset& preset (int index)
    {
        // operator[] does no bounds check, so callers must stay within 0 to numPresets() - 1. A
        // negative index would turn into a huge size_t.
        return presets()[(size_t) index];
    }

    // Linear search that compares the characters of the names, not the pointers, and returns the
    // first match. Tests that speak of an entry by name go through here, so they keep working when
    // the entry moves.
    int indexOf (const char* name)
    {
        for (int i = 0; i < numPresets(); ++i)
            if (std::strcmp (preset (i).name, name) == 0)
                return i;

        // A missing name is recorded as a non-fatal failure and the search answers 0, a valid
        // index. The calling test therefore runs on against the first entry, and further failures
        // after this message may simply be about the wrong entry.
        ADD_FAILURE() << "no preset named " << name;
        return 0;
    }

    // The four chop runs that start at 87, 91, 95 and 99, four entries each, which makes 16
    // indexes. The bounds are literal, so they must move together with the table in runs() when
    // entries are inserted before them.
    bool isChopLoop (int index)
    {
        return index >= 87 && index <= 102;
    }
    // The 18 entries of the "Classic" run, the last in the table. As above, the bounds repeat what
    // runs() says and must be kept in step with it.
    bool isClassic (int index)
    {
        return index >= 120 && index <= 137;
    }

    // Counts slots whose lane is 0 or more; a negative lane marks an empty slot. The whole array
    // is scanned, so a used slot behind an empty one is counted too, and the packing check further
    // down relies on exactly that.
    int usedLaneMods (const FactoryPreset& p)
    {
        int used = 0;

        for (const auto& slot : p.laneMods)
            used += slot.lane >= 0 ? 1 : 0;

        return used;
    }

    // Looks for an exact lane number in any slot. Pass a lane of 0 or more: asking for -1 would
    // match the empty slots instead.
    bool hasLaneMod (const FactoryPreset& p, int lane)
    {
        for (const auto& slot : p.laneMods)
            if (slot.lane == lane)
                return true;

        return false;
    }

    // The same count for the LFO slots, which mark emptiness with a negative lane as well.
    int usedLaneLfos (const FactoryPreset& p)
    {
        int used = 0;

        for (const auto& slot : p.laneLfos)
            used += slot.lane >= 0 ? 1 : 0;

        return used;
    }

    // Bit 0 is the lowest. An fxBits of 10 is binary 1010, so bits 1 and 3 are set and this
    // returns true for those two.
    bool hasBit (const FactoryPreset& p, int bit)
    {
        return ((p.fxBits >> bit) & 1) != 0;
    }

    /** How often each value of a field occurs over the whole table. */
    template <typename Value>
    std::map<Value, int> histogram (std::function<Value (const FactoryPreset&)> field)
    {
        // An ordered map, so a caller can read the smallest and largest value from its two ends. A
        // value seen for the first time starts at 0 before the increment. Callers must name Value
        // themselves, as in histogram<int>, because it can't be deduced from a lambda. Float keys
        // are compared exactly, which works while equal values in the table come from equal
        // literals.
        std::map<Value, int> counts;

        for (const auto& p : presets())
            ++counts[field (p)];

        return counts;
    }

    // Collects names in a set, so the order in the table doesn't matter to the comparison.
    // Duplicate names would collapse into one, which means the size of the result is a true count
    // only because the first table test proves all names different.
    std::set<std::string> namesWhere (std::function<bool (const FactoryPreset&)> predicate)
    {
        std::set<std::string> names;

        for (const auto& p : presets())
            if (predicate (p))
                names.insert (p.name);

        return names;
    }

    // Exact membership, used where a field may take a handful of listed numbers.
    bool isOneOf (int value, std::initializer_list<int> allowed)
    {
        return std::find (allowed.begin(), allowed.end(), value) != allowed.end();
    }

    // Compares floats with ==, with no tolerance. That holds for table values written as the same
    // literal as in the list, but not for computed ones; those need between or onStep.
    bool isOneOf (float value, std::initializer_list<float> allowed)
    {
        return std::find (allowed.begin(), allowed.end(), value) != allowed.end();
    }

    // Both ends belong to the range, and the small margin keeps a value that sits on an end from
    // failing through rounding.
    bool between (float value, float low, float high)
    {
        return value >= low - 1.0e-6f && value <= high + 1.0e-6f;
    }

    // Divides by the step and measures how far the result lies from a whole number. With a step of
    // 0.05, 0.55 gives about 11 and passes, while 0.57 gives about 11.4 and fails. Negative values
    // work the same way; the step must not be 0.
    bool onStep (float value, float step)
    {
        return std::abs (value / step - std::round (value / step)) < 1.0e-3f;
    }

    // Compares slot by slot, empty ones included, so the same modulators in another order count as
    // a difference. The trace adds the slot number to a failure message, which the field names
    // alone would not show.
    void expectSlotsEqual (const FactoryPreset& actual, const FactoryPreset& expected)
    {
        for (size_t k = 0; k < actual.laneMods.size(); ++k)
        {
            SCOPED_TRACE ("lane modulator " + std::to_string (k));
            EXPECT_EQ (actual.laneMods[k].lane, expected.laneMods[k].lane);
            EXPECT_EQ (actual.laneMods[k].shape, expected.laneMods[k].shape);
            EXPECT_FLOAT_EQ (actual.laneMods[k].from, expected.laneMods[k].from);
            EXPECT_FLOAT_EQ (actual.laneMods[k].to, expected.laneMods[k].to);
        }

        for (size_t k = 0; k < actual.laneLfos.size(); ++k)
        {
            SCOPED_TRACE ("lane LFO " + std::to_string (k));
            EXPECT_EQ (actual.laneLfos[k].lane, expected.laneLfos[k].lane);
            EXPECT_EQ (actual.laneLfos[k].shape, expected.laneLfos[k].shape);
            EXPECT_EQ (actual.laneLfos[k].rate, expected.laneLfos[k].rate);
            EXPECT_FLOAT_EQ (actual.laneLfos[k].depth, expected.laneLfos[k].depth);
        }
    }

    // Compares one entry with a hand-written record. The fields are listed one by one, so a field
    // added to FactoryPreset goes unchecked here until it gets a line of its own. Strings are
    // compared by content, and floats may differ by a few representable steps, so 3.0f / 9.0f
    // matches however the table arrives at it.
    void expectSamePreset (const FactoryPreset& actual, const FactoryPreset& expected)
    {
        SCOPED_TRACE (expected.name);
        EXPECT_STREQ (actual.category, expected.category);
        EXPECT_STREQ (actual.name, expected.name);
        EXPECT_EQ (actual.pattern, expected.pattern);
        EXPECT_FLOAT_EQ (actual.pitch, expected.pitch);
        EXPECT_EQ (actual.glide, expected.glide);
        EXPECT_FLOAT_EQ (actual.hp, expected.hp);
        EXPECT_FLOAT_EQ (actual.lp, expected.lp);
        EXPECT_FLOAT_EQ (actual.reverb, expected.reverb);
        EXPECT_FLOAT_EQ (actual.delay, expected.delay);
        EXPECT_FLOAT_EQ (actual.volStart, expected.volStart);
        EXPECT_FLOAT_EQ (actual.gate, expected.gate);
        EXPECT_FLOAT_EQ (actual.width, expected.width);
        EXPECT_EQ (actual.dropGapIdx, expected.dropGapIdx);
        EXPECT_EQ (actual.buildShape, expected.buildShape);
        EXPECT_EQ (actual.fxBits, expected.fxBits);
        EXPECT_EQ (actual.lengthCode, expected.lengthCode);
        EXPECT_FLOAT_EQ (actual.lfoDepth, expected.lfoDepth);
        EXPECT_FLOAT_EQ (actual.lfoFrom, expected.lfoFrom);
        EXPECT_FLOAT_EQ (actual.lfoTo, expected.lfoTo);
        EXPECT_EQ (actual.lfoShape, expected.lfoShape);
        EXPECT_EQ (actual.lfoTarget, expected.lfoTarget);
        EXPECT_EQ (actual.lfoDepthLane, expected.lfoDepthLane);
        EXPECT_EQ (actual.lfoFree, expected.lfoFree);
        EXPECT_FLOAT_EQ (actual.glitch, expected.glitch);
        EXPECT_FLOAT_EQ (actual.pan, expected.pan);
        EXPECT_EQ (actual.tapeStop, expected.tapeStop);
        EXPECT_EQ (actual.chopType, expected.chopType);
        expectSlotsEqual (actual, expected);
        EXPECT_EQ (actual.melody, expected.melody);
        EXPECT_EQ (actual.sample, expected.sample);
        EXPECT_EQ (actual.sidechain, expected.sidechain);
        EXPECT_EQ (actual.endFill, expected.endFill);
        EXPECT_EQ (actual.dropGapOn, expected.dropGapOn);
        EXPECT_FLOAT_EQ (actual.hitFrom, expected.hitFrom);
        EXPECT_FLOAT_EQ (actual.hitTo, expected.hitTo);
        EXPECT_EQ (actual.hitSync, expected.hitSync);
        EXPECT_EQ (actual.revType, expected.revType);
        EXPECT_EQ (actual.echoType, expected.echoType);
        EXPECT_EQ (actual.echoTime, expected.echoTime);
    }

    /** The implementer's choices of one entry as one line: pattern, pitch, glide, the seven
        depths, drop gap, build shape, BOMBER bits, length code and the used lane modulators. */
    std::string freeChoices (const FactoryPreset& p)
    {
        std::ostringstream line;
        // Four significant digits keep the text short and stable: 0.55f prints as 0.55 and seven
        // ninths as 0.7778. The price is that two values which agree in four digits print the
        // same.
        line.precision (4);
        // The field order here defines the golden lines further down, so changing it, or the
        // separators, changes every golden string at once. Glide is written as 0 or 1.
        line << p.pattern << ' ' << p.pitch << ' ' << (p.glide ? 1 : 0) << ' ' << p.hp << ' ' << p.lp << ' '
             << p.reverb << ' ' << p.delay << ' ' << p.volStart << ' ' << p.gate << ' ' << p.width << ' '
             << p.dropGapIdx << ' ' << p.buildShape << ' ' << p.fxBits << ' ' << p.lengthCode;

        // Appends used slots as lane:shape:from:to, for example 4:9:0:1. Empty slots are left out,
        // so a line without modulators ends at the length code.
        for (const auto& slot : p.laneMods)
            if (slot.lane >= 0)
                line << ' ' << slot.lane << ':' << slot.shape << ':' << slot.from << ':' << slot.to;

        return line.str();
    }

    // One stretch of neighbouring entries that carry the same category, with their names in table
    // order.
    struct Run
    {
        const char* category;
        // Index of the run's first entry. It doubles as the key by which forRun finds the run.
        int first;
        std::vector<const char*> names;
    };

    // The expected layout of the whole table, built once on the first call. A category can appear
    // in more than one run, as "Rhythmic Sequencer" does at 103 and again at 118, which is why
    // runs are told apart by their start and not by their category.
    const std::vector<Run>& runs()
    {
        static const std::vector<Run> table {
            { "Snare Rolls", 0, { "Classic Snare Roll", "Tight Club Roll", "Big Room Snare", "Triplet Tension", "Roll & Break", "Half-Time Lift", "Layered Snare Build" } },
            { "Risers", 7, { "Festival Riser", "Two Octave Launch", "Dark Filter Rise", "Sky Lift", "Slow Burn", "Swell & Dip Riser" } },
            { "Bouncing", 13, { "Bouncing Rise", "Double Bounce", "Reverse Bounce", "Long Bounce 16", "Bounce Pump" } },
            { "Vocal", 18, { "Vocal Echo Tunnel", "Vocal Stutter Lift", "Vocal Chop Climb", "Ghost Voice", "Vocal Tape Rise", "Shout Repeater" } },
            { "Quenzel", 24, { "Stutter Climb", "Vocal Chop Builder", "Pitch Drop Chops", "Reverse Tails", "Gate Lab", "Gate Lab Long", "Glitch Mix", "Tape Wobble Chops", "Decay Chops", "Half Stutter", "Offbeat Repeat", "Drop Switch", "Chop Tape Drop", "Chop Fill 1 Bar", "Chop Fill 2 Bars", "Vocal Chop Fill" } },
            { "Tech House", 40, { "Tech House Clap", "Swing Clap Climb", "Offbeat Pump", "Quarter Pump", "Rim Gallop", "Minimal Tick", "Long Build Tech House", "Filter Emerge 16", "Pump & Clap" } },
            { "Melodic Techno", 49, { "Gallop Melodic", "Melodic LFO Drop", "Hypnotic Tremolo", "Filter Wobble Rise", "Saw Pump Breakdown", "Long Melodic Build", "Auto-Pan Arp Rise", "Scratch LFO Build", "LFO On / Off" } },
            { "Afro House", 58, { "Afro Tresillo", "Clave Build", "Desert Echo", "Organic Swing", "Afro Shaker Bounce", "Afro Long Tresillo" } },
            { "Trance / Festival", 64, { "Trance 16th Classic", "Uplifter Triplets", "Psy Rush", "Hands Up", "32 Bar Epic" } },
            { "Fills", 69, { "Snare Fill 1 Bar", "Break Fill", "Triplet Fill", "Bounce Fill", "Glitch Fill", "Tape Stop Fill", "2 Bar Roll Fill", "Echo Throw Fill", "Stutter Pan Fill" } },
            { "FX / Experimental", 78, { "Ping Pong Chaos", "Stepped Ladder", "Underwater Lift", "Freeze Wash", "Glitch Gate", "Glitch Riser", "Tape Stop Drop", "Tremolo Ramp", "Stretch LFO 2k" } },
            { "Melodic Techno Chops", 87, { "Melodic Chop Loop", "Melodic Roll Chop", "Dark Half-Time Chop", "Reverse Tail Groove" } },
            { "Afro Chops", 91, { "Afro Chop Loop", "Afro Gate Groove", "Afro Clave Chop", "Afro Shaker Gate" } },
            { "Tech House Chops", 95, { "Tech House Chop", "Tech Stutter Loop", "Tech Vocal Stab", "Glitch Groove" } },
            { "Vocal Groove Chops", 99, { "House Vocal Chop", "Trance Gate Vocal", "Half-Time Vocal", "Glitch Vocal Loop" } },
            { "Rhythmic Sequencer", 103, { "Pedal Arp Bend", "Octave Bounce Seq", "Minor Arp Rise", "Piano Chord Rhythm", "Dub Chord Steps", "Pendulum E-Piano", "Afro Kalimba Steps", "Trance Arp Lift", "Dark Rolling Seq" } },
            { "Melodic", 112, { "3-3-2 Pluck Rise", "3-3-2 Kalimba Fall", "3-3-2 E-Piano Call", "3-3-2 Dorian Marimba", "3-3-2 Octave Hook Rise", "3-3-2 Bell Tape Build" } },
            { "Rhythmic Sequencer", 118, { "Rate Pattern Speed-Up", "Rate Pattern Stretch" } },
            { "Classic", 120, { "Classic Pump", "Soft Pump", "Hard Duck", "Kick Duck Short", "Long Pump 1/2", "Pump 1/8", "Swing Pump", "Korsa SC (Low + Mid)", "Low Only Duck", "Bass Duck, Mids Breathe", "Low to High (2 bars)", "Offbeat Gate", "Trance Gate 1", "Trance Gate 2", "Afro Gate 3-3-2", "Tremolo 1/8", "Dub Echo Throw", "Wide Plate" } },
        };

        return table;
    }

    /** Calls check for every entry of the run that starts at first. */
    void forRun (int first, std::function<void (const FactoryPreset&)> check)
    {
        // Searches for the run whose start equals the argument, then hands its entries to check in
        // order. The argument has to be one of the starts in runs(); with another number check is
        // not called at all, so nothing inside it is tested.
        for (const auto& run : runs())
        {
            if (run.first != first)
                continue;

            for (size_t k = 0; k < run.names.size(); ++k)
            {
                // Indexes are the run's start plus the position of the name, so the length of the
                // name list decides how many entries are visited: 7 with six names covers 7 to 12.
                const auto& p = preset (first + (int) k);
                SCOPED_TRACE (p.name);
                check (p);
            }
        }
    }
}

//==============================================================================
TEST (FactoryPresetTable, holdsTheNamedEntriesInTableOrderOnce)
{
    // This has to be an ASSERT, because the loop below reads entries by unchecked index and would
    // run off the end of a shorter table.
    ASSERT_EQ (numPresets(), 138);
    // Compares addresses, not contents: a function that built a fresh vector on each call would
    // fail here even with equal entries.
    EXPECT_EQ (&factoryPresets(), &presets()) << "the table is built once and shared";

    int next = 0;
    std::set<std::string> categories, names;

    for (const auto& run : runs())
    {
        // A run must begin where the one before ended. The first has seven names, so the second
        // has to start at 7, and its six names put the third at 13. This is what makes the start
        // numbers used elsewhere trustworthy as indexes.
        EXPECT_EQ (run.first, next);

        for (const auto* name : run.names)
        {
            EXPECT_STREQ (preset (next).category, run.category) << "entry " << next;
            EXPECT_STREQ (preset (next).name, name) << "entry " << next;
            categories.insert (run.category);
            names.insert (name);
            ++next;
        }
    }

    // The names in runs() must add up to the table size as well; without this a run missing at the
    // end would leave its entries unnamed.
    EXPECT_EQ (next, 138);
    EXPECT_EQ (categories.size(), 18u) << "19 runs, with the two \"Rhythmic Sequencer\" runs apart";

    // Stored preset files are found by category and name, so no two entries may share a name.
    EXPECT_EQ (names.size(), 138u);
}

// Nine entries are written out completely and compared in all fields, including those the record
// leaves at their defaults. The golden lines near the end cover every entry but leave out fields
// such as the LFO, melody, sample and sidechain, which are covered here for these nine.
TEST (FactoryPresetTable, entriesGivenInFullMatchFieldByField)
{
    std::vector<FactoryPreset> expected;

    {
        // The braces fill the fields by position: category, name, pattern, pitch, glide, hp, lp,
        // reverb, delay, volStart, gate, width, dropGapIdx, buildShape, fxBits. Fields after that
        // keep their defaults unless a line below sets them, so reordering the members of
        // FactoryPreset would silently change what these records mean.
        FactoryPreset p { "Snare Rolls", "Classic Snare Roll", 0, 12.0f, true, 0.55f, 0.2f, 0.4f, 0.1f, -9.0f, 0.25f, 0.3f, 2, 1, 10 };
        // A modulator slot reads as lane, shape, from, to: here lane 4 with shape 9 over the full
        // range.
        p.laneMods[0] = { 4, 9, 0.0f, 1.0f };
        expected.push_back (p);
    }
    {
        FactoryPreset p { "Vocal", "Vocal Stutter Lift", 1, 7.0f, false, 0.4f, 0.1f, 0.3f, 0.2f, -7.0f, 0.7f, 0.4f, 2, 5, 34 };
        p.chopType = 11;
        p.glitch = 0.5f;
        p.laneMods[0] = { 7, 23, 0.3f, 1.0f };
        expected.push_back (p);
    }
    {
        FactoryPreset p { "Quenzel", "Pitch Drop Chops", 18, 5.0f, false, 0.4f, 0.2f, 0.3f, 0.2f, -7.0f, 0.3f, 0.3f, 2, 0, 130 };
        p.chopType = 2;
        p.glitch = 0.8f;
        p.dropGapOn = true;
        expected.push_back (p);
    }
    {
        FactoryPreset p { "Melodic Techno", "Melodic LFO Drop", 12, 0.0f, true, 0.3f, 0.3f, 0.5f, 0.25f, -9.0f, 0.0f, 0.5f, 2, 3, 24 };
        p.lengthCode = 4;
        p.lfoDepth = 0.85f;
        // Written as a fraction of nine because the setter stores LFO ends in ninths; a rounded
        // decimal such as 0.33f would not match.
        p.lfoFrom = 3.0f / 9.0f;
        p.lfoTo = 7.0f / 9.0f;
        p.lfoDepthLane = true;
        p.laneMods[0] = { 11, 6, 3.0f / 9.0f, 7.0f / 9.0f };
        expected.push_back (p);
    }
    {
        FactoryPreset p { "FX / Experimental", "Ping Pong Chaos", 11, 12.0f, false, 0.4f, 0.2f, 0.4f, 0.75f, -8.0f, 0.3f, 0.8f, 2, 5, 80 };
        p.laneMods[0] = { 5, 18, 0.0f, 1.0f };
        p.laneMods[1] = { 9, 20, 0.15f, 0.85f };
        p.laneMods[2] = { 8, 21, 0.0f, 1.0f };
        expected.push_back (p);
    }
    {
        FactoryPreset p { "FX / Experimental", "Stretch LFO 2k", 12, 0.0f, true, 0.3f, 0.2f, 0.4f, 0.1f, -9.0f, 0.0f, 0.4f, 2, 3, 8 };
        p.lengthCode = 4;
        p.lfoDepth = 0.9f;
        p.lfoFrom = 0.0f;
        p.lfoTo = 0.0f;
        p.lfoDepthLane = true;
        p.lfoFree = true;
        p.laneMods[0] = { 11, 26, 0.0f, 1.0f };
        expected.push_back (p);
    }
    {
        FactoryPreset p { "Rhythmic Sequencer", "Pedal Arp Bend", 1, 1.0f, true, 0.5f, 0.45f, 0.35f, 0.2f, -6.0f, 0.35f, 0.4f, 2, 0, 12 };
        p.lengthCode = 4;
        p.laneMods[0] = { 2, 22, 0.0f, 1.0f };
        p.laneMods[1] = { 3, 0, 0.0f, 1.0f };
        // An LFO slot reads as lane, shape, rate, depth, where the rate is a whole-number code. It
        // is not the layout of the modulator slots above.
        p.laneLfos[0] = { 1, 0, 0, 0.35f };
        p.laneLfos[1] = { 3, 1, 1, 0.45f };
        p.melody = 6;
        p.sample = 30;
        expected.push_back (p);
    }
    {
        FactoryPreset p { "Rhythmic Sequencer", "Rate Pattern Stretch", 24, 0.0f, true, 0.35f, 0.3f, 0.35f, 0.15f, -7.0f, 0.3f, 0.35f, 2, 3, 10 };
        p.lengthCode = 4;
        p.laneMods[0] = { 13, 26, 0.0f, 1.0f };
        p.hitFrom = 0.15f;
        p.hitTo = 0.95f;
        p.hitSync = false;
        expected.push_back (p);
    }
    {
        FactoryPreset p { "Classic", "Classic Pump", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 };
        p.lengthCode = 2;
        p.sidechain = 0;
        expected.push_back (p);
    }

    // Entries are found by name here, so a moved entry still compares equal; the block after it
    // pins the positions separately.
    for (const auto& p : expected)
        expectSamePreset (preset (indexOf (p.name)), p);

    // The positions matter on their own account: many tests below address entries by number, and
    // sampleForCategory uses the index to choose a sound.
    EXPECT_EQ (indexOf ("Classic Snare Roll"), 0);
    EXPECT_EQ (indexOf ("Vocal Stutter Lift"), 19);
    EXPECT_EQ (indexOf ("Pitch Drop Chops"), 26);
    EXPECT_EQ (indexOf ("Melodic LFO Drop"), 50);
    EXPECT_EQ (indexOf ("Ping Pong Chaos"), 78);
    EXPECT_EQ (indexOf ("Stretch LFO 2k"), 86);
    EXPECT_EQ (indexOf ("Pedal Arp Bend"), 103);
    EXPECT_EQ (indexOf ("Rate Pattern Stretch"), 119);
    EXPECT_EQ (indexOf ("Classic Pump"), 120);
}

// Counts how often each value occurs in a column. Because the counts of one column add up to 138,
// changing a single entry shifts two of them, one down and one up. What this can't see is two
// entries swapping values, which the golden lines catch.
TEST (FactoryPresetTable, columnsHaveTheirExactCounts)
{
    using IntMap = std::map<int, int>;
    using FloatMap = std::map<float, int>;

    const auto patterns = histogram<int> ([] (const FactoryPreset& p) { return p.pattern; });
    // 25 different whole numbers with 0 as the smallest and 24 as the largest leave no gap, so
    // together these three checks prove that every pattern from 0 to 24 is in use.
    EXPECT_EQ (patterns.size(), 25u) << "every rate pattern occurs";
    EXPECT_EQ (patterns.begin()->first, 0);
    EXPECT_EQ (patterns.rbegin()->first, 24);
    EXPECT_EQ (patterns.at (1), 51);
    EXPECT_EQ (patterns.at (0), 9);
    EXPECT_EQ (patterns.at (12), 9);
    EXPECT_EQ (patterns.at (22), 9);
    // Rare values are pinned by name as well, since a count of 2 alone would not notice that
    // another pair of entries uses them.
    EXPECT_EQ (namesWhere ([] (const FactoryPreset& p) { return p.pattern == 24; }),
               (std::set<std::string> { "Rate Pattern Speed-Up", "Rate Pattern Stretch" }));

    // The sums confirm the table size: 7 + 5 + 33 + 76 + 14 + 3 is 138. A length code missing from
    // this map must not occur at all, because the maps are compared as a whole.
    EXPECT_EQ (histogram<int> ([] (const FactoryPreset& p) { return p.lengthCode; }),
               (IntMap { { 0, 7 }, { 1, 5 }, { 2, 33 }, { 3, 76 }, { 4, 14 }, { 5, 3 } }));
    EXPECT_EQ (namesWhere ([] (const FactoryPreset& p) { return p.lengthCode == 5; }),
               (std::set<std::string> { "Long Build Tech House", "Long Melodic Build", "32 Bar Epic" }));

    EXPECT_EQ (histogram<float> ([] (const FactoryPreset& p) { return p.pitch; }),
               (FloatMap { { 0.0f, 63 }, { 1.0f, 1 }, { 2.0f, 3 }, { 3.0f, 16 }, { 5.0f, 20 }, { 7.0f, 14 }, { 12.0f, 17 }, { 19.0f, 2 }, { 24.0f, 2 } }));
    EXPECT_EQ (namesWhere ([] (const FactoryPreset& p) { return p.pitch == 24.0f; }),
               (std::set<std::string> { "Festival Riser", "Two Octave Launch" }));
    EXPECT_EQ (namesWhere ([] (const FactoryPreset& p) { return p.pitch == 1.0f; }),
               (std::set<std::string> { "Pedal Arp Bend" }));

    EXPECT_EQ (histogram<int> ([] (const FactoryPreset& p) { return p.glide ? 1 : 0; }), (IntMap { { 0, 19 }, { 1, 119 } }));

    EXPECT_EQ (histogram<int> ([] (const FactoryPreset& p) { return p.dropGapIdx; }),
               (IntMap { { 0, 42 }, { 1, 19 }, { 2, 62 }, { 3, 14 }, { 4, 1 } }));
    EXPECT_EQ (namesWhere ([] (const FactoryPreset& p) { return p.dropGapIdx == 4; }),
               (std::set<std::string> { "Freeze Wash" }));

    // Shapes 6 and 13 are absent from the list on purpose of the comparison: an entry using either
    // would add a key and fail the test.
    EXPECT_EQ (histogram<int> ([] (const FactoryPreset& p) { return p.buildShape; }),
               (IntMap { { 0, 29 }, { 1, 24 }, { 2, 3 }, { 3, 21 }, { 4, 7 }, { 5, 6 }, { 7, 1 }, { 8, 1 }, { 9, 1 }, { 10, 1 }, { 11, 1 }, { 12, 1 }, { 14, 1 }, { 15, 5 }, { 16, 36 } }));

    EXPECT_EQ (namesWhere ([] (const FactoryPreset& p) { return p.fxBits == 0; }).size(), 18u);

    // Indexed by bit number, so the order of these eight counts must stay the order of the bits in
    // fxBits.
    const int expectedBits[] = { 16, 70, 14, 89, 38, 12, 11, 19 }; // pitch, hp, lp, reverb, delay, gate, width, glitch

    // One entry may add to several counts. An fxBits of 162 is 128 + 32 + 2 and is counted under
    // bits 1, 5 and 7.
    for (int bit = 0; bit < 8; ++bit)
    {
        int count = 0;

        for (const auto& p : presets())
            count += hasBit (p, bit) ? 1 : 0;

        EXPECT_EQ (count, expectedBits[bit]) << "BOMBER target " << bit;
    }

    // The loop above looks at bits 0 to 7 alone, so a stray higher bit would slip past it. The
    // mask keeps everything above the low byte and demands that it is 0.
    for (const auto& p : presets())
        EXPECT_EQ (p.fxBits & ~0xff, 0) << p.name;
}

// Follows the modulator slots from two sides: how many an entry uses, and which lanes, shapes and
// ranges they have. The two agree on the total, since 39 + 2 x 11 + 3 is 64 and the counts per
// lane below add up to 64 too.
TEST (FactoryPresetTable, laneModulatorsHaveTheirExactCountsAndRanges)
{
    using IntMap = std::map<int, int>;

    EXPECT_EQ (histogram<int> ([] (const FactoryPreset& p) { return usedLaneMods (p); }),
               (IntMap { { 0, 87 }, { 1, 39 }, { 2, 11 }, { 3, 1 } }));
    EXPECT_EQ (namesWhere ([] (const FactoryPreset& p) { return usedLaneMods (p) == 3; }),
               (std::set<std::string> { "Ping Pong Chaos" }));

    IntMap laneCounts;
    // Multisets, because the same range may occur twice: two pan modulators both run from 0.35 to
    // 0.65, and a plain set would hide one of them. The pairs are ordered and compared exactly,
    // without a float tolerance.
    std::multiset<std::pair<float, float>> panRanges, reverbRanges, lfoRateRanges;
    int gateFromRaised = 0;

    for (const auto& p : presets())
    {
        SCOPED_TRACE (p.name);

        for (int k = 0; k < FactoryPreset::numLaneMods; ++k)
        {
            const auto& slot = p.laneMods[(size_t) k];

            // Used slots come first: an empty slot is never followed by a used one.
            if (slot.lane < 0)
            {
                // At the first empty slot, k slots have been passed and all were used. If one more
                // were used behind it, the count over the whole array would exceed k; an empty
                // slot 0 with a used slot 1 gives 1 against 0.
                EXPECT_EQ (usedLaneMods (p), k);
                break;
            }

            // Lanes run from 0 to 14. The lower end needs no check here, because a negative lane
            // has already left the loop.
            EXPECT_LE (slot.lane, 14);
            EXPECT_GE (slot.shape, 0);
            EXPECT_LE (slot.shape, 28);
            ++laneCounts[slot.lane];
            const auto range = std::make_pair (slot.from, slot.to);

            // Four lanes may have their own from and to, each under its own rule. Any other lane
            // has to sweep the full 0 to 1, so a partial range on, say, the delay lane fails in
            // the default branch.
            switch (slot.lane)
            {
                case lanes::pan:
                    EXPECT_EQ (slot.shape, 20) << "pan swings left and right";
                    panRanges.insert (range);
                    break;

                case lanes::gate:
                    EXPECT_FLOAT_EQ (slot.to, 1.0f);
                    EXPECT_TRUE (slot.from == 0.0f || slot.from == 0.2f || slot.from == 0.3f) << slot.from;
                    // Counts the gate modulators that start above 0. Four of the six do, with 0.2
                    // or 0.3 as their start.
                    gateFromRaised += slot.from > 0.0f ? 1 : 0;
                    break;

                case lanes::reverb:
                    // Only collected here, since the rule for reverb concerns the ranges as a
                    // group: besides the values allowed, each raised end has to occur somewhere.
                    reverbRanges.insert (range);
                    break;

                case lanes::lfoRate:
                    lfoRateRanges.insert (range);
                    break;

                default:
                    EXPECT_FLOAT_EQ (slot.from, 0.0f);
                    EXPECT_FLOAT_EQ (slot.to, 1.0f);
                    break;
            }
        }
    }

    // Lanes without a modulator are missing from the expected map, so the first modulator on such
    // a lane makes the comparison fail even if the total stays the same.
    EXPECT_EQ (laneCounts, (IntMap { { lanes::hp, 2 }, { lanes::lp, 12 }, { lanes::reverb, 10 }, { lanes::delay, 15 }, { lanes::gate, 6 }, { lanes::width, 7 }, { lanes::pan, 6 }, { lanes::lfoDepth, 1 }, { lanes::lfoRate, 4 }, { lanes::hitRate, 1 } }));

    EXPECT_EQ (panRanges, (std::multiset<std::pair<float, float>> { { 0.3f, 0.7f }, { 0.25f, 0.75f }, { 0.35f, 0.65f }, { 0.35f, 0.65f }, { 0.3f, 0.7f }, { 0.15f, 0.85f } }));
    EXPECT_EQ (gateFromRaised, 4);
    // The pair with five ninths at both ends is a range without movement: whatever its shape does,
    // the lane stays at that value.
    EXPECT_EQ (lfoRateRanges, (std::multiset<std::pair<float, float>> { { ninths (3), ninths (7) }, { ninths (3), ninths (7) }, { ninths (5), ninths (5) }, { 0.0f, 1.0f } }));

    // A reverb modulator either sweeps the whole lane or starts from a bed of 0.2 or 0.3 and
    // tops out at 0.8, 0.9 or 1; each of those ends is used.
    std::set<float> raisedFroms, raisedTos;

    // Full sweeps are set aside first. The others feed the two sets below, which fail when, for
    // instance, the last entry topping out at 0.8 disappears.
    for (const auto& [from, to] : reverbRanges)
    {
        if (from == 0.0f && to == 1.0f)
            continue;

        EXPECT_TRUE (from == 0.2f || from == 0.3f) << from;
        EXPECT_TRUE (to == 0.8f || to == 0.9f || to == 1.0f) << to;
        raisedFroms.insert (from);
        raisedTos.insert (to);
    }

    EXPECT_EQ (raisedFroms, (std::set<float> { 0.2f, 0.3f }));
    EXPECT_EQ (raisedTos, (std::set<float> { 0.8f, 0.9f, 1.0f }));
}

// Checks the seven depth columns for two things: that values sit on a coarse grid, and that the
// smallest and largest are exactly those listed.
TEST (FactoryPresetTable, depthsStayInTheirRangesAndSteps)
{
    // The pointer to member lets one loop serve all seven columns. low and high are the extremes
    // that must be reached, not just limits that must be kept.
    struct Depth
    {
        const char* name;
        float FactoryPreset::*field;
        float low, high;
    };

    const Depth depths[] = {
        { "hp", &FactoryPreset::hp, 0.1f, 0.7f },
        { "lp", &FactoryPreset::lp, 0.0f, 1.0f },
        { "reverb", &FactoryPreset::reverb, 0.2f, 0.9f },
        { "delay", &FactoryPreset::delay, 0.0f, 0.75f },
        { "volStart", &FactoryPreset::volStart, -12.0f, -2.0f },
        { "gate", &FactoryPreset::gate, 0.0f, 0.85f },
        { "width", &FactoryPreset::width, 0.2f, 0.8f },
    };

    for (const auto& depth : depths)
    {
        SCOPED_TRACE (depth.name);
        // Starting values far outside the range of the columns, with low above high, so that the
        // first entry looked at replaces both.
        float low = 100.0f, high = -100.0f;

        for (int i = 0; i < numPresets(); ++i)
        {
            const auto value = preset (i).*depth.field;
            // Levels move in whole units, the other depths in steps of 0.05, so the step has to be
            // chosen per column.
            const bool isVolume = depth.field == &FactoryPreset::volStart;

            if (isVolume && std::strcmp (preset (i).name, "Filter Emerge 16") == 0)
            {
                // The single level that is off the grid. It gets an exact check of its own,
                // because -8.6 lies 0.4 from the nearest whole number and onStep would reject it.
                EXPECT_FLOAT_EQ (value, -8.6f);
            }
            else
            {
                EXPECT_TRUE (onStep (value, isVolume ? 1.0f : 0.05f)) << preset (i).name << ": " << value;
            }

            // The chop loops and the "Classic" run keep their own flat values.
            if (isChopLoop (i) || isClassic (i))
                continue;

            // Entries skipped above still had their step checked, but they stay out of the
            // extremes. Their hp and volStart of 0 would otherwise turn the expected hp minimum of
            // 0.1 into 0 and the volStart maximum of -2 into 0.
            low = std::min (low, value);
            high = std::max (high, value);
        }

        // Equality and not a bound: the column fails both when a value goes beyond the range and
        // when the last entry at one end moves inwards. For hp the end at 0.7 is held by "Sky
        // Lift" alone.
        EXPECT_FLOAT_EQ (low, depth.low);
        EXPECT_FLOAT_EQ (high, depth.high);
    }
}

// Each map lists the entries that set certain fields, keyed by table index. An entry missing from
// a map is expected to have the defaults, so the test catches a wrong value, a forgotten one, and
// one set where it does not belong. Inserting an entry into the table shifts all these keys.
TEST (FactoryPresetTable, ruleBoundFieldsAreSetExactlyWhereListed)
{
    // Index to chop type and glitch amount. The loops from 87 to 102 carry the full 1.0 while the
    // entries before them stay at 0.8 or below.
    const std::map<int, std::pair<int, float>> chops {
        { 19, { 11, 0.5f } },
        { 20, { 10, 0.7f } },
        { 22, { 6, 0.6f } },
        { 24, { 1, 0.8f } },
        { 25, { 10, 0.8f } },
        { 26, { 2, 0.8f } },
        { 27, { 3, 0.8f } },
        { 28, { 4, 0.8f } },
        { 29, { 4, 0.8f } },
        { 30, { 5, 0.8f } },
        { 31, { 6, 0.8f } },
        { 32, { 7, 0.8f } },
        { 33, { 9, 0.8f } },
        { 34, { 11, 0.8f } },
        { 35, { 12, 0.8f } },
        { 36, { 1, 0.8f } },
        { 37, { 8, 0.8f } },
        { 38, { 5, 0.8f } },
        { 39, { 10, 0.8f } },
        { 73, { 5, 0.8f } },
        { 77, { 11, 0.6f } },
        { 82, { 4, 0.5f } },
        { 83, { 1, 0.7f } },
        { 87, { 13, 1.0f } },
        { 88, { 14, 1.0f } },
        { 89, { 21, 1.0f } },
        { 90, { 13, 1.0f } },
        { 91, { 15, 1.0f } },
        { 92, { 16, 1.0f } },
        { 93, { 15, 1.0f } },
        { 94, { 16, 1.0f } },
        { 95, { 17, 1.0f } },
        { 96, { 18, 1.0f } },
        { 97, { 19, 1.0f } },
        { 98, { 22, 1.0f } },
        { 99, { 19, 1.0f } },
        { 100, { 20, 1.0f } },
        { 101, { 21, 1.0f } },
        { 102, { 22, 1.0f } },
    };

    // What an entry with a melody must state. Pattern and length are included because they are set
    // together with the melody for these entries.
    struct Sequence
    {
        int pattern, melody, sample, lengthCode;
    };

    // Covers 103 to 117 without a gap. Entries 118 and 119 share a category with the first nine
    // but have neither melody nor sample, so they are left out and fall under the defaults.
    const std::map<int, Sequence> sequences {
        { 103, { 1, 6, 30, 4 } },
        { 104, { 1, 2, 38, 3 } },
        { 105, { 1, 3, 30, 4 } },
        { 106, { 21, 1, 22, 3 } },
        { 107, { 22, 7, 35, 3 } },
        { 108, { 1, 5, 25, 3 } },
        { 109, { 22, 8, 29, 3 } },
        { 110, { 1, 10, 30, 4 } },
        { 111, { 1, 11, 33, 3 } },
        { 112, { 22, 12, 30, 3 } },
        { 113, { 22, 13, 29, 3 } },
        { 114, { 22, 14, 25, 3 } },
        { 115, { 22, 15, 28, 3 } },
        { 116, { 22, 16, 13, 4 } },
        { 117, { 22, 12, 27, 3 } },
    };

    // from and to are whole numbers of ninths here and are converted with ninths() when compared,
    // which keeps the table readable: 3 and 7 stand for about 0.333 and 0.778.
    struct Lfo
    {
        float depth;
        int from, to, shape, target;
        bool depthLane;
    };

    const std::map<int, Lfo> lfos {
        { 50, { 0.85f, 3, 7, 0, 0, true } },
        { 51, { 0.7f, 5, 8, 1, 0, false } },
        { 52, { 0.8f, 2, 5, 0, 1, false } },
        { 53, { 1.0f, 3, 5, 4, 0, true } },
        { 54, { 0.6f, 1, 5, 0, 0, false } },
        { 55, { 0.8f, 3, 5, 0, 2, true } },
        { 56, { 0.85f, 3, 7, 5, 0, true } },
        { 57, { 0.9f, 5, 5, 2, 0, false } },
        { 62, { 0.4f, 5, 6, 1, 2, true } },
        { 77, { 0.9f, 3, 5, 2, 2, true } },
        { 86, { 0.9f, 0, 0, 0, 0, true } },
    };

    // Expected LFO slots in slot order, in the layout lane, shape, rate, depth. An entry with two,
    // such as 103, must have them in the first two slots in this order.
    const std::map<int, std::vector<PresetLaneLfo>> laneLfos {
        { 90, { { 4, 0, 0, 0.5f } } },
        { 94, { { 9, 1, 1, 0.5f } } },
        { 103, { { 1, 0, 0, 0.35f }, { 3, 1, 1, 0.45f } } },
        { 107, { { 3, 0, 0, 0.4f } } },
        { 111, { { 3, 0, 1, 0.35f } } },
        { 114, { { 3, 0, 0, 0.35f } } },
    };

    // Index to end fill number; entries not listed must have 0. The tape stop map after it works
    // the same way.
    const std::map<int, int> endFills { { 2, 3 }, { 3, 6 }, { 7, 2 }, { 8, 2 }, { 10, 4 }, { 11, 3 }, { 12, 5 }, { 54, 1 }, { 63, 6 }, { 67, 3 }, { 110, 2 }, { 116, 2 }, { 117, 1 } };
    const std::map<int, int> tapeStops { { 36, 3 }, { 74, 2 }, { 84, 3 } };

    // Reverb type, echo type and echo time travel together, so an entry that changes one of them
    // lists all three.
    struct Space
    {
        int revType, echoType, echoTime;
    };

    const std::map<int, Space> spaces {
        { 89, { 3, 0, 2 } },
        { 90, { 2, 0, 2 } },
        { 93, { 1, 1, 1 } },
        { 95, { 0, 0, 2 } },
        { 96, { 0, 0, 2 } },
        { 97, { 1, 0, 1 } },
        { 99, { 2, 0, 2 } },
        { 101, { 3, 0, 2 } },
        { 106, { 2, 0, 2 } },
        { 107, { 1, 3, 2 } },
        { 109, { 1, 1, 1 } },
        { 113, { 2, 1, 1 } },
        { 136, { 1, 3, 2 } },
        { 137, { 2, 0, 2 } },
    };

    // Sidechain numbers for entries 120 to 135 in order. The sequence skips 6, 8, 13 and 17, so
    // the number can't be computed from the index: entry 132 is at position 12 and gets 15, not
    // 12.
    const int sidechains[] = { 0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 12, 14, 15, 16, 18, 19 };

    for (int i = 0; i < numPresets(); ++i)
    {
        const auto& p = preset (i);
        SCOPED_TRACE (std::to_string (i) + " " + p.name);

        // The lookup goes through count first because at() throws on a missing key and these const
        // maps have no operator[]. The pair 0 and 0.0f is what an entry without chops must hold.
        const auto chop = chops.count (i) != 0 ? chops.at (i) : std::make_pair (0, 0.0f);
        EXPECT_EQ (p.chopType, chop.first);
        EXPECT_FLOAT_EQ (p.glitch, chop.second);

        if (sequences.count (i) != 0)
        {
            EXPECT_EQ (p.pattern, sequences.at (i).pattern);
            EXPECT_EQ (p.melody, sequences.at (i).melody);
            EXPECT_EQ (p.sample, sequences.at (i).sample);
            EXPECT_EQ (p.lengthCode, sequences.at (i).lengthCode);
        }
        else
        {
            // Without a sequence, the pattern and length are left to the other tests. Just the
            // melody and sample have to be at their empty values, and those differ: 0 means no
            // melody, while no sample is -1 since 0 is a valid sound.
            EXPECT_EQ (p.melody, 0);
            EXPECT_EQ (p.sample, -1);
        }

        // The fallback repeats the defaults of a fresh record: depth 0, but ends at three and five
        // ninths. An entry without an LFO must keep those ends untouched.
        const auto lfo = lfos.count (i) != 0 ? lfos.at (i) : Lfo { 0.0f, 3, 5, 0, 0, false };
        EXPECT_FLOAT_EQ (p.lfoDepth, lfo.depth);
        EXPECT_FLOAT_EQ (p.lfoFrom, ninths (lfo.from));
        EXPECT_FLOAT_EQ (p.lfoTo, ninths (lfo.to));
        EXPECT_EQ (p.lfoShape, lfo.shape);
        EXPECT_EQ (p.lfoTarget, lfo.target);
        EXPECT_EQ (p.lfoDepthLane, lfo.depthLane);
        // Entry 86 alone has a free-running LFO. It is tested apart from the map because the flag
        // is not among the arguments that setLfo takes.
        EXPECT_EQ (p.lfoFree, i == 86);

        const auto expectedSlots = laneLfos.count (i) != 0 ? laneLfos.at (i) : std::vector<PresetLaneLfo> {};

        for (size_t k = 0; k < p.laneLfos.size(); ++k)
        {
            // The loop covers the slots of the entry, not those expected, and fills up with
            // default slots. An LFO too many therefore fails just as a missing one does.
            const auto slot = k < expectedSlots.size() ? expectedSlots[k] : PresetLaneLfo {};
            EXPECT_EQ (p.laneLfos[k].lane, slot.lane);
            EXPECT_EQ (p.laneLfos[k].shape, slot.shape);
            EXPECT_EQ (p.laneLfos[k].rate, slot.rate);
            EXPECT_FLOAT_EQ (p.laneLfos[k].depth, slot.depth);
        }

        EXPECT_EQ (p.endFill, endFills.count (i) != 0 ? endFills.at (i) : 0);
        EXPECT_EQ (p.tapeStop, tapeStops.count (i) != 0 ? tapeStops.at (i) : 0);
        EXPECT_EQ (p.dropGapOn, i == 26);

        // The fallback 1, 0, 2 equals the defaults of a fresh record. Some listed entries differ
        // from it in one number, such as 136 with echo type 3.
        const auto space = spaces.count (i) != 0 ? spaces.at (i) : Space { 1, 0, 2 };
        EXPECT_EQ (p.revType, space.revType);
        EXPECT_EQ (p.echoType, space.echoType);
        EXPECT_EQ (p.echoTime, space.echoTime);

        // Three cases: entry 118 runs from two to seven ninths, entry 119 from 0.15 to 0.95, and
        // the rest keep three to five ninths. Entry 119 is also the one with hitSync off.
        EXPECT_FLOAT_EQ (p.hitFrom, i == 118 ? ninths (2) : i == 119 ? 0.15f
                                                                     : ninths (3));
        EXPECT_FLOAT_EQ (p.hitTo, i == 118 ? ninths (7) : i == 119 ? 0.95f
                                                                   : ninths (5));
        EXPECT_EQ (p.hitSync, i != 119);

        // The range test comes first and protects the array: 120 to 135 map to its positions 0 to
        // 15. The last two entries, 136 and 137, belong to the same run but have no sidechain and
        // expect -1.
        EXPECT_EQ (p.sidechain, i >= 120 && i <= 135 ? sidechains[i - 120] : -1);
        EXPECT_FLOAT_EQ (p.pan, 0.0f);
    }
}

// For this run the build-up is switched off: pitch, both filter depths, level and gate are 0 and
// no modulator is used. What remains is the sidechain, or some reverb, delay and width in the few
// entries singled out below.
TEST (FactoryPresetTable, classicRunIsFlatWithItsSidechainOrThrow)
{
    for (int i = 120; i <= 137; ++i)
    {
        const auto& p = preset (i);
        SCOPED_TRACE (p.name);
        EXPECT_EQ (p.pattern, 1);
        EXPECT_EQ (p.lengthCode, 2);
        EXPECT_FLOAT_EQ (p.pitch, 0.0f);
        EXPECT_FLOAT_EQ (p.hp, 0.0f);
        EXPECT_FLOAT_EQ (p.lp, 0.0f);
        EXPECT_FLOAT_EQ (p.volStart, 0.0f);
        EXPECT_FLOAT_EQ (p.gate, 0.0f);
        EXPECT_EQ (p.dropGapIdx, 0);
        EXPECT_EQ (p.buildShape, 16);
        EXPECT_EQ (p.fxBits, 0);
        EXPECT_EQ (usedLaneMods (p), 0);

        // Entries 132 and 133 are the two trance gates with a touch of reverb. The chain below
        // then names 134, 136 and 137, and the other thirteen must be dry.
        const bool isGate = i == 132 || i == 133;
        const auto reverb = isGate ? 0.15f : i == 134 ? 0.1f
                                         : i == 136   ? 0.2f
                                         : i == 137   ? 0.45f
                                                      : 0.0f;
        EXPECT_FLOAT_EQ (p.reverb, reverb);
        EXPECT_FLOAT_EQ (p.delay, i == 136 ? 0.55f : 0.0f);
        EXPECT_FLOAT_EQ (p.width, i == 136 ? 0.2f : i == 137 ? 0.5f
                                                             : 0.0f);
    }

    // The "Classic" run and nothing else leaves BOMBER without a target.
    for (int i = 0; i < 120; ++i)
        EXPECT_NE (preset (i).fxBits, 0) << preset (i).name;
}

// Describes each run by rules, where other tests pin exact values. A new or edited entry that
// falls outside the ranges of its neighbours is reported here with its name, even if its counts
// were updated to match.
TEST (FactoryPresetTable, everyRunKeepsItsCategoryHabits)
{
    // Shared by the runs in which no entry may chop.
    const auto noChops = [] (const FactoryPreset& p) { EXPECT_EQ (p.chopType, 0); };

    forRun (0, [&] (const FactoryPreset& p) {
        noChops (p);
        EXPECT_EQ (p.sample, -1);
        EXPECT_EQ (p.sidechain, -1);
        EXPECT_EQ (p.melody, 0);
        EXPECT_FLOAT_EQ (p.lfoDepth, 0.0f);
        EXPECT_TRUE (isOneOf (p.pattern, { 0, 1, 2, 10, 13 }));
        EXPECT_TRUE (isOneOf (p.lengthCode, { 3, 4 }));
        EXPECT_TRUE (between (p.pitch, 5.0f, 12.0f));
        EXPECT_TRUE (between (p.hp, 0.45f, 0.6f));
        EXPECT_TRUE (between (p.lp, 0.0f, 0.3f));
        EXPECT_TRUE (between (p.reverb, 0.25f, 0.5f));
        EXPECT_TRUE (between (p.delay, 0.05f, 0.15f));
        EXPECT_TRUE (between (p.volStart, -10.0f, -8.0f));
        EXPECT_TRUE (between (p.gate, 0.2f, 0.5f));
        EXPECT_TRUE (between (p.width, 0.2f, 0.6f));
        EXPECT_TRUE (isOneOf (usedLaneMods (p), { 1, 2 }));
    });

    // Counters like this one live outside the lambda, which captures by reference, because the
    // rule is about the run as a whole and can be judged only after forRun has returned.
    int risersWithEndFill = 0;
    forRun (7, [&] (const FactoryPreset& p) {
        EXPECT_TRUE (p.glide);
        noChops (p);
        EXPECT_TRUE (isOneOf (p.pattern, { 0, 1, 3, 13 }));
        EXPECT_TRUE (isOneOf (p.pitch, { 0.0f, 12.0f, 19.0f, 24.0f }));
        EXPECT_TRUE (between (p.volStart, -12.0f, -6.0f));
        EXPECT_TRUE (isOneOf (p.buildShape, { 1, 3, 4, 8 }));
        risersWithEndFill += p.endFill != 0 ? 1 : 0;
    });
    // At present five of the six risers have one: 7, 8, 10, 11 and 12. The check asks for more
    // than half, so one of them may lose its fill without a failure here, though the exact map
    // above would still report it.
    EXPECT_GT (risersWithEndFill, 3);

    int bouncesWithPan = 0;
    forRun (13, [&] (const FactoryPreset& p) {
        EXPECT_EQ (p.dropGapIdx, 2);
        EXPECT_EQ (p.endFill, 0);
        EXPECT_TRUE (isOneOf (p.pattern, { 11, 14, 15, 16 }));
        EXPECT_TRUE (between (p.pitch, 3.0f, 7.0f));

        for (const auto& slot : p.laneMods)
        {
            if (slot.lane == lanes::pan)
            {
                // The two ends add up to 1 when the swing has its middle at 0.5, as 0.3 with 0.7
                // and 0.25 with 0.75 do.
                EXPECT_FLOAT_EQ (slot.from + slot.to, 1.0f) << "a swing centred on 0.5";
            }
        }

        bouncesWithPan += hasLaneMod (p, lanes::pan) ? 1 : 0;
    });
    // The entries are "Bouncing Rise" and "Reverse Bounce"; the other three of the run stay
    // centred.
    EXPECT_EQ (bouncesWithPan, 2);

    float vocalDelay = 0.0f;
    int vocalChops = 0;
    forRun (18, [&] (const FactoryPreset& p) {
        EXPECT_EQ (p.lengthCode, 3);
        vocalDelay = std::max (vocalDelay, p.delay);
        vocalChops += p.chopType != 0 ? 1 : 0;
    });
    // The maximum over the run, so at least one entry has to reach 0.7 and none may exceed it.
    // "Vocal Echo Tunnel" is the one that does.
    EXPECT_FLOAT_EQ (vocalDelay, 0.7f);
    EXPECT_EQ (vocalChops, 3);

    std::set<int> quenzelLengths;
    forRun (24, [&] (const FactoryPreset& p) {
        EXPECT_NE (p.chopType, 0);
        EXPECT_FLOAT_EQ (p.glitch, 0.8f);
        EXPECT_TRUE (hasBit (p, 1) && hasBit (p, 7)) << "the hp and glitch BOMBER targets";
        // The three permitted sets all contain bits 1 and 7: 130 is 128 + 2, 134 adds bit 2 and
        // 138 adds bit 3.
        EXPECT_TRUE (isOneOf (p.fxBits, { 130, 134, 138 }));
        EXPECT_TRUE (isOneOf (p.pattern, { 1, 5, 12, 18 }));
        EXPECT_TRUE (isOneOf (p.pitch, { 0.0f, 3.0f, 5.0f }));
        quenzelLengths.insert (p.lengthCode);
    });
    // A set comparison, so the sixteen entries must between them use each length from code 0 to
    // code 4 and none of code 5.
    EXPECT_EQ (quenzelLengths, (std::set<int> { 0, 1, 2, 3, 4 }));

    forRun (40, [&] (const FactoryPreset& p) {
        noChops (p);
        EXPECT_TRUE (isOneOf (p.pattern, { 1, 5, 6, 8, 12 }));
        EXPECT_TRUE (isOneOf (p.lengthCode, { 3, 4, 5 }));
        EXPECT_TRUE (between (p.gate, 0.35f, 0.6f));
    });

    int melodicTechnoLfos = 0;
    forRun (49, [&] (const FactoryPreset& p) {
        EXPECT_TRUE (p.glide);
        melodicTechnoLfos += p.lfoDepth > 0.0f ? 1 : 0;
    });
    // Eight of the nine entries; "Gallop Melodic", the first of the run, has no global LFO.
    EXPECT_EQ (melodicTechnoLfos, 8);

    forRun (58, [&] (const FactoryPreset& p) {
        noChops (p);
        EXPECT_TRUE (isOneOf (p.pattern, { 4, 7, 8, 9, 14 }));
        EXPECT_TRUE (between (p.pitch, 2.0f, 5.0f));
    });

    forRun (64, [&] (const FactoryPreset& p) {
        noChops (p);
        // The pattern is a whole number, converted so that the float helper can test the range 0
        // to 3.
        EXPECT_TRUE (between ((float) p.pattern, 0.0f, 3.0f));
        EXPECT_TRUE (between (p.pitch, 7.0f, 19.0f));
        EXPECT_TRUE (between (p.hp, 0.55f, 0.6f));
    });

    // Fills are short, with length codes 0 and 1 meaning one and two bars, and they start louder
    // than the builds: the lowest start level here is -7, while the snare rolls begin between -10
    // and -8.
    forRun (69, [&] (const FactoryPreset& p) {
        EXPECT_EQ (usedLaneMods (p), 0);
        EXPECT_TRUE (isOneOf (p.lengthCode, { 0, 1 }));
        EXPECT_TRUE (between (p.volStart, -7.0f, -2.0f));
    });

    // This run is meant to hold extremes, so the test tracks the peak of four depths. They come
    // from four different entries: lp from "Underwater Lift", reverb from "Freeze Wash", delay
    // from "Ping Pong Chaos" and gate from "Glitch Gate".
    float fxLp = 0.0f, fxReverb = 0.0f, fxDelay = 0.0f, fxGate = 0.0f;
    forRun (78, [&] (const FactoryPreset& p) {
        EXPECT_EQ (p.sample, -1);
        EXPECT_EQ (p.sidechain, -1);
        EXPECT_EQ (p.melody, 0);
        EXPECT_EQ (p.endFill, 0);
        EXPECT_EQ (usedLaneLfos (p), 0);
        fxLp = std::max (fxLp, p.lp);
        fxReverb = std::max (fxReverb, p.reverb);
        fxDelay = std::max (fxDelay, p.delay);
        fxGate = std::max (fxGate, p.gate);
    });
    EXPECT_FLOAT_EQ (fxLp, 1.0f);
    EXPECT_FLOAT_EQ (fxReverb, 0.9f);
    EXPECT_FLOAT_EQ (fxDelay, 0.75f);
    EXPECT_FLOAT_EQ (fxGate, 0.85f);

    // Declared before the loop so the totals run across all four chop runs, 16 entries in all.
    int loopsOfFourBars = 0;
    std::set<int> loopPatterns;
    for (int first : { 87, 91, 95, 99 })
    {
        forRun (first, [&] (const FactoryPreset& p) {
            EXPECT_FLOAT_EQ (p.pitch, 0.0f);
            EXPECT_TRUE (p.glide);
            EXPECT_FLOAT_EQ (p.hp, 0.0f);
            EXPECT_FLOAT_EQ (p.lp, 0.0f);
            EXPECT_FLOAT_EQ (p.volStart, 0.0f);
            EXPECT_EQ (p.dropGapIdx, 0);
            EXPECT_EQ (p.buildShape, 16);
            EXPECT_FLOAT_EQ (p.glitch, 1.0f);
            EXPECT_EQ (usedLaneMods (p), 0);
            EXPECT_TRUE (isOneOf (p.lengthCode, { 2, 3 }));
            EXPECT_TRUE (isOneOf (p.pattern, { 1, 19, 20, 21, 22, 23 }));
            // 8 is bit 3 alone, 24 is bits 3 and 4, so the targets are reverb or reverb with
            // delay.
            EXPECT_TRUE (isOneOf (p.fxBits, { 8, 24 }));
            loopsOfFourBars += p.lengthCode == 2 ? 1 : 0;
            loopPatterns.insert (p.pattern);
        });
    }
    // Two of the 16 loops, 89 and 101, have length code 3, which is eight bars; the other 14 have
    // code 2.
    EXPECT_EQ (loopsOfFourBars, 14);
    EXPECT_EQ (loopPatterns, (std::set<int> { 1, 19, 20, 21, 22, 23 }));

    for (int first : { 103, 112 })
    {
        forRun (first, [&] (const FactoryPreset& p) {
            EXPECT_TRUE (p.glide);
            EXPECT_GE (p.melody, 1);
            EXPECT_GE (p.sample, 0);
            EXPECT_TRUE (isOneOf (p.pattern, { 1, 21, 22 }));

            // The run at 112 has a stricter rule than the one at 103: there the pattern must be
            // 22, while the earlier run may also use 1 and 21.
            if (first == 112)
            {
                EXPECT_EQ (p.pattern, 22);
            }
        });
    }

    // The two rate pattern entries agree in the fields tested here. They differ in pitch, build
    // shape, length, hit range and in the hit rate modulator that the second one has.
    forRun (118, [&] (const FactoryPreset& p) {
        EXPECT_EQ (p.pattern, 24);
        EXPECT_FLOAT_EQ (p.reverb, 0.35f);
        EXPECT_FLOAT_EQ (p.delay, 0.15f);
        EXPECT_FLOAT_EQ (p.volStart, -7.0f);
        EXPECT_FLOAT_EQ (p.gate, 0.3f);
        EXPECT_FLOAT_EQ (p.width, 0.35f);
        EXPECT_EQ (p.dropGapIdx, 2);
        EXPECT_EQ (p.fxBits, 10);
    });
}

TEST (FactoryPresetTable, valuesFollowTheNames)
{
    // A pointer to an int member together with the value it must have. The field's name is carried
    // separately as text, because a pointer to member can't print a readable name in the failure
    // message. A preset may appear in several cases, as "Double Bounce" does for its build shape
    // and its pattern.
    struct Case
    {
        const char* name;
        const char* what;
        int FactoryPreset::*field;
        int expected;
    };

    // What a preset's name promises, the table keeps.
    const Case cases[] = {
        { "Snare Fill 1 Bar", "lengthCode", &FactoryPreset::lengthCode, 0 },
        { "2 Bar Roll Fill", "lengthCode", &FactoryPreset::lengthCode, 1 },
        { "Chop Fill 1 Bar", "lengthCode", &FactoryPreset::lengthCode, 0 },
        { "Chop Fill 2 Bars", "lengthCode", &FactoryPreset::lengthCode, 1 },
        { "Long Bounce 16", "lengthCode", &FactoryPreset::lengthCode, 4 },
        { "Filter Emerge 16", "lengthCode", &FactoryPreset::lengthCode, 4 },
        { "Gate Lab Long", "lengthCode", &FactoryPreset::lengthCode, 4 },
        { "32 Bar Epic", "lengthCode", &FactoryPreset::lengthCode, 5 },
        { "Long Build Tech House", "lengthCode", &FactoryPreset::lengthCode, 5 },
        { "Long Melodic Build", "lengthCode", &FactoryPreset::lengthCode, 5 },
        { "Freeze Wash", "dropGapIdx", &FactoryPreset::dropGapIdx, 4 },
        { "Swell & Dip Riser", "buildShape", &FactoryPreset::buildShape, 8 },
        { "Tremolo Ramp", "buildShape", &FactoryPreset::buildShape, 11 },
        { "Bouncing Rise", "buildShape", &FactoryPreset::buildShape, 12 },
        { "Bounce Pump", "buildShape", &FactoryPreset::buildShape, 10 },
        { "Double Bounce", "buildShape", &FactoryPreset::buildShape, 7 },
        { "Stepped Ladder", "buildShape", &FactoryPreset::buildShape, 5 },
        { "Filter Wobble Rise", "buildShape", &FactoryPreset::buildShape, 14 },
        { "Triplet Tension", "pattern", &FactoryPreset::pattern, 2 },
        { "Triplet Fill", "pattern", &FactoryPreset::pattern, 2 },
        { "Uplifter Triplets", "pattern", &FactoryPreset::pattern, 2 },
        { "Roll & Break", "pattern", &FactoryPreset::pattern, 10 },
        { "Half-Time Lift", "pattern", &FactoryPreset::pattern, 13 },
        { "Double Bounce", "pattern", &FactoryPreset::pattern, 14 },
        { "Reverse Bounce", "pattern", &FactoryPreset::pattern, 15 },
        { "Long Bounce 16", "pattern", &FactoryPreset::pattern, 16 },
        { "Vocal Echo Tunnel", "pattern", &FactoryPreset::pattern, 7 },
        { "Offbeat Pump", "pattern", &FactoryPreset::pattern, 5 },
        { "Quarter Pump", "pattern", &FactoryPreset::pattern, 12 },
        { "Rim Gallop", "pattern", &FactoryPreset::pattern, 6 },
        { "Gallop Melodic", "pattern", &FactoryPreset::pattern, 6 },
        { "Swing Clap Climb", "pattern", &FactoryPreset::pattern, 8 },
        { "Afro Tresillo", "pattern", &FactoryPreset::pattern, 4 },
        { "Afro Long Tresillo", "pattern", &FactoryPreset::pattern, 4 },
        { "Clave Build", "pattern", &FactoryPreset::pattern, 9 },
        { "Afro Clave Chop", "pattern", &FactoryPreset::pattern, 23 },
        { "Break Fill", "pattern", &FactoryPreset::pattern, 17 },
        { "Psy Rush", "pattern", &FactoryPreset::pattern, 3 },
        { "Dark Half-Time Chop", "pattern", &FactoryPreset::pattern, 20 },
        { "Half-Time Vocal", "pattern", &FactoryPreset::pattern, 20 },
        { "Tape Stop Fill", "tapeStop", &FactoryPreset::tapeStop, 2 },
        { "Tape Stop Drop", "tapeStop", &FactoryPreset::tapeStop, 3 },
    };

    // Looks entries up by name and not by index, so these expectations stay with the preset when
    // the table is reordered.
    for (const auto& c : cases)
        EXPECT_EQ (preset (indexOf (c.name)).*c.field, c.expected) << c.name << ": " << c.what;

    // A relation instead of a number: whatever the two lengths become, the long one must stay the
    // longer.
    EXPECT_GT (preset (indexOf ("Gate Lab Long")).lengthCode, preset (indexOf ("Gate Lab")).lengthCode);
    EXPECT_FLOAT_EQ (preset (indexOf ("Underwater Lift")).lp, 1.0f);
    EXPECT_FLOAT_EQ (preset (indexOf ("Glitch Gate")).gate, 0.85f);
    EXPECT_FLOAT_EQ (preset (indexOf ("Freeze Wash")).reverb, 0.9f);
    EXPECT_TRUE (hasLaneMod (preset (indexOf ("LFO On / Off")), lanes::lfoDepth));
    EXPECT_TRUE (hasLaneMod (preset (indexOf ("Pendulum E-Piano")), lanes::pan));
    EXPECT_FLOAT_EQ (preset (indexOf ("Filter Emerge 16")).volStart, -8.6f);

    // The glitch-named presets outside the chop runs put Chop under the BOMBER knob.
    for (const auto* name : { "Glitch Fill", "Glitch Gate", "Glitch Riser" })
        EXPECT_TRUE (hasBit (preset (indexOf (name)), 7)) << name;
}

TEST (FactoryPresetTable, everyModulatorDrivesALaneThatSounds)
{
    // A modulator on a lane whose depth is 0 would be drawn and then never heard.
    for (const auto& p : presets())
    {
        SCOPED_TRACE (p.name);

        for (const auto& slot : p.laneMods)
        {
            // Depth per lane number, 0 to 14, so the order of this list must match the lane
            // numbering. Lanes without a depth field of their own get 1 and pass. The start level
            // is negated because it is 0 or negative in the table: -9 counts as a depth of 9, and
            // 0 means the lane does nothing.
            const float depths[] = { 1.0f, p.pitch, p.hp, p.lp, p.reverb, p.delay, -p.volStart, p.gate, p.width, 1.0f, p.lfoDepth, 1.0f, 1.0f, 1.0f, 1.0f };

            // Empty slots have lane -1 and would read before the start of the array, so the bounds
            // are checked before indexing.
            if (slot.lane >= 0 && slot.lane <= 14)
            {
                EXPECT_GT (depths[slot.lane], 0.0f) << "lane " << slot.lane;
            }
        }

        // A global LFO with a depth lane or a rate lane needs a depth to be heard.
        if (p.lfoDepthLane || hasLaneMod (p, lanes::lfoRate) || hasLaneMod (p, lanes::lfoDepth))
        {
            EXPECT_GT (p.lfoDepth, 0.0f);
        }
    }
}

//==============================================================================
TEST (FactoryPreset, freshRecordHasTheDocumentedDefaults)
{
    // Created without arguments, so what is read below comes from the defaults of the members.
    // Table entries rely on these: whatever an entry does not set is expected to have the value
    // pinned here.
    const FactoryPreset p;

    EXPECT_EQ (p.lengthCode, 3);
    EXPECT_FLOAT_EQ (p.lfoDepth, 0.0f);
    EXPECT_FLOAT_EQ (p.lfoFrom, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (p.lfoTo, 5.0f / 9.0f);
    EXPECT_EQ (p.lfoShape, 0);
    EXPECT_EQ (p.lfoTarget, 0);
    EXPECT_FALSE (p.lfoDepthLane);
    EXPECT_FALSE (p.lfoFree);
    EXPECT_FLOAT_EQ (p.glitch, 0.0f);
    EXPECT_FLOAT_EQ (p.pan, 0.0f);
    EXPECT_EQ (p.tapeStop, 0);
    EXPECT_EQ (p.chopType, 0);
    EXPECT_EQ (p.melody, 0);
    EXPECT_EQ (p.sample, -1);
    EXPECT_EQ (p.sidechain, -1);
    EXPECT_EQ (p.endFill, 0);
    EXPECT_FALSE (p.dropGapOn);
    EXPECT_FLOAT_EQ (p.hitFrom, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (p.hitTo, 5.0f / 9.0f);
    EXPECT_TRUE (p.hitSync);
    EXPECT_EQ (p.revType, 1);
    EXPECT_EQ (p.echoType, 0);
    EXPECT_EQ (p.echoTime, 2);

    // ASSERT, so the slot loops below don't report on arrays of an unexpected size. Four
    // modulators and three LFOs are also the limits that the slot setters run into.
    ASSERT_EQ (p.laneMods.size(), 4u);
    ASSERT_EQ (p.laneLfos.size(), 3u);

    for (const auto& slot : p.laneMods)
    {
        // -1 is what marks a slot as free. Lane 0 would not do, because it is a real lane.
        EXPECT_EQ (slot.lane, -1);
        EXPECT_EQ (slot.shape, 0);
        EXPECT_FLOAT_EQ (slot.from, 0.0f);
        EXPECT_FLOAT_EQ (slot.to, 1.0f);
    }

    for (const auto& slot : p.laneLfos)
    {
        EXPECT_EQ (slot.lane, -1);
        EXPECT_EQ (slot.shape, 0);
        EXPECT_EQ (slot.rate, 3);
        EXPECT_FLOAT_EQ (slot.depth, 0.5f);
    }

    // Exact comparison, unlike the tolerant one above: ninths(3) must have the same bits as 1.0f /
    // 3.0f, and ninths(9) must be exactly 1, so that the top of a range is really reached.
    EXPECT_EQ (ninths (3), 1.0f / 3.0f);
    EXPECT_EQ (ninths (9), 1.0f);
    EXPECT_EQ (ninths (0), 0.0f);
}

// Pins how the setters treat a full record: each call takes the next free slot, and a call without
// a free slot changes nothing. An entry with a fifth modulator would thus lose it without notice.
TEST (FactoryPreset, slotSettersFillTheFirstFreeSlotAndDropTheRest)
{
    FactoryPreset p;

    // Fills all four slots with lanes 2, 3, 4 and 5, in that order.
    for (int lane = 0; lane < 4; ++lane)
        p.addLaneMod (lane + 2, lane, 0.1f, 0.9f);

    // A copy taken before the extra call, so the comparison shows that no slot was overwritten,
    // neither the first nor the last.
    const auto full = p;
    p.addLaneMod (9, 20, 0.3f, 0.7f);
    expectSlotsEqual (p, full);
    EXPECT_EQ (p.laneMods[3].lane, 5);

    // Three LFOs on lanes 0 to 2 with rates 1 to 3, which uses up the LFO slots; the last one
    // therefore has lane 2 and rate 3.
    for (int lane = 0; lane < 3; ++lane)
        p.setLaneLfo (lane, lane, lane + 1, 0.25f);

    const auto fullLfos = p;
    p.setLaneLfo (9, 1, 1, 0.5f);
    expectSlotsEqual (p, fullLfos);
    EXPECT_EQ (p.laneLfos[2].lane, 2);
    EXPECT_EQ (p.laneLfos[2].rate, 3);

    // setLfo stores ninths and leaves the free-running flag alone.
    p.lfoFree = true;
    // The setters can be chained because each gives back the record it changed. The second and
    // third arguments of setLfo are whole ninths, so 2 and 7 end up as about 0.222 and 0.778.
    p.setLfo (0.5f, 2, 7, 4, 1, true).setChops (3, 0.8f).setEcho (3, 5);
    EXPECT_FLOAT_EQ (p.lfoFrom, ninths (2));
    EXPECT_FLOAT_EQ (p.lfoTo, ninths (7));
    EXPECT_TRUE (p.lfoFree);
    EXPECT_TRUE (p.lfoDepthLane);
    EXPECT_EQ (p.chopType, 3);
    EXPECT_EQ (p.echoType, 3);
    EXPECT_EQ (p.echoTime, 5);

    // Free slots in the real table must be entirely at their defaults, not merely marked with lane
    // -1. Otherwise a leftover shape or range would sit in a slot that looks empty.
    for (const auto& entry : presets())
    {
        for (const auto& slot : entry.laneLfos)
        {
            if (slot.lane < 0)
            {
                EXPECT_EQ (slot.shape, 0);
                EXPECT_EQ (slot.rate, 3);
                EXPECT_FLOAT_EQ (slot.depth, 0.5f);
            }
        }

        for (const auto& slot : entry.laneMods)
        {
            if (slot.lane < 0)
            {
                EXPECT_EQ (slot.shape, 0);
                EXPECT_FLOAT_EQ (slot.from, 0.0f);
                EXPECT_FLOAT_EQ (slot.to, 1.0f);
            }
        }
    }
}

//==============================================================================
TEST (FactoryPresetSample, comesFromTheEntryOrItsCategoryByTableIndex)
{
    // Pairs of table index and expected sound. An entry's own sample wins; failing that, the index
    // modulo the length of the category's list picks one, and a category without a list gives -1.
    // Because the index takes part, moving an entry can change its sound even if the entry stays
    // the same.
    const std::pair<int, int> cases[] = {
        { 0, 0 },    // "Snare Tight", first of the "Snare Rolls" sounds
        { 1, 65 },   // "Snare Crack"
        { 7, 36 },   // "Festival Riser": 7 modulo 4 picks "Brass Stab"
        { 120, 35 }, // "Classic Pump": 120 modulo 5 picks "Dub Chord"
        { 103, 30 }, // its own "Pluck Thin"
        { 116, 13 }, // its own "Synth Pluck"
        { 118, -1 }, // "Rhythmic Sequencer" has no sound list
        { 119, -1 },
        { 99, 105 }, // "Vocal Groove Chops": 99 modulo 8 picks "Vox Hey Chop"
        { 87, 31 },  // "Melodic Techno Chops": 87 modulo 3
    };

    for (const auto& [index, sound] : cases)
        EXPECT_EQ (preset (index).sampleForCategory (index), sound) << preset (index).name;

    for (int i = 0; i < numPresets(); ++i)
    {
        // The two rate pattern entries are the ones without a sound. The rest must resolve to a
        // number from 0 to 106.
        if (i == 118 || i == 119)
            continue;

        const auto sound = preset (i).sampleForCategory (i);
        EXPECT_GE (sound, 0) << preset (i).name;
        EXPECT_LE (sound, 106) << preset (i).name;
    }

    // A fresh record has sample -1, so the answers below depend on the category and the index
    // alone.
    FactoryPreset stray;
    stray.category = "Melodic";
    EXPECT_EQ (stray.sampleForCategory (3), -1) << "a category without a row gives no sound";

    stray.category = "snare rolls";
    EXPECT_EQ (stray.sampleForCategory (0), -1) << "categories are matched case-sensitively";

    stray.category = "Afro Chops";
    // In C++ the remainder of a negative number is negative or zero, so -1 can't be used directly
    // as a list position. The expected sound shows that the index is brought back into the row
    // first.
    EXPECT_EQ (stray.sampleForCategory (-1), 28) << "a negative index still picks a sound of the row";
}

// Walks the fields of the first entry and then picks other entries for single conversions that are
// more than a copy: flags that gate a value, codes that stand for a length, and meanings that are
// inverted.
TEST (PresetToSettings, copiesWhatThePresetDefines)
{
    const auto s = presetToSettings (preset (0));

    EXPECT_EQ (s.pattern, 0);
    EXPECT_EQ (s.bars, 8);
    EXPECT_FLOAT_EQ (s.pitch, 12.0f);
    EXPECT_TRUE (s.glide);
    EXPECT_FLOAT_EQ (s.hp, 0.55f);
    EXPECT_FLOAT_EQ (s.lp, 0.2f);
    EXPECT_FLOAT_EQ (s.reverb, 0.4f);
    EXPECT_FLOAT_EQ (s.delay, 0.1f);
    EXPECT_FLOAT_EQ (s.volStart, -9.0f);
    EXPECT_FLOAT_EQ (s.gate, 0.25f);
    EXPECT_FLOAT_EQ (s.width, 0.3f);
    EXPECT_DOUBLE_EQ (s.dropGap, 0.0) << "dropGapIdx 2 is not used while dropGapOn is false";
    EXPECT_FLOAT_EQ (s.hitFrom, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (s.hitTo, 5.0f / 9.0f);
    EXPECT_FALSE (s.scOn);
    EXPECT_FALSE (s.seqOn);

    // Fields a preset never sets keep the default record's values.
    const EngineSettings defaults;
    // A sample of settings that an entry without a sidechain leaves alone. They are compared with
    // a default record instead of literals, so changing a default does not break this test.
    EXPECT_FLOAT_EQ (s.dryWet, defaults.dryWet);
    EXPECT_EQ (s.scLen, defaults.scLen);
    EXPECT_FLOAT_EQ (s.bandLow, defaults.bandLow);
    EXPECT_FLOAT_EQ (s.slots[0].level, defaults.slots[0].level);
    EXPECT_EQ (s.compOn, defaults.compOn);

    const auto pitchDrop = presetToSettings (preset (26));
    // Entry 26 has the same dropGapIdx of 2 as entry 0 above but also has dropGapOn set, and only
    // now does the index turn into a length of 0.5.
    EXPECT_DOUBLE_EQ (pitchDrop.dropGap, 0.5);
    EXPECT_FLOAT_EQ (pitchDrop.glitch, 0.8f);

    const auto tapeDrop = presetToSettings (preset (36));
    // The preset stores the code 3; the setting receives the length it stands for.
    EXPECT_DOUBLE_EQ (tapeDrop.tapeStop, 4.0);

    const auto stretch = presetToSettings (preset (86));
    // The flag changes its sense on the way: a free-running LFO in the preset is one that is not
    // synchronised in the settings. Entry 50 after it shows the usual case.
    EXPECT_FALSE (stretch.lfoSync);
    EXPECT_FLOAT_EQ (stretch.lfoDepth, 0.9f);
    EXPECT_TRUE (presetToSettings (preset (50)).lfoSync);

    const auto speedUp = presetToSettings (preset (118));
    EXPECT_EQ (speedUp.pattern, 24);
    EXPECT_FLOAT_EQ (speedUp.hitFrom, ninths (2));
    EXPECT_FLOAT_EQ (speedUp.hitTo, ninths (7));
    EXPECT_FALSE (presetToSettings (preset (119)).hitSync);

    const auto dub = presetToSettings (preset (107));
    // There is no such flag in the preset. Entry 107 has melody 7 and gets it, while entry 0 with
    // melody 0 does not.
    EXPECT_TRUE (dub.seqOn);
    EXPECT_EQ (dub.revType, 1);
    EXPECT_EQ (dub.echoType, 3);
    EXPECT_EQ (dub.echoTime, 2);

    // Bars per length code; each code doubles the one before, from 1 bar at code 0 to 32 at code
    // 5. The codes are used as an index without a check, which the counts of the length column
    // justify, since they allow 0 to 5 alone.
    const int barsByCode[] = { 1, 2, 4, 8, 16, 32 };

    for (int i = 0; i < numPresets(); ++i)
        EXPECT_EQ (presetToSettings (preset (i)).bars, barsByCode[preset (i).lengthCode]) << preset (i).name;
}

// The preset stores one bit per target, and the settings need a switch with a range. The range is
// fixed per target, so the entry decides just whether it is on.
TEST (PresetToSettings, turnsTargetBitsIntoBomberRanges)
{
    // Upper end for each target in bit order.
    const float tops[] = { 0.5f, 0.5f, 0.5f, 0.7f, 0.6f, 0.5f, 0.8f, 0.6f };

    // The fxBits of these entries are 10, 34, 130, 80, 131 and 0, which covers different
    // combinations and, with the last, the case where all targets are off.
    for (int index : { 0, 19, 26, 78, 83, 120 })
    {
        const auto& p = preset (index);
        const auto s = presetToSettings (p);
        SCOPED_TRACE (p.name);

        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ (s.bomber[(size_t) k].on, hasBit (p, k)) << k;
            EXPECT_FLOAT_EQ (s.bomber[(size_t) k].from, 0.0f);
            // Checked for targets that are off too: the range is filled in regardless of the bit,
            // so switching a target on later finds a usable range.
            EXPECT_FLOAT_EQ (s.bomber[(size_t) k].to, tops[k]);
        }
    }
}

TEST (PresetToSettings, laneLfoSlotsLandOnTheirLanesAndTheLaterSlotWins)
{
    // The entry's slots 0 and 1 carry lanes 1 and 3. In the settings the array is indexed by lane,
    // so the LFOs must appear at positions 1 and 3 and not at 0 and 1.
    const auto pedal = presetToSettings (preset (103));
    EXPECT_TRUE (pedal.laneLfos[1].on);
    EXPECT_TRUE (pedal.laneLfos[1].sync);
    EXPECT_EQ (pedal.laneLfos[1].shape, 0);
    EXPECT_FLOAT_EQ (pedal.laneLfos[1].rate, 0.0f);
    EXPECT_FLOAT_EQ (pedal.laneLfos[1].depth, 0.35f);
    EXPECT_TRUE (pedal.laneLfos[3].on);
    EXPECT_EQ (pedal.laneLfos[3].shape, 1);
    // The rate code is converted to ninths: code 1 becomes about 0.111, and code 0 on the other
    // LFO stays 0.
    EXPECT_FLOAT_EQ (pedal.laneLfos[3].rate, ninths (1));
    EXPECT_FLOAT_EQ (pedal.laneLfos[3].depth, 0.45f);
    EXPECT_FALSE (pedal.laneLfos[3].ramp);
    // The slot has no field for this end, so the setting keeps a standard value, as do the ramp
    // flag and the curve.
    EXPECT_FLOAT_EQ (pedal.laneLfos[3].to, ninths (5));
    EXPECT_FLOAT_EQ (pedal.laneLfos[3].curve, 0.0f);

    // The thirteen lanes that no slot names must stay off.
    for (int lane : { 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 })
        EXPECT_FALSE (pedal.laneLfos[(size_t) lane].on) << lane;

    FactoryPreset twice;
    twice.setLaneLfo (lanes::lp, 2, 5, 0.3f).setLaneLfo (lanes::lp, 4, 7, 0.9f).setLaneLfo (15, 1, 1, 1.0f);
    // Now the first slot lies below the lanes and the third, with 15, above them. Both have to be
    // ignored, which leaves the middle slot with shape 4, rate 7 and depth 0.9 as the one that can
    // switch a lane on.
    twice.laneLfos[0].lane = -7;

    const auto s = presetToSettings (twice);
    EXPECT_TRUE (s.laneLfos[lanes::lp].on);
    EXPECT_EQ (s.laneLfos[lanes::lp].shape, 4);
    EXPECT_FLOAT_EQ (s.laneLfos[lanes::lp].rate, ninths (7));
    EXPECT_FLOAT_EQ (s.laneLfos[lanes::lp].depth, 0.9f);

    int lanesOn = 0;

    for (const auto& lfo : s.laneLfos)
        lanesOn += lfo.on ? 1 : 0;

    EXPECT_EQ (lanesOn, 1) << "slots with a lane outside 0..14 are skipped";
}

// The table can't contain such values, as its counts show, but a record can be filled by hand. An
// index beyond its list must land on the nearest valid one instead of reading outside the list.
TEST (PresetToSettings, clampsIndexesOfAHandMadeRecord)
{
    FactoryPreset odd;
    // Pattern 31 becomes the last one, 24. Length code 9 becomes the highest, 32 bars. The drop
    // gap index of -3 becomes 0, which gives no gap although the switch is on, and tape stop 12
    // becomes the longest, 8.
    odd.pattern = 31;
    odd.lengthCode = 9;
    odd.dropGapOn = true;
    odd.dropGapIdx = -3;
    odd.tapeStop = 12;

    const auto s = presetToSettings (odd);
    EXPECT_EQ (s.pattern, 24);
    EXPECT_EQ (s.bars, 32);
    EXPECT_DOUBLE_EQ (s.dropGap, 0.0);
    EXPECT_DOUBLE_EQ (s.tapeStop, 8.0);
}

TEST (FactoryPresetTable, freeChoicesMatchTheirGolden)
{
    // The counts above leave room to move a value within its column; this golden pins every
    // choice, so a change shows up in review. QUENZEL_UPDATE_GOLDEN=1 prints the lines.
    static const char* const golden[] = {
        "0 12 1 0.55 0.2 0.4 0.1 -9 0.25 0.3 2 1 10 3 4:9:0:1",                          // Classic Snare Roll
        "1 7 1 0.6 0.1 0.25 0.05 -8 0.5 0.2 1 1 34 3 3:3:0:1 2:4:0:1",                   // Tight Club Roll
        "0 12 1 0.5 0.05 0.5 0.1 -10 0.2 0.6 3 3 74 3 4:3:0.3:1 8:1:0:1",                // Big Room Snare
        "2 7 1 0.5 0.3 0.3 0.15 -9 0.35 0.4 0 1 10 3 3:1:0:1",                           // Triplet Tension
        "10 5 1 0.45 0.2 0.35 0.1 -8 0.3 0.3 3 0 26 3 5:19:0:1 4:19:0:1",                // Roll & Break
        "13 5 1 0.5 0.25 0.45 0.1 -9 0.4 0.5 2 3 8 3 4:0:0:1",                           // Half-Time Lift
        "0 12 1 0.55 0.15 0.4 0.1 -10 0.25 0.5 2 1 75 4 8:0:0:1 5:1:0:1",                // Layered Snare Build
        "0 24 1 0.6 0.2 0.5 0.2 -10 0.2 0.6 3 1 27 4 4:1:0.2:1",                         // Festival Riser
        "3 24 1 0.3 0 0.45 0.15 -12 0.2 0.5 2 4 9 3",                                    // Two Octave Launch
        "13 0 1 0.6 1 0.5 0.15 -6 0.3 0.4 2 3 12 3 3:3:0:1",                             // Dark Filter Rise
        "1 19 1 0.7 0.1 0.7 0.3 -8 0.25 0.7 3 3 75 3 8:3:0:1",                           // Sky Lift
        "13 12 1 0.45 0.4 0.55 0.2 -12 0.3 0.5 2 4 14 4 3:0:0:1",                        // Slow Burn
        "0 12 1 0.5 0.2 0.6 0.25 -10 0.3 0.5 3 8 26 3",                                  // Swell & Dip Riser
        "11 5 1 0.5 0.2 0.4 0.2 -9 0.3 0.4 2 12 10 3 9:20:0.3:0.7",                      // Bouncing Rise
        "14 3 1 0.45 0.15 0.35 0.25 -8 0.35 0.5 2 7 18 3",                               // Double Bounce
        "15 7 1 0.4 0.25 0.5 0.3 -9 0.3 0.5 2 1 10 3 9:20:0.25:0.75",                    // Reverse Bounce
        "16 5 1 0.5 0.2 0.45 0.2 -10 0.3 0.45 2 3 8 4",                                  // Long Bounce 16
        "11 3 1 0.4 0.1 0.3 0.15 -8 0.45 0.4 2 10 34 3",                                 // Bounce Pump
        "7 0 1 0.4 0.2 0.5 0.7 -9 0.2 0.5 2 2 24 3 5:3:0:1",                             // Vocal Echo Tunnel
        "1 7 0 0.4 0.1 0.3 0.2 -7 0.7 0.4 2 5 34 3 7:23:0.3:1",                          // Vocal Stutter Lift
        "1 5 1 0.45 0.15 0.35 0.3 -8 0.4 0.4 2 5 10 3",                                  // Vocal Chop Climb
        "18 0 1 0.35 0.5 0.8 0.45 -11 0.15 0.6 3 15 88 3 4:3:0.3:0.9",                   // Ghost Voice
        "1 12 1 0.4 0.2 0.4 0.35 -9 0.3 0.4 2 1 9 3",                                    // Vocal Tape Rise
        "18 3 0 0.45 0.1 0.35 0.6 -8 0.45 0.45 1 0 18 3 5:21:0:1",                       // Shout Repeater
        "1 5 0 0.45 0.15 0.3 0.15 -8 0.35 0.35 2 5 138 3",                               // Stutter Climb
        "18 3 0 0.4 0.2 0.35 0.25 -8 0.4 0.4 2 1 138 3",                                 // Vocal Chop Builder
        "18 5 0 0.4 0.2 0.3 0.2 -7 0.3 0.3 2 0 130 3",                                   // Pitch Drop Chops
        "12 0 1 0.35 0.2 0.6 0.3 -9 0.2 0.45 2 3 138 3",                                 // Reverse Tails
        "18 0 1 0.4 0.1 0.3 0.15 -7 0.6 0.3 1 0 134 3 7:23:0.2:1",                       // Gate Lab
        "1 0 1 0.4 0.15 0.35 0.15 -8 0.6 0.35 2 3 134 4 7:17:0.3:1",                     // Gate Lab Long
        "5 3 0 0.45 0.2 0.3 0.2 -8 0.35 0.4 1 0 130 3",                                  // Glitch Mix
        "1 0 1 0.35 0.3 0.35 0.25 -9 0.3 0.35 2 1 134 3 3:24:0:1",                       // Tape Wobble Chops
        "18 3 0 0.4 0.2 0.45 0.2 -8 0.5 0.3 2 0 138 3",                                  // Decay Chops
        "18 3 0 0.45 0.15 0.3 0.2 -8 0.4 0.35 1 0 130 2",                                // Half Stutter
        "5 5 1 0.4 0.1 0.35 0.3 -8 0.4 0.4 2 3 138 3 5:23:0:1",                          // Offbeat Repeat
        "1 5 0 0.5 0.2 0.3 0.15 -7 0.35 0.35 3 4 138 3",                                 // Drop Switch
        "18 0 1 0.4 0.25 0.35 0.2 -8 0.3 0.3 0 1 134 3",                                 // Chop Tape Drop
        "1 3 0 0.45 0.1 0.3 0.15 -6 0.35 0.3 1 0 130 0",                                 // Chop Fill 1 Bar
        "18 5 0 0.5 0.15 0.3 0.15 -7 0.35 0.35 1 1 138 1",                               // Chop Fill 2 Bars
        "18 3 1 0.45 0.2 0.4 0.3 -7 0.4 0.4 1 0 138 1",                                  // Vocal Chop Fill
        "8 5 1 0.45 0.1 0.3 0.15 -8 0.45 0.3 2 0 18 3 5:19:0:1",                         // Tech House Clap
        "8 3 1 0.5 0.15 0.35 0.2 -9 0.4 0.35 2 5 10 3",                                  // Swing Clap Climb
        "5 0 1 0.4 0.2 0.3 0.1 -7 0.5 0.3 1 0 34 3 7:23:0.2:1",                          // Offbeat Pump
        "12 0 1 0.35 0.2 0.25 0.1 -6 0.6 0.3 1 0 40 3",                                  // Quarter Pump
        "6 3 0 0.5 0.1 0.3 0.2 -8 0.5 0.4 2 0 26 3",                                     // Rim Gallop
        "1 3 1 0.6 0 0.2 0.2 -10 0.6 0.2 1 0 50 3 5:0:0:1",                              // Minimal Tick
        "1 5 1 0.5 0.2 0.4 0.15 -12 0.4 0.4 3 9 11 5 3:1:0:1",                           // Long Build Tech House
        "1 0 1 0.3 0.9 0.35 0.15 -8.6 0.35 0.35 2 3 12 4 3:3:0:1",                       // Filter Emerge 16
        "12 5 1 0.4 0.15 0.3 0.1 -7 0.55 0.3 2 1 42 3",                                  // Pump & Clap
        "6 7 1 0.35 0.35 0.5 0.3 -9 0.3 0.5 2 3 28 3",                                   // Gallop Melodic
        "12 0 1 0.3 0.3 0.5 0.25 -9 0 0.5 2 3 24 4 11:6:0.3333:0.7778",                  // Melodic LFO Drop
        "12 0 1 0.25 0.4 0.55 0.3 -8 0 0.5 2 16 24 3 11:16:0.5556:0.5556",               // Hypnotic Tremolo
        "8 5 1 0.3 0.5 0.45 0.2 -9 0.2 0.45 2 14 12 3",                                  // Filter Wobble Rise
        "12 0 1 0.1 0.1 0.9 0.75 -4 0.1 0.5 3 3 24 3",                                   // Saw Pump Breakdown
        "1 7 1 0.4 0.3 0.55 0.25 -12 0.2 0.55 0 1 11 5 4:0:0.2:0.8 3:1:0:1",             // Long Melodic Build
        "1 12 1 0.45 0.25 0.45 0.3 -9 0.3 0.6 2 15 72 3",                                // Auto-Pan Arp Rise
        "18 7 1 0.4 0.2 0.4 0.2 -9 0.2 0.4 2 0 10 3 11:1:0.3333:0.7778",                 // Scratch LFO Build
        "12 0 1 0.35 0.2 0.45 0.2 -8 0 0.4 2 16 24 3 10:17:0:1",                         // LFO On / Off
        "4 3 1 0.4 0.2 0.35 0.2 -8 0.3 0.4 2 0 18 3 5:0:0:1",                            // Afro Tresillo
        "9 2 1 0.4 0.15 0.3 0.25 -8 0.35 0.35 2 1 26 3",                                 // Clave Build
        "7 2 1 0.3 0.35 0.5 0.55 -9 0.2 0.5 3 15 24 3 5:3:0:1 4:15:0.3:0.8",             // Desert Echo
        "8 3 1 0.35 0.3 0.4 0.2 -9 0.25 0.45 2 0 24 3",                                  // Organic Swing
        "14 5 1 0.5 0.1 0.3 0.2 -8 0.4 0.5 2 1 74 3",                                    // Afro Shaker Bounce
        "4 2 1 0.4 0.25 0.4 0.25 -10 0.3 0.45 0 3 10 4",                                 // Afro Long Tresillo
        "1 12 1 0.55 0.2 0.45 0.2 -9 0.3 0.5 2 1 10 3",                                  // Trance 16th Classic
        "2 7 1 0.6 0.15 0.5 0.25 -9 0.3 0.55 2 3 11 3 8:3:0:1 9:20:0.3:0.7",             // Uplifter Triplets
        "3 12 1 0.6 0.2 0.35 0.2 -8 0.4 0.45 1 4 19 3 5:4:0:1 8:4:0:1",                  // Psy Rush
        "0 19 1 0.55 0.1 0.55 0.2 -10 0.25 0.6 0 4 75 3",                                // Hands Up
        "0 12 1 0.6 0.3 0.6 0.25 -12 0.25 0.6 3 3 27 5 4:3:0.3:1",                       // 32 Bar Epic
        "0 5 0 0.5 0.1 0.3 0.1 -4 0.3 0.3 1 1 34 0",                                     // Snare Fill 1 Bar
        "17 0 1 0.4 0.1 0.35 0 -3 0.4 0.35 2 0 34 0",                                    // Break Fill
        "2 3 0 0.45 0.15 0.3 0.1 -5 0.35 0.3 1 2 2 0",                                   // Triplet Fill
        "11 3 1 0.4 0.2 0.35 0.2 -5 0.3 0.4 1 0 18 1",                                   // Bounce Fill
        "1 5 0 0.45 0.2 0.3 0.15 -4 0.4 0.35 1 0 130 0",                                 // Glitch Fill
        "1 0 1 0.35 0.2 0.3 0.15 -2 0.3 0.3 0 0 2 0",                                    // Tape Stop Fill
        "0 7 1 0.5 0.15 0.35 0.1 -6 0.3 0.35 2 4 11 1",                                  // 2 Bar Roll Fill
        "20 0 1 0.3 0.2 0.5 0.65 -7 0.25 0.5 3 2 24 1",                                  // Echo Throw Fill
        "1 7 0 0.4 0.1 0.3 0.2 -3 0.45 0.5 1 0 98 0",                                    // Stutter Pan Fill
        "11 12 0 0.4 0.2 0.4 0.75 -8 0.3 0.8 2 5 80 3 5:18:0:1 9:20:0.15:0.85 8:21:0:1", // Ping Pong Chaos
        "19 12 0 0.4 0.2 0.4 0.3 -9 0.35 0.45 2 5 11 3 5:6:0:1",                         // Stepped Ladder
        "7 5 1 0.1 1 0.55 0.3 -10 0.2 0.4 2 3 12 3 3:1:0:1",                             // Underwater Lift
        "20 0 1 0.3 0.3 0.9 0.4 -11 0.1 0.7 4 15 72 3 4:15:0.2:1",                       // Freeze Wash
        "1 0 1 0.45 0.2 0.35 0.2 -8 0.85 0.4 1 0 162 3 7:23:0:1",                        // Glitch Gate
        "3 12 0 0.5 0.2 0.4 0.25 -10 0.3 0.5 2 4 131 3",                                 // Glitch Riser
        "1 5 1 0.4 0.3 0.4 0.2 -8 0.3 0.4 0 1 2 3",                                      // Tape Stop Drop
        "12 7 1 0.35 0.25 0.45 0.2 -9 0.3 0.5 2 11 40 3 7:11:0:1",                       // Tremolo Ramp
        "12 0 1 0.3 0.2 0.4 0.1 -9 0 0.4 2 3 8 4 11:26:0:1",                             // Stretch LFO 2k
        "1 0 1 0 0 0.3 0.2 0 0.2 0.4 0 16 24 2",                                         // Melodic Chop Loop
        "1 0 1 0 0 0.3 0.15 0 0.25 0.4 0 16 8 2",                                        // Melodic Roll Chop
        "20 0 1 0 0 0.4 0.15 0 0.3 0.35 0 16 8 3",                                       // Dark Half-Time Chop
        "19 0 1 0 0 0.45 0.2 0 0.2 0.45 0 16 24 2",                                      // Reverse Tail Groove
        "22 0 1 0 0 0.25 0.15 0 0.3 0.35 0 16 8 2",                                      // Afro Chop Loop
        "21 0 1 0 0 0.2 0.1 0 0.5 0.3 0 16 8 2",                                         // Afro Gate Groove
        "23 0 1 0 0 0.3 0.3 0 0.3 0.4 0 16 24 2",                                        // Afro Clave Chop
        "19 0 1 0 0 0.25 0.1 0 0.45 0.5 0 16 8 2",                                       // Afro Shaker Gate
        "21 0 1 0 0 0.2 0.1 0 0.35 0.3 0 16 8 2",                                        // Tech House Chop
        "1 0 1 0 0 0.2 0.15 0 0.4 0.3 0 16 8 2",                                         // Tech Stutter Loop
        "21 0 1 0 0 0.3 0.25 0 0.35 0.35 0 16 24 2",                                     // Tech Vocal Stab
        "1 0 1 0 0 0.25 0.2 0 0.4 0.4 0 16 24 2",                                        // Glitch Groove
        "21 0 1 0 0 0.35 0.2 0 0.3 0.4 0 16 24 2",                                       // House Vocal Chop
        "1 0 1 0 0 0.35 0.2 0 0.6 0.45 0 16 24 2",                                       // Trance Gate Vocal
        "20 0 1 0 0 0.45 0.2 0 0.25 0.4 0 16 8 3",                                       // Half-Time Vocal
        "1 0 1 0 0 0.3 0.2 0 0.35 0.4 0 16 24 2",                                        // Glitch Vocal Loop
        "1 1 1 0.5 0.45 0.35 0.2 -6 0.35 0.4 2 0 12 4 2:22:0:1 3:0:0:1",                 // Pedal Arp Bend
        "1 7 1 0.4 0.3 0.35 0.25 -8 0.35 0.4 2 0 8 3",                                   // Octave Bounce Seq
        "1 12 1 0.45 0.35 0.4 0.3 -9 0.3 0.45 2 1 14 4",                                 // Minor Arp Rise
        "21 0 1 0.35 0.25 0.4 0.15 -7 0.4 0.4 1 0 8 3",                                  // Piano Chord Rhythm
        "22 0 1 0.3 0.4 0.5 0.5 -8 0.3 0.45 2 15 24 3 5:3:0:1 3:3:0:1",                  // Dub Chord Steps
        "1 0 1 0.3 0.35 0.45 0.3 -8 0.3 0.5 2 3 80 3 9:20:0.35:0.65",                    // Pendulum E-Piano
        "22 0 1 0.35 0.2 0.35 0.35 -8 0.3 0.45 2 0 26 3 9:20:0.35:0.65",                 // Afro Kalimba Steps
        "1 12 1 0.55 0.3 0.45 0.25 -9 0.3 0.5 3 1 11 4 8:1:0:1",                         // Trance Arp Lift
        "1 0 1 0.3 0.6 0.35 0.2 -8 0.35 0.35 2 0 12 3",                                  // Dark Rolling Seq
        "22 7 1 0.4 0.35 0.4 0.3 -9 0.3 0.45 2 1 8 3",                                   // 3-3-2 Pluck Rise
        "22 0 1 0.3 0.3 0.45 0.35 -8 0.25 0.5 2 3 20 3",                                 // 3-3-2 Kalimba Fall
        "22 0 1 0.35 0.3 0.45 0.35 -8 0.3 0.45 2 3 24 3 5:19:0:1",                       // 3-3-2 E-Piano Call
        "22 7 1 0.35 0.25 0.35 0.25 -8 0.35 0.4 2 0 8 3",                                // 3-3-2 Dorian Marimba
        "22 12 1 0.45 0.3 0.4 0.25 -9 0.3 0.5 3 1 11 4 3:1:0:1 5:3:0:1",                 // 3-3-2 Octave Hook Rise
        "22 5 1 0.4 0.3 0.5 0.3 -10 0.3 0.5 0 1 26 3",                                   // 3-3-2 Bell Tape Build
        "24 12 1 0.35 0.3 0.35 0.15 -7 0.3 0.35 2 1 10 3",                               // Rate Pattern Speed-Up
        "24 0 1 0.35 0.3 0.35 0.15 -7 0.3 0.35 2 3 10 4 13:26:0:1",                      // Rate Pattern Stretch
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Classic Pump
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Soft Pump
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Hard Duck
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Kick Duck Short
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Long Pump 1/2
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Pump 1/8
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Swing Pump
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Korsa SC (Low + Mid)
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Low Only Duck
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Bass Duck, Mids Breathe
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Low to High (2 bars)
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Offbeat Gate
        "1 0 1 0 0 0.15 0 0 0 0 0 16 0 2",                                               // Trance Gate 1
        "1 0 1 0 0 0.15 0 0 0 0 0 16 0 2",                                               // Trance Gate 2
        "1 0 1 0 0 0.1 0 0 0 0 0 16 0 2",                                                // Afro Gate 3-3-2
        "1 0 1 0 0 0 0 0 0 0 0 16 0 2",                                                  // Tremolo 1/8
        "1 0 1 0 0 0.2 0.55 0 0 0.2 0 16 0 2",                                           // Dub Echo Throw
        "1 0 1 0 0 0.45 0 0 0 0.5 0 16 0 2",                                             // Wide Plate
    };

    // In update mode the test prints what the table holds now, in the layout of the list above
    // including the name as a trailing comment, so the output can replace the list directly.
    if (testing_support::updatingGoldenValues())
    {
        for (const auto& p : presets())
            std::cout << "        \"" << freeChoices (p) << "\", // " << p.name << "\n";

        // Leaves the test as skipped, so a run that just printed lines does not look as if it had
        // compared them.
        GTEST_SKIP() << "golden lines printed";
    }

    // Both lists are read by position below, so they must have the same length first.
    ASSERT_EQ (std::size (golden), presets().size());

    // Compares the text of the lines in table order. The preset's name appears in the message
    // because the trailing names in the list are comments and take no part in the comparison.
    for (size_t i = 0; i < presets().size(); ++i)
        EXPECT_EQ (freeChoices (presets()[i]), golden[i]) << presets()[i].name;
}

//==============================================================================
namespace
{
    // Gives the caller fresh tables whose build lane is a straight line from 0 at the first
    // position to 1 at the last. With that line, a lane multiplied by the build has an expected
    // value that is simple to state at each position.
    std::unique_ptr<LaneTables> makeTables()
    {
        auto t = std::make_unique<LaneTables>();

        for (int j = 0; j < LaneTables::laneSize; ++j)
            t->values[lanes::build][j] = (float) j / (float) (LaneTables::laneSize - 1);

        return t;
    }

    // Sets the curve and the on flag but leaves the custom flag alone, so that a test can see
    // whether the code under test sets it.
    void fillLane (LaneTables& t, int lane, float value, bool on)
    {
        std::fill (std::begin (t.values[lane]), std::end (t.values[lane]), value);
        t.on[lane] = on;
    }

    // The value of the build line from makeTables at position j; the two formulas must stay the
    // same.
    float rampAt (int j)
    {
        return (float) j / (float) (LaneTables::laneSize - 1);
    }
}

TEST (FinishPresetLanes, multipliesSwitchedOnLanesByTheBuildLine)
{
    auto t = makeTables();
    // This flag asks for the multiplication. Without it the same call would leave the lanes
    // unmultiplied.
    t->masterOn = true;
    // Four lanes for four rules: pitch rests at 0.5 and not at 0, gate at 0, pan is switched off,
    // and lfoRate lies outside the lanes that are multiplied.
    fillLane (*t, lanes::pitch, 0.75f, true);
    fillLane (*t, lanes::gate, 1.0f, true);
    fillLane (*t, lanes::pan, 0.5f, false);
    fillLane (*t, lanes::lfoRate, 0.7f, true);

    // The vol lane keeps what is below its floor of 0.04 and scales the rest above it.
    for (int j = 0; j < LaneTables::laneSize; ++j)
        t->values[lanes::vol][j] = j % 2 == 0 ? 0.02f : 1.0f;

    t->on[lanes::vol] = true;

    EngineSettings s;
    finishPresetLanes (s, *t);

    // Cleared after the build line has gone into the curves, which tells a later reader not to
    // apply it a second time.
    EXPECT_FALSE (t->masterOn);

    for (int j : { 0, 1, 300, 511, 1022, 1023 })
    {
        SCOPED_TRACE (j);
        const auto b = rampAt (j);
        // The multiplication acts on the distance from the resting value. A lane at 0.75 lies 0.25
        // above 0.5, so it climbs from 0.5 at the start to 0.75 at the end.
        EXPECT_NEAR (t->values[lanes::pitch][j], 0.25f * b + 0.5f, 1.0e-6f);
        EXPECT_NEAR (t->values[lanes::gate][j], b, 1.0e-6f);
        // At even positions the value 0.02 is below the floor and stays. At odd ones the 0.96
        // above the floor is scaled, so the lane climbs from near 0.04 to 1.
        EXPECT_NEAR (t->values[lanes::vol][j], j % 2 == 0 ? 0.02f : 0.96f * b + 0.04f, 1.0e-6f);
        EXPECT_FLOAT_EQ (t->values[lanes::pan][j], 0.5f);
        EXPECT_FLOAT_EQ (t->values[lanes::lfoRate][j], 0.7f) << "only lanes 1..10 follow the build line";

        // With the build line baked in, the hit rate ramps over the plain position.
        EXPECT_NEAR (t->values[lanes::hitRate][j], 1.0f / 3.0f + (5.0f / 9.0f - 1.0f / 3.0f) * b, 1.0e-6f);
    }

    // Lanes whose curve was changed are marked as drawn, and so is the hit rate, which receives
    // its ramp here. Pan was off and stays unmarked.
    EXPECT_TRUE (t->custom[lanes::pitch]);
    EXPECT_TRUE (t->custom[lanes::gate]);
    EXPECT_TRUE (t->custom[lanes::vol]);
    EXPECT_FALSE (t->custom[lanes::pan]);
    EXPECT_TRUE (t->custom[lanes::hitRate]);
}

// An LFO set on a lane must keep moving. Multiplying the build line into the curve would fix it in
// place, so in certain cases the step is skipped and masterOn stays set.
TEST (FinishPresetLanes, keepsTheBuildLineLiveWhenALaneLfoWouldBeFrozen)
{
    // One arrangement: the lane that gets the LFO, whether that lane is on, and whether the build
    // line should then be multiplied in.
    struct Case
    {
        const char* what;
        int lfoLane;
        bool laneOn, multiplies;
    };

    // The multiplication is held back by an LFO on the build lane itself, or on the pitch or pan
    // lane while that lane is on. If the pitch lane is off, its LFO does not count, and an LFO on
    // the lfoDepth lane does not hold it back even with the lane on.
    const Case cases[] = {
        { "build lane LFO", lanes::build, false, false },
        { "pitch lane on with its LFO", lanes::pitch, true, false },
        { "pan lane on with its LFO", lanes::pan, true, false },
        { "pitch LFO on a lane that is off", lanes::pitch, false, true },
        { "LFO on another lane", lanes::lfoDepth, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto t = makeTables();
        t->masterOn = true;
        fillLane (*t, lanes::width, 1.0f, false);
        // The gate lane is the probe for each case: it is on and flat at 1, so after the call it
        // shows the build line if it was multiplied and is still 1 if not.
        fillLane (*t, lanes::gate, 1.0f, true);

        // The build lane must keep its ramp, because the checks below compare with it; filling it
        // with a flat 0.5 would destroy that.
        if (c.lfoLane != lanes::build)
            fillLane (*t, c.lfoLane, 0.5f, c.laneOn);

        EngineSettings s;
        s.laneLfos[(size_t) c.lfoLane].on = true;
        finishPresetLanes (s, *t);

        // The flag and the curve must agree: either the line is in the lanes and the flag is
        // cleared, or the lanes are untouched and the flag remains.
        EXPECT_EQ (t->masterOn, ! c.multiplies);
        EXPECT_NEAR (t->values[lanes::gate][256], c.multiplies ? rampAt (256) : 1.0f, 1.0e-6f);

        // Without the multiply the hit rate follows the build line itself.
        const auto x = c.multiplies ? rampAt (700) : t->values[lanes::build][700];
        EXPECT_NEAR (t->values[lanes::hitRate][700], s.hitFrom + (s.hitTo - s.hitFrom) * x, 1.0e-6f);
    }
}

// Follows a preset's depths into the curves. Afterwards a lane holds the final value, and the
// depth is reset to 1 so that the two still multiply to the right result.
TEST (FinishPresetLanes, bakesTheDepthsIntoTheirLanes)
{
    auto t = makeTables();
    fillLane (*t, lanes::reverb, 1.0f, true);
    fillLane (*t, lanes::delay, 0.5f, true);
    fillLane (*t, lanes::width, 1.0f, true);
    fillLane (*t, lanes::hp, 1.0f, true);
    fillLane (*t, lanes::lp, 0.0f, false);
    t->values[lanes::delay][10] = 2.0f; // above 1 after the multiply: clamped before the power

    EngineSettings s;
    s.reverb = 0.4f;
    s.delay = 0.6f;
    s.width = 0.3f;
    s.hp = 0.55f;
    s.lp = 0.2f;
    finishPresetLanes (s, *t);

    EXPECT_FLOAT_EQ (t->values[lanes::reverb][5], 0.4f);
    // 0.5 times the depth 0.6 is 0.3, and the power then bends it to about 0.2.
    EXPECT_FLOAT_EQ (t->values[lanes::delay][5], std::pow (0.3f, 1.3333334f));
    // 2.0 times 0.6 is 1.2, which is limited to 1 first and stays 1 under the power. Without the
    // limit the result would be above the lane's range.
    EXPECT_FLOAT_EQ (t->values[lanes::delay][10], 1.0f);
    // The scaled width of 0.3 becomes 0.65, since this lane uses 0.5 to 1 for its travel from
    // nothing to full.
    EXPECT_FLOAT_EQ (t->values[lanes::width][5], 0.3f * 0.5f + 0.5f) << "then mapped onto the upper half";

    // Only the hp lane is on, so it sweeps with at least 0.9 of its range, then softened.
    EXPECT_FLOAT_EQ (t->values[lanes::hp][5], 0.9f * 0.85f);
    EXPECT_FLOAT_EQ (t->values[lanes::lp][5], 0.15f) << "an off lp lane is only softened";

    for (int lane : { lanes::reverb, lanes::delay, lanes::width, lanes::hp })
        EXPECT_TRUE (t->custom[lane]) << lane;

    // Softening changed the values of this lane, but it is off and must not be reported as drawn.
    EXPECT_FALSE (t->custom[lanes::lp]);

    // The call writes to the settings as well as to the tables. Left at 0.4, the reverb depth
    // would scale a lane that is already at 0.4 once more, down to 0.16.
    for (float depth : { s.reverb, s.delay, s.width, s.hp, s.lp })
        EXPECT_FLOAT_EQ (depth, 1.0f) << "the depths now live in the lanes";

    // With both filter lanes on, each uses the preset's own depth.
    auto both = makeTables();
    fillLane (*both, lanes::hp, 1.0f, true);
    fillLane (*both, lanes::lp, 0.0f, true);
    EngineSettings filters;
    filters.hp = 0.55f;
    filters.lp = 0.2f;
    finishPresetLanes (filters, *both);

    EXPECT_FLOAT_EQ (both->values[lanes::hp][5], 0.55f * 0.85f);
    // The lp lane rests at 1 and sweeps downwards, so the depth and the softening act on the
    // distance from 1. A depth of 0.2 leaves 0.8, and 0.85 of that distance gives 0.83.
    EXPECT_FLOAT_EQ (both->values[lanes::lp][5], 1.0f - (1.0f - (1.0f - 0.2f)) * 0.85f);
    EXPECT_TRUE (both->custom[lanes::lp]);
}

// The custom flag decides who owns the hit rate lane. If it is set, the curve stays as it is, even
// with the lane switched off; if not, the call draws a ramp from hitFrom to hitTo.
TEST (FinishPresetLanes, leavesADrawnHitRateLaneAsDrawn)
{
    auto t = makeTables();
    fillLane (*t, lanes::hitRate, 0.9f, false);
    t->custom[lanes::hitRate] = true;

    EngineSettings s;
    finishPresetLanes (s, *t);

    for (int j : { 0, 512, 1023 })
        EXPECT_FLOAT_EQ (t->values[lanes::hitRate][j], 0.9f);

    // An undrawn one is clamped to 0..1 however far its range reaches.
    auto wide = makeTables();
    EngineSettings far;
    // A range wider than the lane on both sides: the ramp starts at -0.5 and ends at 1.5, so both
    // ends are cut off while the middle, about 0.501, is left alone.
    far.hitFrom = -0.5f;
    far.hitTo = 1.5f;
    finishPresetLanes (far, *wide);

    EXPECT_FLOAT_EQ (wide->values[lanes::hitRate][0], 0.0f);
    EXPECT_NEAR (wide->values[lanes::hitRate][512], -0.5f + 2.0f * rampAt (512), 1.0e-6f);
    EXPECT_FLOAT_EQ (wide->values[lanes::hitRate][1023], 1.0f);
}

// Softening reaches the filter targets in three places: the lane curves, the BOMBER ranges and the
// depths of the modulation slots. Reverb appears in each place as the control that must not
// change.
TEST (SoftenLanes, takesFifteenPercentOffEveryFilterSweep)
{
    auto t = makeTables();
    fillLane (*t, lanes::hp, 1.0f, false);
    fillLane (*t, lanes::lp, 0.0f, false);
    fillLane (*t, lanes::reverb, 1.0f, false);

    EngineSettings s;
    // Positions 1 and 2 are scaled, position 3 is not. The second is switched off to show that
    // scaling ignores the switch: its 0.5 becomes 0.425 as well.
    s.bomber[1] = { true, 0.2f, 0.5f };
    s.bomber[2] = { false, 0.0f, 0.5f };
    s.bomber[3] = { true, 0.1f, 0.7f };
    s.mods[0].target = 0;
    s.mods[0].depth = 0.6f;
    s.mods[1].target = 1;
    // A negative depth keeps its sign and gets closer to 0: -0.4 becomes -0.34. Targets 0 and 1
    // are affected, target 2 is not.
    s.mods[1].depth = -0.4f;
    s.mods[2].target = 2;
    s.mods[2].depth = 0.6f;

    softenLanes (s, *t);

    EXPECT_FLOAT_EQ (t->values[lanes::hp][100], 0.85f) << "even with the lane off";
    // This lane rests at 1, so less sweep means a higher value: the distance of 1 shrinks to 0.85,
    // which leaves 0.15. Multiplying the value itself would have left it at 0.
    EXPECT_FLOAT_EQ (t->values[lanes::lp][100], 0.15f);
    EXPECT_FLOAT_EQ (t->values[lanes::reverb][100], 1.0f);
    EXPECT_FLOAT_EQ (s.bomber[1].from, 0.17f);
    EXPECT_FLOAT_EQ (s.bomber[1].to, 0.425f);
    EXPECT_FLOAT_EQ (s.bomber[2].to, 0.425f);
    EXPECT_FLOAT_EQ (s.bomber[3].to, 0.7f);
    EXPECT_FLOAT_EQ (s.mods[0].depth, 0.51f);
    EXPECT_FLOAT_EQ (s.mods[1].depth, -0.34f);
    EXPECT_FLOAT_EQ (s.mods[2].depth, 0.6f);
}

//==============================================================================
namespace
{
    // Position j as a fraction from 0 to 1, the argument that shapeValue expects when a test
    // computes what a curve should hold.
    float xAt (int j)
    {
        return (float) j / (float) (LaneTables::laneSize - 1);
    }

    /** Tables full of values and flags that no step writes, so a step that forgets a field shows. */
    std::unique_ptr<LaneTables> dirtyTables()
    {
        auto t = std::make_unique<LaneTables>();

        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
        {
            std::fill (std::begin (t->values[lane]), std::end (t->values[lane]), 0.77f);
            t->custom[lane] = true;
            t->on[lane] = true;
        }

        // The sidechain shapes get a different filler from the lanes, so a leftover value in a
        // failure message tells which part was not written.
        for (auto& band : t->sidechain)
            std::fill (std::begin (band), std::end (band), 0.33f);

        t->masterOn = true;
        return t;
    }

    // Runs the complete conversion of one entry on dirty tables. Values the conversion fails to
    // write show up as 0.77 or 0.33 in the tests below.
    std::unique_ptr<LaneTables> appliedTables (int index)
    {
        auto t = dirtyTables();
        applyPreset (preset (index), *t);
        return t;
    }

    // Renders the wanted sidechain shape separately and compares all bands at five positions, both
    // ends among them. The index must be a valid sidechain number, and 0 stands for an entry
    // without one.
    void expectShapes (const LaneTables& t, int sidechainIndex)
    {
        GateShape expected;
        renderGateShape (sidechainIndex, expected);

        for (int band = 0; band < LaneTables::numShapes; ++band)
            for (int i : { 0, 1, 77, 128, 255 })
                EXPECT_FLOAT_EQ (t.sidechain[band][i], expected[band][i]) << "band " << band << " step " << i;
    }
}

TEST (PresetToSettings, takesTheMelodyStepsAndTheSidechainPresetsBandSettings)
{
    const auto& sidechains = sidechainPresets();

    for (int i = 0; i < numPresets(); ++i)
    {
        const auto& p = preset (i);
        const auto s = presetToSettings (p);
        SCOPED_TRACE (p.name);

        // Holds for entries without a melody too: those must get the step pattern that belongs to
        // melody 0.
        EXPECT_EQ (s.seqSteps, melodyStepPattern (p.melody));
        EXPECT_EQ (s.scOn, p.sidechain >= 0);

        if (p.sidechain < 0)
            continue;

        const auto& sc = sidechains[(size_t) p.sidechain];
        // Ties two tables together by name: the number stored in the entry has to lead to the
        // sidechain preset that is called the same. Renumbering that table without updating the
        // entries fails here.
        EXPECT_EQ (sc.name, juce::String (p.name)) << "a Classic entry selects the sidechain preset of its name";
        EXPECT_EQ (s.scMulti, sc.multiband);
        EXPECT_EQ (s.scLen, sc.length);
        EXPECT_FLOAT_EQ (s.bandLow, sc.bandLow);
        EXPECT_FLOAT_EQ (s.bandHigh, sc.bandHigh);

        for (size_t band = 0; band < 3; ++band)
            EXPECT_FLOAT_EQ (s.scDepth[band], sc.depth[band]) << band;
    }

    // "Trance Gate 1" takes preset 15, whose band settings differ from the defaults.
    const auto gate = presetToSettings (preset (132));
    EXPECT_EQ (preset (132).sidechain, 15);
    EXPECT_TRUE (gate.scOn);
    EXPECT_EQ (gate.scLen, sidechains[15].length);

    // A number past the table gives no sidechain settings at all.
    FactoryPreset past;
    // The count is the first number that is not valid, so it catches a comparison that is off by
    // one.
    past.sidechain = modPresetTables::numSidechainPresets;
    const auto none = presetToSettings (past);
    const EngineSettings defaults;
    EXPECT_FALSE (none.scOn);
    EXPECT_EQ (none.scLen, defaults.scLen);
    EXPECT_FLOAT_EQ (none.bandLow, defaults.bandLow);
}

// Covers the drawing step alone, before lanes are resolved, multiplied or softened. The tables
// start out dirty, and afterwards each lane must be either drawn or at its resting value.
TEST (RenderPresetLanes, drawsTheBuildLineModulatorsAndShapesAndClearsEveryFlag)
{
    FactoryPreset p;
    p.buildShape = 3;
    p.lengthCode = 2; // 4 bars
    // Asks for a depth lane without naming a modulator for it. The lane comes out flat at 1 and
    // counts as drawn.
    p.lfoDepthLane = true;
    // A chop type draws the glitch lane by itself, which gives the glitch modulator further down
    // something to replace.
    p.chopType = 4;
    p.addLaneMod (lanes::delay, 9, 0.2f, 0.6f)
        .addLaneMod (lanes::delay, 18, 1.0f, 0.0f) // the later one wins
        .addLaneMod (lanes::pan, 20, 0.3f, 0.7f)
        .addLaneMod (lanes::glitch, 1, 0.0f, 0.5f);

    auto t = dirtyTables();
    p.renderPresetLanes (*t);

    EXPECT_FALSE (t->masterOn);

    for (int lane = 0; lane < LaneTables::numLanes; ++lane)
    {
        EXPECT_FALSE (t->on[lane]) << "the on flags are left to the lane resolution: " << lane;
        // The four lanes that were drawn. The build lane has a curve as well but is not marked,
        // and the hit rate lane isn't yet either, because its ramp belongs to finishPresetLanes.
        const bool drawn = lane == lanes::delay || lane == lanes::pan || lane == lanes::glitch || lane == lanes::lfoDepth;
        EXPECT_EQ (t->custom[lane], drawn) << lane;
    }

    for (int j : { 0, 1, 400, 1022, 1023 })
    {
        SCOPED_TRACE (j);
        EXPECT_FLOAT_EQ (t->values[lanes::build][j], shapeValue (3, xAt (j), 4));
        // The shape value from 0 to 1 is stretched onto from and to. With 1 and 0 as the ends the
        // curve is turned upside down: value times -1 plus 1. The third argument is the length in
        // bars, which length code 2 makes 4.
        EXPECT_FLOAT_EQ (t->values[lanes::delay][j], shapeValue (18, xAt (j), 4) * -1.0f + 1.0f);
        EXPECT_FLOAT_EQ (t->values[lanes::pan][j], shapeValue (20, xAt (j), 4) * 0.4f + 0.3f);
        EXPECT_FLOAT_EQ (t->values[lanes::glitch][j], shapeValue (1, xAt (j), 4) * 0.5f) << "a modulator replaces the chop lane";
        EXPECT_FLOAT_EQ (t->values[lanes::lfoDepth][j], 1.0f);

        // The lanes without a modulator rest at 0. Missing from this list are the build lane and
        // the four drawn ones, which are checked above.
        for (int lane : { 1, 2, 3, 4, 6, 7, 8, 11, 13, 14 })
            EXPECT_FLOAT_EQ (t->values[lane][j], 0.0f) << lane;
    }

    // A plain record drawn over the same tables has to remove everything the first one left: pan
    // returns to its centre of 0.5, glitch to 0, and the drawn marks disappear.
    FactoryPreset plain;
    plain.laneMods[0] = { LaneTables::numLanes, 1, 0.0f, 1.0f }; // outside 0..14: skipped
    plain.renderPresetLanes (*t);
    EXPECT_FLOAT_EQ (t->values[lanes::pan][300], 0.5f);
    EXPECT_FLOAT_EQ (t->values[lanes::glitch][300], 0.0f);

    for (int lane = 0; lane < LaneTables::numLanes; ++lane)
        EXPECT_FALSE (t->custom[lane]) << lane;

    // Sidechain shapes: preset 0's without a preset, the entry's own, flat past the table.
    expectShapes (*t, 0);

    plain.sidechain = 15;
    plain.renderPresetLanes (*t);
    expectShapes (*t, 15);

    // A flat 1 in all bands, where number 0 would have given the shape of the first sidechain
    // preset. A number past the table is thus treated differently from -1.
    plain.sidechain = modPresetTables::numSidechainPresets;
    plain.renderPresetLanes (*t);

    // ASSERT stops at the first wrong sample; EXPECT would repeat the message for each position of
    // each band.
    for (const auto& band : t->sidechain)
        for (float v : band)
            ASSERT_FLOAT_EQ (v, 1.0f);
}

TEST (ApplyPreset, classicSnareRollKeepsItsDrawnReverbAndRampsTheHitRate)
{
    const auto t = appliedTables (0);

    // The drawn reverb lane keeps the Dry/Wet Line off, so nothing is multiplied by the build.
    EXPECT_FALSE (t->masterOn);

    for (int lane : { lanes::pitch, lanes::hp, lanes::lp, lanes::reverb, lanes::delay, lanes::vol, lanes::gate, lanes::width })
        EXPECT_TRUE (t->on[lane]) << lane;

    // Pan and the BOMBER lane are off because the entry has no modulator for them, and the LFO
    // depth lane because the entry has no LFO.
    for (int lane : { lanes::pan, lanes::lfoDepth, lanes::bomber })
        EXPECT_FALSE (t->on[lane]) << lane;

    for (int j : { 0, 1, 256, 700, 1023 })
    {
        SCOPED_TRACE (j);
        const auto build = shapeValue (1, xAt (j), 8);
        EXPECT_FLOAT_EQ (t->values[lanes::build][j], build);
        // The drawn curve of shape 9 times the entry's depth of 0.4, with the build line taking no
        // part.
        EXPECT_NEAR (t->values[lanes::reverb][j], shapeValue (9, xAt (j), 8) * 0.4f, 1.0e-6f);
        // With both filter lanes on, the entry's own 0.55 and 0.2 are used. At the end of the
        // build hp reaches 0.4675, while lp rises from 0.83 to 1.
        EXPECT_NEAR (t->values[lanes::hp][j], build * 0.55f * 0.85f, 1.0e-6f);
        EXPECT_NEAR (t->values[lanes::lp][j], 1.0f - (1.0f - build) * 0.2f * 0.85f, 1.0e-6f);
        EXPECT_NEAR (t->values[lanes::width][j], build * 0.3f * 0.5f + 0.5f, 1.0e-6f);
        // This ramp follows the position and not the build curve, unlike the lanes above, so it
        // climbs evenly from one third to five ninths whatever the build shape is.
        EXPECT_NEAR (t->values[lanes::hitRate][j], 1.0f / 3.0f + (5.0f / 9.0f - 1.0f / 3.0f) * xAt (j), 1.0e-6f);
    }

    EXPECT_TRUE (t->custom[lanes::hitRate]);
    expectShapes (*t, 0);
}

// The counterpart of the entry before: no modulator is drawn, so the build line is multiplied into
// the lanes that are on. It also has an lp depth of 0, which brings in the rule for a single
// filter lane.
TEST (ApplyPreset, twoOctaveLaunchMultipliesItsLanesByTheBuildLine)
{
    const auto t = appliedTables (8);
    EXPECT_FALSE (t->masterOn) << "the build line is baked into the lanes";
    EXPECT_FALSE (t->on[lanes::lp]) << "an lp depth of 0 leaves the lane off";

    for (int j : { 0, 100, 512, 1023 })
    {
        SCOPED_TRACE (j);
        const auto b = shapeValue (4, xAt (j), 8);
        // Pitch starts at its resting value of 0.5 and reaches 1 at the top of the build, the
        // whole upper half of the lane.
        EXPECT_NEAR (t->values[lanes::pitch][j], 0.5f * b + 0.5f, 1.0e-6f);
        EXPECT_NEAR (t->values[lanes::hp][j], b * 0.9f * 0.85f, 1.0e-6f) << "alone, the hp lane sweeps with 0.9, not its 0.3";
        EXPECT_NEAR (t->values[lanes::reverb][j], b * 0.45f, 1.0e-6f);
        // The order matters: build and depth are multiplied first and the power is applied to the
        // product. At the top of the build 0.15 becomes about 0.08.
        EXPECT_NEAR (t->values[lanes::delay][j], std::pow (b * 0.15f, 1.3333334f), 1.0e-6f);
        EXPECT_NEAR (t->values[lanes::vol][j], 0.96f * b + 0.04f, 1.0e-6f);
        EXPECT_NEAR (t->values[lanes::gate][j], b, 1.0e-6f);
        EXPECT_NEAR (t->values[lanes::width][j], b * 0.5f * 0.5f + 0.5f, 1.0e-6f);
        // Softening acts on the distance from 1, and this lane has none, so it stays at exactly 1.
        EXPECT_FLOAT_EQ (t->values[lanes::lp][j], 1.0f);
    }
}

TEST (ApplyPreset, ratePatternEntriesRampOrKeepTheirDrawnHitRate)
{
    const auto speedUp = appliedTables (118);
    const auto stretch = appliedTables (119);

    for (int j : { 0, 333, 1023 })
    {
        SCOPED_TRACE (j);
        // Entry 118 has no modulator on this lane, so its range from two to seven ninths becomes a
        // straight ramp from about 0.222 to 0.778.
        EXPECT_NEAR (speedUp->values[lanes::hitRate][j], ninths (2) + (ninths (7) - ninths (2)) * xAt (j), 1.0e-6f);
        // Entry 119 draws the lane with shape 26 over its 16 bars. The curve is kept as it is, and
        // the entry's hit range of 0.15 to 0.95 does not scale it.
        EXPECT_FLOAT_EQ (stretch->values[lanes::hitRate][j], shapeValue (26, xAt (j), 16));
    }
}

// Sends the whole table through the full conversion, so an entry that combines settings in a way
// the other tests don't cover still has its limits and flags checked.
TEST (ApplyPreset, everyEntryGivesFiniteLanesTheSameOnEveryPass)
{
    for (int i = 0; i < numPresets(); ++i)
    {
        SCOPED_TRACE (preset (i).name);
        const auto first = appliedTables (i);
        const auto second = appliedTables (i);
        // Both runs start from identical dirty tables, so a difference means that the conversion
        // kept something from an earlier call. Comparing the memory covers curves, flags and
        // sidechain shapes in one step.
        EXPECT_EQ (std::memcmp (first.get(), second.get(), sizeof (LaneTables)), 0) << "the conversion depends on the entry alone";

        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
        {
            const auto [low, high] = std::minmax_element (std::begin (first->values[lane]), std::end (first->values[lane]));
            // The width lane has a higher floor because its values were moved onto the upper half,
            // 0.5 to 1.
            EXPECT_GE (*low, lane == lanes::width ? 0.5f : 0.0f) << lane;
            EXPECT_LE (*high, 1.0f) << lane;
        }

        // True for each entry by either route: the lane was drawn by a modulator, or the finishing
        // step put its ramp there.
        EXPECT_TRUE (first->custom[lanes::hitRate]);
        EXPECT_FALSE (first->on[lanes::bomber]);
        // A chop type is what marks this lane as drawn in the table, since no factory entry has a
        // modulator on it.
        EXPECT_EQ (first->custom[lanes::glitch], preset (i).chopType != 0);
        // Turns the -1 of an entry without a sidechain into 0, the shape that such an entry is
        // drawn with.
        expectShapes (*first, std::max (preset (i).sidechain, 0));
    }
}
