/*
 * Replaces getaddrinfo so that lookups of HeldNameLookup::host block on shared, mutex-guarded
 * state until released or holdMs passes, then find nothing, while other names go to the next
 * getaddrinfo. The constructor starts holding and zeroes the counts, and the destructor releases
 * and waits for every begun lookup to return.
 */
#include "HeldNameLookup.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>

namespace
{
struct Lookups
{
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    // begun counts lookups of host that entered heldLookup and returned those that left it; the
    // destructor waits for the two to match.
    int begun = 0, returned = 0;
};

Lookups& lookups()
{
    static Lookups shared;
    return shared;
}

int heldLookup()
{
    auto& l = lookups();
    std::unique_lock<std::mutex> guard (l.lock);
    ++l.begun;
    l.changed.notify_all();
    // With no HeldNameLookup alive, holding is false and the lookup returns at once; a held one
    // returns at most holdMs later.
    l.changed.wait_for (guard, std::chrono::milliseconds (HeldNameLookup::holdMs),
                        [&] { return ! l.holding; });
    ++l.returned;
    l.changed.notify_all();
    return EAI_NONAME;
}
} // namespace

extern "C" int getaddrinfo (const char* __restrict name, const char* __restrict service,
                            const struct addrinfo* __restrict hints, struct addrinfo** __restrict result)
{
    if (name != nullptr && std::strcmp (name, HeldNameLookup::host) == 0)
        return heldLookup();
    using Resolver = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // Resolved once, on first use; RTLD_NEXT finds the next definition in load order, normally the
    // C library's.
    static const auto system = reinterpret_cast<Resolver> (dlsym (RTLD_NEXT, "getaddrinfo"));
    return system (name, service, hints, result);
}

HeldNameLookup::HeldNameLookup()
{
    auto& l = lookups();
    const std::lock_guard<std::mutex> guard (l.lock);
    l.holding = true;
    l.begun = l.returned = 0;
}

HeldNameLookup::~HeldNameLookup()
{
    auto& l = lookups();
    std::unique_lock<std::mutex> guard (l.lock);
    l.holding = false;
    l.changed.notify_all();
    l.changed.wait_for (guard, std::chrono::seconds (30), [&] { return l.returned == l.begun; });
}

bool HeldNameLookup::waitUntilHeld (int count)
{
    auto& l = lookups();
    std::unique_lock<std::mutex> guard (l.lock);
    return l.changed.wait_for (guard, std::chrono::seconds (30), [&] { return l.begun >= count; });
}

int HeldNameLookup::returned() const
{
    auto& l = lookups();
    const std::lock_guard<std::mutex> guard (l.lock);
    return l.returned;
}
