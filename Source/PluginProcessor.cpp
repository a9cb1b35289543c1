#include "PluginProcessor.h"

#include "SavedState.h"
#include "announcements/AnnouncementParser.h"
#include "announcements/AnnouncementService.h"
#include "dsp/SampleRate.h"
#include "ui/PluginEditor.h"

#include <cmath>
#include <utility>

namespace
{
float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

float loadOr (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? finiteOr (value->load(), fallback) : fallback;
}

// A setting restored from a saved project; absent gives the default. The state reader leaves out
// numbers that are not finite as floats, so nothing non-finite reaches the signal path.
float restoredSetting (const juce::ValueTree& tree, const juce::Identifier& id, float fallback)
{
    return static_cast<float> (static_cast<double> (tree.getProperty (id, fallback)));
}
} // namespace

TaviroAudioProcessor::TaviroAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          // A sidechain for the music bed, off until a host connects it.
                          .withInput ("Music", juce::AudioChannelSet::stereo(), false))
    , parameters (*this, nullptr, Parameters::stateType, createParameterLayout (wrapperType))
    , hostBypass (parameters.getParameter (Parameters::hostBypass::id))
{
    // The stages come prepared for the fallback rate; the dry path matches them until the host
    // prepares the plug-in.
    bypassPath.prepare (SampleRate::fallback, outputStage.latencySamples(), BypassPath::defaultPieceLength);
    rideLookAheadValue = parameters.getRawParameterValue (Parameters::rideLookAhead.id);
    parameters.addParameterListener (Parameters::rideLookAhead.id, this);
}

TaviroAudioProcessor::~TaviroAudioProcessor()
{
    parameters.removeParameterListener (Parameters::rideLookAhead.id, this);
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout
TaviroAudioProcessor::createParameterLayout (WrapperType format)
{
    return Parameters::createLayout (format);
}

juce::AudioProcessorParameter* TaviroAudioProcessor::getBypassParameter() const
{
    return bypassAnswer.answer();
}

void TaviroAudioProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    AudioProcessor::setPlayHead (newPlayHead);
    bypassAnswer.playHeadHandedOver();
}

const juce::String TaviroAudioProcessor::getName() const { return "TAVIRO"; }

void TaviroAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The stages work on whatever length arrives; only the bypass's crossfade works in pieces
    // of the announced size (blocks longer than that are split while it fades or is bypassed).
    // Room for the longest look-ahead is made here, whatever the setting now: changing it later
    // allocates nothing.
    const auto rate = SampleRate::usable (sampleRate);
    const auto lookAhead = lookAheadSetting();
    outputStage.prepare (sampleRate);
    rider.prepare (sampleRate, lookAhead, RideLimits::longestLiveLookAheadSeconds);
    musicLevel.prepare (rate);
    rideHistory.prepare (rate);
    bypassPath.prepare (rate, outputStage.latencySamples() + rider.lookAheadSamples(), maximumBlockSize,
                        outputStage.latencySamples()
                            + LevelRider::lookAheadSamplesAt (rate, RideLimits::longestLiveLookAheadSeconds));
    appliedLookAhead = lookAhead;
    preparedRate.store (rate);

    pushValue = parameters.getRawParameterValue (Parameters::push.id);
    zoneWidthValue = parameters.getRawParameterValue (Parameters::zoneWidth.id);
    musicFollowValue = parameters.getRawParameterValue (Parameters::musicFollow.id);
    musicOffsetValue = parameters.getRawParameterValue (Parameters::musicOffset.id);
    rideStyleValue = parameters.getRawParameterValue (Parameters::rideStyle::id);
    rideFloorValue = parameters.getRawParameterValue (Parameters::rideFloor.id);
    rideRangeValue = parameters.getRawParameterValue (Parameters::rideRange.id);

    announcedLookAhead.store (lookAhead);
    setLatencySamples (outputStage.latencySamples() + rider.lookAheadSamples());
}

float TaviroAudioProcessor::lookAheadSetting() const noexcept
{
    using Parameters::rideLookAhead;
    return juce::jlimit (rideLookAhead.minimum, rideLookAhead.maximum,
                         loadOr (rideLookAheadValue, rideLookAhead.defaultValue));
}

// The host is told first, then the signal path follows at its next block: a host that compensates
// at once is at most a block early, never told after the delay moved.
void TaviroAudioProcessor::announceLookAhead()
{
    const auto lookAhead = lookAheadSetting();
    setLatencySamples (OutputStage::latencySamplesAt (preparedRate.load())
                       + LevelRider::lookAheadSamplesAt (preparedRate.load(), lookAhead));
    announcedLookAhead.store (lookAhead);
}

void TaviroAudioProcessor::takeUpLookAhead() noexcept
{
    const auto lookAhead = announcedLookAhead.load();
    if (lookAhead == appliedLookAhead)
        return;
    appliedLookAhead = lookAhead;
    rider.setLookAhead (lookAhead);
    bypassPath.setLatency (outputStage.latencySamples() + rider.lookAheadSamples());
}

// A host, the editor or a restored state moved the setting. Telling the host of a latency takes
// the framework's locks: that waits for the message thread.
void TaviroAudioProcessor::parameterChanged (const juce::String&, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        announceLookAhead();
    else
        triggerAsyncUpdate();
}

void TaviroAudioProcessor::handleAsyncUpdate() { announceLookAhead(); }

void TaviroAudioProcessor::releaseResources() { rideAutomation.stop(); }

void TaviroAudioProcessor::reset() { rideAutomation.stop(); }

LevelRider::Settings TaviroAudioProcessor::riderSettings (float targetDb) const noexcept
{
    using namespace Parameters;
    const auto style = rideStyle::fromRaw (loadOr (rideStyleValue, (float) rideStyle::defaultValue));
    return {
        targetDb,
        loadOr (zoneWidthValue, zoneWidthWhenAbsentDb),
        rideAutomation.playedGain(),
        RideAutomation::playedFromBlockStart (wrapperType),
        style == RideStyle::phrase ? LevelRider::Style::phrase : LevelRider::Style::syllable,
        juce::jlimit (rideFloor.minimum, rideFloor.maximum, loadOr (rideFloorValue, rideFloor.defaultValue)),
        juce::jlimit (rideRange.minimum, rideRange.maximum, loadOr (rideRangeValue, rideRange.defaultValue))
    };
}

MusicLevel::Follow TaviroAudioProcessor::musicFollowSettings() const noexcept
{
    using namespace Parameters;
    return { finiteOr (referenceDb.load(), target::defaultValue),
             juce::jlimit (0.0f, 1.0f, loadOr (musicFollowValue, musicFollow.defaultValue) / 100.0f),
             juce::jlimit (musicOffset.minimum, musicOffset.maximum,
                           loadOr (musicOffsetValue, musicOffset.defaultValue)),
             target::minimum, target::maximum };
}

// Without a play head, or before one has told, the plug-in counts as playing; a block without
// a position keeps the state last reported.
bool TaviroAudioProcessor::transportPlaying() noexcept
{
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            lastKnownPlaying = position->getIsPlaying();
    return lastKnownPlaying;
}

float TaviroAudioProcessor::pushDb() const noexcept
{
    return loadOr (pushValue, Parameters::pushWhenAbsentDb);
}

// The VST3 switch, on from one half up as the wrapper reads it. Once set up, the wrapper calls
// processBlockBypassed while it is on; this covers the blocks where it calls processBlock with the
// switch on all the same (the switch answered for good, or switched between its reading and ours).
bool TaviroAudioProcessor::bypassedByParameter() const noexcept
{
    return hostBypass != nullptr && hostBypass->getValue() >= 0.5f;
}

void TaviroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, bypassedByParameter());
}

void TaviroAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TaviroAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // A host may hand over fewer channels than the layout promises: ride what is there.
    const auto numSamples = buffer.getNumSamples();
    const auto voiceChannels = juce::jmin (getMainBusNumInputChannels(), buffer.getNumChannels());
    if (voiceChannels == 0)
        return;

    // The music bed on the sidechain, measured before anything is written to the buffer.
    const float* musicLeft = nullptr;
    const float* musicRight = nullptr;
    if (auto* music = getBus (true, 1); music != nullptr && music->isEnabled())
    {
        const auto first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        const auto count = juce::jmin (music->getNumberOfChannels(), buffer.getNumChannels() - first);
        if (count > 0)
        {
            musicLeft = buffer.getReadPointer (first);
            musicRight = count > 1 ? buffer.getReadPointer (first + 1) : musicLeft;
        }
    }
    const auto follow = musicFollowSettings();
    auto targetDb = follow.targetDb;
    if (musicLeft != nullptr || ! standaloneMusicConnected)
        targetDb = musicLevel.process (musicLeft, musicRight, numSamples, follow);
    else
    {
        // A device block may be served in several plug-in blocks, so a block without music handed
        // over is usually part of the same device block; but once more than a buffer's worth went
        // by without any, inputs 3 and 4 stopped arriving (the device has fewer now): silence, so
        // the music fades out as an unplugged bed does instead of standing still.
        if (const auto handed = std::exchange (standaloneMusicSamples, 0); handed > 0)
        {
            musicLevel.measure (standaloneMusic.getReadPointer (0), standaloneMusic.getReadPointer (1),
                                handed);
            samplesWithoutStandaloneMusic = 0;
        }
        else if ((samplesWithoutStandaloneMusic += numSamples) > standaloneMusic.getNumSamples())
        {
            musicLevel.measure (nullptr, nullptr, numSamples);
            samplesWithoutStandaloneMusic = standaloneMusic.getNumSamples();
        }
        targetDb = musicLevel.glide (numSamples, follow);
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = voiceChannels > 1 ? buffer.getWritePointer (1) : left;
    // While bypassed the signal path keeps running (its meters and the editor go on), so that
    // switching back crossfades into a settled signal. The rider hears the music in step with the
    // voice (the Standalone's arrives a device block late: there the rider goes without).
    takeUpLookAhead();
    const auto settings = riderSettings (targetDb);
    const auto push = pushDb();
    bypassPath.process (left, right, numSamples, bypassed,
                        [this, &settings, push, left, musicLeft, musicRight] (float* l, float* r, int n) noexcept
                        {
                            auto piece = settings;
                            if (musicLeft != nullptr)
                            {
                                piece.musicLeft = musicLeft + (l - left);
                                piece.musicRight = musicRight + (l - left);
                            }
                            rider.process (l, r, n, piece);
                            outputStage.process (l, r, n, push);
                        });
    // Only the voice comes out: whatever else the host's buffer held (the music) is silenced.
    for (auto channel = voiceChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
    const auto playing = transportPlaying();
    rideAutomation.afterBlock (rider.gain(), playing);
    publish();
    // The Standalone program has no transport (its player reports one that never plays): there,
    // audio arriving is the take playing.
    postHistory (settings, numSamples, playing || wrapperType == wrapperType_Standalone);
}

void TaviroAudioProcessor::takeStandaloneMusic (const float* left, const float* right,
                                                int numSamples) noexcept
{
    standaloneMusicConnected = true;
    // A device block longer than the buffer: its end is what counts.
    const auto kept = juce::jmin (numSamples, standaloneMusic.getNumSamples());
    const auto skipped = numSamples - kept;
    standaloneMusic.copyFrom (0, 0, left + skipped, kept);
    standaloneMusic.copyFrom (1, 0, right + skipped, kept);
    standaloneMusicSamples = kept;
}

void TaviroAudioProcessor::publish() noexcept
{
    const auto& results = rider.results();
    riderLevelDb.store (results.riderLevelDb);
    inputLevelDb.store (results.inputLevelDb);
    zoneState.store (static_cast<int> (results.zoneState));
    outputLevelDb.store (outputStage.outputLevelDb());
    signalPresent.store (results.signalPresent);
    holding.store (results.holding);
    musicLevelDb.store (musicLevel.levelDb());
    musicPresent.store (musicLevel.present());
    musicMoveDb.store (musicLevel.targetMoveDb());
}

// The editor's history strip scrolls while the take plays and stands still while it is stopped.
void TaviroAudioProcessor::postHistory (const LevelRider::Settings& settings, int numSamples,
                                        bool takePlaying) noexcept
{
    if (! takePlaying)
    {
        rideHistory.pause();
        return;
    }
    using Flag = RideHistoryPoint::Flag;
    const auto& results = rider.results();
    const auto music = musicPresent.load();
    const auto flags = (results.zoneState == RideZoneState::Gated ? Flag::gated : 0)
                       | (results.holding ? Flag::holding : 0) | (settings.playedGain ? Flag::reading : 0)
                       | (rideAutomation.isWriting() ? Flag::writing : 0) | (music ? Flag::musicHeard : 0);
    rideHistory.add ({ rider.fastLevelLinear(), rider.gain(), settings.referenceDb, settings.zoneWidthDb,
                       musicLevelDb.load(), (std::uint8_t) flags },
                     numSamples);
}

void TaviroAudioProcessor::checkForAnnouncements (std::function<void()> whenDone)
{
    if (feedRequested)
    {
        waitingForFeed.push_back (std::move (whenDone));
        return;
    }

    const auto now = juce::Time::currentTimeMillis();
    const auto base = AnnouncementService::baseUrl();
    // Once a day: a clock set back counts as less than a day. Turned off: no request at all.
    if ((lastAnnouncementCheckMs != 0 && (double) (now - lastAnnouncementCheckMs) * 0.001 / 3600.0 < 24.0)
        || ! base)
    {
        if (whenDone)
            whenDone();
        return;
    }

    lastAnnouncementCheckMs = now; // a failed attempt counts as an attempt
    feedRequested = true;
    waitingForFeed.push_back (std::move (whenDone));
    announcementWorker.fetch (
        AnnouncementService::feedAddress (*base, AnnouncementService::deviceIdentifier()),
        [processor = juce::WeakReference<TaviroAudioProcessor> (this)] (std::optional<juce::String> reply)
        {
            // On the worker: the rest belongs to the message thread, and only while the
            // processor exists.
            juce::MessageManager::callAsync (
                [processor, reply = std::move (reply)]
                {
                    if (auto* p = processor.get())
                        p->receiveFeed (reply);
                });
        });
}

void TaviroAudioProcessor::receiveFeed (const std::optional<juce::String>& reply)
{
    if (reply)
        if (auto parsed = AnnouncementParser::parseFeed (*reply))
            announcements = std::move (*parsed);

    feedRequested = false;
    for (auto& whenDone : std::exchange (waitingForFeed, {}))
        if (whenDone)
            whenDone();
}

void TaviroAudioProcessor::trackAnnouncementAction (const juce::String& announcementId,
                                                    const juce::String& action)
{
    if (const auto base = AnnouncementService::baseUrl())
        announcementWorker.report (AnnouncementService::reportAddress (
            *base, announcementId, action, AnnouncementService::deviceIdentifier()));
}

bool TaviroAudioProcessor::waitForAnnouncementRequests (int timeoutMs)
{
    return announcementWorker.waitUntilIdle (timeoutMs);
}

double TaviroAudioProcessor::getTailLengthSeconds() const { return 0.013; }
bool TaviroAudioProcessor::acceptsMidi() const { return false; }
bool TaviroAudioProcessor::producesMidi() const { return false; }
bool TaviroAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TaviroAudioProcessor::createEditor()
{
    return new TaviroAudioProcessorEditor (*this);
}

bool TaviroAudioProcessor::hasEditor() const { return true; }
int TaviroAudioProcessor::getNumPrograms() { return 1; }
int TaviroAudioProcessor::getCurrentProgram() { return 0; }
void TaviroAudioProcessor::setCurrentProgram (int) {}
const juce::String TaviroAudioProcessor::getProgramName (int)
{
    // LV2 hosts list the one program as a preset of the bundle, where a nameless one is broken
    // metadata; every other host sees no name.
    return wrapperType == wrapperType_LV2 ? "Default" : juce::String();
}
void TaviroAudioProcessor::changeProgramName (int, const juce::String&) {}

void TaviroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    using namespace Parameters;
    auto state = parameters.copyState();
    state.setProperty (transientThreshold::stateKey, static_cast<double> (transientThresholdDb), nullptr);
    state.setProperty (upwardCompThreshold::stateKey, static_cast<double> (upwardCompThresholdDb), nullptr);
    state.setProperty (target::stateKey, static_cast<double> (referenceDb.load()), nullptr);
    state.setProperty (history::openKey, historyOpen.load() ? 1 : 0, nullptr);
    state.setProperty (history::secondsKey, historySeconds.load(), nullptr);

    // Where the VST3 wrapper keeps the switch in its part of the state (see Vst3BypassAnswer),
    // the plug-in's own part leaves it out: it is then what builds before the switch was declared
    // saved, and nothing there can contradict the wrapper's value after a trip through them.
    if (hostBypass != nullptr && ! bypassAnswer.stateCarriesTheSwitch())
        state.removeChild (state.getChildWithProperty ("id", Parameters::hostBypass::id), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TaviroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using namespace Parameters;
    auto tree = SavedState::read (data, sizeInBytes, parameters.state.getType(),
                                  { transientThreshold::stateKey, upwardCompThreshold::stateKey,
                                    target::stateKey, history::openKey, history::secondsKey });
    if (! tree)
        return; // not a state this plug-in saved: everything stays as it is

    // A state whose own part says nothing of the switch leaves it as it is: the VST3 wrapper has
    // set it already from its part of the state, where it keeps the switch (this build once set
    // up, and the builds before the switch was declared); a state with neither leaves a fresh
    // instance processing and a bypassed one bypassed.
    if (hostBypass != nullptr && ! tree->getChildWithProperty ("id", Parameters::hostBypass::id).isValid())
        tree->appendChild (
            juce::ValueTree ("PARAM", { { "id", Parameters::hostBypass::id },
                                        { "value", hostBypass->convertFrom0to1 (hostBypass->getValue()) } }),
            nullptr);

    parameters.replaceState (*tree);

    transientThresholdDb =
        restoredSetting (*tree, transientThreshold::stateKey, transientThreshold::defaultValue);
    upwardCompThresholdDb =
        restoredSetting (*tree, upwardCompThreshold::stateKey, upwardCompThreshold::defaultValue);
    referenceDb.store (restoredSetting (*tree, target::stateKey, target::defaultValue));
    historyOpen.store (restoredSetting (*tree, history::openKey, 0.0f) != 0.0f);
    historySeconds.store (history::spanFromSaved (restoredSetting (*tree, history::secondsKey, 0.0f)));
}

bool TaviroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The voice in and out in stereo; the music, where a host offers it, off, mono or stereo.
    const auto music =
        layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet::disabled();
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (music.isDisabled() || music == juce::AudioChannelSet::mono()
               || music == juce::AudioChannelSet::stereo());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TaviroAudioProcessor(); }
