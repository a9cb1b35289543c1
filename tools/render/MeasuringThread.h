#pragma once

#include "ChunkRing.h"

#include <functional>
#include <thread>

// Does the work on the rendered frames (writing, metering, tracing) on a thread of its own while
// the caller goes on riding: the caller fills the buffer that next() gives it and hands it over
// with measure(); `work` then gets the buffer and the number of frames, in order.
class MeasuringThread
{
public:
    using Work = std::function<void (const float* chunk, int frames)>;

    MeasuringThread (int chunkFloats, Work work);
    ~MeasuringThread();

    float* next() { return ring.beginFilling(); }
    void measure (int frames) { ring.finishFilling (frames); }

    // Waits until every chunk handed over has been worked on.
    void finish();

private:
    Work work;
    ChunkRing ring;
    std::thread worker;
    bool finished = false;
};
