/*
 * Round-trips generated audio through files to check which formats the processor can open. For
 * each table entry, test tones are written by a format object made on the spot, then read back
 * through the processor's own formatManager, so a format missing there fails even though writing
 * worked. The header fields are compared first, then each channel's RMS error against the entry's
 * limit. MP3 is checked by looking up its extension only, with no file written or decoded.
 */
#include "support/TestSupport.h"

#include <cmath>
#include <functional>

namespace
{
    struct FormatCase
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioFormat>()> makeFormat;
        const char* extension;
        double sampleRate;
        int numChannels;
        int bitsPerSample;
        float maxRmsError; // lossless formats only lose the quantisation
    };

    template <typename Format>
    std::unique_ptr<juce::AudioFormat> make()
    {
        return std::make_unique<Format>();
    }

    /** A different tone per channel, so that swapped or merged channels show up as errors. */
    juce::AudioBuffer<float> makeTones (int numChannels, int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> tones (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            // Channel 0 gets 220 Hz and channel 1 gets 440 Hz. Swapping them would give an RMS
            // error of about 0.5, far above the limits in the table.
            const auto frequency = 220.0 * (channel + 1);

            for (int i = 0; i < numSamples; ++i)
                tones.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        }

        return tones;
    }

    bool writeFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                    double sampleRate, int bitsPerSample)
    {
        // JUCE opens an existing file for appending, so a leftover from an earlier run would
        // otherwise stay in front of the new data.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

        if (stream == nullptr)
            return false;

        // Picks the last quality option; a format with no options gives max(0, -1) = 0.
        const auto quality = juce::jmax (0, format.getQualityOptions().size() - 1);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                                 (unsigned int) audio.getNumChannels(),
                                                                                 bitsPerSample, {}, quality));
        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns it now
        // The writer is destroyed on return, which finishes and closes the file before the caller
        // opens it.
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The length comes from a, which must not be empty; b needs at least as many samples and the
    // same channel.
    float rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
    {
        double sum = 0.0;

        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = (double) a.getSample (channel, i) - (double) b.getSample (channel, i);
            sum += d * d;
        }

        return (float) std::sqrt (sum / a.getNumSamples());
    }
}

TEST (AudioFormats, WrittenFilesOpenThroughTheProcessorsFormats)
{
    // A 16-bit step is 1/32768, about 3.1e-5, so rounding stays below 1.0e-4. Vorbis is lossy and
    // gets 2.0e-2, against a tone RMS of about 0.35.
    const FormatCase cases[] {
        { "FLAC", make<juce::FlacAudioFormat>, ".flac", 48000.0, 2, 24, 1.0e-4f },
        { "Ogg Vorbis", make<juce::OggVorbisAudioFormat>, ".ogg", 44100.0, 2, 32, 2.0e-2f },
        { "AIFF", make<juce::AiffAudioFormat>, ".aif", 22050.0, 1, 16, 1.0e-4f },
        { "WAV", make<juce::WavAudioFormat>, ".wav", 96000.0, 2, 24, 1.0e-4f },
    };

    constexpr int numSamples = 12345;
    auto processor = testing_support::makeProcessor();
    const auto folder = testing_support::temporaryHome().getChildFile ("formats");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto file = folder.getChildFile (juce::String ("tones") + c.extension);
        const auto written = makeTones (c.numChannels, numSamples, c.sampleRate);
        auto format = c.makeFormat();
        ASSERT_TRUE (writeFile (*format, file, written, c.sampleRate, c.bitsPerSample));

        std::unique_ptr<juce::AudioFormatReader> reader (processor->formatManager.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        // Matching names show that the manager picked the format that wrote the file, not another
        // one that also accepts it.
        EXPECT_EQ (reader->getFormatName(), format->getFormatName());
        EXPECT_EQ (reader->lengthInSamples, numSamples);
        EXPECT_EQ ((int) reader->numChannels, c.numChannels);
        EXPECT_EQ (reader->sampleRate, c.sampleRate);

        juce::AudioBuffer<float> read (c.numChannels, numSamples);
        ASSERT_TRUE (reader->read (&read, 0, numSamples, 0, true, true));

        for (int channel = 0; channel < c.numChannels; ++channel)
        {
            SCOPED_TRACE (channel);
            EXPECT_LT (rmsDifference (written, read, channel), c.maxRmsError);
        }
    }
}

TEST (AudioFormats, ProcessorKnowsMp3Files)
{
    auto processor = testing_support::makeProcessor();

    const auto* mp3 = processor->formatManager.findFormatForFileExtension (".mp3");
    ASSERT_NE (mp3, nullptr);
    EXPECT_TRUE (mp3->getFormatName().containsIgnoreCase ("MP3"));
}
