#include "editor/pages/KickPage.h"

#include "editor/FileDialogs.h"
#include "core/ParameterIndices.h"
#include "plugin/EditSurface.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SoundLibrary.h"
#include "samples/ThumpPlayer.h"
#include "samples/WavDecoding.h"

namespace mavik
{
namespace
{
/** The kick pages' shared "open" dialog state: one dialog in the process at a
    time, and the last folder opened (message thread). */
struct OpenDialogState
{
    std::atomic<bool> open { false };
    juce::String lastFolder;
};

OpenDialogState& openDialogState()
{
    static OpenDialogState state;
    return state;
}

constexpr int refreshKey = 7;
} // namespace

KickPage::KickPage (const PageContext& context, int slot) : DrumPage (context, "MainGuiPage", slot, DrumKind::kick, "kick")
{
    using K = KickParam::Locals;
    sections = {
        { "body", 10, 10, 180, 470 }, { "sub/fm", 120, 40, 60, 200, true }, { "thump", 200, 10, 120, 405 }, { "noise", 330, 10, 120, 260 }
    };
    eqCaptions = { 345, 290 };
    logoPad->setBounds (200, 410, 220, 80);

    thumpDisplay = std::make_unique<ThumpWaveView> ("thump", getHub(), *ctx.processor, slot);
    thumpDisplay->owner = this;
    thumpDisplay->onFileDropped = [this] (const juce::String& path) {
        openPath (path);
        requestRender();
        scheduleRefresh();
    };
    thumpDisplay->setBounds (210, 50, 100, 70);
    addAndMakeVisible (*thumpDisplay);
    chooser = std::make_unique<SoundChooser> ("thump", ctx.fonts().small, getHub(), *kickThumps());
    chooser->setBounds (210, 130, 100, 15);
    chooser->onSoundChosen = [this] (SoundChooser&) { thumpChosen(); };
    addAndMakeVisible (*chooser);
    openButton = std::make_unique<PanelButton> (
        "open", ctx.fonts().medium, getHub(), [this] (PanelButton&) { openDialog(); }, PanelButton::Style {});
    openButton->setBounds (220, 155, 75, 25);
    addAndMakeVisible (*openButton);
    kickDisplay = std::make_unique<KickWaveView> ("kick", getHub(), *ctx.processor, slot);
    kickDisplay->setBounds (10, 490, 440, 100);
    kickDisplay->onMessage = [this] (const juce::String& text) { valueReadout->showMessage (text); };
    addAndMakeVisible (*kickDisplay);

    placeKnobs ({ { K::startPitch, 42, 60, 50 },
                  { K::endPitch, 42, 130, 50 },
                  { K::phaseMod, 137, 65, 30 },
                  { K::tune, 137, 105, 30 },
                  { K::subMix, 137, 145, 30 },
                  { K::envelope, 137, 185, 30, true },
                  { K::pitchShape, 127, 250, 50 },
                  { K::pitchSpeed, 42, 235, 50 },
                  { K::time, 42, 305, 50 },
                  { K::click, 42, 375, 50 },
                  { K::thumpVolume, 232, 190, 50 },
                  { K::thumpLength, 232, 260, 50 },
                  { K::thumpColor, 232, 330, 50 },
                  { K::noiseVolume, 362, 50, 50 },
                  { K::noiseLength, 362, 120, 50 },
                  { K::noiseColor, 362, 190, 50 },
                  { K::dist, 362, 325, 50 } });
    const int offset = getParameterOffset();
    addSlider (345, 290, K::lowEq, "low eq", offset);
    addSlider (345, 300, K::midEq, "mid eq", offset);
    addSlider (345, 310, K::highEq, "high eq", offset);
    addChoice (363, 375, 50, K::distType, distortionKindItems(), distortionKindItems(), offset);

    auto toggle = [this] (int local) {
        return [this, local] (PanelButton& b) {
            ctx.edits->toggle (slotIndex, local, b.getToggleState());
            kickDisplay->repaint();
        };
    };
    lockButton = addToggle ("lock to note", 25, 200, 85, 25, toggle (K::lockToNote));
    invertButton = addToggle ("invert phase", 25, 445, 90, 25, toggle (K::invertPhase));
    lockButton->setToggleState (stored (K::lockToNote) > 0.0);
    invertButton->setToggleState (stored (K::invertPhase) > 0.0);

    storedPathCheck();
    refreshPage();
    finishBuilding (false);
}

KickPage::~KickPage() { resetPage(); }

void KickPage::resetPage()
{
    closing = true;
    displaysStale = false;
    stopTimer();
    cancelAllCallbacks();
    if (thumpDisplay != nullptr)
        thumpDisplay->hidden = true;
}

juce::String KickPage::lastOpenedFolder() { return openDialogState().lastFolder; }

void KickPage::pageAction()
{
    // The kick's page keeps the view and only flips the process-wide flag, as
    // its settings menu did when it was the only page.
    Page::pageAction();
}

void KickPage::requestRender() { ctx.edits->requestKickRender (slotIndex); }

void KickPage::scheduleRefresh()
{
    displaysStale = true;
    callAfterDelay (
        [this] {
            displaysStale = true;
            repaint();
        },
        100, refreshKey);
}

void KickPage::sliderValueChanged (juce::Slider* slider)
{
    DrumPage::sliderValueChanged (slider);
    thumpDisplay->refresh();
    if (closing || ! isVisible())
        return;
    scheduleRefresh();
    repaint();
}

void KickPage::loadSelectedThump()
{
    const auto record = chooser->selected();
    const auto player = ctx.processor->engine().slot (slotIndex).kickThumpPlayer();
    if (player == nullptr)
        return;
    juce::String reason;
    if (record.path.isNotEmpty() && ! decodeWav (record, 16, &reason))
    {
        chooser->refuseSelected (player->currentThump());
        reportUnreadable (record, reason, "thump");
        return;
    }
    if (! ctx.edits->loadThump (slotIndex, record))
    {
        chooser->refuseSelected (player->currentThump());
        reportUnreadable (record, {}, "thump");
        return;
    }
    clearReport();
}

void KickPage::thumpChosen()
{
    loadSelectedThump();
    if (! closing)
        displaysStale = true;
    getHub()->publish (Events::parameterChanged, 0);
    requestRender();
    if (! closing && isVisible())
    {
        thumpDisplay->refresh();
        kickDisplay->repaint();
    }
}

void KickPage::openDialog()
{
    auto& state = openDialogState();
    launchFileDialog (
        soundFileDialog (folderOrHome (state.lastFolder)), this,
        [this] (const juce::File& result) {
            if (result != juce::File())
                openPath (result.getFullPathName());
            requestRender();
            scheduleRefresh();
        },
        &state.open);
    displaysStale = true;
    kickDisplay->repaint();
}

void KickPage::openPath (const juce::String& path)
{
    if (! chooser->addFileOrFolder (path))
    {
        valueReadout->showMessage ("nothing to load in " + juce::File (path).getFileName(), true);
        return;
    }
    ctx.edits->rememberThumpPath (path);
    chooser->selectByPath (path);
    loadSelectedThump();
    if (juce::File (path).isDirectory())
        openDialogState().lastFolder = path;
    requestRender();
    thumpDisplay->refresh();
}

void KickPage::storedPathCheck()
{
    const auto remembered = ctx.processor->lastOpenedThumpFileOrDir;
    if (remembered.isNotEmpty() && remembered != openDialogState().lastFolder)
        chooser->addFileOrFolder (remembered);
}

void KickPage::refreshPage()
{
    DrumPage::refreshPage();
    using K = KickParam::Locals;
    lockButton->setToggleState (stored (K::lockToNote) > 0.0);
    invertButton->setToggleState (stored (K::invertPhase) > 0.0);
    // The chooser follows the sound the slot's thump player holds.
    if (const auto player = ctx.processor->engine().slot (slotIndex).kickThumpPlayer())
    {
        const auto current = player->currentThump();
        if (current.name.isNotEmpty())
            chooser->selectByName (current.name);
        else if (current.path.isNotEmpty())
            chooser->selectByPath (current.path);
    }
    thumpDisplay->refresh();
    kickDisplay->refresh();
}

void KickPage::receive (const EditorMail& mail)
{
    if (closing)
        return;
    // Volume and group belong to the mixer: nothing on this page shows them.
    auto own = mail;
    for (int i = 0; i < numParameters; ++i)
        if (const int local = i % numLocals; local == SlotParam::volume || local == SlotParam::group)
            own.parameters.reset ((size_t) i);
    DrumPage::receive (own);
    if (own.parameters.any() || mail.lookChanged || mail.kickRendered)
        displaysStale = true;
    if (mail.stateLoaded)
        storedPathCheck();
    if (mail.coloursChanged)
    {
        lockButton->setToggleState (stored (KickParam::lockToNote) > 0.0);
        invertButton->setToggleState (stored (KickParam::invertPhase) > 0.0);
    }
    if (std::exchange (displaysStale, false))
    {
        thumpDisplay->refresh();
        kickDisplay->refresh();
        if (const auto player = ctx.processor->engine().slot (slotIndex).kickThumpPlayer())
        {
            const auto current = player->currentThump();
            if (current.name.isNotEmpty() && chooser->getSelectedText() != current.name)
                chooser->selectByName (current.name);
        }
    }
}

} // namespace mavik
