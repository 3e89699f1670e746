#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int twentySeconds = (int) benchRate * 20;

    /** Twenty seconds of a decaying stereo chord with a little noise, between a short lead-in
        and tail of silence, so that preparation trims, scales and searches a real pitch. */
    juce::AudioBuffer<float> makeLongSound()
    {
        juce::AudioBuffer<float> audio (2, twentySeconds);
        audio.clear();
        juce::Random random (3);
        const int lead = (int) (benchRate * 0.2);
        const int tail = (int) (benchRate * 0.5);

        for (int i = lead; i < twentySeconds - tail; ++i)
        {
            const auto t = (i - lead) / benchRate;
            const auto envelope = std::exp (-t / 6.0);
            const auto chord = std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                               + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 164.8 * t)
                               + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);

            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, (float) (0.4 * envelope * chord) + 0.01f * (random.nextFloat() - 0.5f));
        }

        return audio;
    }

    /** Points HOME and the configuration folder at a temporary folder while it lives, so that
        loading (which writes the recent list) never touches the user's own settings. */
    class TemporaryHome
    {
    public:
        TemporaryHome()
        {
            for (auto& [name, value] : saved)
                if (const char* current = std::getenv (name))
                    value = current;

            char pattern[] = "/tmp/quenzel-bench-home-XXXXXX";

            if (const char* made = ::mkdtemp (pattern))
                folder = juce::File (juce::String (made));

            const auto home = folder.getFullPathName().toStdString();
            ::setenv ("HOME", home.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            ::unsetenv ("XDG_MUSIC_DIR");
        }

        ~TemporaryHome()
        {
            for (const auto& [name, value] : saved)
            {
                if (value.has_value())
                    ::setenv (name, value->c_str(), 1);
                else
                    ::unsetenv (name);
            }

            folder.deleteRecursively();
        }

        juce::File folder;

    private:
        std::pair<const char*, std::optional<std::string>> saved[3] { { "HOME", {} }, { "XDG_CONFIG_HOME", {} }, { "XDG_MUSIC_DIR", {} } };
    };
}

// Runs on the message thread for every loaded file; target under 30 ms for 20 s of stereo.
static void prepareTwentySecondsStereo (benchmark::State& state)
{
    const auto source = makeLongSound();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto sample = std::make_shared<tvx::SampleData>();
        sample->buffer.makeCopyOf (source);
        sample->sampleRate = benchRate;
        state.ResumeTiming();

        sample->prepareSample();
        benchmark::DoNotOptimize (sample->period);
    }
}
BENCHMARK (prepareTwentySecondsStereo)->Unit (benchmark::kMillisecond);

// Decoding, preparation, the hand-over to both engines and the recent list together.
static void loadTwentySecondFlac (benchmark::State& state)
{
    const TemporaryHome home;
    const auto file = home.folder.getChildFile ("long.flac");

    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), benchRate, 2, 24, {}, 0));

        if (writer == nullptr)
        {
            state.SkipWithError ("no FLAC writer");
            return;
        }

        stream.release();
        writer->writeFromAudioSampleBuffer (makeLongSound(), 0, twentySeconds);
    }

    TavelikAudioProcessor processor;

    for (auto _ : state)
        if (! processor.loadSampleFile (0, file))
            state.SkipWithError ("the FLAC file did not load");

    state.counters["frames"] = processor.slotSamples[0] != nullptr ? processor.slotSamples[0]->getNumFrames() : 0;
}
BENCHMARK (loadTwentySecondFlac)->Unit (benchmark::kMillisecond);
