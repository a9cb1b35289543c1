#pragma once

#include "DeviceKnob.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The style column right of the push wheel, the music column's mirror: a two-way switch for
// "rideStyle" (SYLLABLE, PHRASE, each with a lamp lit for the style in force) and two small knobs
// for "rideFloor" (FLOOR) and "rideRange" (RANGE). A click on a way and a knob's drag are each one
// host gesture; the switch follows the parameter whoever changes it. The ways are radio buttons in
// a group named "Ride Style", the knobs are named as their parameters, for screen readers.
class StyleControls : public juce::Component
{
public:
    explicit StyleControls (juce::AudioProcessorValueTreeState& parameters);
    ~StyleControls() override;

    void resized() override;

    Parameters::RideStyle shownStyle() const noexcept { return shown; }

    // The way under the mouse, or nothing; the editor's tooltip line reads it.
    std::optional<Parameters::RideStyle> hoveredStyle() const noexcept { return hovered; }
    // Called when the mouse enters or leaves one of the ways.
    std::function<void()> onHoverChange;

    // One way of the switch; public so that tests can press it.
    class Way : public juce::Button
    {
    public:
        Way (StyleControls&, Parameters::RideStyle);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        const Parameters::RideStyle style;

    private:
        StyleControls& owner;
    };

    Way& way (Parameters::RideStyle style) { return *ways[(size_t) style]; }

    DeviceKnob floor, range;

private:
    void show (Parameters::RideStyle);

    juce::ParameterAttachment styleAttachment;
    std::array<std::unique_ptr<Way>, 2> ways;
    juce::AudioProcessorValueTreeState::SliderAttachment floorAttachment, rangeAttachment;
    Parameters::RideStyle shown = Parameters::rideStyle::defaultValue;
    std::optional<Parameters::RideStyle> hovered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleControls)
};
