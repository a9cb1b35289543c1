#include "OutputStage.h"

#include "GainLaws.h"
#include "SampleRate.h"

#include <algorithm>
#include <cmath>

OutputStage::OutputStage() { prepare (SampleRate::fallback); }

void OutputStage::prepare (double sampleRate)
{
    currentSampleRate = SampleRate::usable (sampleRate);
    const auto lookAheadSamples = latencySamplesAt (currentSampleRate);
    limiterDelay.prepare (lookAheadSamples);
    limiterPeakWindow.prepare (lookAheadSamples + 1, nearCeiling);

    using Levels::onePoleCoefficient;
    fastEnvelopeAttack = onePoleCoefficient (0.001, currentSampleRate);
    fastEnvelopeRelease = onePoleCoefficient (0.02, currentSampleRate);
    slowEnvelopeAttack = onePoleCoefficient (0.025, currentSampleRate);
    slowEnvelopeRelease = onePoleCoefficient (0.15, currentSampleRate);
    transientGain.reset (currentSampleRate, 0.015);
    pushGain.reset (currentSampleRate, 0.02);
    limiterAttack = onePoleCoefficient (0.0005, currentSampleRate);
    limiterRelease = onePoleCoefficient (0.05, currentSampleRate);
    reset();
}

int OutputStage::latencySamplesAt (double sampleRate) noexcept
{
    return (int) (SampleRate::usable (sampleRate) * limiterLookAheadMilliseconds / 1000.0);
}

void OutputStage::reset() noexcept
{
    limiterDelay.reset();
    limiterPeakWindow.reset();
    windowPeak = nearCeiling;
    windowTarget = 1.0f;
    fastEnvelope = 0.0f;
    slowEnvelope = 0.0f;
    transientGain.setCurrentAndTargetValue (1.0f);
    pushGain.setCurrentAndTargetValue (1.0f);
    limiterGain = 1.0f;
    slowOutputLevel = 0.0f;
}

namespace
{

// One step of a one-pole smoother y·k + x·(1 − k) whose coefficient k depends on the
// direction: `first` when `useFirst`, else `second`. Both steps are worked out and one is kept,
// so the choice, which on audio flips from sample to sample, never delays the arithmetic.
inline float onePoleStep (float y, float x, bool useFirst, float first, float second) noexcept
{
    const auto withFirst = y * first + x * (1.0f - first);
    const auto withSecond = y * second + x * (1.0f - second);
    return useFirst ? withFirst : withSecond;
}

struct EnvelopeCoefficients
{
    float fastAttack, fastRelease, slowAttack, slowRelease;
};

// One sample of the transient control: the envelopes follow the detector signal and out comes
// the transient gain for this sample. The loops that call it keep the state in locals.
inline float transientGainFor (float a, float b, float& fast, float& slow, LinearRamp& gain,
                               const EnvelopeCoefficients& k) noexcept
{
    // Below this ratio of the envelopes the 8 dB test in the log domain cannot pass, so steady
    // material costs no logarithm (8 dB is 2.512; the bound sits a little low on purpose).
    constexpr float ratioBound = 2.5f;

    const auto detector = (std::abs (a) + std::abs (b)) * 0.5f;
    fast = onePoleStep (fast, detector, detector > fast, k.fastAttack, k.fastRelease);
    slow = onePoleStep (slow, detector, detector > slow, k.slowAttack, k.slowRelease);

    // (Both envelopes above 1e-6: with the slow one above it, the bound implies the fast one is.)
    auto target = 1.0f;
    if (fast > slow * ratioBound && slow > 1.0e-6f)
    {
        const auto reduction = transientReductionDb (Levels::envelopeDb (fast) - Levels::envelopeDb (slow));
        if (reduction > 0.0f)
            target = std::pow (10.0f, -reduction / 20.0f);
    }
    gain.setTargetValue (target);
    return gain.getNextValue();
}
} // namespace

void OutputStage::process (float* left, float* right, int numSamples, float pushDb) noexcept
{
    numSamples = std::max (numSamples, 0);
    pushGain.setTargetValue (Levels::gainFromDb (pushDb));

    const auto mono = left == right;
    float riddenSquares[2] = { 0.0f, 0.0f };

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;

        if (limiterGain == 1.0f && limiterPeakWindow.holdsOnlyFloor() && staysBelowTheCeiling (l, r, n))
        {
            // Most material: the limiter rests, and push is a loop of its own.
            shapeChunk<false> (l, r, n, riddenSquares);
            applyPush (l, r, mono, n);
            limiterDelay.process (l, r, mono, n);
        }
        else
        {
            shapeChunk<true> (l, r, n, riddenSquares);
            delayAndLimit (l, r, mono, n);
        }
    }

    // The output meter steps once per block, like the rider's levels.
    const auto outRms = numSamples > 0
                            ? std::sqrt (std::max (riddenSquares[0], riddenSquares[1]) / (float) numSamples)
                            : 0.0f;
    outputCoefficients.update (currentSampleRate, numSamples);
    slowOutputLevel = slowOutputLevel * outputCoefficients.slow + outRms * (1.0f - outputCoefficients.slow);
    lastOutputLevelDb = Levels::meterDb (slowOutputLevel);
}

// Whether no sample of the chunk can come near the ceiling once pushed. The transient gain
// never exceeds 1 and the push gain glides between its current and its target value, so the
// input's peak times the larger of the two bounds every pushed sample (the tiny margin covers
// the rounding of the glide).
bool OutputStage::staysBelowTheCeiling (const float* left, const float* right, int numSamples) const noexcept
{
    const auto largestPush = std::max (pushGain.getCurrentValue(), pushGain.getTargetValue()) * 1.00001f;
    const auto limit = nearCeiling / largestPush;
    auto above = false;
    for (int i = 0; i < numSamples; ++i)
        above |= (std::abs (left[i]) > limit) | (std::abs (right[i]) > limit);
    return ! above;
}

void OutputStage::applyPush (float* left, float* right, bool mono, int numSamples) noexcept
{
    if (! pushGain.isSmoothing())
    {
        const auto pg = pushGain.getTargetValue();
        for (int i = 0; i < numSamples; ++i)
            left[i] *= pg;
        if (! mono)
            for (int i = 0; i < numSamples; ++i)
                right[i] *= pg;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto pg = pushGain.getNextValue();
        left[i] *= pg;
        if (! mono)
            right[i] *= pg;
    }
}

// The transient control in place, the output meter's sums (after the transient control, before
// push) and, when `planLimiter`, push and the limiter's gain for every sample into limiterGains.
// One loop for both: the envelopes' and the limiter gain's chains of dependent arithmetic then
// overlap.
template <bool planLimiter>
void OutputStage::shapeChunk (float* left, float* right, int numSamples, float riddenSquares[2]) noexcept
{
    const EnvelopeCoefficients k { fastEnvelopeAttack, fastEnvelopeRelease, slowEnvelopeAttack,
                                   slowEnvelopeRelease };
    auto fast = fastEnvelope, slow = slowEnvelope;
    auto transient = transientGain;
    auto sumLeft = riddenSquares[0], sumRight = riddenSquares[1];

    auto push = pushGain;
    auto gain = limiterGain;
    const auto attack = limiterAttack, release = limiterRelease;
    auto window = limiterPeakWindow.start();
    auto peak = windowPeak, target = windowTarget;
    auto* gains = limiterGains.data();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto tg = transientGainFor (left[i], right[i], fast, slow, transient, k);
        const auto riddenLeft = left[i] * tg;
        const auto riddenRight = right[i] * tg;
        sumLeft += riddenLeft * riddenLeft;
        sumRight += riddenRight * riddenRight;

        if constexpr (! planLimiter)
        {
            left[i] = riddenLeft;
            right[i] = riddenRight; // the same value again when left and right are one channel
            continue;
        }

        const auto pg = push.getNextValue();
        const auto p = riddenLeft * pg;
        const auto q = riddenRight * pg;
        left[i] = p;
        right[i] = q;

        // Look ahead for real: the gain aims at what the loudest sample still inside the
        // delay needs, so it has fallen by the time that sample leaves. The ceiling gain never
        // rises as the peak rises, so the loudest peak asks for the lowest gain of all.
        if (const auto loudest = window.push (std::max (std::abs (p), std::abs (q))); loudest != peak)
        {
            peak = loudest;
            target = ceilingGain (loudest);
        }
        gain = onePoleStep (gain, target, gain > target, attack, release);
        gains[i] = gain;
    }

    fastEnvelope = fast;
    slowEnvelope = slow;
    transientGain = transient;
    riddenSquares[0] = sumLeft;
    riddenSquares[1] = sumRight;
    if constexpr (planLimiter)
    {
        pushGain = push;
        limiterPeakWindow.finish (window);
        windowPeak = peak;
        windowTarget = target;
        limiterGain = gain;
    }
}

// Each sample leaves the look-ahead delay under the gain worked out when the sample a whole
// look-ahead later went in.
void OutputStage::delayAndLimit (float* left, float* right, bool mono, int numSamples) noexcept
{
    limiterDelay.process (left, right, mono, numSamples);

    const auto* gains = limiterGains.data();
    for (int i = 0; i < numSamples; ++i)
    {
        auto outLeft = left[i] * gains[i];
        auto outRight = right[i] * gains[i];

        // The attack closes all but e^-10 of the gap within the look-ahead, which leaves a few
        // ten-thousandths of a dB, or more for peaks far over full scale (a broken upstream
        // plug-in). The ceiling is a promise, so whatever is left is scaled away here.
        const auto outPeak = std::max (std::abs (outLeft), std::abs (outRight));
        if (outPeak > outputCeiling)
        {
            const auto scale = outputCeiling / outPeak;
            outLeft *= scale;
            outRight *= scale;
        }
        left[i] = outLeft;
        if (! mono)
            right[i] = outRight;
    }
}
