/*
 * Builds the two drum pages whose sound is shaped by drawn curves: the flex drum and the sample
 * player. Each constructor sets its layout, takes the slot's sound object from the engine, which
 * may be null, and binds the curve editors to that object's point arrays. A drawn change reaches
 * the sound object through the editor's callback, while the edit surface brackets it for undo.
 * Mail travels the other way: after a loaded state the editors reread the same arrays. On the
 * sample page, dialog, drop and chooser all end in one check-then-load step.
 */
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
    // Its address goes to launchFileDialog, so the flag has to outlive the page that opened the
    // dialog; static storage sees to that.
    std::atomic<bool> open { false };
    juce::String lastFolder;
};

// Built on the first call and shared by the sample pages of every editor in the process.
SampleDialogState& sampleDialog()
{
    static SampleDialogState state;
    return state;
}

/** Each drawn change of the curve is one undo step of the slot. */
void recordCurveEdits (CurveEditor& editor, EditSurface& edits, int slot)
{
    // The edit surface is held by reference and must outlive the editor; the slot number is
    // copied.
    editor.onEditBegins = [&edits, slot] { edits.beginCurveEdit (slot); };
    editor.onEditEnds = [&edits] { edits.endCurveEdit(); };
}

/** The curve pages' own areas in their layout tables. */
enum Area
{
    // The values are only keys between Place::area and areaOf. The first three belong to the flex
    // page, the rest to the sample page.
    ampCurveArea,
    pitchCurveArea,
    lengthArea,
    waveArea,
    chooserArea,
    openArea,
    envelopeArea
};
} // namespace

FlexPage::FlexPage (const PageContext& context, int slot) : DrumPage (context, "PlyraPage", slot, DrumKind::flex, "flex drum")
{
    // Must come before the areaOf calls below, which look up this table. The amplitude curve ends
    // at 40 + 120 = 160 and the pitch curve starts at 200, which leaves the gap where drawExtras
    // writes its title.
    setLayout ({
        Place::section ("amplitude", 10, 10, 440, 430),
        Place::area (ampCurveArea, 20, 40, 420, 120),
        Place::area (pitchCurveArea, 20, 200, 420, 225),
        Place::area (lengthArea, 10, 460, 50, 50),
        Place::knob (FlexParam::pitch, 70, 460),
        Place::eq (CurveDrumParam::lowEq, 180, 460),
        Place::knob (CurveDrumParam::dist, 290, 460),
        Place::distortion (CurveDrumParam::distType, 288, 510),
    });
    curves = ctx.processor->engine().slot (slot).flexCurves();
    // Gives the editors an array to bind to when the slot has no flex curves. It is static so that
    // the reference outlasts this constructor.
    static PointArray unused {};
    // Both editors share this callback: whichever array was drawn, the whole curve set is updated.
    // It returns true even without curves, where the sample page's callback returns false.
    auto push = [this] (PointArray&) {
        if (curves != nullptr)
            curves->update();
        return true;
    };
    ampEditor =
        std::make_unique<CurveEditor> ("PitchSplineOscillatorEditor", getHub(), curves != nullptr ? curves->ampPoints : unused, push);
    pitchCurveEditor =
        std::make_unique<CurveEditor> ("PitchSplineOscillatorEditor", getHub(), curves != nullptr ? curves->pitchPoints : unused, push);
    ampEditor->setCurveArea (areaOf (ampCurveArea));
    pitchCurveEditor->setCurveArea (areaOf (pitchCurveArea));
    for (auto* e : { ampEditor.get(), pitchCurveEditor.get() })
    {
        e->onMessage = [this] (const juce::String& t) { valueReadout->showValue (t); };
        recordCurveEdits (*e, *ctx.edits, slot);
        addAndMakeVisible (*e);
    }
    if (curves != nullptr)
        curves->update();
    // The view reads through a raw pointer. This holds because position is declared after curves
    // and is therefore destroyed first; keep that member order.
    auto* flex = curves.get();
    position = std::make_unique<PlayPositionView> ([flex] { return flex != nullptr ? flex->playPosition.load() : -1.0f; });
    position->setBounds (areaOf (ampCurveArea));
    addAndMakeVisible (*position);

    const auto lengthPlace = areaOf (lengthArea);
    // The knob's value goes two ways: unchanged to the parameter at this page's offset, and
    // converted to seconds to the curves.
    length = addSharedKnob (lengthPlace.getX(), lengthPlace.getY(), "length", lengthPlace.getWidth(), false, [this] (Knob& k) {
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
    // Comes last, once the page's own components exist.
    place();
    finishBuilding();
}

// Called in this destructor so that it runs while the page's editors and curves still exist.
FlexPage::~FlexPage() { retire(); }

void FlexPage::prepareForKindChange()
{
    ampEditor->setEnabled (false);
    pitchCurveEditor->setEnabled (false);
}

void FlexPage::receive (const EditorMail& mail)
{
    DrumPage::receive (mail);
    position->wakeIfMoved();
    // An undo or a loaded kit puts other curves in the arrays: the editors take them up.
    if (mail.stateLoaded)
    {
        ampEditor->reloadFromArray();
        pitchCurveEditor->reloadFromArray();
    }
    const int offset = getParameterOffset();
    if (mail.parameterChanged (offset + FlexParam::pitch) || mail.parameterChanged (offset + FlexParam::length))
    {
        // The length knob is not in the layout table, so it is refreshed by hand. Without
        // dontSendNotification, onValueChange would write the value just read straight back.
        length->setValue (stored (FlexParam::length), juce::dontSendNotification);
        ampEditor->repaint();
        pitchCurveEditor->repaint();
    }
}

void FlexPage::drawExtras (juce::Graphics& g)
{
    g.setColour (colour (ColourRole::text));
    g.setFont (ctx.fonts().main);
    // The 200 repeats the top of pitchCurveArea and must move with it. With a font height of 14
    // the text box runs from 184 to 198, two pixels above the curve.
    g.drawText ("pitch", 20, 200 - (int) ctx.fonts().main.getHeight() - 2, 420, (int) ctx.fonts().main.getHeight(),
                juce::Justification::centred, false);
}

//==============================================================================
SamplePage::SamplePage (const PageContext& context, int slot)
    : DrumPage (context, "SamplePlayerPage", slot, DrumKind::sample, "sample player")
{
    setLayout ({
        Place::section ("sample", 10, 10, 440, 210),
        Place::area (waveArea, 20, 50, 420, 100),
        Place::area (chooserArea, 265, 165, 175, 15),
        Place::area (openArea, 20, 160, 75, 25),
        Place::area (envelopeArea, 105, 160, 150, 25),
        Place::eq (CurveDrumParam::lowEq, 180, 240),
        Place::knob (CurveDrumParam::dist, 203, 280),
        Place::distortion (CurveDrumParam::distType, 201, 335),
    });
    source = ctx.processor->engine().slot (slot).sampleSource();

    // The wave, the curve editor and the play position share waveArea. They are added in this
    // order because later children lie in front.
    display = std::make_unique<SampleWaveView> ("samplePlayerWaveShower", getHub(), *ctx.processor, slot);
    display->setBounds (areaOf (waveArea));
    addAndMakeVisible (*display);
    static PointArray unused {};
    ampEditor = std::make_unique<CurveEditor> ("SplineOscillatorEditor", getHub(), source != nullptr ? source->points : unused,
                                               [this] (PointArray&) {
                                                   if (source == nullptr)
                                                       return false;
                                                   source->curveChanged();
                                                   return true;
                                               });
    ampEditor->setCurveArea (areaOf (waveArea));
    recordCurveEdits (*ampEditor, *ctx.edits, slot);
    addAndMakeVisible (*ampEditor);
    auto* s = source.get();
    position = std::make_unique<PlayPositionView> ([s] { return s != nullptr ? s->playPosition.load() : -1.0f; });
    position->setBounds (areaOf (waveArea));
    addAndMakeVisible (*position);

    // The list starts with the loaded record, if valid. When it is empty, a click on the chooser
    // opens the dialog instead.
    SoundList files;
    if (source != nullptr && source->record().isValid())
        files.push_back (source->record());
    chooser = std::make_unique<SoundChooser> ("thumpMultiChoice", ctx.fonts().small, getHub(), files);
    chooser->setText ("please load a sample");
    chooser->setBounds (areaOf (chooserArea));
    chooser->onSoundChosen = [this] (SoundChooser&) { sampleChosen(); };
    chooser->onClickWhenEmpty = [this] (ChoiceBox&) { openDialog(); };
    addAndMakeVisible (*chooser);

    openButton = std::make_unique<PanelButton> (
        "open", ctx.fonts().medium, getHub(), [this] (PanelButton&) { openDialog(); }, PanelButton::Style {});
    openButton->setBounds (areaOf (openArea));
    addAndMakeVisible (*openButton);
    envelopeToggle = addToggle ("amplitude envelope", areaOf (envelopeArea), [this] (PanelButton& b) {
        // The edit comes first because updatePageState reads the envelope flag back from the
        // source.
        ctx.edits->setSampleEnvelope (slotIndex, b.getToggleState());
        updatePageState();
    });
    envelopeToggle->setToggleState (source != nullptr && source->useEnvelope());

    place();
    finishBuilding();
    updatePageState();
}

SamplePage::~SamplePage()
{
    // Set before retire() so that a choice or mail arriving meanwhile stops at the replacing
    // checks.
    replacing = true;
    retire();
}

void SamplePage::prepareForKindChange()
{
    // Nothing sets this back to false, so the page takes no further samples after this call.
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
    // hasSample can only be true when source is not null, so source needs no second check here.
    // With the envelope on but a baked length of 0, the editor stays hidden.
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
    // A trial decode: only its success counts, and loadSample below receives the record itself. On
    // failure the chooser is handed the source's current record and the slot keeps its sample.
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
    // Stops before the remembered folder or the selection is touched when the path yields nothing.
    if (! chooser->addFileOrFolder (path))
    {
        valueReadout->showMessage ("nothing to load in " + juce::File (path).getFileName(), true);
        return;
    }
    // A folder is remembered as it is, a file by its parent: /kits/kick.wav gives /kits.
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
            // A cancelled dialog returns an empty File.
            if (result == juce::File())
                return;
            // Only a chosen folder moves the dialog's starting place; a chosen file leaves it as
            // it was.
            if (result.isDirectory())
                sampleDialog().lastFolder = result.getFullPathName();
            openPath (result.getFullPathName());
        },
        &state.open);
}

void SamplePage::receive (const EditorMail& mail)
{
    DrumPage::receive (mail);
    position->wakeIfMoved();
    if (replacing)
        return;
    if (mail.stateLoaded && source != nullptr)
    {
        const auto path = source->record().path;
        // The absolute-path test has to precede juce::File (path), which asserts on relative paths
        // in debug builds.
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
