#pragma once

#include "core/ParameterSheet.h"
#include "core/ParameterStore.h"
#include "editor/look/Colorable.h"

#include <functional>

namespace mavik
{

/** A choice stepped by clicks: the left half goes to the previous item, the right
    half to the next (both wrap), a right click lists them all. The selection is
    stored as a choice value, item k as k / 100, and may mirror a parameter.

    A choice bound to a parameter announces an edit with event 1001 and its index;
    the page that owns it then writes the parameter. */
class ChoiceBox : public Colorable
{
public:
    ChoiceBox (const juce::String& name, juce::Font font, int parameterIndex, std::shared_ptr<EventHub> hub);

    void setItems (const juce::StringArray& items, const juce::StringArray& shortItems = {});
    /** Reads the value from the parameter the choice mirrors. */
    void setValueSource (const ParameterArray* values, int parameterIndex);
    void setText (const juce::String& ownText);

    [[nodiscard]] double getValue() const noexcept { return value; }
    void setValue (double v);
    /** (int) (value × 100 + 0.5), in single precision. */
    [[nodiscard]] int getIndex() const noexcept;
    [[nodiscard]] int getItemCount() const noexcept { return items.size(); }
    [[nodiscard]] int getParameterIndex() const noexcept { return parameterIndex; }
    /** The selected item's text; a value whose index is out of range is reset to 0
        and reads as an empty text. */
    [[nodiscard]] juce::String getSelectedText();
    /** What the box shows: its item's short text, or its own text when no item is selected. */
    [[nodiscard]] juce::String shownText() const;
    void resetValue() { setValue (0.0); }
    /** Re-reads the bound parameter. */
    void refreshFromSource();

    std::function<void (ChoiceBox&)> onChange;
    std::function<void (ChoiceBox&)> onClickWhenEmpty;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Selects item `index` as a click would (publishes, calls onChange). */
    void selectIndex (int index);

protected:
    virtual void valueChanged();

    juce::StringArray items, shortItems;

private:
    static double valueOfIndex (int index) noexcept { return choiceValue (index); }

    juce::Font font;
    int parameterIndex;
    const ParameterArray* source = nullptr;
    double value = 0.0;
    juce::String text;
    bool hoverLeft = false, hoverRight = false, isDown = false;
};

} // namespace mavik
