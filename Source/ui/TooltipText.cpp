/*
 * Turns a Situation into the tooltip line's text. forSituation switches on the control and builds
 * the wording from the fields that control fills in, and font gives the label its typeface. The
 * bold flag marks a plain value readout, such as a dragged knob's value. Plain text is a one- or
 * two-line hint. Returning nothing leaves the label showing what it had.
 */
#include "TooltipText.h"

#include "dsp/Levels.h"

namespace TooltipText
{
namespace
{
// Whole decibels as the tooltips show them: truncated toward zero, no plus sign.
juce::String wholeDecibels (float value) { return juce::String ((int) value); }

// The comparison is strict, so an input level exactly at Levels::signalPresentDb counts as no
// signal.
bool signalPresent (float inputLevelDb) { return inputLevelDb > Levels::signalPresentDb; }
} // namespace

std::optional<Text> forSituation (const Situation& s)
{
    switch (s.control)
    {
    case Control::targetWheel:
        // While the wheel is turned, or with no signal to compare against, the target value is
        // shown. Otherwise the hint about matching the target to the input is shown.
        if (s.dragging || ! signalPresent (s.inputLevelDb))
            return Text { "target " + wholeDecibels (s.value) + "dB", true };
        return Text { "indicator light shows original input level\nset target to average input level",
                      false };

    case Control::pushWheel:
        // The plus sign is added for zero and positive values only, and the int cast truncates. So
        // 2.0 gives "louder +2dB", -3.7 gives "louder -3dB" and -0.5 gives "louder 0dB" without a
        // sign.
        return Text { "louder " + juce::String (s.value >= 0.0f ? "+" : "") + wholeDecibels (s.value) + "dB",
                      true };

    case Control::zoneMeter:
        // Either handle shows half the zone width, which is the distance from the zone's centre to
        // each bracket. A width of 9 dB reads 4 after truncation.
        if (s.meterRegion == UpperBracket || s.meterRegion == LowerBracket)
            return Text { "ride zone " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb1"))
                              + wholeDecibels (s.zoneWidthDb * 0.5f) + "dB",
                          true };
        if (s.meterRegion == MeterBody && signalPresent (s.inputLevelDb))
            return Text { "bold meter shows processed output level\nfaded meter shows original input level",
                          false };
        // This covers the strip between the handles, and the meter body with no signal: the label
        // keeps its last text.
        return std::nullopt;

    case Control::rideModeSelector:
        switch (s.rideMode)
        {
        case Parameters::RideMode::write:
            // This depends on the plug-in format, not on the current mode. A host that records no
            // writes gets a warning instead of the write description.
            if (! s.hostRecordsWrites)
                return Text {
                    "write: LV2 hosts record no plug-in automation\nwrite with the VST3; read works here",
                    false
                };
            return Text { "write: the ride goes into your automation\nwhile the song plays", false };
        case Parameters::RideMode::read:
            return Text { "read: your automation sets the gain\nthe meters keep listening", false };
        case Parameters::RideMode::ride:
            // "ride" leaves the inner switch and uses the shared return below. That return is also
            // reached for any value the inner switch has no case for.
            break;
        }
        return Text { "ride: the rider sets the gain\nnothing is written", false };

    case Control::musicFollow:
    {
        // The percentage is rounded to the nearest whole number, so 49.6 reads "50 %".
        const auto value = "zone follows the music " + juce::String (juce::roundToInt (s.value)) + " %";
        if (s.dragging || s.musicHeard)
            return Text { value, true };
        return Text { value + "\nroute the song to the Music input", false };
    }

    case Control::musicOffset:
    {
        // This is the magnitude at one decimal. Any offset that rounds to "0.0", such as -0.04,
        // gets the neutral wording instead of "0.0 dB under". An offset of -2.3 reads "vocal 2.3
        // dB under the music".
        const auto amount = juce::String (std::abs (s.value), 1);
        const auto value =
            amount == "0.0" ? juce::String ("vocal level with the music")
                            : "vocal " + amount + " dB " + (s.value > 0.0f ? "over" : "under") + " the music";
        if (s.dragging || s.musicHeard)
            return Text { value, true };
        return Text { value + "\nwhen the zone follows the music", false };
    }

    case Control::rideStyle:
        if (s.rideStyle == Parameters::RideStyle::phrase)
            return Text { "phrase: rides whole phrases, like a hand\nholds through pauses, breaths and noise",
                          false };
        return Text { "syllable: rides every syllable\nquick and close to the zone", false };

    case Control::rideFloor:
    {
        const auto value = "floor " + wholeDecibels (s.value) + "dB";
        // While dragging, only the value is shown. At rest, a second line is added whose wording
        // depends on the ride style in force.
        if (s.dragging)
            return Text { value, true };
        return Text { value
                          + (s.rideStyle == Parameters::RideStyle::phrase
                                 ? "\nquieter than this, or than the room, is never lifted"
                                 : "\nquieter than this is never lifted"),
                      false };
    }

    case Control::rideRange:
    {
        const auto value =
            "range " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + wholeDecibels (s.value) + "dB";
        if (s.dragging)
            return Text { value, true };
        return Text { value + "\nthe most the ride boosts or cuts", false };
    }

    case Control::rideLookAhead:
    {
        // Zero or any negative value reads as look-ahead off.
        if (s.value <= 0.0f)
            return Text { "look-ahead off\nclick: the phrase ride hears ahead (latency)", false };
        // The same text serves as both the look-ahead time and the latency it adds.
        const auto seconds = Parameters::secondsText (s.value, 16);
        return Text { "look-ahead " + seconds + ", latency +" + seconds
                          + "\nlines start at their own gain; click: off",
                      false };
    }

    case Control::historyToggle:
        if (s.historyOpen)
            return Text { "history: the ride's last " + juce::String (s.historySeconds)
                              + " s, under the device\nclick to fold it away",
                          false };
        return Text { "history: what the ride did\nin the last seconds, under the device", false };

    case Control::historySpan:
        return Text { "history over the last " + juce::String (s.historySeconds) + " s\nclick for "
                          + juce::String (Parameters::history::nextSpan (s.historySeconds)) + " s",
                      false };

    case Control::historyScreens:
        return Text { "shaded blue: the ride held its gain\nshaded grey: too quiet to ride (gated)", false };
    }
    // This is reached only for a Control value outside the named cases above.
    return std::nullopt;
}

juce::Font font (bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f,
                       bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace TooltipText
