// MIDI files, given to both importers: as hits (importMidiHits, which also takes the melody of
// a file of more than one key) and as a melody (importMidiNotes). Both read the file the same
// way, so they must agree on whether it holds notes. A refused file must say why and leave the
// state as it was; an imported one must leave finite, in-range parameters, lanes and patterns
// that render finite output. Each import starts from the same state: an import is undone by
// restoring the state taken first.

#include "FuzzTarget.h"

#include <array>

namespace
{
    using fuzzing::Bytes;
    using fuzzing::Case;
    using fuzzing::cut;
    using fuzzing::Expect;
    using fuzzing::Outcome;
    using fuzzing::startingState;
    using fuzzing::Verdict;

    const char* describe (bool asHits)
    {
        return asHits ? "hits" : "notes";
    }

    Verdict runMidiFile (const std::uint8_t* data, std::size_t size)
    {
        auto& processor = fuzzing::sharedProcessor();
        const auto& start = startingState();
        const fuzzing::TemporaryFile file (data, size, ".mid");

        // Both imports start from it: a refused one leaves it, an imported one is undone.
        const auto before = fuzzing::stateOf (processor);
        Verdict verdict;

        for (const auto asHits : { true, false })
        {
            processor.itemStatusText = {};

            const auto imported = asHits ? processor.importMidiHits (file.file()) : processor.importMidiNotes (file.file());
            const auto outcome = imported ? Outcome::loaded : Outcome::refused;
            const std::string importer = std::string ("the import of ") + describe (asHits);

            if (asHits)
                verdict.outcome = outcome;
            else if (outcome != verdict.outcome)
                verdict.fail ("the two imports disagree on a file", std::string ("the import of hits ") + (imported ? "refused" : "took") + " it");

            if (! imported)
            {
                if (processor.itemStatusText.isEmpty())
                    verdict.fail ("a refused MIDI file gives no reason", importer + " left the item status text empty");

                if (const auto difference = fuzzing::compareStates (before, fuzzing::stateOf (processor)); ! difference.empty())
                    verdict.fail ("a refused MIDI file changed the state", importer + ": " + difference);

                continue;
            }

            fuzzing::checkLoadedState (processor, "an imported MIDI file", verdict, importer + ": ");

            processor.setStateInformation (start.getData(), (int) start.getSize());
        }

        return verdict;
    }

    //==============================================================================
    // Files made byte by byte, so that every chunk and event can hold what no writer writes.

    void putBE (Bytes& b, std::uint64_t value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            b.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    /** A variable-length quantity as MIDI files store delta times and lengths. */
    void putVlq (Bytes& b, std::uint32_t value)
    {
        Bytes groups { (std::uint8_t) (value & 0x7f) };

        for (value >>= 7; value != 0; value >>= 7)
            groups.push_back ((std::uint8_t) (0x80 | (value & 0x7f)));

        b.insert (b.end(), groups.rbegin(), groups.rend());
    }

    struct Header
    {
        std::uint16_t format = 1, tracks = 1, division = 96;
        std::uint32_t length = 6;
        const char* tag = "MThd";
    };

    Bytes header (const Header& h)
    {
        Bytes b (h.tag, h.tag + 4);
        putBE (b, h.length, 4);
        putBE (b, h.format, 2);
        putBE (b, h.tracks, 2);
        putBE (b, h.division, 2);
        return b;
    }

    /** A track chunk around the events, with an end of track after them unless told otherwise;
        a negative length means the events' own. */
    Bytes track (Bytes events, bool endOfTrack = true, std::int64_t length = -1, const char* tag = "MTrk")
    {
        if (endOfTrack)
            events.insert (events.end(), { 0x00, 0xff, 0x2f, 0x00 });

        Bytes b (tag, tag + 4);
        putBE (b, length >= 0 ? (std::uint64_t) length : events.size(), 4);
        b.insert (b.end(), events.begin(), events.end());
        return b;
    }

    Bytes join (std::initializer_list<Bytes> parts)
    {
        Bytes b;

        for (const auto& part : parts)
            b.insert (b.end(), part.begin(), part.end());

        return b;
    }

    /** A note on and its note off a beat of 96 ticks later, after the delta given. */
    Bytes note (std::uint32_t delta, std::uint8_t key, std::uint8_t channel = 0)
    {
        Bytes b;
        putVlq (b, delta);
        b.insert (b.end(), { (std::uint8_t) (0x90 | channel), key, 100 });
        putVlq (b, 96);
        b.insert (b.end(), { (std::uint8_t) (0x80 | channel), key, 0 });
        return b;
    }

    Bytes fourBeats()
    {
        return join ({ note (0, 60), note (0, 60), note (0, 62), note (0, 64) });
    }

    /** A file of one track holding these events; the header as given. */
    Bytes file (const Bytes& events, Header h = {})
    {
        return join ({ header (h), track (events) });
    }

    /** The hits and the melody as the product exports them, from a processor of its own. */
    std::array<Bytes, 2> exportedFiles()
    {
        TavelikAudioProcessor writer;
        tvx::NotePattern melody;
        melody.bars = 2;
        melody.notes = { { 0.0, 0.5, 0 }, { 1.5, 0.25, 7 }, { 4.0, 2.0, -5 }, { 6.5, 1.0, 12 } };
        writer.applyNotePattern (melody);
        writer.setParameterById ("seqMode", 1.0f);

        return { fuzzing::takeFile (writer.exportMidiFile (true)), fuzzing::takeFile (writer.exportMidiFile (false)) };
    }

    std::vector<Case> midiFileCases()
    {
        const auto exported = exportedFiles();
        const auto& hits = exported[0];
        std::vector<Case> cases;

        // Files as the product writes them.
        cases.push_back ({ "exported hits", hits, Expect::loads });
        cases.push_back ({ "an exported melody", exported[1], Expect::loads });
        cases.push_back ({ "a made file of four notes", file (fourBeats()), Expect::loads });
        cases.push_back ({ "a made file of type 0", file (fourBeats(), { 0, 1, 96 }), Expect::loads });

        // Cut short, and with more behind.
        for (const auto length : { (std::size_t) 4, (std::size_t) 13, (std::size_t) 14, (std::size_t) 21, hits.size() / 2, hits.size() - 1 })
            cases.push_back ({ "exported hits cut to " + std::to_string (length) + " bytes", cut (hits, length), Expect::isRefused });

        cases.push_back ({ "exported hits with bytes behind", join ({ hits, { 0x00, 0x90, 0x3c } }), Expect::isRefused });

        // Not a MIDI file, or a header that is wrong.
        cases.push_back ({ "empty", {}, Expect::isRefused });
        cases.push_back ({ "plain text", fuzzing::bytesOf (juce::String ("MThd? no, just text")), Expect::isRefused });
        cases.push_back ({ "another header tag", file (fourBeats(), { 1, 1, 96, 6, "MThx" }), Expect::isRefused });
        cases.push_back ({ "a header claiming 4 GB", file (fourBeats(), { 1, 1, 96, 0xffffffff }), Expect::isRefused });
        cases.push_back ({ "a header of no bytes", file (fourBeats(), { 1, 1, 96, 0 }), Expect::either });
        cases.push_back ({ "a header longer than its fields", join ({ header ({ 1, 1, 96, 8 }), { 0, 0 }, track (fourBeats()) }), Expect::either });
        cases.push_back ({ "a file of type 3", file (fourBeats(), { 3, 1, 96 }), Expect::isRefused });
        cases.push_back ({ "a file of type 0 with two tracks", join ({ header ({ 0, 2, 96 }), track (fourBeats()), track (fourBeats()) }), Expect::isRefused });
        cases.push_back ({ "zero tracks", header ({ 1, 0, 96 }), Expect::isRefused });
        cases.push_back ({ "65535 tracks claimed, one there", file (fourBeats(), { 1, 65535, 96 }), Expect::isRefused });
        cases.push_back ({ "a RIFF-wrapped file", [] {
                              const auto inner = file (fourBeats());
                              Bytes b { 'R', 'I', 'F', 'F' };
                              putBE (b, 0, 4);
                              b.insert (b.end(), { 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' });
                              putBE (b, inner.size(), 4);
                              b.insert (b.end(), inner.begin(), inner.end());
                              return b;
                          }(),
                           Expect::loads });

        // Time divisions no file should have.
        for (const auto division : { 0, 1, 0x7fff, 0x8000, 0xe728, 0xffff })
            cases.push_back ({ "a time division of " + std::to_string (division), file (fourBeats(), { 1, 1, (std::uint16_t) division }), Expect::loads });

        // Track chunks that lie.
        cases.push_back ({ "a track length past the end", join ({ header ({}), track (fourBeats(), true, 0x7fffffff) }), Expect::isRefused });
        cases.push_back ({ "a track length of 4 GB", join ({ header ({}), track (fourBeats(), true, 0xffffffff) }), Expect::isRefused });
        cases.push_back ({ "a track of no bytes", join ({ header ({}), track ({}, false) }), Expect::isRefused });
        cases.push_back ({ "a track without its end", join ({ header ({}), track (fourBeats(), false) }), Expect::loads });
        cases.push_back ({ "an unknown chunk before the track", join ({ header ({ 1, 2, 96 }), track ({ 1, 2, 3 }, false, -1, "XFIH"), track (fourBeats()) }), Expect::loads });
        cases.push_back ({ "the notes in the second track", join ({ header ({ 1, 2, 96 }), track ({}), track (fourBeats()) }), Expect::loads });

        // Events that lie.
        cases.push_back ({ "running status without a status byte", file ({ 0x00, 0x3c, 0x64, 0x10, 0x3e, 0x64 }), Expect::either });
        cases.push_back ({ "running status after a note on", file ({ 0x00, 0x90, 0x3c, 0x64, 0x10, 0x3c, 0x00, 0x00, 0x3e, 0x64, 0x60, 0x3e, 0x00 }), Expect::loads });
        cases.push_back ({ "a delta time of five bytes", file ({ 0xff, 0xff, 0xff, 0xff, 0x7f, 0x90, 0x3c, 0x64 }), Expect::either });
        cases.push_back ({ "a meta event longer than the track", file ({ 0x00, 0x90, 0x3c, 0x64, 0x00, 0xff, 0x03, 0x8f, 0xff, 0xff, 0x7f, 'a' }), Expect::either });
        cases.push_back ({ "a system exclusive without its end", file ({ 0x00, 0x90, 0x3c, 0x64, 0x00, 0xf0, 0x05, 0x01, 0x02 }), Expect::either });
        cases.push_back ({ "notes with no note off", file ({ 0x00, 0x90, 0x3c, 0x64, 0x30, 0x90, 0x3e, 0x64, 0x30, 0x91, 0x3c, 0x64 }), Expect::loads });
        cases.push_back ({ "note offs without note ons", file ({ 0x00, 0x80, 0x3c, 0x00, 0x30, 0x80, 0x3e, 0x00 }), Expect::isRefused });
        cases.push_back ({ "note ons of velocity 0 only", file ({ 0x00, 0x90, 0x3c, 0x00, 0x30, 0x90, 0x3e, 0x00 }), Expect::isRefused });

        const auto hugeDeltas = [] (int count) {
            Bytes events = note (0, 60);

            for (int i = 0; i < count; ++i)
            {
                putVlq (events, 0x0fffffff);
                events.insert (events.end(), { 0xff, 0x01, 0x00 });
            }

            return join ({ events, note (0, 67) });
        };

        cases.push_back ({ "huge delta times", file (hugeDeltas (40)), Expect::loads });
        cases.push_back ({ "huge delta times at one tick a beat", file (hugeDeltas (40), { 1, 1, 1 }), Expect::loads });
        auto farEnd = fourBeats();
        putVlq (farEnd, 0x0fffffff);
        farEnd.insert (farEnd.end(), { 0xff, 0x2f, 0x00 });
        cases.push_back ({ "an end of track a long way off", file (farEnd, { 1, 1, 1 }), Expect::loads });

        // Many events.
        cases.push_back ({ "twenty thousand notes at one tick", file ([] {
                               Bytes events;

                               for (int i = 0; i < 20000; ++i)
                                   events.insert (events.end(), { 0x00, (std::uint8_t) (0x90 | (i % 16)), (std::uint8_t) (i % 128), 0x64 });

                               return events;
                           }()),
                           Expect::loads });
        cases.push_back ({ "ten thousand notes over many bars", file ([] {
                               Bytes events;

                               for (int i = 0; i < 10000; ++i)
                               {
                                   const auto more = note (7, (std::uint8_t) (36 + i % 48), (std::uint8_t) (i % 16));
                                   events.insert (events.end(), more.begin(), more.end());
                               }

                               return events;
                           }()),
                           Expect::loads });

        return cases;
    }

    const fuzzing::Target midiFile { "midi_file", midiFileCases, runMidiFile, {} };
    const fuzzing::Registration registration { midiFile };
}
