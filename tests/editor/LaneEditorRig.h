/*
 * Drives a real lane editor on a real processor without a window, for tests that paint it or work
 * it with the mouse. A test sets up the processor through the rig, hands the state over with
 * syncLength or selectLane, and then sends mouse events at positions taken from the editor's own
 * view. The position of the last press is shared by the drag and the release after it, so a press
 * has to come first. Results are read back as plain copies of lane values, points and chop
 * actions, and menus are flattened into rows that can be searched by text.
 */
#pragma once

#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/pages/CurveEditor.h"
#include "support/TestSupport.h"

#include <memory>
#include <vector>

// A lane editor at the window's size on a real processor, with the mouse driven by hand and
// every popup captured.
namespace lane_testing
{
    using editor_testing::leftButton;
    using editor_testing::rightButton;

    // Modifier keys and mouse buttons are flags of one number, so both are joined with a bitwise
    // or. Without a second argument the left button is held.
    inline juce::ModifierKeys withButton (int modifiers, int button = juce::ModifierKeys::leftButtonModifier)
    {
        return juce::ModifierKeys (modifiers | button);
    }

    inline const juce::ModifierKeys leftWithShift = withButton (juce::ModifierKeys::shiftModifier);
    inline const juce::ModifierKeys leftWithAlt = withButton (juce::ModifierKeys::altModifier);
    inline const juce::ModifierKeys leftWithCommand = editor_testing::leftWithCommand;

    // Copies of what an item shows, so a row can still be read when the menu is gone.
    struct MenuRow
    {
        int id;
        juce::String text;
        bool enabled, ticked, header;
    };

    /** Every item of a menu and of its submenus, in order. */
    inline std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;

        // The true makes the iterator enter submenus. The item that opens a submenu and the
        // separators are left out below, while section headers stay and are marked as such.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu == nullptr && ! item.isSeparator)
                rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
        }

        return rows;
    }

    // Returns the first match, or null if there is none. The pointer leads into the given vector,
    // so that vector must outlive it and must not be a temporary.
    inline const MenuRow* rowWithText (const std::vector<MenuRow>& rows, const juce::String& text)
    {
        for (const auto& row : rows)
            if (row.text == text)
                return &row;

        return nullptr;
    }

    /** The texts of a submenu's items, by the submenu's name. */
    inline juce::StringArray submenuTexts (const juce::PopupMenu& menu, const juce::String& name)
    {
        juce::StringArray texts;

        // This iterator stays on the top level, so a submenu inside another is not found by its
        // name. The texts of a found one include those of its own submenus; an unknown name gives
        // an empty list.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == name && it.getItem().subMenu != nullptr)
                for (const auto& row : rowsOf (*it.getItem().subMenu))
                    texts.add (row.text);

        return texts;
    }

    struct Rig
    {
        static constexpr int eightBars = 3; // the "length" choice

        explicit Rig (int width = 1248, int height = 320)
        {
            // The length has to be set before syncLength reads it. The change counter is connected
            // last, so the set-up itself is not counted.
            processor->setParameterById ("length", (float) eightBars);
            editor.setSize (width, height);
            syncLength();
            editor.onChange = [this] { ++changes; };
        }

        /** The build length and hits from the processor, as the window's timer hands them over. */
        void syncLength()
        {
            const auto s = processor->snapshotParameters();
            editor.setBuildLength (s.pattern, s.bars, s.dropGap);
        }

        void selectLane (int lane)
        {
            // The lane is written straight to the processor, so the editor has to be refreshed by
            // hand to follow it.
            processor->selectedLane = lane;
            editor.refreshCurveEditor();
        }

        laneEditing::LaneView view() const { return editor.view(); }

        juce::Point<float> at (float fraction, float value) const { return view().pointToScreen (fraction, value); }

        /** The middle of a sixteenth in a chop row. */
        juce::Point<float> cell (int step, int row) const
        {
            // The half step moves the point from the left edge of the cell to its middle. At the
            // default size step 5 is at 88 + 5.5 * 8.95, about x 137.
            const auto v = view();
            return { laneEditing::LaneView::curveLeft + ((float) step + 0.5f) * v.stepPixels(), v.chopRowBounds (row).getCentreY() };
        }

        /** The middle of the hits row at a beat. */
        juce::Point<float> hitsAt (double beat) const
        {
            const auto v = view();
            return { v.beatToX (beat), v.hitsRowBounds().getCentreY() };
        }

        void press (juce::Point<float> position, juce::ModifierKeys mods = leftButton)
        {
            // Kept because the events of a drag and a release also carry the place where the
            // button went down.
            downAt = position;
            editor.mouseDown (editor_testing::mouseEvent (editor, position, mods));
        }

        void drag (juce::Point<float> position, juce::ModifierKeys mods = leftButton)
        {
            editor.mouseDrag (editor_testing::mouseEvent (editor, position, mods, downAt));
        }

        void release (juce::Point<float> position, juce::ModifierKeys mods = leftButton)
        {
            editor.mouseUp (editor_testing::mouseEvent (editor, position, mods, downAt));
        }

        void click (juce::Point<float> position, juce::ModifierKeys mods = leftButton)
        {
            press (position, mods);
            release (position, mods);
        }

        /** A double click as the framework sends it: two presses and releases, then the
            double click itself. */
        void doubleClick (juce::Point<float> position)
        {
            click (position);
            downAt = position;
            // The second press and release carry a click count of 2, and the same event then goes
            // to mouseDoubleClick. The editor therefore sees all the presses before the double
            // click, as it would on screen.
            const auto second = editor_testing::mouseEvent (editor, position, leftButton, position, 2);
            editor.mouseDown (second);
            editor.mouseUp (second);
            editor.mouseDoubleClick (second);
        }

        std::vector<float> laneValues (int lane) const
        {
            // Each value is loaded into a plain vector, so a copy taken before an edit can be
            // compared with one taken after it.
            std::vector<float> values;

            for (const auto& v : processor->laneValues[(size_t) lane])
                values.push_back (v.load());

            return values;
        }

        std::vector<CurvePoint> pointsOf (int lane) const { return processor->lanePoints (lane); }

        void setLine (int lane, const std::vector<CurvePoint>& line) const { processor->setLanePoints (lane, line); }

        /** The action of a row at a sixteenth of the build; 0 without a pattern. */
        int chopAction (int row, int step) const
        {
            const auto pattern = processor->chopPattern;
            // The pattern repeats over the build: with 16 steps, step 20 reads step 4. The step
            // must not be negative, and the check for an empty pattern also prevents a remainder
            // by zero.
            return pattern != nullptr && ! pattern->steps.empty() ? pattern->steps[(size_t) step % pattern->steps.size()].actions[row] : 0;
        }

        std::vector<int> chopActions (int row, int firstStep, int lastStep) const
        {
            std::vector<int> actions;

            // Both ends are included, so steps 4 to 7 give four actions.
            for (int s = firstStep; s <= lastStep; ++s)
                actions.push_back (chopAction (row, s));

            return actions;
        }

        // The order of these members matters: the editor is built from the processor, so the
        // processor must come first, and it is destroyed after the editor.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        ui::PopupCapture popups;
        CurveEditor editor { *processor };
        int changes = 0;
        juce::Point<float> downAt;
    };
}
