#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Why a key of a --config file is not taken, in one line that says where it is: a key that is no
// option, a [section] (the keys go at the top of the file), or a file that is not text at all.
// `fullName` is the key as CLI11 names it: "section.key", or "section.++" for a section's start.
juce::String describeUnknownConfigKey (const std::string& fullName, const juce::File& config);
