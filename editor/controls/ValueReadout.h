#pragma once

#include "core/EventHub.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mavik
{

/** The text overlay that shows a control's value while it moves, and messages
    (a file that could not be read) for longer, then fades out. Its timer runs
    only while something shows. Message thread. */
class ValueReadout : public juce::Component, private juce::Timer
{
public:
    ValueReadout (const juce::String& name, juce::Font font, std::shared_ptr<EventHub> hub);
    ~ValueReadout() override;

    /** Shows at once (message thread). */
    void showValue (const juce::String& text);
    /** A lasting message stays until the user moves on: a control's value shown in
        its place, another message, or clear(). */
    void showMessage (const juce::String& text, bool lasting = false);
    [[nodiscard]] bool showsLastingMessage() const noexcept { return lasting; }

    [[nodiscard]] bool isActive() const noexcept { return active; }
    /** Hides whatever it shows at once. */
    void clear();
    [[nodiscard]] juce::String getShownText() const { return label.getText(); }
    /** The component beneath, which the overlay passes its mouse presses to. */
    void setOwner (juce::Component* c) { owner = c; }

    void paint (juce::Graphics&) override;
    void resized() override { label.setBounds (getLocalBounds()); }
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void fadeWhileActive();
    [[nodiscard]] bool mouseIsOverOwner() const;

    static constexpr int fadeMs = 33;

    juce::Label label;
    int holdTicks = 0;
    juce::int64 holdUntil = 0;
    double backgroundLevel = 0.0, textLevel = 0.0;
    double priorityHold = 0.0;
    bool active = false, lasting = false;
    juce::Component* owner = nullptr;
};

} // namespace mavik
