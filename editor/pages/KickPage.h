#pragma once

#include "editor/pages/DrumPage.h"

namespace mavik
{

/** The kick's page: body pitch and time with the sub/FM section, the thump layer
    with its chooser, display and "open", the noise, warm EQ and distortion, and
    the rendered hit below. Edits re-render the kick's buffer, and the displays
    follow it. */
class KickPage : public DrumPage
{
public:
    KickPage (const PageContext& context, int slot);
    ~KickPage() override;

    /** The sequencer view flips, and nothing else (the kick's own settings-menu action). */
    void pageAction() override;
    void resetPage() override;

    [[nodiscard]] SoundChooser& thumpChooser() noexcept { return *chooser; }
    [[nodiscard]] KickWaveView& kickView() noexcept { return *kickDisplay; }
    [[nodiscard]] ThumpWaveView& thumpView() noexcept { return *thumpDisplay; }
    [[nodiscard]] PanelButton& lockToNoteButton() noexcept { return *lockButton; }
    [[nodiscard]] PanelButton& invertPhaseButton() noexcept { return *invertButton; }

    /** What confirming a file or folder in the "open" dialog does. */
    void openPath (const juce::String& path);
    /** The process-wide folder "open" starts in. */
    [[nodiscard]] static juce::String lastOpenedFolder();

    void sliderValueChanged (juce::Slider* slider) override;

protected:
    /** The displays follow every change but the mix's (volume and group), a new kick
        buffer and the look; a loaded state may name another thump folder. */
    void receive (const EditorMail& mail) override;
    void refreshPage() override;
    void drawExtras (juce::Graphics&) override {}

private:
    void thumpChosen();
    /** Loads the chooser's sound into the slot's thump player; says so when it cannot be read. */
    void loadSelectedThump();
    void openDialog();
    void storedPathCheck();
    void requestRender();
    void scheduleRefresh();

    std::unique_ptr<SoundChooser> chooser;
    std::unique_ptr<ThumpWaveView> thumpDisplay;
    std::unique_ptr<KickWaveView> kickDisplay;
    PanelButton* lockButton = nullptr;
    PanelButton* invertButton = nullptr;
    std::unique_ptr<PanelButton> openButton;
    bool displaysStale = true, closing = false;
};

} // namespace mavik
