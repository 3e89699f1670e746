#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavelikAudioProcessor;

/** The SIDECHAIN column's list of shapes: the 22 classic presets with a picture of their
    curves, then the user's saved shape files. One click on a row applies it; the row of what
    is applied is highlighted. It scrolls with the wheel. */
class ShaperList final : public juce::Component
{
public:
    explicit ShaperList (TavelikAudioProcessor& processor);

    static constexpr int rowHeight = 32, rowPitch = 34, firstRowTop = 30, clipTop = 26;

    /** Runs after a click on a row, whether its file loaded or not. */
    std::function<void()> onChange;

    /** The saved shape files, as listed at the last rescan. */
    juce::Array<juce::File> savedFiles;

    /** The full path of the saved shape applied last from this list; it is kept only while
        the editor is open. */
    juce::String lastLoadedFile;

    float scroll = 0.0f;

    /** Lists the "Sidechain" folder again, then repaints. */
    void rescanShapes();

    static int classicRowCount();
    int rowCount() const;

    /** Row i's rectangle at the current scroll. */
    juce::Rectangle<float> shaperRowBounds (int row) const;

    /** The row a click at the point applies; -1 for the gaps, the margins and the header. */
    int rowAt (juce::Point<float> point) const;

    bool isHighlighted (int row) const;

    /** What a saved row shows of its path: the file name without its last extension, or the
        whole file name when nothing would remain. */
    static juce::String savedShapeName (const juce::String& path);

    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    void paintClassicRow (juce::Graphics& g, int row, juce::Rectangle<float> bounds);
    void paintSavedRow (juce::Graphics& g, int row, juce::Rectangle<float> bounds);

    TavelikAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShaperList)
};
