#pragma once

#include "editor/Binding.h"
#include "editor/pages/SampleLibraryMenu.h"
#include "editor/pages/SlotWaveform.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

/** True for a ".mid" or ".midi" path: the window imports those as hits, the strip leaves them. */
bool isMidiFilePath (const juce::String& path);

/** The one-shot layer strip of the BUILD page: a tab per layer with the Sounds lock, the ten
    controls of the selected slot, its waveform with trim and fade handles, the library menu,
    the file choosers and file drops. It keeps no slot data of its own: the slots, the selection
    and the layer count live in the processor, and refreshSlots reads them again. */
class SampleSlots final : public juce::Component
    , public juce::FileDragAndDropTarget
    , public juce::SettableTooltipClient
{
public:
    explicit SampleSlots (TavelikAudioProcessor& processor);
    ~SampleSlots() override;

    /** Reads the lock, the selected slot's binding and its overview from the processor. */
    void refreshSlots();

    /** Tab i as drawn, its close cross, and the wave area. */
    juce::Rectangle<float> tabBounds (int i) const;
    juce::Rectangle<float> closeBoxBounds (int i) const;
    juce::Rectangle<int> waveformBounds() const;

    /** The library menu for a slot, opened beside the LIBRARY button; and what its items do. */
    void showLibrary (int slot);
    void handleLibraryResult (int result, int slot, const samplelibrary::MenuState& state);

    /** The one-shot file chooser for a slot, opened at a folder or file (the default place for none). */
    void chooseFile (int slot, const juce::File& start);

    /** Loads a user's file into a slot; success sets the Sounds lock, failure shows why. */
    bool loadFileIntoSlot (int slot, const juce::File& file);

    /** A tab's text: "2 Snare Tight", "2 empty", or "2 kick (missing)" for a file that has gone. */
    juce::String tabLabel (int slot) const;

    /** Below five layers, the cell after the last layer is the "+" tab. */
    bool hasPlusTab() const noexcept { return processor.layerCount < TavelikAudioProcessor::numSlots; }

    /** The trim of the selected slot as the controls hold it. */
    slotwave::Trim currentTrim() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    static constexpr int soundsLock = TavelikAudioProcessor::soundsLock;

    //==============================================================================
    TavelikAudioProcessor& processor;
    juce::ToggleButton lockToggle;
    juce::Rectangle<float> lockIconArea;
    std::vector<float> peaks;
    juce::String sampleName;
    juce::String missingFile; // the file a "file:" reference names when its sample is gone
    int sampleFrames = 0;     // of the selected slot's sample, for the seconds of the played part
    double sampleRate = 0.0;
    bool dragHover = false;
    int boundSlot = -1;
    int dragHandle = slotwave::none;
    std::unique_ptr<juce::FileChooser> chooser;

    juce::Slider startSlider, lengthSlider, levelSlider, pitchSlider, attackSlider, releaseSlider, decaySlider;
    juce::ToggleButton revToggle { "Rev" }, loopToggle { "Loop" };
    juce::TextButton libraryButton { "LIBRARY" }, prevButton { "<" }, nextButton { ">" }, padButton { "PAD" };
    juce::ComboBox modeBox;

    // After the controls they bind, so that they go first.
    std::array<std::unique_ptr<ui::Tree::SliderAttachment>, 7> sliderAttachments; // Start .. Dec, as sliders()
    std::unique_ptr<ui::Tree::ButtonAttachment> revAttachment, loopAttachment;
    std::unique_ptr<ui::Tree::ComboBoxAttachment> modeAttachment;

private:
    void bindSlot();
    void padAction();
    void stepSample (int delta);
    void cellClicked (int cell, bool rightButton, juce::Point<float> p);
    int tabCellAt (juce::Point<float> p, int cells) const;
    bool loadSample (int slot, const juce::File& file);
    void showFailure (const juce::StringArray& failures);
    void paintTabs (juce::Graphics& g);
    void paintPadlock (juce::Graphics& g);
    void paintWave (juce::Graphics& g);
    std::array<juce::Slider*, 7> sliders() noexcept;

    float rowHeight() const noexcept;
    float tabPitch() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSlots)
};
