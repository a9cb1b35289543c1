#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

// The three-way switch for "rideMode" under the tooltip line: RIDE, WRITE, READ, each with a
// small lamp that is lit for the mode in force. A click changes the parameter as one host
// gesture; the switch follows the parameter whoever changes it. Each way is a radio button
// named for screen readers, in a group named "Ride Mode".
class RideModeSelector : public juce::Component
{
public:
    explicit RideModeSelector (juce::RangedAudioParameter& rideModeParameter);
    ~RideModeSelector() override;

    void resized() override;

    Parameters::RideMode shownMode() const noexcept { return shown; }

    // The way under the mouse, or nothing; the editor's tooltip line reads it.
    std::optional<Parameters::RideMode> hoveredMode() const noexcept { return hovered; }

    // Called when the mouse enters or leaves one of the ways.
    std::function<void()> onHoverChange;

    // One way of the switch; public so that tests can press it.
    class Way : public juce::Button
    {
    public:
        Way (RideModeSelector&, Parameters::RideMode);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        const Parameters::RideMode mode;

    private:
        RideModeSelector& owner;
    };

    Way& way (Parameters::RideMode mode) { return *ways[(size_t) mode]; }

private:
    void show (Parameters::RideMode);

    juce::ParameterAttachment attachment;
    std::array<std::unique_ptr<Way>, 3> ways;
    Parameters::RideMode shown = Parameters::rideMode::defaultValue;
    std::optional<Parameters::RideMode> hovered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RideModeSelector)
};
