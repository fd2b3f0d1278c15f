/*
 * Draws and handles two kinds of button: a single one that may latch, and a row of numbered
 * segments of which one is selected. Both act on the press, not the release, and update their
 * state before calling back, so the callback can read the new state from the button it is given.
 * The setters change the state without calling back, which lets a page mirror its own data into
 * the buttons. Both share the raised outline, which has to be painted before the faces that cover
 * its middle.
 */
#include "editor/controls/PanelButton.h"

#include "editor/look/LookSwitches.h"

namespace mavik
{

// Two translucent shapes, the dark one 2 pixels further right and down. At 100 by 30 they span 0
// to 98 and 2 to 100 across; a face drawn from 1 to 99 then leaves a light rim at the top left and
// a dark one at the bottom right.
void drawRaisedOutline (juce::Graphics& g, float w, float h, float corner)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x30));
    g.fillRoundedRectangle (0.0f, 0.0f, w - 2.0f, h - 2.0f, corner);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x30));
    g.fillRoundedRectangle (2.0f, 2.0f, w - 2.0f, h - 2.0f, corner);
}

PanelButton::PanelButton (const juce::String& name, juce::Font f, std::shared_ptr<EventHub> hub, std::function<void (PanelButton&)> click,
                          Style s)
    : Colorable ("PanelButton" + name, std::move (hub)), onClick (std::move (click)), font (std::move (f)), style (s)
{
    // The component name stays without the prefix given to the base class, because `paint` shows
    // it as the label.
    setName (name);
}

void PanelButton::setToggleState (bool on)
{
    if (toggleState != on)
    {
        toggleState = on;
        repaint();
    }
}

void PanelButton::mouseDown (const juce::MouseEvent& e)
{
    // One disabled ancestor is enough to ignore the press, so disabling a whole panel also
    // silences its buttons.
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return;
    // A right press neither toggles nor calls `onClick`.
    if (e.mods.isRightButtonDown())
    {
        repaint();
        return;
    }
    // Flipped before `onClick`, so the callback sees the state that the click produced.
    if (style.toggleable)
        toggleState = ! toggleState;
    isDown = isOver = true;
    repaint();
    if (onClick)
        onClick (*this);
}

void PanelButton::mouseUp (const juce::MouseEvent&)
{
    isDown = false;
    repaint();
}

void PanelButton::mouseExit (const juce::MouseEvent&)
{
    isDown = isOver = false;
    refreshColours();
}

void PanelButton::mouseEnter (const juce::MouseEvent&)
{
    isDown = false;
    isOver = true;
    repaint();
}

void PanelButton::mouseMove (const juce::MouseEvent&)
{
    isOver = true;
    repaint();
}

void PanelButton::paint (juce::Graphics& g)
{
    const auto& c = getColours();
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool enabled = isEnabled();
    // A latched button looks the same as one held down. A disabled one is not shown lit even when
    // its toggle state is on.
    const bool pressed = enabled && (isDown || (style.toggleable && toggleState));
    const bool shadows = LookSwitches::drawShadows.load();
    constexpr float corner = 6.0f;

    if (shadows)
        drawRaisedOutline (g, w, h, corner);
    // The face moves by half a pixel to the right and down when pressed, at unchanged size.
    const float a = pressed ? 1.5f : 1.0f;
    const auto face = pressed ? c[ColourRole::valueArc] : (isOver ? c[ColourRole::knobBody] : c[ColourRole::buttonFace]);
    g.setColour (face);
    g.fillRoundedRectangle (a, a, w - 2.0f, h - 2.0f, corner);
    if (shadows)
    {
        // A dark and a light hairline, 0.4 pixels apart, give the face a fine bevel. They follow
        // `a`, so they move with a pressed face.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x20));
        g.drawRoundedRectangle (a + 0.7f, a + 0.7f, w - 4.0f, h - 3.0f, corner, 0.4f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x20));
        g.drawRoundedRectangle (a + 1.1f, a + 1.1f, w - 4.0f, h - 3.0f, corner, 0.4f);
    }
    if (! style.showText)
        return;
    // Colour 11 lit or not: the sets that give a pressed framework button colour 1
    // would make this one's text vanish on its lit face.
    const auto text = readableOn (face, c[ColourRole::text]);
    g.setColour (enabled ? text : text.withMultipliedAlpha (0.5f));
    g.setFont (font);
    const auto area = juce::Rectangle<int> (1, 1, getWidth() - 2, getHeight() - 2);
    if (! style.verticalText)
    {
        g.drawText (getName(), area, juce::Justification::centred, false);
        return;
    }
    juce::String vertical;
    // Puts one character on each line: "EQ" becomes "E", a break, "Q", a break. `trimEnd` drops
    // the last break, so the number of lines matches the name's length, which is passed as the
    // line limit.
    for (auto p = getName().getCharPointer(); ! p.isEmpty(); ++p)
    {
        vertical << juce::String::charToString (*p);
        vertical << "\n";
    }
    g.drawFittedText (vertical.trimEnd(), area, juce::Justification::centred, getName().length());
}

//==============================================================================
SegmentedButton::SegmentedButton (const juce::String& name, juce::Font f, std::shared_ptr<EventHub> hub,
                                  std::function<void (int, SegmentedButton&)> select)
    : Colorable ("SegmentedButton" + name, std::move (hub)), onSelect (std::move (select)), font (std::move (f))
{
    setName (name);
}

void SegmentedButton::setSegmentCount (int count)
{
    // At least one segment, since `paint` divides by the count and the selection is limited to
    // count - 1.
    segmentCount = std::max (1, count);
    repaint();
}

void SegmentedButton::setSelectedSegment (int segment)
{
    // Limited by the current count, so set the count first: asking for segment 7 while there are 4
    // selects segment 3. `onSelect` is not called.
    selectedSegment = juce::jlimit (0, segmentCount - 1, segment);
    repaint();
}

void SegmentedButton::mouseDown (const juce::MouseEvent& e)
{
    // The width check protects the division below.
    if (! isEnabled() || getWidth() <= 0)
        return;
    isDown = isOver = true;
    // Multiplying before dividing keeps the integer result exact: with 8 segments over 200 pixels,
    // x = 60 gives 480 / 200 = 2. A position at or past the right edge would give 8 or more and is
    // limited to 7.
    selectedSegment = juce::jlimit (0, segmentCount - 1, segmentCount * e.x / getWidth());
    repaint();
    if (onSelect)
        onSelect (selectedSegment, *this);
}

void SegmentedButton::mouseUp (const juce::MouseEvent&)
{
    isDown = false;
    repaint();
}

void SegmentedButton::mouseExit (const juce::MouseEvent&)
{
    isDown = isOver = false;
    repaint();
}

void SegmentedButton::mouseEnter (const juce::MouseEvent&)
{
    isDown = false;
    isOver = true;
}

void SegmentedButton::mouseMove (const juce::MouseEvent&)
{
    isOver = true;
    repaint();
}

void SegmentedButton::paint (juce::Graphics& g)
{
    static const char* const noteNames[] = { "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" };
    const auto& c = getColours();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float segment = w / (float) segmentCount;
    const float inset = isDown ? 1.5f : 1.0f;
    if (LookSwitches::drawShadows.load())
        drawRaisedOutline (g, w, h, 6.0f);

    // The radii stay within half a segment and half the face's height, so many narrow segments
    // still get valid corners: a segment 8 pixels wide has a horizontal radius of 4.
    const float rx = std::min (segment / 2.0f, 6.0f), ry = std::min ((h - 2.0f) / 2.0f, 6.0f);
    for (int i = 0; i < segmentCount; ++i)
    {
        const auto box = juce::Rectangle<float> ((float) i * segment, 0.0f, segment, h - 2.0f).reduced (inset, inset);
        juce::Path p;
        // The flags stand for top left, top right, bottom left and bottom right. The first segment
        // is rounded on its left and the last on its right, so the row reads as one button; a
        // single segment gets all four.
        p.addRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(), rx, ry, i == 0, i == segmentCount - 1, i == 0,
                               i == segmentCount - 1);
        g.setColour (i == selectedSegment ? c[ColourRole::valueArc] : c[ColourRole::buttonFace]);
        g.fillPath (p);
        // The divider sits on a segment's left edge, so the first has none. It comes after the
        // fill, which could otherwise cover it.
        if (i > 0)
        {
            g.setColour (c[ColourRole::rim]);
            g.drawVerticalLine ((int) ((float) i * segment), inset, h - 2.0f - inset);
        }
        g.setColour (isEnabled() ? c[ColourRole::text] : c[ColourRole::text].withAlpha (0.2f));
        g.setFont (font);
        // The number counts from 1 and the note name repeats after 12: index 0 shows "1" and "c",
        // index 12 shows "13" and "c". The empty line between them counts towards the limit of 3
        // lines.
        g.drawFittedText (juce::String (i + 1) + "\n\n" + noteNames[i % 12], box.toNearestInt(), juce::Justification::centred, 3);
    }
}

} // namespace mavik
