// The audio path under a counting allocator: every state the product can be in (the defaults,
// sweeps over all parameters, the trigger and preview modes, and every factory preset) is
// rendered at the common sample rates with fixed and changing block sizes, while the transport
// plays, stops, jumps and loops and MIDI notes, controllers and an audio trigger arrive, and
// now and then a block finds the pattern lock busy or is bypassed by the host. After the first
// blocks nothing may allocate inside the block callbacks, and the output stays finite, below
// an absurd level and free of denormals.
//
// This executable replaces the global allocator (CountingAllocator.cpp); it runs on its own so
// that the replacement never reaches the other suites.

#include "CountingAllocator.h"
#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using testing_support::makeProcessor;

namespace
{
    //==============================================================================
    // The sweep.

    constexpr std::array<double, 4> sampleRates { 44100.0, 48000.0, 96000.0, 192000.0 };

    /** A block plan: a fixed host block size, or 0 for sizes that change every block. */
    constexpr std::array<int, 6> blockPlans { 1, 17, 64, 512, 4096, 0 };
    constexpr int changingPlanMaximum = 4096;

    // Sizes a host hands over when it cuts its blocks at automation points and loop ends:
    // whatever the prepared maximum allows, the smallest and the largest included.
    constexpr std::array<int, 12> changingSizes { 4096, 1, 17, 333, 2, 1024, 64, 4095, 7, 511, 2048, 100 };

    enum class Transport
    {
        playing,
        stopped,
        jumping,
        looping
    };

    constexpr std::array<Transport, 4> transports { Transport::playing, Transport::stopped, Transport::jumping, Transport::looping };

    const char* transportName (Transport t)
    {
        switch (t)
        {
            case Transport::playing: return "playing";
            case Transport::stopped: return "stopped";
            case Transport::jumping: return "jumping";
            case Transport::looping: return "looping";
        }

        return "?";
    }

    struct RunLength
    {
        static constexpr double seconds = 1.0;
        static constexpr int minimumBlocks = 24;
        static constexpr int maximumBlocks = 3000;

        // Blocks after each prepare that may allocate: first touches of lazily made objects.
        static constexpr int warmUpBlocks = 4;
    };

    /** Which blocks find the pattern lock held by the message thread, and which the host
        bypasses: every few blocks, on two schedules that drift against each other. */
    struct DryBlocks
    {
        static bool busy (int block) { return block % 11 == 7; }
        static bool bypassed (int block) { return block % 13 == 9 && ! busy (block); }
    };

    struct OutputLimits
    {
        static constexpr float maximumMagnitude = 4.0f;
    };

    constexpr double hostTempo = 126.0;

    //==============================================================================
    // States to render from.

    enum class StateKind
    {
        defaults,
        minimum,
        maximum,
        random,
        choiceEnds,
        audioTrigger,
        midiTrigger,
        preview,
        midiOnly,
        buildWindows,
        windowEnds,
        windowPreview,
        factoryPreset
    };

    struct RenderState
    {
        StateKind kind;
        int index; // the seed of a random state, the factory preset's number
        std::string name;
    };

    /** Calls the processor's preset loading once it exists: `loadPreset` takes a library index,
        in which the factory presets follow the Init entry. */
    template <typename Processor>
    auto loadFactoryPreset (Processor& processor, int factoryIndex, int) -> decltype (processor.loadPreset (0), bool())
    {
        processor.loadPreset (factoryIndex + 1);
        return true;
    }

    template <typename Processor>
    bool loadFactoryPreset (Processor&, int, long)
    {
        return false;
    }

    std::vector<RenderState> renderStates()
    {
        std::vector<RenderState> states {
            { StateKind::defaults, 0, "defaults" },
            { StateKind::minimum, 0, "minimum" },
            { StateKind::maximum, 0, "maximum" },
            { StateKind::random, 1, "random1" },
            { StateKind::random, 2, "random2" },
            { StateKind::random, 3, "random3" },
            { StateKind::choiceEnds, 4, "choiceEnds" },
            { StateKind::audioTrigger, 0, "audioTrigger" },
            { StateKind::midiTrigger, 0, "midiTrigger" },
            { StateKind::preview, 0, "preview" },
            { StateKind::midiOnly, 0, "midiOnly" },
            { StateKind::buildWindows, 0, "buildWindows" },
        };

        // The effect's windows that end within a run: hand-overs, ringing and fading tails and
        // the spare; stopped, the preview in a window. The instrument has no window.
        if (edition::isEffect)
        {
            states.push_back ({ StateKind::windowEnds, 0, "windowEnds" });
            states.push_back ({ StateKind::windowPreview, 0, "windowPreview" });
        }

        const auto numPresets = (int) factoryPresets().size();

        for (int i = 0; i < numPresets; ++i)
            states.push_back ({ StateKind::factoryPreset, i, "preset" + std::to_string (i) });

        return states;
    }

    /** Sets every parameter to the normalised value that valueFor gives for its index. */
    template <typename ValueFor>
    void setAllParameters (TavelikAudioProcessor& processor, ValueFor valueFor)
    {
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            parameters.getUnchecked (i)->setValueNotifyingHost (valueFor (i));
    }

    /** Puts the processor into the state; false if it cannot be had in this build. */
    bool applyState (TavelikAudioProcessor& processor, const RenderState& state)
    {
        switch (state.kind)
        {
            case StateKind::defaults:
                return true;

            case StateKind::minimum:
                setAllParameters (processor, [] (int) { return 0.0f; });
                return true;

            case StateKind::maximum:
                setAllParameters (processor, [] (int) { return 1.0f; });
                return true;

            case StateKind::random:
            {
                juce::Random random (state.index);

                // Now and then a range end, which a plain uniform draw would never hit.
                setAllParameters (processor, [&random] (int) {
                    const auto draw = random.nextFloat();
                    return draw < 0.1f ? 0.0f : (draw > 0.9f ? 1.0f : random.nextFloat());
                });
                return true;
            }

            case StateKind::choiceEnds:
            {
                juce::Random random (state.index);
                setAllParameters (processor, [&random] (int) { return random.nextBool() ? 1.0f : 0.0f; });
                return true;
            }

            case StateKind::audioTrigger:
                processor.setParameterById ("trigMode", 2.0f);
                processor.setParameterById ("trigThresh", -36.0f);
                return true;

            case StateKind::midiTrigger:
                processor.setParameterById ("trigMode", 1.0f);
                return true;

            case StateKind::preview:
                processor.setParameterById ("preview", 1.0f);
                return true;

            case StateKind::midiOnly:
                processor.setParameterById ("midiOnly", 1.0f);
                return true;

            case StateKind::buildWindows:
                processor.setParameterById ("fxMode", 1.0f);
                processor.setParameterById ("startBar", 2.0f);
                processor.setParameterById ("length", 0.0f);
                processor.setParameterById ("buildOn", 1.0f);
                return true;

            case StateKind::windowEnds:
                // One bar from three beats before the song's start: the window ends at beat 1,
                // early in a run, and echo and reverb keep its tail ringing.
                processor.setParameterById ("fxMode", 1.0f);
                processor.setParameterById ("startBar", 1.0f);
                processor.setParameterById ("offset", 8.0f);
                processor.setParameterById ("length", 0.0f);
                processor.setParameterById ("delay", 1.0f);
                processor.setParameterById ("reverb", 1.0f);
                processor.setParameterById ("gapTail", 1.0f);
                return true;

            case StateKind::windowPreview:
                processor.setParameterById ("fxMode", 2.0f);
                processor.setParameterById ("length", 0.0f);
                processor.setParameterById ("preview", 1.0f);
                processor.setParameterById ("buildOn", 1.0f);
                return true;

            case StateKind::factoryPreset:
                return loadFactoryPreset (processor, state.index, 0);
        }

        return false;
    }

    //==============================================================================
    /** A host transport driven by the run's script, which also reports the song position
        while stopped, as most hosts do. */
    testing_support::FakePlayHead scriptedPlayHead()
    {
        testing_support::FakePlayHead head;
        head.bpm = hostTempo;
        head.playing = true;
        head.positionWhileStopped = true;
        return head;
    }

    struct RunSpec
    {
        double sampleRate;
        int blockPlan;
        Transport transport;

        int preparedSize() const { return blockPlan > 0 ? blockPlan : changingPlanMaximum; }
        int blockSize (int block) const { return blockPlan > 0 ? blockPlan : changingSizes[(size_t) block % changingSizes.size()]; }

        int numBlocks() const
        {
            const auto averageSize = blockPlan > 0 ? (double) blockPlan : (double) changingPlanMaximum / 4.0;
            const auto forDuration = (int) std::ceil (RunLength::seconds * sampleRate / averageSize);
            return juce::jlimit (RunLength::minimumBlocks, RunLength::maximumBlocks, forDuration);
        }

        std::string describe() const
        {
            return std::to_string ((int) sampleRate) + " Hz, " + (blockPlan > 0 ? "blocks of " + std::to_string (blockPlan) : std::string ("changing blocks"))
                   + ", transport " + transportName (transport);
        }
    };

    struct RunResult
    {
        int blocksWithAllocations = 0;
        long allocations = 0;
        int firstAllocatingBlock = -1;
        std::string firstOffence;

        long nonFinite = 0, tooLoud = 0, denormal = 0;
        float peak = 0.0f;
        int firstBadOutputBlock = -1;
    };

    /** The host's side of one run: transport, MIDI and input for each block, prepared before
        the block is processed so that only the processor's own work is watched. */
    class ScriptedHost
    {
    public:
        ScriptedHost (TavelikAudioProcessor& p, const RunSpec& s, bool feedInput)
            : processor (p), spec (s), feedsInput (feedInput), random (7 + (int) s.transport)
        {
            midi.ensureSize (4096);
            processor.setPlayHead (&playHead);
        }

        ~ScriptedHost()
        {
            processor.setPlayHead (nullptr);
        }

        RunResult run()
        {
            processor.releaseResources();
            processor.setRateAndBufferSizeDetails (spec.sampleRate, spec.preparedSize());
            processor.prepareToPlay (spec.sampleRate, spec.preparedSize());

            const auto channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
            storage.setSize (channels, spec.preparedSize());

            const auto numBlocks = spec.numBlocks();
            const auto beatsPerSample = hostTempo / 60.0 / spec.sampleRate;
            runBeats = 0.0;

            for (int b = 0; b < numBlocks; ++b)
                runBeats += spec.blockSize (b) * beatsPerSample;

            setUpTransport();

            RunResult result;

            for (int b = 0; b < numBlocks; ++b)
            {
                const auto n = spec.blockSize (b);
                moveTransport (b, numBlocks);
                fillInput (n);
                fillMidi (n);

                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), storage.getNumChannels(), n);
                long allocated = 0;

                {
                    // Held here, the lock makes the block's one try fail, as a hand-over would.
                    std::optional<juce::SpinLock::ScopedLockType> handOver;

                    if (DryBlocks::busy (b))
                        handOver.emplace (processor.patternLock);

                    const allocation_counting::ThreadWatch watch;

                    if (DryBlocks::bypassed (b))
                        processor.processBlockBypassed (block, midi);
                    else
                        processor.processBlock (block, midi);

                    allocated = watch.count();
                }

                if (b >= RunLength::warmUpBlocks && allocated > 0)
                {
                    if (result.firstAllocatingBlock < 0)
                    {
                        result.firstAllocatingBlock = b;
                        allocation_counting::Offence offence;

                        if (allocation_counting::firstOffence (offence))
                            result.firstOffence = allocation_counting::describe (offence);
                    }

                    ++result.blocksWithAllocations;
                    result.allocations += allocated;
                }

                allocation_counting::forgetOffence();
                checkOutput (block, b, result);

                playHead.samplePosition += n;

                if (playHead.playing && playHead.hasPosition)
                    playHead.ppq += n * beatsPerSample;
            }

            processor.releaseResources();
            return result;
        }

    private:
        void setUpTransport()
        {
            playHead = {};
            playHead.playing = spec.transport != Transport::stopped;
            playHead.ppq = spec.transport == Transport::looping ? 4.0 : 0.0;

            if (spec.transport == Transport::looping)
            {
                playHead.looping = true;
                playHead.loopStart = 4.0;
                playHead.loopEnd = 4.0 + std::max (0.25, runBeats / 3.0);
            }
        }

        void moveTransport (int block, int numBlocks)
        {
            switch (spec.transport)
            {
                case Transport::playing:
                    break;

                case Transport::stopped:
                    // The first half without any position, as the standalone player gives;
                    // the second half from a host that reports a stopped transport.
                    playHead.hasPosition = block >= numBlocks / 2;
                    playHead.playing = false;
                    break;

                case Transport::jumping:
                {
                    // Forward and back, by whole bars and by odd amounts, then a short stop
                    // and a start somewhere else.
                    static constexpr std::array<double, 4> jumps { 16.0, -13.75, 33.3, -30.0 };
                    const auto quarter = std::max (1, numBlocks / 5);

                    if (block > 0 && block % quarter == 0 && block / quarter <= (int) jumps.size())
                        playHead.ppq = std::max (0.0, playHead.ppq + jumps[(size_t) (block / quarter - 1)]);

                    const auto stopAt = numBlocks * 9 / 10;
                    playHead.playing = ! (block >= stopAt && block < stopAt + 3);

                    if (block == stopAt + 3)
                        playHead.ppq = 7.5;

                    break;
                }

                case Transport::looping:
                    if (playHead.ppq >= playHead.loopEnd)
                        playHead.ppq -= playHead.loopEnd - playHead.loopStart;
                    break;
            }
        }

        /** The sidechain or the effect's track: a tone with bursts loud enough to trigger,
            and quiet stretches that carry denormal values. */
        void fillInput (int n)
        {
            storage.clear();

            if (! feedsInput)
                return;

            const auto inputs = std::min (processor.getTotalNumInputChannels(), storage.getNumChannels());
            const auto burstPeriod = (juce::int64) (spec.sampleRate * 0.23);
            const auto burstLength = (juce::int64) (spec.sampleRate * 0.02);

            for (int i = 0; i < n; ++i)
            {
                const auto t = playHead.samplePosition + i;
                const auto phase = t % burstPeriod;
                float v = 0.0f;

                if (phase < burstLength)
                    v = 0.8f * (1.0f - (float) phase / (float) burstLength) * (random.nextFloat() * 2.0f - 1.0f);
                else if ((t / burstPeriod) % 3 == 2)
                    v = ((t & 1) != 0 ? 1.0e-40f : -1.0e-40f);
                else
                    v = 0.1f * std::sin ((float) t * 0.05f);

                for (int c = 0; c < inputs; ++c)
                    storage.setSample (c, i, v);
            }
        }

        /** Adds an event for every point of a regular grid (period and phase in seconds) that
            falls into this block; the callback makes the event from the point's number. */
        template <typename MakeEvent>
        void addEvery (double periodSeconds, double phaseSeconds, int n, MakeEvent makeEvent)
        {
            const auto period = std::max ((juce::int64) 1, (juce::int64) (periodSeconds * spec.sampleRate));
            const auto phase = (juce::int64) (phaseSeconds * spec.sampleRate);
            const auto start = playHead.samplePosition;
            auto k = start <= phase ? (juce::int64) 0 : (start - phase + period - 1) / period;

            for (auto t = phase + k * period; t < start + n; t = phase + (++k) * period)
                if (t >= start)
                    midi.addEvent (makeEvent ((int) k), (int) (t - start));
        }

        /** What a player and a controller surface send, on a timeline of its own so that every
            block size sees the same music: notes with their releases, chords on one sample,
            controllers, pitch bends, system exclusive and the all-off messages. */
        void fillMidi (int n)
        {
            midi.clear();

            const auto noteFor = [] (int k) { return 36 + (k * 37) % 60; };
            const auto velocityFor = [] (int k) { return (juce::uint8) (1 + (k * 53) % 127); };

            addEvery (0.06, 0.0, n, [&] (int k) { return juce::MidiMessage::noteOn (1, noteFor (k), velocityFor (k)); });
            addEvery (0.06, 0.15, n, [&] (int k) { return juce::MidiMessage::noteOff (1, noteFor (k)); });
            addEvery (0.4, 0.01, n, [] (int) { return juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100); });
            addEvery (0.4, 0.01, n, [] (int) { return juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100); });
            addEvery (0.4, 0.21, n, [] (int) { return juce::MidiMessage::noteOff (1, 67); });
            addEvery (0.4, 0.25, n, [] (int) { return juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0); });
            addEvery (0.02, 0.005, n, [] (int k) { return juce::MidiMessage::controllerEvent (1, 1 + k % 100, (k * 29) % 128); });
            addEvery (0.035, 0.002, n, [] (int k) { return juce::MidiMessage::pitchWheel (1, (k * 1237) % 16384); });
            addEvery (0.5, 0.3, n, [] (int) {
                static constexpr std::array<juce::uint8, 12> sysex { 0x7e, 0x7f, 0x09, 0x01, 1, 2, 3, 4, 5, 6, 7, 8 };
                return juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size());
            });
            addEvery (1.1, 0.7, n, [] (int) { return juce::MidiMessage::allNotesOff (1); });
            addEvery (1.3, 0.9, n, [] (int) { return juce::MidiMessage::allSoundOff (1); });
        }

        void checkOutput (const juce::AudioBuffer<float>& block, int blockIndex, RunResult& result) const
        {
            const auto before = result.nonFinite + result.tooLoud + result.denormal;

            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                const auto* data = block.getReadPointer (c);

                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    const auto v = data[i];

                    if (! std::isfinite (v))
                        ++result.nonFinite;
                    else if (std::abs (v) > OutputLimits::maximumMagnitude)
                        ++result.tooLoud;
                    else if (std::fpclassify (v) == FP_SUBNORMAL)
                        ++result.denormal;

                    if (std::isfinite (v))
                        result.peak = std::max (result.peak, std::abs (v));
                }
            }

            if (result.firstBadOutputBlock < 0 && result.nonFinite + result.tooLoud + result.denormal > before)
                result.firstBadOutputBlock = blockIndex;
        }

        TavelikAudioProcessor& processor;
        const RunSpec spec;
        const bool feedsInput;
        testing_support::FakePlayHead playHead = scriptedPlayHead();
        juce::Random random;
        juce::AudioBuffer<float> storage;
        juce::MidiBuffer midi;
        double runBeats = 0.0;
    };

    /** Controllers the runs' MIDI moves, learnt onto parameters as a user would: the audio
        thread then sets those parameters itself. */
    void learnControllers (TavelikAudioProcessor& processor)
    {
        static constexpr std::array<std::pair<int, const char*>, 4> learnt { { { 1, "pattern" }, { 2, "build" }, { 11, "lp" }, { 74, "trigMode" } } };

        for (const auto& [controller, id] : learnt)
            if (const auto index = processor.parameterIndexForId (id); index >= 0)
                processor.learnMap[(size_t) controller].store (index);
    }

    //==============================================================================
    struct SweepCase
    {
        RenderState state;
        double sampleRate;
    };

    void PrintTo (const SweepCase& sweep, std::ostream* os)
    {
        *os << sweep.state.name << " at " << sweep.sampleRate << " Hz";
    }

    std::vector<SweepCase> sweepCases()
    {
        std::vector<SweepCase> cases;

        for (const auto& state : renderStates())
            for (const auto rate : sampleRates)
                cases.push_back ({ state, rate });

        return cases;
    }

    class RealtimeRender : public ::testing::TestWithParam<SweepCase>
    {
    };
}

TEST (RealtimeAllocator, countsTheAllocationsOfAWatchedThread)
{
    EXPECT_TRUE (allocation_counting::replacementIsActive())
        << "the counting allocator is not the one in use: the sweep below would count nothing";
}

// Every factory preset must be rendered; the sweep can only do so through the preset loading.
TEST (RealtimeAllocator, factoryPresetsCanBeLoadedForTheSweep)
{
    auto processor = makeProcessor();

    if (! factoryPresets().empty())
    {
        EXPECT_TRUE (loadFactoryPreset (*processor, 0, 0)) << "factory presets exist, but the processor has no loadPreset";
    }
}

TEST_P (RealtimeRender, allocatesNothingAndGivesCleanOutput)
{
    ASSERT_TRUE (allocation_counting::replacementIsActive());

    const auto& sweep = GetParam();
    auto processor = makeProcessor();

    if (sweep.state.kind == StateKind::audioTrigger)
    {
        ASSERT_TRUE (processor->enableAllBuses());
    }

    ASSERT_TRUE (applyState (*processor, sweep.state)) << sweep.state.name;
    learnControllers (*processor);

    const auto feedsInput = edition::isEffect || processor->getTotalNumInputChannels() > 0;

    for (const auto plan : blockPlans)
    {
        for (const auto transport : transports)
        {
            const RunSpec spec { sweep.sampleRate, plan, transport };
            ScriptedHost host (*processor, spec, feedsInput);
            const auto result = host.run();

            EXPECT_EQ (result.blocksWithAllocations, 0)
                << spec.describe() << ": " << result.allocations << " allocations in " << result.blocksWithAllocations
                << " blocks, the first in block " << result.firstAllocatingBlock << "; " << result.firstOffence;

            EXPECT_TRUE (result.nonFinite == 0 && result.tooLoud == 0 && result.denormal == 0)
                << spec.describe() << ": " << result.nonFinite << " non-finite, " << result.tooLoud << " above "
                << OutputLimits::maximumMagnitude << ", " << result.denormal << " denormal output samples, from block "
                << result.firstBadOutputBlock << " (peak " << result.peak << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sweep, RealtimeRender, ::testing::ValuesIn (sweepCases()),
                          [] (const ::testing::TestParamInfo<SweepCase>& sweep) {
                              return sweep.param.state.name + "_" + std::to_string ((int) sweep.param.sampleRate);
                          });
