#pragma once

#include "Announcement.h"

#include <optional>
#include <vector>

// Reading the announcement service's reply. The service writes compact JSON; the reply is read
// by plain text search, not by a JSON parser, and values keep their characters exactly as they
// stand between the quotes (escapes are not decoded).
namespace AnnouncementParser
{
// The announcements of a reply, in their order; nothing when the reply does not carry the
// quoted key "announcements" at all (the caller then keeps what it had). The array runs from the
// reply's first "[" to its last "]"; without both, or with an empty array, the list is empty.
// Objects without an id are dropped.
std::optional<std::vector<Announcement>> parseFeed (const juce::String& reply);

// The string value of `key` in one object's text: the characters after the first "key":" up
// to the next double quote, or an empty string when the key is missing or its value is not a
// string written without white space after the colon.
juce::String extractField (const juce::String& objectText, const juce::String& key);
} // namespace AnnouncementParser
