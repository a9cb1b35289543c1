/*
 * Draws a fixed-size PNG chart of one render's ride from its RenderReport: a level panel above a
 * rider-gain panel, sharing one time axis. drawRidePlot maps seconds to x across the file's
 * duration, and dB to y within each panel's clamped range. It then draws grids, the target zone (a
 * flat band, or a moving band when the zone followed music), an optional delivery line, the input,
 * output and gain curves from report.trace, and a legend. writeRidePlot renders the image and
 * writes it through the PendingFile's stream, returning an empty string on success or a one-line
 * reason.
 */
#include "RidePlot.h"

#include "CheckedFileStream.h"
#include "PendingFile.h"
#include "ui/RideColours.h"

#include <cmath>

namespace
{
const juce::Colour background = RideColours::paper;
const juce::Colour gridColour = RideColours::grid;
const juce::Colour textColour = RideColours::text;
const juce::Colour zoneColour = RideColours::zone;
const juce::Colour deliveryColour = RideColours::delivery;
const juce::Colour targetColour = RideColours::target;
const juce::Colour inputColour = RideColours::input;
const juce::Colour outputColour = RideColours::output;
const juce::Colour gainColour = RideColours::gain;
const juce::Colour musicColour = RideColours::music;

constexpr float levelTopDb = 0.0f, levelBottomDb = -70.0f;
constexpr float gainRangeDb = 24.0f;

// Rounds to whole seconds and prints minutes:seconds, e.g. 125.4 s gives 2:05.
juce::String clockText (double seconds)
{
    const auto whole = (int) std::lround (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

// A tick spacing that gives about eight labels over the duration.
double tickStep (double duration)
{
    // Picks the first step giving at most 10 ticks, e.g. 180 s: 180 / 15 = 12 is too many, 180 /
    // 30 = 6 fits, so the step is 30 s. Files over 36000 s fall back to 7200 s.
    const double steps[] = { 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600 };
    for (auto step : steps)
        if (duration / step <= 10.0)
            return step;
    return 7200.0;
}

// member chooses which of a trace point's levels to draw, so one routine serves input, output,
// gain and music. An empty trace yields an empty path.
juce::Path curve (const std::vector<RideTracePoint>& trace, float RideTracePoint::*member,
                  const std::function<float (double)>& x, const std::function<float (float)>& y)
{
    juce::Path path;
    bool started = false;
    for (const auto& point : trace)
    {
        const auto px = x (point.seconds), py = y (point.*member);
        if (! started)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
        started = true;
    }
    return path;
}
} // namespace

juce::Image drawRidePlot (const RenderReport& report)
{
    juce::Image image (juce::Image::RGB, ridePlotWidth, ridePlotHeight, true);
    juce::Graphics g (image);
    g.fillAll (background);

    // Duration has a floor of 0.05 s, and the sample rate is clamped to at least 1, so x() never
    // divides by zero, even for an empty file.
    const auto duration = juce::jmax (0.05, (double) report.frames / juce::jmax (1.0, report.sampleRate));
    const juce::Rectangle<float> levels (90.0f, 60.0f, 1450.0f, 330.0f);
    const juce::Rectangle<float> gains (90.0f, 420.0f, 1450.0f, 120.0f);

    auto x = [&] (double seconds)
    { return levels.getX() + (float) (seconds / duration) * levels.getWidth(); };
    // 0 dB maps to the panel's top and -70 dB to its bottom, e.g. -35 dB gives 60 + 35 / 70 * 330
    // = 225. Levels below -70 dB stick to the bottom edge.
    auto levelY = [&] (float db)
    {
        const auto clamped = juce::jlimit (levelBottomDb, levelTopDb, db);
        return levels.getY() + (levelTopDb - clamped) / (levelTopDb - levelBottomDb) * levels.getHeight();
    };
    // ±24 dB fill the gain panel around its centre, e.g. +12 dB gives 480 - 0.5 * 120 * 0.5 = 450.
    auto gainY = [&] (float db)
    {
        const auto clamped = juce::jlimit (-gainRangeDb, gainRangeDb, db);
        return gains.getCentreY() - clamped / gainRangeDb * gains.getHeight() * 0.5f;
    };

    // Title.
    g.setColour (textColour);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("TAVIRO ride of " + report.input.getFileName(), 90, 12, 900, 30,
                juce::Justification::centredLeft);
    g.setFont (juce::Font (15.0f));
    g.drawText (
        "target " + juce::String (report.targetDb, 1) + " dB, zone " + juce::String (report.zoneDb, 1)
            + " dB wide, push " + juce::String (report.pushDb, 1) + " dB"
            + (report.staticGainDb != 0.0 ? ", static gain " + juce::String (report.staticGainDb, 1) + " dB"
                                          : juce::String())
            + (report.ceilingTpDb ? ", true peak under " + juce::String (*report.ceilingTpDb, 1) + " dBTP"
                                  : juce::String()),
        90, 36, 900, 20, juce::Justification::centredLeft);

    // Grids and scales.
    g.setFont (juce::Font (14.0f));
    // Eight level lines, every 10 dB from 0 to -70.
    for (float db = levelTopDb; db >= levelBottomDb; db -= 10.0f)
    {
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) levelY (db), levels.getX(), levels.getRight());
        g.setColour (textColour);
        g.drawText (juce::String ((int) db) + " dB", 10, (int) levelY (db) - 8, 72, 16,
                    juce::Justification::centredRight);
    }
    // Lines at -24, -12, 0, +12 and +24 dB; the 0 dB line is drawn stronger.
    for (float db = -gainRangeDb; db <= gainRangeDb; db += 12.0f)
    {
        g.setColour (db == 0.0f ? textColour.withAlpha (0.5f) : gridColour);
        g.drawHorizontalLine ((int) gainY (db), gains.getX(), gains.getRight());
        g.setColour (textColour);
        g.drawText ((db > 0 ? "+" : "") + juce::String ((int) db) + " dB", 10, (int) gainY (db) - 8, 72, 16,
                    juce::Justification::centredRight);
    }
    const auto step = tickStep (duration);
    // The 1e-9 tolerance keeps a final tick at exactly the duration from being lost to rounding in
    // the added steps.
    for (double t = 0; t <= duration + 1e-9; t += step)
    {
        g.setColour (gridColour);
        g.drawVerticalLine ((int) x (t), levels.getY(), levels.getBottom());
        g.drawVerticalLine ((int) x (t), gains.getY(), gains.getBottom());
        g.setColour (textColour);
        // Steps under a second get decimal seconds, since m:ss would repeat the same label.
        g.drawText (step < 1.0 ? juce::String (t, 1) + " s" : clockText (t), (int) x (t) - 40,
                    (int) gains.getBottom() + 6, 80, 18, juce::Justification::centred);
    }
    g.setColour (textColour);
    g.drawText ("time (min:s)", (int) gains.getCentreX() - 100, (int) gains.getBottom() + 28, 200, 18,
                juce::Justification::centred);
    g.drawText ("level", (int) levels.getX() + 6, (int) levels.getY() + 2, 120, 16,
                juce::Justification::centredLeft);
    g.drawText ("rider gain", (int) gains.getX() + 4, (int) gains.getY() - 18, 120, 16,
                juce::Justification::centredLeft);

    // The zone the rider aims for, where the output curve is meant to sit: the rider places the
    // voice around the target, and push (and a delivery's static gain) lift it afterwards.
    const auto centre = (float) (report.targetDb + report.pushDb + report.staticGainDb);
    // E.g. target -20, push 2, no static gain and a 6 dB zone give a centre of -18 with edges at
    // -15 and -21.
    const auto upper = centre + report.zoneDb / 2.0f, lower = centre - report.zoneDb / 2.0f;
    if (report.followedMusic && ! report.trace.empty())
    {
        // The zone as it moved with the music: a band along the trace.
        juce::Path band, middle;
        for (size_t i = 0; i < report.trace.size(); ++i)
        {
            const auto& p = report.trace[i];
            const auto px = x (p.seconds), py = levelY (upper + p.targetMoveDb);
            i == 0 ? band.startNewSubPath (px, py) : band.lineTo (px, py);
            i == 0 ? middle.startNewSubPath (px, levelY (centre + p.targetMoveDb))
                   : middle.lineTo (px, levelY (centre + p.targetMoveDb));
        }
        // The band runs forward along the upper edge, then backward along the lower edge, and is
        // closed into one polygon.
        for (auto i = report.trace.size(); i-- > 0;)
            band.lineTo (x (report.trace[i].seconds), levelY (lower + report.trace[i].targetMoveDb));
        band.closeSubPath();
        // The clip keeps the moving band and the music curve inside the level panel. The saved
        // state is restored when this block ends.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (levels.toNearestInt());
        g.setColour (zoneColour);
        g.fillPath (band);
        g.setColour (targetColour);
        g.strokePath (middle, juce::PathStrokeType (1.0f));
        g.setColour (musicColour);
        g.strokePath (curve (report.trace, &RideTracePoint::musicDb, x, levelY), juce::PathStrokeType (1.4f));
    }
    else
    {
        g.setColour (zoneColour);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (levels.getX(), levelY (upper),
                                                                levels.getRight(), levelY (lower)));
        g.setColour (targetColour);
        g.drawHorizontalLine ((int) levelY (centre), levels.getX(), levels.getRight());
    }

    // A delivery's integrated loudness, for comparison with the level curves.
    if (std::isfinite (report.loudnessTargetLufs))
    {
        g.setColour (deliveryColour);
        const auto y = levelY ((float) report.outputLufs);
        // A dashed line at the delivered loudness: 8 px dashes every 14 px, with the last one cut
        // at the panel's edge.
        for (auto dashX = levels.getX(); dashX < levels.getRight(); dashX += 14.0f)
            g.drawLine (dashX, y, juce::jmin (dashX + 8.0f, levels.getRight()), y, 1.5f);
    }

    // The curves, clipped to their panels.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (levels.toNearestInt());
        g.setColour (inputColour);
        g.strokePath (curve (report.trace, &RideTracePoint::inputDb, x, levelY), juce::PathStrokeType (1.6f));
        g.setColour (outputColour);
        g.strokePath (curve (report.trace, &RideTracePoint::outputDb, x, levelY),
                      juce::PathStrokeType (1.8f));
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (gains.toNearestInt());
        g.setColour (gainColour);
        g.strokePath (curve (report.trace, &RideTracePoint::gainDb, x, gainY), juce::PathStrokeType (2.0f));
    }

    g.setColour (textColour.withAlpha (0.6f));
    g.drawRect (levels, 1.0f);
    g.drawRect (gains, 1.0f);

    // Legend.
    struct Entry
    {
        juce::Colour colour;
        juce::String text;
        bool band;
    };
    const Entry entries[] = {
        { inputColour,
          "input level (RMS over " + juce::String (juce::roundToInt (report.traceStepSeconds * 1000.0))
              + " ms)",
          false },
        { outputColour,
          std::isfinite (report.loudnessTargetLufs)
              ? "delivered level (after push, static gain, true-peak limiter)"
              : "output level (after push)",
          false },
        { zoneColour,
          report.staticGainDb != 0.0 ? "ride zone as delivered (target + push + static gain +/- width/2)"
                                     : "ride zone after push (target + push +/- width/2)",
          true },
        { gainColour, "rider gain", false },
        { musicColour,
          report.followedMusic ? "music level; the zone follows it by "
                                     + juce::String (juce::roundToInt (report.musicFollowPercent)) + " %"
                               : juce::String(),
          false },
        { deliveryColour,
          std::isfinite (report.loudnessTargetLufs)
              ? "delivered loudness " + juce::String (report.outputLufs, 1) + " LUFS (target "
                    + juce::String (report.loudnessTargetLufs, 1) + ")"
              : juce::String(),
          false },
    };
    g.setFont (juce::Font (13.0f));
    auto legendY = 2.0f;
    for (const auto& entry : entries)
    {
        // Music and delivery entries have empty text when they do not apply, and are left out
        // without leaving a gap.
        if (entry.text.isEmpty())
            continue;
        g.setColour (entry.colour);
        // A zone entry gets a taller swatch to suggest a band; line entries get a thin one.
        if (entry.band)
            g.fillRect (1000.0f, legendY + 2.0f, 36.0f, 9.0f);
        else
            g.fillRect (1000.0f, legendY + 5.0f, 36.0f, 3.0f);
        g.setColour (textColour);
        g.drawText (entry.text, 1044, (int) legendY, 556, 13, juce::Justification::centredLeft);
        legendY += 11.5f;
    }
    return image;
}

// Returns an empty string on success, otherwise a reason naming the target path.
juce::String writeRidePlot (const RenderReport& report, PendingFile& plot)
{
    const auto failure = "cannot write the plot " + plot.getTarget().getFullPathName();
    // An error already held by the PendingFile stops the write before any drawing is done.
    if (plot.error().isNotEmpty())
        return failure + ": " + plot.error();
    const auto image = drawRidePlot (report);
    const auto written = std::make_shared<CheckedFileStream::Outcome>();
    {
        CheckedFileStream stream (plot.getFile(), written);
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, stream))
            return failure;
    }
    // The stream has been destroyed at the end of the block above, and only then is the outcome it
    // shared checked.
    if (const auto error = CheckedFileStream::check (*written, plot.getFile()); error.isNotEmpty())
        return failure + ": " + error;
    return {};
}
