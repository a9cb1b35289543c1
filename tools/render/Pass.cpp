#include "Pass.h"

#include "AudioInput.h"
#include "Delivery.h"
#include "LevelTrace.h"
#include "MeasuringThread.h"
#include "ReadAhead.h"
#include "dsp/Levels.h"
#include "dsp/TruePeakDetector.h"
#include "stages/Ride.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

int chunkLengthFor (int blockSize) { return juce::jmax (1, 131072 / blockSize) * blockSize; }

juce::String PassOutcome::commit()
{
    if (output != nullptr)
        if (const auto error = output->commit(); error.isNotEmpty())
            return error;
    if (curve != nullptr && ! curve->commit())
        return "failed writing the ride curve " + curve->getTarget().getFullPathName();
    return {};
}

namespace
{
// The meters on the two sides of the chain.
struct Measurements
{
    Measurements (int channels, double sampleRate, const PassPlan& plan, int traceWindowFrames)
        : inputLoudness (channels, sampleRate, plan.input)
        , outputLoudness (channels, sampleRate, plan.output)
        , inputTrace (channels, traceWindowFrames)
        , outputTrace (channels, traceWindowFrames)
    {
    }

    LoudnessMeter inputLoudness, outputLoudness;
    LevelTrace inputTrace, outputTrace;
};

void fillReport (RenderReport& report, const Measurements& m, const RideStatistics& statistics,
                 int traceWindow)
{
    const auto& inputLevels = m.inputTrace.levelsDb();
    const auto& outputLevels = m.outputTrace.levelsDb();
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

    report.inputLufs = m.inputLoudness.integratedLufs();
    report.outputLufs = m.outputLoudness.integratedLufs();
    report.inputLraLu = m.inputLoudness.loudnessRangeLu();
    report.outputLraLu = m.outputLoudness.loudnessRangeLu();
    report.inputPeakDb = m.inputTrace.samplePeakDb();
    report.outputPeakDb = m.outputTrace.samplePeakDb();
    report.inputTruePeakDb = m.inputLoudness.truePeakDb();
    report.outputTruePeakDb = m.outputLoudness.truePeakDb();
    for (size_t s = 0; s < report.zoneShare.size(); ++s)
        report.zoneShare[s] =
            report.frames > 0 ? (double) statistics.zoneFrames[s] / (double) report.frames : 0.0;
    report.outputInZoneShare = statistics.voicedFrames > 0
                                   ? (double) statistics.voicedInZoneFrames / (double) statistics.voicedFrames
                                   : 0.0;
    report.largestBoostDb = statistics.largestBoostDb;
    report.largestCutDb = statistics.largestCutDb;
}

// The delivered signal's true peak, by the limiter's own reconstruction.
class DeliveredPeak
{
public:
    explicit DeliveredPeak (int channels) { detector.prepare (channels, 0.0f); }

    void add (const float* left, const float* right, int frames)
    {
        for (int i = 0; i < frames; ++i)
            if (const auto peak = detector.push (left[i], right[i]); peak > highest)
            {
                highest = peak;
                detector.setFloor (peak);
            }
    }

    double finishDb()
    {
        // The last intervals are still in the reconstruction: silence completes them.
        for (int i = 0; i < TruePeakDetector::lag + 1; ++i)
            highest = std::max (highest, detector.push (0.0f, 0.0f));
        return highest > 0.0f ? 20.0 * std::log10 ((double) highest)
                              : -std::numeric_limits<double>::infinity();
    }

private:
    TruePeakDetector detector;
    float highest = 0.0f;
};
} // namespace

PassOutcome runPass (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone,
                     const PassPlan& plan)
{
    PassOutcome outcome;
    auto& result = outcome.result;
    auto& report = result.report;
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

    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    // Decode.
    const auto input = AudioInput::open (report.input, result.error);
    if (input == nullptr)
        return outcome;
    const auto& info = input->info();
    report.sampleRate = info.sampleRate;
    report.channels = info.channels;
    report.framesClaimed = info.framesClaimed;
    report.lengthKnown = info.lengthKnown;
    const auto channels = info.channels;
    const auto chunkFrames = chunkLengthFor (options.blockSize);

    // Encode: under a temporary name until the plan commits it.
    if (plan.write)
    {
        outcome.output = AudioOutput::create (
            report.output, options.format, info.sampleRate, channels, options.bits,
            isLossyFormat (options.format) ? options.bitrateFor (channels, info.sampleRate) : 0, chunkFrames);
        if (outcome.output->error().isNotEmpty())
        {
            result.error = outcome.output->error();
            outcome.output.reset();
            return outcome;
        }
    }

    // About 400 points over the whole file, between 50 ms and 400 ms apart: level curves of
    // speech are read best at roughly the pace of syllables and words.
    const auto duration = (double) info.framesClaimed / info.sampleRate;
    report.traceStepSeconds = juce::jlimit (0.05, 0.4, duration / 400.0);
    const auto traceWindow = juce::jmax (1, (int) std::lround (report.traceStepSeconds * info.sampleRate));

    Measurements measurements (channels, info.sampleRate, plan, traceWindow);
    if (! measurements.inputLoudness.isValid() || ! measurements.outputLoudness.isValid())
    {
        result.error = "cannot measure loudness at " + juce::String (info.sampleRate) + " Hz";
        return outcome;
    }
    DeliveredPeak deliveredPeak (channels);

    // The applied ride, written as it goes.
    std::unique_ptr<juce::FileOutputStream> curveStream;
    if (options.rideOut != juce::File() && plan.write)
    {
        outcome.curve = std::make_unique<PendingFile> (options.rideOut);
        curveStream = std::make_unique<juce::FileOutputStream> (outcome.curve->getFile());
        if (! curveStream->openedOk())
        {
            result.error = "cannot write the ride curve " + options.rideOut.getFullPathName();
            return outcome;
        }
        curveStream->writeText (juce::String (RideCurve::header) + "\n", false, false, nullptr);
    }

    // The music bed, read by the ride in step with the voice.
    std::unique_ptr<AudioInput> bed;
    if (report.followedMusic && (bed = AudioInput::open (options.music, result.error)) == nullptr)
        return outcome;

    // Three threads: this one rides; one decodes ahead and measures the input's loudness and
    // level trace; one writes the delivered frames and measures them.
    Ride ride (options, info.sampleRate, traceWindow, curveStream.get(), bed.get(), chunkFrames);
    ReadAhead reader (*input, measurements.inputLoudness, measurements.inputTrace, chunkFrames);
    // A trial of the delivery, measured beside the output on the measuring thread.
    std::unique_ptr<DeliveryTrial> trial;
    if (plan.trialLoudnessAndCeiling)
        trial =
            std::make_unique<DeliveryTrial> (channels, info.sampleRate, plan.trialLoudnessAndCeiling->first,
                                             plan.trialLoudnessAndCeiling->second, chunkFrames);

    // The output's meters listen to what is written: on the writing thread where an integer
    // format rounds the frames, on this thread where the written frames are the delivered ones
    // (floating point to a lossy encoder, or nothing written), which keeps them off an encoder
    // that is the slowest stage.
    std::vector<float> written ((size_t) chunkFrames * (size_t) channels);
    std::vector<float> delivered ((size_t) chunkFrames * (size_t) channels);
    std::atomic<bool> writeFailed { false };
    auto* output = outcome.output.get();
    const auto metersOnThisThread = output == nullptr || isLossyFormat (options.format);
    auto measureOutput = [&measurements] (const float* interleaved, int frames)
    {
        measurements.outputLoudness.addInterleaved (interleaved, frames);
        measurements.outputTrace.add (interleaved, frames);
    };
    MeasuringThread outputMeasuring (chunkFrames * 2,
                                     [&] (const float* chunk, int frames)
                                     {
                                         const float* planar[2] = { chunk, chunk + chunkFrames };
                                         if (output != nullptr
                                             && ! output->write (planar, frames, written.data()))
                                             writeFailed = true;
                                         if (! metersOnThisThread)
                                             measureOutput (written.data(), frames);
                                         if (trial != nullptr)
                                             trial->add (planar[0], planar[channels - 1], frames);
                                     });

    // Static gain and true-peak limiter.
    Delivery delivery (channels, info.sampleRate, plan.staticGainDb, plan.limiterCeilingDb, chunkFrames);
    // The delivered frames go to the limiter's own peak detector, the output's meters where they
    // listen here, and the writing thread.
    const Delivery::Sink deliver = [&] (float* l, float* r, int count)
    {
        if (plan.deliveredTruePeak)
            deliveredPeak.add (l, r, count);
        if (metersOnThisThread)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    delivered[(size_t) (i * channels + c)] = (c == 0 ? l : r)[i];
            measureOutput (delivered.data(), count);
        }
        auto* chunk = outputMeasuring.next();
        std::copy (l, l + count, chunk);
        if (channels > 1)
            std::copy (r, r + count, chunk + chunkFrames);
        outputMeasuring.measure (count);
    };

    juce::AudioBuffer<float> work (channels, chunkFrames);
    auto* left = work.getWritePointer (0);
    auto* right = work.getWritePointer (channels - 1);
    juce::int64 framesRead = 0, framesRidden = 0, toSkip = ride.latency();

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
    outputMeasuring.finish();
    measurements.inputTrace.finish();
    measurements.outputTrace.finish();

    if (writeFailed.load())
    {
        result.error = "failed writing " + report.output.getFullPathName() + " (disk full?)";
        return outcome;
    }
    if (output != nullptr)
        if (const auto error = output->finish(); error.isNotEmpty())
        {
            result.error = error;
            return outcome;
        }
    if (curveStream != nullptr)
    {
        curveStream->flush();
        const auto curveWritten = curveStream->getStatus().wasOk();
        curveStream.reset();
        if (! curveWritten)
        {
            result.error = "failed writing the ride curve " + options.rideOut.getFullPathName();
            return outcome;
        }
    }

    report.frames = framesRead;
    if (report.inputDamaged())
    {
        const auto reason = input->stopReason();
        report.damage = reason.isNotEmpty() ? "decoding stopped: " + reason : "the file ends early";
    }
    fillReport (report, measurements, ride.statistics, traceWindow);
    report.staticGainDb = plan.staticGainDb;
    if (trial != nullptr)
        result.limiterLossLu = trial->limiterLossLu();
    if (plan.deliveredTruePeak)
        report.outputTruePeakDb = deliveredPeak.finishDb();
    report.ceilingTpDb = options.ceilingTpDb;
    report.limitedSeconds = (double) delivery.framesLimited() / info.sampleRate;
    report.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    report.speed = report.seconds > 0 ? (double) report.frames / report.sampleRate / report.seconds : 0.0;
    result.ok = true;
    return outcome;
}
