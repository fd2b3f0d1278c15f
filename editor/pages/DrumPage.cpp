#include "editor/pages/DrumPage.h"

#include "core/ParameterIndices.h"
#include "editor/ValueTexts.h"
#include "editor/look/LookSwitches.h"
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

const juce::StringArray& distortionKindItems()
{
    static const juce::StringArray kinds { "dist 1", "dist 2", "tube", "crush", "quad tube" };
    return kinds;
}

DrumPage::DrumPage (const PageContext& context, const juce::String& name, int slot, const juce::String& hello)
    : SlotPage (context, name, slot), greeting (hello)
{
    valueReadout = std::make_unique<ValueReadout> ("parameterShower" + name, ctx.fonts().main, getHub());
    valueReadout->setOwner (this);
    valueReadout->setBounds (50, 100, pageWidth - 100, 45);
    auto* processor = ctx.processor;
    logoPad = std::make_unique<LogoPad> ("logo", ctx.fonts().title, ctx.fonts().small, getHub(), slot,
                                         [processor] (int note) { return processor->engine().slotForNote (note); });
    logoPad->setBounds (120, 520, 220, 80);
    addAndMakeVisible (*logoPad);
    auto& hub = *getHub();
    for (int id : { Events::parameterChanged, Events::controlEdited })
        hub.subscribe (id, this);
}

DrumPage::~DrumPage()
{
    readoutTimer.stop();
    retire();
}

void DrumPage::finishBuilding (bool withStereoChoice)
{
    if (withStereoChoice)
        addStereoChoice (getParameterOffset());
    addAndMakeVisible (*valueReadout);
    valueReadout->toFront (false);
    readoutTimer.skip = [this] (juce::Component* c) { return c == valueReadout.get() && ! valueReadout->isActive(); };
    readoutTimer.add (valueReadout.get());
    readoutTimer.start (33);
    valueReadout->showValue (greeting);
    startTimer (100);
    constructionMs = juce::Time::currentTimeMillis();
    built = true;
}

bool DrumPage::showsValues() const { return built && juce::Time::currentTimeMillis() - constructionMs >= 1000; }

void DrumPage::placeKnobs (const std::vector<KnobPlace>& places)
{
    for (const auto& k : places)
        addKnob (k.x, k.y, k.local, k.caption, k.size, k.centreBased, getParameterOffset());
}

ChoiceBox* DrumPage::addDistortionChoice (int x, int y, int local)
{
    return addChoice (x, y, 50, local, distortionKindItems(), distortionKindItems(), getParameterOffset());
}

PanelButton* DrumPage::addToggle (const juce::String& text, int x, int y, int w, int h, std::function<void (PanelButton&)> onClick)
{
    buttons.push_back (
        std::make_unique<PanelButton> (text, ctx.fonts().medium, getHub(), std::move (onClick), PanelButton::Style { true, true, false }));
    buttons.back()->setBounds (x, y, w, h);
    addAndMakeVisible (*buttons.back());
    return buttons.back().get();
}

void DrumPage::addLockToNote (int x, int y)
{
    auto* button = addToggle ("lock to note", x, y, 85, 25, [this] (PanelButton& b) {
        const float v = b.getToggleState() ? 1.0f : 0.0f;
        ctx.processor->setParameterNotifyingHostAt (getParameterOffset() + KickParam::lockToNote, v);
        // The tom's own lock-to-note state, which the pitch texts read.
        (*ctx.values)[(size_t) (getParameterOffset() + TomParam::lockToNote)] = (double) v;
        getHub()->publish (Events::parameterChanged, 0);
        ctx.processor->engine().blockChanged (slotIndex);
    });
    button->setToggleState (stored (TomParam::lockToNote) > 0.0);
}

void DrumPage::addGrainSource (int x, int y, const SoundList& sounds, const juce::String& current)
{
    grainView = std::make_unique<ThumpWaveView> ("grain", getHub(), *ctx.processor, slotIndex);
    grainView->owner = this;
    grainView->setBounds (x, y, 100, 70);
    addAndMakeVisible (*grainView);
    grainChooser = std::make_unique<SoundChooser> ("grain", ctx.fonts().small, getHub(), sounds);
    grainChooser->setBounds (x, y + 80, 100, 15);
    grainChooser->selectByName (current);
    grainChooser->onSoundChosen = [this] (SoundChooser&) { grainChosen(); };
    addAndMakeVisible (*grainChooser);
}

void DrumPage::grainChosen()
{
    const auto record = grainChooser->selected();
    if (record.path.isNotEmpty() && ! decodeWav (record, 16))
    {
        valueReadout->showMessage ("cannot read " + juce::File (record.path).getFileName());
        return;
    }
    if (const auto grains = ctx.processor->engine().slot (slotIndex).leadGrainCloud())
        grains->load (record);
    if (grainView != nullptr)
        grainView->refresh();
}

void DrumPage::openGrainFile()
{
    if (grainDialogOpen.exchange (true))
        return;
    auto chooser =
        std::make_shared<juce::FileChooser> ("Please select file (.wav/mp3) or folder you want to open",
                                             juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.wav;*.mp3;*.ogg");
    juce::Component::SafePointer<DrumPage> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [safe, chooser] (const juce::FileChooser& fc) {
                              const auto result = fc.getResult();
                              if (safe != nullptr && safe->grainChooser != nullptr && result != juce::File())
                              {
                                  if (safe->grainChooser->addFileOrFolder (result.getFullPathName()))
                                  {
                                      safe->grainChooser->selectByPath (result.getFullPathName());
                                      safe->grainChosen();
                                  }
                                  else
                                      safe->valueReadout->showMessage ("nothing to load in " + result.getFileName());
                                  // The kicks' buffers are rendered again, as after any sound change.
                                  safe->ctx.processor->engine().blockChanged (-1);
                              }
                              grainDialogOpen = false;
                          });
}

//==============================================================================
juce::String DrumPage::valueText (int, float value) { return ValueTexts::plain (value); }

void DrumPage::parameterEdited (int index, float value)
{
    if (! showsValues())
        return;
    index %= numLocals;
    juce::String text;
    if (auto* c = choiceAt (index))
        text = c->getSelectedText();
    else
        text = valueText (index, value);
    valueReadout->showValue (text.substring (0, 63));
}

void DrumPage::onEvent (int id, int value)
{
    if (isRetired())
        return;
    const int b = getParameterOffset();
    switch (id)
    {
        case Events::parameterChanged:
            if (value >= b && value <= b + numLocals)
                queueParameterRefresh (value % numLocals);
            redrawPending = true;
            break;
        case Events::controlEdited:
            // Choices publish on the message thread, from the user's click.
            if (value != 0 && value >= b && value < b + numLocals)
                if (auto* c = choiceAt (value % numLocals))
                {
                    ctx.processor->setParameterNotifyingHostAt (value, (float) c->getValue());
                    parameterEdited (value % numLocals, 0.0f);
                }
            break;
        case Events::lookChanged:
            background.markDirty();
            if (value > 0)
                refreshControlsPending = true;
            redrawPending = true;
            break;
        default: break;
    }
    Page::onEvent (id, value);
}

void DrumPage::refreshPage()
{
    refreshAllControls (getParameterOffset());
    if (grainView != nullptr)
        grainView->refresh();
    repaint();
}

void DrumPage::timerCallback()
{
    SlotPage::timerCallback();
    if (isRetired() || isFrozen())
        return;
    if (refreshControlsPending.exchange (false))
        refreshPage();
    if (redrawPending.exchange (false))
        repaint();
}

void DrumPage::paint (juce::Graphics& g)
{
    if (isFrozen())
    {
        if (grainView != nullptr)
            grainView->hidden = true;
        return;
    }
    background.paint (g, getWidth(), getHeight(), [this] (juce::Graphics& bg) {
        drawPageBackground (bg, getWidth(), getHeight(), EditorImage::brushedMetal);
        for (const auto& s : sections)
            drawSection (bg, s.x, s.y, s.width, s.height, 5.0f, s.title, s.smallStyle, 0);
        if (eqCaptions.x >= 0)
            drawEqCaptions (bg, eqCaptions.x, eqCaptions.y);
        drawExtras (bg);
    });
    flushParameterRefresh (getParameterOffset());
}

} // namespace mavik
