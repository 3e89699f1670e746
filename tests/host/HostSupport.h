#pragma once

// Shared by the host-side check programs. Both load the product's code, which reads and
// writes the user's folders, so each program runs with a throw-away HOME; and the framework's
// assertions and leak reports only print, so a logger turns them into a failing exit code.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace host_support
{
    /** Points HOME and the XDG folders at a new temporary folder, removed again on destruction.
        Create it before anything asks the framework for a special location. */
    class TemporaryHome final
    {
    public:
        TemporaryHome()
        {
            char pattern[] = "/tmp/quenzel-host-home-XXXXXX";

            if (::mkdtemp (pattern) == nullptr)
            {
                std::perror ("mkdtemp");
                std::exit (2);
            }

            path = pattern;
            ::setenv ("HOME", path.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
            ::setenv ("XDG_DATA_HOME", (path + "/.local/share").c_str(), 1);
            ::setenv ("XDG_CACHE_HOME", (path + "/.cache").c_str(), 1);
            ::unsetenv ("XDG_MUSIC_DIR");
        }

        ~TemporaryHome()
        {
            juce::File (juce::String (path)).deleteRecursively();
        }

    private:
        std::string path;

        JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
    };

    /** Echoes the framework's log to stderr and counts assertion failures and leak reports.
        Leak reports come from static destructors after main has returned its result, so once
        `mainHasFinished` is set a report ends the process with a failing code itself.

        An assertion whose location is listed in `tolerated` is printed as a note instead, in
        words that the tests' output patterns don't take for a failure. */
    class FailingLogger final : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            static constexpr const char* assertionPrefix = "JUCE Assertion failure in ";

            if (message.startsWith (assertionPrefix))
            {
                const auto location = message.fromFirstOccurrenceOf (assertionPrefix, false, false);

                if (std::find (tolerated.begin(), tolerated.end(), location.toStdString()) != tolerated.end())
                {
                    std::fprintf (stderr, "NOTE tolerated framework assertion at %s\n", location.toRawUTF8());
                    return;
                }
            }

            std::fprintf (stderr, "%s\n", message.toRawUTF8());

            if (! (message.contains ("JUCE Assertion failure") || message.contains ("Leaked objects")))
                return;

            ++failures;

            if (mainHasFinished)
            {
                std::fflush (nullptr);
                std::_Exit (3);
            }
        }

        // "file:line" entries, set before anything can assert. No framework types here: this
        // object outlives the leak detector's final count, and would itself be counted.
        std::vector<std::string> tolerated;
        std::atomic<int> failures { 0 };
        std::atomic<bool> mainHasFinished { false };
    };

    /** Installs a FailingLogger for the rest of the process. It is deliberately never deleted,
        since the leak reports it must see arrive after main. */
    inline FailingLogger& installFailingLogger()
    {
        auto* logger = new FailingLogger();
        juce::Logger::setCurrentLogger (logger);
        return *logger;
    }
}
