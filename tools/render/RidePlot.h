#pragma once

#include "PendingFile.h"
#include "Report.h"

#include <juce_graphics/juce_graphics.h>

constexpr int ridePlotWidth = 1600;
constexpr int ridePlotHeight = 600;

// Draws the ride over time: input and output level against the zone, and the rider's gain.
juce::Image drawRidePlot (const RenderReport& report);

// Writes the picture as PNG into the temporary file of `plot`, which the run puts in place with
// its other outputs; returns an error text or nothing (a picture cut short is an error).
juce::String writeRidePlot (const RenderReport& report, PendingFile& plot);
