#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the editor asks of the desktop, behind one object that tests replace, so that no test
// starts a file manager or a drag.
namespace platform
{
    /** What a file or folder chooser asks for. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File start;      // the folder or file it opens at; the system's default when empty
        juce::String patterns; // "*.wav;*.aif", empty for any file
        bool folder = false;   // one existing directory instead of one file
    };

    class Actions
    {
    public:
        virtual ~Actions() = default;

        /** Shows a folder, or the folder that holds a file, in the desktop's file manager. */
        virtual void reveal (const juce::File& fileOrFolder);

        /** Starts dragging files out of the program onto other applications; false when the
            drag could not start. onFinished runs when it ends. */
        virtual bool dragFilesOut (const juce::StringArray& files, juce::Component& source, std::function<void()> onFinished);

        /** Opens the system's chooser and returns at once; onChosen later gets the pick, or an
            empty File when the user cancelled. The chooser stays open while the returned object
            lives, and destroying it closes the dialog without a result. */
        virtual std::unique_ptr<juce::FileChooser> openChooser (const ChooserRequest& request,
                                                                std::function<void (const juce::File&)> onChosen);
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
