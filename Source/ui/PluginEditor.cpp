#include "PluginEditor.h"

#include "EditorLayout.h"
#include "EditorPictures.h"
#include "TooltipText.h"
#include "announcements/AnnouncementService.h"

#include <cmath>

namespace
{
constexpr float pushIntroDropDb = 2.7f;
constexpr int pushIntroLength = 15;
// With the history strip open, the light around the device fades out under it (the space between
// the device's lower edge and the strip) instead of ending at the strip's top.
const int glowFadeOverStrip = EditorLayout::height - EditorLayout::device.getBottom();

} // namespace

TaviroAudioProcessorEditor::TaviroAudioProcessorEditor (TaviroAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit)
    , audioProcessor (processorToEdit)
    , zoneMeter (processorToEdit)
    , targetWheel (true, processorToEdit)
    , pushWheel (false, processorToEdit)
    , rideModeSelector (*processorToEdit.parameters.getParameter (Parameters::rideMode::id))
    , musicControls (processorToEdit.parameters)
    , styleControls (processorToEdit.parameters)
{
    backgroundImage = EditorPictures::background();
    // The strip under the device goes on with the colour the picture ends in.
    if (backgroundImage.isValid())
        historyStrip.setBackdrop (backgroundImage.getPixelAt (0, backgroundImage.getHeight() - 1));
    pushThumbImage = EditorPictures::pushThumb();
    const auto handle = EditorPictures::handle();

    pushWheel.thumbImage = pushThumbImage;
    zoneMeter.handleImage = handle;

    setSize (EditorLayout::width, EditorLayout::height);
    setResizable (false, false);

    zoneMeter.editor = this;
    targetWheel.editor = this;
    pushWheel.editor = this;

    addAndMakeVisible (zoneMeter);
    addAndMakeVisible (targetWheel);
    addAndMakeVisible (pushWheel);
    addAndMakeVisible (rideModeSelector);
    rideModeSelector.onHoverChange = [this]
    {
        if (rideModeSelector.hoveredMode())
        {
            hoveredComponent = &rideModeSelector;
            updateTooltipForComponent (&rideModeSelector, false);
        }
        else
            releaseTooltip (&rideModeSelector);
    };

    addAndMakeVisible (musicControls);
    addAndMakeVisible (styleControls);
    styleControls.onHoverChange = [this]
    {
        if (styleControls.hoveredStyle())
        {
            hoveredComponent = &styleControls;
            updateTooltipForComponent (&styleControls, false);
        }
        else
            releaseTooltip (&styleControls);
    };
    styleControls.lookAhead.onHoverChange = [this]
    {
        if (styleControls.lookAhead.isHovered())
        {
            hoveredComponent = &styleControls.lookAhead;
            updateTooltipForComponent (&styleControls.lookAhead, false);
        }
        else
            releaseTooltip (&styleControls.lookAhead);
    };
    for (auto* knob :
         { &musicControls.follow, &musicControls.offset, &styleControls.floor, &styleControls.range })
        knob->onHover = [this, knob] (DeviceKnob* hovered, bool dragging)
        { knobHovered (*knob, hovered, dragging); };

    addAndMakeVisible (historyToggle);
    historyToggle.onClick = [this]
    {
        setHistoryOpen (historyToggle.getToggleState());
        updateTooltipForComponent (&historyToggle, false);
    };
    historyToggle.onHoverChange = [this] (bool entered)
    {
        if (entered)
        {
            hoveredComponent = &historyToggle;
            updateTooltipForComponent (&historyToggle, false);
        }
        else
            releaseTooltip (&historyToggle);
    };
    addChildComponent (historyStrip);
    historyStrip.onSpanChange = [this] (int seconds)
    {
        audioProcessor.historySeconds = seconds;
        reportStateChange();
        updateTooltipForComponent (&historyStrip.spanLabel, false);
    };
    historyStrip.onHover = [this] (juce::Component* hovered)
    {
        if (hovered != nullptr)
        {
            hoveredComponent = hovered;
            updateTooltipForComponent (hovered, false);
        }
        else
            for (auto* part :
                 std::initializer_list<juce::Component*> { &historyStrip, &historyStrip.spanLabel })
                releaseTooltip (part);
    };
    historyBatch.resize (256);

    tooltipLabel.setFont (TooltipText::font (true));
    tooltipLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    tooltipLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    tooltipLabel.setJustificationType (juce::Justification::centred);
    tooltipLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tooltipLabel);
    tooltipLabel.setVisible (false);

    pushAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.parameters, Parameters::push.id, pushWheel);

    targetWheel.spinActive = true;
    targetWheel.spinOffsetDb = 3.0f;
    targetWheel.spinTicks = 0;

    glowImage = EditorPictures::glow();

    glowOverlay = std::make_unique<GlowOverlay>();
    glowOverlay->setDeviceImage (glowImage);
    glowOverlay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*glowOverlay);
    glowOverlay->setBounds (0, 0, EditorLayout::width, EditorLayout::height);
    glowOverlay->toFront (false);
    glowOverlay->startFlash();

    // The history strip as the state left it, with the ride so far.
    historyStrip.setSpanSeconds (audioProcessor.historySeconds.load());
    setHistoryOpen (audioProcessor.historyOpen.load());
    readHistory();

    // The push wheel glides up to its value as the window opens; the parameter stays put.
    pushIntroTarget = (float) pushWheel.getValue();
    lastSeenTargetDb = audioProcessor.referenceDb.load();
    pushWheel.setValue (pushIntroTarget - pushIntroDropDb, juce::dontSendNotification);

    startTimer (33);

    // Last: the announcement check, once the window is up.
    juce::MessageManager::callAsync (
        [editor = SafePointer<TaviroAudioProcessorEditor> (this)]
        {
            if (editor != nullptr)
                editor->runAnnouncementCheck();
        });
}

TaviroAudioProcessorEditor::~TaviroAudioProcessorEditor()
{
    stopTimer();
    glowOverlay.reset();
    announcementBanner.reset(); // a banner never outlives its editor
}

void TaviroAudioProcessorEditor::runAnnouncementCheck()
{
    // The fetch, if one is due, runs on the processor's worker; the banner comes with the reply.
    audioProcessor.checkForAnnouncements (
        [editor = SafePointer<TaviroAudioProcessorEditor> (this)]
        {
            if (editor != nullptr && ! editor->audioProcessor.announcements.empty())
                editor->showAnnouncement (editor->audioProcessor.announcements.front());
        });
}

void TaviroAudioProcessorEditor::showAnnouncement (const Announcement& shown)
{
    announcementBanner = std::make_unique<AnnouncementBanner>();
    announcementBanner->setAnnouncement (shown);

    // Each handler holds its own copy of the announcement, and reaches the editor only through a
    // safe pointer: a click may come after the editor has gone.
    announcementBanner->onLinkClicked =
        [editor = SafePointer<TaviroAudioProcessorEditor> (this), shown] (const juce::String& address)
    {
        if (editor == nullptr)
            return;
        // Only a web page goes to the browser: a file, script, data or app link from a damaged
        // or hostile feed does not. The click is reported and the banner goes either way.
        if (AnnouncementService::isWebAddress (address) && editor->openInBrowser)
            editor->openInBrowser (juce::URL (address));
        editor->postReport (shown, "clicked");
        editor->postBannerRemoval();
    };
    announcementBanner->onDismiss =
        [editor = SafePointer<TaviroAudioProcessorEditor> (this), shown] (const juce::String&)
    {
        if (editor == nullptr)
            return;
        editor->postReport (shown, "dismissed");
        editor->postBannerRemoval();
    };

    announcementBanner->setVisible (true);
    addChildComponent (*announcementBanner);
    announcementBanner->toFront (false);
    announcementVisible = true;
    audioProcessor.trackAnnouncementAction (shown.id, "shown");
    resized();
}

// The report goes out from a message of its own, after the click; it reaches the processor only
// if the plug-in still exists by then.
void TaviroAudioProcessorEditor::postReport (const Announcement& shown, const juce::String& action)
{
    juce::MessageManager::callAsync (
        [processor = juce::WeakReference<TaviroAudioProcessor> (&audioProcessor), id = shown.id, action]
        {
            if (auto* p = processor.get())
                p->trackAnnouncementAction (id, action);
        });
}

// Never inside the banner's own mouse callback: a message removes it afterwards.
void TaviroAudioProcessorEditor::postBannerRemoval()
{
    juce::MessageManager::callAsync (
        [editor = SafePointer<TaviroAudioProcessorEditor> (this)]
        {
            if (editor == nullptr)
                return;
            editor->announcementBanner.reset();
            editor->announcementVisible = false;
            editor->resized();
        });
}

bool TaviroAudioProcessorEditor::isInLogoArea (juce::Point<int> position) noexcept
{
    return EditorLayout::logoArea.contains (position);
}

juce::URL TaviroAudioProcessorEditor::catalogueUrl()
{
    return juce::URL (juce::String (TAVIRO_COMPANY_WEBSITE) + "/all-plugins");
}

void TaviroAudioProcessorEditor::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (isInLogoArea (event.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                       : juce::MouseCursor::NormalCursor);
}

void TaviroAudioProcessorEditor::mouseUp (const juce::MouseEvent& event)
{
    if (isInLogoArea (event.getPosition()) && openInBrowser)
        openInBrowser (catalogueUrl());
}

void TaviroAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintedOnce = true;
    if (! backgroundImage.isValid())
    {
        g.fillAll (juce::Colour (fallbackColour));
        return;
    }

    // The device fills the window's first 413 x 438; the history strip, when open, paints all of
    // the rest.
    auto drawBackground = [this] (juce::Graphics& target)
    {
        target.drawImage (backgroundImage, 0, 0, EditorLayout::width, EditorLayout::height, 0, 0,
                          backgroundImage.getWidth(), backgroundImage.getHeight());
    };

    drawBeyondTheDevice (g);

    // On a display of one pixel per point the picture is halved on every frame, and the
    // overlay repaints the whole window 30 times a second: keep the halved picture. It is
    // drawn exactly as the picture would be, then copied pixel for pixel.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        drawBackground (g);
        return;
    }
    if (backgroundAtWindowScale.getWidth() != EditorLayout::width
        || backgroundAtWindowScale.getHeight() != EditorLayout::height)
    {
        backgroundAtWindowScale =
            juce::Image (juce::Image::ARGB, EditorLayout::width, EditorLayout::height, true);
        juce::Graphics cache (backgroundAtWindowScale);
        drawBackground (cache);
    }
    g.drawImageAt (backgroundAtWindowScale, 0, 0);
}

// A host may hold the window larger than the editor asked for: Ardour grows an LV2 window with
// the history strip but keeps its size when the strip closes, and keeps it a few points wider
// than the device. There the picture's right and lower edges are drawn on to the window's, so
// the device stands on its own backdrop instead of the host's black.
void TaviroAudioProcessorEditor::drawBeyondTheDevice (juce::Graphics& g) const
{
    const auto extraWidth = getWidth() - EditorLayout::width;
    const auto extraHeight = getHeight() - EditorLayout::height;
    if (extraWidth <= 0 && extraHeight <= 0)
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality); // each pixel's colour, solid
    const auto lastColumn = backgroundImage.getWidth() - 1, lastRow = backgroundImage.getHeight() - 1;
    auto stretch = [&] (juce::Rectangle<int> onWindow, juce::Rectangle<int> ofPicture)
    {
        if (! onWindow.isEmpty())
            g.drawImage (backgroundImage, onWindow.getX(), onWindow.getY(), onWindow.getWidth(),
                         onWindow.getHeight(), ofPicture.getX(), ofPicture.getY(), ofPicture.getWidth(),
                         ofPicture.getHeight());
    };
    stretch ({ EditorLayout::width, 0, extraWidth, EditorLayout::height },
             { lastColumn, 0, 1, backgroundImage.getHeight() });
    stretch ({ 0, EditorLayout::height, EditorLayout::width, extraHeight },
             { 0, lastRow, backgroundImage.getWidth(), 1 });
    stretch ({ EditorLayout::width, EditorLayout::height, extraWidth, extraHeight },
             { lastColumn, lastRow, 1, 1 });
}

void TaviroAudioProcessorEditor::resized()
{
    targetWheel.setVisible (true);
    pushWheel.setVisible (true);
    zoneMeter.setVisible (true);
    tooltipLabel.setVisible (tooltipVisible); // only what is hovered has a text to show

    targetWheel.setBounds (EditorLayout::targetWheel);
    zoneMeter.setBounds (EditorLayout::zoneMeter);
    pushWheel.setBounds (EditorLayout::pushWheel);
    rideModeSelector.setBounds (EditorLayout::rideModeSelector);
    musicControls.setBounds (EditorLayout::musicControls);
    styleControls.setBounds (EditorLayout::styleControls);
    historyToggle.setBounds (EditorLayout::historyToggle);
    historyStrip.setBounds (EditorLayout::historyStrip);
    tooltipLabel.setBounds (EditorLayout::tooltip);

    if (glowOverlay != nullptr)
    {
        // Over the device only: its light is the device's, and the strip under it stays still.
        glowOverlay->setBounds (0, 0, EditorLayout::width, EditorLayout::height);
        glowOverlay->setVisible (true);
        glowOverlay->toFront (false);
    }

    if (announcementVisible && announcementBanner != nullptr)
        announcementBanner->setBounds (EditorLayout::announcementBanner);
}

void TaviroAudioProcessorEditor::timerCallback()
{
    zoneMeter.outputLevelDb = audioProcessor.outputLevelDb.load();
    zoneMeter.repaint();
    musicControls.showMusicHeard (audioProcessor.musicPresent.load());
    targetWheel.inputLevelDb = audioProcessor.inputLevelDb.load();
    followTarget();
    targetWheel.stepSpin();
    targetWheel.repaint();
    stepTooltip();
    stepPushIntro();
    stepGlow();
    reportTargetChange();
    readHistory();
    followHistorySettings();
    historyToggle.showOnDevice (isMouseOver (true));
    askForTheHostsRoom();
}

// An LV2 host may hold the window wider than the device without saying so: Ardour's window is as
// wide as its own toolbar (426 points), and its wrapper (suil) hands the plug-in's window the room
// it holds only on a size request that comes once the window is on the screen; the framework asks
// only before that. So once painted (the window is on the screen), the editor asks again, for the
// size it has: the host answers with the room it holds, and the editor fills it with the device's
// backdrop (drawBeyondTheDevice). Each change of the editor's size is a request to the host.
void TaviroAudioProcessorEditor::askForTheHostsRoom()
{
    if (roomAsked || ! paintedOnce || audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;
    roomAsked = true;
    const auto size = getLocalBounds();
    setSize (size.getWidth(), size.getHeight() + 1);
    setSize (size.getWidth(), size.getHeight());
}

// Every tick, open or closed: the strip reads on from where it stopped. A new editor starts at
// the tape's oldest point, so it opens on the ride as it was, however long no editor was open.
void TaviroAudioProcessorEditor::readHistory()
{
    const auto end = audioProcessor.rideHistory.pointsWritten();
    while (historyReadFrom < end)
    {
        const auto read =
            audioProcessor.rideHistory.read (historyReadFrom, historyBatch.data(), (int) historyBatch.size());
        historyReadFrom = read.next;
        historyStrip.append (historyBatch.data(), read.count);
    }
}

// A state restored by the host opens or closes the strip and sets its span.
void TaviroAudioProcessorEditor::followHistorySettings()
{
    if (audioProcessor.historyOpen.load() != isHistoryOpen())
        setHistoryOpen (audioProcessor.historyOpen.load());
    historyStrip.setSpanSeconds (audioProcessor.historySeconds.load());
}

void TaviroAudioProcessorEditor::setHistoryOpen (bool open)
{
    historyToggle.setToggleState (open, juce::dontSendNotification);
    if (audioProcessor.historyOpen.exchange (open) != open)
        reportStateChange();
    historyStrip.setVisible (open);
    if (glowOverlay != nullptr)
        glowOverlay->setBottomFade (open ? glowFadeOverStrip : 0);
    setSize (EditorLayout::width, open ? EditorLayout::heightWithHistory : EditorLayout::height);
}

void TaviroAudioProcessorEditor::stepTooltip()
{
    if (hoveredComponent != nullptr && ! tooltipVisible)
        updateTooltipForComponent (hoveredComponent, false);
    if (! tooltipVisible)
        return;

    if (hoveredComponent == nullptr)
    {
        tooltipLabel.setVisible (false);
        tooltipVisible = false;
    }
    else
    {
        // A shown value follows a drag, and a help text turns into the value while the button is held.
        updateTooltipForComponent (hoveredComponent, juce::ModifierKeys::currentModifiers.isLeftButtonDown());
    }
}

// The push wheel glides up to its value as the window opens; the parameter stays put.
void TaviroAudioProcessorEditor::stepPushIntro()
{
    if (! pushIntroActive)
        return;

    const auto n = ++pushIntroTicks;
    const auto d = 1.0f - (float) n / (float) pushIntroLength;
    pushWheel.setValue ((pushIntroTarget - pushIntroDropDb) + pushIntroDropDb * (1.0f - d * d),
                        juce::dontSendNotification);
    if (n >= pushIntroLength)
        endPushIntro();
}

// The glide ends on the value "push" holds now: the host may have moved it meanwhile, and a
// touch during the glide must start from it, not from a frame of the animation.
void TaviroAudioProcessorEditor::endPushIntro()
{
    if (! pushIntroActive)
        return;
    pushIntroActive = false;
    if (auto* push = audioProcessor.parameters.getParameter (Parameters::push.id))
        pushWheel.setValue (push->convertFrom0to1 (push->getValue()), juce::dontSendNotification);
}

// A state restored by the host (preset, undo, revert) moves the target: the wheel shows it
// within a tick, unless the user is turning it.
void TaviroAudioProcessorEditor::followTarget()
{
    const auto target = audioProcessor.referenceDb.load();
    if (targetWheel.isBeingDragged() || target == lastSeenTargetDb)
        return;
    lastSeenTargetDb = target;
    if (std::isfinite (target))
        targetWheel.setValue (target, juce::dontSendNotification);
}

void TaviroAudioProcessorEditor::stepGlow()
{
    if (glowOverlay == nullptr)
        return;

    glowOverlay->setSignalActive (audioProcessor.signalPresent.load());
    const auto mouse = getMouseXYRelative();
    glowOverlay->setLightPosition (juce::jlimit (0.0f, 1.0f, (float) mouse.x / (float) getWidth()),
                                   juce::jlimit (0.0f, 1.0f, (float) mouse.y / (float) getHeight()));
}

// The target level is saved with the project but is no host parameter: tell the host that the
// state changed, so that the project counts as modified. At most once a tick while dragging.
void TaviroAudioProcessorEditor::reportTargetChange()
{
    if (targetWheel.takeTargetChange())
        reportStateChange();
}

void TaviroAudioProcessorEditor::reportStateChange()
{
    audioProcessor.updateHostDisplay (
        juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void TaviroAudioProcessorEditor::knobHovered (DeviceKnob& knob, DeviceKnob* hovered, bool dragging)
{
    if (hovered == nullptr)
    {
        releaseTooltip (&knob);
        return;
    }
    hoveredComponent = hovered;
    updateTooltipForComponent (hovered, dragging);
}

void TaviroAudioProcessorEditor::releaseTooltip (juce::Component* child)
{
    if (hoveredComponent != child)
        return;
    hoveredComponent = nullptr;
    tooltipLabel.setVisible (false);
    tooltipVisible = false;
}

void TaviroAudioProcessorEditor::updateTooltipForComponent (juce::Component* component, bool isDragging)
{
    using TooltipText::Control;
    TooltipText::Situation situation { Control::targetWheel };
    situation.inputLevelDb = audioProcessor.inputLevelDb.load();
    situation.dragging = isDragging;

    if (component == nullptr)
        return;
    if (component == &targetWheel || component == &pushWheel)
    {
        const auto& wheel = static_cast<const PitchWheelComponent&> (*component);
        situation.control = wheel.isTargetWheel ? Control::targetWheel : Control::pushWheel;
        situation.value = (float) wheel.getValue();
    }
    else if (component == &rideModeSelector)
    {
        const auto hovered = rideModeSelector.hoveredMode();
        if (! hovered)
            return;
        situation.control = Control::rideModeSelector;
        situation.rideMode = *hovered;
        situation.hostRecordsWrites = audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_LV2;
    }
    else if (component == &musicControls.follow || component == &musicControls.offset)
    {
        const auto& knob = static_cast<const juce::Slider&> (*component);
        situation.control = component == &musicControls.follow ? Control::musicFollow : Control::musicOffset;
        situation.value = (float) knob.getValue();
        situation.musicHeard = audioProcessor.musicPresent.load();
    }
    else if (component == &styleControls)
    {
        const auto hovered = styleControls.hoveredStyle();
        if (! hovered)
            return;
        situation.control = Control::rideStyle;
        situation.rideStyle = *hovered;
    }
    else if (component == &styleControls.lookAhead)
    {
        situation.control = Control::rideLookAhead;
        situation.value = styleControls.lookAhead.shownSeconds();
    }
    else if (component == &styleControls.floor || component == &styleControls.range)
    {
        situation.control = component == &styleControls.floor ? Control::rideFloor : Control::rideRange;
        situation.value = (float) static_cast<const juce::Slider&> (*component).getValue();
        situation.rideStyle = styleControls.shownStyle();
    }
    else if (component == &historyToggle || component == &historyStrip.spanLabel
             || component == &historyStrip)
    {
        situation.control = component == &historyToggle  ? Control::historyToggle
                            : component == &historyStrip ? Control::historyScreens
                                                         : Control::historySpan;
        situation.historyOpen = isHistoryOpen();
        situation.historySeconds = historyStrip.getSpanSeconds();
    }
    else if (component == &zoneMeter)
    {
        situation.control = Control::zoneMeter;
        situation.meterRegion = zoneMeter.dragMode != NoRegion ? zoneMeter.dragMode : zoneMeter.hoverMode;
        situation.zoneWidthDb =
            audioProcessor.parameters.getRawParameterValue (Parameters::zoneWidth.id)->load();
    }
    else
        return;

    const auto shown = TooltipText::forSituation (situation);
    if (! shown)
        return; // nothing to say: the label keeps what it shows

    // Unchanged text and font repaint nothing.
    const auto font = TooltipText::font (shown->bold);
    if (tooltipLabel.getFont() != font)
        tooltipLabel.setFont (font);
    tooltipLabel.setText (shown->text, juce::dontSendNotification);
    tooltipLabel.setVisible (true);
    tooltipVisible = true;
}
