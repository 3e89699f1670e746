// Writes every built-in sound, as a slot would play it, into a folder of 24-bit WAV files so
// that a person can listen to the whole catalogue. With --part k/n only the sounds whose number
// modulo n is k are written.
#include "content/BuiltinSounds.h"
#include "tools/RenderParts.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
    constexpr double renderRate = 48000.0;
    constexpr int bitsPerSample = 24;

    bool writeWav (const tvx::SampleData& sound, const juce::File& file)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sound.sampleRate,
                                                                              (unsigned int) sound.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns the stream from here on
        return writer->writeFromAudioSampleBuffer (sound.buffer, 0, sound.getNumFrames());
    }

    /** "<number> <display name>.wav". The names are used as they are: the framework's legal-name
        filter would also drop the '#' of keys such as "A#", which every file system accepts. */
    juce::String fileNameFor (int kind)
    {
        return juce::String (kind) + " " + builtinDisplayName (kind) + ".wav";
    }
}

int main (int argc, char** argv)
{
    const auto arguments = renderArguments (argc, argv);

    if (! arguments.valid)
    {
        std::fprintf (stderr, "usage: %s [--part k/n] <output folder>\n", argc > 0 ? argv[0] : "quenzel_render_sounds");
        return 2;
    }

    const auto& folder = arguments.folder;

    // Parts running side by side may create the folder at the same moment.
    if (! folder.createDirectory() && ! folder.isDirectory())
    {
        std::fprintf (stderr, "cannot create the folder %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    int written = 0, failures = 0;

    for (int kind = 0; kind < numBuiltinSounds; ++kind)
    {
        if (! arguments.rendersItem (kind))
            continue;

        const auto sound = renderBuiltinSound (kind, renderRate);
        const auto file = folder.getChildFile (fileNameFor (kind));

        if (sound == nullptr || ! writeWav (*sound, file))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }

        ++written;
    }

    std::printf ("%d sounds written to %s\n", written, folder.getFullPathName().toRawUTF8());
    return failures == 0 ? 0 : 1;
}
