// Writes every built-in sound, as a slot would play it, into a folder of 24-bit WAV files so
// that a person can listen to the whole catalogue.
#include "content/BuiltinSounds.h"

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
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "quenzel_render_sounds");
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create the folder %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    int failures = 0;

    for (int kind = 0; kind < numBuiltinSounds; ++kind)
    {
        const auto sound = renderBuiltinSound (kind, renderRate);
        const auto file = folder.getChildFile (fileNameFor (kind));

        if (sound == nullptr || ! writeWav (*sound, file))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
        }
    }

    std::printf ("%d sounds written to %s\n", numBuiltinSounds - failures, folder.getFullPathName().toRawUTF8());
    return failures == 0 ? 0 : 1;
}
