/*
 * Fills a list of ready-made presets in one pass and returns it by value. Each entry starts as a
 * FactoryPreset made from fifteen positional values, passes through a chain of setters for
 * whatever departs from the defaults, and is then copied into the vector by a small local lambda.
 * Four entries also need fields written directly, so they sit in a local variable before they are
 * added. Nothing is kept between calls, and the order of the add calls is the order of the result.
 */
#include "content/FactoryPresetTable.h"

namespace
{
    // Category names, as the preset bar shows them and the stored preset files name them.
    static constexpr const char* snareRolls = "Snare Rolls";
    // All presets of a category take their text from one constant here, so a category cannot split
    // in two through a typing slip. Because stored preset files use the same text, a changed
    // spelling no longer matches files that were saved with the old one. The literals last as long
    // as the program, so a pointer to them stays valid after the table has been built.
    static constexpr const char* risers = "Risers";
    static constexpr const char* bouncing = "Bouncing";
    static constexpr const char* vocal = "Vocal";
    static constexpr const char* quenzel = "Quenzel";
    static constexpr const char* techHouse = "Tech House";
    static constexpr const char* melodicTechno = "Melodic Techno";
    static constexpr const char* afroHouse = "Afro House";
    static constexpr const char* tranceFestival = "Trance / Festival";
    static constexpr const char* fills = "Fills";
    static constexpr const char* fxExperimental = "FX / Experimental";
    // Some category names begin with the whole of another one: "Melodic" starts "Melodic Techno",
    // which in turn starts "Melodic Techno Chops". Categories therefore have to be compared as
    // complete strings; a prefix test would mix up three separate groups.
    static constexpr const char* melodicTechnoChops = "Melodic Techno Chops";
    static constexpr const char* afroChops = "Afro Chops";
    static constexpr const char* techHouseChops = "Tech House Chops";
    static constexpr const char* vocalGrooveChops = "Vocal Groove Chops";
    static constexpr const char* rhythmicSequencer = "Rhythmic Sequencer";
    static constexpr const char* melodic = "Melodic";
    static constexpr const char* classic = "Classic";
}

// Builds the whole table anew on each call and hands it to the caller, who owns it. A preset's
// index is simply the number of add calls before its own, so inserting an entry in the middle
// shifts the index of every later one. Anything that refers to presets by position is affected by
// that; appending at the end leaves existing positions alone.
std::vector<FactoryPreset> makeFactoryPresetTable()
{
    using namespace presetFx;

    std::vector<FactoryPreset> table;
    // Matches the number of entries added below, 120 before the "Classic" group and 18 in it, so
    // the vector allocates once and never moves its elements while it fills. The figure is only a
    // capacity: with more entries the vector would grow by itself, with fewer it would keep spare
    // room. Update it when adding or removing presets.
    table.reserve (138);

    // Takes a const reference and copies, so it accepts both the result of a setter chain and a
    // named local. In the chained form the FactoryPreset is a temporary that lives until the full
    // statement ends, which is after push_back has made its copy, so it does not matter whether
    // the setters return a reference or a value.
    const auto add = [&table] (const FactoryPreset& preset) { table.push_back (preset); };

    // Each entry: category, name, pattern, pitch, glide, hp, lp, reverb, delay, volStart,
    // gate, width, drop gap, build shape, BOMBER targets; then what differs from the defaults.
    // "Rhythmic Sequencer" comes in two runs, with "Melodic" between them.
    add (FactoryPreset { snareRolls, "Classic Snare Roll", 0, 12.0f, true, 0.55f, 0.2f, 0.4f, 0.1f, -9.0f, 0.25f, 0.3f, 2, 1, hp | reverb }
             .addLaneMod (lanes::reverb, 9, 0.0f, 1.0f));
    // Two sets of names meet in these lines. The bare hp and gate are flags from presetFx, joined
    // with | into the last positional value, while lanes::lp and lanes::hp pick the lane that a
    // modulation drives. The two choices are independent: the lp lane is modulated here although
    // lp is not among the flags.
    add (FactoryPreset { snareRolls, "Tight Club Roll", 1, 7.0f, true, 0.6f, 0.1f, 0.25f, 0.05f, -8.0f, 0.5f, 0.2f, 1, 1, hp | gate }
             .addLaneMod (lanes::lp, 3, 0.0f, 1.0f)
             .addLaneMod (lanes::hp, 4, 0.0f, 1.0f));
    // The fifteen values are matched by position alone, and many neighbours share a type.
    // Exchanging hp with lp, or drop gap with build shape, still compiles and merely gives a
    // different preset, so check a new row against the column list above. Here 0.5 is hp, 0.05 is
    // lp, and the 3, 3 are drop gap and build shape.
    add (FactoryPreset { snareRolls, "Big Room Snare", 0, 12.0f, true, 0.5f, 0.05f, 0.5f, 0.1f, -10.0f, 0.2f, 0.6f, 3, 3, hp | reverb | width }
             .setEndFill (3)
             .addLaneMod (lanes::reverb, 3, 0.3f, 1.0f)
             .addLaneMod (lanes::width, 1, 0.0f, 1.0f));
    add (FactoryPreset { snareRolls, "Triplet Tension", 2, 7.0f, true, 0.5f, 0.3f, 0.3f, 0.15f, -9.0f, 0.35f, 0.4f, 0, 1, hp | reverb }
             .setEndFill (6)
             .addLaneMod (lanes::lp, 1, 0.0f, 1.0f));
    add (FactoryPreset { snareRolls, "Roll & Break", 10, 5.0f, true, 0.45f, 0.2f, 0.35f, 0.1f, -8.0f, 0.3f, 0.3f, 3, 0, hp | reverb | delay }
             .addLaneMod (lanes::delay, 19, 0.0f, 1.0f)
             .addLaneMod (lanes::reverb, 19, 0.0f, 1.0f));
    add (FactoryPreset { snareRolls, "Half-Time Lift", 13, 5.0f, true, 0.5f, 0.25f, 0.45f, 0.1f, -9.0f, 0.4f, 0.5f, 2, 3, reverb }
             .addLaneMod (lanes::reverb, 0, 0.0f, 1.0f));
    add (FactoryPreset { snareRolls, "Layered Snare Build", 0, 12.0f, true, 0.55f, 0.15f, 0.4f, 0.1f, -10.0f, 0.25f, 0.5f, 2, 1, pitch | hp | reverb | width }
             .setLength (4)
             .addLaneMod (lanes::width, 0, 0.0f, 1.0f)
             .addLaneMod (lanes::delay, 1, 0.0f, 1.0f));

    add (FactoryPreset { risers, "Festival Riser", 0, 24.0f, true, 0.6f, 0.2f, 0.5f, 0.2f, -10.0f, 0.2f, 0.6f, 3, 1, pitch | hp | reverb | delay }
             .setLength (4)
             .setEndFill (2)
             .addLaneMod (lanes::reverb, 1, 0.2f, 1.0f));
    // Pitch is counted in semitones: the two octaves of this preset are 2 x 12 = 24. Elsewhere in
    // the table 12 is one octave, 7 a fifth, and 0 leaves the pitch where it is.
    add (FactoryPreset { risers, "Two Octave Launch", 3, 24.0f, true, 0.3f, 0.0f, 0.45f, 0.15f, -12.0f, 0.2f, 0.5f, 2, 4, pitch | reverb }
             .setEndFill (2));
    // Pitch stays at 0 and lp is at 1.0, the top of the range the table uses, so the movement
    // comes from the filter and not from a pitch rise. That is also why the flags name lp and
    // leave out pitch.
    add (FactoryPreset { risers, "Dark Filter Rise", 13, 0.0f, true, 0.6f, 1.0f, 0.5f, 0.15f, -6.0f, 0.3f, 0.4f, 2, 3, lp | reverb }
             .addLaneMod (lanes::lp, 3, 0.0f, 1.0f));
    add (FactoryPreset { risers, "Sky Lift", 1, 19.0f, true, 0.7f, 0.1f, 0.7f, 0.3f, -8.0f, 0.25f, 0.7f, 3, 3, pitch | hp | reverb | width }
             .setEndFill (4)
             .addLaneMod (lanes::width, 3, 0.0f, 1.0f));
    add (FactoryPreset { risers, "Slow Burn", 13, 12.0f, true, 0.45f, 0.4f, 0.55f, 0.2f, -12.0f, 0.3f, 0.5f, 2, 4, hp | lp | reverb }
             .setLength (4)
             .setEndFill (3)
             .addLaneMod (lanes::lp, 0, 0.0f, 1.0f));
    add (FactoryPreset { risers, "Swell & Dip Riser", 0, 12.0f, true, 0.5f, 0.2f, 0.6f, 0.25f, -10.0f, 0.3f, 0.5f, 3, 8, hp | reverb | delay }
             .setEndFill (5));

    // The last two arguments of a lane modulation are the ends of its range. For the pan lane they
    // lie evenly around 0.5 in every preset of this table, here (0.3 + 0.7) / 2 = 0.5. Keep that
    // symmetry when widening or narrowing the range, or the movement leans to one side.
    add (FactoryPreset { bouncing, "Bouncing Rise", 11, 5.0f, true, 0.5f, 0.2f, 0.4f, 0.2f, -9.0f, 0.3f, 0.4f, 2, 12, hp | reverb }
             .addLaneMod (lanes::pan, 20, 0.3f, 0.7f));
    add (FactoryPreset { bouncing, "Double Bounce", 14, 3.0f, true, 0.45f, 0.15f, 0.35f, 0.25f, -8.0f, 0.35f, 0.5f, 2, 7, hp | delay });
    add (FactoryPreset { bouncing, "Reverse Bounce", 15, 7.0f, true, 0.4f, 0.25f, 0.5f, 0.3f, -9.0f, 0.3f, 0.5f, 2, 1, hp | reverb }
             .addLaneMod (lanes::pan, 20, 0.25f, 0.75f));
    add (FactoryPreset { bouncing, "Long Bounce 16", 16, 5.0f, true, 0.5f, 0.2f, 0.45f, 0.2f, -10.0f, 0.3f, 0.45f, 2, 3, reverb }
             .setLength (4));
    add (FactoryPreset { bouncing, "Bounce Pump", 11, 3.0f, true, 0.4f, 0.1f, 0.3f, 0.15f, -8.0f, 0.45f, 0.4f, 2, 10, hp | gate });

    add (FactoryPreset { vocal, "Vocal Echo Tunnel", 7, 0.0f, true, 0.4f, 0.2f, 0.5f, 0.7f, -9.0f, 0.2f, 0.5f, 2, 2, reverb | delay }
             .addLaneMod (lanes::delay, 3, 0.0f, 1.0f));
    // Chops and the glitch flag are separate settings. This preset calls setChops without listing
    // glitch among its targets, as the next chop preset in this category does too. The reverse
    // does not occur in the table: each entry that lists glitch also calls setChops.
    add (FactoryPreset { vocal, "Vocal Stutter Lift", 1, 7.0f, false, 0.4f, 0.1f, 0.3f, 0.2f, -7.0f, 0.7f, 0.4f, 2, 5, hp | gate }
             .setChops (11, 0.5f)
             .addLaneMod (lanes::gate, 23, 0.3f, 1.0f));
    add (FactoryPreset { vocal, "Vocal Chop Climb", 1, 5.0f, true, 0.45f, 0.15f, 0.35f, 0.3f, -8.0f, 0.4f, 0.4f, 2, 5, hp | reverb }
             .setChops (10, 0.7f));
    add (FactoryPreset { vocal, "Ghost Voice", 18, 0.0f, true, 0.35f, 0.5f, 0.8f, 0.45f, -11.0f, 0.15f, 0.6f, 3, 15, reverb | delay | width }
             .addLaneMod (lanes::reverb, 3, 0.3f, 0.9f));
    add (FactoryPreset { vocal, "Vocal Tape Rise", 1, 12.0f, true, 0.4f, 0.2f, 0.4f, 0.35f, -9.0f, 0.3f, 0.4f, 2, 1, pitch | reverb }
             .setChops (6, 0.6f));
    add (FactoryPreset { vocal, "Shout Repeater", 18, 3.0f, false, 0.45f, 0.1f, 0.35f, 0.6f, -8.0f, 0.45f, 0.45f, 1, 0, hp | delay }
             .addLaneMod (lanes::delay, 21, 0.0f, 1.0f));

    // Every preset of this category lists glitch and sets a chop pattern at 0.8. Between them they
    // use all the chop numbers from 1 to 12, some of them twice: 1, for example, appears here and
    // again in "Chop Tape Drop". The numbers from 13 upwards are used by the four "Chops"
    // categories further down.
    add (FactoryPreset { quenzel, "Stutter Climb", 1, 5.0f, false, 0.45f, 0.15f, 0.3f, 0.15f, -8.0f, 0.35f, 0.35f, 2, 5, hp | reverb | glitch }
             .setChops (1, 0.8f));
    add (FactoryPreset { quenzel, "Vocal Chop Builder", 18, 3.0f, false, 0.4f, 0.2f, 0.35f, 0.25f, -8.0f, 0.4f, 0.4f, 2, 1, hp | reverb | glitch }
             .setChops (10, 0.8f));
    {
        // Held in a local because a field is written after the setter chain. Plain auto makes a
        // copy even if the last setter returns a reference; a reference bound to the chain could
        // outlive the temporary it points into. The braces limit the variable to this entry, so
        // the same name can serve the other entries built this way.
        auto preset = FactoryPreset { quenzel, "Pitch Drop Chops", 18, 5.0f, false, 0.4f, 0.2f, 0.3f, 0.2f, -7.0f, 0.3f, 0.3f, 2, 0, hp | glitch }
                          .setChops (2, 0.8f);
        // Set directly, as no setter in this table covers it. It has to come before add, which
        // stores a copy: a change made afterwards would reach the local variable but not the
        // table. The gap itself is the 2 among the positional values.
        preset.dropGapOn = true;
        add (preset);
    }
    add (FactoryPreset { quenzel, "Reverse Tails", 12, 0.0f, true, 0.35f, 0.2f, 0.6f, 0.3f, -9.0f, 0.2f, 0.45f, 2, 3, hp | reverb | glitch }
             .setChops (3, 0.8f));
    add (FactoryPreset { quenzel, "Gate Lab", 18, 0.0f, true, 0.4f, 0.1f, 0.3f, 0.15f, -7.0f, 0.6f, 0.3f, 1, 0, hp | lp | glitch }
             .setChops (4, 0.8f)
             .addLaneMod (lanes::gate, 23, 0.2f, 1.0f));
    // A longer relative of the preset above: the chop number and amount are the same, 4 and 0.8,
    // while the pattern, the length and the gate lane's curve and range differ. Edits to one do
    // not carry over to the other, since every entry is written out in full.
    add (FactoryPreset { quenzel, "Gate Lab Long", 1, 0.0f, true, 0.4f, 0.15f, 0.35f, 0.15f, -8.0f, 0.6f, 0.35f, 2, 3, hp | lp | glitch }
             .setLength (4)
             .setChops (4, 0.8f)
             .addLaneMod (lanes::gate, 17, 0.3f, 1.0f));
    add (FactoryPreset { quenzel, "Glitch Mix", 5, 3.0f, false, 0.45f, 0.2f, 0.3f, 0.2f, -8.0f, 0.35f, 0.4f, 1, 0, hp | glitch }
             .setChops (5, 0.8f));
    add (FactoryPreset { quenzel, "Tape Wobble Chops", 1, 0.0f, true, 0.35f, 0.3f, 0.35f, 0.25f, -9.0f, 0.3f, 0.35f, 2, 1, hp | lp | glitch }
             .setChops (6, 0.8f)
             .addLaneMod (lanes::lp, 24, 0.0f, 1.0f));
    add (FactoryPreset { quenzel, "Decay Chops", 18, 3.0f, false, 0.4f, 0.2f, 0.45f, 0.2f, -8.0f, 0.5f, 0.3f, 2, 0, hp | reverb | glitch }
             .setChops (7, 0.8f));
    add (FactoryPreset { quenzel, "Half Stutter", 18, 3.0f, false, 0.45f, 0.15f, 0.3f, 0.2f, -8.0f, 0.4f, 0.35f, 1, 0, hp | glitch }
             .setLength (2)
             .setChops (9, 0.8f));
    add (FactoryPreset { quenzel, "Offbeat Repeat", 5, 5.0f, true, 0.4f, 0.1f, 0.35f, 0.3f, -8.0f, 0.4f, 0.4f, 2, 3, hp | reverb | glitch }
             .setChops (11, 0.8f)
             .addLaneMod (lanes::delay, 23, 0.0f, 1.0f));
    add (FactoryPreset { quenzel, "Drop Switch", 1, 5.0f, false, 0.5f, 0.2f, 0.3f, 0.15f, -7.0f, 0.35f, 0.35f, 3, 4, hp | reverb | glitch }
             .setChops (12, 0.8f));
    // The three presets with a tape stop, this one, "Tape Stop Fill" and "Tape Stop Drop", all
    // have a drop gap of 0. Consider both values together when changing either one.
    add (FactoryPreset { quenzel, "Chop Tape Drop", 18, 0.0f, true, 0.4f, 0.25f, 0.35f, 0.2f, -8.0f, 0.3f, 0.3f, 0, 1, hp | lp | glitch }
             .setChops (1, 0.8f)
             .setTapeStop (3));
    // The length argument is an index and not a number of bars. The one-bar fill passes 0, the
    // two-bar fill below it passes 1, and "32 Bar Epic" passes 5, so each step doubles the length:
    // 1, 2, 4, 8, 16, 32. An entry without setLength keeps the default of the type.
    add (FactoryPreset { quenzel, "Chop Fill 1 Bar", 1, 3.0f, false, 0.45f, 0.1f, 0.3f, 0.15f, -6.0f, 0.35f, 0.3f, 1, 0, hp | glitch }
             .setLength (0)
             .setChops (8, 0.8f));
    add (FactoryPreset { quenzel, "Chop Fill 2 Bars", 18, 5.0f, false, 0.5f, 0.15f, 0.3f, 0.15f, -7.0f, 0.35f, 0.35f, 1, 1, hp | reverb | glitch }
             .setLength (1)
             .setChops (5, 0.8f));
    add (FactoryPreset { quenzel, "Vocal Chop Fill", 18, 3.0f, true, 0.45f, 0.2f, 0.4f, 0.3f, -7.0f, 0.4f, 0.4f, 1, 0, hp | reverb | glitch }
             .setLength (1)
             .setChops (10, 0.8f));

    add (FactoryPreset { techHouse, "Tech House Clap", 8, 5.0f, true, 0.45f, 0.1f, 0.3f, 0.15f, -8.0f, 0.45f, 0.3f, 2, 0, hp | delay }
             .addLaneMod (lanes::delay, 19, 0.0f, 1.0f));
    add (FactoryPreset { techHouse, "Swing Clap Climb", 8, 3.0f, true, 0.5f, 0.15f, 0.35f, 0.2f, -9.0f, 0.4f, 0.35f, 2, 5, hp | reverb });
    add (FactoryPreset { techHouse, "Offbeat Pump", 5, 0.0f, true, 0.4f, 0.2f, 0.3f, 0.1f, -7.0f, 0.5f, 0.3f, 1, 0, hp | gate }
             .addLaneMod (lanes::gate, 23, 0.2f, 1.0f));
    add (FactoryPreset { techHouse, "Quarter Pump", 12, 0.0f, true, 0.35f, 0.2f, 0.25f, 0.1f, -6.0f, 0.6f, 0.3f, 1, 0, reverb | gate });
    add (FactoryPreset { techHouse, "Rim Gallop", 6, 3.0f, false, 0.5f, 0.1f, 0.3f, 0.2f, -8.0f, 0.5f, 0.4f, 2, 0, hp | reverb | delay });
    add (FactoryPreset { techHouse, "Minimal Tick", 1, 3.0f, true, 0.6f, 0.0f, 0.2f, 0.2f, -10.0f, 0.6f, 0.2f, 1, 0, hp | delay | gate }
             .addLaneMod (lanes::delay, 0, 0.0f, 1.0f));
    // Length index 5 is the longest in the table and is used three times, here, in "Long Melodic
    // Build" and in "32 Bar Epic". All three start at a volume of -12, the lowest start value
    // used, which leaves the long build the most room to grow.
    add (FactoryPreset { techHouse, "Long Build Tech House", 1, 5.0f, true, 0.5f, 0.2f, 0.4f, 0.15f, -12.0f, 0.4f, 0.4f, 3, 9, pitch | hp | reverb }
             .setLength (5)
             .addLaneMod (lanes::lp, 1, 0.0f, 1.0f));
    add (FactoryPreset { techHouse, "Filter Emerge 16", 1, 0.0f, true, 0.3f, 0.9f, 0.35f, 0.15f, -8.6f, 0.35f, 0.35f, 2, 3, lp | reverb }
             .setLength (4)
             .addLaneMod (lanes::lp, 3, 0.0f, 1.0f));
    add (FactoryPreset { techHouse, "Pump & Clap", 12, 5.0f, true, 0.4f, 0.15f, 0.3f, 0.1f, -7.0f, 0.55f, 0.3f, 2, 1, hp | reverb | gate });

    add (FactoryPreset { melodicTechno, "Gallop Melodic", 6, 7.0f, true, 0.35f, 0.35f, 0.5f, 0.3f, -9.0f, 0.3f, 0.5f, 2, 3, lp | reverb | delay });
    // The LFO's rate ends appear twice and have to agree. setLfo names them as steps 3 and 7, and
    // the lane that drives the rate spans ninths (3) to ninths (7), the same two steps in the
    // lane's own scale. "Scratch LFO Build" repeats the pairing, so change both places together.
    add (FactoryPreset { melodicTechno, "Melodic LFO Drop", 12, 0.0f, true, 0.3f, 0.3f, 0.5f, 0.25f, -9.0f, 0.0f, 0.5f, 2, 3, reverb | delay }
             .setLength (4)
             .setLfo (0.85f, 3, 7, 0, 0, true)
             .addLaneMod (lanes::lfoRate, 6, ninths (3), ninths (7)));
    add (FactoryPreset { melodicTechno, "Hypnotic Tremolo", 12, 0.0f, true, 0.25f, 0.4f, 0.55f, 0.3f, -8.0f, 0.0f, 0.5f, 2, 16, reverb | delay }
             .setLfo (0.7f, 5, 8, 1, 0, false)
             .addLaneMod (lanes::lfoRate, 16, ninths (5), ninths (5)));
    add (FactoryPreset { melodicTechno, "Filter Wobble Rise", 8, 5.0f, true, 0.3f, 0.5f, 0.45f, 0.2f, -9.0f, 0.2f, 0.45f, 2, 14, lp | reverb }
             .setLfo (0.8f, 2, 5, 0, 1, false));
    add (FactoryPreset { melodicTechno, "Saw Pump Breakdown", 12, 0.0f, true, 0.1f, 0.1f, 0.9f, 0.75f, -4.0f, 0.1f, 0.5f, 3, 3, reverb | delay }
             .setLfo (1.0f, 3, 5, 4, 0, true));
    add (FactoryPreset { melodicTechno, "Long Melodic Build", 1, 7.0f, true, 0.4f, 0.3f, 0.55f, 0.25f, -12.0f, 0.2f, 0.55f, 0, 1, pitch | hp | reverb }
             .setLength (5)
             .setLfo (0.6f, 1, 5, 0, 0, false)
             .setEndFill (1)
             .addLaneMod (lanes::reverb, 0, 0.2f, 0.8f)
             .addLaneMod (lanes::lp, 1, 0.0f, 1.0f));
    add (FactoryPreset { melodicTechno, "Auto-Pan Arp Rise", 1, 12.0f, true, 0.45f, 0.25f, 0.45f, 0.3f, -9.0f, 0.3f, 0.6f, 2, 15, reverb | width }
             .setLfo (0.8f, 3, 5, 0, 2, true));
    add (FactoryPreset { melodicTechno, "Scratch LFO Build", 18, 7.0f, true, 0.4f, 0.2f, 0.4f, 0.2f, -9.0f, 0.2f, 0.4f, 2, 0, hp | reverb }
             .setLfo (0.85f, 3, 7, 5, 0, true)
             .addLaneMod (lanes::lfoRate, 1, ninths (3), ninths (7)));
    // Both rate steps are 5, so the rate does not move over the build. What changes is the
    // lfoDepth lane, which runs over the full 0 to 1 range and so takes the LFO from no effect to
    // its full amount.
    add (FactoryPreset { melodicTechno, "LFO On / Off", 12, 0.0f, true, 0.35f, 0.2f, 0.45f, 0.2f, -8.0f, 0.0f, 0.4f, 2, 16, reverb | delay }
             .setLfo (0.9f, 5, 5, 2, 0, false)
             .addLaneMod (lanes::lfoDepth, 17, 0.0f, 1.0f));

    add (FactoryPreset { afroHouse, "Afro Tresillo", 4, 3.0f, true, 0.4f, 0.2f, 0.35f, 0.2f, -8.0f, 0.3f, 0.4f, 2, 0, hp | delay }
             .addLaneMod (lanes::delay, 0, 0.0f, 1.0f));
    add (FactoryPreset { afroHouse, "Clave Build", 9, 2.0f, true, 0.4f, 0.15f, 0.3f, 0.25f, -8.0f, 0.35f, 0.35f, 2, 1, hp | reverb | delay });
    add (FactoryPreset { afroHouse, "Desert Echo", 7, 2.0f, true, 0.3f, 0.35f, 0.5f, 0.55f, -9.0f, 0.2f, 0.5f, 3, 15, reverb | delay }
             .addLaneMod (lanes::delay, 3, 0.0f, 1.0f)
             .addLaneMod (lanes::reverb, 15, 0.3f, 0.8f));
    add (FactoryPreset { afroHouse, "Organic Swing", 8, 3.0f, true, 0.35f, 0.3f, 0.4f, 0.2f, -9.0f, 0.25f, 0.45f, 2, 0, reverb | delay });
    add (FactoryPreset { afroHouse, "Afro Shaker Bounce", 14, 5.0f, true, 0.5f, 0.1f, 0.3f, 0.2f, -8.0f, 0.4f, 0.5f, 2, 1, hp | reverb | width }
             .setLfo (0.4f, 5, 6, 1, 2, true));
    add (FactoryPreset { afroHouse, "Afro Long Tresillo", 4, 2.0f, true, 0.4f, 0.25f, 0.4f, 0.25f, -10.0f, 0.3f, 0.45f, 0, 3, hp | reverb }
             .setLength (4)
             .setEndFill (6));

    add (FactoryPreset { tranceFestival, "Trance 16th Classic", 1, 12.0f, true, 0.55f, 0.2f, 0.45f, 0.2f, -9.0f, 0.3f, 0.5f, 2, 1, hp | reverb });
    add (FactoryPreset { tranceFestival, "Uplifter Triplets", 2, 7.0f, true, 0.6f, 0.15f, 0.5f, 0.25f, -9.0f, 0.3f, 0.55f, 2, 3, pitch | hp | reverb }
             .addLaneMod (lanes::width, 3, 0.0f, 1.0f)
             .addLaneMod (lanes::pan, 20, 0.3f, 0.7f));
    add (FactoryPreset { tranceFestival, "Psy Rush", 3, 12.0f, true, 0.6f, 0.2f, 0.35f, 0.2f, -8.0f, 0.4f, 0.45f, 1, 4, pitch | hp | delay }
             .addLaneMod (lanes::delay, 4, 0.0f, 1.0f)
             .addLaneMod (lanes::width, 4, 0.0f, 1.0f));
    add (FactoryPreset { tranceFestival, "Hands Up", 0, 19.0f, true, 0.55f, 0.1f, 0.55f, 0.2f, -10.0f, 0.25f, 0.6f, 0, 4, pitch | hp | reverb | width }
             .setEndFill (3));
    add (FactoryPreset { tranceFestival, "32 Bar Epic", 0, 12.0f, true, 0.6f, 0.3f, 0.6f, 0.25f, -12.0f, 0.25f, 0.6f, 3, 3, pitch | hp | reverb | delay }
             .setLength (5)
             .addLaneMod (lanes::reverb, 3, 0.3f, 1.0f));

    // All nine fills set their length to index 0 or 1, because the default is meant for full
    // builds. They also start louder, with volStart between -7 and -2, where many of the longer
    // builds begin at -8 or below; a fill has little time to climb.
    add (FactoryPreset { fills, "Snare Fill 1 Bar", 0, 5.0f, false, 0.5f, 0.1f, 0.3f, 0.1f, -4.0f, 0.3f, 0.3f, 1, 1, hp | gate }
             .setLength (0));
    add (FactoryPreset { fills, "Break Fill", 17, 0.0f, true, 0.4f, 0.1f, 0.35f, 0.0f, -3.0f, 0.4f, 0.35f, 2, 0, hp | gate }
             .setLength (0));
    add (FactoryPreset { fills, "Triplet Fill", 2, 3.0f, false, 0.45f, 0.15f, 0.3f, 0.1f, -5.0f, 0.35f, 0.3f, 1, 2, hp }
             .setLength (0));
    add (FactoryPreset { fills, "Bounce Fill", 11, 3.0f, true, 0.4f, 0.2f, 0.35f, 0.2f, -5.0f, 0.3f, 0.4f, 1, 0, hp | delay }
             .setLength (1));
    add (FactoryPreset { fills, "Glitch Fill", 1, 5.0f, false, 0.45f, 0.2f, 0.3f, 0.15f, -4.0f, 0.4f, 0.35f, 1, 0, hp | glitch }
             .setLength (0)
             .setChops (5, 0.8f));
    add (FactoryPreset { fills, "Tape Stop Fill", 1, 0.0f, true, 0.35f, 0.2f, 0.3f, 0.15f, -2.0f, 0.3f, 0.3f, 0, 0, hp }
             .setLength (0)
             .setTapeStop (2));
    add (FactoryPreset { fills, "2 Bar Roll Fill", 0, 7.0f, true, 0.5f, 0.15f, 0.35f, 0.1f, -6.0f, 0.3f, 0.35f, 2, 4, pitch | hp | reverb }
             .setLength (1));
    add (FactoryPreset { fills, "Echo Throw Fill", 20, 0.0f, true, 0.3f, 0.2f, 0.5f, 0.65f, -7.0f, 0.25f, 0.5f, 3, 2, reverb | delay }
             .setLength (1));
    add (FactoryPreset { fills, "Stutter Pan Fill", 1, 7.0f, false, 0.4f, 0.1f, 0.3f, 0.2f, -3.0f, 0.45f, 0.5f, 1, 0, hp | gate | width }
             .setLength (0)
             .setLfo (0.9f, 3, 5, 2, 2, true)
             .setChops (11, 0.6f));

    // Three modulations, each on a lane of its own. No preset in this table adds two modulations
    // to the same lane, so do not take any entry here as an example of how such a pair would
    // combine.
    add (FactoryPreset { fxExperimental, "Ping Pong Chaos", 11, 12.0f, false, 0.4f, 0.2f, 0.4f, 0.75f, -8.0f, 0.3f, 0.8f, 2, 5, delay | width }
             .addLaneMod (lanes::delay, 18, 0.0f, 1.0f)
             .addLaneMod (lanes::pan, 20, 0.15f, 0.85f)
             .addLaneMod (lanes::width, 21, 0.0f, 1.0f));
    add (FactoryPreset { fxExperimental, "Stepped Ladder", 19, 12.0f, false, 0.4f, 0.2f, 0.4f, 0.3f, -9.0f, 0.35f, 0.45f, 2, 5, pitch | hp | reverb }
             .addLaneMod (lanes::delay, 6, 0.0f, 1.0f));
    add (FactoryPreset { fxExperimental, "Underwater Lift", 7, 5.0f, true, 0.1f, 1.0f, 0.55f, 0.3f, -10.0f, 0.2f, 0.4f, 2, 3, lp | reverb }
             .addLaneMod (lanes::lp, 1, 0.0f, 1.0f));
    add (FactoryPreset { fxExperimental, "Freeze Wash", 20, 0.0f, true, 0.3f, 0.3f, 0.9f, 0.4f, -11.0f, 0.1f, 0.7f, 4, 15, reverb | width }
             .addLaneMod (lanes::reverb, 15, 0.2f, 1.0f));
    add (FactoryPreset { fxExperimental, "Glitch Gate", 1, 0.0f, true, 0.45f, 0.2f, 0.35f, 0.2f, -8.0f, 0.85f, 0.4f, 1, 0, hp | gate | glitch }
             .setChops (4, 0.5f)
             .addLaneMod (lanes::gate, 23, 0.0f, 1.0f));
    add (FactoryPreset { fxExperimental, "Glitch Riser", 3, 12.0f, false, 0.5f, 0.2f, 0.4f, 0.25f, -10.0f, 0.3f, 0.5f, 2, 4, pitch | hp | glitch }
             .setChops (1, 0.7f));
    add (FactoryPreset { fxExperimental, "Tape Stop Drop", 1, 5.0f, true, 0.4f, 0.3f, 0.4f, 0.2f, -8.0f, 0.3f, 0.4f, 0, 1, hp }
             .setTapeStop (3));
    add (FactoryPreset { fxExperimental, "Tremolo Ramp", 12, 7.0f, true, 0.35f, 0.25f, 0.45f, 0.2f, -9.0f, 0.3f, 0.5f, 2, 11, reverb | gate }
             .addLaneMod (lanes::gate, 11, 0.0f, 1.0f));
    {
        // The rate steps given to setLfo are 0 and 0 because this LFO does not run on numbered
        // steps. Its rate comes from the lfoRate lane instead, whose range is the plain 0 to 1 and
        // not a pair of ninths as in the "Melodic Techno" presets.
        auto preset = FactoryPreset { fxExperimental, "Stretch LFO 2k", 12, 0.0f, true, 0.3f, 0.2f, 0.4f, 0.1f, -9.0f, 0.0f, 0.4f, 2, 3, reverb }
                          .setLength (4)
                          .setLfo (0.9f, 0, 0, 0, 0, true)
                          .addLaneMod (lanes::lfoRate, 26, 0.0f, 1.0f);
        // Marks the rate as free, which is what makes the plain 0 to 1 range of the lane above the
        // right one. Without this flag the same lane values would be taken on the stepped scale.
        preset.lfoFree = true;
        add (preset);
    }

    // From here to the end of the four "Chops" categories the entries do not build up: pitch, hp,
    // lp, volStart and drop gap are all 0, and the build shape is 16. The character comes from the
    // chop pattern, used at the full amount of 1.0, along with reverb, delay, gate and width. A
    // new chop preset should keep those zeros.
    add (FactoryPreset { melodicTechnoChops, "Melodic Chop Loop", 1, 0.0f, true, 0.0f, 0.0f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (13, 1.0f));
    add (FactoryPreset { melodicTechnoChops, "Melodic Roll Chop", 1, 0.0f, true, 0.0f, 0.0f, 0.3f, 0.15f, 0.0f, 0.25f, 0.4f, 0, 16, reverb }
             .setLength (2)
             .setChops (14, 1.0f));
    // One of two entries in the "Chops" categories that keep the default length; the other is
    // "Half-Time Vocal". Both combine pattern 20, chop pattern 21 and reverb type 3, while the
    // remaining chop presets set length index 2.
    add (FactoryPreset { melodicTechnoChops, "Dark Half-Time Chop", 20, 0.0f, true, 0.0f, 0.0f, 0.4f, 0.15f, 0.0f, 0.3f, 0.35f, 0, 16, reverb }
             .setChops (21, 1.0f)
             .setRevType (3));
    // A lane can have an LFO without any addLaneMod: here the reverb lane is moved by setLaneLfo
    // alone.
    add (FactoryPreset { melodicTechnoChops, "Reverse Tail Groove", 19, 0.0f, true, 0.0f, 0.0f, 0.45f, 0.2f, 0.0f, 0.2f, 0.45f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (13, 1.0f)
             .setLaneLfo (lanes::reverb, 0, 0, 0.5f)
             .setRevType (2));

    add (FactoryPreset { afroChops, "Afro Chop Loop", 22, 0.0f, true, 0.0f, 0.0f, 0.25f, 0.15f, 0.0f, 0.3f, 0.35f, 0, 16, reverb }
             .setLength (2)
             .setChops (15, 1.0f));
    add (FactoryPreset { afroChops, "Afro Gate Groove", 21, 0.0f, true, 0.0f, 0.0f, 0.2f, 0.1f, 0.0f, 0.5f, 0.3f, 0, 16, reverb }
             .setLength (2)
             .setChops (16, 1.0f));
    // setEcho refines the delay and does not replace its amount. Each preset that calls it also
    // has a delay value above 0 in the positional part, 0.3 in this case; with the delay at 0
    // there would be no echo for the setting to shape.
    add (FactoryPreset { afroChops, "Afro Clave Chop", 23, 0.0f, true, 0.0f, 0.0f, 0.3f, 0.3f, 0.0f, 0.3f, 0.4f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (15, 1.0f)
             .setEcho (1, 1));
    add (FactoryPreset { afroChops, "Afro Shaker Gate", 19, 0.0f, true, 0.0f, 0.0f, 0.25f, 0.1f, 0.0f, 0.45f, 0.5f, 0, 16, reverb }
             .setLength (2)
             .setChops (16, 1.0f)
             .setLaneLfo (lanes::pan, 1, 1, 0.5f));

    add (FactoryPreset { techHouseChops, "Tech House Chop", 21, 0.0f, true, 0.0f, 0.0f, 0.2f, 0.1f, 0.0f, 0.35f, 0.3f, 0, 16, reverb }
             .setLength (2)
             .setChops (17, 1.0f)
             .setRevType (0));
    add (FactoryPreset { techHouseChops, "Tech Stutter Loop", 1, 0.0f, true, 0.0f, 0.0f, 0.2f, 0.15f, 0.0f, 0.4f, 0.3f, 0, 16, reverb }
             .setLength (2)
             .setChops (18, 1.0f)
             .setRevType (0));
    add (FactoryPreset { techHouseChops, "Tech Vocal Stab", 21, 0.0f, true, 0.0f, 0.0f, 0.3f, 0.25f, 0.0f, 0.35f, 0.35f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (19, 1.0f)
             .setEcho (0, 1));
    add (FactoryPreset { techHouseChops, "Glitch Groove", 1, 0.0f, true, 0.0f, 0.0f, 0.25f, 0.2f, 0.0f, 0.4f, 0.4f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (22, 1.0f));

    add (FactoryPreset { vocalGrooveChops, "House Vocal Chop", 21, 0.0f, true, 0.0f, 0.0f, 0.35f, 0.2f, 0.0f, 0.3f, 0.4f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (19, 1.0f)
             .setRevType (2));
    add (FactoryPreset { vocalGrooveChops, "Trance Gate Vocal", 1, 0.0f, true, 0.0f, 0.0f, 0.35f, 0.2f, 0.0f, 0.6f, 0.45f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (20, 1.0f));
    add (FactoryPreset { vocalGrooveChops, "Half-Time Vocal", 20, 0.0f, true, 0.0f, 0.0f, 0.45f, 0.2f, 0.0f, 0.25f, 0.4f, 0, 16, reverb }
             .setChops (21, 1.0f)
             .setRevType (3));
    add (FactoryPreset { vocalGrooveChops, "Glitch Vocal Loop", 1, 0.0f, true, 0.0f, 0.0f, 0.3f, 0.2f, 0.0f, 0.35f, 0.4f, 0, 16, reverb | delay }
             .setLength (2)
             .setChops (22, 1.0f));

    // The lp lane carries both a modulation and a lane LFO, which shows that the two may share a
    // lane. The pitch lane has an LFO only and the hp lane a modulation only. The pitch value is
    // just 1 semitone, so the notes of the melody remain in the foreground.
    add (FactoryPreset { rhythmicSequencer, "Pedal Arp Bend", 1, 1.0f, true, 0.5f, 0.45f, 0.35f, 0.2f, -6.0f, 0.35f, 0.4f, 2, 0, lp | reverb }
             .setLength (4)
             .addLaneMod (lanes::hp, 22, 0.0f, 1.0f)
             .addLaneMod (lanes::lp, 0, 0.0f, 1.0f)
             .setLaneLfo (lanes::pitch, 0, 0, 0.35f)
             .setLaneLfo (lanes::lp, 1, 1, 0.45f)
             .setMelody (6)
             .setSample (30));
    // A melody always comes with a sample number in this table: each of the fifteen presets that
    // call setMelody also calls setSample, so the notes play on a sound chosen for them. Both
    // arguments are numbers in catalogues of their own, unrelated to the pattern number in the
    // third position.
    add (FactoryPreset { rhythmicSequencer, "Octave Bounce Seq", 1, 7.0f, true, 0.4f, 0.3f, 0.35f, 0.25f, -8.0f, 0.35f, 0.4f, 2, 0, reverb }
             .setMelody (2)
             .setSample (38));
    add (FactoryPreset { rhythmicSequencer, "Minor Arp Rise", 1, 12.0f, true, 0.45f, 0.35f, 0.4f, 0.3f, -9.0f, 0.3f, 0.45f, 2, 1, hp | lp | reverb }
             .setLength (4)
             .setMelody (3)
             .setSample (30));
    add (FactoryPreset { rhythmicSequencer, "Piano Chord Rhythm", 21, 0.0f, true, 0.35f, 0.25f, 0.4f, 0.15f, -7.0f, 0.4f, 0.4f, 1, 0, reverb }
             .setMelody (1)
             .setSample (22)
             .setRevType (2));
    add (FactoryPreset { rhythmicSequencer, "Dub Chord Steps", 22, 0.0f, true, 0.3f, 0.4f, 0.5f, 0.5f, -8.0f, 0.3f, 0.45f, 2, 15, reverb | delay }
             .addLaneMod (lanes::delay, 3, 0.0f, 1.0f)
             .addLaneMod (lanes::lp, 3, 0.0f, 1.0f)
             .setLaneLfo (lanes::lp, 0, 0, 0.4f)
             .setMelody (7)
             .setSample (35)
             .setEcho (3, 2));
    add (FactoryPreset { rhythmicSequencer, "Pendulum E-Piano", 1, 0.0f, true, 0.3f, 0.35f, 0.45f, 0.3f, -8.0f, 0.3f, 0.5f, 2, 3, delay | width }
             .addLaneMod (lanes::pan, 20, 0.35f, 0.65f)
             .setMelody (5)
             .setSample (25));
    add (FactoryPreset { rhythmicSequencer, "Afro Kalimba Steps", 22, 0.0f, true, 0.35f, 0.2f, 0.35f, 0.35f, -8.0f, 0.3f, 0.45f, 2, 0, hp | reverb | delay }
             .addLaneMod (lanes::pan, 20, 0.35f, 0.65f)
             .setMelody (8)
             .setSample (29)
             .setEcho (1, 1));
    add (FactoryPreset { rhythmicSequencer, "Trance Arp Lift", 1, 12.0f, true, 0.55f, 0.3f, 0.45f, 0.25f, -9.0f, 0.3f, 0.5f, 3, 1, pitch | hp | reverb }
             .setLength (4)
             .setEndFill (2)
             .addLaneMod (lanes::width, 1, 0.0f, 1.0f)
             .setMelody (10)
             .setSample (30));
    add (FactoryPreset { rhythmicSequencer, "Dark Rolling Seq", 1, 0.0f, true, 0.3f, 0.6f, 0.35f, 0.2f, -8.0f, 0.35f, 0.35f, 2, 0, lp | reverb }
             .setLaneLfo (lanes::lp, 0, 1, 0.35f)
             .setMelody (11)
             .setSample (33));

    // All six presets of this category use pattern 22, the 3-3-2 rhythm in their names, and differ
    // in melody, sample and effects. Pattern 22 is not reserved for them: "Afro Chop Loop", "Dub
    // Chord Steps" and "Afro Kalimba Steps" use it too, so a change to that pattern reaches nine
    // presets.
    add (FactoryPreset { melodic, "3-3-2 Pluck Rise", 22, 7.0f, true, 0.4f, 0.35f, 0.4f, 0.3f, -9.0f, 0.3f, 0.45f, 2, 1, reverb }
             .setMelody (12)
             .setSample (30));
    add (FactoryPreset { melodic, "3-3-2 Kalimba Fall", 22, 0.0f, true, 0.3f, 0.3f, 0.45f, 0.35f, -8.0f, 0.25f, 0.5f, 2, 3, lp | delay }
             .setMelody (13)
             .setSample (29)
             .setRevType (2)
             .setEcho (1, 1));
    add (FactoryPreset { melodic, "3-3-2 E-Piano Call", 22, 0.0f, true, 0.35f, 0.3f, 0.45f, 0.35f, -8.0f, 0.3f, 0.45f, 2, 3, reverb | delay }
             .addLaneMod (lanes::delay, 19, 0.0f, 1.0f)
             .setLaneLfo (lanes::lp, 0, 0, 0.35f)
             .setMelody (14)
             .setSample (25));
    add (FactoryPreset { melodic, "3-3-2 Dorian Marimba", 22, 7.0f, true, 0.35f, 0.25f, 0.35f, 0.25f, -8.0f, 0.35f, 0.4f, 2, 0, reverb }
             .setMelody (15)
             .setSample (28));
    add (FactoryPreset { melodic, "3-3-2 Octave Hook Rise", 22, 12.0f, true, 0.45f, 0.3f, 0.4f, 0.25f, -9.0f, 0.3f, 0.5f, 3, 1, pitch | hp | reverb }
             .setLength (4)
             .setEndFill (2)
             .addLaneMod (lanes::lp, 1, 0.0f, 1.0f)
             .addLaneMod (lanes::delay, 3, 0.0f, 1.0f)
             .setMelody (16)
             .setSample (13));
    // Plays the same melody as "3-3-2 Pluck Rise", number 12, on sample 27 instead of 30. Changing
    // that melody therefore alters both presets.
    add (FactoryPreset { melodic, "3-3-2 Bell Tape Build", 22, 5.0f, true, 0.4f, 0.3f, 0.5f, 0.3f, -10.0f, 0.3f, 0.5f, 0, 1, hp | reverb | delay }
             .setEndFill (1)
             .setMelody (12)
             .setSample (27));

    {
        // Sits at index 118, behind the six "Melodic" entries, although its category began
        // earlier. Code that opens a new group whenever the category text changes would show this
        // category twice, so grouping has to collect by name. Moving the entry up to its relatives
        // would shift the index of the presets in between.
        auto preset = FactoryPreset { rhythmicSequencer, "Rate Pattern Speed-Up", 24, 12.0f, true, 0.35f, 0.3f, 0.35f, 0.15f, -7.0f, 0.3f, 0.35f, 2, 1, hp | reverb };
        // The two ends of the hit rate are given as numbered steps through ninths, from 2 up to 7,
        // because hitSync keeps its default here. The next entry switches it off and therefore
        // uses plain fractions.
        preset.hitFrom = ninths (2);
        preset.hitTo = ninths (7);
        add (preset);
    }
    {
        // The hitRate lane spans the full 0 to 1 range, while the fields set below give the rate's
        // own two ends. Pattern 24 is used by this preset and the one before it and nowhere else
        // in the table.
        auto preset = FactoryPreset { rhythmicSequencer, "Rate Pattern Stretch", 24, 0.0f, true, 0.35f, 0.3f, 0.35f, 0.15f, -7.0f, 0.3f, 0.35f, 2, 3, hp | reverb }
                          .setLength (4)
                          .addLaneMod (lanes::hitRate, 26, 0.0f, 1.0f);
        preset.hitFrom = 0.15f;
        preset.hitTo = 0.95f;
        // Turns off the stepped rates, so 0.15 and 0.95 above are positions on a continuous scale
        // and need not fall on a ninth. Leaving this out would have the two values read as steps.
        preset.hitSync = false;
        add (preset);
    }

    // Base row of this category: every amount is 0, the build shape is 16 and the target mask is
    // 0, meaning that no flag is set. The sidechain curve is then the one thing that acts on the
    // sound, so any amount above 0 in the rows below is a deliberate addition.
    add (FactoryPreset { classic, "Classic Pump", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (0));
    add (FactoryPreset { classic, "Soft Pump", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (1));
    add (FactoryPreset { classic, "Hard Duck", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (2));
    add (FactoryPreset { classic, "Kick Duck Short", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (3));
    add (FactoryPreset { classic, "Long Pump 1/2", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (4));
    add (FactoryPreset { classic, "Pump 1/8", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (5));
    // The sidechain numbers are not positions in this list. This entry is at position 6 of the
    // category, counting from zero, yet passes 7, because 6, 8, 13 and 17 are not used here. Look
    // the number up for each new entry; do not continue the count.
    add (FactoryPreset { classic, "Swing Pump", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (7));
    add (FactoryPreset { classic, "Korsa SC (Low + Mid)", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (9));
    add (FactoryPreset { classic, "Low Only Duck", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (10));
    add (FactoryPreset { classic, "Bass Duck, Mids Breathe", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (11));
    add (FactoryPreset { classic, "Low to High (2 bars)", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (12));
    add (FactoryPreset { classic, "Offbeat Gate", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (14));
    // Adds a little reverb, 0.15, to the otherwise empty base row, as does the second trance gate;
    // "Afro Gate 3-3-2" uses 0.1. The reverb fills part of the silence between the gate's steps.
    add (FactoryPreset { classic, "Trance Gate 1", 1, 0.0f, true, 0.0f, 0.0f, 0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (15));
    add (FactoryPreset { classic, "Trance Gate 2", 1, 0.0f, true, 0.0f, 0.0f, 0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (16));
    add (FactoryPreset { classic, "Afro Gate 3-3-2", 1, 0.0f, true, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (18));
    add (FactoryPreset { classic, "Tremolo 1/8", 1, 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 16, 0 }
             .setLength (2)
             .setSidechain (19));
    // This entry and the next belong to the category but set no sidechain. Their sound comes from
    // the positional amounts, here reverb 0.2, delay 0.55 and width 0.2, so a test that expects a
    // sidechain curve in every "Classic" preset would fail on these two.
    add (FactoryPreset { classic, "Dub Echo Throw", 1, 0.0f, true, 0.0f, 0.0f, 0.2f, 0.55f, 0.0f, 0.0f, 0.2f, 0, 16, 0 }
             .setLength (2)
             .setEcho (3, 2));
    add (FactoryPreset { classic, "Wide Plate", 1, 0.0f, true, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f, 0.0f, 0.5f, 0, 16, 0 }
             .setLength (2)
             .setRevType (2));

    return table;
}
