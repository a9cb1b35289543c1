#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// What the plug-in answers when the framework's VST3 wrapper asks for its bypass parameter
// (AudioProcessor::getBypassParameter). The wrapper asks at three moments and decides by the
// answer (juce_VST3_Wrapper.cpp; the same in JUCE 7.0.5 and 8.0):
//  - while it sets up its parameter list, twice, right after wrapping the plug-in: a parameter
//    answered stays where it stands among the plug-in's parameters, with the VST3 ID of its ID
//    string and the bypass flag; with none, the wrapper makes a switch of its own and appends it
//    after the last parameter, where every parameter added later would move it;
//  - whenever it saves or loads a state: with none, it keeps the value of the switch it
//    registered in a part of the state of its own ("JUCEPrivateData", Bypass) and restores it
//    from there; with one, it neither writes nor reads that part;
//  - every block: with none, it calls processBlockBypassed while the switch is on.
// Builds before the switch was declared kept it only in the wrapper's part of the state, and read
// it only from there. So the switch is answered to the setup, which pins it at its position with
// its ID and flag, and none afterwards: the wrapper then keeps the switch, now the plug-in's own,
// where earlier builds wrote and read it, and bypasses through processBlockBypassed, which sounds
// exactly as the switch does through processBlock.
//
// The end of the setup is tied to what the wrapper does next: it hands the plug-in its play head
// once its parameter list stands. A play head that comes before the setup asked is no such end:
// the switch is then answered for good, still at its position with its ID and flag, and the
// plug-in's own state carries it instead of the wrapper's part. The host check (tests/host) loads
// the built bundle and fails if a framework asks in another order.
class Vst3BypassAnswer
{
public:
    // `declaredSwitch`: the plug-in's own switch, or null where it declares none (every format
    // but VST3); then there is nothing to answer, ever.
    explicit Vst3BypassAnswer (juce::AudioProcessorParameter* declaredSwitch) noexcept;

    // What getBypassParameter() returns: the switch until the setup is over, then none. Real-time
    // safe (the wrapper asks on the audio thread every block).
    juce::AudioProcessorParameter* answer() const noexcept;

    // The wrapper handed the plug-in its play head.
    void playHeadHandedOver() noexcept;

    // Whether the plug-in's own state must carry the switch: it has one, and the wrapper does not
    // keep it in its part of the state.
    bool stateCarriesTheSwitch() const noexcept;

private:
    enum class Stage
    {
        beforeTheSetup,  // nothing asked yet
        setupAsked,      // the setup got the switch; the play head ends it
        wrapperKeepsIt,  // set up: no switch answered, the wrapper keeps it in its state
        answeredForGood, // a play head came before the setup asked
    };

    juce::AudioProcessorParameter* const declared;
    // Written on the message thread while the wrapper is built, read on any thread after.
    mutable std::atomic<Stage> stage { Stage::beforeTheSetup };
};
