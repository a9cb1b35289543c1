#include "MeasuringThread.h"

MeasuringThread::MeasuringThread (LoudnessMeter& meterToFeed, LevelTrace& traceToFeed, int chunkFloats)
    : meter (meterToFeed)
    , trace (traceToFeed)
    , ring (4, (size_t) chunkFloats)
    , worker (
          [this]
          {
              for (auto chunk = ring.take(); chunk.samples != nullptr; chunk = ring.take())
              {
                  meter.addInterleaved (chunk.samples, chunk.frames);
                  trace.add (chunk.samples, chunk.frames);
                  ring.giveBack();
              }
          })
{
}

MeasuringThread::~MeasuringThread() { finish(); }

void MeasuringThread::finish()
{
    if (finished)
        return;
    finished = true;
    ring.close();
    worker.join();
}
