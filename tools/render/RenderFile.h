#pragma once

#include "Options.h"
#include "PendingFile.h"
#include "Report.h"

#include <atomic>

// Opens an input to check it before any work starts; returns an error text or nothing, and the
// frames its header claims (an estimate where it cannot know: then lengthKnown is false) with
// their duration, rate and channels.
juce::String probeInput (const juce::File& input, juce::int64& frames, double& seconds, double& sampleRate,
                         int& channels, bool& lengthKnown);

// Renders input number `index` of the options: the plan of passes over it (a delivery to a
// loudness target measures the ride first and aims the gain through the limiter's curve and, for
// a lossy format, what the encoder does; a pass that lands off the target as heard, or over the
// ceiling as decoded, is done again, corrected), and the one output that is kept, put in place
// together with its curve and plot as `unit` of the run. framesDone is advanced as the work goes on.
RenderResult renderFile (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone,
                         Interruption::File& unit);
