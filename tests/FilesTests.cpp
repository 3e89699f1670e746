/*
 * Checks that patterns, lines, sidechain shapes, MIDI files and WAV bounces survive the trip
 * through the disk, and that unusable input changes nothing. The round trips write with one
 * processor, p, and read with a fresh one, q, so a value can only arrive through the file; the
 * refusal tests compare the state text before and after instead. The bounce tests render to a WAV,
 * read it back and measure its samples, with beats and build length worked out from the tempo.
 * Each test makes its own processor, but the folders on disk are shared, so files left behind can
 * be seen by other tests that list or number them.
 */
#include "content/FactoryPresets.h"
#include "edition/Edition.h"
#include "engine/CustomHits.h"
#include "processor/ItemFiles.h"
#include "processor/StateXml.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <cmath>
#include <functional>

using testing_support::makeProcessor;

namespace
{
    // Reads the plain value, not the 0 to 1 one. The id must exist: getRawParameterValue gives
    // null for an unknown id, and the result is dereferenced at once.
    float param (TavelikAudioProcessor& p, const juce::String& id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    // Takes the name as it ends up on disk, not as it was typed: a line saved as "a/b:c" is looked
    // up here as "abc".
    juce::File itemFile (const char* folder, const juce::String& name)
    {
        return userDataFolder (folder).getChildFile (name + ".xml");
    }

    // Returns null when the file can't be opened or parsed. Time stamps stay in ticks, and
    // readFrom pairs each note-on with its note-off, which the export test relies on.
    std::unique_ptr<juce::MidiFile> readMidi (const juce::File& file)
    {
        juce::FileInputStream in (file);
        auto midi = std::make_unique<juce::MidiFile>();
        return in.openedOk() && midi->readFrom (in) ? std::move (midi) : nullptr;
    }

    /** A one-track MIDI file of (start beat, end beat, key) notes. */
    juce::File writeMidi (const juce::String& name, int ticks, const std::vector<std::tuple<double, double, int>>& notes,
                          bool leadingEmptyTrack = false)
    {
        juce::MidiFile file;
        // Beats become time stamps by multiplying with this number, so at 480 ticks a note at beat
        // 1.5 is stamped 720.
        file.setTicksPerQuarterNote (ticks);

        if (leadingEmptyTrack)
        {
            // A first track with only a tempo in it, 500000 microseconds per beat or 120 BPM, so
            // an importer that looks at track 0 alone finds no notes.
            juce::MidiMessageSequence tempo;
            tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
            file.addTrack (tempo);
        }

        juce::MidiMessageSequence track;

        for (const auto& [start, end, key] : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 90), start * ticks);

            // An end at or before the start leaves the note open on purpose: { 0.5, 0.0, 60 }
            // writes a note-on without a note-off.
            if (end > start)
                track.addEvent (juce::MidiMessage::noteOff (1, key), end * ticks);
        }

        track.updateMatchedPairs();
        file.addTrack (track);

        const auto target = testing_support::temporaryHome().getChildFile (name);
        // FileOutputStream appends to an existing file, so an old file of this name has to go
        // first.
        target.deleteFile();
        juce::FileOutputStream out (target);
        // Format 0 allows a single track, so the extra tempo track needs format 1. The stream is
        // flushed when it goes out of scope on return, before the caller reads the file.
        file.writeTo (out, leadingEmptyTrack ? 1 : 0);
        return target;
    }
}

TEST (ItemFiles, eachKindRoundTrips)
{
    auto p = makeProcessor();
    p->setParameterById ("pattern", 3.0f);
    p->sequenceSteps[4].store (-5);
    p->setParameterById ("seqOn", 1.0f);
    p->setCustomHits ({ { 0.0 }, { 1.5 }, { 3.0 } });
    p->sidechainShapes[0][7].store (0.125f);
    p->setParameterById ("scDepth1", 0.4f);
    p->setParameterById ("bandLow", 220.0f);

    // A repeating ramp of seven different values, 0 to 6/7, so that a shifted or flattened line
    // would show in the comparison below.
    for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
        p->laneValues[lanes::delay][(size_t) i].store ((float) (i % 7) / 7.0f);

    // The spaces around the name are trimmed for the file name, while the one inside it stays.
    ASSERT_TRUE (p->savePattern ("  My pump  "));
    EXPECT_TRUE (itemFile ("Patterns", "My pump").existsAsFile());
    ASSERT_TRUE (p->saveLine (lanes::delay, "a/b:c"));
    EXPECT_TRUE (itemFile ("Lines", "abc").existsAsFile());
    ASSERT_TRUE (p->saveShaper ("shape"));

    auto q = makeProcessor();
    ASSERT_TRUE (q->loadPattern (itemFile ("Patterns", "My pump")));
    EXPECT_FLOAT_EQ (param (*q, "pattern"), 3.0f);
    EXPECT_EQ (q->sequenceSteps[4].load(), -5);
    EXPECT_EQ (hitsToText (q->currentHits()), hitsToText (p->currentHits()));

    // Saved from the delay lane and loaded into the reverb lane: a line file is not tied to the
    // lane it came from.
    ASSERT_TRUE (q->loadLine (lanes::reverb, itemFile ("Lines", "abc")));

    // 97 leaves a remainder of 6 when divided by 7, so successive probes land on different values
    // of the ramp. The tolerance leaves room for rounding in the file's text.
    for (int i = 0; i < TavelikAudioProcessor::laneSize; i += 97)
        EXPECT_NEAR (q->laneValues[lanes::reverb][(size_t) i].load(), p->laneValues[lanes::delay][(size_t) i].load(), 5.0e-4f);

    ASSERT_TRUE (q->loadShaper (itemFile ("Sidechain", "shape")));
    EXPECT_FLOAT_EQ (q->sidechainShapes[0][7].load(), 0.125f);
    EXPECT_FLOAT_EQ (param (*q, "scDepth1"), 0.4f);
    EXPECT_FLOAT_EQ (param (*q, "bandLow"), 220.0f);
    // This test never sets scOn; loading a shape is expected to leave the sidechain switched on,
    // and with no preset selected, as the -1 below says.
    EXPECT_FLOAT_EQ (param (*q, "scOn"), 1.0f);
    EXPECT_EQ (q->currentSidechainPreset, -1);

    // Counts the whole folder, so it holds only while other tests remove the line files they make.
    EXPECT_EQ (listUserXmlFiles ("Lines").size(), 1);
}

TEST (ItemFiles, refusedNamesAndForeignFilesChangeNothing)
{
    auto p = makeProcessor();

    // Names of which nothing usable remains: empty, blank, only dots or only separators. Each must
    // be refused with a message for the user.
    for (const auto* name : { "", "   ", "..", "/\\:", "." })
    {
        EXPECT_FALSE (p->savePattern (name)) << name;
        EXPECT_TRUE (p->itemStatusText.isNotEmpty());
    }

    EXPECT_FALSE (p->saveChops ("nothing")) << "no chop pattern is held";

    // A file of another kind is refused, and a broken one is nothing at all.
    juce::XmlElement line ("QuenzelLines");
    // The root tag has one letter more than the QuenzelLine that loadLine accepts in the next
    // test, so loadLine has to refuse this file as well.
    line.setAttribute ("values", "1,1,1");
    const auto lineFile = itemFile ("Patterns", "actually a line");
    line.writeTo (lineFile);
    const auto broken = itemFile ("Patterns", "broken");
    broken.replaceWithText ("<QuenzelPattern pattern=");

    // Taken after the failed saves and compared after all twelve failed loads, so a loader that
    // applies half a file before giving up is caught. An empty difference means equal states.
    const auto before = p->stateText();

    for (const auto& file : { lineFile, broken, itemFile ("Patterns", "missing") })
    {
        EXPECT_FALSE (p->loadPattern (file));
        EXPECT_FALSE (p->loadChops (file));
        EXPECT_FALSE (p->loadShaper (file));
        EXPECT_FALSE (p->loadLine (lanes::hp, file));
    }

    EXPECT_EQ (testing_support::firstStateDifference (p->stateText(), before), "");
    lineFile.deleteFile();
    broken.deleteFile();
}

TEST (ItemFiles, linesResampleAndValuesAreLimited)
{
    auto p = makeProcessor();
    const auto file = itemFile ("Lines", "odd");

    juce::XmlElement line ("QuenzelLine");
    // 512 values, fewer than the lane holds, so loading has to stretch them. Slots 0 and 1 both
    // get the first value, 2 limited to 1, and slot 2 gets the second, -1 limited to 0. Blending
    // neighbours would put 0.5 in slot 1.
    line.setAttribute ("values", formatFloatList ([] (int i) { return i % 2 == 0 ? 2.0f : -1.0f; }, 512));
    line.writeTo (file);
    ASSERT_TRUE (p->loadLine (lanes::reverb, file));
    EXPECT_FLOAT_EQ (p->laneValues[lanes::reverb][0].load(), 1.0f);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::reverb][1].load(), 1.0f);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::reverb][2].load(), 0.0f);

    // A single value is no line. Slot 0 must still hold the 1.0 from the load before, not 0.5.
    line.setAttribute ("values", "0.5");
    line.writeTo (file);
    EXPECT_FALSE (p->loadLine (lanes::reverb, file));
    EXPECT_FLOAT_EQ (p->laneValues[lanes::reverb][0].load(), 1.0f);
    file.deleteFile();

    juce::XmlElement pattern ("QuenzelPattern");
    pattern.setAttribute ("pattern", 99);
    // Steps are rounded with ties going to the even number, 2.5 to 2 and 3.5 to 4, then limited to
    // 24 either way. Rounding halves up would give 3 for the first.
    pattern.setAttribute ("seq", "2.5,3.5,90,-90");
    pattern.setAttribute ("hits", "-3,0.5,1e9,nan,2:-4");
    const auto patternFile = itemFile ("Patterns", "hostile");
    pattern.writeTo (patternFile);
    ASSERT_TRUE (p->loadPattern (patternFile));
    EXPECT_FLOAT_EQ (param (*p, "pattern"), 24.0f);
    EXPECT_EQ (p->sequenceSteps[0].load(), 2);
    EXPECT_EQ (p->sequenceSteps[1].load(), 4);
    EXPECT_EQ (p->sequenceSteps[2].load(), 24);
    EXPECT_EQ (p->sequenceSteps[3].load(), -24);

    // Negative, far and unreadable beats go; a negative gate becomes an automatic one.
    const auto hits = p->currentHits();
    ASSERT_EQ (hits.size(), 2u);
    EXPECT_DOUBLE_EQ (hits[0].beat, 0.5);
    EXPECT_DOUBLE_EQ (hits[1].beat, 2.0);
    EXPECT_DOUBLE_EQ (hits[1].gate, 0.0);
    patternFile.deleteFile();
}

TEST (MidiFiles, hitsExportReadsBackAndImportsTheSame)
{
    auto p = makeProcessor();
    p->setParameterById ("length", 3.0f); // 8 bars
    // With no gap before the drop, the last note can run to the very end of the build, which the
    // tick check below counts on.
    p->setParameterById ("dropGap", 0.0f);
    p->currentBpm.store (126.0);
    p->setCustomHits ({ { 0.0 }, { 1.0 } });

    const auto file = p->exportMidiFile (true);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().startsWith ("Quenzel Pattern "));

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    bool tempoFound = false;

    // Looks for the raw tempo event, ff 51 03, followed by three bytes of microseconds per beat.
    // 60000000 / 126 is 476190, or 07 44 1e in hex. Adding 5 to i, rather than subtracting it from
    // the size, keeps a very short file from wrapping round.
    for (size_t i = 0; i + 5 < bytes.getSize(); ++i)
        if (data[i] == 0xff && data[i + 1] == 0x51 && data[i + 2] == 0x03)
            tempoFound = data[i + 3] == 0x07 && data[i + 4] == 0x44 && data[i + 5] == 0x1e;

    EXPECT_TRUE (tempoFound);

    auto midi = readMidi (file);
    ASSERT_NE (midi, nullptr);
    EXPECT_EQ (midi->getTimeFormat(), 960);
    ASSERT_EQ (midi->getNumTracks(), 1);

    juce::MidiMessageSequence track (*midi->getTrack (0));
    std::vector<std::pair<double, double>> notes;
    bool timeSignature = false;

    for (auto* event : track)
    {
        if (event->message.isTimeSignatureMetaEvent())
        {
            int numerator = 0, denominator = 0;
            event->message.getTimeSignatureInfo (numerator, denominator);
            timeSignature = numerator == 4 && denominator == 4;
        }

        if (event->message.isNoteOn())
        {
            EXPECT_EQ (event->message.getNoteNumber(), 60);
            EXPECT_EQ (event->message.getVelocity(), 100);
            // Has to stop the test here, since the next line follows the pointer.
            ASSERT_NE (event->noteOffObject, nullptr);
            notes.emplace_back (event->message.getTimeStamp(), event->noteOffObject->message.getTimeStamp());
        }
    }

    EXPECT_TRUE (timeSignature);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0], std::make_pair (0.0, 960.0));
    // A hit without its own gate lasts until the next hit, and the last one until the end of the
    // build: 8 bars * 4 beats * 960 ticks = 30720.
    EXPECT_EQ (notes[1], std::make_pair (960.0, 30720.0));

    // The second export under the same name is a new file.
    const auto second = p->exportMidiFile (true);
    EXPECT_TRUE (second.getFileName().contains ("(2)"));
    EXPECT_TRUE (file.existsAsFile());

    auto q = makeProcessor();
    q->setParameterById ("length", 3.0f);
    ASSERT_TRUE (q->importMidiHits (file));
    const auto hits = q->currentHits();
    ASSERT_EQ (hits.size(), 2u);
    EXPECT_NEAR (hits[0].beat, 0.0, 1.0e-9);
    EXPECT_NEAR (hits[1].beat, 1.0, 1.0e-9);
    // The automatic gate comes back as a real length: the exported note lasted 960 ticks, so the
    // import holds 1 beat.
    EXPECT_NEAR (hits[0].gate, 1.0, 1.0e-9);

    file.deleteFile();
    second.deleteFile();
}

TEST (MidiFiles, importOfMadeFiles)
{
    auto p = makeProcessor();
    p->setParameterById ("length", 3.0f);

    // Format 0, one bar, four beats: 32 hits over eight bars, each with its note's length.
    ASSERT_TRUE (p->importMidiHits (writeMidi ("beats.mid", 480, { { 0.0, 0.5, 60 }, { 1.0, 1.5, 60 }, { 2.0, 2.5, 60 }, { 3.0, 3.5, 60 } })));
    auto hits = p->currentHits();
    // The one-bar file is repeated to fill the build: 4 notes * 8 bars = 32. Hit 5 is then the
    // second note of the second bar, at beat 4 + 1.
    ASSERT_EQ (hits.size(), 32u);
    EXPECT_NEAR (hits[5].beat, 5.0, 1.0e-9);
    EXPECT_NEAR (hits[5].gate, 0.5, 1.0e-9);

    // Format 1 with the notes in the second track, two keys: the melody comes too.
    const auto seqModeBefore = param (*p, "seqMode");
    ASSERT_TRUE (p->importMidiHits (writeMidi ("melody.mid", 480, { { 5.5, 6.0, 62 }, { 6.0, 6.25, 65 } }, true)));
    hits = p->currentHits();
    ASSERT_FALSE (hits.empty());
    // The whole empty bar before the first note is dropped while its place within the bar is kept:
    // 5.5 - 4 = 1.5.
    EXPECT_NEAR (hits[0].beat, 1.5, 1.0e-9);
    EXPECT_FLOAT_EQ (param (*p, "seqMode"), 1.0f);
    EXPECT_NE (param (*p, "seqMode"), seqModeBefore);
    ASSERT_NE (p->notePattern, nullptr);
    ASSERT_EQ (p->notePattern->notes.size(), 2u);
    // Semitones count from key 60, so 62 gives 2 and 65 gives 5.
    EXPECT_EQ (p->notePattern->notes[0].semitone, 2);
    EXPECT_EQ (p->notePattern->notes[1].semitone, 5);

    // A note without its note-off lasts a quarter beat.
    ASSERT_TRUE (p->importMidiHits (writeMidi ("open.mid", 480, { { 0.5, 0.0, 60 } })));
    EXPECT_NEAR (p->currentHits()[0].gate, 0.25, 1.0e-9);

    // The first four characters are those of a real MIDI file, so the refusal must come from what
    // follows them.
    const auto notMidi = testing_support::temporaryHome().getChildFile ("not.mid");
    notMidi.replaceWithText ("MThd but not really");
    const auto before = p->stateText();
    EXPECT_FALSE (p->importMidiHits (notMidi));
    EXPECT_FALSE (p->importMidiNotes (notMidi));
    EXPECT_EQ (testing_support::firstStateDifference (p->stateText(), before), "");
}

TEST (WavBounce, lengthsNameAndFormat)
{
    auto p = makeProcessor();
    // prepareToPlay does not itself store the rate and block size that getSampleRate and
    // getBlockSize return, so they are set first.
    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    p->setParameterById ("length", 3.0f);
    p->currentBpm.store (126.0);
    p->loadBuiltinSample (2, 0);
    p->setParameterById ("s2Level", 0.8f);

    const auto file = p->bounceToWav();
    ASSERT_TRUE (file.existsAsFile()) << p->itemStatusText;
    EXPECT_TRUE (file.getFileName().endsWith (" - 126.0 BPM - 8 bar.wav"));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);
    // 32 beats at 126 BPM and 48 kHz are 731428 whole samples. The upper bound adds 384000, so the
    // tail may last at most 8 seconds.
    EXPECT_GE (reader->lengthInSamples, 731428);
    EXPECT_LE (reader->lengthInSamples, 1115428);
    // Closes the file, which some systems would otherwise refuse to delete at the end of the test.
    reader.reset();

    const auto second = p->bounceToWav();
    EXPECT_TRUE (second.getFileName().contains ("(2)"));

    // No tempo from the host: 20 BPM, not a division by zero.
    p->currentBpm.store (0.0);
    p->setParameterById ("length", 0.0f);
    const auto slow = p->bounceToWav();
    ASSERT_TRUE (slow.existsAsFile());
    EXPECT_TRUE (slow.getFileName().contains ("20.0 BPM - 1 bar"));

    for (const auto& f : { file, second, slow })
        f.deleteFile();
}

namespace
{
    // An unknown name is recorded as a failure, but the index 0 is still returned so that the
    // caller can go on. Callers add 1, as loadPreset numbers the factory presets from 1.
    int factoryIndexOf (const char* name)
    {
        const auto& presets = factoryPresets();

        for (size_t i = 0; i < presets.size(); ++i)
            if (juce::String (presets[i].name) == name)
                return (int) i;

        ADD_FAILURE() << "no preset named " << name;
        return 0;
    }

    /** The bounce of a factory preset at 126 BPM and 48 kHz, read back, with its build length. */
    struct Bounced
    {
        juce::AudioBuffer<float> audio;
        // In samples, rounded down; everything from this index on is tail.
        int build = 0;
        double beatsPerSample = 0.0;
        int latency = 0;
    };

    // The change runs after the preset is loaded, so its settings win, and before the build length
    // is taken, so a changed length is counted too.
    Bounced bounceFactoryPreset (const char* name, const std::function<void (TavelikAudioProcessor&)>& change = {})
    {
        auto p = makeProcessor();
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        p->currentBpm.store (126.0);
        EXPECT_TRUE (p->loadPreset (factoryIndexOf (name) + 1));

        if (change)
            change (*p);

        Bounced bounced;
        bounced.beatsPerSample = 126.0 / 60.0 / 48000.0;
        // Beats divided by beats per sample: 8 bars give 32 / 0.00004375 = 731428.57, kept as
        // 731428.
        bounced.build = (int) std::floor (p->snapshotParameters().bars * 4.0 / bounced.beatsPerSample);
        bounced.latency = p->getLatencySamples();

        const auto file = p->bounceToWav();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

        // The audio stays empty here, so the length checks in the calling tests fail before they
        // index into it.
        if (reader == nullptr)
        {
            ADD_FAILURE() << "no bounce of " << name;
            return bounced;
        }

        bounced.audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&bounced.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        reader.reset();
        file.deleteFile();
        return bounced;
    }

    // Covers from up to but not including to, over all channels. An empty or reversed range gives
    // 0.
    float peakOf (const juce::AudioBuffer<float>& audio, int from, int to)
    {
        float peak = 0.0f;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            peak = std::max (peak, audio.getMagnitude (c, from, std::max (0, to - from)));

        return peak;
    }
}

TEST (WavBounce, aTapeStopBuildEndsInSilenceAndStaysSilent)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect starts no voices: its bounce has nothing of a build to stop";

    // The tape runs down to the drop; after it the build does not come back, neither its
    // voices nor the effects it fed, which the tape stop had taken along.
    const auto bounced = bounceFactoryPreset ("Tape Stop Drop");
    const auto& audio = bounced.audio;
    ASSERT_GE (audio.getNumSamples(), bounced.build);

    // The next check is relative to this peak, so a bounce that was silent throughout must fail
    // here first.
    const float peak = peakOf (audio, 0, bounced.build);
    ASSERT_GT (peak, 0.1f);
    // The last 480 samples, 10 ms at 48 kHz, must be below a twentieth of the peak. The limit for
    // the tail is fixed instead, at -70 dB or about 0.0003.
    EXPECT_LT (peakOf (audio, bounced.build - 480, bounced.build), 0.05f * peak);
    EXPECT_LT (peakOf (audio, bounced.build, audio.getNumSamples()), std::pow (10.0f, -70.0f / 20.0f));
}

TEST (WavBounce, aSidechainPresetsTailKeepsPumpingAtTheTempo)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect starts no voices: its bounce has no tail to pump";

    // "Classic Pump" over a sine that rings through the whole tail: after the build the song
    // plays on, and the sidechain ducks at every beat of it as it did in the build.
    auto sine = std::make_shared<tvx::SampleData>();
    sine->sampleRate = 48000.0;
    sine->buffer.setSize (1, 48000 * 14);

    for (int i = 0; i < sine->buffer.getNumSamples(); ++i)
        sine->buffer.setSample (0, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 48000.0));

    // Without the pattern envelope, which, closed after the last hit, would rightly keep the
    // tail silent.
    const auto bounced = bounceFactoryPreset ("Classic Pump", [&sine] (TavelikAudioProcessor& p) {
        p.publishSampleData (0, sine, "test:sine");
        p.setParameterById ("gateMix", 0.0f);
    });
    const auto& audio = bounced.audio;
    const int tailBeats = (int) ((audio.getNumSamples() - bounced.build) * bounced.beatsPerSample);
    // The loop at the end measures twelve beats, so the tail must hold that many.
    ASSERT_GE (tailBeats, 12);

    // The file starts after the look-ahead, and the song's beats are the build's.
    const auto rmsBetween = [&] (double fromBeat, double toBeat) {
        // One beat is about 22857 samples here. The latency is taken off both ends, so the length
        // of the window stays the same.
        const auto from = (int) (fromBeat / bounced.beatsPerSample) - bounced.latency;
        const auto to = (int) (toBeat / bounced.beatsPerSample) - bounced.latency;
        return audio.getRMSLevel (0, from, to - from);
    };

    // Rounding up undoes the rounding down of the build: 731428 samples are 31.99998 beats, which
    // gives 32. The dip is then measured over 0.015 beats, about 343 samples, so a small error in
    // the beat's position would already miss it.
    const int firstTailBeat = (int) std::ceil (bounced.build * bounced.beatsPerSample);

    // The pump's dip at the start of each beat against its plateau after the middle; a tail
    // that repeated one block instead would dip every 512 samples, at no beat in particular.
    for (int beat = firstTailBeat; beat < firstTailBeat + 12; ++beat)
        EXPECT_LT (rmsBetween (beat, beat + 0.015), 0.6f * rmsBetween (beat + 0.5, beat + 0.9)) << beat;
}

TEST (WavBounce, nothingToPlayAndUnwritableFolders)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 512);

    // With every slot empty there is nothing to render, and the bounce answers with an empty File.
    for (int slot = 0; slot < 5; ++slot)
        p->removeSlot (slot);

    EXPECT_EQ (p->bounceToWav(), juce::File());

    // Gives the bounce something to play, so that the next failure can only come from the blocked
    // folder.
    p->loadBuiltinSample (0, 0);
    p->setParameterById ("s0Level", 1.0f);
    p->setParameterById ("length", 0.0f);

    // A plain file where the folders should be: nothing can be written under it, even as root.
    for (const auto* name : { "Bounces", "MIDI" })
    {
        const auto folder = userDataFolder (name);
        // The real folder is moved aside rather than deleted, so its contents can be put back
        // afterwards.
        const auto aside = folder.getSiblingFile (juce::String (name) + "-aside");
        ASSERT_TRUE (folder.moveFileTo (aside));
        ASSERT_TRUE (folder.replaceWithText ("in the way"));
    }

    EXPECT_EQ (p->bounceToWav(), juce::File());
    EXPECT_TRUE (p->itemStatusText.isNotEmpty());
    EXPECT_EQ (p->exportMidiFile (true), juce::File());
    EXPECT_TRUE (p->itemStatusText.isNotEmpty());

    for (const auto* name : { "Bounces", "MIDI" })
    {
        const auto blocker = userDataRoot().getChildFile (name);
        // The blocking file must be untouched, and no WAV may have landed beside it in the root
        // instead.
        EXPECT_EQ (blocker.loadFileAsString(), "in the way");
        EXPECT_EQ (blocker.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.wav").size(), 0);
        // The blocker has to make way before the real folder gets its name back, or later tests
        // would find a plain file there.
        blocker.deleteFile();
        blocker.getSiblingFile (juce::String (name) + "-aside").moveFileTo (blocker);
    }
}
