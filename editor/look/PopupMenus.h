#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mavik
{

/** Options for a menu opened from `owner`, at the mouse: the menu takes the owner's
    size (a scaled editor shows its menus scaled alike). */
[[nodiscard]] inline juce::PopupMenu::Options menuOptionsAtMouse (juce::Component& owner)
{
    return juce::PopupMenu::Options().withTargetComponent (&owner).withMousePosition();
}

/** Opens `menu` at the mouse in the look and at the size of `owner`. */
inline void showMenuAtMouse (juce::PopupMenu& menu, juce::Component& owner, std::function<void (int)> onResult)
{
    menu.setLookAndFeel (&owner.getLookAndFeel());
    menu.showMenuAsync (menuOptionsAtMouse (owner), std::move (onResult));
}

} // namespace mavik
