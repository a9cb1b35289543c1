#pragma once

#include <juce_core/juce_core.h>

#include <string>

// UTF-8 from outside the plug-in (a host's saved state, a server's reply) is checked before the
// framework's string functions see it: some of them assume well-formed text and write past
// their buffers on anything else.
namespace TextEncoding
{
// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates, code points beyond
// U+10FFFF or sequences cut off by the end.
bool isValidUtf8 (const void* bytes, size_t size);

// The code points of UTF-8 bytes; every byte that does not begin a well-formed sequence
// becomes U+FFFD.
std::u32string decodeUtf8 (const void* bytes, size_t size);

// A string of the bytes' text, malformed sequences replaced as above: safe for every string
// function of the framework.
juce::String stringFromUtf8 (const void* bytes, size_t size);

// The code points of a string's text, whatever bytes it holds.
std::u32string codePoints (const juce::String& text);

juce::String stringFromCodePoints (const char32_t* codePoints, size_t count);
} // namespace TextEncoding
