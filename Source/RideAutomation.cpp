#include "RideAutomation.h"

#include "dsp/Levels.h"

#include <cmath>

RideAutomation::RideAutomation (juce::AudioProcessorValueTreeState& state)
    : gainParameter (*state.getParameter (Parameters::rideGain.id))
    , modeValue (state.getRawParameterValue (Parameters::rideMode::id))
    , gainValue (state.getRawParameterValue (Parameters::rideGain.id))
{
    // Gestures belong to the message thread; a program without one (an offline tool) has no
    // host to write to.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (gestureCheckIntervalMs);
}

RideAutomation::~RideAutomation()
{
    stopTimer();
    if (gestureOpenOnMessage)
        gainParameter.endChangeGesture();
}

Parameters::RideMode RideAutomation::mode() const noexcept
{
    return Parameters::rideMode::fromRaw (modeValue->load());
}

std::optional<float> RideAutomation::playedGain() const noexcept
{
    if (mode() != Parameters::RideMode::read)
        return std::nullopt;
    const auto raw = gainValue->load();
    const auto decibels = std::isfinite (raw)
                              ? juce::jlimit (Parameters::rideGain.minimum, Parameters::rideGain.maximum, raw)
                              : Parameters::rideGain.defaultValue;
    return Levels::rideGainFromDb (decibels);
}

void RideAutomation::afterBlock (float appliedGain, bool transportPlaying) noexcept
{
    if (mode() != Parameters::RideMode::write || ! transportPlaying)
    {
        stop();
        return;
    }

    writeWanted.store (true);
    if (! gestureOpen.load())
        return; // the message thread opens the gesture first: nothing is sent outside it

    const auto decibels =
        (float) juce::jlimit ((double) Parameters::rideGain.minimum, (double) Parameters::rideGain.maximum,
                              Levels::rideDbFromGain (appliedGain));
    if (std::abs (decibels - lastSentDb) < minimumChangeDb) // NaN (nothing sent yet) compares false
        return;
    lastSentDb = decibels;
    gainParameter.setValueNotifyingHost (gainParameter.convertTo0to1 (decibels));
}

void RideAutomation::stop() noexcept
{
    writeWanted.store (false);
    lastSentDb = std::numeric_limits<float>::quiet_NaN();
}

void RideAutomation::timerCallback()
{
    const auto wanted = writeWanted.load();
    if (wanted && ! gestureOpenOnMessage)
    {
        gainParameter.beginChangeGesture();
        gestureOpenOnMessage = true;
        gestureOpen.store (true);
    }
    else if (! wanted && gestureOpenOnMessage)
    {
        gestureOpen.store (false);
        gainParameter.endChangeGesture();
        gestureOpenOnMessage = false;
    }
}
