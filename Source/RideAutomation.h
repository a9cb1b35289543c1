#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

// The ride as host automation. In Write the rider's applied gain goes to the host as
// "rideGain" while the transport plays; in Read the host's "rideGain" is the gain the rider
// ramps towards. Values go out from the audio thread (the wrappers pass them on as that
// block's parameter changes); the change gesture around a write pass is opened and closed on
// the message thread, from a timer that watches what the audio thread wants.
//
// Glossary of the state:
//   modeValue, gainValue   raw values of "rideMode" and "rideGain" (the parameter state's)
//   writeWanted            audio thread: a write pass is under way (Write, transport playing)
//   gestureOpen            message thread: the gesture is open; values are sent only then
//   gestureOpenOnMessage   the message thread's own record of it
//   lastSentDb             audio thread: the value last sent in this pass (NaN: none yet)
class RideAutomation : private juce::Timer
{
public:
    explicit RideAutomation (juce::AudioProcessorValueTreeState&);
    ~RideAutomation() override; // closes a gesture still open

    // Audio thread, once per block.
    Parameters::RideMode mode() const noexcept;
    // In Read: the gain to ramp towards, linear. Otherwise nothing.
    std::optional<float> playedGain() const noexcept;
    // After a block: in Write, while `transportPlaying`, sends the gain the ramp reached
    // (linear) unless it moved less than `minimumChangeDb` since the last one sent. Anything
    // else ends the pass.
    void afterBlock (float appliedGain, bool transportPlaying) noexcept;
    // Processing stops (release): the pass ends.
    void stop() noexcept;

    static constexpr float minimumChangeDb = 0.01f;
    static constexpr int gestureCheckIntervalMs = 10;

    // Message thread: opens or closes the gesture to match the audio thread's pass. Public so
    // that tests can step it.
    void timerCallback() override;

    bool isGestureOpen() const noexcept { return gestureOpen.load(); }

private:
    juce::RangedAudioParameter& gainParameter;
    std::atomic<float>* modeValue;
    std::atomic<float>* gainValue;
    std::atomic<bool> writeWanted { false };
    std::atomic<bool> gestureOpen { false };
    bool gestureOpenOnMessage = false;
    float lastSentDb = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RideAutomation)
};
