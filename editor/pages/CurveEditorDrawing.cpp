// The lane editor's drawing, in 22 layers from the background to the title. Everything is
// read from the processor's state at each paint, and what that reading gives is compared
// with what the kept pictures show: the SHAPES panel whole; the backdrop of grid, guides,
// regions, chop rows and hits row whole; the MOD band, line, LFO result and points in
// strips. Only what changed is drawn again. The columns are sampled, and a redraw of many
// strips drawn, side by side on a few worker threads; text stays on the message thread.

#include "editor/Look.h"
#include "editor/pages/CurveEditor.h"
#include "editor/pages/LaneBar.h"
#include "editor/pages/LaneDrawing.h"
#include "editor/pages/LfoWidgets.h"
#include "editor/pages/PointLineEditor.h"
#include "engine/ChopPatterns.h"
#include "engine/HitLists.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

using namespace laneEditing;

// One paint's reading of everything the layers show. paint() fills the plain fields, then
// sampleCurveLayers, describePoints and describeChopRows add what they work out. After that the
// key functions hash it and the painters draw from the same values, so a key and its picture
// cannot disagree. Strip painters may read it from several threads at once, which is why they take
// it const.
struct CurveEditor::PaintState
{
    LaneView v;
    int lane = 0;
    juce::Colour colour;
    const ui::Theme& theme;
    EngineSettings settings;
    // Held on the heap and filled by copyLaneTables at the start of the paint. sampleCurveLayers
    // changes a copy of its own, so these tables still carry the real masterOn when the play line
    // and the title read them.
    std::unique_ptr<LaneTables> tables;
    double bpm = 126.0;
    // The beat where the drop gap starts, lengthBeats minus dropGapBeats: 32 beats with a gap of
    // 0.5 give 31.5. Chop runs and hits that start here or later are left out.
    double drop = 0.0;
    double tapeStop = 0.0; // the tape-stop region in beats
    // True for the build lane whatever its switch says, otherwise the lane's ON switch. An
    // inactive lane is drawn dashed with text, and that text also keeps its strips on the message
    // thread.
    bool active = true;
    bool implicit = false; // LFO Rate, Chop and Hit Rate follow the build until they are drawn
    std::shared_ptr<tvx::ChopPattern> chops;
    juce::Rectangle<float> curve;
    // Zero when the length is zero or less, so nothing divides by an empty build. The grid uses it
    // to choose between bars, beats and labels.
    float pxPerBeat = 0.0f;
    float hitsBottom = 0.0f;

    // Layers 8 to 10 as values, sampled on every paint: they decide whether the picture of
    // those layers must be drawn again.
    struct Band
    {
        // While false, values and dense stay empty, so the band adds no samples to a strip's key
        // and paintModBand returns at once.
        bool shown = false;
        std::vector<float> values;      // per column: the peak of a dense column, else three values
        std::vector<juce::uint8> dense; // not vector<bool>: columns are sampled side by side
    } band;

    // One value per segment end, so one more entry than there are segments. There are at least 64
    // segments even on a narrow curve, so an index is not a pixel: on a curve 40 px wide, index 32
    // of 64 stands at 20 px.
    std::vector<float> line;

    // What the lane plays with its own LFO, with one entry more than there are columns so that the
    // right edge has a value too. With dense set, each column is drawn as a span from low to high;
    // otherwise high stays empty.
    struct LfoResult
    {
        bool shown = false;
        bool dense = false;
        std::vector<float> low, high; // per column; a path uses low only
    } lfoResult;

    bool lfoOn = false; // the lane's own LFO

    // Layer 11 as what it draws: the points and bend handles, drawn with the curve layers.
    struct PointMark
    {
        juce::Point<float> centre;
        bool lit = false; // a selected point, or the handle of the segment being bent
    };

    // Both lists are in screen coordinates of the editor. They stay empty with another tool, on a
    // line that follows the build and under the open SHAPES panel, so the points vanish from the
    // strips through the key alone.
    std::vector<PointMark> pointMarks, handleMarks;
    float pointRadius = 4.5f;

    // The circles of the marks around (0, 0), filled and outlined, made once per paint: the
    // strips only move them into place.
    juce::Path pointDisc, pointRing, handleDisc, handleRing;

    // Layers 13 to 16 as what they draw, so that the backdrop is drawn again only when it
    // changes.
    struct ChopRowLook
    {
        int action = 0;
        bool on = false;
    };

    // A stretch of neighbouring steps drawn as one box. firstStep and lastStep are both included,
    // in sixteenths from the start of the build, and bright tells whether it will sound at the
    // present Chop amount.
    struct ChopRunLook
    {
        int row = 0, firstStep = 0, lastStep = 0, action = 0;
        bool bright = false;
    };

    // Indexed by chop row. These are copied from the processor once per paint, so that backdropKey
    // and paintChopRows see the same switch even if a parameter moves in between.
    std::array<ChopRowLook, (size_t) chopRowIds::numRows> chopRows;
    std::vector<ChopRunLook> chopRuns;
    HitsRowView hitsRow;
};

namespace
{
    const juce::Colour chopPanelColour { 0xffe879f9 };
    const juce::Colour tapeStopColour { 0xffff6b6b };
    const juce::Colour modBandColour { 0xff34d399 };
    // Shared with PointLineEditor. Above this count describePoints makes no bend handles and
    // shrinks the dots.
    constexpr int maxPointsWithHandles = PointLineEditor::maxPointsShown;
    constexpr int tapeStopEndFill = 1; // "Tape stop (last bar)"
    // Tolerance in beats. Grid positions are products such as 3 * 0.333, which may miss a whole
    // beat or the end of the build by a rounding error.
    constexpr double epsilon = 0.000001;

    /** The lane's line as the editor shows it, at x 0..1. */
    float lineValueAt (const EngineSettings& s, const LaneTables& t, int lane, bool implicit, double x)
    {
        if (! implicit)
            return laneValueAt (t.values[lane], x);

        const auto b0 = laneValueAt (t.values[lanes::build], x);

        if (lane == lanes::lfoRate)
            return s.lfoFrom + b0 * (s.lfoTo - s.lfoFrom);

        // With the master line off the hit rate runs straight from From to To over the build, so
        // the position x takes the place of the build value.
        if (lane == lanes::hitRate)
            return s.hitFrom + (t.masterOn ? b0 : (float) x) * (s.hitTo - s.hitFrom);

        return b0;
    }

    /** FNV-1a over the bytes of values, for the keys of kept pictures. */
    struct Hasher
    {
        juce::uint64 state = 14695981039346656037ull;

        void add (const void* data, size_t size) noexcept
        {
            const auto* bytes = static_cast<const juce::uint8*> (data);

            for (size_t i = 0; i < size; ++i)
                state = (state ^ bytes[i]) * 1099511628211ull;
        }

        template <typename T>
        void add (const T& value) noexcept
        {
            add (&value, sizeof (T));
        }

        // The size goes in first, so that values moving from the end of one list to the start of
        // the next give another key.
        void add (const std::vector<float>& values) noexcept
        {
            add (values.size());
            add (values.data(), values.size() * sizeof (float));
        }
    };

    /** Graphics::strokePath with the outline's storage taken in one piece. Growing it bit by
        bit costs strips drawn side by side on workers a trip through the allocator's shared
        locks at every step. vertices: how many points the path has. */
    void strokeInOnePiece (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, int vertices)
    {
        // Each side of each segment, and the arc of a sharp curved joint: a few dozen floats.
        juce::Path outline;
        outline.preallocateSpace (64 * std::max (1, vertices));
        // The pixel scale goes in as the accuracy of the curves, so rounded joints stay smooth on
        // a scaled display. The outline is then filled like any other path.
        type.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        g.fillPath (outline);
    }

    // Keeps the text on one line and squeezes it down to minimumScale of its width before it is
    // cut short. The area is rounded to whole pixels first.
    void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification, float minimumScale)
    {
        g.drawFittedText (text, area.toNearestInt(), justification, 1, minimumScale);
    }
}

//==============================================================================
namespace laneDrawing
{
    // n counts half ranges from the centre line, -2 to 2 in paintGuides. With a range of 12, n = 1
    // gives "+6 st" and n = -2 gives "-12 st". The integer division drops half semitones: a range
    // of 7 gives 3 and -3.
    juce::String pitchLabel (int range, int n)
    {
        const int semitones = range * n / 2;
        return (semitones > 0 ? "+" : "") + juce::String (semitones) + " st";
    }

    // The end fill widens the region to at least one bar of four beats: a tape stop of 1 beat
    // becomes 4, one of 8 stays 8. Without that fill the length passes through, and zero means no
    // region is drawn.
    double tapeStopRegionBeats (double tapeStopBeats, int endFill) noexcept
    {
        return endFill == tapeStopEndFill ? std::max (tapeStopBeats, 4.0) : tapeStopBeats;
    }

    // Counts in bars of four beats. Below one bar two decimals are kept, so 2 beats read "0.50"
    // and 1 beat "0.25".
    juce::String tapeStopText (double beats)
    {
        const auto bars = beats / 4.0;
        return "TAPE STOP " + (beats < 4.0 ? juce::String (bars, 2) : juce::String (bars)) + " BAR";
    }

    // Turns a sixteenth counted from zero into positions counted from one. Sixteenth 21 is bar 2
    // (21 / 16 = 1), beat 2 (21 / 4 = 5, and 5 % 4 = 1) and step 6 of 16 (21 % 16 = 5).
    juce::String hoverText (int sixteenth)
    {
        juce::String text;
        text << "bar " << sixteenth / 16 + 1 << "  -  beat " << (sixteenth / 4) % 4 + 1 << "  -  step " << sixteenth % 16 + 1 << " / 16";
        return text;
    }

    juce::String laneTitle (int lane, bool masterLineOn)
    {
        // The index is held inside the known lanes, so an odd lane number still gets a name from
        // the list.
        auto title = laneDisplayNames()[juce::jlimit (0, (int) lanes::bomber, lane)];

        if (lane != lanes::build)
            return title + " LANE";

        return title + (masterLineOn ? " LINE - ON (scales every lane)" : " LINE - OFF (each lane plays its own line)");
    }

    // The first case that fits wins. The implicit line comes first because it says what the user
    // sees, then the lanes with a meaning of their own, and the tool counts only for the lanes
    // left over.
    juce::String laneHint (int lane, int tool, bool implicitLine, bool synced)
    {
        if (implicitLine)
            return "From -> To with the master line - draw to make your own";

        if (lane == lanes::lfoRate)
            return synced ? "draw the rate: it snaps to divisions" : "draw the rate (free Hz, up to 2 kHz)";

        if (lane == lanes::hitRate)
            return "how fast the rate pattern hits";

        if (lane == lanes::bomber)
            return "rides the BOMBER knob over the build";

        if (tool != pointsTool)
            return "B: back to points";

        return "click: point  -  drag: move  -  right / double click: delete  -  handle: bend  -  B: draw";
    }

    // Returns the grid positions strictly inside the build that paintGrid has not already drawn as
    // beat or bar lines. With a grid of 0.5 at 20 px per beat that is 0.5, 1.5, 2.5 and so on.
    std::vector<double> gridLineBeats (double gridBeats, double lengthBeats, double pxPerBeat)
    {
        std::vector<double> beats;

        // No lines for a grid that is off, one closer than 4 px or one as long as the build. A
        // grid of 0.25 beats at 12 px per beat would stand 3 px apart and is dropped.
        if (gridBeats <= 0.001 || gridBeats * pxPerBeat < 4.0 || gridBeats >= lengthBeats - epsilon)
            return beats;

        // Below 7 px per beat only bar lines are drawn, so grid lines fill the beats too.
        const bool barsOnly = pxPerBeat < 7.0;

        // Each position is multiplied out from n rather than summed up, so rounding errors do not
        // grow along a long build.
        for (int n = 1; n * gridBeats < lengthBeats - epsilon; ++n)
        {
            const auto b = n * gridBeats;
            const bool onBeat = std::abs (b - std::round (b)) < epsilon;

            // A whole beat is left to paintGrid, unless it draws bars only: then beats 1, 2 and 3
            // of a bar come from here, and just the multiples of 4 are skipped.
            if (! onBeat || (barsOnly && std::fmod (b, 4.0) >= epsilon))
                beats.push_back (b);
        }

        return beats;
    }

    // Label of guide line k, 0 at the bottom to 9 at the top, the same ninths on which synced
    // values sit. Unsynced, the line stands for the value k / 9.
    juce::String rateGuideLabel (int lane, int k, bool synced, double bpm)
    {
        if (synced)
            return divisionNames()[juce::jlimit (0, 9, k)];

        const auto value = (float) k / 9.0f;

        if (lane == lanes::lfoRate)
            return hitRateText (value, false);

        // Beats per second divided by the beats from one hit to the next: at 120 bpm a step of 0.5
        // beats gives 2 / 0.5 = "4.0 hits/s". The floor of 1 bpm keeps the label above zero while
        // no tempo is known.
        return juce::String (std::max (bpm, 1.0) / 60.0 / hitRateStep (value, false, bpm), 1) + " hits/s";
    }

    // Calls paintPicture only when the key, the size or the scale differs from the kept image.
    // newKey must therefore name everything else the callback draws from, or a stale picture stays
    // on screen. The callback draws with its origin at the top left of area.
    void CachedPicture::draw (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& newKey,
                              const std::function<void (juce::Graphics&)>& paintPicture)
    {
        if (area.isEmpty())
            return;

        // Kept at the pixel density it is shown at, so a scaled display stays sharp.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto fullKey = newKey + "|" + juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "@" + juce::String (scale);

        if (fullKey != key || ! image.isValid())
        {
            // Cleared to transparent, since the picture need not cover its whole area. The size is
            // at least one pixel each way, because an image of zero size is not valid and would be
            // made again on every paint.
            image = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) area.getWidth() * scale)),
                                 std::max (1, juce::roundToInt ((float) area.getHeight() * scale)), true);
            juce::Graphics pictureGraphics (image);
            // The callback keeps working in the owner's units while the image holds physical
            // pixels.
            pictureGraphics.addTransform (juce::AffineTransform::scale (scale));
            paintPicture (pictureGraphics);
            key = fullKey;
        }

        // Images take the opacity of the colour last set; the picture holds its own alphas.
        g.setOpacity (1.0f);
        g.drawImage (image, area.toFloat());
    }
}

namespace laneDrawing
{
    // Brings the image up to date and returns the redrawn strips in image pixels, so the caller
    // knows what to compose again. stripKey and paintStrip get a strip's left and right edge in
    // the owner's coordinates. paintStrip may run on a worker when onAnyThread is set; stripKey
    // and alongside run on the calling thread.
    std::vector<juce::Rectangle<int>> StripedPicture::update (float newScale, juce::Rectangle<int> area,
                                                              const std::function<juce::uint64 (float, float)>& stripKey,
                                                              const std::function<void (juce::Graphics&, float, float)>& paintStrip, bool onAnyThread,
                                                              const std::function<void()>& alongside)
    {
        if (area.isEmpty())
            return {};

        const int width = std::max (1, juce::roundToInt ((float) area.getWidth() * newScale));
        const int height = std::max (1, juce::roundToInt ((float) area.getHeight() * newScale));

        // A changed size, scale or strip width moves the borders of the strips, so old pixels and
        // old keys no longer belong together and both are started afresh.
        if (! image.isValid() || image.getWidth() != width || image.getHeight() != height || scale != newScale || builtStripWidth != stripWidth)
        {
            image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            scale = newScale;
            builtStripWidth = std::max (1, stripWidth);
            // Rounded up so that a narrower last strip covers the rest: 1000 px in strips of 64
            // make 16, the last 40 px wide. All bits set marks a strip as not yet drawn, so the
            // first comparison finds it changed.
            stripKeys.assign ((size_t) ((width + builtStripWidth - 1) / builtStripWidth), ~juce::uint64 {});
        }

        // Strips are cut in the image's own pixels, so none shares a pixel with the next.
        const auto toOwner = juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale);

        std::vector<Strip> changed;

        for (size_t i = 0; i < stripKeys.size(); ++i)
        {
            const int x = (int) i * builtStripWidth;
            const juce::Rectangle<int> strip { x, 0, std::min (builtStripWidth, width - x), height };
            const auto left = (float) area.getX() + (float) strip.getX() / scale;
            const auto right = (float) area.getX() + (float) strip.getRight() / scale;
            const auto key = stripKey (left, right);

            if (key != stripKeys[i])
                changed.push_back ({ i, strip, left, right, key });
        }

        // Sharing has a price in images and copies, so a few changed strips, as in an edit under
        // the mouse, are drawn directly. A painter tied to the message thread also takes the
        // direct way.
        if (onAnyThread && changed.size() >= sharedFrom && juce::SystemStats::getNumCpus() > 1)
        {
            drawShared (changed, toOwner, paintStrip, alongside);
        }
        else
        {
            // The caller counts on this having run before update returns, on either path and even
            // when no strip changed: ComposedPicture draws its backdrop in it.
            if (alongside != nullptr)
                alongside();

            for (const auto& strip : changed)
            {
                // The layers are translucent, so drawing over the old strip would add the two
                // together. The clip then keeps strokes that reach past the strip out of
                // neighbours that are not being redrawn.
                image.clear (strip.bounds);
                juce::Graphics stripGraphics (image);
                stripGraphics.reduceClipRegion (strip.bounds);
                stripGraphics.addTransform (toOwner);
                paintStrip (stripGraphics, strip.left, strip.right);
            }
        }

        std::vector<juce::Rectangle<int>> redrawn;

        for (const auto& strip : changed)
        {
            // The keys are stored once the pixels are there, which makes them a record of what the
            // image really shows.
            stripKeys[strip.index] = strip.key;
            redrawn.push_back (strip.bounds);
        }

        return redrawn;
    }

    // Runs job for each index from 0 to count - 1 and returns when all are done. The calling
    // thread runs alongside first and then takes indices like the workers. Jobs run in no fixed
    // order and at the same time, so each may write only to what belongs to its own index.
    void Workers::forEach (size_t count, const std::function<void (size_t)>& job, const std::function<void()>& alongside)
    {
        // Past a handful of threads the rasteriser's own allocations stop it gaining.
        constexpr int mostThreads = 5;
        // The caller does a share too, hence one less than the cores and the jobs. With 8 cores
        // and 16 jobs that makes 5 workers; a single job, or no job, gives zero or less and stays
        // on this thread.
        const int wanted = std::min ({ mostThreads, juce::SystemStats::getNumCpus() - 1, (int) count - 1 });

        if (wanted <= 0)
        {
            if (alongside != nullptr)
                alongside();

            for (size_t i = 0; i < count; ++i)
                job (i);

            return;
        }

        // Made at the first shared run and kept, so later paints do not pay for starting threads.
        if (pool == nullptr)
            pool = std::make_unique<juce::ThreadPool> (std::min (mostThreads, juce::SystemStats::getNumCpus() - 1));

        std::atomic<size_t> next { 0 };
        std::atomic<int> running { wanted };
        juce::WaitableEvent allDone;

        const auto work = [&] {
            // Taking the next index is one atomic step, so no index is handed out twice and a
            // thread that gets quick jobs simply takes more of them.
            for (size_t i = next++; i < count; i = next++)
                job (i);
        };

        for (int w = 0; w < wanted; ++w)
        {
            pool->addJob ([&] {
                work();

                // The last worker to finish signals, including one that started late and found no
                // index left.
                if (--running == 0)
                    allDone.signal();
            });
        }

        if (alongside != nullptr)
            alongside();

        work();
        // The lambdas hold references to next, running and allDone on this stack frame. Returning
        // when the indices have run out, without this wait, would leave workers writing to
        // variables that are gone.
        allDone.wait();
    }

    void StripedPicture::drawShared (const std::vector<Strip>& strips, const juce::AffineTransform& toOwner,
                                     const std::function<void (juce::Graphics&, float, float)>& paintStrip, const std::function<void()>& alongside)
    {
        // A whole redraw of the densest lanes costs the rasteriser well over a frame on one
        // core. Each strip is drawn into an image of its own, so that no two threads share an
        // image, and copied into the picture here once all are done.
        std::vector<juce::Image> pieces (strips.size());

        workers.forEach (
            strips.size(),
            [&] (size_t i) {
                const auto& strip = strips[i];
                pieces[i] = juce::Image (juce::Image::ARGB, strip.bounds.getWidth(), strip.bounds.getHeight(), true, juce::SoftwareImageType());
                juce::Graphics pieceGraphics (pieces[i]);
                // The mapping into the whole picture, shifted left by the strip's own start, so
                // that the strip's first pixel lands at x = 0 of its piece with the same rounding
                // as in the whole.
                pieceGraphics.addTransform (toOwner.translated ((float) -strip.bounds.getX(), 0.0f));
                paintStrip (pieceGraphics, strip.left, strip.right);
            },
            alongside);

        const juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);

        for (size_t i = 0; i < strips.size(); ++i)
        {
            const auto& bounds = strips[i].bounds;
            const juce::Image::BitmapData source (pieces[i], juce::Image::BitmapData::readOnly);

            // Copied line by line because the rows of the two images are of different length. Both
            // are software ARGB images, so their pixels have the same layout, and a copy replaces
            // the old strip without a clear.
            for (int y = 0; y < bounds.getHeight(); ++y)
                std::memcpy (target.getPixelPointer (bounds.getX(), y), source.getLinePointer (y), (size_t) bounds.getWidth() * (size_t) target.pixelStride);
        }
    }

    // Writes the rectangle r of out from the same rectangle of the two images below. It touches no
    // pixel outside r, so calls on rectangles that do not overlap can run side by side. All three
    // images must have the same size.
    void ComposedPicture::compose (const juce::Image::BitmapData& under, const juce::Image::BitmapData& over, const juce::Image::BitmapData& out,
                                   juce::Rectangle<int> r)
    {
        // The backdrop copied, and the layers blended over it where they are not clear: most
        // of their pixels are.
        jassert (out.pixelStride == (int) sizeof (juce::PixelRGB) && over.pixelStride == (int) sizeof (juce::PixelARGB));

        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            std::memcpy (out.getPixelPointer (r.getX(), y), under.getPixelPointer (r.getX(), y), (size_t) r.getWidth() * sizeof (juce::PixelRGB));
            auto* target = reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (r.getX(), y));
            const auto* layer = reinterpret_cast<const juce::PixelARGB*> (over.getPixelPointer (r.getX(), y));

            for (int x = 0; x < r.getWidth(); ++x)
                if (layer[x].getAlpha() != 0)
                    target[x].blend (layer[x]);
        }
    }

    // Draws area from a kept opaque picture made of the backdrop and the striped layers over it.
    // Both parts are checked by key first, then the pieces that changed are composed again, then
    // the result is drawn. A paint in which nothing changed costs the keys and one image copy.
    void ComposedPicture::draw (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, juce::uint64 newBackdropKey,
                                const std::function<void (juce::Graphics&)>& paintBackdrop, const std::function<juce::uint64 (float, float)>& stripKey,
                                const std::function<void (juce::Graphics&, float, float)>& paintStrip, bool onAnyThread)
    {
        if (area.isEmpty())
            return;

        // Kept at the pixel density it is shown at, so a scaled display stays sharp.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const juce::Rectangle<int> whole { std::max (1, juce::roundToInt ((float) area.getWidth() * scale)),
                                           std::max (1, juce::roundToInt ((float) area.getHeight() * scale)) };
        // The kept image starts out with no size while whole is at least 1 by 1, so the first
        // paint takes this branch too.
        const bool resized = composed.getBounds() != whole || backdropScale != scale;
        const bool newBackdrop = resized || newBackdropKey != backdropKey;

        if (resized)
        {
            // Neither image is cleared. A resize forces a new backdrop, which fills its image from
            // edge to edge, and all of composed is then written by compose, so no unset pixel
            // reaches the screen.
            backdrop = juce::Image (juce::Image::RGB, whole.getWidth(), whole.getHeight(), false, juce::SoftwareImageType());
            composed = juce::Image (juce::Image::RGB, whole.getWidth(), whole.getHeight(), false, juce::SoftwareImageType());
        }

        // The backdrop, on this thread for its text, is drawn while workers draw the strips.
        const auto drawBackdrop = [&] {
            juce::Graphics backdropGraphics (backdrop);
            backdropGraphics.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
            paintBackdrop (backdropGraphics);
            // Noted here, after the painting, so that the key describes what the backdrop holds.
            backdropKey = newBackdropKey;
            backdropScale = scale;
        };

        const auto strips = layers.update (scale, area, stripKey, paintStrip, onAnyThread, newBackdrop ? std::function<void()> (drawBackdrop) : nullptr);
        // Under a new backdrop every pixel may differ, even below strips whose own key did not
        // change. With the old backdrop it is enough to compose the strips that were redrawn.
        const auto stale = newBackdrop ? std::vector<juce::Rectangle<int>> { whole } : strips;

        // In pieces no wider than a strip, side by side: a whole picture is a lot of pixels.
        // The images' pixels are reached here once, on this thread.
        std::vector<juce::Rectangle<int>> pieces;

        for (auto r : stale)
            while (! r.isEmpty())
                pieces.push_back (r.removeFromLeft (layers.builtStripWidth));

        const juce::Image::BitmapData under (backdrop, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData over (layers.image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (composed, juce::Image::BitmapData::writeOnly);
        layers.workers.forEach (pieces.size(), [&] (size_t i) { compose (under, over, out, pieces[i]); });

        // Puts the caller's clip back at the end, so the rounded corners do not cut what paint()
        // draws afterwards.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (area.toFloat(), cornerSize);
        g.reduceClipRegion (outline);

        // Images take the opacity of the colour last set.
        g.setOpacity (1.0f);
        g.drawImage (composed, area.toFloat());
    }
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    // The parameters are read once here, at the start, so all layers of this paint agree on them.
    // The braces follow the order of PaintState's members, so a new member among the first six has
    // to be added here as well.
    PaintState s { view(), selectedLane(), {}, ui::currentTheme(), processor.snapshotParameters(), std::make_unique<LaneTables>() };
    processor.copyLaneTables (*s.tables);
    s.colour = ui::laneColour (s.lane);
    s.bpm = processor.currentBpm.load();
    s.drop = lengthBeats - dropGapBeats;
    s.tapeStop = laneDrawing::tapeStopRegionBeats (s.settings.tapeStop, s.settings.endFill);
    s.active = s.lane == lanes::build || processor.isLaneOn (s.lane);
    s.implicit = isImplicitLine (s.lane);
    s.chops = chopPattern();
    s.curve = s.v.curveBounds();
    s.pxPerBeat = lengthBeats > 0.0 ? s.curve.getWidth() / (float) lengthBeats : 0.0f;
    s.hitsBottom = s.v.hitsRowBounds().getBottom();

    // These steps need the fields set above. They have to be done before picture.draw, because the
    // strip keys hash the samples, the marks and the rows they leave in s.
    sampleCurveLayers (s);
    describePoints (s);
    describeChopRows (s);
    s.hitsRow = hitsRowView();

    // One opaque picture holds layers 1 to 11 and 13 to 18: the backdrop (1 to 7 and 13 to
    // 18, which meet the curve only in the few pixels under its bottom edge), and over it
    // layers 8 to 11 in strips, each drawn again only when one of the values it shows
    // changes: their dense waves cost most of the paint to rasterise.
    picture.draw (
        g, getLocalBounds(), 8.0f, backdropKey (s), [&] (juce::Graphics& bg) { paintBackdrop (bg, s); },
        [&] (float left, float right) { return curveLayersKey (s, samplesBetween (s, left, right)); },
        [&] (juce::Graphics& pg, float left, float right) {
            const auto range = samplesBetween (s, left, right);
            paintModBand (pg, s, range);
            paintLine (pg, s, range);
            paintLfoResult (pg, s, range);
            paintPoints (pg, s, range);
        },
        s.active); // only an off lane's line writes text, whose fonts stay on this thread

    // From here on things are drawn straight onto the window, over the kept picture. They change
    // with the mouse or the playback, and keeping them out of the picture means a moving play line
    // makes no strip or backdrop stale.
    paintRubberBand (g);
    paintPatternEdited (g, s);
    paintPlayLine (g, s);

    if (shapesPanelOpen)
        paintShapesPanel (g, s);

    paintTitle (g, s);
}

void CurveEditor::paintBackdrop (juce::Graphics& g, const PaintState& s) const
{
    // This also gives the kept image its opaque ground: it was not cleared when it was made, and
    // the layers that follow are partly transparent.
    g.fillAll (s.theme.panel); // the picture's rounded outline cuts the corners
    paintGrid (g, s);
    paintGuides (g, s);
    paintRegions (g, s);
    paintChopRows (g, s);
    paintHitsRow (g, s);
}

// Has to take in everything that paintGrid, paintGuides, paintRegions, paintChopRows and
// paintHitsRow read. A value drawn there but missing here would stay on screen in its old state
// until something else changes. The theme's index stands for all its colours.
juce::uint64 CurveEditor::backdropKey (const PaintState& s) const
{
    Hasher h;
    h.add (getWidth());
    h.add (getHeight());
    h.add (ui::currentThemeIndex());
    h.add (s.lane);
    h.add (lengthBeats);
    h.add (dropGapBeats);
    h.add (s.v.gridBeats());
    h.add (s.v.synced);
    h.add (hoveredStep);
    h.add (s.tapeStop);

    // The tempo shows only in the labels of a free rate, so on other lanes a host's tempo change
    // does not redraw the backdrop. The pitch range goes in rounded, as its labels show it.
    if ((s.lane == lanes::lfoRate || s.lane == lanes::hitRate) && ! s.v.synced)
        h.add (s.bpm); // the free rates' labels
    else if (s.lane == lanes::pitch)
        h.add (juce::roundToInt (s.settings.pitch));

    for (const auto& row : s.chopRows)
    {
        h.add (row.action);
        h.add (row.on);
    }

    for (const auto& run : s.chopRuns)
    {
        h.add (run.row);
        h.add (run.firstStep);
        h.add (run.lastStep);
        h.add (run.action);
        h.add (run.bright);
    }

    const auto& caption = s.hitsRow.caption;
    h.add (caption.toRawUTF8(), caption.getNumBytesAsUTF8());
    h.add (s.hitsRow.marks);
    h.add (s.hitsRow.midiOnlyHint);

    // Hits that are not drawn stay out, so edits to them do not redraw the row.
    if (s.hitsRow.marks)
    {
        for (const auto& hit : hits)
        {
            h.add (hit.beat);
            h.add (hit.gate);
            h.add (hit.velocity);
        }
    }

    return h.state;
}

// Turns the chop pattern into the boxes to draw, row by row. Works from the copied settings and
// tables, so it needs them and s.drop set before it runs.
void CurveEditor::describeChopRows (PaintState& s) const
{
    const int stepCount = s.v.stepCount();
    const bool hasSteps = s.chops != nullptr && ! s.chops->steps.empty();

    for (int n = 0; n < chopRowIds::numRows; ++n)
    {
        const auto* raw = processor.rawParams.chopRow[(size_t) n];
        auto& row = s.chopRows[(size_t) n];
        row.action = processor.chopPaintActions[(size_t) n];
        // A row without its parameter counts as off.
        row.on = raw != nullptr && raw->load() > 0.5f;

        if (! hasSteps)
            continue;

        const auto& steps = s.chops->steps;

        // The loop has no increment of its own: an empty cell moves on by one step, a run by its
        // whole length.
        for (int step = 0; step < stepCount;)
        {
            const auto run = chopRunAt (steps, stepCount, n, step);

            if (! run.isRun())
            {
                ++step;
                continue;
            }

            // Done before the test of the drop, whose continue would otherwise come back to the
            // same run for ever.
            step = run.lastStep + 1;

            // A run that starts before the drop plays whole; one after it never plays.
            if (run.firstStep * 0.25 >= s.drop)
                continue;

            // A step plays once the Chop amount reaches its threshold; the others show dim.
            const auto amount = glitchAmountAt (s.settings, *s.tables, (run.firstStep + 0.5) / stepCount);
            // The index wraps because a pattern may hold fewer steps than the build: with 16 steps
            // stored, step 18 reads the threshold of step 2.
            const auto threshold = steps[(size_t) run.firstStep % steps.size()].threshold;
            // A threshold of zero or less needs nothing but the row's switch. Any other has to be
            // reached by an amount above 0.001, so an amount of zero silences it; the small
            // tolerance lets an equal amount count in spite of rounding.
            const bool bright = row.on && (threshold <= 0.0f || (threshold <= amount + 0.000001f && amount > 0.001f));
            s.chopRuns.push_back ({ n, run.firstStep, run.lastStep, run.action, bright });
        }
    }
}

// Works out where the points and bend handles stand and makes their circles. It is not const,
// because it also refreshes the points member, which the marks are made from.
void CurveEditor::describePoints (PaintState& s)
{
    if (tool != pointsTool || s.implicit || shapesPanelOpen)
        return;

    // During these two drags the points member holds the edit in hand and is shown as it is. At
    // other times the processor's points replace it, so a change made elsewhere, such as an undo,
    // shows at the next paint.
    if (dragState != movePoints && dragState != bendDrag)
        points = processor.lanePoints (s.lane);

    const auto curve = s.curve;
    const int n = (int) points.size();

    if (n >= 2 && n <= maxPointsWithHandles)
        for (int i = 0; i + 1 < n; ++i)
            if (PointLineEditor::hasBendHandle (curve, points, i))
                s.handleMarks.push_back ({ PointLineEditor::bendHandlePosition (curve, points, i), i == bendSegment });

    // Long fitted lines stay readable and cheap with small dots and no handles.
    s.pointRadius = n <= maxPointsWithHandles ? 4.5f : 2.5f;

    // Plain polygons of 48 sides, within about 0.01 px of the circles at these sizes: a circle
    // flattened, or a stroke outlined, where each mark stands rounds differently in a strip
    // of its own than in the whole picture. The outline is the ring between the circles
    // half its thickness out and in.
    const auto circle = [] (float diameter, float outline, juce::Path& disc, juce::Path& ring) {
        const auto polygon = [] (float radius, juce::Path& into) {
            constexpr int sides = 48;
            into.startNewSubPath (radius, 0.0f);

            for (int k = 1; k < sides; ++k)
            {
                const auto angle = juce::MathConstants<float>::twoPi * (float) k / (float) sides;
                into.lineTo (radius * std::cos (angle), radius * std::sin (angle));
            }

            into.closeSubPath();
        };

        polygon (diameter / 2.0f, disc);
        polygon ((diameter + outline) / 2.0f, ring);
        polygon ((diameter - outline) / 2.0f, ring);
        // Both polygons run the same way round, so the default winding rule would fill the hole.
        // Even-odd leaves the band between them: a point of radius 4.5 with outline 1.6 gives a
        // ring from 3.7 to 5.3.
        ring.setUsingNonZeroWinding (false);
    };

    circle (2.0f * s.pointRadius, 1.6f, s.pointDisc, s.pointRing);
    circle (7.0f, 1.2f, s.handleDisc, s.handleRing);

    for (int i = 0; i < n; ++i)
    {
        // The selection holds indices into points, not positions, so it has to match the list as
        // it stands now.
        const bool selected = std::find (selection.begin(), selection.end(), i) != selection.end();
        s.pointMarks.push_back ({ s.v.pointToScreen (points[(size_t) i].x, points[(size_t) i].y), selected });
    }
}

void CurveEditor::paintGrid (juce::Graphics& g, const PaintState& s) const
{
    const auto& v = s.v;
    const auto curve = s.curve;
    const auto pxPerBeat = s.pxPerBeat;
    const bool barsOnly = pxPerBeat < 7.0f;
    // Bar numbers need about 22 px each. At 6 px per beat a bar has 24 px and gets its number; at
    // 5 px it has 20, and only bars 1, 5, 9 and so on are numbered.
    const int labelStep = pxPerBeat * 4.0f > 22.0f ? 1 : 4;
    const auto barFont = ui::bodyFont (10.5f, juce::Font::bold);
    const auto beatFont = ui::bodyFont (9.0f);

    for (int j = 0; j <= (int) lengthBeats; ++j)
    {
        const bool bar = j % 4 == 0;

        if (barsOnly && ! bar)
            continue;

        // Cut to a whole pixel, so the line is sharp and its label keeps a fixed distance from it.
        const auto x = (float) (int) v.beatToX (j);
        g.setColour (bar ? s.theme.outline.brighter (0.3f) : s.theme.outline);
        g.drawVerticalLine ((int) x, curve.getY(), s.hitsBottom);

        // The line at the end of the build closes the grid, but no bar starts there to be
        // numbered.
        if (j >= (int) lengthBeats)
            continue;

        if (bar && (j / 4) % labelStep == 0)
        {
            g.setColour (s.theme.dimText);
            g.setFont (barFont);
            g.drawText (juce::String (j / 4 + 1), juce::Rectangle<float> (x + 3.0f, curve.getY() + 2.0f, 30.0f, 14.0f), juce::Justification::left);
        }
        else if (! bar && pxPerBeat >= 18.0f)
        {
            g.setColour (s.theme.dimText.withAlpha (0.55f));
            g.setFont (beatFont);
            g.drawText (juce::String (j % 4 + 1), juce::Rectangle<float> (x + 2.0f, curve.getY() + 3.0f, 20.0f, 12.0f), juce::Justification::left);
        }
    }

    g.setColour (s.theme.outline);

    for (int k = 1; k <= 3; ++k)
        g.drawHorizontalLine ((int) (curve.getY() + (float) k * curve.getHeight() / 4.0f), curve.getX(), curve.getRight());

    g.setColour (s.theme.outline.withAlpha (0.55f));

    // These lines stop at the curve's bottom edge, while the beat and bar lines above run on
    // through the chop rows to the hits row.
    for (const auto b : laneDrawing::gridLineBeats (v.gridBeats(), lengthBeats, pxPerBeat))
        g.drawVerticalLine ((int) v.beatToX (b), curve.getY(), curve.getBottom());

    // hoveredStep counts sixteenths from zero and is -1 with no step under the mouse. The
    // highlight is a quarter beat wide and spans the curve and all the rows below it.
    if (hoveredStep >= 0)
    {
        const auto left = v.beatToX (hoveredStep / 4.0);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (juce::Rectangle<float> (left, curve.getY(), v.beatToX (hoveredStep / 4.0 + 0.25) - left, s.hitsBottom - curve.getY()));
    }
}

// Scale lines for lanes whose height has a special meaning: ten lines for the two rates, a dashed
// centre line with labels for pitch, width and pan. Other lanes get none.
void CurveEditor::paintGuides (juce::Graphics& g, const PaintState& s) const
{
    const auto curve = s.curve;
    const auto lane = s.lane;

    if (lane == lanes::lfoRate || lane == lanes::hitRate)
    {
        g.setFont (ui::bodyFont (9.5f, juce::Font::bold));

        for (int k = 0; k <= 9; ++k)
        {
            const auto y = curve.getBottom() - curve.getHeight() * (float) k / 9.0f;
            g.setColour (s.colour.withAlpha (0.12f));
            g.drawHorizontalLine ((int) y, curve.getX(), curve.getRight());
            g.setColour (s.colour.withAlpha (0.7f));
            g.drawText (laneDrawing::rateGuideLabel (lane, k, s.v.synced, s.bpm), juce::Rectangle<float> (curve.getRight() - 56.0f, y - 7.0f, 54.0f, 14.0f),
                        juce::Justification::centredRight);
        }

        return;
    }

    if (lane != lanes::pitch && lane != lanes::width && lane != lanes::pan)
        return;

    const auto centreY = curve.getY() + curve.getHeight() / 2.0f;
    const auto centreColour = s.theme.dimText.withAlpha (0.6f);
    const float dashes[] { 4.0f, 4.0f };
    g.setColour (centreColour);
    g.drawDashedLine ({ curve.getX(), centreY, curve.getRight(), centreY }, dashes, 2, 1.0f);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));

    const auto right = juce::Justification::centredRight;

    if (lane == lanes::width)
    {
        g.setColour (s.colour.withAlpha (0.7f));
        g.drawText ("WIDE", juce::Rectangle<float> (curve.getRight() - 72.0f, curve.getY(), 70.0f, 14.0f), right);
        g.drawText ("STEREO", juce::Rectangle<float> (curve.getRight() - 72.0f, centreY - 7.0f, 70.0f, 14.0f), right);
        g.drawText ("MONO", juce::Rectangle<float> (curve.getRight() - 72.0f, curve.getBottom() - 14.0f, 70.0f, 14.0f), right);
    }
    else if (lane == lanes::pan)
    {
        g.setColour (centreColour);
        g.drawText ("R", juce::Rectangle<float> (curve.getX() - 12.0f, curve.getY(), curve.getWidth(), 14.0f), juce::Justification::left);
        g.drawText ("L", juce::Rectangle<float> (curve.getX() - 12.0f, curve.getBottom() - 14.0f, curve.getWidth(), 14.0f), juce::Justification::left);
    }
    else
    {
        const int range = juce::roundToInt (s.settings.pitch);
        g.setColour (s.colour.withAlpha (0.7f));

        for (int n = -2; n <= 2; ++n)
        {
            const auto y = centreY - (float) n * curve.getHeight() / 4.0f;
            // Shifts the outer labels inwards so they stay inside the curve: the top one hangs
            // below its line, the bottom one stands on it, and the three between are centred on
            // theirs.
            const auto d = n == 2 ? 0.0f : n == -2 ? 14.0f
                                                   : 7.0f;
            g.drawText (laneDrawing::pitchLabel (range, n), juce::Rectangle<float> (curve.getRight() - 52.0f, y - d, 50.0f, 14.0f), right);
        }
    }
}

void CurveEditor::paintRegions (juce::Graphics& g, const PaintState& s) const
{
    const auto& v = s.v;
    const auto top = s.curve.getY();
    const auto height = s.hitsBottom - top;

    if (s.tapeStop > 0.0)
    {
        // A tape stop longer than the time before the drop starts at beat 0 instead of left of the
        // curve. With the drop at 31.5 and a stop of 4 beats the region runs from 27.5 to 31.5.
        const auto left = v.beatToX (std::max (0.0, s.drop - s.tapeStop));
        g.setColour (tapeStopColour.withAlpha (0.09f));
        g.fillRect (juce::Rectangle<float> (left, top, v.beatToX (s.drop) - left, height));
    }

    if (dropGapBeats > 0.0)
    {
        const auto dropX = v.beatToX (s.drop);
        g.setColour (juce::Colours::red.withAlpha (0.12f));
        g.fillRect (juce::Rectangle<float> (dropX, top, s.curve.getRight() - dropX, height));
    }
}

// Samples layers 8 to 10 over the whole curve, whichever strips will be redrawn, since the strip
// keys are made from these samples. All vectors get their full size first; then the workers fill
// separate index ranges of them, so no storage moves while they write.
void CurveEditor::sampleCurveLayers (PaintState& s)
{
    const auto curve = s.curve;
    const auto& settings = s.settings;
    const auto& tables = *s.tables;
    const int columns = (int) curve.getWidth();

    s.lfoOn = settings.laneLfos[(size_t) s.lane].on;

    // 9: the line, at least 64 segments.
    const int segments = std::max (64, columns);
    s.line.resize ((size_t) segments + 1);

    const auto sampleLine = [&] (int from, int to) {
        for (int i = from; i < to; ++i)
            s.line[(size_t) i] = juce::jlimit (0.0f, 1.0f, lineValueAt (settings, tables, s.lane, s.implicit, (double) i / segments));
    };

    // The band and the LFO result divide by the length and the width. The line does not, and it is
    // still sampled here, because samplesBetween and paintLine count on its entries.
    if (lengthBeats <= 0.0 || columns <= 0)
    {
        sampleLine (0, segments + 1);
        return;
    }

    // 8: the MOD LFO band under the lanes that drive it.
    auto& band = s.band;
    band.shown = (s.lane == lanes::lfoDepth || s.lane == lanes::lfoRate) && settings.lfoDepth > 0.001f;
    const auto beatsPerPixel = lengthBeats / curve.getWidth();

    if (band.shown)
    {
        // Three values per column. A dense column uses the first as its running peak, so it has to
        // start from zero.
        band.values.assign ((size_t) columns * 3, 0.0f);
        band.dense.assign ((size_t) columns, 0);
    }

    const auto sampleBand = [&] (int from, int to) {
        for (int k = from; k < to; ++k)
        {
            const auto b = k * beatsPerPixel;
            const auto x = b / lengthBeats;
            // The LFO's rate can change along the build, so each column decides for itself whether
            // it is dense, and one band may hold both kinds.
            const auto rate = clampLaneValue (settings.laneValue (tables, lanes::lfoRate, x, buildValueAt (settings, tables, x, s.bpm), s.bpm));
            const auto perBeat = modLfoCyclesPerBeat (rate, settings.lfoSync, s.bpm);
            auto* values = &band.values[(size_t) k * 3];

            // Fewer than 4 px per cycle: the column's peak stands for the wave it cannot show.
            if (curve.getWidth() / (perBeat * lengthBeats) < 4.0)
            {
                band.dense[(size_t) k] = 1;

                for (int m = 0; m < 8; ++m)
                    values[0] = std::max (values[0], modLfoValueAt (settings, tables, b + m * 0.125 * beatsPerPixel, s.bpm));

                continue;
            }

            for (int m = 0; m < 3; ++m)
                values[m] = modLfoValueAt (settings, tables, b + m / 3.0 * beatsPerPixel, s.bpm);
        }
    };

    // 10: what the lane plays with its own LFO, without the Dry/Wet Line's scaling.
    const auto& lfo = settings.laneLfos[(size_t) s.lane];
    auto& result = s.lfoResult;
    result.shown = lfo.on && s.active;

    std::unique_ptr<LaneTables> lfoTables;
    // Column k stands at x = k / w, so the entry after the last column lands exactly on 1.
    const int w = columns < 2 ? 1 : columns;

    if (result.shown)
    {
        // A copy, because masterOn is switched off for this layer alone while the line, the band
        // and the play line still need the real one. It is made before the columns are shared out,
        // and the workers only read it.
        lfoTables = std::make_unique<LaneTables> (tables);
        lfoTables->masterOn = false;

        const auto perBeat = laneLfoCyclesPerBeat (lfo.rate, lfo.sync, s.bpm);
        // The lane LFO has one rate for the whole build, so unlike the band this is decided once
        // for all columns.
        result.dense = curve.getWidth() / (perBeat * lengthBeats) < 4.0;
        result.low.resize ((size_t) columns + 1);
        result.high.resize (result.dense ? (size_t) columns + 1 : 0);
    }

    const auto sampleLfoResult = [&] (int from, int to) {
        const auto valueAt = [&] (double x) {
            const auto build = buildValueAt (settings, *lfoTables, x, s.bpm);
            return s.lane == lanes::build ? build : settings.laneValue (*lfoTables, s.lane, x, build, s.bpm);
        };

        for (int k = from; k < to; ++k)
        {
            const auto x = (double) k / w;

            if (! result.dense)
            {
                result.low[(size_t) k] = valueAt (x);
                continue;
            }

            // Low starts at the top and high at the bottom, so the first sample sets both. The six
            // samples lie within the column, and the limit at 1.0 holds the last entry inside the
            // build.
            float low = 1.0f, high = 0.0f;

            for (int m = 0; m < 6; ++m)
            {
                const auto value = valueAt (std::min (1.0, x + m / 6.0 / w));
                low = std::min (low, value);
                high = std::max (high, value);
            }

            result.low[(size_t) k] = low;
            result.high[(size_t) k] = high;
        }
    };

    // Every column stands on its own, so the columns are shared out in pieces.
    const int pieces = std::max (1, std::min (16, columns / 64));
    // Start of a piece in a list of the given size. One piece ends where the next begins, and the
    // last ends at size itself: 801 entries in 12 pieces start at 0, 66, 133 and end at 801. The
    // wider type keeps the product from overflowing.
    const auto cut = [pieces] (int size, size_t piece) { return (int) ((juce::int64) size * (juce::int64) piece / pieces); };

    picture.layers.workers.forEach ((size_t) pieces, [&] (size_t piece) {
        sampleLine (cut (segments + 1, piece), cut (segments + 1, piece + 1));

        if (band.shown)
            sampleBand (cut (columns, piece), cut (columns, piece + 1));

        if (result.shown)
            sampleLfoResult (cut (columns + 1, piece), cut (columns + 1, piece + 1));
    });
}

// Maps a strip's edges to the samples and marks that can leave ink in it. The key and the painters
// use the same range, so whatever is drawn in a strip has also been compared. First and last are
// both included.
CurveEditor::SampleRange CurveEditor::samplesBetween (const PaintState& s, float left, float right) const
{
    // Wide enough that nothing drawn around a sample or point outside reaches into the strip:
    // a point's circle (radius 4.5, outline 1.6) and the 7 px glow's curved joints stay within
    // 6 px of where they stand, their antialiased edge within one more.
    constexpr float reach = 7.0f;
    const auto curve = s.curve;
    const int columns = (int) curve.getWidth();
    const auto firstX = left - reach - curve.getX();
    const auto lastX = right + reach - curve.getX();

    SampleRange range;
    range.fromX = left - reach;
    range.toX = right + reach;
    range.firstColumn = juce::jlimit (0, std::max (0, columns), (int) std::floor (firstX));
    // May equal the number of columns, which is the extra entry of the LFO result but one past the
    // band's last column; paintModBand limits it again.
    range.lastColumn = juce::jlimit (0, std::max (0, columns), (int) std::ceil (lastX));

    const int segments = (int) s.line.size() - 1;
    // Line entries per pixel: 1 on a wide curve, more on a narrow one, such as 64 / 40 = 1.6 at 40
    // px.
    const auto perPixel = curve.getWidth() > 0.0f ? (float) segments / curve.getWidth() : 0.0f;
    range.firstIndex = juce::jlimit (0, std::max (0, segments), (int) std::floor (firstX * perPixel));
    range.lastIndex = juce::jlimit (0, std::max (0, segments), (int) std::ceil (lastX * perPixel));
    return range;
}

// Has to cover what paintModBand, paintLine, paintLfoResult and paintPoints read for this range.
// Colours come from the lane, the theme and the switches hashed first; the rest is the samples and
// marks near the strip, so moving one point leaves distant strips as they are.
juce::uint64 CurveEditor::curveLayersKey (const PaintState& s, const SampleRange& range) const
{
    Hasher h;
    h.add (s.lane);
    h.add (s.active);
    h.add (s.implicit);
    h.add (s.lfoOn);
    h.add (ui::currentThemeIndex());
    h.add (s.curve);
    h.add (s.band.shown);
    h.add (s.lfoResult.shown);
    h.add (s.lfoResult.dense);

    const auto addSpan = [&h] (const std::vector<float>& values, int first, int last, int perItem) {
        // Both ends are held inside the list, so an empty list, as with a hidden band, adds
        // nothing.
        const auto from = std::min (values.size(), (size_t) first * (size_t) perItem);
        const auto to = std::min (values.size(), (size_t) (last + 1) * (size_t) perItem);
        h.add (values.data() + from, (to - from) * sizeof (float));
    };

    // A dashed line's dashes run on from its start, so any change moves them everywhere.
    if (! s.active || s.implicit)
        h.add (s.line);
    else
        addSpan (s.line, range.firstIndex, range.lastIndex, 1);

    addSpan (s.band.values, range.firstColumn, range.lastColumn, 3);

    for (int k = range.firstColumn; k <= range.lastColumn && k < (int) s.band.dense.size(); ++k)
        h.add (s.band.dense[(size_t) k]);

    addSpan (s.lfoResult.low, range.firstColumn, range.lastColumn, 1);
    addSpan (s.lfoResult.high, range.firstColumn, range.lastColumn, 1);

    h.add (s.pointRadius);

    for (const auto* marks : { &s.handleMarks, &s.pointMarks })
    {
        // Goes in even when no mark follows, so that a handle and a point standing at the same
        // place cannot give the same key.
        h.add (marks == &s.pointMarks); // which list the marks that follow belong to

        for (const auto& mark : *marks)
        {
            if (range.reaches (mark.centre.x))
            {
                h.add (mark.centre);
                h.add (mark.lit);
            }
        }
    }

    return h.state;
}

// Draws runs of dense columns as filled areas and the columns between them as a wave line. Takes
// its values from the samples alone, so it can run on a worker.
void CurveEditor::paintModBand (juce::Graphics& g, const PaintState& s, const SampleRange& range) const
{
    const auto& band = s.band;

    if (! band.shown)
        return;

    const auto curve = s.curve;
    const auto end = std::min ((int) band.dense.size(), range.lastColumn + 1);
    const auto yOf = [&curve] (float value) { return curve.getBottom() - value * curve.getHeight(); };

    // Dense columns side by side make one outline: a single polygon fills far faster than a
    // thousand thin rectangles.
    juce::Path denseArea, wavePath;
    const int columns = std::max (0, end - range.firstColumn);
    // A path keeps three numbers for each line to a point. A dense column adds two points and a
    // wave column three, which gives 6 and 9 per column.
    denseArea.preallocateSpace (6 * columns + 12);
    wavePath.preallocateSpace (9 * columns + 3);
    bool waveStarted = false;

    // No increment here: either branch runs its own inner loop, which moves k on by at least one
    // column.
    for (int k = range.firstColumn; k < end;)
    {
        const auto left = curve.getX() + (float) k;

        if (band.dense[(size_t) k])
        {
            denseArea.startNewSubPath (left, curve.getBottom());

            for (; k < end && band.dense[(size_t) k]; ++k)
            {
                const auto top = yOf (band.values[(size_t) k * 3]);
                denseArea.lineTo (curve.getX() + (float) k, top);
                denseArea.lineTo (curve.getX() + (float) k + 1.0f, top);
            }

            denseArea.lineTo (curve.getX() + (float) k, curve.getBottom());
            denseArea.closeSubPath();
            // Makes the next wave column start a new piece of line, so no stroke is drawn across
            // the dense area.
            waveStarted = false;
            continue;
        }

        for (; k < end && ! band.dense[(size_t) k]; ++k)
        {
            for (int m = 0; m < 3; ++m)
            {
                const juce::Point<float> p { curve.getX() + (float) k + (float) m / 3.0f, yOf (band.values[(size_t) k * 3 + (size_t) m]) };

                if (waveStarted)
                    wavePath.lineTo (p);
                else
                    wavePath.startNewSubPath (p);

                waveStarted = true;
            }
        }
    }

    g.setColour (modBandColour.withAlpha (0.28f));
    g.fillPath (denseArea);
    g.setColour (modBandColour.withAlpha (0.55f));
    strokeInOnePiece (g, wavePath, juce::PathStrokeType (1.1f), 3 * columns);
}

// Draws the lane's own line: dashed and flat when the lane is off or follows the build, otherwise
// filled and glowing. Because the range reaches 7 px past the strip on both sides, the ends of a
// partial path are clipped away and neighbouring strips join without a seam.
void CurveEditor::paintLine (juce::Graphics& g, const PaintState& s, const SampleRange& range) const
{
    const auto curve = s.curve;

    if (curve.isEmpty() || s.line.size() < 2)
        return;

    const bool dashed = ! s.active || s.implicit;
    const auto segments = (float) (s.line.size() - 1);
    const auto pointAt = [&] (size_t i) {
        return juce::Point<float> { curve.getX() + (float) i / segments * curve.getWidth(), curve.getBottom() - s.line[i] * curve.getHeight() };
    };

    // The dashed line is made whole, its dashes counted from the start; the drawn line only
    // around the strip.
    const auto first = dashed ? (size_t) 0 : (size_t) range.firstIndex;
    const auto last = dashed ? s.line.size() - 1 : std::min (s.line.size() - 1, (size_t) range.lastIndex);
    juce::Path path;
    path.preallocateSpace (3 * (int) (last - first + 1));
    path.startNewSubPath (pointAt (first));

    for (auto i = first + 1; i <= last; ++i)
        path.lineTo (pointAt (i));

    if (dashed)
    {
        juce::Path dashes;
        const float pattern[] { 6.0f, 5.0f };
        juce::PathStrokeType (2.0f).createDashedStroke (dashes, path, pattern, 2);
        g.setColour (s.colour.withAlpha (0.45f));
        g.fillPath (dashes);

        // Shows the value that counts while the lane is off. The text is drawn with fonts, which
        // is why paint() lets strips go to workers only for an active lane.
        if (! s.active)
        {
            const auto neutralY = curve.getBottom() - laneNeutralValue (s.lane) * curve.getHeight();
            g.setColour (s.theme.dimText.withAlpha (0.9f));
            g.drawLine (curve.getX(), neutralY, curve.getRight(), neutralY, 2.0f);
            g.setFont (ui::condensedFont (16.0f));
            g.drawText ("OFF  -  draw or press ON to use this lane", curve.reduced (10.0f), juce::Justification::centredTop);
        }

        return;
    }

    // With the lane's own LFO on, the drawn line steps back behind what the LFO makes of it.
    const auto fillAlpha = s.lfoOn ? 0.1f : 0.22f;

    // The fill is closed on a copy, down to the bottom edge and back, because the open path is
    // still stroked twice afterwards. Its gradient hangs on the curve's top and bottom, not on the
    // strip, so it matches from strip to strip.
    auto area = path;
    area.lineTo (pointAt (last).x, curve.getBottom());
    area.lineTo (pointAt (first).x, curve.getBottom());
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (s.colour.withAlpha (fillAlpha), 0.0f, curve.getY(), s.colour.withAlpha (0.0f), 0.0f, curve.getBottom(), false));
    g.fillPath (area);

    const juce::PathStrokeType glow (7.0f, juce::PathStrokeType::curved);
    g.setColour (s.colour.withAlpha (s.lfoOn ? 0.12f : 0.25f));
    strokeInOnePiece (g, path, glow, (int) (last - first + 1));
    g.setColour (s.colour.withAlpha (s.lfoOn ? 0.5f : 1.0f));
    strokeInOnePiece (g, path, juce::PathStrokeType (s.lfoOn ? 1.5f : 2.5f, juce::PathStrokeType::curved), (int) (last - first + 1));
}

// Draws the line as the lane's LFO makes it, from the sampled columns. A hidden result has empty
// lists, so the early return also protects the size() - 1 below from wrapping round.
void CurveEditor::paintLfoResult (juce::Graphics& g, const PaintState& s, const SampleRange& range) const
{
    const auto& result = s.lfoResult;

    if (! result.shown || result.low.empty())
        return;

    const auto curve = s.curve;
    const auto yOf = [&curve] (float value) { return curve.getBottom() - value * curve.getHeight(); };
    const auto first = std::min ((size_t) range.firstColumn, result.low.size() - 1);
    const auto last = std::min ((size_t) range.lastColumn, result.low.size() - 1);

    if (result.dense)
    {
        // The spans from each column's lowest to its highest value, as one outline: along the
        // tops, then back along the bottoms.
        juce::Path spans;
        spans.preallocateSpace (12 * (int) (last - first + 1) + 6);
        spans.startNewSubPath (curve.getX() + (float) first, yOf (result.high[first]));

        for (auto k = first; k <= last; ++k)
        {
            spans.lineTo (curve.getX() + (float) k, yOf (result.high[k]));
            spans.lineTo (curve.getX() + (float) k + 1.0f, yOf (result.high[k]));
        }

        // The index has no sign, so it is compared before it is lowered; a loop down to k >= first
        // would not end when first is 0.
        for (auto k = last + 1; k-- > first;)
        {
            // One pixel lower than the value, so that a column whose lowest and highest value are
            // equal still shows a line.
            spans.lineTo (curve.getX() + (float) k + 1.0f, yOf (result.low[k]) + 1.0f);
            spans.lineTo (curve.getX() + (float) k, yOf (result.low[k]) + 1.0f);
        }

        spans.closeSubPath();
        g.setColour (s.colour.withAlpha (0.45f));
        g.fillPath (spans);
        return;
    }

    juce::Path path;
    path.preallocateSpace (3 * (int) (last - first + 1));
    path.startNewSubPath (curve.getX() + (float) first, yOf (result.low[first]));

    for (auto k = first + 1; k <= last; ++k)
        path.lineTo (curve.getX() + (float) k, yOf (result.low[k]));

    g.setColour (s.colour.withAlpha (0.25f));
    strokeInOnePiece (g, path, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved), (int) (last - first + 1));
    g.setColour (s.colour);
    strokeInOnePiece (g, path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved), (int) (last - first + 1));
}

// Handles first, so that a point close to one lies on top. The discs and rings were made around
// the origin in describePoints and are only moved here, which keeps a mark identical in whichever
// strips it touches.
void CurveEditor::paintPoints (juce::Graphics& g, const PaintState& s, const SampleRange& range) const
{
    const auto at = [] (const PaintState::PointMark& mark) { return juce::AffineTransform::translation (mark.centre); };

    for (const auto& handle : s.handleMarks)
    {
        if (! range.reaches (handle.centre.x))
            continue;

        g.setColour (s.theme.panel);
        g.fillPath (s.handleDisc, at (handle));
        g.setColour (s.colour.withAlpha (handle.lit ? 1.0f : 0.7f));
        g.fillPath (s.handleRing, at (handle));
    }

    for (const auto& point : s.pointMarks)
    {
        if (! range.reaches (point.centre.x))
            continue;

        g.setColour (point.lit ? juce::Colours::white : s.theme.bg);
        g.fillPath (s.pointDisc, at (point));
        g.setColour (point.lit ? juce::Colours::white : s.colour);
        g.fillPath (s.pointRing, at (point));
    }
}

void CurveEditor::paintRubberBand (juce::Graphics& g) const
{
    if (dragState != bandSelect)
        return;

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (rubberBand);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawRect (rubberBand, 1.0f);
}

// Draws the frame, the five rows with their labels and then the runs, from the looks
// describeChopRows left in s. The fixed offsets to the left of a row make room for its label,
// outside the steps themselves.
void CurveEditor::paintChopRows (juce::Graphics& g, const PaintState& s) const
{
    const auto& v = s.v;
    const auto rows = v.chopRowsBounds();
    const auto stepWidth = v.stepPixels();

    const juce::Rectangle<float> frame { rows.getX() - 81.0f, rows.getY() - 3.0f, rows.getWidth() + 84.0f, rows.getHeight() + 6.0f };
    g.setColour (chopPanelColour.withAlpha (0.07f));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (chopPanelColour.withAlpha (0.35f));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    const auto shortNames = chopStepShortNames();
    const auto labelFont = ui::bodyFont (9.0f, juce::Font::bold);
    const auto runFont = ui::bodyFont (8.5f, juce::Font::bold);

    for (int n = 0; n < chopRowIds::numRows; ++n)
    {
        const auto row = v.chopRowBounds (n);
        g.setColour (s.theme.bg.withAlpha (0.6f));
        g.fillRoundedRectangle (row, 2.0f);

        if (stepWidth >= 3.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.025f));

            // Shades every other beat, four steps wide, to make the beats countable without lines.
            // Below 3 px per step the stripes are left out.
            for (int beat = 0; beat < (int) lengthBeats; beat += 2)
                g.fillRect (juce::Rectangle<float> (v.beatToX (beat), row.getY(), stepWidth * 4.0f, row.getHeight()));
        }

        const int action = s.chopRows[(size_t) n].action;
        const bool rowOn = s.chopRows[(size_t) n].on;
        const auto c = rowOn ? ui::chopActionColour (juce::jlimit (0, chopActions::numActions - 1, action)) : s.theme.dimText;

        g.setColour (c.withAlpha (0.18f));
        g.fillRoundedRectangle (juce::Rectangle<float> (row.getX() - 74.0f, row.getY(), 70.0f, row.getHeight()), 3.0f);

        const juce::Rectangle<float> dot { row.getX() - 71.0f, row.getCentreY() - 3.5f, 7.0f, 7.0f };
        g.setColour (c);
        g.drawEllipse (dot, 1.0f);

        if (rowOn)
            g.fillEllipse (dot.reduced (1.5f));

        // REPEAT, PITCH and DECAY cycle their paint action on a click; the arrow says so.
        const bool cycles = n == chopRowIds::repeat || n == chopRowIds::pitch || n == chopRowIds::decay;
        const auto arrowWidth = cycles ? ui::arrowGlyphWidth (9.0f) + 3.0f : 0.0f;
        const auto label = chopRowLabel (n, action);
        auto textArea = juce::Rectangle<float> (row.getX() - 59.0f, row.getY(), 51.0f - arrowWidth, row.getHeight());
        g.setFont (labelFont);
        drawFitted (g, label, textArea, juce::Justification::centredLeft, 0.7f);

        if (cycles)
        {
            const auto textWidth = std::min (labelFont.getStringWidthFloat (label), textArea.getWidth());
            ui::drawArrowGlyph (g, ui::ArrowGlyph::right, { textArea.getX() + textWidth + 3.0f, row.getY(), arrowWidth, row.getHeight() }, 9.0f,
                                juce::Justification::centredLeft);
        }
    }

    for (const auto& run : s.chopRuns)
    {
        const auto row = v.chopRowBounds (run.row);
        const bool bright = run.bright;
        const auto colour = ui::chopActionColour (std::min (run.action, chopActions::numActions - 1));
        // The box ends one pixel early to leave a gap before the next: two steps of 6.25 px give
        // 11.5. However narrow the steps, it keeps a width of 1.5 px.
        const auto cells = (float) (run.lastStep - run.firstStep + 1);
        const juce::Rectangle<float> box { row.getX() + (float) run.firstStep * stepWidth, row.getY() + 1.0f, std::max (1.5f, cells * stepWidth - 1.0f),
                                           row.getHeight() - 2.0f };

        g.setColour (colour.withAlpha (bright ? 0.9f : 0.22f));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colours::black.withAlpha (bright ? 0.45f : 0.2f));
        // The dark strip marks the right edge, which can be dragged to change the length. It takes
        // 3 px, or 30 per cent of a box narrower than 10 px.
        g.fillRect (box.withLeft (box.getRight() - std::min (0.3f * box.getWidth(), 3.0f)));

        if (box.getWidth() > 20.0f)
        {
            g.setColour (bright ? juce::Colours::black : colour);
            g.setFont (runFont);
            drawFitted (g, shortNames[run.action], box, juce::Justification::centred, 0.7f);
        }
    }

    if (s.tapeStop > 0.0)
    {
        // The tape slows down to a stop at the drop: a ramp over the TAPE row.
        const auto tape = v.chopRowBounds (chopRowIds::tape);
        const auto left = v.beatToX (std::max (0.0, s.drop - s.tapeStop));
        const auto region = juce::Rectangle<float>::leftTopRightBottom (left, tape.getY(), v.beatToX (s.drop), tape.getBottom());

        juce::Path ramp;
        ramp.startNewSubPath (region.getTopLeft());
        // The curve leaves the top left corner level and bends down to the bottom right, so the
        // filled shape reaches zero height just at the drop.
        ramp.quadraticTo (region.getX() + 0.6f * region.getWidth(), region.getY(), region.getRight(), region.getBottom());
        ramp.lineTo (region.getBottomLeft());
        ramp.closeSubPath();
        g.setColour (tapeStopColour.withAlpha (0.7f));
        g.fillPath (ramp);

        g.setColour (juce::Colours::white);
        g.setFont (runFont);
        drawFitted (g, laneDrawing::tapeStopText (s.tapeStop), region, juce::Justification::centred, 0.6f);
    }
    else if (s.chopRuns.empty())
    {
        const auto row1 = v.chopRowBounds (1);
        g.setColour (s.theme.dimText.withAlpha (0.75f));
        g.setFont (ui::bodyFont (9.5f));
        g.drawText ("GLITCH  -  left drag: add  -  right click: delete  -  right drag: erase  -  drag a right edge: length  -  dot: row on / off  -  right click: presets",
                    juce::Rectangle<float> (row1.getX() + 8.0f, row1.getY() - 2.0f, row1.getWidth() - 16.0f, row1.getHeight() + 4.0f),
                    juce::Justification::centredLeft);
    }
}

void CurveEditor::paintHitsRow (juce::Graphics& g, const PaintState& s) const
{
    const auto& v = s.v;
    const auto row = v.hitsRowBounds();
    const auto& shown = s.hitsRow;

    g.setColour (s.theme.bg.withAlpha (0.6f));
    g.fillRoundedRectangle (row, 3.0f);

    if (shown.midiOnlyHint)
    {
        g.setColour (s.theme.dimText);
        g.setFont (ui::bodyFont (9.5f, juce::Font::bold));
        g.drawText ("MIDI ONLY  -  your MIDI notes play the one-shots (C3 = their own pitch), the pattern is off", row.reduced (8.0f, 0.0f),
                    juce::Justification::centredLeft);
    }
    else if (shown.marks)
    {
        const auto barWidth = std::max (1.5f, std::min (s.pxPerBeat * 0.2f, 3.0f));

        for (const auto& hit : hits)
        {
            // The small margin also leaves out a hit that was meant to stand on the drop but fell
            // just before it by rounding. Later hits are skipped one by one, so the list need not
            // be in order here.
            if (hit.beat >= s.drop - 0.000000001)
                continue;

            const auto x = v.beatToX (hit.beat);
            // Even a hit of velocity 0 shows 45 per cent of the height. In a row 24 px high the
            // bars go from 9 px at velocity 0 to 20 px at velocity 1.
            const auto height = (hit.velocity * 0.55f + 0.45f) * (row.getHeight() - 4.0f);

            if (hit.gate > epsilon)
            {
                // A gate that runs past the end of the build is drawn up to the end. A hit without
                // a gate gets just its bar.
                const auto gate = juce::Rectangle<float>::leftTopRightBottom (x, row.getY() + 3.0f, v.beatToX (std::min (hit.beat + hit.gate, lengthBeats)),
                                                                              row.getBottom() - 2.0f);
                g.setColour (s.theme.accent.withAlpha (0.35f));
                g.fillRoundedRectangle (gate, 2.0f);
                g.setColour (s.theme.accent);
                g.drawRoundedRectangle (gate, 2.0f, 1.0f);
                g.fillRect (gate.withLeft (gate.getRight() - 3.0f));
            }

            g.setColour (s.theme.accent.withAlpha (0.9f));
            g.fillRect (juce::Rectangle<float> (x, row.getBottom() - 2.0f - height, barWidth, height));
        }
    }

    g.setColour (s.theme.accent.withAlpha (0.18f));
    g.fillRoundedRectangle (juce::Rectangle<float> (row.getX() - 74.0f, row.getY(), 70.0f, row.getHeight()), 3.0f);
    g.setColour (s.theme.accent);
    g.setFont (ui::bodyFont (9.0f, juce::Font::bold));
    drawFitted (g, shown.caption, { row.getX() - 70.0f, row.getY(), 62.0f, row.getHeight() }, juce::Justification::centredLeft, 0.7f);
}

void CurveEditor::paintPatternEdited (juce::Graphics& g, const PaintState& s) const
{
    if (! s.hitsRow.patternEdited)
        return;

    g.setColour (s.theme.accent);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawText ("PATTERN EDITED", juce::Rectangle<float> (s.curve.getRight() - 120.0f, s.curve.getBottom() - 16.0f, 116.0f, 14.0f),
                juce::Justification::centredRight);
}

// Draws the play position and a dot at each playing lane's present value. It is drawn onto the
// window at each paint, so it is in no key, and the position is read fresh here.
void CurveEditor::paintPlayLine (juce::Graphics& g, const PaintState& s) const
{
    if (! processor.buildRunning.load() || lengthBeats <= 0.0)
        return;

    const auto& v = s.v;
    const auto curve = s.curve;
    auto position = std::fmod (processor.buildPosition.load(), lengthBeats);

    // fmod keeps the sign of its input, so a position before the start is moved into the build: -1
    // in a length of 32 becomes 31.
    if (position < 0.0)
        position += lengthBeats;

    const auto x = v.beatToX (position);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (juce::Rectangle<float> ((float) (int) x, curve.getY(), 1.0f, s.hitsBottom - curve.getY()));

    const auto fraction = position / lengthBeats;
    // Worked out once, because the other lanes' values depend on it and the build lane's dot shows
    // it directly.
    const auto build = buildValueAt (s.settings, *s.tables, fraction, s.bpm);

    for (const int lane : laneBarOrder())
    {
        // The hit rate counts only while the rate-lane pattern is chosen, so that choice decides
        // in its case. Any other lane that has an ON switch is left out while it is off.
        if (lane == lanes::hitRate ? s.settings.pattern != hitTables::lfoPattern : (hasLaneOnSwitch (lane) && ! s.tables->on[lane]))
            continue;

        const auto value = lane == lanes::build ? build : s.settings.laneValue (*s.tables, lane, fraction, build, s.bpm);
        const juce::Point<float> dot { x, curve.getBottom() - juce::jlimit (0.0f, 1.0f, value) * curve.getHeight() };

        if (lane == s.lane)
        {
            g.setColour (s.colour.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (dot));
            g.setColour (juce::Colours::white);
            g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (dot));
        }
        else
        {
            g.setColour (ui::laneColour (lane).withAlpha (0.9f));
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (dot));
        }
    }
}

// Draws the panel from its own kept picture. The lane's colour, the current shape, the bars, the
// theme and the panel's place make up the key; anything else the tiles come to show has to be
// added to it.
void CurveEditor::paintShapesPanel (juce::Graphics& g, const PaintState& s)
{
    const auto panel = s.v.shapesPanelBounds();
    const int current = processor.laneShapeId[(size_t) s.lane];
    const int bars = s.settings.bars;
    const auto colour = s.colour;
    const auto& theme = s.theme;
    const auto view = s.v;

    // The 28 thumbnails change only with the lane, its shape, the length, the theme and the
    // size, and cost more to draw than the rest of the editor together.
    juce::String key;
    key << colour.toString() << "|" << current << "|" << bars << "|" << ui::currentThemeIndex() << "|" << panel.toString();

    // The smallest whole-pixel rectangle around the panel, as the kept image needs whole sizes.
    const auto area = panel.getSmallestIntegerContainer();

    shapesPicture.draw (g, area, key, [&] (juce::Graphics& pg) {
        // The callback starts with its origin at the area's corner, while the panel and its tiles
        // are in the editor's coordinates. Shifting back by the corner lets both be used as they
        // are.
        pg.addTransform (juce::AffineTransform::translation (-area.getPosition().toFloat()));
        pg.setColour (theme.bg.withAlpha (0.94f));
        pg.fillRoundedRectangle (panel, 6.0f);
        pg.setColour (colour.withAlpha (0.6f));
        pg.drawRoundedRectangle (panel, 6.0f, 1.0f);

        const auto& ids = curveShapeIds();
        const auto names = curveShapeNames();
        const auto nameFont = ui::bodyFont (9.0f, juce::Font::bold);

        for (int i = 0; i < (int) ids.size(); ++i)
        {
            const int id = ids[(size_t) i];
            const auto tile = view.shapeTileCell (i, (int) ids.size()).reduced (3.0f);

            pg.setColour (id == current ? colour.withAlpha (0.25f) : theme.panel);
            pg.fillRoundedRectangle (tile, 4.0f);
            pg.setColour (id == current ? colour : theme.outline);
            pg.drawRoundedRectangle (tile, 4.0f, 1.0f);

            const juce::Rectangle<float> inner { tile.getX() + 6.0f, tile.getY() + 4.0f, tile.getWidth() - 12.0f, tile.getHeight() - 22.0f };
            juce::Path thumbnail;

            for (int k = 0; k <= 48; ++k)
            {
                const auto t = (float) k / 48.0f;
                // The shape is sampled at 49 places from 0 to 1 and drawn upwards from the bottom
                // of the tile, with the bottom 14 px or so left to the name.
                const juce::Point<float> p { inner.getX() + t * inner.getWidth(), inner.getBottom() - shapeValue (id, t, bars) * inner.getHeight() };

                if (k == 0)
                    thumbnail.startNewSubPath (p);
                else
                    thumbnail.lineTo (p);
            }

            pg.setColour (colour);
            pg.strokePath (thumbnail, juce::PathStrokeType (1.4f));

            pg.setColour (juce::Colours::white.withAlpha (0.85f));
            pg.setFont (nameFont);
            // The names are looked up by the shape's id, not by its place among the tiles, since
            // the two orders may differ.
            drawFitted (pg, names[id], { tile.getX() + 2.0f, tile.getBottom() - 14.0f, tile.getWidth() - 4.0f, 14.0f }, juce::Justification::centred, 0.6f);
        }
    });
}

void CurveEditor::paintTitle (juce::Graphics& g, const PaintState& s) const
{
    const auto w = (float) getWidth();
    const auto rowHeight = std::min (20.0f, std::max (0.0f, (float) getHeight() - 8.0f));
    const auto usable = std::max (0.0f, w - 28.0f);
    // Keeps 612 px clear at the right end of the row. An editor 1000 px wide has 972 usable and
    // 360 left for title and hint; a narrow one has none left and shows neither.
    const auto avail = usable - std::min (usable, 612.0f);

    const auto title = laneDrawing::laneTitle (s.lane, s.tables->masterOn);
    const auto titleFont = ui::condensedFont (13.0f);
    g.setColour (s.colour);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> (14.0f, 4.0f, avail, rowHeight), juce::Justification::centredLeft);

    const auto hint = hoveredStep >= 0 ? laneDrawing::hoverText (hoveredStep) : laneDrawing::laneHint (s.lane, tool, s.implicit, s.v.synced);
    const auto titleWidth = std::round (titleFont.getStringWidthFloat (title));
    g.setColour (s.theme.dimText);
    g.setFont (ui::bodyFont (10.5f));
    // The hint starts 14 px after the title and ends at the same right edge, 14 + avail. With a
    // long title its width falls to zero rather than below.
    g.drawText (hint, juce::Rectangle<float> (titleWidth + 28.0f, 4.0f, std::max (0.0f, avail - titleWidth - 14.0f), rowHeight), juce::Justification::centredLeft);
}
