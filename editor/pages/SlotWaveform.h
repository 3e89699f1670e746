#pragma once

#include "engine/SampleData.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What the sample strip's wave area shows and what a drag on it means, without pixels: the
// overview peaks, the texts of the slot bars, where the markers and fade handles sit, which
// of them a point takes and the Start, Length, Att and Rel values a drag gives.
namespace slotwave
{
    static constexpr int numPeaks = 120;

    /** The loudest absolute value of each of 120 equal slices over all channels, divided by
        the loudest slice (so that it is 1); zeros for a silent or channel-less sample. A
        sample shorter than 120 frames repeats frames. */
    std::vector<float> peaksOf (const juce::AudioBuffer<float>& audio);

    /** "62 ms" below a second, "1.12 s" from one on; halves round to even. */
    juce::String timeText (double seconds);
    juce::String pitchText (double semitones);
    juce::String decayText (double seconds); // "Decay Off" from 9.985 s up

    /** The values of the selected slot that the wave area draws. */
    struct Trim
    {
        double start = 0.0, length = 1.0; // fractions: Length is of what follows Start
        double attack = 0.0, release = 0.005;
        bool reversed = false;
        double span = 1.0; // seconds of the played part, see playedSeconds
    };

    /** The seconds the played part lasts, at least 0.01; 1 without a sample or rate. */
    double playedSeconds (double start, double length, int numFrames, double sampleRate) noexcept;

    /** Handles a press can take. */
    enum Handle
    {
        none = -1,
        leftMarker = 0,
        rightMarker = 1,
        fadeIn = 2,
        fadeOut = 3
    };

    /** The wave area of a strip of that size and the positions of the trim on it. */
    struct View
    {
        View (const Trim& trim, int stripWidth, int stripHeight);

        Trim trim;
        float x = 10.0f, y = 32.0f, width = 0.0f, height = 0.0f; // the whole wave area
        float overviewHeight = 0.0f, labelHeight = 0.0f;
        double lo = 0.0, hi = 1.0; // the played part as drawn (mirrored for Rev), fractions of the width
        float xLo = 0.0f, xHi = 0.0f, regionWidth = 1.0f;
        juce::Point<float> fadeInPoint, fadeOutPoint;
        float tabRowBottom = 0.0f;

        /** The handle a press at the point takes; none without a sample. Never one inside the
            tab row, whose clicks choose tabs. */
        Handle hitTest (float px, float py, bool hasSample) const noexcept;

        /** The Start and Length a marker dragged to x gives; the end stays when the start moves. */
        struct StartLength
        {
            double start, length;
        };
        StartLength dragMarker (Handle marker, float px) const noexcept;

        /** The attack a fade-in handle dragged to x gives, and the release of a fade-out one. */
        double dragFadeIn (float px) const noexcept;
        double dragFadeOut (float px) const noexcept;
    };
}
