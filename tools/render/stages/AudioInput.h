#pragma once

#include <juce_core/juce_core.h>

#include <memory>

struct sf_private_tag;
struct mpg123_handle_struct;

// An audio file opened for reading: WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 (all that
// libsndfile reads), one or two channels.
// Decoding goes through libsndfile, which says how many frames it could really read and why it
// stopped; the number of frames the file's header claims comes from its header alone, so that
// a file that claims more than it holds is noticed. MP3 (an MPEG audio stream behind any ID3
// tags, as libsndfile tells one) is decoded by libmpg123, quiet, to its real end: its length is known only
// from the encoder's Info header, which libmpg123 reads (then a stream that ends earlier is damaged); without
// one, libsndfile would stop at an estimate from the first frame, and the length is whatever decodes.
class AudioInput
{
public:
    struct Info
    {
        double sampleRate = 0;
        int channels = 0;
        juce::int64 framesClaimed = 0; // an estimate when the length is not known
        bool lengthKnown = true;       // false: only decoding to the end tells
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

    bool openMp3 (const juce::File& path, juce::String& error);

    sf_private_tag* file = nullptr; // libsndfile's SNDFILE
    mpg123_handle_struct* mp3 = nullptr;
    juce::String mp3StopReason;
    Info fileInfo;
};
