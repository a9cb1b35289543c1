#pragma once

#include <array>
#include <cstdint>
#include <vector>

// EBU R 128 integrated loudness and loudness range (ITU-R BS.1770-4, EBU Tech 3341/3342) of one
// or two channels, from interleaved frames, computed once per sample: every frame is K-weighted
// and its energy summed into a 100 ms sub-block, and the 400 ms gating blocks (every 100 ms)
// and the 3 s short-term blocks (every second) are formed from those sums. Memory does not
// grow with the signal: the blocks are kept in histograms of 0.01 dB bins (their energies
// summed exactly), which places a gate or a percentile to within 0.01 dB.
//
// Glossary of the state:
//   filters           per channel, the two K-weighting biquads' states (shelf, highPass are
//                     their coefficients)
//   subBlockEnergy    the weighted energy summed so far in the current 100 ms sub-block
//   subBlockFill      frames in it so far; subBlockLength frames make one
//   recent            the newest 30 sub-block energies (a ring), for both block lengths
//   subBlocks         sub-blocks completed
//   gating, shortTerm histograms: per 0.01 dB bin, the number of blocks and their energy sum
class R128Meter
{
public:
    R128Meter (int channels, double sampleRate);

    void addInterleaved (const float* frames, int numFrames) noexcept;
    void addPlanar (const float* left, const float* right, int numFrames) noexcept; // right may be left

    // NaN-free: -inf when nothing passed the absolute gate.
    double integratedLufs() const;
    // 0 when fewer than two short-term blocks passed the gates.
    double loudnessRangeLu() const;

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct Histogram
    {
        static constexpr double lowestDb = -70.0, highestDb = 10.0, binDb = 0.01;
        std::vector<std::uint32_t> counts;
        std::vector<double> energies;
        Histogram();
        void add (double energy);
        static int binOf (double loudness);

        struct Totals
        {
            std::uint64_t count = 0;
            double energy = 0;
        };
        // The blocks from a bin up.
        Totals totalsFrom (int firstBin) const;
    };

    void addFrames (const float* left, int leftStride, const float* right, int rightStride,
                    int numFrames) noexcept;
    void finishSubBlock() noexcept;

    // One channel's filter memory: the shelf's last inputs and outputs, the high-pass's outputs
    // (its inputs are the shelf's outputs).
    struct FilterState
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    };

    int channels;
    double channelWeight; // every channel counts once: a mono file as one channel, as the usual meters read
                          // it by default
    Biquad shelf, highPass;
    std::array<FilterState, 2> filters {};
    int subBlockLength;
    int subBlockFill = 0;
    double subBlockEnergy = 0;
    std::array<double, 30> recent {};
    std::int64_t subBlocks = 0;
    Histogram gating, shortTerm;
};
