#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Reading a saved state back. Hosts hand the plug-in whatever their project file holds, which
// may be damaged or hostile; the block is checked completely, by a reader that knows only the
// small format this plug-in writes, before anything is taken from it:
//   - the framework's header: the bytes "VC2!", then the XML text's length L (little-endian),
//     the text, and a zero; a length beyond the block is cut to the bytes present;
//   - at most maximumBlockBytes in all, valid UTF-8;
//   - an optional XML declaration, then the root element (its tag, compared without regard to
//     case, is the parameter state's type) holding only PARAM elements with attributes, and
//     nothing but white space between them;
//   - no attribute twice on one element, no parameter id twice, no value longer than
//     maximumValueLength, only the five named entities and character references.
// Reading takes time in proportion to the block's size and never throws.
namespace SavedState
{
constexpr int maximumBlockBytes = 64 * 1024;
constexpr int maximumValueLength = 256;
constexpr int maximumNumberLength = 64;

// The parameter tree held by a block, or nothing when the block is not a state this plug-in
// could have saved. Numeric attributes (each PARAM's "value" and the settings named in
// `numericRootAttributes`) come back as numbers; one that is not finite as a float is left
// out, so it takes its default.
std::optional<juce::ValueTree> read (const void* data, int sizeInBytes, const juce::Identifier& rootType,
                                     const juce::StringArray& numericRootAttributes);

// The number at the start of a text, as the framework reads numbers from XML: leading white
// space and a sign allowed, 0 when there is no number. Exponents of any length are safe: beyond
// the range of double they give infinity or zero.
double leadingNumber (const juce::String& text);
} // namespace SavedState
