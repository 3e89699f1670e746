// Writes the stored preset file of the factory preset "3-3-2 Octave Hook Rise" (category
// "Melodic"), which the processor restores in place of converting the table entry. To make it
// again, from the repository root after a build:
//
//     build/tools/quenzel_make_embedded_preset resources
//
// The file is kept in the older lane model 3: reading it widens the width lane and softens the
// filter lanes and ranges once more. So the lanes and ranges are written here in the form that
// model stored, and the migrations bring them back to what the table entry converts to.
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

namespace
{
    constexpr const char* category = "Melodic";
    constexpr const char* name = "3-3-2 Octave Hook Rise";
    constexpr int storedLaneModel = 3;
    constexpr float filterSoftening = 0.85f;

    // Parameters the file has no PARAM for: they came after it was written.
    juce::StringArray absentParameters()
    {
        juce::StringArray ids { "gapTail", "midiOnly", "gateMix", "gateA", "gateD", "gateS", "gateR" };

        for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
            ids.add (slotParamId (slot, "Loop"));

        return ids;
    }

    // Parameters whose PARAM carries no value, so that they read as their defaults; each sits
    // at its default after the conversion (checked below), so the sound does not change.
    juce::StringArray valuelessParameters()
    {
        juce::StringArray ids { "trigMode", "trigThresh", "dryWet", "revSize", "revTone", "revPre",
                                "echoFb", "echoTone", "echoHp", "echoLp", "compThresh", "compRatio" };

        for (int mod = 1; mod <= 3; ++mod)
            for (const auto* field : { "On", "Shape", "Sync", "Rate", "Depth", "Target" })
                ids.add ("mod" + juce::String (mod) + field);

        for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
            ids.add (slotParamId (slot, "Dec"));

        return ids;
    }

    /** Rewrites a lane attribute through f, in the writer's own value-list format. */
    template <typename Function>
    void rewriteLane (juce::XmlElement& state, const juce::String& lane, Function f)
    {
        const auto attribute = "lane_" + lane;
        const auto values = parseFloatList (state.getStringAttribute (attribute));
        state.setAttribute (attribute, formatFloatList ([&] (int i) { return juce::jlimit (0.0f, 1.0f, f (values[(size_t) i])); },
                                                        (int) values.size()));
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <resources folder>\n", argc > 0 ? argv[0] : "quenzel_make_embedded_preset");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;

    const auto& presets = factoryPresets();
    int index = -1;

    for (size_t i = 0; i < presets.size(); ++i)
        if (std::strcmp (presets[i].category, category) == 0 && std::strcmp (presets[i].name, name) == 0)
            index = (int) i;

    if (index < 0)
    {
        std::fprintf (stderr, "the factory table has no \"%s\" in \"%s\"\n", name, category);
        return 1;
    }

    // The table conversion itself, not loadPreset, which would read the very file made here.
    auto processor = std::make_unique<TavelikAudioProcessor>();
    processor->applyFactoryPreset (index);
    processor->currentPresetIndex = index + 1;

    auto state = processor->stateXml (false);

    for (const auto* attribute : { "offsetModel", "preset", "theme", "locks" })
        state->removeAttribute (attribute);

    state->setAttribute ("laneModel", storedLaneModel);

    rewriteLane (*state, "width", [] (float v) { return (v - 0.5f) * 2.0f; });
    rewriteLane (*state, "hp", [] (float v) { return v / filterSoftening; });
    rewriteLane (*state, "lp", [] (float v) { return 1.0f - (1.0f - v) / filterSoftening; });

    const auto absent = absentParameters();
    const auto valueless = valuelessParameters();

    for (int i = state->getNumChildElements(); --i >= 0;)
    {
        auto* param = state->getChildElement (i);
        const auto id = param->getStringAttribute ("id");

        if (absent.contains (id))
        {
            state->removeChildElement (param, true);
            continue;
        }

        if (valueless.contains (id))
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor->apvts.getParameter (id));

            if (ranged == nullptr || ranged->getValue() != ranged->getDefaultValue())
            {
                std::fprintf (stderr, "\"%s\" is not at its default; it cannot be stored without a value\n", id.toRawUTF8());
                return 1;
            }

            param->removeAttribute ("value");
            continue;
        }

        if (id == "tk_lo_hp" || id == "tk_hi_hp" || id == "tk_lo_lp" || id == "tk_hi_lp")
            param->setAttribute ("value", (float) param->getDoubleAttribute ("value") / filterSoftening);
    }

    // The declaration with single quotes, then the whole element on one line.
    const auto text = juce::String ("<?xml version='1.0' encoding='UTF-8'?>\r\n")
                      + state->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());

    const auto file = juce::File::getCurrentWorkingDirectory()
                          .getChildFile (juce::String::fromUTF8 (argv[1]))
                          .getChildFile (juce::String (category) + " - " + name + ".qzpreset");

    if (! file.replaceWithText (text, false, false, nullptr))
    {
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%s written (%d bytes, %d PARAMs)\n", file.getFullPathName().toRawUTF8(), (int) file.getSize(),
                 state->getNumChildElements());
    return 0;
}
