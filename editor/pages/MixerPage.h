#pragma once

#include "editor/Page.h"
#include "editor/controls/PanelButton.h"
#include "editor/controls/RepaintTimer.h"

#include <array>
#include <memory>
#include <vector>

namespace mavik
{

/** One row of the mixer: a slot's select button, kind and group choices, volume
    and pan. Choosing a kind replaces the slot's drum. */
class MixerRow : public SlotPage
{
public:
    MixerRow (const PageContext& context, int slot);

    /** Selects or deselects the row; selecting deselects its siblings and announces
        the slot (event 1005). A selected row asked again only lights its button. */
    void select (bool on, bool announce = true);
    [[nodiscard]] bool isSelected() const noexcept { return selected; }
    [[nodiscard]] bool isLit() const noexcept { return selectButton->getToggleState(); }
    void setSiblings (std::vector<MixerRow*> others) { siblings = std::move (others); }
    void enableSelectButton() { selectButton->setEnabled (true); }

    [[nodiscard]] ChoiceBox& kindChoice() noexcept { return *kind; }
    [[nodiscard]] ChoiceBox& groupChoice() noexcept { return *group; }
    [[nodiscard]] PanelButton& selectButtonRef() noexcept { return *selectButton; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    /** Volume and pan follow the host; the look re-reads the slot. */
    void receive (const EditorMail& mail) override;

private:
    void refreshFromSlot();

    std::unique_ptr<PanelButton> selectButton;
    std::unique_ptr<ChoiceBox> kind, group;
    std::vector<MixerRow*> siblings;
    bool selected = false;
    CachedBackground background;
};

/** One mixer strip: a group, the reverb, the echo or the main bus, on its block of
    parameters. */
class MixerStripPanel : public SlotPage
{
public:
    MixerStripPanel (const PageContext& context, int block, const juce::String& title);

    /** The knobs follow the host; the look re-reads them all. */
    void receive (const EditorMail& mail) override;
    [[nodiscard]] juce::Colour groundUnder (juce::Rectangle<int>) override
    {
        // The mixer draws the strips' sections: the main bus full size, the others small.
        return colour (title == "main" ? ColourRole::sectionFill : ColourRole::smallSectionFill);
    }
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::String title;
};

/** The right half of the editor: the whole kit, one row per slot with its note,
    hit flash and level meter, the routing into the two groups, the five strips,
    and the buttons that switch the sequencer on and open its page. */
class MixerPage : public Page
{
public:
    MixerPage (const PageContext& context, int width);
    ~MixerPage() override;

    void enableSectionButtons();
    /** Selects row n unless it already is, with its button lit. The editor calls
        this for a slot it already shows, so the row does not announce it again. */
    void selectSection (int n);
    /** True when no row was selected and the first one now is. */
    bool ensureOneSelected();
    [[nodiscard]] int selectedSection() const;
    [[nodiscard]] MixerRow& row (int slot) { return *rows[(size_t) slot]; }
    [[nodiscard]] MixerStripPanel& strip (int i) { return *strips[(size_t) i]; }
    [[nodiscard]] PanelButton& sequencerModeButton() { return *modeButton; }
    [[nodiscard]] PanelButton& sequencerPageButton() { return *pageButton; }
    /** The note text of a row ("C", or "F#, G" for a hi-hat). */
    [[nodiscard]] juce::String noteText (int slot) const;
    [[nodiscard]] float flashOf (int slot) const { return flash[(size_t) slot]; }
    [[nodiscard]] float peakOf (int slot) const { return peak[(size_t) slot]; }
    /** The x of the vertical lane a row's routing line runs down (the group's side). */
    [[nodiscard]] int laneOf (int slot) const;
    /** One step of the meters and flashes; says which rows now look different (bit i for row i). */
    unsigned stepMeters();
    /** No meter shows a level and no row is lit beyond its rest. */
    [[nodiscard]] bool metersAtRest() const;
    [[nodiscard]] bool metersRunning() const { return repaintTimer.isRunning(); }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

protected:
    /** Hits and auditions light their rows; the rows and strips get the mail too. */
    void receive (const EditorMail& mail) override;

private:
    void drawBackground (juce::Graphics& g);
    void stepAndRepaintMeters();
    void lightSlotOfNote (int note);

    const int width;
    std::vector<std::unique_ptr<MixerStripPanel>> strips;
    std::vector<std::unique_ptr<MixerRow>> rows;
    std::unique_ptr<PanelButton> modeButton, pageButton;
    std::array<float, 12> flash {};
    std::array<float, 12> level {}, peak {};
    std::array<int, 12> hold {};
    std::array<int, 12> shownAlpha {}, shownLevel {}, shownPeak {}; // as last stepped
    CachedBackground background;
    RepaintTimer repaintTimer;
};

} // namespace mavik
