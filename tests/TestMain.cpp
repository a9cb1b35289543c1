#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// JUCE classes that touch the message manager (parameter attachments, editors, timers) need
// one to exist; the tests drive everything synchronously on this thread.
int main (int argc, char** argv)
{
    // No test may reach the maker's announcement service: editors check it when they open.
    // The announcement tests point it at a server of their own on 127.0.0.1.
    setenv ("TAVIRO_ANNOUNCEMENTS_URL", "off", 1);
    setenv ("no_proxy", "127.0.0.1", 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
