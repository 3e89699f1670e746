#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the editor asks of the desktop, behind one object that tests replace, so that no test
// starts a file manager or a drag.
namespace platform
{
    class Actions
    {
    public:
        virtual ~Actions() = default;

        /** Shows a folder, or the folder that holds a file, in the desktop's file manager. */
        virtual void reveal (const juce::File& fileOrFolder);

        /** Starts dragging files out of the program onto other applications; false when the
            drag could not start. onFinished runs when it ends. */
        virtual bool dragFilesOut (const juce::StringArray& files, juce::Component& source, std::function<void()> onFinished);
    };

    /** The actions in force: the desktop's own, or those a test installed. */
    Actions& actions();

    /** Puts other actions in force for its lifetime. */
    class ScopedActions
    {
    public:
        explicit ScopedActions (Actions& replacement);
        ~ScopedActions();

    private:
        Actions* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedActions)
    };
}
