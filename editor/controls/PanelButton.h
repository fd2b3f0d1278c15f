#pragma once

#include "editor/look/Colorable.h"

#include <functional>

namespace mavik
{

/** A push or toggle button drawn with the colour table; its text may run
    vertically, one character per line (the tall buttons at the page edges). */
class PanelButton : public Colorable
{
public:
    struct Style
    {
        bool toggleable = false, showText = true, verticalText = false;
    };

    PanelButton (const juce::String& name, juce::Font font, std::shared_ptr<EventHub> hub, std::function<void (PanelButton&)> onClick,
                 Style style);

    [[nodiscard]] bool getToggleState() const noexcept { return toggleState; }
    void setToggleState (bool on);
    [[nodiscard]] bool isPressed() const noexcept { return isDown; }

    std::function<void (PanelButton&)> onClick;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void enablementChanged() override { repaint(); }

private:
    juce::Font font;
    Style style;
    bool toggleState = false, isDown = false, isOver = false;
};

/** A row of numbered segments (1, 2, 3 … with the note name of each) of which one
    is selected: the sequencer's pattern selector. */
class SegmentedButton : public Colorable
{
public:
    SegmentedButton (const juce::String& name, juce::Font font, std::shared_ptr<EventHub> hub,
                     std::function<void (int segment, SegmentedButton&)> onSelect);

    void setSegmentCount (int count);
    [[nodiscard]] int getSegmentCount() const noexcept { return segmentCount; }
    void setSelectedSegment (int segment);
    [[nodiscard]] int getSelectedSegment() const noexcept { return selectedSegment; }

    std::function<void (int, SegmentedButton&)> onSelect;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

private:
    juce::Font font;
    int segmentCount = 3, selectedSegment = 0;
    bool isDown = false, isOver = false;
};

/** The light edge above and the shadow below a raised button face (drawn first). */
void drawRaisedOutline (juce::Graphics& g, float w, float h, float corner);

} // namespace mavik
