/*
 * Decides at which percentage the editor can be shown on a screen. workAreaFor finds the room,
 * fits compares it with the scaled design size, and usable falls back to a smaller listed size
 * when the wanted one is too big.
 */
#include "editor/GuiSize.h"

namespace mavik::GuiSize
{

const std::vector<int>& listed()
{
    static const std::vector<int> sizes { 100, 75, 50, 25, 125, 150, 175, 200 };
    return sizes;
}

bool fits (int percent, juce::Rectangle<int> workArea) noexcept
{
    if (workArea.isEmpty())
        return true;
    // In a 1366 x 728 area 125 % fails on height, 600 * 125 = 75000 against 72800, while 100 %
    // passes.
    return (juce::int64) designWidth * percent <= (juce::int64) workArea.getWidth() * 100
        && (juce::int64) designHeight * percent <= (juce::int64) workArea.getHeight() * 100;
}

int usable (int wanted, juce::Rectangle<int> workArea)
{
    if (wanted < smallest || wanted > largest)
        wanted = 100;
    if (fits (wanted, workArea))
        return wanted;
    // The list is not sorted, so the whole of it is scanned. If nothing fits, smallest is returned
    // anyway.
    int best = smallest;
    for (int size : listed())
        if (size < wanted && size > best && fits (size, workArea))
            best = size;
    return best;
}

juce::Rectangle<int> workAreaFor (const juce::Component* component)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return {};
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (component != nullptr && component->isShowing())
        display = displays.getDisplayForRect (component->getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

} // namespace mavik::GuiSize
