#pragma once

#include "editor/Binding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class TavelikAudioProcessor;

/** One BOMBER target: its switch and what it reaches with the BOMBER knob at 0 % and at
    100 %. The attachments come after the controls, so they go first. */
struct BomberTargetRow
{
    juce::ToggleButton toggle;
    juce::Slider from, to;
    std::unique_ptr<ui::Tree::ButtonAttachment> toggleAttachment;
    std::unique_ptr<ui::Tree::SliderAttachment> fromAttachment, toAttachment;
};

/** The SETUP tab: the BOMBER targets with their ranges, how the build is started (trigger
    and audio threshold), where the dry/wet line comes from, the grid offset, the host build
    value, the tempo without a host, and the help text. Every control is bound to its
    parameter; the page writes nothing else and has no timer. */
class SetupPage final : public juce::Component
{
public:
    explicit SetupPage (TavelikAudioProcessor& processor);
    ~SetupPage() override;

    static constexpr int numTargets = 8;

    /** Gate (5) and Chop (7) are bound but never shown: the lanes play them. */
    static bool isShownTarget (int target) noexcept;

    /** Where the columns go on a page of that size. */
    struct Columns
    {
        int left = 0;       // the rows' width, from x 0
        int rightX = 0;     // the right column's x
        int right = 0;      // its width
        int toggle = 0;     // a row toggle's width
        int rowHeight = 0;  // an eighth of the rows' area, 40 px at most
        int rowsTop = 0;    // the first row's y
        int rowsBottom = 0; // where the rows' area ends
        int content = 0;    // the height below the 20 px margins
    };

    static Columns columns (int width, int height) noexcept;

    // The controls, open to the window and the tests.
    std::array<BomberTargetRow, numTargets> rows;
    std::array<ui::LabeledKnob, 2> knobs; // "Host Build", "Tempo (no host)"
    ui::LabeledCombo lineSourceBox, gridOffsetBox, triggerBox;
    ui::LabeledKnob thresholdKnob;
    juce::Label helpLabel;

    static juce::String helpText();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupPage)
};
