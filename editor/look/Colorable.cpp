#include "editor/look/Colorable.h"

#include "editor/look/EditorLookAndFeel.h"

namespace mavik
{

Colorable::Colorable (const juce::String& name, std::shared_ptr<EventHub> hub) : EventListener (std::move (hub), name) { setName (name); }

void Colorable::parentHierarchyChanged()
{
    // Subscribed only once the whole object exists and sits in a parent: the kick
    // worker publishes look changes from its own thread, and a delivery to a
    // component still being built (or to one never shown) would call into it
    // half-made.
    if (! lookSubscribed && getParentComponent() != nullptr && getHub() != nullptr)
    {
        lookSubscribed = true;
        getHub()->subscribe (Events::lookChanged, this);
    }
}

Colorable::~Colorable() { detachFromHub(); }

const ColourTable& Colorable::getColours()
{
    if (cachedTable != nullptr)
        return *cachedTable;
    if (auto* look = dynamic_cast<EditorLookAndFeel*> (&getLookAndFeel()))
    {
        cachedTable = &look->colours();
        return *cachedTable;
    }
    return ColourTable::processDefault();
}

void Colorable::refreshColours()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        repaintPending = false;
        repaint();
    }
    else
    {
        repaintPending = true;
    }
}

void Colorable::repaintIfPending()
{
    if (repaintPending.load())
        refreshColours();
}

void Colorable::onEvent (int id, int value)
{
    if (id == Events::lookChanged && value > 0)
        refreshColours();
}

} // namespace mavik
