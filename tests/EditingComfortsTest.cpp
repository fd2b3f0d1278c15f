/*
 * Checks what a user's edit leaves behind: a step that undo takes back and redo brings again, a
 * value read from typed text, or a pattern written out as MIDI. Edits go through the processor's
 * edit surface, which keeps the history, while values set on the processor directly leave no step.
 * Undo is judged by the whole kit serialized to text before and after, so a side effect elsewhere
 * in the state shows too. Tests that look at pages have to tick the editor after an edit or event,
 * since pages are replaced there.
 */
#include "EditorRig.h"
#include "TestRig.h"
#include "core/ParameterIndices.h"
#include "editor/pages/DrumPage.h"
#include "editor/pages/SequencerPage.h"
#include "plugin/KitDocument.h"
#include "plugin/PluginState.h"
#include "samples/FlexCurves.h"
#include "samples/GrainCloud.h"
#include "samples/SampleSource.h"
#include "samples/SoundLibrary.h"
#include "samples/ThumpPlayer.h"

#include <gtest/gtest.h>

#include <functional>

namespace mavik
{
namespace
{
juce::String stateOf (VemoMavikAudioProcessor& p) { return serializeKitDocument (captureKit (p)); }

/** Where two states first differ, a little of each (a state holds whole samples). */
juce::String firstDifference (const juce::String& a, const juce::String& b)
{
    int i = 0;
    while (i < a.length() && i < b.length() && a[i] == b[i])
        ++i;
    // Shows up to 60 characters before the difference and 40 from it on, with the start held at 0:
    // a difference at 25 prints 0 to 65, one at 100 prints 40 to 140.
    const int from = std::max (0, i - 60);
    return "\n  at " + juce::String (i) + " of " + juce::String (a.length()) + "/" + juce::String (b.length())
        + "\n  was: " + a.substring (from, i + 40) + "\n  now: " + b.substring (from, i + 40);
}

// The undo test turns these slots into a flex drum and a sample drum before its cases run, because
// the curve case writes into slot 6's flex curves and the sample case loads into slot 7.
constexpr int flexSlot = 6, sampleSlot = 7;

// One user action that has to leave exactly one undo step, however many calls it makes.
struct EditCase
{
    const char* what;
    std::function<void (VemoMavikAudioProcessor&, EditSurface&)> edit;
};
} // namespace

TEST (Undo, EveryKindOfEditIsUndoneAndRedoneWhole)
{
    // The cases run in this order on one processor, each starting from what the former left, so a
    // new one must change a state that the earlier ones have already edited.
    const EditCase cases[] = {
        { "a knob dragged",
          [] (VemoMavikAudioProcessor&, EditSurface& e) {
              // Both values fall between the begin and the end of one gesture, so undo has to
              // return to the value before 0.2, not to 0.2.
              e.beginGesture (KickParam::time);
              e.edit (KickParam::time, 0.2f);
              e.edit (KickParam::time, 0.9f);
              e.endGesture (KickParam::time);
          } },
        { "a choice", [] (VemoMavikAudioProcessor&, EditSurface& e) { e.editOnce (parameterIndex (5, TomParam::distType), 0.03f); } },
        { "a switch", [] (VemoMavikAudioProcessor&, EditSurface& e) { e.toggle (1, KickParam::lockToNote, true); } },
        { "a note name shown", [] (VemoMavikAudioProcessor&, EditSurface& e) { e.setNoteNameShown (5, true); } },
        { "a kind changed", [] (VemoMavikAudioProcessor&, EditSurface& e) { e.setSlotKind (3, DrumKind::snare); } },
        { "a slot to group 2", [] (VemoMavikAudioProcessor&, EditSurface& e) { e.setSlotGroup (0, 1); } },
        { "a curve drawn",
          [] (VemoMavikAudioProcessor& p, EditSurface& e) {
              // The point is written straight into the slot's curves, past the edit surface, so
              // the begin and end calls around it are what make it a step.
              e.beginCurveEdit (flexSlot);
              auto curves = p.engine().slot (flexSlot).flexCurves();
              curves->ampPoints[5] = 0.25;
              curves->update();
              e.endCurveEdit();
          } },
        { "a cell set", [] (VemoMavikAudioProcessor&, EditSurface& e) { e.setCell (2, 4, 3, true, true); } },
        { "a pattern pasted",
          [] (VemoMavikAudioProcessor&, EditSurface& e) {
              // The step lasts as long as this object, which therefore needs a name: an unnamed
              // one would end at once, and the eight cells at 0, 2 and so on to 14 would not be
              // gathered.
              const EditSurface::Step step (e);
              for (int s = 0; s < 16; s += 2)
                  e.setCell (1, s, 0, true, false);
          } },
        { "a thump chosen", [] (VemoMavikAudioProcessor&, EditSurface& e) { EXPECT_TRUE (e.loadThump (0, (*kickThumps())[3])); } },
        { "a grain chosen", [] (VemoMavikAudioProcessor&, EditSurface& e) { EXPECT_TRUE (e.loadGrain (8, (*snareThumps())[4])); } },
        { "a sample chosen",
          [] (VemoMavikAudioProcessor&, EditSurface& e) { EXPECT_TRUE (e.loadSample (sampleSlot, (*kickThumps())[7])); } },
        { "sequencer mode and shuffle in one step",
          [] (VemoMavikAudioProcessor&, EditSurface& e) {
              const EditSurface::Step step (e);
              e.setSequencerMode (true);
              e.setShuffle (0.4f);
          } },
    };

    test::ProcessorRig rig;
    auto& p = rig.processor;
    auto& edits = p.edits();
    p.changeSlotKind (flexSlot, DrumKind::flex);
    p.changeSlotKind (sampleSlot, DrumKind::sample);
    // Whatever the set-up recorded is dropped, so the count at the end covers the cases alone.
    edits.forgetHistory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = stateOf (p);
        c.edit (p, edits);
        const auto after = stateOf (p);
        ASSERT_NE (after, before) << "the edit changed nothing";
        ASSERT_TRUE (edits.canUndo());
        EXPECT_TRUE (edits.undo());
        const auto undone = stateOf (p);
        EXPECT_TRUE (undone == before) << firstDifference (before, undone);
        EXPECT_TRUE (edits.redo());
        const auto redone = stateOf (p);
        EXPECT_TRUE (redone == after) << firstDifference (after, redone);
        EXPECT_FALSE (edits.canRedo());
    }
    // All of them undone in turn, last first, bring the kit back to where it began.
    int steps = 0;
    // Undo returns false once the history is empty. With 13 cases it has to succeed 13 times; a
    // drag recorded as two steps would make it 14.
    while (edits.undo())
        ++steps;
    EXPECT_EQ (steps, (int) std::size (cases));
}

TEST (Undo, HostAutomationIsNotRecordedAndAMovingKnobIsOneStep)
{
    test::ProcessorRig rig;
    auto& p = rig.processor;
    auto& edits = p.edits();
    p.setParameterFromHost (KickParam::time, 0.7f);
    p.setParameterValue (KickParam::endPitch, 0.1f);
    EXPECT_FALSE (edits.canUndo());

    // A control without gestures (the flex length follows the mouse) makes one step while it moves.
    const double start = p.parameters()[(size_t) (flexSlot * 50 + FlexParam::length)];
    // Slot 6's parameters begin at 6 * 50 = 300. Each call moves the value by about 0.1, and a
    // single undo has to go back to the value read before the first.
    for (float v = 0.1f; v < 0.9f; v += 0.1f)
        edits.setUnannounced (flexSlot * 50 + FlexParam::length, v);
    EXPECT_TRUE (edits.undo());
    EXPECT_EQ ((double) p.parameters()[(size_t) (flexSlot * 50 + FlexParam::length)], start);
    EXPECT_FALSE (edits.canUndo());

    // A new edit after an undo drops what could be redone.
    edits.editOnce (KickParam::click, 0.9f);
    edits.undo();
    edits.editOnce (KickParam::click, 0.1f);
    EXPECT_FALSE (edits.canRedo());

    // A kit loaded replaces what the steps would put back.
    juce::MemoryBlock state;
    // The processor loads the very state it just gave, so the history has to go even when the kit
    // stays the same.
    p.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (edits.canUndo());
}

TEST (Undo, AKindChangeUndoneInTheEditorBringsBackTheDrumAndItsPage)
{
    test::EditorRig rig;
    // Taken before slot 5 is selected, so the comparison after the undo also needs the selection
    // to leave no mark in the state.
    const auto before = stateOf (rig.processor);
    rig.select (5);
    rig.processor.edits().setSlotKind (5, DrumKind::cymbal);
    rig.ticks (3);
    ASSERT_EQ (rig.processor.engine().slot (5).getKind(), DrumKind::cymbal);

    // Ctrl+Z in the window.
    EXPECT_TRUE (rig.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    rig.ticks (3);
    EXPECT_EQ (rig.processor.engine().slot (5).getKind(), DrumKind::tom);
    EXPECT_TRUE (stateOf (rig.processor) == before) << firstDifference (before, stateOf (rig.processor));
    ASSERT_NE (dynamic_cast<DrumPage*> (rig.editor->getSlotPage()), nullptr);
    EXPECT_EQ (dynamic_cast<DrumPage*> (rig.editor->getSlotPage())->pageKind(), DrumKind::tom);

    EXPECT_TRUE (rig.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    rig.ticks (3);
    EXPECT_EQ (rig.processor.engine().slot (5).getKind(), DrumKind::cymbal);
}

} // namespace mavik

namespace mavik
{
TEST (TypedValues, AValueTypedOnAPageIsOneEditThatUndoes)
{
    test::EditorRig rig;
    auto* page = dynamic_cast<DrumPage*> (rig.editor->getSlotPage());
    ASSERT_NE (page, nullptr);
    page->setBuiltAt (0); // past the first second, when the readout starts naming values
    const double before = rig.processor.parameters()[KickParam::time];

    // The text becomes the parameter's stored value, the readout names it, and valueText turns
    // that value back into the same words; the knob must stand on it too.
    EXPECT_TRUE (page->applyTypedValue (KickParam::time, "300 ms"));
    EXPECT_EQ (page->readout().getShownText(), "300 ms");
    EXPECT_EQ (page->valueText (KickParam::time, (float) rig.processor.parameters()[KickParam::time]), "300 ms");
    EXPECT_FLOAT_EQ ((float) page->knobAt (KickParam::time)->getValue(), (float) rig.processor.parameters()[KickParam::time]);

    const double typed = rig.processor.parameters()[KickParam::time];
    EXPECT_FALSE (page->applyTypedValue (KickParam::time, "loud"));
    EXPECT_EQ ((double) rig.processor.parameters()[KickParam::time], typed) << "refused text changes nothing";
    EXPECT_TRUE (page->readout().getShownText().contains ("loud"));

    // A single undo reaches the value before 300 ms, which also shows that the refused text added
    // no step.
    EXPECT_TRUE (rig.processor.edits().undo());
    EXPECT_EQ ((double) rig.processor.parameters()[KickParam::time], before);

    // The mouse over a knob names its value where a drag would.
    page->readout().clear();
    page->hovered (KickParam::endPitch);
    EXPECT_TRUE (page->readout().getShownText().endsWith ("hz")) << page->readout().getShownText();
}
} // namespace mavik

namespace mavik
{
TEST (PatternDrag, TheSequencerPageWritesTheShownPatternOrAllTwelveAsMidiFiles)
{
    test::EditorRig rig;
    rig.processor.edits().setCell (0, 4, 8, true, false);
    rig.processor.hub()->publish (Events::pageToggle, 1);
    rig.ticks (2);
    auto* page = rig.editor->getSequencerPage();
    ASSERT_NE (page, nullptr);

    const auto one = page->writePatternFiles (false);
    ASSERT_EQ (one.size(), 1);
    EXPECT_TRUE (one[0].endsWith ("pattern-00.mid"));
    juce::MidiFile file;
    juce::FileInputStream in { juce::File (one[0]) };
    ASSERT_TRUE (file.readFrom (in));
    int snareHits = 0;
    // The remainder by 24 folds a note down before it is compared with the slot's first note, so
    // the octaves the file is written in don't matter: 48 + 3 and 72 + 3 both give 3.
    for (const auto* e : *file.getTrack (0))
        if (e->message.isNoteOn() && e->message.getNoteNumber() % 24 == rig.processor.kit().firstNote[8].load())
            ++snareHits;
    EXPECT_EQ (snareHits, 1) << "the cell set on the snare's row";

    const auto all = page->writePatternFiles (true);
    ASSERT_EQ (all.size(), 12);
    EXPECT_TRUE (all[11].endsWith ("pattern-11.mid"));
    juce::File (one[0]).getParentDirectory().deleteRecursively();
    juce::File (all[0]).getParentDirectory().deleteRecursively();
}
} // namespace mavik
