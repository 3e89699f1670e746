/*
 * Builds step grids for a style, edits and tiles them, and turns them into text and back.
 * Generating sizes an empty grid first, then seeds one random generator and hands both to either
 * the bar-by-bar recipes or the letter-table grooves, which write into the grid in place. Because
 * that one generator runs through the whole pattern, the number and order of draws decide the
 * result as much as the seed does. Writes of an action go through chopRowOf, which keeps each
 * action in its own row, and a step's single threshold is shared by all its rows.
 */
#include "engine/ChopPatterns.h"

#include <algorithm>
#include <limits>

namespace
{
    // Indexed by action code, so the entries must keep the order of chopActions::Action. The row
    // does not rise with the code: release and swell (11 and 12) sit after tapeSlow but share row
    // 3 with shortDecay and mute.
    static constexpr int actionRows[chopActions::numActions] = { -1, 0, 0, 0, 0, 1, 1, 2, 3, 3, 4, 3, 3 };

    // One character per step, 16 to a string: 'x' lets the step sound and '.' mutes it. Gate Lab
    // reads all 16, so a shorter string would be read past its end.
    static constexpr const char* gateStrings[] = { "x.x.x.x.x.x.x.x.", "xx.xx.xx.xx.x.x.", "x..x..x..x..x.x.",
                                                   "xxx.xxx.xxx.x.x.", "x.xxx.xxx.xxx.xx", "xx..xx..xx..xxxx",
                                                   "x.x.xx.xx.x.xx.x" };

    static constexpr int numGateStrings = (int) juce::numElementsInArray (gateStrings);

    // Four variants of 16 letters for each groove style 13..22.
    static constexpr const char* grooveVariants[][4] = {
        { "....rrrr......vv", "........dd..rrrr", "..kk..kk....vvvv", "....8888....tttt" },
        { "rrrr....rrrr..vv", "....tttt....rrrr", "rrrrrrrr....vvvv", "..rr..rr..tttt.." },
        { "k..k..k.....rr..", "....dd..k..k..vv", "k..k..k...rr..mm", "..vv..k..k..rrrr" },
        { "kmmkmmkmkmmkmmkm", "kmmkmmkmkmkmkmkm", "kmkmmkmkmmkmkmmk", "kmmkmmkmrrrrkmkm" },
        { "rrrr....m.m.rrrr", "....dd......tttt", "rr..rr..rr..vvvv", "....8888..m.tttt" },
        { "..r...r...r...tt", "..r...r...tttt..", "..rr..rr..rr..ss", "..t...t...rrrrrr" },
        { "8888....vvvv....", "....8888....dddd", "8888..kk..kkvvvv", "rrrr....uu..8888" },
        { "kmkmkmkmkmkmkmkm", "kkmkkmkmkkmkkmkm", "kmkkmkkmkmkkmkkm", "kkkmkkkmkkkmkmkm" },
        { "dddddddd........", "........dddddddd", "dddd....vvvv....", "dddddddd....pppp" },
        { "rrrr..vv....tttt", "kmkm....ssss..dd", "....uu..rrrrvvvv", "tttt..kk..rr..mm" },
    };

    // Row 0 belongs to style 13, and paintGrooveStyle indexes with style - firstGroove. A groove
    // style added without its row must fail here rather than read past the table.
    static_assert (juce::numElementsInArray (grooveVariants) == chopStyles::lastGroove - chopStyles::firstGroove + 1);

    // The variant each of the four lines starts from, chosen by seed mod 6.
    static constexpr int grooveVariantRows[6][4] = { { 0, 1, 0, 2 }, { 0, 1, 0, 3 }, { 0, 2, 1, 3 }, { 1, 0, 1, 2 }, { 0, 0, 1, 1 }, { 2, 1, 2, 3 } };

    // Any letter without a case, '.' included, leaves its step empty. Release and swell have no
    // letter, so grooves cannot contain them.
    int actionOfLetter (char letter) noexcept
    {
        switch (letter)
        {
            case '8': return chopActions::repeat8;
            case 'r': return chopActions::repeat16;
            case 't': return chopActions::repeat32;
            case 's': return chopActions::repeat64;
            case 'd': return chopActions::pitchDown;
            case 'u': return chopActions::pitchUp;
            case 'v': return chopActions::reverse;
            case 'k': return chopActions::shortDecay;
            case 'm': return chopActions::mute;
            case 'p': return chopActions::tapeSlow;
            default: return chopActions::none;
        }
    }

    /** Paints the recipe styles bar by bar. Every paint draws from the generator first, so the
        order of the calls below is part of what a seed means and must not change. */
    class RecipePainter
    {
    public:
        // The pattern must already have its bars set and its steps sized: bars is copied here, and
        // paint() divides by and clips to the size of the steps.
        RecipePainter (tvx::ChopPattern& patternToPaint, juce::Random& generator)
            : pattern (patternToPaint), random (generator), bars (patternToPaint.bars)
        {
        }

        // Within a bar a later paint replaces an earlier one on the steps they share, so each
        // recipe goes from its regular figure to its special cases.
        void paintBar (int style, int i)
        {
            bar = i;
            // Position of the bar in the pattern, from 0 up to but never reaching 1. With 8 bars,
            // bars 0 to 3 are below 0.5, bars 4 and 5 lie in 0.5 to 0.75, and bars 6 and 7 are at
            // 0.75 or above.
            const double u = (double) i / (double) bars;
            const bool last = i == bars - 1;
            const bool odd = (i % 2) == 1;

            switch (style)
            {
                case 1: // Stutter Climb
                    if (last)
                        fill();
                    else if (u < 0.5)
                    {
                        if (odd)
                            paint (12, 1, 4);
                    }
                    else if (u < 0.75)
                    {
                        paint (12, 2, 4);
                        if (odd)
                            paint (8, 1, 4);
                    }
                    else
                    {
                        paint (8, 2, 4);
                        paint (12, 3, 4);
                    }
                    break;

                case 2: // Pitch Drops
                    paint (6, 5, 2);
                    if (odd)
                        paint (14, 5, 2);
                    if (u >= 0.75)
                        paint (10, 6, 2);
                    if (last)
                        paint (12, 5, 4);
                    break;

                case 3: // Reverse Tails
                    paint (14, 7, 2);
                    // The wider tails cover the narrower ones: 12..15 replaces 14..15, and in the
                    // last bar 8..15 replaces both.
                    if (i % 4 == 3)
                        paint (12, 7, 4);
                    if (last)
                        paint (8, 7, 8);
                    break;

                case 4: // Gate Lab
                    // A one-bar pattern is its own last bar, so it keeps the gate instead of being
                    // reduced to the closing repeat.
                    if (last && bars > 1)
                    {
                        paint (12, 3, 4);
                        break;
                    }

                    {
                        // Halving i keeps a gate for two bars, and the seed shifts the starting
                        // point. With seed 5, bars 0 and 1 use string 5, bars 2 and 3 string 6,
                        // and bars 4 and 5 string 0. The sum is unsigned, so a large seed wraps
                        // without harm.
                        const auto number = ((std::uint32_t) (i / 2) + pattern.seed) % (std::uint32_t) numGateStrings;
                        const char* gate = gateStrings[number];

                        for (int j = 0; j < chopStyles::stepsPerBar; ++j)
                        {
                            // Open steps have an 18% chance of becoming a Short Decay. The chance
                            // is drawn for 'x' steps alone, so the chosen string also changes how
                            // many numbers the bar takes from the generator.
                            if (gate[j] == '.')
                                paint (j, 9, 1);
                            else if (random.nextFloat() < 0.18f)
                                paint (j, 8, 1);
                        }
                    }
                    break;

                case 5: // Glitch Mix
                    for (int q = 0; q < chopStyles::stepsPerBar; q += 4)
                    {
                        static constexpr int offsets[] = { 0, 0, 2 };
                        static constexpr int choices[] = { 2, 3, 3, 5, 7, 8, 9, 6, 1, 4 };

                        const float r = random.nextFloat();

                        // The chance per quarter grows through the pattern: 15% in bar 0, 47.5% in
                        // bar 4 of 8, and 95% in the last bar. A skipped quarter uses up just this
                        // one draw.
                        if (! (r < (last ? 0.95 : 0.15 + 0.65 * u)))
                            continue;

                        // Two of the three offsets are 0, so two starts in three fall on the
                        // quarter and the rest two steps later. Action 3 is listed twice in
                        // choices and is therefore twice as likely as any other.
                        const int s = q + offsets[random.nextInt (3)];
                        const int a = choices[random.nextInt (10)];

                        // Decay and mute take single steps and pitch actions two. The rest fill
                        // the quarter, which is four steps from its start or two from its middle.
                        if (a == 8 || a == 9)
                        {
                            paint (s, a, 1);
                            // With s = 14 the second decay lands on step 16, the first of the next
                            // bar. That bar is painted later and may replace it; past the end of
                            // the pattern paint() drops it.
                            if (a == 8)
                                paint (s + 2, 8, 1);
                        }
                        else if (a == 5 || a == 6)
                            paint (s, a, 2);
                        else
                            paint (s, a, s % 4 == 0 ? 4 : 2);
                    }
                    break;

                case 6: // Tape Wobble
                    if (odd)
                        paint (12, 10, 4);
                    else if (u >= 0.25)
                        paint (6, 5, 2);
                    // The long Tape Slow replaces the one an odd bar has just put on 12..15. In an
                    // even last bar the pitch drop on 4..5 joins the one on 6..7.
                    if (last)
                    {
                        paint (4, 5, 2);
                        paint (8, 10, 8);
                    }
                    break;

                case 7: // Decay Chops
                    // The test for last matters for a one-bar pattern, whose u is 0; otherwise it
                    // would get no decays.
                    if (u >= 0.25 || last)
                        for (int j = 1; j < chopStyles::stepsPerBar; j += 2)
                            paint (j, 8, 1);
                    // These two paints replace decays set above: the reverse takes step 15 and the
                    // mute takes step 7.
                    if (odd)
                        paint (14, 7, 2);
                    if (i % 4 == 2)
                        paint (7, 9, 1);
                    break;

                case 8: // Fill End
                    if (last)
                    {
                        fill();
                        // Replaces the second half of the 1/64 repeat, because paint() clears a
                        // step before writing. Steps 12 and 13 keep the repeat.
                        paint (14, 6, 2);
                    }
                    break;

                case 9: // Half Stutter
                    if (odd)
                        paint (8, 1, 8);
                    else if (u >= 0.5)
                        paint (4, 5, 4);
                    // Together these cover 8..15, so an odd last bar loses its long 1/8 repeat
                    // entirely.
                    if (last)
                    {
                        paint (8, 2, 4);
                        paint (12, 3, 4);
                    }
                    break;

                case 10: // Vocal Chop
                    if (last)
                    {
                        fill();
                        break;
                    }

                    // One draw picks the figure, and each paint in it then takes another, so
                    // figures differ in how far they advance the generator.
                    switch (random.nextInt (6))
                    {
                        case 0: paint (4, 2, 4); break;
                        case 1:
                            paint (10, 5, 2);
                            paint (14, 7, 2);
                            break;
                        case 2:
                            for (int j = 0; j <= 6; j += 2)
                                paint (j, 8, 1);
                            break;
                        case 3: paint (12, 3, 4); break;
                        case 4:
                            for (int j = 3; j <= 11; j += 4)
                                paint (j, 9, 1);
                            break;
                        default:
                            paint (8, 6, 2);
                            paint (12, 2, 4);
                            break;
                    }
                    break;

                case 11: // Offbeat Repeat
                    // Repeats start on steps 2, 6, 10 and 14 and switch from 1/16 to 1/32 in the
                    // last quarter of the pattern. Earlier bars get just the one on step 14.
                    if (u >= 0.5 || last)
                        for (int j = 2; j < chopStyles::stepsPerBar; j += 4)
                            paint (j, u >= 0.75 ? 3 : 2, 2);
                    else
                        paint (14, 2, 2);
                    break;

                case 12: // Drop Switch
                    if (last)
                    {
                        paint (0, 5, 4);
                        paint (4, 6, 4);
                        paint (8, 5, 4);
                        paint (12, 3, 2);
                        paint (14, 9, 2);
                    }
                    else if (i % 4 == 3)
                        paint (12, 1, 4);
                    break;

                default:
                    break;
            }
        }

    private:
        /** Repeat 1/16, 1/16, 1/32 and 1/64 by quarters. */
        void fill()
        {
            // The four calls cover the whole bar, so nothing painted in it before remains.
            paint (0, 2, 4);
            paint (4, 2, 4);
            paint (8, 3, 4);
            paint (12, 4, 4);
        }

        /** Gives n steps from step s of the bar only this action. Early steps get a high
            threshold and late ones a low one, so the chops come in as the Chop amount rises. */
        void paint (int s, int action, int n)
        {
            const float r = random.nextFloat();
            const int total = (int) pattern.steps.size();
            const int first = bar * chopStyles::stepsPerBar + s;
            // The base falls from 0.55 at the first step towards 0, and the draw adds up to 0.15.
            // In a 4-bar pattern a paint at step 0 gets 0.55 to 0.70, and one at step 48 of 64
            // gets 0.1375 to 0.2875. It stays above 0 for every painted step, which matters
            // because chopActionAt plays a threshold of 0 at any Chop amount.
            const auto threshold = (float) ((1.0 - (double) first / (double) total) * 0.55 + (double) r * 0.15);
            const int row = chopRowOf (action);

            for (int k = std::max (first, 0); k < std::min (first + n, total); ++k)
            {
                auto& step = pattern.steps[(size_t) k];
                // Clears all rows, since an action left in another row would fall under the new
                // threshold too.
                step = {};

                if (row >= 0)
                    step.actions[row] = action;

                step.threshold = threshold;
            }
        }

        tvx::ChopPattern& pattern;
        juce::Random& random;
        const int bars;
        // Set by paintBar before it paints; paint() uses it to turn a step of the bar into a step
        // of the pattern.
        int bar = 0;
    };

    // Assembles four 16-letter lines and lays them over the bars. Needs a style of 13..22 and
    // steps that are already sized and empty. Thresholds are left at 0, so grooves play at any
    // Chop amount.
    void paintGrooveStyle (int style, tvx::ChopPattern& pattern, juce::Random& random)
    {
        const auto& variants = grooveVariants[style - chopStyles::firstGroove];
        const auto& startRow = grooveVariantRows[pattern.seed % 6];

        char lines[4][chopStyles::stepsPerBar];

        for (int line = 0; line < 4; ++line)
            std::copy_n (variants[startRow[line]], chopStyles::stepsPerBar, lines[line]);

        for (int line = 0; line < 4; ++line)
        {
            for (int group = 0; group < 4; ++group)
            {
                // Each group of four letters has a 20% chance of being swapped for the same group
                // of a randomly picked variant, so letters keep their place in the bar. The pick
                // may be the variant already there, which changes nothing. All four lines are
                // drawn even when the pattern has fewer bars.
                if (random.nextFloat() < 0.2f)
                {
                    const auto* variant = variants[random.nextInt (4)];
                    std::copy_n (variant + group * 4, 4, lines[line] + group * 4);
                }
            }
        }

        for (size_t k = 0; k < pattern.steps.size(); ++k)
        {
            const int action = actionOfLetter (lines[(k / 16) % 4][k % 16]);
            const int row = chopRowOf (action);

            if (row >= 0)
                pattern.steps[k].actions[row] = action;
        }
    }

    /** A text's leading integer as the lenient reading takes it (blanks, a sign, digits; no
        digits read as 0), held at the 64-bit limits instead of overflowing. */
    juce::int64 leadingInteger (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        static constexpr auto limit = (juce::uint64) std::numeric_limits<juce::int64>::max();
        juce::uint64 value = 0;

        for (; juce::CharacterFunctions::isDigit (*p); ++p)
        {
            const auto digit = (juce::uint64) (*p - '0');
            // The test comes before the multiplication so that value * 10 + digit cannot pass the
            // limit. Once held there, the value stays there whatever digits follow.
            value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
        }

        // The value is at most the largest int64, so negating it cannot overflow.
        return negative ? -(juce::int64) value : (juce::int64) value;
    }
}

int chopRowOf (int action) noexcept
{
    // Callers pass codes from outside the table, so the range is checked before indexing.
    return action >= 0 && action < chopActions::numActions ? actionRows[action] : -1;
}

// A step is a quarter of a beat, so a 1/16 repeat replays exactly one step, 1/8 two steps and 1/32
// half a step.
double chopRepeatBeats (int action) noexcept
{
    switch (action)
    {
        case chopActions::repeat8: return 0.5;
        case chopActions::repeat16: return 0.25;
        case chopActions::repeat32: return 0.125;
        case chopActions::repeat64: return 0.0625;
        default: return 0.0;
    }
}

void generateChopPattern (int style, int bars, std::uint32_t seed, tvx::ChopPattern& pattern)
{
    pattern.style = style;
    pattern.seed = seed;
    // At least one bar keeps the divisions by the bar count and step count in RecipePainter away
    // from zero.
    pattern.bars = std::max (bars, 1);
    pattern.steps.assign ((size_t) pattern.bars * chopStyles::stepsPerBar, ChopStep {});

    // The seed is widened before multiplying, as the product can exceed 32 bits. Seed 2 with style
    // 3 gives 15838 + 314187 = 330025. Other factors would give every seed a different pattern.
    juce::Random random ((juce::int64) seed * 7919 + (juce::int64) style * 104729);

    if (style >= 1 && style < chopStyles::firstGroove)
    {
        RecipePainter painter (pattern, random);

        // One painter and one generator serve all bars, so a bar's content depends on the draws of
        // the bars before it.
        for (int i = 0; i < pattern.bars; ++i)
            painter.paintBar (style, i);
    }
    else if (style >= chopStyles::firstGroove && style <= chopStyles::lastGroove)
    {
        paintGrooveStyle (style, pattern, random);
    }
}

std::vector<ChopStep> tileChopSteps (const std::vector<ChopStep>& source, int count)
{
    std::vector<ChopStep> steps ((size_t) std::max (count, 0));

    // An empty source would make the modulo divide by zero. With 32 source steps, step 70 copies
    // source step 6, threshold included.
    if (! source.empty())
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i] = source[i % source.size()];

    return steps;
}

void paintChopSteps (std::vector<ChopStep>& steps, int stepA, int stepB, int action, int row) noexcept
{
    // Both ends are included and may come in either order. An empty list makes last -1, so the
    // loop does not run.
    const int first = std::max (std::min (stepA, stepB), 0);
    const int last = std::min (std::max (stepA, stepB), (int) steps.size() - 1);
    const int actionRow = chopRowOf (action);

    for (int i = first; i <= last; ++i)
    {
        auto& step = steps[(size_t) i];

        if (action != chopActions::none)
        {
            if (actionRow < 0)
                return;

            step.actions[actionRow] = action;
            // The threshold belongs to the whole step, so actions already in its other rows also
            // stop depending on the Chop amount.
            step.threshold = 0.0f;
        }
        else if (row < 0)
        {
            step = {};
        }
        else if (row < chopRowIds::numRows)
        {
            // The other rows and the step's threshold stay as they are.
            step.actions[row] = chopActions::none;
        }
    }
}

juce::String chopsToText (const tvx::ChopPattern& pattern)
{
    juce::String text;
    // The seed goes through a 64-bit integer so that values above 2^31 are written as positive
    // numbers.
    text << pattern.bars << ";" << pattern.style << ";" << (juce::int64) pattern.seed << ";";

    juce::StringArray items;

    for (size_t i = 0; i < pattern.steps.size(); ++i)
    {
        // A step with actions in several rows gives one item per action, each repeating the
        // threshold. A step without actions gives none, so its threshold is not kept. Thresholds
        // are rounded to three decimals.
        const auto& step = pattern.steps[i];

        for (int row = 0; row < chopRowIds::numRows; ++row)
            if (step.actions[row] != chopActions::none)
                items.add (juce::String ((int) i) + ":" + juce::String (step.actions[row]) + ":"
                           + juce::String ((double) step.threshold, 3));
    }

    return text + items.joinIntoString (",");
}

std::shared_ptr<tvx::ChopPattern> chopsFromText (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ";", "");

    if (parts.size() < 3)
        return {};

    auto pattern = std::make_shared<tvx::ChopPattern>();
    // Limited while still 64-bit, so a huge number cannot wrap when narrowed: "999" gives 32 bars,
    // and text without digits reads as 0 and gives 1.
    pattern->bars = (int) juce::jlimit ((juce::int64) 1, (juce::int64) chopStyles::maxBars, leadingInteger (parts[0]));

    // A style the generator does not know would reach the editor's style menu; it reads as "None".
    const auto style = leadingInteger (parts[1]);
    pattern->style = style >= 0 && style < chopStyles::numStyles ? (int) style : 0;
    // Keeps the low 32 bits: "-1" becomes 4294967295 and "4294967301" becomes 5.
    pattern->seed = (std::uint32_t) (juce::uint64) leadingInteger (parts[2]);
    pattern->steps.assign ((size_t) pattern->bars * chopStyles::stepsPerBar, ChopStep {});

    // With just three parts, parts[3] is an empty string, which yields no items and leaves the
    // steps empty.
    for (const auto& item : juce::StringArray::fromTokens (parts[3], ",", ""))
    {
        const auto fields = juce::StringArray::fromTokens (item, ":", "");

        if (fields.size() != 3)
            continue;

        const auto index = leadingInteger (fields[0]);

        // Compared in 64 bits before the cast, so an index out of range skips its item instead of
        // wrapping onto another step.
        if (index < 0 || index >= (juce::int64) pattern->steps.size())
            continue;

        auto& step = pattern->steps[(size_t) index];
        // Codes are limited, not rejected: "40" becomes 12 (swell), and a negative code becomes 0,
        // which has no row and sets no action.
        const int action = (int) juce::jlimit ((juce::int64) 0, (juce::int64) chopActions::numActions - 1, leadingInteger (fields[1]));
        const int row = chopRowOf (action);

        if (row >= 0)
            step.actions[row] = action;

        // The Chop amount runs over 0..1, so a threshold is held to it; no number reads as 0.
        const float threshold = fields[2].getFloatValue();
        // Items of the same step write to one shared threshold, so the last item decides it, even
        // one whose action is 0.
        step.threshold = threshold > 0.0f ? std::min (threshold, 1.0f) : 0.0f;
    }

    return pattern;
}
