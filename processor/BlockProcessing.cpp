// The host's audio callback: transport, audio trigger, the one try of the pattern lock, the
// cutting of the block at trigger and MIDI positions, and what is published for the editor.
// The effect's callback (EffectBlock.cpp) runs the same steps around its track.
// Nothing here waits, allocates or looks a parameter up by ID.

#include "processor/BlockContext.h"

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

    if constexpr (edition::isEffect)
    {
        processEffectBlock (buffer, midi);
    }
    else
    {
        BlockContext block { buffer };
        block.triggerMode = (int) rawOr (rawParams.trigMode, (float) parameterDefaults::triggerMode);

        detectAudioTriggers (buffer, block.triggerMode);

        if (! buffer.hasBeenCleared())
            buffer.clear();

        beginBlock (block);

        const juce::SpinLock::ScopedTryLockType lock (patternLock);

        if (lock.isLocked())
            runLockedBlock (block, midi);
        else
            keepBusyBlock (block, midi);
    }
}

void TavelikAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The framework's own bypass passes the input on undelayed (and asserts, since a latency is
    // reported), though a host keeps compensating that latency while the plug-in is bypassed.
    // The instrument's input is a sidechain, never its sound.
    if constexpr (edition::isEffect)
        passInputDry (buffer);
    else
        buffer.clear();

    // Notes released while bypassed must not stick once the plug-in plays again.
    keepReleasesOfBusyBlock (midi);
}

void TavelikAudioProcessor::beginBlock (BlockContext& block)
{
    block.numSamples = block.buffer.getNumSamples();

    // Play head: without a playing transport that reports a song position the build counts
    // as stopped and runs on its own tempo.
    block.bpm = rawOr (rawParams.tempo, parameterDefaults::tempo);

    if (auto* head = getPlayHead())
    {
        if (auto position = head->getPosition())
        {
            if (auto hostBpm = position->getBpm())
                block.bpm = *hostBpm;

            if (auto hostPpq = position->getPpqPosition(); position->getIsPlaying() && hostPpq.hasValue())
            {
                block.playing = true;
                block.ppq = *hostPpq;
            }
        }
    }

    // The engines' rate is the one they were prepared with, whatever the host reports later.
    block.beatsPerSample = block.bpm / 60.0 / activeEngine->getSampleRate();

    const bool playing = block.playing;
    const double ppq = block.ppq;

    // Transport changes.
    if (playing)
    {
        const bool started = ! wasPlaying;
        const bool jumped = wasPlaying && std::abs (ppq - expectedPpq) > jumpTolerance;

        if (started)
            triggered = false;

        if ((started || jumped) && block.triggerMode == 0)
            activeEngine->resyncPending = true;
    }
    else if (wasPlaying)
    {
        // The engines are touched only under the pattern lock; the stop waits for it.
        stopVoicesPending = true;
        triggered = false;

        // The effect's ringing tail fades out within 10 ms of a stop.
        if (tailState == 1)
        {
            tailState = 2;
            tailFade = 0;
        }
    }

    wasPlaying = playing;
    expectedPpq = ppq + block.numSamples * block.beatsPerSample;

    const int offsetIndex = juce::jlimit (0, (int) gridOffsetBeats.size() - 1, (int) rawOr (rawParams.offset, (float) parameterDefaults::offset));
    block.gridOffset = gridOffsetBeats[(size_t) offsetIndex];

    block.preview = switchOr (rawParams.preview, parameterDefaults::preview);
    const int pattern = (int) rawOr (rawParams.pattern, (float) parameterDefaults::pattern);

    if (block.preview && (! previewWasOn || (! playing && pattern != lastPatternIndex)))
        freeRunBeat = 0.0;

    previewWasOn = block.preview;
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

    block.settings = snapshotParameters();
    refreshBlockLaneTables (block.numSamples);
    block.fxMode = juce::jlimit (0, 2, (int) rawOr (rawParams.fxMode, (float) parameterDefaults::fxMode));
    block.startBar = (int) rawOr (rawParams.startBar, (float) parameterDefaults::startBar);
    blockPieces.clear();
}

void TavelikAudioProcessor::runLockedBlock (BlockContext& block, juce::MidiBuffer& midi)
{
    currentBpm.store (block.bpm);

    if (stopVoicesPending)
    {
        engineA.stopAllVoices();
        engineB.stopAllVoices();
        stopVoicesPending = false;
    }

    applyReleasesOfBusyBlocks();

    for (int t = 0; t < triggerCount; ++t)
    {
        if (! block.playing)
            break;

        const int index = triggerSamples[(size_t) t];
        renderSegment (block, index);
        triggerBeat = block.ppq + index * block.beatsPerSample;
        triggered = true;
    }

    handleMidi (block, midi);

    renderSegment (block, block.numSamples);
    midi.clear();

    finishMidiCapture (block);

    buildValue.store (activeEngine->currentBuildValue);
    limiterReductionDb.store (std::max (limiterReductionDb.load(), activeEngine->takeLimiterReductionDb()));
    compressorReductionDb.store (std::max (compressorReductionDb.load(), activeEngine->takeCompressorReduction()));
}

void TavelikAudioProcessor::keepBusyBlock (const BlockContext& block, const juce::MidiBuffer& midi) noexcept
{
    // Arming needs no engine, so a busy block's last note-on still arms the build window.
    const int lastNoteOn = keepReleasesOfBusyBlock (midi);

    if (lastNoteOn >= 0)
        armBuildWindow (block, lastNoteOn);
}

void TavelikAudioProcessor::armBuildWindow (const BlockContext& block, int samplePosition) noexcept
{
    buildArmed = true;
    buildArmedBeat = block.ppq + juce::jlimit (0, block.numSamples, samplePosition) * block.beatsPerSample;

    // While stopped a note plays the build from its start.
    if (! block.playing)
        freeRunBeat = 0.0;
}

void TavelikAudioProcessor::renderSegment (BlockContext& block, int end)
{
    block.settings.midiHeld = heldNotes > 0 || (block.preview && ! block.playing);

    if (block.segStart >= end)
        return;

    if constexpr (edition::isEffect)
    {
        renderWindowPieces (block, end);
        return;
    }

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
                          blockLaneTables, block.input, passedHostBeat);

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

                if (block.playing && block.triggerMode == 1)
                {
                    triggerBeat = beat;
                    triggered = true;
                }

                armBuildWindow (block, p);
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

        // A cancel may land between the load above and here; it must win, so the move to
        // recording only happens from the armed state.
        captureStartBeat = 4.0 * std::floor (beat / 4.0 + 1.0e-6);
        captureCount.store (0);

        if (! captureState.compare_exchange_strong (state, 2))
            return false;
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

    if (! block.playing || endBeat - captureStartBeat >= captureBars.load() * 4.0)
    {
        auto recording = 2;
        captureState.compare_exchange_strong (recording, 3); // a cancel since the load stays a cancel
    }
}

//==============================================================================
int TavelikAudioProcessor::keepReleasesOfBusyBlock (const juce::MidiBuffer& midi) noexcept
{
    // A busy block renders nothing, but its note counts and releases are kept so that no note
    // sticks: the next block that gets the lock applies the releases at its first sample.
    int lastNoteOn = -1;

    for (const auto metadata : midi)
    {
        switch (classify (metadata.data, metadata.numBytes))
        {
            case MidiKind::noteOn:
                ++heldNotes;
                lastNoteOn = metadata.samplePosition;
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

    return lastNoteOn;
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
