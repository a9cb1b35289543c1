#pragma once

#include <cmath>

// A value that glides to a new target in a straight line over a fixed number of samples: the
// arithmetic of the framework's linear SmoothedValue, step for step, in a class small enough to
// live in registers inside a sample loop.
//
// Glossary of the state:
//   current        the value now
//   target         where the glide ends
//   step           added per sample while gliding
//   countdown      samples left in the glide; 0 when at the target
//   stepsToTarget  length of a glide in samples, from reset()
class LinearRamp
{
public:
    explicit LinearRamp (float initialValue = 0.0f) noexcept
        : current (initialValue)
        , target (initialValue)
    {
    }

    void reset (double sampleRate, double rampLengthSeconds) noexcept
    {
        stepsToTarget = (int) std::floor (rampLengthSeconds * sampleRate);
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    // A new target starts a fresh glide from the current value; the same target changes nothing.
    void setTargetValue (float value) noexcept
    {
        if (value == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }
        target = value;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;
        if (--countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

private:
    float current;
    float target;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
