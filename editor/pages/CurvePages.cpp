#include "editor/pages/CurvePages.h"

#include "editor/FileDialogs.h"
#include "core/ParameterIndices.h"
#include "core/ParameterUnits.h"
#include "plugin/EditSurface.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/FlexCurves.h"
#include "samples/SampleSource.h"
#include "samples/WavDecoding.h"

namespace mavik
{
namespace
{
/** The sample pages' dialog state: one dialog at a time, and their own last folder. */
struct SampleDialogState
{
    std::atomic<bool> open { false };
    juce::String lastFolder;
};

SampleDialogState& sampleDialog()
{
    static SampleDialogState state;
    return state;
}

/** Each drawn change of the curve is one undo step of the slot. */
void recordCurveEdits (CurveEditor& editor, EditSurface& edits, int slot)
{
    editor.onEditBegins = [&edits, slot] { edits.beginCurveEdit (slot); };
    editor.onEditEnds = [&edits] { edits.endCurveEdit(); };
}

void addEq (Page& page, int x, int y, int offset)
{
    page.addSlider (x, y, CurveDrumParam::lowEq, "low eq", offset);
    page.addSlider (x, y + 10, CurveDrumParam::midEq, "mid eq", offset);
    page.addSlider (x, y + 20, CurveDrumParam::highEq, "high eq", offset);
}
} // namespace

FlexPage::FlexPage (const PageContext& context, int slot) : DrumPage (context, "PlyraPage", slot, DrumKind::flex, "flex drum")
{
    sections = { { "amplitude", 10, 10, 440, 430 } };
    curves = ctx.processor->engine().slot (slot).flexCurves();
    static PointArray unused {};
    auto push = [this] (PointArray&) {
        if (curves != nullptr)
            curves->update();
        return true;
    };
    ampEditor =
        std::make_unique<CurveEditor> ("PitchSplineOscillatorEditor", getHub(), curves != nullptr ? curves->ampPoints : unused, push);
    pitchCurveEditor =
        std::make_unique<CurveEditor> ("PitchSplineOscillatorEditor", getHub(), curves != nullptr ? curves->pitchPoints : unused, push);
    ampEditor->setCurveArea ({ 20, 40, 420, 120 });
    pitchCurveEditor->setCurveArea ({ 20, 200, 420, 225 });
    for (auto* e : { ampEditor.get(), pitchCurveEditor.get() })
    {
        e->onMessage = [this] (const juce::String& t) { valueReadout->showValue (t); };
        recordCurveEdits (*e, *ctx.edits, slot);
        addAndMakeVisible (*e);
    }
    if (curves != nullptr)
        curves->update();
    auto* flex = curves.get();
    position = std::make_unique<PlayPositionView> ([flex] { return flex != nullptr ? flex->playPosition.load() : -1.0f; });
    position->setBounds (20, 40, 420, 120);
    addAndMakeVisible (*position);

    const int offset = getParameterOffset();
    length = addSharedKnob (10, 460, "length", 50, false, [this] (Knob& k) {
        const float v = (float) k.getValue();
        ctx.edits->setUnannounced (getParameterOffset() + FlexParam::length, v);
        if (curves != nullptr)
            curves->setLength (ParamUnits::flexLengthSeconds (v));
    });
    length->setValue (stored (FlexParam::length), juce::dontSendNotification);
    length->onValueChange = [this] {
        if (length->onInteraction)
            length->onInteraction (*length);
    };
    addKnob (70, 460, FlexParam::pitch, "top pitch", 50, false, offset);
    addEq (*this, 180, 460, offset);
    eqCaptions = { 180, 460 };
    addKnob (290, 460, CurveDrumParam::dist, {}, 50, false, offset);
    addDistortionChoice (288, 510, CurveDrumParam::distType);
    finishBuilding();
}

FlexPage::~FlexPage() { retire(); }

void FlexPage::prepareForKindChange()
{
    ampEditor->setEnabled (false);
    pitchCurveEditor->setEnabled (false);
}

void FlexPage::receive (const EditorMail& mail)
{
    DrumPage::receive (mail);
    // An undo or a loaded kit puts other curves in the arrays: the editors take them up.
    if (mail.stateLoaded)
    {
        ampEditor->reloadFromArray();
        pitchCurveEditor->reloadFromArray();
    }
    const int offset = getParameterOffset();
    if (mail.parameterChanged (offset + FlexParam::pitch) || mail.parameterChanged (offset + FlexParam::length))
    {
        length->setValue (stored (FlexParam::length), juce::dontSendNotification);
        ampEditor->repaint();
        pitchCurveEditor->repaint();
    }
}

void FlexPage::drawExtras (juce::Graphics& g)
{
    g.setColour (colour (ColourRole::text));
    g.setFont (ctx.fonts().main);
    g.drawText ("pitch", 20, 200 - (int) ctx.fonts().main.getHeight() - 2, 420, (int) ctx.fonts().main.getHeight(),
                juce::Justification::centred, false);
}

//==============================================================================
SamplePage::SamplePage (const PageContext& context, int slot)
    : DrumPage (context, "SamplePlayerPage", slot, DrumKind::sample, "sample player")
{
    sections = { { "sample", 230 - 220, 10, 440, 210 } };
    source = ctx.processor->engine().slot (slot).sampleSource();

    display = std::make_unique<SampleWaveView> ("samplePlayerWaveShower", getHub(), *ctx.processor, slot);
    display->setBounds (20, 50, 420, 100);
    addAndMakeVisible (*display);
    static PointArray unused {};
    ampEditor = std::make_unique<CurveEditor> ("SplineOscillatorEditor", getHub(), source != nullptr ? source->points : unused,
                                               [this] (PointArray&) {
                                                   if (source == nullptr)
                                                       return false;
                                                   source->curveChanged();
                                                   return true;
                                               });
    ampEditor->setCurveArea ({ 20, 50, 420, 100 });
    recordCurveEdits (*ampEditor, *ctx.edits, slot);
    addAndMakeVisible (*ampEditor);
    auto* s = source.get();
    position = std::make_unique<PlayPositionView> ([s] { return s != nullptr ? s->playPosition.load() : -1.0f; });
    position->setBounds (20, 50, 420, 100);
    addAndMakeVisible (*position);

    SoundList files;
    if (source != nullptr && source->record().isValid())
        files.push_back (source->record());
    chooser = std::make_unique<SoundChooser> ("thumpMultiChoice", ctx.fonts().small, getHub(), files);
    chooser->setText ("please load a sample");
    chooser->setBounds (265, 165, 175, 15);
    chooser->onSoundChosen = [this] (SoundChooser&) { sampleChosen(); };
    chooser->onClickWhenEmpty = [this] (ChoiceBox&) { openDialog(); };
    addAndMakeVisible (*chooser);

    openButton = std::make_unique<PanelButton> (
        "open", ctx.fonts().medium, getHub(), [this] (PanelButton&) { openDialog(); }, PanelButton::Style {});
    openButton->setBounds (20, 160, 75, 25);
    addAndMakeVisible (*openButton);
    envelopeToggle = addToggle ("amplitude envelope", 105, 160, 150, 25, [this] (PanelButton& b) {
        ctx.edits->setSampleEnvelope (slotIndex, b.getToggleState());
        updatePageState();
    });
    envelopeToggle->setToggleState (source != nullptr && source->useEnvelope());

    const int offset = getParameterOffset();
    addEq (*this, 180, 240, offset);
    eqCaptions = { 180, 240 };
    addKnob (203, 280, CurveDrumParam::dist, {}, 50, false, offset);
    addDistortionChoice (201, 335, CurveDrumParam::distType);
    finishBuilding();
    updatePageState();
}

SamplePage::~SamplePage()
{
    replacing = true;
    retire();
}

void SamplePage::prepareForKindChange()
{
    replacing = true;
    ampEditor->setEnabled (false);
    envelopeToggle->setEnabled (false);
    chooser->setEnabled (false);
}

void SamplePage::updatePageState()
{
    const auto baked = source != nullptr ? source->baked() : nullptr;
    const bool hasSample = baked != nullptr && baked->length > 0;
    envelopeToggle->setEnabled (hasSample);
    ampEditor->setVisible (hasSample && source->useEnvelope());
    display->refresh();
    position->toFront (false);
}

void SamplePage::sampleChosen()
{
    const auto record = chooser->selected();
    if (source == nullptr || replacing)
        return;
    juce::String reason;
    if (! decodeWav (record, 16, &reason))
    {
        chooser->refuseSelected (source->record());
        reportUnreadable (record, reason, source->record().isValid() ? "sample" : "");
        return;
    }
    clearReport();
    ctx.edits->loadSample (slotIndex, record);
    updatePageState();
}

void SamplePage::openPath (const juce::String& path)
{
    if (! chooser->addFileOrFolder (path))
    {
        valueReadout->showMessage ("nothing to load in " + juce::File (path).getFileName(), true);
        return;
    }
    if (source != nullptr)
        source->rememberedFolder = juce::File (path).isDirectory() ? path : juce::File (path).getParentDirectory().getFullPathName();
    chooser->selectByPath (path);
    sampleChosen();
    ctx.edits->soundChanged (slotIndex);
}

void SamplePage::openDialog()
{
    auto& state = sampleDialog();
    launchFileDialog (
        soundFileDialog (folderOrHome (state.lastFolder)), this,
        [this] (const juce::File& result) {
            if (result == juce::File())
                return;
            if (result.isDirectory())
                sampleDialog().lastFolder = result.getFullPathName();
            openPath (result.getFullPathName());
        },
        &state.open);
}

void SamplePage::receive (const EditorMail& mail)
{
    DrumPage::receive (mail);
    if (replacing)
        return;
    if (mail.stateLoaded && source != nullptr)
    {
        const auto path = source->record().path;
        if (path.isNotEmpty() && path != sampleDialog().lastFolder && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            chooser->addFileOrFolder (path);
    }
    if (mail.lookChanged || mail.stateLoaded)
    {
        ampEditor->reloadFromArray();
        updatePageState();
    }
}

} // namespace mavik
