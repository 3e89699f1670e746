/*
 * Sends impulses, sines and noise through the sweep filters, band splitter, width, echo and reverb
 * and measures what comes out. Some tests drive one stage alone; others use Chain, which runs the
 * stages chunk by chunk over one shared EffectBus: the splitter fills its bands, width changes
 * them, the sends are made from the result, and echo and reverb read those sends. The stages keep
 * state between calls, so most tests prepare fresh ones. The last tests render a whole
 * BuildEngine, where knobs and lanes set the amounts instead of ChunkValues.
 */
#include "engine/BuildEngine.h"
#include "engine/Effects.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** The effect stages in the order the engine runs them, fed chunk values directly. The voice
        bus stays at 1, so whatever is in the buffer plays as the voices would. */
    struct Chain
    {
        // Prepares each stage for one sample rate. The rate is kept because render needs it to
        // turn a tempo into beats per sample.
        explicit Chain (double rate = fs)
            : sampleRate (rate)
        {
            filters.prepare (rate, 512);
            splitter.prepare (rate);
            width.prepare (rate);
            echo.prepare (rate);
            reverb.prepare (rate);
        }

        // Cuts the range into chunks of at most EffectBus::maxSamples, the most the bus can hold.
        // State carries over from call to call, so a test can render one piece with some values
        // and the next piece with others.
        void render (juce::AudioBuffer<float>& buffer, int start, int count, const ChunkValues& values,
                     const EngineSettings& settings, double bpm = 120.0)
        {
            // bpm / 60 / rate is beats per sample: at 120 BPM and 48 kHz it is 2 / 48000. It is
            // worked out once, since tempo and settings hold still for the whole call.
            const auto call = effectCallFor (settings, bpm / 60.0 / sampleRate, sampleRate);
            splitter.setCrossovers (settings.bandLow, settings.bandHigh);

            for (int k = 0; k < count; k += EffectBus::maxSamples)
            {
                // The last chunk takes whatever is left, which may be less than a full one.
                const int n = std::min (EffectBus::maxSamples, count - k);
                float* left = buffer.getWritePointer (0, start + k);
                // A null right channel is how the stages are told that the buffer is mono.
                float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start + k) : nullptr;

                // The very first chunk sets the smoothed values directly. Later ones ramp to their
                // targets, as they do in a running engine.
                filters.setVoiceBusTarget (1.0f, firstChunk);
                filters.setAmounts (values.hpAmount, values.lpAmount, firstChunk);
                // No track is mixed in, so the two input pointers are null and their level does
                // not matter.
                filters.process (left, right, n, nullptr, nullptr, 0.0f);

                // Without a band choice that needs it, the split is skipped and the signal stays
                // as it is. The later stages get the same flag through call, so they do not read
                // the bands then.
                if (call.split)
                    splitter.splitChunk (left, right, n, bus);

                width.process (left, right, n, values.widthAmount, call, settings.widthBands, bus);
                // After the width and before the echo: the sends carry the widened signal, and the
                // echo's repeats are not in them.
                bus.makeSends (left, right, n, call.split, settings.echoBands, settings.revBands);
                echo.process (left, right, n, values.echoSend, values.echoFeedback, call, bus);
                reverb.process (left, right, n, values.reverbAmount, values.reverbSize, call, bus);
                // Stays false across later render calls too, so only a new Chain starts without
                // ramps.
                firstChunk = false;
            }
        }

        void render (juce::AudioBuffer<float>& buffer, const ChunkValues& values, const EngineSettings& settings,
                     double bpm = 120.0)
        {
            render (buffer, 0, buffer.getNumSamples(), values, settings, bpm);
        }

        double sampleRate;
        SweepFilters filters;
        BandSplitter splitter;
        WidthStage width;
        EchoStage echo;
        ReverbStage reverb;
        EffectBus bus;
        bool firstChunk = true;
    };

    /** Settings with the echo's own filters open, so that repeats keep the shape of what went in. */
    EngineSettings cleanEchoSettings (int type)
    {
        EngineSettings settings;
        settings.echoType = type;
        // A quarter note at 120 BPM lasts half a second, which is 24000 samples at 48 kHz, the
        // distance the echo tests look for.
        settings.echoTime = 3; // "1/4"
        // EchoStage takes its feedback from the chunk values, so tests that want repeats also hand
        // it to echoValues.
        settings.echoFb = 0.0f;
        settings.echoTone = 1.0f;
        settings.echoHp = 20.0f;
        settings.echoLp = 20000.0f;
        return settings;
    }

    // Places single samples of 1 in silence. Whatever comes out elsewhere was made by a stage, and
    // its position gives the delay. The positions have to lie inside the length.
    juce::AudioBuffer<float> impulses (int channels, int length, std::vector<int> at, bool leftOnly = false)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        buffer.clear();

        for (const int i : at)
            for (int c = 0; c < (leftOnly ? 1 : channels); ++c)
                buffer.setSample (c, i, 1.0f);

        return buffer;
    }

    juce::AudioBuffer<float> sine (int channels, int length, double hz, float level = 0.5f)
    {
        juce::AudioBuffer<float> buffer (channels, length);

        // Both channels get the same phase, so the signal is mono. The pitch is right only at 48
        // kHz, since it is worked out from fs.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, level * (float) std::sin (twoPi * hz * i / fs));

        return buffer;
    }

    // The fixed seed gives the same noise on every run. One generator fills the channels one after
    // the other, so left and right differ and the signal has width.
    juce::AudioBuffer<float> noise (int channels, int length, float level = 0.5f, int seed = 7)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    // Level of the samples from `from` up to but not including `to`. An empty range gives 0, since
    // the divisor is never below 1.
    double rms (const float* samples, int from, int to)
    {
        double sum = 0.0;

        for (int i = from; i < to; ++i)
            sum += (double) samples[i] * samples[i];

        return std::sqrt (sum / std::max (1, to - from));
    }

    // The window begins no earlier than sample 0, but it is always 2 * halfWidth + 1 long, so the
    // caller has to leave that much room before the buffer's end.
    float peakAround (const juce::AudioBuffer<float>& buffer, int channel, int centre, int halfWidth)
    {
        return buffer.getMagnitude (channel, std::max (0, centre - halfWidth), 2 * halfWidth + 1);
    }

    // Compares with exactly 0, which works because the stages give true zeros until their first
    // delayed sample arrives. Gives -1 when nothing sounds in the range.
    int firstNonZeroAfter (const float* samples, int from, int to)
    {
        for (int i = from; i < to; ++i)
            if (samples[i] != 0.0f)
                return i;

        return -1;
    }

    ChunkValues echoValues (float send, float feedback)
    {
        ChunkValues values;
        values.echoSend = send;
        values.echoFeedback = feedback;
        return values;
    }

    ChunkValues reverbValues (float amount)
    {
        ChunkValues values;
        values.reverbAmount = amount;
        values.reverbSize = 0.5f;
        return values;
    }

    //==============================================================================
    /** A click on the left channel only, so that a test can tell the sides apart. */
    std::shared_ptr<tvx::SampleData> makeLeftClick()
    {
        // A single sample of 1 at the start and nothing on the right. Whatever is heard on the
        // right later was put there by an effect.
        auto click = std::make_shared<tvx::SampleData>();
        click->sampleRate = fs;
        click->buffer.setSize (2, 2000);
        click->buffer.clear();
        click->buffer.setSample (0, 0, 1.0f);
        return click;
    }

    std::shared_ptr<tvx::SampleData> makeStereoNoise()
    {
        // Two seconds of noise with different sides, so that a mono result can only come from the
        // width stage.
        auto data = std::make_shared<tvx::SampleData>();
        data->sampleRate = fs;
        data->buffer = noise (2, 96000, 0.5f, 3);
        return data;
    }

    /** Settings with the later dynamics out of the way, so that levels and sides stay readable. */
    EngineSettings renderSettings()
    {
        EngineSettings settings;
        settings.pattern = 20; // one hit per beat
        settings.dropGap = 0.0;
        // Auto level, compressor and limiter would follow the loudness of the repeats and change
        // the ratios that the tests compare.
        settings.autoLevelOn = false;
        settings.compOn = false;
        settings.limOn = false;
        return settings;
    }

    void setLane (LaneTables& lanes, int lane, float value)
    {
        // The same value in the whole table, so the amount does not depend on the beat at which
        // the lane is read.
        lanes.on[lane] = true;
        std::fill (std::begin (lanes.values[lane]), std::end (lanes.values[lane]), value);
    }

    /** Plays the hit at beat 0 and then lets the engine run on without triggering more. */
    juce::AudioBuffer<float> renderOneHit (BuildEngine& engine, const EngineSettings& settings, const LaneTables& lanes,
                                           int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        // Only the first chunk may trigger. It contains beat 0, and the pattern's next hit at beat
        // 1 falls into the second call, which has triggering off.
        constexpr int first = BuildEngine::maxChunk;
        engine.render (buffer, 0, first, 0.0, 120.0, true, settings, lanes, nullptr, 0.0);
        // The second call goes on exactly where the first one ended: at 120 BPM there are 2 beats
        // in a second, so `first` samples are first * 2 / fs beats. A wrong position would look
        // like a jump.
        const double beat = first * 2.0 / fs;
        engine.render (buffer, first, length - first, beat, 120.0, false, settings, lanes, nullptr, beat);
        return buffer;
    }
}

//==============================================================================
TEST (Effects, cutoffsAndFadeMeetTheirMarks)
{
    // Input and output of one curve. The amounts below 0 and above 1 show that the curves hold
    // their end values outside the range.
    struct Case
    {
        std::function<float (float)> curve;
        float x, expected;
    };

    const std::vector<Case> cases {
        { hpCutoffHz, -1.0f, 20.0f },
        { hpCutoffHz, 0.0f, 20.0f },
        { hpCutoffHz, 0.85f, 8000.0f },
        { hpCutoffHz, 1.0f, 20000.0f },
        { lpCutoffHz, 0.0f, 20000.0f },
        { lpCutoffHz, 0.85f, 400.0f },
        { lpCutoffHz, 1.0f, 20.0f },
        { lpCutoffHz, 2.0f, 20.0f },
        { filterFade, 0.0f, 1.0f },
        { filterFade, 0.95f, 1.0f },
        { filterFade, 0.975f, 0.5f },
        { filterFade, 1.0f, 0.0f },
    };

    // The tolerance is one part in ten thousand of the expected value, plus a little that still
    // works where the expected value is 0. The fade's middle value is (1 - 0.975) / 0.05 = 0.5.
    for (const auto& c : cases)
        EXPECT_NEAR (c.curve (c.x), c.expected, c.expected * 1.0e-4f + 1.0e-6f) << c.x;
}

TEST (Effects, voiceBusGainFollowsTheLengthOfTheCurrentHit)
{
    // A beat position followed by a length. The hit that counts is the last one at or before the
    // position: 2.1 lies in the second, 2.255 in the third, and 9.0 is still the fourth.
    const std::vector<HitEvent> hits { { 1.0, 1.0 }, { 2.0, 0.25 }, { 2.25, 0.01 }, { 2.26, 8.0 } };

    struct Case
    {
        double position;
        float expected;
    };

    // Before the first hit the first one stands in; sixteenths play quieter, long hits louder.
    for (const auto& c : std::vector<Case> { { 0.0, 2.0f }, { 1.5, 2.0f }, { 2.1, 1.1487f }, { 2.255, 0.7f }, { 9.0, 2.5f } })
        EXPECT_NEAR (voiceBusGainFor (hits, c.position), c.expected, 1.0e-3f) << c.position;

    // With no hits at all the gain is that of a hit one beat long.
    EXPECT_FLOAT_EQ (voiceBusGainFor ({}, 3.0), 2.0f);
}

//==============================================================================
TEST (SweepFilters, passAndStopTheBandsTheirAmountsSet)
{
    struct Case
    {
        const char* name;
        float hp, lp;
        double hz;
        // Wide enough for a two-pole filter: 1 kHz is three octaves below 8 kHz, so roughly
        // (1/8)^2 = 0.016 of it is left, under the limit of 0.03.
        double minGain, maxGain;
    };

    const std::vector<Case> cases {
        { "both at rest", 0.0f, 0.0f, 1000.0, 0.999, 1.001 },
        { "high-pass just on", 0.001f, 0.0f, 1000.0, 0.99, 1.01 },
        { "high-pass at 8 kHz", 0.85f, 0.0f, 1000.0, 0.0, 0.03 },
        { "low-pass at 400 Hz", 0.0f, 0.85f, 4000.0, 0.0, 0.03 },
        { "low-pass at 400 Hz, below it", 0.0f, 0.85f, 60.0, 0.95, 1.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SweepFilters filters;
        filters.prepare (fs, 512);
        // True sets gain and amounts at once, so the measurement is not spoilt by a ramp.
        filters.setVoiceBusTarget (1.0f, true);
        filters.setAmounts (c.hp, c.lp, true);

        auto buffer = sine (2, 24000, c.hz);
        juce::AudioBuffer<float> input (buffer);
        filters.process (buffer.getWritePointer (0), buffer.getWritePointer (1), 24000, nullptr, nullptr, 0.0f);

        // Only the second half is measured, after the filters have settled, and on the right
        // channel, so a filter that handled just the left would fail.
        const double gain = rms (buffer.getReadPointer (1), 12000, 24000) / rms (input.getReadPointer (1), 12000, 24000);
        EXPECT_GE (gain, c.minGain);
        EXPECT_LE (gain, c.maxGain);
    }
}

/** The sweep as juce's own filter runs it, one sample at a time, for SweepFilters to match. */
struct ReferenceSweep
{
    // The ramps last 80 ms for the voice gain, 30 ms for moving the filters in and out of the
    // path, and 20 ms for the fade to silence.
    explicit ReferenceSweep (double rate)
    {
        const juce::dsp::ProcessSpec spec { rate, 512, 2 };
        highPass.prepare (spec);
        highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        lowPass.prepare (spec);
        lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        voiceGain.reset (rate, 0.08);
        mix.reset (rate, 0.03);
        fade.reset (rate, 0.02);
        // A linear SmoothedValue begins at 0, which would start the reference in silence.
        fade.setCurrentAndTargetValue (1.0f);
    }

    // The cutoffs are read from the filters under test, so this has to be called after their own
    // setAmounts. The comparison then covers the filtering, mixing and ramps, not the cutoff
    // curves.
    void setAmounts (const SweepFilters& filters, float voiceBus, float hp, float lp, bool first)
    {
        lowPass.setCutoffFrequency (filters.getLowPassCutoff());
        highPass.setCutoffFrequency (filters.getHighPassCutoff());
        // The filter that is further closed decides: with lp at 0.97 the fade goes to (1 - 0.97) /
        // 0.05 = 0.6, whatever a smaller hp says.
        const float fadeTo = std::min (filterFade (hp), filterFade (lp));
        // An amount of 0.0005 or less counts as off, and the dry signal takes over.
        const float mixTo = hp > 0.0005f || lp > 0.0005f ? 1.0f : 0.0f;

        if (first)
        {
            voiceGain.setCurrentAndTargetValue (voiceBus);
            mix.setCurrentAndTargetValue (mixTo);
            fade.setCurrentAndTargetValue (fadeTo);
        }
        else
        {
            voiceGain.setTargetValue (voiceBus);
            mix.setTargetValue (mixTo);
            fade.setTargetValue (fadeTo);
        }
    }

    void process (float* left, float* right, int count, const float* inputLeft, const float* inputRight, float level)
    {
        for (int i = 0; i < count; ++i)
        {
            // Taken once per sample and shared by both channels. If they were taken per channel,
            // the ramps would run twice as fast in stereo and the sides would differ.
            const float g = voiceGain.getNextValue(), m = mix.getNextValue(), f = fade.getNextValue();

            for (int c = 0; c < (right != nullptr ? 2 : 1); ++c)
            {
                float& sample = c == 0 ? left[i] : right[i];
                float input = 0.0f;

                // A mono output gets the mean of the two input sides. The track is added after the
                // voice gain, so that gain does not touch it.
                if (inputLeft != nullptr)
                    input = (right != nullptr ? (c == 0 ? inputLeft[i] : inputRight[i])
                                              : (inputLeft[i] + inputRight[i]) * 0.5f)
                            * level;

                const float x = sample * g + input;
                // Low-pass first, then high-pass. The other order would round differently, and the
                // test compares bit for bit. Both filters run even when the mix is 0, so their
                // state follows the signal.
                const float y = highPass.processSample (c, lowPass.processSample (c, x));
                // At m = 0 this is exactly x, and at f = 0 it is exactly 0, which is why other
                // tests can ask for equality there.
                sample = (x + (y - x) * m) * f;
            }
        }

        // Clears tiny filter states once per call, so the reference has to get the same chunk
        // lengths as the filters under test.
        highPass.snapToZero();
        lowPass.snapToZero();
    }

    juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> voiceGain, mix, fade;
};

// Both sides get the same noise in the same chunks for 600 rounds, while the amounts sweep, rest
// and fade. One rounding difference is enough to fail.
TEST (SweepFilters, matchJuceStateVariableFilterBitForBit)
{
    struct Case
    {
        const char* name;
        int channels;
        bool withInput;
        // The longest fixed chunk here is 100, and the changing ones reach 32, so the vectors of
        // 128 samples are long enough.
        int chunk; // 0: lengths that change from chunk to chunk
        double rate;
    };

    const std::vector<Case> cases {
        { "stereo", 2, false, 32, 48000.0 },
        { "stereo with input", 2, true, 0, 48000.0 },
        { "mono", 1, false, 7, 44100.0 },
        { "mono with input", 1, true, 0, 96000.0 },
        { "stereo, single samples", 2, true, 1, 48000.0 },
        { "stereo, long blocks", 2, false, 100, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SweepFilters filters;
        filters.prepare (c.rate, 512);
        ReferenceSweep reference (c.rate);
        juce::Random random (7);
        std::vector<float> left (128), right (128), inLeft (128), inRight (128);

        for (int k = 0; k < 600; ++k)
        {
            // With chunk 0 the lengths go 1, 6, 11 and so on, up to 32, so they also include
            // lengths that do not fill whole groups of samples.
            const int n = c.chunk > 0 ? c.chunk : 1 + (k * 5) % 32;
            const bool first = k == 0;
            // Five stages of 60 chunks, gone through twice: at rest, hp rising to 0.71, lp rising
            // to 0.94, both set with lp in its fade, and at rest again. The changes between stages
            // start the ramps anew.
            const int stage = (k / 60) % 5;
            const float hp = stage == 1 ? 0.012f * (float) (k % 60) : (stage == 3 ? 0.3f : 0.0f);
            const float lp = stage == 2 ? 0.016f * (float) (k % 60) : (stage == 3 ? 0.97f : 0.0f);
            // Changes every 40 chunks, out of step with the stages, so the gain ramp overlaps with
            // different states of the filters.
            const float voiceBus = (k / 40) % 2 != 0 ? 0.5f : 1.0f;

            filters.setVoiceBusTarget (voiceBus, first);
            filters.setAmounts (hp, lp, first);
            // Must follow filters.setAmounts, whose cutoffs it reads.
            reference.setAmounts (filters, voiceBus, hp, lp, first);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = random.nextFloat() - 0.5f;
                right[(size_t) i] = random.nextFloat() - 0.5f;
                inLeft[(size_t) i] = random.nextFloat() - 0.5f;
                inRight[(size_t) i] = random.nextFloat() - 0.5f;
            }

            // Copied before either side runs, because both work in place.
            auto expectedLeft = left, expectedRight = right;
            float* r = c.channels == 2 ? right.data() : nullptr;
            float* expectedR = c.channels == 2 ? expectedRight.data() : nullptr;
            const float* il = c.withInput ? inLeft.data() : nullptr;
            const float* ir = c.withInput ? inRight.data() : nullptr;

            filters.process (left.data(), r, n, il, ir, 0.7f);
            reference.process (expectedLeft.data(), expectedR, n, il, ir, 0.7f);

            for (int i = 0; i < n; ++i)
            {
                // The first difference ends the test, since the filters carry it on into later
                // samples.
                ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << "chunk " << k << ", sample " << i;
                if (r != nullptr)
                {
                    ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << "chunk " << k << ", sample " << i;
                }
            }
        }
    }
}

// Checks that the ramps end exactly. Once the mix is at 0 the output is the input bit for bit, and
// once the fade is at 0 it is true silence.
TEST (SweepFilters, fadeOutOfThePathAt30msAndToSilenceAt20ms)
{
    SweepFilters filters;
    filters.prepare (fs, 512);
    filters.setVoiceBusTarget (1.0f, true);
    filters.setAmounts (0.6f, 0.3f, true);

    // Fills the filter states with signal, so the way out of the path starts from filters that are
    // really working.
    auto warmUp = sine (2, 4800, 3000.0);
    filters.process (warmUp.getWritePointer (0), warmUp.getWritePointer (1), 4800, nullptr, nullptr, 0.0f);

    // Both amounts back at 0: after 30 ms the filters are out of the path.
    filters.setAmounts (0.0f, 0.0f, false);
    auto buffer = sine (2, 4800, 3000.0);
    const juce::AudioBuffer<float> input (buffer);
    filters.process (buffer.getWritePointer (0), buffer.getWritePointer (1), 4800, nullptr, nullptr, 0.0f);

    // Sample 100 is about 2 ms into the 30 ms, where part of the filtered signal must still be
    // heard. This rules out a switch without a ramp.
    EXPECT_NE (buffer.getSample (0, 100), input.getSample (0, 100));
    // 30 ms at 48 kHz are 1440 samples.
    for (int i = 1440; i < 4800; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;

    // An hp amount of 1 puts the high-pass at its top and fades to silence within 20 ms.
    filters.setAmounts (1.0f, 0.0f, false);
    EXPECT_FLOAT_EQ (filters.getHighPassCutoff(), 20000.0f);
    filters.process (buffer.getWritePointer (0), buffer.getWritePointer (1), 4800, nullptr, nullptr, 0.0f);

    // 20 ms at 48 kHz are 960 samples.
    for (int i = 960; i < 4800; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.0f) << i;

    SweepFilters at44k;
    at44k.prepare (44100.0, 512);
    // At this rate the top of the curve, 20 kHz, is too close to half the sample rate. The limit
    // of 0.45 x 44100 gives 19845 Hz.
    at44k.setAmounts (1.0f, 1.0f, true);
    EXPECT_FLOAT_EQ (at44k.getHighPassCutoff(), 19845.0f); // 0.45 x the sample rate
    EXPECT_NEAR (at44k.getLowPassCutoff(), 20.0f, 1.0e-3f);
}

// The gain falls from 2 to 0.5 over 80 ms, or 3840 samples, while the input is added at its own
// level. With voices at a constant 1, each output sample is simply the gain plus 0.25.
TEST (SweepFilters, voiceBusGainRampsOver80msAndLeavesTheInputAlone)
{
    SweepFilters filters;
    filters.prepare (fs, 512);
    filters.setVoiceBusTarget (2.0f, true);
    filters.setAmounts (0.0f, 0.0f, true);

    constexpr int length = 4800;
    std::vector<float> left (length, 1.0f), right (length, 1.0f), input (length, 0.25f);
    // False asks for a ramp from the value set just before.
    filters.setVoiceBusTarget (0.5f, false);
    filters.process (left.data(), right.data(), length, input.data(), input.data(), 1.0f);

    EXPECT_NEAR (left[0], 2.0f + 0.25f, 1.0e-3f);     // the first step of the ramp
    // Index 1919 is the 1920th step, half of 3840, where the gain is 2 - 1.5 / 2 = 1.25.
    EXPECT_NEAR (left[1919], 1.25f + 0.25f, 1.0e-3f); // halfway through 80 ms
    EXPECT_FLOAT_EQ (left[3839], 0.5f + 0.25f);       // arrived
    EXPECT_FLOAT_EQ (right[length - 1], 0.75f);
}

//==============================================================================
TEST (BandSplitter, crossoversAreClampedAndMoveOnlyForRealChanges)
{
    struct Case
    {
        double rate;
        float low, high, expectedLow, expectedHigh;
    };

    const std::vector<Case> cases {
        { fs, 1500.0f, 1600.0f, 1500.0f, 2250.0f },     // the high one keeps 1.5 x the low one
        { fs, 10.0f, 2500.0f, 30.0f, 2500.0f },         // the low one no lower than 30 Hz
        { fs, 5000.0f, 2500.0f, 2000.0f, 3000.0f },     // nor higher than 2 kHz
        { fs, 150.0f, 30000.0f, 150.0f, 16000.0f },     // the high one at most 16 kHz
        { 22050.0, 150.0f, 16000.0f, 150.0f, 9922.5f }, // and at most 0.45 x the sample rate
    };

    for (const auto& c : cases)
    {
        BandSplitter splitter;
        splitter.prepare (c.rate);
        // What prepare sets before any setting arrives. The first setCrossovers moves on from
        // here.
        EXPECT_FLOAT_EQ (splitter.getLowCrossover(), 150.0f);
        EXPECT_FLOAT_EQ (splitter.getHighCrossover(), 2500.0f);

        splitter.setCrossovers (c.low, c.high);
        EXPECT_FLOAT_EQ (splitter.getLowCrossover(), c.expectedLow) << c.low;
        EXPECT_FLOAT_EQ (splitter.getHighCrossover(), c.expectedHigh) << c.high;
    }

    BandSplitter splitter;
    splitter.prepare (fs);
    // Changes of 0.4 and 0.5 Hz are dropped, while 0.6 and 1 Hz are taken below. The second call
    // is measured against the crossovers still in use, not against the values that were asked for
    // here.
    splitter.setCrossovers (150.4f, 2500.5f);
    EXPECT_FLOAT_EQ (splitter.getLowCrossover(), 150.0f);
    EXPECT_FLOAT_EQ (splitter.getHighCrossover(), 2500.0f);
    splitter.setCrossovers (150.6f, 2501.0f);
    EXPECT_FLOAT_EQ (splitter.getLowCrossover(), 150.6f);
    EXPECT_FLOAT_EQ (splitter.getHighCrossover(), 2501.0f);
}

// A tone is sent well inside each band. Its own band must hold more than nine tenths of the
// energy, and the bands together must keep its level.
TEST (BandSplitter, bandsSortTheSpectrumAndSumToTheWholeSignal)
{
    struct Case
    {
        double hz;
        int band;
    };

    for (const auto& c : std::vector<Case> { { 50.0, EffectBus::low }, { 700.0, EffectBus::mid }, { 9000.0, EffectBus::high } })
    {
        BandSplitter splitter;
        splitter.prepare (fs);
        EffectBus bus;

        auto buffer = sine (2, 48000, c.hz);
        const juce::AudioBuffer<float> input (buffer);
        std::array<double, 3> bandEnergy {};

        // Only full chunks are split, so the length has to be a multiple of EffectBus::maxSamples.
        for (int k = 0; k < 48000; k += EffectBus::maxSamples)
        {
            splitter.splitChunk (buffer.getWritePointer (0, k), buffer.getWritePointer (1, k), EffectBus::maxSamples, bus);

            // The first half second is left for the crossover filters to settle.
            if (k >= 24000)
                for (size_t b = 0; b < 3; ++b)
                    for (const float x : bus.bands[b][0])
                        bandEnergy[b] += (double) x * x;
        }

        const double total = bandEnergy[0] + bandEnergy[1] + bandEnergy[2];
        EXPECT_GT (bandEnergy[(size_t) c.band] / total, 0.9) << c.hz;
        // splitChunk also writes the sum of the bands back to the buffer. Levels are compared and
        // not samples, because crossover filters turn the phase.
        EXPECT_NEAR (rms (buffer.getReadPointer (1), 24000, 48000) / rms (input.getReadPointer (1), 24000, 48000), 1.0, 0.01)
            << c.hz;
    }
}

//==============================================================================
TEST (WidthStage, widthMinusOneIsMonoInEveryBandWhateverTheBandSwitches)
{
    // Width -1 has to give the same result for every type, including those that delay or modulate
    // one side.
    for (int type = 0; type < effectTables::numWidthTypes; ++type)
    {
        SCOPED_TRACE (type);
        EngineSettings settings;
        settings.widthType = type;
        // With only the middle band chosen, a stage that narrowed just the chosen bands would
        // leave the low and high ones in stereo.
        settings.widthBands = { false, true, false };
        const auto call = effectCallFor (settings, 2.0 / fs, fs);
        // The bands are compared below, and they hold the signal only when the split is on.
        ASSERT_TRUE (call.split);

        BandSplitter splitter;
        splitter.prepare (fs);
        WidthStage width;
        width.prepare (fs);
        EffectBus bus;
        auto buffer = noise (2, 4800);

        for (int k = 0; k < 4800; k += EffectBus::maxSamples)
        {
            float* left = buffer.getWritePointer (0, k);
            float* right = buffer.getWritePointer (1, k);
            splitter.splitChunk (left, right, EffectBus::maxSamples, bus);
            width.process (left, right, EffectBus::maxSamples, -1.0f, call, settings.widthBands, bus);

            for (int i = 0; i < EffectBus::maxSamples; ++i)
            {
                ASSERT_EQ (left[i], right[i]) << k + i;
                // The sends are made from the bands, so a band still in stereo would give a stereo
                // echo or reverb although the dry signal is mono.
                for (const auto& band : bus.bands)
                    ASSERT_EQ (band[0][(size_t) i], band[1][(size_t) i]) << k + i;
            }
        }
    }
}

// Checks two rules of the stage together: after it has run, the full signal is still the sum of
// the bands, and widening leaves the bands that are switched off bit for bit as they were.
TEST (WidthStage, widensOnlyTheChosenBandsAndKeepsTheFullSignalTheirSum)
{
    struct Case
    {
        int type;
        float width;
        std::array<bool, 3> bands;
    };

    const std::vector<Case> cases {
        { 0, 0.8f, { false, true, true } },
        { 1, 0.8f, { false, false, true } },
        { 2, 1.0f, { true, false, true } },
        { 3, 1.0f, { false, true, false } },
        { 3, -0.5f, { true, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", width " << c.width);
        EngineSettings settings;
        settings.widthType = c.type;
        settings.widthBands = c.bands;
        const auto call = effectCallFor (settings, 2.0 / fs, fs);

        BandSplitter splitter;
        splitter.prepare (fs);
        WidthStage width;
        width.prepare (fs);
        EffectBus bus;
        auto buffer = noise (2, 9600);
        double change = 0.0;

        for (int k = 0; k < 9600; k += EffectBus::maxSamples)
        {
            float* left = buffer.getWritePointer (0, k);
            float* right = buffer.getWritePointer (1, k);
            splitter.splitChunk (left, right, EffectBus::maxSamples, bus);
            // A copy, because the stage changes the bands in place.
            const auto before = bus.bands;
            width.process (left, right, EffectBus::maxSamples, c.width, call, settings.widthBands, bus);

            for (int i = 0; i < EffectBus::maxSamples; ++i)
            {
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    const float full = ch == 0 ? left[i] : right[i];
                    const float sum = bus.bands[0][ch][(size_t) i] + bus.bands[1][ch][(size_t) i] + bus.bands[2][ch][(size_t) i];
                    // With a small tolerance, since the stage may reach the full signal and the
                    // bands by different sums.
                    ASSERT_NEAR (full, sum, 1.0e-5f) << k + i;

                    for (size_t b = 0; b < 3; ++b)
                    {
                        const float moved = bus.bands[b][ch][(size_t) i] - before[b][ch][(size_t) i];
                        // Adds up the change over both sides and the three bands, so the check at
                        // the end shows that the width did something at all.
                        change += std::abs (moved);

                        // Narrowing reaches every band; widening only those with width on.
                        if (c.width > 0.0f && ! c.bands[b])
                        {
                            ASSERT_EQ (moved, 0.0f) << "band " << b;
                        }
                    }
                }
            }
        }

        EXPECT_GT (change, 1.0);
    }
}

// The right side is the impulse 24 samples late, 0.5 ms at 48 kHz. It enters in the first call at
// sample 10 and comes out in the second at 34, so the delay has to survive from call to call.
TEST (WidthStage, haasKeepsTheRightSideHalfAMillisecondLateAtWidthZero)
{
    EngineSettings settings;
    settings.widthType = effectTables::haas;
    const auto call = effectCallFor (settings, 2.0 / fs, fs);

    WidthStage width;
    width.prepare (fs);
    EffectBus bus;
    auto buffer = impulses (2, 256, { 10 });
    // The default band choice is used and no splitter runs: the stage works on the whole signal.
    width.process (buffer.getWritePointer (0), buffer.getWritePointer (1), 32, 0.0f, call, settings.widthBands, bus);
    width.process (buffer.getWritePointer (0, 32), buffer.getWritePointer (1, 32), 32, 0.0f, call, settings.widthBands, bus);

    EXPECT_EQ (buffer.getSample (0, 10), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 10), 0.0f);
    EXPECT_NEAR (buffer.getSample (1, 34), 1.0f, 1.0e-5f); // 24 samples at 48 kHz

    // A mono buffer has no width.
    std::vector<float> mono (32, 0.5f);
    // Even at full width a null right channel must be neither read nor written, and the left must
    // stay as it is.
    width.process (mono.data(), nullptr, 32, 1.0f, call, settings.widthBands, bus);
    EXPECT_EQ (mono, std::vector<float> (32, 0.5f));
}

//==============================================================================
TEST (EchoStage, quarterNoteAt120BpmRepeatsEvery24000SamplesOnTheRightSides)
{
    // 2 beats a second at 48 kHz make 24000 samples to the beat, and the setting is one beat long.
    EXPECT_DOUBLE_EQ (effectCallFor (cleanEchoSettings (0), 2.0 / fs, fs).echoDelay, 24000.0);

    struct Case
    {
        int type;
        // Ping-pong starts on the left and changes sides, stereo keeps the side the impulse came
        // in on, and mono puts the repeats on both.
        std::array<int, 3> sideOfRepeat; // 0 left, 1 right, 2 both alike
    };

    for (const auto& c : std::vector<Case> { { effectTables::pingPong, { 0, 1, 0 } },
                                             { effectTables::stereoEcho, { 0, 0, 0 } },
                                             { effectTables::monoEcho, { 2, 2, 2 } } })
    {
        SCOPED_TRACE (c.type);
        auto settings = cleanEchoSettings (c.type);
        settings.echoFb = 0.3f;

        // The wet gain ramps at the start, so an impulse at sample 0 would meet a gain still on
        // its way.
        constexpr int at = 64; // after the first chunk, so the wet gain has arrived
        // The impulse is on the left only; otherwise the three types could not be told apart. Four
        // beats leave room for the third repeat at 72064 and the window around it.
        auto buffer = impulses (2, 4 * 24000, { at }, true);
        Chain chain;
        chain.render (buffer, echoValues (0.5f, settings.echoFb), settings);

        for (size_t r = 0; r < 3; ++r)
        {
            const int centre = at + 24000 * (int) (r + 1);
            const float left = std::abs (buffer.getSample (0, centre));
            const float right = std::abs (buffer.getSample (1, centre));
            const float loudest = std::max (left, right);

            ASSERT_GT (loudest, 0.01f) << "repeat " << r;
            // The loudest sample within 200 on either side has to be the centre itself, so a
            // repeat that is one sample off fails.
            EXPECT_FLOAT_EQ (loudest, std::max (peakAround (buffer, 0, centre, 200), peakAround (buffer, 1, centre, 200)));

            if (c.sideOfRepeat[r] == 2)
                EXPECT_FLOAT_EQ (left, right);
            else
                EXPECT_EQ (c.sideOfRepeat[r] == 0 ? right : left, 0.0f) << "repeat " << r;
        }
    }
}

// The feedback is set to 0.85, yet the measured ratio is 0.9: at full send the stage raises it,
// and no further than that. Below 1, each repeat is still quieter than the one before.
TEST (EchoStage, fullSendCapsTheFeedbackAt09WithTheDryAt045)
{
    auto settings = cleanEchoSettings (effectTables::stereoEcho);
    settings.echoFb = 0.85f;

    constexpr int at = 64;
    auto buffer = impulses (2, 3 * 24000 + 200, { at });
    Chain chain;
    chain.render (buffer, echoValues (1.0f, settings.echoFb), settings);

    // The dry impulse shows how far the direct signal is lowered at full send.
    EXPECT_FLOAT_EQ (buffer.getSample (0, at), 0.45f);
    const float first = buffer.getSample (0, at + 24000);
    const float second = buffer.getSample (0, at + 48000);
    ASSERT_GT (first, 0.0f);
    // One trip round the loop separates the first repeat from the second, so their ratio is the
    // feedback itself and the wet gain cancels out.
    EXPECT_NEAR (second / first, 0.9f, 1.0e-5f);
}

TEST (EchoStage, tapeDarkensItsRepeatsWithTheToneOpen)
{
    // How much of the second repeat's impulse sits in its loudest sample: 1 for a clean repeat,
    // the share of a one-pole's first sample for a darkened one. The window takes in the tape's
    // wow, which moves each repeat by up to 0.4 % of the delay.
    const auto sharpnessOfSecondRepeat = [] (int type) {
        auto settings = cleanEchoSettings (type);
        settings.echoFb = 0.5f;
        // At 0.4 % of 24000 the wow moves a repeat by up to 96 samples, so by up to 192 for the
        // second. The window of 400 on either side holds that easily.
        constexpr int at = 64, centre = at + 48000, halfWidth = 400;
        auto buffer = impulses (2, 3 * 24000, { at });
        Chain chain;
        chain.render (buffer, echoValues (0.5f, settings.echoFb), settings);

        double sum = 0.0;
        for (int i = centre - halfWidth; i <= centre + halfWidth; ++i)
            sum += std::abs (buffer.getSample (0, i));

        // With no repeat at all the share would be 0 / 0, so 0 is given, which fails the check of
        // the clean echo.
        return sum > 0.0 ? peakAround (buffer, 0, centre, halfWidth) / sum : 0.0;
    };

    // The clean repeat is one single sample, so its loudest sample is the whole sum.
    EXPECT_NEAR (sharpnessOfSecondRepeat (effectTables::stereoEcho), 1.0, 1.0e-6);
    EXPECT_LT (sharpnessOfSecondRepeat (effectTables::tapeEcho), 0.4);
}

// An echo time outside the table takes the nearest entry. The delay is then kept between one
// sample and the line's length less 4, which very slow and very fast tempos would otherwise leave.
TEST (EchoStage, delayIsClampedToOneSampleAndTheLine)
{
    struct Case
    {
        int echoTime;
        double bpm;
        double expected;
    };

    const double longest = EchoStage::lineLengthFor (fs) - 4;

    // The first entry is a sixteenth: 24000 / 4 = 6000. The last is a quarter-note triplet: 24000
    // x 2 / 3 = 16000. At ten million BPM a sixteenth would be 0.07 samples, so it is raised to 1.
    for (const auto& c : std::vector<Case> { { -3, 120.0, 6000.0 },
                                             { 99, 120.0, 16000.0 }, // "1/4 triplet"
                                             { 5, 1.0, longest },
                                             { 0, 1.0e7, 1.0 } })
    {
        auto settings = cleanEchoSettings (0);
        settings.echoTime = c.echoTime;
        // The tolerance is far below one sample, so a delay rounded to whole samples would fail on
        // a value that is not whole.
        EXPECT_NEAR (effectCallFor (settings, c.bpm / 60.0 / fs, fs).echoDelay, c.expected, 1.0e-6) << c.echoTime;
    }
}

TEST (EchoStage, aDelayAHairOverWholeSamplesStillReadsInsideTheLine)
{
    // The read position falls a rounding error below zero here and wraps onto the line's very
    // end, the case a slow tempo meets in a bounce. The address sanitizer sees any read past it.
    auto settings = cleanEchoSettings (effectTables::stereoEcho);
    auto call = effectCallFor (settings, 2.0 / fs, fs);
    // The next double above 24000, about 4e-12 more. Set by hand, because the settings give the
    // round number here.
    call.echoDelay = std::nextafter (24000.0, 1.0e9);

    EchoStage echo;
    echo.prepare (fs);
    EffectBus bus;
    constexpr int n = EffectBus::maxSamples;
    float repeat = 0.0f;

    // The first chunk is silent, so the wet gain has arrived when the impulse comes in at sample
    // n. Its repeat is then due at n + 24000, in the last chunk of the loop.
    for (int start = 0; start < 24000 + 2 * n; start += n)
    {
        std::array<float, n> left {}, right {};
        if (start == n)
            left[0] = right[0] = 1.0f;

        // The echo reads its input from the bus and not from left and right, so the sends have to
        // be made first in every chunk.
        bus.makeSends (left.data(), right.data(), n, false, settings.echoBands, settings.revBands);
        echo.process (left.data(), right.data(), n, 0.5f, 0.0f, call, bus);

        for (int j = 0; j < n; ++j)
        {
            ASSERT_TRUE (std::isfinite (left[(size_t) j]));
            if (start + j == n + 24000)
                repeat = left[(size_t) j];
        }
    }

    // A read at the wrong end of the line would find silence here instead of the impulse.
    EXPECT_GT (repeat, 0.01f);
}

//==============================================================================
TEST (ReverbStage, preDelayOf150msMovesTheOnset7200SamplesLater)
{
    const auto onset = [] (float preMs) {
        EngineSettings settings;
        settings.revPre = preMs;
        constexpr int at = 64;
        auto buffer = impulses (2, 16000, { at });
        Chain chain;
        chain.render (buffer, reverbValues (1.0f), settings);
        // The search starts after the impulse itself, which passes dry at sample 64, and so finds
        // the reverb's first sample.
        return firstNonZeroAfter (buffer.getReadPointer (0), at + 1, buffer.getNumSamples());
    };

    const int plain = onset (0.0f);
    ASSERT_GT (plain, 64);
    // 150 ms at 48 kHz are 7200 samples. The comparison is between two onsets, so the reverb's own
    // first delay cancels out.
    EXPECT_EQ (onset (150.0f), plain + 7200);
}

// Follows the send as it is turned off, the tail as it dies away, the stage as it stops running,
// and the new send that starts it again.
TEST (ReverbStage, amountZeroSendsNothingButTheTailRingsOutThenRests)
{
    // Two runs, the second with one more impulse after the amount went to 0: the only difference
    // is that impulse, passed dry.
    const EngineSettings settings;
    // The chain comes in by reference, so the reverb can still be looked at after the render. The
    // amount falls to 0 at sample 4096, before the second impulse at 8000.
    const auto run = [&settings] (Chain& chain, std::vector<int> at) {
        auto buffer = impulses (2, 48000, std::move (at));
        chain.render (buffer, 0, 4096, reverbValues (1.0f), settings);
        chain.render (buffer, 4096, 48000 - 4096, reverbValues (0.0f), settings);
        return buffer;
    };

    Chain withSecond, chain;
    const auto a = run (withSecond, { 64, 8000 });
    const auto b = run (chain, { 64 });

    // Both runs have the same tail, so it cancels out. Had the reverb taken in the second impulse,
    // the difference would not be 0 after sample 8000.
    for (int i = 4096; i < 48000; ++i)
        ASSERT_FLOAT_EQ (a.getSample (0, i) - b.getSample (0, i), i == 8000 ? 1.0f : 0.0f) << i;

    EXPECT_GT (b.getMagnitude (0, 40000, 8000), 1.0e-4f); // still ringing most of a second later
    EXPECT_FALSE (chain.reverb.isResting());

    // Long after, the tail is gone and the reverb no longer runs; a new send wakes it.
    juce::AudioBuffer<float> silence (2, 48000);

    // At most thirty seconds of silence, in steps of one. The loop ends as soon as the stage
    // rests, and the limit stops it if the tail does not die away.
    for (int second = 0; second < 30 && ! chain.reverb.isResting(); ++second)
    {
        // The last pass wrote the tail into this buffer. Without the clear it would come back in
        // as the next input.
        silence.clear();
        chain.render (silence, reverbValues (0.0f), settings);
    }

    ASSERT_TRUE (chain.reverb.isResting());
    silence.clear();
    chain.render (silence, reverbValues (0.0f), settings);
    // Exactly 0: a resting stage adds nothing, not even the end of a tail too quiet to hear.
    EXPECT_EQ (silence.getMagnitude (0, 48000), 0.0f);

    auto wake = impulses (2, 8000, { 64 });
    chain.render (wake, reverbValues (1.0f), settings);
    EXPECT_FALSE (chain.reverb.isResting());
    // Measured from sample 2000, well after the dry impulse at 64, so only the reverb can be heard
    // there.
    EXPECT_GT (wake.getMagnitude (0, 2000, 6000), 1.0e-4f);
}

//==============================================================================
TEST (Effects, silenceStaysSilentAndNothingRunsAwayAtTheRangeEnds)
{
    struct Case
    {
        const char* name;
        // Changes just the settings its case is about. The rest keep the defaults of whatever it
        // is applied to, which is a plain EngineSettings for the stages and renderSettings for the
        // engine.
        std::function<void (EngineSettings&)> apply;
    };

    const std::vector<Case> cases {
        { "defaults", [] (EngineSettings&) {} },
        { "types below range", [] (EngineSettings& s) { s.widthType = s.echoType = s.revType = s.echoTime = -5; } },
        { "types above range", [] (EngineSettings& s) { s.widthType = s.echoType = s.revType = s.echoTime = 99; } },
        { "tape, dimension, longest echo", [] (EngineSettings& s) { s.echoType = 3; s.widthType = 3; s.echoTime = 5; } },
        { "filtered, chorus", [] (EngineSettings& s) { s.echoType = 4; s.widthType = 2; } },
        { "pre-delay and crossovers low", [] (EngineSettings& s) {
             s.revPre = -10.0f;
             s.bandLow = -100.0f;
             s.bandHigh = 0.0f;
             s.widthBands = { true, false, false };
         } },
        { "pre-delay and crossovers high", [] (EngineSettings& s) {
             s.revPre = 1.0e6f;
             s.bandLow = 1.0e6f;
             s.bandHigh = 1.0e9f;
             s.echoBands = { false, false, true };
         } },
        { "echo and reverb filters low", [] (EngineSettings& s) {
             s.echoHp = -1.0f;
             s.echoLp = -1000.0f;
             s.echoTone = -1.0f;
             s.revTone = -1.0f;
             s.revBands = { false, false, false };
         } },
        { "echo and reverb filters high", [] (EngineSettings& s) {
             s.echoHp = 1.0e6f;
             s.echoLp = 1.0e9f;
             s.echoTone = 2.0f;
             s.revTone = 2.0f;
             s.echoType = 3;
         } },
    };

    ChunkValues low;
    // The rest stays at its defaults, so this set differs from them by its narrowed width.
    low.widthAmount = -1.0f;

    ChunkValues open; // the filters open, so everything reaches the effects
    open.widthAmount = 1.0f;
    open.echoSend = open.echoFeedback = 1.0f;
    open.reverbAmount = open.reverbSize = 1.0f;

    ChunkValues closed = open;
    // Copied from `open`, so the effects run at their top while both filters close. Any tail then
    // has to come from the effects themselves.
    closed.hpAmount = closed.lpAmount = 1.0f;

    const std::vector<std::pair<const char*, ChunkValues>> amounts { { "low", low }, { "open", open }, { "closed", closed } };

    for (const auto& c : cases)
    {
        // A very low and a very high rate: a cutoff in Hz may lie beyond half of the first, and
        // the delays in samples get long at the second.
        for (const double rate : { 22050.0, 192000.0 })
        {
            // The slowest tempo asks for echoes longer than the line and the fastest for very
            // short ones.
            for (const double bpm : { 1.0, 999.0 })
            {
                for (const auto& [amountName, values] : amounts)
                {
                    SCOPED_TRACE (testing::Message() << c.name << ", " << rate << " Hz, " << bpm << " BPM, " << amountName);
                    EngineSettings settings;
                    c.apply (settings);

                    // A fifth of a second, which is 4410 samples at the lower rate and 38400 at
                    // the higher.
                    const int length = (int) (rate * 0.2);
                    juce::AudioBuffer<float> silence (2, length);
                    silence.clear();
                    Chain quiet (rate);
                    quiet.render (silence, values, settings, bpm);
                    // Exactly 0: a stage that makes its own noise or offset from empty delay lines
                    // fails, however quiet it is.
                    EXPECT_EQ (silence.getMagnitude (0, length), 0.0f);

                    auto loud = noise (2, length);
                    // A new chain for the noise, with the same settings but none of the state left
                    // by the silent run.
                    Chain chain (rate);
                    chain.render (loud, values, settings, bpm);

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto range = juce::FloatVectorOperations::findMinAndMax (loud.getReadPointer (ch), length);
                        // Checked before the limit, because a comparison with NaN is false and its
                        // message would not tell what went wrong.
                        ASSERT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
                        // A limit of 100 is far above the noise's peak of 0.5. It is there to
                        // catch feedback that grows, not to judge the level.
                        EXPECT_LT (std::max (-range.getStart(), range.getEnd()), 100.0f);
                    }
                }
            }
        }

        // The whole engine, with no sound loaded: nothing comes out of nothing.
        SCOPED_TRACE (c.name);
        EngineSettings settings = renderSettings();
        // Applied over renderSettings, so a case can change any of its values while the dynamics
        // stay off.
        c.apply (settings);
        // Knobs and lanes both go to full, so that the amounts that reach the effects are as large
        // as they can be set here.
        settings.hp = settings.lp = settings.reverb = settings.delay = settings.width = 1.0f;
        LaneTables lanes;
        for (const int lane : { lanes::reverb, lanes::delay, lanes::width })
            setLane (lanes, lane, 1.0f);

        BuildEngine engine;
        engine.prepare (fs, 512);
        juce::AudioBuffer<float> buffer (2, 24000);
        // Triggering is on and the 24000 samples last one beat, so the hit at beat 0 does happen
        // but has no sample to play.
        engine.render (buffer, 0, 24000, 0.0, 120.0, true, settings, lanes, nullptr, 0.0);
        EXPECT_EQ (buffer.getMagnitude (0, 24000), 0.0f);
    }
}

//==============================================================================
// Through the whole engine, with the amounts coming from the lanes and knobs.

TEST (EffectsInEngine, quarterNotePingPongRepeatsEvery24000Samples)
{
    auto settings = renderSettings();
    settings.delay = 1.0f; // echo send 1
    settings.echoType = effectTables::pingPong;
    settings.echoTime = 3;
    settings.echoFb = 0.2f;
    settings.echoTone = 1.0f;
    settings.echoHp = 20.0f;
    settings.echoLp = 20000.0f;
    LaneTables lanes;
    // The knob alone does not fix the send: the lane has to be on and at its top as well for the
    // echo to get the whole click.
    setLane (lanes, lanes::delay, 1.0f);

    BuildEngine engine;
    engine.prepare (fs, 512);
    // Left only, so that the side of each repeat can be read from the output.
    engine.setSample (0, makeLeftClick());
    const auto out = renderOneHit (engine, settings, lanes, 80000);

    // The click may come out a little after sample 0, so its place is looked up and the repeats
    // are counted from there.
    const int click = firstNonZeroAfter (out.getReadPointer (0), 0, 1000);
    ASSERT_GE (click, 0);

    for (int r = 1; r <= 3; ++r)
    {
        const int at = click + 24000 * r;
        // Repeats 1 and 3 are on the left and repeat 2 is on the right, as in the stage test.
        const int loud = r % 2 == 1 ? 0 : 1;
        const float peak = peakAround (out, loud, at, 2);
        ASSERT_GT (peak, 0.0f) << "repeat " << r;
        // The peak within two samples either side has to be at the expected sample itself.
        EXPECT_FLOAT_EQ (std::abs (out.getSample (loud, at)), peak) << "repeat " << r;
        // A thousandth, or 60 dB down. Unlike in the stage test, the rest of the engine lies
        // between echo and output, so exact silence is not asked for.
        EXPECT_LT (peakAround (out, 1 - loud, at, 2), 1.0e-3f * peak) << "repeat " << r;
    }
}

// The same measurement as for the stage alone, but the dry click has to be stepped over first,
// because the engine's output need not be a single sample.
TEST (EffectsInEngine, preDelayOf150msMovesTheReverbOnset7200SamplesLater)
{
    const auto onsetAfterClick = [] (float preMs) {
        auto settings = renderSettings();
        settings.reverb = 1.0f;
        settings.revPre = preMs;
        LaneTables lanes;
        setLane (lanes, lanes::reverb, 1.0f);

        BuildEngine engine;
        engine.prepare (fs, 512);
        engine.setSample (0, makeLeftClick());
        const auto out = renderOneHit (engine, settings, lanes, 16000);

        const int click = firstNonZeroAfter (out.getReadPointer (0), 0, 1000);
        int end = click;
        // Walks to the first true 0 after the click began. Starting the search any earlier would
        // find the click again instead of the reverb.
        while (end < 1000 && out.getSample (0, end) != 0.0f)
            ++end;

        // Given relative to the click, so the engine's own delay is not part of the result.
        return firstNonZeroAfter (out.getReadPointer (0), end, 16000) - click;
    };

    const int plain = onsetAfterClick (0.0f);
    ASSERT_GT (plain, 0);
    EXPECT_EQ (onsetAfterClick (150.0f), plain + 7200);
}

// The lane runs from width -1 at its bottom to positive values. Two bands are chosen and the type
// is dimension, and the output must still be mono.
TEST (EffectsInEngine, widthMinusOneGivesAMonoOutput)
{
    auto settings = renderSettings();
    settings.width = 1.0f;
    settings.widthType = effectTables::dimension;
    settings.widthBands = { true, false, true };
    LaneTables lanes;
    setLane (lanes, lanes::width, 0.0f); // the lane at its bottom: width -1

    BuildEngine engine;
    engine.prepare (fs, 512);
    engine.setSample (0, makeStereoNoise());
    const auto out = renderOneHit (engine, settings, lanes, 9600);

    const float peak = out.getMagnitude (0, 9600);
    // Silence would be mono as well, so the noise has to be heard first.
    ASSERT_GT (peak, 0.01f);

    for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR (out.getSample (0, i), out.getSample (1, i), 1.0e-6f * peak) << i;
}
