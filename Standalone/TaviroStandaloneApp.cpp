// The Standalone program: the framework's own standalone window around the plug-in, with the
// version in its title. Compiled into the Standalone format only.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "PluginProcessor.h"

namespace
{
class TaviroStandaloneApp final : public juce::JUCEApplication
{
public:
    TaviroStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName() + " " + getApplicationVersion(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        takeMusicFromInputsThreeAndFour();
        window->setVisible (true);
    }

    // The framework's window opens as many inputs as the voice has, and its player gives the
    // plug-in its main bus only. A device with four or more inputs gets 3 and 4 opened too, and a
    // callback of its own hands them to the plug-in as its music input: the plug-in hears the song
    // there as a DAW's sidechain would give it. With fewer, nothing changes.
    void takeMusicFromInputsThreeAndFour()
    {
        auto& holder = *window->pluginHolder;
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        auto* processor = dynamic_cast<TaviroAudioProcessor*> (holder.processor.get());
        if (device == nullptr || device->getInputChannelNames().size() < 4 || processor == nullptr)
            return;

        auto setup = holder.deviceManager.getAudioDeviceSetup();
        setup.useDefaultInputChannels = false;
        setup.inputChannels.setRange (0, 4, true);
        holder.deviceManager.setAudioDeviceSetup (setup, true);
        musicTap = std::make_unique<MusicTap> (*processor);
        holder.deviceManager.addAudioCallback (musicTap.get());
    }

    // After the plug-in's own callback, on the same audio thread: inputs 3 and 4 for its next
    // block. Writes no output of its own.
    struct MusicTap final : public juce::AudioIODeviceCallback
    {
        explicit MusicTap (TaviroAudioProcessor& p)
            : processor (p)
        {
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[c], numSamples);
            if (numInputs >= 4 && inputs[2] != nullptr && inputs[3] != nullptr)
                processor.takeStandaloneMusic (inputs[2], inputs[3], numSamples);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        TaviroAudioProcessor& processor;
    };

    void shutdown() override
    {
        if (musicTap != nullptr && window != nullptr)
            window->pluginHolder->deviceManager.removeAudioCallback (musicTap.get());
        window = nullptr;
        musicTap = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<MusicTap> musicTap;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication() { return new TaviroStandaloneApp(); }
