/*
 * Checks the helpers that format slider text, lay out knobs and combo boxes, and tie widgets to
 * the processor's parameters. Tests that need parameters make a fresh processor, call a helper and
 * read the result back from the JUCE widget, so nothing has to be shown on screen. The path under
 * test runs from a parameter id through an attachment to the widget's value, and for the knob back
 * to the parameter as well. An id that matches no parameter still leaves its tag on the widget but
 * yields no attachment.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Binding.h"
#include "support/TestSupport.h"

using namespace editor_testing;

// Formatting and parsing are mirror images. With scale 24 and "st", 0.5 shows as 0.5 x 24 = 12.0,
// and a typed 6 reads back as 6 / 24 = 0.25, with or without the unit. With "%" the factor is 100
// whatever the scale.
TEST (Binding, percentTextShowsAndReadsItsFormat)
{
    const struct
    {
        float scale;
        const char* unit;
        const char* prefix;
        double value;
        const char* shown;
        const char* typed;
        double read;
    } cases[] = {
        { 1.0f, "%", "", 0.125, "12%", "12%", 0.12 }, // ties go to the even neighbour
        { 24.0f, "%", "", 0.375, "38%", "38", 0.38 }, // the scale does nothing for "%"
        { 24.0f, "st", "", 0.5, "12.0 st", "6", 0.25 },
        { 24.0f, "st", "", 0.5, "12.0 st", "6 st", 0.25 },
        { 1.0f, "%", "Start ", 0.4, "Start 40%", "Start 40%", 0.4 },
        { 1.0f, "%", "Start ", 0.4, "Start 40%", "40", 0.0 },       // without the prefix nothing is read
        { 1.0f, "%", "Level ", 0.0, "Level 0%", "Level abc", 0.0 }, // not a number
    };

    for (const auto& c : cases)
    {
        // Names the row in a failure message, since all rows share the same two checks.
        SCOPED_TRACE (juce::String (c.prefix) + c.shown + " / " + c.typed);
        juce::Slider slider;
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value);
        ui::percentText (slider, c.scale, c.unit, c.prefix);

        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.shown);
        // Compared with a tolerance because the typed number is divided back into the 0 to 1
        // range, which need not be exact in binary.
        EXPECT_NEAR (slider.getValueFromText (c.typed), c.read, 1.0e-9);
    }
}

TEST (Binding, addKnobSetsUpTagsAndBindsAKnob)
{
    // Declared before the knob so that it is destroyed after it: the knob's attachment refers to
    // the processor's parameter state.
    auto processor = testing_support::makeProcessor();
    juce::Component parent;
    ui::LabeledKnob knob;
    ui::addKnob (parent, knob, processor->apvts, "hp", "HP Sweep", 2);

    EXPECT_EQ (knob.knob.getParentComponent(), &parent);
    EXPECT_EQ (knob.label.getParentComponent(), &parent);
    EXPECT_EQ (knob.knob.getProperties()["paramId"].toString(), "hp");
    EXPECT_EQ (knob.knob.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.knob.getTextBoxHeight(), 16);
    EXPECT_TRUE (knob.knob.isTextBoxEditable());
    EXPECT_EQ (knob.knob.getMouseDragSensitivity(), 200);
    EXPECT_EQ (knob.knob.findColour (juce::Slider::rotarySliderFillColourId), ui::laneColour (2));
    EXPECT_EQ (knob.label.getText(), "HP Sweep");
    EXPECT_EQ (knob.label.findColour (juce::Label::textColourId), ui::currentTheme().dimText);
    // Both start as true, so a false afterwards can only have been written by the call. The
    // caption must let clicks through.
    bool clicks = true, childClicks = true;
    knob.label.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_EQ (knob.label.getFont().getTypefacePtr(), ui::bodyFont (12.0f, juce::Font::bold).getTypefacePtr());

    // Bound both ways.
    ASSERT_NE (knob.attachment, nullptr);
    // The value is checked straight after this call, which works because a JUCE attachment updates
    // its widget at once when the change comes from the message thread.
    processor->apvts.getParameter ("hp")->setValueNotifyingHost (0.25f);
    EXPECT_DOUBLE_EQ (knob.knob.getValue(), 0.25);
    // The attachment hears about the slider through its notification, so it has to be sent
    // synchronously for the parameter to be up to date on the next line.
    knob.knob.setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->apvts.getParameter ("hp")->getValue(), 0.75f);
}

TEST (Binding, laneKnobsTakeAndFollowTheirLaneColour)
{
    auto processor = testing_support::makeProcessor();
    juce::Component parent;

    ui::LabeledKnob above, none, build, lp;
    ui::addKnob (parent, above, processor->apvts, "transition", "", 20);
    EXPECT_EQ (above.knob.findColour (juce::Slider::rotarySliderFillColourId), ui::laneColour (14));

    // Lane -1 stands for no lane. No fill colour is set on the slider itself, so isColourSpecified
    // stays false and the look and feel's colour applies.
    ui::addKnob (parent, none, processor->apvts, "out", "Output", -1);
    EXPECT_FALSE (none.knob.isColourSpecified (juce::Slider::rotarySliderFillColourId));
    ui::updateKnobLabel (none, -1, true);
    EXPECT_FALSE (none.knob.isColourSpecified (juce::Slider::rotarySliderFillColourId));
    EXPECT_EQ (none.label.getText(), "Output");

    ui::addKnob (parent, build, processor->apvts, "build", "Build", 0);
    // The same arguments, lane 3 and true, do add the marker to the "lp" knob below, so the
    // exception depends on the knob and not on the lane passed in.
    ui::updateKnobLabel (build, 3, true);
    EXPECT_EQ (build.label.getText(), "Build"); // the build lane never shows the marker

    ui::addKnob (parent, lp, processor->apvts, "lp", "LP Open", 3);
    ui::updateKnobLabel (lp, 3, true);
    // The marker is given as UTF-8 bytes, and juce::String's plain char constructor expects ASCII,
    // hence fromUTF8.
    EXPECT_EQ (lp.label.getText(), juce::String::fromUTF8 ("LP Open \xe2\x80\xa2"));
    EXPECT_EQ (lp.label.findColour (juce::Label::textColourId), ui::laneColour (3));

    // Passing false must restore the plain caption and the dim text colour, even though a lane is
    // still given.
    ui::updateKnobLabel (lp, 5, false);
    EXPECT_EQ (lp.label.getText(), "LP Open");
    EXPECT_EQ (lp.label.findColour (juce::Label::textColourId), ui::currentTheme().dimText);
}

TEST (Binding, placeKnobPutsTheCaptionOverTheKnob)
{
    ui::LabeledKnob knob;
    // The caption takes 17 px off the top and the knob gets the rest: y = 20 + 17 = 37, height =
    // 120 - 17 = 103.
    ui::placeKnob (knob, { 10, 20, 90, 120 });
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (10, 20, 90, 17));
    EXPECT_EQ (knob.knob.getBounds(), juce::Rectangle<int> (10, 37, 90, 103));

    // With 12 px in all, the caption shrinks to 12 and the knob is left with height 0, not a
    // negative one.
    ui::placeKnob (knob, { 0, 0, 90, 12 });
    EXPECT_EQ (knob.label.getHeight(), 12);
    EXPECT_EQ (knob.knob.getHeight(), 0);
}

TEST (Binding, unknownIdsAreTaggedButUnbound)
{
    auto processor = testing_support::makeProcessor();
    juce::ComboBox box;
    juce::ToggleButton button;
    juce::Slider slider;

    EXPECT_EQ (ui::attachCombo (processor->apvts, "noSuchParameter", box), nullptr);
    EXPECT_EQ (ui::attachButton (processor->apvts, "noSuchButton", button), nullptr);
    EXPECT_EQ (ui::attachSlider (processor->apvts, "noSuchSlider", slider), nullptr);
    EXPECT_EQ (box.getProperties()["paramId"].toString(), "noSuchParameter");
    EXPECT_EQ (button.getProperties()["paramId"].toString(), "noSuchButton");
    EXPECT_EQ (slider.getProperties()["paramId"].toString(), "noSuchSlider");
}

TEST (Binding, bindComboBoxFillsFromIdOneAndBindsWhenGivenAnId)
{
    auto processor = testing_support::makeProcessor();
    juce::Component parent;

    ui::LabeledCombo unbound;
    ui::bindComboBox (parent, unbound, processor->apvts, "Line Shape", { "A", "B", "C" }, nullptr);
    EXPECT_EQ (unbound.box.getNumItems(), 3);

    // Ids start at 1 because JUCE keeps 0 for "nothing selected".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (unbound.box.getItemId (i), i + 1);

    EXPECT_EQ (unbound.attachment, nullptr);
    EXPECT_FALSE (unbound.box.getProperties().contains ("paramId"));
    EXPECT_EQ (unbound.label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (unbound.box.getParentComponent(), &parent);

    // A bound box shows the parameter's choice: item id = choice index + 1.
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor->apvts.getParameter ("revType"));
    // The cast gives null both for a missing parameter and for one that is not a choice, so the
    // test stops here before using it.
    ASSERT_NE (parameter, nullptr);
    ui::LabeledCombo bound;
    // JUCE's combo attachment maps the parameter onto the number of items in the box, so the box
    // needs the parameter's own choices, in the same order.
    ui::bindComboBox (parent, bound, processor->apvts, "Reverb type", parameter->choices, "revType");
    ASSERT_NE (bound.attachment, nullptr);
    *parameter = 2;
    EXPECT_EQ (bound.box.getSelectedId(), 3);
}
