#pragma once

#include <juce_core/juce_core.h>

#include <memory>

struct sf_private_tag;

// An audio file opened for reading: WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 (all that
// libsndfile reads), one or two channels.
// Decoding goes through libsndfile, which says how many frames it could really read and why it
// stopped; the number of frames the file's header claims comes from its header alone, so that
// a file that claims more than it holds is noticed.
class AudioInput
{
public:
    struct Info
    {
        double sampleRate = 0;
        int channels = 0;
        juce::int64 framesClaimed = 0;
    };

    ~AudioInput();

    // Why a path cannot be an input at all (a folder, missing, unreadable), or empty; checked
    // for every input before any work, and again on opening.
    static juce::String unreadableReason (const juce::File& path);

    // The file ready for reading, or nothing with the reason in `error`.
    static std::unique_ptr<AudioInput> open (const juce::File& file, juce::String& error);

    const Info& info() const noexcept { return fileInfo; }

    // Reads up to `frames` frames, interleaved, and returns how many it read. Fewer than asked
    // means the file ends here or cannot be decoded any further (see stopReason).
    int read (float* interleaved, int frames);

    // Why reading stopped early: empty when the file simply ended.
    juce::String stopReason() const;

private:
    AudioInput() = default;

    sf_private_tag* file = nullptr; // libsndfile's SNDFILE
    Info fileInfo;
};
