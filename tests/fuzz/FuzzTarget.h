#pragma once

// Hostile-input targets: one per kind of outside data the product reads (the host state,
// sample files, user presets, item files and MIDI files). Each target is a function
// that feeds one input to the product and judges the result, and a fixed list of crafted
// cases. The same target runs in two ways:
//
//   - in every build, its crafted cases run as tests (quenzel_fuzz_cases, quenzel_fx_fuzz_cases);
//   - in the fuzz build (scripts/test-fuzz.sh: clang, libFuzzer, address and undefined-behaviour
//     sanitizers), it becomes a fuzzer of its own, seeded with the crafted cases.
//
// Adding a target: a source file that defines its run function and crafted cases and registers
// them with a `fuzzing::Registration`, and one quenzel_add_fuzz_target line in CMakeLists.txt.
//
// Every input must end in a clean load or a clear refusal: a refusal leaves everything as it
// was; a load leaves the product in a sound state (finite, in-range values that render finite
// output). A run that finds otherwise returns a fault; leaks and memory errors are the
// sanitizers' to report.

#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing
{
    using Bytes = std::vector<std::uint8_t>;

    enum class Outcome
    {
        loaded,
        refused
    };

    /** What one input did. `fault` is empty when the product behaved; `faultKind` names the
        kind of fault in a few words, the same for every input that shows it. */
    struct Verdict
    {
        Outcome outcome = Outcome::refused;
        std::string faultKind;
        std::string fault;

        bool isSound() const { return fault.empty(); }

        Verdict& fail (const std::string& kind, const std::string& detail)
        {
            if (fault.empty())
            {
                faultKind = kind;
                fault = kind + ": " + detail;
            }

            return *this;
        }
    };

    enum class Expect
    {
        loads,
        isRefused,
        either
    };

    /** A fault that is known and reported to the owner of the code it is in, with where and
        how it is to be fixed. The crafted cases that show it are not run but listed as waiting
        for the fix, and the fuzzer carries on past inputs that show it (when the fault has a
        kind; one that crashes has none). Delete it once it is fixed. */
    struct KnownFault
    {
        const char* kind;
        const char* note;
    };

    struct Case
    {
        std::string name;
        Bytes bytes;
        Expect expect = Expect::either;
        const KnownFault* knownFault = nullptr;
    };

    struct Target
    {
        const char* name;
        std::vector<Case> (*craftedCases)();
        Verdict (*run) (const std::uint8_t* data, std::size_t size);
        std::vector<const KnownFault*> knownFaults;

        const KnownFault* findKnownFault (const std::string& kind) const;
    };

    /** The targets linked into this executable, in registration order. */
    std::vector<const Target*>& registry();
    const Target* findTarget (const std::string& name);

    struct Registration
    {
        explicit Registration (const Target& target) { registry().push_back (&target); }
    };

    //==============================================================================
    // Helpers for targets.

    /** The one processor of this build's edition that every target feeds, created and prepared
        on first use and released by releaseShared. */
    TavelikAudioProcessor& sharedProcessor();
    void releaseShared();

    static constexpr double renderRate = 48000.0;
    static constexpr int renderBlockSize = 512;

    /** Plays a few blocks (transport running, a note held) and returns a fault text when the
        output is not finite or louder than any sound state gives; empty when it is fine. */
    std::string checkRenders (TavelikAudioProcessor& processor, int numBlocks = 8);

    /** Every parameter's value lies in 0..1 and its plain value is finite; else the first
        parameter that does not, with its value. */
    std::string checkParameters (const TavelikAudioProcessor& processor);

    /** What the user edits besides the parameters lies within the limits the engine is made
        for: lane and shape values finite in 0..1, sequence steps in -24..24, hits, chops and
        notes inside their bars with finite lengths and known actions. Else the first value
        that does not, with what it is. */
    std::string checkLanesAndPatterns (const TavelikAudioProcessor& processor);

    juce::MemoryBlock stateOf (TavelikAudioProcessor& processor);

    /** The shared processor's state before any input reached it, taken once. Targets restore
        it after each input. */
    const juce::MemoryBlock& startingState();

    /** Judges a state that an input loaded: parameters, lanes and patterns in range and, when
        the verdict is still sound, finite output. Each fault kind opens with `what` ("a loaded
        preset", say) and each detail with `detailPrefix`. */
    void checkLoadedState (TavelikAudioProcessor& processor, const std::string& what, Verdict& verdict,
                           const std::string& detailPrefix = {});

    /** Compares two saved states element by element; parameter values may differ by the
        rounding of a range's mapping (a few millionths). Empty when they agree, else the first
        difference. */
    std::string compareStates (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

    /** Writes the bytes to a file of their own in the temporary folder, with the extension
        given (".wav", say), removed again when the returned object goes. */
    class TemporaryFile final
    {
    public:
        TemporaryFile (const std::uint8_t* data, std::size_t size, const char* extension);

        /** The bytes written to the file given (one of the user's folders, say). */
        TemporaryFile (const juce::File& where, const std::uint8_t* data, std::size_t size);
        ~TemporaryFile();

        const juce::File& file() const { return path; }

    private:
        juce::File path;

        JUCE_DECLARE_NON_COPYABLE (TemporaryFile)
    };

    Bytes bytesOf (const juce::MemoryBlock& block);
    Bytes bytesOf (const juce::String& text);

    /** The bytes of a file, and the file removed: for what the product writes into the user's
        folders when a case takes a file as the product itself saves it. */
    Bytes takeFile (const juce::File& file);

    /** The first length bytes (all of them when there are fewer). */
    Bytes cut (const Bytes& bytes, std::size_t length);

    /** The host state's binary form for this XML text: magic, length, UTF-8 text, a zero byte. */
    Bytes hostStateBlock (const juce::String& xmlText);
}
