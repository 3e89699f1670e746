// The per-block parameter snapshot. Every pointer it reads was bound once at construction,
// so taking a snapshot costs atomic loads only: no ID lookups, no allocation, no lock.

#include "processor/PluginProcessor.h"

#include "edition/Edition.h"
#include "processor/ChoiceLists.h"

#include <algorithm>

namespace
{
    using Raw = RawParams::Raw;

    // Null stands for a parameter the tree does not have. Relaxed loads are enough because each
    // value is used by itself and does not announce other data.
    float valueOf (Raw raw, float fallback) noexcept
    {
        return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
    }

    // A switch is stored as 0 or 1, so 0.5 separates the two. Applied to a choice, index 0 is
    // false and any higher index true.
    bool switchOf (Raw raw, bool fallback) noexcept
    {
        return raw != nullptr ? raw->load (std::memory_order_relaxed) > 0.5f : fallback;
    }

    int indexOf (Raw raw, int fallback) noexcept
    {
        // Choice and integer parameters hold whole numbers as floats, so the cast drops no
        // fraction.
        return raw != nullptr ? (int) raw->load (std::memory_order_relaxed) : fallback;
    }

    // Reads a choice index and returns a copy of the table entry it selects. The index is clamped,
    // so one past the end gives the last entry. The table must not be empty, as the upper limit
    // would then be -1, and the fallback is an index into the table, not a value from it.
    template <typename Table>
    auto lookUp (const Table& table, Raw raw, int fallbackIndex) noexcept
    {
        const int index = juce::jlimit (0, (int) table.size() - 1, indexOf (raw, fallbackIndex));
        return table[(size_t) index];
    }
}

// Looks up every parameter once by its ID and keeps the pointer to its atomic value. The lookups
// build strings, so this belongs in the setup, before the first snapshot. The tree owns the
// atomics and has to outlive this object.
void RawParams::bind (juce::AudioProcessorValueTreeState& tree)
{
    // A misspelt ID would leave its value at the fallback for good, without a word.
    const auto find = [&tree] (const juce::String& id) {
        auto* raw = tree.getRawParameterValue (id);
        // Debug builds stop here for an ID the tree lacks, unless the edition lists it as
        // optional. An optional one stays null, and the snapshot then uses its fallback.
        jassert (raw != nullptr
                 || std::any_of (edition::optionalParameterIds.begin(), edition::optionalParameterIds.end(),
                                 [&id] (const char* optional) { return id == optional; }));
        return raw;
    };

    pattern = find ("pattern");
    length = find ("length");
    offset = find ("offset");
    macroMode = find ("macroMode");
    dryWet = find ("dryWet");
    build = find ("build");
    pitch = find ("pitch");
    glide = find ("glide");
    hp = find ("hp");
    lp = find ("lp");
    reverb = find ("reverb");
    delay = find ("delay");
    volStart = find ("volStart");
    gate = find ("gate");
    width = find ("width");
    pan = find ("pan");
    dropGap = find ("dropGap");
    gapTail = find ("gapTail");
    midiOnly = find ("midiOnly");
    out = find ("out");
    preview = find ("preview");
    tempo = find ("tempo");
    ceiling = find ("ceiling");
    transition = find ("transition");
    lfoDepth = find ("lfoDepth");
    lfoFrom = find ("lfoFrom");
    lfoTo = find ("lfoTo");
    lfoSync = find ("lfoSync");
    lfoShape = find ("lfoShape");
    lfoTarget = find ("lfoTarget");
    glitch = find ("glitch");
    tapeStop = find ("tapeStop");
    endFill = find ("endFill");
    compOn = find ("compOn");
    compThresh = find ("compThresh");
    compRatio = find ("compRatio");
    limOn = find ("limOn");
    hitFrom = find ("hitFrom");
    hitTo = find ("hitTo");
    hitSync = find ("hitSync");
    seqOn = find ("seqOn");
    seqLen = find ("seqLen");
    revType = find ("revType");
    revSize = find ("revSize");
    revTone = find ("revTone");
    revPre = find ("revPre");
    echoType = find ("echoType");
    echoTime = find ("echoTime");
    echoFb = find ("echoFb");
    echoTone = find ("echoTone");
    echoHp = find ("echoHp");
    echoLp = find ("echoLp");
    bandLow = find ("bandLow");
    bandHigh = find ("bandHigh");
    scOn = find ("scOn");
    scMulti = find ("scMulti");
    scFollow = find ("scFollow");
    scLen = find ("scLen");
    input = find ("input");
    fxMode = find ("fxMode");
    startBar = find ("startBar");
    buildOn = find ("buildOn");
    trigMode = find ("trigMode");
    trigThresh = find ("trigThresh");
    pitchAmt = find ("pitchAmt");
    widthType = find ("widthType");
    swing = find ("swing");
    swingGrid = find ("swingGrid");
    seqMode = find ("seqMode");
    gateMix = find ("gateMix");
    gateA = find ("gateA");
    gateD = find ("gateD");
    gateS = find ("gateS");
    gateR = find ("gateR");

    // The array's own size sets how many rows are looked up, so a row more than the layout creates
    // would trip the assertion in find.
    for (int r = 0; r < (int) chopRow.size(); ++r)
        chopRow[(size_t) r] = find ("chopRow" + juce::String (r));

    for (int b = 0; b < EngineSettings::numBands; ++b)
    {
        revBand[(size_t) b] = find ("revBand" + juce::String (b));
        echoBand[(size_t) b] = find ("echoBand" + juce::String (b));
        widthBand[(size_t) b] = find ("widthBand" + juce::String (b));
        scDepth[(size_t) b] = find ("scDepth" + juce::String (b));
    }

    for (int t = 0; t < (int) bomberOn.size(); ++t)
    {
        const auto id = bomberTargetId (t);
        bomberOn[(size_t) t] = find ("tk_on_" + id);
        bomberLo[(size_t) t] = find ("tk_lo_" + id);
        bomberHi[(size_t) t] = find ("tk_hi_" + id);
    }

    for (int s = 0; s < (int) slots.size(); ++s)
    {
        auto& slot = slots[(size_t) s];
        slot.level = find (slotParamId (s, "Level"));
        // Going through slotParamId() matters here: for slot 0 the Start, Length and Rev fields
        // resolve to "smpStart", "smpLength" and "reverse".
        slot.start = find (slotParamId (s, "Start"));
        slot.length = find (slotParamId (s, "Length"));
        slot.pitch = find (slotParamId (s, "Pitch"));
        slot.rev = find (slotParamId (s, "Rev"));
        slot.mode = find (slotParamId (s, "Mode"));
        slot.att = find (slotParamId (s, "Att"));
        slot.rel = find (slotParamId (s, "Rel"));
        slot.dec = find (slotParamId (s, "Dec"));
        slot.loop = find (slotParamId (s, "Loop"));
    }

    for (int m = 0; m < (int) mods.size(); ++m)
    {
        auto& mod = mods[(size_t) m];
        // MOD IDs count from 1, as in the layout: mods[0] is bound to "mod1On" and its siblings.
        const auto prefix = "mod" + juce::String (m + 1);
        mod.on = find (prefix + "On");
        mod.shape = find (prefix + "Shape");
        mod.sync = find (prefix + "Sync");
        mod.rate = find (prefix + "Rate");
        mod.depth = find (prefix + "Depth");
        mod.target = find (prefix + "Target");
    }
}

// Reads one lane's LFO through its ParamRefs rather than through RawParams. A reference without a
// parameter delivers its own stored fallback, so a lane that has no LFO parameters still gives a
// complete result.
LaneLfo TavelikAudioProcessor::laneLfo (int lane) const
{
    // A lane number out of range is clamped to the nearest lane: -1 reads lane 0.
    const auto& refs = laneLfoRefs[(size_t) juce::jlimit (0, numLanes - 1, lane)];

    LaneLfo lfo;
    lfo.on = refs.on.isOn();
    lfo.sync = refs.sync.isOn();
    lfo.ramp = refs.ramp.isOn();
    // Rounding, not truncating, because an unbound reference may hold any float: 1.9999 becomes 2,
    // not 1.
    lfo.shape = juce::roundToInt (refs.shape.get());
    lfo.rate = refs.rate.get();
    lfo.depth = refs.depth.get();
    lfo.to = refs.to.get();
    lfo.curve = refs.curve.get();
    return lfo;
}

// Copies all parameters into a plain settings struct that the engine can use without touching the
// tree. The struct starts with its own defaults, and most lines pass the field's current value as
// the fallback, so an unbound parameter leaves the default in place. Some fields depend on earlier
// ones, such as the input gate on the pattern, so the order is not free throughout.
EngineSettings TavelikAudioProcessor::snapshotParameters() const
{
    const auto& p = rawParams;
    EngineSettings s;

    s.pattern = juce::jlimit (0, 24, indexOf (p.pattern, s.pattern));
    // The parameter holds an index and the setting holds the bars it stands for. The fallback 3 is
    // the layout's default index for "length".
    s.bars = lookUp (engineTables::barsByLength, p.length, 3);
    // The parameter is a choice read as a switch: the first line source gives false, any other
    // true.
    s.macroMode = switchOf (p.macroMode, s.macroMode);
    s.build = valueOf (p.build, s.build);
    s.pitch = valueOf (p.pitch, s.pitch);
    s.pitchAmt = valueOf (p.pitchAmt, s.pitchAmt);
    s.glide = switchOf (p.glide, s.glide);
    s.hp = valueOf (p.hp, s.hp);
    s.lp = valueOf (p.lp, s.lp);
    s.reverb = valueOf (p.reverb, s.reverb);
    s.delay = valueOf (p.delay, s.delay);
    s.volStart = valueOf (p.volStart, s.volStart);
    s.gate = valueOf (p.gate, s.gate);
    s.width = valueOf (p.width, s.width);
    s.widthType = indexOf (p.widthType, s.widthType);
    s.pan = valueOf (p.pan, s.pan);
    s.dropGap = lookUp (engineTables::dropGapBeats, p.dropGap, 2);
    s.gapTail = switchOf (p.gapTail, s.gapTail);
    s.midiOnly = switchOf (p.midiOnly, s.midiOnly);
    s.out = valueOf (p.out, s.out);
    s.dryWet = valueOf (p.dryWet, s.dryWet);

    // The loop runs over the slots of the settings and uses the same index for the bound pointers,
    // so RawParams needs at least as many slots.
    for (size_t i = 0; i < s.slots.size(); ++i)
    {
        const auto& raw = p.slots[i];
        auto& slot = s.slots[i];
        slot.level = valueOf (raw.level, slot.level);
        slot.start = valueOf (raw.start, slot.start);
        slot.length = valueOf (raw.length, slot.length);
        slot.pitch = valueOf (raw.pitch, slot.pitch);
        slot.reverse = switchOf (raw.rev, slot.reverse);
        slot.mode = indexOf (raw.mode, slot.mode);
        slot.attack = valueOf (raw.att, slot.attack);
        slot.release = valueOf (raw.rel, slot.release);
        const float decay = valueOf (raw.dec, slot.decay);
        // A decay at the top of its range becomes 0, the setting for no decay: 9.99 gives 0, while
        // 2.5 stays 2.5. decayText() shows "Off" from the same threshold.
        slot.decay = decay >= engineTables::decayOffThreshold ? 0.0f : decay;
        slot.loop = switchOf (raw.loop, slot.loop);
    }

    s.lfoDepth = valueOf (p.lfoDepth, s.lfoDepth);
    s.lfoFrom = valueOf (p.lfoFrom, s.lfoFrom);
    s.lfoTo = valueOf (p.lfoTo, s.lfoTo);
    s.lfoSync = switchOf (p.lfoSync, s.lfoSync);
    s.lfoShape = indexOf (p.lfoShape, s.lfoShape);
    s.lfoTarget = indexOf (p.lfoTarget, s.lfoTarget);

    // Every lane is filled, including the one the layout gives no LFO.
    for (int lane = 0; lane < numLanes; ++lane)
        s.laneLfos[(size_t) lane] = laneLfo (lane);

    s.hitFrom = valueOf (p.hitFrom, s.hitFrom);
    s.hitTo = valueOf (p.hitTo, s.hitTo);
    s.hitSync = switchOf (p.hitSync, s.hitSync);
    s.seqOn = switchOf (p.seqOn, s.seqOn);
    s.seqMode = indexOf (p.seqMode, s.seqMode);
    // The lower limit of 1 rules out a sequence without steps, and the upper one keeps the length
    // within the step array.
    s.seqLen = juce::jlimit (1, EngineSettings::numSeqSteps, indexOf (p.seqLen, s.seqLen));
    s.swing = valueOf (p.swing, s.swing);
    s.swingGrid = indexOf (p.swingGrid, s.swingGrid);

    // The steps are not parameters: they come from the processor's own atomics.
    for (size_t i = 0; i < s.seqSteps.size(); ++i)
        s.seqSteps[i] = sequenceSteps[i].load (std::memory_order_relaxed);

    s.glitch = valueOf (p.glitch, s.glitch);
    s.tapeStop = lookUp (engineTables::tapeStopBeats, p.tapeStop, 0);

    for (size_t r = 0; r < s.chopRows.size(); ++r)
        s.chopRows[r] = switchOf (p.chopRow[r], s.chopRows[r]);

    s.endFill = indexOf (p.endFill, s.endFill);
    s.revType = indexOf (p.revType, s.revType);
    s.revSize = valueOf (p.revSize, s.revSize);
    s.revTone = valueOf (p.revTone, s.revTone);
    s.revPre = valueOf (p.revPre, s.revPre);
    s.echoType = indexOf (p.echoType, s.echoType);
    s.echoTime = indexOf (p.echoTime, s.echoTime);
    s.echoFb = valueOf (p.echoFb, s.echoFb);
    s.echoTone = valueOf (p.echoTone, s.echoTone);
    s.echoHp = valueOf (p.echoHp, s.echoHp);
    s.echoLp = valueOf (p.echoLp, s.echoLp);
    s.bandLow = valueOf (p.bandLow, s.bandLow);
    s.bandHigh = valueOf (p.bandHigh, s.bandHigh);

    for (size_t b = 0; b < (size_t) EngineSettings::numBands; ++b)
    {
        s.revBands[b] = switchOf (p.revBand[b], s.revBands[b]);
        s.echoBands[b] = switchOf (p.echoBand[b], s.echoBands[b]);
        s.widthBands[b] = switchOf (p.widthBand[b], s.widthBands[b]);
        s.scDepth[b] = valueOf (p.scDepth[b], s.scDepth[b]);
    }

    s.scOn = switchOf (p.scOn, s.scOn);
    s.scMulti = switchOf (p.scMulti, s.scMulti);
    s.scFollow = switchOf (p.scFollow, s.scFollow);
    s.scLen = indexOf (p.scLen, s.scLen);

    // The parameter is in milliseconds and the setting in seconds. The fallback is in seconds, so
    // it is first scaled up to pass through the same conversion: 4.5 ms becomes 0.0045 s. Decay
    // and release work alike; sustain is a level and is not scaled.
    s.gateA = valueOf (p.gateA, s.gateA * 1000.0f) * 0.001f;
    s.gateD = valueOf (p.gateD, s.gateD * 1000.0f) * 0.001f;
    s.gateS = valueOf (p.gateS, s.gateS);
    s.gateR = valueOf (p.gateR, s.gateR * 1000.0f) * 0.001f;

    // The edition is fixed when the plugin is built, so just one branch ends up in the binary.
    // This is not a template, though, so both branches have to compile in either edition.
    if constexpr (edition::isEffect)
    {
        // The effect shapes the host's track instead of playing one-shots: no voice starts, MIDI
        // notes only steer the build, the leveller stays out of the track's level, and the
        // hit-rate pattern gates the track, mixed in by "Chop Dry/Wet".
        s.midiOnly = false;
        // This block has to come after the general reads: it replaces the midiOnly value taken
        // from its parameter above and relies on the pattern index already being set.
        s.inputLevel = valueOf (p.input, edition::inputDefault);
        s.autoLevelOn = false;
        s.noVoices = true;
        s.inputGateOn = s.pattern == hitTables::lfoPattern;
        s.inputGateMix = valueOf (p.gateMix, edition::gateMixDefault);
        s.hitEnvelopeMix = 0.0f;
    }
    else
    {
        // The "input" parameter is not read here; the level is fixed at 0, and the gate that acts
        // on the input is off.
        s.inputLevel = 0.0f;
        s.autoLevelOn = true;
        s.noVoices = false;
        s.inputGateOn = false;
        s.inputGateMix = 1.0f;
        // The same "gateMix" parameter that sets the input gate's mix in the effect controls the
        // hit envelope here.
        s.hitEnvelopeMix = valueOf (p.gateMix, s.hitEnvelopeMix);
    }

    s.compOn = switchOf (p.compOn, s.compOn);
    s.limOn = switchOf (p.limOn, s.limOn);
    s.compThresh = valueOf (p.compThresh, s.compThresh);
    s.compRatio = valueOf (p.compRatio, s.compRatio);
    s.ceiling = valueOf (p.ceiling, s.ceiling);
    s.transition = valueOf (p.transition, s.transition);

    // Both ends are copied as they are, without sorting, so a target's range may run from a high
    // value to a lower one.
    for (size_t t = 0; t < s.bomber.size(); ++t)
    {
        auto& range = s.bomber[t];
        range.on = switchOf (p.bomberOn[t], range.on);
        range.from = valueOf (p.bomberLo[t], range.from);
        range.to = valueOf (p.bomberHi[t], range.to);
    }

    for (size_t m = 0; m < s.mods.size(); ++m)
    {
        const auto& raw = p.mods[m];
        auto& mod = s.mods[m];
        mod.on = switchOf (raw.on, mod.on);
        mod.sync = switchOf (raw.sync, mod.sync);
        mod.shape = indexOf (raw.shape, mod.shape);
        mod.target = indexOf (raw.target, mod.target);
        mod.rate = valueOf (raw.rate, mod.rate);
        mod.depth = valueOf (raw.depth, mod.depth);
    }

    return s;
}

// Derives the settings for the time outside the build from the live ones. It works on a copy, so
// live is left as it is and the caller gets a new value.
EngineSettings TavelikAudioProcessor::neutralSettings (const EngineSettings& live, int fxMode)
{
    auto s = live;

    // Mode 0 is the loop, in which the build repeats every few bars, so the live settings apply
    // unchanged.
    if (fxMode == 0)
        return s;

    // Outside its window the build's own amounts are off; what shapes the whole track (output
    // level, dry/wet, dynamics, the sidechain shaper, the effect types, the MOD LFOs) stays.
    s.pitch = 0.0f;
    s.hp = 0.0f;
    s.lp = 0.0f;
    s.reverb = 0.0f;
    s.delay = 0.0f;
    // This one is in decibels, so 0 means unity gain rather than silence.
    s.volStart = 0.0f;
    s.gate = 0.0f;
    s.width = 0.0f;
    s.pan = 0.0f;
    s.dropGap = 0.0;
    s.lfoDepth = 0.0f;
    s.glitch = 0.0f;
    s.tapeStop = 0.0;
    // Only the link to the build is cut; the sidechain's own switch, depths and length are kept.
    s.scFollow = false;
    s.inputGateOn = false;

    // Switching the LFOs off is enough; their rates and depths stay in the copy. The MOD LFOs are
    // held in s.mods and are not touched.
    for (auto& lfo : s.laneLfos)
        lfo.on = false;

    for (auto& range : s.bomber)
        range.on = false;

    // The vol lane, read at the build's start outside the window, would otherwise fade the
    // track out wherever it is drawn below its floor: the track keeps the level it came in at.
    s.volLaneOff = true;
    return s;
}
