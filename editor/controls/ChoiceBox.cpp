/*
 * Draws and drives a box that steps through a list of texts by mouse. The selection lives in one
 * number, from which the index is derived whenever it is needed, so painting, stepping and the
 * menu all start from the same value. Left clicks and menu picks both end in `selectIndex`, which
 * stores the value, repaints and then notifies; the setters and the parameter read change what is
 * shown without notifying anyone, so a page can mirror a parameter without causing an edit.
 */
#include "editor/controls/ChoiceBox.h"

#include "editor/look/LookSwitches.h"
#include "editor/look/PopupMenus.h"

namespace mavik
{

ChoiceBox::ChoiceBox (const juce::String& name, juce::Font f, int index, std::shared_ptr<EventHub> hub)
    : Colorable ("ChoiceBox" + name, std::move (hub)), font (std::move (f)), parameterIndex (index)
{
    setName (name);
}

// Re-reads the parameter after replacing the list, because a read is skipped while the list is
// empty. Items and value source can therefore be set in either order.
void ChoiceBox::setItems (const juce::StringArray& newItems, const juce::StringArray& newShortItems)
{
    items = newItems;
    shortItems = newShortItems;
    refreshFromSource();
    repaint();
}

void ChoiceBox::setValueSource (const ParameterArray* values, int index)
{
    source = values;
    parameterIndex = index;
    refreshFromSource();
}

void ChoiceBox::refreshFromSource()
{
    // With no source, an empty list or an index outside the parameter array, the value held so far
    // stays. This also keeps an unbound box (index -1) from reading the array.
    if (source != nullptr && ! items.isEmpty() && parameterIndex >= 0 && parameterIndex < numParameters)
        value = (double) (*source)[(size_t) parameterIndex];
    repaint();
}

void ChoiceBox::setText (const juce::String& ownText)
{
    text = ownText;
    repaint();
}

void ChoiceBox::setValue (double v)
{
    value = v;
    repaint();
}

int ChoiceBox::getIndex() const noexcept { return choiceIndex ((float) value); }

// Not const: an index outside the list sets the value to 0 without repainting or notifying. With 5
// items and a value of 0.07 the index is 7, so this call returns an empty text and the next one
// returns item 0. `shownText` makes the same range check but leaves the value alone.
juce::String ChoiceBox::getSelectedText()
{
    const int i = getIndex();
    if (i < 0 || i >= items.size())
    {
        value = 0.0;
        return {};
    }
    return items[i];
}

// The index is not checked here, so callers pass one that lies in the list. The value is stored
// before `valueChanged` runs, so a listener that reads the box finds the new selection.
void ChoiceBox::selectIndex (int index)
{
    value = valueOfIndex (index);
    repaint();
    valueChanged();
}

void ChoiceBox::valueChanged()
{
    // An index of -1 marks a box bound to no parameter, which publishes nothing but still calls
    // `onChange`. For a bound box the hub hears of the edit before `onChange` runs.
    if (parameterIndex != -1 && getHub() != nullptr)
        getHub()->publish (Events::controlEdited, parameterIndex);
    if (onChange)
        onChange (*this);
}

void ChoiceBox::mouseDown (const juce::MouseEvent& e)
{
    if (items.isEmpty())
    {
        if (onClickWhenEmpty)
            onClickWhenEmpty (*this);
        return;
    }
    const int count = items.size();
    if (e.mods.isRightButtonDown())
    {
        // The menu takes the mouse: no release reaches the box, so it is never drawn pressed.
        isDown = false;
        juce::PopupMenu menu;
        const int current = getIndex();
        // Item ids start at 1 because a menu result of 0 means that it was closed without a
        // choice; the callback takes the 1 off again.
        for (int k = 0; k < count; ++k)
            menu.addItem (k + 1, items[k], true, k == current);
        // The box may be deleted while the menu is open, so the callback holds a pointer that
        // turns null with it and checks that before touching any member.
        juce::Component::SafePointer<ChoiceBox> safe (this);
        showMenuAtMouse (menu, *this, [safe] (int result) {
            if (safe == nullptr)
                return;
            safe->hoverLeft = safe->hoverRight = false;
            safe->repaint();
            if (result > 0)
                safe->selectIndex (result - 1);
        });
        return;
    }
    isDown = true;
    int index = getIndex();
    // Reached when the value selects no item, for instance index 7 in a list of 4. Otherwise both
    // directions wrap: with 4 items, the left half goes from 0 to 3 and the right half from 3 to
    // (3 + 1) % 4 = 0.
    if (index < 0 || index >= count)
        index = e.x <= getWidth() / 2 ? count - 1 : 0; // from no item: the last or the first
    else if (e.x <= getWidth() / 2)
        index = index == 0 ? count - 1 : index - 1;
    else
        index = (index + 1) % count;
    selectIndex (index);
}

void ChoiceBox::mouseUp (const juce::MouseEvent& e)
{
    // The release may come over the other half than the press, so the hover side is worked out
    // again from its position.
    isDown = false;
    mouseMove (e);
}

void ChoiceBox::mouseMove (const juce::MouseEvent& e)
{
    hoverLeft = e.x <= getWidth() / 2;
    hoverRight = ! hoverLeft;
    repaint();
}

void ChoiceBox::mouseEnter (const juce::MouseEvent& e) { mouseMove (e); }

void ChoiceBox::mouseExit (const juce::MouseEvent&)
{
    hoverLeft = hoverRight = isDown = false;
    repaint();
}

juce::String ChoiceBox::shownText() const
{
    const int i = getIndex();
    const bool selectsItem = i >= 0 && i < items.size();
    // A value that selects no item shows the box's own text, if it has one (an empty slot's kind).
    if (items.isEmpty() || (! selectsItem && text.isNotEmpty()))
        return text;
    if (! selectsItem)
        return {};
    // The box shows the short text of its item where one is given; the menu lists the full names.
    return shortItems.size() == items.size() ? shortItems[i] : items[i];
}

void ChoiceBox::paint (juce::Graphics& g)
{
    const auto& c = getColours();
    const int w = getWidth(), h = getHeight();
    g.setColour (c[ColourRole::buttonFace]);
    g.fillRect (0, 0, w, h);
    if (hoverLeft || hoverRight)
    {
        g.setColour (isDown ? c[ColourRole::valueArc] : c[ColourRole::knobBody]);
        // The width is w - w / 2 so that an odd width leaves no gap: at 61 pixels each half is 31
        // wide, starting at 0 or 30.
        g.fillRect (hoverLeft ? 0 : w / 2, 0, w - w / 2, h);
    }
    const auto shown = shownText();
    // The text colour is chosen against the resting face, so it stays the same while a half is
    // lit.
    g.setColour (readableOn (c[ColourRole::buttonFace], c[ColourRole::text]));
    g.setFont (font);
    g.drawText (shown, 1, 1, w - 2, h - 2, juce::Justification::centred, true);
    // Light lines at the top and left and dark ones at the bottom and right make the box look
    // raised. They come last, or the face and hover fills would cover them.
    if (LookSwitches::drawShadows.load())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x30));
        g.drawHorizontalLine (0, 0.0f, (float) w);
        g.drawVerticalLine (0, 0.0f, (float) h);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x30));
        g.drawHorizontalLine (h - 1, 0.0f, (float) w);
        g.drawVerticalLine (w - 1, 0.0f, (float) h);
    }
}

} // namespace mavik
