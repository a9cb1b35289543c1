#pragma once

#include "AudioOutput.h"
#include "ExitStatus.h"
#include "PendingFile.h"

#include <cstdint>
#include <memory>
#include <vector>

struct sf_private_tag;

// A file that libsndfile writes through this rather than through its own calls (its virtual
// I/O), so that every byte that does not reach the disk is known: libsndfile's MP3 and Vorbis
// writers say nothing of a write that failed, and a full disk only showed as a file that decodes
// short, as if the encoder had refused it. The callbacks take the object as their last argument.
class CheckedSoundFile
{
public:
    // Opens `file`, which must exist (a PendingFile's), for writing from its start, emptying it.
    explicit CheckedSoundFile (const juce::File& file);
    ~CheckedSoundFile();

    // Closes the file; whether every byte reached it.
    bool close();

    // Why a byte did not reach the file (a full disk, a size limit), or empty.
    juce::String errorText() const;

    static std::int64_t size (void* self);
    static std::int64_t seek (std::int64_t offset, int whence, void* self);
    static std::int64_t read (void* data, std::int64_t count, void* self);
    static std::int64_t write (const void* data, std::int64_t count, void* self);
    static std::int64_t tell (void* self);

    int descriptor = -1;

private:
    int error = 0; // the first errno
    std::int64_t position = 0;

    JUCE_DECLARE_NON_COPYABLE (CheckedSoundFile)
};

// FLAC, Ogg Vorbis, Opus and MP3 through libsndfile. FLAC keeps the ceiling at 16 and 24 bits as
// the WAV writer does; the lossy formats are encoded from the floating-point frames.
class EncodedOutput final : public AudioOutput
{
public:
    EncodedOutput (const juce::File& target, const juce::String& format, double sampleRate, int channels,
                   int bits, float ceiling, int bitrateKbps, int maximumFrames);
    ~EncodedOutput() override;

    const juce::String& error() const noexcept override { return openError; }
    bool write (const float* const* planar, int frames, float* written) override;
    juce::String finish() override;
    PendingFile& pending() noexcept override { return file; }

    // Whether the encoder writes `format` at this rate, channel count, bit depth (FLAC) and
    // bitrate (lossy): a second of silence is encoded into a temporary file in the system's
    // temporary folder and read back, which must give exactly that second (an MP3 whose first
    // frame cannot hold the header with the encoder's delay and padding would not). A refusal
    // (the encoder's or the file system's), or nothing.
    static Refusal probe (const juce::String& format, double sampleRate, int channels, int bits,
                          int bitrateKbps);

    // MP3's bitrates at a sample rate: the highest its MPEG version has, and the lowest at which
    // the first frame can hold the header that tells decoders the encoder's delay and padding
    // (below it the decoded file is longer than the input and starts late).
    static int mp3HighestKbps (double sampleRate);
    static int mp3LowestExactKbps (double sampleRate, int channels);

    // The rate a listener's decoder gives a file of `format` written at `sampleRate`: its own,
    // but 48 kHz for Opus, which every Opus decoder gives (libsndfile gives the rate written).
    static double rateHeard (const juce::String& format, double sampleRate)
    {
        return format == "opus" ? 48000.0 : sampleRate;
    }

private:
    PendingFile file;
    std::unique_ptr<CheckedSoundFile> disk;
    sf_private_tag* sound = nullptr;
    juce::String openError;
    const int channels;
    const int bits; // 16 or 24 for FLAC, 0 for the lossy formats
    const int highestStep;
    bool finished = false;
    std::vector<int> steps;
};
