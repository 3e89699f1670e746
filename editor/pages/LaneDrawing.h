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

    /** A few threads that pure drawing work (no fonts) is shared out to. The calling thread
        takes part, and waits only for these threads. */
    struct Workers
    {
        /** Runs job (0) .. job (count - 1), side by side where that pays. alongside, when given,
            is work of the calling thread's own that it does first. */
        void forEach (size_t count, const std::function<void (size_t)>& job, const std::function<void()>& alongside = {});

    private:
        std::unique_ptr<juce::ThreadPool> pool;
    };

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

        /** The threads the strips are shared out to; the owner may lend them other pure work. */
        Workers workers;

        /** Brings the picture of area up to date at the pixel scale and returns the bounds, in
            the image's pixels, of the strips drawn again. For each strip, stripKey (left,
            right) tells what the strip between those x shows; a strip whose key changed is
            cleared and drawn again through paintStrip (g, left, right), clipped to the strip,
            in the area's owner's coordinates. With onAnyThread, paintStrip touches nothing
            but its own arguments and what it only reads (no fonts), so that strips may be
            drawn side by side on workers; the message thread waits for them within this call.
            alongside, when given, is other work of the message thread, done while the workers
            draw. */
        std::vector<juce::Rectangle<int>> update (float newScale, juce::Rectangle<int> area, const std::function<juce::uint64 (float, float)>& stripKey,
                                                  const std::function<void (juce::Graphics&, float, float)>& paintStrip, bool onAnyThread = false,
                                                  const std::function<void()>& alongside = {});

    private:
        struct Strip
        {
            size_t index;
            juce::Rectangle<int> bounds;
            float left, right;
            juce::uint64 key;
        };

        void drawShared (const std::vector<Strip>& strips, const juce::AffineTransform& toOwner,
                         const std::function<void (juce::Graphics&, float, float)>& paintStrip, const std::function<void()>& alongside);
    };

    /** An opaque picture in two parts: a backdrop drawn whole whenever its key changes, and
        over it a StripedPicture of the layers that change most. Both are composed into one
        image, mended only where either changed, so that a paint shows a single image through
        the rounded outline of its area. */
    struct ComposedPicture
    {
        StripedPicture layers;
        juce::Image backdrop, composed; // opaque, at the pixel scale of the display
        juce::uint64 backdropKey = ~juce::uint64 {};
        float backdropScale = 0.0f;

        /** paintBackdrop fills the whole area (the outline cuts the corners away) in the
            area's owner's coordinates; stripKey, paintStrip and onAnyThread are those of
            StripedPicture::update. */
        void draw (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, juce::uint64 newBackdropKey,
                   const std::function<void (juce::Graphics&)>& paintBackdrop, const std::function<juce::uint64 (float, float)>& stripKey,
                   const std::function<void (juce::Graphics&, float, float)>& paintStrip, bool onAnyThread = false);

    private:
        static void compose (const juce::Image::BitmapData& under, const juce::Image::BitmapData& over, const juce::Image::BitmapData& out,
                             juce::Rectangle<int> pixels);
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
