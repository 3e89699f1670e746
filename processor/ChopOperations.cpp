// The chop operations of the processor. Each builds a new pattern and publishes it: a
// published pattern is never changed, since the engines may be reading it.

#include "processor/PluginProcessor.h"

#include "engine/ChopPatterns.h"

namespace
{
    // A chop pattern plays only above its steps' thresholds, so a Chop amount left near 0
    // would make a fresh pattern silent.
    constexpr float quietChopAmount = 0.05f;
    constexpr float audibleChopAmount = 0.8f;
}

void TavelikAudioProcessor::randomChops (int style)
{
    juce::Random random;
    random.setSeedRandomly();

    if (style < 0)
        style = chopPattern != nullptr && chopPattern->style != 0 ? chopPattern->style
                                                                  : random.nextInt (chopStyles::numStyles - 1) + 1;

    const auto seed = (std::uint32_t) random.nextInt();
    const auto settings = snapshotParameters();

    auto pattern = std::make_shared<tvx::ChopPattern>();
    generateChopPattern (style, settings.bars, seed, *pattern);

    if (settings.glitch < quietChopAmount)
        setParameterById ("glitch", audibleChopAmount);

    // The Chop lane opens fully, so the Chop amount alone decides which steps play.
    for (auto& value : laneValues[lanes::glitch])
        value.store (1.0f);

    laneCustom[lanes::glitch].store (true);
    lanePointsValid[lanes::glitch] = false;

    publishChopPattern (std::move (pattern));
}

void TavelikAudioProcessor::clearChopPattern()
{
    publishChopPattern (nullptr);
}

void TavelikAudioProcessor::setChopSteps (const std::vector<ChopStep>& steps)
{
    const auto settings = snapshotParameters();

    auto pattern = std::make_shared<tvx::ChopPattern>();
    pattern->bars = std::max (settings.bars, 1);

    if (chopPattern != nullptr)
    {
        pattern->style = chopPattern->style;
        pattern->seed = chopPattern->seed;
    }

    pattern->steps = tileChopSteps (steps, pattern->bars * chopStyles::stepsPerBar);

    if (settings.glitch < quietChopAmount)
        setParameterById ("glitch", audibleChopAmount);

    publishChopPattern (std::move (pattern));
}

void TavelikAudioProcessor::paintChopSteps (int stepA, int stepB, int action, int row)
{
    const int count = std::max (snapshotParameters().bars, 1) * chopStyles::stepsPerBar;
    auto steps = tileChopSteps (chopPattern != nullptr ? chopPattern->steps : std::vector<ChopStep> {}, count);

    ::paintChopSteps (steps, stepA, stepB, action, row);
    setChopSteps (steps);
}
