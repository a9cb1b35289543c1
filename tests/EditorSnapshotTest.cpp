// The whole editor rendered headless and compared with reference pictures kept in tests/data.
// Each render is also written next to the test binary as <name>_actual.png for a person to
// look at. After a deliberate change of the look:
//     TAVIRO_REGENERATE_SNAPSHOTS=1 xvfb-run -a build/tests/taviro_tests --gtest_filter='EditorSnapshot.*'
#include "support/BlockFeeder.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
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

// A music bed heard on the sidechain, followed: the MUSIC lamp lit, the brackets moved up with the
// music, the notch at the music's level, and the OVER knob's value in the tooltip line.
TEST (EditorSnapshot, TheZoneMovedByTheMusic)
{
    SnapshotEditor open;
    open.processor.musicPresent = true;
    open.processor.musicLevelDb = -27.0f;
    open.processor.musicMoveDb = 6.0f; // the wheel's -31, moved to -25
    setParameter (open.processor, Parameters::musicFollow.id, 100.0f);
    setParameter (open.processor, Parameters::musicOffset.id, 2.0f);
    open.editor->timerCallback();
    EXPECT_TRUE (open.editor->musicControls.isLampLit());
    EXPECT_LT (open.editor->zoneMeter.geometry().upperBracketY(),
               open.editor->zoneMeter.geometry().centreY() - 2.0f * open.editor->zoneMeter.getHeight() / 33.0f
                   - 20.0f);
    auto& over = open.editor->musicControls.offset;
    over.mouseEnter (mouseAt (over, { 20.0f, 20.0f }));
    EXPECT_EQ (open.editor->tooltipLabel.getText(), "vocal 2.0 dB over the music");
    expectMatchesReference (*open.editor, "editor_snapshot_music");
}
