#include "engine/BuildEngine.h"
#include "engine/ChopPatterns.h"
#include "engine/ChopRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using ChopStage = BuildEngine::ChopStage;

    constexpr double fs = 48000.0;
    constexpr double bpm = 120.0;
    constexpr double beatsPerSample = bpm / 60.0 / fs; // a sixteenth is 6000 samples
    constexpr int chunk = BuildEngine::maxChunk;

    struct PaintedStep
    {
        int step, action;
        float threshold = 0.0f;
    };

    std::shared_ptr<tvx::ChopPattern> patternOf (std::initializer_list<PaintedStep> painted, int bars = 8)
    {
        auto pattern = std::make_shared<tvx::ChopPattern>();
        pattern->bars = bars;
        pattern->steps.resize ((size_t) bars * 16);

        for (const auto& p : painted)
        {
            auto& step = pattern->steps[(size_t) p.step];
            step.actions[chopRowOf (p.action)] = p.action;
            step.threshold = p.threshold;
        }

        return pattern;
    }

    std::vector<float> noise (int count, int seed)
    {
        juce::Random random (seed);
        std::vector<float> signal ((size_t) count);

        for (auto& x : signal)
            x = random.nextFloat() * 2.0f - 1.0f;

        return signal;
    }

    /** Drives the chop stage as the engine does, in chunks of 32 samples, sample n of a signal
        sitting at beat startBeat + n x b. */
    struct ChopRig
    {
        ChopRig()
        {
            stage.prepare (fs);
            settings.bars = 8;
            settings.dropGap = 0.5;
        }

        double gapStart() const { return settings.bars * 4.0 - settings.dropGap; }

        double chunkPosition (int k) const { return startBeat + k * beatsPerSample; }

        /** The beat the stage sees at sample n, computed as it computes it. */
        double beatOf (int n) const
        {
            const int k = (n / chunk) * chunk;
            return chunkPosition (k) + (n - k) * beatsPerSample;
        }

        int firstSampleOfStep (int step) const
        {
            int n = 0;
            while (std::floor (beatOf (n) * 4.0) < step)
                ++n;
            return n;
        }

        ChopStage::Chunk chunkAt (int k) const
        {
            return { pattern.get(), chunkPosition (k), beatsPerSample, beatsPerSample,
                     gapStart(), ChopStage::tapeStopStartFor (settings, gapStart()), chop, running };
        }

        /** Runs the rows over samples begin .. end - 1 in place; begin is a multiple of 32. */
        void process (bool decayRow, bool captureRows, std::vector<float>& left, std::vector<float>* right, int begin, int end)
        {
            for (int k = begin; k < end; k += chunk)
            {
                const int n = std::min (chunk, end - k);
                const auto c = chunkAt (k);
                float* l = left.data() + k;
                float* r = right != nullptr ? right->data() + k : nullptr;

                if (decayRow)
                    stage.applyDecayRow (c, settings, l, r, n);

                if (captureRows)
                    stage.applyCaptureRows (c, settings, l, r, n);
            }
        }

        ChopStage stage;
        EngineSettings settings;
        std::shared_ptr<tvx::ChopPattern> pattern;
        double startBeat = 0.0;
        float chop = 0.0f;
        bool running = true;
    };

    /** A slowly rising ramp: its value tells which input sample a read head is playing. */
    float rampAt (double n)
    {
        return (float) (n * 1.0e-6);
    }
}

//==============================================================================
TEST (ChopRows, ActionsAtAStepFollowPatternThresholdsRowsAndEndFills)
{
    // 8 bars with a half-beat gap: the gap starts at step 126.
    const auto pattern = patternOf ({ { 3, chopActions::repeat16, 0.5f }, { 4, chopActions::mute } }, 1);
    const auto longPattern = patternOf ({ { 121, chopActions::swell }, { 123, chopActions::swell } }, 8);

    struct Case
    {
        const char* what;
        int64_t step;
        float chop;
        int row;
        int endFill;
        bool rowOn;
        int expected;
        const tvx::ChopPattern* pattern;
    };

    using namespace chopActions;
    constexpr int repeatRow = chopRowIds::repeat, pitchRow = chopRowIds::pitch, reverseRow = chopRowIds::reverse,
                  decayRow = chopRowIds::decay, tapeRow = chopRowIds::tape;

    const Case cases[] = {
        { "threshold above the amount", 3, 0.4f, repeatRow, 0, true, none, pattern.get() },
        { "threshold reached", 3, 0.5f, repeatRow, 0, true, repeat16, pattern.get() },
        { "threshold with no amount", 3, 0.0f, repeatRow, 0, true, none, pattern.get() },
        { "threshold 0 always plays", 4, 0.0f, decayRow, 0, true, mute, pattern.get() },
        { "a short pattern repeats", 20, 0.0f, decayRow, 0, true, mute, pattern.get() },
        { "row off", 4, 0.0f, decayRow, 0, false, none, pattern.get() },
        { "before the build", -1, 1.0f, decayRow, 0, true, none, pattern.get() },
        { "no pattern", 4, 1.0f, decayRow, 0, true, none, nullptr },
        { "last step before the gap", 125, 0.0f, decayRow, 6, true, mute, pattern.get() },
        { "at the gap", 126, 0.0f, decayRow, 6, true, none, pattern.get() },
        { "+12 for the first half of the last bar", 110, 0.0f, pitchRow, 2, true, pitchUp, nullptr },
        { "before the last bar", 109, 0.0f, pitchRow, 2, true, none, nullptr },
        { "-12 for its second half", 118, 0.0f, pitchRow, 2, true, pitchDown, nullptr },
        { "roll over the last bar", 110, 0.0f, repeatRow, 3, true, repeat32, nullptr },
        { "stutter over the last two beats", 118, 0.0f, repeatRow, 4, true, repeat16, nullptr },
        { "stutter not before", 117, 0.0f, repeatRow, 4, true, none, nullptr },
        { "reverse over the last beat", 122, 0.0f, reverseRow, 5, true, reverse, nullptr },
        { "break overrides the pattern", 123, 0.0f, decayRow, 6, true, mute, longPattern.get() },
        { "break not before the last beat", 121, 0.0f, decayRow, 6, true, swell, longPattern.get() },
        { "break needs the row", 122, 0.0f, decayRow, 6, false, none, nullptr },
        { "a fill on its own row only", 122, 0.0f, repeatRow, 6, true, none, nullptr },
        { "the tape stop fill is no step", 125, 0.0f, tapeRow, 1, true, none, nullptr },
    };

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.endFill = c.endFill;
        settings.chopRows[(size_t) c.row] = c.rowOn;
        EXPECT_EQ (chopActionAt (c.pattern, c.step, c.chop, 31.5, c.row, settings), c.expected) << c.what;
    }

    // The capture rows take TAPE before REPEAT before REVERSE.
    auto all = patternOf ({ { 0, tapeSlow }, { 1, repeat8 }, { 2, reverse } });
    all->steps[0].actions[repeatRow] = repeat8;
    all->steps[0].actions[reverseRow] = reverse;
    all->steps[1].actions[reverseRow] = reverse;

    const EngineSettings settings;
    EXPECT_EQ (firstCaptureRowAction (all.get(), 0, 0.0f, 31.5, settings), tapeSlow);
    EXPECT_EQ (firstCaptureRowAction (all.get(), 1, 0.0f, 31.5, settings), repeat8);
    EXPECT_EQ (firstCaptureRowAction (all.get(), 2, 0.0f, 31.5, settings), reverse);
    EXPECT_EQ (firstCaptureRowAction (all.get(), 3, 0.0f, 31.5, settings), none);
}

TEST (ChopRows, RepeatReplaysTheFirstSliceOfItsRun)
{
    // Steps 4 and 5 are one run of Repeat 1/16; step 8 repeats alone, step 9 starts a new run
    // at 1/32.
    ChopRig rig;
    rig.pattern = patternOf ({ { 4, chopActions::repeat16 }, { 5, chopActions::repeat16 }, { 8, chopActions::repeat16 }, { 9, chopActions::repeat32 } });

    const int total = 12 * 6000;
    const auto inLeft = noise (total, 1);
    const auto inRight = noise (total, 2);
    auto left = inLeft, right = inRight;
    rig.process (false, true, left, &right, 0, total);

    constexpr int edge = 144;   // 3 ms
    constexpr int slice = 6000; // 1/16 at 120 BPM and 48 kHz
    constexpr int jointFade = 48;

    const int start = rig.firstSampleOfStep (4);
    ASSERT_NEAR (start, 24000, 1);

    for (int n = 0; n < start; ++n)
        ASSERT_EQ (left[(size_t) n], inLeft[(size_t) n]) << n;

    // The first slice passes live, the second replays it, on both channels.
    for (int k = edge; k < slice - jointFade; ++k)
        ASSERT_NEAR (left[(size_t) (start + k)], inLeft[(size_t) (start + k)], 1.0e-6f) << k;

    for (int k = slice + jointFade; k < 2 * slice - edge; ++k)
    {
        ASSERT_NEAR (left[(size_t) (start + k)], inLeft[(size_t) (start + k - slice)], 1.0e-6f) << k;
        ASSERT_NEAR (right[(size_t) (start + k)], inRight[(size_t) (start + k - slice)], 1.0e-6f) << k;
    }

    // 48-sample fades at the joint, 3 ms fades at the run's end.
    EXPECT_NEAR (left[(size_t) (start + slice)], 0.0f, 1.0e-6f);
    EXPECT_NEAR (left[(size_t) (start + slice + 24)], 0.5f * inLeft[(size_t) (start + 24)], 1.0e-6f);
    EXPECT_NEAR (left[(size_t) (start + slice - 24)], 0.5f * inLeft[(size_t) (start + slice - 24)], 1.0e-6f);

    const int m = slice - edge / 2;
    const float fadingOut = inLeft[(size_t) (start + 2 * slice - edge / 2)];
    EXPECT_NEAR (left[(size_t) (start + 2 * slice - edge / 2)], fadingOut + (inLeft[(size_t) (start + m)] - fadingOut) * 0.5f, 1.0e-5f);

    // After the run the signal passes again.
    const int single = rig.firstSampleOfStep (8);
    for (int n = rig.firstSampleOfStep (6); n < single; ++n)
        ASSERT_EQ (left[(size_t) n], inLeft[(size_t) n]) << n;

    // A single step is one live slice; the 1/32 step after it starts a run of its own.
    for (int k = edge; k < slice - jointFade; ++k)
        ASSERT_NEAR (left[(size_t) (single + k)], inLeft[(size_t) (single + k)], 1.0e-6f) << k;

    const int second = rig.firstSampleOfStep (9);
    constexpr int shortSlice = 3000;

    for (int k = edge; k < shortSlice - jointFade; ++k)
        ASSERT_NEAR (left[(size_t) (second + k)], inLeft[(size_t) (second + k)], 1.0e-6f) << k;

    for (int k = shortSlice + jointFade; k < 2 * shortSlice - edge; ++k)
        ASSERT_NEAR (left[(size_t) (second + k)], inLeft[(size_t) (second + k - shortSlice)], 1.0e-6f) << k;
}

TEST (ChopRows, AStoppedBuildLetsACaptureRunFinishAndHoldsTheDecayRow)
{
    // Steps 4..7: Reverse and Mute, one run of four sixteenths (24000 samples) each.
    const auto pattern = patternOf ({ { 4, chopActions::reverse }, { 5, chopActions::reverse }, { 6, chopActions::reverse }, { 7, chopActions::reverse }, { 12, chopActions::reverse } });

    for (int s = 4; s < 8; ++s)
        pattern->steps[(size_t) s].actions[chopRowIds::decay] = chopActions::mute;

    const int total = 16 * 6000;
    const auto input = noise (total, 3);
    constexpr int stopAt = 36000; // halfway through the runs

    ChopRig capture;
    capture.pattern = pattern;
    auto reversed = input;
    capture.process (false, true, reversed, nullptr, 0, stopAt);
    capture.running = false;
    capture.process (false, true, reversed, nullptr, stopAt, total);

    const int start = capture.firstSampleOfStep (4);
    const int runLength = capture.firstSampleOfStep (8) - start;
    ASSERT_NEAR (runLength, 24000, 1);

    // The audio before the run start, backwards, on to the end of the run.
    for (int k = 144; k < runLength - 144; ++k)
        ASSERT_NEAR (reversed[(size_t) (start + k)], input[(size_t) (start - k)], 1.0e-6f) << k;

    // Then the signal passes, and a stopped build starts no new run.
    for (int n = start + runLength + 1; n < total; ++n)
        ASSERT_EQ (reversed[(size_t) n], input[(size_t) n]) << n;

    ChopRig decay;
    decay.pattern = pattern;
    auto muted = input;
    decay.process (true, false, muted, nullptr, 0, stopAt);
    decay.running = false;
    decay.process (true, false, muted, nullptr, stopAt, total);

    // The mute a build stops in holds: what it silenced does not come back.
    for (int n = start + 192; n < total; ++n)
        ASSERT_EQ (muted[(size_t) n], 0.0f) << n;

    // Playing on elsewhere, the row lets go of it over its 4 ms edge, not in one sample.
    decay.running = true;
    decay.startBeat = 4.0;
    std::vector<float> resumed (400, 1.0f);
    decay.process (true, false, resumed, nullptr, 0, (int) resumed.size());

    for (int k = 0; k < 192; ++k)
        ASSERT_NEAR (resumed[(size_t) k], k / 192.0f, 1.0e-5f) << k;

    for (int k = 192; k < (int) resumed.size(); ++k)
        ASSERT_EQ (resumed[(size_t) k], 1.0f) << k;
}

TEST (ChopRows, DecayRowEnvelopes)
{
    constexpr double decaySamples = 0.035 * fs;
    constexpr int edge = 192; // 4 ms

    // Short Decay on every step: each sixteenth decays on its own and restarts at the next.
    {
        ChopRig rig;
        rig.pattern = std::make_shared<tvx::ChopPattern>();
        rig.pattern->steps.resize (16);
        for (auto& step : rig.pattern->steps)
            step.actions[chopRowIds::decay] = chopActions::shortDecay;

        std::vector<float> gain (4 * 6000, 1.0f);
        rig.process (true, false, gain, nullptr, 0, (int) gain.size());

        for (int step = 1; step < 4; ++step)
        {
            const int start = rig.firstSampleOfStep (step);
            EXPECT_NEAR (gain[(size_t) start], 1.0f, 1.0e-6f) << step;
            EXPECT_NEAR (gain[(size_t) (start + 1000)], std::exp (-1000.0 / decaySamples), 1.0e-5) << step;
            EXPECT_NEAR (gain[(size_t) (start + 5000)], std::exp (-5000.0 / decaySamples), 1.0e-5) << step;
        }
    }

    // Two-step runs (12000 samples) of the other codes, at sample k of the run.
    struct Case
    {
        int action;
        int k;
        double expected;
    };

    const Case cases[] = {
        { chopActions::mute, 3000, 0.0 },
        { chopActions::mute, edge / 2, 0.5 },
        { chopActions::mute, 12000 - edge / 2, 0.5 },
        { chopActions::release, 6000, 0.25 },
        { chopActions::release, 9000, 0.0625 },
        { chopActions::swell, 3000, 0.0625 },
        { chopActions::swell, 6000, 0.25 },
        { chopActions::reverse, 6000, 1.0 }, // not a code of this row
    };

    for (const auto& c : cases)
    {
        ChopRig rig;
        rig.pattern = patternOf ({ { 2, c.action }, { 3, c.action } });
        if (chopRowOf (c.action) != chopRowIds::decay)
            for (int s : { 2, 3 })
                std::swap (rig.pattern->steps[(size_t) s].actions[chopRowOf (c.action)],
                           rig.pattern->steps[(size_t) s].actions[chopRowIds::decay]);

        std::vector<float> gain (5 * 6000, 1.0f);
        rig.process (true, false, gain, nullptr, 0, (int) gain.size());

        const int start = rig.firstSampleOfStep (2);
        EXPECT_NEAR (gain[(size_t) (start + c.k)], c.expected, 2.0e-4) << c.action << " at " << c.k;
        EXPECT_EQ (gain[(size_t) (start + 12010)], 1.0f) << c.action;
    }
}

TEST (ChopRows, BreakFillMutesTheLastBeatOnlyWithTheDecayRow)
{
    // An 8-bar build with a 1-beat gap: the last four sixteenths before it (beats 30 to 31)
    // are muted, over a Swell the pattern has there. The mute lasts up to the gap, so it does
    // not open again before the drop.
    for (bool rowOn : { true, false })
    {
        ChopRig rig;
        rig.settings.dropGap = 1.0;
        rig.settings.endFill = endFills::breakLastBeat;
        rig.settings.chopRows[chopRowIds::decay] = rowOn;
        rig.pattern = patternOf ({ { 121, chopActions::swell } });
        rig.startBeat = 29.0;

        std::vector<float> gain (2 * 24000, 1.0f);
        rig.process (true, false, gain, nullptr, 0, (int) gain.size());

        const int start = rig.firstSampleOfStep (120);
        ASSERT_NEAR (start, 24000, 1);

        for (int n = 0; n < start; ++n)
            ASSERT_EQ (gain[(size_t) n], 1.0f) << n;

        for (int n = start; n < (int) gain.size(); ++n)
        {
            const int k = n - start;
            const double expected = rowOn ? 1.0 - juce::jlimit (0.0, 1.0, k / 192.0) : 1.0;
            ASSERT_NEAR (gain[(size_t) n], expected, 1.0e-4) << k;
        }
    }
}

TEST (ChopRows, TapeSlowRunSlowsToAHalt)
{
    ChopRig rig;
    rig.pattern = patternOf ({ { 4, chopActions::tapeSlow }, { 5, chopActions::tapeSlow } });

    std::vector<float> signal (8 * 6000);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = rampAt ((double) n);

    rig.process (false, true, signal, nullptr, 0, (int) signal.size());

    const int start = rig.firstSampleOfStep (4);
    constexpr double length = 12000.0;

    // The head has moved by the sum of its falling speeds 1 - i / length.
    for (int k : { 3000, 6000, 11000 })
    {
        const double head = k - k * (k - 1.0) / (2.0 * length);
        const double gain = std::min ((1.0 - k / length) / 0.2, 1.0);
        EXPECT_NEAR (signal[(size_t) (start + k)], rampAt (start + head) * gain, 2.0e-6) << k;
    }
}

TEST (ChopRows, TapeStopSlowsTheBuildToAHaltThenExactSilence)
{
    // Two beats of tape stop before a 1-beat gap at the end of an 8-bar build: beats 29 to 31.
    // A Mute on the DECAY row inside the tape stop stands still.
    ChopRig rig;
    rig.settings.dropGap = 1.0;
    rig.settings.tapeStop = 2.0;
    rig.pattern = patternOf ({ { 118, chopActions::mute }, { 119, chopActions::mute } });
    rig.startBeat = 28.0;

    std::vector<float> signal (4 * 24000); // beats 28 to 32, the end of the build
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = 0.01f + rampAt ((double) n);

    auto left = signal;
    rig.process (true, true, left, nullptr, 0, (int) left.size());

    int tapeStart = 0;
    while (rig.beatOf (tapeStart) < 29.0)
        ++tapeStart;

    int gap = tapeStart;
    while (rig.beatOf (gap) < 31.0)
        ++gap;

    const double length = gap - tapeStart; // 48000 samples

    for (int n = 0; n <= tapeStart; ++n)
        ASSERT_EQ (left[(size_t) n], signal[(size_t) n]) << n;

    for (int k : { 12000, 24000, 40000, 44400, 47000 })
    {
        const double head = k - k * (k - 1.0) / (2.0 * length);
        const double rest = 1.0 - k / length;
        const double expected = (0.01 + rampAt (tapeStart + head)) * std::min (rest / 0.15, 1.0);
        EXPECT_NEAR (left[(size_t) (tapeStart + k)], expected, 1.0e-5) << k;
    }

    for (size_t n = (size_t) gap; n < left.size(); ++n)
        ASSERT_EQ (left[n], 0.0f) << n;
}

TEST (ChopRows, ABuildThatStopsInItsTapeStopStaysSilentUntilItPlaysOn)
{
    // The tape stop of beats 29 to 31 again; the build stops halfway through it, at beat 30.
    constexpr int fade = 240; // 5 ms
    ChopRig rig;
    rig.settings.dropGap = 1.0;
    rig.settings.tapeStop = 2.0;
    rig.startBeat = 28.0;

    std::vector<float> signal (3 * 24000);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = 0.01f + rampAt ((double) n);

    constexpr int stopAt = 48000; // beat 30
    auto left = signal;
    rig.process (false, true, left, nullptr, 0, stopAt);
    const float lastOfTheTape = left[(size_t) stopAt - 1];
    ASSERT_GT (lastOfTheTape, 0.01f);

    // The tape fades to silence within 5 ms and the silence holds: nothing of the build comes back.
    rig.running = false;
    rig.process (false, true, left, nullptr, stopAt, (int) left.size());

    for (int k = 0; k < fade; ++k)
        ASSERT_LE (std::abs (left[(size_t) (stopAt + k)]), 1.01f * lastOfTheTape * (1.0f - (float) k / fade)) << k;

    for (size_t n = (size_t) (stopAt + fade); n < left.size(); ++n)
        ASSERT_EQ (left[n], 0.0f) << n;

    // Played on from the start, the silence lets go over 5 ms.
    rig.running = true;
    rig.startBeat = 0.0;
    std::vector<float> resumed (2 * fade, 0.5f);
    rig.process (false, true, resumed, nullptr, 0, (int) resumed.size());

    for (int k = 0; k < fade; ++k)
        ASSERT_NEAR (resumed[(size_t) k], 0.5f * (float) k / fade, 1.0e-5f) << k;

    for (int k = fade; k < 2 * fade; ++k)
        ASSERT_NEAR (resumed[(size_t) k], 0.5f, 1.0e-6f) << k;

    EXPECT_EQ (resumed.back(), 0.5f);
}

TEST (ChopRows, ATapeSlowIntoTheDropGapLeavesSilenceBehind)
{
    // Tape Slow on the last two sixteenths before the half-beat gap of an 8-bar build (beats
    // 31 to 31.5): the tape runs down into the gap and does not open again at its end.
    ChopRig rig;
    rig.pattern = patternOf ({ { 124, chopActions::tapeSlow }, { 125, chopActions::tapeSlow } });
    rig.startBeat = 30.0;

    std::vector<float> signal (2 * 24000, 0.5f); // beats 30 to 32
    rig.process (false, true, signal, nullptr, 0, (int) signal.size());

    const int gap = rig.firstSampleOfStep (126);
    ASSERT_EQ (signal[(size_t) rig.firstSampleOfStep (124) - 1], 0.5f);

    for (int n = gap; n < (int) signal.size(); ++n)
        ASSERT_EQ (signal[(size_t) n], 0.0f) << n;

    // Stopped there, the silence holds.
    rig.running = false;
    std::vector<float> stopped (4800, 0.5f);
    rig.process (false, true, stopped, nullptr, 0, (int) stopped.size());
    EXPECT_EQ (*std::max_element (stopped.begin(), stopped.end()), 0.0f);
}

TEST (ChopRows, TapeStopStartsFromTheLengthAndTheTapeStopFill)
{
    struct Case
    {
        double tapeStop;
        int endFill;
        double gapStart, expected;
    };

    const Case cases[] = {
        { 0.0, endFills::off, 31.5, chopRowTables::noTapeStop },
        { 0.0, endFills::tapeStop, 31.5, 27.5 }, // the fill alone gives four beats
        { 2.0, endFills::tapeStop, 31.5, 27.5 },
        { 8.0, endFills::tapeStop, 31.5, 23.5 },
        { 8.0, endFills::off, 31.5, 23.5 },
        { 1.0, endFills::breakLastBeat, 31.0, 30.0 },
        { 8.0, endFills::off, 3.5, 0.0 },
    };

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.tapeStop = c.tapeStop;
        settings.endFill = c.endFill;
        EXPECT_DOUBLE_EQ (ChopStage::tapeStopStartFor (settings, c.gapStart), c.expected) << c.tapeStop << " " << c.endFill;
    }
}

TEST (ChopRows, PitchRowFactor)
{
    const auto pattern = patternOf ({ { 3, chopActions::pitchDown }, { 5, chopActions::pitchUp, 0.5f } });

    struct Case
    {
        double position;
        int endFill;
        float chop;
        bool running, rowOn;
        double expected;
    };

    const Case cases[] = {
        { 0.80, endFills::off, 0.0f, true, true, 0.5 },
        { 0.80, endFills::off, 0.0f, false, true, 1.0 },
        { 0.80, endFills::off, 0.0f, true, false, 1.0 },
        { 1.30, endFills::off, 0.4f, true, true, 1.0 },
        { 1.30, endFills::off, 0.6f, true, true, 2.0 },
        { 27.4, endFills::pitchUpThenDown, 0.0f, true, true, 1.0 },
        { 27.5, endFills::pitchUpThenDown, 0.0f, true, true, 2.0 },
        { 29.4, endFills::pitchUpThenDown, 0.0f, true, true, 2.0 },
        { 29.5, endFills::pitchUpThenDown, 0.0f, true, true, 0.5 },
        { 31.4, endFills::pitchUpThenDown, 0.0f, true, true, 0.5 },
        { 31.6, endFills::pitchUpThenDown, 0.0f, true, true, 1.0 }, // in the gap
    };

    ChopStage stage;
    stage.prepare (fs);

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.endFill = c.endFill;
        settings.chopRows[chopRowIds::pitch] = c.rowOn;
        const ChopStage::Chunk chunk { pattern.get(), c.position, beatsPerSample, beatsPerSample, 31.5, chopRowTables::noTapeStop, c.chop, c.running };
        EXPECT_DOUBLE_EQ (stage.pitchFactor (chunk, settings), c.expected) << c.position;
    }
}

//==============================================================================
namespace
{
    std::shared_ptr<tvx::SampleData> makeSine (double rate, int frames)
    {
        auto sample = std::make_shared<tvx::SampleData>();
        sample->sampleRate = rate;
        sample->buffer.setSize (1, frames);

        for (int i = 0; i < frames; ++i)
            sample->buffer.setSample (0, i, 0.5f * (float) std::sin (i * 0.05));

        return sample;
    }

    EngineSettings voiceSettings (int bars)
    {
        EngineSettings settings;
        settings.bars = bars;
        settings.pattern = 20; // a hit on every beat
        settings.gate = 0.0f;
        settings.slots[0].level = 1.0f;
        return settings;
    }

    std::vector<float> renderBuild (BuildEngine& engine, const EngineSettings& settings, double rate)
    {
        const LaneTables lanes {};
        const int total = (int) std::lround (settings.bars * 4.0 * 60.0 / bpm * rate);
        juce::AudioBuffer<float> buffer (2, 512);
        std::vector<float> out;
        out.reserve ((size_t) total);

        const double b = bpm / 60.0 / rate;

        for (int start = 0; start < total; start += 512)
        {
            const int count = std::min (512, total - start);
            engine.render (buffer, 0, count, start * b, bpm, true, settings, lanes, nullptr, -1.0e9);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
        }

        return out;
    }
}

TEST (ChopRows, TheEngineStopsTheTapeOverTheFillOrTheSetLength)
{
    // endFill 1 with no tape stop length still gives 4 beats; a length of 8 lasts 8 beats.
    // Before the tape stop the build is untouched; from the gap on it is exactly silent, even
    // with the gap's effect tails kept.
    constexpr double rate = 24000.0;
    const auto sine = makeSine (rate, (int) rate * 4);

    struct Case
    {
        double tapeStop;
        int endFill;
        double expectedBeats;
    };

    for (const auto& c : { Case { 0.0, endFills::tapeStop, 4.0 }, Case { 8.0, endFills::off, 8.0 } })
    {
        auto settings = voiceSettings (4);
        settings.gapTail = true;

        BuildEngine plain;
        plain.prepare (rate, 512);
        plain.setSample (0, sine);
        const auto reference = renderBuild (plain, settings, rate);

        settings.tapeStop = c.tapeStop;
        settings.endFill = c.endFill;
        BuildEngine stopped;
        stopped.prepare (rate, 512);
        stopped.setSample (0, sine);
        const auto out = renderBuild (stopped, settings, rate);
        ASSERT_EQ (out.size(), reference.size());

        const double b = bpm / 60.0 / rate;
        const double gapStart = settings.bars * 4.0 - settings.dropGap;
        const auto tapeStart = (size_t) ((gapStart - c.expectedBeats) / b);

        size_t firstDifference = 0;
        while (firstDifference < out.size() && std::abs (out[firstDifference] - reference[firstDifference]) < 1.0e-4f)
            ++firstDifference;

        EXPECT_GE (firstDifference + 1, tapeStart) << c.expectedBeats;
        EXPECT_LT (firstDifference, tapeStart + (size_t) (0.5 / b)) << c.expectedBeats;

        const auto silentFrom = (size_t) (gapStart / b) + (size_t) stopped.getLookAheadSamples() + 64;
        for (size_t n = silentFrom; n < out.size(); ++n)
            ASSERT_EQ (out[n], 0.0f) << n;
    }
}

TEST (ChopRows, ThePitchRowSpeedsUpAndSlowsDownTheVoices)
{
    // "+12 then -12 (last bar)" in a 2-bar build with a half-beat gap: beats 3.5 to 5.5 play
    // an octave up, 5.5 to 7.5 an octave down.
    auto settings = voiceSettings (2);
    settings.endFill = endFills::pitchUpThenDown;

    BuildEngine engine;
    engine.prepare (fs, 512);
    engine.setSample (0, makeSine (fs, (int) fs * 10));

    const LaneTables lanes {};
    juce::AudioBuffer<float> buffer (2, chunk);

    auto newestVoicePosition = [&engine] {
        double position = 1.0e18;
        for (const auto& voice : engine.getVoices().getVoices())
            if (voice.active)
                position = std::min (position, voice.position);
        return position;
    };

    int n = 0;

    for (const auto& [beat, factor] : { std::pair { 2.25, 1.0 }, std::pair { 4.25, 2.0 }, std::pair { 6.25, 0.5 } })
    {
        while ((n + chunk) * beatsPerSample < beat)
        {
            engine.render (buffer, 0, chunk, n * beatsPerSample, bpm, true, settings, lanes, nullptr, -1.0e9);
            n += chunk;
        }

        const double before = newestVoicePosition();
        engine.render (buffer, 0, chunk, n * beatsPerSample, bpm, true, settings, lanes, nullptr, -1.0e9);
        n += chunk;
        EXPECT_NEAR (newestVoicePosition() - before, chunk * factor, 1.0e-6) << beat;
    }
}
