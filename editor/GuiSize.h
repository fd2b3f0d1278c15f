#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace mavik::GuiSize
{

/** The editor's size at 100 %. */
constexpr int designWidth = 1000, designHeight = 600;
constexpr int smallest = 25, largest = 200;

/** The sizes the settings menu lists, in its order, as percentages. */
[[nodiscard]] const std::vector<int>& listed();

/** Whether the editor at `percent` fits inside `workArea` (an empty area: no screen
    known, every size fits). */
[[nodiscard]] bool fits (int percent, juce::Rectangle<int> workArea) noexcept;

/** The size to show for a wanted one: `wanted` when it fits the work area, else the
    largest listed size below it that fits (25 % at least). A wanted size outside
    25-200 % counts as 100 %. */
[[nodiscard]] int usable (int wanted, juce::Rectangle<int> workArea);

/** The work area (the screen without panels) of the display `component` is on, or
    the main display's while it is not on one; empty when no display is known. */
[[nodiscard]] juce::Rectangle<int> workAreaFor (const juce::Component* component);

} // namespace mavik::GuiSize
