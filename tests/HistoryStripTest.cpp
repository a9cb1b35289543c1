// The history strip under the device: opened and closed with the saved state, drawn from a
// scripted history, and showing the processor's history whenever it is opened.
#include "support/BlockFeeder.h"
#include "support/MouseEvents.h"
#include "support/PluginFormat.h"
#include "support/Snapshot.h"
#include "ui/EditorLayout.h"
#include "ui/PluginEditor.h"
#include "ui/RideColours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Flag = RideHistoryPoint::Flag;

// A scripted ten seconds of history, a slice every 10 ms: a syllable ride lifting quiet words
// and cutting a shout, a pause gated, then in Write a phrase-like ride holding through breaths,
// a music bed coming in and moving the zone up, then Read of a drawn lane after the bed stopped.
std::vector<RideHistoryPoint> scriptedHistory()
{
    std::vector<RideHistoryPoint> points;
    const auto wave = [] (int i, double period) { return (float) std::sin (i * 0.01 * 6.2832 / period); };
    for (int i = 0; i < 1000; ++i)
    {
        RideHistoryPoint p;
        p.slice = (std::uint32_t) (5000 + i);
        p.zoneWidthDb = 6.0f;
        p.targetDb = -31.0f;
        const auto word = (i / 18) % 3 != 2; // 180 ms words, 90 ms gaps
        if (i < 250)
        {
            // Syllables: words -40 … -24 dB, a shout at -14 dB; the gain ramps against them.
            p.inputDb = word ? -32.0f + 8.0f * wave (i, 1.3) : -49.0f;
            if (i >= 160 && i < 195)
                p.inputDb = -14.0f;
            const auto wanted = juce::jlimit (-24.0f, 24.0f, -31.0f - p.inputDb);
            p.gainDb = word || i >= 160 ? wanted * (0.6f + 0.3f * wave (i, 0.4)) : 2.0f;
            p.flags = word ? 0 : Flag::gated;
        }
        else if (i < 310)
        {
            p.inputDb = -66.0f; // a pause: too quiet to ride
            p.gainDb = 1.5f;
            p.flags = Flag::gated;
        }
        else if (i < 720)
        {
            // Phrases: the gain moves slowly and holds through breaths and room noise.
            const auto breath = (i / 45) % 3 == 2;
            p.inputDb = breath ? -52.0f : -27.0f + 5.0f * wave (i, 0.7);
            p.gainDb = -2.0f + 1.5f * wave (i, 3.0);
            p.flags = (std::uint8_t) (Flag::writing | (breath ? Flag::holding : 0));
            if (i >= 480)
            {
                // The bed comes in at -24 dB; the zone follows it up by 4 dB over half a second.
                p.musicDb = -24.0f + wave (i, 2.0);
                p.targetDb = -31.0f + 4.0f * (1.0f - std::exp (-(float) (i - 480) / 50.0f));
                p.flags |= Flag::musicHeard;
            }
        }
        else
        {
            // Read: a lane drawn at +3 dB, then down to -2 dB.
            p.inputDb = word ? -33.0f + 4.0f * wave (i, 0.9) : -50.0f;
            p.gainDb = i < 850 ? 3.0f : -2.0f;
            p.targetDb = -27.0f + 4.0f * (1.0f - std::exp (-(float) (i - 720) / 50.0f));
            p.flags = Flag::reading;
        }
        p.outputDb = p.inputDb + p.gainDb;
        points.push_back (p);
    }
    return points;
}

struct HistoryEditor : public ::testing::Test
{
    TaviroAudioProcessor processor;
    std::unique_ptr<TaviroAudioProcessorEditor> editor { static_cast<TaviroAudioProcessorEditor*> (
        processor.createEditor()) };

    void click (juce::Component& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        button.mouseEnter (mouseAt (button, centre));
        button.mouseDown (mouseAt (button, centre));
        button.mouseUp (mouseAt (button, centre));
    }

    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
};
} // namespace

// The switch opens the strip under the device: the window grows to hold it and shrinks back,
// the choice and the span are saved with the state, and a state saved before the strip existed
// opens closed.
TEST_F (HistoryEditor, OpensUnderTheDeviceAndTheStateKeepsIt)
{
    EXPECT_EQ (editor->getHeight(), EditorLayout::height);
    EXPECT_FALSE (editor->historyStrip.isVisible());
    EXPECT_EQ (editor->historyToggle.getTitle(), "History");
    EXPECT_FALSE (editor->historyToggle.isPrinted()); // the device at rest looks as it always did

    click (editor->historyToggle);
    EXPECT_TRUE (editor->historyToggle.getToggleState());
    EXPECT_EQ (editor->getBounds().getHeight(), EditorLayout::heightWithHistory);
    EXPECT_EQ (editor->historyStrip.getBounds(), EditorLayout::historyStrip);
    EXPECT_TRUE (editor->historyStrip.isVisible());
    EXPECT_EQ (editor->glowOverlay->getBounds(), juce::Rectangle<int> (0, 0, 413, 438));
    EXPECT_TRUE (editor->tooltipLabel.getText().startsWith ("history: the ride's last 10 s"));
    EXPECT_EQ (editor->historyStrip.spanLabel.getTitle(), "History Span: 10 seconds");

    click (editor->historyStrip.spanLabel);
    EXPECT_EQ (editor->historyStrip.getSpanSeconds(), 30);
    EXPECT_EQ (editor->historyStrip.spanLabel.getTitle(), "History Span: 30 seconds");
    EXPECT_EQ (editor->tooltipLabel.getText(), "history over the last 30 s\nclick for 5 s");
    const auto open = savedState();

    click (editor->historyToggle);
    EXPECT_EQ (editor->getHeight(), EditorLayout::height);
    EXPECT_FALSE (editor->historyStrip.isVisible());

    // Restored by the host: the open editor follows on its next tick; a new one opens as saved.
    processor.setStateInformation (open.getData(), (int) open.getSize());
    editor->timerCallback();
    EXPECT_EQ (editor->getHeight(), EditorLayout::heightWithHistory);
    editor.reset();
    TaviroAudioProcessor restored;
    restored.setStateInformation (open.getData(), (int) open.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> reopened (restored.createEditor());
    EXPECT_EQ (reopened->getHeight(), EditorLayout::heightWithHistory);
    EXPECT_EQ (static_cast<TaviroAudioProcessorEditor&> (*reopened).historyStrip.getSpanSeconds(), 30);

    const char* before = "<PARAMETERS referenceDb=\"-25.0\"><PARAM id=\"push\" value=\"1.5\"/></PARAMETERS>";
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (before), old);
    restored.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_FALSE (restored.historyOpen.load());
    EXPECT_EQ (restored.historySeconds.load(), Parameters::history::defaultSeconds);
    static_cast<TaviroAudioProcessorEditor&> (*reopened).timerCallback();
    EXPECT_EQ (reopened->getHeight(), EditorLayout::height);
}

// The strip drawn from a scripted history, written out as history_snapshot_actual.png beside
// the test binary for a person to look at, and compared like the editor's snapshots.
TEST_F (HistoryEditor, Snapshot)
{
    processor.inputLevelDb = -36.0f;
    processor.outputLevelDb = -28.5f;
    processor.signalPresent = true;
    editor->setHistoryOpen (true);
    for (int tick = 0; tick < 40; ++tick)
    {
        editor->timerCallback();
        editor->glowOverlay->timerCallback();
    }
    editor->glowOverlay->setLightPosition (0.2f, 0.15f);
    const auto points = scriptedHistory();
    // As the timer reads them: a few at a time, the strip scrolling as they come.
    for (size_t i = 0; i < points.size(); i += 7)
    {
        editor->historyStrip.append (points.data() + i, (int) std::min<size_t> (7, points.size() - i));
        editor->historyStrip.createComponentSnapshot (editor->historyStrip.getLocalBounds());
    }
    expectMatchesReference (*editor, "editor_snapshot_history",
                            { EditorLayout::width, EditorLayout::heightWithHistory });
}

// A host may hold the window larger than the editor asks: Ardour grows an LV2 window with the
// strip and keeps that size, a few points wider than the device, when the strip closes. The
// device stays where it is, drawn as at its own size, and the rest of the window continues the
// picture's edges instead of showing the host's black.
TEST_F (HistoryEditor, AWindowTheHostHoldsLargerKeepsTheDeviceOnItsBackdrop)
{
    // The zone meter's bars fade in over its first paints: let them settle before comparing.
    for (int paint = 0; paint < 10; ++paint)
        editor->createComponentSnapshot (editor->getLocalBounds());
    const auto ownSize = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor->setHistoryOpen (true);
    editor->setHistoryOpen (false);
    editor->setBounds (0, 0, EditorLayout::width + 13, EditorLayout::heightWithHistory);
    const auto held = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    auto levelsApart = [] (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
    };
    int worstOnTheDevice = 0;
    for (int y = 0; y < EditorLayout::height; ++y)
        for (int x = 0; x < EditorLayout::width; ++x)
            worstOnTheDevice =
                std::max (worstOnTheDevice, levelsApart (held.getPixelAt (x, y), ownSize.getPixelAt (x, y)));
    EXPECT_EQ (worstOnTheDevice, 0);

    for (const auto y : { 0, 100, 300, EditorLayout::height - 1 })
        for (const auto x : { EditorLayout::width, held.getWidth() - 1 })
        {
            SCOPED_TRACE (testing::Message() << "right of the device at " << x << ", " << y);
            EXPECT_LE (levelsApart (held.getPixelAt (x, y), ownSize.getPixelAt (EditorLayout::width - 1, y)),
                       8);
        }
    for (const auto y : { EditorLayout::height, EditorLayout::heightWithHistory - 1 })
        for (const auto x : { 0, 200, EditorLayout::width - 1, held.getWidth() - 1 })
        {
            SCOPED_TRACE (testing::Message() << "under the device at " << x << ", " << y);
            const auto edge =
                ownSize.getPixelAt (std::min (x, EditorLayout::width - 1), EditorLayout::height - 1);
            EXPECT_LE (levelsApart (held.getPixelAt (x, y), edge), 8);
        }
}

// The history is the processor's, not the window's: a host may destroy the editor whenever its
// window closes (Ardour does, for an LV2), and an editor opened at any time, however long none was
// open, shows the last 30 s as the ride went, on its first tick. The voice steps through a level a
// second, so each second of the strip can be told from the others.
TEST (HistoryOpenedLate, ShowsTheWholeLastThirtySeconds)
{
    struct Case
    {
        const char* what;
        int secondsWithAnEditor; // an editor open, then closed
        int secondsClosed;       // then none
    };
    const Case cases[] = { { "no editor for 45 s", 0, 45 },
                           { "an editor open for 20 s, then none for 15 s", 20, 15 },
                           { "an editor open for 10 s, then none for 45 s", 10, 45 } };

    constexpr int blockSize = 512, rate = 48000;
    // The sine's RMS level in second s.
    const auto levelDb = [] (int second) { return -48.0f + 2.0f * (float) (second % 13); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaviroAudioProcessor processor;
        processor.prepareToPlay (rate, blockSize);
        processor.historySeconds = Parameters::history::longestSeconds;
        processor.historyOpen = true;

        std::vector<float> left (blockSize), right (blockSize);
        long done = 0;
        auto play = [&] (int seconds, TaviroAudioProcessorEditor* editor)
        {
            int ticks = 0;
            for (const auto end = done + (long) seconds * rate; done < end; done += blockSize)
            {
                const auto amplitude =
                    std::sqrt (2.0f) * juce::Decibels::decibelsToGain (levelDb ((int) (done / rate)));
                for (int i = 0; i < blockSize; ++i)
                    left[(size_t) i] = right[(size_t) i] =
                        amplitude * std::sin (0.0785f * (float) (done + i)); // 600 Hz
                through (processor) (left.data(), right.data(), blockSize);
                // The editor's timer, every 33 ms of audio.
                if (editor != nullptr && done * 1000 / rate / 33 > ticks)
                {
                    editor->timerCallback();
                    ++ticks;
                }
            }
        };
        if (c.secondsWithAnEditor > 0)
        {
            std::unique_ptr<TaviroAudioProcessorEditor> editor (
                static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
            play (c.secondsWithAnEditor, editor.get());
        }
        play (c.secondsClosed, nullptr);

        std::unique_ptr<TaviroAudioProcessorEditor> editor (
            static_cast<TaviroAudioProcessorEditor*> (processor.createEditor()));
        editor->timerCallback();
        ASSERT_TRUE (editor->isHistoryOpen());
        ASSERT_EQ (editor->historyStrip.getSpanSeconds(), 30);

        // Every slice of the last 30 s, each with the level of its own second (mid-second, where
        // the 30 ms level has settled).
        const auto& shown = editor->historyStrip.history();
        const auto slices = (std::int64_t) (done / 480);
        ASSERT_TRUE (shown.newestSlice().has_value());
        EXPECT_EQ ((std::int64_t) *shown.newestSlice(), slices - 1);
        int missing = 0, wrong = 0;
        for (auto slice = slices - 3000; slice < slices; ++slice)
        {
            const auto* point = shown.find (slice);
            if (point == nullptr)
                ++missing;
            else if (slice % 100 == 50 && std::abs (point->inputDb - levelDb ((int) (slice / 100))) > 0.5f)
                ++wrong;
        }
        EXPECT_EQ (missing, 0);
        EXPECT_EQ (wrong, 0);

        // And drawn: the gain curve crosses the whole width of its screen.
        const auto strip =
            editor->historyStrip.createComponentSnapshot (editor->historyStrip.getLocalBounds(), true, 1.0f);
        const auto gain = EditorLayout::historyGain - EditorLayout::historyStrip.getPosition();
        int emptyColumns = 0;
        for (int x = gain.getX(); x < gain.getRight(); ++x)
        {
            bool drawn = false;
            for (int y = gain.getY(); y < gain.getBottom() && ! drawn; ++y)
            {
                const auto pixel = strip.getPixelAt (x, y);
                drawn = std::abs (pixel.getRed() - RideColours::gain.getRed()) < 40
                        && std::abs (pixel.getGreen() - RideColours::gain.getGreen()) < 40
                        && std::abs (pixel.getBlue() - RideColours::gain.getBlue()) < 40;
            }
            emptyColumns += drawn ? 0 : 1;
        }
        EXPECT_EQ (emptyColumns, 0);
    }
}

// An LV2 host may hold the window wider than the device without telling it, and hand the room
// over only on a size request made once the window is on the screen (Ardour: its window is as
// wide as its toolbar). So an LV2 editor, once painted, asks again for the size it has: the
// framework's LV2 window passes each change of the editor's size to the host as a request, as
// the listener here counts them. It asks once, and its size is its own again; other formats'
// hosts hand the room over themselves, and their editors ask nothing.
TEST (HostRoom, AnLv2EditorAsksForItOnceOnTheScreen)
{
    struct Requests : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component&, bool, bool resized) override
        {
            count += resized ? 1 : 0;
        }
        int count = 0;
    };
    using Format = juce::AudioProcessor::WrapperType;
    for (const auto format :
         { Format::wrapperType_LV2, Format::wrapperType_VST3, Format::wrapperType_Standalone })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (format));
        const auto processor = processorLoadedAs (format);
        std::unique_ptr<TaviroAudioProcessorEditor> editor (
            static_cast<TaviroAudioProcessorEditor*> (processor->createEditor()));
        Requests requests;
        editor->addComponentListener (&requests);
        editor->timerCallback();
        EXPECT_EQ (requests.count, 0) << "not on the screen yet";

        editor->createComponentSnapshot (editor->getLocalBounds()); // painted
        editor->timerCallback();
        EXPECT_EQ (requests.count > 0, format == Format::wrapperType_LV2);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (EditorLayout::width, EditorLayout::height));
        const auto asked = requests.count;
        editor->timerCallback();
        EXPECT_EQ (requests.count, asked) << "once";
        editor->removeComponentListener (&requests);
    }
}

// Closed, the switch's word is printed only while the pointer is over the window, or while the
// keyboard's Tab has brought the switch the focus. A click that closes the strip, or the host's
// window taking the keyboard (the framework hands the focus on to the switch, its first child that
// takes one), leaves nothing behind once the pointer has gone: the focus they gave kept the word
// printed. The editor is on the (virtual) display's desktop here; the pointer moves there, and its
// clicks go through the editor's window as the window system delivers them.
TEST_F (HistoryEditor, ClosedItsWordGoesWithThePointer)
{
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    auto* window = editor->getPeer();
    ASSERT_NE (window, nullptr);
    const auto over = editor->getLocalArea (&editor->historyToggle, editor->historyToggle.getLocalBounds())
                          .getCentre()
                          .toFloat();
    auto mouse = [&] (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at).roundToInt());
        window->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                  juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation,
                                  juce::Time::currentTimeMillis());
    };
    for (const auto open : { true, false })
    {
        mouse (over, {});
        mouse (over, juce::ModifierKeys::leftButtonModifier);
        mouse (over, {});
        ASSERT_EQ (editor->isHistoryOpen(), open);
        editor->timerCallback();
        EXPECT_TRUE (editor->historyToggle.isPrinted());
    }
    mouse ({ (float) editor->getWidth() + 40.0f, 20.0f }, {}); // out of the window
    editor->timerCallback();
    EXPECT_FALSE (editor->historyToggle.isPrinted());

    window->handleFocusLoss();
    window->handleFocusGain(); // the host's window takes the keyboard
    editor->timerCallback();
    EXPECT_TRUE (editor->historyToggle.hasKeyboardFocus (false));
    EXPECT_FALSE (editor->historyToggle.isPrinted());

    // Tabbed away and back, it shows where the focus is.
    editor->historyToggle.moveKeyboardFocusToSibling (true);
    ASSERT_FALSE (editor->historyToggle.hasKeyboardFocus (false));
    for (int tab = 0; tab < 30 && ! editor->historyToggle.hasKeyboardFocus (false); ++tab)
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->moveKeyboardFocusToSibling (true);
    ASSERT_TRUE (editor->historyToggle.hasKeyboardFocus (false));
    EXPECT_TRUE (editor->historyToggle.isPrinted());
    editor->removeFromDesktop();
}
