#pragma once

#include "engine/Patterns.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The user's own hits: the list operations behind the hit editor, and the "hits" text in which
    the state, presets and pattern files keep them. Message thread only. */
namespace customHits
{
    /** Hits closer than this to the end of the build fall outside it. */
    static constexpr double endTolerance = 1.0e-6;

    /** A gate above this is an explicit gate length; at or below it the gate is automatic. */
    static constexpr double explicitGate = 1.0e-6;

    /** The finest grid the hit editor paints on, in beats. */
    static constexpr double finestGrid = 1.0 / 32.0;
}

/** An empty custom pattern, made for no rate pattern (-1) and no bar count (0). */
std::shared_ptr<tvx::CustomPattern> makeCustomPattern();

/** A custom pattern for one rate pattern and bar count (at least 1): the hits go through
    limitHitsToBuild and are finished, so whatever the list came from, the pattern holds sorted
    hits inside the build with their lengths and velocities set. */
std::shared_ptr<tvx::CustomPattern> makeCustomPattern (int pattern, int bars, std::vector<HitEvent> hits);

/** Removes the hits that do not lie in 0 .. lengthBeats (keeping the order of the rest), turns
    negative gates into automatic ones and cuts every gate at the end of the build. */
void limitHitsToBuild (std::vector<HitEvent>& hits, double lengthBeats);

/** Paints (add) or erases hits on a grid over every cell from fromBeat to toBeat inclusive, in
    a build of lengthBeats. The result is unfinished: it goes to setCustomHits. */
std::vector<HitEvent> editHitsInRange (std::vector<HitEvent> hits, double fromBeat, double toBeat, double gridStep,
                                       bool add, double lengthBeats);

/** The index of the hit nearest to beat within maxDistance, or -1. A hit's explicit gate counts
    as part of it; the earlier hit wins a tie. */
int hitIndexAt (const std::vector<HitEvent>& hits, double beat, double maxDistance);

/** max (numSteps, 1) bits: bit (sixteenth mod numSteps) is set for every hit before endBeat. */
std::vector<bool> hitStepBits (const std::vector<HitEvent>& hits, int numSteps, double endBeat);

/** Each hit's beat, with ":" and its gate when the gate is explicit, four decimals, joined by ",". */
juce::String hitsToText (const std::vector<HitEvent>& hits);

/** Reads a "hits" text leniently (a piece that is not a number reads as 0). A stored text may be
    damaged, so hits with a negative or non-finite beat are dropped, negative gates become
    automatic and the list comes back sorted; makeCustomPattern or setCustomHits then limit it to
    the build. */
std::vector<HitEvent> hitsFromText (const juce::String& text);
