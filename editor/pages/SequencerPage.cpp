/*
 * Builds a step grid over the sequencer data and turns clicks, knob moves, pastes and file drags
 * into calls on the shared edit surface or into MIDI files. Stored cells flow into the buttons
 * through `loadPattern` and back out through `storePattern`, so between those calls the buttons
 * are the working copy that copying and storing read. The page owns the grid, tells it which
 * pattern to show and maps its knobs back to slots. A 40 ms timer follows the play marker, stops
 * itself when the marker stands still and is started again from `receive`.
 */
#include "editor/pages/SequencerPage.h"

#include "editor/ValueTexts.h"
#include "engine/PatternMidi.h"

#include "core/DrumKind.h"
#include "editor/look/LookSwitches.h"
#include "core/ParameterSheet.h"
#include "plugin/EditSurface.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{
namespace
{
constexpr int steps = SequencerData::stepsPerPattern;
// The button columns end at 80 + 16 × 25 = 480, which leaves the strip from 486 to the grid's
// width of 540 for the two chance knobs of each line.
constexpr int stepWidth = 25, lineHeight = 25, stepsX = 80, firstLineY = 51;
constexpr int gridX = 165, gridY = 10, gridWidth = 540;

/** The sequencer page's areas in its layout table. */
enum Area
{
    titleArea,
    selectorArea,
    patternCaptionArea,
    shuffleArea,
    shuffleCaptionArea,
    autoplayArea,
    copyArea,
    pasteArea,
    playCaptionArea,
    playModeArea,
    dragPatternArea,
    dragAllArea,
    modeArea,
    mainPageArea
};
} // namespace

// Buttons are stored row after row, so step `s` of row `r` is entry r × 16 + s. `resized`,
// `cells`, `setCells` and `stepButton` all rely on that order.
SequencerLine::SequencerLine (const juce::String& label, bool isHiHat, juce::Font font, std::shared_ptr<EventHub> hub,
                              std::function<void()> edited)
    : hihat (isHiHat), onEdited (std::move (edited))
{
    setName (label);
    const int rows = hihat ? 2 : 1;
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < steps; ++s)
        {
            // The partner of a hi-hat step is the same step in the other row: for closed step 3 (r
            // = 1, s = 2, entry 18) it is entry 2. It is switched off only when this one has gone
            // on, so switching a step off leaves both off.
            auto button = std::make_unique<PanelButton> (
                juce::String (s + 1), font, hub,
                [this, r, s] (PanelButton& b) {
                    // A hi-hat step is open or closed, never both.
                    if (hihat && b.getToggleState())
                        buttons[(size_t) ((1 - r) * steps + s)]->setToggleState (false);
                    // Runs after the partner has been cleared, because the callback reads the
                    // whole line back through `cells` and must not find both rows on.
                    if (onEdited)
                        onEdited();
                },
                PanelButton::Style { true, false, false });
            addAndMakeVisible (*button);
            buttons.push_back (std::move (button));
        }
}

void SequencerLine::resized()
{
    // The offsets leave a small gap between neighbours: step index 4 in the lower row gets x = 80
    // + 100 + 1 = 181, y = 25 + 2 = 27 and a size of 23 × 22.
    const int rows = hihat ? 2 : 1;
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < steps; ++s)
            buttons[(size_t) (r * steps + s)]->setBounds (stepsX + s * stepWidth + 1, r * lineHeight + 2, stepWidth - 2, lineHeight - 3);
}

// Reads the buttons, not the sequencer. A line that is no hi-hat reports `open` as false
// throughout; on a hi-hat the open row is asked first and would win if both were on.
std::array<SequencerLine::Cell, steps> SequencerLine::cells() const
{
    std::array<Cell, steps> out {};
    for (int s = 0; s < steps; ++s)
    {
        if (! hihat)
        {
            out[(size_t) s].trigger = buttons[(size_t) s]->getToggleState();
            continue;
        }
        if (buttons[(size_t) s]->getToggleState())
            out[(size_t) s] = { true, true };
        else if (buttons[(size_t) (steps + s)]->getToggleState())
            out[(size_t) s] = { true, false };
    }
    return out;
}

// A hi-hat cell that is open but not triggered lights neither button, so the open flag alone does
// not come back from `cells`. Other lines show the trigger only.
void SequencerLine::setCells (const std::array<Cell, steps>& cells)
{
    for (int s = 0; s < steps; ++s)
    {
        const auto& c = cells[(size_t) s];
        if (! hihat)
        {
            buttons[(size_t) s]->setToggleState (c.trigger);
            continue;
        }
        buttons[(size_t) s]->setToggleState (c.trigger && c.open);
        buttons[(size_t) (steps + s)]->setToggleState (c.trigger && ! c.open);
    }
}

//==============================================================================
SequencerGrid::SequencerGrid (const PageContext& context, std::function<void (juce::Slider*)> knobMoved)
    : Colorable ("sequencerComponent", context.hub), ctx (context)
{
    const auto& kit = ctx.processor->kit();
    const auto& seq = ctx.processor->sequencer();
    int y = firstLineY;
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        // The kind is read once, here: it fixes the line's label and whether it has one row or two
        // for as long as this grid exists.
        const auto kind = kit.kindOf (i);
        const bool hat = kind == DrumKind::hihat;
        // The callback looks up `currentPattern` at the time of the click, so the same lines serve
        // whichever pattern is shown.
        auto line = std::make_unique<SequencerLine> (juce::String (i + 1) + ". " + ValueTexts::slotKindLabel (kind), hat, ctx.fonts().small,
                                                     ctx.hub, [this] { storePattern (currentPattern); });
        line->setBounds (0, y, stepsX + steps * stepWidth, hat ? 2 * lineHeight : lineHeight);
        addAndMakeVisible (*line);
        lines.push_back (std::move (line));

        // One knob goes into each list per slot, so the index in `extra` and `skip` is the slot
        // number that `extraKnob` and `skipKnob` expect.
        for (auto* list : { &extra, &skip })
        {
            auto knob = std::make_unique<Knob> (list == &extra ? "extra" : "skip", false);
            knob->setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, false);
            knob->setBounds (list == &extra ? 486 : 511, y + 1, 23, 23);
            const auto& chances = list == &extra ? seq.extraChance : seq.skipChance;
            // Knobs show twice the stored chance: a chance of 0.25 stands at 0.5.
            // `SequencerPage::sliderValueChanged` halves it again, and the two factors must stay
            // each other's inverse.
            knob->setValue (2.0 * (double) chances[(size_t) i].load(), juce::dontSendNotification);
            // The raw pointer stays valid because the knob owns this callback, and moving the
            // `unique_ptr` into the list does not move the knob.
            knob->onValueChange = [knobMoved, k = knob.get()] { knobMoved (k); };
            addAndMakeVisible (*knob);
            list->push_back (std::move (knob));
        }
        y += hat ? 2 * lineHeight : lineHeight;
        // `preferredHeight` adds 25 pixels for each line counted here, so the page can size the
        // grid only after this constructor has run.
        hihatLines += hat ? 1 : 0;
    }
    // Needs a line for every playable slot, so it comes after the loop.
    loadPattern();
}

// A number out of range is clamped to the nearest pattern. Edits already shown need no saving
// first, since each click stores the pattern at once.
void SequencerGrid::setCurrentPattern (int pattern)
{
    currentPattern = juce::jlimit (0, SequencerData::numPatterns - 1, pattern);
    loadPattern();
    repaint();
}

// Replaces whatever the buttons show with the stored cells, each flag read with its own atomic
// load.
void SequencerGrid::loadPattern()
{
    const auto& seq = ctx.processor->sequencer();
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        std::array<SequencerLine::Cell, steps> cells {};
        for (int s = 0; s < steps; ++s)
        {
            const auto& c = seq.cells[(size_t) SequencerData::cellIndex (currentPattern, s, i)];
            cells[(size_t) s] = { c.trigger.load(), c.open.load() };
        }
        lines[(size_t) i]->setCells (cells);
    }
}

void SequencerGrid::storePattern (int pattern)
{
    // A click or a paste changes the pattern in one undo step.
    const EditSurface::Step step (*ctx.edits);
    // Every cell of every slot is written, not just the one clicked, so the lines must hold the
    // complete pattern before this is called. `step` is a named local so that it lives until the
    // function returns and spans all these calls.
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const auto cells = lines[(size_t) i]->cells();
        for (int s = 0; s < steps; ++s)
            ctx.edits->setCell (pattern, s, i, cells[(size_t) s].trigger, cells[(size_t) s].open);
    }
    repaint();
}

// Takes the cells from the buttons into a clipboard owned by the grid, which therefore outlasts a
// change of pattern. The extra and skip chances are not part of it.
void SequencerGrid::copyPattern()
{
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const auto cells = lines[(size_t) i]->cells();
        for (int s = 0; s < steps; ++s)
            clipboard[(size_t) (s * numPlayableSlots + i)] = cells[(size_t) s];
    }
    clipboardFull = true;
}

void SequencerGrid::pastePattern()
{
    // Without this an unused clipboard, whose cells are all off, would wipe the shown pattern.
    if (! clipboardFull)
        return;
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        std::array<SequencerLine::Cell, steps> cells {};
        for (int s = 0; s < steps; ++s)
            cells[(size_t) s] = clipboard[(size_t) (s * numPlayableSlots + i)];
        // The lines are filled first because `storePattern` takes its cells from them.
        lines[(size_t) i]->setCells (cells);
    }
    storePattern (currentPattern);
}

// The position counts in steps, so 3.5 gives 87 (87.5 cut to a whole pixel) + 80 = 167.
int SequencerGrid::markerX() const
{
    const auto& seq = ctx.processor->sequencer();
    // Loaded once into a local, so both tests below judge the same value even if playback moves on
    // in between.
    const int playing = seq.playingPattern.load();
    if (playing < 0 || playing != currentPattern)
        return -1;
    return (int) (seq.playPosition.load() * (float) stepWidth) + stepsX;
}

// Going from x = 167 to 170 repaints two strips, one to erase and one to draw; when the marker
// appears or vanishes, the side that is -1 is left out.
bool SequencerGrid::followMarker()
{
    const int x = markerX();
    if (x == shownMarkerX)
        return false;
    // The strip's top, width and height must match the rectangle in `paintOverChildren`, or
    // remains of the old marker would stay on screen.
    for (const int at : { shownMarkerX, x })
        if (at >= 0)
            repaint (at, 50, 5, getHeight() - 50);
    shownMarkerX = x;
    return true;
}

void SequencerGrid::paint (juce::Graphics& g)
{
    const auto& c = getColours();
    const int height = getHeight();
    g.setColour (c[ColourRole::smallSectionFill].withAlpha (0.85f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // Shades steps 1 to 4 and, below, 9 to 12, so that groups of four can be told apart.
    g.fillRect (stepsX, 50, 4 * stepWidth, height - 50);
    g.fillRect (stepsX + 8 * stepWidth, 50, 4 * stepWidth, height - 50);

    g.setFont (ctx.fonts().small);
    g.setColour (c[ColourRole::text]);
    for (int s = 0; s < steps; ++s)
        g.drawText (juce::String (s + 1), stepsX + s * stepWidth, 34, stepWidth, 14, juce::Justification::centred, false);
    // One letter per line, in columns with the same x and width as the knobs beneath them.
    g.drawFittedText ("e\nx\nt\nr\na", 486, 2, 23, 48, juce::Justification::centredBottom, 5);
    g.drawFittedText ("s\nk\ni\np", 511, 2, 23, 48, juce::Justification::centredBottom, 4);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& line = *lines[i];
        const int y = line.getY();
        // The rule separates a line from the one above, so the first has none; it spans the label
        // column only.
        if (i > 0)
        {
            g.setColour (c[ColourRole::rim]);
            g.drawHorizontalLine (y, 0.0f, (float) stepsX);
        }
        g.setColour (c[ColourRole::text]);
        if (line.isHiHat())
        {
            g.drawText (line.getName(), 0, y, 50, 2 * lineHeight, juce::Justification::centredRight, false);
            g.drawText ("open", 0, y, stepsX - 4, lineHeight, juce::Justification::centredRight, false);
            g.drawText ("closed", 0, y + lineHeight, stepsX - 4, lineHeight, juce::Justification::centredRight, false);
        }
        else
        {
            g.drawText (line.getName(), 0, y, stepsX - 4, lineHeight, juce::Justification::centredRight, false);
        }
    }
}

// The marker is drawn here and not in `paint`, because the step buttons are children and would
// cover it.
void SequencerGrid::paintOverChildren (juce::Graphics& g)
{
    const int x = markerX();
    if (x < 0)
        return;
    // The cast selects the overload that takes alpha from 0 to 255, here 48, or about a fifth
    // opaque.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x30));
    g.fillRect (x, 50, 5, getHeight() - 50);
}

//==============================================================================
MidiDragButton::MidiDragButton (const juce::String& text, juce::Font font, std::shared_ptr<EventHub> hub,
                                std::function<juce::StringArray()> write)
    : PanelButton (text, font, std::move (hub), {}, PanelButton::Style {}), writeFiles (std::move (write))
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

// Drag events keep coming while the mouse moves; the flag lets only the first one past 6 pixels
// write files and start a drag, and the distance keeps a slightly shaky click from doing so.
void MidiDragButton::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging || e.getDistanceFromDragStart() < 6)
        return;
    dragging = true;
    const auto files = writeFiles();
    // Passing false means the receiver may not move the files, only copy them. The flag falls when
    // the drag completes, or at once if there was nothing to carry.
    if (! files.isEmpty())
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this, [this] { dragging = false; });
    else
        dragging = false;
}

void MidiDragButton::mouseUp (const juce::MouseEvent& e)
{
    PanelButton::mouseUp (e);
    dragging = false;
}

// A new, not yet existing folder per call keeps files handed over by an earlier drag from being
// overwritten.
juce::StringArray SequencerPage::writePatternFiles (bool all)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("mavik-patterns", {}, false);
    if (! folder.createDirectory())
        return {};
    const auto& data = ctx.processor->sequencer();
    // 120 stands in while no positive host tempo is known.
    const double bpm = ProcessWide::hostBpm.load() > 0.0 ? ProcessWide::hostBpm.load() : 120.0;
    juce::StringArray files;
    const int current = stepGrid->getCurrentPattern();
    // With `all` false both bounds are the shown pattern and the loop runs once; otherwise it
    // covers 0 to `numPatterns` - 1.
    for (int p = all ? 0 : current; p <= (all ? SequencerData::numPatterns - 1 : current); ++p)
    {
        const auto file = folder.getChildFile (PatternMidi::fileName (p));
        // Written from the stored data, which edits in the grid have already reached. One failure
        // returns an empty list, so a drag never carries part of a set.
        if (! PatternMidi::write (PatternMidi::patternFile (data, ctx.processor->kit(), p, bpm), file))
            return {};
        files.add (file.getFullPathName());
    }
    return files;
}

SequencerPage::SequencerPage (const PageContext& context) : Page (context, "SequencerPage")
{
    setOpaque (true);
    const auto& seq = ctx.processor->sequencer();
    auto& fonts = ctx.fonts();
    // Comes before the controls, whose bounds are looked up with `areaOf`.
    setLayout ({
        Place::area (titleArea, 20, 20, 140, 34),
        Place::area (selectorArea, 245, 545, 400, 40),
        Place::area (patternCaptionArea, 245, 530, 400, 12),
        Place::area (shuffleArea, 185, 535, 40, 40),
        Place::area (shuffleCaptionArea, 175, 576, 60, 12),
        Place::area (autoplayArea, 715, 60, 100, 40),
        Place::area (copyArea, 715, 110, 100, 40),
        Place::area (pasteArea, 715, 160, 100, 40),
        Place::area (playCaptionArea, 715, 212, 100, 12),
        Place::area (playModeArea, 715, 225, 100, 18),
        Place::area (dragPatternArea, 715, 265, 100, 40),
        Place::area (dragAllArea, 715, 315, 100, 40),
        Place::area (modeArea, 970, 40, 25, 150),
        Place::area (mainPageArea, 970, 200, 25, 120),
    });

    stepGrid = std::make_unique<SequencerGrid> (ctx, [this] (juce::Slider* s) { sliderValueChanged (s); });
    // The height depends on the kit: two hi-hat lines make it 300 + 2 × 25 = 350.
    stepGrid->setBounds (gridX, gridY, gridWidth, stepGrid->preferredHeight());
    addAndMakeVisible (*stepGrid);

    selector = std::make_unique<SegmentedButton> ("activePatternButton", fonts.small, getHub(),
                                                  [this] (int segment, SegmentedButton&) { selectPattern (segment); });
    selector->setSegmentCount (SequencerData::numPatterns);
    selector->setBounds (areaOf (selectorArea));
    addAndMakeVisible (*selector);

    const auto push = PanelButton::Style {};
    const auto toggle = PanelButton::Style { true, true, false };
    // The callback uses `mode`, which is created further down; that works because it runs on a
    // click, not during construction. Either way autoplay is switched, the mode button is set on
    // first.
    autoplay = std::make_unique<PanelButton> (
        "autoplay", fonts.medium, getHub(),
        [this] (PanelButton& b) {
            mode->setToggleState (true);
            ctx.edits->setPagePlay (b.getToggleState(), stepGrid->getCurrentPattern());
        },
        toggle);
    copy = std::make_unique<PanelButton> (
        "copy pattern", fonts.medium, getHub(), [this] (PanelButton&) { stepGrid->copyPattern(); }, push);
    paste = std::make_unique<PanelButton> (
        "paste pattern", fonts.medium, getHub(), [this] (PanelButton&) { stepGrid->pastePattern(); }, push);
    dragPattern = std::make_unique<MidiDragButton> ("drag pattern", fonts.medium, getHub(), [this] { return writePatternFiles (false); });
    dragAll = std::make_unique<MidiDragButton> ("drag all 12", fonts.medium, getHub(), [this] { return writePatternFiles (true); });
    dragPattern->setBounds (areaOf (dragPatternArea));
    dragAll->setBounds (areaOf (dragAllArea));
    addAndMakeVisible (*dragPattern);
    addAndMakeVisible (*dragAll);
    autoplay->setBounds (areaOf (autoplayArea));
    copy->setBounds (areaOf (copyArea));
    paste->setBounds (areaOf (pasteArea));

    mode = std::make_unique<PanelButton> (
        "sequencer mode", fonts.small, getHub(), [this] (PanelButton& b) { ctx.edits->setSequencerMode (b.getToggleState()); },
        PanelButton::Style { true, true, true });
    // Only publishes the event; the page does not switch itself.
    mainPage = std::make_unique<PanelButton> (
        "main page", fonts.small, getHub(), [this] (PanelButton&) { getHub()->publish (Events::pageToggle, 0); },
        PanelButton::Style { false, true, true });
    mode->setBounds (areaOf (modeArea));
    mainPage->setBounds (areaOf (mainPageArea));

    playMode = std::make_unique<ChoiceBox> ("playMode", fonts.medium, -1, getHub());
    playMode->setItems ({ "one shot", "loop" }, { "one shot", "loop" });
    playMode->setBounds (areaOf (playModeArea));
    // A negative stored mode is shown as choice 1.
    const int storedMode = seq.playMode.load();
    playMode->setValue (choiceValue (storedMode < 0 ? 1 : storedMode));
    // Attached after the value is set, so that showing the stored mode is not itself taken as an
    // edit.
    playMode->onChange = [this] (ChoiceBox& c) { ctx.edits->setPlayMode (choiceIndex ((float) c.getValue())); };

    shuffle = std::make_unique<Knob> ("shuffle", false);
    configureKnob (*shuffle);
    shuffle->setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, false);
    shuffle->setBounds (areaOf (shuffleArea));
    // Set silently and before the listener is added, for the same reason as the play mode.
    shuffle->setValue (seq.shuffle.load(), juce::dontSendNotification);
    shuffle->addListener (this);

    for (juce::Component* c :
         { (juce::Component*) autoplay.get(), (juce::Component*) copy.get(), (juce::Component*) paste.get(), (juce::Component*) mode.get(),
           (juce::Component*) mainPage.get(), (juce::Component*) playMode.get(), (juce::Component*) shuffle.get() })
        addAndMakeVisible (*c);

    autoplay->setToggleState (seq.pagePlay.load());
    mode->setToggleState (seq.sequencerOn.load());
    selector->setSelectedSegment (stepGrid->getCurrentPattern());

    gridTimer.add (stepGrid.get());
    // The marker's strips are repainted by `followMarker` itself, so the answer is the same on
    // each poll. At 40 ms a poll, the 26th still one in a row stops the timer, just over a second
    // after the last movement.
    gridTimer.skip = [this] (juce::Component*) {
        // A marker that has not moved for a second rests; the editor's tick wakes it.
        if (stepGrid->followMarker())
            stillPolls = 0;
        else if (++stillPolls > 25)
            gridTimer.stop();
        return true;
    };
    gridTimer.start (40);
}

SequencerPage::~SequencerPage()
{
    // The timer's callback reaches into the page and its grid, so it is stopped before anything is
    // taken down.
    gridTimer.stop();
    shuffle->removeListener (this);
    retire();
}

// Moves the grid first, then the selector, and last tells the edit surface which pattern is now
// selected.
void SequencerPage::selectPattern (int pattern)
{
    stepGrid->setCurrentPattern (pattern);
    selector->setSelectedSegment (pattern);
    ctx.edits->followSelectedPattern (pattern);
}

// Serves the shuffle knob as its listener and the grid's knobs through their callbacks. The sender
// is recognised by address, and its place in the list gives the slot.
void SequencerPage::sliderValueChanged (juce::Slider* s)
{
    if (s == shuffle.get())
    {
        ctx.edits->setShuffle ((float) s->getValue());
        return;
    }
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        if (s == &stepGrid->extraKnob (i))
            ctx.edits->setExtraChance (i, 0.5f * (float) s->getValue());
        else if (s == &stepGrid->skipKnob (i))
            ctx.edits->setSkipChance (i, 0.5f * (float) s->getValue());
    }
}

void SequencerPage::receive (const EditorMail& mail)
{
    // Stands before the early return below, so that mail without new colours can also wake a
    // resting marker.
    if (! gridTimer.isRunning() && stepGrid->markerMoved())
    {
        // Otherwise the count left from the last rest would stop the timer again at the first poll
        // without movement.
        stillPolls = 0;
        gridTimer.start (40);
    }
    if (! mail.coloursChanged)
        return;
    // The cached picture holds text and fill in the old colours, so it has to be made anew before
    // the repaint.
    background.markDirty();
    const auto& seq = ctx.processor->sequencer();
    autoplay->setToggleState (seq.pagePlay.load());
    mode->setToggleState (seq.sequencerOn.load());
    stepGrid->loadPattern();
    repaint();
}

void SequencerPage::paint (juce::Graphics& g)
{
    // Holds just the backdrop and the captions; whatever changes with the sequencer is a child
    // component and draws itself.
    background.paint (g, getWidth(), getHeight(), [this] (juce::Graphics& bg) {
        drawPageBackground (bg, getWidth(), getHeight(), EditorImage::panelClouds);
        bg.setColour (colour (ColourRole::text));
        bg.setFont (ctx.fonts().title);
        bg.drawText ("Sequencer", areaOf (titleArea), juce::Justification::centredLeft, false);
        bg.setFont (ctx.fonts().small);
        bg.drawText ("shuffle", areaOf (shuffleCaptionArea), juce::Justification::centredTop, false);
        bg.drawText ("pattern", areaOf (patternCaptionArea), juce::Justification::centredLeft, false);
        bg.drawText ("play", areaOf (playCaptionArea), juce::Justification::centredLeft, false);
    });
}

void SequencerPage::mouseDown (const juce::MouseEvent& e)
{
    // Besides the usual request, a press in the top right corner opens the menu: on a page 1000
    // wide, x from 971 and y up to 29.
    if (asksForSettings (e) || (getWidth() - e.x < 30 && e.y < 30))
        showSettingsMenu();
}

} // namespace mavik
