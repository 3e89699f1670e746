// The lane editor shares the sampling of its columns and a whole redraw of its densest layers
// out among worker threads. Built with ThreadSanitizer, anything they touch in common fails
// the run; the picture they make together must be the one drawn on one thread.

#include "editor/pages/CurveEditor.h"
#include "editor/pages/LaneDrawing.h"
#include "support/TestSupport.h"
#include "tests/editor/HeaviestLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace
{
    juce::Image paintOf (CurveEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    CurveEditor& laidOut (CurveEditor& editor, TavelikAudioProcessor& processor)
    {
        editor.setSize (1248, 320);
        const auto s = processor.snapshotParameters();
        editor.setBuildLength (s.pattern, s.bars, s.dropGap);
        return editor;
    }
}

TEST (LaneDrawingThreads, wholeRedrawsOnWorkersMakeThePictureOfOneThread)
{
    auto processor = testing_support::makeProcessor();
    lane_testing::setUpHeaviestLanes (*processor);
    CurveEditor shared { *processor };
    laidOut (shared, *processor);

    // Each depth change redraws every strip of the MOD band, so each paint shares them out;
    // the columns are sampled side by side too. A hovered step redraws the backdrop, with its
    // text, on this thread while the workers draw.
    juce::Image picture;
    const std::array<std::pair<float, int>, 4> paints { { { 0.7f, 3 }, { 0.8f, 40 }, { 0.6f, -1 }, { 0.8f, -1 } } };

    for (const auto& [depth, hovered] : paints)
    {
        processor->setParameterById ("lfoDepth", depth);
        shared.hoveredStep = hovered;
        picture = paintOf (shared);
    }

    juce::Image alone;
    {
        const juce::ScopedValueSetter<int> wholeStrips (laneDrawing::StripedPicture::stripWidth, 1 << 16);
        CurveEditor single { *processor };
        alone = paintOf (laidOut (single, *processor));
    }

    // The rasteriser may round a pixel's coverage by a level or two differently under another
    // clip; a strip drawn wrongly is off by far more.
    int worst = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto a = picture.getPixelAt (x, y), b = alone.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
        }
    }

    EXPECT_LE (worst, 6);
}
