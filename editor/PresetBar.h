#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The strip at the top of the window through which the user browses, steps, randomises,
    saves and locks presets and undoes or redoes edits. It keeps no preset data: the library,
    the current entry, the locks and the histories are the processor's, and every load and
    save goes through it. */
class PresetBar final : public juce::Component
{
public:
    explicit PresetBar (TavelikAudioProcessor& processor);
    ~PresetBar() override;

    /** Set by the window: one undo (redo) step, then a refresh of every view. */
    std::function<void()> onUndo;
    std::function<void()> onRedo;

    /** Re-reads the changed mark, the locks and the histories, then repaints. */
    void refreshPresetBar();

    /** The current preset's name, with " *" while it has changes (as of the last refresh). */
    juce::String shownName() const;

    /** The previous (-1) or next (+1) library entry, after the question about changes. */
    void step (int delta);

    /** Asks for a name and a category and saves a user preset; then runs after a save that
        succeeded. A refused or failed save tells the user why. */
    void savePreset (std::function<void()> then);

    /** Runs then at once when nothing was changed since the last load or save, else after
        asking whether to save the changes. An empty then asks nothing. */
    void confirmThen (std::function<void()> then);

    /** The preset list, made from the preset folders as they are now. */
    void showList();

    /** The lock menu; it reopens after each choice so that several locks change in a row. */
    void showLocks();

    //==============================================================================
    /** Where the texts go in a bar of that size: the wide form has the category line above
        the name; the narrow one only the name, on up to two lines. */
    struct TextLayout
    {
        bool wide = false;
        int panelWidth = 0;
        juce::Rectangle<float> category;
        juce::Rectangle<int> name;
    };

    static TextLayout textLayout (int width, int height);

    /** The area between < and > over which a click opens the list. */
    static juce::Rectangle<int> nameArea (int width, int height);

    /** The line over the name: what kind of preset is current. */
    static juce::String categoryLine (const TavelikAudioProcessor& processor);

    /** The preset list as it stands in the library: entry i is item i + 1. */
    static juce::PopupMenu listMenu (const TavelikAudioProcessor& processor);

    /** The lock menu: items 1..6 toggle a lock, 100 clears them all. */
    static juce::PopupMenu lockMenu (const TavelikAudioProcessor& processor);

    static constexpr int saveItem = 100000;
    static constexpr int revealItem = 100001;
    static constexpr int rescanItem = 100002;
    static constexpr int unlockAllItem = 100;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void randomPreset();

    /** Runs a load and, when it failed, tells the user the processor's reason. */
    void reportLoad (const std::function<void()>& load);

    TavelikAudioProcessor& processor;
    bool changed = false;

    juce::TextButton presetsButton { "PRESETS" }, saveButton { "SAVE" }, prevButton { "<" }, nextButton { ">" },
        randomButton { "RND" }, lockButton { "LOCK" }, helpButton { "?" }, undoButton { "UNDO" }, redoButton { "REDO" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
