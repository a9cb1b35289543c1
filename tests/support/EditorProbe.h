/*
 * Static accessors giving tests an editor's push-intro fields and its background image, the image
 * by writable reference.
 */
#pragma once

#include "ui/PluginEditor.h"

struct TaviroEditorProbe
{
    static juce::Image& backgroundImage (TaviroAudioProcessorEditor& e) { return e.backgroundImage; }
    static bool pushIntroActive (const TaviroAudioProcessorEditor& e) { return e.pushIntroActive; }
    static float pushIntroTarget (const TaviroAudioProcessorEditor& e) { return e.pushIntroTarget; }
};
