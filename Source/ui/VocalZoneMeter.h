#pragma once

#include "dsp/Levels.h"
#include "dsp/RideZone.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class TaviroAudioProcessor;
class TaviroAudioProcessorEditor;

// The meter's hover and drag regions; the tooltip reads them.
enum MeterRegion : int
{
    NoRegion = 0,
    UpperBracket = 1,
    LowerBracket = 2,
    MeterBody = 7
};

// The centre slot: the input level (faded bar) and the processed level (bold bar) around the
// target on the centre line, and the ride zone's two brackets, whose handles set "Zone Width".
// With a music bed the brackets sit around the target the music moved them to, and a mark on the
// window's right edge shows the music's level.
class VocalZoneMeter : public juce::Component
{
public:
    explicit VocalZoneMeter (TaviroAudioProcessor& processorToShow);
    ~VocalZoneMeter() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Where things lie for a meter of this size, target and zone width. Nothing of it is kept:
    // painting and the mouse work it out from the values of the moment.
    struct Geometry
    {
        float width, height, referenceDb, zoneWidthDb;
        float targetMoveDb = 0.0f; // how far the music moved the zone from the target wheel

        juce::Rectangle<float> window() const { return { 11.5f, 0.0f, width - 21.5f, height }; }
        float barLeft() const { return 11.5f + (width - 21.5f) / 4.0f; }
        float barWidth() const { return (width - 21.5f) / 2.0f; }
        float barCentre() const { return barLeft() + (width - 21.5f) / 4.0f; }
        float centreY() const { return height / 2.0f; }
        float barY (float levelDb) const { return height / 2.0f - (levelDb - referenceDb) * height / 30.0f; }
        // The zone's centre: the target, or where the music moved it.
        float zoneCentreY() const { return height / 2.0f - targetMoveDb * height / 30.0f; }
        float upperBracketY() const { return zoneCentreY() - (zoneWidthDb / 2.0f) * height / 33.0f; }
        float lowerBracketY() const { return zoneCentreY() + (zoneWidthDb / 2.0f) * height / 33.0f; }

        // The handle within 6 px of y, the upper one first; NoRegion for neither.
        int handleAt (float y) const;

        // The zone width a handle dragged to y asks for, within the parameter's range.
        float widthForDrag (int handle, float y) const;
    };

    // What one paint draws of the two bars, after the activity fade.
    struct Bars
    {
        struct Bar
        {
            juce::Rectangle<float> area;
            float alphaAtCentre, alphaAtEnd; // the same for the faded bar
        };
        std::optional<Bar> input, output;
    };

    // The bars for the given levels, zone state and activity; a bar within 1 px of the centre
    // line is not drawn.
    static Bars barsFor (const Geometry&, float inputLevelDb, float outputDb, RideZoneState, float activity);

    // Steps the activity fade once, as every paint does; returns whether the bars are drawn.
    bool stepActivity (float inputLevelDb, float outputDb);

    Geometry geometry() const;

    TaviroAudioProcessor& processor;
    TaviroAudioProcessorEditor* editor = nullptr;
    float outputLevelDb = Levels::unmeasuredDb; // copied in by the editor's timer
    float displayedOutputDb = Levels::unmeasuredDb;
    float activity = 0.0f;
    int dragMode = NoRegion;
    int hoverMode = NoRegion;
    juce::Image handleImage;

    // Screen readers and keyboard users reach the zone width as a value of its own.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void endGesture();

    juce::RangedAudioParameter& zoneWidthParameter;
    bool gestureOpen = false; // a drag of a handle has told the host it began

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalZoneMeter)
};
