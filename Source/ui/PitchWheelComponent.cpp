/*
 * Turns a vertical slider into a wheel dragged by distance: mouseDown records the value and the
 * pointer's height, mouseDrag sets the value from that anchor, and the slider's own press and drag
 * handling is bypassed. The target wheel writes each change to the processor's referenceDb and
 * raises a flag the editor takes once per tick; the push wheel brackets each press with a host
 * change gesture that mouseUp or the destructor closes. The editor pointer is null until the
 * editor sets it, and each use checks it.
 */
#include "PitchWheelComponent.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr double dragDecibelsPerPixel = 0.1;
constexpr float scaleSpanDb = 30.0f; // the wheel's height covers 30 dB

const juce::Colour scaleInk { 0xff50463c };
const juce::Colour dotColour { 0x80ffffff };
const juce::Colour dotHaloColour { 0x33ffffff };
const juce::Colour fallbackThumbColour { 0xe6ffffff };

float scaleY (float levelDb, float displayedDb, float height)
{
    // Levels above the displayed one go up: with height 300 and -18 displayed, -8 dB lands at 150
    // - 10 x 300 / 30 = 50.
    return height / 2.0f - (levelDb - displayedDb) * height / scaleSpanDb;
}
} // namespace

PitchWheelComponent::PitchWheelComponent (bool isTarget, TaviroAudioProcessor& processorToControl)
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox)
    , processor (&processorToControl)
    , isTargetWheel (isTarget)
{
    if (isTargetWheel)
    {
        setRange (Parameters::target::minimum, Parameters::target::maximum, Parameters::target::step);
        setValue (processor->referenceDb.load(), juce::dontSendNotification);
    }
    else
    {
        setRange (Parameters::push.minimum, Parameters::push.maximum, Parameters::push.step);
        setValue (0.0, juce::dontSendNotification);
    }

    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderSnapsToMousePosition (false);

    // For screen readers; the push wheel's attachment gives it the parameter's own texts.
    setTitle (isTargetWheel ? "Target" : Parameters::push.name);
    textFromValueFunction = [] (double value) { return Parameters::decibelText ((float) value, 0); };

    if (isTargetWheel)
        onValueChange = [this]
        {
            // Only the target wheel writes here; the push wheel's value reaches its parameter
            // through the editor's attachment.
            processor->referenceDb.store ((float) getValue());
            targetChanged = true;
        };
}

// A press still open when the wheel goes has its gesture closed here.
PitchWheelComponent::~PitchWheelComponent() { endGesture(); }

void PitchWheelComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    if (editor != nullptr)
    {
        editor->hoveredComponent = this;
        editor->updateTooltipForComponent (this, false);
    }
}

void PitchWheelComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    if (editor != nullptr)
        editor->releaseTooltip (this);
}

// The press is not passed on to the slider: no slider drag begins and a press never jumps the
// value to the pointer.
void PitchWheelComponent::mouseDown (const juce::MouseEvent& e)
{
    // The intro glide ends first, so the anchor below is the parameter's value and not a frame of
    // the animation.
    endPushIntro();
    pressed = true;
    dragStartY = e.position.y;
    dragStartValue = (float) getValue();

    // Dragging "push" is a user's gesture; hosts record automation only between its beginning
    // and end. Every press opens one, the second of a double-click too: its release closes it
    // before the double-click's reset opens its own.
    if (! isTargetWheel && ! gestureOpen)
    {
        // Without the parameter no gesture opens and gestureOpen stays false.
        if (auto* push = processor->parameters.getParameter (Parameters::push.id))
        {
            push->beginChangeGesture();
            gestureOpen = true;
        }
    }

    if (editor != nullptr)
    {
        editor->hoveredComponent = this;
        editor->updateTooltipForComponent (this, true);
    }
}

void PitchWheelComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Dragging down raises the target; dragging up raises push.
    const auto direction = isTargetWheel ? 1.0 : -1.0;
    // Target wheel at -18, pointer 25 pixels lower: -18 + 25 x 0.1 = -15.5; on the push wheel the
    // same drag gives 2.5 below its start.
    const auto value =
        (double) dragStartValue + (double) (e.position.y - dragStartY) * direction * dragDecibelsPerPixel;
    // Clamped to the range and sent at once, so the target's onValueChange or the push attachment
    // sees every step.
    setValue (juce::jlimit (getMinimum(), getMaximum(), value), juce::sendNotificationSync);
}

void PitchWheelComponent::mouseUp (const juce::MouseEvent& e)
{
    Slider::mouseUp (e);
    pressed = false;
    endGesture();
}

void PitchWheelComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    endPushIntro();
    Slider::mouseWheelMove (e, wheel);
}

void PitchWheelComponent::endPushIntro()
{
    if (! isTargetWheel && editor != nullptr)
        editor->endPushIntro();
}

void PitchWheelComponent::endGesture()
{
    // The guard lets mouseUp and the destructor both call this and still close at most once.
    if (! gestureOpen)
        return;
    gestureOpen = false;
    if (auto* push = processor->parameters.getParameter (Parameters::push.id))
        push->endChangeGesture();
}

void PitchWheelComponent::stepSpin() noexcept
{
    constexpr int spinLength = 20;
    if (! spinActive)
        return;

    // spinTicks is not reset here; the editor zeroes it when it starts the spin. At tick 10, x =
    // 0.5 and the offset is 3 x 0.125 = 0.375 dB; tick 20 ends it.
    const auto x = (float) ++spinTicks / (float) spinLength;
    if (x >= 1.0f)
    {
        spinActive = false;
        spinOffsetDb = 0.0f;
    }
    else
    {
        spinOffsetDb = 3.0f * (1.0f - x) * (1.0f - x) * (1.0f - x);
    }
}

void PitchWheelComponent::valueChanged()
{
    // A host may send "push" a value that is not a number, and the attachment passes it on as
    // it came. The parameter itself then reads its default; so does the wheel.
    if (! std::isfinite (getValue()))
        setValue (getDoubleClickReturnValue(), juce::dontSendNotification);
}

std::vector<PitchWheelComponent::ScaleMark>
PitchWheelComponent::visibleScale (float displayedDb, double minimum, double maximum, float height)
{
    std::vector<ScaleMark> marks;
    // Marks run from 60 dB below the range to 60 above it, 5 dB apart counting from the minimum,
    // so the scale rolls on past the range's ends.
    for (auto d = minimum - 60.0; d <= maximum + 60.0; d += 5.0)
    {
        const auto y = scaleY ((float) d, displayedDb, height);
        // A 20-pixel margin keeps numbers that are half outside the wheel drawn as they slide off.
        if (y < -20.0f || y > height + 20.0f)
            continue;
        const auto decibels = (int) d;
        marks.push_back ({ decibels, y, decibels % 10 == 0 ? 0.9f : 0.6f });
    }
    return marks;
}

std::optional<float> PitchWheelComponent::inputDotY (float levelDb, float displayedDb, float height)
{
    const auto y = scaleY (levelDb, displayedDb, height);
    // Unlike the scale, no margin: a dot beyond the wheel's edges is not drawn.
    if (y >= 0.0f && y <= height)
        return y;
    return std::nullopt;
}

void PitchWheelComponent::paint (juce::Graphics& g)
{
    if (isTargetWheel)
        paintTargetScale (g);
    else
        paintPushThumb (g);
}

void PitchWheelComponent::paintTargetScale (juce::Graphics& g)
{
    // The spin shifts only the drawing; the value stays.
    const auto displayedDb = (float) getValue() + spinOffsetDb;
    const auto height = (float) getHeight();

    g.setFont (10.0f);
    for (const auto& mark : visibleScale (displayedDb, getMinimum(), getMaximum(), height))
    {
        g.setColour (scaleInk.withAlpha (mark.alpha));
        g.drawText (juce::String (mark.decibels), juce::Rectangle<int> (12, (int) (mark.y - 7.0f), 24, 14),
                    juce::Justification::centredRight, false);
    }

    if (const auto y = inputDotY (inputLevelDb, displayedDb, height))
    {
        // The dot sits 20 pixels right of centre; the larger translucent halo is filled over it.
        const auto cx = (float) getWidth() / 2.0f + 20.0f;
        g.setColour (dotColour);
        g.fillEllipse (cx - 2.25f, *y - 2.25f, 4.5f, 4.5f);
        g.setColour (dotHaloColour);
        g.fillEllipse (cx - 3.75f, *y - 3.75f, 7.5f, 7.5f);
    }
}

void PitchWheelComponent::paintPushThumb (juce::Graphics& g)
{
    // Proportion is 0 at the minimum and 1 at the maximum; 1 - proportion puts the maximum at the
    // top.
    const auto proportion = (float) ((getValue() - getMinimum()) / (getMaximum() - getMinimum()));
    const auto width = (float) getWidth(), height = (float) getHeight();

    if (thumbImage.isValid())
    {
        const auto iw = (float) thumbImage.getWidth(), ih = (float) thumbImage.getHeight();
        // The thumb image is drawn at half its pixel size.
        g.drawImage (thumbImage, (int) ((width - iw / 2.0f) / 2.0f + 2.5f),
                     (int) ((1.0f - proportion) * (height - ih / 2.0f + 1.0f) + 2.0f), (int) (iw / 2.0f),
                     (int) (ih / 2.0f), 0, 0, thumbImage.getWidth(), thumbImage.getHeight());
    }
    else
    {
        g.setColour (fallbackThumbColour);
        g.fillRect (0.0f, (1.0f - proportion) * height - 1.5f, width, 3.0f);
    }
}
