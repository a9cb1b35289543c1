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
// "rideStyle" (SYLLABLE, PHRASE, each with a lamp lit for the style in force), the AHEAD lamp of
// "rideLookAhead" under it, and two small knobs for "rideFloor" (FLOOR) and "rideRange" (RANGE).
// A click on a way or on AHEAD and a knob's drag are each one host gesture; the switch and the
// lamp follow their parameters whoever changes them. The ways are radio buttons in a group named
// "Ride Style", AHEAD and the knobs are named as their parameters, for screen readers.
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

    // AHEAD: lit while the Phrase ride hears ahead. Hosts may hide a parameter that cannot be
    // automated (Ardour lists no such VST3 parameter), so the device itself sets it. A click turns
    // it off, or on again at the look-ahead it had (half a second the first time); the mouse
    // wheel moves it by 0.05 s.
    class LookAheadSwitch : public juce::Button
    {
    public:
        explicit LookAheadSwitch (juce::RangedAudioParameter&);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        float shownSeconds() const noexcept { return shown; }
        bool isHovered() const noexcept { return hovered; }
        // Called when the mouse enters or leaves it, and when its value moves under the mouse.
        std::function<void()> onHoverChange;

        static constexpr float wheelStepSeconds = 0.05f;

    private:
        void show (float seconds);

        juce::ParameterAttachment attachment;
        float shown = 0.0f;
        float lastOn = Parameters::rideLookAhead.maximum;
        bool hovered = false;
    };

    DeviceKnob floor, range;
    LookAheadSwitch lookAhead;

private:
    void show (Parameters::RideStyle);

    juce::ParameterAttachment styleAttachment;
    std::array<std::unique_ptr<Way>, 2> ways;
    juce::AudioProcessorValueTreeState::SliderAttachment floorAttachment, rangeAttachment;
    Parameters::RideStyle shown = Parameters::rideStyle::defaultValue;
    std::optional<Parameters::RideStyle> hovered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleControls)
};
