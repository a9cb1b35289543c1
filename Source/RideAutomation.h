#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

// The ride as host automation.
//
// Write: the rider's applied gain reaches the host as edits of "rideGain", the way a control on
// the plug-in's own panel reaches it: sent from the message thread, inside a change gesture. That
// is the path DAWs record (VST3 performEdit between beginEdit and endEdit); values a plug-in
// sends from its audio thread become output parameter changes, which hosts show and never
// record. The audio thread only posts what it applied; a message-thread timer opens the gesture,
// sends the posted gain whenever it moved by `minimumChangeDb`, and closes the gesture when the
// pass ends, so gestures always balance and no value goes out after one has ended.
//
// Read: the host's "rideGain" is the gain the rider ramps towards.
//
// What a value stands for: "rideGain" at a point of the timeline is the gain in force at that
// point. A value sent in Write is the gain the last block's ramp reached at its end; the host
// stamps it with where its transport is when the value arrives, which is that block's end or a
// little later. In Read the formats hand the lane over differently, and the rider follows each
// so that a written ride plays back without a shift:
//   VST3  the value comes as the block's parameter changes, of which the framework applies the
//         last: the lane's value at the block's end (Ardour evaluates it there; hosts that send
//         points along the block end on it too). The rider ramps towards it over the block.
//   LV2   a host holds a value from the start of the run (Ardour splits its cycles at the
//         lane's points and passes the value at each piece's start). The rider reaches it within
//         LevelRider::playedGainSettleSeconds and holds it.
// Glossary of the state:
//   modeValue, gainValue   raw values of "rideMode" and "rideGain" (the parameter state's)
//   postedDb               audio thread: the applied gain at the end of the last block of a write
//                          pass, dB, clamped to the parameter's range
//   postedBlocks           audio thread: blocks written so far (counts up after postedDb is set)
//   writing                audio thread: a write pass is under way (Write, transport playing)
//   passes, endedPassDb    audio thread: write passes begun so far, and the last gain of the pass
//                          before the newest (set before `passes` counts up), so that a pass that
//                          ended and a new one that began between two ticks get a gesture each
//   gestureOpen            message thread: the gesture is open; values are sent only then
//   gesturePass            message thread: the pass the open gesture belongs to
//   lastSentDb             message thread: the value last sent in this pass (NaN: none yet)
//   seenBlocks, lastProgressMs  message thread: the block count last seen and when it changed,
//                          so that a pass whose host stopped calling process ends by itself
class RideAutomation : private juce::Timer
{
public:
    explicit RideAutomation (juce::AudioProcessorValueTreeState&);
    ~RideAutomation() override; // closes a gesture still open, after the pass's last gain

    // Audio thread, once per block.
    Parameters::RideMode mode() const noexcept;
    // In Read: the gain to ramp towards, linear. Otherwise nothing.
    std::optional<float> playedGain() const noexcept;
    // After a block: in Write, while `transportPlaying`, posts the gain the ramp reached
    // (linear) for the message thread to send. Anything else ends the pass.
    void afterBlock (float appliedGain, bool transportPlaying) noexcept;
    // Processing stops (release, reset, deactivation): the pass ends.
    void stop() noexcept;
    // Whether the last block belonged to a write pass (what the editor's history marks).
    bool isWriting() const noexcept { return writing.load(); }

    // Whether a played ride stands at the block's start in this format (see above).
    static bool playedFromBlockStart (juce::AudioProcessor::WrapperType format) noexcept
    {
        return format == juce::AudioProcessor::wrapperType_LV2;
    }

    static constexpr float minimumChangeDb = 0.01f;
    static constexpr int sendIntervalMs = 10;
    // A write pass whose blocks stopped coming for this long ends (a host that stops calling
    // process without saying so); well above any block length a host uses.
    static constexpr double stalledAfterMs = 1000.0;

    // Whether a value is worth sending after `lastSentDb` (NaN: nothing sent yet).
    static bool movedEnough (float lastSentDb, float decibels) noexcept
    {
        return ! (std::abs (decibels - lastSentDb) < minimumChangeDb); // NaN compares false
    }

    // Message thread: opens or closes the gesture to match the audio thread's pass and sends
    // the posted gain, as of `nowMs` (milliseconds on any steady clock). The timer calls it;
    // tests step it directly.
    void update (double nowMs);
    void timerCallback() override;

    bool isGestureOpen() const noexcept { return gestureOpen; }

private:
    void send (float decibels);
    // Ends the open gesture on the last gain of its pass (none after a switch to Read, where the
    // value would become the played gain).
    void closeGesture (std::uint32_t currentPass, bool inWrite);

    juce::RangedAudioParameter& gainParameter;
    std::atomic<float>* modeValue;
    std::atomic<float>* gainValue;

    std::atomic<float> postedDb { 0.0f };
    std::atomic<std::uint32_t> postedBlocks { 0 };
    std::atomic<bool> writing { false };
    std::atomic<std::uint32_t> passes { 0 };
    std::atomic<float> endedPassDb { 0.0f };

    bool gestureOpen = false;
    std::uint32_t gesturePass = 0;
    float lastSentDb = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t seenBlocks = 0;
    double lastProgressMs = -std::numeric_limits<double>::infinity();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RideAutomation)
};
