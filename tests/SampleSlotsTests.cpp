/*
 * Exercises the processor's five sample slots: loading files and built-in sounds, stepping to
 * neighbours, restoring saved references, and publishing, emptying and removing layers. Most tests
 * run on a fixture that makes a fresh processor and a folder of its own, in which helpers write
 * good, damaged or deceptive files. After an operation the tests compare the slot's sample pointer
 * with the one in both engines, then the reference text, the layer count and samplesChangeCount.
 * That counter is read before each operation, because it tells a refused request, which leaves it
 * alone, from one that changed a slot. References are texts: "file:" and a path, "builtin:" and a
 * number, or empty.
 */
#include "content/BuiltinSounds.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using testing_support::writeAudio;

    /** A different tone per channel, so that swapped or dropped channels show. */
    juce::AudioBuffer<float> makeTones (int numChannels, int numFrames, double rate)
    {
        // Channel 0 carries 220 Hz, channel 1 carries 440 Hz and channel 2 carries 660 Hz, each at
        // half of full scale.
        juce::AudioBuffer<float> tones (numChannels, numFrames);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                tones.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (c + 1) * i / rate));

        return tones;
    }

    /** A 16-bit PCM WAV written byte by byte, so that its header can claim what it likes. */
    void writeRawWav (const juce::File& file, int rate, int numChannels, int numFrames, juce::uint32 claimedDataBytes)
    {
        // Only the two length fields use claimedDataBytes. The frames that follow are numFrames
        // long whatever the header says, so the two can disagree.
        juce::MemoryOutputStream out;
        const auto blockAlign = numChannels * 2;

        out.write ("RIFF", 4);
        // The 36 bytes are what follows this field before the sound data: 4 for "WAVE", 8 + 16 for
        // the format chunk and 8 for the header of the data chunk.
        out.writeInt ((int) (claimedDataBytes + 36));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) numChannels);
        out.writeInt (rate);
        out.writeInt (rate * blockAlign);
        out.writeShort ((short) blockAlign);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) claimedDataBytes);

        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < numChannels; ++c)
                out.writeShort ((short) (16000.0 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate)));

        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    /** An AIFF file of 4-bit mono frames, less than a byte each, and no sound chunk. */
    void writeNibbleAiff (const juce::File& file)
    {
        juce::MemoryOutputStream out;
        // AIFF stores its sample rate as a ten-byte extended float, which no stream method writes,
        // so the bytes are laid out by hand.
        const unsigned char rate48k[10] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };

        out.write ("FORM", 4);
        // The form type takes 4 bytes, the COMM header 8 and its body 18, which is 2 + 4 + 2 + 10
        // for the channels, frames, bits and rate.
        out.writeIntBigEndian (4 + 8 + 18);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian (1);
        out.writeIntBigEndian (1000);
        // Four bits in one channel make half a byte per frame, which whole-number division turns
        // into zero bytes.
        out.writeShortBigEndian (4);
        out.write (rate48k, sizeof (rate48k));

        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    /** Puts a metadata chunk of 64 zero bytes, whose header claims the given length, first in a
        WAV (little-endian) or AIFF (big-endian) file, and grows the container's length to match. */
    void insertChunk (const juce::File& file, const char* type, juce::uint32 claimedLength, bool bigEndian)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        juce::MemoryOutputStream chunk;
        chunk.write (type, 4);

        if (bigEndian)
            chunk.writeIntBigEndian ((int) claimedLength);
        else
            chunk.writeInt ((int) claimedLength);

        // The chunk always carries 64 bytes, so a claimed length of 64 is truthful and a larger
        // one runs into or past what follows. An even length also needs no padding byte.
        chunk.writeRepeatedByte (0, 64);
        // Offset 12 lies just behind the container's id, length and form type, so a reader meets
        // this chunk before any other.
        bytes.insert (chunk.getData(), chunk.getDataSize(), 12);

        // The container's length leaves out its own first 8 bytes. It has to be updated, or the
        // file would be inconsistent even where the chunk tells the truth.
        const auto containerLength = (juce::uint32) (bytes.getSize() - 8);

        // Writes the length in the container's byte order: for i = 0 the shift is 24 bits in a
        // big-endian file and 0 in a little-endian one.
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (char) ((containerLength >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xff);

        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // A silent sample of 64 frames that never passes through a file or through preparation, for
    // tests that only care which object sits in which slot.
    std::shared_ptr<tvx::SampleData> makeSample (const juce::String& name)
    {
        auto sample = std::make_shared<tvx::SampleData>();
        sample->buffer.setSize (1, 64);
        // setSize alone does not promise zeroed memory.
        sample->buffer.clear();
        sample->name = name;
        return sample;
    }

    /** The rms of what remains of a loaded channel once the written one, scaled by the gain that
        channel 0 shows, is taken away: small when preparation only scaled the file. */
    float residual (const juce::AudioBuffer<float>& loaded, const juce::AudioBuffer<float>& written, int channel)
    {
        // cross / energy is the least-squares gain between the two versions of channel 0. The
        // written buffer must be at least as long as the loaded one and must not be silent there,
        // or the reads would run over or the division would have no meaning.
        double cross = 0.0, energy = 0.0;

        for (int i = 0; i < loaded.getNumSamples(); ++i)
        {
            cross += (double) loaded.getSample (0, i) * written.getSample (0, i);
            energy += (double) written.getSample (0, i) * written.getSample (0, i);
        }

        const auto gain = cross / energy;
        double sum = 0.0;

        // The gain of channel 0 is used for every channel. A channel that was swapped, dropped or
        // scaled differently therefore leaves a large remainder.
        for (int i = 0; i < loaded.getNumSamples(); ++i)
            sum += std::pow (loaded.getSample (channel, i) - gain * written.getSample (channel, i), 2.0);

        return (float) std::sqrt (sum / loaded.getNumSamples());
    }

    /** Frees a reader that a FIFO would hold in open() forever, and records that it had to. */
    class FifoGuard
    {
    public:
        explicit FifoGuard (const juce::File& fifo)
            : watcher ([this, path = fifo.getFullPathName().toStdString()] {
                // The promise's shared state exists from its construction, so this works even if
                // the destructor sets the value before the thread gets here.
                auto done = finished.get_future();

                // Repeats every ten seconds until the guard ends, because the code under test may
                // open the FIFO more than once.
                while (done.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
                {
                    // Set before the open and whatever its result, so a guarded scope that
                    // outlasts ten seconds fails the test in any case.
                    fired = true;
                    // Opening the write end releases a reader that is blocked in open(), and
                    // closing it again gives that reader an end of file. O_NONBLOCK makes the open
                    // fail at once when nobody is reading, so the watcher itself cannot hang.
                    const auto fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);

                    if (fd >= 0)
                        ::close (fd);
                }
            })
        {
        }

        ~FifoGuard()
        {
            // The order matters: the signal ends the wait, the join waits for the thread to
            // finish, and only then is the flag final.
            finished.set_value();
            watcher.join();
            EXPECT_FALSE (fired) << "a FIFO was opened for reading";
        }

    private:
        std::promise<void> finished;
        std::atomic<bool> fired { false };
        // Declared last, because members are built in order of declaration and the thread uses the
        // promise and the flag as soon as it starts.
        std::thread watcher;
    };

    class SampleSlots : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The running test's name is part of the path, so files of one test cannot turn up
            // when another steps through its folder.
            folder = testing_support::temporaryHome().getChildFile ("slots").getChildFile (testing::UnitTest::GetInstance()->current_test_info()->name());
            // Removes what an interrupted earlier run may have left behind.
            folder.deleteRecursively();
            ASSERT_TRUE (folder.createDirectory());
            processor = testing_support::makeProcessor();
        }

        void TearDown() override
        {
            // The processor goes first, so that it no longer exists when its files are deleted.
            processor.reset();
            folder.deleteRecursively();
        }

        // The defaults give a tenth of a second of stereo. A file of the same name is written
        // anew, which some tests use to bring back one they deleted.
        juce::File toneFile (const juce::String& name, int numChannels = 2, double rate = 44100.0, int numFrames = 4410)
        {
            const auto file = folder.getChildFile (name);
            writeAudio (file, makeTones (numChannels, numFrames, rate), rate);
            return file;
        }

        // The fixed seed makes the junk the same on each run. An existing file is overwritten, so
        // this can also spoil a sound that was loaded before.
        juce::File garbageFile (const juce::String& name)
        {
            const auto file = folder.getChildFile (name);
            juce::MemoryBlock junk (4000);
            juce::Random (7).fillBitsRandomly (junk.getData(), junk.getSize());
            file.replaceWithData (junk.getData(), junk.getSize());
            return file;
        }

        // Opening a FIFO for reading blocks until a writer comes, and none does here. Code that
        // might open it has to run under a FifoGuard.
        juce::File fifo (const juce::String& name)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
            return file;
        }

        int changes() const { return processor->samplesChangeCount.load(); }

        /** Checks that the slot and both engines hold the sample, and the slot the reference. */
        void expectSlot (int slot, const tvx::SampleData* sample, const juce::String& reference)
        {
            SCOPED_TRACE (testing::Message() << "slot " << slot);
            // Pointers are compared, not contents: the slot and both engines must share one
            // object, or all hold null for an empty slot.
            EXPECT_EQ (processor->slotSamples[(size_t) slot].get(), sample);
            EXPECT_EQ (processor->engineA.getSample (slot), sample);
            EXPECT_EQ (processor->engineB.getSample (slot), sample);
            // The stored text and the accessor's answer are checked separately, since the accessor
            // is the way other threads read it.
            EXPECT_EQ (processor->slotReferences[(size_t) slot], reference);
            EXPECT_EQ (processor->slotReference (slot), reference);
        }

        juce::File folder;
        std::unique_ptr<TavelikAudioProcessor> processor;
    };

    juce::String fileReference (const juce::File& file)
    {
        return "file:" + file.getFullPathName();
    }
}

//==============================================================================
TEST_F (SampleSlots, EveryFileTypeLoadsIntoItsSlot)
{
    struct Case
    {
        const char* fileName;
        int slot, fileChannels;
        double rate;
        bool lossless;
    };

    const Case cases[] {
        { "stereo.wav", 0, 2, 44100.0, true },
        { "mono.aiff", 1, 1, 22050.0, true },
        { "hires.flac", 2, 2, 48000.0, true },
        { "vorbis.ogg", 3, 2, 44100.0, false },
        { "three channels.wav", 4, 3, 96000.0, true }, // keeps its first two
    };

    // A stale message is planted so that the first successful load has to clear it.
    processor->slotStatusText = "an earlier failure";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);

        // Half a second at the file's own rate, for example 22050 frames at 44.1 kHz.
        const auto written = makeTones (c.fileChannels, (int) c.rate / 2, c.rate);
        const auto file = folder.getChildFile (c.fileName);
        writeAudio (file, written, c.rate);
        const auto before = changes();

        ASSERT_TRUE (processor->loadSampleFile (c.slot, file));

        const auto& sample = processor->slotSamples[(size_t) c.slot];
        ASSERT_NE (sample, nullptr);
        expectSlot (c.slot, sample.get(), fileReference (file));
        EXPECT_EQ (sample->name, file.getFileNameWithoutExtension());
        EXPECT_EQ (sample->sampleRate, c.rate);
        EXPECT_GT (sample->period, 0.0);
        // A lower bound, since loading can only raise the count: a sound in slot 4 needs at least
        // five layers.
        EXPECT_GE (processor->layerCount, c.slot + 1);
        EXPECT_EQ (changes(), before + 1);
        EXPECT_TRUE (processor->slotStatusText.isEmpty());
        ASSERT_EQ (sample->buffer.getNumChannels(), std::min (c.fileChannels, 2));

        // A lossy codec changes the waveform, so only lossless files are compared sample by
        // sample.
        if (c.lossless)
        {
            // Fatal, because residual reads the written buffer at every index of the loaded one.
            ASSERT_EQ (sample->buffer.getNumSamples(), written.getNumSamples());

            for (int channel = 0; channel < sample->buffer.getNumChannels(); ++channel)
                EXPECT_LT (residual (sample->buffer, written, channel), 1.0e-3f) << "channel " << channel;
        }
    }
}

TEST_F (SampleSlots, LongFilesAreCutToTwentySeconds)
{
    const auto file = toneFile ("minute.wav", 2, 44100.0, 60 * 44100);

    ASSERT_TRUE (processor->loadSampleFile (2, file));

    const auto& sample = processor->slotSamples[2];
    ASSERT_NE (sample, nullptr);
    // Twenty seconds at 44100 frames a second. The tone is loud throughout, so preparation trims
    // nothing more.
    EXPECT_EQ (sample->buffer.getNumSamples(), 882000);
    EXPECT_EQ (sample->sampleRate, 44100.0);
    EXPECT_GE (processor->layerCount, 3);
}

TEST_F (SampleSlots, HeaderLimits)
{
    struct Case
    {
        const char* name;
        int rate, channels, frames;
        // The length the header claims, which may differ from the frames really written.
        juce::uint32 claimedFrames;
        int expectedFrames; // 0: refused
    };

    const Case cases[] {
        { "rate below 1 kHz", 999, 1, 2000, 2000, 0 },
        { "rate above 384 kHz", 384001, 2, 2000, 2000, 0 },
        { "rate of 384 kHz", 384000, 2, 2000, 2000, 2000 },
        { "a single frame", 48000, 1, 1, 1, 0 },
        { "two frames", 48000, 1, 2, 2, 2 },
        { "three thousand channels", 48000, 3000, 10, 10, 0 }, // a frame the reader cannot step through
        // Hours claimed, one second there: 20 s are read, the missing part is silence and is
        // trimmed to a faded tail of 10 ms.
        { "a header that claims hours", 48000, 2, 48000, 0x7ffffff0u / 4u, 48000 + 480 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto file = folder.getChildFile (juce::String (c.name) + ".wav");
        // Frames become bytes through the channel count and two bytes a sample. The long claim is
        // divided by 4 in the table, so for stereo it comes back to 0x7ffffff0 here and does not
        // overflow 32 bits.
        writeRawWav (file, c.rate, c.channels, c.frames, c.claimedFrames * (juce::uint32) c.channels * 2u);

        const bool loaded = processor->loadSampleFile (1, file);
        // The result is checked before the slot, because after a refusal slot 1 may still hold the
        // sound of an earlier row.
        ASSERT_EQ (loaded, c.expectedFrames > 0);

        if (loaded)
        {
            EXPECT_EQ (processor->slotSamples[1]->buffer.getNumSamples(), c.expectedFrames);
            EXPECT_EQ (processor->slotSamples[1]->sampleRate, (double) c.rate);
        }
    }

    const auto nibbles = folder.getChildFile ("nibbles.aiff");
    writeNibbleAiff (nibbles);
    // A frame of less than a byte has to be refused by its header alone, as this file has no sound
    // chunk.
    EXPECT_FALSE (processor->loadSampleFile (1, nibbles));
}

TEST_F (SampleSlots, MetadataChunksThatRunPastTheFileAreRefused)
{
    // The framework's readers would allocate such a chunk at the size it claims.
    struct Case
    {
        const char* fileName;
        const char* chunk;
        juce::uint32 claimedLength;
        bool loads;
    };

    const Case cases[] {
        { "truthful.wav", "smpl", 64, true },
        { "overrun.wav", "smpl", 0xfffffff0u, false },
        { "overrun cue.wav", "cue ", 0x7ffffff0u, false },
        { "truthful.aiff", "INST", 64, true },
        { "overrun.aiff", "INST", 0xfffffff0u, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);

        const auto file = toneFile (c.fileName);
        // The extension picks the byte order, so chunk and container lengths are written the way
        // the format reads them.
        insertChunk (file, c.chunk, c.claimedLength, file.hasFileExtension (".aiff"));

        EXPECT_EQ (processor->loadSampleFile (0, file), c.loads);
        // After a refusal the slot keeps naming the last file that did load, so the comparison
        // must come out false.
        EXPECT_EQ (processor->slotReference (0) == fileReference (file), c.loads);
    }
}

TEST_F (SampleSlots, FailedLoadKeepsTheSlotAndReportsIt)
{
    const auto good = toneFile ("good.wav");
    // The content is a valid WAV, so only the extension can be the reason for refusing it.
    const auto wavAsText = folder.getChildFile ("tone.txt");
    ASSERT_TRUE (good.copyFileTo (wavAsText));
    folder.getChildFile ("folder.wav").createDirectory();
    folder.getChildFile ("empty.flac").create();

    const juce::File badFiles[] {
        folder.getChildFile ("missing.wav"),
        garbageFile ("corrupt.wav"),
        garbageFile ("corrupt.ogg"),
        folder.getChildFile ("empty.flac"),
        folder.getChildFile ("folder.wav"),
        wavAsText,
        fifo ("pipe.wav"),
    };

    for (const auto& bad : badFiles)
    {
        SCOPED_TRACE (bad.getFileName());

        // Each round ends with the slot emptied, so the good file is loaded again. That also
        // clears the message and puts the file at the head of the recent list.
        ASSERT_TRUE (processor->loadSampleFile (1, good));
        EXPECT_TRUE (processor->slotStatusText.isEmpty());
        const int layers = processor->layerCount;
        const auto before = changes();

        {
            // The inner scope makes the guard finish and report right after the load. For the
            // entries that are no FIFO it only waits and ends.
            const FifoGuard guard (bad);
            EXPECT_FALSE (processor->loadSampleFile (1, bad));
        }

        // The user's sound stays where it was.
        EXPECT_NE (processor->slotSamples[1], nullptr);
        EXPECT_EQ (processor->slotReference (1), fileReference (good));
        // The message has to name the file that failed, not just say that something did.
        EXPECT_TRUE (processor->slotStatusText.contains (bad.getFileName())) << processor->slotStatusText;
        EXPECT_EQ (processor->layerCount, layers);
        EXPECT_EQ (changes(), before);

        // Restored from a state, the same file is missing: the slot is empty but still names it.
        {
            const FifoGuard guard (bad);
            // Restoring differs from loading: a failed load keeps the old sound, while a failed
            // restore drops it and keeps the new reference.
            EXPECT_FALSE (processor->restoreSlotReference (1, fileReference (bad)));
        }

        expectSlot (1, nullptr, fileReference (bad));
        EXPECT_GT (changes(), before);

        // Neither the failed load nor the failed restore may reach the recent list.
        const auto recent = recentSamples();
        ASSERT_FALSE (recent.isEmpty());
        EXPECT_EQ (recent[0], good.getFullPathName());
        EXPECT_FALSE (recent.contains (bad.getFullPathName()));
    }

    // Outside the five slots nothing is tried and nothing changes.
    const auto before = changes();
    EXPECT_FALSE (processor->loadSampleFile (5, good));
    EXPECT_FALSE (processor->loadSampleFile (-1, good));
    EXPECT_EQ (changes(), before);
}

TEST_F (SampleSlots, RecentListPutsEachLoadFirst)
{
    const auto original = toneFile ("recent.wav");
    std::vector<juce::File> files;

    for (int i = 0; i < 13; ++i)
    {
        files.push_back (folder.getChildFile ("recent" + juce::String (i) + ".wav"));
        // Copies with the same content count as separate entries, since the list goes by path.
        ASSERT_TRUE (original.copyFileTo (files.back()));
        ASSERT_TRUE (processor->loadSampleFile (0, files.back()));
    }

    // The thirteenth distinct file pushed the first one out.
    auto recent = recentSamples();
    ASSERT_EQ (recent.size(), 12);

    // The newest comes first: entry 0 is files[12] and entry 11 is files[1], with files[0]
    // dropped.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (recent[i], files[(size_t) (12 - i)].getFullPathName()) << i;

    // A file already in the list moves to the front, once.
    ASSERT_TRUE (processor->loadSampleFile (3, files[5]));
    // files[5] stood at position 7. Moving it to the front pushes positions 0 to 6 down by one and
    // leaves those behind it alone, so files[1] is still last.
    recent = recentSamples();
    ASSERT_EQ (recent.size(), 12);
    EXPECT_EQ (recent[0], files[5].getFullPathName());
    // The search starts at index 1, behind the entry just checked, so a second copy would be
    // found.
    EXPECT_EQ (recent.indexOf (files[5].getFullPathName(), false, 1), -1);
    EXPECT_EQ (recent[1], files[12].getFullPathName());
    EXPECT_EQ (recent[11], files[1].getFullPathName());
}

TEST_F (SampleSlots, SteppingWalksTheFolderInNameOrderSkippingWhatFails)
{
    // Upper and lower case are mixed on purpose: the expected order a, B, bad, C, d, pipe holds
    // only if case is ignored.
    const auto a = toneFile ("a.wav");
    const auto b = toneFile ("B.aiff", 1);
    const auto c = toneFile ("C.FLAC");
    const auto d = toneFile ("d.ogg");
    garbageFile ("bad.wav");
    const auto pipe = fifo ("pipe.wav");
    ASSERT_TRUE (a.copyFileTo (folder.getChildFile ("notes.txt")));
    folder.getChildFile ("sub").createDirectory();
    // A valid sound in a subfolder, which the walk must not descend to.
    writeAudio (folder.getChildFile ("sub").getChildFile ("e.wav"), makeTones (1, 1000, 44100.0), 44100.0);

    ASSERT_TRUE (processor->loadSampleFile (2, a));

    const std::pair<int, juce::File> steps[] {
        { +1, b },
        { +1, c },
        { +1, d },
        { +1, a }, // "bad.wav" after B and the pipe at the end are skipped
        { -1, d },
        { -1, c },
        { -1, b },
        { -1, a },
    };

    // Covers the whole walk, because the pipe is passed when stepping forwards from d and again
    // when stepping backwards from a.
    const FifoGuard guard (pipe);

    for (const auto& [delta, expected] : steps)
    {
        SCOPED_TRACE (testing::Message() << delta << " to " << expected.getFileName());

        const auto before = changes();
        processor->stepSlotSample (2, delta);

        const auto& sample = processor->slotSamples[2];
        ASSERT_NE (sample, nullptr);
        expectSlot (2, sample.get(), fileReference (expected));
        EXPECT_EQ (sample->name, expected.getFileNameWithoutExtension());
        // Files skipped on the way do not count: a step is one change however many it tried.
        EXPECT_EQ (changes(), before + 1);
        EXPECT_EQ (recentSamples()[0], expected.getFullPathName());
    }
}

TEST_F (SampleSlots, SteppingWhenTheCurrentFileIsGoneOrAlone)
{
    // A deleted current file: the first file of the list, whichever the direction.
    for (const int delta : { +1, -1 })
    {
        SCOPED_TRACE (delta);

        // Written again for each direction, since the round before deleted the current file.
        const auto first = toneFile ("1.wav");
        const auto current = toneFile ("2.wav");
        toneFile ("3.wav");

        ASSERT_TRUE (processor->loadSampleFile (0, current));
        ASSERT_TRUE (current.deleteFile());
        processor->stepSlotSample (0, delta);

        EXPECT_EQ (processor->slotReferences[0], fileReference (first));
    }

    // The only file in its folder is loaded again.
    const auto soloFolder = folder.getChildFile ("solo");
    ASSERT_TRUE (soloFolder.createDirectory());
    const auto solo = soloFolder.getChildFile ("solo.flac");
    writeAudio (solo, makeTones (2, 4410, 44100.0), 44100.0);
    ASSERT_TRUE (processor->loadSampleFile (0, solo));
    const auto* loadedFirst = processor->slotSamples[0].get();
    const auto before = changes();

    // With one file in the folder the step wraps round to the file it started from. A new object
    // and one more change show that it was really read again.
    processor->stepSlotSample (0, +1);

    EXPECT_NE (processor->slotSamples[0].get(), loadedFirst);
    ASSERT_NE (processor->slotSamples[0], nullptr);
    EXPECT_EQ (processor->slotReferences[0], fileReference (solo));
    EXPECT_EQ (changes(), before + 1);
}

TEST_F (SampleSlots, SteppingWhereNothingLoadsKeepsTheSlot)
{
    const auto current = toneFile ("current.wav");
    garbageFile ("other.wav");
    ASSERT_TRUE (processor->loadSampleFile (4, current));
    // Holding a reference keeps the sample alive, so its address cannot be reused and the pointer
    // comparison below means the same object.
    const auto kept = processor->slotSamples[4];

    // The current file itself turns unreadable as well.
    garbageFile ("current.wav");

    for (const int delta : { +1, -1 })
    {
        const auto before = changes();
        // The step tries the other file and comes round to the current one, which now fails too,
        // so the old sound must stay without a change being counted.
        processor->stepSlotSample (4, delta);

        expectSlot (4, kept.get(), fileReference (current));
        EXPECT_EQ (changes(), before);
        EXPECT_FALSE (processor->slotStatusText.isEmpty());
    }

    // A reference whose folder has gone: nothing to step to, nothing changes.
    processor->publishSampleData (3, nullptr, "file:" + folder.getChildFile ("gone").getChildFile ("x.wav").getFullPathName());
    const auto before = changes();
    processor->stepSlotSample (3, +1);
    EXPECT_EQ (processor->slotSamples[3], nullptr);
    EXPECT_EQ (changes(), before);
}

TEST_F (SampleSlots, SteppingThroughTheBuiltinSoundsWraps)
{
    const auto names = builtinSoundNames();
    ASSERT_EQ (names.size(), 107);

    struct Case
    {
        const char* reference;
        int delta, expectedKind;
    };

    // Numbers wrap at 107: 106 + 1 gives 0, 0 - 1 gives 106, and 200 - 1 = 199 gives 199 - 107 =
    // 92. A text that is no built-in reference counts as an empty slot and lands on sound 0.
    const Case cases[] {
        { "builtin:106", +1, 0 },
        { "builtin:0", -1, 106 },
        { "builtin:41", +1, 42 },
        { "", +1, 0 }, // an empty slot lands on sound 0 either way
        { "", -1, 0 },
        { "something else", -1, 0 },
        { "builtin:12 and text", +1, 13 }, // the number is read like atoi
        { "builtin:200", -1, 92 },
        { "builtin:99999999999999999999", +1, -1 }, // any sound, but no overflow
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << '"' << c.reference << "\" " << c.delta);

        // Only the text matters to the step, so no sample is published with it.
        processor->publishSampleData (1, nullptr, c.reference);
        const auto before = changes();
        processor->stepSlotSample (1, c.delta);

        const auto& sample = processor->slotSamples[1];
        ASSERT_NE (sample, nullptr);
        const auto reference = processor->slotReferences[1];
        ASSERT_TRUE (reference.startsWith ("builtin:"));
        const auto kind = reference.fromFirstOccurrenceOf (":", false, false).getIntValue();

        // A negative expectation means that just the range is checked, since the number in that
        // row does not fit an int.
        if (c.expectedKind >= 0)
        {
            EXPECT_EQ (reference, "builtin:" + juce::String (c.expectedKind));
        }

        // Fatal, because kind is the index into the names on the next line.
        ASSERT_TRUE (kind >= 0 && kind < 107) << reference;
        EXPECT_EQ (sample->name, names[kind]);
        EXPECT_EQ (sample->sampleRate, 48000.0);
        EXPECT_EQ (processor->engineA.getSample (1), sample.get());
        EXPECT_EQ (processor->engineB.getSample (1), sample.get());
        EXPECT_EQ (changes(), before + 1);
    }

    // Outside the five slots stepping does nothing.
    const auto before = changes();
    processor->stepSlotSample (5, +1);
    processor->stepSlotSample (-1, -1);
    EXPECT_EQ (changes(), before);
}

TEST_F (SampleSlots, UnknownBuiltinNumbersAreMissingSounds)
{
    // The first number is one past the last sound, which is 106.
    for (const int kind : { 107, -1, 1000 })
    {
        SCOPED_TRACE (kind);

        // Loaded afresh each round, since the restore at the end of the last one emptied the slot.
        // It also has to clear the message left by the unknown number.
        processor->loadBuiltinSample (2, 5);
        ASSERT_NE (processor->slotSamples[2], nullptr);
        EXPECT_TRUE (processor->slotStatusText.isEmpty());
        const auto before = changes();

        // Chosen directly, an unknown number is ignored and reported.
        processor->loadBuiltinSample (2, kind);
        // The pointer is taken from the slot itself, so this checks that both engines still agree
        // with it and that the reference still names sound 5.
        expectSlot (2, processor->slotSamples[2].get(), "builtin:5");
        EXPECT_FALSE (processor->slotStatusText.isEmpty());
        EXPECT_EQ (changes(), before);

        // Restored from a state, it is a missing sound whose reference is kept.
        EXPECT_FALSE (processor->restoreSlotReference (2, "builtin:" + juce::String (kind)));
        expectSlot (2, nullptr, "builtin:" + juce::String (kind));
        EXPECT_GT (changes(), before);
    }

    EXPECT_TRUE (processor->restoreSlotReference (2, "builtin:7"));
    EXPECT_NE (processor->slotSamples[2], nullptr);
    // An empty reference is a valid state and restores successfully, although the slot ends up
    // without a sample.
    EXPECT_TRUE (processor->restoreSlotReference (2, ""));
    expectSlot (2, nullptr, "");

    const auto before = changes();
    processor->loadBuiltinSample (5, 0);
    processor->loadBuiltinSample (-1, 0);
    EXPECT_FALSE (processor->restoreSlotReference (5, "builtin:0"));
    EXPECT_EQ (changes(), before);
}

TEST_F (SampleSlots, NewProcessorHoldsItsStartupSound)
{
    // Whether a new processor starts with a sound depends on the edition being built, so both
    // outcomes are covered.
    if (edition::loadsStartupSound)
    {
        ASSERT_NE (processor->slotSamples[0], nullptr);
        expectSlot (0, processor->slotSamples[0].get(), "builtin:0");
        EXPECT_EQ (processor->slotSamples[0]->name, builtinSoundNames()[0]);
        EXPECT_EQ (processor->slotSamples[0]->sampleRate, 48000.0);
    }
    else
    {
        expectSlot (0, nullptr, "");
    }

    for (int slot = 1; slot < TavelikAudioProcessor::numSlots; ++slot)
        expectSlot (slot, nullptr, "");

    // One layer is the minimum, even where slot 0 starts out empty.
    EXPECT_EQ (processor->layerCount, 1);
}

TEST_F (SampleSlots, RemovingALayerMovesTheOnesAbove)
{
    static constexpr int numSlots = TavelikAudioProcessor::numSlots;
    // These parameters travel with the sound when a layer above moves down.
    const std::array<const char*, 8> moved { "Level", "Start", "Length", "Rev", "Pitch", "Mode", "Att", "Rel" };
    // These belong to the position and keep their values whatever is removed.
    const std::array<const char*, 2> staying { "Dec", "Loop" };

    struct Case
    {
        int removed, usedSlots, selected;
        int expectedLayers, expectedSelected;
    };

    // In the first row two layers are left after the removal, so a selection of 2 falls back to 1,
    // the last of them. Removing the only layer clears its sound but leaves the count at 1.
    const Case cases[] {
        { 0, 3, 2, 2, 1 }, // slots 3 and 4 empty
        { 1, 3, 0, 2, 0 },
        { 4, 5, 4, 4, 3 },
        { 0, 1, 0, 1, 0 },  // the only layer
        { 2, 5, -1, 4, 0 }, // a negative selection becomes 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "removing " << c.removed << " of " << c.usedSlots);

        // A new processor for each row, so no parameter value or layer count carries over from the
        // one before.
        processor = testing_support::makeProcessor();
        auto& apvts = processor->apvts;
        std::array<std::shared_ptr<tvx::SampleData>, numSlots> samples;
        std::array<juce::String, numSlots> references;
        std::array<std::array<float, 10>, numSlots> values {};

        for (int slot = 0; slot < numSlots; ++slot)
        {
            if (slot < c.usedSlots)
            {
                samples[(size_t) slot] = makeSample ("layer " + juce::String (slot));
                references[(size_t) slot] = "file:/samples/layer" + juce::String (slot) + ".wav";
            }

            processor->publishSampleData (slot, samples[(size_t) slot], references[(size_t) slot]);

            // Every parameter of every slot gets a value of its own (as far as its steps allow).
            for (size_t f = 0; f < 10; ++f)
            {
                auto* parameter = apvts.getParameter (slotParamId (slot, f < 8 ? moved[f] : staying[f - 8]));
                ASSERT_NE (parameter, nullptr);
                // The values run from 1/60 for the first field of slot 0 to 50/60 for the last
                // field of slot 4. They are all different and within the range of 0 to 1, so a
                // value that moved to the wrong place shows.
                const auto wanted = (float) (slot * 10 + (int) f + 1) / 60.0f;
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->convertFrom0to1 (wanted)));
                // Read back instead of assumed, because a stepped parameter may have rounded the
                // wanted value.
                values[(size_t) slot][f] = parameter->getValue();
            }
        }

        // Set after publishing, which raises the count by itself, so that the row's own numbers
        // apply.
        processor->layerCount = c.usedSlots;
        processor->selectedSlot = c.selected;
        const auto before = changes();

        processor->removeSlot (c.removed);

        EXPECT_EQ (processor->layerCount, c.expectedLayers);
        EXPECT_EQ (processor->selectedSlot, c.expectedSelected);
        EXPECT_GT (changes(), before);

        for (int slot = 0; slot < numSlots; ++slot)
        {
            SCOPED_TRACE (testing::Message() << "slot " << slot);

            // Which earlier slot this position's sound and moved parameters come from; -1: cleared.
            const int from = slot < c.removed ? slot : (slot < numSlots - 1 ? slot + 1 : -1);
            expectSlot (slot, from >= 0 ? samples[(size_t) from].get() : nullptr, from >= 0 ? references[(size_t) from] : "");

            for (size_t f = 0; f < 10; ++f)
            {
                const auto* field = f < 8 ? moved[f] : staying[f - 8];
                auto* parameter = apvts.getParameter (slotParamId (slot, field));
                // Moved fields take the value from the source slot, or their default where nothing
                // moved in. The staying ones are compared with the slot's own earlier value.
                const auto expected = f >= 8 ? values[(size_t) slot][f]
                                             : (from >= 0 ? values[(size_t) from][f] : parameter->getDefaultValue());
                EXPECT_NEAR (parameter->getValue(), expected, 1.0e-6f) << field;
            }
        }
    }

    // Outside the five slots nothing moves.
    const auto before = changes();
    const int layers = processor->layerCount;
    processor->removeSlot (5);
    processor->removeSlot (-1);
    EXPECT_EQ (changes(), before);
    EXPECT_EQ (processor->layerCount, layers);
}

TEST_F (SampleSlots, PublishingRaisesTheLayerCountButNeverLowersIt)
{
    // An empty slot published above the layers in use does not add a layer.
    auto before = changes();
    // A new processor has one layer and keeps it here, yet publishing nothing still counts as a
    // change.
    processor->publishSampleData (4, nullptr, "");
    EXPECT_EQ (processor->layerCount, 1);
    EXPECT_EQ (changes(), before + 1);

    auto sample = makeSample ("three");
    // A weak pointer watches the sample without keeping it alive.
    std::weak_ptr<tvx::SampleData> watch = sample;
    before = changes();

    // The test gives up its own reference by moving it, otherwise the sample could never expire at
    // the end. Slot 3 needs four layers.
    processor->publishSampleData (3, std::move (sample), "file:/samples/three.wav");
    EXPECT_EQ (processor->layerCount, 4);
    EXPECT_EQ (changes(), before + 1);

    // A sound in a lower slot leaves the higher count as it is.
    processor->publishSampleData (1, makeSample ("one"), "file:/samples/one.wav");
    EXPECT_EQ (processor->layerCount, 4);

    before = changes();
    processor->publishSampleData (3, nullptr, "");
    // Publishing null over the highest sound keeps its layer. Counting layers out is left to
    // emptySlot.
    EXPECT_EQ (processor->layerCount, 4);
    EXPECT_EQ (changes(), before + 1);
    expectSlot (3, nullptr, "");

    // Neither the processor nor an engine keeps the replaced sample alive.
    EXPECT_TRUE (watch.expired());
}

TEST_F (SampleSlots, EmptyingASlotCountsOutTheEmptyLayersAboveTheHighestSound)
{
    struct Case
    {
        std::vector<int> filled;
        int layers, selected, emptied;
        int layersAfter, selectedAfter;
    };

    // In the second row sound 3 goes and sound 1 becomes the highest, so five layers shrink to two
    // and the selection falls from 4 to 1. In the third row sound 3 stays, so four layers remain
    // around the gap.
    const std::vector<Case> cases {
        { { 0, 2 }, 3, 2, 2, 1, 0 },    // the highest sound goes: back to one layer
        { { 0, 1, 3 }, 5, 4, 3, 2, 1 }, // empty layers above the new highest go too
        { { 0, 1, 3 }, 4, 0, 1, 4, 0 }, // a gap below a sound stays a layer
        { { 0 }, 1, 0, 0, 1, 0 },       // slot 0 is never counted out
        { { 1, 2 }, 3, 2, 0, 3, 2 },    // emptying slot 0 keeps the count
        { { 0, 1 }, 2, 1, 5, 2, 1 },    // outside the slots: nothing
        { { 0, 1 }, 2, 1, -1, 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "emptied " << c.emptied << " of " << c.layers << " layers");

        // All rows share one processor, so the slots are cleared of the previous row's sounds
        // first.
        for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
            processor->publishSampleData (slot, nullptr, "");

        for (const auto slot : c.filled)
            processor->publishSampleData (slot, makeSample ("s" + juce::String (slot)), "builtin:" + juce::String (slot));

        // Assigned directly, since publishing never lowers the count that an earlier row or a
        // higher slot left behind.
        processor->layerCount = c.layers;
        processor->selectedSlot = c.selected;
        const auto before = changes();

        processor->emptySlot (c.emptied);

        EXPECT_EQ (processor->layerCount, c.layersAfter);
        EXPECT_EQ (processor->selectedSlot, c.selectedAfter);

        if (c.emptied < 0 || c.emptied >= TavelikAudioProcessor::numSlots)
        {
            EXPECT_EQ (changes(), before);
            continue;
        }

        // Only a minimum is required, so emptying may count more than one change.
        EXPECT_GT (changes(), before);
        expectSlot (c.emptied, nullptr, "");
    }
}

TEST_F (SampleSlots, ReferencesCanBeReadWhileTheMessageThreadReplacesThem)
{
    // Two texts of very different length, the long one with "first" forty times over, so a read
    // that mixed them would match neither.
    const juce::String first ("file:/samples/" + juce::String::repeatedString ("first", 40) + ".wav");
    const juce::String second ("builtin:17");
    processor->publishSampleData (0, nullptr, first);

    std::atomic<bool> stop { false };
    std::atomic<int> strangeReads { 0 };

    std::thread reader ([&] {
        while (! stop)
        {
            // Takes a copy through the accessor while the main thread replaces the stored text.
            const auto seen = processor->slotReference (0);

            // Strange reads are only counted here and judged after the join, so the reader thread
            // makes no test assertions of its own.
            if (seen != first && seen != second)
                ++strangeReads;
        }
    });

    // Fresh copies, so that every replaced text is freed at once: a reader that copied it
    // without the lock would touch freed memory.
    for (int i = 0; i < 100000; ++i)
        processor->publishSampleData (0, nullptr, juce::String (((i % 2) == 0 ? second : first).toRawUTF8()));

    // The flag has to be set before the join, or the reader would never leave its loop.
    stop = true;
    reader.join();

    EXPECT_EQ (strangeReads.load(), 0);
    // A slot outside the five gives an empty text.
    EXPECT_EQ (processor->slotReference (5), "");
}
