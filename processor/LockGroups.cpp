/*
 * Brings the locked sections of a saved state back over the current one. The group number ties the
 * code together: it indexes presetLocks, the id lists and the section names, so their order has to
 * agree. Plain parameters are copied by id, while notes, hits, steps, samples, chops and shapes
 * are restored by their own calls.
 */
#include "engine/ChopPatterns.h"
#include "engine/NotePatterns.h"
#include "processor/ChoiceLists.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

namespace
{
    // What each lock group carries across a preset change, in the order of the flags.
    const juce::StringArray& lockedParameters (int group)
    {
        // Built once, on the first call, and shared afterwards. The sound ids are generated for
        // every slot, so they follow numSlots.
        static const std::array<juce::StringArray, TavelikAudioProcessor::numLockGroups> groups = [] {
            std::array<juce::StringArray, TavelikAudioProcessor::numLockGroups> g;
            g[0] = { "length" };
            g[1] = { "pattern", "hitFrom", "hitTo", "hitSync", "seqOn", "seqLen", "seqMode", "swing", "swingGrid" };

            for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
                for (const auto* field : { "Level", "Start", "Length", "Rev", "Pitch", "Mode", "Att", "Rel", "Dec" })
                    g[2].add (slotParamId (slot, field));

            g[3] = { "glitch", "tapeStop", "endFill", "chopRow0", "chopRow1", "chopRow2", "chopRow3", "chopRow4" };
            g[4] = { "scOn", "scMulti", "scFollow", "scLen", "scDepth0", "scDepth1", "scDepth2", "bandLow", "bandHigh" };
            g[5] = { "revType", "revSize", "revTone", "revPre", "echoType", "echoTime", "echoFb", "echoTone", "echoHp", "echoLp",
                     "revBand0", "revBand1", "revBand2", "echoBand0", "echoBand1", "echoBand2", "widthBand0", "widthBand1",
                     "widthBand2", "compOn", "compThresh", "compRatio", "limOn", "ceiling" };
            return g;
        }();

        return groups[(size_t) group];
    }
}

juce::StringArray TavelikAudioProcessor::lockSectionNames()
{
    return { "Length", "Pattern + sequence", "Sounds (one-shots)", "Chops + tape stop", "Sidechain", "Reverb / echo / dynamics" };
}

void TavelikAudioProcessor::copyBackParameters (const juce::XmlElement& saved, int group)
{
    for (const auto& id : lockedParameters (group))
        if (const auto value = readParamElement (saved, id))
            setParameterById (id, *value);
}

void TavelikAudioProcessor::mergeLockedSections (const juce::XmlElement& saved)
{
    if (presetLocks[0])
        copyBackParameters (saved, 0);

    if (presetLocks[1])
    {
        copyBackParameters (saved, 1);
        publishNotePattern (notesFromText (saved.getStringAttribute ("notes")));
        midiMelodyIndex = intAttribute (saved, "midiMelody", 0);
        restoreCustomHits (saved);
        restoreSequenceSteps (saved.getStringAttribute ("seq"));
        seqPatternIndex = intAttribute (saved, "seqPattern", 0);

        const auto rateLane = parseFloatList (saved.getStringAttribute ("lane_hitRate"));

        // storeLaneTable receives a bare pointer without a length, so a list of another size is
        // ignored and the lane keeps its table.
        if ((int) rateLane.size() == laneSize)
            storeLaneTable (lanes::hitRate, rateLane.data());

        laneCustom[lanes::hitRate].store (textFlag (saved.getStringAttribute ("custom_hitRate")));
    }

    if (presetLocks[soundsLock])
    {
        copyBackParameters (saved, soundsLock);

        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto reference = saved.getStringAttribute ("slot" + juce::String (slot));

            // A slot is restored only when its reference differs, which spares an unchanged sample
            // a needless reload.
            if (reference != slotReferences[(size_t) slot])
                restoreSlotFromState (slot, reference, false);
        }

        // Without a saved count the current one is kept; either way it ends between 1 and
        // numSlots.
        layerCount = juce::jlimit (1, numSlots, intAttribute (saved, "slots", layerCount));
        samplesChangeCount.fetch_add (1);
    }

    if (presetLocks[3])
    {
        copyBackParameters (saved, 3);
        publishChopPattern (chopsFromText (saved.getStringAttribute ("chops")));
    }

    if (presetLocks[4])
    {
        copyBackParameters (saved, 4);
        restoreSidechainShapes (saved);
        currentSidechainPreset = intAttribute (saved, "shaper", 0);
    }

    if (presetLocks[5])
        copyBackParameters (saved, 5);

    // Raised once at the end, after the sections are back in place, and also when no section is
    // locked.
    lanesChangeCount.fetch_add (1);
}
