#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A number that is all number: "4", "-6.5", "1e1"; not "4dB", "", "nan" or "inf". The command
// line and the ride curve files read their numbers with it.
std::optional<double> strictNumber (const juce::String& text);
