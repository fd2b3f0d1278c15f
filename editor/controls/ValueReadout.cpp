/*
 * Shows a text at full strength, holds it, then fades it a step with each paint. showValue and
 * showMessage set the levels and holds, and the timer requests repaints while the overlay is
 * active. Once both levels have faded away, paint clears active and the next tick stops the timer.
 * The counted holds therefore run in paints, not in milliseconds.
 */
#include "editor/controls/ValueReadout.h"

namespace mavik
{

ValueReadout::ValueReadout (const juce::String& name, juce::Font font, std::shared_ptr<EventHub> hub)
{
    juce::ignoreUnused (hub);
    setName (name);
    label.setText ("hello world", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (font);
    label.setInterceptsMouseClicks (false, false);
    label.setBounds (getLocalBounds());
    label.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (label);
    setInterceptsMouseClicks (false, false);
}

ValueReadout::~ValueReadout() { stopTimer(); }

void ValueReadout::showValue (const juce::String& text)
{
    // Values that arrive while a message has priority are dropped, not queued.
    if (priorityHold > 0.0)
        return;
    lasting = false;
    holdTicks = 13;
    holdUntil = juce::Time::currentTimeMillis() + 500;
    backgroundLevel = textLevel = 1.0;
    label.setText (text, juce::dontSendNotification);
    active = true;
    repaint();
    fadeWhileActive();
}

void ValueReadout::showMessage (const juce::String& text, bool lastingMessage)
{
    lasting = lastingMessage;
    // Counted down by paint: 30 paints at 33 ms are about a second. A newer message does not wait
    // for it.
    priorityHold = 30.0;
    holdTicks = 30;
    holdUntil = juce::Time::currentTimeMillis() + 1000;
    backgroundLevel = textLevel = 1.0;
    label.setText (text, juce::dontSendNotification);
    active = true;
    repaint();
    fadeWhileActive();
}

// Starting a running timer again would reset its countdown, and quick value changes could then
// hold back the ticks. A stopped timer reports an interval of 0, so it does get started.
void ValueReadout::fadeWhileActive()
{
    // Each paint fades the text a step: while something shows, paints come often;
    // once it is gone, nothing wakes.
    if (! active)
        stopTimer();
    else if (getTimerInterval() != fadeMs)
        startTimer (fadeMs);
}

void ValueReadout::clear()
{
    active = false;
    lasting = false;
    // Without this, a value shown right after clear() would still be dropped.
    priorityHold = 0.0;
    backgroundLevel = textLevel = 0.0;
    label.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    repaint();
    fadeWhileActive();
}

void ValueReadout::timerCallback()
{
    if (active)
        repaint();
    fadeWhileActive();
}

bool ValueReadout::mouseIsOverOwner() const { return owner != nullptr && owner->isMouseOver (true); }

void ValueReadout::paint (juce::Graphics& g)
{
    if (! active)
        return;
    if (priorityHold > 0.0)
        priorityHold -= 1.0;
    // A lasting message is held whole, as a pointer over the owner holds any text.
    const bool overOwner = lasting || mouseIsOverOwner();

    // Full level gives an alpha of 100 out of 255. Truncation ends the fade: after 44 steps of 0.9
    // the level is below 0.01 and b becomes 0.
    const int b = (int) (backgroundLevel * 100.0);
    if (b > 0)
    {
        if (holdTicks > 0)
            --holdTicks;
        else if (! overOwner)
            backgroundLevel *= 0.9;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::jlimit (0, 255, b)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
    // The text waits for the clock as well as the ticks, because paints requested from elsewhere
    // use up ticks early. From full level it takes 108 steps of 0.95 to reach 0, so it outlasts
    // the background.
    const int t = (int) (textLevel * 245.0);
    if (t > 0 && holdTicks <= 0 && ! overOwner && juce::Time::currentTimeMillis() > holdUntil)
        textLevel *= 0.95;
    label.setColour (juce::Label::textColourId,
                     juce::Colour::greyLevel (220.0f / 255.0f).withAlpha ((juce::uint8) juce::jlimit (0, 255, t)));
    if (b <= 0 && t <= 0)
        active = false;
}

void ValueReadout::mouseEnter (const juce::MouseEvent& e)
{
    if (owner != nullptr)
        owner->mouseEnter (e.getEventRelativeTo (owner));
}

void ValueReadout::mouseDown (const juce::MouseEvent& e)
{
    if (owner != nullptr)
        owner->mouseDown (e.getEventRelativeTo (owner));
}

} // namespace mavik
