#pragma once

#include "editor/Page.h"
#include "editor/controls/PanelButton.h"

#include <memory>
#include <vector>

namespace mavik
{

/** What an empty slot shows in place of a drum's page: that the slot holds no
    drum, how to give it one, and a button per kind that does it at once. */
class EmptySlotPage : public SlotPage
{
public:
    EmptySlotPage (const PageContext& context, int slot);
    ~EmptySlotPage() override;

    /** The button that gives the slot kind `kindNumber` (0 kick … 6 flex). */
    [[nodiscard]] PanelButton& kindButton (int kindNumber) { return *kindButtons[(size_t) kindNumber]; }

    void paint (juce::Graphics&) override;

protected:
    void receive (const EditorMail& mail) override
    {
        if (mail.lookChanged)
            background.markDirty();
    }

private:
    CachedBackground background;
    std::vector<std::unique_ptr<PanelButton>> kindButtons;
};

} // namespace mavik
