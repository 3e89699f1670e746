#pragma once

#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"
#include "engine/Patterns.h"

#include <array>
#include <cstddef>
#include <vector>

namespace hitTables
{
    /** Hits per beat of the synced hit-rate divisions, in the order of divisionNames(). */

    static constexpr int numRatePatterns = 25;
    static constexpr int lfoPattern = 24;

    /** Room reserved for the generated list (no recipe comes near it) and, on top of the
        base hits, for the hits a melody adds to the playing list. */
    static constexpr int generatedRoom = 8192;
    static constexpr int melodyRoom = 8192;
}

/** Clears out and fills it with the hits of rate pattern 0..24 over lengthBeats, finished.
    Any other pattern number gives an empty list. */
void generateRateHits (int pattern, double lengthBeats, std::vector<HitEvent>& out);

/** Sorts the hits, drops near duplicates and sets every hit's length and velocity. */
void finishHits (std::vector<HitEvent>& hits, double lengthBeats, bool steady);

/** The spacing in beats between hits for a hit-rate value 0..1. */
double hitRateStep (float value, bool synced, double bpm) noexcept;

bool isSteadyPattern (int pattern) noexcept;

/** Appends hits at from + offset + k x step for as long as they lie below to. */
void addStepHits (std::vector<HitEvent>& out, double from, double to, double step, double offset = 0.0);

/** Appends one bouncing-ball burst: gaps that start at firstGap and shrink by ratio. */
void addBounceBurst (std::vector<HitEvent>& out, double start, double span, double firstGap, double ratio,
                     double limit);

/** A number that changes whenever anything the Rate Pattern (LFO) list depends on changes. */
double rateLfoKey (const EngineSettings& settings, const LaneTables& lanes, double bpm) noexcept;

/** Clears out and fills it with hits spaced by the hit-rate lane, finished as steady hits. */
void generateRateLfoHits (const EngineSettings& settings, const LaneTables& lanes, double bpm,
                          std::vector<HitEvent>& out);

/** The semitone a hit plays: its own, else the Steps sequence step under it, else 0. */
float hitSemitone (const HitEvent& hit, const EngineSettings& settings) noexcept;

/** The hit lists one engine plays from: the generated list, and the playing list made from it
    (or from the user's custom hits) by the melody mapping and swing. Each is rebuilt only when
    what it was made from changes. Used on the audio thread: the room is reserved up front, so
    nothing allocates unless a list outgrows it. */
class HitLists final
{
public:
    HitLists();

    /** Brings the lists up to date and returns the list to play. The reference stays valid until
        the next call, or until the custom pattern it may point into is released. */
    const std::vector<HitEvent>& update (const EngineSettings& settings, const LaneTables& lanes, double bpm,
                                         const tvx::CustomPattern* custom, const tvx::NotePattern* notes);

    /** Called when a new custom pattern or note pattern arrives, so the playing list is remade. */
    void notePatternOrCustomChanged() noexcept { ++patternChangeCount; }

    int getPatternChangeCount() const noexcept { return patternChangeCount; }
    const std::vector<HitEvent>& getGeneratedHits() const noexcept { return generatedHits; }

private:
    struct PlayingKey
    {
        const std::vector<HitEvent>* source = nullptr;
        std::size_t sourceSize = 0;
        int changeCount = -1;
        const tvx::NotePattern* notes = nullptr;
        bool melody = false;
        int swingGrid = -1;
        float swing = -1.0f;
        double lengthBeats = -1.0;

        bool matches (const PlayingKey& other) const noexcept;
    };

    void rebuildPlayingHits (const std::vector<HitEvent>& base, const tvx::NotePattern* melody, float swing,
                             int swingGrid, double lengthBeats);
    void addMelodyHits (const std::vector<HitEvent>& base, const tvx::NotePattern& melody, double lengthBeats);

    std::vector<HitEvent> generatedHits;
    int generatedPattern = hitTables::numRatePatterns;
    int generatedBars = -1;
    double generatedKey = -1.0;

    std::vector<HitEvent> playingHits;
    PlayingKey playingKey;

    int patternChangeCount = 0;
};
