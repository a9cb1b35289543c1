#pragma once

#include <algorithm>
#include <cmath>

// The level conventions every stage, the editor and the tools share.
namespace Levels
{
// What the meters publish for a silent signal: below anything a real signal reads.
constexpr float silenceDb = -70.0f;

// Levels and envelopes in dB never read lower than this.
constexpr float floorDb = -100.0f;

// What the shared levels read before the first block was processed.
constexpr float unmeasuredDb = -60.0f;

// A voice counts as present above this rider level; the editor's help texts use it too.
constexpr float signalPresentDb = -50.0f;

// An envelope or level in dB, floored.
inline float envelopeDb (float level) noexcept { return std::max (20.0f * std::log10 (level), floorDb); }

// The meters' rule: silence reads silenceDb rather than the floor.
inline float meterDb (float level) noexcept { return level > 0.0f ? envelopeDb (level) : silenceDb; }

// A level in dB as a linear gain; the floor and below are silence.
inline float gainFromDb (float decibels) noexcept
{
    return decibels > floorDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

// The applied ride as written to a host or a curve file, in dB, and back. Worked in double, so
// that a float gain written and read back comes out as the same float.
inline double rideDbFromGain (float gain) noexcept { return 20.0 * std::log10 ((double) gain); }
inline float rideGainFromDb (double decibels) noexcept { return (float) std::pow (10.0, decibels / 20.0); }

// One-pole smoothing coefficient: the time constant is counted in double (seconds times the
// rate of samples or blocks), the coefficient formed in float.
inline float onePoleCoefficient (double seconds, double rate) noexcept
{
    return std::exp (-1.0f / (float) (seconds * rate));
}

// Coefficients of the level smoothers that step once per block (30 ms and 300 ms). Their time
// constants are counted in blocks of the length actually processed, so they mean the same
// time whatever block size a host announces or sends. A block of no samples leaves the levels
// where they are (coefficient 1). Recomputed only when the block length changes.
class BlockLevelCoefficients
{
public:
    void update (double sampleRate, int numSamples) noexcept
    {
        if (numSamples == blockLength && sampleRate == rate)
            return;
        blockLength = numSamples;
        rate = sampleRate;
        if (numSamples <= 0)
        {
            fast = slow = 1.0f;
            return;
        }
        const auto blocksPerSecond = (float) sampleRate / (float) numSamples;
        // Never shorter than one block.
        fast = std::exp (-1.0f / std::max ((float) (0.03 * (double) blocksPerSecond), 1.0f));
        slow = onePoleCoefficient (0.3, blocksPerSecond);
    }

    float fast = 1.0f; // 30 ms
    float slow = 1.0f; // 300 ms

private:
    int blockLength = -1;
    double rate = 0.0;
};
} // namespace Levels
