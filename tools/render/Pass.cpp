#include "Pass.h"

#include "AudioInput.h"
#include "CheckedFileStream.h"
#include "EncodedOutput.h"
#include "LevelTrace.h"
#include "MeasuringThread.h"
#include "ReadAhead.h"
#include "TruePeak.h"
#include "dsp/GainLaws.h"
#include "dsp/Levels.h"
#include "stages/Ride.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

int chunkLengthFor (int blockSize) { return juce::jmax (1, 131072 / blockSize) * blockSize; }

namespace
{
// The highest sample an integer output may hold: the ceiling the signal was held under, a
// delivery's true-peak ceiling or else the plug-in's own. An integer output must not clamp the
// signal below what the limiter delivered (flat runs of hard clipping under a 0 dBTP ceiling);
// it only keeps rounding from going past the ceiling.
float sampleCeiling (const RenderOptions& options)
{
    return options.ceilingTpDb ? (float) std::pow (10.0, *options.ceilingTpDb / 20.0) : outputCeiling;
}

// The files a pass reads and writes, all opened before any work: a failure is the reason.
struct PassFiles
{
    std::unique_ptr<AudioInput> input, bed;
    std::unique_ptr<AudioOutput> output;
    std::unique_ptr<PendingFile> curve;
    std::shared_ptr<CheckedFileStream::Outcome> curveWritten = std::make_shared<CheckedFileStream::Outcome>();
    std::unique_ptr<CheckedFileStream> curveStream;

    juce::String open (const RenderOptions& options, size_t index, const PassPlan& plan, int chunkFrames)
    {
        juce::String error;
        if ((input = AudioInput::open (options.inputs[index], error)) == nullptr)
            return error;
        const auto& info = input->info();
        if (plan.write)
        {
            output = AudioOutput::create (
                options.outputFor (index), options.format, info.sampleRate, info.channels, options.bits,
                sampleCeiling (options),
                isLossyFormat (options.format) ? options.bitrateFor (info.channels, info.sampleRate) : 0,
                chunkFrames);
            if (output->error().isNotEmpty())
                return output->error();
        }
        if (options.rideOut != juce::File() && plan.write)
        {
            curve = std::make_unique<PendingFile> (options.rideOut);
            if (curve->error().isNotEmpty())
                return "cannot write the ride curve " + options.rideOut.getFullPathName() + ": "
                       + curve->error();
            curveStream = std::make_unique<CheckedFileStream> (curve->getFile(), curveWritten);
            curveStream->writeText (juce::String (RideCurve::header) + "\n", false, false, nullptr);
        }
        if (options.music != juce::File() && (bed = AudioInput::open (options.music, error)) == nullptr)
            return error;
        return {};
    }

    // Completes what was written under its temporary names; an error text or nothing.
    juce::String finish()
    {
        if (output != nullptr)
            if (const auto error = output->finish(); error.isNotEmpty())
                return error;
        if (curveStream == nullptr)
            return {};
        curveStream.reset();
        if (const auto error = CheckedFileStream::check (*curveWritten, curve->getFile()); error.isNotEmpty())
            return "failed writing the ride curve " + curve->getTarget().getFullPathName() + ": " + error;
        return {};
    }
};

// The meters around the chain, and what is kept of the ride for the plan: the report is filled
// from them, in one place.
struct Observers
{
    Observers (int channels, double sampleRate, const PassPlan& plan, int traceWindowFrames,
               juce::int64 expectedFrames, int chunkFrames, double heardRate)
        : inputLoudness (channels, sampleRate, plan.input)
        , outputLoudness (channels, sampleRate, plan.output, heardRate)
        , inputTrace (channels, traceWindowFrames, plan.write)
        , outputTrace (channels, traceWindowFrames, plan.write)
        , deliveredPeak (channels, sampleRate)
        , traceWindow (traceWindowFrames)
    {
        if (plan.trialLoudnessAndCeiling)
            trial =
                std::make_unique<DeliveryTrial> (channels, sampleRate, plan.trialLoudnessAndCeiling->first,
                                                 plan.trialLoudnessAndCeiling->second, chunkFrames);
        if (plan.keepExcerpts)
            excerpts = std::make_unique<Excerpts> (channels, sampleRate, expectedFrames);
    }

    bool valid() const { return inputLoudness.isValid() && outputLoudness.isValid(); }

    // The output as it goes to the file (interleaved), on the writing thread.
    void measureOutput (const float* interleaved, int frames)
    {
        outputLoudness.addInterleaved (interleaved, frames);
        outputTrace.add (interleaved, frames);
    }

    // The delivered frames, planar, on the writing thread.
    void observeDelivered (const float* left, const float* right, int frames)
    {
        if (trial != nullptr)
            trial->add (left, right, frames, outputLoudness.integratedLufs());
        if (excerpts != nullptr)
            excerpts->add (left, right, frames);
    }

    // Everything the pass measured, once the frames are counted (report.frames).
    void fillReport (RenderReport& report, const RideStatistics& statistics, const Delivery& delivery,
                     const PassPlan& plan)
    {
        fillMeasures (report, statistics);
        report.staticGainDb = plan.staticGainDb;
        if (plan.deliveredTruePeak)
            report.outputTruePeakDb = deliveredPeak.finishDb();
        if (std::isfinite (report.decodedTruePeakDb))
        {
            report.decodedLufs = report.outputLufs;
            report.outputTruePeakDb = report.decodedTruePeakDb;
        }
        report.limitedSeconds = (double) delivery.framesLimited() / report.sampleRate;
    }

    void fillMeasures (RenderReport& report, const RideStatistics& statistics)
    {
        const auto& inputLevels = inputTrace.levelsDb();
        const auto& outputLevels = outputTrace.levelsDb();
        const auto points = juce::jmin (inputLevels.size(), outputLevels.size());
        report.trace.reserve (points);
        auto at = [] (const std::vector<float>& values, size_t i, float otherwise)
        { return values.empty() ? otherwise : values[juce::jmin (i, values.size() - 1)]; };
        for (size_t i = 0; i < points; ++i)
            report.trace.push_back ({ (double) (i + 1) * traceWindow / report.sampleRate, inputLevels[i],
                                      outputLevels[i], at (statistics.gainsDb, i, 0.0f),
                                      at (statistics.musicDb, i, Levels::silenceDb),
                                      at (statistics.targetMovesDb, i, 0.0f) });
        report.musicHeard = statistics.musicLowestDb <= statistics.musicHighestDb;
        if (report.musicHeard)
        {
            report.musicLowestDb = statistics.musicLowestDb;
            report.musicHighestDb = statistics.musicHighestDb;
        }
        report.targetLowestMoveDb = statistics.lowestMoveDb;
        report.targetHighestMoveDb = statistics.highestMoveDb;

        report.inputLufs = inputLoudness.integratedLufs();
        report.outputLufs = outputLoudness.integratedLufs();
        report.inputLraLu = inputLoudness.loudnessRangeLu();
        report.outputLraLu = outputLoudness.loudnessRangeLu();
        report.inputPeakDb = inputTrace.samplePeakDb();
        report.outputPeakDb = outputTrace.samplePeakDb();
        report.inputTruePeakDb = inputLoudness.truePeakDb();
        report.outputTruePeakDb = outputLoudness.truePeakDb();
        for (size_t s = 0; s < report.zoneShare.size(); ++s)
            report.zoneShare[s] =
                report.frames > 0 ? (double) statistics.zoneFrames[s] / (double) report.frames : 0.0;
        report.outputInZoneShare = statistics.voicedFrames > 0 ? (double) statistics.voicedInZoneFrames
                                                                     / (double) statistics.voicedFrames
                                                               : 0.0;
        report.largestBoostDb = statistics.largestBoostDb;
        report.largestCutDb = statistics.largestCutDb;
    }

    LoudnessMeter inputLoudness, outputLoudness;
    LevelTrace inputTrace, outputTrace;
    TruePeak deliveredPeak;
    std::unique_ptr<DeliveryTrial> trial;
    std::unique_ptr<Excerpts> excerpts;
    const int traceWindow;
};

// A lossy output as a listener gets it: decoded again and measured by the output's meters, and
// checked to hold exactly the frames that were written (a full disk or a failed encoder cuts it
// short without a word from the encoder; a misaligned encoder makes it longer).
juce::String measureAsDecoded (AudioOutput& output, juce::int64 framesWritten, Observers& observers,
                               RenderReport& report)
{
    const auto& encoded = output.pending().getFile();
    juce::String error;
    const auto decoded = AudioInput::open (encoded, error);
    if (decoded == nullptr)
        return "cannot read back " + report.output.getFullPathName() + ": " + error;
    const auto channels = decoded->info().channels;
    const auto chunkFrames = 65536;
    TruePeak peak (channels, report.sampleRate);
    juce::int64 frames = 0;
    {
        ReadAhead reader (*decoded, observers.outputLoudness, observers.outputTrace, chunkFrames);
        for (auto chunk = reader.next(); chunk.samples != nullptr; chunk = reader.next())
        {
            for (int i = 0; i < chunk.frames; ++i)
                peak.add (chunk.samples[i * channels], chunk.samples[i * channels + channels - 1]);
            frames += chunk.frames;
            reader.done();
        }
        reader.finish();
    }
    observers.outputTrace.finish();
    if (frames != framesWritten || decoded->stopReason().isNotEmpty())
        return "failed writing " + report.output.getFullPathName() + ": it reads back "
               + juce::String (frames) + " of the " + juce::String (framesWritten) + " frames written"
               + (frames < framesWritten ? " (disk full?)" : "");

    report.decodedTruePeakDb = peak.finishDb();
    report.bitrateKbps = framesWritten > 0 ? (double) encoded.getSize() * 8.0 / 1000.0
                                                 / ((double) framesWritten / report.sampleRate)
                                           : 0.0;
    return {};
}

// The chain at work: one thread decodes ahead and measures the input, this one rides and
// delivers, one writes and measures what is written. An error text or nothing; framesRead counts the input.
juce::String flow (const RenderOptions& options, const PassPlan& plan, PassFiles& files, Observers& observers,
                   Ride& ride, Delivery& delivery, int chunkFrames, std::atomic<juce::int64>& framesDone,
                   juce::int64& framesRead)
{
    const auto channels = files.input->info().channels;
    ReadAhead reader (*files.input, observers.inputLoudness, observers.inputTrace, chunkFrames);

    // The output's meters listen to what is written: as an integer format rounds the frames, as
    // they went to a float file, or as they were delivered when nothing is written. A lossy
    // output is measured as it decodes, afterwards.
    auto* output = files.output.get();
    const auto lossy = isLossyFormat (options.format);
    std::vector<float> written ((size_t) chunkFrames * (size_t) channels);
    std::atomic<bool> writeFailed { false };
    MeasuringThread writing (chunkFrames * 2,
                             [&] (const float* chunk, int frames)
                             {
                                 const float* planar[2] = { chunk, chunk + chunkFrames };
                                 if (output != nullptr && ! output->write (planar, frames, written.data()))
                                     writeFailed = true;
                                 if (output == nullptr)
                                     for (int c = 0; c < channels; ++c)
                                         for (int i = 0; i < frames; ++i)
                                             written[(size_t) (i * channels + c)] = planar[c][i];
                                 if (output == nullptr || ! lossy)
                                     observers.measureOutput (written.data(), frames);
                                 observers.observeDelivered (planar[0], planar[channels - 1], frames);
                             });

    // The delivered frames go to the limiter's own peak detector and the writing thread.
    const Delivery::Sink deliver = [&] (float* l, float* r, int count)
    {
        if (plan.deliveredTruePeak)
            for (int i = 0; i < count; ++i)
                observers.deliveredPeak.add (l[i], r[i]);
        auto* chunk = writing.next();
        std::copy (l, l + count, chunk);
        if (channels > 1)
            std::copy (r, r + count, chunk + chunkFrames);
        writing.measure (count);
    };

    juce::AudioBuffer<float> work (channels, chunkFrames);
    auto* left = work.getWritePointer (0);
    auto* right = work.getWritePointer (channels - 1);
    juce::int64 framesRidden = 0, toSkip = ride.latency();

    // Delivers what the ride's look-ahead has let through, dropping its first `latency` frames
    // so that the output lines up with the input, and never more than the input held.
    auto emit = [&] (int frames)
    {
        const auto skip = (int) juce::jmin ((juce::int64) frames, toSkip);
        toSkip -= skip;
        const auto count = (int) juce::jmin ((juce::int64) (frames - skip), framesRead - framesRidden);
        if (count <= 0)
            return;
        framesRidden += count;
        delivery.process (left + skip, right + skip, count, deliver);
    };

    for (auto chunk = reader.next(); chunk.samples != nullptr && ! writeFailed.load(); chunk = reader.next())
    {
        const auto n = chunk.frames;
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = work.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                samples[i] = chunk.samples[i * channels + c];
        }
        reader.done();
        framesRead += n;
        ride.process (left, right, n, true);
        emit (n);
        framesDone += n;
    }
    reader.finish();

    // The last frames of the input are still inside the look-ahead: silence pushes them out.
    while (! writeFailed.load() && framesRidden < framesRead)
    {
        work.clear();
        ride.process (left, right, chunkFrames, false);
        emit (chunkFrames);
    }
    delivery.finish (deliver);
    writing.finish();
    observers.inputTrace.finish();
    observers.outputTrace.finish();
    if (writeFailed.load())
        return "failed writing " + output->pending().getTarget().getFullPathName() + " (disk full?)";
    return {};
}

void describeSettings (RenderReport& report, const RenderOptions& options, size_t index)
{
    report.input = options.inputs[index];
    report.output = options.outputFor (index);
    report.targetDb = options.targetDb;
    report.zoneDb = options.zoneDb;
    report.pushDb = options.pushDb;
    report.phraseStyle = options.style == LevelRider::Style::phrase;
    report.lookAheadSeconds = options.lookAheadSeconds;
    report.floorDb = options.floorDb;
    report.rangeDb = options.rangeDb;
    report.followedMusic = options.music != juce::File();
    report.musicFollowPercent = options.musicFollowPercent;
    report.musicOffsetDb = options.musicOffsetDb;
    report.ceilingTpDb = options.ceilingTpDb;
}
} // namespace

PassOutcome runPass (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone,
                     const PassPlan& plan)
{
    PassOutcome outcome;
    auto& result = outcome.result;
    auto& report = result.report;
    describeSettings (report, options, index);
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    auto failed = [&outcome] (const juce::String& error) -> PassOutcome
    {
        outcome.result.error = error;
        outcome.output.reset();
        outcome.curve.reset();
        return std::move (outcome);
    };

    const auto chunkFrames = chunkLengthFor (options.blockSize);
    PassFiles files;
    if (const auto error = files.open (options, index, plan, chunkFrames); error.isNotEmpty())
        return failed (error);
    const auto& info = files.input->info();
    report.sampleRate = info.sampleRate;
    report.channels = info.channels;
    report.framesClaimed = info.framesClaimed;
    report.lengthKnown = info.lengthKnown;

    // About 400 points over the whole file, between 50 ms and 400 ms apart: level curves of
    // speech are read best at roughly the pace of syllables and words.
    const auto duration = (double) info.framesClaimed / info.sampleRate;
    report.traceStepSeconds = juce::jlimit (0.05, 0.4, duration / 400.0);
    const auto traceWindow = juce::jmax (1, (int) std::lround (report.traceStepSeconds * info.sampleRate));

    // A lossy output is measured as it decodes, at the rate its decoders give (Opus: 48 kHz).
    const auto heardRate =
        plan.write ? EncodedOutput::rateHeard (options.format, info.sampleRate) : info.sampleRate;
    Observers observers (info.channels, info.sampleRate, plan, traceWindow, info.framesClaimed, chunkFrames,
                         heardRate);
    if (! observers.valid())
        return failed ("cannot measure loudness at " + juce::String (info.sampleRate) + " Hz");

    Ride ride (options, info.sampleRate, traceWindow, files.curveStream.get(), files.bed.get(), chunkFrames);
    Delivery delivery (info.channels, info.sampleRate, plan.staticGainDb, plan.limiterCeilingDb, chunkFrames);
    juce::int64 framesRead = 0;
    if (const auto error =
            flow (options, plan, files, observers, ride, delivery, chunkFrames, framesDone, framesRead);
        error.isNotEmpty())
        return failed (error);
    if (const auto error = files.finish(); error.isNotEmpty())
        return failed (error);
    report.frames = framesRead;
    if (files.output != nullptr && isLossyFormat (options.format) && framesRead > 0)
        if (const auto error = measureAsDecoded (*files.output, framesRead, observers, report);
            error.isNotEmpty())
            return failed (error);

    if (report.inputDamaged())
    {
        const auto reason = files.input->stopReason();
        report.damage = reason.isNotEmpty() ? "decoding stopped: " + reason : "the file ends early";
    }
    observers.fillReport (report, ride.statistics, delivery, plan);
    report.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    report.speed = report.seconds > 0 ? (double) report.frames / report.sampleRate / report.seconds : 0.0;

    if (observers.trial != nullptr)
        outcome.trial = observers.trial->point (report.outputLufs);
    if (observers.excerpts != nullptr)
    {
        observers.excerpts->finish();
        outcome.excerpts = std::move (observers.excerpts);
    }
    outcome.output = std::move (files.output);
    outcome.curve = std::move (files.curve);
    result.ok = true;
    return outcome;
}
