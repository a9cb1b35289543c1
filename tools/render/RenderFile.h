#pragma once

#include "Options.h"
#include "Report.h"

#include <atomic>

// Opens an input to check it before any work starts; returns an error text or nothing, and the
// frames its header claims (an estimate where it cannot know) with their duration, rate and
// channels.
juce::String probeInput (const juce::File& input, juce::int64& frames, double& seconds, double& sampleRate,
                         int& channels);

// Renders input number `index` of the options: the plan of passes over it (a delivery to a
// loudness target measures the ride first; a lossy delivery under a ceiling is decoded and
// measured, and rendered again with the limiter lower if the encoder pushed it over), and the
// one output that is kept, committed. framesDone is advanced as the work goes on.
RenderResult renderFile (const RenderOptions& options, size_t index, std::atomic<juce::int64>& framesDone);
