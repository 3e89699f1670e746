#pragma once

// The effect's build window: where a piece of a block ends, and what each piece of the last
// block rendered. The window itself runs in BuildWindow.cpp.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace buildWindow
{
    /** Where a piece that starts at sample start, at build position position, must end so that
        it stops at the first sample at or after edge, when the rest of the render up to end
        would cross it: at least one sample, at most end. A position at or past the edge cuts
        nothing, nor does a render that ends at the edge or before it. A position that lies
        within a billionth of a sample before a sample counts as on it, so that an edge the
        tempo reaches in a whole number of samples is met there and not one sample later. */
    inline int pieceEnd (int start, int end, double position, double edge, double beatsPerSample) noexcept
    {
        if (! (position < edge) || ! (position + (end - start) * beatsPerSample > edge))
            return end;

        // Below (end - start) samples whenever the render crosses the edge, so the cast is safe.
        const auto samples = std::ceil ((edge - position) / beatsPerSample - 1.0e-9);
        return juce::jlimit (start + 1, end, start + (int) samples);
    }

    /** What the engines did in one piece of a block: written by the audio thread without
        allocating, read by tests on the thread that runs the blocks, between blocks. */
    struct Piece
    {
        enum class Second
        {
            none,  // only the active engine rendered
            spare, // the other engine ran on the track, its output unused
            tail   // the other engine rang out the last window
        };

        int start = 0;
        int count = 0;
        bool inWindow = false;
        bool running = false; // the build ran: active and in its window
        int activeEngine = 0; // 0 for the processor's engine A, 1 for engine B
        Second second = Second::none;

        /** The active engine had the neutral settings: out of the window. */
        bool neutral() const noexcept { return ! inWindow; }
    };

    /** The pieces of the last block that rendered; a busy block leaves none. A block with more
        pieces than fit keeps the first ones and still counts them all. */
    struct BlockPieces
    {
        static constexpr int capacity = 64;

        std::array<Piece, capacity> pieces {};
        int count = 0;

        void clear() noexcept { count = 0; }

        void add (const Piece& piece) noexcept
        {
            if (count < capacity)
                pieces[(size_t) count] = piece;

            ++count;
        }

        int stored() const noexcept { return std::min (count, capacity); }
    };
}
