#pragma once

#include "Parameters.h"
#include "VocalZoneMeter.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

// What the tooltip line says about a control, worked out from the control's state alone.
namespace TooltipText
{
enum class Control
{
    targetWheel,
    pushWheel,
    zoneMeter,
    rideModeSelector,
    musicFollow,
    musicOffset,
    rideStyle,
    rideFloor,
    rideRange,
    rideLookAhead,
    historyToggle,
    historySpan,
    historyScreens
};

struct Situation
{
    Control control;
    float value = 0.0f;         // the wheel's value in dB (wheels only), or the knob's or AHEAD's value
    float inputLevelDb = 0.0f;  // the processor's slow input level
    int meterRegion = NoRegion; // the meter's drag region, or its hover region when not dragging
    float zoneWidthDb = 0.0f;   // the raw "bigBracketWidth" (meter only)
    bool dragging = false;
    Parameters::RideMode rideMode = Parameters::RideMode::ride; // the way under the mouse (switch only)
    // Whether the plug-in's format lets hosts record what the plug-in writes (switch only): an
    // LV2 host records no automation from a plug-in of this framework.
    bool hostRecordsWrites = true;
    bool musicHeard = false; // a bed is heard on the sidechain (music knobs only)
    // The way under the mouse (style switch), or the style in force (Floor and Range knobs).
    Parameters::RideStyle rideStyle = Parameters::RideStyle::syllable;
    bool historyOpen = false; // the history strip is open (history switch only)
    int historySeconds = 10;  // the history strip's span (history switch and span)
};

struct Text
{
    juce::String text;
    bool bold;
};

// The text and its weight, or nothing when the control has nothing to say right now (the label
// then keeps what it shows).
std::optional<Text> forSituation (const Situation& situation);

// The label's font: the default sans-serif typeface at height 12, bold or plain.
juce::Font font (bool bold);
} // namespace TooltipText
