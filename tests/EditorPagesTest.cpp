/*
 * Drives the editor through its controls, parameters and hub events, then checks what the pages
 * show, what they store and what the drums play. Each test builds its own rig, a processor with an
 * open editor, so nothing carries over between tests. The editor swaps the slot page at a tick, so
 * tests tick after a selection or a kind change, and pump the message loop where timers must run.
 * Sound checks call processBlock by hand and measure one drum's own output channel, by level or by
 * counting zero crossings.
 */
#include "EditorRig.h"
#include "SignalUtils.h"

#include "core/ParameterIndices.h"
#include "editor/pages/CurvePages.h"
#include "editor/pages/DrumKindPages.h"
#include "editor/pages/DrumPage.h"
#include "editor/pages/KickPage.h"
#include "editor/pages/MixerPage.h"
#include "editor/pages/SequencerPage.h"
#include "samples/GrainCloud.h"

#include <gtest/gtest.h>

using namespace mavik;
using test::click;

namespace
{
// Records hub events in the order they arrive, as pairs of id and value. Only the ids passed to
// the constructor are subscribed, so a test that expects an empty log says nothing about other
// events.
struct EventLog : EventListener
{
    EventLog (std::shared_ptr<EventHub> hub, std::initializer_list<int> ids) : EventListener (hub)
    {
        for (int id : ids)
            hub->subscribe (id, this);
    }
    void onEvent (int id, int value) override { events.emplace_back (id, value); }
    std::vector<std::pair<int, int>> events;
};

// Selecting the slot publishes an event and runs one editor tick before the page is read. A page
// of another type throws, which fails the test there instead of handing out a null reference. The
// page belongs to the editor, so the reference must not be used after a tick that replaces the
// page.
template <typename PageType>
PageType& pageOf (test::EditorRig& rig, int slot)
{
    rig.select (slot);
    auto* page = dynamic_cast<PageType*> (rig.editor->getSlotPage());
    if (page == nullptr)
        throw std::runtime_error ("the slot shows another page");
    return *page;
}

// Looks at direct children only, in child order, and returns the first match or null. A control
// nested inside another component is not found.
template <typename T>
T* findChild (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            return t;
    return nullptr;
}

/** Zero crossings per second of a stretch of a signal. */
double crossingRate (const std::vector<float>& v, size_t from, size_t to)
{
    int crossings = 0;
    // Starts one past `from` because each sample is compared with the one before it. Zero counts
    // as positive, so a run of silence adds no crossings, and an empty signal gives a rate of 0.
    for (size_t i = from + 1; i < to && i < v.size(); ++i)
        if ((v[i - 1] < 0.0f) != (v[i] < 0.0f))
            ++crossings;
    // A plain tone crosses zero twice per cycle, so 100 Hz gives a rate near 200. The divisor is
    // the requested stretch even if the signal ends sooner, so callers must render enough samples.
    return crossings * 44100.0 / (double) (to - from);
}
} // namespace

// Checks the texts at the ends and middle of several ranges. The equaliser texts show the distance
// from the centre doubled: 0.75 is (0.75 - 0.5) * 2 = 0.5 of boost, and 0.25 is the same amount of
// cut. The tune text at 0.5 is a division by 1.5, halfway between one octave down (2) and in tune
// (1).
TEST (KickPageTest, ValueTexts)
{
    test::EditorRig rig;
    auto& page = pageOf<KickPage> (rig, 0);
    auto& values = rig.processor.parameters();
    using K = KickParam::Locals;
    const struct
    {
        int local;
        double stored;
        float value;
        const char* text;
    } cases[] = {
        { K::startPitch, 0.0, 0.0f, "100.0 hz" },
        { K::startPitch, 1.0, 1.0f, "2500.0 hz" },
        { K::endPitch, 0.0, 0.0f, "24.0 hz" },
        { K::endPitch, 1.0, 1.0f, "70.0 hz" },
        { K::thumpColor, 0.5, 0.5f, "no filter" },
        { K::thumpColor, 0.0, 0.0f, "50 hz lowpass" },
        { K::thumpColor, 1.0, 1.0f, "10000 hz highpass" },
        { K::midEq, 0.75, 0.75f, "boost 0.500000" },
        { K::lowEq, 0.5, 0.5f, "+/- 0" },
        { K::highEq, 0.25, 0.25f, "cut 0.500000" },
        { K::tune, 0.5, 0.5f, "1/1.500 frequency" },
        { K::tune, 0.0, 0.0f, "1 oct down" },
        { K::tune, 1.0, 1.0f, "in tune" },
        { K::envelope, 0.5, 0.5f, "no envelope" },
        { K::envelope, 1.0, 1.0f, "fade out 1.000000" },
        { K::phaseMod, 0.25, 0.25f, "phase mod - 0.250" },
        { K::click, 0.5, 0.5f, "starts at 43 deg" },
        { K::time, 0.5, 0.5f, "144 ms" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The value is stored as well as passed, so both agree whichever the text is made from.
        // The local index serves as the full index here because slot 0's parameters come first.
        values[(size_t) c.local] = c.stored;
        EXPECT_EQ (page.valueText (c.local, c.value), c.text);
    }
    // An end pitch of 0.0 is 24.0 Hz, which lies at about note 18.64. With the lock on, the text
    // moves to the nearest note, 19, at 24.5 Hz.
    values[K::endPitch] = 0.0;
    values[K::lockToNote] = 1.0;
    // 24.5 Hz is note 19; octaves count from note 12 (note 60 reads C4).
    EXPECT_EQ (page.valueText (K::endPitch, 0.0f), "24.5 hz - G0") << "locked, with the note above";

    // The read-out stays quiet in the first second; then a chooser shows its item.
    page.parameterEdited (K::click, 0.5f);
    EXPECT_EQ (page.readout().getShownText(), "kick");
    // Moves the page's build time back so that its quiet first second is over without the test
    // having to wait.
    page.setBuiltAt (0);
    values[K::distType] = 0.02;
    // The parameter was written straight into the store, so the chooser has to read it again
    // before its item can be shown. The value 0.0 passed to the next call does not decide the
    // text.
    page.choiceAt (K::distType)->refreshFromSource();
    page.parameterEdited (K::distType, 0.0f);
    EXPECT_EQ (page.readout().getShownText(), "tube");
}

// Two halves: a refresh is pending only after a parameter the kick page cares about has changed,
// and a knob turned on the page reaches the next hit.
TEST (KickPageTest, MixAutomationLeavesThePageAloneAndKnobsChangeTheSound)
{
    test::EditorRig rig;
    auto& page = pageOf<KickPage> (rig, 0);
    rig.processor.setParameterValue (SlotParam::volume, 0.4f);
    rig.ticks (1); // the page hears of it at the editor's tick
    EXPECT_FALSE (page.flushParameterRefresh (0)) << "volume and group do not refresh the kick page";
    rig.processor.setParameterValue (KickParam::time, 0.4f);
    rig.ticks (1);
    EXPECT_TRUE (page.flushParameterRefresh (0));

    // The next hit follows the start-pitch knob turned on the page.
    rig.processor.setParameterValue (KickParam::noiseVolume, 0.0f);
    // Plays one hit and returns the crossing rate of its first 10 ms. The noise was muted just
    // before, since its random crossings would blur the count. If slot 0 were not a kick the
    // signal would be empty and both rates 0, and the final comparison would fail because 0 is not
    // greater than 0.
    auto hitRate = [&rig] {
        const auto out = rig.processor.engine().slot (0).getKind() == DrumKind::kick ? test::ProcessorRig::join (
                             [&rig] {
                                 std::vector<juce::AudioBuffer<float>> blocks;
                                 // Four blocks of 512 are 2048 samples, well over the 441 that are
                                 // measured.
                                 for (int b = 0; b < 4; ++b)
                                 {
                                     juce::AudioBuffer<float> buffer (32, 512);
                                     juce::MidiBuffer midi;
                                     if (b == 0)
                                         midi.addEvent (juce::MidiMessage::noteOn (10, 48, (juce::uint8) 127), 0);
                                     rig.processor.processBlock (buffer, midi);
                                     blocks.push_back (buffer);
                                 }
                                 return blocks;
                             }(),
                             OutputChannels::drum (0))
                                                                                     : std::vector<float> {};
        return crossingRate (out, 0, 441);
    };
    const double before = hitRate();
    // The synchronous notification calls the knob's listeners before setValue returns, so the
    // stored value can be checked on the next line without a tick.
    page.knobAt (KickParam::startPitch)->setValue (1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.processor.getParameterValue (KickParam::startPitch), 1.0f);
    const double after = hitRate();
    EXPECT_GT (after, before * 2.0) << "the first 10 ms sweep from 2500 Hz instead of 329 Hz";
}

// Unlike the kick, a locked tom keeps its pitch in the text and adds the distance to the nearest
// note in cents.
TEST (DrumPagesTest, ValueTextsOfTomHatAndFlex)
{
    test::EditorRig rig;
    auto& values = rig.processor.parameters();
    {
        auto& tom = pageOf<TomPage> (rig, 5);
        // Each slot has 50 parameters, so slot 5 starts at 250. The store needs the full index,
        // while valueText takes the local one.
        const int b = 5 * 50;
        values[(size_t) (b + TomParam::tune)] = 0.0;
        values[(size_t) (b + TomParam::lockToNote)] = 0.0;
        EXPECT_EQ (tom.valueText (TomParam::tune, 0.0f), "32.0 hz");
        values[(size_t) (b + TomParam::tune)] = 1.0;
        EXPECT_EQ (tom.valueText (TomParam::tune, 1.0f), "297.0 hz");
        values[(size_t) (b + TomParam::tune)] = 0.0;
        values[(size_t) (b + TomParam::lockToNote)] = 1.0;
        // The drum plays the same pitch with the note name shown; the text says how far off the note it is.
        EXPECT_EQ (tom.valueText (TomParam::tune, 0.0f), "32.0 hz - C1 -38 ct");
        // D4 is 293.66 Hz, and 297.0 Hz lies about 20 cents above it. In the same way 32.0 Hz lies
        // about 38 cents below C1 at 32.70 Hz.
        values[(size_t) (b + TomParam::tune)] = 1.0;
        EXPECT_EQ (tom.valueText (TomParam::tune, 1.0f), "297.0 hz - D4 +20 ct");
        EXPECT_EQ (tom.valueText (SnareParam::clapTone, 0.5f), "") << "no control, no text";
    }
    EXPECT_EQ (pageOf<HiHatPage> (rig, 3).valueText (HiHatParam::noise, 0.5f), "50 %");
    rig.processor.changeSlotKind (6, DrumKind::flex);
    EXPECT_EQ (pageOf<FlexPage> (rig, 6).valueText (CurveDrumParam::lowEq, 0.25f), "cut 0.500000");
}

// Covers the gap between a kind change and the next editor tick, when the slot already holds a
// snare but the cymbal page can still receive a choice.
TEST (DrumPagesTest, AGrainChosenOnALeftOverCymbalPageChangesNothing)
{
    test::EditorRig rig;
    auto& page = pageOf<CymbalPage> (rig, 9);
    rig.processor.changeSlotKind (9, DrumKind::snare);
    // Read after the kind change, so this is the snare's own grain. Read earlier, it would name
    // the cymbal's, and the comparison at the end would mean nothing.
    const auto before = rig.processor.engine().slot (9).leadGrainCloud()->currentRecord().name;
    // The page is frozen but alive until the next tick; a choice made on it now goes nowhere.
    ASSERT_TRUE (page.isFrozen());
    auto* chooser = findChild<SoundChooser> (page);
    ASSERT_NE (chooser, nullptr);
    chooser->selectIndex (3);
    EXPECT_EQ (rig.processor.engine().slot (9).leadGrainCloud()->currentRecord().name, before);
}

//==============================================================================
TEST (MixerPageTest, RowsNotesKindChangesAndRouting)
{
    test::EditorRig rig;
    auto& mixer = *rig.editor->getMixerPage();
    // The default kit in slot order. The tests below rely on it: slot 2 is a kick, slots 3 and 4
    // are hi-hats, and slot 5 is the first tom.
    const char* words[] = { "kick", "kick", "kick", "hihat", "hihat", "tom", "tom", "tom", "snare", "cymbal" };
    for (int i = 0; i < numPlayableSlots; ++i)
        EXPECT_EQ (mixer.row (i).getName(), words[i]) << i;
    // A hi-hat answers to two neighbouring notes and the other drums to one. Slot 3 has notes 27
    // and 28 (D# and E), slot 4 has 29 and 30, and slot 5 has 31 (G).
    EXPECT_EQ (mixer.noteText (3), "D#, E");
    EXPECT_EQ (mixer.noteText (4), "F, F#");
    EXPECT_EQ (mixer.noteText (5), "G");

    // Subscribed before the kind is chosen, so the log starts with the first event that choice
    // causes.
    EventLog log (rig.processor.hub(), { Events::drumKindChanged, Events::lookChanged, Events::drumSlotSelected });
    mixer.row (2).kindChoice().selectIndex (3);
    // An assertion rather than an expectation, because the lines below index into the log. More
    // than three events are allowed: only the first two and the last are pinned, so the selection
    // has to come after the kind change.
    ASSERT_GE (log.events.size(), 3u);
    EXPECT_EQ (log.events[0], std::make_pair (Events::drumKindChanged, 2));
    EXPECT_EQ (log.events[1], std::make_pair (Events::lookChanged, 1));
    EXPECT_EQ (log.events.back(), std::make_pair (Events::drumSlotSelected, 2));
    // The new snare page appears only once the editor has ticked.
    rig.ticks (2);
    auto* snare = dynamic_cast<SnarePage*> (rig.editor->getSlotPage());
    ASSERT_NE (snare, nullptr);
    EXPECT_EQ (snare->getSlotIndex(), 2);

    log.events.clear();
    auto& lit = mixer.row (2).selectButtonRef();
    click (lit, { 10.0f, 10.0f });
    EXPECT_TRUE (log.events.empty()) << "the selected row stays selected and says nothing";
    EXPECT_TRUE (lit.getToggleState());

    // The lane is a horizontal position that depends on the group: 495 for group 2 and 30 for
    // group 1. Choosing index 0 moves the row to group 1, which the engine stores as 0.
    EXPECT_EQ (mixer.laneOf (4), 540 - 45) << "hi-hats feed group 2";
    mixer.row (4).groupChoice().selectIndex (0);
    EXPECT_EQ (mixer.laneOf (4), 30);
    EXPECT_EQ (rig.processor.engine().slotBus (4).group.load(), 0);
}

// Sets the meter level by hand and renders no audio, so every later movement comes from stepMeters
// alone.
TEST (MixerPageTest, ThePeakMarkHoldsTenStepsThenSinks)
{
    test::EditorRig rig;
    auto& mixer = *rig.editor->getMixerPage();
    rig.processor.engine().slotBus (1).meterLevel = 0.8f;
    mixer.stepMeters();
    EXPECT_FLOAT_EQ (mixer.peakOf (1), 0.8f);
    // The step above set the mark, and these nine make ten. The eleventh is the first that may
    // lower it.
    for (int i = 0; i < 9; ++i)
        mixer.stepMeters();
    EXPECT_FLOAT_EQ (mixer.peakOf (1), 0.8f) << "held for ten steps";
    mixer.stepMeters();
    EXPECT_LT (mixer.peakOf (1), 0.8f);
    // From 0.8 one step can take off at most 0.8 * 0.15 = 0.12, so the mark stays at 0.68 or
    // above.
    EXPECT_GT (mixer.peakOf (1), 0.6f) << "sinking by 15 % of the distance per step";

    // Losing 15 % per step never reaches zero by itself: 0.8 would still be about 3e-14 after 190
    // steps. The exact 0 expected below needs the mark to be set to rest once it is low enough.
    for (int i = 0; i < 200; ++i)
        mixer.stepMeters();
    // Each call returns one bit per row that moved. Joining ten results with OR catches a row that
    // moves in just one of them.
    unsigned changed = 0;
    for (int i = 0; i < 10; ++i)
        changed |= mixer.stepMeters();
    EXPECT_EQ (changed, 0u) << "a fading meter comes to rest, and a still mixer asks for no repaints";
    EXPECT_EQ (mixer.peakOf (1), 0.0f);
    rig.processor.engine().slotBus (3).meterLevel = 0.5f;
    EXPECT_EQ (mixer.stepMeters(), 1u << 3) << "only the row that moved";
}

namespace
{
/** Stands where a window would and gathers every repaint the editor asks for. */
struct RepaintCatcher : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Counts requests for the whole component, while invalidate below counts those for a part of
    // it. In JUCE, returning true lets the repaint carry on as usual, and false would stop it
    // here.
    bool invalidateAll() override
    {
        ++requests;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++requests;
        return true;
    }
    void releaseResources() override {}
    int requests = 0;
};
} // namespace

TEST (EditorIdleTest, AnUntouchedEditorAsksForNoRepaints)
{
    // Each page with its timers running and nothing changing: the kick page with its
    // greeting gone, the mixer beside it, and the sequencer page over both.
    for (const bool sequencer : { false, true })
    {
        SCOPED_TRACE (sequencer ? "sequencer page" : "kick page and mixer");
        test::EditorRig rig;
        rig.select (0);
        if (sequencer)
            rig.processor.hub()->publish (Events::pageToggle, 1);
        rig.ticks (2);
        if (auto* page = dynamic_cast<DrumPage*> (rig.editor->getSlotPage()))
            page->readout().clear();
        juce::Component frame;
        frame.setBounds (rig.editor->getBounds());
        frame.addAndMakeVisible (*rig.editor);
        auto catcher = std::make_unique<RepaintCatcher>();
        // The component takes ownership of the catcher, so a plain pointer is kept to read the
        // count. It is valid until the cached image is set to null at the end of the round.
        auto* caught = catcher.get();
        frame.setCachedComponentImage (catcher.release());
        rig.pump (400); // the first refreshes after the page opened
        // Restarts the count, so that only the 1200 ms that follow are judged.
        caught->requests = 0;
        rig.pump (1200);
        EXPECT_EQ (caught->requests, 0);
        frame.setCachedComponentImage (nullptr);
        // The rig owns the editor and the frame only borrows it, so it is taken out before the
        // frame goes away.
        frame.removeChildComponent (rig.editor.get());
    }
}

//==============================================================================
namespace
{
// The base class has already opened the editor when this constructor runs. It then asks for the
// sequencer page and ticks, so that the page exists before its pointer is read. The pointer does
// not own the page.
struct SequencerPageRig : test::EditorRig
{
    SequencerPageRig()
    {
        processor.hub()->publish (Events::pageToggle, 1);
        ticks (2);
        page = editor->getSequencerPage();
    }
    SequencerPage* page = nullptr;
};
} // namespace

TEST (SequencerPageTest, HiHatRowsCopyPasteAndAutoplay)
{
    SequencerPageRig rig;
    ASSERT_NE (rig.page, nullptr);
    auto& grid = rig.page->grid();
    auto& seq = rig.processor.sequencer();
    auto& hat = grid.line (3);
    ASSERT_TRUE (hat.isHiHat());
    // The second argument picks the row: 1 is closed and 0 is open. Both rows write to the same
    // cell, so clicking open replaces closed while the trigger stays set.
    click (hat.stepButton (2, 1), { 5.0f, 5.0f }); // closed
    click (hat.stepButton (2, 0), { 5.0f, 5.0f }); // open
    EXPECT_TRUE (hat.stepButton (2, 0).getToggleState());
    EXPECT_FALSE (hat.stepButton (2, 1).getToggleState()) << "open or closed, never both";
    const auto& cell = seq.cells[(size_t) SequencerData::cellIndex (0, 2, 3)];
    EXPECT_TRUE (cell.trigger.load());
    EXPECT_TRUE (cell.open.load());

    click (grid.line (0).stepButton (5), { 5.0f, 5.0f });
    rig.page->grid().copyPattern();
    // Copying takes the pattern on show and pasting writes to the one on show, so the selection
    // has to change between the two calls. Pattern 4 has no hit at step 5 before the paste.
    rig.page->selectPattern (4);
    EXPECT_FALSE (grid.line (0).stepButton (5).getToggleState());
    grid.pastePattern();
    for (int s = 0; s < SequencerData::stepsPerPattern; ++s)
        for (int i = 0; i < numPlayableSlots; ++i)
        {
            const auto& a = seq.cells[(size_t) SequencerData::cellIndex (0, s, i)];
            const auto& b = seq.cells[(size_t) SequencerData::cellIndex (4, s, i)];
            ASSERT_EQ (a.trigger.load(), b.trigger.load()) << s << " " << i;
            ASSERT_EQ (a.open.load(), b.open.load()) << s << " " << i;
        }
    EXPECT_TRUE (seq.cells[(size_t) SequencerData::cellIndex (0, 5, 0)].trigger.load()) << "the copied pattern is unchanged";

    // Switched off first, so that finding it on afterwards proves the autoplay button did it.
    seq.sequencerOn = false;
    click (rig.page->autoplayButton(), { 5.0f, 5.0f });
    EXPECT_TRUE (seq.sequencerOn.load()) << "autoplay turns sequencer mode on";
    EXPECT_TRUE (rig.page->modeButton().getToggleState());
    EXPECT_TRUE (seq.pagePlay.load());
}

// Selecting a pattern changes what plays only while the page started the playing. A pattern
// started by a note keeps going.
TEST (SequencerPageTest, SelectionFollowsPagePlayButNotMidiPlay)
{
    SequencerPageRig rig;
    auto& seq = rig.processor.sequencer();
    rig.page->selectPattern (0);
    click (rig.page->autoplayButton(), { 5.0f, 5.0f });
    rig.render (0.1);
    EXPECT_EQ (seq.playingPattern.load(), 0);
    rig.page->selectPattern (3);
    // Renders 17 whole blocks, just under 0.2 s. That is far less than a 2 s pass, so the switch
    // does not wait for the pattern to end.
    rig.render (0.2);
    EXPECT_EQ (seq.playingPattern.load(), 3) << "page play switches";

    click (rig.page->autoplayButton(), { 5.0f, 5.0f }); // off: no longer page play
    juce::AudioBuffer<float> buffer (32, 512);
    juce::MidiBuffer midi;
    // Notes from 60 upwards choose a pattern, so 67 starts pattern 7. The drums' own notes lie
    // below that.
    midi.addEvent (juce::MidiMessage::noteOn (10, 60 + 7, (juce::uint8) 100), 0);
    rig.processor.processBlock (buffer, midi);
    EXPECT_EQ (seq.playingPattern.load(), 7);
    rig.page->selectPattern (2);
    rig.render (0.2);
    EXPECT_EQ (seq.playingPattern.load(), 7) << "a note started it: the selection only changes the view";
}

TEST (SequencerPageTest, ACellToggledWhilePlayingSoundsAtItsNextPass)
{
    SequencerPageRig rig;
    rig.processor.setParameterValue (KickParam::noiseVolume, 0.0f);
    auto& grid = rig.page->grid();
    click (grid.line (0).stepButton (0), { 5.0f, 5.0f });
    click (rig.page->autoplayButton(), { 5.0f, 5.0f });
    // One pass at 120 bpm is 2 s; step 4 of the second pass starts at 2.5 s.
    rig.render (1.0);
    // About 1.0 s has been rendered, so step 4 of the first pass, at 0.5 s, is already over. The
    // new hit can first sound in the second pass.
    click (grid.line (0).stepButton (4), { 5.0f, 5.0f });
    std::vector<float> raw;
    juce::AudioBuffer<float> buffer (32, 512);
    juce::MidiBuffer midi;
    const int total = (int) (2.0 * 44100.0);
    // The loop runs in whole blocks: 173 of them give 88576 samples, enough for the last window,
    // which ends at 68355.
    for (int done = 0; done < total; done += 512)
    {
        rig.processor.processBlock (buffer, midi);
        raw.insert (raw.end(), buffer.getReadPointer (OutputChannels::drum (0)), buffer.getReadPointer (OutputChannels::drum (0)) + 512);
    }
    // raw starts at about 1.0 s; the new step is due 1.5 s later.
    const size_t due = (size_t) (1.5 * 44100.0), before = due - 4410;
    EXPECT_LT (test::rms (raw, before, before + 2205), 1e-4) << "silence before the step";
    EXPECT_GT (test::rms (raw, due, due + 2205), 0.01) << "the kick on the toggled step";
}

//==============================================================================
TEST (CurvePagesTest, ASamplePageWithoutASampleOffersNoEnvelope)
{
    test::EditorRig rig;
    // The kind changes but no sample is loaded, which is the state the checks below describe.
    rig.processor.changeSlotKind (7, DrumKind::sample);
    auto& page = pageOf<SamplePage> (rig, 7);
    EXPECT_FALSE (page.envelopeButton().isEnabled());
    EXPECT_FALSE (page.amplitudeEditor().isVisible());
    EXPECT_FALSE (page.sampleView().hasSample());
    EXPECT_EQ (page.sampleChooser().getSelectedText(), "");
}

TEST (CurvePagesTest, ACurveDrawnWithTheMouseIsWhatTheFlexDrumPlays)
{
    test::EditorRig rig;
    rig.processor.changeSlotKind (6, DrumKind::flex);
    auto& page = pageOf<FlexPage> (rig, 6);
    auto& editor = page.pitchEditor();
    // Renders 90 blocks, a little over one second, with a single hit at the very start. The MIDI
    // buffer is cleared in each round, otherwise the same note would be played again in every
    // block.
    auto hit = [&rig] {
        juce::AudioBuffer<float> buffer (32, 512);
        juce::MidiBuffer midi;
        std::vector<float> raw;
        for (int b = 0; b < 90; ++b)
        {
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (10, rig.processor.kit().firstNote[6].load(), (juce::uint8) 127), 0);
            rig.processor.processBlock (buffer, midi);
            raw.insert (raw.end(), buffer.getReadPointer (OutputChannels::drum (6)),
                        buffer.getReadPointer (OutputChannels::drum (6)) + 512);
        }
        return raw;
    };
    rig.pump (400);
    const auto before = hit();

    // The default curve holds the top until the middle; drag its middle point to the bottom.
    const auto& middle = editor.model().point (1);
    // Curve heights grow downwards from 0 at the top, and the drawing area is the component's
    // height less a margin at both ends.
    const float bottom = (float) (editor.getHeight() - 2 * CurveEditor::margin);
    // Both positions are worked out before the first mouse event, because the middle point is a
    // reference into the model that the drag is about to change. Keeping the same x makes the drag
    // vertical.
    const auto from = CurveEditor::positionOf ({ middle.x(), middle.y() }), to = CurveEditor::positionOf ({ middle.x(), bottom });
    editor.mouseDown (test::mouseAt (editor, from));
    editor.mouseDrag (test::mouseAt (editor, to));
    editor.mouseUp (test::mouseAt (editor, to));
    EXPECT_FLOAT_EQ (editor.model().point (1).y(), bottom);
    rig.pump (400);
    const auto after = hit();

    // A third into the hit the old curve is still near the top, the new one far down.
    const size_t third = (size_t) (0.3 * 44100.0), start = (size_t) (0.01 * 44100.0);
    const double rateBefore = crossingRate (before, third, third + 2205);
    const double rateAfter = crossingRate (after, third, third + 2205);
    EXPECT_GT (rateBefore, 0.9 * crossingRate (before, start, start + 2205)) << "the default holds its pitch";
    EXPECT_LT (rateAfter, rateBefore * 0.6) << "the pitch falls where the drawn curve falls";
    // In a window of 2205 samples (50 ms) one crossing counts for 20 per second, so the tolerance
    // of 60 allows the two hits to differ by three crossings.
    EXPECT_NEAR (crossingRate (after, start, start + 2205), crossingRate (before, start, start + 2205), 60.0) << "and starts where it did";
}
