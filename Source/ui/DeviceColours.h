#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours printed on the device's face, shared by the controls drawn on it.
namespace DeviceColours
{
inline const juce::Colour ink { 0xff50463c };       // the device's printing
inline const juce::Colour lampOff { 0x3350463c };   // an unlit lamp: a faint ring in the ink
inline const juce::Colour knob { 0xff6b4a32 };      // the brown of the push wheel's thumb
inline const juce::Colour musicLamp { 0xffb0307a }; // lit while a music bed is heard
// The ride mode switch's lamps, and what the history strip marks with them.
inline const juce::Colour writeLamp { 0xffd0452f };   // recording red
inline const juce::Colour readLamp { 0xff5f9e58 };    // playback green
inline const juce::Colour rideLamp { 0xffe0a83a };    // the rider's own amber
inline const juce::Colour historyLamp { 0xff1f5fbf }; // lit while the history strip is open
inline const juce::Colour phraseLamp { 0xff3f86a8 };  // the Phrase ride's calmer blue
} // namespace DeviceColours
