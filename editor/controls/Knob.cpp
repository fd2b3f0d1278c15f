/*
 * Adapts the framework's slider into a rotary knob and a horizontal bar, both running from 0 to 1
 * in steps of 0.001. Each press is sorted in a fixed order: an alt-click that asks for a typed
 * value, then a double click that restores the default, then an ordinary press handed to the base
 * class. The knob also reports mouse activity through one callback, which takes over from slider
 * notifications when a click re-sends an unchanged value.
 */
#include "editor/controls/Knob.h"

namespace mavik
{

Knob::Knob (const juce::String& name, bool centre, std::function<void (Knob&)> interaction)
    : juce::Slider (name), onInteraction (std::move (interaction)), centreBased (centre)
{
    // The flag is also stored as a component property, so drawing code that holds a plain
    // `juce::Slider` can read it without knowing this class.
    getProperties().set ("centreBased", centre);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.001);
    setScrollWheelEnabled (true);
}

void Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (onHover && isEnabled())
        onHover();
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // Tested before the click count, so a second quick alt-click does not reset the value. It
    // returns before the base class and `onInteraction` see the press. Without an `onTypeValue`
    // callback, alt-clicks are treated as ordinary ones.
    if (e.mods.isAltDown() && ! e.mods.isPopupMenu() && onTypeValue)
    {
        onTypeValue();
        return;
    }
    // Double clicks are handled here by count, since `mouseDoubleClick` is overridden to do
    // nothing. The base class does not see this press.
    if (e.getNumberOfClicks() >= 2)
    {
        setValue (defaultValue, juce::sendNotificationAsync);
        repaint();
    }
    else
    {
        // Through 0 (and 1 when it is 0) and back: the page hears the value even
        // when the click leaves it as it was.
        const auto v = getValue();
        // `setValue` ignores a value the slider already holds, hence the detour: 0.4 goes to 0 and
        // back to 0.4, while 0 goes to 1 and back to 0. With `onInteraction` set the detour is
        // silent, as the call at the end reports the value. Otherwise the notification is
        // asynchronous, so listeners run once the value is back in place.
        const auto notification = onInteraction ? juce::dontSendNotification : juce::sendNotificationAsync;
        if (v == 0.0)
            setValue (1.0, notification);
        setValue (0.0, notification);
        setValue (v, notification);
        // Shift is read at the press and holds for the whole drag; pressing or releasing it midway
        // does not change the mode.
        fineDrag = e.mods.isShiftDown();
        lastDrag = e.position;
        juce::Slider::mouseDown (e);
    }
    if (onInteraction)
        onInteraction (*this);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    // Called before this event moves the knob, so the callback reads the value as the previous
    // event left it. It also runs for a disabled knob, which then does not move.
    if (onInteraction)
        onInteraction (*this);
    if (! isEnabled())
        return;
    if (fineDrag)
    {
        const auto delta = e.position - lastDrag;
        lastDrag = e.position;
        // Moving right or up raises the value; y grows downwards, so its part is subtracted.
        const double step = (double) (delta.x - delta.y) / 2500.0;
        setValue (juce::jlimit (getMinimum(), getMaximum(), getValue() + step * (getMaximum() - getMinimum())),
                  juce::sendNotificationAsync);
        return;
    }
    juce::Slider::mouseDrag (e);
}

void Knob::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    if (onInteraction)
        onInteraction (*this);
}

void Knob::enablementChanged()
{
    setAlpha (isEnabled() ? 1.0f : 128.0f / 255.0f);
    juce::Slider::enablementChanged();
}

//==============================================================================
BarSlider::BarSlider (const juce::String& name) : juce::Slider (name)
{
    getProperties().set ("centreBased", true);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    setRange (0.0, 1.0, 0.001);
    setScrollWheelEnabled (true);
}

// Member and property must change together: the member decides the double-click default (0.5 or
// 0), the property is what drawing code can read.
void BarSlider::setCentreBased (bool shouldBe)
{
    centreBased = shouldBe;
    getProperties().set ("centreBased", shouldBe);
    repaint();
}

void BarSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto proportion = (float) valueToProportionOfLength (getValue());
    // The track is given as the full width, from 0 to w, with no room kept for a text box. At a
    // width of 200, a value of 0.25 puts the position at 50.
    getLookAndFeel().drawLinearSlider (g, 0, 0, w, getHeight(), proportion * (float) w, 0.0f, (float) w, getSliderStyle(), *this);
}

void BarSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (onHover && isEnabled())
        onHover();
}

void BarSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown() && ! e.mods.isPopupMenu() && onTypeValue)
    {
        onTypeValue();
        return;
    }
    // The return keeps the base class from starting a drag on the second press, which would
    // otherwise move the bar away from the default just set.
    if (e.getNumberOfClicks() >= 2)
    {
        setValue (getDefaultValue(), juce::sendNotificationAsync);
        repaint();
        return;
    }
    juce::Slider::mouseDown (e);
}

} // namespace mavik
