#pragma once

#include "AudioOutput.h"
#include "Delivery.h"
#include "Excerpts.h"
#include "LoudnessMeter.h"
#include "Options.h"
#include "PendingFile.h"
#include "Report.h"

#include <atomic>
#include <memory>
#include <optional>

// What one pass over a file does and measures. The plan (RenderFile) decides it; the pass only
// wires the stages: decode → ride → static gain → true-peak limiter → encode, with the meters
// listening where the plan asks.
struct PassPlan
{
    double staticGainDb = 0.0;
    std::optional<double> limiterCeilingDb; // none: no limiter
    // Encode the output, and the ride curve if asked for. A pass that does not write only
    // measures for the plan: it keeps no level trace, since its report is not the one kept.
    bool write = true;
    LoudnessMeter::Measures input { true, true, false };
    // The output's, on the frames as written (an integer format's as they read back) or, for a
    // lossy format, as it decodes again.
    LoudnessMeter::Measures output { true, true, false };
    // The delivered signal's true peak by the limiter's own reconstruction (the usual meters'),
    // looked at only where it can exceed what was found so far.
    bool deliveredTruePeak = false;
    // A trial of a delivery to this loudness under this ceiling beside the pass, which finds the
    // limiter's loudness curve near the delivery (PassOutcome::trial).
    std::optional<std::pair<double, double>> trialLoudnessAndCeiling;
    // Excerpts of the ride kept for trying deliveries on afterwards (PassOutcome::excerpts).
    bool keepExcerpts = false;
};

// A pass's report, and what it wrote: finished under temporary names and not yet in place, so
// that only the pass the plan keeps is committed and an interruption leaves nothing.
struct PassOutcome
{
    RenderResult result;
    std::unique_ptr<AudioOutput> output;
    std::unique_ptr<PendingFile> curve;
    std::optional<DeliveryTrial::Point> trial;
    std::unique_ptr<Excerpts> excerpts;
};

PassOutcome runPass (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone,
                     const PassPlan& plan);

// Frames read, ridden and written in one go: a whole number of host blocks, so that the blocks
// the stages see are exactly the ones a host with that block size would send.
int chunkLengthFor (int blockSize);
