#pragma once

#include "editor/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// What the editor window shows where, as plain arithmetic: the rectangles of every child at a
// window size, which children a page shows, and the header meters' bars. The window applies
// these; tests read them without pixels.
namespace window
{
    static constexpr int numPages = 7;

    enum Page
    {
        buildPage = 0,
        patternPage,
        lfoPage,
        modPage,
        fxPage,
        sidechainPage,
        setupPage
    };

    static constexpr int numBomberTargets = 8;

    /** The BOMBER targets the strip lays out, in place order: Pitch, HP, LP in the first
        column, Reverb, Echo, Width in the second. Gate (5) and Chop (7) are edited on the
        SETUP page only. */
    static constexpr std::array<int, 6> placedBomberTargets { 0, 1, 2, 3, 4, 6 };

    bool isBomberTargetShown (int target) noexcept;

    //==============================================================================
    struct CaptionedBox
    {
        juce::Rectangle<int> caption, box;
    };

    struct KnobColumn
    {
        juce::Rectangle<int> toggle, caption, knob; // toggle is empty for a knob without a lane
    };

    struct TargetCell
    {
        juce::Rectangle<int> toggle, bar;
    };

    struct Layout
    {
        std::array<juce::Rectangle<int>, numPages> tabs; // by page; a hidden tab is empty
        juce::Rectangle<int> meterArea, compKnob, limitKnob, presetBar;
        juce::Rectangle<int> pages, lfoPage, slots, dragOut, previewToggle, midiOnlyToggle, animation;
        CaptionedBox pattern, length, offset, shape, tapeStop, dropGap, endFill;
        juce::Rectangle<int> patternLock, lengthLock, tail;
        juce::Rectangle<int> laneBar, laneEditor, bomberArea, bomberTitle, bomberKnob;
        std::array<TargetCell, placedBomberTargets.size()> targets;
        std::vector<KnobColumn> knobs;
    };

    /** The rectangles at a window size. Every piece takes what it asks for or what is left,
        so nothing is ever negative; a hidden PATTERN or SIDECHAIN tab takes no room. In the
        effect edition the sample slots get no width and the boxes start at the left.
        knobHasToggle has one entry per knob of the strip, in strip order. */
    Layout layoutWindow (int width, int height, bool patternTabShown, bool sidechainTabShown,
                         const std::vector<bool>& knobHasToggle);

    //==============================================================================
    /** What a page shows. The PATTERN page is never shown with MIDI Only, nor ever in the
        effect edition: it becomes BUILD. */
    struct PageView
    {
        int page = buildPage;
        bool patternTab = true;
        bool buildRow = true;   // slots, drag-out, animation, the seven boxes and the toggles
        bool patternBox = true; // the Pattern box, its caption and its Lock
        bool dragMidi = true;   // the hits drag-out beside the lane editor
        bool laneViews = true;  // lane bar, lane editor, knob strip, BOMBER strip
        bool oneShots = true;   // the sample slots, the build's drag-out and MIDI Only, on the build row

        bool shows (int pageObject) const noexcept { return page == pageObject; }
    };

    PageView pageView (int requestedPage, bool midiOnly) noexcept;

    /** The BOMBER panel and the selected knob's highlight are painted on these pages only. */
    bool paintsBomberPanel (int page) noexcept;

    //==============================================================================
    static constexpr int meterBarLength = 70;

    /** The filled length of a header meter's bar: full at 12 dB of gain reduction. */
    float meterFill (float reductionDb) noexcept;

    /** The line under a meter's bar: "GR 2.5 dB". */
    juce::String gainReductionText (float reductionDb);

    /** Green below 1 dB, the accent below the red threshold, red from it. */
    juce::Colour meterColour (float reductionDb, float redFromDb, const ui::Theme& theme) noexcept;
}
