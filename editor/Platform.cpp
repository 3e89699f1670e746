#include "editor/Platform.h"

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace platform
{
    namespace
    {
        /** Starts a program with these arguments, detached: it is handed to init, so that
            nothing is left to reap. No shell sees the arguments, so a file name cannot turn
            into a command. */
        void launchDetached (const juce::StringArray& arguments)
        {
            // Everything the children use is made before forking: after a fork in a program
            // with other threads, only async-signal-safe calls are allowed until exec.
            std::vector<juce::CharPointer_UTF8> utf8;
            std::vector<char*> argv;

            for (const auto& argument : arguments)
                utf8.push_back (argument.toUTF8());

            for (auto& text : utf8)
                argv.push_back (const_cast<char*> (text.getAddress()));

            argv.push_back (nullptr);

            const auto pid = ::fork();

            if (pid == 0)
            {
                if (::fork() == 0)
                {
                    ::execvp (argv[0], argv.data());
                    ::_exit (127);
                }

                ::_exit (0);
            }

            if (pid > 0)
                ::waitpid (pid, nullptr, 0);
        }

        Actions desktopActions;
        Actions* current = &desktopActions;
    }

    void Actions::reveal (const juce::File& fileOrFolder)
    {
        const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();

        if (folder.isDirectory())
            launchDetached ({ "xdg-open", folder.getFullPathName() });
    }

    bool Actions::dragFilesOut (const juce::StringArray& files, juce::Component& source, std::function<void()> onFinished)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, std::move (onFinished));
    }

    std::unique_ptr<juce::FileChooser> Actions::openChooser (const ChooserRequest& request,
                                                             std::function<void (const juce::File&)> onChosen)
    {
        auto chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns, true);
        const auto flags = juce::FileBrowserComponent::openMode
                           | (request.folder ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles);

        chooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& done) { onChosen (done.getResult()); });
        return chooser;
    }

    Actions& actions()
    {
        return *current;
    }

    ScopedActions::ScopedActions (Actions& replacement)
        : previous (current)
    {
        current = &replacement;
    }

    ScopedActions::~ScopedActions()
    {
        current = previous;
    }
}
