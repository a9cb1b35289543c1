/*
 * Finds announcements by searching the reply's code points: the array between the first "[" and
 * the last "]", each object from a "{" to the next "}", and each field by its quoted key. Each
 * value is cut out between quotes and turned back into a string through TextEncoding.
 */
#include "AnnouncementParser.h"

#include "TextEncoding.h"

#include <string>

namespace AnnouncementParser
{
namespace
{
// The reply as code points: positions are counted in characters, searching from a position
// costs nothing to reach it, and malformed bytes from a server are harmless.
using Text = std::u32string;
using TextEncoding::codePoints;

juce::String toString (const Text& text, size_t start, size_t end)
{
    return TextEncoding::stringFromCodePoints (text.data() + start, end - start);
}

juce::String field (const Text& object, const juce::String& key)
{
    // The key in quotes, a colon and the value's opening quote, with nothing between them.
    const auto pattern = codePoints ("\"" + key + "\":\"");
    const auto index = object.find (pattern);
    if (index == Text::npos)
        return {};

    // Skips the key's two quotes, the colon and the opening quote: for "id" the value starts six
    // code points after the match. The key's length counts characters, as the code points do.
    const auto valueStart = index + (size_t) key.length() + 4;
    const auto valueEnd = object.find (U'"', valueStart);
    if (valueEnd == Text::npos)
        return {};
    return toString (object, valueStart, valueEnd);
}
} // namespace

juce::String extractField (const juce::String& objectText, const juce::String& key)
{
    return field (codePoints (objectText), key);
}

std::optional<std::vector<Announcement>> parseFeed (const juce::String& reply)
{
    // Checked before decoding: a reply without the key gives nothing at all, not an empty list.
    if (! reply.contains ("\"announcements\""))
        return std::nullopt;

    std::vector<Announcement> announcements;
    const auto text = codePoints (reply);
    const auto arrayStart = text.find (U'[');
    const auto arrayEnd = text.rfind (U']');
    // Missing or reversed brackets give an empty list, so the caller's list is replaced.
    if (arrayStart == Text::npos || arrayEnd == Text::npos || arrayEnd <= arrayStart)
        return announcements;

    const auto array = text.substr (arrayStart + 1, arrayEnd - arrayStart - 1);
    for (size_t position = 0;;)
    {
        const auto objectStart = array.find (U'{', position);
        if (objectStart == Text::npos)
            break;
        // An object runs to the first "}" after its "{".
        const auto objectEnd = array.find (U'}', objectStart);
        if (objectEnd == Text::npos)
            break;
        // The next search starts past this object's "}", so each pass moves forward and the loop
        // ends.
        position = objectEnd + 1;

        const auto object = array.substr (objectStart, objectEnd - objectStart + 1);
        Announcement announcement { field (object, "id"),       field (object, "type"),
                                    field (object, "title"),    field (object, "message"),
                                    field (object, "linkText"), field (object, "linkUrl") };
        // An object whose id is missing or empty is dropped.
        if (announcement.id.isNotEmpty())
            announcements.push_back (std::move (announcement));
    }
    return announcements;
}
} // namespace AnnouncementParser
