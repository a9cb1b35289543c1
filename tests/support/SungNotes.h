#pragma once

#include "FormantResonator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A deterministic stand-in for a sung line: notes of a glottal pulse train through two formant
// resonators (an open "ah"), each with a soft attack and release, an optional vibrato, and a held
// part that stays, decays or swells. Levels are the RMS of a note's first 250 ms, in dBFS.
class SungNotes
{
public:
    enum class Shape
    {
        steady,
        decay, // falls by shapeDb from 250 ms in to its end
        swell  // rises by shapeDb from 250 ms in to its end
    };

    struct Note
    {
        double seconds;
        double hertz;
        float levelDb;
        Shape shape = Shape::steady;
        float shapeDb = 0.0f;
        float vibratoCents = 0.0f; // peak, at 5.5 Hz
    };

    explicit SungNotes (double sampleRateToUse) : sampleRate (sampleRateToUse) {}

    // One note, appended to `out`.
    void sing (const Note& note, std::vector<float>& out)
    {
        const auto length = (size_t) (note.seconds * sampleRate);
        std::vector<float> samples (length);
        FormantResonator first, second;
        first.set (700.0, 110.0, sampleRate);
        second.set (1200.0, 140.0, sampleRate);
        const auto attack = 0.04 * sampleRate, release = 0.06 * sampleRate, heldFrom = 0.25 * sampleRate;
        for (size_t i = 0; i < length; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto cents = note.vibratoCents * std::sin (6.283185307 * 5.5 * t);
            phase += note.hertz * std::pow (2.0, cents / 1200.0) / sampleRate;
            if (phase >= 1.0)
                phase -= 1.0;
            const auto pulse = (float) (std::exp (-phase * 10.0) - 0.1);
            auto envelope = std::min ({ 1.0, (double) i / attack, (double) (length - i) / release });
            if (note.shape != Shape::steady && (double) i > heldFrom)
            {
                const auto done = ((double) i - heldFrom) / ((double) length - heldFrom);
                const auto db = note.shape == Shape::decay ? -note.shapeDb * done : note.shapeDb * done;
                envelope *= std::pow (10.0, db / 20.0);
            }
            samples[i] = (first.process (pulse) + 0.5f * second.process (pulse)) * (float) envelope;
        }
        // The first 250 ms (the attack and body) at the note's level.
        double sum = 0.0;
        const auto body = std::min (length, (size_t) heldFrom);
        for (size_t i = 0; i < body; ++i)
            sum += (double) samples[i] * samples[i];
        const auto scale = (float) (std::pow (10.0, note.levelDb / 20.0) / std::sqrt (sum / (double) body + 1e-30));
        for (auto& x : samples)
            out.push_back (x * scale);
    }

    // A line of notes, each followed by `detachSeconds` of silence.
    std::vector<float> line (const std::vector<Note>& notes, double detachSeconds = 0.05)
    {
        std::vector<float> out;
        for (const auto& note : notes)
        {
            sing (note, out);
            out.insert (out.end(), (size_t) (detachSeconds * sampleRate), 0.0f);
        }
        return out;
    }

private:
    double sampleRate;
    double phase = 0.0;
};
