#pragma once

#include <juce_graphics/juce_graphics.h>

// Where things sit in the 413 x 438 window (413 x 620 with the history strip open). The artwork
// tool draws the device's slots under these rectangles and the editor places its children over
// them.
namespace EditorLayout
{
constexpr int width = 413;
constexpr int height = 438;
constexpr int heightWithHistory = 620;

inline const juce::Rectangle<int> targetWheel { 96, 141, 52, 185 };
inline const juce::Rectangle<int> zoneMeter { 153, 141, 111, 185 };
inline const juce::Rectangle<int> pushWheel { 271, 141, 47, 185 };
inline const juce::Rectangle<int> tooltip { (width - 300) / 2, 341, 300, 36 };

// The ride mode switch, in the free strip between the tooltip line and the device's lower edge.
inline const juce::Rectangle<int> rideModeSelector { (width - 180) / 2, 383, 180, 18 };

// The music column, left of the target wheel on the device's face: the lamp and its word, and the
// two knobs with their captions.
inline const juce::Rectangle<int> musicControls { 50, 141, 42, 185 };
inline const juce::Rectangle<int> musicLamp { 50, 150, 42, 20 };
inline const juce::Rectangle<int> musicFollowKnob { 51, 184, 40, 50 };
inline const juce::Rectangle<int> musicOffsetKnob { 51, 250, 40, 50 };

// The style column, right of the push wheel, the music column's mirror: the SYLLABLE · PHRASE
// switch, the AHEAD lamp under it, and the FLOOR and RANGE knobs level with the music column's.
inline const juce::Rectangle<int> styleControls { width - 50 - 42, 141, 42, 185 };
inline const juce::Rectangle<int> styleSwitch { width - 50 - 42, 143, 42, 26 };
inline const juce::Rectangle<int> lookAheadSwitch { width - 50 - 42, 169, 42, 13 };
inline const juce::Rectangle<int> rideFloorKnob { width - 51 - 40, 184, 40, 50 };
inline const juce::Rectangle<int> rideRangeKnob { width - 51 - 40, 250, 40, 50 };
// The history switch, on the face right of the name, its word level with the name.
inline const juce::Rectangle<int> historyToggle { 298, 92, 50, 28 };

// The history strip under the device: a plate as wide as the device, on it the legend with the
// span's label at its right end, the scales, and two screens (the levels, and the ride's gain
// under its caption) sharing one time axis, whose labels run under them.
inline const juce::Rectangle<int> historyStrip { 0, height, width, heightWithHistory - height };
inline const juce::Rectangle<int> historyPlate { 44, 444, 325, 166 };
inline const juce::Rectangle<int> historyLegend { 56, 450, 250, 13 };
inline const juce::Rectangle<int> historySpan { 308, 449, 53, 15 };
inline const juce::Rectangle<int> historyLevels { 80, 466, 281, 76 };
inline const juce::Rectangle<int> historyGainCaption { 80, 544, 281, 11 };
inline const juce::Rectangle<int> historyGain { 80, 556, 281, 36 };
inline const juce::Rectangle<int> historyTimeLabels { 80, 594, 281, 11 };

// The announcements banner across the top of the window.
inline const juce::Rectangle<int> announcementBanner { 10, 5, width - 20, 50 };

// The device's outline; the glow layer picture covers exactly this.
inline const juce::Rectangle<int> device { 44, 26, 325, 386 };

// The logo mark's clickable area, both ends included.
inline const juce::Rectangle<int> logoArea { 186, 23, 225 - 186 + 1, 87 - 23 + 1 };
} // namespace EditorLayout
