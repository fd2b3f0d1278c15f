#include "TestRig.h"
#include "TestVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "core/DrumKind.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/GrainCloud.h"
#include "samples/ThumpPlayer.h"

#include <gtest/gtest.h>

using namespace mavik;
using namespace mavik::test;

namespace
{
/** A prepared processor in sequencer mode whose slots hold short impulse voices. */
struct SequencerRig
{
    ScopedTestVoices voices { TestVoice::Settings { 1.0f, true, 8, 8 } };
    test::ProcessorRig rig;
    VemoMavikAudioProcessor& p = rig.processor;
    SequencerData& seq = p.sequencer();

    SequencerRig() { seq.sequencerOn = true; }

    void setSteps (int pattern, int slot, std::initializer_list<int> steps, bool open = false)
    {
        for (int s : steps)
        {
            seq.cells[(size_t) SequencerData::cellIndex (pattern, s, slot)].trigger = true;
            seq.cells[(size_t) SequencerData::cellIndex (pattern, s, slot)].open = open;
        }
    }

    /** Renders `total` samples with MIDI at absolute positions; returns the sample
        positions of the impulses each slot's raw output received. */
    std::vector<std::vector<int>> run (int total, std::vector<std::pair<int, juce::MidiMessage>> events, int block = 512)
    {
        std::vector<std::vector<int>> hits (numPlayableSlots);
        juce::AudioBuffer<float> buffer (32, block);
        for (int start = 0; start < total; start += block)
        {
            juce::MidiBuffer midi;
            for (auto& [at, m] : events)
                if (at >= start && at < start + block)
                    midi.addEvent (m, at - start);
            p.processBlock (buffer, midi);
            for (int s = 0; s < numPlayableSlots; ++s)
                for (int i = 0; i < block; ++i)
                    if (buffer.getSample (6 + 2 * s, i) != 0.0f)
                        hits[(size_t) s].push_back (start + i);
        }
        return hits;
    }
};

juce::MidiMessage note (int n) { return juce::MidiMessage::noteOn (1, n, (juce::uint8) 100); }
} // namespace

TEST (Sequencer, StepsLandOnTheirExactSamples)
{
    for (int block : { 512, 100, 4096 })
    {
        SCOPED_TRACE (block);
        SequencerRig rig;
        rig.seq.playMode = 1;
        rig.setSteps (0, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        const auto hits = rig.run (88200 + 600, { { 0, note (48) } }, block)[0];
        ASSERT_EQ (hits.size(), 17u);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (hits[(size_t) k], (int) std::ceil (k * 5512.5)) << "step " << k;
        EXPECT_EQ (hits[16], 88200) << "the loop comes round after exactly 2 s";
    }
}

TEST (Sequencer, SwingMovesOddSteps)
{
    const struct
    {
        float shuffle;
        int second, third;
    } cases[] = { { 1.0f, 9546, 11025 }, { 0.004f, 5513, 11025 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shuffle);
        SequencerRig rig;
        rig.seq.shuffle = c.shuffle;
        rig.setSteps (0, 0, { 0, 1, 2 });
        const auto hits = rig.run (12000, { { 0, note (36) } })[0];
        ASSERT_EQ (hits.size(), 3u);
        EXPECT_EQ (hits[1], c.second);
        EXPECT_EQ (hits[2], c.third);
    }
    SequencerRig rig;
    rig.seq.shuffle = 1.0f;
    rig.run (10, { { 0, note (36) } });
    EXPECT_EQ (rig.p.engine().sequencerClock().getSwingSamples(), 4033);
}

TEST (Sequencer, NotesChoosePatternsAndControllersStopThem)
{
    SequencerRig rig;
    rig.setSteps (2, 4, { 0, 4 });
    rig.setSteps (0, 0, { 0, 4 });
    auto hits = rig.run (30000, { { 100, note (62) }, { 25000, juce::MidiMessage::controllerEvent (1, 123, 0) } });
    EXPECT_EQ (rig.p.engine().sequencerClock().getPattern(), 2);
    EXPECT_EQ (hits[4], (std::vector<int> { 100, 100 + 22050 }));
    EXPECT_TRUE (hits[0].empty());
    EXPECT_FALSE (rig.p.engine().sequencerClock().isRunning());

    // Notes do not play drums in sequencer mode.
    hits = rig.run (5000, { { 0, juce::MidiMessage::noteOff (1, 50) }, { 10, juce::MidiMessage::controllerEvent (1, 7, 100) } });
    for (const auto& h : hits)
        EXPECT_TRUE (h.empty());
}

TEST (Sequencer, OneShotEndsAfterTheLastStep)
{
    SequencerRig rig;
    rig.seq.playMode = 0;
    rig.setSteps (0, 2, { 0, 15 });
    const auto hits = rig.run (88200 * 2, { { 0, note (48) } })[2];
    EXPECT_EQ (hits, (std::vector<int> { 0, (int) std::ceil (15 * 5512.5) }));
    EXPECT_FALSE (rig.p.engine().sequencerClock().isRunning());
}

TEST (Sequencer, SkipChanceSkipsAboutHalf)
{
    SequencerRig rig;
    rig.seq.playMode = 1;
    rig.setSteps (0, 6, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    rig.seq.skipChance[6] = 0.5f;
    const auto hits = rig.run (88200 * 20, { { 0, note (48) } }, 4096)[6];
    EXPECT_GT (hits.size(), 110u); // 320 steps; a fair coin stays within ±50 with overwhelming odds
    EXPECT_LT (hits.size(), 210u);
}

TEST (Sequencer, AnOpenCellOnAKickPlaysTheNextSlot)
{
    SequencerRig rig;
    rig.setSteps (0, 0, { 0 }, true);
    const auto hits = rig.run (2000, { { 0, note (48) } });
    EXPECT_TRUE (hits[0].empty());
    EXPECT_EQ (hits[1], (std::vector<int> { 0 }));
}

TEST (SequencerState, CellsAndModeRoundTrip)
{
    VemoMavikAudioProcessor a;
    auto& seq = a.sequencer();
    seq.sequencerOn = true;
    seq.shuffle = 0.25f;
    seq.cells[5].trigger = true;
    seq.cells[5].open = true;
    seq.cells[1919].trigger = true;
    seq.cells[700].open = true; // open without trigger: not saved
    juce::MemoryBlock state;
    a.getStateInformation (state);
    EXPECT_TRUE (state.toString().contains ("<sequencerData_trig_5>y</sequencerData_trig_5>"));

    VemoMavikAudioProcessor b;
    b.sequencer().cells[3].trigger = true;
    b.setStateInformation (state.getData(), (int) state.getSize());
    const auto& s = b.sequencer();
    EXPECT_TRUE (s.sequencerOn.load());
    EXPECT_FLOAT_EQ (s.shuffle.load(), 0.25f);
    for (int k = 0; k < SequencerData::numCells; ++k)
    {
        ASSERT_EQ (s.cells[(size_t) k].trigger.load(), k == 5 || k == 1919) << k;
        ASSERT_EQ (s.cells[(size_t) k].open.load(), k == 5) << k;
    }
}

TEST (SequencerState, OnlyTheCellsGivenAndOddTagsIgnored)
{
    VemoMavikAudioProcessor p;
    for (int k : { 0, 3, 77 })
        p.sequencer().cells[(size_t) k].trigger = true;
    const char* doc = "<Mavik><sequencerDataElement><sequencerData_trig_3>y</sequencerData_trig_3>"
                      "<sequencerData_trig_5000/><sequencerData_trig_-2/><sequencerData_trig_x/><sequencerData_open_99999999999/>"
                      "</sequencerDataElement></Mavik>";
    p.setStateInformation (doc, (int) std::strlen (doc));
    for (int k = 0; k < SequencerData::numCells; ++k)
        ASSERT_EQ (p.sequencer().cells[(size_t) k].trigger.load(), k == 3) << k;

    // The older attribute form.
    const char* old =
        "<Mavik sequencerData_trig_1=\"1\" sequencerData_trig_9=\"true\" sequencerData_open_9=\"y\" sequencerData_trig_4=\"0\"/>";
    p.setStateInformation (old, (int) std::strlen (old));
    EXPECT_TRUE (p.sequencer().cells[1].trigger.load());
    EXPECT_TRUE (p.sequencer().cells[9].trigger.load());
    EXPECT_TRUE (p.sequencer().cells[9].open.load());
    EXPECT_FALSE (p.sequencer().cells[4].trigger.load());
    EXPECT_TRUE (p.sequencer().cells[3].trigger.load()) << "cells the old form does not name keep their value";
}

TEST (KitState, ThumpAndGrainChoicesRoundTripAndSurviveTheFirstPrepare)
{
    test::ProcessWideGuard guard;
    juce::MemoryBlock state;
    {
        VemoMavikAudioProcessor a;
        a.setRateAndBufferSizeDetails (44100.0, 512);
        a.prepareToPlay (44100.0, 512);
        a.engine().slot (1).kickParts()->thumpPlayer->loadByName ("kick_5");
        a.engine().slot (3).leadGrainCloud()->loadByName ("hat6");
        a.changeSlotKind (6, DrumKind::snare);
        a.engine().slot (6).leadGrainCloud()->loadByName ("snare4");
        a.setParameterValue (parameterIndex (1, 0), 0.8f);
        a.engine().slotBus (4).group = 0;
        a.getStateInformation (state);
    }
    const auto text = state.toString();
    EXPECT_TRUE (text.contains ("param_thump_name_1=\"kick_5\" param_thump_path_1=\"\""));
    EXPECT_TRUE (text.contains ("param_thump_name_hihat_3=\"hihatthump_hat6\""));
    EXPECT_TRUE (text.contains ("param_thump_name_snare_6=\"snarethump_snare4\""));
    EXPECT_TRUE (text.contains ("param_thump_name_cymbal_9=\"cymbalthump_cymbal2_stretched\""));

    // Loaded before the first prepare, as hosts often do.
    VemoMavikAudioProcessor b;
    b.setStateInformation (state.getData(), (int) state.getSize());
    b.setRateAndBufferSizeDetails (44100.0, 512);
    b.prepareToPlay (44100.0, 512);
    EXPECT_EQ (b.engine().slot (1).kickParts()->thumpPlayer->currentThump().name, "kick_5");
    EXPECT_EQ (b.engine().slot (3).leadGrainCloud()->currentRecord().name, "hihatthump_hat6");
    EXPECT_EQ (b.engine().slot (6).getKind(), DrumKind::snare);
    for (auto& grains : b.engine().slot (6).grainClouds())
        EXPECT_EQ (grains->currentRecord().name, "snarethump_snare4") << "the slot's other clouds follow its first";
    EXPECT_FLOAT_EQ (b.getParameterValue (parameterIndex (1, 0)), 0.8f);
    EXPECT_EQ (b.engine().slotBus (4).group.load(), 0);
    EXPECT_EQ (b.engine().slotBus (5).group.load(), 1);
}

TEST (KitState, AUserThumpFileRestoresByItsPath)
{
    test::ProcessWideGuard guard;
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> audio (1, 12000);
        for (int i = 0; i < 12000; ++i)
            audio.setSample (0, i, 0.5f * (float) std::sin (i * 0.02));
        writer->writeFromAudioSampleBuffer (audio, 0, 12000);
    }
    juce::MemoryBlock state;
    {
        VemoMavikAudioProcessor a;
        EXPECT_EQ (a.engine().slot (0).kickParts(), nullptr) << "not built before prepare";
        a.setRateAndBufferSizeDetails (44100.0, 512);
        a.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (a.engine().slot (0).kickParts()->thumpPlayer->load (SoundRef ({}, nullptr, 0, file.getFullPathName())));
        a.getStateInformation (state);
    }
    VemoMavikAudioProcessor b;
    b.setRateAndBufferSizeDetails (44100.0, 512);
    b.prepareToPlay (44100.0, 512);
    b.setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = b.engine().slot (0).kickParts()->thumpPlayer->currentThump();
    EXPECT_EQ (restored.path, file.getFullPathName());
    EXPECT_EQ (restored.name, file.getFileNameWithoutExtension());
    file.deleteFile();
}

TEST (KitState, WrongTypesAndMissingFilesKeepTheEngineConsistent)
{
    test::ProcessWideGuard guard;
    VemoMavikAudioProcessor p;
    p.setRateAndBufferSizeDetails (44100.0, 256);
    p.prepareToPlay (44100.0, 256);
    const char* doc = "<Mavik param_0=\"loud\" param_1=\"-3\" param_2=\"7\" drum_slot_0_type=\"snare\" drum_slot_1_type=\"99\""
                      " drum_slot_2_type=\"3\" param_thump_name_snare_2=\"\" instrument_buffer_to_group_3=\"banana\""
                      " sequencerMode=\"maybe\" sequencerShuffle=\"lots\" drum_slot_4_type=\"0\" param_thump_name_4=\"nothing\""
                      " param_thump_path_4=\"/definitely/not/here.wav\" lastOpenedThumpFileOrDir=\"/nope\"/>";
    p.setStateInformation (doc, (int) std::strlen (doc));
    EXPECT_EQ (p.getParameterValue (0), 0.0f);
    EXPECT_EQ (p.getParameterValue (1), 0.0f) << "clamped into 0..1";
    EXPECT_EQ (p.getParameterValue (2), 1.0f);
    EXPECT_EQ (p.kit().kinds[0].load(), DrumKind::kick) << "text where a number goes reads 0";
    EXPECT_EQ (p.engine().slot (1).numVoices(), 0) << "an unknown kind builds nothing";
    EXPECT_FALSE (p.sequencer().sequencerOn.load());
    EXPECT_TRUE (p.engine().slot (4).kickParts()->thumpPlayer->isLoaded()) << "the default thump stays";

    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    for (int n = 48; n < 60; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (10, n, (juce::uint8) 110), n);
    for (int b = 0; b < 20; ++b)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 32; ++ch)
            ASSERT_TRUE (std::isfinite (buffer.getMagnitude (ch, 0, 256)));
    }
}

TEST (Sequencer, StoppingTellsThePageHalfASecondLater)
{
    SequencerRig rig;
    rig.setSteps (0, 0, { 0 });
    struct Refresh : EventListener
    {
        explicit Refresh (std::shared_ptr<EventHub> h) : EventListener (h) { h->subscribe (Events::lookChanged, this); }
        void onEvent (int, int value) override { values.push_back (value); }
        std::vector<int> values;
    } refresh (rig.p.hub());
    rig.run (2000, { { 0, note (48) }, { 1000, juce::MidiMessage::controllerEvent (1, 120, 0) } });
    EXPECT_FALSE (rig.p.engine().sequencerClock().isRunning());
    rig.p.engine().timerCallback();
    EXPECT_TRUE (refresh.values.empty()) << "not at once";
    juce::Thread::sleep (550);
    rig.p.engine().timerCallback();
    EXPECT_EQ (refresh.values, (std::vector<int> { 1 }));
}

TEST (Sequencer, AnyHostTempoPlaysBetweenTwentyAndNineHundredNinetyNineBpm)
{
    // Steps 0 and 8 of a looping pattern: hits half a pattern apart, at the tempo
    // held to 20-999 bpm; a tempo of 0 leaves the pattern on its first step.
    const struct
    {
        double hostBpm, playedBpm;
    } cases[] = {
        { 1.0e9, 999.0 }, { 5000.0, 999.0 }, { 999.0, 999.0 }, { 120.0, 120.0 }, { 20.0, 20.0 }, { 5.0, 20.0 }, { 1.0e-30, 20.0 }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostBpm);
        SequencerRig r;
        r.setSteps (0, 0, { 0, 8 });
        r.seq.playMode = 1;
        ProcessWide::hostBpm = c.hostBpm;
        const double halfPattern = 8.0 * 44100.0 * 60.0 / (c.playedBpm * 4.0);
        const auto hits = r.run ((int) (2.5 * halfPattern) + 512, { { 0, note (60) } }, 512);
        ProcessWide::hostBpm = 120.0;
        ASSERT_GE (hits[0].size(), 3u);
        EXPECT_NEAR (hits[0][1] - hits[0][0], halfPattern, 1.0);
        EXPECT_NEAR (hits[0][2] - hits[0][1], halfPattern, 1.0);
    }
    SequencerRig r;
    r.setSteps (0, 0, { 0, 8 });
    ProcessWide::hostBpm = 0.0;
    const auto hits = r.run (44100, { { 0, note (60) } });
    ProcessWide::hostBpm = 120.0;
    EXPECT_EQ (hits[0].size(), 1u);
}
