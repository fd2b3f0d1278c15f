#pragma once

#include "core/EventHub.h"
#include "core/TaskTimer.h"
#include "core/UserSettings.h"
#include "editor/EditorMailbox.h"
#include "editor/GuiSize.h"
#include "editor/Page.h"
#include "editor/look/EditorLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace mavik
{

class VemoMavikAudioProcessor;
class MixerPage;
class SequencerPage;

/** The plug-in's window: the selected slot's page on the left (460 x 600) beside the
    mixer page (540 x 600), or the sequencer page over both; 1000 x 600 scaled by
    the user's "gui size".

    The editor hears the hub through one mailbox. Its 66 ms tick takes what came,
    builds or swaps pages (at most once per tick: pages are heavy), and hands the
    events to the pages it shows, all on the message thread. */
class PluginEditor : public juce::AudioProcessorEditor, public TaskTimer
{
public:
    static constexpr int designWidth = GuiSize::designWidth, designHeight = GuiSize::designHeight;
    static constexpr int tickMs = 66;

    explicit PluginEditor (VemoMavikAudioProcessor& processor);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override {}
    /** Ctrl+Z undoes the last edit made in the editor, Ctrl+Shift+Z (or Ctrl+Y) redoes it. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** One tick of the page machinery (the timer runs it every 66 ms). */
    void tick();
    /** Scales the content to "gui_size" percent; values that give a scale outside
        0.1 to 3 are ignored. */
    void applyGuiSize();

    [[nodiscard]] Page* getSlotPage() const noexcept { return slotPage.get(); }
    [[nodiscard]] MixerPage* getMixerPage() const noexcept { return mixerPage.get(); }
    [[nodiscard]] SequencerPage* getSequencerPage() const noexcept { return sequencerPage.get(); }
    [[nodiscard]] int getSelectedSlot() const noexcept { return selectedSlot; }
    [[nodiscard]] juce::Component& getContent() noexcept { return content; }
    [[nodiscard]] EditorLookAndFeel& getLook() noexcept { return *look; }
    [[nodiscard]] int pagesBuilt() const noexcept { return pageBuilds; }

    void timerCallback() override { tick(); }

private:
    /** What the editor itself makes of the mail: the slot shown, the sequencer, the size. */
    void readMail (const EditorMail& mail);
    void freezeSlotPage();
    void showSlotPage (int slot);
    void reportSettingsProblem();
    void showSequencerPage();
    void hideSequencerPage();
    [[nodiscard]] PageContext makeContext() const;

    VemoMavikAudioProcessor& processor;
    EditorMailbox mailbox;
    std::shared_ptr<UserSettings> settings;
    std::unique_ptr<EditorLookAndFeel> look;
    juce::Component content;
    std::unique_ptr<MixerPage> mixerPage;
    std::unique_ptr<Page> slotPage;
    std::unique_ptr<SequencerPage> sequencerPage;

    bool refreshPending = true, pageChangePending = true;
    bool showSequencerPending = false, hideSequencerPending = false;
    int selectedSlot = 0;
    bool slotKindChanged = false;
    int pendingGuiSize = 0;
    bool ready = false, firstPaint = true;
    int lastSelectedSlot = -1;
    int pageBuilds = 0;
};

/** Lets every processor of the process make this editor (createEditor). */
void installPluginEditor();

} // namespace mavik
