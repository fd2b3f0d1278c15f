/*
 * Drives a processor the way a difficult host might and measures the blocks it returns. The tests
 * send odd parameter values, voices that make non-numbers, extreme tempos, rates and block sizes,
 * kits loaded from a second thread, and the MIDI messages that silence a kit. Most of them hit all
 * twelve notes from 48 to 59 and then look at the raw drum outputs, the main output or all
 * channels together. One helper folds a whole render into a single level, with infinity standing
 * for a sample that is not finite, so one upper bound checks both loudness and finiteness.
 */
#include "AllocationCounter.h"
#include "TestRig.h"
#include "TestVoice.h"

#include "core/ParameterIndices.h"
#include "dsp/DspCommon.h"
#include "engine/DrumEngine.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <limits>
#include <thread>

// What hosts (and broken automation, scripts and sessions) send the instrument,
// and what it must never send back: a sample that is not a number.
using namespace mavik;
using namespace mavik::test;

namespace
{
/** Largest magnitude over every channel of the blocks, or infinity when any sample is not finite. */
float loudest (const std::vector<juce::AudioBuffer<float>>& blocks)
{
    float m = 0.0f;
    for (const auto& b : blocks)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            // Finiteness is tested before the maximum is taken, because std::max (m, x) returns m
            // when x is not a number and the bad sample would go unnoticed.
            if (! allFinite (b.getReadPointer (ch), b.getNumSamples()))
                return std::numeric_limits<float>::infinity();
            m = std::max (m, b.getMagnitude (ch, 0, b.getNumSamples()));
        }
    return m;
}

std::vector<std::pair<int, int>> everyDrum (int at = 0)
{
    // One hit for each of the notes 48 to 59, all on the same sample, as pairs of sample position
    // and note.
    std::vector<std::pair<int, int>> notes;
    for (int note = 48; note < 60; ++note)
        notes.emplace_back (at, note);
    return notes;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (HostileHost, ValuesOutsideZeroToOneAreBroughtIntoItAndNotANumberIsIgnored)
{
    ProcessorRig rig;
    auto& p = rig.processor;
    auto* host = p.getParameters()[6];
    const struct
    {
        float sent, kept;
    } cases[] = {
        { 2.0f, 1.0f }, { -1.0f, 0.0f }, { 1.0e30f, 1.0f }, { -inf, 0.0f }, { inf, 1.0f }, { 0.25f, 0.25f }, { notANumber, 0.25f }
    };
    // The rows run in order on one parameter. The last one sends a non-number and expects the 0.25
    // left by the row before it, so the two must stay together.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sent);
        host->setValue (c.sent);
        EXPECT_EQ (p.getParameterValue (6), c.kept);
        EXPECT_EQ (host->getValue(), c.kept);
    }
    p.setParameterValue (1110, 7.0f); // the editor's and the tools' way in too
    EXPECT_EQ (p.getParameterValue (1110), 1.0f);
}

TEST (HostileHost, NothingThatIsNotANumberReachesAnOutput)
{
    // A voice that makes non-numbers, and one that makes numbers so large that the
    // mixer's sums and drives overflow: every output stays finite, the bad drum
    // falls silent, and the rest of the kit plays on.
    for (const float level : { notANumber, 3.0e38f })
    {
        // 3.0e38 is itself finite, just below float's limit of about 3.4e38, but the sum of two
        // such samples is already infinite. It tests the mixing, where the non-number tests the
        // voice's own output.
        SCOPED_TRACE (level);
        ScopedTestVoices voices ({ level, false, 4000, 100 }, { DrumKind::tom });
        ProcessorRig rig (256);
        auto& p = rig.processor;
        // With both sends open, this group also feeds the reverb and the echo, whose memory could
        // carry a bad value on into later blocks.
        p.setParameterValue (parameterIndex (ParamBlocks::group2, StripParam::reverbSend), 0.5f);
        p.setParameterValue (parameterIndex (ParamBlocks::group2, StripParam::echoSend), 0.5f);
        const auto out = rig.render (40, 256, everyDrum (10));
        for (const auto& b : out)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                ASSERT_TRUE (allFinite (b.getReadPointer (ch), b.getNumSamples())) << "channel " << ch;
        EXPECT_GT (out[1].getMagnitude (OutputChannels::drum (0), 0, 256), 0.01f) << "the kick still plays";
        EXPECT_GT (out[1].getMagnitude (OutputChannels::main, 0, 256), 0.0f);

        // Once the bad drum is quiet the strips and effects have recovered.
        const auto later = rig.render (20, 256, { { 0, 48 } });
        // The helper returns infinity for a sample that is not finite, so being below infinity
        // means that each sample of this render was a finite number.
        EXPECT_LT (loudest (later), inf);
        EXPECT_GT (later[1].getMagnitude (OutputChannels::main, 0, 256), 0.01f);
    }
}

TEST (HostileHost, TempoRateAndBlockSizeExtremesStayFiniteAndBounded)
{
    for (const double bpm : { 0.0, -120.0, 1.0e-30, 1.0e30, 5000.0, 120.0 })
        for (const bool sequencer : { false, true })
        {
            SCOPED_TRACE (testing::Message() << bpm << " bpm" << (sequencer ? ", sequencer" : ""));
            ProcessorRig rig (512);
            rig.processor.sequencer().sequencerOn = sequencer;
            // The tempo belongs to the process, not to this rig. The list ends with 120, which is
            // therefore the last value the loop writes.
            ProcessWide::hostBpm = bpm;
            rig.processor.setParameterValue (parameterIndex (ParamBlocks::group1, StripParam::echoSend), 0.6f);
            const float level = loudest (rig.render (60, 512, everyDrum (5)));
            EXPECT_LT (level, 4.0f);
        }
    for (const double rate : { 8000.0, 22050.0, 192000.0, 384000.0, 768000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        ProcessorRig rig (512, rate);
        // The number of blocks follows the rate so that each render lasts about a quarter of a
        // second: 3 blocks at 8000 Hz, 375 at 768000 Hz.
        const float level = loudest (rig.render ((int) (rate / 512 / 4), 512, everyDrum (3)));
        EXPECT_LT (level, 4.0f);
        EXPECT_GT (level, 0.01f);
    }
    for (const int block : { 1, 3, 17, 4095, 4097, 65536 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        ProcessorRig rig (block);
        // About half a second at 44100 Hz: 22050 blocks of 1 sample, 5 of 4097. For 65536 the
        // division gives 0, and the maximum raises it to one block.
        const int blocks = std::max (1, 22050 / block);
        const float level = loudest (rig.render (blocks, block, everyDrum (0)));
        EXPECT_LT (level, 4.0f);
        EXPECT_GT (level, 0.01f);
    }
}

TEST (HostileHost, KitsLoadedDuringPlaybackNeverMakeABlockWaitOrAllocate)
{
    // The audio thread keeps playing (the old kit, or silence in a slot being
    // rebuilt) while another thread loads kits: it never sleeps inside a block,
    // which is what a wait for the loader's locks would make it do.
    ProcessorRig rig (256);
    auto& p = rig.processor;
    juce::MemoryBlock kits[2];
    p.getStateInformation (kits[0]);
    {
        // The second kit differs from the first in slots 2, 6 and 7, so each change between the
        // two has slots to rebuild. The processor that made it is gone before playback starts.
        VemoMavikAudioProcessor other;
        other.changeSlotKind (2, DrumKind::sample);
        other.changeSlotKind (6, DrumKind::flex);
        other.changeSlotKind (7, DrumKind::empty);
        other.setParameterValue (1100, 0.9f);
        other.getStateInformation (kits[1]);
    }
    std::atomic<int> loads { 0 };
    std::atomic<bool> playing { true };
    std::thread loader ([&] {
        for (int k = 0; k < 16; ++k, ++loads)
            p.setStateInformation (kits[k % 2].getData(), (int) kits[k % 2].getSize());
        playing = false;
    });

    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    std::size_t allocations = 0;
    long waits = 0;
    int blocks = 0;
    bool finite = true;
    while (playing.load() || blocks < 100)
    {
        midi.clear();
        // Every fourth block plays six notes, by turns the even ones from 48 to 58 and the odd
        // ones from 49 to 59. The note number doubles as the sample position, which stays inside
        // the 256 samples.
        if (blocks % 4 == 0)
            for (int note = 48; note < 60; note += 2)
                midi.addEvent (juce::MidiMessage::noteOn (10, note + (blocks / 4) % 2, (juce::uint8) 100), note);
        rusage before {}, after {};
        getrusage (RUSAGE_THREAD, &before);
        {
            // The MIDI buffer is filled before the counter exists and the output is examined after
            // it has gone, so the test's own work is not counted as the block's.
            ScopedAllocationCounter counter;
            p.processBlock (buffer, midi);
            allocations += counter.count();
        }
        getrusage (RUSAGE_THREAD, &after);
        // ru_nvcsw counts the times this thread gave up the processor of its own accord, as it
        // does to sleep on a lock. Being preempted on a busy machine is counted elsewhere and does
        // not fail the test.
        waits += after.ru_nvcsw - before.ru_nvcsw;
        // The result is collected and not asserted here: leaving the test early would destroy a
        // thread that has not been joined, which ends the program.
        for (int ch = 0; ch < 32; ++ch)
            finite = finite && allFinite (buffer.getReadPointer (ch), 256);
        ++blocks;
    }
    loader.join();
    EXPECT_EQ (loads.load(), 16);
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (finite);
#if ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own bookkeeping takes locks; without them nothing may.
    EXPECT_EQ (waits, 0) << "blocks that slept: the audio thread waited for the loader";
#endif
    // The last round has k = 15 and loads kits[1], the one with flex in slot 6.
    EXPECT_EQ (p.kit().kindOf (6), DrumKind::flex) << "the last kit loaded is the one kept";
}

TEST (HostileHost, TenMinutesOfSilenceAfterAHitEndInTrueSilence)
{
    // Tails decay to exact zeros, not to ever-smaller numbers: with denormals kept
    // (no flush on this thread) nothing is left ringing below hearing.
    ProcessorRig rig (4096);
    auto& p = rig.processor;
    p.setParameterValue (parameterIndex (ParamBlocks::group1, StripParam::reverbSend), 0.7f);
    p.setParameterValue (parameterIndex (ParamBlocks::group2, StripParam::echoSend), 0.7f);
    juce::AudioBuffer<float> buffer (32, 4096);
    juce::MidiBuffer midi;
    for (const auto& [at, note] : everyDrum (0))
        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), at);
    const int blocks = 10 * 60 * 44100 / 4096;
    // Number of the latest block with a nonzero sample on some channel. Of the 6459 blocks, it
    // must lie among the first 645, about a minute.
    int lastSounding = -1;
    for (int b = 0; b < blocks; ++b)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 32; ++ch)
        {
            ASSERT_TRUE (allFinite (buffer.getReadPointer (ch), 4096));
            // The comparison with zero is exact, so even a denormal far below hearing counts as
            // sound.
            if (buffer.getMagnitude (ch, 0, 4096) != 0.0f)
                lastSounding = b;
        }
    }
    EXPECT_LT (lastSounding, 60 * 44100 / 4096) << "a tail still sounded after a minute";
    EXPECT_TRUE (p.engine().mainWasSilent());
}

TEST (HostileHost, AllSoundOffSilencesARingingKitWithinTenMilliseconds)
{
    for (const bool sequencerMode : { false, true })
    {
        SCOPED_TRACE (sequencerMode ? "sequencer mode" : "notes");
        ProcessorRig rig (256);
        auto& p = rig.processor;
        for (int group : { ParamBlocks::group1, ParamBlocks::group2 })
        {
            p.setParameterValue (parameterIndex (group, StripParam::reverbSend), 0.8f);
            p.setParameterValue (parameterIndex (group, StripParam::echoSend), 0.8f);
        }
        rig.render (100, 256, everyDrum (0)); // a cymbal, open hats, the reverb and the echo ringing
        // The mode is switched after the hits, so both rounds start from a kit that was set
        // ringing in the same way.
        p.sequencer().sequencerOn = sequencerMode;

        juce::AudioBuffer<float> buffer (32, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::allSoundOff (10), 100);
        p.processBlock (buffer, midi);
        float ringing = 0.0f;
        // Only the 100 samples before the message are measured, which gives the level that the
        // later silence is compared with.
        for (int ch = 0; ch < 32; ++ch)
            ringing = std::max (ringing, buffer.getMagnitude (ch, 0, 100));
        ASSERT_GT (ringing, 0.01f) << "the kit rang before";

        const int tenMs = 441;
        float after = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            if (b > 0)
                p.processBlock (buffer, midi);
            midi.clear();
            // First sample that must be silent, counted within block b. The limit is 100 + 441 =
            // 541: blocks 0 and 1 end before it and are skipped, block 2 is measured from 541 -
            // 512 = 29, and later ones from 0.
            const int from = b == 0 ? 100 + tenMs : std::max (0, 100 + tenMs - 256 * b);
            for (int ch = 0; ch < 32; ++ch)
                if (from < 256)
                    after = std::max (after, buffer.getMagnitude (ch, from, 256 - from));
        }
        // gainToDecibels returns -100 for a gain of zero, so complete silence passes this bound.
        EXPECT_LT (juce::Decibels::gainToDecibels (after / ringing), -90.0f) << "10 ms after the host's all-sound-off";
    }
}

TEST (HostileHost, AllNotesOffLetsEveryHitGoAsANewHitWould)
{
    ProcessorRig rig (256);
    auto& p = rig.processor;
    rig.render (4, 256, everyDrum (0));
    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::allNotesOff (10), 0);
    p.processBlock (buffer, midi);
    const float cymbalNow = buffer.getMagnitude (OutputChannels::drum (9), 0, 256);
    ASSERT_GT (cymbalNow, 0.001f) << "the cymbal fades, it is not cut";
    midi.clear();
    // Looks at the drums' raw outputs in the latest block, not at the main output, where an effect
    // may still sound.
    auto drumsSounding = [&] {
        for (int slot = 0; slot < numPlayableSlots; ++slot)
            if (buffer.getMagnitude (OutputChannels::drum (slot), 0, 256) > 0.0f)
                return true;
        return false;
    };
    int blocks = 0;
    // The cap of 200 ends the loop even if a drum never stops. The 40 blocks allowed below are
    // 10240 samples, about 0.23 s at 44100 Hz.
    for (; blocks < 200 && drumsSounding(); ++blocks)
        p.processBlock (buffer, midi);
    EXPECT_LT (blocks, 40) << "every drum gone within a quarter of a second";
}
