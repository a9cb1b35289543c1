#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small knob drawn as the device's own: a brown cap with a pointer on a faint scale arc, its
// caption under it. Attached to a parameter by its owner; tells its owner when the mouse is over
// it or drags it, so that the editor's tooltip line can read it.
class DeviceKnob : public juce::Slider
{
public:
    explicit DeviceKnob (const juce::String& caption);

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    const juce::String caption;

    // The mouse entered (`hovered` this knob) or left (`hovered` null) it, or is dragging it.
    std::function<void (DeviceKnob* hovered, bool dragging)> onHover;

    // The captions' font, which the columns' lamps share.
    static juce::Font captionFont();
};
