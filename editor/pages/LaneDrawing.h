#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The texts and rules of the lane editor's drawing that do not need pixels, and the picture
// it keeps between paints. Defined with the drawing (CurveEditorDrawing.cpp).
namespace laneDrawing
{
    /** The pitch lane's guide label n (-2 .. 2, bottom to top) for a bend range in semitones:
        "-12 st" .. "+12 st". */
    juce::String pitchLabel (int range, int n);

    /** The tape stop's length in beats on screen: the last bar when the end fill is the tape
        stop, however short the stop itself is. */
    double tapeStopRegionBeats (double tapeStopBeats, int endFill) noexcept;

    /** "TAPE STOP 0.50 BAR", "TAPE STOP 2 BAR". */
    juce::String tapeStopText (double beats);

    /** "bar 2  -  beat 3  -  step 9 / 16" for the sixteenth 24. */
    juce::String hoverText (int sixteenth);

    /** The title over the curve: the lane's name and " LANE", or the line's state for lane 0. */
    juce::String laneTitle (int lane, bool masterLineOn);

    /** The hint beside the title when no sixteenth is hovered. */
    juce::String laneHint (int lane, int tool, bool implicitLine, bool synced);

    /** The beats where grid lines stand: none where a beat or bar line is drawn already. */
    std::vector<double> gridLineBeats (double gridBeats, double lengthBeats, double pxPerBeat);

    /** The label of guide row k (0..9) of the LFO Rate (11) or Hit Rate (13) lane. */
    juce::String rateGuideLabel (int lane, int k, bool synced, double bpm);

    /** A wide picture kept in vertical strips, each drawn again only when what it shows
        changes: an edit under the mouse redraws the few strips around it. */
    struct StripedPicture
    {
        /** In the image's own pixels. Tests widen it to draw a picture in one piece, as the
            reference a picture mended in strips must equal. */
        static inline int stripWidth = 64;

        /** From this many strips to draw at once, the strips are shared out among worker
            threads, each drawing into an image of its own. */
        static constexpr size_t sharedFrom = 2;

        juce::Image image;
        float scale = 0.0f;
        int builtStripWidth = 0;
        std::vector<juce::uint64> stripKeys;

        /** Draws the picture at area. For each strip, stripKey (left, right) tells what the
            strip between those x shows; a strip whose key changed is cleared and drawn again
            through paintStrip (g, left, right), clipped to the strip, in the area's owner's
            coordinates. With onAnyThread, paintStrip touches nothing but its own arguments
            and what it only reads (no fonts), so that strips may be drawn side by side on
            workers; the message thread waits for them within this call. */
        void draw (juce::Graphics& g, juce::Rectangle<int> area, const std::function<juce::uint64 (float, float)>& stripKey,
                   const std::function<void (juce::Graphics&, float, float)>& paintStrip, bool onAnyThread = false);

    private:
        struct Strip
        {
            size_t index;
            juce::Rectangle<int> bounds;
            float left, right;
            juce::uint64 key;
        };

        void drawShared (const std::vector<Strip>& strips, const juce::AffineTransform& toOwner,
                         const std::function<void (juce::Graphics&, float, float)>& paintStrip);

        std::unique_ptr<juce::ThreadPool> workers;
    };

    /** A picture drawn once and kept until one of its inputs changes. */
    struct CachedPicture
    {
        juce::Image image;
        juce::String key;

        /** Redraws the picture through draw when key differs from the kept one, then draws it
            at area. draw paints in the area's own coordinates (0, 0 at its corner). */
        void draw (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& newKey,
                   const std::function<void (juce::Graphics&)>& paintPicture);
    };
}
