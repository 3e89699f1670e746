#pragma once

// The edition is chosen when the program is built: the instrument and standalone program
// (QUENZEL_FX_EDITION 0) or the effect "Quenzel FX" (QUENZEL_FX_EDITION 1). Everything that
// differs between the two is switched on these constants, never on a run-time setting.

#include <array>

#ifndef QUENZEL_FX_EDITION
    #define QUENZEL_FX_EDITION 0
#endif

namespace edition
{
    static constexpr bool isEffect = QUENZEL_FX_EDITION != 0;

    static constexpr const char* productName = isEffect ? "Quenzel FX" : "Quenzel";

    /** Name of the first audio input bus: the effect's track, or the instrument's sidechain. */
    static constexpr const char* inputBusName = isEffect ? "Input" : "Sidechain";
    static constexpr bool inputBusActiveByDefault = isEffect;

    // Parameter entries that differ between the editions.
    static constexpr float inputDefault = isEffect ? 1.0f : 0.0f;
    static constexpr bool compressorDefault = ! isEffect;
    static constexpr const char* gateMixName = isEffect ? "Chop Dry/Wet" : "Pattern Envelope Dry/Wet";
    static constexpr float gateMixDefault = isEffect ? 1.0f : 0.0f;

    /** The instrument starts with built-in sound 0 in slot 0; the effect's slots start empty. */
    static constexpr bool loadsStartupSound = ! isEffect;

    /** A factory preset puts its category's built-in sound into slot 0 only where slots sound. */
    static constexpr bool factoryPresetsLoadSounds = ! isEffect;

    /** The rate pattern of the Init entry: the effect's "Quarter Pump" leaves the track ungated,
        the instrument plays from the hit-rate line ("Rate Pattern (LFO)"). */
    static constexpr int initPattern = isEffect ? 12 : 24;

    /** In the effect the hit-rate pattern switches the track gate on; a preset load other than
        Init keeps it on, so that changing presets does not let the whole track through. */
    static constexpr bool presetsKeepTrackGate = isEffect;

    /** IDs that the processor binds but this edition's layout may leave out. Both editions
        declare every parameter, so none may be missing: an ID that does not bind is misspelt. */
    static constexpr std::array<const char*, 0> optionalParameterIds {};
}
