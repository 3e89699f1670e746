/*
 * Creates the plugin's editor window, which the caller then owns.
 */
#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* TavelikAudioProcessor::createEditor()
{
    return new TavelikAudioProcessorEditor (*this);
}
