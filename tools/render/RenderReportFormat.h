#pragma once

#include "Report.h"

juce::String formatReportText (const RenderReport& report, bool truePeak);
juce::String formatReportJson (const std::vector<RenderReport>& reports, bool truePeak);

// One file as a single line of JSON (for --jsonl): its report, or, for a file that was not
// rendered, its input, output, exit status and error.
juce::String formatReportJsonLine (const RenderReport& report, bool truePeak, int status);
juce::String formatFailureJsonLine (const juce::File& input, const juce::File& output, int status,
                                    const juce::String& error);
