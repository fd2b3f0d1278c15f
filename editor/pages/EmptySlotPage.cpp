/*
 * Shows a short notice and a row of buttons, one for each of seven drum kinds. A click sets the
 * slot's kind through ctx.edits and then publishes a look change, so that other views read the
 * kind again. The notice is painted into a cached background, while the buttons are child
 * components above it.
 */
#include "editor/pages/EmptySlotPage.h"

#include "core/DrumKind.h"
#include "plugin/EditSurface.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{
namespace
{
constexpr int frameX = 10, frameY = 10, frameW = 440, frameH = 300;
// buttonsY counts from the frame's top, so the row sits at 10 + 200 = 210 on the page.
constexpr int buttonsY = 200, buttonW = 52, buttonH = 25, buttonGap = 8;
} // namespace

EmptySlotPage::EmptySlotPage (const PageContext& context, int slot) : SlotPage (context, "EmptySlotPage", slot)
{
    // Tells JUCE that paint() covers the whole page, so the background must leave no gap.
    setOpaque (true);
    constexpr int kinds = 7; // kick … flex: every kind a slot can be given
    // Seven buttons and six gaps take 7 * 52 + 6 * 8 = 412 pixels, so the centred row starts at x
    // = 10 + (440 - 412) / 2 = 24.
    const int rowWidth = kinds * buttonW + (kinds - 1) * buttonGap;
    int x = frameX + (frameW - rowWidth) / 2;
    for (int k = 0; k < kinds; ++k, x += buttonW + buttonGap)
    {
        auto button = std::make_unique<PanelButton> (
            drumKindName (drumKindFromInt (k)), ctx.fonts().small, getHub(),
            [this, k] (PanelButton&) {
                // A click reaching a retired page must not change the slot's kind.
                if (isRetired())
                    return;
                ctx.edits->setSlotKind (slotIndex, drumKindFromInt (k));
                // The mixer rows re-read their slot's kind on this.
                getHub()->publish (Events::lookChanged, 1);
            },
            PanelButton::Style { false, true, false });
        button->setBounds (x, frameY + buttonsY, buttonW, buttonH);
        addAndMakeVisible (*button);
        // The position in the vector is the kind number, which kindButton() relies on.
        kindButtons.push_back (std::move (button));
    }
}

EmptySlotPage::~EmptySlotPage() { retire(); }

void EmptySlotPage::paint (juce::Graphics& g)
{
    background.paint (g, getWidth(), getHeight(), [this] (juce::Graphics& bg) {
        drawPageBackground (bg, getWidth(), getHeight(), EditorImage::brushedMetal);
        drawSection (bg, frameX, frameY, frameW, frameH, 5.0f, "empty slot", false, 0);
        bg.setColour (colour (ColourRole::text));
        bg.setFont (ctx.fonts().main);
        const auto line = [&] (const juce::String& text, int y) {
            bg.drawText (text, frameX + 20, frameY + y, frameW - 40, 20, juce::Justification::centred, false);
        };
        // Slots count from 0 inside and from 1 for the user.
        line ("Slot " + juce::String (slotIndex + 1) + " holds no drum and plays nothing.", 60);
        line ("Give it a drum with a button below,", 100);
        line ("or with the kind chooser in its mixer row:", 122);
        line ("click its halves to step, right-click for a list.", 144);
    });
}

} // namespace mavik
