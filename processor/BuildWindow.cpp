// The effect's build window and its tail. Each piece of a block decides whether the build runs,
// by the window that "Build Runs" chooses, and pieces end exactly at the window's edges; outside
// the window the active engine carries the track with the neutral settings. When a window ends
// with the build running, the engines swap: the one that ran the window freezes at its last
// position and rings out as the tail on a copy of the track that it fades out, while the other,
// which ran on the track all through the window as the spare, takes the track over: silent for
// the look-ahead it still holds of the window, then fading in.
//
// Audio thread only, with the pattern lock held: both engines and the work buffers are this
// thread's alone. Nothing here allocates or waits.

#include "processor/BlockContext.h"

#include <cmath>

namespace
{
    constexpr double fadeInSeconds = 0.025;
    constexpr float tailSilenceLevel = 1.0e-5f;
    constexpr double tailSilenceSeconds = 0.5;
    constexpr double tailLongestSeconds = 30.0;
    constexpr double tailFadeSeconds = 0.01;

    // A frozen engine wraps its position into the build: the window's end itself would be its start.
    constexpr double frozenEndMargin = 1.0e-6;
}

void TavelikAudioProcessor::beginBuildWindow (BlockContext& block) const noexcept
{
    block.buildLength = block.settings.bars * 4.0;
    block.windowStart = (std::max (1, block.startBar) - 1) * 4.0 + block.gridOffset;
    block.latency = activeEngine->getLookAheadSamples();
    block.fadeInLength = std::max (1, (int) (fadeInSeconds * activeEngine->getSampleRate()));
}

void TavelikAudioProcessor::renderWindowPieces (BlockContext& block, int end)
{
    const bool windowed = block.fxMode != 0;
    const double length = block.buildLength;
    const double beatsPerSample = block.beatsPerSample;

    while (block.segStart < end)
    {
        // Where the build stands, and whether it runs. Stopped, it runs from the free run
        // only while previewed or while a note is held.
        bool active = true, inWindow = true;
        double hostBeatOfPiece = 0.0, position = 0.0;

        if (block.playing)
        {
            hostBeatOfPiece = block.ppq + block.segStart * beatsPerSample;

            if (block.fxMode == 1)
            {
                position = hostBeatOfPiece - block.windowStart;
                inWindow = position >= 0.0 && position < length;
            }
            else if (block.fxMode == 2)
            {
                position = hostBeatOfPiece - buildArmedBeat;
                inWindow = buildArmed && position >= 0.0 && position < length;
            }
            else
            {
                position = hostBeatOfPiece - block.gridOffset;
            }
        }
        else
        {
            hostBeatOfPiece = position = freeRunBeat;

            if (! block.preview && heldNotes <= 0)
            {
                active = false;
                inWindow = block.fxMode == 0;
            }
            else if (block.fxMode == 2 && ! block.preview)
            {
                inWindow = buildArmed && position < length;
            }
        }

        // The piece ends at the window's end while in it, at its start while before it. A free
        // run past the build's length stays in the window, uncut: the engine loops the build.
        int pieceEnd = end;

        if (windowed && active && (inWindow || position < 0.0))
            pieceEnd = buildWindow::pieceEnd (block.segStart, end, position, inWindow ? length : 0.0, beatsPerSample);

        const int count = pieceEnd - block.segStart;

        if (active && ! block.playing)
            freeRunBeat += count * beatsPerSample;

        if (block.fxMode == 2 && buildArmed && position >= length)
            buildArmed = false;

        // The window has just ended while the build ran in it.
        if (windowed && windowRendering && ! inWindow && active)
            handOverToSpare (length);

        const bool running = active && inWindow;
        windowRendering = running;

        activeEngine->render (block.buffer, block.segStart, count, inWindow ? position : 0.0, block.bpm, running,
                              inWindow ? block.settings : block.neutral, blockLaneTables, block.input, hostBeatOfPiece);

        if (inWindow)
            lastWindowBeat = position + count * beatsPerSample;

        // A tail still ringing when the next window reaches its last beat fades out.
        if (windowed && running && tailState == 1 && position >= length - 1.0)
        {
            tailState = 2;
            tailFade = 0;
        }

        if (! windowed && tailState != 0)
            endTail();

        fadeInAfterHandOver (block, block.segStart, count);

        buildWindow::Piece piece;
        piece.start = block.segStart;
        piece.count = count;
        piece.inWindow = inWindow;
        piece.running = running;
        piece.activeEngine = activeEngine == &engineA ? 0 : 1;

        if (windowed)
            renderSecondEngine (block, piece, hostBeatOfPiece);

        blockPieces.add (piece);

        buildPosition.store (position);
        hostBeat.store (hostBeatOfPiece);
        buildRunning.store (running);

        block.segStart = pieceEnd;
    }
}

void TavelikAudioProcessor::handOverToSpare (double buildLength) noexcept
{
    // A tail still ringing gives way to the new one.
    if (tailState != 0)
        tailEngine->frozenPosition = -1.0;

    std::swap (activeEngine, tailEngine);

    tailEngine->frozenPosition = lastWindowBeat < 0.0 ? 0.0 : std::min (buildLength - frozenEndMargin, lastWindowBeat);
    tailEngine->inputFadeSamples = 0;
    tailState = 1;
    tailSilence = 0;
    tailAge = 0;
}

void TavelikAudioProcessor::fadeInAfterHandOver (BlockContext& block, int start, int count) noexcept
{
    // After a hand-over the new active engine still holds the look-ahead it ran the track with
    // while the window played; the tail plays that part, so the active one is silent for it and
    // then fades in. The fade-in runs to its end even when the tail ends first, and whatever
    // "Build Runs" is switched to meanwhile.
    const int fadeInEnd = block.latency + block.fadeInLength;

    if (tailAge >= fadeInEnd)
        return;

    const int faded = std::min (count, fadeInEnd - tailAge);

    for (int c = 0; c < std::min (block.buffer.getNumChannels(), 2); ++c)
    {
        auto* out = block.buffer.getWritePointer (c, start);

        for (int i = 0; i < faded; ++i)
            out[i] *= (float) juce::jlimit (0.0, 1.0, (double) (tailAge + i - block.latency) / block.fadeInLength);
    }

    // A ringing tail counts its own age.
    if (tailState == 0)
        tailAge += count;
}

void TavelikAudioProcessor::renderSecondEngine (BlockContext& block, buildWindow::Piece& piece, double hostBeatOfPiece)
{
    const int start = piece.start, count = piece.count;
    const double sampleRate = activeEngine->getSampleRate();
    auto& buffer = block.buffer;
    const int channels = buffer.getNumChannels();
    const int fadeInEnd = block.latency + block.fadeInLength;

    if (tailState == 0)
    {
        // The spare keeps its filters, lines and look-ahead on the track, to take over from the
        // next hand-over; what it gives is not heard.
        if (piece.running)
        {
            tailEngine->render (tailOutput, start, count, 0.0, block.bpm, false, block.neutral, blockLaneTables,
                                block.input, hostBeatOfPiece);
            piece.second = buildWindow::Piece::Second::spare;
        }

        return;
    }

    // The tail, frozen at the window's last position, plays the build's state there on its own
    // copy of the track, which it fades out.
    piece.second = buildWindow::Piece::Second::tail;

    for (int c = 0; c < 2; ++c)
        tailInput.copyFrom (c, start, inputCapture, c, start, count);

    tailEngine->render (tailOutput, start, count, 0.0, block.bpm, true, block.settings, blockLaneTables, &tailInput,
                        hostBeatOfPiece);

    float peak = 0.0f;

    for (int k = 0; k < channels; ++k)
    {
        const int source = std::min (k, 1);

        if (tailState == 1)
        {
            buffer.addFrom (k, start, tailOutput, source, start, count);
            peak = std::max (peak, tailOutput.getMagnitude (source, start, count));
            continue;
        }

        const auto* tail = tailOutput.getReadPointer (source, start);
        auto* out = buffer.getWritePointer (k, start);
        const double fadeLength = tailFadeSeconds * sampleRate;

        for (int i = 0; i < count; ++i)
        {
            const auto faded = (float) std::max (0.0, 1.0 - (tailFade + i) / fadeLength) * tail[i];
            out[i] += faded;
            peak = std::max (peak, std::abs (faded));
        }
    }

    tailAge += count;

    if (tailState == 2)
        tailFade += count;

    // Silence counts from the active engine's full fade-in on, and only the samples past it,
    // so that a tail silent from the start ends half a second after that and not before.
    if (peak < tailSilenceLevel && tailAge > fadeInEnd)
        tailSilence += std::min (count, tailAge - fadeInEnd);
    else
        tailSilence = 0;

    if (tailSilence > tailSilenceSeconds * sampleRate || tailAge > tailLongestSeconds * sampleRate
        || (tailState == 2 && tailFade > tailFadeSeconds * sampleRate))
        endTail();
}

void TavelikAudioProcessor::endTail() noexcept
{
    tailEngine->frozenPosition = -1.0;
    tailState = 0;
}
