/*
 * Applies one entry of the factory preset table to the running processor. The entry is converted
 * twice: once on scratch lanes, to get the settings the knobs show, and once into fresh tables, to
 * get the lane values to store. Both results are then written to the parameters, lanes, LFOs and
 * sidechain shapes, followed by the sound and the chop pattern. Some parameters get fixed values
 * instead, so that the previous preset's do not linger.
 */
#include "content/FactoryPresets.h"
#include "engine/ChopPatterns.h"
#include "engine/Lanes.h"
#include "engine/ModPresets.h"
#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

#include <memory>

void TavelikAudioProcessor::applyFactoryPreset (int index)
{
    const auto& presets = factoryPresets();

    // An index outside the table returns before anything is written, so the current sound stays
    // whole.
    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];

    // The first conversion only yields the finished settings: baking the depths into the
    // lanes changes them, and those are the values the knobs must show.
    auto settings = presetToSettings (preset);
    auto scratch = std::make_unique<LaneTables>();
    preset.renderPresetLanes (*scratch);
    resolveLanes (settings, *scratch);
    finishPresetLanes (settings, *scratch);
    // Freed before the second set of tables is allocated, so only one is held at a time.
    scratch.reset();

    setParameterById ("pattern", (float) preset.pattern);
    setParameterById ("length", (float) preset.lengthCode);
    setParameterById ("pitch", settings.pitch);
    setParameterById ("hp", settings.hp);
    setParameterById ("lp", settings.lp);
    setParameterById ("reverb", settings.reverb);
    setParameterById ("delay", settings.delay);
    setParameterById ("volStart", settings.volStart);
    setParameterById ("gate", settings.gate);
    setParameterById ("width", settings.width);
    setParameterById ("pan", settings.pan);
    setParameterById ("glide", settings.glide ? 1.0f : 0.0f);
    // 0 is the off position, so an entry with dropGapOn false writes 0 whatever its dropGapIdx
    // holds.
    setParameterById ("dropGap", preset.dropGapOn ? (float) preset.dropGapIdx : 0.0f);
    setParameterById ("endFill", (float) preset.endFill);

    for (int row = 0; row < EngineSettings::numChopRows; ++row)
        setParameterById ("chopRow" + juce::String (row), 1.0f);

    setParameterById ("lfoDepth", settings.lfoDepth);
    setParameterById ("lfoFrom", settings.lfoFrom);
    setParameterById ("lfoTo", settings.lfoTo);
    setParameterById ("lfoSync", settings.lfoSync ? 1.0f : 0.0f);
    setParameterById ("lfoShape", (float) settings.lfoShape);
    setParameterById ("lfoTarget", (float) settings.lfoTarget);
    setParameterById ("glitch", settings.glitch);
    setParameterById ("tapeStop", (float) preset.tapeStop);

    for (int target = 0; target < EngineSettings::numBomberTargets; ++target)
    {
        const auto id = bomberTargetId (target);
        const auto& range = settings.bomber[(size_t) target];
        setParameterById ("tk_on_" + id, range.on ? 1.0f : 0.0f);
        setParameterById ("tk_lo_" + id, range.from);
        setParameterById ("tk_hi_" + id, range.to);
    }

    auto tables = std::make_unique<LaneTables>();
    applyPreset (preset, *tables);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        laneCustom[(size_t) lane].store (tables->custom[lane]);
        laneOnRefs[(size_t) lane].set (tables->on[lane] ? 1.0f : 0.0f);

        for (int i = 0; i < laneSize; ++i)
            laneValues[(size_t) lane][(size_t) i].store (tables->values[lane][i]);

        dropLanePoints (lane);
    }

    masterOnRef.set (tables->masterOn ? 1.0f : 0.0f);
    buildShapeId = preset.buildShape;
    laneShapeId.fill (-1);

    if (customPattern != nullptr)
        publishCustomPattern (nullptr);

    for (int lane = 0; lane < numLanes; ++lane)
        setLaneLfo (lane, settings.laneLfos[(size_t) lane]);

    setParameterById ("hitFrom", settings.hitFrom);
    setParameterById ("hitTo", settings.hitTo);
    setParameterById ("hitSync", settings.hitSync ? 1.0f : 0.0f);
    selectMelodySteps (preset.melody);
    // These values do not depend on the entry: they clear whatever the previous sound had set.
    setParameterById ("seqMode", 0.0f);
    setParameterById ("swing", 0.0f);
    setParameterById ("pitchAmt", 1.0f);
    setParameterById ("widthType", 0.0f);

    for (const auto* id : { "mod1On", "mod2On", "mod3On" })
        setParameterById (id, 0.0f);

    setParameterById ("revType", (float) settings.revType);
    setParameterById ("echoType", (float) settings.echoType);
    setParameterById ("echoTime", (float) settings.echoTime);
    setParameterById ("scOn", settings.scOn ? 1.0f : 0.0f);

    if (preset.sidechain >= 0 && preset.sidechain < modPresetTables::numSidechainPresets)
    {
        applySidechainPreset (preset.sidechain);
    }
    else
    {
        // The shapes the entry rendered: preset 0's when it names none, flat ones for a number
        // past the table. The shape list is told which preset they are, so it does not go on
        // marking the previous entry's.
        for (int band = 0; band < numShapes; ++band)
            for (int i = 0; i < shapeSize; ++i)
                sidechainShapes[(size_t) band][(size_t) i].store (tables->sidechain[band][i]);

        // A negative number names no preset and gives 0; a number at or past numSidechainPresets
        // gives -1, which matches no preset.
        currentSidechainPreset = preset.sidechain < 0 ? 0 : -1;
    }

    const int sound = preset.sampleForCategory (index);

    // A negative sound means there is none to load. A sounds lock leaves slot 0 as it is.
    if (edition::factoryPresetsLoadSounds && sound >= 0 && ! presetLocks[soundsLock])
        loadBuiltinSample (0, sound);

    // Type 0 means no chops. For other types the seed is computed in unsigned arithmetic that
    // wraps at 2^32: index 0 gives 12345, index 1 gives 12345 - 1640531535 + 4294967296 =
    // 2654448106.
    if (preset.chopType != 0)
    {
        // Each entry gets its own fixed seed, so a preset's chops are the same on every load.
        const auto seed = 12345u - (std::uint32_t) index * 1640531535u;
        // The code is clamped before it indexes the table: 7 reads entry 5, -1 reads entry 0.
        const int bars = engineTables::barsByLength[(size_t) juce::jlimit (0, 5, preset.lengthCode)];
        auto chops = std::make_shared<tvx::ChopPattern>();
        generateChopPattern (preset.chopType, bars, seed, *chops);
        publishChopPattern (std::move (chops));
    }
    else
    {
        // An empty pattern is published, else the previous preset's chops would stay in place.
        publishChopPattern (std::make_shared<tvx::ChopPattern>());
    }
}
