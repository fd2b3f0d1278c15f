#pragma once

#include "editor/CurveEditor.h"
#include "editor/pages/DrumPage.h"

namespace mavik
{

struct FlexCurves;
class SampleSource;

/** The flex drum's page: its amplitude and pitch curves, length, top pitch, warm
    EQ and distortion. */
class FlexPage : public DrumPage
{
public:
    FlexPage (const PageContext& context, int slot);
    ~FlexPage() override;

    [[nodiscard]] CurveEditor& amplitudeEditor() noexcept { return *ampEditor; }
    [[nodiscard]] CurveEditor& pitchEditor() noexcept { return *pitchCurveEditor; }
    [[nodiscard]] Knob& lengthKnob() noexcept { return *length; }

    void prepareForKindChange() override;

protected:
    /** A loaded state or an undo brings other curves; the top pitch and length redraw them. */
    void receive (const EditorMail& mail) override;
    void drawExtras (juce::Graphics&) override;

private:
    std::shared_ptr<FlexCurves> curves;
    std::unique_ptr<CurveEditor> ampEditor, pitchCurveEditor;
    std::unique_ptr<PlayPositionView> position;
    Knob* length = nullptr;
};

/** The sample player's page: the sample with its chooser and "open", the amplitude
    curve (while the envelope is on), warm EQ and distortion. */
class SamplePage : public DrumPage, public juce::FileDragAndDropTarget
{
public:
    SamplePage (const PageContext& context, int slot);
    ~SamplePage() override;

    /** A WAV dropped anywhere on the page loads as "open" would. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return isOneWavFile (files); }
    void filesDropped (const juce::StringArray& files, int, int) override
    {
        if (isOneWavFile (files))
            openPath (files[0]);
    }

    [[nodiscard]] SoundChooser& sampleChooser() noexcept { return *chooser; }
    [[nodiscard]] PanelButton& envelopeButton() noexcept { return *envelopeToggle; }
    [[nodiscard]] CurveEditor& amplitudeEditor() noexcept { return *ampEditor; }
    [[nodiscard]] SampleWaveView& sampleView() noexcept { return *display; }

    /** What confirming a file in the "open" dialog does. */
    void openPath (const juce::String& path);
    /** Button and curve editor follow whether a sample is loaded and the envelope is on. */
    void updatePageState();

    void prepareForKindChange() override;

protected:
    /** A loaded state may bring another sample and its folder; the look redraws the page's state. */
    void receive (const EditorMail& mail) override;

private:
    void sampleChosen();
    void openDialog();

    std::shared_ptr<SampleSource> source;
    std::unique_ptr<SoundChooser> chooser;
    std::unique_ptr<SampleWaveView> display;
    std::unique_ptr<CurveEditor> ampEditor;
    std::unique_ptr<PlayPositionView> position;
    std::unique_ptr<PanelButton> openButton;
    PanelButton* envelopeToggle = nullptr;
    bool replacing = false;
};

} // namespace mavik
