#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// The editor's popups and modal windows. All of them are asynchronous: a call returns at once
// and its result arrives in a callback, which runs only while the component that asked (the
// owner) still exists. Each window takes its owner's look-and-feel.
namespace ui
{
    /** Asks for a name, and for a category when categories are given (the box also takes a
        typed new one). onDone runs with the texts as typed, only when the user saves. */
    void askName (juce::Component& owner, const juce::String& title, const juce::String& message,
                  const juce::String& defaultName, const juce::StringArray& categories,
                  const juce::String& defaultCategory,
                  std::function<void (const juce::String& name, const juce::String& category)> onDone);

    /** Tells the user something, in a window with an OK button: a refused or failed save,
        load or import with the processor's status text. */
    void showMessage (juce::Component& owner, const juce::String& title, const juce::String& text);

    /** One button of a question: its text and the result it gives. */
    struct Answer
    {
        juce::String text;
        int result = 0;
    };

    /** Asks a question with the question icon and these buttons in order; the first also takes
        Return, the one of result 0 also takes Escape. onAnswer gets the chosen result, 0 when
        the window was closed otherwise, and runs only while the owner exists. */
    void askQuestion (juce::Component& owner, const juce::String& title, const juce::String& text,
                      const std::vector<Answer>& answers, std::function<void (int)> onAnswer);

    enum class MenuPlace
    {
        atMouse,
        atOwner
    };

    /** Shows a popup menu; onResult gets the chosen item id, 0 when it was dismissed, and runs
        only while the owner exists. */
    void showMenu (const juce::PopupMenu& menu, juce::Component& owner, std::function<void (int)> onResult,
                   MenuPlace place = MenuPlace::atMouse, int minimumWidth = 0);

    /** Closes the dialogs and menus open for an owner or any component inside it, as
        dismissed: their callbacks run nothing. The editor calls it before its look-and-feel
        goes. */
    void closeDialogs (juce::Component& owner);

    //==============================================================================
    /** One row of the shortcuts popup: the key or gesture, and what it does. */
    using ShortcutRow = std::pair<const char*, const char*>;

    /** Appends a section header and its rows, each a disabled item with id -1 whose shortcut
        text is the key. */
    void addShortcutSection (juce::PopupMenu& menu, const juce::String& title, const std::vector<ShortcutRow>& rows);

    /** The shortcuts popup's three sections. */
    juce::PopupMenu shortcutsMenu();

    /** Shows the shortcuts popup attached to the target, at least 420 px wide. */
    void showShortcuts (juce::Component& target);

    //==============================================================================
    /** While one exists, menus and messages are recorded here instead of shown, so that tests
        can read them and pick an item. */
    class PopupCapture
    {
    public:
        PopupCapture();
        ~PopupCapture();

        struct Menu
        {
            juce::PopupMenu menu;
            std::function<void (int)> choose; // the guarded result callback
            int minimumWidth = 0;
        };

        struct Message
        {
            juce::String title, text;
        };

        struct Question
        {
            juce::String title, text;
            std::vector<Answer> answers;
            std::function<void (int)> answer; // the guarded result callback
        };

        struct NameRequest
        {
            juce::String title, message, defaultName;
            juce::StringArray categories;
            juce::String defaultCategory;
            std::function<void (const juce::String& name, const juce::String& category)> save; // guarded
        };

        std::vector<Menu> menus;
        std::vector<Message> messages;
        std::vector<Question> questions;
        std::vector<NameRequest> nameRequests;

    private:
        PopupCapture* previous;

        JUCE_DECLARE_NON_COPYABLE (PopupCapture)
    };
}
