#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/*  Reading and writing the texts inside a stored state. Stored states come from hosts,
    preset files, item files and older versions, so every reader here is lenient: a number is
    its leading number, a flag its first character, and nothing that is not finite gets through.
*/

/** Values joined by "," with exactly three decimals each ("0.500,1.000"). */
juce::String formatFloatList (std::function<float (int)> valueAt, int count);

/** The values of a "," list, each read leniently (0 when a piece holds no number). An empty
    text gives no values; a trailing "," gives an empty, zero, last piece. */
std::vector<float> parseFloatList (const juce::String& text);

/** The leading integer of a text (blanks and a sign allowed), saturating at the int range
    instead of overflowing; 0 when there are no digits. */
int leadingInt (const juce::String& text) noexcept;

/** The leading number of a text; 0 when there is none or it is not finite. */
double leadingNumber (const juce::String& text) noexcept;

/** A stored flag: true when its first non-blank character is "1", "t", "T", "y" or "Y". */
bool textFlag (const juce::String& text) noexcept;

/** The "value" of the first PARAM-style child whose "id" equals id: 0 when the child has no
    value, nothing when there is no such child. */
std::optional<float> readParamElement (const juce::XmlElement& element, const juce::String& id);

/** An integer attribute read leniently, or fallback when the attribute is missing. */
int intAttribute (const juce::XmlElement& element, const juce::String& name, int fallback);

/** Whether a text may be handed to the framework's XML reader: valid UTF-8, nested no deeper
    than any state or item file is, and without a document type declaration. The reader recurses
    once per level, so a text nested tens of thousands deep would overflow the stack; and it
    expands an entity declared in one by recursing without end when the entity names itself. No
    state, preset or item file is written with one. */
bool isReadableXmlText (const char* text, size_t size) noexcept;

/** The state element of a host-state block in the framework's binary form, or nothing when the
    block is not one or its text is not readable. */
std::unique_ptr<juce::XmlElement> stateFromBinary (const void* data, int sizeInBytes);

/** The root element of an XML file, or nothing when the file is missing, does not parse, is
    cut short (the framework's reader accepts a missing end) or has another root tag. */
std::unique_ptr<juce::XmlElement> readRootElement (const juce::File& file, const juce::String& rootTag);
