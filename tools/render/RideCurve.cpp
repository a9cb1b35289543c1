/*
 * Reads, queries and writes a ride curve: a CSV of time and gain rows that replaces the rider's
 * own gain. read loads the whole file and validates each row, so a returned curve is never empty,
 * its times never decrease, and each gain is within 24 dB (plus a rounding tolerance). gainDbAt
 * and firstRowAfter search the sorted times by binary search. row formats a line in the same form
 * that read accepts.
 */
#include "RideCurve.h"

#include "StrictNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::optional<RideCurve> RideCurve::read (const juce::File& file, juce::String& error)
{
    // Prefix for row errors, with a 1-based line number (i + 1).
    const auto where = [&] (int line)
    { return "ride curve " + file.getFullPathName() + ", line " + juce::String (line) + ": "; };
    if (! file.existsAsFile())
    {
        error = "ride curve " + file.getFullPathName() + " does not exist";
        return std::nullopt;
    }

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    RideCurve curve;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        // Blank lines are skipped anywhere, but the header is recognised, case-insensitively, only
        // on the first line.
        if (line.isEmpty() || (i == 0 && line.equalsIgnoreCase (header)))
            continue;
        juce::StringArray fields;
        // Splits on commas with no quote characters. Exactly two fields are required, so "1,2,3"
        // or "1" fails.
        fields.addTokens (line, ",", {});
        const auto seconds = fields.size() == 2 ? strictNumber (fields[0]) : std::nullopt;
        const auto gainDb = fields.size() == 2 ? strictNumber (fields[1]) : std::nullopt;
        if (! seconds || ! gainDb)
        {
            error = where (i + 1) + "expected two numbers, \"seconds,gain_db\", not \""
                    + line.substring (0, 60) + "\"";
            return std::nullopt;
        }
        // Equal times are allowed; only a time earlier than the previous row, or below zero, is
        // rejected.
        if (*seconds < 0.0 || (! curve.times.empty() && *seconds < curve.times.back()))
        {
            error = where (i + 1) + "time " + fields[0].trim() + " goes backwards";
            return std::nullopt;
        }
        // A written curve may hold the rider's largest gain a rounding step beyond 24 dB.
        if (std::abs (*gainDb) > largestGainDb + 1.0e-4)
        {
            error = where (i + 1) + "gain " + fields[1].trim() + " dB is outside -24 ... 24 dB";
            return std::nullopt;
        }
        curve.times.push_back (*seconds);
        curve.gainsDb.push_back (*gainDb);
    }

    if (curve.times.empty())
    {
        error = "ride curve " + file.getFullPathName() + " holds no rows";
        return std::nullopt;
    }
    return curve;
}

// Works by binary search, e.g. times {0, 1, 2} with gains {0, 6, -6} at 1.5 s: after points at 2,
// k = 2, fraction 0.5, giving 6 + (-12) * 0.5 = 0. Since lower_bound leaves times[k - 1] < seconds
// <= times[k], t1 - t0 is never zero. For a repeated time, the first row with that time wins.
// gainsDb.back() relies on read never returning an empty curve.
double RideCurve::gainDbAt (double seconds) const noexcept
{
    // The first row at or after the time.
    const auto after = std::lower_bound (times.begin(), times.end(), seconds);
    if (after == times.end())
        return gainsDb.back();
    const auto k = (size_t) (after - times.begin());
    if (*after == seconds || k == 0)
        return gainsDb[k];
    const auto t0 = times[k - 1], t1 = times[k];
    const auto fraction = (seconds - t0) / (t1 - t0);
    return gainsDb[k - 1] + (gainsDb[k] - gainsDb[k - 1]) * fraction;
}

size_t RideCurve::firstRowAfter (double seconds) const noexcept
{
    // upper_bound gives the index of the first row strictly later than the time, or size() when no
    // row is.
    return (size_t) (std::upper_bound (times.begin(), times.end(), seconds) - times.begin());
}

juce::String RideCurve::row (double seconds, double gainDb)
{
    char text[64];
    // 17 significant digits for two doubles stay well within 64 characters.
    std::snprintf (text, sizeof (text), "%.17g,%.17g", seconds, gainDb);
    return text;
}
