// The libFuzzer entry of one hostile-input target (QUENZEL_FUZZ_TARGET names it). Any fault the
// target reports, other than those listed as known, ends the run as a crash, so that the
// fuzzer keeps the input. With QUENZEL_FUZZ_SEEDS set to a folder, the target's crafted cases
// are written there first, as the corpus to start from (but for those of known faults).

#include "FuzzTarget.h"
#include "host/HostSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    const fuzzing::Target* target = nullptr;
    host_support::TemporaryHome* home = nullptr;

    void finish()
    {
        fuzzing::releaseShared();
        juce::shutdownJuce_GUI();
        delete home;
    }

    void writeSeeds (const juce::File& folder)
    {
        folder.createDirectory();
        const auto cases = target->craftedCases();

        for (size_t i = 0; i < cases.size(); ++i)
        {
            if (cases[i].knownFault != nullptr)
                continue;

            const auto file = folder.getChildFile ("crafted-" + juce::String ((int) i));

            if (! file.existsAsFile())
                file.replaceWithData (cases[i].bytes.data(), cases[i].bytes.size());
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    home = new host_support::TemporaryHome();
    juce::initialiseJuce_GUI();

    target = fuzzing::findTarget (QUENZEL_FUZZ_TARGET);

    if (target == nullptr)
    {
        std::fprintf (stderr, "no fuzz target named %s\n", QUENZEL_FUZZ_TARGET);
        std::abort();
    }

    if (const auto* seeds = std::getenv ("QUENZEL_FUZZ_SEEDS"))
        writeSeeds (juce::File (juce::String::fromUTF8 (seeds)));

    fuzzing::sharedProcessor();
    std::atexit (finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto verdict = target->run (data, size);

    if (! verdict.isSound() && target->findKnownFault (verdict.faultKind) == nullptr)
    {
        std::fprintf (stderr, "FAULT in %s: %s\n", target->name, verdict.fault.c_str());
        std::abort();
    }

    return 0;
}
