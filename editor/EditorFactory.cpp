#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* TavelikAudioProcessor::createEditor()
{
    // The generic parameter editor stands in until the editor window is written.
    return new juce::GenericAudioProcessorEditor (*this);
}
