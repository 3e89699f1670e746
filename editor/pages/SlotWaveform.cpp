/*
 * Turns a sample into bar heights for a waveform strip, formats the strip's captions and maps
 * between its pixels and the trim settings. View works out the marker and handle positions once,
 * in its constructor, and hitTest() tells which of them a press takes. The drag functions go the
 * other way, from a pixel to a new start, length or fade time. They leave the View unchanged, so a
 * drag shows only in a View built from the new values.
 */
#include "editor/pages/SlotWaveform.h"

#include "engine/EngineSettings.h"

#include <algorithm>
#include <cmath>

namespace slotwave
{
    namespace
    {
        constexpr float areaX = 10.0f, areaY = 32.0f;
        constexpr float labelRow = 14.0f;
        constexpr double minimumPart = 0.02; // the shortest played part, as a fraction of the sample
        constexpr double latestStart = 0.95;
        constexpr double fadeDeadZone = 0.01; // a fade this short of the part is no fade
        constexpr double longestAttack = 2.0; // the Att parameter's range
        constexpr double shortestRelease = 0.004, longestRelease = 4.0, defaultRelease = 0.005;
        constexpr double releaseOnMarker = 0.0075; // a release this short leaves its handle on the end marker
        constexpr float grabRadius = 7.0f, grabColumn = 8.0f, markerReach = 6.0f;
        constexpr float handleStripe = 10.0f; // the height above the top edge of the area where a fade is taken by x alone

        float clampedLength (float v) noexcept
        {
            return std::max (v, 0.0f);
        }
    }

    std::vector<float> peaksOf (const juce::AudioBuffer<float>& audio)
    {
        std::vector<float> peaks ((size_t) numPeaks, 0.0f);
        const auto frames = (juce::int64) audio.getNumSamples();

        if (audio.getNumChannels() == 0 || frames == 0 || audio.hasBeenCleared())
            return peaks;

        float loudest = 0.0f;

        for (int i = 0; i < numPeaks; ++i)
        {
            const auto a = (juce::int64) i * frames / numPeaks;
            // A bar covers at least one frame, so a sample with fewer frames than bars still fills
            // them; with half as many frames as bars, each frame serves two. The 64-bit products
            // keep i * frames from overflowing an int.
            const auto b = std::min (frames, std::max (a + 1, (juce::int64) (i + 1) * frames / numPeaks));
            float peak = 0.0f;

            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c, (int) a), (int) (b - a));
                peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
            }

            peaks[(size_t) i] = peak;
            loudest = std::max (loudest, peak);
        }

        // The floor avoids a division by zero and keeps near silence low: a loudest peak of
        // 0.00005 becomes 0.5 instead of 1.
        const auto divisor = std::max (loudest, 0.0001f);

        for (auto& peak : peaks)
            peak /= divisor;

        return peaks;
    }

    juce::String timeText (double seconds)
    {
        if (seconds < 1.0)
            return juce::String (juce::roundToInt (seconds * 1000.0)) + " ms";

        return juce::String (seconds, 2) + " s";
    }

    juce::String pitchText (double semitones)
    {
        const auto rounded = juce::roundToInt (semitones);
        return "Pitch " + juce::String (rounded > 0 ? "+" : "") + juce::String (rounded) + " st";
    }

    juce::String decayText (double seconds)
    {
        return seconds >= engineTables::decayOffThreshold ? juce::String ("Decay Off") : "Dec " + timeText (seconds);
    }

    double playedSeconds (double start, double length, int numFrames, double sampleRate) noexcept
    {
        // Without a usable sample the result is 1 second, which a caller can still divide by. The
        // negated test also catches a rate that is NaN.
        if (numFrames <= 0 || ! (sampleRate > 0.0))
            return 1.0;

        // length is a fraction of what remains after start. For 2 s of audio, start 0.25 and
        // length 0.5 give 0.75 * 0.5 * 2 = 0.75 s.
        return std::max ((1.0 - start) * length * (double) numFrames / sampleRate, 0.01);
    }

    //==============================================================================
    View::View (const Trim& t, int stripWidth, int stripHeight)
        : trim (t)
    {
        width = clampedLength ((float) stripWidth - 20.0f);
        height = clampedLength ((float) stripHeight - 110.0f);
        overviewHeight = clampedLength (height - labelRow);
        labelHeight = std::min (height, labelRow);
        tabRowBottom = 6.0f + std::max (0.0f, std::min (22.0f, (float) stripHeight - 12.0f));

        // start 0.2 and length 0.5 end at 0.2 + 0.5 * 0.8 = 0.6. Reversed, the same part is drawn
        // mirrored, from 0.4 to 0.8.
        const auto end = trim.start + trim.length * (1.0 - trim.start);
        lo = trim.reversed ? 1.0 - end : trim.start;
        hi = trim.reversed ? 1.0 - trim.start : end;
        xLo = areaX + width * (float) lo;
        xHi = areaX + width * (float) hi;
        // Held at 1 px or more because dragFadeIn() and dragFadeOut() divide by it.
        regionWidth = std::max (xHi - xLo, 1.0f);

        const auto span = std::max (trim.span, 1.0e-9);
        const auto a = juce::jlimit (0.0, 1.0, trim.attack / span);
        const auto r = trim.release > releaseOnMarker ? juce::jlimit (0.0, 1.0, trim.release / span) : 0.0;
        fadeInPoint = { xLo + (float) a * regionWidth, areaY };
        fadeOutPoint = { xHi - (float) r * regionWidth, areaY };
    }

    Handle View::hitTest (float px, float py, bool hasSample) const noexcept
    {
        if (! hasSample || py < tabRowBottom)
            return none;

        const juce::Point<float> p (px, py);

        // Fade handles come before the markers because without a fade they share the marker's x.
        // With no attack, a press at xLo takes the fade at y = 40 and, if the area reaches that
        // far, the marker at y = 50.
        if (p.getDistanceFrom (fadeInPoint) <= grabRadius)
            return fadeIn;

        if (p.getDistanceFrom (fadeOutPoint) <= grabRadius)
            return fadeOut;

        if (py <= areaY + handleStripe)
        {
            if (std::abs (px - fadeInPoint.x) <= grabColumn)
                return fadeIn;

            if (std::abs (px - fadeOutPoint.x) <= grabColumn)
                return fadeOut;
        }

        if (px < areaX - markerReach || px >= areaX + width + markerReach || py < areaY - 2.0f
            || py >= areaY + overviewHeight + 2.0f)
            return none;

        if (std::abs (px - xLo) <= markerReach)
            return leftMarker;

        if (std::abs (px - xHi) <= markerReach)
            return rightMarker;

        return none;
    }

    View::StartLength View::dragMarker (Handle marker, float px) const noexcept
    {
        auto t = width > 0.0f ? juce::jlimit (0.0, 1.0, (double) ((px - areaX) / width)) : 0.0;

        if (trim.reversed)
            t = 1.0 - t;

        const auto s = trim.start;
        // Reversed, the drawing is mirrored, so the left marker moves the end and the right one
        // moves the start.
        const bool movesEnd = (marker == rightMarker) != trim.reversed;

        if (movesEnd)
        {
            const auto end = t < s + minimumPart ? s + minimumPart : std::min (t, 1.0);
            return { s, juce::jlimit (minimumPart, 1.0, (end - s) / std::max (1.0 - s, 0.001)) };
        }

        // Moving the start keeps the end in place, so length has to be worked out again. With
        // start 0.2 and length 0.5 the end is 0.6; dragging the start to 0.4 gives a length of 0.2
        // / 0.6, about 0.33.
        const auto end = s + trim.length * (1.0 - s);
        const auto start = std::max (0.0, std::min ({ t, end - minimumPart, latestStart }));
        return { start, juce::jlimit (minimumPart, 1.0, (end - start) / std::max (1.0 - start, 0.001)) };
    }

    double View::dragFadeIn (float px) const noexcept
    {
        const auto f = (double) ((px - xLo) / regionWidth);

        if (f < 0.0 || std::min (f, 1.0) < fadeDeadZone)
            return 0.0;

        return std::min (std::min (f, 1.0) * trim.span, longestAttack);
    }

    double View::dragFadeOut (float px) const noexcept
    {
        const auto f = (double) ((xHi - px) / regionWidth);

        // defaultRelease is shorter than releaseOnMarker, so a drag to within 1 % of the end
        // marker, or past it, snaps the handle back onto the marker.
        if (f < 0.0 || std::min (f, 1.0) < fadeDeadZone)
            return defaultRelease;

        return juce::jlimit (shortestRelease, longestRelease, std::min (f, 1.0) * trim.span);
    }
}
