#pragma once

#include "dsp/RideZone.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The host parameters and the settings that travel with the saved state: their identifiers,
// names, ranges and defaults, in one place for the processor, the editor, the tools and the
// tests.
namespace Parameters
{
struct DecibelParameter
{
    const char* id;
    const char* name;
    float minimum, maximum;
    double step; // double, so that sliders snap to the exact decimal grid; 0 for continuous
    float defaultValue;
    bool showsSign = false; // "+3.2 dB" rather than "3.2 dB"
};

// The gain added after riding.
constexpr DecibelParameter push { "push", "Push", -6.0f, 12.0f, 0.1, 4.0f };

// The ride zone's full width around the target.
constexpr DecibelParameter zoneWidth { "bigBracketWidth", "Zone Width", 2.0f, 30.0f, 0.1, 4.0f };

// Where the ride's gain comes from: the rider's gain computer (Ride), the same while the applied
// gain is written to the host as "rideGain" (Write), or the host's "rideGain" played back (Read).
// Added after the two above: their IDs, order and saved states stay as they were.
enum class RideMode
{
    ride = 0,
    write = 1,
    read = 2
};

namespace rideMode
{
constexpr const char* id = "rideMode";
constexpr const char* name = "Ride Mode";
inline const juce::StringArray& choices()
{
    static const juce::StringArray names { "Ride", "Write", "Read" };
    return names;
}
constexpr RideMode defaultValue = RideMode::ride;

// The mode a raw parameter value stands for; anything unusable is Ride.
RideMode fromRaw (float raw) noexcept;
} // namespace rideMode

// The ride as automation: the rider's applied gain, written in Write and played back in Read.
constexpr DecibelParameter rideGain { "rideGain", "Ride Gain", -24.0f, 24.0f, 0.0, 0.0f, true };

// How much the ride zone follows the music bed on the "Music" input: at 0 % the zone sits at the
// target wheel's level, as it always did; at 100 % at the music's level plus "musicOffset".
// Added after "rideGain", with the offset: earlier IDs, order and saved states stay as they were.
struct PercentParameter
{
    const char* id;
    const char* name;
    float minimum, maximum;
    double step;
    float defaultValue;
};
constexpr PercentParameter musicFollow { "musicFollow", "Music Follow", 0.0f, 100.0f, 0.1, 0.0f };

// Where the vocal sits over the music when the zone follows it.
constexpr DecibelParameter musicOffset { "musicOffset", "Vocal Over Music", -12.0f, 12.0f, 0.1, 0.0f, true };

// The host's bypass switch, as a parameter of the plug-in's own in VST3. Without one the VST3
// wrapper adds a switch of its own after the last parameter, so every parameter added later would
// move it, and Ardour, which links a VST3 plug-in's lanes and controls by position, would hand an
// older session's Bypass lane to the new parameter. Declared here, it stays where the wrapper's
// stood before (position 6, after "musicOffset"), and parameters added later come after it.
// LV2 has a port for the switch (`enabled`) and declares none: see declaredIn().
namespace hostBypass
{
// The VST3 wrapper gives a switch of its own the VST3 ID 'byps' (0x62797073), and a parameter of
// the plug-in's own the hash of its ID string (juce::String::hashCode). Hosts and sessions keep
// the VST3 ID, so this string was chosen for its hash: exactly 'byps'. Never change it.
constexpr const char* id = "bypass_qiphzuct";
constexpr const char* name = "Bypass";

// Only the VST3 wrapper needs the switch as a parameter. Given one, the LV2 wrapper would set it
// on the audio thread every block (through the listeners' locks, and out to the host as a
// patch:Set each time) and list it as a second switch beside its `enabled` port; without one it
// calls processBlockBypassed, as it always did, and its ports and parameters stay as they were.
// The Standalone has no host bypass.
constexpr bool declaredIn (juce::AudioProcessor::WrapperType format)
{
    return format == juce::AudioProcessor::wrapperType_VST3;
}
} // namespace hostBypass

// How the rider rides: Syllable follows the voice syllable by syllable (the ride as it always
// was); Phrase measures voice only, at phrase speed, and holds through pauses, breaths and room
// noise. Added after "musicOffset", with Floor and Range: earlier IDs, order and saved states stay
// as they were, and a state saved without them rides as before (Syllable, -58 dB, 24 dB).
enum class RideStyle
{
    syllable = 0,
    phrase = 1
};

namespace rideStyle
{
constexpr const char* id = "rideStyle";
constexpr const char* name = "Ride Style";
inline const juce::StringArray& choices()
{
    static const juce::StringArray names { "Syllable", "Phrase" };
    return names;
}
constexpr RideStyle defaultValue = RideStyle::syllable;

// The style a raw parameter value stands for; anything unusable is Syllable.
RideStyle fromRaw (float raw) noexcept;
} // namespace rideStyle

// Under this level the ride lifts nothing: Syllable's gate (its boosts fade out towards it);
// in Phrase the lowest level a voice may have, beside the noise floor the recording shows.
constexpr DecibelParameter rideFloor { "rideFloor",
                                       "Floor",
                                       RideLimits::lowestFloorDb,
                                       RideLimits::highestFloorDb,
                                       0.1,
                                       RideLimits::defaultFloorDb };

// The most the ride boosts or cuts.
constexpr DecibelParameter rideRange { "rideRange",
                                       "Range",
                                       RideLimits::smallestRangeDb,
                                       RideLimits::largestRangeDb,
                                       0.1,
                                       RideLimits::defaultRangeDb };

// How far ahead the Phrase ride hears: the voice comes out this much later (the plug-in reports it
// as latency, beside the limiter's 5 ms), and a line starts at its own gain. Off (0) by default.
// A setting, not automation: a host cannot compensate a latency that moves as it plays. Added after
// "rideRange": earlier IDs, order and saved states stay as they were, and older states load off.
struct SecondsParameter
{
    const char* id;
    const char* name;
    float minimum, maximum;
    double step;
    float defaultValue;
};
constexpr SecondsParameter rideLookAhead { "rideLookAhead", "Look-Ahead", 0.0f,
                                           RideLimits::longestLiveLookAheadSeconds, 0.01, 0.0f };

// "off" for no look-ahead, else "0.25 s".
juce::String secondsText (float value, int maximumStringLength);

// What the signal path uses when a parameter is not there to read (no pointer yet).
constexpr float pushWhenAbsentDb = 0.0f;
constexpr float zoneWidthWhenAbsentDb = 4.0f;

// The target level: not a host parameter, but saved with the state and set on the target wheel
// within this range (the processor itself never clamps it).
namespace target
{
constexpr const char* stateKey = "referenceDb";
constexpr float minimum = -60.0f, maximum = -6.0f;
constexpr double step = 0.1;
constexpr float defaultValue = -31.0f;
} // namespace target

// Two settings carried through the saved state only.
namespace transientThreshold
{
constexpr const char* stateKey = "transientThresholdDb";
constexpr float defaultValue = 6.0f;
} // namespace transientThreshold

namespace upwardCompThreshold
{
constexpr const char* stateKey = "upwardCompThresholdDb";
constexpr float defaultValue = -36.0f;
} // namespace upwardCompThreshold

// The editor's history strip under the device: whether it is open, and the seconds it shows (a
// click on its span cycles through `spans`). Saved with the state, as no host parameter; a state
// saved before the strip existed opens it closed.
namespace history
{
constexpr const char* openKey = "historyOpen";
constexpr const char* secondsKey = "historySeconds";
constexpr int spans[] = { 5, 10, 30 };
constexpr int defaultSeconds = 10;
constexpr int longestSeconds = 30;

// The span a saved number stands for: one of `spans`, else the default.
int spanFromSaved (double seconds) noexcept;
// The span after this one, the shortest after the longest.
int nextSpan (int seconds) noexcept;
} // namespace history

// The value-tree type of the parameter state, and the root tag of a saved state.
constexpr const char* stateType = "PARAMETERS";

// "4.0 dB": one decimal and the unit, as hosts show the parameters; with `showsSign` a gain
// above zero reads "+3.2 dB".
juce::String decibelText (float value, int maximumStringLength, bool showsSign = false);

// "40 %": whole percents, as hosts show "Music Follow".
juce::String percentText (float value, int maximumStringLength);

// The parameters in host order, for a plug-in loaded as `format` (the host bypass is declared in
// VST3 only).
juce::AudioProcessorValueTreeState::ParameterLayout createLayout (juce::AudioProcessor::WrapperType format);
} // namespace Parameters
