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

// A host's transport as the plug-in sees it: a position with every block (VST3), or one only
// when something changed (LV2 hosts), or none at all.
struct Transport : public juce::AudioPlayHead
{
    enum class Reports
    {
        everyBlock,
        onChange,
        never
    };

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (reports == Reports::never || (reports == Reports::onChange && reported == playing))
            return {};
        reported = playing;
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
    bool playing = true;
    Reports reports = Reports::everyBlock;
    mutable std::optional<bool> reported;
};

// What the host hears of "rideGain": each value with the block after which it came (a DAW
// stamps it with where its transport is then: that block's end), and the gestures; all with
// the thread they came from.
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
        latest = value;
        outsideGesture += open ? 0 : 1;
        onMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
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
        lastValueOfEachGesture.push_back (latest);
        onMessageThread &= juce::MessageManager::existsAndIsCurrentThread();
    }

    const int rideGainIndex;
    int block = 0;
    std::map<int, float> values; // normalised, as the host stores them
    float latest = -1.0f;
    std::vector<float> lastValueOfEachGesture;
    bool open = false, onMessageThread = true;
    int begun = 0, ended = 0, outsideGesture = 0;
};

int indexOf (TaviroAudioProcessor& processor, const char* id)
{
    return processor.parameters.getParameter (id)->getParameterIndex();
}

// A processor prepared and playing, stepping its automation timer after every block as the
// message thread would.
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
                tick();
                ++host.block;
            },
            output, blockSize);
        return output;
    }

    // The message thread's timer, on a clock of the test's own.
    void tick (double elapsedMs = RideAutomation::sendIntervalMs)
    {
        nowMs += elapsedMs;
        processor.rideAutomation.update (nowMs);
    }

    void setMode (Parameters::RideMode mode)
    {
        setParameter (processor, Parameters::rideMode::id, (float) mode);
    }

    TaviroAudioProcessor processor;
    Transport transport;
    Host host;
    double nowMs = 0.0;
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

// Write sounds exactly like Ride; what it writes, stamped where the host's transport was when
// each value arrived and played back in Read with the lane's value at each block's end, gives
// the same output from the first block on, within what the host's resolution and the 0.01 dB
// skip allow.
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
    EXPECT_EQ (writer.host.values.count (0), 1u); // the first block's gain is written too
    EXPECT_EQ (writer.host.outsideGesture, 0);
    EXPECT_TRUE (writer.host.onMessageThread);
    EXPECT_EQ (writer.host.begun, 1);

    Session reader;
    reader.setMode (Parameters::RideMode::read);
    auto* rideGain = reader.processor.parameters.getParameter (Parameters::rideGain.id);
    const auto read = reader.play (input,
                                   [&] (int block)
                                   {
                                       // The lane at the block's end: a point stamped there, or
                                       // the last one before it.
                                       auto point = writer.host.values.upper_bound (block);
                                       if (point != writer.host.values.begin())
                                           rideGain->setValueNotifyingHost (std::prev (point)->second);
                                   });

    // From the first sample on, the output matches within 0.02 dB of gain.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (read.left[i], ridden.left[i], 0.0024f * std::abs (ridden.left[i]) + 1.0e-6f) << i;
}

// One gesture around a write pass, opened and closed on the message thread, with every value
// inside it: it closes by whichever route the pass ends, and nothing is sent after it.
TEST (RideAutomation, GesturesOpenAndCloseAroundAWritePass)
{
    const auto input = speech (0.5);
    using Reports = Transport::Reports;
    const struct
    {
        const char* name;
        Reports reports;
        std::function<void (Session&)> endPass;
        bool keepsProcessing;
    } cases[] = {
        { "transport stops", Reports::everyBlock, [] (Session& s) { s.transport.playing = false; }, true },
        { "transport stop reported once", Reports::onChange, [] (Session& s) { s.transport.playing = false; },
          true },
        { "mode back to Ride", Reports::everyBlock,
          [] (Session& s) { s.setMode (Parameters::RideMode::ride); }, true },
        { "mode to Read", Reports::everyBlock, [] (Session& s) { s.setMode (Parameters::RideMode::read); },
          true },
        { "mode changed, no block since", Reports::everyBlock,
          [] (Session& s) { s.setMode (Parameters::RideMode::ride); }, false },
        { "processing released", Reports::everyBlock, [] (Session& s) { s.processor.releaseResources(); },
          false },
        { "processing reset (VST3 setProcessing off)", Reports::everyBlock,
          [] (Session& s) { s.processor.reset(); }, false },
        { "host stops calling process", Reports::everyBlock,
          [] (Session& s) { s.tick (RideAutomation::stalledAfterMs + 1.0); }, false },
        { "no play head position ever, then released", Reports::never,
          [] (Session& s) { s.processor.releaseResources(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Session s;
        s.transport.reports = c.reports;
        s.setMode (Parameters::RideMode::write);
        s.play (input);
        EXPECT_EQ (s.host.begun, 1);
        EXPECT_EQ (s.host.ended, 0);
        const auto sent = s.host.values.size();
        EXPECT_GT (sent, 5u) << "a write pass sends while the transport plays";

        c.endPass (s);
        if (c.keepsProcessing)
            s.play (input);
        s.tick();
        s.tick();
        EXPECT_EQ (s.host.ended, 1);
        EXPECT_EQ (s.host.begun, 1);
        EXPECT_EQ (s.host.values.size(), sent); // nothing more once the pass ended
        EXPECT_TRUE (s.host.onMessageThread);
        EXPECT_EQ (s.host.outsideGesture, 0);
        EXPECT_FALSE (s.processor.rideAutomation.isGestureOpen());
    }
}

// A pass that ends between two ticks still reaches the host whole: its last gain is sent inside
// the gesture before it closes. And a pass that stalled opens a new gesture once blocks come.
TEST (RideAutomation, APassEndsOnItsLastGainAndResumesAfterAStall)
{
    const auto input = speech (1.0);
    Session t;
    t.setMode (Parameters::RideMode::write);
    t.play (speech (0.2));
    auto tail = input;
    feedBlocks (through (t.processor), tail, blockSize); // the ride moves on, not yet sent
    const auto last = (float) Levels::rideDbFromGain (t.processor.getRider().gain());
    t.transport.playing = false;
    through (t.processor) (tail.left.data(), tail.right.data(), blockSize);
    t.tick();
    ASSERT_EQ (t.host.ended, 1);
    auto* rideGain = t.processor.parameters.getParameter (Parameters::rideGain.id);
    EXPECT_NEAR (rideGain->convertFrom0to1 (t.host.values.rbegin()->second), last, 1.0e-4f);
    EXPECT_EQ (t.host.outsideGesture, 0);

    Session u;
    u.setMode (Parameters::RideMode::write);
    u.play (speech (0.2));
    u.tick (RideAutomation::stalledAfterMs + 1.0);
    EXPECT_EQ (u.host.ended, 1);
    u.play (speech (0.2));
    EXPECT_EQ (u.host.begun, 2);
    EXPECT_EQ (u.host.outsideGesture, 0);
}

// Two passes between two ticks of the message thread (Write, a moment of Read, Write again) are
// two passes to the host: the first gesture ends on the first pass's last gain and a second one
// opens. And a plug-in deleted in the middle of a pass ends its gesture on the pass's last gain.
TEST (RideAutomation, EveryPassEndsOnItsLastGainHoweverItEnds)
{
    auto lastGainDb = [] (TaviroAudioProcessor& p)
    { return (float) Levels::rideDbFromGain (p.getRider().gain()); };
    // The host's normalised value in dB (the parameter's range is linear).
    auto sentDb = [] (float normalised)
    { return juce::jmap (normalised, Parameters::rideGain.minimum, Parameters::rideGain.maximum); };

    Session s;
    s.setMode (Parameters::RideMode::write);
    s.play (speech (0.3));
    auto untickedBlocks = [&s] (const StereoSignal& signal)
    {
        auto copy = signal;
        feedBlocks (through (s.processor), copy, blockSize);
    };
    untickedBlocks (speech (0.5)); // the ride moves on, not yet sent
    const auto firstPassEndDb = lastGainDb (s.processor);
    s.setMode (Parameters::RideMode::read);
    untickedBlocks (speech (0.01));
    s.setMode (Parameters::RideMode::write);
    untickedBlocks (speech (0.1));
    s.tick();
    EXPECT_EQ (s.host.begun, 2);
    ASSERT_EQ (s.host.ended, 1);
    EXPECT_NEAR (sentDb (s.host.lastValueOfEachGesture[0]), firstPassEndDb, 1.0e-4f);
    EXPECT_EQ (s.host.outsideGesture, 0);

    // Deleted in the middle of a pass, with gains not yet sent.
    Host host (indexOf (s.processor, Parameters::rideGain.id));
    {
        auto processor = std::make_unique<TaviroAudioProcessor>();
        Transport transport;
        processor->setPlayHead (&transport);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->addListener (&host);
        setParameter (*processor, Parameters::rideMode::id, (float) Parameters::RideMode::write);
        auto signal = speech (0.3);
        feedBlocks (through (*processor), signal, blockSize);
        processor->rideAutomation.update (0.0);
        auto more = speech (0.5);
        feedBlocks (through (*processor), more, blockSize);
        const auto passEndDb = lastGainDb (*processor);
        processor.reset();
        ASSERT_EQ (host.ended, 1);
        EXPECT_NEAR (sentDb (host.lastValueOfEachGesture[0]), passEndDb, 1.0e-4f);
    }
    EXPECT_EQ (host.outsideGesture, 0);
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
