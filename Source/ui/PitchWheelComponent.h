#pragma once

#include "dsp/Levels.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TaviroAudioProcessor;
class TaviroAudioProcessorEditor;

// A vertical wheel, dragged 0.1 dB per pixel from where the press began. The target wheel sets
// referenceDb and shows a column of dB numbers rolling past the centre line, with a dot at the
// input level; the push wheel is bound to "push" by the editor and shows a sliding thumb.
class PitchWheelComponent : public juce::Slider
{
public:
    PitchWheelComponent (bool isTarget, TaviroAudioProcessor& processorToControl);
    ~PitchWheelComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void valueChanged() override;

    // One number of the target wheel's scale as painted.
    struct ScaleMark
    {
        int decibels;
        float y;     // centre of the number
        float alpha; // 0.9 on multiples of 10, else 0.6
    };

    // The numbers a target wheel of this height shows with `displayedDb` on its centre line.
    static std::vector<ScaleMark> visibleScale (float displayedDb, double minimum, double maximum,
                                                float height);

    // The input level's dot on the target wheel's scale, if it lies within the wheel.
    static std::optional<float> inputDotY (float inputLevelDb, float displayedDb, float height);

    // One editor tick of the target wheel's opening spin: the drawn offset falls from 3 dB to 0
    // with a cubic ease-out over 20 ticks, then the spin ends.
    void stepSpin() noexcept;

    // True once after the target wheel changed referenceDb: the editor then tells the host that
    // the plug-in's state changed.
    bool takeTargetChange() noexcept { return std::exchange (targetChanged, false); }

    // Between a press and its release.
    bool isBeingDragged() const noexcept { return pressed; }

    float dragStartValue = 0.0f;
    float dragStartY = 0.0f;
    TaviroAudioProcessor* processor;
    TaviroAudioProcessorEditor* editor = nullptr;
    const bool isTargetWheel;
    bool spinActive = false;
    float spinOffsetDb = 0.0f;
    int spinTicks = 0;
    juce::Image thumbImage;
    float inputLevelDb = Levels::unmeasuredDb; // copied in by the editor's timer (target wheel)

private:
    void paintTargetScale (juce::Graphics&);
    void paintPushThumb (juce::Graphics&);
    void endGesture();

    void endPushIntro();

    bool targetChanged = false;
    bool pressed = false;
    bool gestureOpen = false; // a drag of the push wheel has told the host it began

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchWheelComponent)
};
