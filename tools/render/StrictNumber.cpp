/*
 * Parses a number only if strtod consumes the whole trimmed text and the result is finite.
 */
#include "StrictNumber.h"

#include <cmath>
#include <cstdlib>

std::optional<double> strictNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Rejects words like nan or inf early.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
