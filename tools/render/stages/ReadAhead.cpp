/*
 * Decodes on a thread of its own into a ring of four chunks, measuring each chunk's loudness and
 * level trace before handing it on; the thread ends after a short read or when the ring gives no
 * buffer, then closes the ring. finish() abandons the ring and joins the thread, once.
 */
#include "ReadAhead.h"

ReadAhead::ReadAhead (AudioInput& input, LoudnessMeter& inputLoudness, LevelTrace& inputTrace,
                      int chunkFrames)
    : ring (4, (size_t) chunkFrames * (size_t) input.info().channels)
    , reader (
          [this, &input, &inputLoudness, &inputTrace, chunkFrames]
          {
              for (;;)
              {
                  auto* buffer = ring.beginFilling();
                  if (buffer == nullptr)
                      break;
                  const auto n = input.read (buffer, chunkFrames);
                  if (n > 0)
                  {
                      inputLoudness.addInterleaved (buffer, n);
                      inputTrace.add (buffer, n);
                      ring.finishFilling (n);
                  }
                  if (n < chunkFrames)
                      break;
              }
              ring.close();
          })
{
}

ReadAhead::~ReadAhead() { finish(); }

void ReadAhead::finish()
{
    if (finished)
        return;
    finished = true;
    ring.abandon();
    reader.join();
}
