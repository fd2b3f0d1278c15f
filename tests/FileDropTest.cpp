/*
 * Drops files on three editor pages and checks what the engine then plays. Each target pairs a way
 * to find the drop component with a way to ask the engine for its current path, so one loop covers
 * a thump, a grain and a sample. The loop offers unsuitable drags first, then drops a broken file,
 * then a good one on the same component.
 */
#include "EditorRig.h"
#include "WavFixtures.h"
#include "editor/pages/CurvePages.h"
#include "editor/pages/DrumKindPages.h"
#include "editor/pages/KickPage.h"
#include "samples/GrainCloud.h"
#include "samples/SampleSource.h"
#include "samples/ThumpPlayer.h"

#include <gtest/gtest.h>

namespace mavik
{

// The drop target is called as JUCE calls it when a file manager's drag ends over
// the component; a real drag is driven by the UI test.
TEST (FileDrops, AWavDroppedOnAThumpGrainOrSamplePageLoadsAndABrokenOneChangesNothing)
{
    test::WavFixtures wavs;
    const auto good = wavs.sine ("dropped tone.wav", 220.0, 8820);
    const auto broken = wavs.text ("broken.wav", "RIFF, but nothing after");
    const juce::StringArray notWav { wavs.text ("notes.txt", "hello").getFullPathName() };
    const juce::StringArray two { good.getFullPathName(), good.getFullPathName() };

    test::EditorRig rig;
    rig.processor.changeSlotKind (7, DrumKind::sample);
    rig.ticks (2);

    struct Target
    {
        const char* what;
        int slot;
        // A function, because the component belongs to the selected slot's page and can be looked
        // up only after the loop has selected that slot.
        std::function<juce::FileDragAndDropTarget&()> target;
        std::function<juce::String()> playing;
    };
    auto& engine = rig.processor.engine();
    const Target targets[] = {
        { "the kick's thump display", 0,
          [&]() -> juce::FileDragAndDropTarget& { return dynamic_cast<KickPage&> (*rig.editor->getSlotPage()).thumpView(); },
          [&] { return engine.slot (0).kickThumpPlayer()->currentThump().path; } },
        { "a hi-hat's grain display", 3,
          [&]() -> juce::FileDragAndDropTarget& { return *dynamic_cast<DrumPage&> (*rig.editor->getSlotPage()).grainDisplay(); },
          [&] { return engine.slot (3).leadGrainCloud()->currentRecord().path; } },
        { "the sample page", 7, [&]() -> juce::FileDragAndDropTarget& { return dynamic_cast<SamplePage&> (*rig.editor->getSlotPage()); },
          [&] { return engine.slot (7).sampleSource()->record().path; } },
    };
    for (const auto& t : targets)
    {
        SCOPED_TRACE (t.what);
        rig.select (t.slot);
        rig.ticks (1);
        auto& target = t.target();
        EXPECT_FALSE (target.isInterestedInFileDrag (notWav));
        EXPECT_FALSE (target.isInterestedInFileDrag (two)) << "one sound at a time";

        // Asked of the engine, not the page, so a failed load that changed the sound would show
        // here.
        const auto before = t.playing();
        // The broken file passes the drag check; its fault comes out only at the drop, and the
        // read-out must then name it.
        ASSERT_TRUE (target.isInterestedInFileDrag ({ broken.getFullPathName() }));
        target.filesDropped ({ broken.getFullPathName() }, 10, 10);
        EXPECT_EQ (t.playing(), before) << "what played stays";
        auto* page = dynamic_cast<DrumPage*> (rig.editor->getSlotPage());
        ASSERT_NE (page, nullptr);
        EXPECT_TRUE (page->readout().getShownText().contains ("broken.wav")) << page->readout().getShownText();

        // Coming right after the failure, this also shows that a failed load does not block the
        // next one.
        target.filesDropped ({ good.getFullPathName() }, 10, 10);
        EXPECT_EQ (t.playing(), good.getFullPathName());
    }
}

} // namespace mavik
