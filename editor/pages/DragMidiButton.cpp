#include "editor/pages/DragMidiButton.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/Platform.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr int dragStartPixels = 5;
    constexpr int singleLineHeight = 40;

    // The button keeps the yellow of MIDI and melody in every theme, so that it reads as the
    // same drag source wherever it sits.
    const juce::Colour buttonColour { 0xffffd23f };
}

DragMidiButton::DragMidiButton (TavelikAudioProcessor& p, bool hits, const juce::String& text)
    : processor (p)
    , exportHits (hits)
    , label (text)
{
}

void DragMidiButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.getDistanceFromDragStart() <= dragStartPixels)
        return;

    // Set first, so that a failed export is not tried again on every move of this gesture.
    dragStarted = true;
    const auto file = processor.exportMidiFile (exportHits);

    if (file == juce::File() || ! file.existsAsFile())
    {
        const auto why = processor.itemStatusText.isNotEmpty() ? processor.itemStatusText : juce::String ("The MIDI file could not be written.");
        ui::showMessage (*this, "MIDI file not written", why);
        return;
    }

    platform::actions().dragFilesOut ({ file.getFullPathName() }, *this, nullptr);
}

void DragMidiButton::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

void DragMidiButton::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);

    g.setColour (buttonColour.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (buttonColour);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    g.setFont (ui::condensedFont (11.0f));
    g.drawFittedText (label, r.reduced (4.0f, 2.0f).toNearestInt(), juce::Justification::centred,
                      getHeight() <= singleLineHeight ? 1 : 5, 0.8f);
}
