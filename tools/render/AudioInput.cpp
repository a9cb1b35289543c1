/*
 * Opens an audio file for reading through libsndfile, but takes channels, sample rate and length
 * from JUCE's reader wherever JUCE can parse the file. `open` checks the path first, then tries
 * both readers. It rejects files that are neither mono nor stereo, files outside 8 to 384 kHz, and
 * files where the two readers disagree. `read` fills interleaved float frames until the request is
 * met or libsndfile stops, and `stopReason` reports why it stopped. The destructor closes the
 * libsndfile handle.
 */
#include "AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

AudioInput::~AudioInput()
{
    if (file != nullptr)
        sf_close (file);
}

// An empty result means none of these checks failed. The folder check comes first because a folder
// also fails `existsAsFile`.
juce::String AudioInput::unreadableReason (const juce::File& path)
{
    const auto prefix = "cannot read " + path.getFullPathName() + ": ";
    if (path.isDirectory())
        return prefix + "it is a folder, not an audio file";
    if (! path.existsAsFile())
        return prefix + "no such file";
    if (! path.hasReadAccess())
        return prefix + "permission denied";
    return {};
}

std::unique_ptr<AudioInput> AudioInput::open (const juce::File& path, juce::String& error)
{
    const auto name = path.getFullPathName();
    // `error` is assigned on every path, and stays empty when the path passes.
    if (error = unreadableReason (path); error.isNotEmpty())
        return nullptr;

    // What the header claims, read the way the plug-in's hosts would read it; formats the
    // framework does not read (Opus, MP3) have only libsndfile's own count.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The JUCE reader supplies only header values and is freed on return; all decoding goes
    // through libsndfile.
    std::unique_ptr<juce::AudioFormatReader> header (formats.createReaderFor (path));

    std::unique_ptr<AudioInput> input (new AudioInput());
    SF_INFO sfInfo {};
    input->file = sf_open (name.toRawUTF8(), SFM_READ, &sfInfo);
    if (header == nullptr && input->file == nullptr)
    {
        error = "cannot read " + name
                + ": not an audio file this tool reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3)";
        return nullptr;
    }
    if (input->file == nullptr)
    {
        error = "cannot decode " + name + ": " + juce::String (sf_strerror (nullptr));
        return nullptr;
    }

    // JUCE's values are preferred when it read the file.
    const auto channels = header != nullptr ? (int) header->numChannels : sfInfo.channels;
    const auto sampleRate = header != nullptr ? header->sampleRate : (double) sfInfo.samplerate;
    if (channels < 1 || channels > 2)
    {
        error = "cannot ride " + name + ": it has " + juce::String (channels)
                + " channels; mono and stereo files only";
        return nullptr;
    }
    if (sampleRate < 8000.0 || sampleRate > 384000.0)
    {
        error = "cannot ride " + name + ": unsupported sample rate " + juce::String (sampleRate);
        return nullptr;
    }
    // If JUCE reports 44100 Hz and libsndfile 48000, the file is refused. Without a JUCE reader,
    // libsndfile's values are compared with themselves and always pass.
    if (sfInfo.channels != channels || sfInfo.samplerate != (int) sampleRate)
    {
        error = "cannot read " + name + ": its header contradicts itself";
        return nullptr;
    }

    input->fileInfo = { sampleRate, channels,
                        header != nullptr ? header->lengthInSamples : (juce::int64) sfInfo.frames };
    return input;
}

int AudioInput::read (float* interleaved, int frames)
{
    auto done = 0;
    while (done < frames)
    {
        // `sf_readf_float` can return fewer frames than asked, so the loop continues from `done`.
        // For example, in stereo with 512 frames asked and 300 returned, the next call writes from
        // float 600 and asks for 212.
        const auto n =
            sf_readf_float (file, interleaved + (size_t) done * (size_t) fileInfo.channels, frames - done);
        if (n <= 0)
            break;
        done += (int) n;
    }
    return done;
}

juce::String AudioInput::stopReason() const
{
    // An empty string means libsndfile reports no error, so a short read ended at the end of the
    // file.
    return sf_error (file) != SF_ERR_NO_ERROR ? juce::String (sf_strerror (file)) : juce::String();
}
