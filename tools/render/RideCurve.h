#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// A ride as a curve file: CSV, "seconds,gain_db", one row for each block's end and one for every
// point where the ride's ramp bent inside a block (the Phrase ride bends at the end of each of its
// 20 ms frames): the time and the gain the ramp reaches there, so that a row is the gain in force
// at its time, as a point of a DAW's automation lane is (the file can be put into a "Ride Gain"
// lane as it is), and the gain between two rows is the straight line between them. taviro-render
// writes one with --ride-out and renders with one instead of the rider with --ride-in.
class RideCurve
{
public:
    static constexpr const char* header = "seconds,gain_db";
    static constexpr double largestGainDb = 24.0; // as "Ride Gain" in the plug-in

    // Reads and checks a whole curve file; nothing and a one-line reason when it is not a curve:
    // fields that are not numbers, times going backwards, gains outside ±24 dB, no rows.
    static std::optional<RideCurve> read (const juce::File& file, juce::String& error);

    // The gain at a time: a row's own value at its time, linear in between, the first and last
    // rows' values before and after them.
    double gainDbAt (double seconds) const noexcept;

    size_t size() const noexcept { return times.size(); }
    // The rows' times, in order: the first row after a time, and a row's time.
    size_t firstRowAfter (double seconds) const noexcept;
    double timeOfRow (size_t row) const noexcept { return times[row]; }

    // One row as written: 17 significant digits, so that the numbers read back are the same
    // doubles (and the gains the same floats).
    static juce::String row (double seconds, double gainDb);

private:
    std::vector<double> times, gainsDb;
};
