#include "content/SynthKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    constexpr double rate = 48000.0;

    tvx::SampleData renderWith (recipes::Recipe recipe, int kind, juce::Random& random)
    {
        tvx::SampleData sound;
        sound.sampleRate = rate;
        recipe (kind, sound, random);
        return sound;
    }

    tvx::SampleData render (recipes::Recipe recipe, int kind)
    {
        juce::Random random (kind + 1000);
        return renderWith (recipe, kind, random);
    }

    double rms (const tvx::SampleData& sound, int channel, double from, double to)
    {
        const auto* data = sound.getChannel (channel);
        const auto first = (int) (from * rate);
        const auto last = juce::jmin (sound.getNumFrames(), (int) (to * rate));
        auto sum = 0.0;

        for (int j = first; j < last; ++j)
            sum += (double) data[j] * data[j];

        return std::sqrt (sum / juce::jmax (1, last - first));
    }
}

// How many values a recipe takes from the sound's generator decides what every later draw
// sees: one noise value per sample, two for the rimshot, none where the channels (or the
// clappers) own their generators, and one seed per channel or per clapper.
TEST (DrumRecipes, DrawFromTheSoundsGeneratorExactlyAsOftenAsTheRecipeSays)
{
    struct Case
    {
        recipes::Recipe recipe;
        int kind;
        int drawsPerFrame;
        int seedDraws;
    };

    const Case cases[] {
        { recipes::basicSnare, 0, 1, 0 },
        { recipes::basicSnare, 1, 1, 0 },
        { recipes::basicSnare, 2, 1, 0 },
        { recipes::basicClap, 3, 0, 0 },
        { recipes::basicClap, 4, 0, 0 },
        { recipes::rimClick, 5, 1, 0 },
        { recipes::metalHat, 6, 0, 0 },
        { recipes::metalHat, 7, 0, 0 },
        { recipes::metalHat, 8, 0, 0 },
        { recipes::woodPerc, 9, 0, 0 },
        { recipes::toneDrum, 10, 0, 0 },
        { recipes::toneDrum, 11, 1, 0 },
        { recipes::handDrum, 45, 1, 0 },
        { recipes::handDrum, 47, 1, 0 },
        { recipes::cowbell, 48, 0, 0 },
        { recipes::metalNoise, 49, 0, 0 },
        { recipes::metalNoise, 57, 0, 0 },
        { recipes::snap, 50, 1, 0 },
        { recipes::snap, 51, 1, 0 },
        { recipes::rimshot, 52, 2, 0 },
        { recipes::kick, 55, 1, 0 },
        { recipes::kick, 56, 1, 0 },
        { recipes::renderSnare, 65, 0, 1 },
        { recipes::renderSnare, 79, 0, 2 },
        { recipes::renderClap, 82, 0, 2 },
        { recipes::renderClap, 88, 0, 1 },
        { recipes::renderClap, 91, 0, 12 },
        { recipes::renderClap, 92, 0, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);

        juce::Random random (c.kind + 1000);
        const auto sound = renderWith (c.recipe, c.kind, random);
        ASSERT_GT (sound.getNumFrames(), 0);

        juce::Random expected (c.kind + 1000);

        for (int i = 0; i < c.drawsPerFrame * sound.getNumFrames() + c.seedDraws; ++i)
            expected.nextInt();

        EXPECT_EQ (random.nextInt(), expected.nextInt());
    }
}

TEST (DrumRecipes, StereoSoundsGiveEachChannelItsOwnSignal)
{
    const std::pair<recipes::Recipe, int> stereoSounds[] {
        { recipes::basicClap, 4 },
        { recipes::metalHat, 6 },
        { recipes::metalHat, 8 },
        { recipes::metalNoise, 49 },
        { recipes::metalNoise, 53 },
        { recipes::metalNoise, 54 },
        { recipes::metalNoise, 57 },
        { recipes::renderSnare, 66 },
        { recipes::renderSnare, 79 },
        { recipes::renderClap, 82 },
        { recipes::renderClap, 91 },
    };

    for (const auto& [recipe, kind] : stereoSounds)
    {
        SCOPED_TRACE (kind);

        const auto sound = render (recipe, kind);
        ASSERT_EQ (sound.getNumChannels(), 2);

        auto largestDifference = 0.0f;

        for (int j = 0; j < sound.getNumFrames(); ++j)
            largestDifference = juce::jmax (largestDifference, std::abs (sound.getChannel (0)[j] - sound.getChannel (1)[j]));

        EXPECT_GT (largestDifference, 0.01f);
    }
}

// Lo-fi 1 takes a new value every sixth sample, on a grid of 1/96 (snare) or 1/64 (clap);
// only the closing fade, which comes after the hold, moves the value in between.
TEST (DrumRecipes, LofiSoundsHoldEachValueForSixSamplesOnTheirGrid)
{
    const std::tuple<recipes::Recipe, int, double> lofiSounds[] {
        { recipes::renderSnare, 74, 96.0 },
        { recipes::renderClap, 88, 64.0 },
    };

    for (const auto& [recipe, kind, steps] : lofiSounds)
    {
        SCOPED_TRACE (kind);

        const auto sound = render (recipe, kind);
        const auto* data = sound.getChannel (0);
        const auto fadeStart = sound.getNumFrames() - (int) (0.02 * rate) - 1;
        std::set<float> heldValues;

        for (int j = 0; j < fadeStart; ++j)
        {
            ASSERT_EQ (data[j], data[j - j % 6]) << "sample " << j;

            const auto onGrid = data[j] * steps;
            ASSERT_NEAR (onGrid, std::round (onGrid), 1.0e-4) << "sample " << j;
            heldValues.insert (data[j]);
        }

        EXPECT_GT (heldValues.size(), size_t { 10 });
    }
}

// "Snare Gated" keeps its long room up to 0.22 s; afterwards the room dies within
// milliseconds and what is left fades like the dry snare's noise (0.12 s time constant),
// not like the room's slower ring. The drop across the gate is far steeper than the dry
// snare's own 0.1 s decay (about 0.43), so a missing room fails as well as a missing gate.
TEST (DrumRecipes, GatedSnareLosesItsRoomAfterTheGate)
{
    const auto sound = render (recipes::renderSnare, 79);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);

        const auto beforeGate = rms (sound, channel, 0.17, 0.22);
        const auto afterGate = rms (sound, channel, 0.27, 0.32);
        const auto late = rms (sound, channel, 0.42, 0.47);

        EXPECT_LT (afterGate / beforeGate, 0.3);
        EXPECT_LT (late / afterGate, std::exp (-0.15 / 0.12) * 1.3);
    }
}
