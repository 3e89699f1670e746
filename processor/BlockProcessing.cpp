// The host's audio callback: transport, audio trigger, the one try of the pattern lock, the
// cutting of the block at trigger and MIDI positions, and what is published for the editor.
// Nothing here waits, allocates or looks a parameter up by ID.

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    /** Grid offsets in beats, indexed by the "offset" choice. */
    constexpr std::array<double, 23> gridOffsetBeats { -32, -28, -24, -20, -16, -12, -8, -4, -3, -2, -1, 0,
                                                       1, 2, 3, 4, 8, 12, 16, 20, 24, 28, 32 };
    static_assert (gridOffsetBeats[(size_t) parameterDefaults::offset] == 0.0, "the default offset is on the grid");

    constexpr double jumpTolerance = 0.02;

    float rawOr (const std::atomic<float>* raw, float fallback) noexcept
    {
        return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
    }

    bool switchOr (const std::atomic<float>* raw, bool fallback) noexcept
    {
        return raw != nullptr ? raw->load (std::memory_order_relaxed) > 0.5f : fallback;
    }

    enum class MidiKind
    {
        controller,
        noteOn,
        noteOff,
        allOff,
        other
    };

    MidiKind classify (const uint8_t* data, int size) noexcept
    {
        if (size < 3)
            return MidiKind::other;

        const int status = data[0] & 0xF0;
        const int d1 = data[1];

        if (status == 0xB0)
            return (d1 == 120 || d1 == 123) ? MidiKind::allOff : MidiKind::controller;

        if (status == 0x90)
            return data[2] > 0 ? MidiKind::noteOn : MidiKind::noteOff;

        if (status == 0x80)
            return MidiKind::noteOff;

        return MidiKind::other;
    }
}

struct TavelikAudioProcessor::BlockContext
{
    juce::AudioBuffer<float>& buffer;
    EngineSettings& settings;
    int numSamples = 0;
    int triggerMode = 0;
    double bpm = parameterDefaults::tempo;
    bool playing = false;
    double ppq = 0.0;
    double beatsPerSample = 0.0;
    double gridOffset = 0.0;
    bool preview = false;
    int segStart = 0;
};

void TavelikAudioProcessor::detectAudioTriggers (const juce::AudioBuffer<float>& buffer, int triggerMode)
{
    triggerCount = 0;

    const int inputChannels = getTotalNumInputChannels();

    if (triggerMode != 2 || inputChannels < 1)
        return;

    const float threshold = std::pow (10.0f, 0.05f * rawOr (rawParams.trigThresh, parameterDefaults::triggerThreshold));
    const double sampleRate = activeEngine->getSampleRate();
    const float release = std::exp (-1.0f / ((float) sampleRate * 0.03f));
    const int channels = std::min ({ buffer.getNumChannels(), inputChannels, 2 });
    const int holdoff = (int) (sampleRate * 0.06);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        float level = 0.0f;

        for (int c = 0; c < channels; ++c)
            level = std::max (level, std::abs (buffer.getSample (c, i)));

        triggerEnvelope = std::max (triggerEnvelope * release, level);

        if (triggerHoldoff > 0)
            --triggerHoldoff;

        if (triggerArmed)
        {
            if (triggerEnvelope >= threshold && triggerHoldoff == 0)
            {
                if (triggerCount < (int) triggerSamples.size())
                    triggerSamples[(size_t) triggerCount++] = i;

                triggerArmed = false;
                triggerHoldoff = holdoff;
            }
        }
        else if (triggerEnvelope < 0.5f * threshold)
        {
            triggerArmed = true;
        }
    }
}

void TavelikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int triggerMode = (int) rawOr (rawParams.trigMode, (float) parameterDefaults::triggerMode);

    detectAudioTriggers (buffer, triggerMode);

    if (! buffer.hasBeenCleared())
        buffer.clear();

    // Play head: without a playing transport that reports a song position the build counts
    // as stopped and runs on its own tempo.
    double bpm = rawOr (rawParams.tempo, parameterDefaults::tempo);
    bool playing = false;
    double ppq = 0.0;

    if (auto* head = getPlayHead())
    {
        if (auto position = head->getPosition())
        {
            if (auto hostBpm = position->getBpm())
                bpm = *hostBpm;

            if (auto hostPpq = position->getPpqPosition(); position->getIsPlaying() && hostPpq.hasValue())
            {
                playing = true;
                ppq = *hostPpq;
            }
        }
    }

    // The engines' rate is the one they were prepared with, whatever the host reports later.
    const double beatsPerSample = bpm / 60.0 / activeEngine->getSampleRate();

    // Transport changes.
    if (playing)
    {
        const bool started = ! wasPlaying;
        const bool jumped = wasPlaying && std::abs (ppq - expectedPpq) > jumpTolerance;

        if (started)
            triggered = false;

        if ((started || jumped) && triggerMode == 0)
            activeEngine->resyncPending = true;
    }
    else if (wasPlaying)
    {
        // The engines are touched only under the pattern lock; the stop waits for it.
        stopVoicesPending = true;
        triggered = false;
    }

    wasPlaying = playing;
    expectedPpq = ppq + numSamples * beatsPerSample;

    const int offsetIndex = juce::jlimit (0, (int) gridOffsetBeats.size() - 1, (int) rawOr (rawParams.offset, (float) parameterDefaults::offset));

    const bool preview = switchOr (rawParams.preview, parameterDefaults::preview);
    const int pattern = (int) rawOr (rawParams.pattern, (float) parameterDefaults::pattern);

    if (preview && (! previewWasOn || (! playing && pattern != lastPatternIndex)))
        freeRunBeat = 0.0;

    previewWasOn = preview;
    lastPatternIndex = pattern;

    const bool buildOn = switchOr (rawParams.buildOn, parameterDefaults::buildOn);

    if (buildOn && ! lastBuildOn)
    {
        buildArmed = true;
        buildArmedBeat = playing ? std::round (ppq) : 0.0;

        if (! playing)
            freeRunBeat = 0.0;
    }

    lastBuildOn = buildOn;

    auto settings = snapshotParameters();
    copyLaneTables (blockLaneTables);

    const juce::SpinLock::ScopedTryLockType lock (patternLock);

    if (! lock.isLocked())
    {
        keepReleasesOfBusyBlock (midi);
        return;
    }

    currentBpm.store (bpm);

    BlockContext block { buffer, settings };
    block.numSamples = numSamples;
    block.triggerMode = triggerMode;
    block.bpm = bpm;
    block.playing = playing;
    block.ppq = ppq;
    block.beatsPerSample = beatsPerSample;
    block.gridOffset = gridOffsetBeats[(size_t) offsetIndex];
    block.preview = preview;

    if (stopVoicesPending)
    {
        engineA.stopAllVoices();
        engineB.stopAllVoices();
        stopVoicesPending = false;
    }

    applyReleasesOfBusyBlocks();

    for (int t = 0; t < triggerCount; ++t)
    {
        if (! playing)
            break;

        const int index = triggerSamples[(size_t) t];
        renderSegment (block, index);
        triggerBeat = ppq + index * beatsPerSample;
        triggered = true;
    }

    handleMidi (block, midi);

    renderSegment (block, numSamples);
    midi.clear();

    finishMidiCapture (block);

    buildValue.store (activeEngine->currentBuildValue);
    limiterReductionDb.store (std::max (limiterReductionDb.load(), activeEngine->takeLimiterReductionDb()));
    compressorReductionDb.store (std::max (compressorReductionDb.load(), activeEngine->takeCompressorReduction()));
}

void TavelikAudioProcessor::renderSegment (BlockContext& block, int end)
{
    block.settings.midiHeld = heldNotes > 0 || (block.preview && ! block.playing);

    if (block.segStart >= end)
        return;

    const int count = end - block.segStart;
    double beat = 0.0, passedHostBeat = 0.0;
    bool running = false;

    if (block.playing)
    {
        const double h = block.ppq + block.segStart * block.beatsPerSample;

        if (block.triggerMode == 0)
        {
            beat = h - block.gridOffset;
            running = true;
            passedHostBeat = h;
        }
        else
        {
            if (triggered && h < triggerBeat)
                triggered = false;

            if (triggered)
            {
                beat = h - triggerBeat;
                running = true;
                passedHostBeat = h - triggerBeat;
            }
            else
            {
                beat = 0.0;
                passedHostBeat = h;
            }
        }
    }
    else
    {
        beat = passedHostBeat = freeRunBeat;

        if (block.preview || heldNotes > 0)
        {
            running = true;
            freeRunBeat += count * block.beatsPerSample;
        }
    }

    activeEngine->render (block.buffer, block.segStart, count, beat, block.bpm, running, block.settings,
                          blockLaneTables, nullptr, passedHostBeat);

    buildPosition.store (beat);
    hostBeat.store (passedHostBeat);
    buildRunning.store (running);

    block.segStart = end;
}

//==============================================================================
void TavelikAudioProcessor::handleMidi (BlockContext& block, const juce::MidiBuffer& midi)
{
    const auto& parameters = getParameters();

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const auto kind = classify (data, metadata.numBytes);

        if (kind == MidiKind::other)
            continue;

        const int p = juce::jlimit (0, block.numSamples, metadata.samplePosition);
        const double beat = block.ppq + p * block.beatsPerSample;
        const int d1 = data[1] & 0x7F;
        const int d2 = data[2] & 0x7F;

        if (kind == MidiKind::controller)
        {
            if (const int target = learnTarget.load(); target >= 0)
            {
                for (auto& entry : learnMap)
                    if (entry.load() == target)
                        entry.store (-1);

                learnMap[(size_t) d1].store (target);
                learnTarget.store (-1);
            }

            const int index = learnMap[(size_t) d1].load();

            if (index >= 0 && index < parameters.size())
                parameters.getUnchecked (index)->setValueNotifyingHost ((float) d2 / 127.0f);

            continue;
        }

        if (kind != MidiKind::allOff && block.playing && captureMidiEvent (kind == MidiKind::noteOn, d1, beat))
            continue;

        switch (kind)
        {
            case MidiKind::noteOn:
                renderSegment (block, p);
                ++heldNotes;

                if (block.settings.midiOnly)
                    activeEngine->queueNoteOn (d1, (float) d2 / 127.0f);

                if (block.playing)
                {
                    if (block.triggerMode == 1)
                    {
                        triggerBeat = beat;
                        triggered = true;
                    }
                }
                else
                {
                    freeRunBeat = 0.0;
                }
                break;

            case MidiKind::noteOff:
                renderSegment (block, p);
                heldNotes = std::max (heldNotes - 1, 0);
                activeEngine->releaseNote (d1);
                break;

            case MidiKind::allOff:
                renderSegment (block, p);
                heldNotes = 0;
                activeEngine->releaseAllNotes();
                break;

            case MidiKind::controller:
            case MidiKind::other:
                break;
        }
    }
}

bool TavelikAudioProcessor::captureMidiEvent (bool noteOn, int note, double beat)
{
    int state = captureState.load();

    if (state != 1 && state != 2)
        return false;

    if (state == 1)
    {
        if (! noteOn)
            return true; // a note-off before the first note is dropped

        captureStartBeat = 4.0 * std::floor (beat / 4.0 + 1.0e-6);
        captureCount.store (0);
        captureState.store (2);
        state = 2;
    }

    const int count = captureCount.load();

    if (count < captureCapacity)
    {
        // The entry is written before the count that publishes it.
        capturedNotes[(size_t) count] = { beat - captureStartBeat, note, noteOn };
        captureCount.store (count + 1);
    }

    return true;
}

void TavelikAudioProcessor::finishMidiCapture (const BlockContext& block)
{
    if (captureState.load() != 2)
        return;

    const double endBeat = block.ppq + block.numSamples * block.beatsPerSample;

    if (! block.playing || endBeat - captureStartBeat >= captureBars * 4.0)
        captureState.store (3);
}

//==============================================================================
void TavelikAudioProcessor::keepReleasesOfBusyBlock (const juce::MidiBuffer& midi) noexcept
{
    // A busy block stays silent, but its note counts and releases are kept so that no note
    // sticks: the next block that gets the lock applies the releases at its first sample.
    for (const auto metadata : midi)
    {
        switch (classify (metadata.data, metadata.numBytes))
        {
            case MidiKind::noteOn:
                ++heldNotes;
                break;

            case MidiKind::noteOff:
                heldNotes = std::max (heldNotes - 1, 0);
                pendingNoteReleases[(size_t) (metadata.data[1] & 0x7F)] = true;
                hasPendingReleases = true;
                break;

            case MidiKind::allOff:
                heldNotes = 0;
                pendingAllNotesOff = true;
                hasPendingReleases = true;
                break;

            case MidiKind::controller:
            case MidiKind::other:
                break;
        }
    }
}

void TavelikAudioProcessor::applyReleasesOfBusyBlocks() noexcept
{
    if (! hasPendingReleases)
        return;

    if (pendingAllNotesOff)
        activeEngine->releaseAllNotes();

    for (size_t note = 0; note < pendingNoteReleases.size(); ++note)
    {
        if (pendingNoteReleases[note])
            activeEngine->releaseNote ((int) note);

        pendingNoteReleases[note] = false;
    }

    pendingAllNotesOff = false;
    hasPendingReleases = false;
}
