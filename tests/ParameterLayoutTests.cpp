/*
 * Pins the plug-in's parameter list to a table written out by hand, so that a changed index, ID,
 * name, range, default or label fails a test. Small factories build the expected shape of a
 * parameter, the row builders place those shapes at fixed indexes, and the sorted result is walked
 * in step with the processor's own list. The fixture's tests share one processor that they read
 * but do not change. Further tests cover what the table leaves out: attributes, absent IDs,
 * envelope midpoints, fallback constants and value texts. The plain tests at the end exercise
 * parameter binding and the naming and text functions without the shared processor.
 */
#include "edition/Edition.h"
#include "processor/ChoiceLists.h"
#include "processor/ParameterLayout.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace
{
    // Selects the checks that checkRow runs. The first four kinds are all float parameters: unit
    // demands an exact default, ms allows a looser skew, and dB and floating are checked alike.
    enum class Kind
    {
        unit,
        dB,
        ms,
        floating,
        boolean,
        choice,
        integer
    };

    // Feeds only the failure trace, where it tells a reader which factory built the expected row.
    const char* kindName (Kind kind)
    {
        switch (kind)
        {
            case Kind::unit: return "unit";
            case Kind::dB: return "dB";
            case Kind::ms: return "ms";
            case Kind::floating: return "float";
            case Kind::boolean: return "bool";
            case Kind::choice: return "choice";
            case Kind::integer: return "int";
        }

        // Reached only by a value that is no enumerator. Leaving out a default case in the switch
        // lets compilers warn when a new kind has no name.
        return "?";
    }

    /** Everything about a parameter except where it sits and what it is called. */
    struct Shape
    {
        Kind kind;
        // In real units, as the host would display them. A step of 0 means continuous and a skew
        // of 1 means linear.
        float start = 0.0f, end = 1.0f, step = 0.0f, skew = 1.0f;
        // A real value, not a normalised one: -9 for a level in dB, the index for a choice, 0 or 1
        // for a switch.
        float defaultValue = 0.0f;
        juce::String label;
        // Filled for the choice kind alone; the other factories leave it empty.
        juce::StringArray choices;
    };

    // A continuous, linear 0 to 1 control without a label, so its real and normalised values are
    // the same number.
    Shape unit (float defaultValue)
    {
        return { Kind::unit, 0.0f, 1.0f, 0.0f, 1.0f, defaultValue, {}, {} };
    }

    // Fixes the step at 0.1 and the skew at 1, so a row states only its limits and default.
    Shape dB (float minimum, float maximum, float defaultValue)
    {
        return { Kind::dB, minimum, maximum, 0.1f, 1.0f, defaultValue, "dB", {} };
    }

    // Continuous, with the skew given by the row because these ranges are bent towards short
    // times.
    Shape ms (float minimum, float maximum, float skew, float defaultValue)
    {
        return { Kind::ms, minimum, maximum, 0.0f, skew, defaultValue, "ms", {} };
    }

    Shape floating (float start, float end, float step, float skew, float defaultValue, const char* label = "")
    {
        return { Kind::floating, start, end, step, skew, defaultValue, label, {} };
    }

    // The range given here is not compared; checkRow looks at the default, which must be exactly 0
    // or 1.
    Shape boolean (bool defaultValue)
    {
        return { Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, {}, {} };
    }

    // The range runs over indexes, so two names give 0 to 1. The end follows the list, which means
    // a name added to a shared list moves the expected range with it.
    Shape choice (const juce::StringArray& choices, int defaultIndex)
    {
        return { Kind::choice, 0.0f, (float) (choices.size() - 1), 1.0f, 1.0f, (float) defaultIndex, {}, choices };
    }

    // Both limits are inclusive. They are held as floats and cast back to int for the comparison.
    Shape integer (int minimum, int maximum, int defaultValue)
    {
        return { Kind::integer, (float) minimum, (float) maximum, 1.0f, 1.0f, (float) defaultValue, {}, {} };
    }

    struct Row
    {
        // Position in the processor's parameter list, counted from 0. Over the whole table the
        // indexes must run without a gap or a repeat.
        int index;
        juce::String id, name;
        Shape shape;
    };

    //==============================================================================
    std::vector<Row> fixedRows()
    {
        // Dividing in float gives the float nearest to each fraction, which the exact comparison
        // of unit defaults depends on. A shortened decimal such as 0.333f would fail.
        constexpr float third = 1.0f / 3.0f, fiveNinths = 5.0f / 9.0f;
        // The two editions share IDs and indexes but differ in a few rows: the effect starts with
        // the compressor off, the input at 1 and "gateMix" at 1, and it names "gateMix"
        // differently.
        constexpr bool fx = edition::isEffect;

        // Rows that follow no pattern. The jumps in the index are filled by the other builders: 23
        // to 72 by slots, 82 to 86 by chop rows, 109 to 120 by bands, 131 to 154 by bomber
        // targets, 161 to 171 by lane switches, 172 to 283 by lane LFOs and 284 to 301 by the MOD
        // rows.
        return {
            { 0, "transition", "BOMBER", unit (0.0f) },
            { 1, "dryWet", "Dry/Wet", unit (1.0f) },
            { 2, "pattern", "Pattern", choice (patternNames(), 0) },
            { 3, "length", "Length", choice (lengthNames(), 3) },
            { 4, "offset", "Grid Offset", choice (offsetNames(), 11) },
            { 5, "macroMode", "Line Source", choice ({ "Drawn Line", "Host Automation" }, 0) },
            { 6, "build", "Host Build", unit (0.0f) },
            { 7, "pitch", "Bend Range", floating (1.0f, 48.0f, 1.0f, 1.0f, 12.0f, "st") },
            { 8, "glide", "Pitch Glide", boolean (true) },
            { 9, "hp", "HP Sweep", unit (1.0f) },
            { 10, "lp", "LP Open", unit (1.0f) },
            { 11, "reverb", "Reverb", unit (1.0f) },
            { 12, "delay", "Echo", unit (1.0f) },
            { 13, "volStart", "Vol", dB (-30.0f, 0.0f, -9.0f) },
            { 14, "gate", "Gate", unit (0.25f) },
            { 15, "width", "Width", unit (1.0f) },
            { 16, "pan", "Pan", floating (-1.0f, 1.0f, 0.01f, 1.0f, 0.0f) },
            { 17, "dropGap", "Drop Gap", choice (rateChoices(), 2) },
            { 18, "gapTail", "Drop Gap Tail", boolean (false) },
            { 19, "midiOnly", "MIDI Only", boolean (false) },
            { 20, "out", "Output", dB (-24.0f, 6.0f, 0.0f) },
            { 21, "preview", "Preview", boolean (false) },
            { 22, "tempo", "Tempo (no host)", floating (60.0f, 200.0f, 0.01f, 1.0f, 126.0f, "BPM") },
            { 73, "lfoDepth", "LFO Depth", unit (0.0f) },
            { 74, "lfoFrom", "LFO Rate From", unit (third) },
            { 75, "lfoTo", "LFO Rate To", unit (fiveNinths) },
            { 76, "lfoSync", "LFO Sync", boolean (true) },
            { 77, "lfoShape", "LFO Shape", choice (lfoShapeNames(), 0) },
            { 78, "lfoTarget", "LFO Target", choice (lfoTargetNames(), 0) },
            { 79, "glitch", "Chop", unit (0.0f) },
            { 80, "tapeStop", "Tape Stop", choice (tapeStopNames(), 0) },
            { 81, "endFill", "End Fill", choice (endFillNames(), 0) },
            { 87, "compOn", "Compressor", boolean (! fx) },
            { 88, "compThresh", "Comp Threshold", dB (-36.0f, 0.0f, -18.0f) },
            { 89, "compRatio", "Comp Ratio", floating (1.0f, 10.0f, 0.1f, 0.5f, 3.0f, ":1") },
            { 90, "limOn", "Limiter", boolean (true) },
            { 91, "ceiling", "Limiter Ceiling", dB (-6.0f, 0.0f, -1.0f) },
            { 92, "hitFrom", "Hit Rate From", unit (third) },
            { 93, "hitTo", "Hit Rate To", unit (fiveNinths) },
            { 94, "hitSync", "Hit Rate Sync", boolean (true) },
            { 95, "seqOn", "Sequencer", boolean (false) },
            { 96, "seqLen", "Sequencer Steps", integer (1, 16, 16) },
            { 97, "revType", "Reverb Type", choice (reverbTypeNames(), 1) },
            { 98, "revSize", "Reverb Size", unit (0.5f) },
            { 99, "revTone", "Reverb Tone", unit (0.5f) },
            { 100, "revPre", "Reverb Pre-Delay", floating (0.0f, 150.0f, 1.0f, 1.0f, 0.0f, "ms") },
            { 101, "echoType", "Echo Type", choice (echoTypeNames(), 0) },
            { 102, "echoTime", "Echo Time", choice (echoTimeNames(), 2) },
            { 103, "echoFb", "Echo Feedback", floating (0.0f, 0.85f, 0.0f, 1.0f, 0.15f) },
            { 104, "echoTone", "Echo Tone", unit (1.0f) },
            { 105, "echoHp", "Echo Low Cut", floating (20.0f, 2000.0f, 1.0f, 0.35f, 220.0f, "Hz") },
            { 106, "echoLp", "Echo High Cut", floating (1000.0f, 20000.0f, 1.0f, 0.35f, 8000.0f, "Hz") },
            { 107, "bandLow", "Band Low / Mid", floating (40.0f, 1000.0f, 1.0f, 0.4f, 150.0f, "Hz") },
            { 108, "bandHigh", "Band Mid / High", floating (800.0f, 12000.0f, 1.0f, 0.4f, 2500.0f, "Hz") },
            { 121, "scOn", "Sidechain", boolean (false) },
            { 122, "scMulti", "Sidechain Multiband", boolean (false) },
            { 123, "scFollow", "Sidechain Follows BOMBER", boolean (false) },
            { 124, "scLen", "Sidechain Length", choice (scLengthNames(), 2) },
            { 125, "input", "Input", floating (0.0f, 2.0f, 0.0f, 1.0f, fx ? 1.0f : 0.0f) },
            { 126, "fxMode", "Build Runs",
              choice ({ "Loop (every N bars)", "Once from Start Bar", "When Build On is switched on" }, 0) },
            { 127, "startBar", "Start Bar", integer (1, 999, 1) },
            { 128, "buildOn", "Build On", boolean (false) },
            { 129, "trigMode", "Trigger",
              choice ({ "Synced (song position)", "MIDI Trigger", "Audio Trigger (sidechain)" }, 0) },
            { 130, "trigThresh", "Audio Trigger Threshold", dB (-60.0f, 0.0f, -24.0f) },
            { 155, "pitchAmt", "Pitch", unit (1.0f) },
            { 156, "widthType", "Width Type", choice (widthTypeNames(), 0) },
            { 157, "swing", "Swing", unit (0.0f) },
            { 158, "swingGrid", "Swing Grid", choice ({ "1/16", "1/8" }, 0) },
            { 159, "seqMode", "Sequencer Mode", choice ({ "Steps", "MIDI" }, 0) },
            { 160, "masterOn", "Dry/Wet Line", boolean (false) },
            { 302, "gateMix", fx ? "Chop Dry/Wet" : "Pattern Envelope Dry/Wet", unit (fx ? 1.0f : 0.0f) },
            { 303, "gateA", "Chop Attack", ms (0.5f, 500.0f, 0.2450f, 4.5f) },
            { 304, "gateD", "Chop Decay", ms (1.0f, 2000.0f, 0.2670f, 300.0f) },
            { 305, "gateS", "Chop Sustain", unit (1.0f) },
            { 306, "gateR", "Chop Release", ms (1.0f, 2000.0f, 0.2670f, 18.0f) },
        };
    }

    // Five slots of ten fields each, starting at index 23. The order of the fields array is the
    // order of the indexes, so an entry must not be moved without the layout moving too.
    void addSlotRows (std::vector<Row>& rows)
    {
        const struct
        {
            const char* field;
            // The ID that slot 0 uses instead of the generated one; null where slot 0 follows the
            // pattern like the others.
            const char* slot0Id;
            const char* namePart;
            Shape shape;
        } fields[] {
            { "Level", nullptr, "Level", unit (0.8f) },
            { "Start", "smpStart", "Start", unit (0.0f) },
            { "Length", "smpLength", "Length", unit (1.0f) },
            { "Rev", "reverse", "Reverse", boolean (false) },
            { "Loop", nullptr, "Loop", boolean (false) },
            { "Pitch", nullptr, "Pitch", floating (-24.0f, 24.0f, 1.0f, 1.0f, 0.0f, "st") },
            { "Mode", nullptr, "Pitch Mode", choice (pitchModeNames(), 0) },
            { "Att", nullptr, "Attack", floating (0.0f, 2.0f, 0.001f, 0.35f, 0.0f, "s") },
            { "Rel", nullptr, "Release", floating (0.004f, 4.0f, 0.001f, 0.35f, 0.005f, "s") },
            { "Dec", nullptr, "Decay", floating (0.02f, 9.99f, 0.001f, 0.35f, 9.99f, "s") },
        };

        for (int slot = 0; slot < 5; ++slot)
        {
            for (int f = 0; f < juce::numElementsInArray (fields); ++f)
            {
                const auto& field = fields[f];
                // Slot 0 with "Rev" becomes "reverse", while slot 2 with "Rev" becomes "s2Rev".
                const juce::String id = (slot == 0 && field.slot0Id != nullptr) ? juce::String (field.slot0Id)
                                                                                : "s" + juce::String (slot) + field.field;
                // IDs count slots from 0 and names count them from 1. The last row is slot 4,
                // field 9: index 23 + 40 + 9 = 72, ID "s4Dec", name "Slot 5 Decay".
                rows.push_back ({ 23 + 10 * slot + f, id, "Slot " + juce::String (slot + 1) + " " + field.namePart,
                                  field.shape });
            }
        }
    }

    // Five switches at 82 to 86, all on by default, with IDs "chopRow0" to "chopRow4".
    void addChopRowRows (std::vector<Row>& rows)
    {
        const char* const names[] = { "Chop Row REPEAT", "Chop Row PITCH", "Chop Row REVERSE",
                                      "Chop Row DECAY / MUTE / RELEASE", "Chop Row TAPE" };

        for (int row = 0; row < juce::numElementsInArray (names); ++row)
            rows.push_back ({ 82 + row, "chopRow" + juce::String (row), names[row], boolean (true) });
    }

    // Twelve rows from 109, grouped by band first and by kind within the band.
    void addBandRows (std::vector<Row>& rows)
    {
        const char* const words[] = { "Low", "Mid", "High" };
        const struct
        {
            const char* id;
            const char* name;
            Shape shape;
        } kinds[] {
            { "revBand", "Reverb ", boolean (true) },
            { "echoBand", "Echo ", boolean (true) },
            { "widthBand", "Width ", boolean (true) },
            { "scDepth", "Sidechain ", unit (1.0f) },
        };

        // The band moves the index by 4, one place for each kind. Band 2 with kind 3 gives 109 + 8
        // + 3 = 120, "scDepth2", "Sidechain High". The limits 3 and 4 must match the lengths of
        // the two arrays.
        for (int band = 0; band < 3; ++band)
            for (int k = 0; k < 4; ++k)
                rows.push_back ({ 109 + 4 * band + k, kinds[k].id + juce::String (band),
                                  kinds[k].name + juce::String (words[band]), kinds[k].shape });
    }

    // Three rows per target, from 131: a switch, then the From and To values. A new target would
    // shift the later ones by three and run into index 155, which fixedRows already uses.
    void addBomberRows (std::vector<Row>& rows)
    {
        const struct
        {
            const char* id;
            const char* name;
            // Default of the target's switch; only "hp" and "reverb" start on.
            bool on;
            // Default of the To row. The From row starts at 0 for each target.
            float to;
        } targets[] {
            { "pitch", "Pitch", false, 0.5f },
            { "hp", "HP Filter", true, 0.5f },
            { "lp", "LP Filter", false, 0.5f },
            { "reverb", "Reverb", true, 0.7f },
            { "delay", "Echo", false, 0.6f },
            { "gate", "Gate", false, 0.5f },
            { "width", "Width", false, 0.8f },
            { "glitch", "Chop", false, 0.6f },
        };

        // The last target, t = 7, takes 131 + 21 = 152 to 154, with the IDs "tk_on_glitch",
        // "tk_lo_glitch" and "tk_hi_glitch".
        for (int t = 0; t < juce::numElementsInArray (targets); ++t)
        {
            const auto& target = targets[t];
            const juce::String id (target.id), name (target.name);

            rows.push_back ({ 131 + 3 * t, "tk_on_" + id, "Bomber > " + name, boolean (target.on) });
            rows.push_back ({ 131 + 3 * t + 1, "tk_lo_" + id, "Bomber " + name + " From", unit (0.0f) });
            rows.push_back ({ 131 + 3 * t + 2, "tk_hi_" + id, "Bomber " + name + " To", unit (target.to) });
        }
    }

    // Eleven switches at 161 to 171, all off by default. Not every lane that has an LFO has a
    // switch here, so the list is spelled out instead of being shared with addLaneLfoRows.
    void addLaneOnRows (std::vector<Row>& rows)
    {
        const struct
        {
            const char* id;
            const char* name;
        } lanes[] {
            { "on_pitch", "Pitch Lane On" },
            { "on_hp", "HP Lane On" },
            { "on_lp", "LP Lane On" },
            { "on_reverb", "Reverb Lane On" },
            { "on_delay", "Echo Lane On" },
            { "on_vol", "Vol Lane On" },
            { "on_gate", "Gate Lane On" },
            { "on_width", "Width Lane On" },
            { "on_pan", "Pan Lane On" },
            { "on_lfoDepth", "LFO Depth Lane On" },
            { "on_bomber", "Bomber Lane On" },
        };

        for (int j = 0; j < juce::numElementsInArray (lanes); ++j)
            rows.push_back ({ 161 + j, lanes[j].id, lanes[j].name, boolean (false) });
    }

    void addLaneLfoRows (std::vector<Row>& rows)
    {
        const struct
        {
            // Index of the lane's "on" row; its other seven fields follow directly. Neighbouring
            // lanes are therefore 8 apart, and a ninth field would make them overlap.
            int firstIndex;
            const char* id;
            const char* name;
        } lanes[] {
            { 172, "build", "Dry/Wet" },
            { 180, "pitch", "Pitch" },
            { 188, "hp", "HP" },
            { 196, "lp", "LP" },
            { 204, "reverb", "Reverb" },
            { 212, "delay", "Echo" },
            { 220, "vol", "Vol" },
            { 228, "gate", "Gate" },
            { 236, "width", "Width" },
            { 244, "pan", "Pan" },
            { 252, "lfoDepth", "LFO Depth" },
            { 260, "lfoRate", "LFO Rate" },
            { 268, "hitRate", "Hit Rate" },
            { 276, "bomber", "Bomber" },
        };

        // The same eight fields for each lane, in index order. The two rate defaults use the same
        // fractions as "lfoFrom" and "lfoTo" in fixedRows.
        const struct
        {
            const char* field;
            const char* namePart;
            Shape shape;
        } fields[] {
            { "on", "On", boolean (false) },
            { "sync", "Sync", boolean (true) },
            { "shape", "Shape", choice (lfoShapeNames(), 0) },
            { "rate", "Rate", unit (1.0f / 3.0f) },
            { "depth", "Depth", unit (0.5f) },
            { "ramp", "From > To", boolean (false) },
            { "to", "Rate To", unit (5.0f / 9.0f) },
            { "curve", "Curve", floating (-1.0f, 1.0f, 0.0f, 1.0f, 0.0f) },
        };

        // For the "hitRate" lane and field 7 this gives 268 + 7 = 275, "lfo_hitRate_curve", "LFO
        // Hit Rate Curve".
        for (const auto& lane : lanes)
            for (int k = 0; k < juce::numElementsInArray (fields); ++k)
                rows.push_back ({ lane.firstIndex + k,
                                  "lfo_" + juce::String (lane.id) + "_" + fields[k].field,
                                  "LFO " + juce::String (lane.name) + " " + fields[k].namePart,
                                  fields[k].shape });
    }

    void addModRows (std::vector<Row>& rows)
    {
        // Default index into modTargetNames for MOD 1, 2 and 3, the one value in which the three
        // groups differ.
        const int targets[] = { 0, 5, 2 };

        // n counts from 1 because it appears in IDs and names; the index arithmetic and the
        // targets array take n - 1.
        for (int n = 1; n <= 3; ++n)
        {
            // Rebuilt on each pass because the default of "Target" depends on n.
            const struct
            {
                const char* field;
                Shape shape;
            } fields[] {
                { "On", boolean (false) },
                { "Shape", choice (lfoShapeNames(), 0) },
                { "Sync", boolean (true) },
                { "Rate", unit (1.0f / 3.0f) },
                { "Depth", floating (-1.0f, 1.0f, 0.0f, 1.0f, 0.5f) },
                { "Target", choice (modTargetNames(), targets[n - 1]) },
            };

            // MOD 3 with field 5 lands on 284 + 12 + 5 = 301, just below "gateMix" at 302.
            for (int k = 0; k < juce::numElementsInArray (fields); ++k)
                rows.push_back ({ 284 + 6 * (n - 1) + k,
                                  "mod" + juce::String (n) + fields[k].field,
                                  "MOD " + juce::String (n) + " " + fields[k].field,
                                  fields[k].shape });
        }
    }

    // The builders may run in any order, since the sort by index decides the final sequence.
    std::vector<Row> expectedLayout()
    {
        auto rows = fixedRows();
        addSlotRows (rows);
        addChopRowRows (rows);
        addBandRows (rows);
        addBomberRows (rows);
        addLaneOnRows (rows);
        addLaneLfoRows (rows);
        addModRows (rows);

        // Rows with the same index would end up side by side in an unspecified order. That does no
        // harm, because the index check in the first test then fails on the repeat.
        std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.index < b.index; });
        return rows;
    }

    //==============================================================================
    class ParameterLayout : public ::testing::Test
    {
    protected:
        // Runs once for the suite, not once per test, so a value changed by one test would still
        // be changed in the next. Ownership leaves the unique_ptr here and ends in
        // TearDownTestSuite.
        static void SetUpTestSuite() { processor = testing_support::makeProcessor().release(); }
        static void TearDownTestSuite()
        {
            delete processor;
            processor = nullptr;
        }

        // Walks the list and compares IDs, case included. Null means absent, which the test for
        // missing IDs relies on.
        static juce::RangedAudioParameter* parameter (const juce::String& id)
        {
            for (auto* p : processor->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
                    return ranged;

            return nullptr;
        }

        // For tests that cannot go on without the parameter: it returns a reference or does not
        // return at all.
        static juce::RangedAudioParameter& existing (const juce::String& id)
        {
            auto* p = parameter (id);
            // An ASSERT macro cannot be used here, as it expands to a return without a value. The
            // failure is recorded first, and the exception then ends the test before a null
            // pointer is dereferenced.
            EXPECT_NE (p, nullptr) << id;

            if (p == nullptr)
                throw std::runtime_error (("no parameter " + id).toStdString());

            return *p;
        }

        // Null before the suite is set up and after it is torn down. The static lookup functions
        // use it without a check, so they may be called only from within the suite's tests.
        static inline TavelikAudioProcessor* processor = nullptr;
    };

    // Returns void so that the ASSERT macros work. A failed ASSERT leaves only this function, so
    // the caller still goes on to the remaining rows.
    void checkRow (const Row& row, juce::AudioProcessorParameter* base)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->paramID, row.id);
        // The argument is a maximum length, set far above the longest name so that nothing is cut
        // off.
        EXPECT_EQ (p->getName (1024), row.name);
        EXPECT_EQ (p->getLabel(), row.shape.label);

        const auto& shape = row.shape;
        const auto& range = p->getNormalisableRange();
        // JUCE hands out the default normalised, so it is mapped back to real units first. For
        // "volStart", 0.7 in the range -30 to 0 gives -9.
        const auto actualDefault = range.convertFrom0to1 (p->getDefaultValue());

        switch (shape.kind)
        {
            case Kind::unit:
            case Kind::dB:
            case Kind::ms:
            case Kind::floating:
            {
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                EXPECT_FLOAT_EQ (range.start, shape.start);
                EXPECT_FLOAT_EQ (range.end, shape.end);
                EXPECT_FLOAT_EQ (range.interval, shape.step);
                // The ms rows write their skew with four decimals. A centre of 150 in 1 to 2000
                // needs about 0.26696 and the table says 0.2670, which the tight tolerance would
                // reject.
                EXPECT_NEAR (range.skew, shape.skew, shape.kind == Kind::ms ? 1.0e-4f : 1.0e-6f);
                EXPECT_FALSE (range.symmetricSkew);

                // On a linear 0 to 1 range the mapping changes nothing, so the default can be
                // compared exactly. Elsewhere it costs some rounding, and the tolerance grows with
                // the range: for "tempo", 140 wide, it is 0.0014.
                if (shape.kind == Kind::unit)
                    EXPECT_EQ (actualDefault, shape.defaultValue); // exact: 1/3 and 5/9 are the float nearest
                else
                    EXPECT_NEAR (actualDefault, shape.defaultValue, (shape.end - shape.start) * 1.0e-5f);
                break;
            }

            case Kind::boolean:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                // Compared without mapping, because off and on are 0 and 1 in normalised form as
                // well.
                EXPECT_EQ (p->getDefaultValue(), shape.defaultValue);
                break;

            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                // Compares the texts and their order. Order matters because values are indexes:
                // two swapped names would change what an existing value means.
                EXPECT_EQ (c->choices, shape.choices);
                EXPECT_FLOAT_EQ (range.start, 0.0f);
                EXPECT_FLOAT_EQ (range.end, shape.end);
                // The index has been divided by the range and multiplied back, so it may miss the
                // whole number slightly; rounding removes that.
                EXPECT_EQ (juce::roundToInt (actualDefault), (int) shape.defaultValue);
                break;
            }

            case Kind::integer:
            {
                auto* i = dynamic_cast<juce::AudioParameterInt*> (p);
                ASSERT_NE (i, nullptr);
                // Read through the parameter's own integer range, whose end is the highest allowed
                // value: 16 for "seqLen", not 17.
                EXPECT_EQ (i->getRange().getStart(), (int) shape.start);
                EXPECT_EQ (i->getRange().getEnd(), (int) shape.end);
                EXPECT_EQ (juce::roundToInt (actualDefault), (int) shape.defaultValue);
                break;
            }
        }
    }
}

//==============================================================================
TEST_F (ParameterLayout, EveryParameterMatchesItsRowInOrder)
{
    const auto rows = expectedLayout();
    const auto& params = processor->getParameters();

    // Both counts have to agree before the loop, since the rows are used to index the processor's
    // list.
    ASSERT_EQ (rows.size(), (size_t) numParameters);
    ASSERT_EQ (params.size(), numParameters);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // After sorting, the first fault shows as a mismatch. If 23 were missing, rows[23] would
        // hold 24; if 22 appeared twice, rows[23] would hold 22. It also keeps params[row.index]
        // within bounds.
        ASSERT_EQ (row.index, (int) i) << "the expected table has a gap or a duplicate near " << row.id;

        // Stays active until the end of the loop body, so failures inside checkRow carry a label
        // such as "7 pitch (float)".
        SCOPED_TRACE (juce::String (row.index) + " " + row.id + " (" + kindName (row.shape.kind) + ")");
        checkRow (row, params[row.index]);
    }
}

// Covers the properties that the expected table has no columns for, and checks that IDs are unique
// in the processor's own list.
TEST_F (ParameterLayout, EveryParameterHasDefaultAttributesAndVersionHint)
{
    std::set<juce::String> ids;

    for (auto* base : processor->getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (p->paramID);

        // The second member of insert's result is false when the ID was already in the set.
        EXPECT_TRUE (ids.insert (p->paramID).second) << "duplicate ID";
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // "fxMode" and "buildOn" are the two made from a plain ID.
        const auto plain = p->paramID == "fxMode" || p->paramID == "buildOn";
        // A juce::ParameterID built from a string alone carries version hint 0; the other
        // parameters are expected to carry 1.
        EXPECT_EQ (p->getVersionHint(), plain ? 0 : 1);
    }
}

TEST_F (ParameterLayout, MissingFamilyMembersAreAbsent)
{
    // Slot 0 keeps its own IDs for Start, Length and Rev; its other fields follow the pattern.
    for (auto* id : { "s0Start", "s0Length", "s0Rev" })
        EXPECT_EQ (parameter (id), nullptr) << id;

    // The counterpart to the absent IDs above: slot 0 has its special names and the generated ones
    // for its other fields, and later slots use the pattern throughout.
    for (auto* id : { "smpStart", "smpLength", "reverse", "s0Level", "s0Loop", "s0Dec", "s1Start", "s4Rev" })
        EXPECT_NE (parameter (id), nullptr) << id;

    // "build", "lfoRate" and "hitRate" have lane LFO rows but no lane switch. "glitch" has
    // neither; it appears only as a main control and as a bomber target.
    for (auto* id : { "on_build", "on_lfoRate", "on_glitch", "on_hitRate" })
        EXPECT_EQ (parameter (id), nullptr) << id;

    // Searching by prefix catches whatever field might follow, where single lookups would cover
    // only the fields that were listed.
    for (auto* base : processor->getParameters())
        EXPECT_FALSE (dynamic_cast<juce::RangedAudioParameter&> (*base).paramID.startsWith ("lfo_glitch_"));

    // The ID says "build" while the name says "Dry/Wet", so this pair would show a name generated
    // from the ID.
    EXPECT_EQ (existing ("lfo_build_on").getName (1024), "LFO Dry/Wet On");
    EXPECT_EQ (existing ("lfo_hitRate_curve").getName (1024), "LFO Hit Rate Curve");
}

// Holds the skew more tightly than checkRow does. With the rounded 0.2670, half travel on "gateD"
// would give about 150.06, outside the tolerance of 0.001; the layout's skew has to come from the
// centre itself.
TEST_F (ParameterLayout, ChopEnvelopeTimesCentreAtHalfTravel)
{
    const struct
    {
        const char* id;
        float centre;
    } cases[] { { "gateA", 30.0f }, { "gateD", 150.0f }, { "gateR", 150.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (existing (c.id).convertFrom0to1 (0.5f), c.centre, 1.0e-3f) << c.id;
}

// Each constant exists apart from the layout, so changing a default in one place alone would let
// the two drift. Switches are compared as 0 or 1 and indexes as floats.
TEST_F (ParameterLayout, FallbacksOutsideTheLayoutAreItsDefaults)
{
    // What the block takes for a parameter that is not bound, and the offset the state reader
    // migrates old states to.
    const struct
    {
        const char* id;
        float value;
    } fallbacks[] { { "tempo", parameterDefaults::tempo },
                    { "offset", (float) parameterDefaults::offset },
                    { "pattern", (float) parameterDefaults::pattern },
                    { "trigMode", (float) parameterDefaults::triggerMode },
                    { "trigThresh", parameterDefaults::triggerThreshold },
                    { "preview", parameterDefaults::preview ? 1.0f : 0.0f },
                    { "buildOn", parameterDefaults::buildOn ? 1.0f : 0.0f },
                    { "fxMode", (float) parameterDefaults::fxMode } };

    for (const auto& fallback : fallbacks)
    {
        const auto& p = existing (fallback.id);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), fallback.value) << fallback.id;
    }

    // Ties the index to its text. Inserting a name earlier in the list would leave the number the
    // same but make it mean another offset.
    EXPECT_EQ (offsetNames()[parameterDefaults::offset], "On grid");
}

TEST (ParameterBinding, AnIdTheLayoutLacksIsReported)
{
    // The least that can be instantiated: it fills in the pure virtual functions of
    // juce::AudioProcessor and does no audio work.
    struct BareProcessor final : juce::AudioProcessor
    {
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    // A layout of one parameter: every other ID the processor binds is missing from it.
    BareProcessor bare;
    // Declared after the processor it refers to, so it is destroyed first.
    juce::AudioProcessorValueTreeState tree (bare, nullptr, "Bare",
                                             { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "tempo", 1 }, "Tempo",
                                                                                            60.0f, 200.0f, 126.0f) });

    // The assertions are caught here instead of failing the test.
    struct Recorder final : juce::Logger
    {
        // Keeps the messages in order of arrival, so the first report can be examined afterwards.
        void logMessage (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } recorder;

    // The current logger is global, so the previous one is remembered. It is put back straight
    // after bind, before the first ASSERT can return early and leave the global pointing at a
    // destroyed local.
    auto* const testLogger = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (&recorder);
    RawParams raw;
    // Looks up its parameters in a tree that holds nothing but "tempo".
    raw.bind (tree);
    juce::Logger::setCurrentLogger (testLogger);

    ASSERT_FALSE (recorder.messages.isEmpty());
    // Checks the file name but stops before the line number, so edits in that file do not break
    // the test.
    EXPECT_TRUE (recorder.messages[0].contains ("JUCE Assertion failure in ParameterSnapshot.cpp"));
    // An ID that is present is bound and a missing one leaves its pointer null, so one gap does
    // not prevent the rest from binding.
    EXPECT_NE (raw.tempo, nullptr);
    EXPECT_EQ (raw.offset, nullptr);
}

// Calls the naming function directly, with the rule that addSlotRows writes out independently:
// three special names for slot 0, and "s", slot number and field for the rest.
TEST (ParameterLayoutFunctions, SlotParamIdKeepsSlotZeroNames)
{
    const struct
    {
        int slot;
        const char* field;
        const char* id;
    } cases[] {
        { 0, "Start", "smpStart" },
        { 0, "Length", "smpLength" },
        { 0, "Rev", "reverse" },
        { 0, "Level", "s0Level" },
        { 0, "Loop", "s0Loop" },
        { 0, "Dec", "s0Dec" },
        { 1, "Start", "s1Start" },
        { 3, "Length", "s3Length" },
        { 3, "Rev", "s3Rev" },
        { 4, "Mode", "s4Mode" },
        { 0, "start", "s0start" }, // field names are case-sensitive
    };

    for (const auto& c : cases)
        EXPECT_EQ (slotParamId (c.slot, c.field), juce::String (c.id)) << c.slot << " " << c.field;
}

// The cases 9.984 and 9.985 enclose the switch to "Off". It lies where rounding to two decimals
// would reach 9.99, the top of the range, and 12 shows that values beyond the range read "Off"
// too.
TEST (ParameterLayoutFunctions, DecayTextTurnsOffAtTheTopOfTheRange)
{
    const struct
    {
        float seconds;
        const char* text;
    } cases[] {
        { 0.02f, "0.02 s" },
        { 1.0f, "1.00 s" },
        { 9.98f, "9.98 s" },
        { 9.984f, "9.98 s" },
        { 9.985f, "Off" },
        { 9.99f, "Off" },
        { 12.0f, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (decayText (c.seconds, 0), juce::String (c.text)) << c.seconds;
}

// Separates the one custom text from the framework's own. The slot loop shows that all five decay
// parameters use it.
TEST_F (ParameterLayout, OnlySlotDecayHasItsOwnValueText)
{
    for (int slot = 0; slot < 5; ++slot)
    {
        auto& decay = existing ("s" + juce::String (slot) + "Dec");
        // The default is the top of the range, 9.99 s, so a slot's decay starts out as "Off".
        EXPECT_EQ (decay.getText (decay.getDefaultValue(), 1024), "Off") << slot;
        // getText takes a normalised value, so 0.5 s first goes through the skewed range and must
        // come back unchanged to two decimals.
        EXPECT_EQ (decay.getText (decay.convertTo0to1 (0.5f), 1024), "0.50 s") << slot;
    }

    // Framework texts: as many decimals as the step needs (seven when continuous).
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] {
        { "gate", 0.25f, "0.2500000" },
        { "input", 0.5f, "0.5000000" },
        { "volStart", -9.0f, "-9.0" },
        { "pitch", 12.0f, "12" },
        { "pan", -0.5f, "-0.50" },
        { "tempo", 126.0f, "126.00" },
        { "compRatio", 3.0f, "3.0" },
        { "s1Att", 0.25f, "0.250" },
        { "echoHp", 220.0f, "220" },
        { "offset", 11.0f, "On grid" },
        { "seqLen", 16.0f, "16" },
        { "glide", 1.0f, "On" },
        { "fxMode", 2.0f, "When Build On is switched on" },
    };

    for (const auto& c : cases)
    {
        // Choice and switch cases go the same way as numbers: index 11 of "offset" is normalised
        // and comes back as "On grid".
        auto& p = existing (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 1024), juce::String (c.text)) << c.id;
    }
}
