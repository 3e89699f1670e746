// Writes what a freshly created processor of this build's edition declares, for the VST3 host
// check to compare the hosted plug-in against: a first line "processor<TAB>name", then one
// line per parameter in layout order: index, ID, name, default value and a probe value (all
// values normalised, tab-separated).
//
// The probe is a value away from the default that the parameter's own range holds exactly,
// so that the host can set it, save and restore the state, and expect the same number back.

#include "HostSupport.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    float probeValueFor (const juce::AudioProcessorParameter& parameter)
    {
        const auto target = parameter.getDefaultValue() < 0.5f ? 0.8f : 0.2f;

        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
            return ranged->convertTo0to1 (ranged->convertFrom0to1 (target));

        return target;
    }

    juce::String formatValue (float value)
    {
        return juce::String (value, 9);
    }

    int writeLayout (const juce::File& destination)
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

        if (processor == nullptr)
        {
            std::fprintf (stderr, "createPluginFilter returned no processor\n");
            return 1;
        }

        const auto& parameters = processor->getParameters();

        if (parameters.size() != numParameters)
        {
            std::fprintf (stderr, "the processor has %d parameters, the layout declares %d\n",
                          parameters.size(), numParameters);
            return 1;
        }

        juce::String text;
        text << "processor\t" << processor->getName() << "\n";

        for (auto* parameter : parameters)
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

            if (withId == nullptr)
            {
                std::fprintf (stderr, "parameter %d has no ID\n", parameter->getParameterIndex());
                return 1;
            }

            text << parameter->getParameterIndex() << "\t"
                 << withId->paramID << "\t"
                 << parameter->getName (1024) << "\t"
                 << formatValue (parameter->getDefaultValue()) << "\t"
                 << formatValue (probeValueFor (*parameter)) << "\n";
        }

        if (destination.getParentDirectory().createDirectory().failed() || ! destination.replaceWithText (text))
        {
            std::fprintf (stderr, "cannot write %s\n", destination.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("wrote %d parameters of \"%s\" to %s\n", parameters.size(),
                     processor->getName().toRawUTF8(), destination.getFullPathName().toRawUTF8());
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }

    host_support::TemporaryHome home;
    auto& logger = host_support::installFailingLogger();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = writeLayout (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    }

    if (logger.failures > 0 && result == 0)
        result = 3;

    logger.mainHasFinished = true;
    return result;
}
