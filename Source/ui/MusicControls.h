#pragma once

#include "DeviceKnob.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The music column left of the target wheel: a "MUSIC" lamp lit while a bed is heard on the
// sidechain input, and two small knobs for "Music Follow" (FOLLOW) and "Vocal Over Music" (OVER),
// each attached to its parameter (a drag is one host gesture) and named for screen readers.
class MusicControls : public juce::Component
{
public:
    explicit MusicControls (juce::AudioProcessorValueTreeState& parameters);
    ~MusicControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The editor's tick: whether a bed is heard.
    void showMusicHeard (bool heard);
    bool isLampLit() const noexcept { return lampLit; }

    DeviceKnob follow, offset;

private:
    juce::AudioProcessorValueTreeState::SliderAttachment followAttachment, offsetAttachment;
    bool lampLit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MusicControls)
};
