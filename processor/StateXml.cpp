/*
 * Turns the processor's settings into one XML element and back, and supplies the lenient text
 * parsers and the checks that stored bytes pass before they are parsed. stateXml copies the
 * parameter tree and adds attributes for lanes, patterns, shapes and slots, plus preset, theme and
 * locks outside the undo form. restoreStateXml reads them back in an order that matters: lane
 * tables, then the parameter tree, then the conversions for older states, which work on both, with
 * the slots before the last of these. Blocks of memory enter through stateFromBinary and files
 * through readRootElement, and both ask isReadableXmlText before the parser runs.
 */
#include "processor/StateXml.h"

#include "content/BuiltinSounds.h"
#include "engine/ChopPatterns.h"
#include "engine/CustomHits.h"
#include "engine/HitLists.h"
#include "engine/Lanes.h"
#include "engine/NotePatterns.h"
#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

//==============================================================================
juce::String formatFloatList (std::function<float (int)> valueAt, int count)
{
    // States are written every few tenths of a second for the undo history, 16,000 values each
    // time: the digits go into one buffer and become a String once.
    std::vector<char> text;
    // Eight characters cover a value such as "0.500" with its comma, and longer values just make
    // the buffer grow. The clamp keeps a negative count from becoming a huge size_t.
    text.reserve ((size_t) std::max (count, 0) * 8 + 1);
    char digits[48];

    for (int i = 0; i < count; ++i)
    {
        // The comma goes before every value but the first. A trailing one would come back from
        // parseFloatList as an extra 0 and change the count.
        if (i > 0)
            text.push_back (',');

        // snprintf returns the length it wanted, not the length it wrote, so the clamp to 47 keeps
        // the insert inside the buffer, and an error (negative) adds nothing. Three decimals are
        // stored: 0.12345 comes back as 0.123.
        const auto written = std::snprintf (digits, sizeof (digits), "%.3f", (double) valueAt (i));
        text.insert (text.end(), digits, digits + std::clamp (written, 0, (int) sizeof (digits) - 1));
    }

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// The result has one value more than the text has commas, because no piece is dropped: "1,,2"
// gives 1, 0, 2. Empty text gives an empty list, which callers treat as an absent table.
std::vector<float> parseFloatList (const juce::String& text)
{
    std::vector<float> values;

    if (text.isEmpty())
        return values;

    // Strings are UTF-8, so indexing would scan from the start for each character; a moving
    // pointer keeps long tables linear.
    auto p = text.getCharPointer();

    for (;;)
    {
        auto end = p;

        while (! end.isEmpty() && *end != ',')
            ++end;

        values.push_back ((float) leadingNumber (juce::String (p, end)));

        if (end.isEmpty())
            break;

        p = end + 1;
    }

    return values;
}

// Skips white space, takes one sign and reads digits up to the first other character: "12abc"
// gives 12, while "abc" and empty text give 0. Values beyond the range of int stop at its ends
// instead of wrapping.
int leadingInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;

    // Capping at each step keeps the product far inside 64 bits however many digits follow. The
    // cap is one above the largest int so that -2147483648 can still be reached; the return line
    // brings the positive case back to 2147483647.
    for (; p.isDigit(); ++p)
        value = std::min (limit + 1, value * 10 + (*p - '0'));

    return (int) (negative ? std::max (-value, -limit - 1) : std::min (value, limit));
}

// Text without a number gives 0, and so does text that parses to infinity or NaN, such as "1e999".
double leadingNumber (const juce::String& text) noexcept
{
    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? value : 0.0;
}

// Only the first character after any white space counts, so "1", "true" and "Yes" are on. Empty
// text is off, which makes a missing attribute read as off.
bool textFlag (const juce::String& text) noexcept
{
    const auto first = text.trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

// An empty result means the parameter is not named at all, which differs from a stored 0;
// restoreStateXml relies on this to recognise older states. The first match wins, as it does when
// the parameter tree is rebuilt there.
std::optional<float> readParamElement (const juce::XmlElement& element, const juce::String& id)
{
    for (auto* child : element.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return (float) leadingNumber (child->getStringAttribute ("value", "0"));

    return std::nullopt;
}

// A quick scan before parsing, not a test for well-formed XML, which stays with the parser. It
// counts open elements, since the reader calls itself for each level and very deep nesting could
// use up the stack, and it refuses a document type, which can define entities. For "<a><b/></a>"
// the depth goes 1, 2, 1, 0.
bool isReadableXmlText (const char* text, size_t size) noexcept
{
    constexpr int deepestNesting = 64;
    static constexpr char declaration[] = "<!DOCTYPE";
    constexpr size_t declarationLength = sizeof (declaration) - 1;

    // The string functions here take an int length, so a larger size must be refused before the
    // casts.
    if (text == nullptr || size > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return false;

    int depth = 0;

    // Written as i + 1 < size because size - 1 would wrap round for an empty text. Each step may
    // then look one character ahead.
    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (text[i] == '<')
        {
            const auto next = text[i + 1];

            if (next == '/')
            {
                --depth;
            }
            else if (next == '!')
            {
                // Spelled as the reader looks for it; any other "<!" is a comment or CDATA.
                if (size - i >= declarationLength && std::equal (declaration, declaration + declarationLength, text + i))
                    return false;
            }
            else if (next != '?' && ++depth > deepestNesting)
            {
                // Sixty-four open elements pass and the sixty-fifth is refused. A "<?" leaves the
                // depth alone, as it opens no element.
                return false;
            }
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            // An element such as "<b/>" was counted at its "<" and has no closing tag, so it is
            // taken off here.
            --depth;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> stateFromBinary (const void* data, int sizeInBytes)
{
    // The framework's layout: magic, text length, then the text (see copyXmlToBinary).
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    // A stored length with its top bit set turns negative in this cast and is refused below.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    // The stored length is only an upper limit: a block of 100 bytes that claims 500 yields the 92
    // bytes after the header.
    const auto size = (size_t) std::min (sizeInBytes - 8, length);

    // The stored text may end in a zero byte; the reader stops there, and so does the check.
    const auto end = std::find (text, text + size, '\0');

    if (! isReadableXmlText (text, (size_t) (end - text)))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) (end - text)));
}

// Gives the root element only if the file loads, passes the checks, looks complete and has the
// expected root tag; every other case gives null, without saying which.
std::unique_ptr<juce::XmlElement> readRootElement (const juce::File& file, const juce::String& rootTag)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // The mark is not part of the XML text, so pointer and size move past it together. The size
    // test comes first, so that a shorter file is not read past its end.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    if (! isReadableXmlText (text, size))
        return {};

    const auto content = juce::String::fromUTF8 (text, (int) size);

    // The framework's reader accepts a text cut short; a whole file ends with its root's end.
    if (! content.trimEnd().endsWithChar ('>'))
        return {};

    auto element = juce::parseXML (content);
    return element != nullptr && element->hasTagName (rootTag) ? std::move (element) : nullptr;
}

// The fallback is for an absent attribute only. One that is present but empty or not a number
// gives 0, so shape="" reads as 0, not -1.
int intAttribute (const juce::XmlElement& element, const juce::String& name, int fallback)
{
    return element.hasAttribute (name) ? leadingInt (element.getStringAttribute (name)) : fallback;
}

//==============================================================================
namespace
{
    // These numbers are written into each state and tell restoreStateXml which conversions to run.
    // A state without them counts as offset model 0 and lane model 1. A change to the meaning of
    // stored values needs a higher number here and a matching step there.
    constexpr int offsetModel = 2;
    constexpr int laneModel = 6;

    // Performance parameters the undo form leaves out: undoing an edit must not stop the
    // transport preview or move the build knob under the user's hand.
    const char* const undoExcludedParameters[] = { "build", "preview", "midiOnly", "tempo" };

    juce::String flagText (bool on)
    {
        return on ? "1" : "0";
    }

    juce::String fourDecimals (double value)
    {
        return juce::String (value, 4);
    }

    // The finite check must come first: comparisons with NaN are false, so jlimit would let it
    // through. Infinity becomes 0, not 1.
    float finiteUnit (float value) noexcept
    {
        return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    }
}

// Writes id:on:sync:shape:rate:depth, six pieces, and with a ramp two more, the flag 1 and the
// target. restoreStateXml accepts exactly six or eight pieces. The curve is not part of the text,
// so an LFO restored from it gets curve 0.
juce::String TavelikAudioProcessor::laneLfoEntryText (int lane) const
{
    const auto lfo = laneLfo (lane);
    auto text = laneId (lane) + ":" + flagText (lfo.on) + ":" + flagText (lfo.sync) + ":" + juce::String (lfo.shape)
                + ":" + fourDecimals (lfo.rate) + ":" + fourDecimals (lfo.depth);

    if (lfo.ramp)
        text << ":1:" << fourDecimals (lfo.to);

    return text;
}

std::unique_ptr<juce::XmlElement> TavelikAudioProcessor::stateXml (bool forUndo) const
{
    // The published patterns and the preset library change only on the message thread, which
    // reads them as they are. Any other thread, such as a host taking the state from its own,
    // copies them under the pattern lock; the audio thread only ever tries that lock, so the
    // wait is a block's rendering at most. The message thread leaves the lock alone: it writes
    // the state every few ticks for the undo history, and every hold could cost a block.
    std::shared_ptr<const tvx::CustomPattern> custom;
    std::shared_ptr<const tvx::ChopPattern> chops;
    std::shared_ptr<const tvx::NotePattern> notes;
    juce::String presetName, presetCategory;

    // One function serves both branches, so the same five values are read together either way. The
    // shared pointers keep the patterns alive afterwards, which lets the slow conversion to text
    // happen without the lock.
    const auto copyPublished = [&] {
        custom = customPattern;
        chops = chopPattern;
        notes = notePattern;
        presetName = currentPresetName();
        presetCategory = currentPresetCategory();
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        copyPublished();
    }
    else
    {
        const juce::SpinLock::ScopedLockType lock (patternLock);
        copyPublished();
    }

    // Copying the tree takes its lock and flushes the values: logically const.
    auto state = const_cast<juce::AudioProcessorValueTreeState&> (apvts).copyState().createXml();

    // The attributes below need an element to sit on, so an empty one with the tree's tag is used
    // when the copy yields none.
    if (state == nullptr)
        state = std::make_unique<juce::XmlElement> (apvts.state.getType());

    if (forUndo)
    {
        // Runs from the end because a removal moves the later children down. A parameter left out
        // here keeps its current value on undo, since restoreStateXml fills in the ones a state
        // does not name.
        for (int i = state->getNumChildElements(); --i >= 0;)
        {
            const auto id = state->getChildElement (i)->getStringAttribute ("id");

            for (const auto* excluded : undoExcludedParameters)
                if (id == excluded)
                {
                    // The child is deleted, so the inner loop must end here: index i now belongs
                    // to another child or to none.
                    state->removeChildElement (state->getChildElement (i), true);
                    break;
                }
        }
    }

    state->setAttribute ("offsetModel", offsetModel);
    state->setAttribute ("laneModel", laneModel);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& values = laneValues[(size_t) lane];
        state->setAttribute ("lane_" + laneId (lane),
                             formatFloatList ([&values] (int i) { return values[(size_t) i].load (std::memory_order_relaxed); }, laneSize));
        state->setAttribute ("custom_" + laneId (lane), flagText (lane == lanes::build || laneCustom[(size_t) lane].load()));
        // On a restore this flag, like "master" and "laneLfos" below, is used only when the state
        // lacks the matching parameters; otherwise the parameter tree decides.
        state->setAttribute ("on_" + laneId (lane), flagText (laneOnRefs[(size_t) lane].isOn()));
    }

    state->setAttribute ("master", flagText (masterOnRef.isOn()));

    // Three parts joined by semicolons, as customPatternFromText expects. Without a pattern the
    // attribute is left out, and restoring such a state clears the current pattern.
    if (custom != nullptr)
        state->setAttribute ("hits", juce::String (custom->pattern) + ";" + juce::String (custom->bars) + ";" + hitsToText (custom->hits));

    if (chops != nullptr)
        state->setAttribute ("chops", chopsToText (*chops));

    juce::StringArray lfoEntries;

    for (int lane = 0; lane < numLanes; ++lane)
        lfoEntries.add (laneLfoEntryText (lane));

    state->setAttribute ("laneLfos", lfoEntries.joinIntoString (","));
    // Steps go through the float list, so 7 is stored as "7.000"; restoreSequenceSteps rounds it
    // back to a whole number.
    state->setAttribute ("seq", formatFloatList ([this] (int i) { return (float) sequenceSteps[(size_t) i].load(); }, numSeqSteps));
    state->setAttribute ("seqPattern", seqPatternIndex);

    if (notes != nullptr)
        state->setAttribute ("notes", notesToText (*notes));

    state->setAttribute ("midiMelody", midiMelodyIndex);

    for (int band = 0; band < numShapes; ++band)
    {
        const auto& shape = sidechainShapes[(size_t) band];
        state->setAttribute ("sc" + juce::String (band),
                             formatFloatList ([&shape] (int i) { return shape[(size_t) i].load (std::memory_order_relaxed); }, shapeSize));
    }

    state->setAttribute ("shaper", currentSidechainPreset);

    // slotReference takes its own lock, so this works from any thread. A slot whose file is
    // missing still has its reference and is written like the others.
    for (int slot = 0; slot < numSlots; ++slot)
        state->setAttribute ("slot" + juce::String (slot), slotReference (slot));

    state->setAttribute ("slots", layerCount);
    state->setAttribute ("shape", buildShapeId);

    if (! forUndo)
    {
        state->setAttribute ("preset", currentPresetIndex);
        state->setAttribute ("presetName", presetName);
        state->setAttribute ("presetCategory", presetCategory);
        state->setAttribute ("theme", themeIndex);

        // Lock group k is bit k: groups 0 and 2 locked give 1 + 4 = 5.
        int locks = 0;

        for (int k = 0; k < numLockGroups; ++k)
            if (presetLocks[(size_t) k])
                locks |= 1 << k;

        state->setAttribute ("locks", locks);
    }

    return state;
}

//==============================================================================
void TavelikAudioProcessor::dropLanePoints (int lane)
{
    if (lane < 0 || lane >= numLanes)
        return;

    // The points describe the table as it was drawn. Once the table is stored by other means they
    // no longer match it, so the code here that writes a table directly drops them afterwards.
    laneCurvePoints[(size_t) lane].clear();
    lanePointsValid[(size_t) lane] = false;
}

// The lane must be in range and values must hold laneSize entries; neither is checked here.
void TavelikAudioProcessor::storeLaneTable (int lane, const float* values)
{
    for (int i = 0; i < laneSize; ++i)
        laneValues[(size_t) lane][(size_t) i].store (finiteUnit (values[i]));

    dropLanePoints (lane);
}

// Text that does not split into exactly three parts, empty text included, gives null. A bar count
// of 0 or less, or one that is not a number, becomes 1.
std::shared_ptr<tvx::CustomPattern> TavelikAudioProcessor::customPatternFromText (const juce::String& text) const
{
    const auto pieces = juce::StringArray::fromTokens (text, ";", "");

    if (pieces.size() != 3)
        return {};

    return makeCustomPattern (leadingInt (pieces[0]), std::max (1, leadingInt (pieces[1])), hitsFromText (pieces[2]));
}

// Missing or malformed hits clear the current pattern. Nothing is published when there was none to
// clear.
void TavelikAudioProcessor::restoreCustomHits (const juce::XmlElement& state)
{
    if (auto pattern = customPatternFromText (state.getStringAttribute ("hits")))
        publishCustomPattern (std::move (pattern));
    else if (customPattern != nullptr)
        publishCustomPattern (nullptr);
}

void TavelikAudioProcessor::restoreSequenceSteps (const juce::String& text)
{
    const auto pieces = juce::StringArray::fromTokens (text, ",", "");

    for (int k = 0; k < numSeqSteps; ++k)
    {
        // The value is limited before it is rounded, so the cast to int stays in range: "30" gives
        // 24 and "2.6" gives 3. Steps beyond the end of a short list become 0, and surplus entries
        // are ignored.
        const auto value = k < pieces.size() ? (int) std::lround (juce::jlimit (-24.0, 24.0, leadingNumber (pieces[k]))) : 0;
        sequenceSteps[(size_t) k].store (value);
    }
}

void TavelikAudioProcessor::restoreSidechainShapes (const juce::XmlElement& state)
{
    for (int band = 0; band < numShapes; ++band)
    {
        const auto values = parseFloatList (state.getStringAttribute ("sc" + juce::String (band)));

        // Unlike a lane table, a shape is not stretched to fit: a missing list or one of another
        // length leaves the current shape of that band in place.
        if ((int) values.size() != shapeSize)
            continue;

        for (int i = 0; i < shapeSize; ++i)
            sidechainShapes[(size_t) band][(size_t) i].store (finiteUnit (values[(size_t) i]));
    }
}

// Brings one slot, which must be in range, to the stored reference. keepWhenUnknown decides what
// happens when a file is not there or the reference is empty or of no known kind: true leaves the
// slot's sound alone, false empties it.
void TavelikAudioProcessor::restoreSlotFromState (int slot, const juce::String& reference, bool keepWhenUnknown)
{
    const bool holdsSample = slotSamples[(size_t) slot] != nullptr;

    // An unchanged slot is not loaded again, which spares an undo step from reading every sample
    // file. If the reference matches but the slot is silent, loading is tried again, as the file
    // may be back.
    if (reference == slotReferences[(size_t) slot] && (reference.isEmpty() || holdsSample))
        return;

    if (reference.startsWith ("builtin:"))
    {
        restoreSlotReference (slot, reference);
        return;
    }

    if (reference.startsWith ("file:"))
    {
        const auto path = reference.fromFirstOccurrenceOf (":", false, false);

        // An existing file that cannot be read leaves the slot as it was; a missing one keeps
        // its reference, so the next save still names the user's file.
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            loadSampleFile (slot, juce::File (path));
        else if (! keepWhenUnknown)
            publishSampleData (slot, nullptr, reference);

        return;
    }

    if (! keepWhenUnknown)
        publishSampleData (slot, nullptr, {});
}

// Applies a state to the running processor. The conversions read and set live parameters, so they
// must follow replaceState, and the Loop step needs the hits restored before it. Many absent
// attributes take a fixed value, while parameters the state does not name mostly keep the one they
// have.
void TavelikAudioProcessor::restoreStateXml (const juce::XmlElement& source, bool keepThemeAndLocks)
{
    const int storedLaneModel = intAttribute (source, "laneModel", 1);
    const bool hasLaneModel = source.hasAttribute ("laneModel");

    // Lanes
    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto attribute = "lane_" + laneId (lane);

        // Older states hold the build lane under the name "curve".
        if (lane == lanes::build && ! source.hasAttribute (attribute))
            attribute = "curve";

        const auto values = parseFloatList (source.getStringAttribute (attribute));
        const auto n = (int) values.size();

        if (n >= 2)
        {
            // Stretches or thins a table of any length by taking the entry at n * j / laneSize. If
            // laneSize were 8, four values would be read at 0, 0, 1, 1, 2, 2, 3, 3; a full table
            // is copied one to one. The product is 64 bits wide because the text sets n.
            for (int j = 0; j < laneSize; ++j)
                laneValues[(size_t) lane][(size_t) j].store (finiteUnit (values[(size_t) std::min ((int) ((juce::int64) n * j / laneSize), n - 1)]));
        }
        else if (lane == lanes::pitch || lane == lanes::pan)
        {
            // Pitch and pan have their neutral point in the middle, so a missing or single-value
            // table becomes 0.5 throughout.
            for (auto& v : laneValues[(size_t) lane])
                v.store (0.5f);
        }
        else if (lane != lanes::build && lane != lanes::lfoRate && lane != lanes::glitch && lane != lanes::hitRate)
        {
            // The remaining lanes fall back to 1, except the four excluded above, which keep the
            // table they have.
            for (auto& v : laneValues[(size_t) lane])
                v.store (1.0f);
        }

        laneCustom[(size_t) lane].store (textFlag (source.getStringAttribute ("custom_" + laneId (lane))));
        dropLanePoints (lane);
    }

    buildShapeId = intAttribute (source, "shape", -1);

    if (! keepThemeAndLocks)
    {
        themeIndex = intAttribute (source, "theme", 0);
        const int locks = intAttribute (source, "locks", 0);

        for (int k = 0; k < numLockGroups; ++k)
            presetLocks[(size_t) k] = (locks & (1 << k)) != 0;
    }

    // The parameter tree, from a private copy: the offset migration and the removal of values
    // that are not finite must not change the caller's element.
    // Only the first PARAM of each known parameter is kept, so that nothing else a stored text
    // carries ends up in the tree and in every later state.
    juce::XmlElement state (source.getTagName());
    std::set<juce::String> seen;

    for (auto* child : source.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        // The order of the two tests matters: an id enters the set only if it is a known
        // parameter, and the loop further down uses the set to find those the state left out.
        if (apvts.getParameter (id) == nullptr || ! seen.insert (id).second)
            continue;

        auto* kept = state.createNewChildElement ("PARAM");
        kept->setAttribute ("id", id);

        // A value that is not finite is left off while the PARAM stays, so the framework uses the
        // parameter's default instead of the value it has now.
        if (child->hasAttribute ("value") && std::isfinite (child->getStringAttribute ("value").getDoubleValue()))
            kept->setAttribute ("value", child->getStringAttribute ("value"));
    }

    if (intAttribute (source, "offsetModel", 0) < 2)
    {
        for (auto* child : state.getChildIterator())
        {
            if (child->getStringAttribute ("id") != "offset")
                continue;

            const auto old = (int) std::lround (juce::jlimit (-1.0e6, 1.0e6, leadingNumber (child->getStringAttribute ("value", "0"))));
            // Older offsets counted from zero, newer ones count from the default: an old 3 becomes
            // the default plus 3, and a negative one becomes the default itself. The limit above
            // keeps the rounded number within int.
            child->setAttribute ("value", parameterDefaults::offset + std::max (old, 0));
        }
    }

    // A parameter the element does not name keeps its value. The framework would give it its
    // default, so it gets a PARAM child holding the value it has now.
    for (auto* p : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (seen.count (ranged->paramID) != 0)
                continue;

            auto* child = state.createNewChildElement ("PARAM");
            child->setAttribute ("id", ranged->paramID);
            // The tree holds values in the parameter's own units, whereas getValue gives the
            // host's 0 to 1 range.
            child->setAttribute ("value", ranged->convertFrom0to1 (ranged->getValue()));
        }
    }

    // Replaces every parameter value at once. A parameter set before this line would be
    // overwritten.
    apvts.replaceState (juce::ValueTree::fromXml (state));

    // Lane on flags of states older than their parameters
    if (! readParamElement (source, "masterOn").has_value())
    {
        for (int lane = 0; lane < numLanes; ++lane)
            if (hasLaneOnSwitch (lane))
                laneOnRefs[(size_t) lane].set (textFlag (source.getStringAttribute ("on_" + laneId (lane))) ? 1.0f : 0.0f);

        // An absent "master" means on, whereas an absent lane flag above means off.
        masterOnRef.set (! source.hasAttribute ("master") || textFlag (source.getStringAttribute ("master")) ? 1.0f : 0.0f);
        // If the state does not name this parameter, it would otherwise keep the value from before
        // the load.
        setParameterById ("pitchAmt", 1.0f);
    }

    restoreCustomHits (source);
    publishChopPattern (chopsFromText (source.getStringAttribute ("chops")));

    // Lane LFOs of states older than their parameters
    if (! readParamElement (source, "lfo_build_on").has_value())
    {
        for (const auto& entry : juce::StringArray::fromTokens (source.getStringAttribute ("laneLfos"), ",", ""))
        {
            const auto pieces = juce::StringArray::fromTokens (entry, ":", "");

            if (pieces.size() != 6 && pieces.size() != 8)
                continue;

            int lane = -1;

            for (int l = 0; l < numLanes; ++l)
                if (laneId (l) == pieces[0])
                    lane = l;

            // An entry with an unknown lane id is skipped and the others still apply.
            if (lane < 0)
                continue;

            LaneLfo lfo;
            lfo.on = leadingInt (pieces[1]) != 0;
            lfo.sync = leadingInt (pieces[2]) != 0;
            lfo.shape = leadingInt (pieces[3]);
            lfo.rate = (float) leadingNumber (pieces[4]);
            lfo.depth = (float) leadingNumber (pieces[5]);
            lfo.ramp = pieces.size() == 8 && leadingInt (pieces[6]) != 0;
            lfo.to = pieces.size() == 8 ? (float) leadingNumber (pieces[7]) : 5.0f / 9.0f;
            lfo.curve = 0.0f;
            setLaneLfo (lane, lfo);
        }
    }

    // Lane models of older states
    if (storedLaneModel < 4)
    {
        // The conversions work on copies of the tables and settings, and the results are written
        // back. Stored model 1 runs the full resolve and the width step, model 2 the volume and
        // width steps, and model 3 the width step alone.
        LaneTables tables;
        copyLaneTables (tables);
        auto settings = snapshotParameters();

        if (storedLaneModel < 2)
        {
            // Read from the source, not the snapshot: a missing pitch has by now been filled with
            // the value of the moment, while in these states it stands for 12.
            const auto bend = readParamElement (source, "pitch");
            settings.pitch = bend.has_value() ? *bend : 12.0f;
            resolveLanes (settings, tables);

            for (int lane = 0; lane < numLanes; ++lane)
            {
                laneOnRefs[(size_t) lane].set (tables.on[lane] ? 1.0f : 0.0f);
                storeLaneTable (lane, tables.values[lane]);
            }

            masterOnRef.set (tables.masterOn ? 1.0f : 0.0f);
            setParameterById ("pitch", settings.pitch);
            setParameterById ("volStart", settings.volStart);
            setLaneLfo (lanes::pitch, settings.laneLfos[lanes::pitch]);
        }
        else if (storedLaneModel < 3)
        {
            normaliseVolumeLane (settings, tables);
            storeLaneTable (lanes::vol, tables.values[lanes::vol]);
            setParameterById ("volStart", settings.volStart);
        }

        normaliseWidthLane (tables);
        storeLaneTable (lanes::width, tables.values[lanes::width]);
    }

    if (! laneCustom[lanes::hitRate].load())
        beginLaneEdit (lanes::hitRate);

    restoreSequenceSteps (source.getStringAttribute ("seq"));
    seqPatternIndex = intAttribute (source, "seqPattern", 0);
    publishNotePattern (notesFromText (source.getStringAttribute ("notes")));
    midiMelodyIndex = intAttribute (source, "midiMelody", 0);
    restoreSidechainShapes (source);
    currentSidechainPreset = intAttribute (source, "shaper", 0);
    lanesChangeCount.fetch_add (1);

    // Slots
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto attribute = "slot" + juce::String (slot);
        auto reference = source.getStringAttribute (attribute);
        const bool olderSingleSample = slot == 0 && ! source.hasAttribute (attribute);

        // Older states name their one sample by a bare path, which gets the prefix that
        // restoreSlotFromState looks for.
        if (olderSingleSample && source.getStringAttribute ("sample").isNotEmpty())
            reference = "file:" + source.getStringAttribute ("sample");

        restoreSlotFromState (slot, reference, olderSingleSample);
    }

    // The count covers the highest slot that holds a sample, even if the stored number is smaller:
    // a sample in slot 2 with slots="1" gives 3. A larger number keeps empty layers on top, up to
    // numSlots.
    layerCount = juce::jlimit (1, numSlots, std::max (highestSlotWithSample() + 1, intAttribute (source, "slots", 1)));
    selectedSlot = std::min (selectedSlot, layerCount - 1);

    // Loop switches of states older than them: held hits used to loop on their own.
    if (! hasLaneModel || storedLaneModel < 5)
    {
        const auto hits = currentHits();

        // A single held hit turns Loop on in every slot; the small threshold counts a rounding
        // remainder as no hold. Without a held hit the switches stay as restored.
        if (std::any_of (hits.begin(), hits.end(), [] (const HitEvent& hit) { return hit.gate > 1.0e-6; }))
            for (int slot = 0; slot < numSlots; ++slot)
                setParameterById (slotParamId (slot, "Loop"), 1.0f);
    }

    // Filter ranges of states older than the 0.85 sweep limit
    if (! hasLaneModel || storedLaneModel < 6)
    {
        // Scales towards 0, so 1 becomes 0.85 and 0.5 becomes 0.425. This must happen once per
        // state: a second pass would give 0.7225, and the model number stateXml writes prevents it
        // after the next save.
        for (auto& v : laneValues[lanes::hp])
            v.store (v.load() * 0.85f);

        // The mirror image, scaled towards 1: 1 stays, 0.5 becomes 0.575 and 0 becomes 0.15.
        for (auto& v : laneValues[lanes::lp])
            v.store (1.0f - (1.0f - v.load()) * 0.85f);

        dropLanePoints (lanes::hp);
        dropLanePoints (lanes::lp);

        for (const auto* id : { "tk_lo_hp", "tk_hi_hp", "tk_lo_lp", "tk_hi_lp" })
            scaleParameter (id, 0.85f);

        for (int n = 1; n <= 3; ++n)
        {
            const auto prefix = "mod" + juce::String (n);

            if (auto* target = apvts.getRawParameterValue (prefix + "Target"))
            {
                const auto t = (int) std::lround (target->load());

                // Only a depth aimed at target 0 or 1 is scaled; the others keep their strength.
                if (t == 0 || t == 1)
                    scaleParameter (prefix + "Depth", 0.85f);
            }
        }
    }

    // Counted even if no slot was published again, because the layer count and the selection may
    // have changed.
    samplesChangeCount.fetch_add (1);
}

// Multiplies the value in the parameter's own units, not its 0 to 1 position. An unknown id does
// nothing.
void TavelikAudioProcessor::scaleParameter (const juce::String& id, float factor)
{
    if (auto* raw = apvts.getRawParameterValue (id))
        setParameterById (id, raw->load() * factor);
}
