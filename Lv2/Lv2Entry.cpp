// The LV2 bundle's entry point: the framework's LV2 plug-in, with its audio inputs made safe to
// leave unconnected. Compiled into the LV2 format only.
//
// The music input's ports are optional (a sidechain that a host may never route anything to), and
// hosts leave optional ports unconnected: a host built on JUCE's own LV2 hosting does so for a bus
// that is off, and a minimal host connects only what it needs. The framework's LV2 wrapper reads
// every audio input port it has without asking whether it is connected. So this entry point hands
// the framework the framework's own descriptor with two of its functions wrapped: every audio input
// starts connected to silence, and a port connected to nothing is connected to silence instead.
// The plug-in then hears an unconnected music input exactly as a connected, silent one: at any
// Music Follow setting it rides as a plug-in without music does.
//
// The framework's definition of `lv2_descriptor` is renamed by a compile definition of the LV2
// target (see CMakeLists.txt); everything else of the framework's descriptor is passed on as it is,
// so its instance handle, state and extension data are untouched.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The framework's own, under the name the compile definition gave it.
extern "C" const LV2_Descriptor* taviro_framework_lv2_descriptor (uint32_t index);

#undef lv2_descriptor

namespace
{
// Audio ports 0 … 3 are the inputs: the voice's two, then the music's two (the plug-in's buses in
// order; the framework numbers audio inputs first).
constexpr uint32_t audioInputPorts = 4;

// Used when the host names no maximum block length (the framework then refuses to instantiate).
constexpr int64_t fallbackBlockLength = 8192;

// Silence every instance may read at once: zeros as long as the longest block any instance was
// prepared for. It only grows, at instantiation (never on the audio thread); a shorter one is kept
// alive for the instances that point at it.
class SharedSilence
{
public:
    const float* atLeast (int64_t length)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (length > longest)
        {
            buffers.push_back (std::make_unique<float[]> ((size_t) length)); // zero-initialised
            longest = length;
            current.store (buffers.back().get());
        }
        return current.load();
    }

    // Real-time safe: the longest silence so far, at least as long as any instance's blocks.
    const float* longestSoFar() const noexcept { return current.load(); }

private:
    std::mutex lock;
    std::vector<std::unique_ptr<float[]>> buffers;
    int64_t longest = 0;
    std::atomic<const float*> current { nullptr };
};

SharedSilence silence;
const LV2_Descriptor* framework = nullptr;

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// The host's maximum block length, from its options.
int64_t maximumBlockLength (const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    const auto* options =
        static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return fallbackBlockLength;
    const auto key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);
    for (const auto* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        if (o->key != key || o->value == nullptr)
            continue;
        if (o->type == intType && o->size == sizeof (int32_t))
            return *static_cast<const int32_t*> (o->value);
        if (o->type == longType && o->size == sizeof (int64_t))
            return *static_cast<const int64_t*> (o->value);
    }
    return fallbackBlockLength;
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    auto* instance = framework->instantiate (descriptor, sampleRate, bundlePath, features);
    if (instance == nullptr)
        return nullptr;
    const auto* zeros = silence.atLeast (std::max<int64_t> (maximumBlockLength (features), 1));
    for (uint32_t port = 0; port < audioInputPorts; ++port)
        framework->connect_port (instance, port, const_cast<float*> (zeros));
    return instance;
}

void connectPort (LV2_Handle instance, uint32_t port, void* data)
{
    if (port < audioInputPorts && data == nullptr)
        data = const_cast<float*> (silence.longestSoFar()); // read only: the framework copies inputs
    framework->connect_port (instance, port, data);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor* const wrapped = []() -> const LV2_Descriptor*
    {
        framework = taviro_framework_lv2_descriptor (0);
        if (framework == nullptr)
            return nullptr;
        static LV2_Descriptor descriptor = *framework;
        descriptor.instantiate = instantiate;
        descriptor.connect_port = connectPort;
        return &descriptor;
    }();
    return index == 0 ? wrapped : nullptr;
}
