#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// A stream into a file that notices every byte that did not reach it: a full disk shortens a
// write without an error, and the framework's own file stream forgets a failure on its last
// flush. What happened outlives the stream (an audio writer deletes the stream it was given), in
// an Outcome the writer's owner keeps.
class CheckedFileStream final : public juce::OutputStream
{
public:
    struct Outcome
    {
        juce::String error;     // the first failure; empty while every byte was written
        juce::int64 length = 0; // the file's length as written
        bool closed = false;
    };

    // Opens `file`, which must exist (a PendingFile's), for writing from its start, emptying it.
    CheckedFileStream (const juce::File& file, std::shared_ptr<Outcome> outcome);
    ~CheckedFileStream() override; // writes what is buffered and closes the file

    bool openedOk() const noexcept { return descriptor >= 0; }

    void flush() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

    // The outcome of writing `file` through `write`, once the stream is gone: an error text or
    // nothing (a file on disk shorter than what was written is a failure too).
    static juce::String check (const Outcome& outcome, const juce::File& file);

private:
    bool writeOut (const char* data, size_t numBytes);
    void fail (const juce::String& why);

    const juce::File file;
    const std::shared_ptr<Outcome> outcome;
    int descriptor = -1;
    juce::int64 position = 0;
    std::vector<char> buffer;
    juce::int64 bufferStart = 0; // where the buffered bytes go in the file
};
