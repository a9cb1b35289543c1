#pragma once

#include "TextEncoding.h"
#include "announcements/AnnouncementParser.h"

#include <cstdint>

// What must hold for any reply the announcement service might send: the parser finishes, every
// announcement it keeps has an id, and no value runs past its closing quote. Used by the fuzz
// target and, over its seed corpus, by the unit tests.
inline bool announcementReplyIsHandled (const std::uint8_t* data, size_t size)
{
    const auto reply = juce::String::fromUTF8 (reinterpret_cast<const char*> (data),
                                               (int) std::min (size, (size_t) 1 << 24));
    const auto parsed = AnnouncementParser::parseFeed (reply);
    if (! parsed)
        return ! reply.contains ("\"announcements\"");
    for (const auto& a : *parsed)
    {
        if (a.id.isEmpty())
            return false;
        for (const auto* value : { &a.id, &a.type, &a.title, &a.message, &a.linkText, &a.linkUrl })
            if (value->containsChar ('"'))
                return false;
    }
    return true;
}
