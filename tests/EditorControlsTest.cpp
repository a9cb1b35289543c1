// The editor's controls: the vocal zone meter, the two wheels and the tooltip line, driven
// headless with built mouse events and stepped timers.
#include "support/BlockFeeder.h"
#include "support/EditorProbe.h"
#include "support/MouseEvents.h"
#include "ui/EditorLayout.h"
#include "ui/TooltipText.h"

#include <functional>

#include <gtest/gtest.h>

namespace
{
// What the host hears: gestures, parameter changes and state changes.
struct HostListener : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++changes;
        changesOutsideGestures += begun == ended ? 1 : 0;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }

    int changes = 0, stateChanges = 0, begun = 0, ended = 0, changesOutsideGestures = 0;
};

// A processor with an editor just opened, and what its host hears.
struct EditedProcessor
{
    EditedProcessor() { processor.addListener (&host); }
    ~EditedProcessor()
    {
        editor.reset();
        processor.removeListener (&host);
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            editor->timerCallback();
    }
    float raw (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    TaviroAudioProcessor processor;
    HostListener host;
    std::unique_ptr<TaviroAudioProcessorEditor> editor { static_cast<TaviroAudioProcessorEditor*> (
        processor.createEditor()) };
    VocalZoneMeter& meter = editor->zoneMeter;
    PitchWheelComponent& target = editor->targetWheel;
    PitchWheelComponent& push = editor->pushWheel;
};

// An editor past its opening animations.
struct OpenEditor : public ::testing::Test, public EditedProcessor
{
    OpenEditor() { ticks (20); }
};

const VocalZoneMeter::Geometry meterAt (float referenceDb, float widthDb)
{
    return { 111.0f, 185.0f, referenceDb, widthDb };
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Vocal zone meter

// Bars grow from the centre line (the target) on a scale of 30 dB over the height; the bold
// bar's alpha falls from its centre end to its far end and dims outside the zone's reach.
TEST (ZoneMeterBars, WhatOnePaintDraws)
{
    constexpr auto pxPerDb = 185.0f / 30.0f;
    struct Case
    {
        const char* name;
        float inputDb, outputDb;
        RideZoneState state;
        float activity;
        bool input, output;
        float outputTop, outputHeight, alphaAtCentre, alphaAtEnd, inputAlpha;
    };
    const Case cases[] = {
        { "input below, output above", -36.0f, -30.0f, RideZoneState::Inside, 1.0f, true, true,
          92.5f - pxPerDb, pxPerDb, 0.9f, 0.6f, 0.2f },
        { "output below the target", -36.0f, -40.0f, RideZoneState::Outside, 1.0f, true, true, 92.5f,
          9.0f * pxPerDb, 0.9f, 0.6f, 0.2f },
        { "on the centre line: nothing", -31.0f, -31.1f, RideZoneState::Inside, 1.0f, false, false, 0, 0, 0,
          0, 0 },
        { "0.2 dB off: more than a pixel", -31.0f, -30.8f, RideZoneState::Inside, 1.0f, false, true,
          92.5f - 0.2f * pxPerDb, 0.2f * pxPerDb, 0.9f, 0.6f, 0 },
        { "gated", -36.0f, -30.0f, RideZoneState::Gated, 1.0f, true, true, 92.5f - pxPerDb, pxPerDb, 0.72f,
          0.48f, 0.2f },
        { "far outside", -36.0f, -30.0f, RideZoneState::FarOutside, 1.0f, true, true, 92.5f - pxPerDb,
          pxPerDb, 0.81f, 0.54f, 0.2f },
        { "half faded", -36.0f, -30.0f, RideZoneState::Inside, 0.5f, true, true, 92.5f - pxPerDb, pxPerDb,
          0.45f, 0.3f, 0.1f },
        { "20 dB over the target runs past the top", -36.0f, -11.0f, RideZoneState::Outside, 1.0f, true, true,
          92.5f - 20.0f * pxPerDb, 20.0f * pxPerDb, 0.9f, 0.6f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto geometry = meterAt (-31.0f, 4.0f);
        const auto bars = VocalZoneMeter::barsFor (geometry, c.inputDb, c.outputDb, c.state, c.activity);
        ASSERT_EQ (bars.input.has_value(), c.input);
        ASSERT_EQ (bars.output.has_value(), c.output);
        if (c.input)
        {
            EXPECT_NEAR (bars.input->alphaAtCentre, c.inputAlpha, 1e-6f);
            EXPECT_FLOAT_EQ (bars.input->area.getX(), 11.5f + 89.5f / 4.0f);
            EXPECT_FLOAT_EQ (bars.input->area.getWidth(), 89.5f / 2.0f);
        }
        if (c.output)
        {
            EXPECT_NEAR (bars.output->area.getY(), c.outputTop, 1e-3f);
            EXPECT_NEAR (bars.output->area.getHeight(), c.outputHeight, 1e-3f);
            EXPECT_NEAR (bars.output->alphaAtCentre, c.alphaAtCentre, 1e-6f);
            EXPECT_NEAR (bars.output->alphaAtEnd, c.alphaAtEnd, 1e-6f);
        }
    }
}

// The activity fade advances once per paint: full after 7 paints of a signal; in silence the
// 33rd paint is the last with bars, and the activity is 0 at the 34th.
TEST_F (OpenEditor, BarsFadeInAndOutWithTheSignal)
{
    for (int paint = 1; paint <= 7; ++paint)
        EXPECT_TRUE (meter.stepActivity (-36.0f, -30.0f));
    EXPECT_FLOAT_EQ (meter.activity, 1.0f);

    for (int paint = 1; paint <= 34; ++paint)
    {
        const auto drawn = meter.stepActivity (-70.0f, -70.0f);
        EXPECT_EQ (drawn, paint <= 33) << "silent paint " << paint;
    }
    EXPECT_EQ (meter.activity, 0.0f);

    // Through real paints too: the bars and the activity move, the lines stay.
    processor.inputLevelDb = -36.0f;
    meter.outputLevelDb = -30.0f;
    for (int paint = 0; paint < 3; ++paint)
        meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_NEAR (meter.activity, 0.45f, 1e-5f);
    EXPECT_FLOAT_EQ (meter.displayedOutputDb, -30.0f);
}

TEST (ZoneMeterHandles, HitTestTable)
{
    const struct
    {
        float widthDb, y;
        int region;
    } cases[] = {
        // Width 2: the lines lie at 86.9 and 98.1, their 6 px bands overlap; the upper wins.
        { 2.0f, 92.0f, UpperBracket }, { 2.0f, 93.0f, LowerBracket },   { 2.0f, 80.9f, UpperBracket },
        { 2.0f, 80.8f, NoRegion },     { 2.0f, 104.1f, LowerBracket },  { 2.0f, 104.2f, NoRegion },
        { 4.0f, 81.3f, UpperBracket }, { 4.0f, 103.7f, LowerBracket },  { 4.0f, 92.5f, NoRegion },
        { 30.0f, 8.4f, UpperBracket }, { 30.0f, 176.6f, LowerBracket }, { 30.0f, 92.5f, NoRegion },
    };
    for (const auto& c : cases)
        EXPECT_EQ (meterAt (-31.0f, c.widthDb).handleAt (c.y), c.region)
            << "width " << c.widthDb << " y " << c.y;
}

// Hovering counts up to x 24, pressing up to x 25.
TEST_F (OpenEditor, HandleStripsForHoverAndPress)
{
    const auto onUpper = meter.geometry().upperBracketY();
    meter.mouseMove (mouseAt (meter, { 24.0f, onUpper }));
    EXPECT_EQ (meter.hoverMode, UpperBracket);
    EXPECT_EQ (meter.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    meter.mouseMove (mouseAt (meter, { 25.0f, onUpper }));
    EXPECT_EQ (meter.hoverMode, MeterBody);
    EXPECT_EQ (meter.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    meter.mouseDown (mouseAt (meter, { 25.0f, onUpper }));
    EXPECT_EQ (meter.dragMode, UpperBracket);
    meter.mouseUp (mouseAt (meter, { 25.0f, onUpper }));
    EXPECT_EQ (meter.dragMode, NoRegion);
    EXPECT_EQ (meter.getMouseCursor(),
               juce::MouseCursor (juce::MouseCursor::NormalCursor)); // until the next move

    meter.mouseDown (mouseAt (meter, { 26.0f, onUpper }));
    EXPECT_EQ (meter.dragMode, NoRegion);
    meter.mouseDown (mouseAt (meter, { 10.0f, 140.0f })); // between nothing
    EXPECT_EQ (meter.dragMode, NoRegion);
}

// Either handle sets the whole, symmetric width, within the parameter's range.
TEST_F (OpenEditor, DraggingAHandleSetsTheZoneWidth)
{
    const struct
    {
        const char* name;
        bool upper;
        float toY, width;
    } cases[] = {
        { "upper handle 5 dB above the target", true, 92.5f - 5.0f * 185.0f / 33.0f, 10.0f },
        { "upper handle above the top", true, -40.0f, 30.0f },
        { "upper handle past the centre", true, 120.0f, 2.0f },
        { "lower handle above the centre", false, 60.0f, 2.0f },
        { "lower handle below the bottom", false, 400.0f, 30.0f },
        { "lower handle 3 dB below", false, 92.5f + 3.0f * 185.0f / 33.0f, 6.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter (processor, Parameters::zoneWidth.id, 4.0f);
        const auto geometry = meter.geometry();
        const auto handleY = c.upper ? geometry.upperBracketY() : geometry.lowerBracketY();
        meter.mouseDown (mouseAt (meter, { 8.0f, handleY }));
        ASSERT_EQ (meter.dragMode, c.upper ? UpperBracket : LowerBracket);
        meter.mouseDrag (mouseAt (meter, { 8.0f, c.toY }));
        EXPECT_NEAR (raw (Parameters::zoneWidth.id), c.width, 1e-4f);
        meter.mouseUp (mouseAt (meter, { 8.0f, c.toY }));
    }
}

// The zone is drawn from what the user set: the target wheel moves the brackets at once, with no
// audio running (a host that stopped processing), and a press on them there grabs them.
TEST_F (OpenEditor, TheZoneFollowsTheTargetWheelWithoutAudio)
{
    target.mouseDown (mouseAt (target, { 20.0f, 90.0f }));
    target.mouseDrag (mouseAt (target, { 20.0f, 190.0f }));
    target.mouseUp (mouseAt (target, { 20.0f, 190.0f }));
    ASSERT_FLOAT_EQ (processor.referenceDb.load(), -21.0f);
    ticks (1);
    const auto geometry = meter.geometry();
    EXPECT_FLOAT_EQ (geometry.zoneCentreY(), geometry.centreY());
    meter.mouseDown (mouseAt (meter, { 8.0f, geometry.upperBracketY() }));
    EXPECT_EQ (meter.dragMode, UpperBracket);
    meter.mouseUp (mouseAt (meter, { 8.0f, geometry.upperBracketY() }));
}

// A drag is one gesture for the host: begun on the press, ended on the release, or when the
// editor goes away in the middle of it.
TEST_F (OpenEditor, HandleDragsAreHostGestures)
{
    const auto y = meter.geometry().upperBracketY();
    meter.mouseDown (mouseAt (meter, { 8.0f, y }));
    EXPECT_EQ (host.begun, 1);
    meter.mouseDrag (mouseAt (meter, { 8.0f, y - 10.0f }));
    meter.mouseDrag (mouseAt (meter, { 8.0f, y - 20.0f }));
    EXPECT_EQ (host.ended, 0);
    EXPECT_GE (host.changes, 2);
    meter.mouseUp (mouseAt (meter, { 8.0f, -50.0f })); // released outside
    EXPECT_EQ (host.ended, 1);

    meter.mouseDown (mouseAt (meter, { 40.0f, y })); // not on a handle: no gesture
    meter.mouseUp (mouseAt (meter, { 40.0f, y }));
    EXPECT_EQ (host.begun, 1);

    meter.mouseDown (mouseAt (meter, { 8.0f, meter.geometry().upperBracketY() }));
    EXPECT_EQ (host.begun, 2);
    editor.reset();
    EXPECT_EQ (host.ended, 2);
}

// ---------------------------------------------------------------------------------------------
// Wheels

// 0.1 dB per pixel from where the press began: dragging down raises the target, dragging up
// raises push; values stop at the range ends and lie on the 0.1 grid.
TEST_F (OpenEditor, WheelDragsMoveTheirValues)
{
    struct Case
    {
        const char* name;
        bool targetWheel;
        double start;
        float dy;
        double expected;
    };
    const Case cases[] = {
        { "target, 10 px down", true, -31.0, 10.0f, -30.0 },
        { "target, 10 px up", true, -31.0, -10.0f, -32.0 },
        { "target, 3 px down", true, -31.0, 3.0f, -30.7 },
        { "target at the top", true, -7.0, 50.0f, -6.0 },
        { "target at the bottom", true, -59.0, -30.0f, -60.0 },
        { "push, 10 px up", false, 4.0, -10.0f, 5.0 },
        { "push, 10 px down", false, 4.0, 10.0f, 3.0 },
        { "push, 3 px up", false, 4.0, -3.0f, 4.3 },
        { "push at the top", false, 11.0, -40.0f, 12.0 },
        { "push at the bottom", false, -5.0, 40.0f, -6.0 },
        { "push, 1.37 px", false, 0.0, -1.37f, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& wheel = c.targetWheel ? target : push;
        wheel.setValue (c.start, juce::sendNotificationSync);
        wheel.mouseDown (mouseAt (wheel, { 20.0f, 90.0f }));
        wheel.mouseDrag (mouseAt (wheel, { 20.0f, 90.0f + c.dy }));
        wheel.mouseUp (mouseAt (wheel, { 20.0f, 90.0f + c.dy }));
        EXPECT_NEAR (wheel.getValue(), c.expected, 1e-5); // push snaps to its float parameter's grid
        if (c.targetWheel)
            EXPECT_FLOAT_EQ (processor.referenceDb.load(), (float) c.expected);
        else
            EXPECT_NEAR (raw (Parameters::push.id), c.expected, 1e-5);
    }
}

// A press does not jump the value to the pointer, and a press and release change nothing.
TEST_F (OpenEditor, APressAloneChangesNothing)
{
    push.setValue (2.0, juce::sendNotificationSync);
    target.setValue (-20.0, juce::sendNotificationSync);
    for (auto* wheel : { &target, &push })
    {
        const auto before = wheel->getValue();
        wheel->mouseDown (mouseAt (*wheel, { 20.0f, 5.0f }));
        wheel->mouseUp (mouseAt (*wheel, { 20.0f, 5.0f }));
        EXPECT_EQ (wheel->getValue(), before);
    }
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -20.0f);
    EXPECT_FLOAT_EQ (raw (Parameters::push.id), 2.0f);
}

TEST_F (OpenEditor, PushDragsAreHostGesturesAndDoubleClickResetsPushOnly)
{
    push.mouseDown (mouseAt (push, { 20.0f, 90.0f }));
    EXPECT_EQ (host.begun, 1);
    push.mouseDrag (mouseAt (push, { 20.0f, 60.0f }));
    push.mouseUp (mouseAt (push, { 20.0f, 500.0f })); // released outside
    EXPECT_EQ (host.ended, 1);
    EXPECT_FLOAT_EQ (raw (Parameters::push.id), 7.0f);

    push.mouseDoubleClick (mouseAt (push, { 20.0f, 90.0f }, 2));
    EXPECT_FLOAT_EQ (raw (Parameters::push.id), Parameters::push.defaultValue);

    target.setValue (-20.0, juce::sendNotificationSync);
    target.mouseDoubleClick (mouseAt (target, { 20.0f, 90.0f }, 2));
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -20.0f);

    push.mouseDown (mouseAt (push, { 20.0f, 90.0f }));
    EXPECT_EQ (host.begun - host.ended, 1);
    editor.reset(); // a drag still open when the window closes
    EXPECT_EQ (host.begun, host.ended);
}

// After an early touch, a state restored by the host, a banner's removal or a double-click,
// every control shows what the processor holds, and every change of "push" lies inside a gesture.
TEST (EditorControls, NeverShowAStaleValue)
{
    using Editor = EditedProcessor;

    const struct
    {
        const char* name;
        std::function<void (Editor&)> run;
    } cases[] = {
        { "a press during the push wheel's opening glide starts from the parameter",
          [] (Editor& e)
          {
              e.ticks (3); // the wheel shows a frame of the glide, below 4 dB
              ASSERT_LT (e.push.getValue(), 3.5);
              e.push.mouseDown (mouseAt (e.push, { 20.0f, 90.0f }));
              EXPECT_EQ (e.push.getValue(), 4.0);
              e.push.mouseDrag (mouseAt (e.push, { 20.0f, 80.0f }));
              e.push.mouseUp (mouseAt (e.push, { 20.0f, 80.0f }));
              EXPECT_FLOAT_EQ (e.raw (Parameters::push.id), 5.0f);
              e.ticks (20);
              EXPECT_FLOAT_EQ ((float) e.push.getValue(), e.raw (Parameters::push.id));
          } },
        { "a scroll during the glide steps from the parameter",
          [] (Editor& e)
          {
              e.ticks (3);
              juce::MouseWheelDetails wheel {};
              wheel.deltaY = 0.05f;
              const auto now = juce::Time::getCurrentTime();
              const juce::Point<float> at (20.0f, 90.0f);
              const juce::MouseEvent noButton (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                               0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &e.push, &e.push, now, at, now,
                                               0, false);
              e.push.mouseWheelMove (noButton, wheel);
              EXPECT_GT (e.raw (Parameters::push.id), 4.0f);
              EXPECT_LT (e.raw (Parameters::push.id), 5.0f);
              e.ticks (20);
              EXPECT_FLOAT_EQ ((float) e.push.getValue(), e.raw (Parameters::push.id));
              EXPECT_EQ (e.host.changesOutsideGestures, 0);
          } },
        { "the host moves push during the glide: the glide ends on the new value",
          [] (Editor& e)
          {
              e.ticks (3);
              setParameter (e.processor, Parameters::push.id, -2.0f);
              e.ticks (20);
              EXPECT_FLOAT_EQ ((float) e.push.getValue(), -2.0f);
          } },
        { "a state restored while the window is open moves the target wheel within a tick",
          [] (Editor& e)
          {
              e.ticks (20);
              TaviroAudioProcessor other;
              other.referenceDb = -20.0f;
              juce::MemoryBlock saved;
              other.getStateInformation (saved);
              e.processor.setStateInformation (saved.getData(), (int) saved.getSize());
              e.ticks (1);
              EXPECT_EQ (e.target.getValue(), -20.0);
              e.target.mouseEnter (mouseAt (e.target, { 20.0f, 90.0f }));
              e.target.mouseDown (mouseAt (e.target, { 20.0f, 90.0f }));
              EXPECT_EQ (e.editor->tooltipLabel.getText(), "target -20dB");
              e.target.mouseDrag (mouseAt (e.target, { 20.0f, 100.0f }));
              e.ticks (1); // no pull back to the stored value while dragging
              e.target.mouseUp (mouseAt (e.target, { 20.0f, 100.0f }));
              EXPECT_FLOAT_EQ (e.processor.referenceDb.load(), -19.0f);
          } },
        { "a banner's removal leaves the tooltip line hidden when nothing is hovered",
          [] (Editor& e)
          {
              e.ticks (20);
              e.push.mouseEnter (mouseAt (e.push, { 20.0f, 90.0f }));
              ASSERT_TRUE (e.editor->tooltipLabel.isVisible());
              e.push.mouseExit (mouseAt (e.push, { 60.0f, 90.0f }));
              e.editor->resized(); // as the banner's removal does
              EXPECT_FALSE (e.editor->tooltipLabel.isVisible());
              e.push.mouseEnter (mouseAt (e.push, { 20.0f, 90.0f }));
              e.editor->resized();
              EXPECT_TRUE (e.editor->tooltipLabel.isVisible());
          } },
        { "a drag on the second press of a double-click lies inside a gesture",
          [] (Editor& e)
          {
              e.ticks (20);
              e.push.mouseDown (mouseAt (e.push, { 20.0f, 90.0f }));
              e.push.mouseUp (mouseAt (e.push, { 20.0f, 90.0f }));
              e.push.mouseDown (mouseAt (e.push, { 20.0f, 90.0f }, 2));
              e.push.mouseDrag (mouseAt (e.push, { 20.0f, 70.0f }, 2));
              EXPECT_FLOAT_EQ (e.raw (Parameters::push.id), 6.0f);
              e.push.mouseUp (mouseAt (e.push, { 20.0f, 70.0f }, 2));
              e.push.mouseDoubleClick (mouseAt (e.push, { 20.0f, 70.0f }, 2)); // resets
              EXPECT_FLOAT_EQ (e.raw (Parameters::push.id), Parameters::push.defaultValue);
              EXPECT_GT (e.host.changes, 0);
              EXPECT_EQ (e.host.changesOutsideGestures, 0);
              EXPECT_EQ (e.host.begun, e.host.ended);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Editor e;
        c.run (e);
    }
}

// The target wheel's rolling scale: 30 dB over the height around the displayed value.
TEST (TargetWheelScale, VisibleNumbersAndTheirWeights)
{
    struct Case
    {
        float displayed;
        std::vector<int> numbers, bold;
    };
    const Case cases[] = {
        { -31.0f, { -45, -40, -35, -30, -25, -20, -15 }, { -40, -30, -20 } },
        { -6.0f, { -20, -15, -10, -5, 0, 5, 10 }, { -20, -10, 0, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.displayed);
        std::vector<int> numbers, bold;
        for (const auto& mark : PitchWheelComponent::visibleScale (c.displayed, -60.0, -6.0, 185.0f))
        {
            numbers.push_back (mark.decibels);
            if (mark.alpha == 0.9f)
                bold.push_back (mark.decibels);
            else
                EXPECT_EQ (mark.alpha, 0.6f);
        }
        EXPECT_EQ (numbers, c.numbers);
        EXPECT_EQ (bold, c.bold);
    }

    // The opening spin draws the scale 3 dB off: every number 18.5 px lower.
    const auto atRest = PitchWheelComponent::visibleScale (-31.0f, -60.0, -6.0, 185.0f);
    const auto spinning = PitchWheelComponent::visibleScale (-31.0f + 3.0f, -60.0, -6.0, 185.0f);
    EXPECT_NEAR (spinning[3].y - atRest[3].y, 18.5f, 1e-3f);
}

TEST (TargetWheelScale, InputDotOnlyWithinTheWheel)
{
    EXPECT_NEAR (*PitchWheelComponent::inputDotY (-31.0f, -31.0f, 185.0f), 92.5f, 1e-4f);
    EXPECT_NEAR (*PitchWheelComponent::inputDotY (-16.0f, -31.0f, 185.0f), 0.0f, 1e-4f);
    EXPECT_FALSE (PitchWheelComponent::inputDotY (-15.9f, -31.0f, 185.0f).has_value());
    EXPECT_FALSE (PitchWheelComponent::inputDotY (-46.1f, -31.0f, 185.0f).has_value());
    EXPECT_TRUE (PitchWheelComponent::inputDotY (-46.0f, -31.0f, 185.0f).has_value());
}

// The target is saved with the project without being a host parameter: a change tells the
// host that the state changed, once per editor tick however many steps the drag took.
TEST_F (OpenEditor, TargetChangesMarkTheProjectModified)
{
    target.mouseDown (mouseAt (target, { 20.0f, 90.0f }));
    for (int dy = 1; dy <= 5; ++dy)
        target.mouseDrag (mouseAt (target, { 20.0f, 90.0f + (float) dy }));
    EXPECT_EQ (host.stateChanges, 0);
    editor->timerCallback();
    EXPECT_EQ (host.stateChanges, 1);
    editor->timerCallback();
    EXPECT_EQ (host.stateChanges, 1);
    target.mouseUp (mouseAt (target, { 20.0f, 95.0f }));
}

TEST_F (OpenEditor, ControlsHaveAccessibleNamesAndValues)
{
    EXPECT_EQ (target.getTitle(), "Target");
    EXPECT_EQ (target.getTextFromValue (-31.0), "-31.0 dB");
    EXPECT_EQ (push.getTitle(), "Push");
    EXPECT_EQ (push.getTextFromValue (4.0), "4.0 dB");
    EXPECT_EQ (meter.getTitle(), "Zone Width");
    const auto handler = meter.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "4.0 dB");
    handler->getValueInterface()->setValue (12.0);
    EXPECT_FLOAT_EQ (raw (Parameters::zoneWidth.id), 12.0f);
    EXPECT_EQ (host.begun, host.ended);
}

// The ride mode switch: a click is one host gesture, the switch follows the parameter whoever
// moves it, the tooltip line explains the way under the mouse, and screen readers find a
// group of three named radio buttons.
TEST_F (OpenEditor, RideModeSwitch)
{
    auto& selector = editor->rideModeSelector;
    EXPECT_EQ (selector.getBounds(), EditorLayout::rideModeSelector);
    EXPECT_EQ (selector.shownMode(), Parameters::RideMode::ride);

    using Parameters::RideMode;
    for (const auto mode : { RideMode::write, RideMode::read, RideMode::ride })
    {
        auto& way = selector.way (mode);
        const auto centre = way.getLocalBounds().getCentre().toFloat();
        const auto gesturesBefore = host.begun;
        way.mouseEnter (mouseAt (way, centre));
        juce::Component& button =
            way; // a button's own handlers are the framework's, reached as any component's
        button.mouseDown (mouseAt (way, centre));
        button.mouseUp (mouseAt (way, centre));
        EXPECT_FLOAT_EQ (raw (Parameters::rideMode::id), (float) mode);
        EXPECT_EQ (selector.shownMode(), mode);
        EXPECT_EQ (host.begun, gesturesBefore + 1);
        EXPECT_EQ (host.begun, host.ended);
        EXPECT_EQ (host.changesOutsideGestures, 0);
        EXPECT_TRUE (editor->tooltipLabel.isVisible());
        EXPECT_TRUE (editor->tooltipLabel.getText().startsWith (
            juce::String (Parameters::rideMode::choices()[(int) mode]).toLowerCase() + ":"));
        way.mouseExit (mouseAt (way, { -5.0f, -5.0f }));
        EXPECT_FALSE (editor->tooltipLabel.isVisible());
    }

    // The host (automation, a restored state) moves it: the switch shows it.
    setParameter (processor, Parameters::rideMode::id, 1.0f);
    EXPECT_EQ (selector.shownMode(), RideMode::write);
    EXPECT_TRUE (selector.way (RideMode::write).getToggleState());
    EXPECT_FALSE (selector.way (RideMode::ride).getToggleState());

    EXPECT_EQ (selector.getTitle(), "Ride Mode");
    for (const auto mode : { RideMode::ride, RideMode::write, RideMode::read })
    {
        auto& way = selector.way (mode);
        // The framework announces a button of a radio group as a radio button, checked by its
        // toggle state.
        EXPECT_NE (way.getRadioGroupId(), 0);
        EXPECT_EQ (way.getTitle(), Parameters::rideMode::choices()[(int) mode]);
        EXPECT_EQ (way.getToggleState(), mode == RideMode::write);
        EXPECT_TRUE (way.getWantsKeyboardFocus());
    }
}

// The style column: a click on a way of the switch is one host gesture and the switch follows the
// parameter whoever moves it; the knobs are their parameters' controls (a drag is one gesture); the
// tooltip line explains each; screen readers find a group of two named radio buttons and two
// knobs named as their parameters.
TEST_F (OpenEditor, StyleSwitchAndKnobs)
{
    auto& style = editor->styleControls;
    EXPECT_EQ (style.getBounds(), EditorLayout::styleControls);
    EXPECT_EQ (style.shownStyle(), Parameters::RideStyle::syllable);
    EXPECT_EQ (style.getTitle(), "Ride Style");

    using Parameters::RideStyle;
    for (const auto s : { RideStyle::phrase, RideStyle::syllable })
    {
        auto& way = style.way (s);
        EXPECT_NE (way.getRadioGroupId(), 0);
        EXPECT_EQ (way.getTitle(), Parameters::rideStyle::choices()[(int) s]);
        const auto centre = way.getLocalBounds().getCentre().toFloat();
        const auto gesturesBefore = host.begun;
        way.mouseEnter (mouseAt (way, centre));
        juce::Component& button = way;
        button.mouseDown (mouseAt (way, centre));
        button.mouseUp (mouseAt (way, centre));
        EXPECT_FLOAT_EQ (raw (Parameters::rideStyle::id), (float) s);
        EXPECT_EQ (style.shownStyle(), s);
        EXPECT_TRUE (way.getToggleState());
        EXPECT_EQ (host.begun, gesturesBefore + 1);
        EXPECT_EQ (host.begun, host.ended);
        EXPECT_TRUE (editor->tooltipLabel.getText().startsWith (
            juce::String (Parameters::rideStyle::choices()[(int) s]).toLowerCase() + ":"));
        way.mouseExit (mouseAt (way, { -5.0f, -5.0f }));
        EXPECT_FALSE (editor->tooltipLabel.isVisible());
    }
    setParameter (processor, Parameters::rideStyle::id, 1.0f);
    EXPECT_EQ (style.shownStyle(), RideStyle::phrase);

    const struct
    {
        DeviceKnob& knob;
        const char* title;
        const char* parameter;
        const char* text;
    } knobs[] = { { style.floor, "Floor", Parameters::rideFloor.id, "floor " },
                  { style.range, "Range", Parameters::rideRange.id, "range " } };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.title);
        EXPECT_EQ (k.knob.getTitle(), k.title);
        const auto before = raw (k.parameter);
        const auto centre = k.knob.getLocalBounds().getCentre().toFloat();
        const auto gesturesBefore = host.begun, outsideBefore = host.changesOutsideGestures;
        juce::Component& asComponent = k.knob;
        asComponent.mouseEnter (mouseAt (k.knob, centre));
        asComponent.mouseDown (mouseAt (k.knob, centre));
        asComponent.mouseDrag (mouseAt (k.knob, centre.translated (0.0f, 40.0f)));
        EXPECT_LT (raw (k.parameter), before);
        EXPECT_TRUE (editor->tooltipLabel.getText().startsWith (k.text)) << editor->tooltipLabel.getText();
        asComponent.mouseUp (mouseAt (k.knob, centre.translated (0.0f, 40.0f)));
        asComponent.mouseExit (mouseAt (k.knob, { -5.0f, -5.0f }));
        EXPECT_EQ (host.begun, gesturesBefore + 1);
        EXPECT_EQ (host.begun, host.ended);
        EXPECT_EQ (host.changesOutsideGestures, outsideBefore);
    }
}

// AHEAD sets the Look-Ahead from the device, since a host may list no parameter it cannot
// automate: a click turns it off and on again at the look-ahead it had (half a second before any),
// the wheel moves it by 0.05 s within its range, each one host gesture; the lamp follows the
// parameter whoever moves it; the tooltip line reads the value and the latency it costs.
TEST_F (OpenEditor, AheadSetsTheLookAhead)
{
    auto& ahead = editor->styleControls.lookAhead;
    EXPECT_EQ (ahead.getBounds() + editor->styleControls.getPosition(), EditorLayout::lookAheadSwitch);
    EXPECT_EQ (ahead.getTitle(), "Look-Ahead");
    const auto id = Parameters::rideLookAhead.id;
    const auto centre = ahead.getLocalBounds().getCentre().toFloat();
    const auto click = [&]
    {
        juce::Component& button = ahead;
        button.mouseDown (mouseAt (ahead, centre));
        button.mouseUp (mouseAt (ahead, centre));
    };
    const auto wheel = [&] (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        ahead.mouseWheelMove (mouseAt (ahead, centre), details);
    };

    ahead.mouseEnter (mouseAt (ahead, centre));
    EXPECT_TRUE (editor->tooltipLabel.getText().startsWith ("look-ahead off"))
        << editor->tooltipLabel.getText();
    const struct
    {
        const char* name;
        std::function<void()> act;
        float seconds;
        const char* tooltip;
    } steps[] = {
        { "a click: half a second", click, 0.5f, "look-ahead 0.50 s, latency +0.50 s" },
        { "the wheel down", [&] { wheel (-1.0f); }, 0.45f, "look-ahead 0.45 s" },
        { "a click: off", click, 0.0f, "look-ahead off" },
        { "a click: on again where it was", click, 0.45f, "look-ahead 0.45 s" },
        { "the wheel up, twice: no further than its top", [&] { wheel (1.0f), wheel (1.0f); }, 0.5f,
          "look-ahead 0.50 s" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto gesturesBefore = host.begun, outsideBefore = host.changesOutsideGestures;
        step.act();
        EXPECT_NEAR (raw (id), step.seconds, 1e-4f);
        EXPECT_EQ (ahead.getToggleState(), step.seconds > 0.0f);
        EXPECT_GT (host.begun, gesturesBefore);
        EXPECT_EQ (host.begun, host.ended);
        EXPECT_EQ (host.changesOutsideGestures, outsideBefore);
        EXPECT_TRUE (editor->tooltipLabel.getText().startsWith (step.tooltip))
            << editor->tooltipLabel.getText();
    }
    ahead.mouseExit (mouseAt (ahead, { -5.0f, -5.0f }));
    EXPECT_FALSE (editor->tooltipLabel.isVisible());

    // Moved by the host or a restored state, the lamp follows; a click then remembers that value.
    setParameter (processor, id, 0.2f);
    EXPECT_TRUE (ahead.getToggleState());
    click();
    EXPECT_EQ (raw (id), 0.0f);
    EXPECT_FALSE (ahead.getToggleState());
    click();
    EXPECT_NEAR (raw (id), 0.2f, 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// Tooltip line

TEST (TooltipTexts, Table)
{
    using TooltipText::Control;
    const auto zone = [] (const char* half)
    { return juce::String (juce::CharPointer_UTF8 ("ride zone \xc2\xb1")) + half + "dB"; };
    const struct
    {
        TooltipText::Situation situation;
        const char* text; // null: nothing to say
        bool bold;
    } cases[] = {
        { { Control::targetWheel, -31.0f, -60.0f, NoRegion, 4.0f, false }, "target -31dB", true },
        { { Control::targetWheel, -17.9f, -60.0f, NoRegion, 4.0f, false }, "target -17dB", true },
        { { Control::targetWheel, -6.0f, -50.0f, NoRegion, 4.0f, false }, "target -6dB", true },
        { { Control::targetWheel, -31.0f, -30.0f, NoRegion, 4.0f, false },
          "indicator light shows original input level\nset target to average input level",
          false },
        { { Control::targetWheel, -31.0f, -30.0f, NoRegion, 4.0f, true }, "target -31dB", true },
        { { Control::pushWheel, 4.0f, -30.0f, NoRegion, 4.0f, false }, "louder +4dB", true },
        { { Control::pushWheel, 0.0f, -30.0f, NoRegion, 4.0f, false }, "louder +0dB", true },
        { { Control::pushWheel, 2.6f, -30.0f, NoRegion, 4.0f, true }, "louder +2dB", true },
        { { Control::pushWheel, -0.4f, -30.0f, NoRegion, 4.0f, false }, "louder 0dB", true },
        { { Control::pushWheel, -6.0f, -30.0f, NoRegion, 4.0f, false }, "louder -6dB", true },
        { { Control::pushWheel, 12.0f, -30.0f, NoRegion, 4.0f, false }, "louder +12dB", true },
        { { Control::zoneMeter, 0.0f, -30.0f, UpperBracket, 4.0f, false }, "2", true },
        { { Control::zoneMeter, 0.0f, -30.0f, LowerBracket, 2.0f, false }, "1", true },
        { { Control::zoneMeter, 0.0f, -80.0f, UpperBracket, 5.0f, true }, "2", true },
        { { Control::zoneMeter, 0.0f, -30.0f, LowerBracket, 3.9f, false }, "1", true },
        { { Control::zoneMeter, 0.0f, -30.0f, UpperBracket, 30.0f, false }, "15", true },
        { { Control::zoneMeter, 0.0f, -30.0f, MeterBody, 4.0f, false },
          "bold meter shows processed output level\nfaded meter shows original input level",
          false },
        { { Control::zoneMeter, 0.0f, -50.0f, MeterBody, 4.0f, false }, nullptr, false },
        { { Control::zoneMeter, 0.0f, -30.0f, NoRegion, 4.0f, false }, nullptr, false },
        { { Control::rideModeSelector, 0.0f, -30.0f, NoRegion, 4.0f, false, Parameters::RideMode::write },
          "write: the ride goes into your automation\nwhile the song plays",
          false },
        { { Control::rideModeSelector, 0.0f, -30.0f, NoRegion, 4.0f, false, Parameters::RideMode::write,
            false },
          "write: LV2 hosts record no plug-in automation\nwrite with the VST3; read works here",
          false },
        { { Control::rideModeSelector, 0.0f, -30.0f, NoRegion, 4.0f, false, Parameters::RideMode::read,
            false },
          "read: your automation sets the gain\nthe meters keep listening",
          false },
        { { Control::musicFollow, 40.0f, -30.0f, NoRegion, 4.0f, false, {}, true, true },
          "zone follows the music 40 %",
          true },
        { { Control::musicFollow, 0.0f, -30.0f, NoRegion, 4.0f, false, {}, true, false },
          "zone follows the music 0 %\nroute the song to the Music input",
          false },
        { { Control::musicOffset, 3.0f, -30.0f, NoRegion, 4.0f, false, {}, true, true },
          "vocal 3.0 dB over the music",
          true },
        { { Control::musicOffset, -2.5f, -30.0f, NoRegion, 4.0f, true, {}, true, false },
          "vocal 2.5 dB under the music",
          true },
        { { Control::musicOffset, 0.02f, -30.0f, NoRegion, 4.0f, false, {}, true, true },
          "vocal level with the music",
          true },
        { { Control::rideStyle, 0.0f, -30.0f, NoRegion, 4.0f, false, {}, true, false, Parameters::RideStyle::phrase },
          "phrase: rides whole phrases, like a hand\nholds through pauses, breaths and noise",
          false },
        { { Control::rideStyle, 0.0f, -30.0f, NoRegion, 4.0f, false, {}, true, false,
            Parameters::RideStyle::syllable },
          "syllable: rides every syllable\nquick and close to the zone",
          false },
        { { Control::rideFloor, -58.0f, -30.0f, NoRegion, 4.0f, true }, "floor -58dB", true },
        { { Control::rideFloor, -45.5f, -30.0f, NoRegion, 4.0f, false, {}, true, false,
            Parameters::RideStyle::phrase },
          "floor -45dB\nquieter than this, or than the room, is never lifted",
          false },
        { { Control::rideFloor, -58.0f, -30.0f, NoRegion, 4.0f, false }, "floor -58dB\nquieter than this is never lifted",
          false },
        { { Control::rideRange, 24.0f, -30.0f, NoRegion, 4.0f, true },
          "range \xc2\xb1" "24dB",
          true },
        { { Control::rideRange, 9.0f, -30.0f, NoRegion, 4.0f, false },
          "range \xc2\xb1" "9dB\nthe most the ride boosts or cuts",
          false },
    };
    for (const auto& c : cases)
    {
        const auto result = TooltipText::forSituation (c.situation);
        const auto meterBracket =
            c.situation.control == Control::zoneMeter && c.situation.meterRegion != MeterBody;
        const auto expected = c.text == nullptr ? juce::String()
                              : meterBracket    ? zone (c.text)
                                                : juce::String (juce::CharPointer_UTF8 (c.text));
        SCOPED_TRACE (expected);
        ASSERT_EQ (result.has_value(), c.text != nullptr);
        if (result)
        {
            EXPECT_EQ (result->text, expected);
            EXPECT_EQ (result->bold, c.bold);
        }
    }
}

// The children hand the tooltip over to the editor as the mouse moves; the editor's tick keeps
// it up to date with the value and the button.
TEST_F (OpenEditor, TooltipFollowsTheMouseAcrossTheControls)
{
    processor.inputLevelDb = -30.0f; // a voice is present
    auto shown = [this]
    { return editor->tooltipLabel.isVisible() ? editor->tooltipLabel.getText() : juce::String(); };

    // Onto the target wheel: the help text, then the value once pressed, following the drag.
    target.setValue (-31.0, juce::sendNotificationSync);
    target.mouseEnter (mouseAt (target, { 20.0f, 90.0f }));
    EXPECT_TRUE (shown().startsWith ("indicator light"));
    target.mouseDown (mouseAt (target, { 20.0f, 90.0f }));
    EXPECT_EQ (shown(), "target -31dB");
    target.mouseDrag (mouseAt (target, { 20.0f, 110.0f }));
    editor->updateTooltipForComponent (&target, true); // the tick with the button held
    EXPECT_EQ (shown(), "target -29dB");
    target.mouseUp (mouseAt (target, { 20.0f, 110.0f }));
    editor->timerCallback(); // button up again
    EXPECT_TRUE (shown().startsWith ("indicator light"));

    // From one child to the next: the first one's leaving hides it, the second shows its own.
    target.mouseExit (mouseAt (target, { 60.0f, 90.0f }));
    EXPECT_EQ (editor->hoveredComponent, nullptr);
    EXPECT_FALSE (editor->tooltipVisible);
    EXPECT_EQ (shown(), "");
    push.mouseEnter (mouseAt (push, { 20.0f, 90.0f }));
    EXPECT_EQ (shown(), "louder +4dB");
    push.mouseExit (mouseAt (push, { 60.0f, 90.0f }));

    // The meter shows its text on the next tick; in silence its body keeps the bracket text,
    // and the strip between the handles clears it.
    meter.mouseMove (mouseAt (meter, { 8.0f, meter.geometry().upperBracketY() }));
    EXPECT_EQ (editor->hoveredComponent, &meter);
    EXPECT_EQ (shown(), "");
    editor->timerCallback();
    EXPECT_EQ (shown(), juce::String (juce::CharPointer_UTF8 ("ride zone \xc2\xb1"
                                                              "2dB")));
    processor.inputLevelDb = -60.0f;
    meter.mouseMove (mouseAt (meter, { 60.0f, 140.0f }));
    editor->timerCallback();
    EXPECT_TRUE (shown().startsWith ("ride zone"));
    meter.mouseMove (mouseAt (meter, { 8.0f, 140.0f }));
    EXPECT_EQ (editor->hoveredComponent, nullptr);
    EXPECT_EQ (shown(), "");
    meter.mouseMove (mouseAt (meter, { 60.0f, 140.0f }));
    meter.mouseExit (mouseAt (meter, { 200.0f, 140.0f }));
    EXPECT_EQ (editor->hoveredComponent, nullptr);
}

// The music column: each knob is a parameter's control for the host (a drag is one gesture) and
// for screen readers (named as the parameter), and the lamp follows whether a bed is heard.
TEST_F (OpenEditor, MusicKnobsAndLamp)
{
    auto& music = editor->musicControls;
    EXPECT_EQ (music.getBounds(), EditorLayout::musicControls);
    EXPECT_EQ (music.follow.getTitle(), "Music Follow");
    EXPECT_EQ (music.offset.getTitle(), "Vocal Over Music");
    EXPECT_TRUE (music.follow.getWantsKeyboardFocus());

    auto& knob = music.follow;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto gesturesBefore = host.begun;
    juce::Component& asComponent = knob;
    asComponent.mouseEnter (mouseAt (knob, centre));
    asComponent.mouseDown (mouseAt (knob, centre));
    asComponent.mouseDrag (mouseAt (knob, centre.translated (0.0f, -60.0f)));
    EXPECT_GT (raw (Parameters::musicFollow.id), 10.0f);
    EXPECT_TRUE (editor->tooltipLabel.getText().startsWith ("zone follows the music "))
        << editor->tooltipLabel.getText();
    asComponent.mouseUp (mouseAt (knob, centre.translated (0.0f, -60.0f)));
    EXPECT_EQ (host.begun, gesturesBefore + 1);
    EXPECT_EQ (host.begun, host.ended);
    EXPECT_EQ (host.changesOutsideGestures, 0);

    EXPECT_FALSE (music.isLampLit());
    processor.musicPresent = true;
    editor->timerCallback();
    EXPECT_TRUE (music.isLampLit());
}
