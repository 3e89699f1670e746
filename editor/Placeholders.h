#pragma once

#include "editor/Binding.h"
#include "engine/Lanes.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>

// Stand-ins for the widgets and pages of the editor window that are not written yet. Each is
// an empty component with the entry points the window calls; they do nothing but count
// their calls, so that tests of the window can see what it asked for. A real class takes
// the place of its block here, and the window then includes the real header.
namespace placeholders
{
    /** The calls of each entry point, with the last integer argument of each. */
    struct CallLog
    {
        std::map<std::string, int> calls, lastArgument;

        void record (const char* entryPoint, int argument = 0)
        {
            ++calls[entryPoint];
            lastArgument[entryPoint] = argument;
        }

        int count (const char* entryPoint) const
        {
            const auto found = calls.find (entryPoint);
            return found != calls.end() ? found->second : 0;
        }

        int argument (const char* entryPoint) const
        {
            const auto found = lastArgument.find (entryPoint);
            return found != lastArgument.end() ? found->second : 0;
        }
    };
}

//==============================================================================
class SampleSlots final : public juce::Component
    , public placeholders::CallLog
{
public:
    explicit SampleSlots (TavelikAudioProcessor&) {}

    void refreshSlots() { record ("refreshSlots"); }
};
