#include "processor/PluginProcessor.h"
#include "processor/UserFolders.h"

#include <cmath>

namespace
{
    constexpr int bounceBlock = 512;
    constexpr double minimumBounceBpm = 20.0;

    // -70 dBFS: below it the tail counts as silence and is trimmed from the end.
    const float silenceThreshold = (float) std::pow (10.0, -3.5);

    float peakAt (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        float peak = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, start, count));

        return peak;
    }
}

juce::File TavelikAudioProcessor::bounceToWav()
{
    auto settings = snapshotParameters();
    bool anySounding = false;

    for (int slot = 0; slot < numSlots; ++slot)
        anySounding = anySounding || (slotSamples[(size_t) slot] != nullptr && settings.slots[(size_t) slot].level > 0.001f);

    if (! anySounding)
        return {};

    settings.macroMode = false;

    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // A host that reports no tempo (0 or 1 BPM) must not turn the build into hours of audio.
    const double bpm = std::max (currentBpm.load(), minimumBounceBpm);
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    const int build = (int) std::floor (settings.bars * 4.0 / beatsPerSample);
    const int tail = (int) (sampleRate * 8.0);

    LaneTables tables;
    copyLaneTables (tables);

    auto engine = std::make_unique<BuildEngine>();
    engine->prepare (sampleRate, bounceBlock);

    for (int slot = 0; slot < numSlots; ++slot)
        engine->setSample (slot, slotSamples[(size_t) slot]);

    engine->setCustomPattern (customPattern);
    engine->setChopPattern (chopPattern);

    const int lookAhead = engine->getLookAheadSamples();
    const int total = build + tail + lookAhead;
    juce::AudioBuffer<float> rendered (2, total);
    rendered.clear();

    for (int s = 0; s < build; s += bounceBlock)
        engine->render (rendered, s, std::min (bounceBlock, build - s), s * beatsPerSample, bpm, true, settings, tables, nullptr, -1.0e9);

    // The tail: the build has stopped at its end and stays there, while the song plays on, so
    // the sidechain and the LFOs keep their time across it and ring out as they would in the host.
    const double endBeat = (build - 1) * beatsPerSample;
    engine->frozenPosition = endBeat;
    engine->inputFadeSamples = 0;

    for (int s = build; s < total; s += bounceBlock)
        engine->render (rendered, s, std::min (bounceBlock, total - s), endBeat, bpm, false, settings, tables, nullptr,
                        s * beatsPerSample);

    int end = total;

    while (end > build + lookAhead)
    {
        if (peakAt (rendered, end - 1, 1) >= silenceThreshold)
            break;

        const int from = std::max (0, end - 256);

        if (peakAt (rendered, from, end - from) >= silenceThreshold)
            break;

        end -= 256;
    }

    const int length = std::max (build, end - lookAhead);

    if (length > build)
    {
        const int fade = std::min ((int) (sampleRate * 0.05), length - build);
        rendered.applyGainRamp (lookAhead + length - fade, fade, 1.0f, 0.0f);
    }

    juce::String sampleName;

    for (int slot = 0; slot < numSlots && sampleName.isEmpty(); ++slot)
        if (slotSamples[(size_t) slot] != nullptr)
            sampleName = slotSamples[(size_t) slot]->name;

    const auto name = juce::File::createLegalFileName (sampleName + " - " + currentPresetName() + " - " + juce::String (bpm, 1)
                                                       + " BPM - " + juce::String (settings.bars) + " bar");
    const auto target = userDataFolder ("Bounces").getChildFile (name + ".wav").getNonexistentSibling (true);

    // Written through a temporary file, so a failed write leaves neither an empty nor a
    // truncated WAV behind.
    juce::TemporaryFile temporary (target);
    bool written = false;

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 32768);

        if (stream->openedOk())
        {
            juce::WavAudioFormat wav;

            if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0) })
            {
                stream.release();
                written = writer->writeFromAudioSampleBuffer (rendered, lookAhead, length);
                writer->flush();
            }
        }
    }

    // The stream holds its last block until it closes, and a failure then goes unreported:
    // the size of the file (two channels of three bytes a frame) tells whether all of it
    // reached the disk.
    written = written && temporary.getFile().getSize() >= (juce::int64) length * 2 * 3;

    if (! written || ! temporary.overwriteTargetFileWithTemporary())
    {
        itemStatusText = "could not write " + target.getFileName();
        return {};
    }

    return target;
}

int TavelikAudioProcessor::addSampleLayer()
{
    if (layerCount >= numSlots)
        return -1;

    const int slot = layerCount;
    selectedSlot = slot;
    ++layerCount;
    samplesChangeCount.fetch_add (1);
    return slot;
}
