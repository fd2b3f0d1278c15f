/*
 * Repaints a list of component pointers it does not own at each timer tick, passing over those the
 * skip callback holds back. A component has to be removed before it is deleted.
 */
#include "editor/controls/RepaintTimer.h"

namespace mavik
{

void RepaintTimer::add (juce::Component* c)
{
    const juce::ScopedLock sl (lock);
    // Null and duplicates are ignored, so a single remove undoes repeated adds.
    if (c != nullptr && std::find (components.begin(), components.end(), c) == components.end())
        components.push_back (c);
}

void RepaintTimer::remove (juce::Component* c)
{
    const juce::ScopedLock sl (lock);
    components.erase (std::remove (components.begin(), components.end(), c), components.end());
}

bool RepaintTimer::contains (juce::Component* c) const
{
    const juce::ScopedLock sl (lock);
    return std::find (components.begin(), components.end(), c) != components.end();
}

void RepaintTimer::timerCallback()
{
    // A repaint may make a component remove itself; work on a copy.
    std::vector<juce::Component*> now;
    {
        const juce::ScopedLock sl (lock);
        now = components;
    }
    // The lock is released by now, so other threads can change the list while the repaints are
    // requested.
    for (auto* c : now)
        if (! (skip && skip (c)))
            c->repaint();
}

} // namespace mavik
