// The whole editor rendered headless and compared with reference pictures kept in tests/data.
// Each render is also written next to the test binary as <name>_actual.png for a person to
// look at. After a deliberate change of the look:
//     TAVIRO_REGENERATE_SNAPSHOTS=1 xvfb-run -a build/tests/taviro_tests --gtest_filter='EditorSnapshot.*'
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, position, now, 1, false);
}

// A fixed moment of an open editor with a voice present: the opening animations over, the
// glow's swell near its height, the light up left, the meter's bars fully faded in.
struct SnapshotEditor
{
    SnapshotEditor()
    {
        processor.inputLevelDb = -36.0f;
        processor.outputLevelDb = -28.5f;
        processor.signalPresent = true;
        for (int tick = 0; tick < 40; ++tick)
        {
            editor->timerCallback();
            editor->glowOverlay->timerCallback();
        }
        editor->glowOverlay->setLightPosition (0.2f, 0.15f);
        for (int paint = 0; paint < 8; ++paint) // the meter's fade advances with its paints
            editor->zoneMeter.createComponentSnapshot (editor->zoneMeter.getLocalBounds());
    }

    TaviroAudioProcessor processor;
    std::unique_ptr<TaviroAudioProcessorEditor> editor { static_cast<TaviroAudioProcessorEditor*> (
        processor.createEditor()) };
};

void expectMatchesReference (juce::Component& editor, const juce::String& name)
{
    const auto actual = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (actual.getBounds(), juce::Rectangle<int> (0, 0, 413, 438));

    juce::PNGImageFormat png;
    const auto written = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile (name + "_actual.png");
    written.deleteFile();
    {
        juce::FileOutputStream stream (written);
        png.writeImageToStream (actual, stream);
    }

    const auto reference = juce::File (TAVIRO_TEST_DATA_DIR).getChildFile (name + ".png");
    if (juce::SystemStats::getEnvironmentVariable ("TAVIRO_REGENERATE_SNAPSHOTS", {}).isNotEmpty())
    {
        ASSERT_TRUE (written.copyFileTo (reference));
        GTEST_SKIP() << "reference re-recorded in " << reference.getFullPathName();
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << "missing " << reference.getFullPathName();
    ASSERT_EQ (expected.getBounds(), actual.getBounds());

    // Tolerance for font and anti-aliasing differences between machines: every channel
    // within 24 levels, and on average within 1.
    double total = 0;
    int worst = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            for (auto [p, q] : { std::pair<int, int> { a.getRed(), e.getRed() },
                                 { a.getGreen(), e.getGreen() },
                                 { a.getBlue(), e.getBlue() },
                                 { a.getAlpha(), e.getAlpha() } })
            {
                total += std::abs (p - q);
                worst = std::max (worst, std::abs (p - q));
            }
        }
    EXPECT_LE (worst, 24) << "see " << written.getFullPathName();
    EXPECT_LE (total / (actual.getWidth() * actual.getHeight() * 4.0), 1.0)
        << "see " << written.getFullPathName();
}
} // namespace

// Bars, brackets with the upper handle hovered, the target scale with its input dot, and the
// push thumb, each in its slot.
TEST (EditorSnapshot, MatchesTheReferencePicture)
{
    SnapshotEditor open;
    auto& meter = open.editor->zoneMeter;
    meter.mouseMove (mouseAt (meter, { 10.0f, meter.geometry().upperBracketY() }));
    ASSERT_EQ (meter.hoverMode, UpperBracket);
    expectMatchesReference (*open.editor, "editor_snapshot");
}

// The tooltip line reading out the value while the push wheel is dragged.
TEST (EditorSnapshot, TooltipLineShowsTheValueWhileDragging)
{
    SnapshotEditor open;
    auto& push = open.editor->pushWheel;
    push.mouseEnter (mouseAt (push, { 20.0f, 90.0f }));
    push.mouseDown (mouseAt (push, { 20.0f, 90.0f }));
    push.mouseDrag (mouseAt (push, { 20.0f, 65.0f }));
    open.editor->updateTooltipForComponent (&push, true);
    ASSERT_EQ (open.editor->tooltipLabel.getText(), "louder +6dB");
    expectMatchesReference (*open.editor, "editor_snapshot_tooltip");
    push.mouseUp (mouseAt (push, { 20.0f, 65.0f }));
}
