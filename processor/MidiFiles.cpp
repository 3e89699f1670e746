/*
 * Writes the build's hits or melody to a MIDI file and reads such files back. Times are in beats
 * in both directions and become ticks only when events are written. An export gathers notes, trims
 * those that collide on a key, adds the tempo and length and replaces the target in one step. An
 * import takes the first track with notes, aligns it to a bar and hands it on as custom hits, a
 * note pattern or both.
 */
#include "engine/CustomHits.h"
#include "engine/NotePatterns.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFolders.h"

#include <cmath>
#include <functional>
#include <set>
#include <tuple>

namespace
{
    constexpr int ticksPerBeat = 960;

    struct ExportNote
    {
        double start = 0.0;
        double length = 0.0;
        int semitone = 0;

        bool operator<(const ExportNote& other) const noexcept
        {
            return std::tie (start, length, semitone) < std::tie (other.start, other.length, other.semitone);
        }
    };

    // Halves go away from zero, so 0.5 becomes tick 1.
    int roundHalfAway (double ticks) noexcept
    {
        return (int) std::round (ticks);
    }

    juce::String withoutPathCharacters (juce::String text)
    {
        for (auto c : juce::String ("/\\:*?\"<>|"))
            text = text.replaceCharacter (c, '_');

        return text;
    }

    /** Writes the bytes to the target whole, or leaves nothing behind. */
    bool writeWhole (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
    {
        juce::TemporaryFile temporary (target);

        {
            juce::FileOutputStream stream (temporary.getFile(), 16384);

            if (! stream.openedOk() || ! write (stream))
                return false;

            stream.flush();

            if (stream.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }
}

juce::File TavelikAudioProcessor::exportMidiFile (bool hits)
{
    const auto settings = snapshotParameters();
    const double buildBeats = settings.bars * 4.0;
    // Hits in the gap before the drop are not exported: with 4 bars and a gap of 1 beat, the last
    // hit has to start before beat 15.
    const double end = buildBeats - settings.dropGap;
    const bool sequenceExport = ! hits;
    std::vector<ExportNote> notes;
    double exportLength = buildBeats;

    const auto seqMode = (int) apvts.getRawParameterValue ("seqMode")->load();

    if (hits)
    {
        auto list = currentHits();
        // The break below and the search for the next hit both rely on time order.
        std::stable_sort (list.begin(), list.end(), [] (const HitEvent& a, const HitEvent& b) { return a.beat < b.beat; });

        for (size_t i = 0; i < list.size(); ++i)
        {
            const auto& hit = list[i];

            if (hit.beat >= end - 1.0e-9)
                break;

            double natural = end - hit.beat;

            // A hit with its own gate keeps that length. Otherwise it lasts until the next later
            // hit, passing over hits at the same moment, or to the end if none follows.
            if (hit.gate > 1.0e-6)
                natural = hit.gate;
            else
                for (size_t j = i + 1; j < list.size(); ++j)
                    if (list[j].beat > hit.beat + 1.0e-6)
                    {
                        natural = list[j].beat - hit.beat;
                        break;
                    }

            notes.push_back ({ hit.beat, std::max (std::min (end - hit.beat, natural), 1.0 / 64.0), 0 });
        }
    }
    else if (seqMode == 1)
    {
        // The note pattern is exported as one pass of its own loop, whatever the length of the
        // build. Without a pattern the file has no notes and lasts one bar.
        exportLength = notePattern != nullptr ? 4.0 * std::max (1, notePattern->bars) : 4.0;

        if (notePattern != nullptr)
            for (const auto& note : notePattern->notes)
                if (note.start < exportLength - 1.0e-6)
                    notes.push_back ({ note.start, std::min (exportLength - note.start, note.length), note.semitone });
    }
    else
    {
        const int n = juce::jlimit (1, numSeqSteps, (int) apvts.getRawParameterValue ("seqLen")->load());
        const bool stepsOn = apvts.getRawParameterValue ("seqOn")->load() > 0.5f;

        for (const auto& hit : currentHits())
        {
            if (hit.beat >= end - 1.0e-9)
                continue;

            // Steps are sixteenths. Beat 1.25 is step 5, which with a sequence of 4 reads entry 1.
            // The small offset keeps a beat just under the grid on its step, and the double modulo
            // keeps the index from going negative.
            const auto step = (int) std::floor (hit.beat * 4.0 + 1.0e-6);
            const auto natural = hit.gate > 1.0e-6 ? hit.gate : std::min (0.25, hit.length <= 1.0e-6 ? 0.25 : hit.length);
            const auto semitone = stepsOn ? sequenceSteps[(size_t) (((step % n) + n) % n)].load() : 0;
            notes.push_back ({ hit.beat, std::min (end - hit.beat, natural), semitone });
        }
    }

    std::sort (notes.begin(), notes.end());

    juce::MidiMessageSequence track;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        auto sounding = notes[i].length;

        // A note still sounding when its key starts again is cut there, because its note-off would
        // otherwise end the new note.
        for (size_t j = i + 1; j < notes.size(); ++j)
            if (notes[j].semitone == notes[i].semitone && notes[j].start > notes[i].start + 1.0e-6)
            {
                sounding = std::min (sounding, notes[j].start - notes[i].start);
                break;
            }

        const auto key = juce::jlimit (0, 127, 60 + notes[i].semitone);
        const auto on = roundHalfAway (notes[i].start * ticksPerBeat);
        // A sequence note ends one tick early, so repeated keys do not touch: a quarter beat from
        // 0 ends at tick 239, while a hit ends at 240. The next line keeps every note at least one
        // tick long.
        auto off = roundHalfAway ((notes[i].start + sounding) * ticksPerBeat) - (sequenceExport ? 1 : 0);
        off = std::max (off, on + 1);

        track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), on);
        track.addEvent (juce::MidiMessage::noteOff (1, key, (juce::uint8) 0), off);
    }

    track.updateMatchedPairs();

    // The tempo is stored as microseconds per beat, 500000 at 120 bpm. The lower limit avoids a
    // division by zero when no tempo is known.
    const auto bpm = std::max (currentBpm.load(), 20.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0);
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / bpm)), 0);
    // The end marker carries the full length, including silence after the last note;
    // importMidiHits reads it to find the loop length.
    track.addEvent (juce::MidiMessage::endOfTrack(), exportLength * ticksPerBeat);
    track.sort();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (track);

    const auto name = juce::String ("Quenzel ") + (hits ? "Pattern " : "") + withoutPathCharacters (currentPresetName());
    const auto target = userDataFolder ("MIDI").getNonexistentChildFile (name, ".mid", true);

    if (! writeWhole (target, [&file] (juce::OutputStream& out) { return file.writeTo (out, 1); }))
    {
        itemStatusText = "could not write the MIDI file " + target.getFileName();
        return {};
    }

    return target;
}

//==============================================================================
namespace
{
    struct ImportedNote
    {
        double start = 0.0;
        double end = 0.0;
        int key = 0;
    };

    /** The notes of the first track that has any, and that track's end-of-track time. */
    bool readFirstNoteTrack (const juce::File& source, std::vector<ImportedNote>& notes, double& endOfTrack)
    {
        juce::FileInputStream stream (source);
        juce::MidiFile file;

        if (! stream.openedOk() || ! file.readFrom (stream, true))
            return false;

        const auto format = file.getTimeFormat();
        // A positive format is ticks per beat. A negative one counts by time code and has no beat,
        // so a fixed 96 is used.
        const double ticks = format > 0 ? (double) format : 96.0;

        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            juce::MidiMessageSequence track (*file.getTrack (t));
            track.updateMatchedPairs();
            // Cleared for each track, so the end time of a track without notes is not carried over
            // to the next.
            notes.clear();
            endOfTrack = 0.0;

            for (int e = 0; e < track.getNumEvents(); ++e)
            {
                const auto* event = track.getEventPointer (e);
                const auto& message = event->message;

                if (message.isEndOfTrackMetaEvent())
                    endOfTrack = std::max (endOfTrack, message.getTimeStamp() / ticks);

                if (! message.isNoteOn())
                    continue;

                const auto start = message.getTimeStamp() / ticks;
                // A note that is never released gets a quarter of a beat.
                const auto end = event->noteOffObject != nullptr ? event->noteOffObject->message.getTimeStamp() / ticks : start + 0.25;

                if (std::isfinite (start) && std::isfinite (end) && start >= 0.0)
                    notes.push_back ({ start, end, message.getNoteNumber() });
            }

            if (! notes.empty())
                return true;
        }

        return false;
    }
}

bool TavelikAudioProcessor::importMidiHits (const juce::File& source)
{
    std::vector<ImportedNote> notes;
    double endOfTrack = 0.0;

    if (! readFirstNoteTrack (source, notes, endOfTrack))
    {
        itemStatusText = "no notes found in " + source.getFileName();
        return false;
    }

    std::vector<std::pair<double, double>> pairs;
    std::set<int> keys;

    for (const auto& note : notes)
    {
        pairs.emplace_back (note.start, std::max (note.end - note.start, 1.0 / 64.0));
        keys.insert (note.key);
    }

    std::sort (pairs.begin(), pairs.end());

    // The start of the bar that holds the first note: a first note at beat 9 gives 8, so it keeps
    // its place within the bar.
    const auto anchor = std::floor (pairs.front().first * 0.25 + 1.0e-6) * 4.0;
    double content = endOfTrack - anchor;

    for (const auto& [start, length] : pairs)
        content = std::max (content, start - anchor + length);

    const double build = snapshotParameters().bars * 4.0;
    double loop = 4.0;

    // The loop doubles from one bar until it covers the content or reaches the build. Content of 6
    // beats in a 16-beat build gives a loop of 8, played twice. In a 12-beat build, 20 beats step
    // to 16 and are then limited to 12.
    while (content - 1.0e-6 > loop && build > loop)
        loop *= 2.0;

    loop = std::min (loop, build);

    std::vector<HitEvent> hits;

    for (double s = 0.0; s < build - 1.0e-6; s += loop)
    {
        for (const auto& [start, length] : pairs)
        {
            const auto r = start - anchor;

            if (r >= loop - 1.0e-6 || s + r >= build - 1.0e-6)
                continue;

            HitEvent hit;
            hit.beat = s + r;
            // Cut at the end of the loop, so a long note does not run into the next repeat.
            hit.gate = std::min (loop - r, length);
            hit.velocity = 1.0f;
            hits.push_back (hit);
        }
    }

    // Several keys mean that the file also holds a melody, so the note pattern is taken from it
    // too. A file on one key leaves the present pattern unchanged.
    if (keys.size() > 1)
        importMidiNotes (source);

    setCustomHits (hits);
    itemStatusText = {};
    return true;
}

bool TavelikAudioProcessor::importMidiNotes (const juce::File& source)
{
    std::vector<ImportedNote> notes;
    double endOfTrack = 0.0;

    if (! readFirstNoteTrack (source, notes, endOfTrack))
    {
        itemStatusText = "no notes found in " + source.getFileName();
        return false;
    }

    int lowest = 127;

    for (const auto& note : notes)
        lowest = std::min (lowest, note.key);

    // Semitones count from the C at or below the lowest note: with a lowest key of 64 the base is
    // 60, and key 67 becomes 7. The pattern so keeps its key relation to C.
    const int base = (lowest / 12) * 12;
    const auto anchor = std::floor (notes.front().start * 0.25) * 4.0;

    tvx::NotePattern pattern;
    double latest = 0.0;

    for (const auto& note : notes)
    {
        NoteEvent event;
        event.start = note.start - anchor;
        event.length = std::max (note.end - note.start, 1.0 / 32.0);
        event.semitone = juce::jlimit (-24, 24, note.key - base);
        latest = std::max (latest, event.start + event.length);
        pattern.notes.push_back (event);
    }

    // Limited before the conversion: a note far out (huge delta times) is more bars than an
    // int holds, and the notes past the eighth bar are dropped anyway.
    pattern.bars = (int) juce::jlimit (1.0, 8.0, std::ceil (latest * 0.25 - 1.0e-6));
    applyNotePattern (pattern);
    // Mode 1 is the one in which exportMidiFile reads the note pattern; the sequence is switched
    // on with it.
    setParameterById ("seqMode", 1.0f);
    setParameterById ("seqOn", 1.0f);
    itemStatusText = {};
    return true;
}
