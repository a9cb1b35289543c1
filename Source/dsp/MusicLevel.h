#pragma once

#include "Levels.h"

#include <array>

// The music bed's level, and the target the ride zone follows with it.
//
// The level is measured in the units of the rider's level (the louder channel's RMS, as dB by the
// meter rule), so that "the vocal 3 dB over the music" means what it says, but over the last
// windowSeconds rather than a block: a song's sections move it, its beats do not. The window is a
// running mean of 50 ms slots, so a beat whose period divides it leaves no ripple at all and any
// other leaves little. Slots below Levels::signalPresentDb (silence, the gaps between beats, no
// bus connected) are left out, so a bed that stops does not drag the zone down on its way out;
// a bed not heard for absentAfterSeconds counts as no music.
//
// The effective target is (1 - f) * target + f * (music + offset), within the target wheel's
// range, reached along a glide of its own; without music it glides back to the wheel's target
// and, once there, is the wheel's target exactly, so that a plug-in whose music input carries
// nothing, or that follows the music by 0 %, aims exactly where it always did.
//
// Glossary of the state (all written by process(), on the audio thread):
//   sampleRate, slotLength   Hz, and samples a slot, set by prepare()
//   slotLeft, slotRight      sums of squares of the slot being filled, per channel
//   slotFill                 samples in it so far
//   slots, heard             the window: each slot's mean square of the louder channel, and
//                            whether it was heard (above the presence level)
//   slotCount                slots completed since prepare (the newest is slotCount - 1)
//   windowSum, windowHeard   the heard slots' mean squares summed, and their number
//   level                    the window's RMS (linear), held while nothing is heard
//   unheardSeconds           how long no slot of the bed was heard
//   followOffsetDb           the effective target less the wheel's target, dB, gliding
//   glideCoefficient         the glide's coefficient for blocks of `coefficientBlock` samples
class MusicLevel
{
public:
    static constexpr double slotSeconds = 0.05;
    static constexpr int windowSlots = 40; // two seconds
    static constexpr double absentAfterSeconds = 1.0;
    static constexpr double glideSeconds = 0.5;
    // Closer to the wheel's target than this, the glide back without music ends on it.
    static constexpr float arrivedDb = 0.001f;

    struct Follow
    {
        float targetDb;       // the target wheel
        float follow;         // 0 … 1
        float offsetDb;       // the vocal over the music
        float lowestTargetDb; // the target wheel's range
        float highestTargetDb;
    };

    MusicLevel() { prepare (48000.0); }

    void prepare (double sampleRateToUse) noexcept
    {
        sampleRate = sampleRateToUse > 0.0 ? sampleRateToUse : 48000.0;
        slotLength = std::max (1, (int) std::lround (slotSeconds * sampleRate));
        coefficientBlock = -1;
        reset();
    }

    void reset() noexcept
    {
        slotLeft = slotRight = 0.0f;
        slotFill = 0;
        slots.fill (0.0f);
        heard.fill (false);
        slotCount = 0;
        windowSum = 0.0;
        windowHeard = 0;
        level = 0.0f;
        unheardSeconds = absentAfterSeconds;
        followOffsetDb = 0.0f;
    }

    // Measures one block of the bed (`right` may be `left`; `left` null: no bed this block,
    // measured as silence) and moves the effective target one block along. Returns it.
    float process (const float* left, const float* right, int numSamples, const Follow& settings) noexcept
    {
        measure (left, right, numSamples);
        return glide (numSamples, settings);
    }

    // The two halves of process(), for a bed that arrives in pieces of its own length.
    void measure (const float* left, const float* right, int numSamples) noexcept
    {
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (numSamples - done, slotLength - slotFill);
            if (left != nullptr)
                for (int i = done; i < done + n; ++i)
                {
                    slotLeft += left[i] * left[i];
                    slotRight += right[i] * right[i];
                }
            slotFill += n;
            done += n;
            if (slotFill == slotLength)
                finishSlot();
        }
    }

    // Moves the effective target along a block of `numSamples` samples and returns it.
    float glide (int numSamples, const Follow& settings) noexcept
    {
        if (numSamples <= 0)
            return effectiveTargetDb (settings.targetDb);
        if (numSamples != coefficientBlock)
        {
            coefficientBlock = numSamples;
            glideCoefficient = Levels::onePoleCoefficient (glideSeconds, sampleRate / numSamples);
        }

        // Where the zone wants to be, as an offset from the wheel's target.
        auto wantedOffsetDb = 0.0f;
        if (present() && settings.follow > 0.0f)
        {
            const auto followed = (1.0f - settings.follow) * settings.targetDb
                                  + settings.follow * (levelDb() + settings.offsetDb);
            wantedOffsetDb =
                std::clamp (followed, settings.lowestTargetDb, settings.highestTargetDb) - settings.targetDb;
        }
        followOffsetDb = wantedOffsetDb + (followOffsetDb - wantedOffsetDb) * glideCoefficient;
        if (wantedOffsetDb == 0.0f && std::abs (followOffsetDb) < arrivedDb)
            followOffsetDb = 0.0f;
        return effectiveTargetDb (settings.targetDb);
    }

    float effectiveTargetDb (float targetDb) const noexcept
    {
        return followOffsetDb == 0.0f ? targetDb : targetDb + followOffsetDb;
    }

    // The bed's level while one is heard; silence otherwise.
    float levelDb() const noexcept { return present() ? Levels::meterDb (level) : Levels::silenceDb; }
    bool present() const noexcept { return level > 0.0f && unheardSeconds < absentAfterSeconds; }
    float targetMoveDb() const noexcept { return followOffsetDb; }

private:
    void finishSlot() noexcept
    {
        const auto meanSquare = std::max (slotLeft, slotRight) / (float) slotLength;
        const auto isHeard =
            std::isfinite (meanSquare) && Levels::meterDb (std::sqrt (meanSquare)) > Levels::signalPresentDb;
        slotLeft = slotRight = 0.0f;
        slotFill = 0;

        const auto index = (size_t) (slotCount % windowSlots);
        if (heard[index])
        {
            windowSum -= slots[index];
            --windowHeard;
        }
        slots[index] = isHeard ? meanSquare : 0.0f;
        heard[index] = isHeard;
        ++slotCount;
        if (isHeard)
        {
            windowSum += meanSquare;
            ++windowHeard;
            unheardSeconds = 0.0;
        }
        else
        {
            unheardSeconds += slotLength / sampleRate;
        }
        // The running sum drifts with rounding: summed afresh once a window.
        if (slotCount % windowSlots == 0)
        {
            windowSum = 0.0;
            for (size_t s = 0; s < slots.size(); ++s)
                windowSum += heard[s] ? slots[s] : 0.0f;
        }
        if (windowHeard > 0)
            level = (float) std::sqrt (std::max (0.0, windowSum) / windowHeard);
    }

    double sampleRate = 48000.0;
    int slotLength = 2400;
    float slotLeft = 0.0f, slotRight = 0.0f;
    int slotFill = 0;
    std::array<float, windowSlots> slots {};
    std::array<bool, windowSlots> heard {};
    long long slotCount = 0;
    double windowSum = 0.0;
    int windowHeard = 0;
    float level = 0.0f;
    double unheardSeconds = absentAfterSeconds;
    float glideCoefficient = 1.0f;
    int coefficientBlock = -1;
    float followOffsetDb = 0.0f;
};
