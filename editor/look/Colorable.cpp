#include "editor/look/Colorable.h"

#include "editor/look/EditorLookAndFeel.h"

namespace mavik
{

Colorable::Colorable (const juce::String& name, std::shared_ptr<EventHub> hub) : EventListener (std::move (hub), name)
{
    setName (name);
    if (getHub() != nullptr)
        getHub()->subscribe (Events::lookChanged, this);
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
