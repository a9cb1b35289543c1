#pragma once

#include "Parameters.h"
#include "RideAutomation.h"
#include "RideHistory.h"
#include "Vst3BypassAnswer.h"
#include "announcements/Announcement.h"
#include "announcements/AnnouncementWorker.h"
#include "dsp/BypassPath.h"
#include "dsp/LevelRider.h"
#include "dsp/MusicLevel.h"
#include "dsp/OutputStage.h"
#include "dsp/SampleRate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The plug-in: owns the parameters, the two stages of the signal path and the values the editor
// shows, and answers the host.
class TaviroAudioProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private juce::AsyncUpdater
{
public:
    TaviroAudioProcessor();
    ~TaviroAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    // The host stops processing for now (VST3 setProcessing (false)): a write pass ends.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    // The host's bypass: the input, as late as the processed signal, faded in and out. A host
    // bypasses either way, with the same sound: by calling processBlockBypassed (LV2, and the VST3
    // wrapper once set up), or through the plug-in's own VST3 switch while it calls processBlock.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;
    // The VST3 switch (Parameters::hostBypass) while the wrapper sets up its parameters, none
    // after (see Vst3BypassAnswer); none in other formats.
    juce::AudioProcessorParameter* getBypassParameter() const override;
    // The wrapper's play head; in VST3 it also ends the wrapper's setup.
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (WrapperType format);

    // The maker's announcements, called on the message thread, which never waits for the
    // network: requests run on the processor's announcement worker. The check fetches the feed
    // unless the last attempt was less than 24 hours ago; once the reply is in (or there was
    // none) a message on the message thread replaces `announcements` when the reply carries them
    // and then calls `whenDone` (a check while a fetch is under way waits for that one). Without
    // a fetch `whenDone` is called at once. Nothing is delivered after the processor is gone. A
    // report sends one action ("shown", "dismissed" or "clicked") about one announcement, in the
    // order they were asked for.
    void checkForAnnouncements (std::function<void()> whenDone = {});
    void trackAnnouncementAction (const juce::String& announcementId, const juce::String& action);

    // Waits until the worker has nothing left to do (for tests and tools; the plug-in itself
    // never waits). False if it still had work after `timeoutMs`.
    bool waitForAnnouncementRequests (int timeoutMs);

    // Shared with the editor: the editor reads and writes these directly (atomics are
    // each read whole; nothing relies on an ordering between them).
    juce::AudioProcessorValueTreeState parameters;
    RideAutomation rideAutomation { parameters }; // "rideMode" and "rideGain" with the host
    std::atomic<float> riderLevelDb { Levels::unmeasuredDb };
    std::atomic<float> inputLevelDb { Levels::unmeasuredDb };
    std::atomic<float> outputLevelDb { Levels::unmeasuredDb };
    std::atomic<float> referenceDb { Parameters::target::defaultValue };
    std::atomic<int> zoneState { static_cast<int> (RideZoneState::Inside) };
    std::atomic<bool> signalPresent { false };
    std::atomic<bool> holding { false }; // the Phrase ride holds through a pause, a breath or noise
    std::atomic<float>* pushValue = nullptr;
    std::atomic<float>* zoneWidthValue = nullptr;
    std::atomic<float>* musicFollowValue = nullptr;
    std::atomic<float>* musicOffsetValue = nullptr;
    std::atomic<float>* rideStyleValue = nullptr;
    std::atomic<float>* rideFloorValue = nullptr;
    std::atomic<float>* rideRangeValue = nullptr;
    std::atomic<float>* rideLookAheadValue = nullptr;
    // The music bed on the "Music" input: its level, whether one is heard, and how far it moved
    // the zone from the target wheel's level (what only the audio thread knows: the editor draws
    // the zone at referenceDb plus this, so the wheel moves it at once, audio or not).
    std::atomic<float> musicLevelDb { Levels::silenceDb };
    std::atomic<bool> musicPresent { false };
    std::atomic<float> musicMoveDb { 0.0f };
    // What the ride did, one point per slice of time while the take plays, for the editor's
    // history strip; and the strip's settings, saved with the state.
    RideHistory rideHistory;
    std::atomic<bool> historyOpen { false };
    std::atomic<int> historySeconds { Parameters::history::defaultSeconds };
    std::vector<Announcement> announcements;
    std::int64_t lastAnnouncementCheckMs = 0;
    float transientThresholdDb = Parameters::transientThreshold::defaultValue;
    float upwardCompThresholdDb = Parameters::upwardCompThreshold::defaultValue;

    // The Standalone program's music: its audio device's inputs 3 and 4, handed over on the audio
    // thread after each device block (the framework's standalone player gives a plug-in its main
    // bus only). Measured with the next block; once called, blocks without music handed over
    // leave the music's measure alone. Audio thread only; never allocates.
    void takeStandaloneMusic (const float* left, const float* right, int numSamples) noexcept;

    // The signal path; audio-thread state, read elsewhere only by offline tools and tests.
    const LevelRider& getRider() const noexcept { return rider; }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }
    const MusicLevel& getMusicLevel() const noexcept { return musicLevel; }

private:
    LevelRider::Settings riderSettings (float targetDb) const noexcept;
    MusicLevel::Follow musicFollowSettings() const noexcept;
    bool transportPlaying() noexcept;
    float pushDb() const noexcept;
    bool bypassedByParameter() const noexcept;
    void process (juce::AudioBuffer<float>&, bool bypassed) noexcept;
    void receiveFeed (const std::optional<juce::String>& reply);
    void publish() noexcept;
    void postHistory (const LevelRider::Settings&, int numSamples, bool takePlaying) noexcept;
    // The look-ahead setting: the host is told the latency it gives (message thread, or
    // prepareToPlay), then the audio thread takes it up at its next block.
    float lookAheadSetting() const noexcept;
    void announceLookAhead();
    void takeUpLookAhead() noexcept;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter* const hostBypass; // declared in VST3 only, else null
    Vst3BypassAnswer bypassAnswer { hostBypass };

    LevelRider rider;
    OutputStage outputStage;
    MusicLevel musicLevel;
    // The Standalone's music, held from one device block to the next.
    juce::AudioBuffer<float> standaloneMusic { 2, 16384 };
    int standaloneMusicSamples = 0;
    int samplesWithoutStandaloneMusic = 0;
    bool standaloneMusicConnected = false;
    BypassPath bypassPath;
    // The look-ahead the host was last told of (seconds), and the one the signal path has (audio
    // thread); the sample rate they were worked out at.
    std::atomic<float> announcedLookAhead { 0.0f };
    float appliedLookAhead = 0.0f;
    std::atomic<double> preparedRate { SampleRate::fallback };
    // Audio thread: the transport as last reported. Some hosts report it only when it changes
    // (an LV2 host sends a position on a start, a stop or a jump); unknown counts as playing.
    bool lastKnownPlaying = true;

    // Message thread: those waiting for the feed that is being fetched.
    std::vector<std::function<void()>> waitingForFeed;
    bool feedRequested = false;
    AnnouncementWorker announcementWorker; // last: destroyed first, before what its work reaches

    // Messages still queued for an editor's banner reach the processor only while it exists.
    JUCE_DECLARE_WEAK_REFERENCEABLE (TaviroAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaviroAudioProcessor)
};
