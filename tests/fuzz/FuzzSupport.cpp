/*
 * Keeps one lazily built processor and one list of registered targets for the whole process, and
 * judges what an input did to that processor. A target feeds its bytes to the shared processor,
 * then the checks read its parameters, its lanes and patterns, and last a short render. A check
 * returns empty text when content, otherwise a description of the first bad value, which becomes
 * the detail of a verdict. Saved states are compared as XML trees, not as bytes, so that rounding
 * of parameter values is tolerated. The starting state has to be taken before the first input, and
 * the processor released while the framework still runs.
 */
#include "FuzzTarget.h"

#include "support/FakePlayHead.h"

#include "engine/ChopPatterns.h"
#include "engine/NotePatterns.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace fuzzing
{
    namespace
    {
        // Applied to the absolute value of each rendered sample: 4.0 is about 12 dB above full
        // scale.
        struct Limits
        {
            // The output stage keeps every sound state far below this.
            static constexpr float maximumMagnitude = 4.0f;
        };

        // The owner sits in a function so that sharedProcessor can fill it on demand and
        // releaseShared can empty it before the program's statics are destroyed.
        std::unique_ptr<TavelikAudioProcessor>& sharedSlot()
        {
            static std::unique_ptr<TavelikAudioProcessor> processor;
            return processor;
        }

    }

    // Kinds are matched as whole text, so the kind listed must equal the one passed to
    // Verdict::fail to the letter. An entry without a kind is passed over, since comparing a
    // string with a null pointer is undefined.
    const KnownFault* Target::findKnownFault (const std::string& kind) const
    {
        for (const auto* known : knownFaults)
            if (known->kind != nullptr && kind == known->kind)
                return known;

        return nullptr;
    }

    // Registrations in other source files run during static initialisation, in no fixed order
    // between files. A local static is built at the first call, so the list exists whichever comes
    // first. It holds bare pointers: a registered target must live as long as the list is used.
    std::vector<const Target*>& registry()
    {
        static std::vector<const Target*> targets;
        return targets;
    }

    // Compares the text, not the pointers; if two targets shared a name, the one registered first
    // would be found.
    const Target* findTarget (const std::string& name)
    {
        for (const auto* target : registry())
            if (name == target->name)
                return target;

        return nullptr;
    }

    TavelikAudioProcessor& sharedProcessor()
    {
        auto& processor = sharedSlot();

        // True on the first call and again after releaseShared, so a later call builds a fresh
        // processor.
        if (processor == nullptr)
        {
            processor = std::make_unique<TavelikAudioProcessor>();
            processor->enableAllBuses();
            // prepareToPlay does not itself store the rate and block size that the framework's
            // getters report, so they are set first. The buses are enabled before that, so that
            // preparation sees the final channel layout.
            processor->setRateAndBufferSizeDetails (renderRate, renderBlockSize);
            processor->prepareToPlay (renderRate, renderBlockSize);
        }

        return *processor;
    }

    // The static is filled by the first call and never again, so that call must come before any
    // input is fed; a later one would freeze a state already altered. It also survives
    // releaseShared.
    const juce::MemoryBlock& startingState()
    {
        static const auto state = stateOf (sharedProcessor());
        return state;
    }

    // Verdict::fail keeps only the first fault, so a bad parameter hides a bad lane, and a fault
    // the caller recorded earlier hides both.
    void checkLoadedState (TavelikAudioProcessor& processor, const std::string& what, Verdict& verdict,
                           const std::string& detailPrefix)
    {
        if (const auto bad = checkParameters (processor); ! bad.empty())
            verdict.fail (what + " leaves a parameter out of range", detailPrefix + bad);

        if (const auto bad = checkLanesAndPatterns (processor); ! bad.empty())
            verdict.fail (what + " leaves a lane or pattern out of range", detailPrefix + bad);

        // The engine is made for values within limits, so it is not run once anything has failed,
        // including a fault the caller had already recorded.
        if (verdict.isSound())
            if (const auto bad = checkRenders (processor); ! bad.empty())
                verdict.fail (what + " renders bad output", detailPrefix + bad);
    }

    // References obtained from sharedProcessor dangle after this. With no processor built, it does
    // nothing.
    void releaseShared()
    {
        sharedSlot().reset();
    }

    std::string checkRenders (TavelikAudioProcessor& processor, int numBlocks)
    {
        // A transport that plays from the song's start and reports where it stopped.
        testing_support::FakePlayHead head;
        head.bpm = 126.0;
        head.playing = true;
        head.positionWhileStopped = true;
        // The play head lives on this function's stack, so the processor may hold its address only
        // until the loop is done.
        processor.setPlayHead (&head);

        // processBlock reads its input from and writes its output to the same buffer, so it needs
        // as many channels as the wider side, and here never fewer than two.
        const auto channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
        juce::AudioBuffer<float> buffer (channels, renderBlockSize);
        juce::MidiBuffer midi;
        std::string fault;

        // The last two blocks let go of the note and stop the transport, so that the next
        // render starts the way this one did.
        for (int block = 0; block < numBlocks + 2 && fault.empty(); ++block)
        {
            buffer.clear();
            midi.clear();

            // A quiet sine of about 229 Hz (0.03 radians a sample at 48 kHz). Its phase counts
            // samples from block 0, so there is no jump at block borders. Channels beyond the
            // inputs stay silent.
            for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
                for (int i = 0; i < renderBlockSize; ++i)
                    buffer.setSample (c, i, 0.25f * std::sin (0.03f * (float) (block * renderBlockSize + i)));

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (block == numBlocks)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            // With numBlocks = 8, blocks 0 to 7 play with the note held, block 8 still plays but
            // starts with all notes off, and block 9 runs with the transport stopped.
            head.playing = block <= numBlocks;
            processor.processBlock (buffer, midi);
            // Beats per block: 512 * 126 / 60 / 48000 = 0.0224. The tempo here must equal
            // head.bpm, or position and tempo would contradict each other.
            head.ppq += renderBlockSize * 126.0 / 60.0 / renderRate;

            for (int c = 0; c < buffer.getNumChannels() && fault.empty(); ++c)
            {
                for (int i = 0; i < renderBlockSize; ++i)
                {
                    const auto v = buffer.getSample (c, i);

                    // The finite test is needed besides the limit, because a NaN compared with 4
                    // gives false and would pass.
                    if (! std::isfinite (v) || std::abs (v) > Limits::maximumMagnitude)
                    {
                        fault = "output sample " + std::to_string (i) + " of block " + std::to_string (block) + ", channel "
                                + std::to_string (c) + " is " + std::to_string (v);
                        // Leaves the sample loop only; the channel and block loops end because
                        // fault is no longer empty.
                        break;
                    }
                }
            }
        }

        // Must happen before the return, which destroys head.
        processor.setPlayHead (nullptr);
        return fault;
    }

    std::string checkParameters (const TavelikAudioProcessor& processor)
    {
        for (const auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            // A parameter without an ID is reported by its index instead.
            const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
            const auto name = withId != nullptr ? withId->paramID.toStdString() : std::to_string (parameter->getParameterIndex());

            // Written as a negation so that NaN, for which both comparisons are false, counts as
            // out of range.
            if (! (value >= 0.0f && value <= 1.0f))
                return name + " holds the normalised value " + std::to_string (value);

            if (withId == nullptr)
                continue;

            // The raw value is in the parameter's own units, so 0..1 does not apply and only
            // finiteness is tested. IDs the value tree does not know give null and are passed
            // over.
            if (const auto* raw = processor.apvts.getRawParameterValue (withId->paramID); raw != nullptr && ! std::isfinite (raw->load()))
                return name + " holds the plain value " + std::to_string (raw->load());
        }

        return {};
    }

    std::string checkLanesAndPatterns (const TavelikAudioProcessor& processor)
    {
        // NaN fails both comparisons, so this covers finiteness as well as range.
        const auto isUnit = [] (float v) { return v >= 0.0f && v <= 1.0f; };

        for (size_t lane = 0; lane < processor.laneValues.size(); ++lane)
            for (size_t i = 0; i < processor.laneValues[lane].size(); ++i)
                if (const auto v = processor.laneValues[lane][i].load(); ! isUnit (v))
                    return "value " + std::to_string (i) + " of lane " + std::to_string (lane) + " is " + std::to_string (v);

        for (size_t band = 0; band < processor.sidechainShapes.size(); ++band)
            for (size_t i = 0; i < processor.sidechainShapes[band].size(); ++i)
                if (const auto v = processor.sidechainShapes[band][i].load(); ! isUnit (v))
                    return "value " + std::to_string (i) + " of sidechain shape " + std::to_string (band) + " is " + std::to_string (v);

        for (size_t i = 0; i < processor.sequenceSteps.size(); ++i)
            if (const auto step = processor.sequenceSteps[i].load(); step < -notePatterns::maxSemitone || step > notePatterns::maxSemitone)
                return "sequence step " + std::to_string (i) + " is " + std::to_string (step);

        // No custom pattern is a valid state; the same holds for the chop and note patterns below.
        if (const auto* custom = processor.customPattern.get())
        {
            // Four beats to a bar, so two bars give 8 beats.
            const auto length = custom->bars * 4.0;

            if (custom->bars < 1)
                return "the custom hits are made for " + std::to_string (custom->bars) + " bars";

            for (size_t i = 0; i < custom->hits.size(); ++i)
            {
                const auto& hit = custom->hits[i];

                // In one bar a hit at beat 3.99 passes and one at 4.0 fails, while a gate of 4.0
                // still passes. The length need only be finite. Hits must be sorted by beat,
                // though two may share one; the first has no predecessor to compare with.
                if (! (hit.beat >= 0.0 && hit.beat < length) || ! (hit.gate >= 0.0 && hit.gate <= length) || ! std::isfinite (hit.length)
                    || ! isUnit (hit.velocity) || (i > 0 && hit.beat < custom->hits[i - 1].beat))
                    return "custom hit " + std::to_string (i) + " at beat " + std::to_string (hit.beat) + ", gate " + std::to_string (hit.gate)
                           + ", length " + std::to_string (hit.length) + ", velocity " + std::to_string (hit.velocity) + " in "
                           + std::to_string (custom->bars) + " bars";
            }
        }

        if (const auto* chops = processor.chopPattern.get())
        {
            // The style is used as an index-like number, hence the strict upper bound, while
            // maxBars itself is allowed.
            if (chops->bars < 1 || chops->bars > chopStyles::maxBars || chops->style < 0 || chops->style >= chopStyles::numStyles)
                return "the chop pattern has " + std::to_string (chops->bars) + " bars of style " + std::to_string (chops->style);

            for (size_t i = 0; i < chops->steps.size(); ++i)
            {
                const auto& step = chops->steps[i];

                if (! isUnit (step.threshold))
                    return "chop step " + std::to_string (i) + " has the threshold " + std::to_string (step.threshold);

                // The place in actions is the row, so an action filed under another row's place is
                // a fault; an empty place holds none.
                for (int row = 0; row < chopRowIds::numRows; ++row)
                    if (step.actions[row] != chopActions::none && chopRowOf (step.actions[row]) != row)
                        return "chop step " + std::to_string (i) + " holds the action " + std::to_string (step.actions[row]) + " in row "
                               + std::to_string (row);
            }
        }

        if (const auto* notes = processor.notePattern.get())
        {
            if (notes->bars < 1 || notes->bars > notePatterns::maxBars)
                return "the note pattern has " + std::to_string (notes->bars) + " bars";

            const auto length = notes->bars * 4.0;

            for (size_t i = 0; i < notes->notes.size(); ++i)
            {
                const auto& note = notes->notes[i];

                // Start and length are bounded separately, not their sum: in one bar, a note at
                // 3.5 lasting 4 beats passes. A length of zero does not.
                if (! (note.start >= 0.0 && note.start < length) || ! (note.length > 0.0 && note.length <= length)
                    || note.semitone < -notePatterns::maxSemitone || note.semitone > notePatterns::maxSemitone)
                    return "note " + std::to_string (i) + " starts at " + std::to_string (note.start) + ", lasts " + std::to_string (note.length)
                           + " beats at " + std::to_string (note.semitone) + " semitones in " + std::to_string (notes->bars) + " bars";
            }
        }

        return {};
    }

    juce::MemoryBlock stateOf (TavelikAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    namespace
    {
        // Walks both trees together, depth first. Attributes are looked up by name, so their order
        // is free; children are paired by position, so theirs is not.
        std::string compareElements (const juce::XmlElement& a, const juce::XmlElement& b)
        {
            // Absolute up to a magnitude of 1, relative above it: 0.5 may differ by 0.00001, 20000
            // by 0.2.
            static constexpr double valueTolerance = 1.0e-5;
            const auto where = a.getTagName().toStdString() + " " + a.getStringAttribute ("id").toStdString();

            // Equal counts also let the loop over the children index both elements without running
            // past the end of either.
            if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes() || a.getNumChildElements() != b.getNumChildElements())
                return where + ": another shape";

            for (int i = 0; i < a.getNumAttributes(); ++i)
            {
                const auto name = a.getAttributeName (i);
                const auto left = a.getAttributeValue (i);
                const auto right = b.getStringAttribute (name);

                // Only a PARAM's value gets the tolerance. One that misses it falls through to the
                // text comparison, which then words the difference.
                if (name == "value" && a.hasTagName ("PARAM"))
                {
                    const auto x = left.getDoubleValue(), y = right.getDoubleValue();

                    if (std::abs (x - y) <= valueTolerance * std::max (1.0, std::abs (x)))
                        continue;
                }

                if (left != right)
                    return where + ": " + name.toStdString() + " " + left.toStdString() + " against " + right.toStdString();
            }

            for (int i = 0; i < a.getNumChildElements(); ++i)
                if (auto difference = compareElements (*a.getChildElement (i), *b.getChildElement (i)); ! difference.empty())
                    return difference;

            return {};
        }
    }

    std::string compareStates (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        const auto x = juce::AudioProcessor::getXmlFromBinary (a.getData(), (int) a.getSize());
        const auto y = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());

        // Two unreadable blocks count as equal, since both pointers are null.
        if (x == nullptr || y == nullptr)
            return x == y ? std::string() : "only one of the two states is readable";

        return compareElements (*x, *y);
    }

    TemporaryFile::TemporaryFile (const std::uint8_t* data, std::size_t size, const char* extension)
        : TemporaryFile (juce::File::createTempFile (extension), data, size)
    {
    }

    TemporaryFile::TemporaryFile (const juce::File& where, const std::uint8_t* data, std::size_t size)
        : path (where)
    {
        // The framework deletes a file that is replaced with no data; an empty file is an input too.
        if (size == 0)
        {
            // create leaves an existing file as it is, so old contents must be deleted first.
            path.deleteFile();
            path.create();
        }
        else
        {
            path.replaceWithData (data, size);
        }
    }

    // Also removes a file at a path the caller chose, even one that was there before.
    TemporaryFile::~TemporaryFile()
    {
        path.deleteFile();
    }

    Bytes bytesOf (const juce::MemoryBlock& block)
    {
        const auto* begin = static_cast<const std::uint8_t*> (block.getData());
        return Bytes (begin, begin + block.getSize());
    }

    Bytes bytesOf (const juce::String& text)
    {
        const auto* utf8 = text.toRawUTF8();
        // The count leaves out the terminating zero; hostStateBlock adds its own.
        return Bytes (utf8, utf8 + text.getNumBytesAsUTF8());
    }

    Bytes takeFile (const juce::File& file)
    {
        juce::MemoryBlock block;
        // A file that cannot be read leaves the block empty, so the caller gets no bytes.
        file.loadFileAsData (block);
        file.deleteFile();
        return bytesOf (block);
    }

    Bytes cut (const Bytes& bytes, std::size_t length)
    {
        return Bytes (bytes.begin(), bytes.begin() + (std::ptrdiff_t) std::min (length, bytes.size()));
    }

    Bytes hostStateBlock (const juce::String& xmlText)
    {
        const auto text = bytesOf (xmlText);
        const auto length = (std::uint32_t) text.size();

        Bytes block { 0x56, 0x43, 0x32, 0x21 };

        // Lowest byte first: a text of 300 bytes (0x12C) gives 2C 01 00 00. The length leaves out
        // the closing zero, so "<Tavelik/>" makes a block of 4 + 4 + 10 + 1 = 19 bytes.
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back ((std::uint8_t) (length >> shift));

        block.insert (block.end(), text.begin(), text.end());
        block.push_back (0);
        return block;
    }
}
