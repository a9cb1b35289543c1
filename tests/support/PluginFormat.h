#pragma once

#include "PluginProcessor.h"

#include <memory>

// A processor as a plug-in format's wrapper creates it: the format decides, for one, whether the
// host's bypass is a parameter of the plug-in's own.
inline std::unique_ptr<TaviroAudioProcessor> processorLoadedAs (juce::AudioProcessor::WrapperType format)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (format);
    auto processor = std::make_unique<TaviroAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
