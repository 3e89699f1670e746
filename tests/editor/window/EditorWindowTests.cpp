// The editor window on a virtual display, opened and closed as a host does: with a real knob
// menu open, and many times over with resizes in between.

#include "editor/EditorTestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editor_testing;

namespace
{
    /** An editor made through the processor and put on the desktop, as a host shows one. */
    struct ShownEditor
    {
        explicit ShownEditor (TavelikAudioProcessor& p)
            : processor (p)
            , editor (processor.createEditorIfNeeded())
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        ~ShownEditor() { close(); }

        void close()
        {
            if (editor == nullptr)
                return;

            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        TavelikAudioProcessorEditor& window() { return *dynamic_cast<TavelikAudioProcessorEditor*> (editor.get()); }

        TavelikAudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    bool menuOpen()
    {
        return juce::Component::getCurrentlyModalComponent() != nullptr;
    }
}

TEST (EditorOnScreen, closingTheEditorWithTheKnobMenuOpenRunsNothing)
{
    auto processor = std::make_unique<TavelikAudioProcessor>();
    processor->commitUndoStep();
    const auto before = processor->stateText();

    {
        ShownEditor shown (*processor);
        ASSERT_TRUE (pumpMessagesUntil ([&shown] { return shown.editor->isShowing(); }));

        shown.window().selectLane (lanes::reverb);
        shown.window().showKnobMenu (lanes::reverb, "reverb");
        ASSERT_TRUE (pumpMessagesUntil (menuOpen));
        EXPECT_EQ (&juce::Component::getCurrentlyModalComponent()->getLookAndFeel(), &shown.window().look);

        shown.close();
    }

    EXPECT_TRUE (pumpMessagesUntil ([] { return ! menuOpen(); }));
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (processor->stateText(), before);
}

TEST (EditorOnScreen, openingResizingAndClosingManyTimesLeavesNothingBehind)
{
    auto processor = std::make_unique<TavelikAudioProcessor>();

    for (int opening = 0; opening < 12; ++opening)
    {
        ShownEditor shown (*processor);
        auto& window = shown.window();
        ASSERT_TRUE (pumpMessagesUntil ([&shown] { return shown.editor->isShowing(); }));

        window.setSize (TavelikAudioProcessorEditor::minimumWidth + opening * 60, TavelikAudioProcessorEditor::minimumHeight + opening * 45);
        window.setPage (opening % window::numPages);
        pumpMessagesUntil ([] { return false; }, 40);

        EXPECT_EQ (processor->getActiveEditor(), shown.editor.get());
        EXPECT_EQ (window.knobs.size(), 9u);
    }

    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}
