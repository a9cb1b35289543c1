#pragma once

#include "PluginProcessor.h"
#include "dsp/GainLaws.h"

#include <cmath>
#include <cstdint>

// What must hold after any bytes were handed to setStateInformation: the plug-in still
// processes audio to finite samples at or below the ceiling, and what it saves reads back into
// a fresh instance as the same state. Used by the fuzz target and, over its seed corpus, by the
// unit tests.
inline bool stateInputIsHandled (const std::uint8_t* data, size_t size)
{
    TaviroAudioProcessor processor;
    processor.setStateInformation (data, (int) std::min (size, (size_t) 1 << 30));

    // Loud enough to reach the limiter whatever the restored settings are.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 256; ++i)
        {
            const auto x = 1.5f * std::sin (0.05f * (float) (block * 256 + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (channel, i))
                    || std::abs (buffer.getSample (channel, i)) > outputCeiling)
                    return false;
    }

    auto saved = [] (TaviroAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    };
    const auto first = saved (processor);
    TaviroAudioProcessor restored;
    restored.setStateInformation (first.getData(), (int) first.getSize());
    if (saved (restored) != first || restored.referenceDb.load() != processor.referenceDb.load())
        return false;
    for (const auto* id : { Parameters::push.id, Parameters::zoneWidth.id })
        if (restored.parameters.getRawParameterValue (id)->load()
            != processor.parameters.getRawParameterValue (id)->load())
            return false;
    return true;
}
