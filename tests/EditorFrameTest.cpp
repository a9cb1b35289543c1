/*
 * Exercises the plugin editor against a real processor: its fixed layout, the opening animations,
 * the logo link, the timer that carries processor values into the child controls, painting without
 * a background, shared pictures and the tooltip line. Each editor comes from createEditor and is
 * cast to the concrete type so that its public children can be read directly. Time advances only
 * by calling timerCallback by hand, one call per tick, so every animation is checked at exact tick
 * counts. State the editor keeps private is read through the probe.
 */
#include "support/BlockFeeder.h"
#include "support/EditorProbe.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using Probe = TaviroEditorProbe;

// Counts what the host would hear about parameter changes.
struct HostListener : public juce::AudioProcessorListener
{
    // Each call is one change the host would be told about, so a count of zero proves that nothing
    // reached the host.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};

// The processor is declared before the editor, so members are destroyed in reverse order and the
// editor goes first, while its processor still exists.
struct EditorFixture : public ::testing::Test
{
    TaviroAudioProcessor processor;
    std::unique_ptr<TaviroAudioProcessorEditor> editor { static_cast<TaviroAudioProcessorEditor*> (
        processor.createEditor()) };
};
} // namespace

TEST_F (EditorFixture, ChildrenSitOverTheirSlots)
{
    // The window is fixed at 413 x 438, and each slot below is in that window's pixels.
    EXPECT_EQ (editor->getWidth(), 413);
    EXPECT_EQ (editor->getHeight(), 438);
    EXPECT_FALSE (editor->isResizable());

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &editor->targetWheel, { 96, 141, 52, 185 } },    { &editor->zoneMeter, { 153, 141, 111, 185 } },
        { &editor->pushWheel, { 271, 141, 47, 185 } },     { &editor->tooltipLabel, { 56, 341, 300, 36 } },
        { editor->glowOverlay.get(), { 0, 0, 413, 438 } },
    };
    for (const auto& [child, bounds] : layout)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    EXPECT_FALSE (editor->tooltipLabel.isVisible());
    // The overlay must be the last child so that it draws over the controls, and it must ignore
    // clicks so that clicks still reach the controls beneath it.
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), editor->glowOverlay.get());
    bool clicks = true, childClicks = true;
    editor->glowOverlay->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
}

// Pairs of values show the glide: for push 4 the wheel starts 2.7 dB low at 1.3 and reaches 1.3 +
// 1.5 = 2.8 at tick 5 and 3.7 at tick 10. It settles at 4.0 by tick 15, and each case checks that
// the parameter itself never moves.
TEST (EditorOpening, PushWheelGlidesUpWithoutTouchingThePushParameter)
{
    struct Case
    {
        float push;
        float before, afterTick5, afterTick10, atTick15;
    };
    const Case cases[] = {
        { 4.0f, 1.3f, 2.8f, 3.7f, 4.0f },
        { -6.0f, -6.0f, -6.0f, -6.0f, -6.0f }, // the drop is held at the range's bottom
        { 12.0f, 9.3f, 10.8f, 11.7f, 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.push);
        TaviroAudioProcessor processor;
        // The push value is set before the editor exists, so the opening glide starts from it.
        setParameter (processor, Parameters::push.id, c.push);
        HostListener host;
        // The listener is attached before the editor is built, so a parameter write made during
        // construction or the glide would also be counted.
        processor.addListener (&host);
        std::unique_ptr<TaviroAudioProcessorEditor> editor (
            static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));

        EXPECT_NEAR (editor->pushWheel.getValue(), c.before, 1e-4);
        for (int tick = 1; tick <= 16; ++tick)
        {
            editor->timerCallback();
            if (tick == 5)
            {
                EXPECT_NEAR (editor->pushWheel.getValue(), c.afterTick5, 1e-4);
            }
            if (tick == 10)
            {
                EXPECT_NEAR (editor->pushWheel.getValue(), c.afterTick10, 1e-4);
            }
            // From tick 15 on, the wheel must stay on the target value and the intro flag must be
            // off.
            if (tick >= 15)
            {
                EXPECT_NEAR (editor->pushWheel.getValue(), c.atTick15, 1e-4);
                EXPECT_FALSE (Probe::pushIntroActive (*editor));
            }
            EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue ("push"), c.push);
        }
        EXPECT_EQ (host.changes, 0);
        editor.reset();
        // The host listener dies at the end of each pass, before the processor, so it is removed
        // while both still exist.
        processor.removeListener (&host);
    }
}

// The target scale opens drawn 3 dB off. The offset shrinks each tick, to 2.572 after tick 1 and
// 0.375 after tick 10, and is exactly 0 with the spin over from tick 20.
TEST_F (EditorFixture, TargetScaleRollsIntoPlace)
{
    EXPECT_TRUE (editor->targetWheel.spinActive);
    EXPECT_FLOAT_EQ (editor->targetWheel.spinOffsetDb, 3.0f);

    const std::pair<int, float> expected[] = {
        { 1, 2.572f }, { 10, 0.375f }, { 19, 0.000375f }, { 20, 0.0f }, { 25, 0.0f }
    };
    int tick = 0;
    for (const auto& [atTick, offset] : expected)
    {
        // The tick counter carries across checkpoints, so each checkpoint is a total count of
        // ticks since opening.
        while (tick < atTick)
        {
            editor->timerCallback();
            ++tick;
        }
        EXPECT_NEAR (editor->targetWheel.spinOffsetDb, offset, 1e-3f) << "tick " << atTick;
        EXPECT_EQ (editor->targetWheel.spinActive, atTick < 20) << "tick " << atTick;
    }
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -31.0f); // the spin is drawn, never stored
}

TEST_F (EditorFixture, LogoOpensTheCataloguePage)
{
    std::vector<juce::String> opened;
    // The browser call is replaced by a capture, so the test only records the URL.
    editor->openInBrowser = [&] (const juce::URL& url) { opened.push_back (url.toString (false)); };

    // The logo area runs from x 186 to 225 and from y 23 to 87, edges included. One pixel beyond
    // any edge, such as x 185 or y 88, opens nothing.
    const std::pair<juce::Point<int>, bool> cases[] = {
        { { 186, 23 }, true },  { { 225, 87 }, true },  { { 186, 87 }, true },
        { { 205, 50 }, true },  { { 185, 50 }, false }, { { 226, 50 }, false },
        { { 200, 22 }, false }, { { 200, 88 }, false }, { { 20, 400 }, false },
    };
    for (const auto& [position, opens] : cases)
    {
        opened.clear();
        editor->mouseUp (mouseAt (*editor, position.toFloat()));
        EXPECT_EQ (opened.size(), opens ? 1u : 0u) << position.toString();
        if (opens && ! opened.empty())
        {
            EXPECT_TRUE (opened.front().endsWith ("/all-plugins")) << opened.front();
        }
        // The static hit test must agree with what mouseUp did at the same point.
        EXPECT_EQ (TaviroAudioProcessorEditor::isInLogoArea (position), opens) << position.toString();
    }
}

TEST_F (EditorFixture, TimerCarriesTheProcessorsValuesIntoTheChildren)
{
    processor.outputLevelDb = -12.5f;
    processor.inputLevelDb = -21.0f;
    processor.signalPresent = true;
    // A single tick is enough to copy both levels and the signal flag into the children.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->zoneMeter.outputLevelDb, -12.5f);
    EXPECT_FLOAT_EQ (editor->targetWheel.inputLevelDb, -21.0f);
    EXPECT_TRUE (editor->glowOverlay->isSignalActive());

    processor.signalPresent = false;
    editor->timerCallback();
    EXPECT_FALSE (editor->glowOverlay->isSignalActive());

    // The light position always lies inside the window, also for a pointer outside it.
    const auto light = editor->glowOverlay->getLightPosition();
    EXPECT_TRUE (light.x >= 0.0f && light.x <= 1.0f && light.y >= 0.0f && light.y <= 1.0f);
}

TEST_F (EditorFixture, ReopeningPlaysTheOpeningAgainAndLeavesTheProcessorAlone)
{
    // Thirty ticks run every opening animation to its end before the editor is closed.
    for (int tick = 0; tick < 30; ++tick)
        editor->timerCallback();
    editor.reset();

    // A second editor on the same processor plays the opening from the start again. The push
    // parameter keeps its default of 4 and the reference stays at -31.
    editor.reset (static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
    EXPECT_TRUE (editor->targetWheel.spinActive);
    EXPECT_TRUE (Probe::pushIntroActive (*editor));
    EXPECT_TRUE (editor->glowOverlay->isFlashActive());
    EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue ("push"), 4.0f);
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -31.0f);
}

TEST_F (EditorFixture, MissingBackgroundFallsBackToTheFillColour)
{
    // With an empty background image, paint must fill the whole window with the plain colour,
    // checked at both corners and the centre.
    Probe::backgroundImage (*editor) = juce::Image();
    juce::Image image (juce::Image::ARGB, 413, 438, true);
    juce::Graphics g (image);
    editor->paint (g);
    for (auto point : { juce::Point<int> (0, 0), { 206, 200 }, { 412, 437 } })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), juce::Colour (0xffc8b9aa)) << point.toString();
}

TEST (EditorPictures, AreDecodedOnceAndShared)
{
    TaviroAudioProcessor processor;
    std::unique_ptr<TaviroAudioProcessorEditor> a (
        static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
    std::unique_ptr<TaviroAudioProcessorEditor> b (
        static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
    const auto& first = Probe::backgroundImage (*a);
    ASSERT_TRUE (first.isValid());
    // The background is 826 x 876, twice the window in each direction. Two editors point at the
    // same pixel data, so the pictures are decoded once.
    EXPECT_EQ (first.getWidth(), 826);
    EXPECT_EQ (first.getHeight(), 876);
    EXPECT_EQ (first.getPixelData(), Probe::backgroundImage (*b).getPixelData());
    EXPECT_EQ (a->pushWheel.thumbImage.getBounds(), juce::Rectangle<int> (0, 0, 99, 47));
    EXPECT_EQ (a->zoneMeter.handleImage.getBounds(), juce::Rectangle<int> (0, 0, 40, 22));
}

TEST_F (EditorFixture, TooltipTextsReadTheControls)
{
    struct Case
    {
        std::function<void()> setUp;
        juce::Component* component;
        bool dragging;
        const char* text;
    };
    auto& target = editor->targetWheel;
    auto& push = editor->pushWheel;
    auto& meter = editor->zoneMeter;
    auto width = [this] (float w) { setParameter (processor, Parameters::zoneWidth.id, w); };

    const juce::String plusMinus (juce::CharPointer_UTF8 ("\xc2\xb1"));
    // Cases run in order and share one editor, so a value set by one case carries into later ones.
    // Shown values are cut toward zero: -17.9 reads -17 and 2.6 reads +2, while -0.4 reads 0dB
    // with no sign. The zone shows half its width, so 4 gives ±2 and 3.9 gives ±1. The target hint
    // appears only when not dragging and with the input at -30, not at -50.
    const Case cases[] = {
        { [&] { target.setValue (-31.0); }, &target, false, "target -31dB" },
        { [&] { target.setValue (-17.9); }, &target, false, "target -17dB" },
        { [&] { target.setValue (-6.0); }, &target, false, "target -6dB" },
        { [&] { processor.inputLevelDb = -30.0f; }, &target, false,
          "indicator light shows original input level\nset target to average input level" },
        { [&] { processor.inputLevelDb = -30.0f; }, &target, true, "target -6dB" },
        { [&] { processor.inputLevelDb = -50.0f; }, &target, false, "target -6dB" },
        { [&] { push.setValue (4.0); }, &push, false, "louder +4dB" },
        { [&] { push.setValue (0.0); }, &push, false, "louder +0dB" },
        { [&] { push.setValue (2.6); }, &push, false, "louder +2dB" },
        { [&] { push.setValue (-0.4); }, &push, false, "louder 0dB" },
        { [&] { push.setValue (-6.0); }, &push, false, "louder -6dB" },
        { [&] { push.setValue (12.0); }, &push, true, "louder +12dB" },
        { [&]
          {
              width (4.0f);
              meter.hoverMode = UpperBracket;
          },
          &meter, false,
          "ride zone \xc2\xb1"
          "2dB" },
        { [&]
          {
              width (3.9f);
              meter.hoverMode = LowerBracket;
          },
          &meter, false,
          "ride zone \xc2\xb1"
          "1dB" },
        { [&]
          {
              width (30.0f);
              meter.dragMode = UpperBracket;
              meter.hoverMode = MeterBody;
          },
          &meter, true,
          "ride zone \xc2\xb1"
          "15dB" },
        { [&]
          {
              // The drag from the case before is cleared, so the hovered meter body alone picks
              // the text.
              meter.dragMode = NoRegion;
              processor.inputLevelDb = -20.0f;
          },
          &meter, false, "bold meter shows processed output level\nfaded meter shows original input level" },
    };

    for (const auto& c : cases)
    {
        c.setUp();
        editor->updateTooltipForComponent (c.component, c.dragging);
        EXPECT_EQ (editor->tooltipLabel.getText(), juce::String (juce::CharPointer_UTF8 (c.text)));
        // Every case must also leave the tooltip shown, not only set its text.
        EXPECT_TRUE (editor->tooltipVisible);
    }

    // A meter body in silence has nothing to say: the last text stays.
    processor.inputLevelDb = -60.0f;
    // With the input at -60 the meter body gives no text, and neither does a null component or the
    // editor itself, so the earlier meter text stays.
    editor->updateTooltipForComponent (&meter, false);
    EXPECT_TRUE (editor->tooltipLabel.getText().startsWith ("bold meter"));
    editor->updateTooltipForComponent (nullptr, false);
    editor->updateTooltipForComponent (editor.get(), false);
    EXPECT_TRUE (editor->tooltipLabel.getText().startsWith ("bold meter"));
}
