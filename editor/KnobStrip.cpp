/*
 * Turns lane parameters into what the strip displays: captions, value texts and live knob
 * positions. installValueText gives a slider a pair of functions, one formatting its value and one
 * reading typed text back, which must use the same scale. liveValue combines a lane's value from
 * the engine settings with the knob's position, while bomberLiveValue reads its lane table and
 * applies the LFO itself. The bend functions hold a pointer to the range, which must outlive their
 * use.
 */
#include "editor/KnobStrip.h"

#include "engine/Dynamics.h"
#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"
#include "engine/Modulation.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace knobstrip
{
    namespace
    {
        const juce::String plusMinus = juce::String::fromUTF8 ("\xc2\xb1");

        double clampUnit (double v) noexcept
        {
            return juce::jlimit (0.0, 1.0, v);
        }

        /** The number in a typed text, whatever stands before or after it. */
        double typedNumber (const juce::String& text)
        {
            return text.retainCharacters ("0123456789.-").getDoubleValue();
        }

        void installBendText (juce::Slider& slider, const std::atomic<float>* bendRange)
        {
            // Captures the pointer by value, since both slider functions run after this method has
            // returned. Loading on each call lets the next formatting use a changed range; without
            // a pointer the range is 12.
            const auto range = [bendRange] { return bendRange != nullptr ? (double) bendRange->load() : 12.0; };

            slider.textFromValueFunction = [range] (double v) { return bendText (range(), v); };
            slider.valueFromTextFunction = [range] (const juce::String& text) {
                const auto semitones = typedNumber (text);
                // The slider holds a fraction of the range: with a range of 12, typing 6 stores
                // 0.5. A range of 0 gives 0 instead of a division by zero.
                return range() > 0.0 ? semitones / range() : 0.0;
            };
        }

        void installPanText (juce::Slider& slider)
        {
            slider.textFromValueFunction = [] (double v) { return panText (v); };
            slider.valueFromTextFunction = [] (const juce::String& text) {
                const auto trimmed = text.trim().toUpperCase();
                const auto amount = std::abs (typedNumber (trimmed)) / 100.0;
                // The closing letter alone decides the side: "30 l" is upper-cased and gives -0.3,
                // "30 R" gives 0.3, and "C" has no digits and gives 0.
                return trimmed.endsWithChar ('L') ? -amount : amount;
            };
        }

        void installDecibelText (juce::Slider& slider)
        {
            // Read once at install, so the slider's interval must be set before, or the text keeps
            // the old number of decimals.
            const auto decimals = slider.getNumDecimalPlacesToDisplay();
            slider.textFromValueFunction = [decimals] (double v) { return juce::String (v, decimals) + " dB"; };
            slider.valueFromTextFunction = [] (const juce::String& text) { return typedNumber (text); };
        }
    }

    const std::array<KnobRow, 9>& knobRows()
    {
        static const std::array<KnobRow, 9> rows { { { "pitchAmt", "Pitch", lanes::pitch, ValueText::bend },
                                                     { "hp", "HP Sweep", lanes::hp, ValueText::percent },
                                                     { "lp", "LP Open", lanes::lp, ValueText::percent },
                                                     { "reverb", "Reverb", lanes::reverb, ValueText::percent },
                                                     { "delay", "Echo", lanes::delay, ValueText::percent },
                                                     { "volStart", "Vol", lanes::vol, ValueText::decibels },
                                                     { "width", "Width", lanes::width, ValueText::percent },
                                                     { "pan", "Pan L/R", lanes::pan, ValueText::pan },
                                                     { "out", "Output", -1, ValueText::decibels } } };
        return rows;
    }

    const std::array<const char*, 8>& bomberTargetCaptions()
    {
        static const std::array<const char*, 8> captions { "Pitch", "HP", "LP", "Reverb", "Echo", "Gate", "Width", "Chop" };
        return captions;
    }

    //==============================================================================
    juce::String panText (double value)
    {
        // Rounding comes before the test for centre, so -0.004 reads "C" and not "0 L"; -0.3 reads
        // "30 L".
        const auto percent = juce::roundToInt (std::abs (value) * 100.0);

        if (percent == 0)
            return "C";

        return juce::String (percent) + (value < 0.0 ? " L" : " R");
    }

    juce::String bendText (double bendRange, double value)
    {
        auto number = juce::String (bendRange * value, 1);
        // Two passes are needed: "10.0" loses its zero, then its point, and stays "10", whereas
        // trimming both characters at once would leave "1".
        number = number.trimCharactersAtEnd ("0");
        number = number.trimCharactersAtEnd (".");
        return plusMinus + number + " st";
    }

    void installValueText (ui::LabeledKnob& knob, ValueText text, TavelikAudioProcessor& processor)
    {
        auto& slider = knob.knob;

        switch (text)
        {
            case ValueText::bend:
                installBendText (slider, processor.rawParams.pitch);
                break;
            case ValueText::pan:
                installPanText (slider);
                break;
            case ValueText::percent:
            case ValueText::decibels:
                // The unit follows the range: amounts of 0..1 read as percentages, levels in dB.
                if (slider.getMinimum() >= 0.0 && slider.getMaximum() <= 1.0)
                    ui::percentText (slider, 1.0f, "%");
                else
                    installDecibelText (slider);
                break;
        }

        // The box still holds text made by the earlier functions, so it is made again here.
        slider.updateText();
    }

    //==============================================================================
    LiveValue liveValue (const EngineSettings& settings, const LaneTables& tables, int lane, double x,
                         float buildValue, double bpm, juce::Slider& knob)
    {
        const double v = settings.laneValue (tables, lane, x, buildValue, bpm);
        const double k = knob.valueToProportionOfLength (knob.getValue());

        switch (lane)
        {
            case lanes::pitch:
                return { true, clampUnit (v), true };
            case lanes::lp:
                // This lane closes the knob as it rises: v = 0.25 with k = 0.8 gives 0.6, and v =
                // 1 gives 0.
                return { true, clampUnit ((1.0 - v) * k), false };
            case lanes::vol:
            {
                const auto gain = volumeGain (settings.volStart, (float) v);
                // Silence has no finite logarithm, so it counts as -100 dB, which is then raised
                // to the knob's minimum; a gain of 0.5 is about -6 dB.
                const auto db = gain > 0.0f ? 20.0 * std::log10 ((double) gain) : -100.0;
                return { true, clampUnit (knob.valueToProportionOfLength (std::max (db, knob.getMinimum()))), false };
            }
            case lanes::width:
                // The middle, 0.5, stays put and k scales the distance from it: v = 0.75 with k =
                // 0.5 gives 0.625.
                return { true, clampUnit ((v - 0.5) * k + 0.5), true };
            case lanes::pan:
                // The lane moves around the set pan: v = 0.75 and pan = 0.25 give (0.5 + 0.25 + 1)
                // x 0.5 = 0.875. Sums beyond either end are clamped.
                return { true, clampUnit (((v - 0.5) * 2.0 + settings.pan + 1.0) * 0.5), true };
            default:
                return { true, clampUnit (k * v), false };
        }
    }

    LiveValue bomberLiveValue (const EngineSettings& settings, const LaneTables& tables, double x, double bpm)
    {
        if (! tables.on[lanes::bomber])
            return {};

        double m = laneValueAt (tables.values[lanes::bomber], x);
        const auto& lfo = settings.laneLfos[lanes::bomber];

        if (lfo.on && lfo.depth > 0.001f)
        {
            const auto lengthBeats = settings.bars * 4.0;
            const double u = lfo.laneLfoValue (x * lengthBeats, bpm, lengthBeats);
            // At u = 1 the LFO leaves m alone, and lower values pull it down in proportion to
            // depth: u = 0, depth = 0.5 and m = 0.8 give 0.4.
            m = clampUnit ((1.0 - (1.0 - u) * lfo.depth) * m);
        }

        return { true, m, false };
    }
}
