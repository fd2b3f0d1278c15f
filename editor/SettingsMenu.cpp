/*
 * Builds the settings menu from a State snapshot and changes nothing itself: an item only carries
 * the id its choice reports. Ticks come from comparing the state with what an item stands for,
 * except for the two look items, which read the global look switches. The kit entries and the undo
 * pair appear only when the state asks for them.
 */
#include "editor/SettingsMenu.h"

#include "editor/look/ColourTable.h"
#include "editor/look/LookSwitches.h"
#include "plugin/KitLibrary.h"

namespace mavik::SettingsMenu
{

juce::PopupMenu build (const State& state)
{
    juce::PopupMenu menu;
    if (state.withKits)
    {
        juce::PopupMenu kits;
        for (int i = 0; i < KitLibrary::size(); ++i)
            kits.addItem (kitBase + i, KitLibrary::title (i));
        menu.addSubMenu ("kits", kits);
        menu.addItem (openKit, "Open kit...");
        menu.addItem (saveKit, "Save kit...");
        menu.addSeparator();
    }
    menu.addItem (velocitySensitive, "Velocity-sensitive mode", true, state.velocitySensitive);
    juce::PopupMenu knobMode;
    // Ids 2 to 5 stand for styles 4 to 7, so the default style 7 ticks the left-right/up-down
    // item.
    knobMode.addItem (circularDrag, "Use circular dragging", true, state.knobStyle == knobStyleOf (circularDrag));
    knobMode.addItem (leftRightDrag, "Use left-right dragging", true, state.knobStyle == knobStyleOf (leftRightDrag));
    knobMode.addItem (upDownDrag, "Use up-down dragging", true, state.knobStyle == knobStyleOf (upDownDrag));
    knobMode.addItem (bothWaysDrag, "Use left-right/up-down dragging", true, state.knobStyle == knobStyleOf (bothWaysDrag));
    menu.addSubMenu ("knob mode", knobMode);
    menu.addItem (shadows, "3d look", true, LookSwitches::drawShadows.load());
    menu.addItem (thinKnobLines, "thin knob line", true, LookSwitches::thinLineKnobs.load());
    juce::PopupMenu schemes;
    for (int i = 0; i < numColourSets; ++i)
        schemes.addItem (colourSetBase + i, colourSetName (i), true, state.colourSet == i);
    menu.addSubMenu ("color schema", schemes);
    menu.addSeparator();
    menu.addItem (website, "visit vemoaudio.com");
    menu.addSeparator();
    juce::PopupMenu sizes;
    // The id carries the percent: 125 % becomes 425. The range ends at 600, so a size may not
    // exceed 300 %.
    for (int percent : state.sizes)
        sizes.addItem (sizeBase + percent, juce::String (percent) + "%", true, state.size == percent);
    menu.addSubMenu ("gui size", sizes);
    if (state.withHistory)
    {
        menu.addSeparator();
        menu.addItem (undo, "undo (ctrl+z)", state.canUndo);
        menu.addItem (redo, "redo (ctrl+shift+z)", state.canRedo);
    }
    return menu;
}

} // namespace mavik::SettingsMenu
