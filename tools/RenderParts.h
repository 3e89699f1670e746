#pragma once

#include <juce_core/juce_core.h>

/** The command line of the render tools: [--part k/n] <output folder>. A part renders the
    items whose index modulo n is k, so that n processes can share a library between them. */
struct RenderArguments
{
    bool valid = false;
    juce::File folder;
    int part = 0, parts = 1;

    bool rendersItem (int index) const noexcept { return index % parts == part; }

    /** "<stem>.tsv" for the whole library, "<stem>-<k>.tsv" for part k. */
    juce::String manifestName (const juce::String& stem) const
    {
        return parts > 1 ? stem + "-" + juce::String (part) + ".tsv" : stem + ".tsv";
    }
};

inline RenderArguments renderArguments (int argc, char** argv)
{
    RenderArguments arguments;
    int next = 1;

    if (argc == 4 && juce::String (argv[1]) == "--part")
    {
        const juce::String part (argv[2]);
        const auto k = part.upToFirstOccurrenceOf ("/", false, false);
        const auto n = part.fromFirstOccurrenceOf ("/", false, false);

        if (! k.containsOnly ("0123456789") || ! n.containsOnly ("0123456789") || k.isEmpty() || n.isEmpty())
            return arguments;

        arguments.part = k.getIntValue();
        arguments.parts = n.getIntValue();

        if (arguments.parts < 1 || arguments.part >= arguments.parts)
            return arguments;

        next = 3;
    }
    else if (argc != 2)
    {
        return arguments;
    }

    arguments.folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[next]));
    arguments.valid = true;
    return arguments;
}
