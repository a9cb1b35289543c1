/*
 * Answers the bypass question from one atomic stage: the first ask moves beforeTheSetup to
 * setupAsked, and the play head then settles it as wrapperKeepsIt or answeredForGood.
 */
#include "Vst3BypassAnswer.h"

Vst3BypassAnswer::Vst3BypassAnswer (juce::AudioProcessorParameter* declaredSwitch) noexcept
    : declared (declaredSwitch)
{
}

juce::AudioProcessorParameter* Vst3BypassAnswer::answer() const noexcept
{
    if (declared == nullptr)
        return nullptr;
    auto expected = Stage::beforeTheSetup;
    // Only the first ask moves the stage; on failure `expected` holds the current one.
    if (stage.compare_exchange_strong (expected, Stage::setupAsked))
        return declared;
    // Only once set up is no switch answered.
    return expected == Stage::wrapperKeepsIt ? nullptr : declared;
}

void Vst3BypassAnswer::playHeadHandedOver() noexcept
{
    const auto current = stage.load();
    if (current == Stage::setupAsked)
        stage.store (Stage::wrapperKeepsIt);
    else if (current == Stage::beforeTheSetup)
        stage.store (Stage::answeredForGood);
}

bool Vst3BypassAnswer::stateCarriesTheSwitch() const noexcept
{
    return declared != nullptr && stage.load() != Stage::wrapperKeepsIt;
}
