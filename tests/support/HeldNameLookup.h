#pragma once

// The test's own stand-in for a DNS server that never answers: while a HeldNameLookup exists,
// looking up `host` waits until it is released (when the HeldNameLookup goes) or `holdMs` passed,
// and then finds nothing. The test binary defines getaddrinfo itself, so libcurl's resolver thread
// calls it; every other name goes to the system's resolver as usual.
class HeldNameLookup
{
public:
    static constexpr const char* host = "held-lookup.test";
    // Far longer than anything that does not wait for the lookup takes.
    static constexpr int holdMs = 3000;

    HeldNameLookup();
    // Releases the lookups still held and waits until each has returned.
    ~HeldNameLookup();

    // Waits until `count` lookups of `host` began (false if they did not within a long bound).
    bool waitUntilHeld (int count);
    // How many lookups of `host` have returned.
    int returned() const;

    HeldNameLookup (const HeldNameLookup&) = delete;
    HeldNameLookup& operator= (const HeldNameLookup&) = delete;
};
