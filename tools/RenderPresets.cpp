// Renders every factory preset for its length at 126 BPM, with its tail, into a folder of
// 24-bit WAV files, so that a person can listen through the whole factory library. Each file
// is the processor's own bounce of the preset, made right after loading it.
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    constexpr double renderRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double renderBpm = 126.0;

    /** "<number> <category> - <name>.wav", numbered from 1 like the preset bar's list; a "/"
        (as in "Trance / Festival") becomes "-", other characters a file name cannot hold are dropped. */
    juce::String fileNameFor (int index, const FactoryPreset& preset)
    {
        const auto title = (juce::String (preset.category) + " - " + preset.name).replaceCharacter ('/', '-');
        return juce::String (index + 1).paddedLeft ('0', 3) + " " + juce::File::createLegalFileName (title) + ".wav";
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "quenzel_render_presets");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create the folder %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    auto processor = std::make_unique<TavelikAudioProcessor>();
    processor->setRateAndBufferSizeDetails (renderRate, blockSize);
    processor->prepareToPlay (renderRate, blockSize);

    // The bounce takes the tempo the last block saw; no block runs here, so it is set directly.
    processor->setParameterById ("tempo", (float) renderBpm);
    processor->currentBpm.store (renderBpm);

    const auto& presets = factoryPresets();
    int failures = 0;

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto target = folder.getChildFile (fileNameFor (i, presets[(size_t) i]));
        processor->loadPreset (i + 1);

        // The bounce lands in the product's "Bounces" folder under a name of its own; it is
        // moved out so that the folder given here holds the whole library in table order.
        const auto bounced = processor->bounceToWav();

        if (bounced == juce::File() || ! (target.deleteFile() && bounced.moveFileTo (target)))
        {
            std::fprintf (stderr, "could not write %s %s\n", target.getFullPathName().toRawUTF8(),
                          processor->itemStatusText.toRawUTF8());
            ++failures;
        }
    }

    std::printf ("%d presets written to %s\n", (int) presets.size() - failures, folder.getFullPathName().toRawUTF8());
    return failures == 0 ? 0 : 1;
}
