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

// Checks that need the file system: inputs exist, outputs are writable and distinct.
juce::String checkRenderPaths (const RenderOptions& options);

juce::String renderUsage();
