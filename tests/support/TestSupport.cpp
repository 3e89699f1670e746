#include "support/TestSupport.h"

#include <cstdlib>

namespace testing_support
{
    juce::File temporaryHome()
    {
        return juce::File (juce::String (std::getenv ("HOME")));
    }

    std::unique_ptr<TavelikAudioProcessor> makeProcessor()
    {
        return std::make_unique<TavelikAudioProcessor>();
    }
}
