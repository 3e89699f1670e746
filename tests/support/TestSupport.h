#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testing_support
{
    /** The temporary folder that HOME (and the XDG folders) point at for the whole run. */
    juce::File temporaryHome();

    /** Writes audio in the format its extension names (any case): WAV, AIFF, FLAC or Ogg. */
    void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);

    /** A fresh processor of this build's edition, as a host creates one. */
    std::unique_ptr<TavelikAudioProcessor> makeProcessor();

    /** Lane tables at which no lane changes the sound: every lane at its neutral value. */
    LaneTables neutralLaneTables();

    /** Gives a processor neutral lanes with the Dry/Wet Line off, so that a test hears its
        parameters and voices and not the sweeps of whatever preset the processor started with. */
    void setNeutralLanes (TavelikAudioProcessor& processor);

    /** A mono sample that holds one level for the given seconds: a voice that shows each gain
        applied after it as the level of the output. */
    std::shared_ptr<tvx::SampleData> steadyTone (double sampleRate, double seconds, float level);

    /** A 220 Hz sine at half scale in every channel, its phase continued from firstSample: a
        track for the effect's input, one block after another. */
    void fillWithTone (juce::AudioBuffer<float>& buffer, juce::int64 firstSample, double sampleRate);
}

namespace testing_support
{
    /** Whether this run regenerates the golden values instead of checking them: with the
        environment variable QUENZEL_UPDATE_GOLDEN set, each golden test prints its new table
        for pasting into the test, and a reviewer reads the diff. */
    bool updatingGoldenValues();

    /** Where two stored state texts differ first ("" when they are the same), so that a
        failing comparison names an attribute instead of printing two 100 kB texts. */
    juce::String firstStateDifference (const juce::String& a, const juce::String& b);
}

namespace testing_support
{
    /** Plays a loud tone (the instrument's voices on a held note; the effect's track) into a
        compressor set to act hard, for 40 blocks at 48 kHz, so that the processor publishes
        a gain reduction of several dB. */
    void playLoudIntoTheCompressor (TavelikAudioProcessor& processor);
}

namespace testing_support
{
    /** One note of a MIDI file written for a test: start and end in beats, and the key. */
    struct MidiFileNote
    {
        double start, end;
        int key;
    };

    /** Writes a one-track MIDI file of these notes at 960 ticks per beat in place of the file;
        false when it could not be written. */
    bool writeMidiFile (const juce::File& file, const std::vector<MidiFileNote>& notes);
}
