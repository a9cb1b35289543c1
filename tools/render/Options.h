#pragma once

#include "ExitStatus.h"
#include "Parameters.h"
#include "RideCurve.h"
#include "dsp/LevelRider.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

// What the command line (and a --config file) asked for, checked for range and consistency.
struct RenderOptions
{
    std::vector<juce::File> inputs;
    juce::File output;    // with a single input and -o
    juce::File outputDir; // with --out-dir
    float targetDb = Parameters::target::defaultValue;
    float zoneDb = Parameters::zoneWidth.defaultValue;
    float pushDb = Parameters::push.defaultValue;
    // The ride's style, floor and range (--style, --floor, --range), and how far the Phrase ride
    // hears ahead (--look-ahead; a preset's unless --style says otherwise). Without them, as the
    // plug-in rides by default.
    LevelRider::Style style = LevelRider::Style::syllable;
    float floorDb = Parameters::rideFloor.defaultValue;
    float rangeDb = Parameters::rideRange.defaultValue;
    double lookAheadSeconds = 0.0;
    int blockSize = 512;
    int bits = 24;
    bool bitsGiven = false;

    // Delivery: a static gain to an integrated loudness, then a true-peak ceiling.
    std::optional<double> loudnessLufs; // --loudness, or a preset's
    std::optional<double> ceilingTpDb;  // --ceiling-tp; -1 with a loudness target unless given
    juce::String preset;                // --preset, for the report

    // The output's format: from -o's extension, or --format with --out-dir.
    juce::String format = "wav";
    int bitrateKbps = 0; // --bitrate for the lossy formats; 0: the format's default for speech

    // Batches.
    bool jsonLines = false;    // --jsonl: one JSON object per file as it finishes
    bool skipExisting = false; // --skip-existing: an output newer than its input is left alone
    juce::File plot;
    juce::File rideOut;                // --ride-out: the applied ride as a curve file
    juce::File rideIn;                 // --ride-in: render with this curve instead of the rider
    juce::File config;                 // --config: the file the settings were read from
    juce::File filesFrom;              // --files-from: the list of inputs (standard input for -)
    juce::File music;                  // --music: a bed the ride zone follows (one input)
    float musicFollowPercent = 100.0f; // --music-follow, with --music
    float musicOffsetDb = Parameters::musicOffset.defaultValue; // --music-offset
    std::shared_ptr<const RideCurve> rideCurve;                 // rideIn, read and checked before any work
    bool truePeak = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;

    // Where the rendered version of input number `index` goes.
    juce::File outputFor (size_t index) const;
    // The bitrate a lossy output is written at: --bitrate, or what suits spoken word.
    int bitrateFor (int channels, double sampleRate) const;
};

struct ParsedOptions
{
    std::optional<RenderOptions> options;
    juce::String error; // set when options is empty: one line
};

// Reads the arguments (without the program's name) and a --config file among them.
ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments);

// The generated --help text.
juce::String renderHelp();

// The formats written, by extension, and whether they are lossy.
bool isKnownOutputFormat (const juce::String& extension);
bool isLossyFormat (const juce::String& format);

// What a format cannot do at a rate and channel count, found before any work by asking the
// encoder itself: a refusal, or nothing.
Refusal checkFormatFor (const RenderOptions& options, double sampleRate, int channels);

// Checks that need the file system: outputs are writable and are other files than everything
// the run reads (the inputs, the bed, the --ride-in curve, the --config file, the --files-from
// list) and than each other, by whatever route their paths lead there (status 2 when they are
// not). (Whether an input can be read is each file's own outcome.)
Refusal checkRenderPaths (const RenderOptions& options);
