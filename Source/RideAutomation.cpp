#include "RideAutomation.h"

#include "dsp/Levels.h"

#include <cmath>

RideAutomation::RideAutomation (juce::AudioProcessorValueTreeState& state)
    : gainParameter (*state.getParameter (Parameters::rideGain.id))
    , modeValue (state.getRawParameterValue (Parameters::rideMode::id))
    , gainValue (state.getRawParameterValue (Parameters::rideGain.id))
{
    // Edits belong to the message thread; a program without one (an offline tool) has no host
    // to write to.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (sendIntervalMs);
}

RideAutomation::~RideAutomation()
{
    stopTimer();
    closeGesture (passes.load(), mode() == Parameters::RideMode::write);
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

    const auto decibels =
        (float) juce::jlimit ((double) Parameters::rideGain.minimum, (double) Parameters::rideGain.maximum,
                              Levels::rideDbFromGain (appliedGain));
    // A new pass: the last one's final gain is kept for its gesture, which may still be open.
    const auto newPass = ! writing.load();
    if (newPass)
        endedPassDb.store (postedDb.load());
    postedDb.store (decibels);
    if (newPass)
        passes.fetch_add (1);
    postedBlocks.fetch_add (1);
    writing.store (true);
}

void RideAutomation::stop() noexcept { writing.store (false); }

void RideAutomation::timerCallback() { update (juce::Time::getMillisecondCounterHiRes()); }

void RideAutomation::update (double nowMs)
{
    const auto blocks = postedBlocks.load();
    if (blocks != seenBlocks)
    {
        seenBlocks = blocks;
        lastProgressMs = nowMs;
    }
    const auto inWrite = mode() == Parameters::RideMode::write;
    const auto pass = passes.load();
    const auto passUnderWay = writing.load() && inWrite && nowMs - lastProgressMs <= stalledAfterMs;

    // The gesture's pass ended: by any route, or by a new pass that began since the last tick.
    if (gestureOpen && (! passUnderWay || pass != gesturePass))
        closeGesture (pass, inWrite);

    if (passUnderWay)
    {
        if (! gestureOpen)
        {
            gainParameter.beginChangeGesture();
            gestureOpen = true;
            gesturePass = pass;
            lastSentDb = std::numeric_limits<float>::quiet_NaN();
        }
        send (postedDb.load());
    }
}

void RideAutomation::closeGesture (std::uint32_t currentPass, bool inWrite)
{
    if (! gestureOpen)
        return;
    // The pass's last gain before the gesture ends, so the lane ends where the ride did.
    if (inWrite)
        send (currentPass == gesturePass ? postedDb.load() : endedPassDb.load());
    gainParameter.endChangeGesture();
    gestureOpen = false;
}

void RideAutomation::send (float decibels)
{
    if (! movedEnough (lastSentDb, decibels))
        return;
    lastSentDb = decibels;
    gainParameter.setValueNotifyingHost (gainParameter.convertTo0to1 (decibels));
}
