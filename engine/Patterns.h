#pragma once

#include <vector>

/** One hit of a rhythm. */
struct HitEvent
{
    double beat = 0.0;
    double length = 0.25;
    float velocity = 1.0f;
    double gateLength = 0.0; // 0 = automatic
    int semitone = 0;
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
    };

    struct ChopPattern
    {
        std::vector<ChopStep> steps;
    };

    struct NotePattern
    {
        std::vector<NoteEvent> notes;
    };
}
