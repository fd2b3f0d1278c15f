/*
 * Adds the kick's own parts to the shared drum page: the thump display with its chooser and open
 * button, the display of the rendered kick, and two toggles. A chosen, opened or dropped sound
 * passes through loadSelectedThump(), and a new render is then requested. The displays are
 * refreshed lazily: changes set displaysStale, and the next mail to reach receive() redraws them
 * and clears it. Once `closing` is set, mail is ignored and slider changes no longer schedule a
 * refresh.
 */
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
    // Made on first use and kept until the process ends, so kick pages in several plugin instances
    // share it.
    static OpenDialogState state;
    return state;
}

constexpr int refreshKey = 7;

/** The kick page's own areas in its layout table. */
enum Area
{
    logoArea,
    thumpDisplayArea,
    thumpChooserArea,
    openArea,
    kickDisplayArea,
    lockArea,
    invertArea
};
} // namespace

KickPage::KickPage (const PageContext& context, int slot) : DrumPage (context, "MainGuiPage", slot, DrumKind::kick, "kick")
{
    using K = KickParam::Locals;
    // The table has to be set before areaOf() and place() read it. Coordinates are page pixels,
    // and the order of entries is the order in which controls are stacked.
    setLayout ({
        Place::section ("body", 10, 10, 180, 470),
        Place::section ("sub/fm", 120, 40, 60, 200, true),
        Place::section ("thump", 200, 10, 120, 405),
        Place::section ("noise", 330, 10, 120, 260),
        Place::area (logoArea, 200, 410, 220, 80),
        Place::area (thumpDisplayArea, 210, 50, 100, 70),
        Place::area (thumpChooserArea, 210, 130, 100, 15),
        Place::area (openArea, 220, 155, 75, 25),
        Place::area (kickDisplayArea, 10, 490, 440, 100),
        Place::knob (K::startPitch, 42, 60),
        Place::knob (K::endPitch, 42, 130),
        Place::knob (K::phaseMod, 137, 65, 30),
        Place::knob (K::tune, 137, 105, 30),
        Place::knob (K::subMix, 137, 145, 30),
        Place::knob (K::envelope, 137, 185, 30, true),
        Place::knob (K::pitchShape, 127, 250),
        Place::knob (K::pitchSpeed, 42, 235),
        Place::knob (K::time, 42, 305),
        Place::knob (K::click, 42, 375),
        Place::knob (K::thumpVolume, 232, 190),
        Place::knob (K::thumpLength, 232, 260),
        Place::knob (K::thumpColor, 232, 330),
        Place::knob (K::noiseVolume, 362, 50),
        Place::knob (K::noiseLength, 362, 120),
        Place::knob (K::noiseColor, 362, 190),
        Place::knob (K::dist, 362, 325),
        Place::eq (K::lowEq, 345, 290),
        Place::distortion (K::distType, 363, 375),
        Place::area (lockArea, 25, 200, 85, 25),
        Place::area (invertArea, 25, 445, 90, 25),
    });
    // The shared position at y 520 would fall inside the kick display, which covers y 490 to 590
    // here.
    logoPad->setBounds (areaOf (logoArea));

    // The displays and the chooser are made before place(), because sliderValueChanged() uses
    // thumpDisplay without a null check once there are knobs.
    thumpDisplay = std::make_unique<ThumpWaveView> ("thump", getHub(), *ctx.processor, slot);
    thumpDisplay->owner = this;
    thumpDisplay->onFileDropped = [this] (const juce::String& path) {
        openPath (path);
        requestRender();
        scheduleRefresh();
    };
    thumpDisplay->setBounds (areaOf (thumpDisplayArea));
    addAndMakeVisible (*thumpDisplay);
    chooser = std::make_unique<SoundChooser> ("thump", ctx.fonts().small, getHub(), *kickThumps());
    chooser->setBounds (areaOf (thumpChooserArea));
    chooser->onSoundChosen = [this] (SoundChooser&) { thumpChosen(); };
    addAndMakeVisible (*chooser);
    openButton = std::make_unique<PanelButton> (
        "open", ctx.fonts().medium, getHub(), [this] (PanelButton&) { openDialog(); }, PanelButton::Style {});
    openButton->setBounds (areaOf (openArea));
    addAndMakeVisible (*openButton);
    kickDisplay = std::make_unique<KickWaveView> ("kick", getHub(), *ctx.processor, slot);
    kickDisplay->setBounds (areaOf (kickDisplayArea));
    kickDisplay->onMessage = [this] (const juce::String& text) { valueReadout->showMessage (text); };
    addAndMakeVisible (*kickDisplay);
    place();

    // Builds the click handler for one local, so both toggles share the same code. The inner
    // function copies `local` and so outlives this call.
    auto toggle = [this] (int local) {
        return [this, local] (PanelButton& b) {
            ctx.edits->toggle (slotIndex, local, b.getToggleState());
            kickDisplay->repaint();
        };
    };
    lockButton = addToggle ("lock to note", areaOf (lockArea), toggle (K::lockToNote));
    invertButton = addToggle ("invert phase", areaOf (invertArea), toggle (K::invertPhase));
    lockButton->setToggleState (stored (K::lockToNote) > 0.0);
    invertButton->setToggleState (stored (K::invertPhase) > 0.0);

    // Lists the remembered file or folder first, so that refreshPage() can find the slot's current
    // thump among its sounds.
    storedPathCheck();
    refreshPage();
    finishBuilding (false);
}

KickPage::~KickPage() { resetPage(); }

void KickPage::resetPage()
{
    // Set first, so that mail or slider changes arriving during the teardown start nothing new.
    // The delayed callback captures this page and must be cancelled before the page goes.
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
    // Set now for the next mail, and again after 100 ms, because a mail in between clears the flag
    // and the displays would miss a later result.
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
    // The edit above counts even on a hidden page; only the drawing is skipped.
    if (closing || ! isVisible())
        return;
    scheduleRefresh();
    repaint();
}

void KickPage::loadSelectedThump()
{
    const auto record = chooser->selected();
    const auto player = ctx.processor->engine().slot (slotIndex).kickThumpPlayer();
    // Without a thump player the slot has nothing to load into.
    if (player == nullptr)
        return;
    juce::String reason;
    // The trial decode comes first because it can give a reason, which loadThump() below cannot:
    // its failure reads just "cannot read", the name, and "The thump stays."
    if (record.path.isNotEmpty() && ! decodeWav (record, 16, &reason))
    {
        // The chooser is handed the thump the player still holds, since the refused one was not
        // loaded.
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
    // Set before publishing, so that the mail which follows finds the displays stale.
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
            // An empty File means the dialog was cancelled; the current thump is then kept.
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
    // A path that offers no sound is neither remembered nor loaded.
    if (! chooser->addFileOrFolder (path))
    {
        valueReadout->showMessage ("nothing to load in " + juce::File (path).getFileName(), true);
        return;
    }
    ctx.edits->rememberThumpPath (path);
    chooser->selectByPath (path);
    loadSelectedThump();
    // Only a folder becomes the next dialog's starting point; opening a single file leaves the
    // earlier folder in place.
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
        // The name is tried first, and the path serves for a sound that has no name.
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
    // The bits are cleared in the blocks of all slots, on a copy because the mail is const. Moving
    // a mixer fader therefore neither repaints this page nor redraws its waveforms.
    for (int i = 0; i < numParameters; ++i)
        if (const int local = i % numLocals; local == SlotParam::volume || local == SlotParam::group)
            own.parameters.reset ((size_t) i);
    DrumPage::receive (own);
    // A finished render changes no parameter, so it has to be tested for separately.
    if (own.parameters.any() || mail.lookChanged || mail.kickRendered)
        displaysStale = true;
    // A loaded state can bring another remembered path, whose sounds the chooser must then list.
    if (mail.stateLoaded)
        storedPathCheck();
    if (mail.coloursChanged)
    {
        lockButton->setToggleState (stored (KickParam::lockToNote) > 0.0);
        invertButton->setToggleState (stored (KickParam::invertPhase) > 0.0);
    }
    // Reads and clears the flag in one step, so several changes since the last mail cost a single
    // refresh.
    if (std::exchange (displaysStale, false))
    {
        thumpDisplay->refresh();
        kickDisplay->refresh();
        if (const auto player = ctx.processor->engine().slot (slotIndex).kickThumpPlayer())
        {
            const auto current = player->currentThump();
            // Selects again only when the names differ, as after a thump was changed from
            // elsewhere.
            if (current.name.isNotEmpty() && chooser->getSelectedText() != current.name)
                chooser->selectByName (current.name);
        }
    }
}

} // namespace mavik
