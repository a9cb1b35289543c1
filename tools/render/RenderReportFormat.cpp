/*
 * Turns a finished RenderReport into either a column-aligned text summary or JSON, reading the
 * report's fields and computing nothing new beyond durations, percentages and rounding. The text
 * form is built in one pass by formatReportText, and optional lines appear only when their fields
 * apply: true peak, delivery, ceiling, decoded, target missed and music. All JSON output goes
 * through reportObject, which builds one file's object. formatReportJson gathers these objects
 * under a "files" array, and formatReportJsonLine adds an exit status to a single object.
 * formatFailureJsonLine skips the report and builds the object from the paths, status and error
 * alone. Values that may be NaN or infinite pass through decibels for text and number for JSON.
 */
#include "RenderReportFormat.h"

#include <cmath>

namespace
{
juce::String decibels (double value, const char* unit)
{
    if (std::isnan (value))
        return "n/a";
    if (std::isinf (value))
        return value < 0 ? juce::String ("-inf ") + unit : juce::String ("+inf ") + unit;
    return juce::String (value, 1) + " " + unit;
}

// Rounds to two decimals for JSON, e.g. -23.456 gives round(-2345.6) = -2346, then -23.46. A
// non-finite value becomes a void var, so NaN fields such as a missing loudness target come out as
// null rather than an invalid JSON number.
juce::var number (double value)
{
    return std::isfinite (value) ? juce::var (std::round (value * 100.0) / 100.0) : juce::var();
}
} // namespace

juce::String formatReportText (const RenderReport& r, bool truePeak)
{
    juce::String text;
    // A skipped file gets only its paths and the reason, because none of its measurements were
    // taken.
    if (r.skipped)
        return r.input.getFileName() + " -> " + r.output.getFullPathName()
               + "\n  skipped: the output is newer than the input\n";
    // Length in seconds, from frames actually read, not frames claimed.
    const auto duration = (double) r.frames / r.sampleRate;
    text << r.input.getFileName() << " -> " << r.output.getFullPathName() << "\n"
         << "  " << juce::String (duration, 1) << " s, " << juce::String (r.sampleRate / 1000.0, 1)
         << " kHz, " << (r.channels == 1 ? "mono" : "stereo") << "; target " << juce::String (r.targetDb, 1)
         << " dB, zone " << juce::String (r.zoneDb, 1) << " dB, push " << juce::String (r.pushDb, 1)
         << " dB\n"
         << "  ride          " << (r.phraseStyle ? "phrase" : "syllable")
         << (r.lookAheadSeconds > 0 ? ", hearing " + juce::String (r.lookAheadSeconds, 2) + " s ahead"
                                    : juce::String())
         << ", floor " << juce::String (r.floorDb, 1) << " dB, range " << juce::String (r.rangeDb, 1)
         << " dB\n";
    // inputDamaged holds only when the header's length is known and more frames were claimed than
    // read.
    if (r.inputDamaged())
        text << "  DAMAGED INPUT header claims " << juce::String (r.framesClaimed) << " frames, read "
             << juce::String (r.frames) << " (" << r.damage << ")\n";
    // The measurement rows pad each value on the left to 11 and 12 characters, so the input and
    // output columns line up under this header.
    text << "                     input      output\n"
         << "  loudness      " << decibels (r.inputLufs, "LUFS").paddedLeft (' ', 11)
         << decibels (r.outputLufs, "LUFS").paddedLeft (' ', 12) << "\n"
         << "  range         " << decibels (r.inputLraLu, "LU").paddedLeft (' ', 11)
         << decibels (r.outputLraLu, "LU").paddedLeft (' ', 12) << "\n"
         << "  sample peak   " << decibels (r.inputPeakDb, "dBFS").paddedLeft (' ', 11)
         << decibels (r.outputPeakDb, "dBFS").paddedLeft (' ', 12) << "\n";
    if (truePeak)
        text << "  true peak     " << decibels (r.inputTruePeakDb, "dBTP").paddedLeft (' ', 11)
             << decibels (r.outputTruePeakDb, "dBTP").paddedLeft (' ', 12) << "\n";
    // The delivery line appears only with a loudness target; its static gain carries an explicit
    // "+" when it is not negative.
    if (std::isfinite (r.loudnessTargetLufs))
        text << "  delivery      ridden " << decibels (r.riddenLufs, "LUFS") << ", static gain "
             << (r.staticGainDb >= 0 ? "+" : "") << juce::String (r.staticGainDb, 2) << " dB to "
             << decibels (r.loudnessTargetLufs, "LUFS") << " (" << r.passes << " passes)\n";
    // A true-peak ceiling adds its own line, which is independent of a loudness target.
    if (r.ceilingTpDb)
        text << "  delivered     " << decibels (r.outputLufs, "LUFS") << ", range "
             << decibels (r.outputLraLu, "LU") << ", true peak " << decibels (r.outputTruePeakDb, "dBTP")
             << " (ceiling " << decibels (*r.ceilingTpDb, "dBTP")
             << (r.codecMarginDb > 0.0
                     ? ", the limiter's " + juce::String (r.codecMarginDb, 2) + " dB under it for the encoder"
                     : juce::String())
             << "); true-peak limiter acted " << juce::String (r.limitedSeconds, 1) << " s ("
             << juce::String (
                    r.frames > 0 ? 100.0 * r.limitedSeconds * r.sampleRate / (double) r.frames : 0.0, 1)
             << " %)\n";
    // Only a decoded lossy output has a finite decoded true peak, so the line is skipped for other
    // outputs.
    if (std::isfinite (r.decodedTruePeakDb))
        text << "  decoded       " << decibels (r.decodedLufs, "LUFS") << ", true peak "
             << decibels (r.decodedTruePeakDb, "dBTP") << ", "
             << juce::String (juce::roundToInt (r.bitrateKbps)) << " kbit/s"
             << (r.encodingPushedOverTheCeiling() ? "; ENCODING PUSHED THE TRUE PEAK OVER THE CEILING" : "")
             << "\n";
    // Zero means the target was reached. A non-finite miss (the report marks a silent ride as
    // infinite) gets its own message, because no amount in LU can be printed for it.
    if (r.targetMissedByLu != 0.0 && ! std::isfinite (r.targetMissedByLu))
        text << "  TARGET MISSED the ride is silent: no gain brings silence to a loudness (status 4)\n";
    else if (r.targetMissedByLu != 0.0)
        text << "  TARGET MISSED delivered " << decibels (r.outputLufs, "LUFS") << ", "
             << juce::String (std::abs (r.targetMissedByLu), 2) << " LU "
             << (r.targetMissedByLu > 0 ? "under" : "over")
             << " the target: the ceiling leaves no room for more (status 4)\n";
    if (r.followedMusic)
    {
        text << "  music         follow " << juce::String (juce::roundToInt (r.musicFollowPercent))
             << " %, vocal " << (r.musicOffsetDb >= 0 ? "+" : "") << juce::String (r.musicOffsetDb, 1)
             << " dB over it; ";
        // Without heard music there is no level range to show, only the fact.
        if (r.musicHeard)
            text << "level " << juce::String (r.musicLowestDb, 1) << " ... "
                 << juce::String (r.musicHighestDb, 1) << " dB";
        else
            text << "no music heard";
        text << "; the zone moved " << (r.targetLowestMoveDb >= 0 ? "+" : "")
             << juce::String (r.targetLowestMoveDb, 1) << " ... " << (r.targetHighestMoveDb >= 0 ? "+" : "")
             << juce::String (r.targetHighestMoveDb, 1) << " dB\n";
    }
    // zoneShare's four slots are printed in the order inside, outside, far outside and gated, as
    // fractions scaled to percent.
    text << "  output        in the zone " << juce::String (100.0 * r.outputInZoneShare, 1)
         << " % of the voiced time, after the ride\n"
         << "  input         inside the zone " << juce::String (100.0 * r.zoneShare[0], 1) << " %, outside "
         << juce::String (100.0 * r.zoneShare[1], 1) << " %, far outside "
         << juce::String (100.0 * r.zoneShare[2], 1) << " %, gated "
         << juce::String (100.0 * r.zoneShare[3], 1) << " % (the voice as it came, before the ride)\n"
         << "  rider gain    largest boost " << juce::String (r.largestBoostDb, 1) << " dB, largest cut "
         << juce::String (r.largestCutDb, 1) << " dB\n"
         << "  speed         " << juce::String (juce::roundToInt (r.speed)) << " x real time ("
         << juce::String (r.seconds, 2) << " s)\n";
    return text;
}

namespace
{
// Declared ahead so that the JSON formatters above its definition can call it; both anonymous
// namespaces in this file are the same one.
juce::var reportObject (const RenderReport& r, bool truePeak);
} // namespace

juce::String formatReportJson (const std::vector<RenderReport>& reports, bool truePeak)
{
    juce::Array<juce::var> files;
    for (const auto& r : reports)
        files.add (reportObject (r, truePeak));

    // The var made from this pointer below takes ownership through JUCE's reference counting, so
    // no delete is needed.
    auto* root = new juce::DynamicObject();
    root->setProperty ("files", files);
    // false asks for a multi-line document. The JSONL formatters pass true to keep each file on
    // one line.
    return juce::JSON::toString (juce::var (root), false);
}

juce::String formatReportJsonLine (const RenderReport& report, bool truePeak, int status)
{
    auto object = reportObject (report, truePeak);
    // reportObject always returns a var holding a DynamicObject, so getDynamicObject here is not
    // null.
    object.getDynamicObject()->setProperty ("status", status);
    return juce::JSON::toString (object, true);
}

// For a file that produced no report: its paths, the status and the error, on one JSON line.
juce::String formatFailureJsonLine (const juce::File& input, const juce::File& output, int status,
                                    const juce::String& error)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", input.getFullPathName());
    object->setProperty ("output", output.getFullPathName());
    object->setProperty ("status", status);
    object->setProperty ("error", error);
    return juce::JSON::toString (juce::var (object), true);
}

namespace
{
juce::var reportObject (const RenderReport& r, bool truePeak)
{
    {
        auto* file = new juce::DynamicObject();
        // A skipped file carries only its paths and the flag, mirroring the short text form.
        if (r.skipped)
        {
            file->setProperty ("input", r.input.getFullPathName());
            file->setProperty ("output", r.output.getFullPathName());
            file->setProperty ("skipped", true);
            return juce::var (file);
        }
        file->setProperty ("input", r.input.getFullPathName());
        file->setProperty ("output", r.output.getFullPathName());
        file->setProperty ("sample_rate", r.sampleRate);
        file->setProperty ("channels", r.channels);
        file->setProperty ("frames", r.frames);
        file->setProperty ("frames_claimed", r.framesClaimed);
        // frames_read repeats the value of frames, next to frames_claimed.
        file->setProperty ("frames_read", r.frames);
        file->setProperty ("length_known", r.lengthKnown);
        file->setProperty ("damaged", r.inputDamaged());
        // "damage" is present only when the input is damaged, so readers must treat it as
        // optional.
        if (r.inputDamaged())
            file->setProperty ("damage", r.damage);
        file->setProperty ("duration_s", number ((double) r.frames / r.sampleRate));

        auto* settings = new juce::DynamicObject();
        settings->setProperty ("target_db", number (r.targetDb));
        settings->setProperty ("zone_db", number (r.zoneDb));
        settings->setProperty ("push_db", number (r.pushDb));
        settings->setProperty ("style", r.phraseStyle ? "phrase" : "syllable");
        settings->setProperty ("look_ahead_s", number (r.lookAheadSeconds));
        settings->setProperty ("floor_db", number (r.floorDb));
        settings->setProperty ("range_db", number (r.rangeDb));
        file->setProperty ("settings", settings);

        // Builds the measurement object for one side, input or output. The true_peak_dbtp key is
        // added only when true peak was asked for, so its absence means it was not measured.
        auto side = [&] (double lufs, double lra, double peak, double truePeakDb)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("integrated_lufs", number (lufs));
            object->setProperty ("loudness_range_lu", number (lra));
            object->setProperty ("sample_peak_dbfs", number (peak));
            if (truePeak)
                object->setProperty ("true_peak_dbtp", number (truePeakDb));
            return juce::var (object);
        };
        file->setProperty ("input_measure",
                           side (r.inputLufs, r.inputLraLu, r.inputPeakDb, r.inputTruePeakDb));
        file->setProperty ("output_measure",
                           side (r.outputLufs, r.outputLraLu, r.outputPeakDb, r.outputTruePeakDb));

        auto* zones = new juce::DynamicObject();
        for (size_t s = 0; s < r.zoneShare.size(); ++s)
            zones->setProperty (rideZoneStateName ((RideZoneState) s), number (r.zoneShare[s]));
        file->setProperty ("zone_share", zones); // the input's level against the zone, before the ride
        file->setProperty ("output_in_zone", number (r.outputInZoneShare));
        if (r.followedMusic)
        {
            auto* music = new juce::DynamicObject();
            music->setProperty ("follow_percent", number (r.musicFollowPercent));
            music->setProperty ("offset_db", number (r.musicOffsetDb));
            music->setProperty ("heard", r.musicHeard);
            // Without heard music, the two level fields are written as null rather than left out,
            // so the keys stay stable.
            music->setProperty ("level_lowest_db", r.musicHeard ? number (r.musicLowestDb) : juce::var());
            music->setProperty ("level_highest_db", r.musicHeard ? number (r.musicHighestDb) : juce::var());
            music->setProperty ("target_moved_lowest_db", number (r.targetLowestMoveDb));
            music->setProperty ("target_moved_highest_db", number (r.targetHighestMoveDb));
            file->setProperty ("music", music);
        }
        // A ceiling alone is enough to make this object. Its loudness-target fields are then NaN
        // and come out as null through number.
        if (std::isfinite (r.loudnessTargetLufs) || r.ceilingTpDb)
        {
            auto* delivery = new juce::DynamicObject();
            delivery->setProperty ("target_lufs", number (r.loudnessTargetLufs));
            delivery->setProperty ("ridden_lufs", number (r.riddenLufs));
            delivery->setProperty ("static_gain_db", number (r.staticGainDb));
            delivery->setProperty ("ceiling_dbtp", r.ceilingTpDb ? number (*r.ceilingTpDb) : juce::var());
            delivery->setProperty ("delivered_lufs", number (r.outputLufs));
            delivery->setProperty ("delivered_loudness_range_lu", number (r.outputLraLu));
            delivery->setProperty ("delivered_true_peak_dbtp", number (r.outputTruePeakDb));
            delivery->setProperty ("limiter_seconds", number (r.limitedSeconds));
            delivery->setProperty ("passes", r.passes);
            // target_missed is true for any non-zero miss, including the silent case, where
            // target_missed_by_lu is null.
            delivery->setProperty ("target_missed", r.targetMissedByLu != 0.0);
            delivery->setProperty ("target_missed_by_lu", number (r.targetMissedByLu)); // null: silent
            delivery->setProperty ("codec_margin_db", number (r.codecMarginDb));
            // The decoded measurements appear only for a lossy output that was decoded again.
            if (std::isfinite (r.decodedTruePeakDb))
            {
                delivery->setProperty ("decoded_lufs", number (r.decodedLufs));
                delivery->setProperty ("decoded_true_peak_dbtp", number (r.decodedTruePeakDb));
                delivery->setProperty ("bitrate_kbps", number (r.bitrateKbps));
                delivery->setProperty ("encoding_over_ceiling", r.encodingPushedOverTheCeiling());
            }
            file->setProperty ("delivery", delivery);
        }
        file->setProperty ("largest_boost_db", number (r.largestBoostDb));
        file->setProperty ("largest_cut_db", number (r.largestCutDb));
        file->setProperty ("seconds", number (r.seconds));
        file->setProperty ("speed_x_real_time", number (r.speed));
        return juce::var (file);
    }
}
} // namespace
