#include "RenderJob.h"

#include "AudioInput.h"
#include "AudioOutput.h"
#include "Delivery.h"
#include "LevelTrace.h"
#include "MeasuringThread.h"
#include "PendingFile.h"
#include "ReadAhead.h"
#include "RideCurve.h"
#include "RideStatistics.h"
#include "dsp/LevelRider.h"
#include "dsp/OutputStage.h"
#include "dsp/R128Meter.h"
#include "dsp/TruePeakDetector.h"
#include "dsp/TruePeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
// Frames read, ridden and written in one go: a whole number of host blocks, so that the
// blocks the stages see are exactly the ones a host with that block size would send.
int chunkLengthFor (int blockSize) { return juce::jmax (1, 131072 / blockSize) * blockSize; }

// The plug-in's two stages, driven block by block as its processor drives them, with the
// statistics of the ride.
class Ride
{
public:
    Ride (const RenderOptions& options, double rate, int traceWindowFrames, juce::OutputStream* rideOut)
        : settings { options.targetDb, options.zoneDb }
        , pushDb (options.pushDb)
        , blockSize (options.blockSize)
        , sampleRate (rate)
        , curve (options.rideCurve)
        , curveOut (rideOut)
        , statistics (traceWindowFrames)
    {
        rider.prepare (sampleRate);
        outputStage.prepare (sampleRate);
    }

    int latency() const { return outputStage.latencySamples(); }

    // Rides `frames` frames in place; only real input counts towards the statistics.
    void process (float* left, float* right, int frames, bool realInput)
    {
        for (int start = 0; start < frames; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, frames - start);
            // The block's end, where its ramp reaches the gain: a curve's row stands for the
            // gain in force at its time, as a DAW's automation lane does. Computed the same way
            // when a curve is written and read.
            const auto seconds = (double) (framesRidden + n) / sampleRate;
            if (curve != nullptr)
                settings.playedGain = Levels::rideGainFromDb (curve->gainDbAt (seconds));
            rider.process (left + start, right + start, n, settings);
            outputStage.process (left + start, right + start, n, pushDb);
            framesRidden += n;
            if (! realInput)
                continue;
            statistics.addBlock (n, rider.results().zoneState,
                                 juce::Decibels::gainToDecibels (rider.gain(), Levels::floorDb));
            if (curveOut != nullptr)
                curveOut->writeText (RideCurve::row (seconds, Levels::rideDbFromGain (rider.gain())) + "\n",
                                     false, false, nullptr);
        }
    }

private:
    LevelRider::Settings settings;
    const float pushDb;
    const int blockSize;
    const double sampleRate;
    const std::shared_ptr<const RideCurve> curve; // --ride-in
    juce::OutputStream* const curveOut;           // --ride-out
    juce::int64 framesRidden = 0;
    LevelRider rider;
    OutputStage outputStage;

public:
    RideStatistics statistics;
};

struct Measurements
{
    Measurements (int channels, double sampleRate, LoudnessMeter::Measures input,
                  LoudnessMeter::Measures output, int traceWindowFrames)
        : inputLoudness (channels, sampleRate, input)
        , outputLoudness (channels, sampleRate, output)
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
    const auto& gains = statistics.gainsDb;
    for (size_t i = 0; i < points; ++i)
        report.trace.push_back ({ (double) (i + 1) * traceWindow / report.sampleRate, inputLevels[i],
                                  outputLevels[i],
                                  gains.empty() ? 0.0f : gains[juce::jmin (i, gains.size() - 1)] });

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
    report.largestBoostDb = statistics.largestBoostDb;
    report.largestCutDb = statistics.largestCutDb;
}

// A lossy file as a listener gets it: decoded, its loudness and true peak measured.
void measureDecoded (RenderReport& report)
{
    juce::String error;
    const auto decoded = AudioInput::open (report.output, error);
    if (decoded == nullptr)
        return;
    const auto channels = decoded->info().channels;
    LoudnessMeter meter (channels, decoded->info().sampleRate, { true, false, true });
    if (! meter.isValid())
        return;
    std::vector<float> frames ((size_t) 65536 * (size_t) channels);
    for (int n; (n = decoded->read (frames.data(), 65536)) > 0;)
        meter.addInterleaved (frames.data(), n);
    report.decodedLufs = meter.integratedLufs();
    report.decodedTruePeakDb = meter.truePeakDb();
    report.bitrateKbps = report.frames > 0 ? (double) report.output.getSize() * 8.0 / 1000.0
                                                 / ((double) report.frames / report.sampleRate)
                                           : 0.0;
}
} // namespace

juce::String probeInput (const juce::File& file, juce::int64& frames, double& seconds, double& sampleRate)
{
    juce::String error;
    const auto input = AudioInput::open (file, error);
    if (input == nullptr)
        return error;
    frames = input->info().framesClaimed;
    sampleRate = input->info().sampleRate;
    seconds = (double) frames / sampleRate;
    return {};
}

namespace
{
// One pass over a file: decode, ride, deliver (static gain, true-peak limiter) and, unless only
// measuring, write. A delivery to a loudness target measures the ride in a first pass.
enum class Pass
{
    whole,       // ride and write, measuring everything
    measureRide, // the ride's loudness only (and the input's, for the report); nothing written
    deliver      // ride, deliver and write; the input was measured by the first pass
};

RenderResult renderPass (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone,
                         double gainDb, Pass pass)
{
    const auto writeOutput = pass != Pass::measureRide;
    RenderResult result;
    auto& report = result.report;
    report.input = options.inputs[index];
    report.output = options.outputFor (index);
    report.targetDb = options.targetDb;
    report.zoneDb = options.zoneDb;
    report.pushDb = options.pushDb;

    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto input = AudioInput::open (report.input, result.error);
    if (input == nullptr)
        return result;

    const auto& info = input->info();
    report.sampleRate = info.sampleRate;
    report.channels = info.channels;
    report.framesClaimed = info.framesClaimed;
    const auto channels = info.channels;
    const auto chunkFrames = chunkLengthFor (options.blockSize);

    std::unique_ptr<AudioOutput> output;
    if (writeOutput)
    {
        output = AudioOutput::create (report.output, options.format, info.sampleRate, channels, options.bits,
                                      options.bitrateKbps, chunkFrames);
        if (output->error().isNotEmpty())
        {
            result.error = output->error();
            return result;
        }
    }

    // About 400 points over the whole file, between 50 ms and 400 ms apart: level curves of
    // speech are read best at roughly the pace of syllables and words.
    const auto duration = (double) info.framesClaimed / info.sampleRate;
    report.traceStepSeconds = juce::jlimit (0.05, 0.4, duration / 400.0);
    const auto traceWindow = juce::jmax (1, (int) std::lround (report.traceStepSeconds * info.sampleRate));

    // A delivery under a ceiling always reports the true peak it delivered.
    const LoudnessMeter::Measures inputMeasures { pass != Pass::deliver, pass != Pass::deliver,
                                                  pass != Pass::deliver && options.truePeak };
    // The delivered true peak is found with the limiter's own reconstruction (the usual meters'
    // filter), only where it can exceed what was found so far: far cheaper than a meter that
    // reconstructs every sample.
    const auto ownTruePeak = writeOutput && options.ceilingTpDb.has_value() && ! options.truePeak;
    const LoudnessMeter::Measures outputMeasures {
        true, pass != Pass::measureRide,
        pass != Pass::measureRide && ! ownTruePeak && (options.truePeak || options.ceilingTpDb.has_value())
    };
    TruePeakDetector deliveredPeaks;
    deliveredPeaks.prepare (channels, 0.0f);
    auto deliveredTruePeak = 0.0f;
    Measurements measurements (channels, info.sampleRate, inputMeasures, outputMeasures, traceWindow);
    if (! measurements.inputLoudness.isValid() || ! measurements.outputLoudness.isValid())
    {
        result.error = "cannot measure loudness at " + juce::String (info.sampleRate) + " Hz";
        return result;
    }

    // The applied ride, written as it goes and put in place with the output.
    std::unique_ptr<PendingFile> curveFile;
    std::unique_ptr<juce::FileOutputStream> curveStream;
    if (options.rideOut != juce::File() && writeOutput)
    {
        curveFile = std::make_unique<PendingFile> (options.rideOut);
        curveStream = std::make_unique<juce::FileOutputStream> (curveFile->getFile());
        if (! curveStream->openedOk())
        {
            result.error = "cannot write the ride curve " + options.rideOut.getFullPathName();
            return result;
        }
        curveStream->writeText (juce::String (RideCurve::header) + "\n", false, false, nullptr);
    }

    // Three threads: this one rides and writes; one reads ahead and measures the input's
    // loudness and level trace; one measures the output's as it is written.
    Ride ride (options, info.sampleRate, traceWindow, curveStream.get());
    ReadAhead reader (*input, measurements.inputLoudness, measurements.inputTrace, chunkFrames);
    // The delivered frames, planar (left from the start, right from chunkFrames on), are
    // written, metered and traced on the measuring thread.
    std::vector<float> written ((size_t) chunkFrames * (size_t) channels);
    std::atomic<bool> writeFailed { false };
    MeasuringThread outputMeasuring (chunkFrames * 2,
                                     [&] (const float* chunk, int frames)
                                     {
                                         const float* planar[2] = { chunk, chunk + chunkFrames };
                                         if (output != nullptr)
                                         {
                                             if (! output->write (planar, frames, written.data()))
                                                 writeFailed = true;
                                         }
                                         else
                                             for (int c = 0; c < channels; ++c)
                                                 for (int i = 0; i < frames; ++i)
                                                     written[(size_t) (i * channels + c)] = planar[c][i];
                                         measurements.outputLoudness.addInterleaved (written.data(), frames);
                                         measurements.outputTrace.add (written.data(), frames);
                                     });

    juce::AudioBuffer<float> work (channels, chunkFrames);
    auto* left = work.getWritePointer (0);
    auto* right = work.getWritePointer (channels - 1);
    juce::int64 framesRead = 0, framesRidden = 0, toSkip = ride.latency();
    Delivery delivery (channels, info.sampleRate, gainDb,
                       pass == Pass::measureRide ? std::nullopt : options.ceilingTpDb, chunkFrames);

    // While measuring the ride, a trial of the delivery tells how much the limiter will take off.
    std::unique_ptr<DeliveryTrial> trial;
    if (pass == Pass::measureRide && options.loudnessLufs && options.ceilingTpDb)
        trial = std::make_unique<DeliveryTrial> (channels, info.sampleRate, *options.loudnessLufs,
                                                 *options.ceilingTpDb, chunkFrames);

    // The delivered frames go to the file and the output's meters.
    const Delivery::Sink deliver = [&] (float* l, float* r, int count)
    {
        if (trial != nullptr)
            trial->add (l, r, count);
        if (ownTruePeak)
            for (int i = 0; i < count; ++i)
                if (const auto peak = deliveredPeaks.push (l[i], r[i]); peak > deliveredTruePeak)
                {
                    deliveredTruePeak = peak;
                    deliveredPeaks.setFloor (peak);
                }
        auto* chunk = outputMeasuring.next();
        std::copy (l, l + count, chunk);
        if (channels > 1)
            std::copy (r, r + count, chunk + chunkFrames);
        outputMeasuring.measure (count);
    };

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
        return result;
    }
    if (output != nullptr)
        if (const auto error = output->commit(); error.isNotEmpty())
        {
            result.error = error;
            return result;
        }
    if (curveStream != nullptr)
    {
        curveStream->flush();
        const auto written = curveStream->getStatus().wasOk();
        curveStream.reset();
        if (! written || ! curveFile->commit())
        {
            result.error = "failed writing the ride curve " + options.rideOut.getFullPathName();
            return result;
        }
    }

    report.frames = framesRead;
    if (report.inputDamaged())
    {
        const auto reason = input->stopReason();
        report.damage = reason.isNotEmpty() ? "decoding stopped: " + reason : "the file ends early";
    }
    fillReport (report, measurements, ride.statistics, traceWindow);
    report.staticGainDb = gainDb;
    if (trial != nullptr)
        result.limiterLossLu = trial->limiterLossLu();
    if (ownTruePeak)
    {
        // The last intervals are still in the reconstruction: silence completes them.
        for (int i = 0; i < TruePeakDetector::lag + 1; ++i)
            deliveredTruePeak = std::max (deliveredTruePeak, deliveredPeaks.push (0.0f, 0.0f));
        report.outputTruePeakDb = deliveredTruePeak > 0.0f ? 20.0 * std::log10 ((double) deliveredTruePeak)
                                                           : -std::numeric_limits<double>::infinity();
    }
    report.ceilingTpDb = options.ceilingTpDb;
    report.limitedSeconds = (double) delivery.framesLimited() / info.sampleRate;
    report.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    report.speed = report.seconds > 0 ? (double) report.frames / report.sampleRate / report.seconds : 0.0;
    result.ok = true;
    return result;
}
} // namespace

RenderResult renderFile (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone)
{
    if (! options.loudnessLufs)
    {
        auto result = renderPass (options, index, framesDone, 0.0, Pass::whole);
        if (result.ok && isLossyFormat (options.format))
            measureDecoded (result.report);
        return result;
    }

    // The ride alone first: its loudness gives the static gain. The limiter takes a little off
    // the loudest stretches, so a pass that lands further off than acceptedLoudnessError is
    // done again with the gain corrected by what it missed.
    constexpr double acceptedLoudnessError = 0.08; // LU; the promise is 0.1
    const auto target = *options.loudnessLufs;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto measured = renderPass (options, index, framesDone, 0.0, Pass::measureRide);
    if (! measured.ok)
        return measured;
    const auto ridden = measured.report.outputLufs;
    const auto loss =
        std::isfinite (measured.limiterLossLu) ? juce::jlimit (0.0, 6.0, measured.limiterLossLu) : 0.0;
    auto gainDb = std::isfinite (ridden) ? target - ridden + loss : 0.0; // silence: nothing to bring up

    constexpr int mostPasses = 4;
    RenderResult result;
    for (auto passes = 2;; ++passes)
    {
        result = renderPass (options, index, framesDone, gainDb, Pass::deliver);
        result.report.passes = passes;
        const auto delivered = result.report.outputLufs;
        if (! result.ok || passes == mostPasses || ! std::isfinite (delivered) || ! std::isfinite (ridden)
            || std::abs (delivered - target) <= acceptedLoudnessError)
            break;
        gainDb += target - delivered;
    }
    if (! result.ok)
        return result;

    auto& report = result.report;
    report.loudnessTargetLufs = target;
    report.riddenLufs = ridden;
    // The input is the same in every pass: its measures come from the first.
    report.inputLufs = measured.report.inputLufs;
    report.inputLraLu = measured.report.inputLraLu;
    report.inputTruePeakDb = measured.report.inputTruePeakDb;
    if (isLossyFormat (options.format))
        measureDecoded (report);
    report.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    report.speed = report.seconds > 0 ? (double) report.frames / report.sampleRate / report.seconds : 0.0;
    return result;
}
