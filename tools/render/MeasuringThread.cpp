/*
 * The worker takes each filled chunk from the ring, works it and gives it back, stopping when
 * take() yields no samples; finish closes the ring, then joins.
 */
#include "MeasuringThread.h"

MeasuringThread::MeasuringThread (int chunkFloats, Work workToDo)
    : work (std::move (workToDo))
    , ring (4, (size_t) chunkFloats)
    , worker (
          [this]
          {
              for (auto chunk = ring.take(); chunk.samples != nullptr; chunk = ring.take())
              {
                  work (chunk.samples, chunk.frames);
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
