/*
 * Turns a window size into rectangles for every part of the editor, and decides which parts a page
 * shows and how a gain reduction meter looks. layoutWindow cuts the height into header, top row,
 * lane bar, lane editor and bottom strip, and passes each band to a helper that cuts its width.
 * The cutting works by taking: a piece gets its wanted size or what is left, so what is taken
 * first survives longest and a tiny window yields empty rectangles, not negative ones. pageView is
 * separate from the geometry and depends only on the page, MIDI Only and the edition.
 */
#include "editor/WindowLayout.h"

#include "edition/Edition.h"

#include <algorithm>
#include <cmath>

namespace window
{
    namespace
    {
        constexpr int margin = 16;
        constexpr int maxHeaderHeight = 42;
        constexpr int headerKnobSize = 38;

        // An effect on a track plays no one-shots, so its build row has no slots.
        constexpr int slotsWidth = edition::isEffect ? 0 : 330;

        // Tab widths by page; the header places them from its right end, SETUP first.
        constexpr std::array<int, numPages> tabWidths { 56, 70, 40, 44, 36, 84, 56 };

        /** A horizontal run of pixels that pieces are taken from at either end; a piece gets
            what it asks for or what is left. */
        struct Span
        {
            int left, right;

            int room() const noexcept { return std::max (right - left, 0); }

            // Once this returns, right is the left edge of the piece taken. Callers therefore
            // store the width first and then use right as x.
            int takeRight (int wanted) noexcept
            {
                const auto width = std::min (wanted, room());
                right -= width;
                return width;
            }

            // Here left has already moved past the piece, so a caller that needs its x must read
            // left before the call.
            int takeLeft (int wanted) noexcept
            {
                const auto width = std::min (wanted, room());
                left += width;
                return width;
            }
        };

        /** A square of at most size px centred in a cell. */
        juce::Rectangle<int> centredSquare (int x, int width, int y, int height, int size)
        {
            // Knob size 38 in a cell of 40 by 42 gives a square of 38, set in by 1 and 2 pixels.
            const auto side = std::max (std::min ({ size, width, height }), 0);
            return { x + (width - side) / 2, y + (height - side) / 2, side, side };
        }

        CaptionedBox captionedBox (int x, int y, int width, int rowHeight)
        {
            // The caption is served first. A row of 63 gives 18 and 28 with 17 unused below; a row
            // of 30 leaves the box only 12.
            const auto captionHeight = std::min (18, rowHeight);
            const auto boxHeight = std::min (28, rowHeight - captionHeight);
            return { { x, y, width, captionHeight }, { x, y + captionHeight, width, boxHeight } };
        }

        /** A toggle in the right end of a caption strip, which keeps the rest. */
        juce::Rectangle<int> toggleInCaption (juce::Rectangle<int>& caption)
        {
            // Shortens the caption passed in, so it must run after captionedBox has set it, and
            // once per layout.
            return caption.removeFromRight (std::min (58, caption.getWidth()));
        }

        void layoutHeader (Layout& layout, int w, int hh, bool patternTabShown, bool sidechainTabShown)
        {
            Span header { margin, margin + w };
            const auto tabHeight = std::max (hh - 12, 0);

            for (int page = numPages; --page >= 0;)
            {
                // A hidden tab takes neither width nor gap, so the tabs after it move right, and
                // its rectangle stays as it was created.
                if ((page == patternPage && ! patternTabShown) || (page == sidechainPage && ! sidechainTabShown))
                    continue;

                const auto width = header.takeRight (tabWidths[(size_t) page]);
                layout.tabs[(size_t) page] = { header.right, margin + 6, width, tabHeight };
                header.takeRight (4);
            }

            header.takeRight (8);
            const auto meterWidth = header.takeRight (226);
            layout.meterArea = { header.right, margin, meterWidth, hh };

            // The meter area is cut up by a span of its own: 40 for a knob, 72 left free beside
            // it, 40 for the second knob and the remaining 74 free again.
            Span meters { header.right, header.right + meterWidth };
            const auto compX = meters.left;
            const auto compCell = meters.takeLeft (40);
            meters.takeLeft (72);
            const auto limitX = meters.left;
            const auto limitCell = meters.takeLeft (40);
            layout.compKnob = centredSquare (compX, compCell, margin, hh, headerKnobSize);
            layout.limitKnob = centredSquare (limitX, limitCell, margin, hh, headerKnobSize);

            header.takeRight (8);
            header.takeLeft (166); // the title block, painted
            header.takeLeft (92);
            // The preset bar gets what all the others leave. In a window 1400 wide with all tabs,
            // the tabs and gaps use 414 and the meters 226 with 8 on either side; after the 258 at
            // the left, 454 remain. Above 600 the bar stops growing and is centred.
            const auto rest = header.room();
            const auto barWidth = std::min (600, rest);
            const auto barHeight = std::min (maxHeaderHeight, hh);
            layout.presetBar = { header.left + (rest - barWidth) / 2, margin + (hh - barHeight) / 2, barWidth, barHeight };
        }

        void layoutTopRow (Layout& layout, int w, int yc, int th)
        {
            // Lies over the same band as the build row, at full width.
            layout.lfoPage = { margin, yc, w, th };

            Span row { margin, margin + w };
            // With no slots the width is 0, but the gap of 12 after it is still taken.
            layout.slots = { margin, yc, row.takeLeft (slotsWidth), th };
            row.takeLeft (12);

            // The right column and the animation are taken before the boxes, which therefore
            // shrink first as the window narrows.
            const auto columnWidth = row.takeRight (200);
            const auto dragHeight = std::min (118, th);
            // At the full height of 190 the drag area takes 118 and the gap 10, then the toggles
            // 26 and 24, leaving 12 unused. In a lower row the MIDI toggle is the first to vanish.
            auto below = th - dragHeight;
            const auto gap = std::min (10, below);
            below -= gap;
            const auto previewHeight = std::min (26, below);
            const auto midiOnlyHeight = std::min (24, below - previewHeight);
            layout.dragOut = { row.right, yc, columnWidth, dragHeight };
            layout.previewToggle = { row.right, yc + dragHeight + gap, columnWidth, previewHeight };
            layout.midiOnlyToggle = { row.right, layout.previewToggle.getBottom(), columnWidth, midiOnlyHeight };

            row.takeRight (12);
            const auto animationWidth = row.takeRight (220);
            layout.animation = { row.right, yc, animationWidth, th };
            row.takeRight (12);

            // Two columns of captioned boxes in three rows.
            const auto m = row.room();
            const auto half = m / 2;
            const auto leftX = row.left + 4, leftW = std::max (half - 8, 0);
            const auto rightX = row.left + half + 4, rightW = std::max (m - half - 8, 0);
            const auto r1 = th / 3;
            const auto r2 = std::min (th - r1, th / 3);
            // The last row takes the rounding remainder: 190 gives 63, 63 and 64.
            const auto r3 = th - r1 - r2;
            const auto y2 = yc + r1, y3 = y2 + r2;

            layout.pattern = captionedBox (leftX, yc, leftW, r1);
            layout.patternLock = toggleInCaption (layout.pattern.caption);

            // The offset box takes two fifths of the column up to 100. A column of 283 gives 100
            // for it, a gap of 8 and 175 for the length; one of 200 gives 80 and 112.
            const auto offsetWidth = std::min (rightW, std::min (100, 2 * rightW / 5));
            const auto lengthWidth = rightW - offsetWidth - std::min (8, rightW - offsetWidth);
            layout.offset = captionedBox (rightX + rightW - offsetWidth, yc, offsetWidth, r1);
            layout.length = captionedBox (rightX, yc, lengthWidth, r1);
            layout.lengthLock = toggleInCaption (layout.length.caption);

            layout.shape = captionedBox (leftX, y2, leftW, r2);
            layout.tapeStop = captionedBox (rightX, y2, rightW, r2);

            layout.dropGap = captionedBox (leftX, y3, leftW, r3);
            layout.tail = toggleInCaption (layout.dropGap.caption);
            layout.endFill = captionedBox (rightX, y3, rightW, r3);
        }

        void layoutBomberStrip (Layout& layout)
        {
            const auto area = layout.bomberArea;
            const juce::Rectangle<int> inner { area.getX() + 10, area.getY() + 6, std::max (area.getWidth() - 20, 0), std::max (area.getHeight() - 12, 0) };
            const auto titleHeight = std::min (24, inner.getHeight());
            layout.bomberTitle = inner.withHeight (titleHeight);

            const auto y = inner.getY() + titleHeight;
            const auto height = inner.getHeight() - titleHeight;
            Span strip { inner.getX(), inner.getRight() };
            const auto knobX = strip.left;
            layout.bomberKnob = { knobX, y, strip.takeLeft (112), height };
            strip.takeLeft (8);

            // A strip of 390 by 150 leaves 370 by 138 inside its padding. After the title, the
            // knob and its gap, 250 by 114 remain, so each cell is 125 by 38.
            const auto cellWidth = strip.room() / 2;
            const auto rowHeight = height / 3;
            const bool tooNarrow = 2 * cellWidth < 10;

            for (size_t i = 0; i < layout.targets.size(); ++i)
            {
                // Targets run down the first column and then the second, so index 4 is the middle
                // of the right column. Two columns of three hold six; a seventh would fall beyond
                // the strip.
                const auto column = (int) i / 3, row = (int) i % 3;
                const auto x = strip.left + column * cellWidth + 2;
                const auto width = tooNarrow ? 0 : std::max (cellWidth - 4, 0);
                const auto cellY = y + row * rowHeight + 3;
                const auto cellHeight = std::max (rowHeight - 6, 0);
                // The toggle gets 52 percent rounded down and the bar the rest, so the two always
                // add up to the cell: 121 gives 62 and 59.
                const auto toggleWidth = width * 52 / 100;

                layout.targets[i].toggle = { x, cellY, toggleWidth, cellHeight };
                layout.targets[i].bar = { x + toggleWidth, cellY + 1, width - toggleWidth, std::max (cellHeight - 2, 0) };
            }
        }

        void layoutKnobStrip (Layout& layout, int stripWidth, int y, int height, const std::vector<bool>& knobHasToggle)
        {
            layout.knobs.clear();

            // Without knobs there is nothing to place, and the division below would be by zero.
            if (knobHasToggle.empty())
                return;

            Span strip { margin, margin + stripWidth };
            // Whole pixels only: 966 for 8 knobs gives 120 each and leaves 6 unused at the right.
            const auto columnWidth = stripWidth / (int) knobHasToggle.size();

            for (const auto hasToggle : knobHasToggle)
            {
                const auto x = strip.left;
                const auto width = strip.takeLeft (columnWidth);
                juce::Rectangle<int> inner { x + 1, y + 4, std::max (width - 2, 0), std::max (height - 8, 0) };

                KnobColumn column;
                // Cuts the caption off the top of inner, so what is left of inner is the knob's
                // area.
                column.caption = inner.removeFromTop (std::min (17, inner.getHeight()));
                column.knob = inner;

                if (hasToggle)
                {
                    column.toggle = { x + 3, y + 4, 20, 18 };
                    column.caption.setLeft (column.caption.getX() + std::min (20, column.caption.getWidth()));
                }

                layout.knobs.push_back (column);
            }
        }
    }

    bool isBomberTargetShown (int target) noexcept
    {
        return std::find (placedBomberTargets.begin(), placedBomberTargets.end(), target) != placedBomberTargets.end();
    }

    Layout layoutWindow (int width, int height, bool patternTabShown, bool sidechainTabShown,
                         const std::vector<bool>& knobHasToggle)
    {
        Layout layout;
        // Clamped here once, because the helpers rely on sizes that are not negative. A window
        // smaller than its two margins gets empty pieces.
        const auto w = std::max (width - 2 * margin, 0);
        const auto h = std::max (height - 2 * margin, 0);
        const auto hh = std::min (maxHeaderHeight, h);

        layoutHeader (layout, w, hh, patternTabShown, sidechainTabShown);

        auto below = h - hh;
        const auto headerGap = std::min (10, below);
        const auto yc = margin + hh + headerGap;
        const auto ch = below - headerGap;
        layout.pages = { margin, yc, w, ch };

        const auto th = std::min (190, ch);
        layoutTopRow (layout, w, yc, th);

        auto y = yc + th;
        below = ch - th;
        // Moves y past the piece as it takes it, which is why laneBarY is saved before the lane
        // bar is taken.
        const auto takeDown = [&y, &below] (int wanted) {
            const auto taken = std::min (wanted, below);
            y += taken;
            below -= taken;
            return taken;
        };

        takeDown (10);
        const auto laneBarY = y;
        layout.laneBar = { margin, laneBarY, w, takeDown (30) };
        takeDown (6);

        // The bottom strip is served before the lane editor, so the editor absorbs changes of
        // height. At window height 700, 380 remain here: 150 for the strip, 10 for the gap and 220
        // for the editor. At 480 the editor is down to 0.
        const auto stripHeight = std::min (150, below);
        const auto editorHeight = below - stripHeight - std::min (10, below - stripHeight);
        // Measured up from the bottom, so the strip ends at the lower margin: at height 700 it
        // runs from 534 to 684.
        const auto yb = y + below - stripHeight;
        layout.laneEditor = { margin, y, w, editorHeight };

        const auto bomberWidth = std::min (390, w);
        layout.bomberArea = { margin + w - bomberWidth, yb, bomberWidth, stripHeight };
        layoutBomberStrip (layout);

        // The knobs get the width left of the bomber strip less a gap of 12, or nothing when the
        // strip fills the row.
        const auto knobRoom = w - bomberWidth;
        layoutKnobStrip (layout, knobRoom - std::min (12, knobRoom), yb, stripHeight, knobHasToggle);
        return layout;
    }

    //==============================================================================
    PageView pageView (int requestedPage, bool midiOnly) noexcept
    {
        PageView view;
        view.page = juce::jlimit (0, numPages - 1, requestedPage);

        // The effect builds its PATTERN page but never shows it, nor what plays one-shots or
        // sends MIDI: it lays out as the instrument does with MIDI Only on.
        midiOnly = midiOnly || edition::isEffect;

        // Must precede the flags below, which are read from view.page and not from the request.
        // Asking for the pattern page with MIDI Only on gives the build page with its row and
        // lanes, but without pattern tab, pattern box or MIDI drag.
        if (midiOnly && view.page == patternPage)
            view.page = buildPage;

        view.patternTab = ! midiOnly;
        view.buildRow = view.page == buildPage;
        view.patternBox = view.buildRow && ! midiOnly;
        view.laneViews = view.page == buildPage || view.page == lfoPage;
        view.dragMidi = view.laneViews && ! midiOnly;
        // Depends on the edition alone; switching MIDI Only on in the instrument leaves it true.
        view.oneShots = ! edition::isEffect;
        return view;
    }

    bool paintsBomberPanel (int page) noexcept
    {
        // The same two pages for which pageView sets laneViews; a change to one test needs the
        // other.
        return page == buildPage || page == lfoPage;
    }

    //==============================================================================
    float meterFill (float reductionDb) noexcept
    {
        // The bar is full at 12 dB, so 6 dB fills half of it; larger values stay full and negative
        // ones show nothing.
        return std::max (std::min (reductionDb / 12.0f, 1.0f), 0.0f) * (float) meterBarLength;
    }

    juce::String gainReductionText (float reductionDb)
    {
        // The number is not clamped like the bar: at 15 dB the bar is full and the text says "GR
        // 15.0 dB".
        return "GR " + juce::String (reductionDb, 1) + " dB";
    }

    juce::Colour meterColour (float reductionDb, float redFromDb, const ui::Theme& theme) noexcept
    {
        // Tested first, so below 1 dB the meter is green whatever redFromDb is. With redFromDb at
        // 6, 3 dB takes the accent colour and 6 dB is already red.
        if (reductionDb < 1.0f)
            return juce::Colour (0xff4cd964);

        return reductionDb < redFromDb ? theme.accent : juce::Colour (0xffff4d4d);
    }
}
