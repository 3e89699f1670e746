/*
 * Tests the right-click menu that ties a MIDI controller to a parameter. A click is traced up the
 * component tree to a control with a "paramId", a menu is built from the processor's learnMap and
 * learn target, and the chosen item is turned back into a change of those two. rowsOf flattens a
 * menu so that its rows can be checked without showing it. The last test runs the whole path, from
 * the mouse press to a controller message in processBlock.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/MidiLearn.h"
#include "support/TestSupport.h"

#include <vector>

using namespace editor_testing;

namespace
{
    struct MenuRow
    {
        int id;
        juce::String text;
        bool enabled, ticked, header;
    };

    // Copies what it needs out of each item, so the rows stay usable after a temporary menu is
    // gone. The iterator is not asked to recurse, so items of submenus would not be listed.
    std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
        }

        return rows;
    }

    // Returns a pointer into rows, valid only as long as that vector lives, or nullptr when no row
    // but a header has the ID.
    const MenuRow* rowWithId (const std::vector<MenuRow>& rows, int id)
    {
        for (const auto& row : rows)
            if (! row.header && row.id == id)
                return &row;

        return nullptr;
    }
}

TEST (MidiLearn, aRightClickFindsTheBoundControlUpToThreeLevelsUp)
{
    juce::Component bound, level1, level2, level3, level4;
    bound.getProperties().set ("paramId", "hp");
    bound.addChildComponent (level1);
    level1.addChildComponent (level2);
    level2.addChildComponent (level3);
    level3.addChildComponent (level4);

    EXPECT_EQ (ui::midiLearnTarget (&bound), &bound);
    // level3 is three parents below bound and still finds it; level4 needs a fourth step and gets
    // nullptr.
    EXPECT_EQ (ui::midiLearnTarget (&level3), &bound);
    EXPECT_EQ (ui::midiLearnTarget (&level4), nullptr);
    EXPECT_EQ (ui::midiLearnTarget (nullptr), nullptr);

    // Controls with a menu of their own are left to it.
    juce::ComboBox box;
    box.getProperties().set ("paramId", "revType");
    EXPECT_EQ (ui::midiLearnTarget (&box), nullptr);

    ui::KnobSlider knob;
    knob.getProperties().set ("paramId", "reverb");
    EXPECT_EQ (ui::midiLearnTarget (&knob), &knob);
    // The same knob stops being a target once it has a right-click hook, since the hook then takes
    // the press.
    knob.onRightClick = [] {};
    EXPECT_EQ (ui::midiLearnTarget (&knob), nullptr);
}

TEST (MidiLearn, itemsFollowTheProcessorsMapAndTarget)
{
    auto processor = testing_support::makeProcessor();
    auto& p = *processor;
    const int hp = p.parameterIndexForId ("hp");
    ASSERT_GE (hp, 0);

    // The lowest of two controllers is named; clearing frees both.
    p.learnMap[30].store (hp);
    p.learnMap[21].store (hp);
    auto rows = rowsOf (ui::midiLearnMenu (p, "hp"));
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_TRUE (rows[0].header);
    EXPECT_EQ (rows[0].text, p.apvts.getParameter ("hp")->getName (40).toUpperCase());
    EXPECT_EQ (rows[1].text, "MIDI Learn");
    EXPECT_FALSE (rows[1].ticked);
    EXPECT_EQ (rows[2].text, "Clear MIDI (CC 21)");
    EXPECT_TRUE (rows[2].enabled);

    // The last argument is the ID of the learn item, and clear is one above it. With base 1,
    // result 2 clears; with base 900, result 900 arms, and 902 belongs to neither.
    EXPECT_TRUE (ui::handleMidiLearnResult (2, p, "hp", 1));
    EXPECT_EQ (p.learnMap[21].load(), -1);
    EXPECT_EQ (p.learnMap[30].load(), -1);
    EXPECT_FALSE (rowWithId (rowsOf (ui::midiLearnMenu (p, "hp")), 2)->enabled);

    // Arming A, then B, leaves B armed; B twice disarms.
    EXPECT_TRUE (ui::handleMidiLearnResult (900, p, "hp", 900));
    EXPECT_EQ (p.learnTargetId(), "hp");
    EXPECT_TRUE (ui::handleMidiLearnResult (900, p, "lp", 900));
    EXPECT_EQ (p.learnTargetId(), "lp");

    rows = rowsOf (ui::midiLearnMenu (p, "lp"));
    EXPECT_EQ (rowWithId (rows, 1)->text, "MIDI Learn: move a knob on your controller...");
    EXPECT_TRUE (rowWithId (rows, 1)->ticked);
    EXPECT_FALSE (rowWithId (rowsOf (ui::midiLearnMenu (p, "hp")), 1)->ticked);

    EXPECT_TRUE (ui::handleMidiLearnResult (900, p, "lp", 900));
    EXPECT_EQ (p.learnTarget.load(), -1);

    // Ids that are not the two items change nothing.
    EXPECT_FALSE (ui::handleMidiLearnResult (0, p, "lp", 900));
    EXPECT_FALSE (ui::handleMidiLearnResult (902, p, "lp", 900));
    EXPECT_EQ (p.learnTarget.load(), -1);

    // An unknown ID: no header, nothing armed, clear disabled.
    rows = rowsOf (ui::midiLearnMenu (p, "noSuchParameter"));
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_FALSE (rows[0].header);
    EXPECT_FALSE (rows[1].enabled);
    // The result is true because the ID is one of the two items, even though there is no parameter
    // to arm.
    EXPECT_TRUE (ui::handleMidiLearnResult (1, p, "noSuchParameter", 1));
    EXPECT_EQ (p.learnTarget.load(), -1);
}

TEST (MidiLearn, aRightClickArmsLearningAndTheNextControllerIsTaken)
{
    auto processor = testing_support::makeProcessor();
    auto& p = *processor;
    ui::PopupCapture popups;

    juce::Component editor;
    juce::ToggleButton button;
    juce::Label caption;
    button.getProperties().set ("paramId", "hp");
    button.addAndMakeVisible (caption);
    editor.addAndMakeVisible (button);

    ui::MidiLearnMouse listener (p);
    editor.addMouseListener (&listener, true);

    // A left press opens nothing; a right press on the caption opens the button's menu.
    listener.mouseDown (mouseEvent (caption, { 2, 2 }, leftButton));
    EXPECT_TRUE (popups.menus.empty());
    listener.mouseDown (mouseEvent (caption, { 2, 2 }, rightButton));
    ASSERT_EQ (popups.menus.size(), 1u);

    popups.menus[0].choose (1);
    EXPECT_EQ (p.learnTargetId(), "hp");

    p.prepareToPlay (48000.0, 256);
    // processBlock reads its input from and writes its output to the same buffer, so it needs the
    // larger of the two channel counts.
    juce::AudioBuffer<float> buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 10);
    p.processBlock (buffer, midi);

    // The block took controller 21 and ended the learning, so a menu opened now has no tick and
    // names the controller.
    listener.mouseDown (mouseEvent (caption, { 2, 2 }, rightButton));
    ASSERT_EQ (popups.menus.size(), 2u);
    const auto rows = rowsOf (popups.menus[1].menu);
    EXPECT_EQ (rowWithId (rows, 1)->text, "MIDI Learn");
    EXPECT_FALSE (rowWithId (rows, 1)->ticked);
    EXPECT_EQ (rowWithId (rows, 2)->text, "Clear MIDI (CC 21)");

    // A dismissed menu changes nothing.
    popups.menus[1].choose (0);
    EXPECT_EQ (p.controllerForParameter ("hp"), 21);

    // The listener is declared after the editor and so is destroyed first; without this the editor
    // would keep a dangling pointer to it.
    editor.removeMouseListener (&listener);
    p.releaseResources();
}
