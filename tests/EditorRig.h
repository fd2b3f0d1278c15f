#pragma once

#include "TestRig.h"

#include "core/UserSettings.h"
#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mavik::test
{

/** Settings in a folder of the test's own, never the user's file. */
struct ScopedSettingsFolder
{
    ScopedSettingsFolder()
    {
        folder.getFile().createDirectory();
        UserSettings::setFolder (folder.getFile());
    }
    ~ScopedSettingsFolder() { UserSettings::setFolder ({}); }
    [[nodiscard]] juce::File file() const { return folder.getFile().getChildFile ("Mavik.settings"); }

    juce::TemporaryFile folder;
};

/** A mouse event at a point of a component, as a click with `clicks` presses. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, at, now, clicks, false);
}

inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

/** A clicks on the component at `at`: press and release. */
inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = leftButton(), int clicks = 1)
{
    c.mouseDown (mouseAt (c, at, mods, clicks));
    c.mouseUp (mouseAt (c, at, mods, clicks));
}

/** A processor (prepared unless asked not to be) with its editor open off screen. */
struct EditorRig
{
    /** `colourSet` (0-8) is stored in the settings before the editor opens. */
    explicit EditorRig (bool prepared = true, int colourSet = -1)
    {
        installPluginEditor();
        if (colourSet >= 0)
            UserSettings::shared()->setInt (SettingsKeys::colourSet, colourSet);
        if (prepared)
            test::prepare (processor);
        editor = std::make_unique<PluginEditor> (processor);
        ticks (2);
    }
    ~EditorRig() { editor.reset(); }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            editor->tick();
    }
    void select (int slot)
    {
        processor.hub()->publish (Events::drumSlotSelected, slot);
        ticks (1);
    }
    void pump (int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
    /** Renders blocks of silence so that kick buffers exist. */
    void render (double seconds)
    {
        juce::AudioBuffer<float> buffer (32, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < (int) (seconds * 44100.0 / 512.0); ++i)
            processor.processBlock (buffer, midi);
    }

    ProcessWideGuard guard;
    ScopedSettingsFolder settings;
    VemoMavikAudioProcessor processor;
    std::unique_ptr<PluginEditor> editor;
};

/** A component painted into an image at its own size. */
inline juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

} // namespace mavik::test
