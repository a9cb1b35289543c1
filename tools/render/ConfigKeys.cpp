/*
 * Builds the one-line message for a config key that is not taken. It first rejects a file that is
 * not text, then splits the key's full name at its last dot into section and key. It then finds
 * the line that key sits on and says either that sections are not read or that the key is no
 * option.
 */
#include "ConfigKeys.h"

#include <algorithm>

namespace
{
// Text from a file as it can be shown on one line: what cannot be printed as a question mark.
juce::String printable (const std::string& text)
{
    juce::String shown;
    // At most 40 bytes, each byte outside printable ASCII shown as one question mark, so a
    // multibyte character gives several.
    for (const auto c : text.substr (0, 40))
        shown << ((unsigned char) c >= 0x20 && (unsigned char) c < 0x7f ? juce::String::charToString (c)
                                                                        : "?");
    return shown;
}

bool isText (const juce::MemoryBlock& bytes)
{
    const auto* text = static_cast<const char*> (bytes.getData());
    // Text means valid UTF-8 with no control characters other than tab, newline and carriage
    // return.
    return juce::CharPointer_UTF8::isValidString (text, (int) bytes.getSize())
           && std::none_of (text, text + bytes.getSize(),
                            [] (char c)
                            { return (unsigned char) c < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
}

// The line a key (or a section's heading) is on, under its section; 0 if it cannot be found.
int lineOf (const juce::String& text, const std::string& section, const std::string& key, bool isSection)
{
    juce::StringArray lines;
    lines.addLines (text);
    std::string current;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        // A heading changes the current section; keys above the first heading belong to the empty
        // section.
        if (line.startsWithChar ('['))
        {
            current = line.removeCharacters ("[]").trim().toStdString();
            if (isSection && current == section)
                return i + 1;
        }
        else if (! isSection && current == section
                 && line.upToFirstOccurrenceOf ("=", false, false).trim().unquoted().toStdString() == key)
            return i + 1;
    }
    return 0;
}
} // namespace

juce::String describeUnknownConfigKey (const std::string& fullName, const juce::File& config)
{
    juce::MemoryBlock bytes;
    config.loadFileAsData (bytes);
    if (! isText (bytes))
        return "--config " + config.getFullPathName() + " is not a text file of \"key = value\" lines";

    // E.g. "audio.gain" gives section "audio" and key "gain"; "gain" gives an empty section;
    // "a.b.c" gives section "a.b".
    const auto dot = fullName.rfind ('.');
    const auto section = dot == std::string::npos ? std::string() : fullName.substr (0, dot);
    const auto key = dot == std::string::npos ? fullName : fullName.substr (dot + 1);
    // "++" and "--" stand for a section's start or end, so the section's heading line is looked
    // for instead of a key.
    const auto isSection = key == "++" || key == "--";
    const auto line =
        lineOf (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()),
                section, key, isSection);
    const auto where = "--config " + config.getFullPathName()
                       + (line > 0 ? ", line " + juce::String (line) : juce::String()) + ": ";
    // Any key inside a section gets the section message, whatever the key itself is.
    if (! section.empty())
        return where + "[" + printable (section)
               + "] is not read: the keys go at the top of the file, outside any section";
    return where + "\"" + printable (key)
           + "\" is not an option (the keys are the long options without their dashes)";
}
