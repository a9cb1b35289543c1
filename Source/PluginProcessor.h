#pragma once

#include "Parameters.h"
#include "announcements/Announcement.h"
#include "dsp/LevelRider.h"
#include "dsp/OutputStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

// The plug-in: owns the parameters, the two stages of the signal path and the values the editor
// shows, and answers the host.
class TaviroAudioProcessor : public juce::AudioProcessor
{
public:
    TaviroAudioProcessor();
    ~TaviroAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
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

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The maker's announcements, message thread only. The check fetches the feed unless the last
    // attempt was less than 24 hours ago and replaces `announcements` when the reply carries
    // them; it blocks while the request runs (within fixed bounds). A report sends one action
    // ("shown", "dismissed" or "clicked") about one announcement.
    void checkForAnnouncements();
    void trackAnnouncementAction (const juce::String& announcementId, const juce::String& action);

    // Shared with the editor: the editor reads and writes these directly (atomics are
    // each read whole; nothing relies on an ordering between them).
    juce::AudioProcessorValueTreeState parameters;
    float riderLevelDb = Levels::unmeasuredDb;
    std::atomic<float> inputLevelDb { Levels::unmeasuredDb };
    std::atomic<float> outputLevelDb { Levels::unmeasuredDb };
    std::atomic<float> referenceDb { Parameters::target::defaultValue };
    std::atomic<int> zoneState { static_cast<int> (RideZoneState::Inside) };
    std::atomic<bool> signalPresent { false };
    std::atomic<float>* pushValue = nullptr;
    std::atomic<float>* zoneWidthValue = nullptr;
    std::vector<Announcement> announcements;
    std::int64_t lastAnnouncementCheckMs = 0;
    float transientThresholdDb = Parameters::transientThreshold::defaultValue;
    float upwardCompThresholdDb = Parameters::upwardCompThreshold::defaultValue;

    // The signal path; audio-thread state, read elsewhere only by offline tools and tests.
    const LevelRider& getRider() const noexcept { return rider; }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }

private:
    LevelRider::Settings riderSettings() const noexcept;
    float pushDb() const noexcept;
    void publish() noexcept;

    LevelRider rider;
    OutputStage outputStage;

    // Messages still queued for an editor's banner reach the processor only while it exists.
    JUCE_DECLARE_WEAK_REFERENCEABLE (TaviroAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaviroAudioProcessor)
};
