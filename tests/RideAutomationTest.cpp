// The ride as automation: Write sends the applied gain to the host inside one gesture, Read
// plays it back, Ride stays as it always was.
#include "support/BlockFeeder.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Transport : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
    bool playing = true;
};

// What the host hears of "rideGain": each value with the block it came in, and the gestures,
// each with the thread it came from.
struct Host : public juce::AudioProcessorListener
{
    explicit Host (int index)
        : rideGainIndex (index)
    {
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index != rideGainIndex)
            return;
        values[block] = value;
        outsideGesture += open ? 0 : 1;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index != rideGainIndex)
            return;
        open = true;
        ++begun;
        onMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index != rideGainIndex)
            return;
        open = false;
        ++ended;
        onMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
    }

    const int rideGainIndex;
    int block = 0;
    std::map<int, float> values; // normalised, as the host stores them
    bool open = false, onMessageThread = true;
    int begun = 0, ended = 0, outsideGesture = 0;
};

int indexOf (TaviroAudioProcessor& processor, const char* id)
{
    return processor.parameters.getParameter (id)->getParameterIndex();
}

// A processor prepared and playing, stepping its gesture timer after every block as the message
// thread would.
struct Session
{
    Session()
        : host (indexOf (processor, Parameters::rideGain.id))
    {
        processor.setPlayHead (&transport);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.addListener (&host);
    }
    ~Session() { processor.removeListener (&host); }

    StereoSignal play (const StereoSignal& input, const std::function<void (int block)>& beforeBlock = {})
    {
        auto output = input;
        host.block = 0;
        feedBlocks (
            [&] (float* l, float* r, int n)
            {
                if (beforeBlock)
                    beforeBlock (host.block);
                through (processor) (l, r, n);
                processor.rideAutomation.timerCallback();
                ++host.block;
            },
            output, blockSize);
        return output;
    }

    void setMode (Parameters::RideMode mode)
    {
        setParameter (processor, Parameters::rideMode::id, (float) mode);
    }

    TaviroAudioProcessor processor;
    Transport transport;
    Host host;
};

StereoSignal speech (double seconds)
{
    SpeechLikeSignal voice (sampleRate, 7);
    std::vector<float> mono ((size_t) (seconds * sampleRate));
    for (auto& x : mono)
        x = voice.next();
    return StereoSignal::dual (mono);
}
} // namespace

// Write sounds exactly like Ride; what it writes, played back in Read, gives the same output
// within what the host's resolution and the 0.01 dB skip allow.
TEST (RideAutomation, WriteSoundsLikeRideAndReadPlaysItBack)
{
    const auto input = speech (6.0);
    Session ride;
    const auto ridden = ride.play (input);
    EXPECT_TRUE (ride.host.values.empty());

    Session writer;
    writer.setMode (Parameters::RideMode::write);
    const auto written = writer.play (input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (written.left[i], ridden.left[i]) << i;
    ASSERT_GT (writer.host.values.size(), 50u);
    EXPECT_EQ (writer.host.values.count (0), 0u); // before the gesture opened: nothing sent
    EXPECT_EQ (writer.host.outsideGesture, 0);
    EXPECT_EQ (writer.host.begun, 1);

    Session reader;
    reader.setMode (Parameters::RideMode::read);
    auto* rideGain = reader.processor.parameters.getParameter (Parameters::rideGain.id);
    const auto read = reader.play (input,
                                   [&] (int block)
                                   {
                                       // An automation lane holds its last point until the next.
                                       auto point = writer.host.values.upper_bound (block);
                                       if (point != writer.host.values.begin())
                                           rideGain->setValueNotifyingHost (std::prev (point)->second);
                                   });

    // From the first block that was written on, the output matches within 0.02 dB of gain.
    for (size_t i = (size_t) blockSize * 2; i < input.size(); ++i)
        ASSERT_NEAR (read.left[i], ridden.left[i], 0.0024f * std::abs (ridden.left[i]) + 1.0e-6f) << i;
}

// One gesture around a write pass, opened and closed on the message thread: it closes when the
// transport stops, when the mode changes and when processing is released.
TEST (RideAutomation, GesturesOpenAndCloseAroundAWritePass)
{
    const auto input = speech (0.5);
    const struct
    {
        const char* name;
        std::function<void (Session&)> endPass;
    } cases[] = {
        { "transport stops", [] (Session& s) { s.transport.playing = false; } },
        { "mode back to Ride", [] (Session& s) { s.setMode (Parameters::RideMode::ride); } },
        { "mode to Read", [] (Session& s) { s.setMode (Parameters::RideMode::read); } },
        { "processing released", [] (Session& s) { s.processor.releaseResources(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Session s;
        s.setMode (Parameters::RideMode::write);
        s.play (input);
        EXPECT_EQ (s.host.begun, 1);
        EXPECT_EQ (s.host.ended, 0);
        const auto sent = s.host.values.size();

        c.endPass (s);
        if (std::string (c.name) != "processing released")
            s.play (input);
        s.processor.rideAutomation.timerCallback();
        EXPECT_EQ (s.host.ended, 1);
        EXPECT_EQ (s.host.values.size(), sent); // nothing more once the pass ended
        EXPECT_TRUE (s.host.onMessageThread);
        EXPECT_EQ (s.host.outsideGesture, 0);
    }
}

// Switching modes in the middle of the signal starts the ramp from the gain in force: the
// output moves no more per sample than the plain ride does.
TEST (RideAutomation, SwitchingModesDoesNotClick)
{
    const auto input = speech (3.0);
    Session ride;
    const auto ridden = ride.play (input);

    Session s;
    auto* rideGain = s.processor.parameters.getParameter (Parameters::rideGain.id);
    const auto switched = s.play (input,
                                  [&] (int block)
                                  {
                                      if (block == 100)
                                      {
                                          rideGain->setValueNotifyingHost (rideGain->convertTo0to1 (-12.0f));
                                          s.setMode (Parameters::RideMode::read);
                                      }
                                      if (block == 200)
                                          s.setMode (Parameters::RideMode::ride);
                                  });
    float largestRidden = 0.0f, largestSwitched = 0.0f;
    for (size_t i = 1; i < input.size(); ++i)
    {
        largestRidden = std::max (largestRidden, std::abs (ridden.left[i] - ridden.left[i - 1]));
        largestSwitched = std::max (largestSwitched, std::abs (switched.left[i] - switched.left[i - 1]));
    }
    EXPECT_LE (largestSwitched, largestRidden * 1.05f);
}
