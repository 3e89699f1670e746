// Real windows on a virtual display: the name dialog and a popup menu as the user meets them.

#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace editor_testing;

namespace
{
    // Drives the name dialog and a popup menu as real modal windows and checks what reaches their
    // caller. A test opens the dialog over an owner component through ask(), then presses keys or
    // clicks buttons on the AlertWindow it gets back. The dialog's callback fills saved, which
    // stays empty as long as no name has been accepted. Answers arrive through the message loop,
    // so the tests pump messages before they look at saved. The owner can go before the dialog
    // does, and the fixture's teardown allows for that.
    struct Saved
    {
        juce::String name, category;
    };

    /** An owner with the editor's look, and what its dialog gave back. */
    struct DialogFixture : ::testing::Test
    {
        DialogFixture() { owner->setLookAndFeel (&look); }

        // The owner may already be null, because a test can delete it to see what its dialog does.
        // Otherwise its dialogs close first, while the look they draw with is still set.
        ~DialogFixture() override
        {
            if (owner != nullptr)
            {
                ui::closeDialogs (*owner);
                owner->setLookAndFeel (nullptr);
            }

            // Waits until nothing is modal, or the next ask() could take a leftover window for its
            // own.
            pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
        }

        // Returns null when no modal component came up in time or when it is not an AlertWindow,
        // so callers check the result before using it.
        juce::AlertWindow* ask (const juce::StringArray& categories, const juce::String& defaultCategory = {})
        {
            // The callback writes into this fixture, so the dialog must be closed before the
            // fixture is destroyed.
            ui::askName (*owner, "Save preset", "Name this sound", "My Build", categories, defaultCategory,
                         [this] (const juce::String& name, const juce::String& category) { saved = Saved { name, category }; });

            pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }

        // Looks at direct children only and compares the whole button text; null when there is no
        // match.
        static juce::Button* button (juce::AlertWindow& window, const juce::String& text)
        {
            for (auto* child : window.getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
                    return b;

            return nullptr;
        }

        /** A key as the window gets it from the keyboard. */
        static void pressKey (juce::Component& window, int keyCode) { window.keyPressed (juce::KeyPress (keyCode)); }

        static bool closed() { return juce::Component::getCurrentlyModalComponent() == nullptr; }

        // Declared before the owner and so destroyed after it: a look must outlive the components
        // that use it.
        ui::Look look;
        std::unique_ptr<juce::Component> owner = std::make_unique<juce::Component>();
        // Empty means the callback never ran, which is different from a callback that gave an
        // empty category.
        std::optional<Saved> saved;
    };
}

TEST_F (DialogFixture, returnSavesWithTheFirstCategoryWhenNoneIsGiven)
{
    auto* window = ask ({ "Bass", "Drums" });
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (&window->getLookAndFeel(), &look);
    ASSERT_NE (window->getComboBoxComponent ("cat"), nullptr);
    EXPECT_EQ (window->getComboBoxComponent ("cat")->getText(), "Bass");
    EXPECT_NE (button (*window, "Save"), nullptr);

    // The spaces at both ends would be lost if the dialog trimmed the name.
    window->getTextEditor ("name")->setText ("  Riser 2 ");
    pressKey (*window, juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return saved.has_value(); }));
    EXPECT_EQ (saved->name, "  Riser 2 "); // as typed
    EXPECT_EQ (saved->category, "Bass");
    EXPECT_TRUE (pumpMessagesUntil (closed));
}

TEST_F (DialogFixture, aTypedNewCategoryIsReturnedAsTyped)
{
    auto* window = ask ({ "Bass", "Drums" }, "Drums");
    ASSERT_NE (window, nullptr);
    auto* box = window->getComboBoxComponent ("cat");
    EXPECT_EQ (box->getText(), "Drums");
    EXPECT_TRUE (box->isTextEditable());

    // This text is in neither of the two categories offered, so it can only come back if the box's
    // own text is read, not a chosen item.
    box->setText ("Synth Pads");
    button (*window, "Save")->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return saved.has_value(); }));
    EXPECT_EQ (saved->category, "Synth Pads");
}

TEST_F (DialogFixture, cancelAndEscapeSaveNothing)
{
    auto* window = ask ({});
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getComboBoxComponent ("cat"), nullptr); // no categories, no box
    pressKey (*window, juce::KeyPress::escapeKey);
    EXPECT_TRUE (pumpMessagesUntil (closed));

    window = ask ({});
    ASSERT_NE (window, nullptr);
    button (*window, "Cancel")->triggerClick();
    EXPECT_TRUE (pumpMessagesUntil (closed));
    EXPECT_FALSE (saved.has_value());

    // Two dialogs have been cancelled and saved is still empty, so the value awaited here can only
    // come from this third one. With no category box the category comes back as an empty string.
    window = ask ({});
    pressKey (*window, juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return saved.has_value(); }));
    EXPECT_EQ (saved->category, "");
}

TEST_F (DialogFixture, anOwnerThatGoesFirstGetsNothing)
{
    auto* window = ask ({ "Bass" });
    ASSERT_NE (window, nullptr);
    juce::Component::SafePointer<juce::Component> safeWindow (window);

    owner->setLookAndFeel (nullptr);
    owner.reset();
    // The dialog must still exist after its owner is deleted: it takes the key and closes, but the
    // name goes nowhere.
    pressKey (*window, juce::KeyPress::returnKey);
    EXPECT_TRUE (pumpMessagesUntil (closed));
    EXPECT_FALSE (saved.has_value());

    // Closed by its owner, a dialog goes at once.
    owner = std::make_unique<juce::Component>();
    owner->setLookAndFeel (&look);
    safeWindow = ask ({ "Bass" });
    ASSERT_NE (safeWindow, nullptr);
    ui::closeDialogs (*owner);
    // No messages are pumped before this check, so closeDialogs() has to delete the window before
    // it returns.
    EXPECT_EQ (safeWindow, nullptr);
    EXPECT_TRUE (pumpMessagesUntil (closed));
    EXPECT_FALSE (saved.has_value());
}

TEST_F (DialogFixture, menusTakeTheOwnersLookAndCloseWithIt)
{
    owner->setBounds (100, 100, 300, 200);
    // The menu is placed at its owner, which therefore needs a real position on the screen.
    owner->addToDesktop (0);
    owner->setVisible (true);

    juce::PopupMenu menu;
    menu.addItem (1, "One");
    std::vector<int> results;
    ui::showMenu (
        menu, *owner, [&results] (int id) { results.push_back (id); }, ui::MenuPlace::atOwner);

    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    EXPECT_EQ (&juce::Component::getCurrentlyModalComponent()->getLookAndFeel(), &look);

    ui::closeDialogs (*owner);
    ASSERT_TRUE (pumpMessagesUntil ([&results] { return ! results.empty(); }));
    // A popup menu reports 0 when it is dismissed without a choice, which is why item ids start at
    // 1. One single 0 also shows that the callback ran exactly once.
    EXPECT_EQ (results, std::vector<int> { 0 });
    owner->removeFromDesktop();
}
