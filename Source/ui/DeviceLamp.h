#pragma once

#include <juce_graphics/juce_graphics.h>

// A lamp printed on the device's face, as every switch and indicator on it draws one: lit, a dot
// in its colour with a soft glow around it; unlit, a faint ring in the ink.
struct DeviceLamp
{
    static void paint (juce::Graphics& g, juce::Rectangle<float> bounds, bool lit, juce::Colour colour);
};
