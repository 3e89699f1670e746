// The effect's build window and tail through processBlock: where the build runs, where pieces
// are cut, the hand-over to the second engine, the tail's life and the fade-in after it.
// Built into the effect's suite only.

#include "support/EffectHost.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    using testing_support::EffectHost;
    using testing_support::midiOf;
    using testing_support::rms;
    using testing_support::effect::blockSize;
    using testing_support::effect::rate;
    using Piece = buildWindow::Piece;

    /** 2^-15 beat per sample at 48 kHz: every sample lies on a beat position that a double
        holds exactly, so window edges fall on exact samples. */
    constexpr double exactBpm = 87.890625;

    std::vector<Piece> piecesOf (const TavelikAudioProcessor& p)
    {
        const auto& record = p.blockPieces;
        return { record.pieces.begin(), record.pieces.begin() + record.stored() };
    }

    /** A tone on the input and "Build Runs" at fxMode, from bar startBar, for the "length"
        choice given. No drop gap: the build's last moments, which the tail holds, sound. */
    void setWindow (EffectHost& host, int fxMode, int startBar, int lengthIndex)
    {
        host.toneInput = true;
        auto& p = *host.processor;
        p.setParameterById ("fxMode", (float) fxMode);
        p.setParameterById ("startBar", (float) startBar);
        p.setParameterById ("length", (float) lengthIndex);
        p.setParameterById ("dropGap", 0.0f);
    }

    constexpr int oneBar = 0, eightBars = 3;

    /** An echo that keeps the tail ringing for far longer than 30 s: the delay lane fully open,
        top feedback, half-note repeats and no filter in the loop. */
    void setRingingEcho (TavelikAudioProcessor& p)
    {
        for (auto& v : p.laneValues[lanes::delay])
            v.store (1.0f);

        p.setParameterById ("on_delay", 1.0f);
        p.setParameterById ("delay", 1.0f);
        p.setParameterById ("echoFb", 0.85f);
        p.setParameterById ("echoTime", 5.0f);
        p.setParameterById ("echoType", 1.0f);
        p.setParameterById ("echoTone", 1.0f);
        p.setParameterById ("echoHp", 20.0f);
        p.setParameterById ("echoLp", 20000.0f);
    }

    /** Plays a one-bar "Once from Start Bar" window from bar 1 at 120 BPM until the hand-over
        (at beat 4), then a few blocks of the tail. */
    void playIntoATail (EffectHost& host, int blocksAfter = 4)
    {
        host.head.playing = true;

        while (host.processor->tailState == 0)
        {
            host.play();
            ASSERT_LT (host.head.ppq, 5.0) << "no hand-over at the window's end";
        }

        for (int b = 0; b < blocksAfter; ++b)
            host.play();
    }

    /** A one-bar "Once from Start Bar" window from bar 1 with the ringing echo, played into
        its tail. */
    void playIntoARingingTail (EffectHost& host, int blocksAfter = 4)
    {
        setWindow (host, 1, 1, oneBar);
        setRingingEcho (*host.processor);
        playIntoATail (host, blocksAfter);
    }

    float magnitude (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        float peak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, start, count));
        return peak;
    }
}

//==============================================================================
TEST (BuildWindow, piecesEndAtTheFirstSampleAtOrAfterTheEdge)
{
    constexpr double beatsPerSample = 1.0 / 32768.0;
    constexpr double edge = 8.0;
    constexpr int start = 100, end = 1100, m = 37;

    struct Case
    {
        double samplesToEdge; // (edge - position) / beats per sample
        int expectedCount;
    };

    const Case cases[] = {
        { m, m },
        { m + 1.0e-10, m }, // within a billionth of a sample counts as on it
        { m + 1.0e-8, m + 1 },
        { 0.3, 1 },
        { 0.0, end - start },    // at the edge: not cut
        { -5.0, end - start },   // past it
        { 1000.0, end - start }, // the render ends on the edge
        { 1000.5, end - start }, // or before it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samplesToEdge);
        const double position = edge - c.samplesToEdge * beatsPerSample;
        EXPECT_EQ (buildWindow::pieceEnd (start, end, position, edge, beatsPerSample) - start, c.expectedCount);
    }
}

TEST (BuildWindow, onceFromStartBarRunsItsThirtyTwoBeatsThenRingsOut)
{
    // Blocks of 480 samples, so that both edges fall inside blocks.
    constexpr int block = 480;
    EffectHost host (rate, block);
    auto& p = *host.processor;
    setWindow (host, 1, 5, eightBars);
    host.head.bpm = exactBpm;
    host.head.playing = true;

    const juce::int64 windowStart = 16 * 32768, windowEnd = 48 * 32768;
    juce::int64 samplesInWindow = 0;
    int handOvers = 0, previousEngine = 0;
    bool tailHeard = false;

    for (int b = 0; b < 8000 && (b * (juce::int64) block < windowEnd || p.tailState != 0); ++b)
    {
        const auto blockStart = host.head.samplePosition;
        host.play ({}, block);
        const auto pieces = piecesOf (p);
        ASSERT_FALSE (pieces.empty());

        for (const auto& piece : pieces)
        {
            const auto first = blockStart + piece.start, last = first + piece.count;
            SCOPED_TRACE ("piece from sample " + juce::String (first) + ", " + juce::String (piece.count) + " long");

            // Pieces end at blocks and at the window's edges only.
            ASSERT_TRUE (piece.start == 0 || first == windowStart || first == windowEnd);
            ASSERT_FALSE (first < windowStart && last > windowStart);
            ASSERT_FALSE (first < windowEnd && last > windowEnd);

            const bool expectedIn = first >= windowStart && first < windowEnd;
            ASSERT_EQ (piece.inWindow, expectedIn);
            ASSERT_EQ (piece.running, expectedIn);
            ASSERT_EQ (piece.neutral(), ! expectedIn);
            ASSERT_EQ (piece.activeEngine, first >= windowEnd ? 1 : 0);

            if (expectedIn)
                samplesInWindow += piece.count;

            if (first < windowStart)
            {
                ASSERT_EQ (piece.second, Piece::Second::none) << "outside, no tail and no spare";
            }
            else if (expectedIn)
            {
                ASSERT_EQ (piece.second, Piece::Second::spare);
            }

            handOvers += piece.activeEngine != previousEngine ? 1 : 0;
            previousEngine = piece.activeEngine;
        }

        for (const auto& piece : pieces)
            if (piece.second == Piece::Second::tail)
                tailHeard = tailHeard || magnitude (p.tailOutput, piece.start, piece.count) > 0.01f;

        // Frozen on the window's last position, which lies exactly on its end.
        if (p.tailState != 0)
        {
            ASSERT_EQ (p.engineA.frozenPosition, 32.0 - 1.0e-6);
        }
    }

    EXPECT_EQ (samplesInWindow, 32 * 32768) << "32 beats of build";
    EXPECT_EQ (handOvers, 1);
    EXPECT_TRUE (tailHeard) << "the tail rings over the plain track";
    EXPECT_EQ (p.tailState, 0) << "and ends";
    EXPECT_EQ (p.engineA.frozenPosition, -1.0);
    host.play ({}, block);
    EXPECT_EQ (piecesOf (p).back().second, Piece::Second::none) << "outside the window, one engine again";
}

TEST (BuildWindow, theSpareRunsUnheardInTheWindowAndOutsideOneEngineRenders)
{
    // In its window from bar 1, "Once from Start Bar" is the same build as "Loop" on the grid:
    // anything of the spare that reached the output would tell them apart.
    EffectHost windowed, looped, outside;
    setWindow (windowed, 1, 1, eightBars);
    setWindow (looped, 0, 1, eightBars);
    setWindow (outside, 1, 999, eightBars);

    for (auto* host : { &windowed, &looped, &outside })
        host->head.playing = true;

    const int chunksPerBlock = blockSize / BuildEngine::maxChunk;

    for (int b = 0; b < 200; ++b)
    {
        const auto spareBefore = windowed.processor->engineB.chunksRendered;
        const auto a = windowed.play();
        const auto l = looped.play();
        outside.play();

        ASSERT_EQ (windowed.processor->engineB.chunksRendered - spareBefore, chunksPerBlock) << "block " << b;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (c, i), l.getSample (c, i)) << "block " << b << ", channel " << c << ", sample " << i;
    }

    EXPECT_EQ (looped.processor->engineB.chunksRendered, 0);
    EXPECT_EQ (outside.processor->engineB.chunksRendered, 0);
    EXPECT_EQ (outside.processor->engineA.chunksRendered, 200 * chunksPerBlock);
}

TEST (BuildWindow, outsideTheWindowTheSidechainStillShapesTheTrack)
{
    // The level of each 5 ms of the left channel over the second second.
    const auto levels = [] (bool sidechain) {
        EffectHost host;
        setWindow (host, 1, 999, eightBars);

        if (sidechain)
            host.processor->applySidechainPreset (0);

        host.head.playing = true;
        host.playBlocks (94);

        std::vector<float> result;
        for (int b = 0; b < 94; ++b)
        {
            const auto out = host.play();
            for (int i = 0; i + 256 <= blockSize; i += 256)
                result.push_back (rms (out.getReadPointer (0, i), 256));
        }
        return result;
    };

    const auto spread = [] (const std::vector<float>& v) {
        return *std::min_element (v.begin(), v.end()) / *std::max_element (v.begin(), v.end());
    };

    EXPECT_GT (spread (levels (false)), 0.8f) << "the plain track";
    EXPECT_LT (spread (levels (true)), 0.5f) << "the track pumps";
}

namespace
{
    /** A one-bar window from bar 1 and the same effect whose window never comes. The active
        engine after the hand-over is the spare that ran on the track through the window: it
        renders what the other effect's one engine renders. */
    struct HandOverPair
    {
        HandOverPair()
        {
            setWindow (windowed, 1, 1, oneBar);
            setWindow (plain, 1, 999, oneBar);

            for (auto* host : { &windowed, &plain })
                host->head.playing = true;
        }

        void stop()
        {
            for (auto* host : { &windowed, &plain })
                host->head.playing = false;
        }

        EffectHost windowed, plain;
        TavelikAudioProcessor& p = *windowed.processor;
        const int latency = windowed.latency();
        const int fadeIn = (int) (0.025 * rate);
    };
}

TEST (BuildWindow, afterAHandOverTheActiveEngineIsSilentForTheLatencyThenFadesIn)
{
    HandOverPair pair;
    auto& p = pair.p;
    const int latency = pair.latency, fadeIn = pair.fadeIn;
    ASSERT_GT (latency, 0);

    int age = -1; // samples since the hand-over
    int checked = 0;

    while (age < latency + fadeIn + blockSize)
    {
        ASSERT_LT (pair.windowed.head.ppq, 6.0) << "no hand-over";
        const auto out = pair.windowed.play();
        const auto reference = pair.plain.play();

        for (const auto& piece : piecesOf (p))
        {
            if (age < 0 && piece.inWindow)
                continue;

            age = std::max (age, 0);

            for (int i = piece.start; i < piece.start + piece.count; ++i, ++age)
            {
                const auto gain = juce::jlimit (0.0, 1.0, (double) (age - latency) / fadeIn);

                for (int c = 0; c < 2; ++c)
                {
                    // The tail still rings at full gain; without it, the active engine's share.
                    const auto active = out.getSample (c, i) - p.tailOutput.getSample (c, i);

                    if (age < latency)
                        ASSERT_EQ (active, 0.0f) << "age " << age;
                    else
                        ASSERT_NEAR (active, gain * reference.getSample (c, i), 1.0e-5) << "age " << age;
                }

                ++checked;
            }
        }
    }

    EXPECT_EQ (p.tailState, 1);
    EXPECT_GE (checked, latency + fadeIn);
}

TEST (BuildWindow, theFadeInRunsOnWhenTheTailEndsFirst)
{
    // A stop just after the hand-over fades the tail out in 10 ms, before the track has
    // faded in: the track goes on rising, and does not jump to full.
    HandOverPair pair;
    auto& p = pair.p;
    int age = 0;

    while (p.tailState == 0)
    {
        ASSERT_LT (pair.windowed.head.ppq, 6.0) << "no hand-over";
        pair.windowed.play();
        pair.plain.play();
    }

    for (const auto& piece : piecesOf (p))
        age += piece.inWindow ? 0 : piece.count;

    pair.stop();
    int checkedBelowFull = 0;

    while (age < pair.latency + pair.fadeIn)
    {
        const bool tailEnded = p.tailState == 0;
        const auto out = pair.windowed.play();
        const auto reference = pair.plain.play();

        for (int i = 0; i < blockSize; ++i, ++age)
        {
            const auto gain = juce::jlimit (0.0, 1.0, (double) (age - pair.latency) / pair.fadeIn);

            if (! tailEnded || gain >= 1.0)
                continue;

            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR (out.getSample (c, i), gain * reference.getSample (c, i), 1.0e-5) << "age " << age;

            ++checkedBelowFull;
        }
    }

    EXPECT_GT (checkedBelowFull, 0) << "the tail ended after the fade-in";
}

TEST (BuildWindow, aFadeInSwitchedToLoopRunsOnAndNeverComesBack)
{
    HandOverPair pair;
    auto& p = pair.p;

    while (p.tailState == 0)
    {
        ASSERT_LT (pair.windowed.head.ppq, 6.0) << "no hand-over";
        pair.windowed.play();
    }

    // "Loop (every N bars)" while the track still fades in: the tail ends, the fade-in goes on.
    p.setParameterById ("fxMode", 0.0f);
    const int fadeInEnd = pair.latency + pair.fadeIn;

    for (int played = 0; played < fadeInEnd; played += blockSize)
        pair.windowed.play();

    EXPECT_EQ (p.tailState, 0);
    EXPECT_GE (p.tailAge, fadeInEnd);

    // Back to the window, which has passed: the track plays on and never drops out again.
    p.setParameterById ("fxMode", 1.0f);

    for (int b = 0; b < 4; ++b)
    {
        const auto out = pair.windowed.play();
        EXPECT_GT (out.getMagnitude (0, 0, blockSize), 0.01f) << "block " << b;
    }
}

TEST (BuildWindow, aStopInsideAWindowHandsNothingOverAndFadesTheTailOut)
{
    EffectHost host;
    auto& p = *host.processor;
    playIntoARingingTail (host);

    // Back into the window, with the tail still ringing.
    host.head.ppq = 1.0;
    host.playBlocks (3);
    ASSERT_EQ (p.tailState, 1);
    ASSERT_TRUE (p.buildRunning.load());
    auto* active = p.activeEngine;

    // 128-sample blocks: the 10 ms fade (480 samples) ends in the fourth.
    host.head.playing = false;
    constexpr int block = 128;

    for (int b = 0; b < 6; ++b)
    {
        host.play ({}, block);

        for (const auto& piece : piecesOf (p))
        {
            EXPECT_FALSE (piece.running);
            EXPECT_TRUE (piece.neutral());
        }

        EXPECT_EQ (p.activeEngine, active) << "no hand-over";
        EXPECT_EQ (p.tailState, b < 3 ? 2 : 0) << "after " << (b + 1) * block << " samples";
    }

    EXPECT_EQ (p.tailEngine->frozenPosition, -1.0);
}

TEST (BuildWindow, seekingBackIntoTheWindowRunsTheBuildAndTheTailFadesAtTheLastBeat)
{
    EffectHost host;
    auto& p = *host.processor;
    playIntoARingingTail (host, 20);
    auto* tail = p.tailEngine;

    host.head.ppq = 0.5;

    while (host.head.ppq < 3.5)
    {
        const double firstPosition = host.head.ppq;
        host.play();

        ASSERT_TRUE (p.buildRunning.load()) << "at once, at " << firstPosition;
        ASSERT_EQ (p.tailEngine, tail);

        if (firstPosition < 3.0)
        {
            ASSERT_EQ (p.tailState, 1) << "the tail sounds on at " << firstPosition;
            ASSERT_GT (magnitude (p.tailOutput, 0, blockSize), 1.0e-3f);
        }
        else
        {
            // A block of 512 samples holds the whole 10 ms fade; then that engine is the spare.
            ASSERT_EQ (p.tailState, 0) << "at " << firstPosition;
            ASSERT_EQ (tail->frozenPosition, -1.0);
            ASSERT_EQ (piecesOf (p).back().second, firstPosition < 3.0 + blockSize * host.beatsPerSample() ? Piece::Second::tail : Piece::Second::spare);
        }
    }
}

TEST (BuildWindow, aSecondArmedWindowPlaysOnTheActiveEngineWhileTheFirstTailFades)
{
    EffectHost host;
    setWindow (host, 2, 1, oneBar);
    auto& p = *host.processor;
    setRingingEcho (p);

    // Armed at beat 0: the window runs to beat 4, then engine A rings as the tail.
    p.setParameterById ("buildOn", 1.0f);
    playIntoATail (host);
    ASSERT_EQ (p.activeEngine, &p.engineB);
    EXPECT_FALSE (p.buildArmed) << "the window disarms at its end";

    p.setParameterById ("buildOn", 0.0f);
    host.play();

    while (host.head.ppq < 4.8)
        host.play();

    // Build On again: armed at beat 5, the second window runs on engine B.
    p.setParameterById ("buildOn", 1.0f);
    double tailEndBeat = -1.0;

    while (host.head.ppq < 9.5)
    {
        const double beat = host.head.ppq;
        host.play();
        const auto position = beat - 5.0;

        if (position > 0.0 && position < 4.0 - 0.05)
        {
            ASSERT_TRUE (p.buildRunning.load());
            ASSERT_EQ (p.activeEngine, &p.engineB) << "at beat " << beat;
        }

        if (position < 3.0)
            ASSERT_EQ (p.tailState, 1) << "the first tail rings at beat " << beat;
        else if (tailEndBeat < 0.0 && p.tailState == 0)
            tailEndBeat = beat;
    }

    // The first tail faded out in the first block from the second window's last beat on (its
    // 10 ms fit in a block); at that window's end the second build became the tail.
    EXPECT_GE (tailEndBeat, 8.0);
    EXPECT_LT (tailEndBeat, 8.0 + blockSize * host.beatsPerSample());
    EXPECT_EQ (p.activeEngine, &p.engineA);
    EXPECT_EQ (p.tailState, 1);
    EXPECT_GE (p.engineB.frozenPosition, 3.99);
}

TEST (BuildWindow, loopModeDropsARingingTailAtOnce)
{
    EffectHost host;
    auto& p = *host.processor;
    playIntoARingingTail (host);
    ASSERT_EQ (p.tailState, 1);

    p.setParameterById ("fxMode", 0.0f);
    host.play();

    EXPECT_EQ (p.tailState, 0);
    EXPECT_EQ (p.engineA.frozenPosition, -1.0);
    EXPECT_EQ (piecesOf (p).front().second, Piece::Second::none);
}

TEST (BuildWindow, aTailEndsAfterHalfASecondOfSilenceOrAtThirtySeconds)
{
    const int fadeInAndLatency = (int) (0.025 * rate) + BuildEngine::lookAheadFor (rate);

    {
        SCOPED_TRACE ("a silent track: silent from the hand-over on");
        EffectHost host;
        setWindow (host, 1, 1, oneBar);
        auto& p = *host.processor;
        host.head.playing = true;
        host.playBlocks (190, true);
        ASSERT_EQ (p.tailState, 1);

        int ageBefore = 0;

        while (p.tailState != 0)
        {
            ageBefore = p.tailAge;
            host.play ({}, blockSize, true);
            ASSERT_LT (p.tailAge, 2 * (int) rate);
        }

        const int silentEnough = fadeInAndLatency + (int) (0.5 * rate);
        EXPECT_LE (ageBefore, silentEnough) << "not before";
        EXPECT_GT (p.tailAge, silentEnough);
        EXPECT_LE (p.tailAge, silentEnough + blockSize) << "within a block";
    }

    {
        SCOPED_TRACE ("a tone into the echo at top feedback");
        EffectHost host;
        auto& p = *host.processor;
        playIntoARingingTail (host, 0);

        const int longest = 30 * (int) rate;
        float lastPeak = 0.0f;

        while (p.tailState != 0)
        {
            ASSERT_LE (p.tailAge, longest);
            ASSERT_EQ (p.tailSilence, 0);
            host.play();
            lastPeak = magnitude (p.tailOutput, 0, blockSize);
        }

        EXPECT_GT (p.tailAge, longest);
        EXPECT_LE (p.tailAge, longest + blockSize);
        EXPECT_GT (lastPeak, 1.0e-5f) << "still ringing";
    }
}

TEST (BuildWindow, stoppedWithPreviewPastTheLengthPiecesEndOnlyAtMidi)
{
    EffectHost host;
    setWindow (host, 1, 1, oneBar);
    auto& p = *host.processor;
    p.setParameterById ("preview", 1.0f);

    while (p.freeRunBeat < 4.5)
        host.play();

    host.play();
    ASSERT_EQ (piecesOf (p).size(), 1u);

    host.play (midiOf ({ { juce::MidiMessage::noteOff (1, 60), 100 }, { juce::MidiMessage::allNotesOff (1), 300 } }));
    const auto pieces = piecesOf (p);
    ASSERT_EQ (pieces.size(), 3u);

    const int starts[] = { 0, 100, 300 };

    for (size_t i = 0; i < pieces.size(); ++i)
    {
        EXPECT_EQ (pieces[i].start, starts[i]);
        EXPECT_TRUE (pieces[i].running) << "the build loops on past its length";
        EXPECT_EQ (pieces[i].second, Piece::Second::spare);
    }
}
