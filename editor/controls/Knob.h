#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mavik
{

/** The editor's rotary knob. A click re-sends the value it holds (so a page hears
    even an unchanged value), a double click restores the default, a drag with shift
    held moves ten times finer, and the mouse wheel turns it. */
class Knob : public juce::Slider
{
public:
    Knob (const juce::String& name, bool centreBased, std::function<void (Knob&)> onInteraction = {});

    [[nodiscard]] bool isCentreBased() const noexcept { return centreBased; }

    /** Called on every mouse move, press and drag over the knob. */
    std::function<void (Knob&)> onInteraction;
    float defaultValue = 0.5f;
    /** An alt-click asks for a typed value instead of starting a drag. */
    std::function<void()> onTypeValue;
    /** The mouse came over the knob (its page names the value). */
    std::function<void()> onHover;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void enablementChanged() override;

private:
    bool centreBased;
    bool fineDrag = false;
    juce::Point<float> lastDrag;
};

/** The editor's horizontal bar slider (the EQ bands). A double click resets it to
    the middle, or to 0 when it is not centre-based. */
class BarSlider : public juce::Slider
{
public:
    explicit BarSlider (const juce::String& name);

    [[nodiscard]] bool isCentreBased() const noexcept { return centreBased; }
    void setCentreBased (bool shouldBe);
    [[nodiscard]] double getDefaultValue() const noexcept { return centreBased ? 0.5 : 0.0; }

    /** As the knob's: an alt-click asks for a typed value; the mouse over it names the value. */
    std::function<void()> onTypeValue, onHover;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}

private:
    bool centreBased = true;
};

} // namespace mavik
