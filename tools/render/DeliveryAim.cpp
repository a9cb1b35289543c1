#include "DeliveryAim.h"

#include "AudioInput.h"
#include "AudioOutput.h"
#include "EncodedOutput.h"
#include "LoudnessMeter.h"
#include "TruePeak.h"
#include "dsp/R128Meter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockFrames = 4096;
// How far past the trial a drive is looked for before the ceiling is said to leave no room.
constexpr double furthestDriveDb = 12.0;
// A drive that delivers within this of the loudness wanted is the answer.
constexpr double closeEnoughLu = 0.01;

// The excerpts (every one, or every other one) through a static gain and a limiter under a
// ceiling, to `sink`, aligned.
void deliver (const Excerpts& excerpts, double gainDb, double ceilingDb, const Delivery::Sink& sink,
              int everyNth = 1)
{
    const auto channels = excerpts.channelCount();
    Delivery delivery (channels, excerpts.rate(), gainDb, ceilingDb, blockFrames);
    std::vector<float> work[2] = { std::vector<float> (blockFrames), std::vector<float> (blockFrames) };
    const auto each = std::max (1, excerpts.framesEach());
    for (int first = 0; first < excerpts.frames(); first += each * everyNth)
        for (int start = first, end = std::min (first + each, excerpts.frames()); start < end;
             start += blockFrames)
        {
            const auto n = std::min (blockFrames, end - start);
            for (int c = 0; c < channels; ++c)
                std::copy (excerpts.channel (c) + start, excerpts.channel (c) + start + n, work[c].data());
            delivery.process (work[0].data(), work[channels - 1].data(), n, sink);
        }
    delivery.finish (sink);
}
} // namespace

LimiterCurve::LimiterCurve (const DeliveryTrial::Point& point, const Excerpts* kept)
    : trial (point)
    , excerpts (kept != nullptr && kept->frames() > 0 ? kept : nullptr)
{
    if (excerpts == nullptr)
        return;
    if (excerpts->whole())
        trial = { trial.driveDb, excerptAtTrial = excerptLoudness (trial.driveDb) }; // the file itself
    else if (! std::isfinite (excerptAtTrial = excerptLoudness (trial.driveDb)))
        excerpts = nullptr; // the excerpts fell on silence
}

double LimiterCurve::excerptLoudness (double driveDb) const
{
    const auto key = std::round (driveDb * 100.0) / 100.0;
    if (const auto found = measured.find (key); found != measured.end())
        return found->second;
    R128Meter meter (excerpts->channelCount(), excerpts->rate());
    deliver (*excerpts, key, 0.0, [&meter] (float* l, float* r, int n) { meter.addPlanar (l, r, n); });
    return measured[key] = meter.integratedLufs();
}

double LimiterCurve::loudnessAt (double driveDb) const
{
    if (excerpts == nullptr)
        return trial.loudnessDb + (driveDb - trial.driveDb);
    return trial.loudnessDb + (excerptLoudness (driveDb) - excerptAtTrial);
}

LimiterCurve::Aim LimiterCurve::driveFor (double wantedDb) const
{
    // From the trial's drive as if the limiter left the loudness alone.
    const auto start = trial.driveDb + (wantedDb - trial.loudnessDb);
    const auto furthest = trial.driveDb + furthestDriveDb;
    if (excerpts == nullptr)
        return { std::min (start, furthest), true };

    // Secant steps from the trial's point (known without trying the excerpts), the last answer
    // first, kept inside the bracket found so far: two or three tries usually.
    auto missAt = [&] (double drive) { return loudnessAt (drive) - wantedDb; };
    auto lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    auto a = trial.driveDb, fa = trial.loudnessDb - wantedDb;
    auto b = std::isfinite (lastAnswer) ? lastAnswer : std::min (start, furthest);
    for (int step = 0; step < 10; ++step)
    {
        const auto fb = missAt (b);
        if (std::abs (fb) < closeEnoughLu)
            return { lastAnswer = b, true };
        (fb < 0.0 ? lo : hi) = b;
        if (b >= furthest && fb < 0.0)
            break; // nothing within reach is loud enough
        auto next = fb != fa && b != a ? b - fb * (b - a) / (fb - fa) : b + 1.0;
        if (! (next > lo && next < hi))
            next = std::isfinite (lo) && std::isfinite (hi) ? (lo + hi) / 2.0
                   : std::isfinite (hi)                     ? hi - 6.0
                                                            : lo + 2.0;
        a = b, fa = fb;
        b = std::min (next, furthest);
    }
    if (std::isfinite (hi))
        return { lastAnswer = hi, true };

    // No drive within reach gives it: the loudest one that does not go further.
    auto loudest = trial.driveDb;
    for (auto drive = trial.driveDb + 1.0; drive <= furthest; drive += 1.0)
        if (loudnessAt (drive) > loudnessAt (loudest))
            loudest = drive;
    return { loudest, false };
}

double LimiterCurve::driveToMove (double driveDb, double changeLu) const
{
    return driveFor (loudnessAt (driveDb) + changeLu).driveDb;
}

EncoderTrial tryEncoder (const Excerpts& excerpts, double gainDb, double ceilingDb,
                         const juce::String& format, int bitrateKbps)
{
    EncoderTrial trial;
    const auto channels = excerpts.channelCount();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A trial the file system cuts short is a failure of the run (status 1), never a trial to aim
    // with: what it decodes to would tell nothing of the encoder.
    const auto failed = [&folder] (const juce::String& why) -> EncoderTrial
    {
        return { 0, 0,
                 "cannot try the encoder in " + folder.getFullPathName()
                     + " (TMPDIR): " + why.fromFirstOccurrenceOf (": ", false, false) };
    };
    auto output = AudioOutput::create (folder.getChildFile ("taviro-render-trial." + format), format,
                                       excerpts.rate(), channels, 0, 1.0f, bitrateKbps, blockFrames);
    if (output->error().isNotEmpty())
        return failed (output->error());

    R128Meter delivered (channels, excerpts.rate());
    std::vector<float> interleaved ((size_t) blockFrames * (size_t) channels);
    auto wrote = true;
    juce::int64 framesWritten = 0;
    // Every other excerpt: the encoder is the slowest stage, and half of them tell what it does.
    deliver (
        excerpts, gainDb, ceilingDb,
        [&] (float* l, float* r, int n)
        {
            delivered.addPlanar (l, r, n);
            const float* planar[2] = { l, r };
            wrote = wrote && output->write (planar, n, interleaved.data());
            framesWritten += n;
        },
        2);
    if (const auto error = output->finish(); error.isNotEmpty() || ! wrote)
        return failed (error.isNotEmpty() ? error : ": it could not be written whole (disk full?)");

    juce::String error;
    const auto decoded = AudioInput::open (output->pending().getFile(), error);
    if (decoded == nullptr)
        return failed (error);
    // As a listener gets it: at the rate its decoder gives, the true peak as the delivery's
    // limiter looks for it.
    LoudnessMeter heard (channels, excerpts.rate(), { true, false, false },
                         EncodedOutput::rateHeard (format, excerpts.rate()));
    TruePeak peak (channels, excerpts.rate());
    juce::int64 framesDecoded = 0;
    for (int n; (n = decoded->read (interleaved.data(), blockFrames)) > 0;)
    {
        framesDecoded += n;
        heard.addInterleaved (interleaved.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto* frame = interleaved.data() + (size_t) i * (size_t) channels;
            peak.add (frame[0], frame[channels - 1]);
        }
    }
    if (framesDecoded != framesWritten || decoded->stopReason().isNotEmpty())
        return failed (": it decodes to " + juce::String (framesDecoded) + " of the "
                       + juce::String (framesWritten) + " frames written (disk full?)");

    trial.loudnessChangeLu = heard.integratedLufs() - delivered.integratedLufs();
    if (! std::isfinite (trial.loudnessChangeLu))
        trial.loudnessChangeLu = 0.0;
    trial.decodedTruePeakDb = peak.finishDb();
    return trial;
}
