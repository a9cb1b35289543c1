/*
 * Reads a saved state from a binary block (a little-endian header word, a little-endian text
 * length, then UTF-8 XML) and turns it into a ValueTree of one root and its PARAM children. read()
 * checks the header and the bounds, trims the text and checks its encoding, then hands it to
 * StateXmlReader, which builds a Document of plain elements and attributes. read() then copies the
 * attributes over, parsing the numeric ones through setNumber and leadingNumber. Any failure
 * anywhere makes the whole block yield std::nullopt, so a partly read state is never returned.
 */
#include "SavedState.h"

#include "TextEncoding.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"
// readName rejects a longer element or attribute name, e.g. one of 65 letters.
constexpr int maximumNameLength = 64;
// The document may hold this many children; one more fails the whole read, even if it is well
// formed.
constexpr int maximumChildren = 64;

// A strict reader of the little XML a state holds: elements, attributes and white space. Any
// other construct makes the whole text unreadable.
class StateXmlReader
{
public:
    // Every read is bounded by `end`, so the text need not end in a zero byte.
    StateXmlReader (const char* text, size_t length)
        : position (text)
        , end (text + length)
    {
    }

    struct Element
    {
        juce::String name;
        std::vector<std::pair<juce::String, juce::String>> attributes;
    };

    struct Document
    {
        Element root;
        std::vector<Element> children;
    };

    // Accepts an optional declaration and one root that either closes itself or holds a flat list
    // of empty children; a grandchild fails, because a child's content may only be white space.
    std::optional<Document> read()
    {
        Document document;
        skipWhiteSpace();
        // The declaration's attributes are checked for form only, then dropped.
        if (startsWith ("<?xml"))
        {
            position += 5;
            Element declaration;
            if (! readAttributes (declaration) || ! consume ("?>"))
                return std::nullopt;
        }

        skipWhiteSpace();
        if (! consume ("<") || ! readName (document.root.name) || ! readAttributes (document.root))
            return std::nullopt;

        // A root such as "<STATE/>" ends here with no children.
        if (! consume ("/>"))
        {
            if (! consume (">"))
                return std::nullopt;
            for (;;)
            {
                skipWhiteSpace();
                // The closing tag must match the root's name exactly, so "</state>" after
                // "<STATE>" fails.
                if (consume ("</"))
                {
                    juce::String closing;
                    if (! readName (closing) || closing != document.root.name)
                        return std::nullopt;
                    skipWhiteSpace();
                    if (! consume (">"))
                        return std::nullopt;
                    break;
                }

                Element child;
                // The count is checked before parsing, so the document never grows past
                // maximumChildren.
                if ((int) document.children.size() >= maximumChildren || ! consume ("<")
                    || ! readName (child.name) || ! readAttributes (child))
                    return std::nullopt;
                if (! consume ("/>"))
                {
                    // <PARAM ...></PARAM>: nothing but white space inside.
                    if (! consume (">"))
                        return std::nullopt;
                    skipWhiteSpace();
                    juce::String closing;
                    if (! consume ("</") || ! readName (closing) || closing != child.name)
                        return std::nullopt;
                    skipWhiteSpace();
                    if (! consume (">"))
                        return std::nullopt;
                }
                document.children.push_back (std::move (child));
            }
        }

        skipWhiteSpace();
        // Anything after the root other than white space fails.
        if (position != end)
            return std::nullopt;
        return document;
    }

private:
    static bool isWhiteSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameStart (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }

    static bool isNameCharacter (char c)
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    void skipWhiteSpace()
    {
        while (position < end && isWhiteSpace (*position))
            ++position;
    }

    bool startsWith (const char* text) const
    {
        const auto length = std::strlen (text);
        // The length check comes first, so memcmp never reads past `end`.
        return (size_t) (end - position) >= length && std::memcmp (position, text, length) == 0;
    }

    bool consume (const char* text)
    {
        if (! startsWith (text))
            return false;
        position += std::strlen (text);
        return true;
    }

    // A name starts with a letter, '_' or ':' and runs to the first other character; an empty name
    // fails.
    bool readName (juce::String& name)
    {
        const auto* start = position;
        if (position == end || ! isNameStart (*position))
            return false;
        while (position < end && isNameCharacter (*position))
            ++position;
        if (position - start > maximumNameLength)
            return false;
        name = juce::String (start, (size_t) (position - start));
        return true;
    }

    // Attributes up to the element's "/>", ">" or "?>", which is left in place.
    bool readAttributes (Element& element)
    {
        for (;;)
        {
            // Kept so that an attribute with no white space before it fails, e.g. the y in <A
            // x="1"y="2">.
            const auto* before = position;
            skipWhiteSpace();
            if (position == end)
                return false;
            // '?' ends the declaration's attributes before its "?>"; in an element the '?' is left
            // in place, where neither "/>" nor ">" matches it.
            if (*position == '/' || *position == '>' || *position == '?')
                return true;
            if (position == before)
                return false; // attributes are separated by white space

            juce::String name, value;
            // "base64:" marks binary data in the framework's own reading of such XML: nothing
            // this plug-in writes, and a way to make that reading allocate without bound.
            if (! readName (name) || name.startsWith ("base64:"))
                return false;
            skipWhiteSpace();
            if (! consume ("="))
                return false;
            skipWhiteSpace();
            if (! readValue (value))
                return false;
            // Names are compared exactly, so "id" and "ID" are two attributes.
            for (const auto& existing : element.attributes)
                if (existing.first == name)
                    return false; // the same attribute twice
            element.attributes.emplace_back (name, value);
        }
    }

    // Each literal byte counts as one character, and so does each whole reference: "&amp;" counts
    // once toward maximumValueLength.
    bool readValue (juce::String& value)
    {
        if (position == end || (*position != '"' && *position != '\''))
            return false;
        const auto quote = *position++;

        juce::MemoryOutputStream decoded;
        int characters = 0;
        while (position < end && *position != quote)
        {
            if (++characters > SavedState::maximumValueLength)
                return false;
            const auto c = *position;
            // A literal '<' in a value is rejected; it may only come as "&lt;".
            if (c == '<')
                return false;
            if (c == '&')
            {
                juce::juce_wchar character;
                if (! readReference (character))
                    return false;
                decoded << juce::String::charToString (character);
                continue;
            }
            decoded.writeByte (c);
            ++position;
        }
        // A value with no closing quote fails.
        if (position == end)
            return false;
        ++position; // the closing quote
        value = decoded.toUTF8();
        return true;
    }

    // Takes the five named entities or a numeric one in decimal ("&#65;") or hex ("&#x41;"). An
    // upper-case "&#X41;" fails, because only "x" is consumed and 'X' is then no digit.
    bool readReference (juce::juce_wchar& character)
    {
        const std::pair<const char*, char> named[] = {
            { "&lt;", '<' }, { "&gt;", '>' }, { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' },
        };
        for (const auto& [text, replacement] : named)
            if (consume (text))
            {
                character = (juce::juce_wchar) replacement;
                return true;
            }

        if (! consume ("&#"))
            return false;
        const auto hex = consume ("x");
        juce::uint32 codePoint = 0;
        int digits = 0;
        for (; position < end && *position != ';'; ++position)
        {
            const auto c = *position;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // At most seven digits: the largest, 0xfffffff, fits in 32 bits, so codePoint never
            // wraps before the range check.
            if (++digits > 7)
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
        }
        // Zero, code points above 0x10ffff and the surrogate range 0xd800 to 0xdfff fail.
        if (digits == 0 || ! consume (";") || codePoint == 0 || codePoint > 0x10ffff
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        character = (juce::juce_wchar) codePoint;
        return true;
    }

    const char* position;
    const char* const end;
};

// Sets a numeric attribute from its text; false when the text is too long to be a number.
// Every number of the state is held as a float: one that does not fit is left out.
bool setNumber (juce::ValueTree& tree, const juce::String& name, const juce::String& text)
{
    if (text.length() > SavedState::maximumNumberLength)
        return false;
    // Read as a double, then tested as a float: "1e39" is finite as a double but infinite as a
    // float, so it is left out while the read goes on. NaN and infinities are left out too. Only
    // text that is too long fails the read.
    if (const auto number = SavedState::leadingNumber (text); std::isfinite ((float) number))
        tree.setProperty (name, number, nullptr);
    return true;
}
} // namespace

namespace SavedState
{
// Rebuilds the longest numeric prefix (sign, digits with at most one point, optional exponent) and
// converts that; the rest is ignored, so "12.5dB" gives 12.5.
double leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    juce::String number;
    if (*p == '-' || *p == '+')
        number << (juce::juce_wchar) p.getAndAdvance();

    // "nan" and "inf" read as what they say; callers then treat them as absent.
    const auto rest = juce::String (p).toLowerCase();
    // Checked after the sign, so "-inf" gives minus infinity and "nanx" gives NaN.
    if (rest.startsWith ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (rest.startsWith ("inf"))
        return number.startsWith ("-") ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();

    auto mantissaDigits = 0;
    auto anyNonZero = false;
    for (auto decimalPoint = false; p.isDigit() || (*p == '.' && ! decimalPoint); ++p)
    {
        if (*p == '.')
            decimalPoint = true;
        else
        {
            ++mantissaDigits;
            anyNonZero = anyNonZero || *p != '0';
        }
        number << (juce::juce_wchar) *p;
    }
    // No mantissa digit gives 0.0, e.g. "-", "." or "abc".
    if (mantissaDigits == 0)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        const auto negative = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        if (q.isDigit())
        {
            // Leading zeros are dropped, so "1e000002" has one exponent digit and passes the
            // length check.
            while (*q == '0')
                ++q;
            juce::String digits;
            for (; q.isDigit(); ++q)
                digits << (juce::juce_wchar) *q;
            // An exponent too long for any double decides the result by itself.
            if (digits.length() > 5)
            {
                if (! anyNonZero || negative)
                    return number.startsWith ("-") ? -0.0 : 0.0;
                return number.startsWith ("-") ? -std::numeric_limits<double>::infinity()
                                               : std::numeric_limits<double>::infinity();
            }
            // An all-zero exponent leaves `digits` empty, so "1e00" becomes "1e0". An 'e' with no
            // digit after it, as in "3e+x", adds no exponent and gives 3.
            number << "e" << (negative ? "-" : "") << (digits.isEmpty() ? "0" : digits);
        }
    }
    return number.getDoubleValue();
}

std::optional<juce::ValueTree> read (const void* data, int sizeInBytes, const juce::Identifier& rootType,
                                     const juce::StringArray& numericRootAttributes)
{
    // Nine bytes is the smallest block: eight of header and one of text.
    if (data == nullptr || sizeInBytes < 9 || sizeInBytes > maximumBlockBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return std::nullopt;
    // Read as signed, so a length with its top bit set is negative and fails.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return std::nullopt;

    // The text ends at the stated length, the end of the block or a zero byte, whichever
    // comes first.
    auto textLength = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    // Example: a 20-byte block stating 100 bytes gives 12 bytes of text, and a zero byte five
    // bytes into the text cuts it to 5.
    if (const auto* zero = std::memchr (bytes + 8, 0, textLength))
        textLength = (size_t) (static_cast<const unsigned char*> (zero) - (bytes + 8));
    if (! TextEncoding::isValidUtf8 (bytes + 8, textLength))
        return std::nullopt;

    const auto document = StateXmlReader (reinterpret_cast<const char*> (bytes + 8), textLength).read();
    // The root's name is compared with rootType ignoring case, while its closing tag must match
    // its opening tag exactly.
    if (! document || ! document->root.name.equalsIgnoreCase (rootType.toString()))
        return std::nullopt;

    juce::ValueTree tree (document->root.name);
    for (const auto& [name, value] : document->root.attributes)
    {
        // Root attributes named in numericRootAttributes are parsed; all others stay strings.
        if (! numericRootAttributes.contains (name))
            tree.setProperty (name, value, nullptr);
        else if (! setNumber (tree, name, value))
            return std::nullopt;
    }

    juce::StringArray ids;
    for (const auto& child : document->children)
    {
        // Any child other than PARAM (in that case) fails the read.
        if (child.name != "PARAM")
            return std::nullopt;
        juce::ValueTree param (child.name);
        for (const auto& [name, value] : child.attributes)
        {
            // A value that does not fit a float is left out, but its PARAM is kept.
            if (name == "value")
            {
                if (! setNumber (param, name, value))
                    return std::nullopt;
                continue;
            }
            if (name == "id")
            {
                // Ids are compared case-sensitively, so "gain" and "Gain" both pass.
                if (ids.contains (value))
                    return std::nullopt; // one parameter twice
                ids.add (value);
            }
            // The id and any other attribute are kept as strings.
            param.setProperty (name, value, nullptr);
        }
        tree.appendChild (param, nullptr);
    }
    return tree;
}
} // namespace SavedState
