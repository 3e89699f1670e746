#include "support/TestSupport.h"

#include <cmath>

using testing_support::makeProcessor;

namespace
{
    struct BlockResult
    {
        bool finite = true;
        float peak = 0.0f;
    };

    /** Renders a few blocks with the build previewing freely, as in the standalone program; the
        effect with a track on its input when it has something to play. */
    BlockResult renderBlocks (TavelikAudioProcessor& p, int blocks, bool withTrack)
    {
        BlockResult result;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            if (withTrack && edition::isEffect)
                testing_support::fillWithTone (buffer, b * buffer.getNumSamples(), 48000.0);
            else
                buffer.clear();

            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto v = buffer.getSample (c, i);
                    result.finite = result.finite && std::isfinite (v);
                    result.peak = std::max (result.peak, std::abs (v));
                }
        }

        return result;
    }
}

// Every parameter at both ends of its range, one at a time: the build stays finite and
// bounded, and with nothing to play (no sound, no track on the effect's input) it stays
// exactly silent.
TEST (ParameterSweep, everyParameterAtItsRangeEnds)
{
    for (const bool withSound : { true, false })
    {
        auto p = makeProcessor();
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);

        if (withSound)
            p->loadBuiltinSample (0, 0);
        else
            for (int slot = 0; slot < 5; ++slot)
                p->removeSlot (slot);

        p->setParameterById ("preview", 1.0f);
        EXPECT_EQ (renderBlocks (*p, 8, withSound).peak > 0.0f, withSound) << "the sweep must hear the build";

        for (auto* param : p->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            ASSERT_NE (ranged, nullptr);
            const auto original = ranged->getValue();

            for (const float end : { 0.0f, 1.0f })
            {
                ranged->setValueNotifyingHost (end);
                p->setParameterById ("preview", 1.0f);
                const auto result = renderBlocks (*p, 3, withSound);

                EXPECT_TRUE (result.finite) << ranged->paramID << " at " << end;
                EXPECT_LE (result.peak, 4.0f) << ranged->paramID << " at " << end;

                if (! withSound)
                {
                    EXPECT_EQ (result.peak, 0.0f) << ranged->paramID << " at " << end;
                }
            }

            ranged->setValueNotifyingHost (original);
        }
    }
}
