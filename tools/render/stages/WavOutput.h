#pragma once

#include "AudioOutput.h"
#include "CheckedFileStream.h"
#include "PendingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// The rendered WAV file: 16 or 24-bit integer or 32-bit float, written under a temporary name
// and put in place when complete. Integer samples are rounded to the nearest step, except that
// no step lies above the ceiling the signal was held under (the plug-in's -1 dBFS, or a
// delivery's true-peak ceiling): a sample that would round past it takes the highest step below
// it. The ceiling only catches rounding, never the signal itself: the stage before it held the
// signal there, and what it delivered is what the file holds.
class WavOutput final : public AudioOutput
{
public:
    WavOutput (const juce::File& target, double sampleRate, int channels, int bits, float ceiling,
               int maximumFrames);

    // Empty when the file is ready for writing; otherwise why it is not.
    const juce::String& error() const noexcept override { return openError; }

    // Writes planar frames. `written` receives them interleaved exactly as they will read back.
    bool write (const float* const* planar, int frames, float* written) override;

    // Completes the header and checks the file on disk: every byte written, and the frames its
    // header claims the ones that were written.
    juce::String finish() override;
    PendingFile& pending() noexcept override { return file; }

private:
    PendingFile file;
    const std::shared_ptr<CheckedFileStream::Outcome> written =
        std::make_shared<CheckedFileStream::Outcome>();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::String openError;
    const int channels;
    const int bits;
    const int highestStep;
    juce::int64 framesWritten = 0;
    bool finished = false;
    std::vector<int> steps[2]; // integer samples, left-justified in 32 bits as the writer takes them
};

// The largest integer step of a `bits`-bit sample that lies at or below `ceiling` (linear).
int highestStepUnder (float ceiling, int bits);
