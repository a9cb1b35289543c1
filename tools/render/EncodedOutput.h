#pragma once

#include "AudioOutput.h"
#include "PendingFile.h"

#include <vector>

struct sf_private_tag;

// FLAC, Ogg Vorbis, Opus and MP3 through libsndfile. FLAC keeps the -1 dBFS ceiling at 16 and
// 24 bits as the WAV writer does; the lossy formats are encoded from the floating-point frames.
class EncodedOutput final : public AudioOutput
{
public:
    EncodedOutput (const juce::File& target, const juce::String& format, double sampleRate, int channels,
                   int bits, int bitrateKbps, int maximumFrames);
    ~EncodedOutput() override;

    const juce::String& error() const noexcept override { return openError; }
    bool write (const float* const* planar, int frames, float* written) override;
    juce::String commit() override;

private:
    PendingFile pending;
    sf_private_tag* file = nullptr;
    juce::String openError;
    const int channels;
    const int bits; // 16 or 24 for FLAC, 0 for the lossy formats
    std::vector<int> steps;
};
