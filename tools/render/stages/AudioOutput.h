#pragma once

#include "PendingFile.h"

#include <juce_core/juce_core.h>

#include <memory>

// A rendered file being written: created under a temporary name (pending()), which the run puts in
// place together with the file's other outputs (Interruption::File::commit).
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    // Empty when the file is ready for writing; otherwise why it is not.
    virtual const juce::String& error() const noexcept = 0;

    // Writes planar frames. `written` receives them interleaved as they go to the file (for an
    // integer format, as they will read back; for a lossy one, as they went to the encoder).
    virtual bool write (const float* const* planar, int frames, float* written) = 0;

    // Completes the file under its temporary name and checks that all of it reached the disk;
    // returns an error text or nothing. After it the file can be read before it is put in place.
    virtual juce::String finish() = 0;

    // The file under its temporary name; one that is never put in place leaves nothing behind.
    virtual PendingFile& pending() noexcept = 0;

    // The writer for `format` ("wav", "flac", "ogg", "opus" or "mp3"). `bits` and `ceiling` are
    // for integer WAV and FLAC: no sample is written above the ceiling (linear), the one the
    // signal was held under (the plug-in's -1 dBFS, or a delivery's); `bitrateKbps` (0: the
    // encoder's default) is for the lossy formats.
    static std::unique_ptr<AudioOutput> create (const juce::File& target, const juce::String& format,
                                                double sampleRate, int channels, int bits, float ceiling,
                                                int bitrateKbps, int maximumFrames);
};
