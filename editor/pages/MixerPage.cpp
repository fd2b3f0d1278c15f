/*
 * Lays out and runs the mixer half of the editor: one row per playable slot, five strips, and the
 * page that owns both. Kind, group and sequencer mode edits go out through ctx.edits; news comes
 * back as EditorMail, which MixerPage::receive uses for its flashes and then delivers to the rows
 * and strips. A timer drives stepMeters, which takes levels from the engine; stepAndRepaintMeters
 * repaints the rows that changed, and paintOverChildren draws the stored values. Still artwork,
 * routing lines included, sits in cached backgrounds that must be marked dirty when what they show
 * changes.
 */
#include "editor/pages/MixerPage.h"

#include "core/DrumKind.h"
#include "core/ParameterIndices.h"
#include "editor/ValueTexts.h"
#include "editor/look/LookSwitches.h"
#include "core/ParameterSheet.h"
#include "plugin/EditSurface.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{
namespace
{
// The order is a contract: an item's index goes to drumKindFromInt, and toInt of a slot's kind
// comes back as an index, so "snare" at 3 has to be the kind numbered 3.
const juce::StringArray& kindWords()
{
    static const juce::StringArray words { "kick", "hihat", "tom", "snare", "cymbal", "sample", "flex" };
    return words;
}

// The chooser sits where the distortion knob's caption would be, so its own text
// names the knob above it too.
const juce::StringArray& distortionChooserTexts()
{
    // addChoice gets these beside distortionKindItems(), so both lists need the same order and
    // length.
    static const juce::StringArray texts { "dist 1", "dist 2", "dist: tube", "dist: crush", "dist: quad" };
    return texts;
}

// Two octaves, looked up by noteText with the note modulo 24: note 13 reads "C#2" and note 24 is
// "C" again.
constexpr const char* noteNames[24] = { "C",  "C#",  "D",  "D#",  "E",  "F",  "F#",  "G",  "G#",  "A",  "A#",  "B",
                                        "C2", "C#2", "D2", "D#2", "E2", "F2", "F#2", "G2", "G#2", "A2", "A#2", "B2" };

// Moving rowX or rowTop does not move the meter bars: their x (width + 75 - 162) and top (17 +
// rowHeight * i) are spelled out in both stepAndRepaintMeters and paintOverChildren and have to be
// changed there by hand.
constexpr int rowX = 75, rowTop = 10, rowHeight = 42;
constexpr int volumeX = 313, panX = 348;

/** A strip's knob: the local it turns and where; its caption is the parameter sheet's. */
struct StripKnob
{
    // Counted within the strip's block; getParameterOffset() is added to it to test the mail for a
    // change.
    int local, x;
    bool centreBased;
};

struct StripLayout
{
    int block;
    const char* title;
    std::vector<StripKnob> knobs;
    int choiceX; // -1: none
};

// The order of the entries matters beyond this table: the page's stripBounds and the titles in
// drawBackground are matched to the strips by index, and drawBackground takes the last strip as
// the main bus. A new entry also needs a rectangle in stripBounds.
const std::vector<StripLayout>& stripLayouts()
{
    static const std::vector<StripLayout> layouts = {
        { ParamBlocks::group1,
          "grp 1",
          { { StripParam::drive, 30, true },
            { StripParam::dist, 73, false },
            { StripParam::echoSend, 116, false },
            { StripParam::reverbSend, 159, false },
            { StripParam::limiter, 202, false } },
          66 },
        { ParamBlocks::group2,
          "grp 2",
          { { StripParam::limiter, 30, false },
            { StripParam::reverbSend, 73, false },
            { StripParam::echoSend, 116, false },
            { StripParam::dist, 159, false },
            { StripParam::drive, 202, true } },
          152 },
        { ParamBlocks::reverb,
          "reverb",
          { { ReverbParam::size, 30, false },
            { ReverbParam::color, 73, true },
            { ReverbParam::gate, 116, false },
            { ReverbParam::ducking, 159, false } },
          -1 },
        { ParamBlocks::echo,
          "echo",
          { { EchoParam::feedback, 30, false },
            { EchoParam::time, 73, false },
            { EchoParam::color, 116, false },
            { EchoParam::stereo, 159, false } },
          -1 },
        { ParamBlocks::mainStrip,
          "main",
          { { StripParam::dist, 151, false },
            { StripParam::compressor, 194, false },
            { StripParam::limiter, 237, false },
            { StripParam::velocity, 280, false } },
          141 },
    };
    return layouts;
}
} // namespace

//==============================================================================
MixerRow::MixerRow (const PageContext& context, int slot) : SlotPage (context, "MixerSection", slot)
{
    setOpaque (false);
    auto& processor = *ctx.processor;
    const auto word = ValueTexts::slotKindLabel (processor.engine().slot (slot).getKind());
    setName (word);

    selectButton = std::make_unique<PanelButton> (
        word, ctx.fonts().small, getHub(),
        [this] (PanelButton& b) {
            juce::ignoreUnused (b);
            // On the row already selected this only lights the button again, so a click cannot
            // leave the mixer without a selected row.
            select (true);
        },
        PanelButton::Style { true, true, false });
    selectButton->setBounds (10, 9, 50, 25);
    addAndMakeVisible (*selectButton);

    kind = std::make_unique<ChoiceBox> ("kind", ctx.fonts().medium, -1, getHub());
    kind->setItems (kindWords(), kindWords());
    kind->setBounds (100, 8, 145, 26);
    kind->onChange = [this] (ChoiceBox& c) {
        // The drum is replaced before lookChanged goes out, so that a listener re-reading the slot
        // finds the new kind.
        ctx.edits->setSlotKind (slotIndex, drumKindFromInt (choiceIndex ((float) c.getValue())));
        getHub()->publish (Events::lookChanged, 1);
        select (true);
    };
    addAndMakeVisible (*kind);

    group = std::make_unique<ChoiceBox> ("group", ctx.fonts().small, -1, getHub());
    group->setItems ({ "grp 1", "grp 2" }, { "grp 1", "grp 2" });
    group->setBounds (260, 15, 50, 11);
    // The routing lines are part of the page's cached background, which goes stale only on a look
    // change; without the event the row's line would stay on the old group's side.
    group->onChange = [this] (ChoiceBox& c) {
        ctx.edits->setSlotGroup (slotIndex, choiceIndex ((float) c.getValue()));
        getHub()->publish (Events::lookChanged, 1);
    };
    addAndMakeVisible (*group);

    const int offset = getParameterOffset();
    // The mixer shows no read-out: its knobs say their value in a bubble while they move
    // and while the mouse rests on them.
    auto* volume = addKnob (volumeX, 6, SlotParam::volume, {}, 30, false, offset);
    volume->textFromValueFunction = [] (double v) { return "volume " + juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    volume->setPopupDisplayEnabled (true, true, this);
    auto* pan = addKnob (panX, 6, SlotParam::pan, {}, 30, true, offset);
    // 0.5 is the middle: 0.25 gives -50 and reads "pan L 50", 1.0 reads "pan R 100". Rounding
    // comes before the test, so 0.502 (0.4 before rounding) still says "pan center".
    pan->textFromValueFunction = [] (double v) {
        const int side = juce::roundToInt ((v - 0.5) * 200.0);
        return side == 0 ? juce::String ("pan center") : "pan " + juce::String (side < 0 ? "L " : "R ") + juce::String (std::abs (side));
    };
    pan->setPopupDisplayEnabled (true, true, this);
    // Comes last because it writes to the button, both boxes and the knobs made above.
    refreshFromSlot();
}

void MixerRow::refreshFromSlot()
{
    auto& processor = *ctx.processor;
    const auto k = processor.engine().slot (slotIndex).getKind();
    const auto word = ValueTexts::slotKindLabel (k);
    setName (word);
    selectButton->setName (word);
    selectButton->repaint();
    // A slot without a drum selects no item: the box says "empty" and its first click gives a kind.
    const bool playable = isKnownKind (k) && k != DrumKind::empty;
    kind->setText (playable ? juce::String() : word);
    // The size, 7, is one past the last item's index, so it matches none of them.
    kind->setValue (choiceValue (playable ? toInt (k) : (int) kindWords().size()));
    group->setValue (choiceValue (processor.engine().slotBus (slotIndex).group.load()));
    refreshAllControls (getParameterOffset());
    background.markDirty();
    repaint();
}

// Keeps the selection exclusive without a central owner: the row marks itself, then calls select
// (false) on each sibling, which returns before reaching its own siblings, so the calls go one
// level deep. The announcement comes last, when the others are already deselected.
void MixerRow::select (bool on, bool announce)
{
    if (selected && on)
    {
        selectButton->setToggleState (true);
        return;
    }
    selected = on;
    selectButton->setToggleState (on);
    if (! on)
        return;
    for (auto* s : siblings)
        s->select (false);
    if (announce)
        getHub()->publish (Events::drumSlotSelected, slotIndex);
}

void MixerRow::receive (const EditorMail& mail)
{
    if (mail.lookChanged)
        background.markDirty();
    if (mail.coloursChanged)
    {
        // This re-reads volume and pan along with the rest, so the single parameter tests below
        // can be left out.
        refreshFromSlot();
        return;
    }
    for (int local : { SlotParam::volume, SlotParam::pan })
        if (mail.parameterChanged (getParameterOffset() + local))
            queueParameterRefresh (local);
    flushParameterRefresh (getParameterOffset());
}

void MixerRow::paint (juce::Graphics& g)
{
    background.paint (g, getWidth(), getHeight(),
                      [this] (juce::Graphics& bg) { drawSection (bg, 5, 5, getWidth() - 10, getHeight() - 10, 3.0f, {}, true, 0); });
}

void MixerRow::mouseDown (const juce::MouseEvent& e)
{
    // In JUCE a click on a child does not reach its parent's mouseDown, so rows and strips open
    // the menu themselves.
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        showSettingsMenu();
}

//==============================================================================
MixerStripPanel::MixerStripPanel (const PageContext& context, int block, const juce::String& t)
    : SlotPage (context, "MixerGroup", block), title (t)
{
    setOpaque (false);
    // SlotPage was given the block number as its slot index, which is why paint can compare
    // slotIndex with ParamBlocks::mainStrip.
    const int offset = getParameterOffset();
    for (const auto& layout : stripLayouts())
    {
        if (layout.block != block)
            continue;
        for (const auto& k : layout.knobs)
        {
            // A local the sheet does not list still gets its knob, with an empty caption; its
            // bubble then shows the percentage alone.
            const auto* row = findStripParameter (block, k.local);
            const juce::String caption = row != nullptr ? row->caption : "";
            auto* knob = addKnob (k.x, 4, k.local, caption, 30, k.centreBased, offset);
            // The strips' amounts have no unit of their own: they read as a share of their range.
            knob->textFromValueFunction = [caption] (double v) {
                return caption + " " + juce::String (juce::roundToInt (v * 100.0)) + " %";
            };
            knob->setPopupDisplayEnabled (true, true, this);
        }
        // For group 1, 66 - 5 = 61, so the box runs from 61 to 119, around the distortion knob at
        // 73.
        if (layout.choiceX >= 0)
            addChoice (layout.choiceX - 5, 33, 58, StripParam::distType, distortionKindItems(), distortionChooserTexts(), offset);
    }
    // paint draws the captions of these sliders from the same origin, 40 and 11, so the two have
    // to move together.
    if (block == ParamBlocks::mainStrip)
    {
        addSlider (40, 11, StripParam::eqLow, "kGroupEqLow", offset);
        addSlider (40, 21, StripParam::eqMid, "kGroupEqMid", offset);
        addSlider (40, 31, StripParam::eqHigh, "kGroupEqHigh", offset);
    }
}

void MixerStripPanel::receive (const EditorMail& mail)
{
    const int offset = getParameterOffset();
    if (mail.coloursChanged)
    {
        refreshAllControls (offset);
        return;
    }
    for (int i = 0; i < numLocals; ++i)
        if (mail.parameterChanged (offset + i))
            queueParameterRefresh (i);
    flushParameterRefresh (offset);
}

void MixerStripPanel::paint (juce::Graphics& g)
{
    if (slotIndex == ParamBlocks::mainStrip)
        drawEqCaptions (g, 40, 11);
}

void MixerStripPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        showSettingsMenu();
}

//==============================================================================
MixerPage::MixerPage (const PageContext& context, int w) : Page (context, "MixerPage"), width (w)
{
    // An opaque component must fill its whole area in paint; the cached page background does that
    // here.
    setOpaque (true);
    for (const auto& layout : stripLayouts())
        strips.push_back (std::make_unique<MixerStripPanel> (ctx, layout.block, layout.title));

    const auto& seq = ctx.processor->sequencer();
    modeButton = std::make_unique<PanelButton> (
        "sequencer mode", ctx.fonts().small, getHub(), [this] (PanelButton& b) { ctx.edits->setSequencerMode (b.getToggleState()); },
        PanelButton::Style { true, true, true });
    modeButton->setToggleState (seq.sequencerOn.load());
    pageButton = std::make_unique<PanelButton> (
        "sequencer page", ctx.fonts().small, getHub(), [this] (PanelButton&) { getHub()->publish (Events::pageToggle, 1); },
        PanelButton::Style { false, true, true });

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        rows.push_back (std::make_unique<MixerRow> (ctx, i));
        rows.back()->setBounds (rowX, rowTop + rowHeight * i, 390, rowHeight);
        addAndMakeVisible (*rows.back());
    }
    // A second pass, because the siblings are raw pointers and the rows must all exist before they
    // can be linked. The rows own nothing through them.
    for (auto& r : rows)
    {
        std::vector<MixerRow*> others;
        for (auto& o : rows)
            if (o != r)
                others.push_back (o.get());
        r->setSiblings (std::move (others));
    }

    const int half = width / 2;
    // In the order of stripLayouts(): both groups, then reverb and echo inset further, then main,
    // centred. With a width of 540, half is 270 and main gets x = (540 - 325) / 2 = 107.
    const juce::Rectangle<int> stripBounds[] = { { 15, 435, half - 30, 50 },
                                                 { half + 15, 435, half - 30, 50 },
                                                 { 30, 490, half - 60, 50 },
                                                 { half + 30, 490, half - 60, 50 },
                                                 { (width - (half + 55)) / 2, 545, half + 55, 50 } };
    for (size_t i = 0; i < strips.size(); ++i)
    {
        strips[i]->setBounds (stripBounds[i]);
        addAndMakeVisible (*strips[i]);
    }

    // The first step matters even in silence: flash starts at 0, which draws the notes fully
    // transparent, and stepMeters lifts it to its floor of 0.3.
    repaintTimer.start (100);
    // The meters and note flashes step and repaint from here, not from every paint.
    repaintTimer.add (this);
    // Only rows whose flash or meter looks different are repainted: a still mixer
    // costs the window nothing.
    repaintTimer.skip = [this] (juce::Component*) {
        stepAndRepaintMeters();
        return true;
    };

    modeButton->setBounds (510, 40, 25, 150);
    pageButton->setBounds (510, 200, 25, 150);
    addAndMakeVisible (*modeButton);
    addAndMakeVisible (*pageButton);
}

MixerPage::~MixerPage()
{
    // The timer's callback uses the page and its arrays, so it stops before anything is torn down.
    // The sibling lists are emptied before the rows go, so that no row is left pointing at a
    // destroyed one.
    repaintTimer.stop();
    retire();
    for (auto& r : rows)
        r->setSiblings ({});
    rows.clear();
    strips.clear();
}

juce::String MixerPage::noteText (int slot) const
{
    const auto& kit = ctx.processor->kit();
    const int n = kit.firstNote[(size_t) slot].load();
    auto text = juce::String (noteNames[n % 24]);
    // The second name is the next semitone, wrapped in its turn: a hi-hat at note 23 reads "B2,
    // C".
    if (kit.kindOf (slot) == DrumKind::hihat)
        text << ", " << noteNames[(n + 1) % 24];
    return text;
}

// drawBackground works out the same two x values for its lanes, so a change here belongs there
// too.
int MixerPage::laneOf (int slot) const { return ctx.processor->engine().slotBus (slot).group.load() == 1 ? width - 45 : 30; }

void MixerPage::enableSectionButtons()
{
    for (auto& r : rows)
        r->enableSelectButton();
}

// An n out of range, such as the -1 of selectedSection, changes nothing. A row that is selected
// but unlit does go on to select, which lights its button again.
void MixerPage::selectSection (int n)
{
    if (n < 0 || n >= (int) rows.size())
        return;
    auto& r = *rows[(size_t) n];
    if (r.isSelected() && r.isLit())
        return;
    r.select (true, false);
}

// A selection already there only has its button lit again, with no announcement; the fall back to
// the first row does announce its slot.
bool MixerPage::ensureOneSelected()
{
    for (auto& r : rows)
        if (r->isSelected())
        {
            r->select (true);
            return false;
        }
    rows.front()->select (true);
    return true;
}

int MixerPage::selectedSection() const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->isSelected())
            return (int) i;
    return -1;
}

// Relies on firstNote rising from slot to slot. A note between two first notes belongs to the
// earlier slot: with a hi-hat at 6 and the next slot at 8, note 7 passes 6, meets 8 and lights the
// hi-hat.
void MixerPage::lightSlotOfNote (int note)
{
    const auto& kit = ctx.processor->kit();
    if (note < kit.firstNote[0].load())
        return;
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const int first = kit.firstNote[(size_t) i].load();
        if (first == note)
        {
            flash[(size_t) i] = 1.0f;
            return;
        }
        if (first > note)
        {
            // firstNote[0] is loaded a second time in this loop and may have changed since the
            // test at the top; the check keeps the index from becoming -1.
            if (i > 0)
                flash[(size_t) (i - 1)] = 1.0f;
            return;
        }
    }
}

void MixerPage::stepAndRepaintMeters()
{
    const auto changed = stepMeters();
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        if ((changed & (1u << i)) == 0)
            continue;
        // These two areas have to cover what paintOverChildren draws for the row: the note, whose
        // baseline lies 16 below this top, and the 3 by 28 meter. Anything drawn outside them
        // would leave stale pixels.
        repaint (rowX + 63, rowTop + rowHeight * i + 12, 40, 20);
        repaint (width + 75 - 162, 17 + rowHeight * i, 3, 28);
    }
    // Meters at rest wake nothing until a drum is hit again (every sound starts with one).
    if (changed == 0 && metersAtRest())
        repaintTimer.stop();
}

bool MixerPage::metersAtRest() const
{
    // Exact comparisons work because stepMeters sets small levels and peaks to 0 and holds flash
    // at 0.3f. Without those limits the timer would run on long after the last visible change.
    for (size_t s = 0; s < (size_t) numPlayableSlots; ++s)
        if (level[s] != 0.0f || peak[s] != 0.0f || flash[s] > 0.3f)
            return false;
    return true;
}

void MixerPage::receive (const EditorMail& mail)
{
    const bool wake = (mail.notesHit.any() || mail.auditioned != 0) && ! repaintTimer.isRunning();
    for (int note = 0; note <= 24; ++note)
        if (mail.notesHit.test ((size_t) note))
            lightSlotOfNote (note);
    // One bit per slot: a value of 5, binary 101, flashes slots 0 and 2.
    for (int slot = 0; slot < (int) flash.size(); ++slot)
        if ((mail.auditioned >> slot) & 1u)
            flash[(size_t) slot] = 1.0f;
    if (wake)
    {
        // The hit shows now, not a step later.
        stepAndRepaintMeters();
        // Must follow the step, since a step that finds nothing changed and all at rest stops the
        // timer. The step also means that a fresh flash of 1.0 is first painted at 0.8.
        repaintTimer.start (100);
    }
    for (auto& r : rows)
        r->deliver (mail);
    for (auto& s : strips)
        s->deliver (mail);
    if (mail.lookChanged)
        background.markDirty();
    if (mail.coloursChanged)
    {
        modeButton->setToggleState (ctx.processor->sequencer().sequencerOn.load());
        repaint();
    }
}

// Every call moves the animation on and uses up the engine's readings, so an extra call makes the
// meters fall faster. A flash of 1.0 reaches its floor in six steps: the fifth gives 0.33, the
// sixth would give 0.26 and is held at 0.3.
unsigned MixerPage::stepMeters()
{
    auto& engine = ctx.processor->engine();
    unsigned changed = 0;
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const auto s = (size_t) i;
        hold[s] -= 1;
        level[s] *= 0.8f;
        // A new peak sets hold to 10, so the mark stands still for nine steps. From the tenth it
        // closes 15 % of its gap to the level each time: 1.0 above a level of 0 drops to 0.85.
        if (hold[s] < 1)
            peak[s] -= (peak[s] - level[s]) * 0.15f;
        // Reading and clearing in one atomic operation means that a level written in between is
        // not lost.
        const float m = engine.slotBus (i).meterLevel.exchange (0.0f, std::memory_order_relaxed);
        level[s] = std::max (level[s], m);
        if (m > peak[s])
        {
            peak[s] = m;
            hold[s] = 10;
        }
        // A bar under a hundredth of a pixel shows nothing; ending there lets a
        // fading meter come to rest instead of shrinking forever.
        if (28.0f * level[s] < 0.01f)
            level[s] = 0.0f;
        if (28.0f * peak[s] < 0.01f)
            peak[s] = 0.0f;
        flash[s] = std::max (0.3f, flash[s] * 0.8f);

        // What the row draws, as finely as anti-aliasing can show it.
        const auto alpha = (int) juce::Colours::white.withAlpha (flash[s]).getAlpha();
        // Counted in 64ths of a pixel of the 28 pixel bar: a level of 0.5 gives 896. Comparing
        // whole numbers ends the repaints once the change is too small to see, even while the
        // floats still move.
        const auto levelShown = juce::roundToInt (28.0f * 64.0f * level[s]);
        const auto peakShown = juce::roundToInt (28.0f * 64.0f * peak[s]);
        if (alpha != shownAlpha[s] || levelShown != shownLevel[s] || peakShown != shownPeak[s])
            changed |= 1u << i;
        shownAlpha[s] = alpha;
        shownLevel[s] = levelShown;
        shownPeak[s] = peakShown;
    }
    return changed;
}

void MixerPage::drawBackground (juce::Graphics& g)
{
    const int height = getHeight();
    drawPageBackground (g, width, height, EditorImage::panelClouds);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x30000000), 0.0f, 0.0f, juce::Colours::transparentBlack, 15.0f, 0.0f, false));
    g.fillRect (0, 0, 30, height);

    const bool shadows = LookSwitches::drawShadows.load();
    // The shadow is two offset strokes, a wide one and a narrow one that darkens its core. It goes
    // first so that the line itself lies on top.
    auto stroke = [&] (const juce::Path& p, juce::uint8 shadowAlpha) {
        if (shadows)
        {
            g.setColour (juce::Colours::black.withAlpha (shadowAlpha));
            const auto t = juce::AffineTransform::translation (2.5f, 2.5f);
            g.strokePath (p, juce::PathStrokeType (5.0f), t);
            g.strokePath (p, juce::PathStrokeType (1.0f), t);
        }
        g.setColour (colour (ColourRole::pointer));
        g.strokePath (p, juce::PathStrokeType (2.0f));
    };

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const float y = (float) (30 + rowHeight * i);
        const bool right = ctx.processor->engine().slotBus (i).group.load() == 1;
        const float start = right ? (float) (width - 120) : 120.0f;
        const float lane = right ? (float) (width - 45) : 30.0f;
        juce::Path p;
        p.startNewSubPath (start, y);
        p.cubicTo (lane, y, lane, y, lane, y + 35.0f);
        // The lane runs on to 475, inside the group strips that begin at 435. Their sections are
        // drawn later in this method, over the line ends, so that order has to stay.
        p.lineTo (lane, 475.0f);
        stroke (p, 0x14);
    }
    for (int r = 0; r < 2; ++r)
        for (int s : { -1, 1 })
        {
            const float y = 435.0f + 22.5f + 55.0f * (float) r;
            // Keeps the four lines apart on their way to the main strip: 100 / 32 is cut to 3 for
            // the groups and 100 / 16 to 6 for reverb and echo, giving centre -6, -3, +3 and +6.
            const int d = (int) (100.0f * (float) s / (r == 0 ? 32.0f : 16.0f));
            const float cx = (float) (width / 2 + d);
            juce::Path p;
            p.startNewSubPath ((float) (width / 2 + 100 * s), y);
            p.cubicTo (cx, y, cx, y, cx, (float) (height - 50));
            stroke (p, 0x10);
        }

    for (size_t i = 0; i < strips.size(); ++i)
    {
        const auto b = strips[i]->getBounds();
        const bool isMain = i == strips.size() - 1;
        drawSection (g, b.getX(), b.getY(), b.getWidth(), 45, 3.0f, {}, ! isMain, 0);
        g.setColour (colour (ColourRole::text).withAlpha (0.55f));
        g.setFont (ctx.fonts().small);
        g.drawText (stripLayouts()[i].title, b.getX() + 4, b.getY() + 33, 40, 10, juce::Justification::centredLeft, false);
    }

    // The rows' two knobs carry no captions of their own: one heading names each column.
    g.setColour (colour (ColourRole::text));
    g.setFont (ctx.fonts().small);
    g.drawText ("vol", rowX + volumeX - 5, 3, 40, 11, juce::Justification::centred, false);
    g.drawText ("pan", rowX + panX - 5, 3, 40, 11, juce::Justification::centred, false);

    // This corner patch marks the 30 by 30 area where mouseDown opens the settings menu on a plain
    // click. The casts select the 0 to 255 form of alpha: 0x14 is 20 of 255, about 8 %.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle ((float) (width - 30), 0.0f, 30.0f, 30.0f, 2.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    for (float x : { (float) width - 24.5f, (float) width - 16.5f, (float) width - 8.5f })
        g.fillEllipse (x - 2.5f, 12.5f - 2.5f, 5.0f, 5.0f);
}

void MixerPage::paint (juce::Graphics& g)
{
    background.paint (g, width, getHeight(), [this] (juce::Graphics& bg) { drawBackground (bg); });
}

// Notes and meters change with the steps, so they stay out of the cached background, and they are
// drawn here because the rows, being children, would paint over them in paint.
void MixerPage::paintOverChildren (juce::Graphics& g)
{
    g.setFont (ctx.fonts().medium);
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const int y = rowTop + rowHeight * i;
        g.setColour (colour (ColourRole::pointer).withAlpha (flash[(size_t) i]));
        g.drawSingleLineText (noteText (i), rowX + 65, y + 28);

        const int mx = width + 75 - 162, my = 17 + rowHeight * i;
        const float l = level[(size_t) i], p = peak[(size_t) i];
        g.setColour (colour (ColourRole::valueArc));
        // The bar grows upwards from its base at my + 28: a level of 0.5 starts 14 below the top
        // and is 14 high.
        g.fillRect ((float) mx, (float) my + 28.0f - 28.0f * l, 3.0f, 28.0f * l);
        if (28.0f * p > 0.01f)
        {
            g.setColour (colour (ColourRole::pointer));
            // Hangs down from the peak's height, 1.5 thick, or thinner close to the base so that
            // it does not reach below the meter.
            g.fillRect ((float) mx, (float) my + 28.0f - 28.0f * p, 3.0f, std::min (28.0f * p, 1.5f));
        }
    }
}

void MixerPage::mouseDown (const juce::MouseEvent& e)
{
    if (asksForSettings (e) || (width - e.x < 30 && e.y < 30))
        showSettingsMenu();
}

} // namespace mavik
