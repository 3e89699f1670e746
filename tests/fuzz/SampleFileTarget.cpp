// Sample files, through the processor's own loading into a slot. The first byte of an input
// picks the file's extension (so that every reader is reached), the rest is the file. A refused
// file must leave the slot as it was and say why; a loaded one must give a sample within the
// slot's limits with finite values, which renders finite output.

#include "FuzzTarget.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
    using fuzzing::Bytes;
    using fuzzing::Case;
    using fuzzing::cut;
    using fuzzing::Expect;
    using fuzzing::Outcome;
    using fuzzing::Verdict;

    /** The extensions an input's first byte picks from; the last is no sample type at all. */
    static constexpr std::array<const char*, 6> extensions { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".txt" };

    // The values index the extensions array above, so both lists must keep the same order. input()
    // writes one of them as an input's first byte, and runSampleFile takes that byte modulo 6,
    // which leaves 0 to 5 as they are.
    enum Extension : std::uint8_t
    {
        wav,
        aiff,
        flac,
        ogg,
        mp3,
        txt
    };

    // Both rate bounds are inclusive: the case list expects 384000 Hz to load, and 999 and 384001
    // Hz to be refused.
    struct SlotLimits
    {
        static constexpr int slot = 1;
        static constexpr double maximumSeconds = 20.0;
        static constexpr double lowestRate = 1000.0;
        static constexpr double highestRate = 384000.0;
    };

    // Reports the first limit that is broken, then scans the values only if none was.
    void checkSample (const tvx::SampleData& sample, Verdict& verdict)
    {
        const auto frames = sample.getNumFrames();
        const auto channels = sample.getNumChannels();
        static constexpr const char* outsideTheLimits = "a loaded sample is outside the slot's limits";

        // The rate test is negated so that NaN, which fails both comparisons, lands in the failing
        // branch. The length test comes last because it multiplies by the rate and casts to int,
        // which needs a finite rate in range: 44100 Hz allows 882000 frames and 384000 Hz allows
        // 7680000.
        if (channels < 1 || channels > 2)
            verdict.fail (outsideTheLimits, std::to_string (channels) + " channels");
        else if (! (sample.sampleRate >= SlotLimits::lowestRate && sample.sampleRate <= SlotLimits::highestRate))
            verdict.fail (outsideTheLimits, "a rate of " + std::to_string (sample.sampleRate));
        else if (frames < 1 || frames > (int) std::ceil (SlotLimits::maximumSeconds * sample.sampleRate))
            verdict.fail (outsideTheLimits, std::to_string (frames) + " frames at " + std::to_string (sample.sampleRate) + " Hz");

        for (int c = 0; c < channels && verdict.isSound(); ++c)
            for (int i = 0; i < frames; ++i)
                if (! std::isfinite (sample.buffer.getSample (c, i)))
                {
                    verdict.fail ("a loaded sample holds non-finite values",
                                  "frame " + std::to_string (i) + " of channel " + std::to_string (c) + " is " + std::to_string (sample.buffer.getSample (c, i)));
                    // This leaves only the frame loop; the isSound() test in the outer loop then
                    // keeps later channels from being scanned, so one bad value is reported.
                    break;
                }
    }

    // The processor is shared between runs, so a sample left in the slot would become the starting
    // state of the next input. Hence the slot's state is saved first and put back after a
    // successful load.
    Verdict runSampleFile (const std::uint8_t* data, std::size_t size)
    {
        auto& processor = fuzzing::sharedProcessor();
        const auto slot = SlotLimits::slot;
        // An empty input has no byte to choose with and counts as an empty .wav. Larger bytes wrap
        // round: 6 gives .wav again and 255 gives 255 % 6 = 3, .ogg.
        const auto* extension = extensions[size > 0 ? data[0] % extensions.size() : 0];
        // The size is tested before the selector byte is skipped, as size - 1 would wrap to a huge
        // length for an empty input.
        const fuzzing::TemporaryFile file (size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0, extension);

        // Must be read before the load. The refused branch compares against these two values, and
        // the loaded branch publishes them again at the end.
        const auto sampleBefore = processor.slotSamples[(size_t) slot];
        const auto referenceBefore = processor.slotReference (slot);
        const auto loaded = processor.loadSampleFile (slot, file.file());

        Verdict verdict;

        if (! loaded)
        {
            // Being refused is not a failure in itself; the verdict fails here only if the slot
            // changed or no reason was given.
            verdict.outcome = Outcome::refused;

            if (processor.slotSamples[(size_t) slot] != sampleBefore || processor.slotReference (slot) != referenceBefore)
                verdict.fail ("a refused file changed the slot", "the slot's sample or reference differs from before");

            if (processor.slotStatusText.isEmpty())
                verdict.fail ("a refused file gives no reason", "the slot's status text is empty");

            return verdict;
        }

        verdict.outcome = Outcome::loaded;
        const auto sample = processor.slotSamples[(size_t) slot];

        // A true result from loadSampleFile is not taken as proof that the slot holds something,
        // since checkSample dereferences the sample.
        if (sample == nullptr)
            verdict.fail ("a loaded file left the slot empty", "no sample in the slot");
        else
            checkSample (*sample, verdict);

        // Rendering waits until the sample itself has passed, so a bad sample is reported as such
        // and not as the bad output it might cause.
        if (verdict.isSound())
            if (const auto bad = fuzzing::checkRenders (processor); ! bad.empty())
                verdict.fail ("a loaded sample renders bad output", bad);

        // Has to follow the rendering, which needs the loaded sample in the slot. It also runs
        // when the verdict has failed, so that the next input starts from the same slot.
        processor.publishSampleData (slot, sampleBefore, referenceBefore);
        return verdict;
    }

    //==============================================================================
    // Files made byte by byte, so that every header field can be set to what no writer writes.

    /** The low numBytes bytes of the value; a field wider than the value is filled with zeros. */
    void putLE (Bytes& b, std::uint64_t value, int numBytes)
    {
        // Shifting a 64-bit value by 64 or more is undefined, hence the test on i. It matters for
        // the 65535-bit WAV case, whose samples are (65535 + 7) / 8 = 8192 bytes each. In the
        // plain case, 0x1234 in two bytes becomes 34 12.
        for (int i = 0; i < numBytes; ++i)
            b.push_back (i < 8 ? (std::uint8_t) (value >> (8 * i)) : 0);
    }

    // Most significant byte first, so 0x1234 in two bytes becomes 12 34. Places beyond the eighth
    // byte come out as leading zeros, which putExtended uses to write ten zero bytes.
    void putBE (Bytes& b, std::uint64_t value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            b.push_back (i < 8 ? (std::uint8_t) (value >> (8 * i)) : 0);
    }

    // Copies exactly four characters without a length check, so a tag must have at least four;
    // "fmt " needs its trailing space.
    void putTag (Bytes& b, const char* tag)
    {
        b.insert (b.end(), tag, tag + 4);
    }

    // The case list fills this by position, so reordering or inserting a field would silently
    // change what the cases mean.
    struct WavSpec
    {
        std::uint32_t formatTag = 1, channels = 2, rate = 48000, bits = 16, frames = 4800;
        // Signed and 64 bits wide so that -1 can mean "work it out" while 0 and 0xffffffff remain
        // values a case can ask for.
        std::int64_t blockAlign = -1, riffSize = -1, fmtSize = -1, dataSize = -1;
        // Only has an effect with format tag 3 and 32 bits.
        bool floatNaNs = false;
    };

    /** A canonical RIFF file: fmt chunk then data chunk holding a tone (or, for float data,
        NaNs and infinities when asked). Negative overrides mean "as it should be". */
    Bytes makeWav (const WavSpec& s)
    {
        // Rounds up to whole bytes: 12 bits take 2, 33 bits take 5, and 0 bits take none, which
        // leaves the data chunk empty.
        const auto bytesPerSample = (s.bits + 7) / 8;
        // An override changes only the header's block align and byte rate; the samples below are
        // still laid out at their real size.
        const auto align = s.blockAlign >= 0 ? (std::uint32_t) s.blockAlign : s.channels * bytesPerSample;
        Bytes samples;

        for (std::uint32_t frame = 0; frame < s.frames; ++frame)
        {
            const auto v = 0.5 * std::sin (0.05 * frame);

            // The header still states the full channel count, but at most eight are written, so
            // the case with 65535 channels stays at 10 * 8 * 2 = 160 bytes of samples.
            for (std::uint32_t c = 0; c < std::min (s.channels, 8u); ++c)
            {
                if (s.formatTag == 3 && s.bits == 32)
                {
                    auto f = (float) v;

                    // Frames cycle through NaN, infinity and 1.0e38, the last being finite but
                    // huge. The case using this expects a load, and checkSample rejects non-finite
                    // values, so the loader has to replace the first two.
                    if (s.floatNaNs)
                        f = frame % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (frame % 3 == 1 ? std::numeric_limits<float>::infinity() : 1.0e38f);

                    std::uint32_t bits;
                    // Copies the bit pattern; a plain conversion to an integer would turn every
                    // sample of this tone into 0.
                    std::memcpy (&bits, &f, 4);
                    putLE (samples, bits, 4);
                }
                else if (s.formatTag == 3 && s.bits == 64)
                {
                    std::uint64_t bits;
                    std::memcpy (&bits, &v, 8);
                    putLE (samples, bits, 8);
                }
                else
                {
                    const auto full = (std::int64_t) (v * 2147483647.0);
                    // The tone is scaled to 32 bits and shifted down to the sample's width: a
                    // value of 0.5 is 1073741823, which at 16 bits is shifted by 16 to 16383. The
                    // min keeps the shift from wrapping below zero for samples wider than four
                    // bytes.
                    putLE (samples, (std::uint64_t) (full >> (32 - std::min (32u, bytesPerSample * 8))), (int) bytesPerSample);
                }
            }
        }

        // As with the data size below, an override alters the stated size only; the 16 bytes of
        // the chunk's body are written regardless.
        const auto fmtSize = s.fmtSize >= 0 ? (std::uint32_t) s.fmtSize : 16u;
        const auto dataSize = s.dataSize >= 0 ? (std::uint32_t) s.dataSize : (std::uint32_t) samples.size();

        Bytes b;
        putTag (b, "RIFF");
        // Counts all that follows this field: WAVE, the fmt chunk with its header, the data header
        // and the samples. The default spec gives 4 + 8 + 16 + 8 + 19200 = 19236.
        putLE (b, s.riffSize >= 0 ? (std::uint64_t) s.riffSize : 4 + 8 + 16 + 8 + samples.size(), 4);
        putTag (b, "WAVE");
        putTag (b, "fmt ");
        putLE (b, fmtSize, 4);
        putLE (b, s.formatTag, 2);
        putLE (b, s.channels, 2);
        putLE (b, s.rate, 4);
        // Multiplied in 64 bits, of which putLE keeps the low 32, so extreme rates wrap in the
        // field.
        putLE (b, (std::uint64_t) s.rate * align, 4);
        putLE (b, align, 2);
        putLE (b, s.bits, 2);
        putTag (b, "data");
        putLE (b, dataSize, 4);
        b.insert (b.end(), samples.begin(), samples.end());
        return b;
    }

    /** The 80-bit extended float that AIFF stores its rate in. */
    void putExtended (Bytes& b, double value)
    {
        // Zero has no leading one bit to normalise, and the general path would give it a non-zero
        // exponent.
        if (value == 0.0)
        {
            putBE (b, 0, 10);
            return;
        }

        int exponent = 0;
        // frexp gives a mantissa from 0.5 up to 1, while the format stores one from 1 up to 2 with
        // its leading bit written out, hence the exponent - 1. For 44100 the exponent is 16,
        // stored as 16 - 1 + 16383 = 0x400e, and the mantissa starts ac 44. The value must be
        // finite.
        const auto mantissa = std::frexp (std::abs (value), &exponent);
        putBE (b, (value < 0 ? 0x8000u : 0u) | (std::uint32_t) (exponent - 1 + 16383), 2);
        putBE (b, (std::uint64_t) std::ldexp (mantissa, 64), 8);
    }

    // Filled by position in the case list, like WavSpec. Only commSize treats a negative value as
    // "work it out"; ssndOffset is written as given.
    struct AiffSpec
    {
        std::uint32_t channels = 1, bits = 16, frames = 4410;
        double rate = 44100.0;
        const std::uint8_t* rawRate = nullptr; // ten bytes written as they are, for NaN and infinity
        std::int64_t commSize = -1, ssndOffset = 0;
    };

    Bytes makeAiff (const AiffSpec& s)
    {
        const auto bytesPerSample = (s.bits + 7) / 8;
        Bytes samples;

        for (std::uint32_t frame = 0; frame < s.frames; ++frame)
        {
            // A 16-bit value, placed at the top of however many bytes a sample takes.
            const auto value = (std::uint16_t) (std::int16_t) (0.5 * std::sin (0.05 * frame) * 32767.0);

            for (std::uint32_t c = 0; c < std::min (s.channels, 8u); ++c)
                for (std::uint32_t byte = 0; byte < bytesPerSample; ++byte)
                    samples.push_back (byte == 0 ? (std::uint8_t) (value >> 8) : (byte == 1 ? (std::uint8_t) value : 0));
        }

        // Built apart from the file because its size, 18 bytes, is needed in the FORM length
        // before the chunk itself is written.
        Bytes comm;
        putBE (comm, s.channels, 2);
        putBE (comm, s.frames, 4);
        putBE (comm, s.bits, 2);

        if (s.rawRate != nullptr)
            comm.insert (comm.end(), s.rawRate, s.rawRate + 10);
        else
            putExtended (comm, s.rate);

        Bytes b;
        putTag (b, "FORM");
        // The 16 covers the SSND chunk's header and its offset and block size fields. The default
        // spec gives 4 + 8 + 18 + 16 + 8820 = 8866.
        putBE (b, 4 + 8 + comm.size() + 16 + samples.size(), 4);
        putTag (b, "AIFF");
        putTag (b, "COMM");
        putBE (b, s.commSize >= 0 ? (std::uint64_t) s.commSize : comm.size(), 4);
        b.insert (b.end(), comm.begin(), comm.end());
        putTag (b, "SSND");
        putBE (b, 8 + samples.size(), 4);
        putBE (b, (std::uint64_t) s.ssndOffset, 4);
        putBE (b, 0, 4);
        b.insert (b.end(), samples.begin(), samples.end());
        return b;
    }

    /** A real file from the framework's own writer for that format, a tenth of a second long. */
    Bytes writeWith (juce::AudioFormat& format, int channels, double rate, int bits, int quality = 0)
    {
        // The block outlives the inner scope on purpose: destroying the writer finishes the file
        // and deletes the stream, and only then are the bytes complete enough to read.
        juce::MemoryBlock block;
        {
            auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, quality));

            // No writer means the stream was not taken over, so the unique_ptr still frees it on
            // this return.
            if (writer == nullptr)
                return {};

            // The writer now owns the stream; without the release it would be deleted twice.
            stream.release();
            juce::AudioBuffer<float> tone (channels, (int) (rate / 10));

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < tone.getNumSamples(); ++i)
                    tone.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));

            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }

        return fuzzing::bytesOf (block);
    }

    Case input (std::string name, Extension extension, const Bytes& content, Expect expect)
    {
        // The braces make a vector of one byte with this value; parentheses would make that many
        // zero bytes.
        Bytes bytes { (std::uint8_t) extension };
        bytes.insert (bytes.end(), content.begin(), content.end());
        return { std::move (name), std::move (bytes), expect };
    }

    // Expect::either marks inputs whose loading is left to the reader; the slot checks in
    // runSampleFile run for them all the same.
    std::vector<Case> sampleFileCases()
    {
        std::vector<Case> cases;
        const auto wavFile = makeWav ({});

        // Files that are what they say.
        cases.push_back (input ("wav 16-bit stereo", wav, wavFile, Expect::loads));
        cases.push_back (input ("wav 8-bit mono at 8 kHz", wav, makeWav ({ 1, 1, 8000, 8, 800 }), Expect::loads));
        cases.push_back (input ("wav 24-bit", wav, makeWav ({ 1, 2, 96000, 24, 9600 }), Expect::loads));
        cases.push_back (input ("wav 32-bit float", wav, makeWav ({ 3, 2, 44100, 32, 4410 }), Expect::loads));
        cases.push_back (input ("wav 64-bit float", wav, makeWav ({ 3, 1, 44100, 64, 4410 }), Expect::either));
        cases.push_back (input ("wav at the highest rate", wav, makeWav ({ 1, 2, 384000, 16, 38400 }), Expect::loads));
        // checkSample allows two channels at most, so passing this case requires the loader to
        // reduce the three.
        cases.push_back (input ("wav with three channels", wav, makeWav ({ 1, 3, 48000, 16, 4800 }), Expect::loads));
        cases.push_back (input ("aiff 16-bit mono", aiff, makeAiff ({}), Expect::loads));

        juce::FlacAudioFormat flacFormat;
        juce::OggVorbisAudioFormat oggFormat;
        const auto flacFile = writeWith (flacFormat, 2, 48000.0, 16);
        const auto oggFile = writeWith (oggFormat, 2, 44100.0, 16, 4);
        cases.push_back (input ("flac", flac, flacFile, Expect::loads));
        cases.push_back (input ("ogg vorbis", ogg, oggFile, Expect::loads));

        // Nothing, or too little of a header.
        for (const auto extension : { wav, aiff, flac, ogg, mp3 })
            cases.push_back (input (std::string ("empty ") + extensions[extension], extension, {}, Expect::isRefused));

        // The header is 12 + 8 + 16 + 8 = 44 bytes, so none of these cuts reaches a sample. They
        // end after RIFF, after WAVE, after the fmt chunk's header, after its body, and one byte
        // short of the data chunk's end of header.
        for (const auto length : { 4, 12, 20, 36, 43 })
            cases.push_back (input ("wav cut to " + std::to_string (length) + " bytes", wav, cut (wavFile, (std::size_t) length), Expect::isRefused));

        for (const auto length : { (std::size_t) 4, (std::size_t) 42, flacFile.size() / 2 })
            cases.push_back (input ("flac cut to " + std::to_string (length) + " bytes", flac, cut (flacFile, length), Expect::either));

        for (const auto length : { (std::size_t) 4, (std::size_t) 58, oggFile.size() / 2 })
            cases.push_back (input ("ogg cut to " + std::to_string (length) + " bytes", ogg, cut (oggFile, length), Expect::either));

        // Sizes that lie.
        cases.push_back (input ("wav data chunk claiming 4 GB", wav, makeWav ({ 1, 2, 48000, 16, 100, -1, -1, -1, 0xffffffff }), Expect::either));
        cases.push_back (input ("wav data chunk of no bytes", wav, makeWav ({ 1, 2, 48000, 16, 0 }), Expect::isRefused));
        cases.push_back (input ("wav fmt chunk claiming 4 GB", wav, makeWav ({ 1, 2, 48000, 16, 4800, -1, -1, 0xffffffff }), Expect::isRefused));
        // A reader that trusts this size looks for the next chunk right after the format tag,
        // inside the fmt body.
        cases.push_back (input ("wav fmt chunk of two bytes", wav, makeWav ({ 1, 2, 48000, 16, 4800, -1, -1, 2 }), Expect::either));
        cases.push_back (input ("wav riff size of zero", wav, makeWav ({ 1, 2, 48000, 16, 4800, -1, 0 }), Expect::either));
        cases.push_back (input ("wav block align of zero", wav, makeWav ({ 1, 2, 48000, 16, 4800, 0 }), Expect::either));
        cases.push_back (input ("wav block align of 65535", wav, makeWav ({ 1, 2, 48000, 16, 4800, 65535 }), Expect::either));

        // Rates, channels and sample sizes no sample has.
        for (const auto rate : { 0u, 1u, 999u, 384001u, 0xffffffffu })
            cases.push_back (input ("wav at " + std::to_string (rate) + " Hz", wav, makeWav ({ 1, 2, rate, 16, 4800 }), Expect::isRefused));

        cases.push_back (input ("wav with no channels", wav, makeWav ({ 1, 0, 48000, 16, 4800 }), Expect::isRefused));
        cases.push_back (input ("wav with 65535 channels", wav, makeWav ({ 1, 65535, 48000, 16, 10 }), Expect::isRefused));

        // Just 16 frames, because the widest samples take 8192 bytes each: 16 * 2 * 8192 is
        // already 262144 bytes.
        for (const auto bits : { 0u, 1u, 7u, 12u, 33u, 255u, 65535u })
        {
            cases.push_back (input ("wav of " + std::to_string (bits) + "-bit samples", wav, makeWav ({ 1, 2, 48000, bits, 16 }),
                                    bits == 7 || bits == 12 ? Expect::isRefused : Expect::either));
        }

        cases.push_back (input ("wav of an unknown format tag", wav, makeWav ({ 0x1234, 2, 48000, 16, 4800 }), Expect::either));
        cases.push_back (input ("wav float samples holding NaN and infinity", wav, makeWav ({ 3, 2, 48000, 32, 4800, -1, -1, -1, -1, true }), Expect::loads));

        // Written as raw bytes since putExtended cannot express NaN or infinity. makeAiff copies
        // exactly ten bytes through the pointer, so each array must have that length.
        static constexpr std::uint8_t nanRate[10] { 0x7f, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 0 };
        static constexpr std::uint8_t infiniteRate[10] { 0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 };
        static constexpr std::uint8_t hugeRate[10] { 0x43, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0 };
        static constexpr std::uint8_t tinyRate[10] { 0x00, 0x01, 0x80, 0, 0, 0, 0, 0, 0, 0 };

        for (const auto& [name, raw] : { std::pair { "NaN", nanRate }, std::pair { "infinite", infiniteRate }, std::pair { "huge", hugeRate }, std::pair { "tiny", tinyRate } })
        {
            AiffSpec spec;
            spec.rawRate = raw;
            cases.push_back (input (std::string ("aiff at a ") + name + " rate", aiff, makeAiff (spec), Expect::isRefused));
        }

        cases.push_back (input ("aiff at zero Hz", aiff, makeAiff ({ 1, 16, 4410, 0.0 }), Expect::isRefused));
        cases.push_back (input ("aiff at a negative rate", aiff, makeAiff ({ 1, 16, 4410, -44100.0 }), Expect::isRefused));
        cases.push_back (input ("aiff with no channels", aiff, makeAiff ({ 0, 16, 4410 }), Expect::isRefused));
        cases.push_back (input ("aiff of 0-bit samples", aiff, makeAiff ({ 1, 0, 4410 }), Expect::isRefused));
        cases.push_back (input ("aiff COMM chunk of two bytes", aiff, makeAiff ({ 1, 16, 4410, 44100.0, nullptr, 2 }), Expect::either));
        cases.push_back (input ("aiff sound data offset beyond the file", aiff, makeAiff ({ 1, 16, 4410, 44100.0, nullptr, -1, 0x7fffffff }), Expect::either));

        // Something else under a sample file's name, and a sample file under another name.
        cases.push_back (input ("text named .wav", wav, fuzzing::bytesOf (juce::String ("RIFF? no, just text")), Expect::isRefused));
        cases.push_back (input ("flac named .wav", wav, flacFile, Expect::either));
        // The same bytes load as .wav in the first case, so only the extension can cause the
        // refusal.
        cases.push_back (input ("wav named .txt", txt, wavFile, Expect::isRefused));
        // The tag's size field holds seven bits per byte, so four times 0x7f claims 268435455
        // bytes in a file of 14.
        cases.push_back (input ("mp3 with an ID3 tag claiming 256 MB", mp3, { 'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f, 0xff, 0xfb, 0x90, 0x64 }, Expect::isRefused));
        cases.push_back (input (
            "mp3 of frame headers only", mp3, [] {
                Bytes frames;

                // Gives 8000 bytes in which each header is followed directly by the next, with no
                // audio data between them.
                for (int i = 0; i < 2000; ++i)
                    frames.insert (frames.end(), { 0xff, 0xfb, 0x90, 0x64 });

                return frames;
            }(),
            Expect::either));

        return cases;
    }

    const fuzzing::Target sampleFile { "sample_file", sampleFileCases, runSampleFile, {} };
    // Must stay below sampleFile: objects in one source file are initialised in the order they are
    // defined, and this one uses the target.
    const fuzzing::Registration registration { sampleFile };
}
