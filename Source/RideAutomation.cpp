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
    if (gestureOpen)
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

    postedDb.store ((float) juce::jlimit ((double) Parameters::rideGain.minimum,
                                          (double) Parameters::rideGain.maximum,
                                          Levels::rideDbFromGain (appliedGain)));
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
    const auto passUnderWay = writing.load() && inWrite && nowMs - lastProgressMs <= stalledAfterMs;

    if (passUnderWay)
    {
        if (! gestureOpen)
        {
            gainParameter.beginChangeGesture();
            gestureOpen = true;
            lastSentDb = std::numeric_limits<float>::quiet_NaN();
        }
        send (postedDb.load());
    }
    else if (gestureOpen)
    {
        // The pass's last gain before the gesture ends, so the lane ends where the ride did;
        // not after a switch to Read, where the value would become the played gain.
        if (inWrite)
            send (postedDb.load());
        gainParameter.endChangeGesture();
        gestureOpen = false;
    }
}

void RideAutomation::send (float decibels)
{
    if (! movedEnough (lastSentDb, decibels))
        return;
    lastSentDb = decibels;
    gainParameter.setValueNotifyingHost (gainParameter.convertTo0to1 (decibels));
}
