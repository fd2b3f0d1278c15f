#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace mavik
{

/** The twelve colour roles everything in the editor draws with. */
namespace ColourRole
{
enum : int
{
    pointer = 0, // knob pointer; slider thumb while flagC holds
    knobBody = 1, // knob body; hovered faces; slider thumb without flagC
    valueArc = 2, // knob arc, slider bar, pressed faces, focused outlines
    pageDrawing = 3, // page backgrounds
    buttonFace = 4, // button and tick-box faces, the "o-scope" section
    sliderTrack = 5, // linear-slider track
    rim = 6, // button rims, section outlines
    sectionFill = 7, // page sections
    smallSectionFill = 8, // small-style page sections
    accent = 9, // page drawing
    shadow = 10, // every drop shadow (translucent)
    text = 11 // labels and button texts
};
}

constexpr int numColourRoles = 12;

/** The text colour to draw on `ground`: `preferred` where it reads (4.5:1 and a
    margin), else black or white, whichever stands out more. Some sets put their
    text colour on faces nearly as dark or as light as itself. */
[[nodiscard]] juce::Colour readableOn (juce::Colour ground, juce::Colour preferred) noexcept;
constexpr int numColourSets = 9;

/** The colours of one look: twelve roles and three flags that some sets clear. */
struct ColourTable
{
    std::array<juce::Colour, numColourRoles> colours;
    /** Off: a pressed button's text takes colour 1 instead of colour 11. */
    bool flagA = true;
    /** Off: small-style section outlines take colour 1 instead of colour 6. */
    bool flagB = true;
    /** Off: the slider thumb takes colour 1 instead of colour 0. */
    bool flagC = true;
    int setIndex = 0;

    ColourTable() { applySet (0); }

    /** Applies set n modulo 9 in place (every flag on first). */
    void applySet (int n);
    [[nodiscard]] juce::Colour operator[] (int role) const noexcept { return colours[(size_t) juce::jlimit (0, numColourRoles - 1, role)]; }

    /** The table of components that have no editor look and feel (set 0). */
    static const ColourTable& processDefault();
};

/** "vornale blue", "prima donna", … "Modern retro": the set names the settings menu shows. */
[[nodiscard]] const char* colourSetName (int set) noexcept;

/** Red takes green's value, green blue's, blue red's; alpha stays. */
[[nodiscard]] juce::Colour rotateChannels (juce::Colour c) noexcept;

} // namespace mavik
