#include "WavOutput.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rounds to the nearest integer (ties to even) by letting the addition of 1.5 * 2^52 do it;
// exact for every |value| below 2^51, and a plain loop of vector arithmetic.
int roundToStep (double value) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    return (int) ((value + shifter) - shifter);
}
} // namespace

int highestStepUnder (float ceiling, int bits)
{
    const auto fullScale = (double) (1 << (bits - 1));
    return (int) std::min (std::floor ((double) ceiling * fullScale), fullScale - 1.0);
}

WavOutput::WavOutput (const juce::File& target, double sampleRate, int channelsToWrite, int bitsPerSample,
                      float ceiling, int maximumFrames)
    : file (target)
    , channels (channelsToWrite)
    , bits (bitsPerSample)
    , highestStep (bitsPerSample < 32 ? highestStepUnder (ceiling, bitsPerSample) : 0)
{
    if (file.error().isNotEmpty())
    {
        openError = "cannot write " + target.getFullPathName() + ": " + file.error();
        return;
    }
    auto stream = std::make_unique<CheckedFileStream> (file.getFile(), written);
    if (! stream->openedOk())
    {
        openError = "cannot write " + target.getFullPathName() + ": " + written->error;
        return;
    }
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
    if (writer == nullptr)
    {
        openError = "cannot write " + juce::String (bits) + "-bit WAV at " + juce::String (sampleRate)
                    + " Hz to " + target.getFullPathName();
        return;
    }
    stream.release(); // the writer owns it now

    if (bits < 32)
        for (int c = 0; c < channels; ++c)
            steps[c].resize ((size_t) maximumFrames);
}

bool WavOutput::write (const float* const* planar, int frames, float* written)
{
    framesWritten += frames;
    if (bits == 32)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                written[i * channels + c] = planar[c][i];
        return writer->writeFromFloatArrays (planar, channels, frames);
    }

    const auto fullScale = (double) (1 << (bits - 1));
    const auto stepSize = 1.0f / (float) fullScale; // a power of two: the product is exact
    const auto highest = highestStep;
    const auto shift = 32 - bits;
    const int* columns[3] = {}; // the writer takes a list that ends with a null
    for (int c = 0; c < channels; ++c)
    {
        auto* out = steps[(size_t) c].data();
        const auto* in = planar[c];
        for (int i = 0; i < frames; ++i)
            out[i] = std::clamp (roundToStep ((double) in[i] * fullScale), -highest, highest);
        for (int i = 0; i < frames; ++i)
            written[i * channels + c] = (float) out[i] * stepSize;
        for (int i = 0; i < frames; ++i)
            out[i] = (int) ((unsigned) out[i] << shift);
        columns[c] = out;
    }
    return writer->write (columns, frames);
}

juce::String WavOutput::finish()
{
    if (finished)
        return {};
    finished = true;
    writer.reset(); // completes the file's header
    // The writer says nothing of a header or last samples that did not reach the disk: the
    // stream does, and the header read back must claim the frames that were written.
    const auto failure = "failed writing " + file.getTarget().getFullPathName();
    if (const auto error = CheckedFileStream::check (*written, file.getFile()); error.isNotEmpty())
        return failure + ": " + error;
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.getFile().createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples != framesWritten)
        return failure + ": it does not read back whole (disk full?)";
    return {};
}
