// Loads a built VST3 bundle from disk the way a DAW does (scan the module, create the plug-in,
// prepare, play, save and restore it) and checks what the host sees against the edition's
// own parameter list, written beforehand by the edition's layout dump.
//
// usage: quenzel_vst3_host <bundle> <expected name> <parameter list> <instrument|fx> [bypass]
//
// With "bypass" it runs only the bypass check.
//
// Prints one line per check and exits with 0 only when every check passed.
//
// The host counts allocations: it links the counting allocator and exports its operator new
// and delete and malloc family, so that the plug-in's calls land there too. A host calls the
// framework's wrapper, not processBlock, so this sees what the wrapper adds to each block.

#include "HostSupport.h"
#include "realtime/CountingAllocator.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    //==============================================================================
    // What a host must see of each edition.

    struct BusExpectation
    {
        const char* name;
        int numChannels;
        bool enabledByDefault;
        bool isMainBus; // a VST3 main bus, as opposed to an auxiliary (sidechain) one
    };

    struct EditionExpectation
    {
        const char* edition;
        std::array<const char*, 2> categoryWords;
        bool isInstrument;
        BusExpectation input, output;
    };

    constexpr std::array<EditionExpectation, 2> editions { { { "instrument", { { "Instrument", "Sampler" } }, true, { "Sidechain", 2, false, false }, { "Output", 2, true, true } },
                                                             { "fx", { { "Fx", "Dynamics" } }, false, { "Input", 2, true, true }, { "Output", 2, true, true } } } };

    constexpr const char* expectedManufacturer = "Hollowmere Audio";
    constexpr const char* expectedVersion = "1.0.5";
    constexpr double expectedTailSeconds = 4.0;
    constexpr double latencySeconds = 0.0015;
    constexpr std::array<double, 4> latencySampleRates { 44100.0, 48000.0, 96000.0, 192000.0 };

    constexpr double playSampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numPlayBlocks = 300;
    constexpr int numBlocksAfterEdits = 20;
    constexpr int numBlocksAfterRestore = 50;
    constexpr double playTempo = 126.0;
    constexpr float audibleLevel = 0.01f;

    // Blocks after each prepare that may allocate (first touches of lazily made objects), and
    // the parameters automated from the audio thread during play, every few blocks each.
    constexpr int warmUpBlocks = 4;
    constexpr int automatedParameterStride = 29;
    constexpr int automationEveryBlocks = 3;

    // Every probeStride-th parameter, and the last one, is set to its probe value before the
    // state is saved, so that the round trip has values away from the defaults to carry.
    constexpr int probeStride = 17;
    constexpr float valueTolerance = 1.0e-4f;
    constexpr int maxListedMismatches = 8;

    // A host learns of a latency change from a restart request that may arrive after
    // prepareToPlay has returned; it is given this long, with messages dispatched meanwhile.
    // The wait ends as soon as the notice arrives; the margin is for a heavily loaded machine.
    constexpr int latencyNoticeTimeoutMs = 15000;

    // Framework assertions that are not the plug-in's fault. On Linux the framework's VST3
    // client runs a message thread of its own while no editor is open, and so sends its restart
    // requests (such as the latency change after prepareToPlay) from there; the framework's
    // host asserts on that, then handles the request on its own message thread all the same.
    constexpr std::array<const char*, 1> toleratedHostAssertions { "juce_VST3PluginFormat.cpp:3635" };

    struct NoteEvent
    {
        int block;
        int sampleOffset;
        int note;
        bool isNoteOn;
    };

    // Played into either edition: a single note, then a chord, each held for about a second.
    // The instrument plays the build from them; the effect's build window follows them.
    constexpr std::array<NoteEvent, 6> playedNotes { { { 10, 0, 60, true }, { 110, 100, 60, false }, { 150, 37, 64, true }, { 150, 37, 67, true }, { 250, 400, 64, false }, { 250, 400, 67, false } } };

    //==============================================================================
    class CheckList final
    {
    public:
        bool check (bool passed, const juce::String& what, const juce::String& detail = {})
        {
            auto line = juce::String (passed ? "PASS " : "FAIL ") + what;

            if (detail.isNotEmpty())
                line << ": " << detail;

            std::printf ("%s\n", line.toRawUTF8());
            std::fflush (stdout);

            ++(passed ? numPassed : numFailed);
            return passed;
        }

        bool checkEqual (const juce::String& actual, const juce::String& expected, const juce::String& what)
        {
            const auto passed = actual == expected;
            return check (passed, what, actual.quoted() + (passed ? juce::String() : ", expected " + expected.quoted()));
        }

        /** Prints the first few entries of a list of mismatches under the check they belong to. */
        static void listMismatches (const juce::StringArray& mismatches)
        {
            for (int i = 0; i < std::min (mismatches.size(), maxListedMismatches); ++i)
                std::printf ("    %s\n", mismatches[i].toRawUTF8());

            if (mismatches.size() > maxListedMismatches)
                std::printf ("    ... and %d more\n", mismatches.size() - maxListedMismatches);

            std::fflush (stdout);
        }

        int numPassed = 0;
        int numFailed = 0;
    };

    //==============================================================================
    struct ExpectedParameter
    {
        juce::String id, name;
        float defaultValue = 0.0f;
        float probeValue = 0.0f;
    };

    struct ExpectedLayout
    {
        juce::String processorName;
        std::vector<ExpectedParameter> parameters;
    };

    std::optional<ExpectedLayout> readExpectedLayout (const juce::File& file, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "no parameter list at " + file.getFullPathName();
            return {};
        }

        juce::StringArray lines;
        file.readLines (lines);
        lines.removeEmptyStrings();

        ExpectedLayout layout;

        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");

            if (fields.size() == 2 && fields[0] == "processor")
            {
                layout.processorName = fields[1];
            }
            else if (fields.size() == 5 && fields[0].getIntValue() == (int) layout.parameters.size())
            {
                layout.parameters.push_back ({ fields[1], fields[2], fields[3].getFloatValue(), fields[4].getFloatValue() });
            }
            else
            {
                error = "unreadable line in " + file.getFullPathName() + ": " + line;
                return {};
            }
        }

        if (layout.processorName.isEmpty() || layout.parameters.empty())
        {
            error = file.getFullPathName() + " names no processor or no parameters";
            return {};
        }

        return layout;
    }

    /** The VST3 parameter ID that the framework's VST3 client derives from a parameter's string
        ID. Hosts store automation and MIDI mappings under it, so it must not change between
        builds: an edit that switched the client to other IDs would break saved sessions. */
    juce::String vst3ParameterId (const juce::String& parameterId)
    {
        return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
    }

    //==============================================================================
    /** Reaches the plug-in's VST3 component, for what the framework's hosting layer keeps to itself. */
    struct ComponentVisitor final : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }

        Steinberg::Vst::IComponent* component = nullptr;
    };

    /** True for a VST3 main bus, false for an auxiliary one; empty if the component won't say. */
    std::optional<bool> isMainAudioBus (const juce::AudioPluginInstance& instance, bool isInput, int busIndex)
    {
        ComponentVisitor visitor;
        instance.getExtensions (visitor);

        if (visitor.component == nullptr)
            return {};

        Steinberg::Vst::BusInfo info {};
        const auto direction = isInput ? Steinberg::Vst::kInput : Steinberg::Vst::kOutput;

        if (visitor.component->getBusInfo (Steinberg::Vst::kAudio, direction, busIndex, info) != Steinberg::kResultOk)
            return {};

        return info.busType == Steinberg::Vst::kMain;
    }

    /** An address inside the plug-in's module (its component's table of virtual functions),
        for telling the plug-in's allocations from the host's; null if it cannot be had. */
    const void* addressInPlugin (const juce::AudioPluginInstance& instance)
    {
        ComponentVisitor visitor;
        instance.getExtensions (visitor);

        if (visitor.component == nullptr)
            return nullptr;

        return *reinterpret_cast<void* const*> (visitor.component);
    }

    //==============================================================================
    /** A transport that plays from the start at a fixed tempo, as a DAW's does. */
    class TransportPlayHead final : public juce::AudioPlayHead
    {
    public:
        explicit TransportPlayHead (double rate)
            : sampleRate (rate) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            const auto seconds = (double) samplePosition / sampleRate;
            const auto beats = seconds * playTempo / 60.0;

            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (playTempo);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (samplePosition);
            info.setTimeInSeconds (seconds);
            info.setPpqPosition (beats);
            info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
            info.setBarCount ((juce::int64) (beats / 4.0));
            return info;
        }

        void advance (int numSamples)
        {
            samplePosition += numSamples;
        }

    private:
        double sampleRate;
        juce::int64 samplePosition = 0;
    };

    /** Runs a callback on a thread of its own, as a DAW's audio thread, while this thread goes on
        dispatching messages as a DAW's message thread does. */
    template <typename Callback>
    void runOnAudioThread (Callback&& callback)
    {
        std::atomic<bool> finished { false };
        std::thread audioThread ([&] {
            callback();
            finished = true; });

        while (! finished)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        audioThread.join();
    }

    struct PlayResult
    {
        int firstNonFiniteBlock = -1;
        float peak = 0.0f;

        int blocksWithAllocations = 0;
        long allocations = 0;
        long hostAllocations = 0;
        int firstAllocatingBlock = -1;
        std::string firstOffence;

        bool allFinite() const { return firstNonFiniteBlock < 0; }
        bool allocationFree() const { return blocksWithAllocations == 0; }

        juce::String describe() const
        {
            if (! allFinite())
                return "non-finite output in block " + juce::String (firstNonFiniteBlock);

            return "peak " + juce::String (peak, 4);
        }

        juce::String describeAllocations() const
        {
            if (allocationFree())
                return "none after the first " + juce::String (warmUpBlocks) + " blocks (the host's own: "
                       + juce::String (hostAllocations) + ")";

            return juce::String (allocations) + " in " + juce::String (blocksWithAllocations) + " blocks, the first in block "
                   + juce::String (firstAllocatingBlock) + "; " + juce::String (firstOffence);
        }
    };

    /** Processes one block, counting what the plug-in allocates in it (and the host around it)
        once the warm-up blocks are over; the first offending allocation is kept with its stack. */
    void processCounted (juce::AudioPluginInstance& instance, const void* plugin, juce::AudioBuffer<float>& buffer,
                         juce::MidiBuffer& midi, int block, PlayResult& result)
    {
        long allocated = 0;

        {
            const allocation_counting::ThreadWatch watch (plugin);
            instance.processBlock (buffer, midi);
            allocated = watch.count();

            if (block >= warmUpBlocks)
                result.hostAllocations += watch.countElsewhere();
        }

        if (block >= warmUpBlocks && allocated > 0)
        {
            if (result.allocationFree())
            {
                result.firstAllocatingBlock = block;
                allocation_counting::Offence offence;

                if (allocation_counting::firstOffence (offence))
                    result.firstOffence = allocation_counting::describe (offence);
            }

            ++result.blocksWithAllocations;
            result.allocations += allocated;
        }

        allocation_counting::forgetOffence();
    }

    /** A tone for the input channels, continued from block to block: the track an effect is
        put on. */
    float trackSample (juce::int64 t)
    {
        return 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) t / playSampleRate);
    }

    /** Plays silence or, with withTrack, a tone on the inputs (and, if asked, the notes) through
        the prepared plug-in with its currently enabled buses, and counts what each block
        allocates. Given the layout, it also automates parameters from the audio thread as a
        DAW's automation does: those of the layout between their default and probe values, which
        their ranges hold exactly, and the framework's MIDI controller parameters behind them
        anywhere in their range. */
    PlayResult play (juce::AudioPluginInstance& instance, int numBlocks, bool withNotes, bool withTrack,
                     const ExpectedLayout* automation)
    {
        PlayResult result;
        const auto* plugin = addressInPlugin (instance);
        TransportPlayHead playHead (instance.getSampleRate());
        instance.setPlayHead (&playHead);

        const auto numInputs = instance.getTotalNumInputChannels();
        const auto numOutputs = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (std::max (numInputs, numOutputs), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        runOnAudioThread ([&] {
            for (int block = 0; block < numBlocks; ++block)
            {
                buffer.clear();
                midi.clear();

                if (withTrack)
                    for (int channel = 0; channel < numInputs; ++channel)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (channel, i, trackSample ((juce::int64) block * blockSize + i));

                if (withNotes)
                {
                    for (const auto& event : playedNotes)
                    {
                        if (event.block == block)
                            midi.addEvent (event.isNoteOn ? juce::MidiMessage::noteOn (1, event.note, (juce::uint8) 100)
                                                          : juce::MidiMessage::noteOff (1, event.note),
                                           event.sampleOffset);
                    }
                }

                if (automation != nullptr && block % automationEveryBlocks == 0)
                {
                    const auto& parameters = instance.getParameters();
                    const auto* bypass = instance.getBypassParameter();
                    const auto numInLayout = (int) automation->parameters.size();

                    for (int i = block % automatedParameterStride; i < parameters.size(); i += automatedParameterStride)
                    {
                        auto* parameter = parameters.getUnchecked (i);

                        if (parameter == bypass)
                            continue;

                        if (i < numInLayout)
                        {
                            const auto& expected = automation->parameters[(size_t) i];
                            parameter->setValue ((block / automationEveryBlocks) % 2 == 0 ? expected.probeValue : expected.defaultValue);
                        }
                        else
                        {
                            parameter->setValue ((float) ((block * 7 + i) % 11) / 10.0f);
                        }
                    }
                }

                processCounted (instance, plugin, buffer, midi, block, result);
                playHead.advance (blockSize);

                for (int channel = 0; channel < numOutputs; ++channel)
                {
                    const auto* samples = buffer.getReadPointer (channel);

                    for (int i = 0; i < blockSize; ++i)
                    {
                        if (! std::isfinite (samples[i]))
                        {
                            if (result.allFinite())
                                result.firstNonFiniteBlock = block;
                        }
                        else
                        {
                            result.peak = std::max (result.peak, std::abs (samples[i]));
                        }
                    }
                }
            } });

        instance.setPlayHead (nullptr);
        return result;
    }

    /** Plays numBlocks blocks through the prepared plug-in on an audio thread, each input
        channel c given inputSample (c, t) at sample t of the run, and hands every processed
        block to checkBlock with the run's sample at its start. Counts what the blocks allocate. */
    template <typename InputSample, typename CheckBlock>
    PlayResult playInput (juce::AudioPluginInstance& instance, int numBlocks, InputSample&& inputSample, CheckBlock&& checkBlock)
    {
        PlayResult result;
        const auto* plugin = addressInPlugin (instance);
        TransportPlayHead playHead (instance.getSampleRate());
        instance.setPlayHead (&playHead);

        const auto numInputs = instance.getTotalNumInputChannels();
        const auto numOutputs = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (std::max (numInputs, numOutputs), blockSize);
        juce::MidiBuffer midi;

        runOnAudioThread ([&] {
            for (int block = 0; block < numBlocks; ++block)
            {
                const auto start = (juce::int64) block * blockSize;
                buffer.clear();

                for (int channel = 0; channel < numInputs; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, inputSample (channel, start + i));

                processCounted (instance, plugin, buffer, midi, block, result);
                playHead.advance (blockSize);
                midi.clear();
                checkBlock (block, start, buffer);
            } });

        instance.setPlayHead (nullptr);
        return result;
    }

    //==============================================================================
    class HostChecks final
    {
    public:
        HostChecks (const EditionExpectation& editionToCheck, const juce::String& nameToExpect, const ExpectedLayout& layoutToExpect)
            : edition (editionToCheck), expectedName (nameToExpect), layout (layoutToExpect)
        {
        }

        /** The bypass check alone: a host that bypasses the plug-in still compensates its
            latency, so the bypassed output must be the input delayed by that latency. */
        int runBypass (const juce::File& bundle)
        {
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, bundle.getFullPathName());

            if (! checks.check (types.size() == 1, "the module declares one plug-in", juce::String (types.size()) + " found"))
                return finish();

            description = *types.getFirst();
            auto instance = createInstance();

            if (! checks.check (instance != nullptr, "the plug-in loads", lastError))
                return finish();

            checkBypass (*instance);
            return finish();
        }

        int run (const juce::File& bundle)
        {
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, bundle.getFullPathName());

            if (! checks.check (types.size() == 1, "the module declares one plug-in", juce::String (types.size()) + " found in " + bundle.getFullPathName()))
                return finish();

            description = *types.getFirst();
            checkIdentity();

            auto instance = createInstance();

            if (! checks.check (instance != nullptr, "the plug-in loads", lastError))
                return finish();

            checks.checkEqual (instance->getName(), expectedName, "the instance's name");
            checks.check (instance->acceptsMidi() && ! instance->producesMidi(), "MIDI in, no MIDI out");
            checkBus (*instance, true, edition.input);
            checkBus (*instance, false, edition.output);
            checkParameters (*instance);
            checkLatencyAndTail (*instance);
            checkPlaying (*instance);

            if (! edition.isInstrument)
                checkTrackOutsideWindow();

            checkStateRoundTrip (std::move (instance));

            return finish();
        }

    private:
        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            lastError.clear();
            return format.createInstanceFromDescription (description, playSampleRate, blockSize, lastError);
        }

        /** Prepares the instance and gives the host time to hear of its latency; returns the
            latency it must report at that rate. */
        static int prepareToPlayAndAwaitLatency (juce::AudioPluginInstance& instance, double rate)
        {
            instance.prepareToPlay (rate, blockSize);

            const auto latency = std::max (1, juce::roundToInt (latencySeconds * rate));
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) latencyNoticeTimeoutMs;

            while (instance.getLatencySamples() != latency && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return latency;
        }

        void checkIdentity()
        {
            const auto categories = juce::StringArray::fromTokens (description.category, "|", "");

            checks.checkEqual (description.name, expectedName, "name");
            checks.checkEqual (layout.processorName, description.name, "the processor's own name matches");
            checks.checkEqual (description.manufacturerName, expectedManufacturer, "manufacturer");
            checks.checkEqual (description.version, expectedVersion, "version");
            checks.check (categories.contains (edition.categoryWords[0]) && categories.contains (edition.categoryWords[1]),
                          "category", description.category.quoted());
            checks.check (description.isInstrument == edition.isInstrument, "instrument flag",
                          description.isInstrument ? "instrument" : "effect");

            const auto inputs = edition.input.enabledByDefault ? edition.input.numChannels : 0;
            const auto outputs = edition.output.enabledByDefault ? edition.output.numChannels : 0;
            checks.check (description.numInputChannels == inputs && description.numOutputChannels == outputs,
                          "scanned channel counts",
                          juce::String (description.numInputChannels) + " in, " + juce::String (description.numOutputChannels) + " out");
        }

        void checkBus (const juce::AudioPluginInstance& instance, bool isInput, const BusExpectation& expected)
        {
            const juce::String direction (isInput ? "input" : "output");

            if (! checks.check (instance.getBusCount (isInput) == 1, "one audio " + direction + " bus",
                                juce::String (instance.getBusCount (isInput)) + " found"))
                return;

            const auto* bus = instance.getBus (isInput, 0);
            const auto layoutName = bus->getDefaultLayout().getDescription();
            const auto isMain = isMainAudioBus (instance, isInput, 0);

            checks.checkEqual (bus->getName(), expected.name, direction + " bus name");
            checks.check (bus->getDefaultLayout() == juce::AudioChannelSet::canonicalChannelSet (expected.numChannels),
                          direction + " bus layout", layoutName);
            checks.check (bus->isEnabledByDefault() == expected.enabledByDefault && bus->isEnabled() == expected.enabledByDefault,
                          direction + " bus " + (expected.enabledByDefault ? "on" : "off") + " by default",
                          juce::String ("enabled by default: ") + (bus->isEnabledByDefault() ? "yes" : "no")
                              + ", enabled: " + (bus->isEnabled() ? "yes" : "no"));
            checks.check (isMain == expected.isMainBus, direction + " bus type",
                          ! isMain.has_value() ? juce::String ("unknown") : juce::String (*isMain ? "main" : "auxiliary"));
        }

        void checkParameters (const juce::AudioPluginInstance& instance)
        {
            const auto& hosted = instance.getParameters();
            const auto numExpected = (int) layout.parameters.size();
            const auto numCompared = std::min (numExpected, hosted.size());

            checks.check (hosted.size() >= numExpected, "parameter count",
                          juce::String (hosted.size()) + " hosted, " + juce::String (numExpected) + " in the layout");

            juce::StringArray wrongNames, wrongIds, wrongDefaults, notAutomatable;

            for (int i = 0; i < numCompared; ++i)
            {
                const auto& expected = layout.parameters[(size_t) i];
                const auto* parameter = instance.getHostedParameter (i);
                const auto prefix = juce::String (i) + " " + expected.id + ": ";

                if (parameter->getName (1024) != expected.name)
                    wrongNames.add (prefix + parameter->getName (1024).quoted() + ", expected " + expected.name.quoted());

                if (parameter->getParameterID() != vst3ParameterId (expected.id))
                    wrongIds.add (prefix + parameter->getParameterID() + ", expected " + vst3ParameterId (expected.id));

                if (std::abs (parameter->getDefaultValue() - expected.defaultValue) > valueTolerance)
                    wrongDefaults.add (prefix + juce::String (parameter->getDefaultValue()) + ", expected " + juce::String (expected.defaultValue));

                if (! parameter->isAutomatable())
                    notAutomatable.add (prefix + parameter->getName (1024).quoted());
            }

            const auto range = "the first " + juce::String (numCompared) + " ";
            checks.check (wrongNames.isEmpty(), range + "parameter names in layout order", juce::String (wrongNames.size()) + " wrong");
            CheckList::listMismatches (wrongNames);
            checks.check (wrongIds.isEmpty(), range + "VST3 parameter IDs", juce::String (wrongIds.size()) + " wrong");
            CheckList::listMismatches (wrongIds);
            checks.check (wrongDefaults.isEmpty(), range + "default values", juce::String (wrongDefaults.size()) + " wrong");
            CheckList::listMismatches (wrongDefaults);
            checks.check (notAutomatable.isEmpty(), range + "parameters are automatable", juce::String (notAutomatable.size()) + " are not");
            CheckList::listMismatches (notAutomatable);

            const auto* bypass = instance.getBypassParameter();
            checks.check (bypass != nullptr && bypass->getParameterIndex() == numExpected,
                          "the bypass parameter follows the layout",
                          bypass == nullptr ? juce::String ("none") : "at index " + juce::String (bypass->getParameterIndex()));
        }

        void checkLatencyAndTail (juce::AudioPluginInstance& instance)
        {
            for (const auto rate : latencySampleRates)
            {
                const auto rateName = juce::String (rate, 0) + " Hz";
                const auto expectedLatency = prepareToPlayAndAwaitLatency (instance, rate);

                checks.check (instance.getLatencySamples() == expectedLatency, "latency at " + rateName,
                              juce::String (instance.getLatencySamples()) + " samples, expected " + juce::String (expectedLatency));

                const auto tail = instance.getTailLengthSeconds();
                checks.check (std::abs (tail - expectedTailSeconds) <= 1.0 / rate, "tail at " + rateName,
                              juce::String (tail, 4) + " s");

                instance.releaseResources();
            }
        }

        void checkPlaying (juce::AudioPluginInstance& instance)
        {
            checks.check (addressInPlugin (instance) != nullptr, "the plug-in's module is found, to count its allocations");

            // The instrument plays from silence on its sidechain, the effect shapes a track.
            const auto withTrack = ! edition.isInstrument;
            const juce::String played = withTrack ? " of a tone and notes" : " of silence and notes";

            instance.prepareToPlay (playSampleRate, blockSize);
            const auto result = play (instance, numPlayBlocks, true, withTrack, &layout);
            checks.check (result.allFinite(), juce::String (numPlayBlocks) + " blocks" + played + " give finite output", result.describe());
            checks.check (result.peak > audibleLevel, "they are heard", result.describe());
            checks.check (result.allocationFree(), "no allocation while processing", result.describeAllocations());
            instance.releaseResources();

            // A host may route audio to a bus that starts switched off, such as a sidechain.
            if (edition.input.enabledByDefault && edition.output.enabledByDefault)
                return;

            const auto enabled = instance.enableAllBuses();
            checks.check (enabled && instance.getTotalNumInputChannels() == edition.input.numChannels
                              && instance.getTotalNumOutputChannels() == edition.output.numChannels,
                          "all buses switch on",
                          juce::String (instance.getTotalNumInputChannels()) + " in, " + juce::String (instance.getTotalNumOutputChannels()) + " out");

            instance.prepareToPlay (playSampleRate, blockSize);
            const auto withAllBuses = play (instance, numPlayBlocks, true, withTrack, &layout);
            checks.check (withAllBuses.allFinite(), "the same with all buses on gives finite output", withAllBuses.describe());
            checks.check (withAllBuses.allocationFree(), "no allocation while processing with all buses on", withAllBuses.describeAllocations());
            instance.releaseResources();
        }

        /** Bypassed by the host, the effect must go on delaying its input by the latency it
            reports, sample for sample, since the host goes on compensating that latency; the
            instrument, whose input is a sidechain, must be silent. Neither may allocate. */
        void checkBypass (juce::AudioPluginInstance& instance)
        {
            instance.enableAllBuses();
            const auto latency = prepareToPlayAndAwaitLatency (instance, playSampleRate);

            checks.check (instance.getLatencySamples() == latency, "the latency is reported",
                          juce::String (instance.getLatencySamples()) + " samples");

            auto* bypass = instance.getBypassParameter();

            if (! checks.check (bypass != nullptr, "the plug-in has a bypass parameter"))
                return;

            bypass->setValue (1.0f);

            // A tone of its own on every input channel, compared from a block on in which the
            // bypass has surely arrived.
            static constexpr int numBlocks = 40;
            static constexpr int firstComparedBlock = 4;
            const auto inputSample = [] (int channel, juce::int64 t) { return (float) (channel + 1) * trackSample (t); };

            const auto numInputs = instance.getTotalNumInputChannels();
            int mismatches = 0;
            juce::String firstMismatch;

            const auto allocations = playInput (instance, numBlocks, inputSample, [&] (int block, juce::int64 start, const juce::AudioBuffer<float>& buffer) {
                if (block < firstComparedBlock)
                    return;

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto expected = edition.isInstrument ? 0.0f : inputSample (std::min (channel, numInputs - 1), start + i - latency);

                        if (buffer.getSample (channel, i) != expected && mismatches++ == 0)
                            firstMismatch = "channel " + juce::String (channel) + ", sample " + juce::String (start + i) + ": "
                                            + juce::String (buffer.getSample (channel, i)) + ", expected " + juce::String (expected);
                    }
                }
            });

            instance.releaseResources();

            const auto compared = juce::String ((numBlocks - firstComparedBlock) * blockSize) + " samples";

            if (edition.isInstrument)
                checks.check (mismatches == 0, "bypassed, the instrument is silent", compared + (mismatches == 0 ? juce::String() : ", first sound at " + firstMismatch));
            else
                checks.check (mismatches == 0, "bypassed, the input comes out delayed by exactly the latency",
                              compared + (mismatches == 0 ? juce::String() : ", " + juce::String (mismatches) + " differ, the first at " + firstMismatch));

            checks.check (allocations.allocationFree(), "no allocation while bypassed", allocations.describeAllocations());
        }

        /** Outside its build window ("Once from Start Bar" at bar 999) the effect carries the
            track on at the level it came in, placed exactly where the reported latency says:
            nothing before that sample, the track's first sample at it. A fresh instance, so
            that every other parameter is at its default. */
        void checkTrackOutsideWindow()
        {
            auto instance = createInstance();

            if (! checks.check (instance != nullptr, "a fresh instance loads for the track check", lastError))
                return;

            const auto setNormalised = [&] (const char* id, float value) {
                for (size_t i = 0; i < layout.parameters.size(); ++i)
                    if (layout.parameters[i].id == id && (int) i < instance->getParameters().size())
                        instance->getParameters()[(int) i]->setValue (value);
            };

            setNormalised ("fxMode", 0.5f);   // "Once from Start Bar", the middle of three choices
            setNormalised ("startBar", 1.0f); // bar 999, the top of the range
            const auto latency = prepareToPlayAndAwaitLatency (*instance, playSampleRate);

            // A -12 dBFS tone that starts at its peak, so that its first sample is not 0; its
            // level is compared from a quarter second on, when every stage has settled.
            static constexpr int numBlocks = 40;
            const auto level = juce::Decibels::decibelsToGain (-12.0f);
            const auto tone = [level] (int, juce::int64 t) { return t < 0 ? 0.0f : level * (float) std::cos (juce::MathConstants<double>::twoPi * 1000.0 * (double) t / playSampleRate); };

            int soundBeforeLatency = 0;
            bool silentAtLatency = false;
            double inputSquares = 0.0, outputSquares = 0.0;

            playInput (*instance, numBlocks, tone, [&] (int block, juce::int64 start, const juce::AudioBuffer<float>& buffer) {
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto t = start + i;
                        const auto v = buffer.getSample (channel, i);
                        soundBeforeLatency += t < latency && v != 0.0f ? 1 : 0;
                        silentAtLatency = silentAtLatency || (t == latency && v == 0.0f);

                        if (block >= numBlocks / 2)
                        {
                            const auto in = tone (channel, t - latency);
                            inputSquares += (double) in * in;
                            outputSquares += (double) v * v;
                        }
                    }
                }
            });

            instance->releaseResources();

            const auto gainDb = inputSquares > 0.0 ? 10.0 * std::log10 (std::max (outputSquares, 1.0e-30) / inputSquares) : -300.0;
            checks.check (std::abs (gainDb) <= 0.5, "outside the build window, a -12 dBFS tone keeps its level", juce::String (gainDb, 2) + " dB");
            checks.check (soundBeforeLatency == 0, "nothing comes out before the latency",
                          juce::String (soundBeforeLatency) + " samples of sound in the first " + juce::String (latency));
            checks.check (! silentAtLatency, "the track's first sample comes out at the latency");
        }

        void checkStateRoundTrip (std::unique_ptr<juce::AudioPluginInstance> first)
        {
            const auto numValues = std::min ((int) layout.parameters.size(), first->getParameters().size());
            const auto& parameters = first->getParameters();

            if (numValues == 0)
                return;

            std::vector<int> probed;

            for (int i = 0; i < numValues; i += probeStride)
                probed.push_back (i);

            if (probed.back() != numValues - 1)
                probed.push_back (numValues - 1);

            first->prepareToPlay (playSampleRate, blockSize);

            for (const auto index : probed)
            {
                auto* parameter = parameters[index];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (layout.parameters[(size_t) index].probeValue);
                parameter->endChangeGesture();
            }

            // The edits reach the processor the way a DAW's do: with the next blocks.
            play (*first, numBlocksAfterEdits, false, false, nullptr);

            std::vector<float> saved;

            for (int i = 0; i < numValues; ++i)
                saved.push_back (parameters[i]->getValue());

            juce::MemoryBlock state;
            first->getStateInformation (state);
            first->releaseResources();
            first.reset();

            checks.check (state.getSize() > 0, "the state saves", juce::String ((int) state.getSize()) + " bytes");

            auto second = createInstance();

            if (! checks.check (second != nullptr, "a second instance loads", lastError))
                return;

            const auto& restored = second->getParameters();
            int numProbesChanged = 0;

            for (const auto index : probed)
                if (std::abs (restored[index]->getValue() - saved[(size_t) index]) > valueTolerance)
                    ++numProbesChanged;

            second->setStateInformation (state.getData(), (int) state.getSize());

            juce::StringArray wrongValues;

            for (int i = 0; i < numValues; ++i)
            {
                const auto value = restored[i]->getValue();

                if (std::abs (value - saved[(size_t) i]) > valueTolerance)
                    wrongValues.add (juce::String (i) + " " + layout.parameters[(size_t) i].id + ": "
                                     + juce::String (value) + ", saved " + juce::String (saved[(size_t) i]));
            }

            // The round trip only proves something if the fresh instance started elsewhere.
            checks.check (wrongValues.isEmpty() && numProbesChanged > 0,
                          "the state restores all " + juce::String (numValues) + " parameter values in a fresh instance",
                          juce::String (wrongValues.size()) + " wrong; " + juce::String (numProbesChanged) + " of "
                              + juce::String ((int) probed.size()) + " edited values differed before the restore");
            CheckList::listMismatches (wrongValues);

            second->prepareToPlay (playSampleRate, blockSize);
            const auto result = play (*second, numBlocksAfterRestore, true, ! edition.isInstrument, &layout);
            checks.check (result.allFinite(), "the restored instance plays", result.describe());
            checks.check (result.allocationFree(), "the restored instance plays without allocating", result.describeAllocations());
            second->releaseResources();
        }

        int finish()
        {
            std::printf ("%s \"%s\": %d checks passed, %d failed\n", edition.edition, expectedName.toRawUTF8(),
                         checks.numPassed, checks.numFailed);
            return checks.numFailed == 0 ? 0 : 1;
        }

        const EditionExpectation& edition;
        const juce::String expectedName;
        const ExpectedLayout& layout;

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
        juce::String lastError;
        CheckList checks;
    };

    const EditionExpectation* findEdition (const juce::String& name)
    {
        for (const auto& edition : editions)
            if (name == edition.edition)
                return &edition;

        return nullptr;
    }
}

int main (int argc, char** argv)
{
    const auto* edition = argc == 5 || argc == 6 ? findEdition (argv[4]) : nullptr;
    const auto bypassOnly = argc == 6 && juce::String (argv[5]) == "bypass";

    if (edition == nullptr || (argc == 6 && ! bypassOnly))
    {
        std::fprintf (stderr, "usage: %s <bundle> <expected name> <parameter list> <instrument|fx> [bypass]\n", argv[0]);
        return 2;
    }

    host_support::TemporaryHome home;
    auto& logger = host_support::installFailingLogger();
    logger.tolerated.assign (toleratedHostAssertions.begin(), toleratedHostAssertions.end());

    if (! allocation_counting::replacementIsActive())
    {
        std::printf ("FAIL the host's counting allocator is not the one in use\n");
        return 2;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

        juce::String error;
        const auto layout = readExpectedLayout (workingDirectory.getChildFile (juce::String (argv[3])), error);

        if (! layout.has_value())
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            result = 2;
        }
        else
        {
            HostChecks checks (*edition, juce::String::fromUTF8 (argv[2]), *layout);
            const auto bundle = workingDirectory.getChildFile (juce::String (argv[1]));
            result = bypassOnly ? checks.runBypass (bundle) : checks.run (bundle);
        }
    }

    if (logger.failures > 0)
    {
        std::printf ("FAIL the framework reported %d assertion failures or leaks\n", logger.failures.load());

        if (result == 0)
            result = 3;
    }

    logger.mainHasFinished = true;
    return result;
}
