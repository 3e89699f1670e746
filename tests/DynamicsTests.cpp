#include "engine/BuildEngine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    constexpr double bpm = 120.0;

    /** A held MIDI note playing a long mono sine from the first sample of a fresh engine, so
        that every run of one rig feeds the output stage the same signal. */
    struct SineRig
    {
        explicit SineRig (double hz, double rate = 48000.0, int frames = 4 * 48000)
            : sampleRate (rate)
        {
            sine = std::make_shared<tvx::SampleData>();
            sine->sampleRate = rate;
            sine->buffer.setSize (1, frames);

            for (int i = 0; i < frames; ++i)
                sine->buffer.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

            settings.midiOnly = true;
            settings.midiHeld = true;
            settings.slots[0].level = 0.4f;
        }

        struct Output
        {
            std::vector<float> left, right;
        };

        /** Plays count samples in blocks of 512 at the given host position. */
        Output play (int count, double hostBeat = 0.0, int channels = 2)
        {
            engine = std::make_unique<BuildEngine>();
            engine->prepare (sampleRate, 512);
            engine->setSample (0, sine);
            engine->queueNoteOn (60, 1.0f);
            beat = 0.0;
            return more (count, hostBeat, channels);
        }

        /** Goes on playing the same engine. */
        Output more (int count, double hostBeat = -1.0e9, int channels = 2)
        {
            Output out;
            juce::AudioBuffer<float> buffer (channels, 512);
            const double beatsPerSample = bpm / 60.0 / sampleRate;

            for (int done = 0; done < count; done += buffer.getNumSamples())
            {
                const int n = std::min (buffer.getNumSamples(), count - done);
                engine->render (buffer, 0, n, beat, bpm, false, settings, lanes, nullptr,
                                hostBeat < -1.0e8 ? hostBeat : hostBeat + done * beatsPerSample);
                beat += n * beatsPerSample;
                out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
                out.right.insert (out.right.end(), buffer.getReadPointer (channels - 1),
                                  buffer.getReadPointer (channels - 1) + n);
            }

            return out;
        }

        /** Sets the slot level so that the signal reaching the output stage has this RMS,
            whatever the stages before it do to a steady sine. */
        void calibrate (float rms)
        {
            const auto saved = settings;
            settings.autoLevelOn = settings.compOn = settings.limOn = settings.scOn = false;
            const auto out = play ((int) sampleRate);
            settings = saved;
            settings.slots[0].level *= rms / stereoRms (out, (int) (0.5 * sampleRate), (int) sampleRate);
        }

        static float stereoRms (const Output& out, int from, int to)
        {
            double sum = 0.0;

            for (int i = from; i < to; ++i)
                sum += (out.left[(size_t) i] * out.left[(size_t) i] + out.right[(size_t) i] * out.right[(size_t) i]) * 0.5;

            return (float) std::sqrt (sum / std::max (1, to - from));
        }

        double sampleRate;
        std::shared_ptr<tvx::SampleData> sine;
        EngineSettings settings;
        LaneTables lanes;
        std::unique_ptr<BuildEngine> engine;
        double beat = 0.0;
    };

    float peakOf (const std::vector<float>& signal)
    {
        float peak = 0.0f;
        for (const float v : signal)
            peak = std::max (peak, std::abs (v));
        return peak;
    }
}

TEST (Dynamics, volumeGainFollowsTheVolLane)
{
    struct Case
    {
        float startDb, lane, gain;
    };

    for (const auto& c : { Case { -9.0f, 1.0f, 1.0f }, Case { -9.0f, 0.52f, std::pow (10.0f, -4.5f / 20.0f) },
                           Case { -9.0f, 0.04f, std::pow (10.0f, -9.0f / 20.0f) },
                           Case { -9.0f, 0.02f, std::pow (10.0f, -9.0f / 20.0f) * 0.5f }, Case { -9.0f, 0.0f, 0.0f },
                           Case { -9.0f, 1.5f, 1.0f }, Case { -200.0f, 0.5f, 0.0f } })
        EXPECT_NEAR (volumeGain (c.startDb, c.lane), c.gain, 1.0e-6f) << c.startDb << " dB, lane " << c.lane;
}

TEST (Dynamics, levellerSettlesWithinItsBounds)
{
    struct Case
    {
        float rms, settledGain;
    };

    // Quiet: the RMS aim (0.158 / 0.05 = 3.16) beats the peak aim (8.9) and is capped at 2.8.
    for (const auto& c : { Case { 0.05f, 2.8f }, Case { 0.1f, 1.58f }, Case { 0.4f, 0.5f } })
    {
        SCOPED_TRACE (c.rms);

        SineRig rig (1000.0);
        rig.settings.compOn = rig.settings.limOn = false;
        rig.calibrate (c.rms);
        const auto out = rig.play (3 * 48000);

        // A first guess from the peak 4 ms in (at most 2), then a slow rise or a fast fall.
        if (c.rms < 0.06f)
        {
            EXPECT_NEAR (SineRig::stereoRms (out, 288, 480) / c.rms, 2.0f, 0.01f);
        }

        EXPECT_NEAR (SineRig::stereoRms (out, 3 * 48000 - 4800, 3 * 48000) / c.rms, c.settledGain, 0.01f);
    }
}

TEST (Dynamics, levellerDropsWithinMillisecondsOnASuddenLoudHit)
{
    SineRig rig (1000.0);
    rig.settings.compOn = rig.settings.limOn = false;
    rig.calibrate (0.05f);
    const auto quiet = rig.play (48000);
    EXPECT_GT (SineRig::stereoRms (quiet, 48000 - 960, 48000) / 0.05f, 2.6f);

    // Seven more voices of the same sine, in phase with the first (1000 whole periods in):
    // eight times the level, far above what the gain allows.
    for (int v = 0; v < 7; ++v)
        rig.engine->queueNoteOn (60, 1.0f);

    const auto out = rig.more (4800);
    const int latency = rig.engine->getLookAheadSamples();
    const auto gainAt = [&] (int ms) { return SineRig::stereoRms (out, latency + 48 * ms, latency + 48 * ms + 96) / 0.4f; };

    // Down from about 2.7 within 10 ms; the 50 ms coefficient alone would still be near 2.4.
    EXPECT_LT (gainAt (10), 1.6f);
}

TEST (Dynamics, compressorReducesAboveItsThresholdWithASoftKnee)
{
    struct Case
    {
        float levelDb, reductionDb;
    };

    // Threshold -18 dB, ratio 4: 10 dB over gives 7.5 dB, at the threshold the knee gives 0.5625.
    for (const auto& c : { Case { -8.0f, 7.5f }, Case { -18.0f, 0.5625f }, Case { -30.0f, 0.0f } })
    {
        SCOPED_TRACE (c.levelDb);

        SineRig rig (1000.0);
        rig.settings.autoLevelOn = rig.settings.limOn = false;
        rig.settings.compThresh = -18.0f;
        rig.settings.compRatio = 4.0f;
        const float rms = std::pow (10.0f, c.levelDb / 20.0f);
        rig.calibrate (rms);

        rig.play (48000);
        rig.engine->takeCompressorReduction();
        const auto out = rig.more (24000);

        EXPECT_NEAR (rig.engine->takeCompressorReduction(), c.reductionDb, 0.03f);
        EXPECT_EQ (rig.engine->takeCompressorReduction(), 0.0f); // read, then 0
        EXPECT_NEAR (SineRig::stereoRms (out, 0, 24000) / rms, std::pow (10.0f, -c.reductionDb / 20.0f), 0.005f);
    }
}

TEST (Dynamics, limiterKeepsEverySampleWithinTheCeilingOrTheClip)
{
    struct Case
    {
        bool limiter;
        float inputDb, bound;
    };

    for (const auto& c : { Case { true, 12.0f, std::pow (10.0f, -1.0f / 20.0f) }, Case { false, 12.0f, 4.0f },
                           Case { false, 18.0f, 4.0f } })
    {
        SCOPED_TRACE (juce::String (c.limiter ? "limiter on, " : "limiter off, ") + juce::String (c.inputDb) + " dB");

        SineRig rig (1000.0);
        rig.settings.autoLevelOn = rig.settings.compOn = false;
        rig.settings.limOn = c.limiter;
        rig.settings.ceiling = -1.0f;
        const float inputPeak = std::pow (10.0f, c.inputDb / 20.0f);
        rig.calibrate (inputPeak / std::sqrt (2.0f));
        const auto out = rig.play (48000);

        const float peak = std::max (peakOf (out.left), peakOf (out.right));
        EXPECT_LE (peak, c.bound);

        if (c.limiter)
        {
            // The look-ahead turns the whole sine down to the ceiling instead of clipping it.
            EXPECT_NEAR (SineRig::stereoRms (out, 24000, 48000) / (c.bound / std::sqrt (2.0f)), 1.0f, 0.02f);
            EXPECT_NEAR (rig.engine->takeLimiterReductionDb(), 20.0f * std::log10 (inputPeak / c.bound), 0.1f);
            EXPECT_EQ (rig.engine->takeLimiterReductionDb(), 0.0f);
        }
        else
        {
            EXPECT_NEAR (peak, std::min (inputPeak, 4.0f), 0.01f);
        }
    }
}

TEST (Dynamics, lookAheadDelaysTheOutputAndIsTheReportedLatency)
{
    struct Case
    {
        double rate;
        int latency;
    };

    for (const auto& c : { Case { 44100.0, 66 }, Case { 48000.0, 72 } })
    {
        SCOPED_TRACE (c.rate);

        auto processor = testing_support::makeProcessor();
        processor->prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor->getLatencySamples(), c.latency);

        SineRig rig (1000.0, c.rate);
        const auto out = rig.play (512);
        EXPECT_EQ (rig.engine->getLookAheadSamples(), c.latency);

        // The sine starts at 0: the first sound leaves the line one sample after the latency.
        for (int i = 0; i <= c.latency; ++i)
            ASSERT_EQ (out.left[(size_t) i], 0.0f) << i;

        EXPECT_NE (out.left[(size_t) c.latency + 1], 0.0f);
    }
}

TEST (Dynamics, sidechainShapeDucksEachHostBeat)
{
    struct Case
    {
        const char* name;
        double hz;
        bool multiband, follow;
        float dip, tolerance; // the level in the first quarter of a beat, against no shaper
    };

    const std::vector<Case> cases {
        { "one band", 1000.0, false, false, 0.0f, 0.002f },
        { "following a build at 0.5", 1000.0, false, true, 0.5f, 0.01f },
        { "three bands, low tone", 60.0, true, false, 0.0f, 0.05f },
        { "three bands, high tone", 8000.0, true, false, 1.0f, 0.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        SineRig rig (c.hz);
        rig.calibrate (0.1f);
        rig.settings.scLen = 2; // "1/4": one beat
        rig.settings.scMulti = c.multiband;
        rig.settings.scFollow = c.follow;
        std::fill (std::begin (rig.lanes.values[lanes::build]), std::end (rig.lanes.values[lanes::build]), 0.5f);

        // The low band is silent for the first quarter of each cycle; the others stay open.
        for (auto& shape : rig.lanes.sidechain)
            std::fill (std::begin (shape), std::end (shape), 1.0f);
        std::fill (rig.lanes.sidechain[0], rig.lanes.sidechain[0] + LaneTables::shapeSize / 4, 0.0f);

        // The host grid is not the build's: the song is 0.3 beats ahead of the build.
        constexpr double hostStart = 0.3;
        constexpr int samplesPerBeat = 24000, count = 4 * samplesPerBeat;
        const auto plain = rig.play (count, hostStart);
        rig.settings.scOn = true;
        const auto shaped = rig.play (count, hostStart);

        const int latency = rig.engine->getLookAheadSamples();
        const auto sampleAt = [&] (double hostBeat) { return latency + (int) ((hostBeat - hostStart) * samplesPerBeat); };
        const auto levelBetween = [&] (double from, double to) {
            return SineRig::stereoRms (shaped, sampleAt (from), sampleAt (to))
                   / SineRig::stereoRms (plain, sampleAt (from), sampleAt (to));
        };

        for (const double hostBeat : { 1.0, 2.0, 3.0 })
        {
            EXPECT_NEAR (levelBetween (hostBeat + 0.02, hostBeat + 0.23), c.dip, c.tolerance) << hostBeat;
            EXPECT_NEAR (levelBetween (hostBeat + 0.3, hostBeat + 0.95), 1.0f, 0.01f) << hostBeat;
        }
    }
}

TEST (Dynamics, aStoppedBuildsSidechainRunsOnButOpensNoFurtherThanAtTheStop)
{
    // A gate on a steady tone, open for the first half of each beat and shut for the second.
    // After the build stops the song goes on: the gate keeps its time, but one that was shut
    // at the stop stays shut, so nothing of the build comes back after its end.
    struct Case
    {
        const char* name;
        double stopBeat;
        bool staysShut;
    };

    for (const auto& c : { Case { "stopped while shut", 1.75, true }, Case { "stopped while open", 1.25, false } })
    {
        SCOPED_TRACE (c.name);
        constexpr double rate = 48000.0, samplesPerBeat = 24000.0; // 120 BPM

        BuildEngine engine;
        engine.prepare (rate, 512);
        engine.setSample (0, testing_support::steadyTone (rate, 4.0, 0.25f));
        engine.queueNoteOn (60, 1.0f);

        EngineSettings settings;
        settings.slots[0].level = 1.0f;
        settings.midiOnly = settings.midiHeld = true;
        settings.autoLevelOn = settings.compOn = settings.limOn = false;
        settings.scOn = true;
        settings.scLen = 2; // "1/4": one beat

        LaneTables lanes;
        std::fill (std::begin (lanes.sidechain[0]), std::end (lanes.sidechain[0]), 0.0f);
        std::fill (lanes.sidechain[0], lanes.sidechain[0] + LaneTables::shapeSize / 2, 1.0f);

        const int stopAt = (int) (c.stopBeat * samplesPerBeat), total = (int) (4 * samplesPerBeat);
        juce::AudioBuffer<float> buffer (2, total);

        for (int k = 0; k < total; k += 512)
            engine.render (buffer, k, std::min (512, total - k), k / samplesPerBeat, 120.0, k < stopAt, settings, lanes,
                           nullptr, k / samplesPerBeat);

        const int latency = engine.getLookAheadSamples();
        const auto levelAt = [&] (double beat) {
            return std::abs (buffer.getSample (0, (int) (beat * samplesPerBeat) + latency));
        };

        const float open = levelAt (1.25);
        ASSERT_GT (open, 0.05f);

        for (const double beat : { 2.25, 3.25 })
            EXPECT_NEAR (levelAt (beat), c.staysShut ? 0.0f : open, 1.0e-4f) << beat;

        for (const double beat : { 1.75, 2.75, 3.75 })
            EXPECT_LT (levelAt (beat), 1.0e-4f) << beat;
    }
}

TEST (Dynamics, silenceStaysSilentAndExtremesStayFiniteAndBounded)
{
    struct Case
    {
        const char* name;
        std::function<void (EngineSettings&)> change;
        bool sounds = true;
    };

    const std::vector<Case> cases {
        { "defaults", [] (EngineSettings&) {} },
        { "everything at its top",
          [] (EngineSettings& s) {
              s.out = 6.0f;
              s.volStart = 0.0f;
              s.ceiling = 0.0f;
              s.compThresh = 0.0f;
              s.compRatio = 10.0f;
              s.scOn = s.scMulti = s.scFollow = true;
              s.scLen = 7;
              s.bandLow = 1000.0f;
              s.bandHigh = 12000.0f;
          } },
        { "everything at its bottom",
          [] (EngineSettings& s) {
              s.out = -24.0f;
              s.volStart = -30.0f;
              s.ceiling = -6.0f;
              s.compThresh = -36.0f;
              s.compRatio = 1.0f;
              s.scOn = s.scMulti = true;
              s.scLen = 0;
              s.scDepth.fill (0.0f);
              s.bandLow = 40.0f;
              s.bandHigh = 800.0f;
          } },
        { "out of range",
          [] (EngineSettings& s) {
              s.out = -1000.0f;
              s.ceiling = -200.0f;
              s.compRatio = -3.0f;
              s.compThresh = -300.0f;
              s.scOn = true;
              s.scLen = 99;
              s.scDepth.fill (5.0f);
              s.bandLow = -10.0f;
              s.bandHigh = 1.0e6f;
          },
          false },
        { "all dynamics off",
          [] (EngineSettings& s) { s.autoLevelOn = s.compOn = s.limOn = false; } },
    };

    for (const auto& c : cases)
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (channels) + " channel(s)");

            SineRig rig (1000.0);
            rig.calibrate (8.0f / std::sqrt (2.0f));
            c.change (rig.settings);
            const float bound = rig.settings.limOn ? std::pow (10.0f, std::max (rig.settings.ceiling, -100.0f) / 20.0f) : 4.0f;

            // No sample to play: nothing comes out.
            rig.engine = std::make_unique<BuildEngine>();
            rig.engine->prepare (48000.0, 512);
            const auto silent = rig.more (12000, 0.0, channels);
            EXPECT_EQ (peakOf (silent.left), 0.0f);
            EXPECT_EQ (peakOf (silent.right), 0.0f);

            // A sine 18 dB over full scale with a NaN in it.
            auto loud = std::make_shared<tvx::SampleData> (*rig.sine);
            loud->buffer.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
            rig.sine = loud;
            const auto out = rig.play (24000, 0.0, channels);

            // Once the NaN has passed, the stage sounds again.
            if (c.sounds)
            {
                EXPECT_GT (peakOf ({ out.left.end() - 4800, out.left.end() }), 0.1f * bound);
            }

            for (const auto* signal : { &out.left, &out.right })
                for (size_t i = 0; i < signal->size(); ++i)
                    ASSERT_TRUE (std::isfinite ((*signal)[i]) && std::abs ((*signal)[i]) <= bound) << i << ": " << (*signal)[i];

            EXPECT_TRUE (std::isfinite (rig.engine->takeCompressorReduction()));
            EXPECT_TRUE (std::isfinite (rig.engine->takeLimiterReductionDb()));
        }
    }
}

//==============================================================================
// The pan law and the global LFO's volume reach the stage through the chunk values.
namespace
{
    struct StageRig
    {
        StageRig()
        {
            stage.prepare (48000.0, 512, lookAhead);
            settings.autoLevelOn = settings.compOn = settings.limOn = false;
            stage.beginCall (settings);
        }

        /** Runs chunks of a steady stereo input (0.5 left, 0.1 right); the output lags the
            input by the look-ahead. */
        SineRig::Output run (int chunks)
        {
            SineRig::Output out;
            std::array<float, ChunkValues::maxSamples> left {}, right {};

            for (int k = 0; k < chunks; ++k)
            {
                left.fill (0.5f);
                right.fill (0.1f);
                chunk.firstRender = first;
                first = false;
                stage.process (left.data(), right.data(), ChunkValues::maxSamples, values, settings, lanes, chunk);
                out.left.insert (out.left.end(), left.begin(), left.end());
                out.right.insert (out.right.end(), right.begin(), right.end());
            }

            return out;
        }

        static constexpr int lookAhead = 72;
        OutputStage stage;
        EngineSettings settings;
        LaneTables lanes;
        ChunkValues values;
        OutputChunk chunk;
        bool first = true;
    };
}

TEST (Dynamics, panLawMovesTheMidAndNarrowsTheSide)
{
    struct Case
    {
        float pan, left, right;
    };

    // Mid 0.3, side 0.2: equal-power pan of the mid, the side scaled by 1 - |pan|.
    const float r2 = std::sqrt (2.0f);
    const float c = std::cos (0.375f * juce::MathConstants<float>::pi), s = std::sin (0.375f * juce::MathConstants<float>::pi);

    for (const auto& k : { Case { 0.0f, 0.5f, 0.1f }, Case { 1.0f, 0.0f, r2 * 0.3f }, Case { -1.0f, r2 * 0.3f, 0.0f },
                           Case { 0.5f, c * r2 * 0.3f + 0.1f, s * r2 * 0.3f - 0.1f } })
    {
        SCOPED_TRACE (k.pan);

        StageRig rig;
        rig.values.pan = k.pan;
        const auto out = rig.run (8);

        EXPECT_NEAR (out.left.back(), k.left, 1.0e-6f);
        EXPECT_NEAR (out.right.back(), k.right, 1.0e-6f);
    }
}

TEST (Dynamics, globalLfoVolumeIsSmoothedUnlessItRunsFast)
{
    struct Case
    {
        const char* name;
        int target;
        bool instant;
        float firstGain; // of the first sample after the change
    };

    // The 1.5 ms smoother ramps over 72 samples at 48 kHz.
    for (const auto& k : { Case { "smoothed", 0, false, 1.0f - 0.75f / 72.0f }, Case { "fast free LFO", 0, true, 0.25f },
                           Case { "aimed at the filter", 1, false, 1.0f } })
    {
        SCOPED_TRACE (k.name);

        StageRig rig;
        rig.run (4);
        rig.settings.lfoTarget = k.target;
        rig.values.lfoDepth = 0.75f;
        rig.values.lfoGain.fill (0.25f);
        rig.values.lfoGainInstant = k.instant;
        const auto out = rig.run (8);

        const size_t change = StageRig::lookAhead;
        EXPECT_NEAR (out.left[change - 1] / 0.5f, 1.0f, 1.0e-6f);
        EXPECT_NEAR (out.left[change] / 0.5f, k.firstGain, 1.0e-5f);
        EXPECT_NEAR (out.left.back() / 0.5f, k.target == 0 ? 0.25f : 1.0f, 1.0e-5f);
    }
}
