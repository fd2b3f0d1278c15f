#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace mavik
{

/** The settings menu every page opens (a right click, or the mixer's corner dots). */
namespace SettingsMenu
{
/** The items' ids. Ranges hold one item per colour set, slot, size or kit. */
enum Item : int
{
    velocitySensitive = 1,
    circularDrag = 2,
    leftRightDrag = 3,
    upDownDrag = 4,
    bothWaysDrag = 5,
    shadows = 10,
    thinKnobLines = 11,
    website = 20,
    colourSetBase = 100, ///< + colour set
    slotBase = 200, ///< + slot: select it
    sizeBase = 300, ///< + percent, up to sizeEnd
    sizeEnd = 600,
    undo = 680,
    redo = 681,
    openKit = 690,
    saveKit = 691,
    kitBase = 700, ///< + kit of the library
    /** The hidden entry of the design: flips the sequencer view. */
    pageAction = 123456
};

/** What the menu shows ticked, offered or greyed. */
struct State
{
    bool withKits = true;
    int knobStyle = 7;
    bool velocitySensitive = false;
    int colourSet = 7;
    /** The sizes the screen holds and the one in use. */
    std::vector<int> sizes;
    int size = 100;
    bool withHistory = true, canUndo = false, canRedo = false;
};

/** Kits first (what a musician reaches for most), then knob behaviour and look,
    colour sets, the maker's page, sizes, and undo and redo last, so that keys
    walking the menu find the other entries where they always were. */
[[nodiscard]] juce::PopupMenu build (const State& state);

/** The knob style (4 to 7) a drag item chooses. */
[[nodiscard]] constexpr int knobStyleOf (int item) noexcept { return item + 2; }
} // namespace SettingsMenu

} // namespace mavik
