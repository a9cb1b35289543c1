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

// The play head a wrapper hands over; it knows no position.
struct PlayHeadWithoutPosition final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return {}; }
};

// A processor as the framework's VST3 wrapper leaves it once it has set up its parameters: asked
// for its bypass parameter twice while the wrapper builds its parameter list, then handed the
// wrapper's play head (juce_VST3_Wrapper.cpp). The switch is then parameters.getParameter
// (Parameters::hostBypass::id); getBypassParameter() answers none.
inline std::unique_ptr<TaviroAudioProcessor> processorSetUpByTheVst3Wrapper()
{
    static PlayHeadWithoutPosition playHead;
    auto processor = processorLoadedAs (juce::AudioProcessor::wrapperType_VST3);
    processor->getBypassParameter();
    processor->getBypassParameter();
    processor->setPlayHead (&playHead);
    return processor;
}
