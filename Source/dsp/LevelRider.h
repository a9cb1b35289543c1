#pragma once

#include "Levels.h"
#include "LookAheadDelay.h"
#include "PhraseRide.h"
#include "RideZone.h"

#include <optional>

// The block stage: once per block it measures the voice, places its level against the ride
// zone and moves the block's gain towards the zone along a linear ramp, in place.
//
// The ride has a style: a detector (what level the voice has) and a gain law (where the gain goes
// from there). Syllable measures the block's level over 30 ms and follows it within 10 to 20 ms,
// so it moves syllable by syllable; Phrase (PhraseRide) measures voice only, at phrase speed, and
// holds through pauses, breaths and noise. Either way the meters, the ramp, a played ride and the
// zone state below are the same.
//
// Glossary of the state (all written by process(), on the audio thread):
//   currentSampleRate     Hz, set by prepare()
//   fastLevel             block RMS smoothed over 30 ms (linear amplitude); drives the rider
//   slowInputLevel        block RMS smoothed over 300 ms (linear); what the input meter shows
//   levelCoefficients     the two smoothers' coefficients for the current block length
//   previousGain          linear rider gain reached at the end of the last block
//   gainSmoothing         one-pole coefficient of the rider gain for the last block
//   results               the levels and zone state of the last block, in dB
//   phrase                the Phrase ride's detector and law: the detector listens in both styles,
//                         the law rides in Phrase and stands at the gain in force otherwise
//   lookAhead             the audio ridden is this much later than the audio the Phrase detector
//                         hears (none unless asked for)
class LevelRider
{
public:
    enum class Style
    {
        syllable = 0,
        phrase = 1
    };

    // A point where the gain's ramp bends inside a block: `offset` samples into the block the
    // gain reaches `gain` (linear). Between two bends the gain is a straight line.
    struct Bend
    {
        int offset;
        float gain;
    };

    // Told of every bend a ride makes inside a block (the Phrase ride bends at each of its frames'
    // ends; the block's end is not told), on the audio thread, as the block is ridden: so that a
    // ride written down holds every bend it made and plays back exactly.
    class BendListener
    {
    public:
        virtual ~BendListener() = default;
        virtual void bend (Bend) noexcept = 0;
    };

    struct Settings
    {
        float referenceDb; // centre of the ride zone
        float zoneWidthDb; // full width of the zone

        // When set, the block ramps towards this gain (linear, finite), as a host plays a
        // written ride back, instead of towards the gain computer's smoothed correction. The
        // rider measures and places the level in the zone either way.
        std::optional<float> playedGain {};
        // Where the played gain stands in the block. False: at its end (a VST3 host passes the
        // automation's value there), so the ramp spans the block. True: from its start (an LV2
        // host holds a control's value from the start of the run), so the ramp reaches it
        // within `playedGainSettleSeconds` and holds it.
        bool playedGainFromBlockStart = false;

        Style style = Style::syllable;
        // Under this level the ride lifts nothing (Syllable: its gate; Phrase: the lowest a voice
        // can be, beside the noise floor the recording shows).
        float floorDb = RideLimits::defaultFloorDb;
        float rangeDb = RideLimits::defaultRangeDb; // the most the ride boosts or cuts

        // A played ride that bends inside the block (a curve file with a point at every bend of
        // the ride it was written from): the ramp goes through these, in order of their offsets
        // (within 1 … numSamples - 1), before it reaches playedGain at the block's end.
        const Bend* playedBends = nullptr;
        int playedBendCount = 0;
        // Told of the bends the ride makes, or nobody.
        BendListener* bendListener = nullptr;
        // The music bed in step with the block (right may be left), or none: the Phrase detector
        // learns how much of it leaks into the voice's track, and takes none of that for voice.
        const float* musicLeft = nullptr;
        const float* musicRight = nullptr;
    };

    struct Results
    {
        float riderLevelDb = Levels::unmeasuredDb; // fastLevel by the meter rule
        float inputLevelDb = Levels::unmeasuredDb; // slowInputLevel by the meter rule
        RideZoneState zoneState = RideZoneState::Inside;
        bool signalPresent = false; // riderLevelDb above Levels::signalPresentDb
        bool holding = false; // the ride holds its gain through a pause, a breath or room noise (Phrase)
    };

    // Short enough to keep a played ride in step, long enough not to click.
    static constexpr double playedGainSettleSeconds = 0.0025;

    LevelRider();

    // `lookAheadSeconds` delays the ridden audio behind what the Phrase detector hears, in whole
    // frames of the detector (none by default); room is made for look-aheads up to
    // `longestLookAheadSeconds`, so that setLookAhead() can change it later without allocating.
    void prepare (double sampleRate, double lookAheadSeconds = 0.0, double longestLookAheadSeconds = 0.0);
    // Another look-ahead, within what prepare() made room for (audio thread, no allocation). The
    // audio comes out that much later from the next sample on.
    void setLookAhead (double seconds) noexcept;
    // The look-ahead in samples a setting gives at a rate (whole frames of the detector).
    static int lookAheadSamplesAt (double sampleRate, double seconds) noexcept;

    // Back to unity gain and silent levels; the published results are kept.
    void reset() noexcept;

    // Rides one block in place. `right` may be the same pointer as `left` for one channel.
    // Samples that are not finite are taken as silence (and written as 0); settings must be
    // finite.
    void process (float* left, float* right, int numSamples, Settings settings) noexcept;

    const Results& results() const noexcept { return lastResults; }
    // The gain the last block's ramp reached at its end (linear): the applied ride.
    float gain() const noexcept { return previousGain; }
    float gainSmoothingCoefficient() const noexcept { return gainSmoothing; }
    float fastLevelLinear() const noexcept { return fastLevel; }
    float slowInputLevelLinear() const noexcept { return slowInputLevel; }
    const Levels::BlockLevelCoefficients& levelCoefficients() const noexcept { return coefficients; }
    // How much later the ridden audio comes out than it went in (offline look-ahead).
    int lookAheadSamples() const noexcept { return lookAhead.getDelay(); }
    const PhraseRide& phraseRide() const noexcept { return phrase; }

private:
    float phraseBlockLevel (float* left, float* right, bool mono, int numSamples, const Settings& settings,
                            bool ramp) noexcept;
    int lookAheadFrames (double seconds) const noexcept;
    std::pair<float, float> listenWhileSumming (const float* left, const float* right, bool mono, int numSamples,
                                                const Settings& settings) noexcept;
    static int framesAhead (double sampleRate, double seconds) noexcept;
    void rampThroughBends (float* samples, int numSamples, const Bend* bends, int count,
                           float endGain) const noexcept;

    double currentSampleRate;
    float fastLevel = 0.0f;
    float slowInputLevel = 0.0f;
    Levels::BlockLevelCoefficients coefficients;
    float previousGain = 1.0f;
    float gainSmoothing = 1.0f;
    Results lastResults;
    PhraseRide phrase;
    LookAheadDelay lookAhead;
};
