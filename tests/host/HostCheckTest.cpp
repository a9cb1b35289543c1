// Loads the built plug-in bundles through JUCE's hosting classes, the way a DAW sees them.
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
// The SDK's own macros, used by its inline functions, write a declarator in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace
{
struct Bundle
{
    const char* format;
    const char* path;
};

void PrintTo (const Bundle& bundle, std::ostream* out) { *out << bundle.format; }

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Bundle& bundle, juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    for (auto* format : formats.getFormats())
    {
        if (format->getName() != bundle.format)
            continue;

        // VST3 takes the bundle's path; LV2 finds its plug-ins by URI after scanning a folder.
        juce::StringArray identifiers { bundle.path };
        if (format->getName() == "LV2")
            identifiers = format->searchPathsForPlugins (
                juce::FileSearchPath (juce::File (bundle.path).getParentDirectory().getFullPathName()), true,
                false);

        for (const auto& identifier : identifiers)
        {
            juce::OwnedArray<juce::PluginDescription> descriptions;
            format->findAllTypesForFile (descriptions, identifier);

            for (auto* description : descriptions)
                if (description->name == "TAVIRO")
                    return formats.createPluginInstance (*description, 48000.0, 512, error);
        }
    }

    error = juce::String ("no TAVIRO found in ") + bundle.path;
    return nullptr;
}

// A buffer with a channel for every port of the plug-in, as a host that connects them all (an LV2
// plug-in of the framework reads every input port it has).
juce::AudioBuffer<float> bufferFor (const juce::AudioPluginInstance& instance, int samples)
{
    juce::AudioBuffer<float> buffer (
        juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), samples);
    buffer.clear();
    return buffer;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

class HostCheck : public ::testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = loadPlugin (GetParam(), error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // The parameters of ours, without a bypass switch that a wrapper may add on its own.
    static std::vector<juce::AudioProcessorParameter*> ourParameters (juce::AudioPluginInstance& instance)
    {
        std::vector<juce::AudioProcessorParameter*> result;
        for (auto* p : instance.getParameters())
            if (p != instance.getBypassParameter())
                result.push_back (p);
        return result;
    }

    std::vector<juce::AudioProcessorParameter*> ourParameters() { return ourParameters (*plugin); }

    static void processOneBlock (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (48000.0, 512);
        auto buffer = bufferFor (instance, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
        instance.releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_P (HostCheck, ShowsItsNameAndStereoBuses)
{
    EXPECT_EQ (plugin->getName(), "TAVIRO");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_FALSE (plugin->acceptsMidi());
}

TEST_P (HostCheck, ListsTheParametersInOrderWithTheirTexts)
{
    // VST3 hosts list parameters in the plug-in's order; JUCE's LV2 host sorts them by URI,
    // so there the plug-in's own order is read from the bundle's description instead.
    auto parameters = ourParameters();
    ASSERT_EQ (parameters.size(), 10u);
    const juce::StringArray names { "Push",       "Zone Width",   "Ride Mode",        "Ride Gain",  "Music Follow",
                                    "Vocal Over Music", "Ride Style", "Floor",  "Range", "Look-Ahead" };
    if (juce::String (GetParam().format) == "LV2")
    {
        const auto ttl = juce::File (GetParam().path).getChildFile ("dsp.ttl").loadFileAsString();
        EXPECT_LT (ttl.indexOf ("plug:push"), ttl.indexOf ("plug:bigBracketWidth"));
        EXPECT_LT (ttl.indexOf ("plug:bigBracketWidth"), ttl.indexOf ("plug:rideMode"));
        EXPECT_LT (ttl.indexOf ("plug:rideMode"), ttl.indexOf ("plug:rideGain"));
        EXPECT_LT (ttl.indexOf ("plug:rideGain"), ttl.indexOf ("plug:musicFollow"));
        EXPECT_LT (ttl.indexOf ("plug:musicFollow"), ttl.indexOf ("plug:musicOffset"));
        EXPECT_LT (ttl.indexOf ("plug:musicOffset"), ttl.indexOf ("plug:rideStyle"));
        EXPECT_LT (ttl.indexOf ("plug:rideStyle"), ttl.indexOf ("plug:rideFloor"));
        EXPECT_LT (ttl.indexOf ("plug:rideFloor"), ttl.indexOf ("plug:rideRange"));
        EXPECT_LT (ttl.indexOf ("plug:rideRange"), ttl.indexOf ("plug:rideLookAhead"));
        // Ride Mode's choices at the plain values a host sends (0 … 2).
        for (const auto* point : { "\"Ride\" ;\n\t\trdf:value 0 ;", "\"Write\" ;\n\t\trdf:value 1 ;",
                                   "\"Read\" ;\n\t\trdf:value 2 ;" })
            EXPECT_TRUE (ttl.contains (point)) << point;
        std::sort (parameters.begin(), parameters.end(),
                   [&] (auto* a, auto* b)
                   { return names.indexOf (a->getName (100)) < names.indexOf (b->getName (100)); });
    }
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[(int) i]);

    struct Case
    {
        size_t index;
        float normalised;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0.0f, "-6.0 dB" }, { 0, 10.0f / 18.0f, "4.0 dB" }, { 0, 1.0f, "12.0 dB" },
        { 1, 0.0f, "2.0 dB" },  { 1, 2.0f / 28.0f, "4.0 dB" },  { 1, 1.0f, "30.0 dB" },
        { 9, 0.5f, "0.25 s" },  { 9, 1.0f, "0.50 s" },
    };

    // LV2 carries no text function: its hosts print the number, so only the value is compared.
    const bool exactTexts = juce::String (GetParam().format) != "LV2";
    auto expectText = [&] (const juce::String& actual, const juce::String& expected)
    {
        if (exactTexts)
            EXPECT_EQ (actual.trim(), expected);
        else
            EXPECT_NEAR (actual.getFloatValue(), expected.getFloatValue(), 1e-4f) << actual;
    };

    for (const auto& c : cases)
        expectText (parameters[c.index]->getText (c.normalised, 100), c.text);

    expectText (parameters[0]->getCurrentValueAsText(), "4.0 dB");
    expectText (parameters[1]->getCurrentValueAsText(), "4.0 dB");
    expectText (parameters[3]->getCurrentValueAsText(), "0.0 dB");
    if (exactTexts)
    {
        EXPECT_EQ (parameters[9]->getCurrentValueAsText(), "off");
        EXPECT_FALSE (parameters[9]->isAutomatable());
        EXPECT_EQ (parameters[2]->getCurrentValueAsText(), "Ride");
        EXPECT_EQ (parameters[3]->getText (parameters[3]->getValueForText ("3.2"), 100), "+3.2 dB");
    }
}

TEST_P (HostCheck, StateSurvivesASaveAndRestore)
{
    auto* push = parameterNamed (*plugin, "Push");
    auto* width = parameterNamed (*plugin, "Zone Width");
    ASSERT_NE (push, nullptr);
    ASSERT_NE (width, nullptr);

    // Parameter changes reach an LV2 plug-in with the next processed block, as in a DAW.
    push->setValueNotifyingHost (0.0f);
    width->setValueNotifyingHost (1.0f);
    processOneBlock (*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    juce::String error;
    auto restored = loadPlugin (GetParam(), error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    processOneBlock (*restored);
    EXPECT_FLOAT_EQ (parameterNamed (*restored, "Push")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (parameterNamed (*restored, "Zone Width")->getValue(), 1.0f);
}

TEST_P (HostCheck, PassesAudioWithoutNaN)
{
    plugin->prepareToPlay (48000.0, 512);
    auto buffer = bufferFor (*plugin, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (channel, i, 0.25f * std::sin (0.05f * (float) (block * 512 + i)));
        plugin->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    }
    plugin->releaseResources();
}

// The host's own bypass switch (VST3's bypass parameter, LV2's `enabled` port): a click comes
// out exactly the reported latency late, as it does processed, so the host's compensation keeps
// a bypassed track aligned with the mix.
TEST_P (HostCheck, BypassKeepsTheReportedLatency)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    constexpr int blockSize = 512;
    plugin->prepareToPlay (48000.0, blockSize);
    // The look-ahead at 48 kHz, as the plug-in reports it (JUCE's VST3 host hears of it only
    // through a later message, so it is not read back here).
    constexpr int latency = 240;

    bypass->setValueNotifyingHost (1.0f);
    auto buffer = bufferFor (*plugin, blockSize);
    juce::MidiBuffer midi;
    constexpr int clickBlock = 4, clickAt = 100;
    std::vector<float> left;
    for (int block = 0; block < clickBlock + 2; ++block)
    {
        buffer.clear();
        if (block == clickBlock)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, clickAt, 0.5f);
        plugin->processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
    }
    plugin->releaseResources();

    const auto expectedAt = (size_t) (clickBlock * blockSize + clickAt + latency);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (left[i], i == expectedAt ? 0.5f : 0.0f) << "sample " << i;
}

// The music sidechain as a host sees it: a second input bus named "Music" (VST3: an auxiliary bus
// that is off until the host connects it; LV2: ports marked as a sidechain). Connected and fed a
// bed that steps up 6 dB, at Music Follow 100 %, it takes the ridden voice up 6 dB.
TEST_P (HostCheck, AMusicBedOnTheSidechainMovesTheRide)
{
    const auto isLv2 = juce::String (GetParam().format) == "LV2";
    ASSERT_EQ (plugin->getBusCount (true), 2);
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Music");
    if (isLv2)
    {
        const auto ttl = juce::File (GetParam().path).getChildFile ("dsp.ttl").loadFileAsString();
        EXPECT_TRUE (ttl.contains ("lv2:symbol \"audio_in_3\" ;\n\t\tlv2:name \"Audio In 3\" ;\n\t\tpg:group "
                                   "plug:input_group_2 ;\n\t\tlv2:portProperty lv2:connectionOptional , "
                                   "lv2:isSideChain ;"));
    }
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled()) << "off until the host connects it";
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);

    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    ASSERT_EQ (plugin->getTotalNumInputChannels(), 4);
    auto* follow = parameterNamed (*plugin, "Music Follow");
    ASSERT_NE (follow, nullptr);
    follow->setValueNotifyingHost (1.0f);

    constexpr int blockSize = 512;
    plugin->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    auto level = [&] (int fromBlock, int toBlock, float bedDb)
    {
        double power = 0;
        for (int block = fromBlock; block < toBlock; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (block * blockSize + i) / 48000.0;
                const auto voice =
                    0.1414f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 750.0 * t);
                const auto bed = 1.414f * std::pow (10.0f, bedDb / 20.0f)
                                 * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 375.0 * t);
                buffer.setSample (0, i, voice);
                buffer.setSample (1, i, voice);
                buffer.setSample (2, i, bed);
                buffer.setSample (3, i, bed);
            }
            plugin->processBlock (buffer, midi);
            if (block >= toBlock - 94) // the last second
                for (int i = 0; i < blockSize; ++i)
                    power += buffer.getSample (0, i) * buffer.getSample (0, i);
        }
        return 10.0 * std::log10 (power / (94.0 * blockSize));
    };
    const auto before = level (0, 750, -30.0f);   // 8 s
    const auto after = level (750, 1125, -24.0f); // 4 s more
    plugin->releaseResources();
    EXPECT_NEAR (after - before, 6.0, 1.0);
}

// A host that leaves the music input off, as the plug-in comes up (JUCE's own hosting then
// connects the LV2 music ports to nothing), hears exactly what a host that connected it and sends
// silence hears, even with the zone set to follow the music.
TEST_P (HostCheck, AMusicInputLeftOffSoundsAsAConnectedSilentOne)
{
    constexpr int blockSize = 512, blocks = 200;
    auto render = [] (juce::AudioPluginInstance& instance)
    {
        parameterNamed (instance, "Music Follow")->setValueNotifyingHost (1.0f);
        instance.prepareToPlay (48000.0, blockSize);
        auto buffer = bufferFor (instance, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (block * blockSize + i) / 48000.0;
                // A voice that swells and fades, so that the ride moves.
                const auto voice = (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.5 * t)
                                            * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
                buffer.setSample (0, i, voice);
                buffer.setSample (1, i, voice);
            }
            instance.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        instance.releaseResources();
        return out;
    };

    ASSERT_FALSE (plugin->getBus (true, 1)->isEnabled());
    const auto off = render (*plugin);

    juce::String error;
    auto connected = loadPlugin (GetParam(), error);
    ASSERT_NE (connected, nullptr) << error;
    auto layout = connected->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (connected->setBusesLayout (layout));
    const auto silentBed = render (*connected);

    ASSERT_EQ (off.size(), silentBed.size());
    EXPECT_TRUE (off == silentBed);
    EXPECT_GT (*std::max_element (off.begin(), off.end()), 0.05f) << "the voice came through";
}

namespace juce
{
// The framework's own step of its message loop: runs one queued message, if there is one.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// A DAW's side of VST3 automation, which JUCE's own host does not expose: the parameter changes
// a plug-in sends out of a process call, and those a host sends in, one queue per parameter.
namespace vst = Steinberg::Vst;

template <typename Interface>
struct OnStack : public Interface
{
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

struct ValueQueue : public OnStack<vst::IParamValueQueue>
{
    vst::ParamID id = 0;
    std::vector<std::pair<Steinberg::int32, vst::ParamValue>> points;

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                            vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        points.emplace_back (offset, value);
        index = getPointCount() - 1;
        return Steinberg::kResultTrue;
    }
};

struct ParameterChanges : public OnStack<vst::IParameterChanges>
{
    std::vector<std::unique_ptr<ValueQueue>> queues;

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id,
                                                        Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (Steinberg::int32) i;
                return queues[i].get();
            }
        queues.push_back (std::make_unique<ValueQueue>());
        queues.back()->id = id;
        index = getParameterCount() - 1;
        return queues.back().get();
    }
    std::optional<double> lastValueOf (vst::ParamID id) const
    {
        for (const auto& q : queues)
            if (q->id == id && ! q->points.empty())
                return q->points.back().second;
        return std::nullopt;
    }
};

// The plug-in's VST3 ID of a parameter: a hash of its JUCE ID, as the wrapper makes it.
vst::ParamID vst3IdOf (const char* parameterId)
{
    return (vst::ParamID) juce::String (parameterId).hashCode() & 0x7fffffffu;
}

// What a DAW records of one parameter: the plug-in's edits (VST3 performEdit, inside
// beginEdit/endEdit), each stamped with where the transport is when it arrives, as a lane.
struct Recorder : public juce::AudioProcessorListener
{
    explicit Recorder (int index)
        : parameterIndex (index)
    {
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index != parameterIndex)
            return;
        const std::lock_guard<std::mutex> guard (lock);
        lane[position.load()] = value;
        ++edits;
        outsideGesture += open ? 0 : 1;
        fromAudioThread += std::this_thread::get_id() == audioThread ? 1 : 0;
        changed.notify_all();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index != parameterIndex)
            return;
        const std::lock_guard<std::mutex> guard (lock);
        open = true;
        ++begun;
        changed.notify_all();
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index != parameterIndex)
            return;
        const std::lock_guard<std::mutex> guard (lock);
        open = false;
        ++ended;
        changed.notify_all();
    }

    // Waits for what the plug-in's message thread does next. The bound only turns a plug-in
    // that never sends into a failure; nothing depends on how soon it comes.
    bool waitFor (const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (60), condition);
    }

    // The lane's value at a position: the point there, or the last one before it.
    std::optional<float> valueAt (Steinberg::int64 samplePosition)
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto point = lane.upper_bound (samplePosition);
        if (point == lane.begin())
            return std::nullopt;
        return std::prev (point)->second;
    }

    const int parameterIndex;
    std::atomic<Steinberg::int64> position { 0 }; // the transport, as the audio thread moves it
    std::thread::id audioThread;
    std::mutex lock;
    std::condition_variable changed;
    std::map<Steinberg::int64, float> lane; // sample position → normalised value
    bool open = false;
    int begun = 0, ended = 0, edits = 0, outsideGesture = 0, fromAudioThread = 0;
};

void runMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

std::unique_ptr<juce::AudioPluginInstance> loadBuilt (const char* format, const char* path)
{
    juce::String error;
    auto instance = loadPlugin ({ format, path }, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

const char* bundlePath (const char* variable, const char* built);
} // namespace

// A ride written in one pass and read back in the next, as a DAW records and plays automation:
// in Write the plug-in's edits come from its message thread inside one gesture and are stamped
// where the transport is when they arrive; in Read each block gets the lane's value at its end
// (as Ardour evaluates a VST3 plug-in's automation). The read-back equals the written pass from
// its first block, through the VST3 and through the LV2 (which gets the values as patch:Set).
//
// Deterministic: the written voice rises steadily, so the ride moves by more than the 0.01 dB
// a plug-in skips in every block, and the DAW's audio thread waits for each block's edit before
// it goes on. What is recorded does not depend on when the plug-in's timer fires.
TEST (HostAutomation, RideWrittenAsEditsAndReadBackInStep)
{
    auto writer = loadBuilt ("VST3", bundlePath ("TAVIRO_VST3_BUNDLE", TAVIRO_VST3_BUNDLE));
    ASSERT_NE (writer, nullptr);
    auto* component = static_cast<vst::IComponent*> (writer->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Steinberg::FUnknownPtr<vst::IAudioProcessor> audio (component);
    ASSERT_TRUE (audio);

    auto* gainParameter = parameterNamed (*writer, "Ride Gain");
    ASSERT_NE (gainParameter, nullptr);
    Recorder recorder (gainParameter->getParameterIndex());
    writer->addListener (&recorder);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, blocks = 300;
    const auto modeId = vst3IdOf ("rideMode");
    // Whole periods in every block (187.5 and 281.25 Hz), 18 dB under full scale and rising by
    // 2.5 dB a second: each block's level is above the zone and higher than the last.
    auto input = [] (int block, int channel, int i)
    {
        const auto n = block * blockSize + i;
        const auto t = (double) n / rate;
        const auto amplitude = std::pow (10.0, (-18.0 + 2.5 * t) / 20.0) * std::sqrt (2.0);
        return (
            float) (amplitude
                    * std::sin (2.0 * juce::MathConstants<double>::pi * (187.5 * (2 + channel) / 2.0) * t));
    };

    // One pass of blocks on an audio thread of its own while this thread runs the messages.
    auto pass = [&] (const std::function<void (int block, ParameterChanges& in)>& automate,
                     const std::function<void (int block)>& afterBlock, bool stopAtTheEnd)
    {
        writer->prepareToPlay (rate, blockSize);
        std::vector<float> left;
        std::vector<float> channels[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::atomic<bool> finished { false };
        std::thread audioThread (
            [&]
            {
                recorder.audioThread = std::this_thread::get_id();
                for (int block = 0; block < blocks + (stopAtTheEnd ? 1 : 0); ++block)
                {
                    ParameterChanges in, out;
                    automate (block, in);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            channels[c][(size_t) i] = input (block, c, i);
                    float* pointers[] = { channels[0].data(), channels[1].data() };
                    vst::AudioBusBuffers bus {};
                    bus.numChannels = 2;
                    bus.channelBuffers32 = pointers;
                    vst::ProcessContext context {};
                    context.state = block < blocks ? vst::ProcessContext::kPlaying : 0;
                    context.sampleRate = rate;
                    context.projectTimeSamples = (Steinberg::int64) block * blockSize;
                    vst::ProcessData data {};
                    data.processMode = vst::kRealtime;
                    data.symbolicSampleSize = vst::kSample32;
                    data.numSamples = blockSize;
                    // Every input bus, as the interface asks: the voice in place (as many hosts
                    // do) and the music sidechain, not connected.
                    vst::AudioBusBuffers inputs[2] = { bus, {} };
                    data.numInputs = 2;
                    data.numOutputs = 1;
                    data.inputs = inputs;
                    data.outputs = &bus;
                    data.inputParameterChanges = &in;
                    data.outputParameterChanges = &out;
                    data.processContext = &context;
                    // The transport stands at the block's end before the block's edit can
                    // arrive: the plug-in's timer may send it before process() has returned.
                    recorder.position = (Steinberg::int64) (block + 1) * blockSize;
                    EXPECT_EQ (audio->process (data), Steinberg::kResultOk);
                    if (block < blocks)
                    {
                        left.insert (left.end(), channels[0].begin(), channels[0].end());
                        afterBlock (block);
                    }
                }
                finished = true;
            });
        while (! finished.load())
        {
            runMessages();
            juce::Thread::sleep (1);
        }
        audioThread.join();
        runMessages();
        return left;
    };

    const auto written = pass (
        [&] (int block, ParameterChanges& in)
        {
            Steinberg::int32 index = 0;
            if (block == 0)
                in.addParameterData (modeId, index)->addPoint (0, 0.5, index); // "Write"
        },
        [&] (int block)
        {
            ASSERT_TRUE (recorder.waitFor ([&] { return recorder.edits > block; }))
                << "no edit after block " << block;
        },
        true);
    ASSERT_TRUE (recorder.waitFor ([&] { return recorder.ended == 1; })) << "the gesture closes at the stop";
    EXPECT_EQ (recorder.begun, 1);
    EXPECT_EQ (recorder.outsideGesture, 0);
    EXPECT_EQ (recorder.fromAudioThread, 0);
    ASSERT_EQ (recorder.lane.size(), (size_t) blocks);
    ASSERT_EQ (recorder.lane.begin()->first, blockSize) << "the first block's gain, at its end";
    writer->removeListener (&recorder);

    // Read, through each format as a DAW hands it the lane: a VST3 plug-in gets the lane's
    // value at each block's end (the framework applies the last point of a block's changes; Ardour
    // evaluates the lane there), an LV2 plug-in the value at the block's start (hosts hold a
    // control from the start of the run; Ardour splits its cycles at the lane's points).
    const auto laneDb = [&] (Steinberg::int64 position)
    {
        const auto value = recorder.valueAt (position);
        return value ? *value * 48.0f - 24.0f : 0.0f; // "Ride Gain" spans -24 … +24 dB
    };
    struct Reader
    {
        const char* format;
        const char* path;
        int handedAt; // 1: the block's end, 0: its start
    };
    for (const auto& r : { Reader { "VST3", bundlePath ("TAVIRO_VST3_BUNDLE", TAVIRO_VST3_BUNDLE), 1 },
                           Reader { "LV2", bundlePath ("TAVIRO_LV2_BUNDLE", TAVIRO_LV2_BUNDLE), 0 } })
    {
        SCOPED_TRACE (r.format);
        auto reader = loadBuilt (r.format, r.path);
        ASSERT_NE (reader, nullptr);
        auto* mode = parameterNamed (*reader, "Ride Mode");
        auto* gain = parameterNamed (*reader, "Ride Gain");
        ASSERT_TRUE (mode != nullptr && gain != nullptr);
        mode->setValueNotifyingHost (1.0f); // "Read"
        reader->prepareToPlay (rate, blockSize);
        std::vector<float> read;
        auto buffer = bufferFor (*reader, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            if (const auto value = recorder.valueAt ((Steinberg::int64) (block + r.handedAt) * blockSize))
                gain->setValueNotifyingHost (*value);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, input (block, c, i));
            reader->processBlock (buffer, midi);
            read.insert (read.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        reader->releaseResources();

        // The same output from the first sample on, within 0.02 dB of gain (the host's float
        // resolution of the value); an LV2 plug-in reaches each block's value a few milliseconds
        // into the block and holds it, so there the written ramp's own steps in that block and
        // the one before are allowed too (at the gain's sample: 240 look-ahead samples earlier).
        // A shift by a block would break both.
        ASSERT_EQ (read.size(), written.size());
        const auto stepDb = [&] (Steinberg::int64 block) {
            return block < 0 ? 0.0f
                             : std::abs (laneDb ((block + 1) * blockSize) - laneDb (block * blockSize));
        };
        double offDb = 0.0, stepsDb = 0.0;
        for (size_t i = 0; i < written.size(); ++i)
        {
            const auto block = ((Steinberg::int64) i - 240) / blockSize;
            if (std::abs (written[i]) > 1.0e-3f)
            {
                offDb += std::abs (juce::Decibels::gainToDecibels (std::abs (read[i] / written[i])));
                stepsDb += stepDb (block);
            }
            const auto allowedDb =
                0.02f + (r.handedAt == 1 ? 0.0f : std::max (stepDb (block), stepDb (block - 1)));
            const auto tolerance = std::pow (10.0f, allowedDb / 20.0f) - 1.0f;
            ASSERT_NEAR (read[i], written[i], tolerance * std::abs (written[i]) + 1.0e-6f) << "sample " << i;
        }
        // Reaching each value at the block's start, the LV2 plug-in is off by about half the
        // written ramp's step on average (0.6 measured); ramping over the block, a block late, it
        // would be off by a whole one (0.99).
        if (r.handedAt == 0)
            EXPECT_LT (offDb, 0.75 * stepsDb);
    }
}

// How a VST3 host sees the parameters: by position (Ardour links lanes and controls by it) and by
// VST3 ID (hosts and sessions store values by it). The host bypass stands where the wrapper's own
// switch stood, with its ID ('byps'), its flag (kIsBypass: the host finds it as its bypass) and
// its name; whatever is added later comes after it. (A wrapper that found no switch of the
// plug-in's while it set up its parameters would add its own after the last: Vst3BypassAnswer.)
TEST (HostParameters, TheVst3BypassKeepsItsPositionIdAndFlag)
{
    auto plugin = loadBuilt ("VST3", bundlePath ("TAVIRO_VST3_BUNDLE", TAVIRO_VST3_BUNDLE));
    ASSERT_NE (plugin, nullptr);
    const struct
    {
        const char* name;
        vst::ParamID id;
    } inOrder[] = { { "Push", vst3IdOf ("push") },
                    { "Zone Width", vst3IdOf ("bigBracketWidth") },
                    { "Ride Mode", vst3IdOf ("rideMode") },
                    { "Ride Gain", vst3IdOf ("rideGain") },
                    { "Music Follow", vst3IdOf ("musicFollow") },
                    { "Vocal Over Music", vst3IdOf ("musicOffset") },
                    { "Bypass", juce::ByteOrder::bigEndianInt ("byps") },
                    { "Ride Style", vst3IdOf ("rideStyle") },
                    { "Floor", vst3IdOf ("rideFloor") },
                    { "Range", vst3IdOf ("rideRange") },
                    { "Look-Ahead", vst3IdOf ("rideLookAhead") } };
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ ((size_t) parameters.size(), std::size (inOrder));
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (parameters[i]->getName (100), inOrder[i].name) << "position " << i;
        EXPECT_EQ (hosted->getParameterID(), juce::String (inOrder[i].id)) << "position " << i;
    }

    auto* bypass = plugin->getBypassParameter();
    EXPECT_EQ (bypass, parameters[6]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_TRUE (bypass->isAutomatable());
    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

// An LV2 host bypasses through the `enabled` port, whose lane Ardour names by its index: every
// port keeps its index, and the plug-in lists no switch of its own beside it.
TEST (HostParameters, TheLv2KeepsItsPortsAndNoSecondSwitch)
{
    const auto* path = bundlePath ("TAVIRO_LV2_BUNDLE", TAVIRO_LV2_BUNDLE);
    const auto ttl = juce::File (path).getChildFile ("dsp.ttl").loadFileAsString();
    // Each port is a bracketed block that names its symbol and its index.
    std::map<juce::String, int> indexOf;
    for (const auto& block : juce::StringArray::fromTokens (ttl, "[]", "\""))
        if (block.contains ("lv2:symbol") && block.contains ("lv2:index"))
            indexOf[block.fromFirstOccurrenceOf ("lv2:symbol \"", false, false)
                        .upToFirstOccurrenceOf ("\"", false, false)] =
                block.fromFirstOccurrenceOf ("lv2:index ", false, false).getIntValue();
    const std::map<juce::String, int> ports {
        { "audio_in_1", 0 },  { "audio_in_2", 1 },   { "audio_in_3", 2 }, { "audio_in_4", 3 },
        { "audio_out_1", 4 }, { "audio_out_2", 5 },  { "in", 6 },         { "out", 7 },
        { "latency", 8 },     { "freeWheeling", 9 }, { "enabled", 10 }
    };
    EXPECT_EQ (indexOf, ports);
    EXPECT_FALSE (ttl.containsIgnoreCase ("bypass")) << "a parameter beside the enabled port";

    auto plugin = loadBuilt ("LV2", path);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getBypassParameter(), nullptr) << "the enabled port";
}

// The host's bypass switched on and off while audio runs gives the same output, sample for
// sample, through the VST3's switch and through the LV2's `enabled` port (processBlock and
// processBlockBypassed sound the same either way: tests/BypassTest.cpp). Bypassed, it is the
// input, exactly the reported latency late.
TEST (HostBypass, SwitchedTheSameThroughBothFormats)
{
    constexpr int blockSize = 512, blocks = 120, latency = 240, fade = 480;
    const auto bypassedIn = [] (int block) { return (block >= 30 && block < 70) || block >= 100; };
    const auto input = [] (int n)
    { return 0.316f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * n / 48000.0); };

    std::vector<std::vector<float>> outputs;
    for (const auto& [format, variable, built] :
         { std::tuple { "VST3", "TAVIRO_VST3_BUNDLE", TAVIRO_VST3_BUNDLE },
           std::tuple { "LV2", "TAVIRO_LV2_BUNDLE", TAVIRO_LV2_BUNDLE } })
    {
        SCOPED_TRACE (format);
        auto plugin = loadBuilt (format, bundlePath (variable, built));
        ASSERT_NE (plugin, nullptr);
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        plugin->prepareToPlay (48000.0, blockSize);
        auto buffer = bufferFor (*plugin, blockSize);
        juce::MidiBuffer midi;
        auto& left = outputs.emplace_back();
        for (int block = 0; block < blocks; ++block)
        {
            bypass->setValueNotifyingHost (bypassedIn (block) ? 1.0f : 0.0f);
            buffer.clear();
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, input (block * blockSize + i));
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        plugin->releaseResources();
    }

    ASSERT_EQ (outputs.size(), 2u);
    for (size_t i = 0; i < outputs[0].size(); ++i)
    {
        ASSERT_EQ (outputs[0][i], outputs[1][i]) << "sample " << i;
        const auto block = (int) i / blockSize;
        if (i >= (size_t) fade && bypassedIn (block) && bypassedIn ((int) (i - fade) / blockSize))
            ASSERT_EQ (outputs[0][i], input ((int) i - latency)) << "sample " << i;
    }
}

namespace
{
// States as JUCE's VST3 host saves them (the component's state, in its XML), kept in tests/data.
// The `wrapper_switch` ones were saved by the build before the plug-in declared its switch, when
// the VST3 wrapper made its own and kept its value in a part of the component state of its own:
// Push at 0.75, bypassed or processing.
juce::MemoryBlock stateFromFile (const char* name)
{
    juce::MemoryBlock state;
    if (const auto xml = juce::parseXML (juce::File (TAVIRO_TEST_DATA_DIR).getChildFile (name)))
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}

juce::MemoryBlock savedByThisBuild (bool bypassed)
{
    auto plugin = loadBuilt ("VST3", bundlePath ("TAVIRO_VST3_BUNDLE", TAVIRO_VST3_BUNDLE));
    juce::MemoryBlock state;
    if (plugin == nullptr)
        return state;
    plugin->prepareToPlay (48000.0, 512);
    parameterNamed (*plugin, "Push")->setValueNotifyingHost (0.75f);
    plugin->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
    auto buffer = bufferFor (*plugin, 512);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi); // host changes reach a VST3 plug-in with the next block
    plugin->releaseResources();
    plugin->getStateInformation (state);
    return state;
}

// The component's state inside a state JUCE's VST3 host saved, split after the plug-in's own part
// (the framework's binary XML: magic, length, text and its terminating zero); the rest is the
// wrapper's.
std::pair<juce::String, juce::MemoryBlock> partsOfTheComponentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || ! component.fromBase64Encoding (xml->getChildElementAllSubText ("IComponent", {}))
        || component.getSize() < 8)
        return {};
    const auto pluginPart = 8 + (size_t) component.getBitRange (32, 32) + 1;
    if (pluginPart > component.getSize())
        return {};
    return { juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + 8,
                                     (int) pluginPart - 9),
             juce::MemoryBlock (static_cast<const char*> (component.getData()) + pluginPart,
                                component.getSize() - pluginPart) };
}
} // namespace

// A state saved bypassed reopens bypassed, and one saved processing reopens processing, whether
// the instance it opens in was bypassed before or not: the states of the build before the switch
// was declared as well as this build's. JUCE's host, like Ardour, loads the component's state,
// then the controller's view of it, and reads every parameter back from the controller. Bypassed,
// the output is the input, exactly the latency late. (This holds only while the wrapper keeps the
// switch in its part of the state, so it fails loudly if a framework ends its setup otherwise than
// Vst3BypassAnswer expects.)
TEST (HostBypass, AStateReopensBypassedOrProcessingAsSaved)
{
    constexpr int blockSize = 512, blocks = 8, latency = 240, fade = 480;
    const struct
    {
        const char* name;
        juce::MemoryBlock state;
        bool bypassed;
    } cases[] = {
        { "saved bypassed by the build before", stateFromFile ("vst3_state_wrapper_switch_bypassed.xml"),
          true },
        { "saved processing by the build before", stateFromFile ("vst3_state_wrapper_switch_processing.xml"),
          false },
        { "saved bypassed by this build", savedByThisBuild (true), true },
        { "saved processing by this build", savedByThisBuild (false), false },
    };
    const auto input = [] (int n)
    {
        return n < 0 ? 0.0f
                     : 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * n / 48000.0);
    };

    for (const auto& c : cases)
        for (const auto bypassedBefore : { false, true })
        {
            SCOPED_TRACE (testing::Message()
                          << c.name << (bypassedBefore ? ", into a bypassed instance" : ""));
            ASSERT_GT (c.state.getSize(), 0u);
            auto plugin = loadBuilt ("VST3", bundlePath ("TAVIRO_VST3_BUNDLE", TAVIRO_VST3_BUNDLE));
            ASSERT_NE (plugin, nullptr);
            auto* bypass = plugin->getBypassParameter();
            ASSERT_NE (bypass, nullptr);
            plugin->prepareToPlay (48000.0, blockSize);
            auto buffer = bufferFor (*plugin, blockSize);
            juce::MidiBuffer midi;
            // A block of silence first, which takes a bypass switched on before to the plug-in.
            bypass->setValueNotifyingHost (bypassedBefore ? 1.0f : 0.0f);
            plugin->processBlock (buffer, midi);

            plugin->setStateInformation (c.state.getData(), (int) c.state.getSize());
            EXPECT_EQ (bypass->getValue(), c.bypassed ? 1.0f : 0.0f);
            EXPECT_NEAR (parameterNamed (*plugin, "Push")->getValue(), 0.75f, 1e-6f);

            bool allDelayedInput = true;
            for (int block = 0; block < blocks; ++block)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, input (block * blockSize + i));
                plugin->processBlock (buffer, midi);
                for (int i = 0; i < blockSize; ++i)
                    if (block * blockSize + i >= fade)
                        allDelayedInput &= buffer.getSample (0, i) == input (block * blockSize + i - latency);
            }
            plugin->releaseResources();
            EXPECT_EQ (allDelayedInput, c.bypassed) << "the output is the input, the latency late";
        }
}

// This build keeps the switch where the build before reads it: the wrapper's part of the state is
// byte for byte the one the build before wrote, bypassed and processing, and the plug-in's own part
// leaves the switch out, as that build's did.
TEST (HostBypass, SavedWhereTheBuildBeforeReadsIt)
{
    for (const auto bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processing");
        const auto before =
            partsOfTheComponentState (stateFromFile (bypassed ? "vst3_state_wrapper_switch_bypassed.xml"
                                                              : "vst3_state_wrapper_switch_processing.xml"));
        const auto now = partsOfTheComponentState (savedByThisBuild (bypassed));
        ASSERT_GT (before.second.getSize(), 0u);
        EXPECT_EQ (now.second, before.second);
        EXPECT_TRUE (now.first.contains ("\"push\""));
        EXPECT_FALSE (now.first.containsIgnoreCase ("bypass"));
    }
}

// The bundles as built, or, from the environment, installed copies of them.
namespace
{
const char* bundlePath (const char* variable, const char* built)
{
    const auto* installed = std::getenv (variable);
    return installed != nullptr && *installed != 0 ? installed : built;
}
} // namespace

// The smallest LV2 host there is: it loads the bundle's library itself, gives the plug-in the
// features it needs with the block length announced in a type and value of the test's choosing,
// connects only the ports it must (the voice's audio, the events) unless told to connect the
// optional music input too, and runs it as many frames at a time as the test says.
class MinimalLv2Host
{
public:
    MinimalLv2Host()
    {
        if (const auto getDescriptor = descriptorFunction())
            descriptor = getDescriptor (0);
        EXPECT_NE (descriptor, nullptr);
    }

    // The bundle's `lv2_descriptor`, from its library, loaded once for all the tests.
    static const LV2_Descriptor* (*descriptorFunction()) (uint32_t)
    {
        static juce::DynamicLibrary library (juce::File (bundlePath ("TAVIRO_LV2_BUNDLE", TAVIRO_LV2_BUNDLE))
                                                 .getChildFile ("libTAVIRO.so")
                                                 .getFullPathName());
        return reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (
            library.getFunction ("lv2_descriptor"));
    }

    ~MinimalLv2Host()
    {
        if (instance != nullptr)
        {
            descriptor->deactivate (instance);
            descriptor->cleanup (instance);
        }
    }

    LV2_URID urid (const char* uri) { return map.map (map.handle, uri); }

    // Announces the block length as an option of `type` holding `value` (of `size` bytes); true
    // if the plug-in instantiated.
    template <typename Value>
    bool instantiate (const char* type, Value value, uint32_t size = sizeof (Value))
    {
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), size, urid (type), &value },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &map },
            optionsFeature { LV2_OPTIONS__options, (void*) options },
            boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance =
            descriptor->instantiate (descriptor, 48000.0, bundle.getFullPathName().toRawUTF8(), features);
        return instance != nullptr;
    }

    // Ports: audio inputs 0 … 3 (voice, then music), outputs 4 and 5, then the event input and
    // output. Buffers for runs of up to `frames`.
    void connect (uint32_t frames, bool music)
    {
        for (auto* buffer : { &voice, &bed, &outLeft, &outRight })
            buffer->assign (frames, 0.0f);
        descriptor->connect_port (instance, 0, voice.data());
        descriptor->connect_port (instance, 1, voice.data());
        if (music)
        {
            descriptor->connect_port (instance, 2, bed.data());
            descriptor->connect_port (instance, 3, bed.data());
        }
        descriptor->connect_port (instance, 4, outLeft.data());
        descriptor->connect_port (instance, 5, outRight.data());
        descriptor->connect_port (instance, 6, eventsIn.data());
        descriptor->connect_port (instance, 7, eventsOut.data());
        descriptor->activate (instance);
    }

    // The input events of the next run: one parameter set to a plain value (as patch:Set).
    void setParameter (const char* id, float value)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.data()), eventsIn.size() * 8);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
        lv2_atom_forge_urid (
            &forge, urid ((std::string ("https://www.haldenaudio.com/plugins/taviro:") + id).c_str()));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
        lv2_atom_forge_pop (&forge, &sequence);
    }

    // One run of `frames` frames from frame `start` on: the voice a quiet 440 Hz sine (-40 dBFS
    // peak, ridden up), the bed one a fifth under it that steps up 10 dB at two seconds. The input
    // events are used once; the output sequence is the host's own size each run.
    void run (uint32_t frames, long start)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            const auto t = (double) (start + (long) i) / 48000.0;
            voice[i] = 0.01f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t);
            bed[i] = (t < 2.0 ? 0.01f : 0.0316f)
                     * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 293.3 * t);
        }
        auto* out = reinterpret_cast<LV2_Atom*> (eventsOut.data());
        out->size = (uint32_t) (eventsOut.size() * 8 - sizeof (LV2_Atom));
        out->type = urid (LV2_ATOM__Chunk);
        descriptor->run (instance, frames);
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
        *in = { { sizeof (LV2_Atom_Sequence_Body), urid (LV2_ATOM__Sequence) }, { 0, 0 } };
    }

    // The output sequence as the plug-in left it: whole, within the room the host gave.
    bool outputEventsAreWhole()
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (eventsOut.data());
        if (sequence->atom.type != urid (LV2_ATOM__Sequence)
            || sequence->atom.size > eventsOut.size() * 8 - sizeof (LV2_Atom))
            return false;
        for (auto* event = lv2_atom_sequence_begin (&sequence->body);
             ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const auto end = reinterpret_cast<const uint8_t*> (event + 1) + event->body.size;
            if (end > reinterpret_cast<const uint8_t*> (eventsOut.data()) + sizeof (LV2_Atom)
                          + sequence->atom.size)
                return false;
        }
        return true;
    }

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    std::vector<float> voice, bed, outLeft, outRight;

private:
    const juce::File bundle { bundlePath ("TAVIRO_LV2_BUNDLE", TAVIRO_LV2_BUNDLE) };
    std::vector<std::string> uris;
    LV2_URID_Map map { &uris,
                       [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                       {
                           auto& known = *static_cast<std::vector<std::string>*> (handle);
                           const auto found = std::find (known.begin(), known.end(), uri);
                           if (found != known.end())
                               return (LV2_URID) (found - known.begin() + 1);
                           known.emplace_back (uri);
                           return (LV2_URID) known.size();
                       } };
    // 8-byte aligned, as atoms are; the input starts as an empty sequence.
    std::vector<uint64_t> eventsIn = std::vector<uint64_t> (256), eventsOut = std::vector<uint64_t> (1024);
};

// A host that connects only the required ports: the plug-in hears the voice and rides it.
TEST (Lv2Host, AHostThatConnectsOnlyTheRequiredPorts)
{
    MinimalLv2Host host;
    ASSERT_NE (host.descriptor, nullptr);
    EXPECT_EQ (MinimalLv2Host::descriptorFunction() (1), nullptr);
    constexpr int32_t blockSize = 256;
    ASSERT_TRUE (host.instantiate (LV2_ATOM__Int, blockSize));
    host.connect (blockSize, false);

    float loudest = 0.0f;
    for (int block = 0; block < 400; ++block)
    {
        host.run (blockSize, (long) block * blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (host.outLeft[(size_t) i]));
            loudest = block > 200 ? std::max (loudest, std::abs (host.outLeft[(size_t) i])) : loudest;
        }
    }
    EXPECT_GT (loudest, 0.02f) << "the quiet voice was ridden up";
}

// The block length a host announces, in every type the framework reads it in (the first option
// with the key: an Int, Long, Float, Double or Bool of its size). A length the framework can be
// prepared for is taken; more than 65536 frames is taken as 65536, and a run that long is played
// in pieces; what is no length at all, or of another type, refuses to instantiate (a null
// instance, as without the option). Each instance taken runs at its announced length, the music
// left unconnected, with no allocation, and rides the voice. (Before, a Float or Double had the
// silence behind the music fall short of what the framework read: a Float 1048576 crashed the
// host; and a Long of 2^40 threw out of the entry point.)
TEST (Lv2Host, TheAnnouncedBlockLengthInEveryTypeTheFrameworkReads)
{
    struct Case
    {
        const char* what;
        std::function<bool (MinimalLv2Host&)> announce;
        uint32_t runFrames; // 0: refused
    };
    const Case cases[] = {
        { "Int 256", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Int, (int32_t) 256); }, 256 },
        { "Long 512", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Long, (int64_t) 512); }, 512 },
        { "Float 16384", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Float, 16384.0f); },
          16384 },
        { "Double 16384", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Double, 16384.0); },
          16384 },
        { "Float 1023.9", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Float, 1023.9f); }, 1023 },
        { "Bool true (one frame)",
          [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Bool, (int32_t) 1); }, 1 },
        { "Float 1048576", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Float, 1048576.0f); },
          1048576 },
        { "Float 1e6", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Float, 1.0e6f); }, 1000000 },
        { "Long 2^40", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Long, (int64_t) 1 << 40); },
          200000 },
        { "Int max",
          [] (MinimalLv2Host& h)
          { return h.instantiate (LV2_ATOM__Int, std::numeric_limits<int32_t>::max()); },
          70000 },
        { "Int 0", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Int, (int32_t) 0); }, 0 },
        { "Int -256", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Int, (int32_t) -256); }, 0 },
        { "Long -1", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Long, (int64_t) -1); }, 0 },
        { "Long -2^40",
          [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Long, -((int64_t) 1 << 40)); }, 0 },
        { "Float 0.5", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Float, 0.5f); }, 0 },
        { "Float NaN", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Float, std::nanf ("")); },
          0 },
        { "Double -inf", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Double, -HUGE_VAL); }, 0 },
        { "Double inf", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Double, HUGE_VAL); }, 0 },
        { "Float -1e6", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Float, -1.0e6f); }, 0 },
        { "Bool false", [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Bool, (int32_t) 0); }, 0 },
        { "an Int of eight bytes",
          [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Int, (int64_t) 256); }, 0 },
        { "a Double of four bytes",
          [] (MinimalLv2Host& h) { return h.instantiate (LV2_ATOM__Double, 256.0f); }, 0 },
        { "a String",
          [] (MinimalLv2Host& h) {
              return h.instantiate (LV2_ATOM__String, std::array<char, 4> { '2', '5', '6', 0 });
          },
          0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MinimalLv2Host host;
        ASSERT_NE (host.descriptor, nullptr);
        const auto instantiated = c.announce (host);
        EXPECT_EQ (instantiated, c.runFrames > 0);
        if (! instantiated || c.runFrames == 0)
            continue;

        // Four seconds and more, at the announced length.
        host.connect (c.runFrames, false);
        long done = 0, allocations = 0;
        float loudest = 0.0f;
        bool finite = true;
        while (done < 4 * 48000)
        {
            {
                AllocationCounter counter;
                host.run (c.runFrames, done);
                allocations += counter.count();
            }
            for (uint32_t i = 0; i < c.runFrames; ++i)
            {
                finite = finite && std::isfinite (host.outLeft[i]) && std::isfinite (host.outRight[i]);
                if (done + (long) i > 3 * 48000)
                    loudest = std::max (loudest, std::abs (host.outLeft[i]));
            }
            done += c.runFrames;
        }
        EXPECT_TRUE (finite);
        EXPECT_EQ (allocations, 0);
        EXPECT_GT (loudest, 0.02f) << "the quiet voice was ridden up";
        EXPECT_TRUE (host.outputEventsAreWhole());
    }
}

// A host that runs more frames than it announced (256 announced), or runs of lengths that vary
// under it: with the music connected or not, nothing is allocated (the framework's own run
// reallocated whenever a run was longer than the one before), nothing is read past a buffer, and
// a run longer than announced sounds sample for sample as the same frames run in blocks of the
// announced length (the last one shorter): it is played in those pieces, each on its part of the
// host's buffers. With the music connected and followed, the bed moves the ride, so each piece
// hears its own part of the bed too.
TEST (Lv2Host, RunsLongerThanAnnouncedPlayInPieces)
{
    struct Case
    {
        const char* what;
        bool music;
        std::vector<uint32_t> runs; // frames of each run, in turn
    };
    const Case cases[] = {
        { "music unconnected, runs of 1024", false, { 1024 } },
        { "music unconnected, runs of 1000", false, { 1000 } },
        { "music connected, runs of 1024", true, { 1024 } },
        { "music connected, runs of 777", true, { 777 } },
        { "music connected, runs of 8192", true, { 8192 } },
        { "music connected, runs that vary under 256", true, { 256, 100, 256, 37, 255, 1, 256 } },
        { "music unconnected, runs that vary round 256", false, { 300, 17, 256, 513, 2 } }
    };
    constexpr uint32_t announced = 256;
    constexpr long length = 4 * 48000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The frames of each run, in the order the host asks for them.
        std::vector<uint32_t> runs;
        for (long done = 0; done < length; done += runs.back())
            runs.push_back (c.runs[runs.size() % c.runs.size()]);

        const auto play = [&] (bool inPieces, long& allocations, bool& eventsWhole)
        {
            MinimalLv2Host host;
            std::vector<float> output;
            if (host.descriptor == nullptr || ! host.instantiate (LV2_ATOM__Int, (int32_t) announced))
                return output;
            host.connect (*std::max_element (runs.begin(), runs.end()), c.music);
            host.setParameter ("musicFollow", 100.0f);
            long done = 0;
            for (const auto frames : runs)
                for (uint32_t start = 0; start < frames;)
                {
                    // The host's run, or the piece of it the plug-in would play.
                    const auto n = inPieces ? std::min (announced, frames - start) : frames;
                    {
                        AllocationCounter counter;
                        host.run (n, done);
                        allocations += counter.count();
                    }
                    eventsWhole = eventsWhole && host.outputEventsAreWhole();
                    output.insert (output.end(), host.outLeft.begin(), host.outLeft.begin() + n);
                    start += n;
                    done += n;
                }
            return output;
        };
        long allocations = 0, pieceAllocations = 0;
        bool eventsWhole = true, pieceEventsWhole = true;
        const auto output = play (false, allocations, eventsWhole);
        const auto inPieces = play (true, pieceAllocations, pieceEventsWhole);
        ASSERT_EQ (output.size(), inPieces.size());
        ASSERT_GE ((long) output.size(), length);

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (pieceAllocations, 0);
        EXPECT_TRUE (eventsWhole);
        size_t firstDifference = 0;
        while (firstDifference < output.size() && output[firstDifference] == inPieces[firstDifference])
            ++firstDifference;
        EXPECT_EQ (firstDifference, output.size()) << "differs from frame " << firstDifference;
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float x) { return std::isfinite (x); }));
    }

    // The bed moves the ride, so that a piece that heard the wrong part of it would show: with the
    // music connected, the ridden voice comes up with the bed's step at two seconds.
    MinimalLv2Host host;
    ASSERT_NE (host.descriptor, nullptr);
    ASSERT_TRUE (host.instantiate (LV2_ATOM__Int, (int32_t) announced));
    host.connect (1024, true);
    host.setParameter ("musicFollow", 100.0f);
    std::vector<double> secondPower (length / 48000 + 1, 0.0); // the last run goes on past the length
    for (long done = 0; done < length; done += 1024)
    {
        host.run (1024, done);
        for (size_t i = 0; i < host.outLeft.size(); ++i)
            secondPower[(size_t) ((done + (long) i) / 48000)] += (double) host.outLeft[i] * host.outLeft[i];
    }
    // The second before the step, and the last one.
    const auto before = 10.0 * std::log10 (secondPower[1]), after = 10.0 * std::log10 (secondPower[3]);
    EXPECT_GT (after - before, 3.0) << "the bed's step up took the voice up";
}

INSTANTIATE_TEST_SUITE_P (
    Bundles, HostCheck,
    ::testing::Values (Bundle { "VST3", bundlePath ("TAVIRO_VST3_BUNDLE", TAVIRO_VST3_BUNDLE) },
                       Bundle { "LV2", bundlePath ("TAVIRO_LV2_BUNDLE", TAVIRO_LV2_BUNDLE) }),
    [] (const auto& info) { return std::string (info.param.format); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
