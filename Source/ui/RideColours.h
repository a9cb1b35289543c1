#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of a picture of the ride, shared by the renderer's plot (taviro-render --plot) and
// the editor's history strip, so that one picture teaches the other.
namespace RideColours
{
inline const juce::Colour paper { 0xfffbf8f3 };
inline const juce::Colour grid { 0xffe2dbd0 };
inline const juce::Colour text { 0xff4a4138 };
inline const juce::Colour zone { 0x4046a86b };   // the ride zone, a band
inline const juce::Colour target { 0xff2f8a55 }; // its centre
inline const juce::Colour input { 0xffa39a90 };
inline const juce::Colour output { 0xff1f5fbf };
inline const juce::Colour gain { 0xffd9731a }; // the rider's gain
inline const juce::Colour music { 0xffb0307a };
inline const juce::Colour delivery { 0xff8e44ad }; // a delivery's loudness
// Spans where the ride held its gain through a pause, and where the voice was below the gate.
inline const juce::Colour held { 0x335f86b8 };
inline const juce::Colour gated { 0x2e4a4138 };
} // namespace RideColours
