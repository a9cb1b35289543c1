#pragma once

#include <algorithm>
#include <cmath>

// The Phrase ride's gain law: a fader that a careful engineer rides. It moves only while there
// is voice; through pauses, breaths and room noise it stays where it was. It aims the voice's
// phrase level at the target (the zone's centre), within ±range: the nearer the voice already is,
// the slower it moves (a fraction of a dB, and nothing moves within a word), and from half the
// zone's width away on at its fastest (a phrase that starts far off is caught within a few
// syllables). A wider zone is a gentler ride.
//
// Glossary of the state (written by step(), once a frame, on the audio thread):
//   gainDb            where the fader stands (dB)
//   slowStep, fastStep  the share of the way it moves in one frame on the target and from half
//                       the zone's width away
class PhraseLaw
{
public:
    static constexpr double slowSeconds = 0.6;
    static constexpr double fastSeconds = 0.03;

    struct Aim
    {
        float referenceDb; // the zone's centre
        float zoneWidthDb;
        float rangeDb; // the most it boosts or cuts
    };

    void prepare (double frameSeconds) noexcept
    {
        slowStep = 1.0f - std::exp ((float) (-frameSeconds / slowSeconds));
        fastStep = 1.0f - std::exp ((float) (-frameSeconds / fastSeconds));
        reset();
    }

    void reset() noexcept { gainDb = 0.0f; }

    // One frame: moves towards the voice's level when `moving`, holds otherwise. Returns the gain.
    float step (bool moving, float voiceLevelDb, const Aim& aim) noexcept
    {
        if (moving)
        {
            const auto wantedDb = std::clamp (aim.referenceDb - voiceLevelDb, -aim.rangeDb, aim.rangeDb);
            const auto distance = wantedDb - gainDb;
            const auto speed = std::clamp (std::abs (distance) / (aim.zoneWidthDb / 2.0f), 0.0f, 1.0f);
            gainDb += distance * (slowStep + (fastStep - slowStep) * speed);
        }
        // A range turned down takes effect at once, held or not.
        gainDb = std::clamp (gainDb, -aim.rangeDb, aim.rangeDb);
        return gainDb;
    }

    // A cut that cannot wait for the law: the fader goes down to `ceilingDb` at once if it stands
    // higher (never beyond the range).
    void cutTo (float ceilingDb, float rangeDb) noexcept
    {
        gainDb = std::clamp (std::min (gainDb, ceilingDb), -rangeDb, rangeDb);
    }

    float gain() const noexcept { return gainDb; }
    // Where the fader stands after someone else set the gain (a played ride).
    void standAt (float decibels) noexcept { gainDb = decibels; }

private:
    float gainDb = 0.0f;
    float slowStep = 0.0f, fastStep = 1.0f;
};
