#pragma once

#include "Delivery.h"
#include "Excerpts.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <map>
#include <optional>

// Where a delivery aims. A true-peak limiter scales, so the loudness it delivers under a ceiling
// c at a static gain g is c + curve(g - c): one curve of the drive (the gain over the ceiling)
// for the whole ride. The trial beside the measuring pass gives a point of it over the whole
// file; the excerpts give its shape anywhere, moved to pass through that point (over speech,
// the excerpts' curve rises as the whole file's does, to within a few hundredths of a LU per
// LU). Without excerpts (they fell on silence) it rises as a signal the limiter leaves alone.
class LimiterCurve
{
public:
    LimiterCurve (const DeliveryTrial::Point& trial, const Excerpts* excerpts);

    // The delivered loudness over the ceiling at a drive (dB).
    double loudnessAt (double driveDb) const;

    // The drive that delivers `wantedDb` over the ceiling. When none within 12 dB past the trial's
    // does (the ceiling leaves no room), the one of those that delivers the most, and reachable
    // is false.
    struct Aim
    {
        double driveDb;
        bool reachable;
    };
    Aim driveFor (double wantedDb) const;

    // The drive that moves the delivered loudness by `changeLu` from what `driveDb` gives.
    double driveToMove (double driveDb, double changeLu) const;

private:
    double excerptLoudness (double driveDb) const;

    DeliveryTrial::Point trial;
    const Excerpts* excerpts;
    double excerptAtTrial = 0;                 // the excerpts' loudness at the trial's drive
    mutable std::map<double, double> measured; // the excerpts' loudness by drive (to 0.01 dB)
    mutable double lastAnswer = std::numeric_limits<double>::quiet_NaN();
};

// What an encoder does to a delivery, found by encoding the excerpts delivered at a gain under a
// ceiling and decoding them again: the loudness it adds (a listener hears the delivered loudness
// plus this; LAME's decoders give back 0.45 dB less than went in) and the true peak as decoded.
struct EncoderTrial
{
    double loudnessChangeLu = 0;
    double decodedTruePeakDb = 0;
    juce::String error; // the trial could not be written or read
};

EncoderTrial tryEncoder (const Excerpts& excerpts, double gainDb, double ceilingDb,
                         const juce::String& format, int bitrateKbps);
