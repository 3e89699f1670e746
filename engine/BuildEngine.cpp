#include "engine/BuildEngine.h"

#include "engine/ChopPatterns.h"

#include <algorithm>
#include <cmath>
#include <tuple>

// Every stage takes a whole chunk into buffers of its own: none may hold less than the chunks
// the render loop cuts.
static_assert (std::tuple_size_v<decltype (ChunkValues::samplePan)> >= BuildEngine::maxChunk
                   && std::tuple_size_v<decltype (ChunkValues::lfoGain)> >= BuildEngine::maxChunk,
               "the global LFO's per-sample values hold a chunk");
static_assert (std::tuple_size_v<EffectBus::Line> >= BuildEngine::maxChunk, "the effect bus holds a chunk");
static_assert (InputPath::maxChunk >= BuildEngine::maxChunk, "the input path takes a chunk");

namespace
{
    constexpr double epsilon = 1.0e-9;

    double onePole (double seconds, double rate)
    {
        return 1.0 - std::exp (-1.0 / (seconds * rate));
    }
}

BuildEngine::BuildEngine() = default;

int BuildEngine::lookAheadFor (double rate) noexcept
{
    return std::max (1, (int) std::lround (0.0015 * rate));
}

void BuildEngine::prepare (double newSampleRate, int maxBlock)
{
    juce::ignoreUnused (maxBlock);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    lookAheadSamples = lookAheadFor (sampleRate);

    midiGate.openCoef = onePole (0.001, sampleRate);
    midiGate.closeCoef = onePole (0.012, sampleRate);
    gapGate.openCoef = gapGate.closeCoef = onePole (0.004, sampleRate);

    voices.prepare (sampleRate);

    // Modulation: prepare
    modulation.prepare (sampleRate);

    // Filters and effects: prepare
    sweepFilters.prepare (sampleRate, maxBlock);
    effectSplitter.prepare (sampleRate);
    widthStage.prepare (sampleRate);
    echoStage.prepare (sampleRate);
    reverbStage.prepare (sampleRate);

    // Chop rows: prepare
    chopStage.prepare (sampleRate);

    // Input path: prepare
    inputPath.prepare (sampleRate);

    // Output stage: prepare
    outputStage.prepare (sampleRate, maxBlock, lookAheadSamples);

    reset();
}

void BuildEngine::reset()
{
    voices.reset();
    midiGate.gain = 1.0f;
    midiGateFirstChunk = true;
    gapGate.gain = 1.0f;
    gapClosed = false;
    heldChopRate = 1.0;
    lastPosition = -1.0;
    firstRender = true;
    frozenFrom = -1.0;
    beatsSinceFrozen = 0.0;

    // Modulation: reset
    modulation.reset();

    // Filters and effects: reset
    sweepFilters.reset();
    effectSplitter.reset();
    widthStage.reset();
    echoStage.reset();
    reverbStage.reset();

    // Chop rows: reset
    chopStage.reset();

    // Input path: reset
    inputPath.reset();

    // Output stage: reset
    outputStage.reset();
}

//==============================================================================
int BuildEngine::countSoundingLayers (const EngineSettings& settings) const noexcept
{
    return VoicePool::countSoundingLayers (settings, slotPointers());
}

std::array<const tvx::SampleData*, BuildEngine::numSlots> BuildEngine::slotPointers() const noexcept
{
    std::array<const tvx::SampleData*, numSlots> pointers {};

    for (size_t s = 0; s < pointers.size(); ++s)
        pointers[s] = samples[s].get();

    return pointers;
}

namespace
{
    /** Whether a hit lies in the beat window of a chunk that starts at the given beat, the way
        the chunk loop wraps it; a hair wide on both sides. */
    bool hitsWithin (const std::vector<HitEvent>& hits, double startBeat, double width, double length) noexcept
    {
        auto position = std::fmod (startBeat, length);

        if (position < 0.0)
            position += length;

        const auto any = [&hits] (double from, double to) {
            static constexpr double hair = 1.0e-9;
            const auto hit = std::lower_bound (hits.begin(), hits.end(), from - hair,
                                               [] (const HitEvent& h, double beat) { return h.beat < beat; });
            return hit != hits.end() && hit->beat < to + hair;
        };

        const auto end = position + width;
        return any (position, std::min (length, end)) || (end > length && any (0.0, end - length));
    }

    /** The glide's pitch ratio for a chunk; 0 without glide. */
    double glideRatioFor (const EngineSettings& settings, const ChunkValues& values) noexcept
    {
        return settings.glide ? std::pow (2.0, values.pitchSemitones / 12.0) : 0.0;
    }
}

//==============================================================================
void BuildEngine::render (juce::AudioBuffer<float>& buffer, int start, int count, double beat, double bpm,
                          bool running, const EngineSettings& settings, const LaneTables& laneTables,
                          const juce::AudioBuffer<float>* input, double hostBeat)
{
    juce::ignoreUnused (input);

    if (count <= 0)
        return;

    if (hostBeat < -1.0e8)
        hostBeat = beat;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, start, count);

    const auto& hits = hitLists.update (settings, laneTables, bpm, customPattern.get(), notePattern.get());

    const double beatsPerSample = std::max (bpm, 1.0) / 60.0 / sampleRate;
    double increment = beatsPerSample;
    const bool frozen = frozenPosition >= 0.0;

    if (frozen)
    {
        beat = frozenPosition;
        increment = 0.0;

        if (frozenFrom != frozenPosition)
        {
            frozenFrom = frozenPosition;
            beatsSinceFrozen = 0.0;
        }
    }
    else
    {
        frozenFrom = -1.0;
    }

    // A held build stands still like a stopped one: what its chop rows, gates, gap and tape stop
    // had silenced stays silent, rather than their stages letting go where they stand.
    const bool advancing = running && ! frozen;

    float* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0, start) : nullptr;
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr;

    if (left == nullptr)
        return;

    const double length = settings.bars * 4.0;
    const double gapStart = length - settings.dropGap;
    const auto sampleData = slotPointers();

    // Per-call values: input choice, crossovers, filter, effect, chop and output settings
    const bool inputUsed = inputPath.begin (input, start, count, settings);
    const double tapeStopStart = ChopStage::tapeStopStartFor (settings, gapStart);
    effectSplitter.setCrossovers (settings.bandLow, settings.bandHigh);
    const auto effectCall = effectCallFor (settings, beatsPerSample, sampleRate);
    outputStage.beginCall (settings);

    const auto positionAt = [&] (int offset) {
        const auto position = std::fmod (beat + offset * increment, length);
        return position < 0.0 ? position + length : position;
    };

    // While the position is held the lanes stay where they are, but the synced LFOs run on as
    // they would with the transport playing: a held build's tremolo or filter wobble goes on.
    const double lfoIncrement = frozen ? beatsPerSample : increment;
    const auto valuesAt = [&] (double position, int offset, int n) {
        const double lfoBeat = frozen ? frozenPosition + beatsSinceFrozen + offset * beatsPerSample : position;
        return modulation.process (settings, laneTables, position, lfoBeat, bpm, lfoIncrement, n);
    };

    // The voices render the chunks ahead that start none in one pass, each chunk at its own
    // rate: a pass over each voice per chunk costs far more, for the same samples. Their rates
    // need those chunks' values early, which the loop then takes from valuesAhead.
    int voicesRenderedTo = 0, valuesFrom = 0, valuesTo = 0;

    for (int k = 0; k < count; k += maxChunk)
    {
        const int n = std::min (maxChunk, count - k);
        float* chunkLeft = left + k;
        float* chunkRight = right != nullptr ? right + k : nullptr;

        const double position = positionAt (k);
        lastPosition = position;

        if (k >= valuesTo)
        {
            valuesAhead[0] = valuesAt (position, k, n);
            valuesFrom = k;
            valuesTo = k + n;
        }

        const auto& values = valuesAhead[(size_t) ((k - valuesFrom) / maxChunk)];
        currentBuildValue = values.buildValue;

        startQueuedNotes (settings, values, beatsPerSample);

        if (running)
        {
            catchUp (settings, values, hits, position, gapStart, beatsPerSample, k);

            if (! settings.midiOnly)
            {
                const double end = position + n * increment;
                const int64_t firstSample = samplesRendered + k;

                voices.triggerHits (position, std::min (length, end), position, beatsPerSample, values.pitchSemitones,
                                    values.gateAmount, settings, length, firstSample, hits, sampleData);

                if (end > length)
                    voices.triggerHits (0.0, end - length, position - length, beatsPerSample, values.pitchSemitones,
                                        values.gateAmount, settings, length, firstSample, hits, sampleData);
            }
        }

        // Voice-bus gain target from the current hit
        sweepFilters.setVoiceBusTarget (voiceBusGainFor (hits, position), firstRender);

        // PITCH row rate factor
        const ChopStage::Chunk chopChunk { chopPattern.get(), position, increment, beatsPerSample, gapStart,
                                           tapeStopStart, values.chopAmount, advancing };
        const double chopRate = advancing ? chopStage.pitchFactor (chopChunk, settings) : heldChopRate;

        if (advancing)
            heldChopRate = chopRate;

        if (k >= voicesRenderedTo)
        {
            voiceSegments[0] = { n, glideRatioFor (settings, values), chopRate };
            int numSegments = 1, span = n;

            // Queued notes and a resync start their voices in this chunk; later ones start only hits.
            const bool hitsStart = running && ! settings.midiOnly && ! settings.noVoices;

            while (k + span < count && numSegments < VoicePool::maxSegments && length > 0.0)
            {
                const int next = k + span;
                const int nextCount = std::min (maxChunk, count - next);

                if (hitsStart && hitsWithin (hits, beat + next * increment, nextCount * increment, length))
                    break;

                const auto nextPosition = positionAt (next);
                auto& nextValues = valuesAhead[(size_t) numSegments];
                nextValues = valuesAt (nextPosition, next, nextCount);

                const ChopStage::Chunk nextChop { chopPattern.get(), nextPosition, increment, beatsPerSample, gapStart,
                                                  tapeStopStart, nextValues.chopAmount, advancing };
                voiceSegments[(size_t) numSegments++] = { nextCount, glideRatioFor (settings, nextValues),
                                                          advancing ? chopStage.pitchFactor (nextChop, settings) : heldChopRate };
                span += nextCount;
            }

            voices.renderVoices (chunkLeft, chunkRight, voiceSegments.data(), numSegments);
            voicesRenderedTo = valuesTo = k + span;
        }

        if (settings.midiOnly || midiGate.gain < 1.0f)
        {
            const bool open = ! settings.midiOnly || settings.midiHeld;

            // The gate starts where its first chunk asks it to be, not fading in or out.
            if (midiGateFirstChunk)
                midiGate.gain = open ? 1.0f : 0.0f;

            midiGate.apply (chunkLeft, chunkRight, n, open);
        }

        midiGateFirstChunk = false;

        voices.applyHitEnvelope (chunkLeft, chunkRight, n, position, increment, length, settings, advancing, hits);

        // Input path
        if (inputUsed)
            inputPath.process ({ k, n, position, increment, length, gapStart, values.pitchSemitones, chopRate, running,
                                 frozenPosition >= 0.0 },
                               settings, hits, inputFadeSamples);

        // Global LFO on the filter, voice-bus gain, input mix, filters, filter mix and fade
        // The chunk's lp closing amount already carries the global LFO's filter target.
        sweepFilters.setAmounts (values.hpAmount, values.lpAmount, firstRender);
        sweepFilters.process (chunkLeft, chunkRight, n, inputUsed ? inputPath.getLeft() : nullptr,
                              inputUsed ? inputPath.getRight() : nullptr, settings.inputLevel);

        // DECAY / MUTE / RELEASE row
        chopStage.applyDecayRow (chopChunk, settings, chunkLeft, chunkRight, n);

        // The drop gap: the last beats before the drop fall silent through the output gain, or
        // with "gap tail" only what comes before the effects does, so echo and reverb ring on.
        // A build that stops stays as it was: a gap it stopped in stays silent.
        if (advancing)
            gapClosed = settings.dropGap > 0.0 && position >= gapStart;

        if (settings.gapTail)
        {
            if (gapClosed || gapGate.gain < 1.0f)
                gapGate.apply (chunkLeft, chunkRight, n, ! gapClosed);
        }
        else if (gapGate.gain < 1.0f)
        {
            gapGate.apply (chunkLeft, chunkRight, n, true);
        }

        // Band split, width and effect sends
        if (effectCall.split)
            effectSplitter.splitChunk (chunkLeft, chunkRight, n, effectBus);

        widthStage.process (chunkLeft, chunkRight, n, values.widthAmount, effectCall, settings.widthBands, effectBus);
        effectBus.makeSends (chunkLeft, chunkRight, n, effectCall.split, settings.echoBands, settings.revBands);

        // Echo
        echoStage.process (chunkLeft, chunkRight, n, values.echoSend, values.echoFeedback, effectCall, effectBus);

        // Reverb
        reverbStage.process (chunkLeft, chunkRight, n, values.reverbAmount, values.reverbSize, effectCall, effectBus);

        // Capture ring, REPEAT, REVERSE and TAPE rows, tape stop
        chopStage.applyCaptureRows (chopChunk, settings, chunkLeft, chunkRight, n);

        // Output gain, LFO volume and pan, pan law, leveller, compressor, sidechain, limiter
        outputStage.process (chunkLeft, chunkRight, n, values, settings, laneTables,
                             { gapClosed, advancing, firstRender, currentBuildValue, hostBeat + k * beatsPerSample,
                               beatsPerSample });

        firstRender = false;
        ++chunksRendered;
    }

    if (frozen)
        beatsSinceFrozen += count * beatsPerSample;

    samplesRendered += count;
}

void BuildEngine::startQueuedNotes (const EngineSettings& settings, const ChunkValues& values, double beatsPerSample)
{
    if (settings.midiOnly)
        resyncPending = false;

    if (settings.midiOnly && noteQueueCount > 0 && ! settings.noVoices)
    {
        const float layerGain = VoicePool::layerGain (countSoundingLayers (settings));

        for (int q = 0; q < noteQueueCount; ++q)
        {
            const auto& entry = noteQueue[(size_t) q];

            HitEvent hit;
            hit.velocity = entry.velocity;

            for (int s = 0; s < numSlots; ++s)
            {
                const auto* sample = samples[(size_t) s].get();
                const auto& slot = settings.slots[(size_t) s];

                if (! VoicePool::isSounding (sample, slot))
                    continue;

                if (auto* voice = voices.startVoice (sample, hit, 0, values.pitchSemitones, (float) (entry.note - 60),
                                                     0.0f, slot.level * layerGain, beatsPerSample, slot))
                {
                    if (entry.released)
                        voice->hold = 0.004 * sampleRate;
                    else
                        voice->note = entry.note;
                }
            }
        }
    }

    noteQueueCount = 0;
}

void BuildEngine::catchUp (const EngineSettings& settings, const ChunkValues& values, const std::vector<HitEvent>& hits,
                           double position, double gapStart, double beatsPerSample, int chunkOffset)
{
    if (! resyncPending)
        return;

    resyncPending = false;

    const int layers = settings.noVoices ? 0 : countSoundingLayers (settings);

    if (layers == 0)
        return;

    const double window = std::min (0.04 * beatsPerSample * sampleRate, 0.1);
    const float layerGain = VoicePool::layerGain (layers);
    const auto sampleData = slotPointers();
    const double length = settings.bars * 4.0;

    for (const auto& hit : hits)
    {
        if (hit.beat >= gapStart || hit.beat > position)
            break;

        const double elapsedBeats = position - hit.beat;

        if (hit.gate <= 1.0e-6)
        {
            // A short hit that began just before the jump still starts, late, at this chunk.
            if (elapsedBeats > epsilon && elapsedBeats < window)
                voices.triggerHits (hit.beat, hit.beat + 1.0e-7, hit.beat, beatsPerSample, values.pitchSemitones,
                                    values.gateAmount, settings, length, samplesRendered + chunkOffset, hits, sampleData);
            continue;
        }

        // A long hit whose gate is still open starts in the middle, where it would be by now.
        if (elapsedBeats < 0.01 || position >= hit.beat + hit.gate)
            continue;

        const double elapsedSamples = elapsedBeats / beatsPerSample;
        const float semitone = hitSemitone (hit, settings);

        for (int s = 0; s < numSlots; ++s)
        {
            const auto* sample = samples[(size_t) s].get();
            const auto& slot = settings.slots[(size_t) s];

            if (! VoicePool::isSounding (sample, slot))
                continue;

            if (auto* voice = voices.startVoice (sample, hit, 0, values.pitchSemitones, semitone, values.gateAmount,
                                                 slot.level * layerGain, beatsPerSample, slot))
                voices.advanceVoice (*voice, elapsedSamples);
        }

        voices.markTriggered (hit.beat, samplesRendered + chunkOffset);
    }
}

void BuildEngine::OnePoleGate::apply (float* left, float* right, int count, bool open) noexcept
{
    const float target = open ? 1.0f : 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const double coef = target > gain ? openCoef : closeCoef;
        gain += (float) ((target - gain) * coef);

        if (open && gain > 0.9995f)
            gain = 1.0f;

        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}

//==============================================================================
void BuildEngine::queueNoteOn (int note, float velocity) noexcept
{
    if (noteQueueCount >= noteQueueSize)
        return;

    noteQueue[(size_t) noteQueueCount++] = { note, juce::jlimit (0.05f, 1.0f, velocity), false };
}

void BuildEngine::releaseNote (int note) noexcept
{
    for (int q = 0; q < noteQueueCount; ++q)
        if (noteQueue[(size_t) q].note == note)
            noteQueue[(size_t) q].released = true;

    voices.releaseNote (note);
}

void BuildEngine::releaseAllNotes() noexcept
{
    noteQueueCount = 0;
    voices.releaseAllNotes();
}

void BuildEngine::stopAllVoices() noexcept
{
    voices.stopAllVoices();
}

float BuildEngine::takeCompressorReduction() noexcept
{
    return outputStage.takeCompressorReduction();
}

float BuildEngine::takeLimiterReductionDb() noexcept
{
    return outputStage.takeLimiterReductionDb();
}

//==============================================================================
void BuildEngine::setSample (int slot, std::shared_ptr<tvx::SampleData> data)
{
    if (slot < 0 || slot >= numSlots)
        return;

    // Voices read sample data through plain pointers: silence them before the old one goes.
    voices.silenceSample (samples[(size_t) slot].get());
    samples[(size_t) slot] = std::move (data);
}

void BuildEngine::setCustomPattern (std::shared_ptr<tvx::CustomPattern> pattern)
{
    if (pattern != customPattern)
        hitLists.notePatternOrCustomChanged();

    customPattern = std::move (pattern);
}

void BuildEngine::setChopPattern (std::shared_ptr<tvx::ChopPattern> pattern)
{
    chopPattern = std::move (pattern);
}

void BuildEngine::setNotePattern (std::shared_ptr<tvx::NotePattern> pattern)
{
    if (pattern != notePattern)
        hitLists.notePatternOrCustomChanged();

    notePattern = std::move (pattern);
}

const tvx::SampleData* BuildEngine::getSample (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? samples[(size_t) slot].get() : nullptr;
}
