/*
 * Creates the knobs, combo boxes and captions of the editor and ties them to processor parameters.
 * The attach functions go through one template that tags the control and then binds it if the
 * parameter exists. The set-up functions style a control, show it in its parent and leave the
 * attachment in the caller's struct. The lane stored there at set-up later decides how
 * updateKnobLabel colours the knob.
 */
#include "editor/Binding.h"

namespace ui
{
    namespace
    {
        // Highest index handed to laneColour here; higher lanes share its colour.
        constexpr int maxLane = 14;
    }

    namespace
    {
        /** The framework asserts on an ID its tree lacks; such a control stays tagged and
            unbound, with no attachment. */
        template <typename Attachment, typename Control>
        std::unique_ptr<Attachment> attach (Tree& tree, const juce::String& paramId, Control& control)
        {
            // Set before the lookup, so that a control with an unknown ID still carries its tag.
            control.getProperties().set ("paramId", paramId);

            if (tree.getParameter (paramId) == nullptr)
                return nullptr;

            return std::make_unique<Attachment> (tree, paramId, control);
        }
    }

    std::unique_ptr<Tree::ButtonAttachment> attachButton (Tree& tree, const juce::String& paramId, juce::Button& button)
    {
        return attach<Tree::ButtonAttachment> (tree, paramId, button);
    }

    std::unique_ptr<Tree::SliderAttachment> attachSlider (Tree& tree, const juce::String& paramId, juce::Slider& slider)
    {
        return attach<Tree::SliderAttachment> (tree, paramId, slider);
    }

    std::unique_ptr<Tree::ComboBoxAttachment> attachCombo (Tree& tree, const juce::String& paramId, juce::ComboBox& box)
    {
        return attach<Tree::ComboBoxAttachment> (tree, paramId, box);
    }

    void addKnob (juce::Component& parent, LabeledKnob& knob, Tree& tree, const char* paramId, const juce::String& caption, int lane)
    {
        // Kept for updateKnobLabel, which takes both the lane and the unmarked caption from the
        // struct.
        knob.lane = lane;
        knob.name = caption;

        knob.knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 16);
        knob.knob.setMouseDragSensitivity (200);
        styleLabel (knob.label, caption);

        parent.addAndMakeVisible (knob.knob);
        parent.addAndMakeVisible (knob.label);

        knob.attachment = attachSlider (tree, paramId, knob.knob);

        // A knob without a lane keeps the fill colour of its look.
        if (lane >= 0)
            knob.knob.setColour (juce::Slider::rotarySliderFillColourId, laneColour (std::min (lane, maxLane)));
    }

    void styleLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, currentTheme().dimText);
        label.setFont (bodyFont (12.0f, juce::Font::bold));
        label.setInterceptsMouseClicks (false, false);
    }

    void bindComboBox (juce::Component& parent, LabeledCombo& combo, Tree& tree, const juce::String& caption,
                       const juce::StringArray& items, const char* paramId)
    {
        // Ids start at 1 because JUCE reserves 0 for "nothing selected". The items have to be in
        // before the attachment is made, since it selects the entry for the parameter's current
        // value.
        combo.box.addItemList (items, 1);
        styleLabel (combo.label, caption);
        // Must follow styleLabel, which centres the text.
        combo.label.setJustificationType (juce::Justification::centredLeft);

        parent.addAndMakeVisible (combo.box);
        parent.addAndMakeVisible (combo.label);

        if (paramId != nullptr)
            combo.attachment = attachCombo (tree, paramId, combo.box);
    }

    void percentText (juce::Slider& slider, float scale, const juce::String& unit, const juce::String& prefix)
    {
        const bool percent = unit == "%";

        // The lambdas outlive this call, so they capture copies. With "%" 0.25 reads "25%"; with a
        // scale of 20 and the unit "ms" 0.5 reads "10.0 ms".
        slider.textFromValueFunction = [scale, unit, prefix, percent] (double v) {
            if (percent)
                return prefix + juce::String (juce::roundToInt (v * 100.0)) + "%";

            return prefix + juce::String (v * (double) scale, 1) + " " + unit;
        };

        slider.valueFromTextFunction = [scale, prefix, percent] (const juce::String& text) {
            // getDoubleValue stops at the first character that is not part of the number, so a
            // trailing unit does no harm.
            const auto number = text.fromFirstOccurrenceOf (prefix, false, false).getDoubleValue();
            if (percent)
                return number / 100.0;

            // A zero scale cannot be inverted, so it yields 0 and not a division by zero.
            return scale != 0.0f ? number / (double) scale : 0.0;
        };

        // Redraws the text at once; otherwise the old format would stay until the next value
        // change.
        slider.updateText();
    }

    void updateKnobLabel (LabeledKnob& knob, int activeLane, bool marked)
    {
        if (knob.lane < 0)
            return;

        const auto colour = laneColour (std::min (knob.lane, maxLane));
        knob.knob.setColour (juce::Slider::rotarySliderFillColourId, colour);

        const bool showMarker = marked && knob.lane != 0;
        knob.label.setText (showMarker ? knob.name + juce::String::fromUTF8 (" \xe2\x80\xa2") : knob.name, juce::dontSendNotification);
        // Compares the unclamped lane, so lanes that share a colour are still told apart.
        knob.label.setColour (juce::Label::textColourId, knob.lane == activeLane ? colour : currentTheme().dimText);
    }

    void placeKnob (LabeledKnob& knob, juce::Rectangle<int> area)
    {
        // An area 60 px high gives 17 to the caption and 43 to the knob; at 17 px or less the knob
        // gets no height.
        knob.label.setBounds (area.removeFromTop (std::min (17, area.getHeight())));
        knob.knob.setBounds (area);
    }
}
