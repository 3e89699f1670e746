// Renders every factory preset for its length at 126 BPM, with its tail, into a folder of
// 24-bit WAV files, so that a person can listen through the whole factory library. Each file
// is the processor's own bounce of the preset, made right after loading it.
//
// With --part k/n only the presets whose index modulo n is k are rendered, so that n processes
// share the library. Next to the files, presets.tsv (presets-k.tsv for a part) lists each one
// with what an analysis needs to find the drop in it: the bars, the drop gap and the tempo.
#include "processor/PluginProcessor.h"
#include "tools/RenderParts.h"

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
    const auto arguments = renderArguments (argc, argv);

    if (! arguments.valid)
    {
        std::fprintf (stderr, "usage: %s [--part k/n] <output folder>\n", argc > 0 ? argv[0] : "quenzel_render_presets");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;

    const auto& folder = arguments.folder;

    // Parts running side by side may create the folder at the same moment.
    if (! folder.createDirectory() && ! folder.isDirectory())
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
    int written = 0, failures = 0;
    juce::String manifest ("file\tbars\tdropGapBeats\tsampleRate\tbpm\n");

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        if (! arguments.rendersItem (i))
            continue;

        const auto& preset = presets[(size_t) i];
        const auto target = folder.getChildFile (fileNameFor (i, preset));
        processor->loadPreset (i + 1);

        // The bounce lands in the product's "Bounces" folder under a name of its own; it is
        // moved out so that the folder given here holds the whole library in table order.
        const auto bounced = processor->bounceToWav();

        if (bounced == juce::File() || ! (target.deleteFile() && bounced.moveFileTo (target)))
        {
            std::fprintf (stderr, "could not write %s %s\n", target.getFullPathName().toRawUTF8(),
                          processor->itemStatusText.toRawUTF8());
            ++failures;
            continue;
        }

        const auto settings = processor->snapshotParameters();
        manifest << target.getFileName() << "\t" << settings.bars << "\t" << settings.dropGap << "\t" << renderRate
                 << "\t" << renderBpm << "\n";
        ++written;
    }

    if (! folder.getChildFile (arguments.manifestName ("presets")).replaceWithText (manifest))
    {
        std::fprintf (stderr, "could not write the list of presets in %s\n", folder.getFullPathName().toRawUTF8());
        ++failures;
    }

    std::printf ("%d presets written to %s\n", written, folder.getFullPathName().toRawUTF8());
    return failures == 0 ? 0 : 1;
}
