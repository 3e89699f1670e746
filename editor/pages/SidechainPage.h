#pragma once

#include "editor/Binding.h"
#include "editor/pages/ShaperEditor.h"
#include "editor/pages/ShaperList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class TavelikAudioProcessor;

/** The SIDECHAIN page: the on switch and the list of classic and saved shapes on the left,
    the SHAPE area with its tool row and the shape editor, and the AMOUNT & BANDS strip with the
    multiband and follow switches, the band depths and the two split frequencies. The shape
    editor is its first child, which the window repaints while the build runs. */
class SidechainPage final : public juce::Component
{
public:
    explicit SidechainPage (TavelikAudioProcessor& processor);

    /** Shows the band tabs, COPY TO BANDS and the band knobs by "scMulti", lays the page out
        again and repaints the shape editor and the list. */
    void refreshSidechainPage();

    /** The band INVERT and COPY TO BANDS edit: the editor's tab with multiband on, else 0. */
    int editedBand() const;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // Members in the order they are built; the page's tests and the snapshot tool reach them.
    ShaperEditor editor;
    ShaperList list;

    juce::ToggleButton onToggle { "Sidechain On" }, multiToggle { "Multiband (Low / Mid / High)" },
        followToggle { "Follows the master line" };
    std::array<juce::TextButton, 3> bandTabs;
    std::array<juce::TextButton, 4> toolButtons;
    juce::TextButton shapesButton { "SHAPES" }, invertButton { "INVERT" }, copyButton { "COPY TO BANDS" }, saveButton { "SAVE" };
    ui::LabeledCombo rateBox, gridBox;
    std::array<ui::LabeledKnob, 3> depthKnobs;
    ui::LabeledKnob lowKnob, highKnob;

    std::unique_ptr<ui::Tree::ButtonAttachment> onAttachment, multiAttachment, followAttachment;

    juce::Rectangle<int> listArea, shapeArea, amountArea;

private:
    void layOutToolRow (juce::Rectangle<int> row);
    void layOutAmounts (juce::Rectangle<int> content);
    void saveShape();

    TavelikAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainPage)
};
