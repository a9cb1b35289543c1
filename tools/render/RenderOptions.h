#pragma once

#include "Parameters.h"
#include "RideCurve.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

// What the command line asked for, checked for range and consistency.
struct RenderOptions
{
    std::vector<juce::File> inputs;
    juce::File output;    // with a single input and -o
    juce::File outputDir; // with --out-dir
    float targetDb = Parameters::target::defaultValue;
    float zoneDb = Parameters::zoneWidth.defaultValue;
    float pushDb = Parameters::push.defaultValue;
    int blockSize = 512;
    int bits = 24;
    bool bitsGiven = false;

    // Delivery: a static gain to an integrated loudness, then a true-peak ceiling.
    std::optional<double> loudnessLufs; // --loudness, or a preset's
    std::optional<double> ceilingTpDb;  // --ceiling-tp; -1 with a loudness target unless given
    juce::String preset;                // --preset, for the report

    // The output's format: from -o's extension, or --format with --out-dir.
    juce::String format = "wav";
    int bitrateKbps = 0; // --bitrate for the lossy formats; 0: the encoder's default

    // Batches.
    bool jsonLines = false;    // --jsonl: one JSON object per file as it finishes
    bool skipExisting = false; // --skip-existing: an output newer than its input is left alone
    juce::File plot;
    juce::File rideOut;                         // --ride-out: the applied ride as a curve file
    juce::File rideIn;                          // --ride-in: render with this curve instead of the rider
    std::shared_ptr<const RideCurve> rideCurve; // rideIn, read and checked before any work
    bool truePeak = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;

    // Where the rendered version of input number `index` goes.
    juce::File outputFor (size_t index) const;
};

struct ParsedOptions
{
    std::optional<RenderOptions> options;
    juce::String error; // set when options is empty
};

ParsedOptions parseRenderOptions (const juce::StringArray& arguments);

// A number that is all number: "4", "-6.5", "1e1"; not "4dB", "", "nan" (for the command line
// and the ride curve files alike).
std::optional<double> strictNumber (const juce::String& text);

// The formats written, by extension, and whether they are lossy.
bool isKnownOutputFormat (const juce::String& extension);
bool isLossyFormat (const juce::String& format);

// What a format cannot do at a rate and width: an error text, or nothing.
juce::String checkFormatFor (const RenderOptions& options, double sampleRate);

// Checks that need the file system: inputs exist, outputs are writable and distinct.
juce::String checkRenderPaths (const RenderOptions& options);

juce::String renderUsage();
