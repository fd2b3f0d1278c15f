#pragma once

#include "editor/Page.h"
#include "editor/controls/PanelButton.h"
#include "editor/controls/RepaintTimer.h"
#include "engine/SequencerData.h"

#include <array>
#include <memory>
#include <vector>

namespace mavik
{

/** The 16 steps of one slot in the grid: one row of buttons, or two for a hi-hat
    ("open" above, "closed" below; a step is on in at most one of them). */
class SequencerLine : public juce::Component
{
public:
    struct Cell
    {
        bool trigger = false, open = false;
    };

    SequencerLine (const juce::String& label, bool hihat, juce::Font font, std::shared_ptr<EventHub> hub, std::function<void()> onEdited);

    [[nodiscard]] bool isHiHat() const noexcept { return hihat; }
    [[nodiscard]] std::array<Cell, SequencerData::stepsPerPattern> cells() const;
    void setCells (const std::array<Cell, SequencerData::stepsPerPattern>& cells);
    /** A step's button: row 0 is the only row, or the "open" row of a hi-hat. */
    [[nodiscard]] PanelButton& stepButton (int step, int row = 0) { return *buttons[(size_t) (row * 16 + step)]; }

    void resized() override;

private:
    bool hihat;
    std::vector<std::unique_ptr<PanelButton>> buttons;
    std::function<void()> onEdited;
};

/** The step grid: one line per playable slot, with its extra and skip chances,
    the pattern it shows, and a clipboard for copy and paste. */
class SequencerGrid : public Colorable
{
public:
    SequencerGrid (const PageContext& context, std::function<void (juce::Slider*)> knobMoved);

    [[nodiscard]] int getCurrentPattern() const noexcept { return currentPattern; }
    void setCurrentPattern (int pattern);
    /** Lines from the cells of the current pattern. */
    void loadPattern();
    /** Cells of `pattern` from the lines. */
    void storePattern (int pattern);
    void copyPattern();
    void pastePattern();
    [[nodiscard]] bool hasCopy() const noexcept { return clipboardFull; }

    [[nodiscard]] SequencerLine& line (int slot) { return *lines[(size_t) slot]; }
    [[nodiscard]] juce::Slider& extraKnob (int slot) { return *extra[(size_t) slot]; }
    [[nodiscard]] juce::Slider& skipKnob (int slot) { return *skip[(size_t) slot]; }
    [[nodiscard]] int preferredHeight() const noexcept { return 300 + 25 * hihatLines; }
    /** The x of the play-position marker, or -1 when the shown pattern is not playing. */
    [[nodiscard]] int markerX() const;
    /** Repaints the marker's old and new strips when it has moved (true), and nothing
        else: a stopped sequencer costs the window nothing. */
    bool followMarker();
    /** Whether the marker now stands elsewhere than where it was last drawn. */
    [[nodiscard]] bool markerMoved() const { return markerX() != shownMarkerX; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    PageContext ctx;
    std::vector<std::unique_ptr<SequencerLine>> lines;
    std::vector<std::unique_ptr<Knob>> extra, skip;
    std::array<SequencerLine::Cell, SequencerData::stepsPerPattern * numPlayableSlots> clipboard {};
    bool clipboardFull = false;
    int currentPattern = 0;
    int hihatLines = 0;
    int shownMarkerX = -1;
};

/** The sequencer's page: the grid, the pattern selector, copy and paste, autoplay,
    sequencer mode, one shot or loop, shuffle, and the way back to the main page. */
/** A button that, dragged, carries pattern files out of the window (onto a host's
    track); a click alone does nothing. */
class MidiDragButton : public PanelButton
{
public:
    MidiDragButton (const juce::String& text, juce::Font font, std::shared_ptr<EventHub> hub,
                    std::function<juce::StringArray()> writeFiles);
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    std::function<juce::StringArray()> writeFiles;
    bool dragging = false;
};

class SequencerPage : public Page
{
public:
    explicit SequencerPage (const PageContext& context);
    ~SequencerPage() override;

    [[nodiscard]] SequencerGrid& grid() noexcept { return *stepGrid; }
    [[nodiscard]] SegmentedButton& patternSelector() noexcept { return *selector; }
    [[nodiscard]] PanelButton& autoplayButton() noexcept { return *autoplay; }
    [[nodiscard]] PanelButton& modeButton() noexcept { return *mode; }
    [[nodiscard]] ChoiceBox& playModeChoice() noexcept { return *playMode; }
    [[nodiscard]] Knob& shuffleKnob() noexcept { return *shuffle; }
    void selectPattern (int pattern);
    /** Writes the shown pattern (or all twelve) as MIDI files into a fresh folder
        of the temporary one; the paths, or none when writing failed. */
    [[nodiscard]] juce::StringArray writePatternFiles (bool all);

    void sliderValueChanged (juce::Slider*) override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Whether the play marker is being followed (it rests while it stands still). */
    [[nodiscard]] bool markerFollowing() const { return gridTimer.isRunning(); }

protected:
    /** The look (and a loaded state, which brings one) re-reads the sequencer. */
    void receive (const EditorMail& mail) override;

private:
    std::unique_ptr<SequencerGrid> stepGrid;
    std::unique_ptr<SegmentedButton> selector;
    std::unique_ptr<PanelButton> autoplay, copy, paste, mode, mainPage;
    std::unique_ptr<MidiDragButton> dragPattern, dragAll;
    std::unique_ptr<ChoiceBox> playMode;
    std::unique_ptr<Knob> shuffle;
    RepaintTimer gridTimer;
    int stillPolls = 0;
    CachedBackground background;
};

} // namespace mavik
