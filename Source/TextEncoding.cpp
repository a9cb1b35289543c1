/*
 * Decodes UTF-8 one sequence at a time under a strict check (decodeOne), and builds on it a
 * validator, a decoder that turns bad bytes into U+FFFD, and conversions between code points and
 * juce::String. stringFromUtf8 hands well-formed bytes straight to the framework and otherwise
 * re-encodes the decoded code points; codePoints decodes a string's own bytes the same way.
 */
#include "TextEncoding.h"

namespace TextEncoding
{
namespace
{
// Put in for each byte that begins no well-formed sequence, and for code points that cannot be
// encoded.
constexpr char32_t replacement = 0xfffd;

// The well-formed sequence at `text`, or nothing: its code point and length.
bool decodeOne (const unsigned char* text, size_t remaining, char32_t& codePoint, size_t& length)
{
    const auto lead = text[0];
    if (lead < 0x80)
    {
        codePoint = lead;
        length = 1;
        return true;
    }

    size_t extra;
    if ((lead & 0xe0) == 0xc0)
    {
        extra = 1;
        codePoint = lead & 0x1fu;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        extra = 2;
        codePoint = lead & 0x0fu;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        extra = 3;
        codePoint = lead & 0x07u;
    }
    else
        return false;

    // A sequence needs extra + 1 bytes: a lead 0xe2 with only two bytes left fails here.
    if (remaining <= extra)
        return false; // cut off by the end
    for (size_t k = 1; k <= extra; ++k)
    {
        if ((text[k] & 0xc0) != 0x80)
            return false;
        // E2 82 AC: 0x2, then 0x82, then 0x20ac.
        codePoint = (codePoint << 6) | (text[k] & 0x3fu);
    }

    // The least code point that needs extra + 1 bytes: C0 80 decodes to 0, below 0x80, so it is an
    // overlong form.
    const char32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
    if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return false; // overlong, beyond Unicode, or a surrogate
    length = extra + 1;
    return true;
}
} // namespace

bool isValidUtf8 (const void* bytes, size_t size)
{
    const auto* text = static_cast<const unsigned char*> (bytes);
    for (size_t i = 0; i < size;)
    {
        char32_t codePoint;
        size_t length;
        if (! decodeOne (text + i, size - i, codePoint, length))
            return false;
        i += length;
    }
    return true;
}

std::u32string decodeUtf8 (const void* bytes, size_t size)
{
    const auto* text = static_cast<const unsigned char*> (bytes);
    std::u32string decoded;
    // At most one code point per byte.
    decoded.reserve (size);
    for (size_t i = 0; i < size;)
    {
        char32_t codePoint;
        size_t length;
        if (decodeOne (text + i, size - i, codePoint, length))
        {
            decoded.push_back (codePoint);
            i += length;
        }
        else
        {
            decoded.push_back (replacement);
            // Only one byte is skipped, so decoding picks up at the next byte: E2 82 'A' gives two
            // U+FFFD, then 'A'.
            ++i;
        }
    }
    return decoded;
}

juce::String stringFromCodePoints (const char32_t* codePoints, size_t count)
{
    // Only well-formed code points reach the framework's encoder, at most four bytes each.
    std::string utf8 (count * 4, '\0');
    juce::CharPointer_UTF8 out (utf8.data());
    // A zero code point ends the text; what follows it is dropped.
    for (size_t i = 0; i < count && codePoints[i] != 0; ++i)
    {
        const auto c = codePoints[i];
        out.write ((juce::juce_wchar) (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff) ? replacement : c));
    }
    // The length is the bytes the encoder wrote, not the buffer's size.
    return juce::String::fromUTF8 (utf8.data(), (int) (out.getAddress() - utf8.data()));
}

juce::String stringFromUtf8 (const void* bytes, size_t size)
{
    // Well-formed bytes need no re-encoding.
    if (isValidUtf8 (bytes, size))
        return juce::String::fromUTF8 (static_cast<const char*> (bytes), (int) size);
    const auto decoded = decodeUtf8 (bytes, size);
    return stringFromCodePoints (decoded.data(), decoded.size());
}

std::u32string codePoints (const juce::String& text)
{
    // Decoding the string's own bytes again turns any malformed ones into U+FFFD.
    return decodeUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace TextEncoding
