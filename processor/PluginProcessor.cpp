/*
 * Sets up the processor, prepares it for playback and carries the lane tables from the message
 * thread to the audio thread. The constructor gives the shared atomics their first values, binds
 * the parameters and takes the opening lanes from the first factory preset. Lanes then exist
 * twice: as atomics that edits write to, and as blockLaneTables, a plain copy that
 * refreshBlockLaneTables renews during playback. Preparing resets both engines and all hand-over
 * state together, since the two must agree. Flags are copied before values, because they decide
 * which values are worth copying.
 */
#include "processor/PluginProcessor.h"

#include "engine/Modulation.h"
#include "engine/NotePatterns.h"
#include "processor/ChoiceLists.h"

// Static, because the result is needed to construct the base class, before the processor itself
// exists. The edition decides the input's name and whether it starts active.
juce::AudioProcessor::BusesProperties TavelikAudioProcessor::createBuses()
{
    return BusesProperties()
        .withInput (edition::inputBusName, juce::AudioChannelSet::stereo(), edition::inputBusActiveByDefault)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

TavelikAudioProcessor::TavelikAudioProcessor()
    : juce::AudioProcessor (createBuses()), apvts (*this, nullptr, "Tavelik", createLayout())
{
    // Before C++20 a default-constructed atomic holds no defined value, so the tables are filled
    // before anything can read them.
    for (auto& lane : laneValues)
        for (auto& v : lane)
            v.store (0.0f);

    for (auto& c : laneCustom)
        c.store (false);

    for (auto& s : sequenceSteps)
        s.store (0);

    for (auto& shape : sidechainShapes)
        for (auto& v : shape)
            v.store (0.0f);

    for (auto& entry : learnMap)
        entry.store (0);

    formatManager.registerBasicFormats();

    // Binding comes first: taking the lanes from the preset writes through the lane and master
    // switches bound here.
    bindParameters();
    takeLanesFromFirstPreset();

    // Note pattern 0 goes to both engines directly: no block can be processing yet.
    notePattern = builtInNotes (0);
    engineA.setNotePattern (notePattern);
    engineB.setNotePattern (notePattern);

    rawParams.bind (apvts);

    buildPresetLibrary();
    currentPresetIndex = 1;

    for (auto& entry : learnMap)
        entry.store (-1);

    if (edition::loadsStartupSound)
        loadBuiltinSample (0, 0);

    // Done last, so that the clean state includes everything set above, the startup sound among
    // it.
    rememberCleanState();
}

TavelikAudioProcessor::~TavelikAudioProcessor() = default;

void TavelikAudioProcessor::bindParameters()
{
    bindParamRef (apvts, masterOnRef, "masterOn");

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Lanes without a switch keep an unbound reference.
        if (hasLaneOnSwitch (lane))
            bindParamRef (apvts, laneOnRefs[(size_t) lane], "on_" + laneId (lane));

        // The skip comes after the switch is bound, so that only the LFO part is left out for this
        // lane.
        if (lane == lanes::glitch)
            continue;

        auto& refs = laneLfoRefs[(size_t) lane];
        const auto prefix = "lfo_" + laneId (lane) + "_";
        bindParamRef (apvts, refs.on, prefix + "on");
        bindParamRef (apvts, refs.sync, prefix + "sync");
        bindParamRef (apvts, refs.shape, prefix + "shape");
        bindParamRef (apvts, refs.rate, prefix + "rate");
        bindParamRef (apvts, refs.depth, prefix + "depth");
        bindParamRef (apvts, refs.ramp, prefix + "ramp");
        bindParamRef (apvts, refs.to, prefix + "to");
        bindParamRef (apvts, refs.curve, prefix + "curve");
    }

    // The glitch lane has no LFO parameters; its LFO reads as off and synced.
    laneLfoRefs[lanes::glitch].sync.fallback.store (1.0f);
}

// Uses the audio thread's tables as the working copy, which is possible only because no block runs
// during construction. The atomics are then filled from them, so both copies start out equal.
void TavelikAudioProcessor::takeLanesFromFirstPreset()
{
    const auto& presets = factoryPresets();

    if (! presets.empty())
        applyPreset (presets.front(), blockLaneTables);

    // Runs even when there are no factory presets; the atomics then take what the tables already
    // hold.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        laneCustom[(size_t) lane].store (blockLaneTables.custom[lane]);
        laneOnRefs[(size_t) lane].set (blockLaneTables.on[lane] ? 1.0f : 0.0f);

        for (int i = 0; i < laneSize; ++i)
            laneValues[(size_t) lane][(size_t) i].store (blockLaneTables.values[lane][i]);
    }

    masterOnRef.set (blockLaneTables.masterOn ? 1.0f : 0.0f);

    for (int shape = 0; shape < numShapes; ++shape)
        for (int i = 0; i < shapeSize; ++i)
            sidechainShapes[(size_t) shape][(size_t) i].store (blockLaneTables.sidechain[shape][i]);

    for (auto& s : sequenceSteps)
        s.store (0);
}

//==============================================================================
const juce::String TavelikAudioProcessor::getName() const
{
    return edition::productName;
}

void TavelikAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engineA.prepare (sampleRate, samplesPerBlock);
    engineB.prepare (sampleRate, samplesPerBlock);

    // Both engines have just been prepared alike, so either could lead; the roles are put back to
    // a fixed start because a hand-over may have swapped them.
    activeEngine = &engineA;
    tailEngine = &engineB;

    // The window's memory goes with the engines' state: a re-prepare inside a window must not
    // hand a freshly reset engine over as a tail.
    tailState = 0;
    tailAge = noHandOver;
    tailSilence = 0;
    tailFade = 0;
    lastWindowBeat = 0.0;
    windowRendering = false;
    blockPieces.clear();
    // Starting at the full count makes the first block copy the lane values at once.
    samplesSinceLaneCopy = laneCopySamples;

    // Preparing keeps an engine's hold, so a hold left by the effect's hand-over would keep the
    // track frozen and fading out after a re-prepare.
    for (auto* engine : { &engineA, &engineB })
    {
        engine->frozenPosition = -1.0;
        engine->inputFadeSamples = 0;
    }

    // A host that announces a block size of 0 still gets buffers of one sample.
    const int workSize = std::max (1, samplesPerBlock);

    // The buffers are stereo even for a mono layout. One that already fits is left alone, so its
    // old contents survive a re-prepare.
    for (auto* work : { &inputCapture, &tailInput, &tailOutput })
        if (work->getNumChannels() != 2 || work->getNumSamples() != workSize)
            work->setSize (2, workSize);

    // Read after the engines are prepared. The dry path gets the same delay that is reported to
    // the host, which keeps dry and processed sound aligned.
    const int lookAhead = engineA.getLookAheadSamples();
    dryInput.prepare (lookAhead);

    if (lookAhead != getLatencySamples())
        setLatencySamples (lookAhead);
}

// Nothing is freed here; the engines and buffers stay until the next prepare or destruction.
void TavelikAudioProcessor::releaseResources()
{
}

bool TavelikAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // The effect needs matching sides, so mono in with stereo out is refused. The instrument
    // accepts that pair, and also a disabled input, as its input need not match the output.
    if constexpr (edition::isEffect)
        return in == out;

    return in.isDisabled() || in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==============================================================================
//==============================================================================
void TavelikAudioProcessor::setParameterById (const juce::String& id, float plainValue)
{
    // The value is in the parameter's own units, not the host's 0..1 range.
    if (auto* param = apvts.getParameter (id))
        setPlainValueNotifyingHost (*param, plainValue);
}

void TavelikAudioProcessor::copyLaneTables (LaneTables& destination) const
{
    // Copies everything, including lanes that do not sound at the moment, unlike the copy made for
    // the blocks.
    copyLaneFlags (destination);
    copyLaneValues (destination, false);
}

void TavelikAudioProcessor::refreshBlockLaneTables (int numSamples) noexcept
{
    auto& tables = blockLaneTables;
    std::array<bool, numLanes> wasRead {};

    // Must be noted before the new flags overwrite the old ones; otherwise a lane that was just
    // switched on could not be told from one already in use.
    for (int lane = 0; lane < numLanes; ++lane)
        wasRead[(size_t) lane] = laneValuesAreRead (tables, lane);

    copyLaneFlags (tables);

    bool newlyRead = false;

    for (int lane = 0; lane < numLanes; ++lane)
        newlyRead = newlyRead || (! wasRead[(size_t) lane] && laneValuesAreRead (tables, lane));

    // The values are nearly all of the copy. Copied for every block, they would cost a small
    // block several times as much per sample as a large one, so they are copied once per
    // laneCopySamples (a lane switched on at once, since its values were not kept): a drawn
    // change reaches the sound within that many samples.
    samplesSinceLaneCopy = std::min (samplesSinceLaneCopy + std::max (numSamples, 0), laneCopySamples);

    // Blocks of 128 samples count 128, 256, 384, 512, so every fourth one copies; blocks of 512 or
    // more copy each time. The cap on the count keeps it from overflowing.
    if (newlyRead || samplesSinceLaneCopy >= laneCopySamples)
    {
        copyLaneValues (tables, true);
        samplesSinceLaneCopy = 0;
    }
}

void TavelikAudioProcessor::copyLaneFlags (LaneTables& destination) const noexcept
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // The build lane counts as custom whatever its stored flag says. Relaxed loads are enough,
        // as no flag is used to announce that other data is ready.
        destination.custom[lane] = lane == lanes::build || laneCustom[(size_t) lane].load (std::memory_order_relaxed);
        destination.on[lane] = laneOnRefs[(size_t) lane].isOn();
    }

    destination.masterOn = masterOnRef.isOn();
}

void TavelikAudioProcessor::copyLaneValues (LaneTables& destination, bool onlyWhatRenders) const noexcept
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // The test looks at the destination's own flags, so they must be up to date before this
        // call. A skipped lane keeps its older values.
        if (onlyWhatRenders && ! laneValuesAreRead (destination, lane))
            continue;

        for (int i = 0; i < laneSize; ++i)
            destination.values[lane][i] = laneValues[(size_t) lane][(size_t) i].load (std::memory_order_relaxed);
    }

    // The sidechain shapes are copied in both modes; onlyWhatRenders applies to lanes alone.
    for (int shape = 0; shape < numShapes; ++shape)
        for (int i = 0; i < shapeSize; ++i)
            destination.sidechain[shape][i] = sidechainShapes[(size_t) shape][(size_t) i].load (std::memory_order_relaxed);
}

LaneTables TavelikAudioProcessor::laneTablesSnapshot() const
{
    // The result is the caller's own and does not follow later edits. Since values are loaded one
    // by one, a snapshot taken on another thread during an edit can hold part of it.
    LaneTables tables;
    copyLaneTables (tables);
    return tables;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plugin wrapper calls this for each new instance and takes ownership of the object.
    return new TavelikAudioProcessor();
}
