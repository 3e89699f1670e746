/*
 * Opens the editor's name prompts, messages, questions and menus without blocking, and hands the
 * outcome to a callback that is dropped once the owning component is gone. Dialogs pass through
 * showDialog, which lists each window with its owner so that closeDialogs can delete it early.
 * While a PopupCapture exists, nothing appears on screen: the request is recorded in it, with its
 * guarded callback where it has one. The dialog list and the capture pointer are shared state
 * without a lock, so all of this belongs on the message thread.
 */
#include "editor/Dialogs.h"

#include <algorithm>

namespace ui
{
    namespace
    {
        // The innermost living PopupCapture, or null when popups are really shown.
        PopupCapture* capture = nullptr;

        /** The callback, made to run only while the owner exists. */
        template <typename... Args>
        std::function<void (Args...)> whileOwnerLives (juce::Component& owner, std::function<void (Args...)> callback)
        {
            // Becomes null when the owner is deleted, which turns a late callback into a no-op. An
            // empty callback is accepted too, so callers may pass nullptr.
            juce::Component::SafePointer<juce::Component> safeOwner (&owner);

            return [safeOwner, callback] (Args... args) {
                if (safeOwner != nullptr && callback != nullptr)
                    callback (args...);
            };
        }

        /** A modal window of the kit together with the component it was opened for. */
        struct OpenDialog
        {
            // Turns null when the window deletes itself; forgetClosedDialogs recognises finished
            // entries by that.
            juce::Component::SafePointer<juce::Component> window;
            juce::Component::SafePointer<juce::Component> owner;
        };

        std::vector<OpenDialog>& openDialogs()
        {
            static std::vector<OpenDialog> dialogs;
            return dialogs;
        }

        void forgetClosedDialogs()
        {
            auto& dialogs = openDialogs();
            dialogs.erase (std::remove_if (dialogs.begin(), dialogs.end(), [] (const OpenDialog& d) { return d.window == nullptr; }),
                           dialogs.end());
        }

        /** Shows a window made for the owner as an asynchronous modal window that deletes itself
            when dismissed; onResult runs with the result only while the owner exists. */
        void showDialog (std::unique_ptr<juce::AlertWindow> window, juce::Component& owner, std::function<void (juce::AlertWindow&, int)> onResult)
        {
            // Entries are not removed when a window closes, so clearing them here keeps the list
            // from growing.
            forgetClosedDialogs();

            window->setLookAndFeel (&owner.getLookAndFeel());
            // The callback may run after closeDialogs has deleted the window; this pointer is then
            // null and no result is delivered.
            juce::Component::SafePointer<juce::AlertWindow> safeWindow (window.get());
            openDialogs().push_back ({ window.get(), &owner });

            auto guarded = whileOwnerLives (owner, std::move (onResult));
            // The first true takes the keyboard focus, the last one lets the modal manager delete
            // the window after the callback, so the callback can still read its fields.
            window->enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow, guarded] (int result) {
                                         if (safeWindow != nullptr)
                                             guarded (*safeWindow, result);
                                     }),
                                     true);
            // The modal manager owns the window from here on; keeping it in the unique_ptr would
            // delete it as this function returns.
            window.release();
        }
    }

    //==============================================================================
    void askName (juce::Component& owner, const juce::String& title, const juce::String& message,
                  const juce::String& defaultName, const juce::StringArray& categories,
                  const juce::String& defaultCategory,
                  std::function<void (const juce::String& name, const juce::String& category)> onDone)
    {
        if (capture != nullptr)
        {
            // onDone is guarded by hand here, since this path does not reach showDialog, which
            // guards it otherwise.
            capture->nameRequests.push_back ({ title, message, defaultName, categories, defaultCategory, whileOwnerLives (owner, std::move (onDone)) });
            return;
        }

        auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon);
        window->addTextEditor ("name", defaultName, "Name");

        if (! categories.isEmpty())
        {
            window->addComboBox ("cat", categories, "Category");
            auto* box = window->getComboBoxComponent ("cat");
            // Lets the user type a category that is not in the list.
            box->setEditableText (true);
            box->setText (defaultCategory.isEmpty() ? categories[0] : defaultCategory, juce::dontSendNotification);
        }

        window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // Any result but 1 counts as cancelled, and onDone is then not called.
        showDialog (std::move (window), owner, [onDone] (juce::AlertWindow& w, int result) {
            if (result != 1 || onDone == nullptr)
                return;

            // Null when no categories were given; onDone then receives an empty category.
            const auto* box = w.getComboBoxComponent ("cat");
            onDone (w.getTextEditorContents ("name"), box != nullptr ? box->getText() : juce::String());
        });
    }

    void showMessage (juce::Component& owner, const juce::String& title, const juce::String& text)
    {
        if (capture != nullptr)
        {
            capture->messages.push_back ({ title, text });
            return;
        }

        auto window = std::make_unique<juce::AlertWindow> (title, text, juce::MessageBoxIconType::WarningIcon);
        // Return and Escape both press the single button.
        window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        // No callback is needed, and whileOwnerLives copes with an empty one.
        showDialog (std::move (window), owner, nullptr);
    }

    void askQuestion (juce::Component& owner, const juce::String& title, const juce::String& text,
                      const std::vector<Answer>& answers, std::function<void (int)> onAnswer)
    {
        if (capture != nullptr)
        {
            capture->questions.push_back ({ title, text, answers, whileOwnerLives (owner, std::move (onAnswer)) });
            return;
        }

        auto window = std::make_unique<juce::AlertWindow> (title, text, juce::MessageBoxIconType::QuestionIcon);

        for (size_t i = 0; i < answers.size(); ++i)
        {
            const auto& answer = answers[i];
            // The first answer takes Return and an answer with result 0 takes Escape. With results
            // 1, 2 and 0 in that order, the middle button has no key; a lone answer with result 0
            // has both.
            const auto returnKey = i == 0 ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress();
            const auto escapeKey = answer.result == 0 ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress();
            window->addButton (answer.text, answer.result, returnKey, escapeKey);
        }

        // Result 0 is passed on as well, so unlike askName the caller does hear about a cancel.
        showDialog (std::move (window), owner, [onAnswer] (juce::AlertWindow&, int result) {
            if (onAnswer != nullptr)
                onAnswer (result);
        });
    }

    void showMenu (const juce::PopupMenu& menu, juce::Component& owner, std::function<void (int)> onResult,
                   MenuPlace place, int minimumWidth)
    {
        // Guarded before the branch, so a captured menu and a shown one treat a vanished owner
        // alike.
        auto guarded = whileOwnerLives (owner, std::move (onResult));

        if (capture != nullptr)
        {
            capture->menus.push_back ({ menu, guarded, minimumWidth });
            return;
        }

        // A menu without a parent is a window of its own, which would otherwise take the
        // process's default look and not this editor's.
        auto shown = menu;
        shown.setLookAndFeel (&owner.getLookAndFeel());

        auto options = juce::PopupMenu::Options().withTargetComponent (&owner).withMinimumWidth (minimumWidth);

        // Moves the menu from the owner's bounds to the pointer; the owner remains its target
        // component.
        if (place == MenuPlace::atMouse)
            options = options.withMousePosition();

        // JUCE reports 0 when the menu is dismissed without a choice, so onResult must expect it.
        shown.showMenuAsync (options, guarded);
    }

    void closeDialogs (juce::Component& owner)
    {
        for (auto& dialog : openDialogs())
        {
            // Skips windows of living components outside this owner's tree. A window whose owner
            // is already gone is closed by whichever call comes first. For example, closing the
            // editor also closes a dialog opened by one of its child panels.
            if (dialog.owner != nullptr && dialog.owner != &owner && ! owner.isParentOf (dialog.owner))
                continue;

            // Deleted at once, not at the next message: the look it draws with may be about to
            // go. The modal manager then reports it as dismissed.
            if (auto* window = dialog.window.getComponent())
            {
                // The look is taken off first, so the window's destructor no longer depends on it.
                // Deleting the window leaves the list itself unchanged, which keeps this loop
                // valid; the emptied entries are removed afterwards.
                window->setLookAndFeel (nullptr);
                delete window;
            }
        }

        forgetClosedDialogs();

        // Menus are not in the dialog list, so they are recognised by sharing the owner's look or
        // by sitting inside the owner. The manager may not exist yet, in which case the count is 0
        // and the loop does not run.
        auto& ownerLook = owner.getLookAndFeel();
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        bool menusOfOwner = false;

        for (int i = modal != nullptr ? modal->getNumModalComponents() : 0; --i >= 0;)
            if (auto* component = modal->getModalComponent (i))
                menusOfOwner = menusOfOwner || &component->getLookAndFeel() == &ownerLook || owner.isParentOf (component);

        // Menu windows are the framework's own; dismissing them all is the one way to reach
        // them, and it also lets them go of their look at once.
        if (menusOfOwner)
            juce::PopupMenu::dismissAllActiveMenus();
    }

    //==============================================================================
    void addShortcutSection (juce::PopupMenu& menu, const juce::String& title, const std::vector<ShortcutRow>& rows)
    {
        menu.addSectionHeader (title);

        for (const auto& [key, action] : rows)
        {
            juce::PopupMenu::Item item (action);
            // JUCE uses id 0 for "nothing chosen", so the row needs another value. It is disabled
            // and thus cannot be picked, which lets the rows share one id.
            item.itemID = -1;
            item.isEnabled = false;
            item.shortcutKeyDescription = key;
            menu.addItem (std::move (item));
        }
    }

    juce::PopupMenu shortcutsMenu()
    {
        juce::PopupMenu menu;

        addShortcutSection (menu, "LINES (points mode)",
                            { { "B", "Draw mode on / off" },
                              { "Click", "Add a point" },
                              { "Drag a point", "Move it (the whole line follows)" },
                              { "Double-click / right-click", "Delete a point" },
                              { "Drag the round handle", "Bend the segment (or Alt + drag the line)" },
                              { "Drag on empty space", "Select points" },
                              { "Shift + drag", "Fine move" },
                              { "Cmd + drag", "Ignore the grid" },
                              { "Cmd + A", "Select all points" },
                              { "Delete / Backspace", "Delete selected points" },
                              { "Cmd + C  /  Cmd + V", "Copy / paste the line" },
                              { "0", "Lane on / off" },
                              { "M", "Dry/Wet line on / off" },
                              { "Cmd + 1  /  Cmd + 2", "Grid finer / wider" },
                              { "Cmd + 4", "Snap to grid on / off" } });

        addShortcutSection (menu, "PATTERNS, CHOPS, TAPE",
                            { { "Left drag", "Add (never deletes)" },
                              { "Right click", "Delete one" },
                              { "Right drag", "Delete everything you pass" },
                              { "Drag a right edge", "Longer / shorter (long hit = held pad)" },
                              { "Right click on empty", "Presets, save, clear" } });

        addShortcutSection (menu, "PLUGIN",
                            { { "Cmd + Z", "Undo" },
                              { "Cmd + Shift + Z  /  Cmd + Y", "Redo" },
                              { "Cmd + S", "Save preset" },
                              { "Left / Right", "Previous / next preset" } });

        return menu;
    }

    void showShortcuts (juce::Component& target)
    {
        // The rows only inform, so there is no result to handle and the callback is null.
        showMenu (shortcutsMenu(), target, nullptr, MenuPlace::atOwner, 420);
    }

    //==============================================================================
    PopupCapture::PopupCapture()
        : previous (capture)
    {
        // Remembering the previous capture lets them nest: an inner one takes over the requests
        // until it is destroyed.
        capture = this;
    }

    PopupCapture::~PopupCapture()
    {
        // Correct only when captures end in the reverse order of their creation, as scoped objects
        // do; in any other order the pointer could name a destroyed one.
        capture = previous;
    }
}
