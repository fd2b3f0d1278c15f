#pragma once

#include "core/EventHub.h"
#include "editor/look/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mavik
{

/** A component that draws with the colour table of the editor's look. When the look
    changes, the editor's tick calls refreshColours on every one in its pages
    (refreshColoursOf); the hub it is given is where its clicks publish. */
class Colorable : public juce::Component
{
public:
    Colorable (const juce::String& name, std::shared_ptr<EventHub> hub);
    ~Colorable() override;

    /** The table of the editor's look and feel, or the process-wide default. */
    [[nodiscard]] virtual const ColourTable& getColours();
    /** The colours may be others now: draws again. Message thread. */
    virtual void refreshColours() { repaint(); }

    [[nodiscard]] const std::shared_ptr<EventHub>& getHub() const noexcept { return hub; }

protected:
    void lookAndFeelChanged() override { cachedTable = nullptr; }

private:
    std::shared_ptr<EventHub> hub;
    const ColourTable* cachedTable = nullptr;
};

/** Calls refreshColours on `root` and every Colorable inside it. Message thread. */
void refreshColoursOf (juce::Component& root);

} // namespace mavik
