#pragma once

#include "core/EventHub.h"
#include "editor/look/ColourTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace mavik
{

/** A component that draws with the colour table and repaints when the look changes
    (event 1010 with a value above 0). Asked from another thread, it only notes the
    repaint; its owner's timer does it on the message thread (repaintIfPending). */
class Colorable : public juce::Component, public EventListener
{
public:
    Colorable (const juce::String& name, std::shared_ptr<EventHub> hub);
    ~Colorable() override;

    /** The table of the editor's look and feel, or the process-wide default. */
    [[nodiscard]] virtual const ColourTable& getColours();
    /** Repaints now on the message thread; elsewhere marks the repaint as pending. */
    virtual void refreshColours();
    virtual void repaintIfPending();

    void onEvent (int id, int value) override;

    [[nodiscard]] bool isRepaintPending() const noexcept { return repaintPending.load(); }

protected:
    void lookAndFeelChanged() override { cachedTable = nullptr; }
    void parentHierarchyChanged() override;

private:
    std::atomic<bool> repaintPending { false };
    const ColourTable* cachedTable = nullptr;
    bool lookSubscribed = false;
};

} // namespace mavik
