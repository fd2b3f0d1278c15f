/*
 * Draws the editor's knobs, sliders, buttons, text outlines, menus, table headers and page
 * sections from one colour table, one set of fonts and the shared images. JUCE calls the control
 * drawing methods during painting, and they read the table afresh, so a changed set shows at the
 * next repaint. Two global switches, also read while drawing, select shadows and the thin-line
 * knob. drawSection instead takes its table from the caller.
 */
#include "editor/look/EditorLookAndFeel.h"

#include "editor/look/LookSwitches.h"

#include <cmath>

namespace mavik
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Governs the grain and metal textures too, not only the drop shadows.
bool shadows() { return LookSwitches::drawShadows.load(); }
bool thinLines() { return LookSwitches::thinLineKnobs.load(); }

/** Controls mark themselves centre-based through this property, so that the look
    needs to know none of their classes. */
bool isCentreBased (const juce::Component& c) { return (bool) c.getProperties().getWithDefault ("centreBased", false); }

// Multiplies the alpha, so a translucent colour stays in proportion: a rim of alpha 0xc4 becomes
// 0x62, not 0x80.
juce::Colour halfAlphaIf (juce::Colour c, bool half) { return half ? c.withMultipliedAlpha (0.5f) : c; }
} // namespace

// Builds a closed outline of twelve points, alternating between the two radii every 30 degrees.
// Angle 0 points up and grows clockwise, as rotary slider angles do in JUCE; y grows downwards,
// hence the minus before the cosine.
juce::Path knurledStar (float cx, float cy, float innerRadius, float outerRadius, float angle)
{
    juce::Path star;
    for (int k = 0; k < 6; ++k)
    {
        const float inner = angle + (float) k * pi / 3.0f;
        const float outer = inner + pi / 6.0f;
        const juce::Point<float> p1 (cx + innerRadius * std::sin (inner), cy - innerRadius * std::cos (inner));
        const juce::Point<float> p2 (cx + outerRadius * std::sin (outer), cy - outerRadius * std::cos (outer));
        if (k == 0)
            star.startNewSubPath (p1);
        else
            star.lineTo (p1);
        star.lineTo (p2);
    }
    star.closeSubPath();
    return star;
}

// The fonts are read from the member because the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so assetSet has to be declared before
// fontSet, and assets must not be null.
EditorLookAndFeel::EditorLookAndFeel (std::shared_ptr<const EditorAssets> assets)
    : assetSet (std::move (assets)), fontSet (EditorFonts::fromAssets (*assetSet))
{
    table.applySet (0);
    // The menu colours are fixed here and do not follow the colour set.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff2a2e33));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe4e4dc));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff5a6e82));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    // Text that asks for the default sans-serif font now gets the editor's typeface.
    setDefaultSansSerifTypeface (assetSet->font (14.0f).getTypefacePtr());
}

// Lays the grain tile over a shape. Tiling starts at the origin of the current coordinates, so the
// grain runs on between neighbouring shapes, and the saved state gives the caller its clip and
// colour back.
void EditorLookAndFeel::fillWithGrain (juce::Graphics& g, const juce::Path& shape, float opacity) const
{
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);
    g.setTiledImageFill (assetSet->image (EditorImage::grainTile), 0, 0, opacity);
    g.fillPath (shape);
}

void EditorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                                          float endAngle, juce::Slider& slider)
{
    const bool drawShadows = shadows(), thin = thinLines();
    float fx = (float) x, fy = (float) y, w = (float) width, h = (float) height;
    // Makes room for the shadow inside the component. A 40 by 40 knob shrinks to 36, so its radius
    // is 16 around centre 20; the shadow, moved by 36 / 25 + 1 = 2.44, still ends within the 40.
    if (drawShadows)
    {
        const float shrink = width > 29 ? 2.0f : 1.0f;
        fx += shrink;
        fy += shrink;
        w -= 2.0f * shrink;
        h -= 2.0f * shrink;
    }
    const float r = std::min (h / 2.0f, w / 2.0f) - 2.0f;
    // A tiny control leaves no disc to draw: at 6 by 6 with shadows the radius is already 0.
    if (r <= 0.0f)
        return;
    const float cx = fx + w / 2.0f, cy = fy + h / 2.0f;
    // Position runs from 0 to 1, so 0 gives startAngle and 1 gives endAngle.
    const float a = startAngle + position * (endAngle - startAngle);
    const auto disc = juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r);

    if (drawShadows)
    {
        g.setColour (table[ColourRole::shadow]);
        g.fillEllipse (disc.translated (w / 25.0f + 1.0f, w / 25.0f + 1.0f));
    }
    g.setColour (table[ColourRole::knobBody]);
    g.fillEllipse (disc);

    if (thin && drawShadows)
    {
        const juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addEllipse (disc);
        // The cap image is rectangular, so without this clip its corners would show outside the
        // disc.
        g.reduceClipRegion (clip);
        const auto& cap = assetSet->image (EditorImage::turnedMetal);
        g.setOpacity (0.05f);
        const float scale = 2.0f * r / (float) cap.getWidth();
        // The order matters: the image's centre moves to the origin, turns and scales there, and
        // only then goes to the knob's centre. Moving it first would swing it round the
        // component's corner.
        g.drawImageTransformed (cap,
                                juce::AffineTransform::translation (-(float) cap.getWidth() / 2.0f, -(float) cap.getHeight() / 2.0f)
                                    .rotated (a)
                                    .scaled (scale)
                                    .translated (cx, cy));
    }

    // A centre-based knob grows its arc from the middle angle to either side, others from the
    // start.
    const float from = isCentreBased (slider) ? (startAngle + endAngle) / 2.0f : startAngle;
    float inner = 0.0f;
    // The inner edge of the arc as a share of the radius; 0 gives a full pie. Small knobs get a
    // thicker ring to stay readable: from width 40 it is 0.9, at width 20 it is 0.9 - 20 / 200 =
    // 0.8.
    if (thin)
        inner = width >= 40 ? 0.9f : 0.9f - (40.0f - (float) width) / 200.0f;
    if (std::abs (a - from) > 0.0001f)
    {
        juce::Path arc;
        // Left of the centre, a is smaller than from, so the two are put in order first.
        arc.addPieSegment (disc, std::min (from, a), std::max (from, a), juce::jlimit (0.0f, 0.99f, inner));
        if (drawShadows)
        {
            g.setColour (table[ColourRole::shadow]);
            g.fillPath (arc, juce::AffineTransform::translation (1.0f, 1.0f));
        }
        g.setColour (table[ColourRole::valueArc]);
        g.fillPath (arc);
    }

    if (thin && drawShadows)
    {
        // Three stars, each smaller and fainter than the last, make the knurled cap. A white copy
        // shifted up and a black one shifted down lie under the body colour, so only a thin light
        // edge and a thin dark edge remain visible. The shift e grows with the knob up to 0.8: a w
        // of 20 gives 0.5.
        const float innerRadii[3] = { 0.78f, 0.68f, 0.55f }, outerRadii[3] = { 0.88f, 0.80f, 0.70f };
        const juce::uint8 alphas[3] = { 20, 15, 10 };
        const float e = std::min (w / 40.0f, 0.8f);
        for (int i = 0; i < 3; ++i)
        {
            // The star is built at the knob's angle, so the knurls turn with the pointer.
            const auto star = knurledStar (cx, cy, innerRadii[i] * r, outerRadii[i] * r, a);
            g.setColour (juce::Colours::white.withAlpha (alphas[i]));
            g.fillPath (star, juce::AffineTransform::translation (0.0f, -e));
            g.setColour (juce::Colours::black.withAlpha (alphas[i]));
            g.fillPath (star, juce::AffineTransform::translation (0.0f, e));
            g.setColour (table[ColourRole::knobBody]);
            g.fillPath (star);
            fillWithGrain (g, star, 0.026f);
        }
    }

    const juce::Point<float> tip (cx + r * std::sin (a), cy - r * std::cos (a));
    const juce::Line<float> pointer (juce::Point<float> (cx, cy), tip);
    if (drawShadows)
    {
        g.setColour (table[ColourRole::shadow]);
        g.drawLine (juce::Line<float> (pointer.getStart().translated (1.0f, 1.0f), pointer.getEnd().translated (1.0f, 1.0f)), 1.7f);
        g.drawLine (juce::Line<float> (pointer.getStart().translated (2.0f, 2.0f), pointer.getEnd().translated (2.0f, 2.0f)), 1.0f);
    }
    g.setColour (table[ColourRole::pointer]);
    g.drawLine (pointer, 1.7f);
}

void EditorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float w = (float) width;
    // Turns the pixel position back into a share of the width, from 0 to 1; a width of 0 would
    // otherwise divide by zero.
    const float v = width > 0 ? juce::jlimit (0.0f, 1.0f, (sliderPos - (float) x) / w) : 0.0f;
    const juce::Graphics::ScopedSaveState state (g);
    // Centres the bar of 8 pixels in the height: a height of 20 moves it down by 6. A control
    // lower than 8 starts at its top edge.
    g.addTransform (juce::AffineTransform::translation ((float) x, (float) y + juce::jmax (0.0f, ((float) height - 8.0f) / 2.0f)));

    // A square fill under the rounded track, so the corners show the slider's background colour.
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (0.0f, 0.0f, w, 8.0f);
    g.setColour (table[ColourRole::sliderTrack]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, 8.0f, 5.0f);

    g.setColour (table[ColourRole::valueArc]);
    if (isCentreBased (slider))
    {
        // Ends the bar at the middle of the thumb. With w = 100 and v = 0.75 it runs from 50 to
        // 70, and the thumb covers 60 to 80.
        if (v > 0.5f)
            g.fillRect (w / 2.0f, 0.0f, (v - 0.5f) * 0.8f * w, 8.0f);
        else
        {
            // Keeps the bar at least 12 pixels from the rounded left end. The check below then
            // draws nothing at the exact centre, or when half the width is 12 or less, where the
            // bar's width would be zero or negative.
            const float left = std::max (12.0f, w * v);
            if (left < w / 2.0f)
                g.fillRect (left, 0.0f, w / 2.0f - left, 8.0f);
        }
    }
    else
    {
        // Reaches 10 pixels past the thumb's left edge, so the rounded end of the bar is hidden
        // under a thumb of at least that width.
        g.fillRoundedRectangle (0.0f, 0.0f, 0.8f * w * v + 10.0f, 8.0f, 4.0f);
    }

    if (shadows())
    {
        g.setColour (table[ColourRole::shadow]);
        g.fillRoundedRectangle (0.8f * w * v + 3.0f, 3.0f, 0.2f * w, 8.0f, 4.0f);
    }
    juce::Path thumb;
    // The thumb takes a fifth of the width and travels over the other four fifths, so at v = 1 it
    // ends exactly at w.
    thumb.addRoundedRectangle (0.8f * w * v, 0.0f, 0.2f * w, 8.0f, 4.0f);
    g.setColour (table.flagC ? table[ColourRole::pointer] : table[ColourRole::knobBody]);
    g.fillPath (thumb);
    if (shadows())
        fillWithGrain (g, thumb, 0.04f);
}

void EditorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver, bool isDown)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool disabled = ! button.isEnabled();
    // A pressed button loses its shadow and, below, moves one pixel down and right, which makes it
    // seem to sink.
    if (! isDown && shadows())
    {
        g.setColour (table[ColourRole::shadow]);
        g.fillRoundedRectangle (1.5f, 1.5f, w - 2.0f, h - 2.0f, 12.0f);
    }
    // The rim is two pixels smaller than the button, so both the raised and the pressed position
    // fit inside it.
    const auto rim =
        isDown ? juce::Rectangle<float> (1.0f, 1.0f, w - 2.0f, h - 2.0f) : juce::Rectangle<float> (0.0f, 0.0f, w - 2.0f, h - 2.0f);
    g.setColour (halfAlphaIf (table[ColourRole::rim], disabled));
    g.fillRoundedRectangle (rim, 12.0f);
    // A pressed face is inset one pixel more, which leaves a wider rim.
    const auto face = rim.reduced (isDown ? 3.2f : 2.2f);
    // Pressed wins over hovered, since a button under the pointer can be both.
    g.setColour (isDown ? table[ColourRole::valueArc] : (isMouseOver ? table[ColourRole::knobBody] : table[ColourRole::buttonFace]));
    g.fillRoundedRectangle (face, 12.0f);
    if (shadows())
    {
        juce::Path p;
        p.addRoundedRectangle (rim.reduced (2.2f), 12.0f);
        fillWithGrain (g, p, 0.03f);
    }
}

juce::Font EditorLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return fontSet.medium; }

void EditorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    g.setFont (fontSet.medium);
    auto colour = (! table.flagA && isDown) ? table[ColourRole::knobBody] : table[ColourRole::text];
    g.setColour (halfAlphaIf (colour, ! button.isEnabled()));
    // Keeps the text clear of the rounded ends, less so on a side joined to another button. At 80
    // by 30, cornerSize is 15: a free side asks for 2 + 7 = 9 pixels and a connected one for 2 + 3
    // = 5, both capped by fontHeight.
    const int yIndent = std::min (4, (int) (button.proportionOfHeight (0.3f)));
    const int cornerSize = std::min (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (fontSet.medium.getHeight() * 0.6f);
    const int leftIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    // The label follows the face: one pixel up while raised over a shadow, one down while pressed.
    int shift = 0;
    if (isDown)
        shift = 1;
    else if (shadows())
        shift = -1;
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent + shift, button.getWidth() - leftIndent - rightIndent,
                      button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}

void EditorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isDown)
{
    const float h = (float) button.getHeight(), w = (float) button.getWidth();
    // The box grows with the height up to a side of 16.5: a height of 12 gives 9.9, and from 20 on
    // the limit holds.
    const float s = 1.1f * std::min (0.75f * h, 15.0f);
    drawTickBox (g, button, 4.0f, (h - s) / 2.0f, s, s, button.getToggleState(), button.isEnabled(), isMouseOver, isDown);
    g.setFont (fontSet.medium);
    g.setColour (halfAlphaIf (table[ColourRole::text], ! button.isEnabled()));
    // The box spans 4 to s + 4, so the text starts about a pixel after it.
    g.drawFittedText (button.getButtonText(), (int) (s + 5.0f), 0, (int) (w - s - 7.0f), (int) h, juce::Justification::centredLeft, 10);
}

void EditorLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                                     bool isMouseOver, bool isDown)
{
    const juce::Rectangle<float> box (x, y, w, h);
    g.setColour (table[ColourRole::rim]);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (isDown ? table[ColourRole::valueArc] : (isMouseOver ? table[ColourRole::knobBody] : table[ColourRole::buttonFace]));
    g.fillRoundedRectangle (box.reduced (1.4f), 3.0f);
    // The tick needs both states, so a disabled box looks empty even when it is ticked.
    if (ticked && isEnabled)
    {
        juce::Path tick;
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);
        g.setColour (table[ColourRole::text]);
        // The tick's points are scaled from a grid of nine units. In a box of side 18 they double,
        // and the offset puts them from 5.7 to 14.7 across and from 3.6 to 15.6 down.
        g.strokePath (tick, juce::PathStrokeType (2.5f),
                      juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x + w * 0.15f, y + h * 0.2f));
    }
}

void EditorLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;
    // The argument true counts focus held by a child component as the editor's own. A read-only
    // editor keeps the plain outline even with focus.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (table[ColourRole::valueArc]);
        g.drawRect (0, 0, width, height, 2);
        return;
    }
    g.setColour (table[ColourRole::rim]);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.5f);
    // A second line just inside the first, at about a quarter of full alpha, softens the edge.
    g.setColour (table[ColourRole::rim].withAlpha ((juce::uint8) 64));
    g.drawRect (juce::Rectangle<float> (1.5f, 1.5f, (float) width - 3.0f, (float) height - 3.0f), 1.5f);
}

juce::Font EditorLookAndFeel::getPopupMenuFont() { return fontSet.medium; }

void EditorLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRect (0, 0, width, height);
}

void EditorLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (table[ColourRole::buttonFace]);
    g.fillRect (header.getLocalBounds());
    g.setColour (table[ColourRole::rim]);
    // The local bounds are a temporary copy, and removeFromBottom returns the strip it cuts off: a
    // line one pixel high along the lower edge.
    g.fillRect (header.getLocalBounds().removeFromBottom (1));
}

void EditorLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName, int,
                                               int width, int height, bool isMouseOver, bool isMouseDown, int)
{
    if (isMouseDown || isMouseOver)
    {
        g.setColour (isMouseDown ? table[ColourRole::valueArc] : table[ColourRole::knobBody]);
        g.fillRect (0, 0, width, height);
    }
    g.setColour (table[ColourRole::text]);
    g.setFont (fontSet.medium);
    g.drawFittedText (columnName, 4, 0, width - 8, height, juce::Justification::centredLeft, 1);
}

// Draws from the back forwards: shadow, fill, texture, edges, rim and title. A different order
// would let the fill cover the edges or the rim cross the title.
void EditorLookAndFeel::drawSection (juce::Graphics& g, juce::Rectangle<int> area, float cornerRadius, const juce::String& title,
                                     bool smallStyle, int titleIndent, const ColourTable& c) const
{
    const int x = area.getX(), y = area.getY(), width = area.getWidth(), height = area.getHeight();
    const bool withShadows = shadows();
    juce::Path outline;
    outline.addRoundedRectangle ((float) x, (float) y, (float) width, (float) height, cornerRadius);

    if (withShadows)
    {
        const float d = smallStyle ? 2.0f : 4.0f;
        g.setColour (c[ColourRole::shadow]);
        g.fillPath (outline, juce::AffineTransform::translation (d, d));
    }
    // The exact title "o-scope" selects the fill, ahead of the style. The colour is kept because
    // the title's text is matched to it below.
    const auto fill =
        title == "o-scope" ? c[ColourRole::buttonFace] : (smallStyle ? c[ColourRole::smallSectionFill] : c[ColourRole::sectionFill]);
    g.setColour (fill);
    g.fillPath (outline);
    if (withShadows)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        // Shifts the texture slightly with the section's place, so sections do not all show the
        // same part of it. With x + y = 160 the shift is 2, or 4 in the small style.
        const int origin = (x + y) / (smallStyle ? 40 : 80);
        g.setTiledImageFill (assets().image (EditorImage::turnedMetal), origin, origin, 0.05f);
        g.fillPath (outline);
    }
    if (! smallStyle)
    {
        // A light line towards the upper left and a dark one towards the lower right make the
        // section look raised. The rim, drawn afterwards, covers their middle.
        if (withShadows)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x96));
            g.strokePath (outline, juce::PathStrokeType (0.7f), juce::AffineTransform::translation (-0.7f, -0.7f));
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
            g.strokePath (outline, juce::PathStrokeType (0.7f), juce::AffineTransform::translation (0.7f, 0.7f));
        }
        g.setColour (c[ColourRole::rim]);
        g.strokePath (outline, juce::PathStrokeType (2.0f));
        g.setFont (fonts().title);
    }
    else
    {
        g.setColour (c.flagB ? c[ColourRole::rim] : c[ColourRole::knobBody]);
        g.strokePath (outline, juce::PathStrokeType (1.0f));
        // Each branch sets the font that the title below is drawn with.
        g.setFont (fonts().small);
    }
    if (title.isNotEmpty())
    {
        // Tested against the actual fill, since a set's text colour may be too close to it.
        g.setColour (readableOn (fill, c[ColourRole::text]));
        // The title is centred in a band at the top. The indent is taken from the left only, so an
        // indent of 20 moves the centre 10 pixels to the right.
        g.drawText (title, x + titleIndent, y, width - titleIndent, smallStyle ? 14 : 30, juce::Justification::centred, false);
    }
}

} // namespace mavik
