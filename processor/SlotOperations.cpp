// The five sample slots: loading sample files and built-in sounds, stepping through them,
// emptying and removing a layer, and the hand-over of a slot's sample to both engines.
#include "content/BuiltinSounds.h"
#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"
#include "processor/UserFolders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if ! JUCE_WINDOWS
    #include <sys/stat.h>
#endif

namespace
{
    struct SlotLimits
    {
        static constexpr double maximumSeconds = 20.0;
        static constexpr int maximumChannels = 2;
        static constexpr double lowestRate = 1000.0;
        static constexpr double highestRate = 384000.0;
        static constexpr double builtinRate = 48000.0;

        // The framework's WAV and AIFF readers step through a file in a small fixed buffer,
        // which a frame of many channels or wide samples would never advance (and one of less
        // than a byte would divide by zero); no real sample file comes near these.
        static constexpr unsigned int maximumFileChannels = 256;
        static constexpr unsigned int maximumBitsPerSample = 64;
    };

    struct ReferencePrefix
    {
        static constexpr const char* file = "file:";
        static constexpr const char* builtin = "builtin:";
    };

    struct StatusText
    {
        static constexpr const char* missing = "Sample not found: ";
        static constexpr const char* notASampleFile = "Not a sample file: ";
        static constexpr const char* unreadable = "Sample could not be read: ";
        static constexpr const char* unknownBuiltin = "Built-in sound not found: ";
        static constexpr const char* nothingToStep = "No other sample could be loaded";
    };

    /** The file types a slot opens, for loading and for stepping through a folder alike. */
    static constexpr std::array<const char*, 6> sampleFileExtensions { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" };

    /** The parameters that travel with a sample when the layers above a removed one move down.
        Decay and Loop stay with the slot position. */
    static constexpr std::array<const char*, 8> movedSlotFields { "Level", "Start", "Length", "Rev",
                                                                  "Pitch", "Mode", "Att", "Rel" };

    bool hasSampleFileExtension (const juce::File& file)
    {
        const auto extension = file.getFileExtension();

        return std::any_of (sampleFileExtensions.begin(), sampleFileExtensions.end(),
                            [&extension] (const char* e) { return extension.equalsIgnoreCase (e); });
    }

    /** True only for a regular file (or a link to one): opening a pipe or a device for
        reading could block the message thread or never end. */
    bool isRegularFile (const juce::File& file)
    {
#if JUCE_WINDOWS
        return file.existsAsFile();
#else
        struct stat info
        {
        };
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
    }

    /** WAV and AIFF readers allocate each metadata chunk at the size its header gives, so a
        chunk that claims to run past the end of the file (a broken or hostile file) is refused
        before a reader sees it. Only the audio chunk may run past the end, as in a recording
        that was cut off: no more than the slot's limit of it is read. */
    bool chunksFitTheFile (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return false;

        char magic[4] {};

        if (in.read (magic, 4) != 4)
            return true; // too short for either container; the readers turn it down

        const auto isChunk = [] (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; };
        const bool isRiff = isChunk (magic, "RIFF");
        const bool isIff = isChunk (magic, "FORM");

        if (! (isRiff || isIff || isChunk (magic, "RF64")))
            return true;

        const auto size = in.getTotalLength();
        const auto declared = (juce::int64) (juce::uint32) (isIff ? in.readIntBigEndian() : in.readInt());
        const auto end = isRiff || isIff ? std::min (size, 8 + declared) : size;
        const auto* audioChunk = isIff ? "SSND" : "data";
        in.skipNextBytes (4); // the form type

        while (in.getPosition() + 8 <= end)
        {
            char type[4] {};
            in.read (type, 4);
            const auto length = (juce::int64) (juce::uint32) (isIff ? in.readIntBigEndian() : in.readInt());
            const auto chunkEnd = in.getPosition() + length;

            if (chunkEnd > size)
                return isChunk (type, audioChunk);

            in.setPosition (isIff ? chunkEnd + (chunkEnd & 1) : chunkEnd + (length & 1));
        }

        return true;
    }

    juce::int64 wrapIndex (juce::int64 index, juce::int64 count) noexcept
    {
        return ((index % count) + count) % count;
    }

    /** Reads and prepares a sample file, or gives null and the reason for the status text.
        Reads at most 20 s of two channels whatever the header claims. */
    std::shared_ptr<tvx::SampleData> readSampleFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                     juce::String& failure)
    {
        const auto fileName = file.getFileName();

        if (! file.exists())
        {
            failure = TavelikAudioProcessor::missingSampleText (fileName);
            return {};
        }

        if (! hasSampleFileExtension (file) || ! isRegularFile (file))
        {
            failure = StatusText::notASampleFile + fileName;
            return {};
        }

        failure = StatusText::unreadable + fileName;

        if (! chunksFitTheFile (file))
            return {};

        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > SlotLimits::maximumFileChannels
            || reader->bitsPerSample > SlotLimits::maximumBitsPerSample || reader->numChannels * reader->bitsPerSample < 8)
            return {};

        // The framework's WAV and AIFF readers accept other sample sizes but fill nothing for
        // them, which would publish whatever the memory held as sound.
        const auto format = reader->getFormatName();
        const auto bits = reader->bitsPerSample;

        if ((format.startsWith ("WAV") || format.startsWith ("AIFF"))
            && ! (bits == 8 || bits == 16 || bits == 24 || bits == 32 || (bits == 64 && reader->usesFloatingPointData)))
            return {};

        const auto rate = reader->sampleRate;

        if (! (rate >= SlotLimits::lowestRate && rate <= SlotLimits::highestRate))
            return {};

        const auto length = std::min ((juce::int64) (rate * SlotLimits::maximumSeconds), reader->lengthInSamples);

        if (length <= 1)
            return {};

        const auto channels = (int) std::min (reader->numChannels, (unsigned int) SlotLimits::maximumChannels);
        auto sample = std::make_shared<tvx::SampleData>();
        sample->buffer.setSize (channels, (int) length);

        if (! reader->read (&sample->buffer, 0, (int) length, 0, true, true))
            return {};

        // A float file can hold NaN or infinity; played, they would poison the host's mix.
        for (int c = 0; c < sample->buffer.getNumChannels(); ++c)
            for (auto *v = sample->buffer.getWritePointer (c), *end = v + sample->buffer.getNumSamples(); v != end; ++v)
                if (! std::isfinite (*v))
                    *v = 0.0f;

        sample->sampleRate = rate;
        sample->name = file.getFileNameWithoutExtension();
        sample->prepareSample();

        failure.clear();
        return sample;
    }

    /** Hands a file's prepared sample to the slot and puts the file first in the recent list. */
    void publishLoadedFile (TavelikAudioProcessor& processor, int slot, const juce::File& file,
                            std::shared_ptr<tvx::SampleData> sample)
    {
        const auto path = file.getFullPathName();
        processor.publishSampleData (slot, std::move (sample), ReferencePrefix::file + path);
        addRecentSample (path);
        processor.slotStatusText.clear();
    }
}

//==============================================================================
juce::String TavelikAudioProcessor::slotReference (int slot) const
{
    if (slot < 0 || slot >= numSlots)
        return {};

    const juce::ScopedLock lock (slotReferencesLock);
    return slotReferences[(size_t) slot];
}

juce::String TavelikAudioProcessor::missingSlotFile (int slot) const
{
    const auto reference = slotReference (slot);

    if (! reference.startsWith (ReferencePrefix::file) || slotSamples[(size_t) slot] != nullptr)
        return {};

    return reference.fromFirstOccurrenceOf (":", false, false).fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

juce::String TavelikAudioProcessor::missingSampleText (const juce::String& fileName)
{
    return StatusText::missing + fileName;
}

juce::String TavelikAudioProcessor::sampleFileWildcard()
{
    juce::StringArray patterns;

    for (const auto* extension : sampleFileExtensions)
        patterns.add (juce::String ("*") + extension);

    return patterns.joinIntoString (";");
}

void TavelikAudioProcessor::publishSampleData (int slot, std::shared_ptr<tvx::SampleData> sample,
                                               const juce::String& reference)
{
    if (slot < 0 || slot >= numSlots)
        return;

    const bool hasSample = sample != nullptr;
    auto previous = sample;

    {
        const juce::SpinLock::ScopedLockType lock (patternLock);
        std::swap (slotSamples[(size_t) slot], previous);
        engineA.setSample (slot, slotSamples[(size_t) slot]);
        engineB.setSample (slot, slotSamples[(size_t) slot]);
    }

    // The replaced text is released after the lock, like the replaced sample below.
    auto replacedReference = reference;

    {
        const juce::ScopedLock lock (slotReferencesLock);
        std::swap (slotReferences[(size_t) slot], replacedReference);
    }

    if (hasSample)
        layerCount = std::max (layerCount.load(), slot + 1);

    samplesChangeCount.fetch_add (1);

    // The last holder of the old sample may be this one: it is freed here, on the message
    // thread, never by the audio thread.
    previous.reset();
}

bool TavelikAudioProcessor::loadSampleFile (int slot, const juce::File& file)
{
    if (slot < 0 || slot >= numSlots)
        return false;

    juce::String failure;

    if (auto sample = readSampleFile (formatManager, file, failure))
    {
        publishLoadedFile (*this, slot, file, std::move (sample));
        return true;
    }

    // A file that cannot be read changes nothing: the slot keeps the sound it had.
    slotStatusText = failure;
    return false;
}

void TavelikAudioProcessor::loadBuiltinSample (int slot, int kind)
{
    if (slot < 0 || slot >= numSlots)
        return;

    if (auto sample = renderBuiltinSound (kind, SlotLimits::builtinRate))
    {
        publishSampleData (slot, std::move (sample), ReferencePrefix::builtin + juce::String (kind));
        slotStatusText.clear();
        return;
    }

    slotStatusText = StatusText::unknownBuiltin + juce::String (kind);
}

bool TavelikAudioProcessor::restoreSlotReference (int slot, const juce::String& reference)
{
    if (slot < 0 || slot >= numSlots)
        return false;

    if (reference.isEmpty())
    {
        publishSampleData (slot, nullptr, {});
        return true;
    }

    if (reference.startsWith (ReferencePrefix::file))
    {
        if (loadSampleFile (slot, juce::File (reference.fromFirstOccurrenceOf (":", false, false))))
            return true;
    }
    else if (reference.startsWith (ReferencePrefix::builtin))
    {
        const auto kind = leadingInt (reference.fromFirstOccurrenceOf (":", false, false));

        if (kind >= 0 && kind < numBuiltinSounds)
        {
            loadBuiltinSample (slot, (int) kind);
            return true;
        }

        slotStatusText = StatusText::unknownBuiltin + juce::String (kind);
    }

    // A sound that cannot be had is missing, not forgotten: the slot stays empty but keeps
    // naming it, so that saving the state again does not lose the user's reference.
    publishSampleData (slot, nullptr, reference);
    return false;
}

void TavelikAudioProcessor::stepSlotSample (int slot, int delta)
{
    if (slot < 0 || slot >= numSlots)
        return;

    const auto reference = slotReferences[(size_t) slot];

    if (! reference.startsWith (ReferencePrefix::file))
    {
        // Built-in or empty: an empty slot (or an unknown reference) lands on sound 0 either way.
        const auto current = reference.startsWith (ReferencePrefix::builtin)
                                 ? leadingInt (reference.fromFirstOccurrenceOf (":", false, false))
                                 : -(juce::int64) delta;

        loadBuiltinSample (slot, (int) wrapIndex (current + delta, numBuiltinSounds));
        return;
    }

    const auto path = reference.fromFirstOccurrenceOf (":", false, false);

    if (! juce::File::isAbsolutePath (path))
    {
        slotStatusText = StatusText::nothingToStep;
        return;
    }

    const juce::File currentFile (path);
    const auto currentPath = currentFile.getFullPathName();
    auto list = currentFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*");

    list.removeIf ([] (const juce::File& f) { return ! hasSampleFileExtension (f); });

    std::sort (list.begin(), list.end(), [] (const juce::File& a, const juce::File& b) {
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
    });

    // An exact match first: of two names that differ only in case, each must find itself.
    auto current = list.indexOf (currentFile);

    if (current < 0)
        for (int i = 0; i < list.size() && current < 0; ++i)
            if (list.getReference (i).getFullPathName().equalsIgnoreCase (currentPath))
                current = i;

    const auto count = (juce::int64) list.size();

    if (count == 0)
    {
        slotStatusText = StatusText::nothingToStep;
        return;
    }

    // Without the current file in the list the first attempt is the first file, either way.
    auto index = current < 0 ? (juce::int64) 0 : wrapIndex ((juce::int64) current + delta, count);

    for (juce::int64 attempt = 0; attempt < count; ++attempt)
    {
        if (attempt > 0)
            index = wrapIndex (index + delta, count);

        const auto& candidate = list.getReference ((int) index);
        juce::String failure;

        // Files that fail are skipped quietly: the slot keeps its sound unless one loads.
        if (auto sample = readSampleFile (formatManager, candidate, failure))
        {
            publishLoadedFile (*this, slot, candidate, std::move (sample));
            return;
        }
    }

    slotStatusText = StatusText::nothingToStep;
}

void TavelikAudioProcessor::removeSlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    for (int i = slot; i < numSlots - 1; ++i)
    {
        for (const auto* field : movedSlotFields)
            if (auto* to = apvts.getParameter (slotParamId (i, field)))
                if (auto* from = apvts.getParameter (slotParamId (i + 1, field)))
                    to->setValueNotifyingHost (from->getValue());

        publishSampleData (i, slotSamples[(size_t) i + 1], slotReferences[(size_t) i + 1]);
    }

    constexpr int lastSlot = numSlots - 1;
    publishSampleData (lastSlot, nullptr, {});

    for (const auto* field : movedSlotFields)
        if (auto* parameter = apvts.getParameter (slotParamId (lastSlot, field)))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    layerCount = std::max (layerCount - 1, 1);
    selectedSlot = juce::jlimit (0, layerCount - 1, selectedSlot);
    samplesChangeCount.fetch_add (1);
}

int TavelikAudioProcessor::highestSlotWithSample() const noexcept
{
    int highest = 0;

    for (int i = 1; i < numSlots; ++i)
        if (slotSamples[(size_t) i] != nullptr)
            highest = i;

    return highest;
}

void TavelikAudioProcessor::emptySlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    publishSampleData (slot, nullptr, {});
    const int highest = highestSlotWithSample();
    layerCount = highest + 1;
    selectedSlot = std::min (selectedSlot, highest);
    samplesChangeCount.fetch_add (1);
}
