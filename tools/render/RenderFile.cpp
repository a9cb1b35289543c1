#include "RenderFile.h"

#include "AudioInput.h"
#include "DeliveryAim.h"
#include "Pass.h"
#include "RidePlot.h"

#include <cmath>

juce::String probeInput (const juce::File& file, juce::int64& frames, double& seconds, double& sampleRate,
                         int& channels, bool& lengthKnown)
{
    juce::String error;
    const auto input = AudioInput::open (file, error);
    if (input == nullptr)
        return error;
    frames = input->info().framesClaimed;
    sampleRate = input->info().sampleRate;
    channels = input->info().channels;
    lengthKnown = input->info().lengthKnown;
    seconds = (double) frames / sampleRate;
    return {};
}

namespace
{
// A delivery lands within these of its loudness target or is done again, and is said to have
// missed it beyond the promise: WAV and FLAC as written, a lossy file as it decodes.
struct Tolerance
{
    double acceptedLu, promisedLu;
};
Tolerance toleranceFor (bool lossy) { return lossy ? Tolerance { 0.2, 0.3 } : Tolerance { 0.08, 0.1 }; }

// Passes over a file at most, the one that measures included.
constexpr int mostPasses = 3;

// How much lower than the ceiling the limiter starts for a lossy format: what its encoder
// usually adds to the true peak of speech at the default bitrates. A trial of the encoder, or a
// pass, that finds more lowers it by what it found.
double firstCodecMarginDb (const juce::String& format)
{
    return format == "mp3" ? 0.3 : format == "opus" ? 0.6 : format == "ogg" ? 0.4 : 0.0;
}

// What an encoder does to the loudness of speech, as first guessed before a trial tells: LAME's
// decoders give back 0.45 dB less than went in, at every rate and bitrate; Opus and Vorbis about
// what went in.
double firstCodecLoudnessChangeLu (const juce::String& format) { return format == "mp3" ? -0.445 : 0.0; }

// Beyond what a trial or a pass found the encoder to add, the limiter goes this much lower.
constexpr double codecMarginSpareDb = 0.1;

// What a pass that writes measures: everything the report shows of the output; the input too
// unless a first pass measured it already.
PassPlan writingPass (const RenderOptions& options, bool measureInput, double gainDb,
                      std::optional<double> limiterCeilingDb)
{
    const auto lossy = isLossyFormat (options.format);
    PassPlan plan;
    plan.staticGainDb = gainDb;
    plan.limiterCeilingDb = limiterCeilingDb;
    plan.input = { measureInput, measureInput, measureInput && options.truePeak };
    // A delivery under a ceiling reports the true peak it delivered: WAV and FLAC by the
    // limiter's own reconstruction unless --true-peak asks for the meter's, a lossy file as it
    // decodes (by the same reconstruction).
    plan.deliveredTruePeak = options.ceilingTpDb.has_value() && ! options.truePeak && ! lossy;
    plan.output = { true, true,
                    ! lossy && ! plan.deliveredTruePeak
                        && (options.truePeak || options.ceilingTpDb.has_value()) };
    return plan;
}

// The ride alone, to find the static gain: its loudness, the input's measures for the report,
// a trial of the delivery that finds the limiter's curve near it, and excerpts to try others on.
PassPlan measuringPass (const RenderOptions& options, double limiterCeilingDb)
{
    PassPlan plan;
    plan.write = false;
    plan.input = { true, true, options.truePeak };
    plan.output = { true, false, false };
    plan.trialLoudnessAndCeiling = std::pair { *options.loudnessLufs, limiterCeilingDb };
    plan.keepExcerpts = true;
    return plan;
}

// The pass to keep of those written: nearer the target, and never one over the ceiling when
// one under it was found.
struct Kept
{
    std::optional<PassOutcome> outcome;
    double missLu = 0.0;

    bool offer (PassOutcome& candidate, double candidateMissLu, double overCeilingDb)
    {
        const auto keptOver = outcome && outcome->result.report.encodingPushedOverTheCeiling();
        if (! outcome || (keptOver && overCeilingDb <= 0.0)
            || ((overCeilingDb <= 0.0 || keptOver) && std::abs (candidateMissLu) < std::abs (missLu)))
        {
            outcome = std::move (candidate);
            missLu = candidateMissLu;
            return true;
        }
        return false;
    }
};

// The outcome of a plan: the pass kept, the passes made and, with a target, the measuring pass.
struct Plan
{
    Kept kept;
    int passes = 0;
    RenderResult measured;
    juce::String error;
};

// Without a loudness target: one pass, done again for a lossy file under a ceiling while the
// encoder pushes the true peak over it.
Plan renderWithoutTarget (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone)
{
    const auto lossy = isLossyFormat (options.format);
    const auto ceiling = options.ceilingTpDb;
    auto marginDb = lossy && ceiling ? firstCodecMarginDb (options.format) : 0.0;
    Plan plan;
    for (;;)
    {
        ++plan.passes;
        auto outcome =
            runPass (options, index, framesDone,
                     writingPass (options, true, 0.0,
                                  ceiling ? std::optional<double> (*ceiling - marginDb) : std::nullopt));
        if (! outcome.result.ok)
            return { {}, plan.passes, {}, outcome.result.error };
        outcome.result.report.codecMarginDb = marginDb;
        const auto& report = outcome.result.report;
        const auto overDb = lossy && ceiling && std::isfinite (report.decodedTruePeakDb)
                                ? report.decodedTruePeakDb - *ceiling
                                : 0.0;
        plan.kept.offer (outcome, 0.0, overDb);
        if (overDb <= 0.0 || plan.passes >= mostPasses)
            return plan;
        marginDb += overDb + codecMarginSpareDb;
    }
}

// To a loudness target, heard: the ride measured first (with a trial of the limiter and
// excerpts), the gain aimed through the limiter's curve and, for a lossy format, a trial of the
// encoder on the excerpts (what it does to the loudness and the true peak); then passes that
// write, corrected through the curve while they land off the target or over the ceiling.
Plan renderToTarget (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone)
{
    const auto lossy = isLossyFormat (options.format);
    const auto target = *options.loudnessLufs;
    const auto ceiling = *options.ceilingTpDb;
    const auto tolerance = toleranceFor (lossy);
    auto marginDb = lossy ? firstCodecMarginDb (options.format) : 0.0;

    Plan plan;
    auto measuring = runPass (options, index, framesDone, measuringPass (options, ceiling - marginDb));
    plan.passes = 1;
    plan.measured = measuring.result;
    if (! measuring.result.ok)
        return { {}, 1, {}, measuring.result.error };

    // Silence has no loudness to bring anywhere: it is delivered as it is, and misses.
    if (! measuring.trial)
    {
        ++plan.passes;
        auto outcome =
            runPass (options, index, framesDone, writingPass (options, false, 0.0, ceiling - marginDb));
        if (! outcome.result.ok)
            return { {}, plan.passes, {}, outcome.result.error };
        plan.kept.offer (outcome, std::numeric_limits<double>::infinity(), 0.0);
        return plan;
    }

    const LimiterCurve curve (*measuring.trial, measuring.excerpts.get());
    auto codecChangeLu = lossy ? firstCodecLoudnessChangeLu (options.format) : 0.0;
    auto aim = [&] { return curve.driveFor (target - codecChangeLu - (ceiling - marginDb)); };
    auto drive = aim();
    // The encoder tried at the drive aimed for: a higher drive makes a denser signal, on which
    // the encoder adds more to the true peak; a lower ceiling asks for a higher drive in turn.
    if (lossy)
        for (int trial = 0; trial < 3; ++trial)
        {
            const auto found = tryEncoder (
                *measuring.excerpts, drive.driveDb + ceiling - marginDb, ceiling - marginDb, options.format,
                options.bitrateFor (measuring.result.report.channels, measuring.result.report.sampleRate));
            if (found.error.isNotEmpty())
                return { {}, plan.passes, {}, found.error };
            codecChangeLu = found.loudnessChangeLu;
            const auto overDb = found.decodedTruePeakDb - ceiling;
            if (overDb > -codecMarginSpareDb)
                marginDb += overDb + codecMarginSpareDb;
            const auto previous = drive.driveDb;
            drive = aim();
            if (overDb <= -codecMarginSpareDb && std::abs (drive.driveDb - previous) < 0.25)
                break;
        }

    for (;;)
    {
        ++plan.passes;
        const auto limiterCeiling = ceiling - marginDb;
        auto outcome = runPass (options, index, framesDone,
                                writingPass (options, false, drive.driveDb + limiterCeiling, limiterCeiling));
        if (! outcome.result.ok)
            return { {}, plan.passes, {}, outcome.result.error };
        outcome.result.report.codecMarginDb = marginDb;
        const auto& report = outcome.result.report;
        const auto heard = report.outputLufs;
        const auto missLu = std::isfinite (heard) ? target - heard : std::numeric_limits<double>::infinity();
        const auto overDb =
            lossy && std::isfinite (report.decodedTruePeakDb) ? report.decodedTruePeakDb - ceiling : 0.0;
        plan.kept.offer (outcome, missLu, overDb);

        const auto landed = std::abs (missLu) <= tolerance.acceptedLu || ! drive.reachable;
        if ((landed && overDb <= 0.0) || plan.passes >= mostPasses || ! std::isfinite (missLu))
            return plan;
        // Corrected through the limiter's curve: a lower ceiling asks the curve for as much more,
        // and the denser signal that more drive makes has the encoder add a little more again.
        const auto lowerDb = overDb > 0.0 ? overDb * 1.25 + codecMarginSpareDb : 0.0;
        marginDb += lowerDb;
        drive.driveDb = curve.driveToMove (drive.driveDb, (landed ? 0.0 : missLu) + lowerDb);
    }
}
} // namespace

RenderResult renderFile (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone,
                         Interruption::File& unit)
{
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    auto plan = options.loudnessLufs ? renderToTarget (options, index, framesDone)
                                     : renderWithoutTarget (options, index, framesDone);
    if (plan.error.isNotEmpty())
        return { false, plan.error, {} };

    auto& kept = *plan.kept.outcome;
    auto result = kept.result;
    auto& report = result.report;
    if (options.loudnessLufs)
    {
        report.loudnessTargetLufs = *options.loudnessLufs;
        report.riddenLufs = plan.measured.report.outputLufs;
        // The input is the same in every pass: its measures come from the first.
        report.inputLufs = plan.measured.report.inputLufs;
        report.inputLraLu = plan.measured.report.inputLraLu;
        report.inputTruePeakDb = plan.measured.report.inputTruePeakDb;
        if (std::abs (plan.kept.missLu) > toleranceFor (isLossyFormat (options.format)).promisedLu)
            report.targetMissedByLu = plan.kept.missLu;
    }
    report.passes = plan.passes;
    report.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    report.speed = report.seconds > 0 ? (double) report.frames / report.sampleRate / report.seconds : 0.0;

    // An input of which nothing could be read leaves nothing: no format holds an empty file
    // that every reader takes.
    if (report.frames == 0)
    {
        report.nothingWritten = true;
        return result;
    }

    // The plot is drawn before anything is put in place, so that the outputs, the curve and the
    // plot of the run are put in place together.
    std::unique_ptr<PendingFile> plot;
    if (options.plot != juce::File())
    {
        plot = std::make_unique<PendingFile> (options.plot);
        if (const auto error = writeRidePlot (report, *plot); error.isNotEmpty())
            return { false, error, {} };
    }
    if (const auto error = unit.commit ({ &kept.output->pending(), kept.curve.get(), plot.get() });
        error.isNotEmpty())
        return { false, error, {} };
    return result;
}
