#pragma once

// Counts every heap allocation a thread makes while it listens. Including this replaces the C
// allocator's entry points for the whole binary (so that operator new, JUCE's HeapBlock, and a
// plug-in library the binary loads are all counted): include it in one file of a test binary
// only, and leave that binary out of the sanitizer builds, which replace the allocator too.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool listening = false;
std::atomic<long> allocations { 0 };

void noteAllocation()
{
    if (listening)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

struct AllocationCounter
{
    AllocationCounter()
    {
        allocations = 0;
        listening = true;
    }
    ~AllocationCounter() { listening = false; }
    long count() const { return allocations.load(); }
};
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* pointer) { __libc_free (pointer); }
}
