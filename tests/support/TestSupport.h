#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace testing_support
{
    /** The temporary folder that HOME (and the XDG folders) point at for the whole run. */
    juce::File temporaryHome();

    /** A fresh processor of this build's edition, as a host creates one. */
    std::unique_ptr<TavelikAudioProcessor> makeProcessor();
}
