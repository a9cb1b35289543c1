#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// A bare X server (Xvfb, as the tests run under) has no window manager, and so none of the
// window manager's atoms until some client makes them; the framework sets WM_PROTOCOLS on every
// window it puts on the desktop and reads WM_STATE, and X refuses both while they do not exist.
// Made here, before the framework opens its own connection, on a connection kept open to the end
// (a server whose last client leaves resets and forgets its atoms); nothing without a display.
void makeTheWindowManagersAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr)
        return;
    using Open = void* (*) (const char*);
    using Intern = unsigned long (*) (void*, const char*, int);
    const auto open = reinterpret_cast<Open> (dlsym (xlib, "XOpenDisplay"));
    const auto intern = reinterpret_cast<Intern> (dlsym (xlib, "XInternAtom"));
    static void* keptOpen = nullptr;
    if (open == nullptr || intern == nullptr || (keptOpen = open (nullptr)) == nullptr)
        return;
    for (const auto* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE" })
        intern (keptOpen, name, 0);
}
} // namespace

// JUCE classes that touch the message manager (parameter attachments, editors, timers) need
// one to exist; the tests drive everything synchronously on this thread.
int main (int argc, char** argv)
{
    // No test may reach the maker's announcement service: editors check it when they open.
    // The announcement tests point it at a server of their own on 127.0.0.1.
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
    setenv ("no_proxy", "127.0.0.1", 1);

    ::testing::InitGoogleTest (&argc, argv);
    makeTheWindowManagersAtoms();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
