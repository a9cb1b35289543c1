#pragma once

#include "AudioInput.h"
#include "ChunkRing.h"
#include "LevelTrace.h"
#include "LoudnessMeter.h"

#include <thread>

// Decodes the input ahead of the ride on a thread of its own, and measures its loudness and
// level trace there, so that the decoder and the input's measures run beside the ride.
class ReadAhead
{
public:
    ReadAhead (AudioInput& input, LoudnessMeter& inputLoudness, LevelTrace& inputTrace, int chunkFrames);
    ~ReadAhead();

    // The next decoded chunk, interleaved; `samples` is null once the input has no more. Valid
    // until done() is called.
    ChunkRing::Chunk next() { return ring.take(); }
    void done() { ring.giveBack(); }

    // Waits for the reading thread; then the input's stop reason and its loudness are final.
    void finish();

private:
    ChunkRing ring;
    std::thread reader;
    bool finished = false;
};
