/*
 * Builds and runs what the drum pages have in common. The constructor makes the read-out and logo
 * pad, place() turns the layout table into controls, and finishBuilding() puts the read-out on top
 * and starts its clock. Edits leave through ctx.edits; news comes back through receive(), which
 * queues changed controls and asks for a repaint, and paint() applies that queue. A control's
 * index may be local or offset by the slot's block, so the value methods reduce it modulo
 * numLocals. place() has to run before painting, because it fills the sections and EQ caption
 * position that the background uses.
 */
#include "editor/pages/DrumPage.h"

#include "core/ParameterIndices.h"
#include "core/ParameterSheet.h"
#include "editor/FileDialogs.h"
#include "editor/ValueTexts.h"
#include "editor/look/LookSwitches.h"
#include "plugin/EditSurface.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/GrainCloud.h"
#include "samples/WavDecoding.h"

namespace mavik
{
namespace
{
/** One grain file dialog at a time in the whole process. */
std::atomic<bool> grainDialogOpen { false };
} // namespace

DrumPage::DrumPage (const PageContext& context, const juce::String& name, int slot, DrumKind drumKind, const juce::String& hello)
    : SlotPage (context, name, slot), greeting (hello), kind (drumKind)
{
    // Made here so that page code can use it from the start, but made a child only in
    // finishBuilding(), after the controls.
    valueReadout = std::make_unique<ValueReadout> ("parameterShower" + name, ctx.fonts().main, getHub());
    valueReadout->setOwner (this);
    valueReadout->setBounds (50, 100, pageWidth - 100, 45);
    auto* processor = ctx.processor;
    // The pad gets a lookup instead of a fixed note, so the engine's note assignment is asked for
    // at the moment of the call.
    logoPad = std::make_unique<LogoPad> ("logo", ctx.fonts().title, ctx.fonts().small, getHub(), slot,
                                         [processor] (int note) { return processor->engine().slotForNote (note); });
    logoPad->setBounds (120, 520, 220, 80);
    addAndMakeVisible (*logoPad);
}

DrumPage::~DrumPage() { retire(); }

void DrumPage::finishBuilding (bool withStereoChoice)
{
    if (withStereoChoice)
        addStereoChoice (getParameterOffset());
    // JUCE draws later children over earlier ones, so the read-out joins last and is then brought
    // to the front.
    addAndMakeVisible (*valueReadout);
    valueReadout->toFront (false);
    valueReadout->showValue (greeting);
    // The clock is set before `built`, since showsValues() relies on both. The greeting above
    // therefore stays for a second: a page finished at 5000 ms shows values from 6000 ms on.
    constructionMs = juce::Time::currentTimeMillis();
    built = true;
}

// Without the `built` test, the initial constructionMs of 0 would make the elapsed time huge, and
// controls being set up in a constructor could write over the read-out.
bool DrumPage::showsValues() const { return built && juce::Time::currentTimeMillis() - constructionMs >= 1000; }

void DrumPage::place()
{
    using W = Placement::What;
    const int offset = getParameterOffset();
    for (const auto& p : layout)
    {
        switch (p.what)
        {
            case W::knob:
            {
                // The caption comes from the parameter sheet of this page's kind. A local with no
                // row stops a debug build and gives an empty caption otherwise.
                const auto* row = findParameter (kind, p.local);
                jassert (row != nullptr);
                addKnob (p.x, p.y, p.local, row != nullptr ? row->caption : "", p.w, p.flag, offset);
                break;
            }
            // One table entry stands for three sliders with consecutive locals, 10 pixels apart.
            // The kick's entry at y 290 gives sliders at 290, 300 and 310.
            case W::eq:
                for (int band = 0; band < 3; ++band)
                {
                    const auto* row = findParameter (kind, p.local + band);
                    addSlider (p.x, p.y + 10 * band, p.local + band, row != nullptr ? row->caption : "", offset);
                }
                // A non-negative x is also what switches the caption drawing on in paint().
                eqCaptions = { p.x, p.y };
                break;
            case W::distortion: addDistortionChoice (p.x, p.y, p.local); break;
            case W::noteName: addNoteNameToggle (p.x, p.y); break;
            case W::grainSource: addGrainSource (p.x, p.y); break;
            case W::section: sections.push_back ({ p.title, p.x, p.y, p.w, p.h, p.flag }); break;
            // Areas make no control here; a page reads their bounds itself, as the kick's page
            // does with areaOf().
            case W::area: break;
        }
    }
}

ChoiceBox* DrumPage::addDistortionChoice (int x, int y, int local)
{
    return addChoice (x, y, 50, local, distortionKindItems(), distortionKindItems(), getParameterOffset());
}

PanelButton* DrumPage::addToggle (const juce::String& text, juce::Rectangle<int> area, std::function<void (PanelButton&)> onClick)
{
    buttons.push_back (
        std::make_unique<PanelButton> (text, ctx.fonts().medium, getHub(), std::move (onClick), PanelButton::Style { true, true, false }));
    buttons.back()->setBounds (area);
    addAndMakeVisible (*buttons.back());
    // The page owns the button. The pointer stays good when the vector grows, because the button
    // itself lives on the heap.
    return buttons.back().get();
}

void DrumPage::addNoteNameToggle (int x, int y)
{
    // The tom's and snare's bodies are tuned freely (their saved kits rely on it): the
    // button (once "lock to note") can only name the note the pitch is near.
    auto* button =
        addToggle ("note name", { x, y, 85, 25 }, [this] (PanelButton& b) { ctx.edits->setNoteNameShown (slotIndex, b.getToggleState()); });
    // The tom's index serves the snare's page too, so both kinds must keep this parameter at the
    // same local. A stored value above zero counts as on.
    button->setToggleState (stored (TomParam::lockToNote) > 0.0);
}

void DrumPage::addGrainSource (int x, int y)
{
    // Stands in when grainSounds() returns null, so the chooser is then built from an empty list.
    static const SoundList none;
    const auto sounds = grainSounds();
    const auto grains = ctx.processor->engine().slot (slotIndex).leadGrainCloud();
    grainView = std::make_unique<ThumpWaveView> ("grain", getHub(), *ctx.processor, slotIndex);
    grainView->owner = this;
    grainView->onFileDropped = [this] (const juce::String& path) { openGrainPath (path); };
    grainView->setBounds (x, y, 100, 70);
    addAndMakeVisible (*grainView);
    grainChooser = std::make_unique<SoundChooser> ("grain", ctx.fonts().small, getHub(), sounds != nullptr ? *sounds : none);
    grainChooser->setBounds (x, y + 80, 64, 15);
    // A slot without a grain cloud selects "unknown". The callback is attached only afterwards, so
    // this first selection cannot load a grain.
    grainChooser->selectByName (grains != nullptr ? grains->currentRecord().name : juce::String ("unknown"));
    grainChooser->onSoundChosen = [this] (SoundChooser&) { grainChosen(); };
    addAndMakeVisible (*grainChooser);
    // More sounds come from WAV files, as the kick's thump does.
    grainOpenButton = std::make_unique<PanelButton> (
        "open", ctx.fonts().small, getHub(), [this] (PanelButton&) { openGrainFile(); }, PanelButton::Style { false, true, false });
    grainOpenButton->setBounds (x + 67, y + 78, 33, 19);
    addAndMakeVisible (*grainOpenButton);
}

void DrumPage::grainChosen()
{
    // The file is decoded here as a trial before the slot is touched, so an unreadable one leaves
    // the playing grain alone and yields a reason to show. A record without a path skips the
    // trial.
    const auto record = grainChooser->selected();
    const auto grains = ctx.processor->engine().slot (slotIndex).leadGrainCloud();
    juce::String reason;
    if (record.path.isNotEmpty() && ! decodeWav (record, 16, &reason))
    {
        // The chooser is handed the grain still in use, or a blank record when the slot has no
        // cloud.
        grainChooser->refuseSelected (grains != nullptr ? grains->currentRecord() : SoundRef());
        reportUnreadable (record, reason, "grain");
        return;
    }
    clearReport();
    ctx.edits->loadGrain (slotIndex, record);
    if (grainView != nullptr)
        grainView->refresh();
}

void DrumPage::reportUnreadable (const SoundRef& record, const juce::String& reason, const juce::String& sound)
{
    // A record with a path is named by its file, another by its own name. For hat.wav, the reason
    // "too short" and the sound "grain", the text is "cannot read hat.wav: too short. The grain
    // stays."
    const auto name = record.path.isNotEmpty() ? juce::File (record.path).getFileName() : record.name;
    auto text = "cannot read " + name + (reason.isNotEmpty() ? ": " + reason : juce::String()) + ".";
    if (sound.isNotEmpty())
        text << " The " << sound << " stays.";
    valueReadout->showMessage (text, true);
}

void DrumPage::clearReport()
{
    // An ordinary value on show is left alone; only a lasting message is removed.
    if (valueReadout->showsLastingMessage())
        valueReadout->clear();
}

void DrumPage::openGrainFile()
{
    launchFileDialog (
        { "Choose a WAV file, or a folder of them, for the grain", folderOrHome ({}), "*.wav",
          juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
              | juce::FileBrowserComponent::canSelectDirectories },
        this,
        [this] (const juce::File& result) {
            // A cancelled dialog returns an empty File, which must not be taken for a path.
            if (result != juce::File())
                openGrainPath (result.getFullPathName());
        },
        &grainDialogOpen);
}

void DrumPage::openGrainPath (const juce::String& path)
{
    // Pages whose table has no grain source never make a chooser.
    if (grainChooser == nullptr)
        return;
    if (grainChooser->addFileOrFolder (path))
    {
        // grainChosen() is virtual, so the cymbal page's own version also handles files that were
        // opened or dropped.
        grainChooser->selectByPath (path);
        grainChosen();
    }
    else
        valueReadout->showMessage ("nothing to load in " + juce::File (path).getFileName(), true);
    // The kicks' buffers are rendered again, as after any sound change.
    ctx.edits->soundChanged (-1);
}

juce::Colour DrumPage::groundUnder (juce::Rectangle<int> area)
{
    // The innermost section under the area's middle: sections nest (sub/fm in body).
    const auto centre = area.getCentre();
    // Of the sections holding the point, the smallest wins. On the kick's page, (150, 80) lies in
    // "body" (180 x 470 = 84600) and in "sub/fm" (60 x 200 = 12000), so "sub/fm" gives the colour.
    const SectionBox* under = nullptr;
    for (const auto& s : sections)
        if (juce::Rectangle<int> (s.x, s.y, s.width, s.height).contains (centre)
            && (under == nullptr || s.width * s.height < under->width * under->height))
            under = &s;
    if (under == nullptr)
        return Page::groundUnder (area);
    // The title is made a String so that the text is compared, not the pointer.
    if (juce::String (under->title) == "o-scope")
        return colour (ColourRole::buttonFace);
    return colour (under->smallStyle ? ColourRole::smallSectionFill : ColourRole::sectionFill);
}

//==============================================================================
juce::String DrumPage::valueText (int index, float value) const
{
    // The pointer is to the first value of the slot's block, which lets the read-out text take the
    // slot's other parameters into account.
    return ValueTexts::readout (kind, index % numLocals, value, &(*ctx.values)[(size_t) getParameterOffset()]);
}

void DrumPage::hovered (int index)
{
    // Nothing is edited: the stored value is only shown. A disabled control, or an index without
    // one, leaves the read-out as it is.
    if (auto* c = controlForParameter (index); c != nullptr && c->isEnabled())
        parameterEdited (index, (float) stored (index));
}

bool DrumPage::applyTypedValue (int index, const juce::String& text)
{
    // The index must be local from here on, because the block's offset is added again for the
    // edit; a full index would otherwise count it twice.
    index %= numLocals;
    const auto value = ValueTexts::valueFromText (kind, index, text, &(*ctx.values)[(size_t) getParameterOffset()]);
    if (! value)
    {
        // The quoted text is cut to 30 characters to keep the message short.
        valueReadout->showMessage ("\"" + text.substring (0, 30) + "\" is not a value here");
        return false;
    }
    // The edit is made once, here. The knob or slider is then moved without notification, so that
    // its change does not come back as a second edit.
    ctx.edits->editOnce (getParameterOffset() + index, *value);
    if (auto* k = knobAt (index))
        k->setValue (*value, juce::dontSendNotification);
    else if (auto* s = sliderAt (index))
        s->setValue (*value, juce::dontSendNotification);
    parameterEdited (index, *value);
    return true;
}

void DrumPage::typeValue (int index)
{
    const auto* row = findParameter (kind, index % numLocals);
    // An index without a row in the sheet has no value to type, so no window opens.
    if (row == nullptr || ctx.edits == nullptr)
        return;
    // Parameters with an empty caption are named as the host names them.
    const auto caption = juce::String (row->caption).isNotEmpty() ? juce::String (row->caption) : juce::String (row->hostName);
    // A raw pointer, because the last argument of enterModalState() makes JUCE delete the window
    // once it is dismissed. The callback runs before that and can still read the text.
    auto* window = new juce::AlertWindow ("type a value", caption + " (for example \"" + valueText (index, (float) stored (index)) + "\")",
                                          juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("value", valueText (index, (float) stored (index)));
    if (auto* editor = window->getTextEditor ("value"))
        editor->setSelectAllWhenFocused (true);
    window->addButton ("set", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Becomes null if the page is deleted while the window is open, for instance after a change of
    // kind. Result 1 is the "set" button; cancel gives 0.
    juce::Component::SafePointer<DrumPage> safe (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, window, index] (int result) {
                                 if (result == 1 && safe != nullptr)
                                     safe->applyTypedValue (index, window->getTextEditorContents ("value"));
                             }),
                             true);
    // Asked for after the window has gone modal, since that step moves the keyboard focus to the
    // window.
    if (auto* editor = window->getTextEditor ("value"))
        editor->grabKeyboardFocus();
}

void DrumPage::parameterEdited (int index, float value)
{
    // Keeps the greeting in place during the first second.
    if (! showsValues())
        return;
    index %= numLocals;
    juce::String text;
    // A choice shows the text of its selected item; other controls go through the parameter
    // sheet's formatting.
    if (auto* c = choiceAt (index))
        text = c->getSelectedText();
    else
        text = valueText (index, value);
    valueReadout->showValue (text.substring (0, 63));
}

void DrumPage::receive (const EditorMail& mail)
{
    // Only the slot's own block is looked at, and changes are queued under their local index.
    // Nothing moves until paint() flushes the queue.
    const int offset = getParameterOffset();
    for (int i = 0; i < numLocals; ++i)
        if (mail.parameterChanged (offset + i))
            queueParameterRefresh (i);
    if (mail.lookChanged)
        background.markDirty();
    if (logoPad != nullptr)
    {
        // The pad receives the notes that were hit whatever their slot; it has the lookup from the
        // constructor to tell them apart.
        for (int note = 0; note < (int) mail.notesHit.size(); ++note)
            if (mail.notesHit.test ((size_t) note))
                logoPad->noteHit (note);
        logoPad->checkWhileStill();
    }
    if (mail.coloursChanged)
        refreshPage();
    // A change anywhere may show here (a kick display follows its whole slot).
    if (mail.lookChanged || mail.parameters.any())
        repaint();
}

void DrumPage::refreshPage()
{
    // Re-reads the whole block at once, without waiting for queued changes.
    refreshAllControls (getParameterOffset());
    if (grainView != nullptr)
        grainView->refresh();
    repaint();
}

void DrumPage::paint (juce::Graphics& g)
{
    // A frozen page draws nothing and hides the grain display. It returns before the flush, so
    // queued refreshes wait for a later paint.
    if (isFrozen())
    {
        if (grainView != nullptr)
            grainView->hidden = true;
        return;
    }
    // The function draws into the cached background, so a change to what it draws needs
    // markDirty() to become visible.
    background.paint (g, getWidth(), getHeight(), [this] (juce::Graphics& bg) {
        drawPageBackground (bg, getWidth(), getHeight(), EditorImage::brushedMetal);
        for (const auto& s : sections)
            drawSection (bg, s.x, s.y, s.width, s.height, 5.0f, s.title, s.smallStyle, 0);
        if (eqCaptions.x >= 0)
            drawEqCaptions (bg, eqCaptions.x, eqCaptions.y);
        drawExtras (bg);
    });
    // receive() asks for a repaint after a parameter change, which is what brings its queued
    // refreshes here.
    flushParameterRefresh (getParameterOffset());
}

} // namespace mavik
