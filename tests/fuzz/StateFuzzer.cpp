// libFuzzer target: any bytes a host might hand setStateInformation (see StateChecks.h).
#include "StateChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept to the very end of the process: libFuzzer leaves through exit(), when the framework's
    // own statics may already be gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (! stateInputIsHandled (data, size))
        std::abort();
    return 0;
}
