// Test entry point: points HOME at a temporary folder before anything reads it, starts the
// framework once for the whole run, and turns the framework's assertion and leak reports
// into failures, since both otherwise leave the exit code at 0. The engine's tests link the
// engine library alone and need no message loop: there the framework is not started.

#include <juce_core/juce_core.h>

#if JUCE_MODULE_AVAILABLE_juce_gui_basics
    #include <juce_gui_basics/juce_gui_basics.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    class FailingLogger final : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            std::fprintf (stderr, "%s\n", message.toRawUTF8());

            if (! (message.contains ("JUCE Assertion failure") || message.contains ("Leaked objects")))
                return;

            if (runningTests)
            {
                ADD_FAILURE() << message;
                return;
            }

            // After the tests (leak reports come from static destructors) only the exit code can say it.
            std::fflush (stderr);
            std::_Exit (3);
        }

        bool runningTests = false;
    };

    std::string makeTemporaryHome()
    {
        char pattern[] = "/tmp/quenzel-test-home-XXXXXX";
        const char* dir = ::mkdtemp (pattern);

        if (dir == nullptr)
        {
            std::perror ("mkdtemp");
            std::exit (2);
        }

        return dir;
    }
}

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::unsetenv ("XDG_MUSIC_DIR");

    ::testing::InitGoogleTest (&argc, argv);

    // Deliberately never deleted: leak reports arrive from static destructors after main.
    auto* logger = new FailingLogger();
    juce::Logger::setCurrentLogger (logger);

    int result = 0;
    {
#if JUCE_MODULE_AVAILABLE_juce_gui_basics
        juce::ScopedJuceInitialiser_GUI framework;
#endif
        logger->runningTests = true;
        result = RUN_ALL_TESTS();
        logger->runningTests = false;
    }

    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
