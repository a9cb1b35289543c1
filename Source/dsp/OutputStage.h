#pragma once

#include "Levels.h"
#include "LinearRamp.h"
#include "LookAheadDelay.h"
#include "SlidingMaximum.h"

#include <array>

// The per-sample stage after the rider: turns sudden transients down by up to 12 dB, adds the
// push gain, and keeps the output at or below -1 dBFS with a 5 ms look-ahead limiter. It also
// meters the ridden level (after the transient control, before push and limiter).
//
// Glossary of the state (all written by process(), on the audio thread):
//   currentSampleRate        Hz, set by prepare()
//   fastEnvelope             1 ms / 20 ms attack/release follower of the detector signal
//   slowEnvelope             25 ms / 150 ms follower; the transient is fast over slow
//   transientGain            linear gain on the current sample, 15 ms glides
//   pushGain                 linear gain of "push", 20 ms glides
//   limiterDelay             the look-ahead: lookAheadSamples (5 ms) whole samples
//   limiterPeakWindow        the loudest pushed peak among the lookAheadSamples + 1 newest samples
//   windowPeak, windowTarget that peak, and the ceiling gain it asks for (worked out only when
//                            the peak changes)
//   limiterGain              smoothed limiter gain (0.5 ms attack, 50 ms release)
//   limiterGains             the limiter gain per sample of the chunk being worked on
//   slowOutputLevel          RMS of the ridden signal over 300 ms, stepped once per block (linear)
//   outputCoefficients       that smoother's coefficient for the current block length
//   lastOutputLevelDb        slowOutputLevel by the meter rule, after the last block
class OutputStage
{
public:
    OutputStage();

    void prepare (double sampleRate);

    // Silence in the delay, envelopes at rest, gains at unity; the push glides in again.
    void reset() noexcept;

    // Processes one block in place. `right` may be the same pointer as `left` for one channel.
    // pushDb must be finite.
    void process (float* left, float* right, int numSamples, float pushDb) noexcept;

    // The look-ahead in samples: the stage's whole latency.
    int latencySamples() const noexcept { return limiterDelay.getDelay(); }
    static constexpr double limiterLookAheadMilliseconds = 5.0;
    // The same, at a rate the stage may not be prepared for yet.
    static int latencySamplesAt (double sampleRate) noexcept;
    float outputLevelDb() const noexcept { return lastOutputLevelDb; }

    float fastEnvelopeLevel() const noexcept { return fastEnvelope; }
    float slowEnvelopeLevel() const noexcept { return slowEnvelope; }
    float transientGainValue() const noexcept { return transientGain.getCurrentValue(); }
    float pushGainValue() const noexcept { return pushGain.getCurrentValue(); }
    float limiterGainValue() const noexcept { return limiterGain; }
    float slowOutputLevelLinear() const noexcept { return slowOutputLevel; }

private:
    static constexpr int chunkLength = 256;

    bool staysBelowTheCeiling (const float* left, const float* right, int numSamples) const noexcept;
    template <bool planLimiter>
    void shapeChunk (float* left, float* right, int numSamples, float riddenSquares[2]) noexcept;
    void applyPush (float* left, float* right, bool mono, int numSamples) noexcept;
    void delayAndLimit (float* left, float* right, bool mono, int numSamples) noexcept;

    double currentSampleRate;
    float fastEnvelope = 0.0f;
    float fastEnvelopeAttack = 0.0f, fastEnvelopeRelease = 0.0f;
    float slowEnvelope = 0.0f;
    float slowEnvelopeAttack = 0.0f, slowEnvelopeRelease = 0.0f;
    LinearRamp transientGain { 1.0f };
    LinearRamp pushGain { 1.0f };
    LookAheadDelay limiterDelay;
    SlidingMaximum limiterPeakWindow;
    float windowPeak = 0.0f, windowTarget = 1.0f;
    float limiterGain = 1.0f;
    float limiterAttack = 0.0f, limiterRelease = 0.0f;
    std::array<float, chunkLength> limiterGains {};
    float slowOutputLevel = 0.0f;
    Levels::BlockLevelCoefficients outputCoefficients;
    float lastOutputLevelDb = Levels::unmeasuredDb;
};
