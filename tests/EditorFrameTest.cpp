/*
 * Steps the plug-in's editor by hand: a test publishes a hub event or changes the processor, ticks
 * the editor, and looks at pages, knobs and meters before and after. Pages are built and waiting
 * changes shown in the tick, so checks made too early have to find the old state. The wave view
 * tests touch the kick's buffer, which its render thread also writes, and first wait for that
 * thread to finish. The last test processes audio on a second thread while editors are opened and
 * destroyed.
 */
#include "AllocationCounter.h"
#include "EditorRig.h"
#include "WavFixtures.h"

#include "core/ParameterIndices.h"
#include "editor/WaveViews.h"
#include "editor/pages/EmptySlotPage.h"
#include "editor/pages/DrumKindPages.h"
#include "editor/pages/KickPage.h"
#include "editor/pages/MixerPage.h"
#include "editor/pages/SequencerPage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mavik;

TEST (Editor, ScalesToTheStoredSizeAndIgnoresSizesOutOfRange)
{
    test::EditorRig rig;
    auto& editor = *rig.editor;
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 600);

    // The event carries a percentage of the 1000 by 600 design: 150 gives 1500 by 900 and a
    // content transform of 1.5.
    rig.processor.hub()->publish (Events::guiSizeChanged, 150);
    rig.ticks (1);
    EXPECT_EQ (editor.getWidth(), 1500);
    EXPECT_EQ (editor.getHeight(), 900);
    EXPECT_EQ (editor.getContent().getTransform(), juce::AffineTransform::scale (1.5f));

    // These go straight into the settings, past the event, so applyGuiSize has to refuse them
    // itself and leave the editor at 1500.
    for (int stored : { 300, 5, 20, 210 })
    {
        UserSettings::shared()->setInt (SettingsKeys::guiSize, stored);
        editor.applyGuiSize();
        EXPECT_EQ (editor.getWidth(), 1500) << stored;
    }
    rig.processor.hub()->publish (Events::guiSizeChanged, 100);
    rig.ticks (1);
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_TRUE (editor.getContent().getTransform().isIdentity());
    rig.processor.hub()->publish (Events::guiSizeChanged, 250);
    rig.ticks (1);
    EXPECT_EQ (editor.getWidth(), 1000) << "sizes above 200 % are not stored";
}

TEST (Editor, BuildsOnePagePerTickForTheLastSelectionAndAnEmptySlotOffersItsKinds)
{
    test::EditorRig rig;
    ASSERT_NE (dynamic_cast<KickPage*> (rig.editor->getSlotPage()), nullptr) << "slot 0 at once";
    // Slots 5 and 8 are both chosen before one tick. Only the last gets a page, so the count grows
    // by 1; a page for each would make it 2.
    const int built = rig.editor->pagesBuilt();
    rig.processor.hub()->publish (Events::drumSlotSelected, 5);
    rig.processor.hub()->publish (Events::drumSlotSelected, 8);
    rig.ticks (1);
    EXPECT_EQ (rig.editor->pagesBuilt(), built + 1);
    EXPECT_NE (dynamic_cast<SnarePage*> (rig.editor->getSlotPage()), nullptr);
    EXPECT_EQ (rig.editor->getMixerPage()->selectedSection(), 8);

    rig.processor.changeSlotKind (2, DrumKind::empty);
    rig.select (2);
    auto* empty = dynamic_cast<EmptySlotPage*> (rig.editor->getSlotPage());
    ASSERT_NE (empty, nullptr) << "the left area says what the slot is, never black";
    EXPECT_TRUE (rig.editor->getMixerPage()->isShowing() || rig.editor->getMixerPage()->isVisible());
    EXPECT_EQ (rig.editor->getMixerPage()->row (2).kindChoice().shownText(), "empty");

    test::click (empty->kindButton (3), { 5.0f, 5.0f }); // snare
    rig.ticks (2);
    EXPECT_EQ (rig.processor.engine().slot (2).getKind(), DrumKind::snare);
    EXPECT_NE (dynamic_cast<SnarePage*> (rig.editor->getSlotPage()), nullptr);
    EXPECT_EQ (rig.editor->getMixerPage()->row (2).kindChoice().shownText(), "snare");
}

TEST (Editor, AKindChangeFreezesThePageUntilTheNextTick)
{
    test::EditorRig rig;
    auto* old = rig.editor->getSlotPage();
    // The page is frozen within this call and stays so until a tick builds the new kind's page.
    // The old pointer must not be used after that tick, which replaces the page it points to.
    rig.processor.changeSlotKind (0, DrumKind::tom);
    EXPECT_TRUE (old->isFrozen());
    EXPECT_FALSE (old->isEnabled());
    rig.ticks (1);
    EXPECT_NE (dynamic_cast<TomPage*> (rig.editor->getSlotPage()), nullptr);
}

TEST (Editor, SequencerViewComesAndGoesAndAReopenedEditorShowsTheMainView)
{
    test::EditorRig rig;
    auto& hub = *rig.processor.hub();
    hub.publish (Events::pageToggle, 1);
    rig.ticks (2);
    ASSERT_NE (rig.editor->getSequencerPage(), nullptr);
    EXPECT_EQ (rig.editor->getSlotPage(), nullptr);
    // The sequencer view drops the slot's page but keeps the mixer, which is only taken out of the
    // component tree and put back later.
    EXPECT_EQ (rig.editor->getMixerPage()->getParentComponent(), nullptr);

    // Reset first, so the old editor is gone before the new one is built; assigning alone would
    // build the second while the first still lived.
    rig.editor.reset();
    rig.editor = std::make_unique<PluginEditor> (rig.processor);
    rig.ticks (2);
    EXPECT_EQ (rig.editor->getSequencerPage(), nullptr);
    EXPECT_NE (rig.editor->getSlotPage(), nullptr);

    hub.publish (Events::pageToggle, 1);
    rig.ticks (2);
    hub.publish (Events::pageToggle, 0);
    // Coming back is spread over ticks: after the first the sequencer is gone and the mixer
    // attached again, and the slot's page is asked for only after the second.
    rig.ticks (1);
    EXPECT_EQ (rig.editor->getSequencerPage(), nullptr);
    EXPECT_EQ (rig.editor->getMixerPage()->getParentComponent(), &rig.editor->getContent());
    rig.ticks (1);
    EXPECT_NE (rig.editor->getSlotPage(), nullptr) << "the slot's page is built again";
}

TEST (Editor, WhatTheAudioThreadSaysReachesThePagesAtTheNextTickAndCostsItNothing)
{
    test::EditorRig rig;
    auto* kick = dynamic_cast<KickPage*> (rig.editor->getSlotPage());
    ASSERT_NE (kick, nullptr);
    auto& mixer = *rig.editor->getMixerPage();
    const int timeIndex = KickParam::time, rowVolume = parameterIndex (2, SlotParam::volume);
    const int kickNote = rig.processor.kit().firstNote[0].load();
    ASSERT_FALSE (kick->logo().isAnimating());

    // The host moves a kick knob and a mixer knob and a kick plays, all on its audio thread.
    std::size_t allocations = 0;
    std::thread audio ([&] {
        // Events published from a thread marked like this are recorded for later instead of
        // reaching listeners there; deliverDeferred hands them on from the test's own thread after
        // the join.
        EventHub::markCurrentThreadRealtime();
        juce::AudioBuffer<float> buffer (32, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        midi.addEvent (juce::MidiMessage::noteOn (10, 48 + kickNote, (juce::uint8) 100), 0);
        rig.processor.processBlock (buffer, midi);
        // Counting starts after the buffers are made and the note has been played, so it covers
        // two parameter changes and one block of audio. The count is copied out while the counter
        // still lives.
        test::ScopedAllocationCounter counter;
        rig.processor.setParameterValue (timeIndex, 0.9f);
        rig.processor.setParameterValue (rowVolume, 0.3f);
        midi.clear();
        rig.processor.processBlock (buffer, midi);
        allocations = counter.count();
    });
    audio.join();
    rig.processor.hub()->deliverDeferred();
    EXPECT_EQ (allocations, 0u) << "recording an event allocates nothing";
    // The knob has to stay more than 0.1 away from 0.9 until the tick, which relies on the kick's
    // initial time lying elsewhere.
    EXPECT_GT (std::abs (kick->knobAt (KickParam::time)->getValue() - 0.9), 0.1) << "nothing moves before the tick";

    rig.ticks (1);
    EXPECT_TRUE (kick->flushParameterRefresh (0));
    EXPECT_NEAR (kick->knobAt (KickParam::time)->getValue(), 0.9, 1.0e-3);
    EXPECT_NEAR (mixer.row (2).knobAt (SlotParam::volume)->getValue(), 0.3, 1.0e-6) << "a mixer knob follows the host";
    EXPECT_NEAR (mixer.flashOf (0), 1.0f, 0.21f) << "the hit lights its row";
    rig.pump (300);
    EXPECT_NE (kick->logo().getScale(), 1.0) << "and pulses the page's logo";
}

TEST (Editor, WhatStandsStillWakesNothingUntilItMovesAgain)
{
    test::EditorRig rig;
    auto& mixer = *rig.editor->getMixerPage();
    rig.pump (2500);
    EXPECT_FALSE (mixer.metersRunning()) << "still meters rest";

    // A hit wakes them at the editor's next tick, and its row lights at once.
    rig.processor.hub()->publish (Events::drumTriggered, rig.processor.kit().firstNote[3].load());
    rig.ticks (1);
    EXPECT_TRUE (mixer.metersRunning());
    EXPECT_GT (mixer.flashOf (3), 0.5f);
    rig.pump (4000);
    EXPECT_FALSE (mixer.metersRunning()) << "and rest again once the flash has faded";

    rig.processor.hub()->publish (Events::pageToggle, 1);
    rig.ticks (2);
    auto* sequencer = rig.editor->getSequencerPage();
    ASSERT_NE (sequencer, nullptr);
    rig.pump (2500);
    EXPECT_FALSE (sequencer->markerFollowing()) << "a stopped sequencer's marker rests";
    auto& seq = rig.processor.sequencer();
    // Playback is pretended by writing these two fields, with no audio running; pattern -1 ends it
    // again.
    seq.playingPattern = 0;
    seq.playPosition = 3.0f;
    rig.ticks (1);
    EXPECT_TRUE (sequencer->markerFollowing()) << "a moving one is followed from the next tick";
    seq.playingPattern = -1;
}

TEST (SlotPageTest, AnEditSetsTheSlotsParameterAndTellsTheHost)
{
    test::EditorRig rig;
    rig.select (3);
    auto* page = dynamic_cast<SlotPage*> (rig.editor->getSlotPage());
    ASSERT_NE (page, nullptr);
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float value) override { values.emplace_back (index, value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<std::pair<int, float>> values;
    } heard;
    // 157 is knob 7 of slot 3, as a slot has 50 parameters: 3 * 50 + 7.
    rig.processor.getParameters()[157]->addListener (&heard);
    auto* knob = page->knobAt (7);
    ASSERT_NE (knob, nullptr);
    // Sent synchronously, so the parameter and the listener have heard of it when this returns,
    // without a message loop. The single entry expected below means the change must not come back
    // as a second one.
    knob->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.processor.getParameterValue (157), 0.25f);
    ASSERT_EQ (heard.values.size(), 1u);
    EXPECT_EQ (heard.values[0].first, 157);
    // Removed by hand because the rig outlives heard, and the parameter would keep its address.
    rig.processor.getParameters()[157]->removeListener (&heard);
}

TEST (SlotPageTest, RefreshesQueueUpToEightAndFlushInOrder)
{
    test::EditorRig rig;
    auto* page = rig.editor->getSlotPage();
    ASSERT_NE (page, nullptr);
    auto& values = rig.processor.parameters();
    // The values are written without an event, so a knob can learn of them only through the queue.
    // It takes indices 0 to 7; index 8 finds it full, and its knob keeps the old value.
    for (int i = 0; i < 9; ++i)
    {
        values[(size_t) i] = 0.9;
        page->queueParameterRefresh (i);
    }
    EXPECT_TRUE (page->flushParameterRefresh (0));
    EXPECT_DOUBLE_EQ (page->knobAt (0)->getValue(), 0.9) << "start pitch was queued";
    EXPECT_FALSE (page->flushParameterRefresh (0)) << "nothing is left";
    EXPECT_NE (page->knobAt (8)->getValue(), 0.9) << "the ninth was dropped";
}

TEST (WaveViews, LengthTextWavExportAndAnEmptyDisplay)
{
    test::EditorRig rig;
    KickWaveView view ("kick", rig.processor.hub(), rig.processor, 0);
    view.setBounds (0, 0, 440, 100);
    EXPECT_EQ (wavePath (nullptr, 0, 0, 100).isEmpty(), true);
    std::vector<float> samples (22050, 0.5f);
    EXPECT_FALSE (wavePath (samples.data(), 22050, 440, 100).isEmpty());
    EXPECT_TRUE (wavePath (samples.data(), 22050, 0, 100).isEmpty()) << "a display 0 pixels wide draws nothing";

    const juce::TemporaryFile target (".wav");
    auto& kickBuffer = *rig.processor.engine().slot (0).kickBuffer();
    // The render that began with the host's prepare has to be over before the length is touched,
    // or the render thread could write it again.
    while (rig.processor.engine().slot (0).kickParts()->thread->isRendering())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const int rendered = kickBuffer.length.exchange (0); // as before any render
    EXPECT_TRUE (view.saveTo (target.getFile()).failed()) << "nothing rendered yet: nothing written";
    kickBuffer.length = rendered;
    EXPECT_FALSE (target.getFile().existsAsFile());

    // A stereo hit at 48 kHz.
    juce::AudioBuffer<float> hit (2, 30001);
    for (int i = 0; i < hit.getNumSamples(); ++i)
    {
        hit.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        hit.setSample (1, i, -0.25f);
    }
    ASSERT_TRUE (writeWav16 (hit, 48000.0, target.getFile()).wasOk());
    juce::WavAudioFormat wav;
    // createReaderFor takes over the raw stream, and true has it deleted when no reader can be
    // made, so release gives up ownership in either case.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.getFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 30001);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-folder-for-mavik");
    EXPECT_TRUE (writeWav16 (hit, 48000.0, folder.getChildFile ("x.wav")).failed());
    EXPECT_FALSE (folder.exists()) << "a failed write leaves nothing";

    rig.render (2.0);
    juce::Thread::sleep (200);
    view.refresh();
    ASSERT_TRUE (view.hasSound()) << "the kick has rendered";
    const auto buffer = rig.processor.engine().slot (0).kickBuffer()->snapshot();
    EXPECT_EQ (view.shownLengthMs(), (int) ((double) buffer.audio.getNumSamples() * 1000.0 / buffer.rate));
}

TEST (WaveViews, TheLengthReadsInWholeMilliseconds)
{
    test::EditorRig rig;
    // Once the render the host's prepare began is done, no audio runs, so the kick's
    // render thread sleeps: the buffer is the test's.
    while (rig.processor.engine().slot (0).kickParts()->thread->isRendering())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    auto buffer = rig.processor.engine().slot (0).kickBuffer();
    ASSERT_NE (buffer, nullptr);
    KickWaveView view ("kick", rig.processor.hub(), rig.processor, 0);
    view.setBounds (0, 0, 440, 100);
    // 22050 samples at 44100 Hz are 500 ms, and one more makes about 500.02, which still has to
    // read 500.
    for (int n : { 22050, 22051 })
    {
        buffer->length = n;
        buffer->renderRate = 44100.0f;
        view.refresh();
        EXPECT_EQ (view.shownLengthMs(), 500) << n;
    }
}

TEST (Editor, OpeningAndClosingWhileAnotherThreadRendersIsSafe)
{
    test::ProcessWideGuard guard;
    test::ScopedSettingsFolder settings;
    installPluginEditor();
    VemoMavikAudioProcessor processor;
    test::prepare (processor);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (32, 256);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (10, 48 + n % 12, (juce::uint8) 100), 0);
            processor.processBlock (buffer, midi);
            ++n;
        }
    });
    // Each pass selects a slot, ticks twice so that its page can be built, lets waiting messages
    // run and destroys the editor, while blocks keep being processed on the other thread.
    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* e = dynamic_cast<PluginEditor*> (editor.get());
        ASSERT_NE (e, nullptr);
        processor.hub()->publish (Events::drumSlotSelected, i % 10);
        e->tick();
        e->tick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    // The thread uses the processor, so it has to be joined before that goes out of scope. Events
    // still waiting are then delivered with no editor left to hear them.
    stop = true;
    audio.join();
    processor.hub()->deliverDeferred();
}
