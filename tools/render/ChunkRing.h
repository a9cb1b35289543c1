#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

// Chunks of audio passed from one thread to another through a fixed ring of buffers: the
// producer fills free buffers in turn, the consumer takes them in the same order and hands
// them back. Either side waits only when the ring is full or empty.
class ChunkRing
{
public:
    ChunkRing (int slots, size_t floatsPerSlot)
        : buffers ((size_t) slots, std::vector<float> (floatsPerSlot))
        , frames ((size_t) slots, 0)
    {
    }

    // Producer: the next buffer to fill, once it is free; null when the consumer has left.
    float* beginFilling()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return filled < (int) buffers.size() || abandoned; });
        if (abandoned)
            return nullptr;
        return buffers[(size_t) ((first + filled) % (int) buffers.size())].data();
    }

    // Producer: the buffer from beginFilling() now holds `count` frames.
    void finishFilling (int count)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            frames[(size_t) ((first + filled) % (int) buffers.size())] = count;
            ++filled;
        }
        changed.notify_all();
    }

    // Producer: nothing more will come.
    void close()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            closed = true;
        }
        changed.notify_all();
    }

    struct Chunk
    {
        const float* samples = nullptr; // null when the ring is closed and empty
        int frames = 0;
    };

    // Consumer: the oldest filled buffer, once there is one.
    Chunk take()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return filled > 0 || closed; });
        if (filled == 0)
            return {};
        return { buffers[(size_t) first].data(), frames[(size_t) first] };
    }

    // Consumer: done with the buffer from take().
    void giveBack()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            first = (first + 1) % (int) buffers.size();
            --filled;
        }
        changed.notify_all();
    }

    // Consumer: nothing more will be taken; a waiting producer gives up.
    void abandon()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            abandoned = true;
        }
        changed.notify_all();
    }

private:
    std::vector<std::vector<float>> buffers;
    std::vector<int> frames;
    std::mutex lock;
    std::condition_variable changed;
    int first = 0, filled = 0;
    bool closed = false, abandoned = false;
};
