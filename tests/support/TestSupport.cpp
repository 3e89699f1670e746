/*
 * Puts files, processors and signals into a known state for tests, and compares stored state
 * texts. setNeutralLanes copies what neutralLaneTables builds into a live processor, and
 * EffectHost applies it to the processor it gets from makeProcessor. The sine signals are computed
 * from a running sample index, so that consecutive blocks join without a step. Both file writers
 * replace what was at the path but report failure differently: writeAudio through test assertions,
 * writeMidiFile through its return value.
 */
#include "support/TestSupport.h"

#include "engine/Modulation.h"

#include <cmath>
#include <cstdlib>

namespace testing_support
{
    void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto extension = file.getFileExtension().toLowerCase();
        std::unique_ptr<juce::AudioFormat> format;
        int bits = 24;

        if (extension == ".wav")
            format = std::make_unique<juce::WavAudioFormat>();
        else if (extension == ".aif" || extension == ".aiff")
            format = std::make_unique<juce::AiffAudioFormat>();
        else if (extension == ".flac")
            format = std::make_unique<juce::FlacAudioFormat>();
        else if (extension == ".ogg")
        {
            format = std::make_unique<juce::OggVorbisAudioFormat>();
            // JUCE lists 32 as the only bit depth for Ogg Vorbis, so the 24 used for the other
            // formats does not apply.
            bits = 32;
        }

        // A failed ASSERT returns from this function only, so the calling test records the failure
        // but runs on. An unknown extension stops here, before the old file is deleted.
        ASSERT_NE (format, nullptr) << extension;
        // FileOutputStream appends to an existing file, so the old one has to go first.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());

        // The writer takes ownership of the stream only when it is created; until that is checked,
        // the unique_ptr keeps the stream and frees it on failure.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(),
                                                                                  bits, {}, 0));
        ASSERT_NE (writer, nullptr) << extension;
        stream.release(); // the writer owns it now
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::File temporaryHome()
    {
        return juce::File (juce::String (std::getenv ("HOME")));
    }

    std::unique_ptr<TavelikAudioProcessor> makeProcessor()
    {
        return std::make_unique<TavelikAudioProcessor>();
    }

    LaneTables neutralLaneTables()
    {
        LaneTables tables;

        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
            std::fill (std::begin (tables.values[lane]), std::end (tables.values[lane]), laneNeutralValue (lane));

        return tables;
    }

    std::shared_ptr<tvx::SampleData> steadyTone (double sampleRate, double seconds, float level)
    {
        auto tone = std::make_shared<tvx::SampleData>();
        tone->sampleRate = sampleRate;
        // The length is cut to whole samples: 0.5 seconds at 48000 gives 24000.
        tone->buffer.setSize (1, (int) (sampleRate * seconds));
        juce::FloatVectorOperations::fill (tone->buffer.getWritePointer (0), level, tone->buffer.getNumSamples());
        return tone;
    }

    void setNeutralLanes (TavelikAudioProcessor& processor)
    {
        const auto tables = neutralLaneTables();

        // Each point is stored on its own, so a block rendered meanwhile could mix old and new
        // values. Call this between blocks.
        for (int lane = 0; lane < LaneTables::numLanes; ++lane)
            for (int i = 0; i < LaneTables::laneSize; ++i)
                processor.laneValues[(size_t) lane][(size_t) i].store (tables.values[lane][i]);

        processor.masterOnRef.set (0.0f);
    }

    void fillWithTone (juce::AudioBuffer<float>& buffer, juce::int64 firstSample, double sampleRate)
    {
        // The phase comes from the absolute index in double precision: a block starting at 512
        // follows on from sample 511 of the block before.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) (firstSample + i) / sampleRate));
    }
}

namespace testing_support
{
    bool updatingGoldenValues()
    {
        // Only the variable's presence counts: setting it to 0 also switches updating on.
        return std::getenv ("QUENZEL_UPDATE_GOLDEN") != nullptr;
    }

    // Goes from coarse to fine: equal texts, then root attributes, then children matched by id,
    // and returns at the first mismatch it meets.
    juce::String firstStateDifference (const juce::String& a, const juce::String& b)
    {
        if (a == b)
            return {};

        auto x = juce::parseXML (a);
        auto y = juce::parseXML (b);

        if (x == nullptr || y == nullptr)
            return "not both XML";

        for (int i = 0; i < std::max (x->getNumAttributes(), y->getNumAttributes()); ++i)
        {
            const auto name = i < x->getNumAttributes() ? x->getAttributeName (i) : y->getAttributeName (i);

            // A missing attribute reads as an empty string, so hasAttribute is needed to tell it
            // from one that is present but empty.
            if (x->getStringAttribute (name) != y->getStringAttribute (name) || ! x->hasAttribute (name) || ! y->hasAttribute (name))
                return "attribute " + name + ": " + x->getStringAttribute (name).substring (0, 120) + " | "
                       + y->getStringAttribute (name).substring (0, 120);
        }

        for (auto* child : x->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            // Looking children up by id keeps a mere change of order from being reported as a
            // changed value.
            auto* other = y->getChildByAttribute ("id", id);

            if (other == nullptr || ! child->isEquivalentTo (other, false))
                return "PARAM " + id + ": " + child->toString() + " | " + (other != nullptr ? other->toString() : "none");
        }

        // Reached when each child of the first text has an equal in the second, yet the texts
        // differ, for example because the second holds an extra child.
        return "PARAM count or order";
    }
}

namespace testing_support
{
    void playLoudIntoTheCompressor (TavelikAudioProcessor& processor)
    {
        processor.setParameterById ("compOn", 1.0f);
        processor.setParameterById ("compThresh", -36.0f);
        processor.setParameterById ("compRatio", 10.0f);
        processor.setParameterById ("input", 1.0f);
        processor.setParameterById ("preview", 1.0f);
        processor.prepareToPlay (48000.0, 512);

        // The instrument's voices play the held note; the effect hears its track.
        auto tone = std::make_shared<tvx::SampleData>();
        tone->sampleRate = 48000.0;
        tone->buffer.setSize (1, 48000);

        for (int i = 0; i < tone->buffer.getNumSamples(); ++i)
            tone->buffer.setSample (0, i, 0.9f * (float) std::sin (0.05 * i));

        processor.publishSampleData (0, tone, "test:tone");

        // 40 blocks of 512 are 20480 samples, fewer than the 48000 in the tone.
        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);

            // Counting on from block * 512 keeps the sine continuous across blocks.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.9f * (float) std::sin (0.05 * (block * 512 + i)));

            juce::MidiBuffer midi;

            // No note-off follows, so the note stays held through all the blocks.
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

            processor.processBlock (buffer, midi);
        }
    }
}

namespace testing_support
{
    bool writeMidiFile (const juce::File& file, const std::vector<MidiFileNote>& notes)
    {
        constexpr int ticks = 960;
        juce::MidiMessageSequence track;

        for (const auto& note : notes)
        {
            // Beats become ticks, so a start of 1.5 lands on tick 1440. The sequence sorts by time
            // and puts equal times in the order added: with notes listed in time order, the
            // note-off at a shared tick precedes the next note-on of that key.
            track.addEvent (juce::MidiMessage::noteOn (1, note.key, (juce::uint8) 100), note.start * ticks);
            track.addEvent (juce::MidiMessage::noteOff (1, note.key), note.end * ticks);
        }

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticks);
        midi.addTrack (track);

        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && midi.writeTo (out);
    }
}
