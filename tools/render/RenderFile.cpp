#include "RenderFile.h"

#include "AudioInput.h"
#include "Pass.h"
#include "dsp/TruePeakDetector.h"

#include <cmath>

juce::String probeInput (const juce::File& file, juce::int64& frames, double& seconds, double& sampleRate,
                         int& channels)
{
    juce::String error;
    const auto input = AudioInput::open (file, error);
    if (input == nullptr)
        return error;
    frames = input->info().framesClaimed;
    sampleRate = input->info().sampleRate;
    channels = input->info().channels;
    seconds = (double) frames / sampleRate;
    return {};
}

namespace
{
// A delivery lands within this of its loudness target or is done again; the promise is 0.1 LU.
constexpr double acceptedLoudnessError = 0.08;
constexpr double promisedLoudnessError = 0.1;

// How much lower than the ceiling the limiter starts for a lossy format: what its encoder
// usually adds to the true peak of speech at the default bitrates, so that one pass usually
// holds the ceiling as decoded. A pass that still goes over is done again with the limiter
// lowered by what the encoder added.
double firstCodecMarginDb (const juce::String& format)
{
    return format == "mp3" ? 0.3 : format == "opus" ? 0.6 : format == "ogg" ? 0.4 : 0.0;
}

// A lossy file as a listener gets it: decoded, its loudness and true peak measured (the usual
// meters' reconstruction), and its length checked against what was written, which a full disk
// or a failed encoder cuts short without a word from the encoder.
juce::String measureDecoded (RenderReport& report, const juce::File& encoded)
{
    juce::String error;
    const auto decoded = AudioInput::open (encoded, error);
    if (decoded == nullptr)
        return "cannot read back " + report.output.getFullPathName() + ": " + error;
    const auto channels = decoded->info().channels;
    LoudnessMeter meter (channels, decoded->info().sampleRate, { true, false, false });
    TruePeakDetector peaks;
    peaks.prepare (channels, 0.0f);
    float highest = 0.0f;
    juce::int64 frames = 0;
    constexpr int chunk = 65536;
    std::vector<float> interleaved ((size_t) chunk * (size_t) channels);
    for (int n; (n = decoded->read (interleaved.data(), chunk)) > 0;)
    {
        meter.addInterleaved (interleaved.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto* frame = interleaved.data() + (size_t) i * (size_t) channels;
            if (const auto peak = peaks.push (frame[0], frame[channels - 1]); peak > highest)
            {
                highest = peak;
                peaks.setFloor (peak);
            }
        }
        frames += n;
    }
    for (int i = 0; i < TruePeakDetector::lag + 1; ++i)
        highest = std::max (highest, peaks.push (0.0f, 0.0f));
    if (frames < report.frames || decoded->stopReason().isNotEmpty())
        return "failed writing " + report.output.getFullPathName() + " (disk full?): it reads back "
               + juce::String (frames) + " of " + juce::String (report.frames) + " frames";

    report.decodedLufs = meter.integratedLufs();
    report.decodedTruePeakDb =
        highest > 0.0f ? 20.0 * std::log10 ((double) highest) : -std::numeric_limits<double>::infinity();
    report.bitrateKbps = report.frames > 0 ? (double) encoded.getSize() * 8.0 / 1000.0
                                                 / ((double) report.frames / report.sampleRate)
                                           : 0.0;
    return {};
}

// What a pass that writes measures: everything the report shows of the output; the input too
// unless a first pass measured it already.
PassPlan writingPass (const RenderOptions& options, bool measureInput, double gainDb,
                      std::optional<double> limiterCeilingDb)
{
    PassPlan plan;
    plan.staticGainDb = gainDb;
    plan.limiterCeilingDb = limiterCeilingDb;
    plan.input = { measureInput, measureInput, measureInput && options.truePeak };
    // A delivery under a ceiling reports the true peak it delivered, by the limiter's own
    // reconstruction unless --true-peak asks for the meter's.
    plan.deliveredTruePeak = options.ceilingTpDb.has_value() && ! options.truePeak;
    plan.output = { true, true,
                    ! plan.deliveredTruePeak && (options.truePeak || options.ceilingTpDb.has_value()) };
    return plan;
}

// The ride alone, to find the static gain: its loudness, the input's measures for the report,
// and a trial of the delivery that tells what the limiter will take off.
PassPlan measuringPass (const RenderOptions& options, double codecMarginDb)
{
    PassPlan plan;
    plan.write = false;
    plan.input = { true, true, options.truePeak };
    plan.output = { true, false, false };
    if (options.ceilingTpDb)
        plan.trialLoudnessAndCeiling =
            std::pair { *options.loudnessLufs, *options.ceilingTpDb - codecMarginDb };
    return plan;
}
} // namespace

RenderResult renderFile (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone)
{
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto lossy = isLossyFormat (options.format);
    const auto ceiling = options.ceilingTpDb;
    const auto target = options.loudnessLufs;

    // With a loudness target, the ride alone first: its loudness gives the static gain.
    auto codecMarginDb = lossy && ceiling ? firstCodecMarginDb (options.format) : 0.0;
    RenderResult measured;
    auto gainDb = 0.0;
    if (target)
    {
        measured = runPass (options, index, framesDone, measuringPass (options, codecMarginDb)).result;
        if (! measured.ok)
            return measured;
        const auto ridden = measured.report.outputLufs;
        const auto loss =
            std::isfinite (measured.limiterLossLu) ? juce::jlimit (0.0, 6.0, measured.limiterLossLu) : 0.0;
        gainDb = std::isfinite (ridden) ? *target - ridden + loss : 0.0; // silence: nothing to bring up
    }

    // The passes that write: again while the loudness lands further off than accepted (the
    // limiter takes a little off the loudest stretches) or the encoder pushed the decoded true
    // peak over the ceiling. The pass that comes nearest is kept; the others leave nothing.
    const auto mostPasses = (target ? 4 : 1) + (lossy && ceiling ? 2 : 0);
    std::optional<PassOutcome> kept;
    auto keptMissLu = 0.0;
    auto passes = target ? 1 : 0;
    for (;;)
    {
        ++passes;
        const auto limiterCeiling = ceiling ? std::optional<double> (*ceiling - codecMarginDb) : std::nullopt;
        auto outcome =
            runPass (options, index, framesDone, writingPass (options, ! target, gainDb, limiterCeiling));
        auto& report = outcome.result.report;
        if (outcome.result.ok && lossy)
            if (const auto error = measureDecoded (report, outcome.output->temporaryFile());
                error.isNotEmpty())
            {
                outcome.result.ok = false;
                outcome.result.error = error;
            }
        if (! outcome.result.ok)
            return outcome.result;
        report.codecMarginDb = codecMarginDb;

        const auto delivered = report.outputLufs;
        const auto missLu = target && std::isfinite (delivered) ? *target - delivered : 0.0;
        const auto overCeilingDb = lossy && ceiling && std::isfinite (report.decodedTruePeakDb)
                                       ? report.decodedTruePeakDb - *ceiling
                                       : 0.0;
        // Nearer the target, and never one over the ceiling when one under it was found.
        const auto keptOver = kept && kept->result.report.encodingPushedOverTheCeiling();
        if (! kept || (keptOver && overCeilingDb <= 0.0)
            || ((overCeilingDb <= 0.0 || keptOver) && std::abs (missLu) < std::abs (keptMissLu)))
        {
            kept = std::move (outcome);
            keptMissLu = missLu;
        }

        const auto landed = std::abs (missLu) <= acceptedLoudnessError;
        if ((landed && overCeilingDb <= 0.0) || passes >= mostPasses)
            break;
        if (overCeilingDb > 0.0)
            codecMarginDb += overCeilingDb + 0.05;
        if (! landed && std::isfinite (delivered))
            gainDb += missLu;
    }

    auto result = std::move (kept->result);
    if (const auto error = kept->commit(); error.isNotEmpty())
        return { false, error, {} };

    auto& report = result.report;
    if (target)
    {
        report.loudnessTargetLufs = *target;
        report.riddenLufs = measured.report.outputLufs;
        // The input is the same in every pass: its measures come from the first.
        report.inputLufs = measured.report.inputLufs;
        report.inputLraLu = measured.report.inputLraLu;
        report.inputTruePeakDb = measured.report.inputTruePeakDb;
        if (std::abs (keptMissLu) > promisedLoudnessError)
            report.targetMissedByLu = keptMissLu;
    }
    report.passes = passes;
    report.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    report.speed = report.seconds > 0 ? (double) report.frames / report.sampleRate / report.seconds : 0.0;
    return result;
}
