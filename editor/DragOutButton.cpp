/*
 * Renders the build to a WAV file and either reveals it after a click or hands it to a file drag.
 * Both gestures go through bounce, which returns the file or leaves the reason for failure in
 * message. The dragged flag ties the mouse handlers together: mouseDrag sets it once per gesture,
 * and mouseUp acts as a click only while it is clear, then resets it.
 */
#include "editor/DragOutButton.h"

#include "editor/Look.h"
#include "editor/Platform.h"

DragOutButton::DragOutButton (TavelikAudioProcessor& p)
    : processor (p)
{
}

void DragOutButton::setMessage (const juce::String& text)
{
    message = text;
    repaint();
}

juce::File DragOutButton::bounce()
{
    // The processor leaves its reason only when it fails; an old one must not stand for this try.
    processor.itemStatusText = {};

    // The longest builds take seconds to render; meanwhile the cursor says the window is busy.
    juce::MouseCursor::showWaitCursor();
    const auto file = processor.bounceToWav();
    juce::MouseCursor::hideWaitCursor();

    if (file.existsAsFile())
        return file;

    // The hint stands in when the processor gave no reason, so a failure still shows some text.
    message = processor.itemStatusText.isNotEmpty() ? processor.itemStatusText : juce::String ("load a one-shot into a slot");
    return {};
}

void DragOutButton::mouseDrag (const juce::MouseEvent& e)
{
    // A move of exactly 5 px still counts as a click; 6 starts the drag.
    if (dragged || e.getDistanceFromDragStart() <= clickSlop)
        return;

    // Set before the render, so that after a failure further moves don't render again and the
    // release isn't taken for a click.
    dragged = true;
    const auto file = bounce();
    repaint();

    if (file == juce::File())
        return;

    message = file.getFileName();

    // X11 finds the window of the drag through its source, so the tile passes itself.
    platform::actions().dragFilesOut ({ file.getFullPathName() }, *this, nullptr);
}

void DragOutButton::mouseUp (const juce::MouseEvent&)
{
    if (! dragged)
    {
        const auto file = bounce();

        if (file != juce::File())
        {
            message = "saved: " + file.getFileName();
            platform::actions().reveal (file);
        }

        repaint();
    }

    // Cleared after either kind of gesture, or the next press could neither drag nor click.
    dragged = false;
}

void DragOutButton::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float tileWidth = std::max (w - 2.0f, 0.0f);
    const float tileHeight = std::max (h - 2.0f, 0.0f);

    g.setGradientFill (juce::ColourGradient (theme.accent, 1.0f, 1.0f, theme.accent.darker (0.5f), tileWidth + 1.0f, tileHeight + 1.0f, false));
    g.fillRoundedRectangle (1.0f, 1.0f, tileWidth, tileHeight, 8.0f);

    g.setColour (juce::Colours::black);
    g.setFont (ui::condensedFont (19.0f));
    g.drawText ("DRAG BUILD TO DAW", juce::Rectangle<float> (1.0f, 1.0f, tileWidth, tileHeight / 2.0f), juce::Justification::centredBottom, true);

    const float textTop = tileHeight / 2.0f + 7.0f;
    g.setFont (ui::bodyFont (11.0f));
    g.drawFittedText (message.isNotEmpty() ? message : juce::String ("drag onto an audio track\nclick = save WAV"),
                      { 9, juce::roundToInt (textTop), juce::roundToInt (std::max (w - 18.0f, 0.0f)), juce::roundToInt (std::max (h - 1.0f - textTop, 0.0f)) },
                      juce::Justification::centredTop, 2);
}
