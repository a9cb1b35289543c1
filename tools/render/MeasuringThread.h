#pragma once

#include "ChunkRing.h"
#include "LevelTrace.h"
#include "LoudnessMeter.h"

#include <thread>

// Feeds a loudness meter and a level trace on a thread of its own while the caller goes on: the
// caller fills the buffer that next() gives it with interleaved frames and hands it over with
// measure().
class MeasuringThread
{
public:
    MeasuringThread (LoudnessMeter& meterToFeed, LevelTrace& traceToFeed, int chunkFloats);
    ~MeasuringThread();

    float* next() { return ring.beginFilling(); }
    void measure (int frames) { ring.finishFilling (frames); }

    // Waits for every chunk handed over; the meter then holds the whole signal.
    void finish();

private:
    LoudnessMeter& meter;
    LevelTrace& trace;
    ChunkRing ring;
    std::thread worker;
    bool finished = false;
};
