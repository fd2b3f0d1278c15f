#pragma once

#include "editor/look/ColourTable.h"
#include "editor/look/EditorAssets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mavik
{

/** How the editor draws JUCE's own widgets (knobs, sliders, buttons, toggles, text
    editors, menus), with its colour table, textures and typeface. */
class EditorLookAndFeel : public juce::LookAndFeel_V3
{
public:
    explicit EditorLookAndFeel (std::shared_ptr<const EditorAssets> assets = EditorAssets::get());

    [[nodiscard]] ColourTable& colours() noexcept { return table; }
    [[nodiscard]] const ColourTable& colours() const noexcept { return table; }
    void applyColourSet (int set) { table.applySet (set); }
    [[nodiscard]] const EditorAssets& assets() const noexcept { return *assetSet; }
    [[nodiscard]] const EditorFonts& fonts() const noexcept { return fontSet; }

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle,
                           juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override { return 20; }
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool isMouseOver, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled, bool isMouseOver,
                      bool isDown) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId, int width,
                                int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    /** A framed area behind a group of a page's controls, with its title: the section
        fill (the button face for the "o-scope"), rim, shadow and texture in the 3d
        look; `smallStyle` is the thinner frame of nested and mixer sections. */
    void drawSection (juce::Graphics&, juce::Rectangle<int> area, float cornerRadius, const juce::String& title, bool smallStyle,
                      int titleIndent, const ColourTable& colours) const;

    /** Overlays the grain tile on a shape at the given opacity (the faces' texture). */
    void fillWithGrain (juce::Graphics&, const juce::Path& shape, float opacity) const;

private:
    std::shared_ptr<const EditorAssets> assetSet;
    EditorFonts fontSet;
    ColourTable table;
};

/** A six-pointed star (the knob's knurled grip): inner vertices at angle + k·60°,
    outer ones at angle + 30° + k·60°. */
[[nodiscard]] juce::Path knurledStar (float cx, float cy, float innerRadius, float outerRadius, float angle);

} // namespace mavik
