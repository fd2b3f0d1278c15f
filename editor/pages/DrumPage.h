#pragma once

#include "core/DrumKind.h"
#include "editor/Page.h"
#include "editor/WaveViews.h"
#include "editor/controls/LogoPad.h"
#include "editor/controls/PanelButton.h"
#include "editor/controls/SoundChooser.h"
#include "editor/controls/ValueReadout.h"

#include <memory>
#include <vector>

namespace mavik
{

/** A framed area of a page's layout. */
struct SectionBox
{
    const char* title;
    int x, y, width, height;
    bool smallStyle = false;
};

/** What the pages of the drum kinds share: their layout placed from tables, the
    value read-out, the logo pad, the cached background with the sections, and the
    handling of parameter events. A concrete page gives its layout and its texts. */
class DrumPage : public SlotPage
{
public:
    static constexpr int pageWidth = 460, pageHeight = 600;

    DrumPage (const PageContext& context, const juce::String& name, int slot, DrumKind kind, const juce::String& greeting);
    ~DrumPage() override;

    void parameterEdited (int index, float value) override;
    /** Names the value of the control under the mouse, as a drag would. */
    void hovered (int index) override;
    /** A small window takes the value in the readout's unit ("120 hz", "35 ms", "-6 db"). */
    void typeValue (int index) override;
    /** Sets local `index` from typed text as one edit; false, changing nothing and
        saying so in the readout, when the text names no value of it. */
    bool applyTypedValue (int index, const juce::String& text);
    /** The text the read-out shows for local `index` at `value`: the parameter
        sheet's readout of the page's kind. */
    [[nodiscard]] juce::String valueText (int index, float value) const;
    /** The kind of drum the page edits. */
    [[nodiscard]] DrumKind pageKind() const noexcept { return kind; }

    [[nodiscard]] ValueReadout& readout() noexcept { return *valueReadout; }
    /** The grain chooser of a hat, snare or cymbal page; null on other pages. */
    [[nodiscard]] SoundChooser* grainSoundChooser() noexcept { return grainChooser.get(); }
    /** The grain display of a hat, snare or cymbal page (it takes dropped WAV files); null on other pages. */
    [[nodiscard]] ThumpWaveView* grainDisplay() noexcept { return grainView.get(); }
    /** What the grain dialog does with the file or folder chosen: lists it and
        loads it, or says why not while the grain playing stays. */
    void openGrainPath (const juce::String& path);

    [[nodiscard]] LogoPad& logo() noexcept { return *logoPad; }
    /** Whether the read-out already shows values (one second after the page was built). */
    [[nodiscard]] bool showsValues() const;
    void setBuiltAt (juce::int64 ms) noexcept { constructionMs = ms; }

    void paint (juce::Graphics&) override;
    [[nodiscard]] juce::Colour groundUnder (juce::Rectangle<int> area) override;

protected:
    /** Refreshes the controls of the block's parameters that changed, redraws after any
        change or look change, and pulses the logo when the page's drum is hit. */
    void receive (const EditorMail& mail) override;
    /** Makes every knob, EQ, choice, toggle, grain source and section of the table,
        in its order (the order they lie over each other). */
    void place();
    ChoiceBox* addDistortionChoice (int x, int y, int local);
    /** Finishes construction: the mono/stereo choice (the kick, being mono, has
        none), read-out in front, greeting shown. */
    void finishBuilding (bool withStereoChoice = true);
    /** A toggle button filling `area`. */
    PanelButton* addToggle (const juce::String& text, juce::Rectangle<int> area, std::function<void (PanelButton&)> onClick);
    /** The lock-to-note toggle of the tom and snare pages. */
    /** The tom's and snare's "note name" toggle (local 39): the pitch read-out names the nearest note. */
    void addNoteNameToggle (int x, int y);
    /** The sounds a grain source of the table offers (hat, snare and cymbal pages). */
    virtual SharedSoundList grainSounds() const { return nullptr; }
    void addGrainSource (int x, int y);
    /** Hands the grain chooser's sound to the slot's grain cloud; says so when it cannot be read. */
    virtual void grainChosen();
    /** Says, until the user moves on, why `record` could not be loaded and that the
        `sound` in use stays (when there is one). */
    void reportUnreadable (const SoundRef& record, const juce::String& reason, const juce::String& sound);
    /** A sound loaded: a report of an earlier failure has done its work. */
    void clearReport();
    /** The grain file dialog (one at a time in the process, from the user's home). */
    void openGrainFile();
    /** Runs on the message thread when the page must re-read everything. */
    virtual void refreshPage();
    /** Draws what the page adds to its background beyond the sections. */
    virtual void drawExtras (juce::Graphics&) {}

    std::vector<SectionBox> sections;
    juce::Point<int> eqCaptions { -1, -1 };
    std::unique_ptr<ValueReadout> valueReadout;
    std::unique_ptr<LogoPad> logoPad;
    std::vector<std::unique_ptr<PanelButton>> buttons;
    std::unique_ptr<SoundChooser> grainChooser;
    std::unique_ptr<PanelButton> grainOpenButton;
    std::unique_ptr<ThumpWaveView> grainView;
    CachedBackground background;
    bool built = false;
    juce::String greeting;

private:
    const DrumKind kind;
    juce::int64 constructionMs = 0;
};

} // namespace mavik
