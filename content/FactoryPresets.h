#pragma once

#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"

#include <array>
#include <vector>

/** A rate stored in ninths: n / 9 for n = 0..9 are the ten synced divisions "1 bar" .. "1/64". */
constexpr float ninths (int n) noexcept
{
    return (float) n / 9.0f;
}

/** One lane modulator of a factory preset: the lane is drawn as from + (to - from) x shape(x)
    over the whole build. A negative lane marks an empty slot. */
struct PresetLaneMod
{
    int lane = -1;
    int shape = 0; // curve shape id
    float from = 0.0f;
    float to = 1.0f;
};

/** One lane LFO of a factory preset. A negative lane marks an empty slot. */
struct PresetLaneLfo
{
    int lane = -1;
    int shape = 0; // LFO shape 0..8
    int rate = 3;  // in ninths
    float depth = 0.5f;
};

/** The BOMBER target bits of `FactoryPreset::fxBits`: bit k switches target k on. */
namespace presetFx
{
    enum Bits : int
    {
        pitch = 1 << 0,
        hp = 1 << 1,
        lp = 1 << 2,
        reverb = 1 << 3,
        delay = 1 << 4,
        gate = 1 << 5,
        width = 1 << 6,
        glitch = 1 << 7
    };
}

/** One read-only factory preset: a compact recipe for a whole build. The first fifteen
    fields are given by every entry; the others keep their defaults unless a setter changes
    them. The setters return the record so that an entry reads as one chain. */
struct FactoryPreset
{
    static constexpr int numLaneMods = 4;
    static constexpr int numLaneLfos = 3;

    const char* category = "";
    const char* name = "";
    int pattern = 0;    // rate pattern 0..24
    float pitch = 0.0f; // pitch rise in semitones
    bool glide = false;
    // The effect depths, 0..1, with the starting volume in dB among them.
    float hp = 0.0f;
    float lp = 0.0f;
    float reverb = 0.0f;
    float delay = 0.0f;
    float volStart = 0.0f;
    float gate = 0.0f;
    float width = 0.0f;
    int dropGapIdx = 0; // 0..5, used only when dropGapOn
    int buildShape = 0; // curve shape of the build lane
    int fxBits = 0;     // presetFx bits
    int lengthCode = 3; // 0..5: 1, 2, 4, 8, 16 or 32 bars
    float lfoDepth = 0.0f;
    float lfoFrom = ninths (3);
    float lfoTo = ninths (5);
    int lfoShape = 0;
    int lfoTarget = 0; // 0 Volume, 1 Filter, 2 Pan
    bool lfoDepthLane = false;
    bool lfoFree = false;
    float glitch = 0.0f;
    float pan = 0.0f;
    int tapeStop = 0; // 0..4
    int chopType = 0; // chop style 1..22; 0 = no chops
    std::array<PresetLaneMod, numLaneMods> laneMods {};
    std::array<PresetLaneLfo, numLaneLfos> laneLfos {};
    int melody = 0;     // built-in melody 0..32; 0 = step sequence off
    int sample = -1;    // built-in sound for slot 0; -1 = chosen from the category
    int sidechain = -1; // sidechain preset 0..21; -1 = none
    int endFill = 0;
    bool dropGapOn = false;
    float hitFrom = ninths (3);
    float hitTo = ninths (5);
    bool hitSync = true;
    int revType = 1;
    int echoType = 0;
    int echoTime = 2;

    FactoryPreset& setLength (int code);
    FactoryPreset& setLfo (float depth, int fromNinths, int toNinths, int shape, int target, bool depthLane);
    FactoryPreset& setChops (int type, float amount);
    FactoryPreset& setTapeStop (int index);
    FactoryPreset& setEndFill (int fill);
    FactoryPreset& setMelody (int index);
    FactoryPreset& setSample (int sound);
    FactoryPreset& setSidechain (int index);
    FactoryPreset& setRevType (int type);
    FactoryPreset& setEcho (int type, int time);

    /** Fills the first empty modulator slot; with all four in use the record stays as it is. */
    FactoryPreset& addLaneMod (int lane, int shape, float from, float to);

    /** Fills the first empty lane LFO slot; with all three in use the record stays as it is. */
    FactoryPreset& setLaneLfo (int lane, int shape, int rateNinths, float depth);

    /** Slot 0's built-in sound: the record's own, else one from its category's list
        (chosen by the preset's index in the whole table); -1 when the category has none. */
    int sampleForCategory (int presetIndex) const;

    /** Draws the preset's lanes, flags and sidechain shapes into tables, before the lanes are
        resolved and finished. */
    void renderPresetLanes (LaneTables& tables) const;
};

/** The 138 factory presets in table order, built on first use and never changed afterwards. */
const std::vector<FactoryPreset>& factoryPresets();

/** The engine settings a preset defines, on top of a default-constructed record. */
EngineSettings presetToSettings (const FactoryPreset& preset);

/** After the lanes are resolved: multiplies the switched-on lanes by the build line where the
    preset asks for it, bakes the reverb, echo, width, hp and lp depths into their lanes (the
    depths become 1), softens the filters and fills the hit-rate lane unless it is drawn. */
void finishPresetLanes (EngineSettings& settings, LaneTables& tables);

/** Takes 15 % off the hp and lp sweeps: their lanes (whatever their flags), their BOMBER
    ranges and the MOD LFOs aimed at them. */
void softenLanes (EngineSettings& settings, LaneTables& tables);

/** The whole conversion of a preset into tables: its settings, its drawn lanes, the lane
    resolution and the finish, in that order. Overwrites everything in the tables; the
    settings it worked with are dropped. */
void applyPreset (const FactoryPreset& preset, LaneTables& tables);
