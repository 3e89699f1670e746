#pragma once

#include <cstdint>
#include <vector>

/** One hit of a rhythm. Lists of hits are kept sorted by beat. */
struct HitEvent
{
    double beat = 0.0;     // beats from the start of the build
    double length = 0.0;   // beats until the next hit (the last: until the end)
    float velocity = 0.0f; // 0..1
    double gate = 0.0;     // gate length in beats; 0 = automatic
    float semitone = 0.0f; // used only when hasSemitone is set
    bool hasSemitone = false;
};

/** One note of a note pattern: start and length in beats, pitch as semitones from C3. */
struct NoteEvent
{
    double start = 0.0;
    double length = 0.25;
    int semitone = 0; // -24..+24
};

/** One sixteenth of a chop pattern: an action for each of the five chop rows and the Chop
    amount from which the step acts. */
struct ChopStep
{
    int actions[5] {};
    float threshold = 0.0f;
};

namespace tvx
{
    // Pattern objects are immutable once published: an edit builds a new object and hands it
    // over under the pattern lock, so the audio thread never sees one change under it.

    struct CustomPattern
    {
        std::vector<HitEvent> hits;
        int pattern = 0; // the rate pattern and build length the hits were made for
        int bars = 8;
    };

    struct ChopPattern
    {
        int bars = 8;           // 1..32; a shorter pattern repeats over a longer build
        int style = 0;          // the chop style it was generated from, kept so painting keeps it
        std::uint32_t seed = 1; // the seed it was generated with
        std::vector<ChopStep> steps;
    };

    struct NotePattern
    {
        std::vector<NoteEvent> notes;
        int bars = 1;
    };
}
