// The LV2 bundle's entry points: the framework's LV2 plug-in and its window, made safe against what
// a host may do. Compiled into the LV2 format only.
//
// - Inputs left unconnected. The music input's ports are optional (a sidechain a host may never
//   route anything to), and hosts leave them unconnected: a host built on JUCE's own LV2 hosting
//   does so for a bus that is off, and a minimal host connects only what it needs. The framework's
//   wrapper reads every audio input without asking whether it is connected, so every audio input
//   starts connected to silence, and a port connected to nothing is connected to silence instead:
//   the plug-in hears an unconnected music input as a connected, silent one.
// - The block length. The framework prepares for the host's `bufsz:maxBlockLength` as it reads it
//   (an Int, Long, Float, Double or Bool option, the first one with that key). This entry point
//   reads it the same way and hands the framework a value of its own: the host's, or 65536 frames
//   when the host announces more (a host that announces 2^40 frames means "no bound"; preparing
//   for it would allocate the framework's buffers for it). A value that is no length at all (zero,
//   negative, not a number, infinite, of another type) refuses to instantiate, as a missing one
//   does in the framework: the host reports a plug-in that failed to load, at once, instead of one
//   that runs on a guess. The silence is longer than any block the framework is prepared for.
// - Longer runs than announced. The framework grows its buffers on the audio thread for a run
//   longer than it was prepared for, and reads that many frames of every input. Such a run is
//   passed on in pieces of the prepared length, each with the ports moved along the host's
//   buffers: nothing is read past any buffer, and the sound is the sound of the same frames in
//   blocks of the prepared length. The host's events go with the first piece (the framework
//   applies a run's events at its start anyway); what the plug-in sends in later pieces is added
//   to the host's output sequence, at its time in the run. The framework's run itself is built to
//   take its frames in the buffer it prepared (cmake/Lv2FrameworkRun.cmake), so that no run, of
//   any length up to that, allocates.
// - Exceptions. None leaves a C entry point: an instance that cannot be made is refused, a run
//   that fails outputs silence, a state that cannot be saved or restored reports an error.
//
// The handle the host holds is this entry point's own; the window's entry point hands the
// framework's handle to the framework's window through instance-access. The framework's
// `lv2_descriptor` and `lv2ui_descriptor` are renamed by compile definitions of the LV2 target
// (see CMakeLists.txt).
#include <lv2/atom/atom.h>
// The SDK's own macros, used by its inline functions, write a declarator in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// lv2.h and ui.h declared the framework's own under the names the compile definitions give them:
// taviro_framework_lv2_descriptor and taviro_framework_lv2ui_descriptor.
#undef lv2_descriptor
#undef lv2ui_descriptor

namespace
{
// The framework's port numbers: the audio inputs (the voice's two, then the music's two), the
// audio outputs, then the event input and output (see dsp.ttl).
constexpr uint32_t audioInputPorts = 4;
constexpr uint32_t audioPorts = audioInputPorts + 2;
constexpr uint32_t eventInputPort = audioPorts;
constexpr uint32_t eventOutputPort = audioPorts + 1;

// The longest block the framework is prepared for, whatever the host announces.
constexpr int64_t longestBlock = 65536;

// Read only (the framework copies its inputs); never written, so shared by every instance.
float silence[longestBlock] = {};

// Room for what the plug-in sends in a piece of a long run (parameter changes, a state change):
// far more than its parameters take.
constexpr size_t pieceEventBytes = 8192;

const LV2_Descriptor* framework = nullptr;
const LV2UI_Descriptor* frameworkWindow = nullptr;

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

bool hasFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return true;
    return false;
}

// The option the framework reads the block length from: the first with the key, in a list that
// ends at an option without a value.
const LV2_Options_Option* blockLengthOption (const LV2_Options_Option* options, LV2_URID key)
{
    for (auto* o = options; o->value != nullptr; ++o)
        if (o->key == key)
            return o;
    return nullptr;
}

// The frames an option announces, in each type the framework reads; nothing for another type.
std::optional<double> announcedFrames (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    const auto is = [&] (const char* type, size_t size)
    { return option.type == map.map (map.handle, type) && option.size == size; };
    const auto* value = option.value;
    if (is (LV2_ATOM__Bool, sizeof (int32_t)) || is (LV2_ATOM__Int, sizeof (int32_t)))
        return *static_cast<const int32_t*> (value);
    if (is (LV2_ATOM__Long, sizeof (int64_t)))
        return (double) *static_cast<const int64_t*> (value);
    if (is (LV2_ATOM__Float, sizeof (float)))
        return *static_cast<const float*> (value);
    if (is (LV2_ATOM__Double, sizeof (double)))
        return *static_cast<const double*> (value);
    return std::nullopt;
}

// The block length to prepare for: the announced one, at most longestBlock; nothing if the host
// announces none, or a value that is no length (under one frame, not a number, infinite).
std::optional<int32_t> blockLengthToPrepare (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    const auto frames = announcedFrames (option, map);
    if (! frames || ! std::isfinite (*frames) || ! (*frames >= 1.0))
        return std::nullopt;
    return (int32_t) std::min (std::trunc (*frames), (double) longestBlock);
}

// One plug-in instance as the host holds it: the framework's, and what the host connected.
struct Instance
{
    LV2_Handle framework = nullptr;
    uint32_t prepared = 0; // the most frames the framework takes in one run
    LV2_URID sequenceType = 0;
    std::array<float*, audioPorts> audio {}; // the host's buffers; null where it connected none
    const LV2_Atom_Sequence* eventsIn = nullptr;
    LV2_Atom_Sequence* eventsOut = nullptr;
    // The plug-in's events in a later piece of a long run, and, while the host connects no event
    // output, in every run (the framework writes to it unasked).
    alignas (LV2_Atom_Sequence) std::array<uint8_t, pieceEventBytes> pieceEvents {};

    LV2_Atom_Sequence& pieceSequence() noexcept
    {
        auto& sequence = *reinterpret_cast<LV2_Atom_Sequence*> (pieceEvents.data());
        sequence.atom.size = (uint32_t) (pieceEvents.size() - sizeof (LV2_Atom));
        sequence.atom.type = 0;
        return sequence;
    }

    // The framework's ports, `offset` frames into the host's audio buffers.
    void connectFramework (uint32_t offset)
    {
        for (uint32_t port = 0; port < audioPorts; ++port)
        {
            auto* data = audio[port] != nullptr   ? audio[port] + offset
                         : port < audioInputPorts ? silence
                                                  : nullptr; // the framework writes no output it has none for
            ::framework->connect_port (framework, port, data);
        }
    }

    // Not noexcept: what the framework throws reaches run() below, which silences the outputs.
    void run (uint32_t frames)
    {
        if (frames <= prepared)
        {
            if (eventsOut == nullptr)
                ::framework->connect_port (framework, eventOutputPort, &pieceSequence());
            ::framework->run (framework, frames);
            return;
        }

        // The host's output sequence is as long as the host said before the first piece.
        const auto outCapacity = eventsOut != nullptr ? eventsOut->atom.size : 0;
        for (uint32_t start = 0; start < frames; start += prepared)
        {
            connectFramework (start);
            if (start > 0)
                ::framework->connect_port (framework, eventInputPort, nullptr);
            if (start > 0 || eventsOut == nullptr)
                ::framework->connect_port (framework, eventOutputPort, &pieceSequence());
            ::framework->run (framework, std::min (prepared, frames - start));
            if (start > 0)
                addPieceEvents (start, outCapacity);
        }
        connectFramework (0);
        ::framework->connect_port (framework, eventInputPort, const_cast<LV2_Atom_Sequence*> (eventsIn));
        ::framework->connect_port (framework, eventOutputPort, eventsOut);
    }

    // The events of a later piece go after the host's, at their time in the run, as long as they
    // fit in the room the framework had for the first piece.
    void addPieceEvents (uint32_t start, uint32_t outCapacity)
    {
        const auto& piece = *reinterpret_cast<const LV2_Atom_Sequence*> (pieceEvents.data());
        if (eventsOut == nullptr || outCapacity < sizeof (LV2_Atom) || eventsOut->atom.type != sequenceType
            || piece.atom.type != sequenceType || piece.atom.size > pieceEvents.size() - sizeof (LV2_Atom))
            return;
        const auto bodyCapacity = outCapacity - (uint32_t) sizeof (LV2_Atom);
        for (auto* event = lv2_atom_sequence_begin (&piece.body);
             ! lv2_atom_sequence_is_end (&piece.body, piece.atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            if (eventsOut->atom.size > bodyCapacity)
                return;
            if (auto* added = lv2_atom_sequence_append_event (eventsOut, bodyCapacity, event))
                added->time.frames += start;
            else
                return;
        }
    }

    // A run that failed: silence out.
    void silenceOutputs (uint32_t frames) noexcept
    {
        for (uint32_t port = audioInputPorts; port < audioPorts; ++port)
            if (audio[port] != nullptr)
                std::fill (audio[port], audio[port] + frames, 0.0f);
    }
};

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    LV2_Handle made = nullptr;
    try
    {
        // What the framework requires; it refuses to instantiate without them too.
        const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
        const auto* options =
            static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
        if (map == nullptr || options == nullptr || ! hasFeature (features, LV2_BUF_SIZE__boundedBlockLength))
            return nullptr;
        const auto* announced =
            blockLengthOption (options, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength));
        const auto prepared = announced != nullptr ? blockLengthToPrepare (*announced, *map) : std::nullopt;
        if (! prepared)
            return nullptr;

        // The host's options and features, with the block length as an Int of ours.
        const int32_t blockLength = *prepared;
        std::vector<LV2_Options_Option> ownOptions;
        for (auto* o = options; o->value != nullptr; ++o)
            ownOptions.push_back (
                o == announced ? LV2_Options_Option { o->context, o->subject, o->key, sizeof (int32_t),
                                                      map->map (map->handle, LV2_ATOM__Int), &blockLength }
                               : *o);
        ownOptions.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        const LV2_Feature ownOptionsFeature { LV2_OPTIONS__options, ownOptions.data() };
        std::vector<const LV2_Feature*> ownFeatures;
        for (auto* const* f = features; *f != nullptr; ++f)
            ownFeatures.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &ownOptionsFeature
                                                                                      : *f);
        ownFeatures.push_back (nullptr);

        auto instance = std::make_unique<Instance>();
        instance->prepared = (uint32_t) blockLength;
        instance->sequenceType = map->map (map->handle, LV2_ATOM__Sequence);
        made = framework->instantiate (framework, sampleRate, bundlePath, ownFeatures.data());
        if (made == nullptr)
            return nullptr;
        instance->framework = made;
        instance->connectFramework (0);
        made = nullptr;
        return instance.release();
    }
    catch (...)
    {
        if (made != nullptr)
        {
            try
            {
                framework->cleanup (made);
            }
            catch (...)
            {
            }
        }
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = instanceOf (handle);
    try
    {
        if (port < audioPorts)
        {
            instance.audio[port] = static_cast<float*> (data);
            if (port < audioInputPorts && data == nullptr)
                data = silence;
        }
        else if (port == eventInputPort)
            instance.eventsIn = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == eventOutputPort)
            instance.eventsOut = static_cast<LV2_Atom_Sequence*> (data);
        framework->connect_port (instance.framework, port, data);
    }
    catch (...)
    {
    }
}

void activate (LV2_Handle handle)
{
    try
    {
        if (framework->activate != nullptr)
            framework->activate (instanceOf (handle).framework);
    }
    catch (...)
    {
    }
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& instance = instanceOf (handle);
    try
    {
        instance.run (frames);
    }
    catch (...)
    {
        instance.silenceOutputs (frames);
    }
}

void deactivate (LV2_Handle handle)
{
    try
    {
        if (framework->deactivate != nullptr)
            framework->deactivate (instanceOf (handle).framework);
    }
    catch (...)
    {
    }
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (&instanceOf (handle));
    try
    {
        framework->cleanup (instance->framework);
    }
    catch (...)
    {
    }
}

// The framework's state interface (taken with its descriptor), called with the framework's handle.
const LV2_State_Interface* frameworkState = nullptr;

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                            uint32_t flags, const LV2_Feature* const* features)
{
    try
    {
        return frameworkState->save (instanceOf (handle).framework, store, state, flags, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    try
    {
        return frameworkState->restore (instanceOf (handle).framework, retrieve, state, flags, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// The framework offers its state interface, which takes an instance handle, and the build's own
// description writer, which takes none.
constexpr const char* descriptionWriter = "https://lv2-extensions.juce.com/turtle_recall";

const void* extensionData (const char* uri)
{
    try
    {
        static const LV2_State_Interface state { saveState, restoreState };
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return frameworkState != nullptr ? &state : nullptr;
        if (std::strcmp (uri, descriptionWriter) == 0)
            return framework->extension_data (uri);
    }
    catch (...)
    {
    }
    return nullptr;
}

// The window: the framework's, given the framework's instance handle, and kept from throwing.
LV2UI_Handle instantiateWindow (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                                LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    try
    {
        std::vector<LV2_Feature> own;
        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        {
            own.push_back (**f);
            if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
                own.back().data = instanceOf ((*f)->data).framework;
        }
        std::vector<const LV2_Feature*> ownFeatures;
        for (const auto& f : own)
            ownFeatures.push_back (&f);
        ownFeatures.push_back (nullptr);
        return frameworkWindow->instantiate (frameworkWindow, pluginUri, bundlePath, writeFunction,
                                             controller, widget, ownFeatures.data());
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanupWindow (LV2UI_Handle window)
{
    try
    {
        frameworkWindow->cleanup (window);
    }
    catch (...)
    {
    }
}

void windowPortEvent (LV2UI_Handle window, uint32_t port, uint32_t size, uint32_t format, const void* data)
{
    try
    {
        if (frameworkWindow->port_event != nullptr)
            frameworkWindow->port_event (window, port, size, format, data);
    }
    catch (...)
    {
    }
}

// The window's interfaces as the framework offers them (taken with its descriptor), each call kept
// from throwing.
const LV2UI_Idle_Interface* frameworkIdle = nullptr;
const LV2UI_Resize* frameworkResize = nullptr;
const LV2_Options_Interface* frameworkOptions = nullptr;

int windowIdle (LV2UI_Handle window)
{
    try
    {
        return frameworkIdle->idle (window);
    }
    catch (...)
    {
        return 0;
    }
}

int windowResize (LV2UI_Feature_Handle window, int width, int height)
{
    try
    {
        return frameworkResize->ui_resize (window, width, height);
    }
    catch (...)
    {
        return 1;
    }
}

uint32_t windowGetOptions (LV2_Handle window, LV2_Options_Option* options)
{
    try
    {
        return frameworkOptions->get (window, options);
    }
    catch (...)
    {
        return LV2_OPTIONS_ERR_UNKNOWN;
    }
}

uint32_t windowSetOptions (LV2_Handle window, const LV2_Options_Option* options)
{
    try
    {
        return frameworkOptions->set (window, options);
    }
    catch (...)
    {
        return LV2_OPTIONS_ERR_UNKNOWN;
    }
}

const void* windowExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { windowIdle };
    static const LV2UI_Resize resize { nullptr, windowResize };
    static const LV2_Options_Interface options { windowGetOptions, windowSetOptions };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return frameworkIdle != nullptr ? &idle : nullptr;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return frameworkResize != nullptr ? &resize : nullptr;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return frameworkOptions != nullptr ? &options : nullptr;
    return nullptr;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    try
    {
        static const LV2_Descriptor* const wrapped = []() -> const LV2_Descriptor*
        {
            framework = taviro_framework_lv2_descriptor (0);
            if (framework == nullptr)
                return nullptr;
            frameworkState =
                static_cast<const LV2_State_Interface*> (framework->extension_data (LV2_STATE__interface));
            static LV2_Descriptor descriptor = *framework;
            descriptor.instantiate = instantiate;
            descriptor.connect_port = connectPort;
            descriptor.activate = activate;
            descriptor.run = run;
            descriptor.deactivate = deactivate;
            descriptor.cleanup = cleanup;
            descriptor.extension_data = extensionData;
            return &descriptor;
        }();
        return index == 0 ? wrapped : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    try
    {
        static const LV2UI_Descriptor* const wrapped = []() -> const LV2UI_Descriptor*
        {
            frameworkWindow = taviro_framework_lv2ui_descriptor (0);
            if (frameworkWindow == nullptr)
                return nullptr;
            frameworkIdle = static_cast<const LV2UI_Idle_Interface*> (
                frameworkWindow->extension_data (LV2_UI__idleInterface));
            frameworkResize =
                static_cast<const LV2UI_Resize*> (frameworkWindow->extension_data (LV2_UI__resize));
            frameworkOptions = static_cast<const LV2_Options_Interface*> (
                frameworkWindow->extension_data (LV2_OPTIONS__interface));
            static LV2UI_Descriptor descriptor = *frameworkWindow;
            descriptor.instantiate = instantiateWindow;
            descriptor.cleanup = cleanupWindow;
            descriptor.port_event = windowPortEvent;
            descriptor.extension_data = windowExtensionData;
            return &descriptor;
        }();
        return index == 0 ? wrapped : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}
