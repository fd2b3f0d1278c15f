/*
 * Finds the colour table through the look and feel and keeps a pointer to it until
 * lookAndFeelChanged clears that. refreshColoursOf walks a component tree, parents before
 * children.
 */
#include "editor/look/Colorable.h"

#include "editor/look/EditorLookAndFeel.h"

namespace mavik
{

Colorable::Colorable (const juce::String& name, std::shared_ptr<EventHub> h) : hub (std::move (h)) { setName (name); }

Colorable::~Colorable() = default;

const ColourTable& Colorable::getColours()
{
    if (cachedTable != nullptr)
        return *cachedTable;
    if (auto* look = dynamic_cast<EditorLookAndFeel*> (&getLookAndFeel()))
    {
        cachedTable = &look->colours();
        return *cachedTable;
    }
    // Not cached, so a component asked before it joins the editor can still find the editor's
    // table later.
    return ColourTable::processDefault();
}

void refreshColoursOf (juce::Component& root)
{
    if (auto* c = dynamic_cast<Colorable*> (&root))
        c->refreshColours();
    for (auto* child : root.getChildren())
        refreshColoursOf (*child);
}

} // namespace mavik
