/*
 * Checks the engine through whole processor blocks: when notes start, which slot they reach, how
 * voices are limited and freed, and how sound travels from a slot to its group and the main mix.
 * The slots hold test voices with a set level and length, so expected samples can be worked out
 * exactly. Each hit is placed at an absolute sample position, and results are read from the output
 * channels or from the voices' shared counters. The last tests cover stored state and kind changes
 * made while another thread renders.
 */
#include "TestRig.h"
#include "AllocationCounter.h"
#include "TestVoice.h"

#include "core/DrumKind.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

#include <thread>

using namespace mavik;
using namespace mavik::test;

namespace
{
/** A prepared processor whose slots hold test voices. */
struct Kit
{
    explicit Kit (TestVoice::Settings settings = {}, int blockSize = 512) : voices (settings), rig (blockSize) {}

    /** Neutral group strips, so the group buses carry exactly the panned slot sum. */
    void neutralGroups()
    {
        // Applies the same values to both group strips. Local 0 is the reverb send and local 1 the
        // echo send, so no effect adds to the buses.
        for (int block : { ParamBlocks::group1, ParamBlocks::group2 })
            for (auto [local, value] : { std::pair { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 4, 0.5f }, { 5, 0.0f } })
                processor.setParameterValue (parameterIndex (block, local), value);
    }

    /** Renders `blocks` blocks, with note-ons at absolute sample positions. */
    std::vector<juce::AudioBuffer<float>> render (int blocks, int blockSize, std::vector<std::pair<int, int>> notes = {})
    {
        return rig.render (blocks, blockSize, notes);
    }

    ScopedTestVoices voices; // before the processor builds its slots
    test::ProcessorRig rig;
    VemoMavikAudioProcessor& processor = rig.processor;
};

/** First sample index (over consecutive blocks) where a channel is not zero, or -1. */
int firstNonZero (const std::vector<juce::AudioBuffer<float>>& blocks, int channel)
{
    // Keeps count of the samples in earlier blocks, so the result is a position in the whole
    // rendering and does not depend on the block size.
    int offset = 0;
    for (const auto& b : blocks)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (channel, i) != 0.0f)
                return offset + i;
        offset += b.getNumSamples();
    }
    return -1;
}

// Channels 0 and 1 carry the main mix, 2 and 3 group 1, 4 and 5 group 2. Stereo pairs for the
// slots follow, so slot 5 starts at channel 16.
int drumChannel (int slot) { return 6 + 2 * slot; }
} // namespace

// With blocks of 64 the note falls at offset 36 of the second block, and with blocks of 1 it has a
// block to itself. The result has to be sample 100 in each case.
TEST (Engine, NoteStartsExactlyOnItsSampleAtAnyBlockSize)
{
    for (int blockSize : { 1, 64, 511, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Kit kit ({ 1.0f, true }, blockSize);
        // note 31 = 7 mod 24: slot 5, the first tom of the default kit
        const int blocks = (100 + blockSize) / blockSize + 1;
        // The count above covers sample 100 at each size: 102 blocks of 1, 3 of 64, and 2 of 511
        // or 4096.
        const auto out = kit.render (blocks, blockSize, { { 100, 31 } });
        EXPECT_EQ (firstNonZero (out, drumChannel (5)), 100);
        EXPECT_EQ (firstNonZero (out, drumChannel (5) + 1), 100);
        EXPECT_EQ (firstNonZero (out, 0), 100) << "the main mix starts there too";
    }
}

// Notes repeat every 24: 48 and 49 reach slots 0 and 1, and 27 to 30 reach the two hi-hats in
// pairs. Notes 36, 44 and 47 leave 12, 20 and 23, which belong to no slot.
TEST (Engine, NotesMapToSlotsAndUnmappedNotesAreSilent)
{
    const struct
    {
        int note, slot;
    } cases[] = {
        { 48, 0 }, { 49, 1 }, { 27, 3 }, { 28, 3 }, { 29, 4 }, { 30, 4 }, { 58, 8 }, { 59, 9 }, { 36, -1 }, { 44, -1 }, { 47, -1 }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        // A new kit for each note, so a sounding voice from the case before cannot be mistaken for
        // this one.
        Kit kit ({ 1.0f, true });
        const auto out = kit.render (1, 256, { { 10, c.note } });
        for (int s = 0; s < numPlayableSlots; ++s)
            EXPECT_EQ (firstNonZero (out, drumChannel (s)), s == c.slot ? 10 : -1) << "slot " << s;
        if (c.slot < 0)
        {
            EXPECT_EQ (firstNonZero (out, 0), -1);
        }
    }
}

// A slot has three voices. A hit tails off the voices already sounding even when none is free for
// the hit itself, which is why the fourth still adds three to the count.
TEST (Engine, FourthOverlappingHitIsDroppedAndEarlierHitsTailOff)
{
    Kit kit; // voices never end on their own
    kit.render (1, 512, { { 0, 31 }, { 100, 31 }, { 200, 31 }, { 300, 31 } });
    EXPECT_EQ (TestVoice::starts.load(), 3);
    // hit 2 tails off voice 1; hit 3 tails off voices 1 and 2; hit 4 all three
    EXPECT_EQ (TestVoice::tailOffs.load(), 1 + 2 + 3);

    const auto out = kit.render (1, 512);
    EXPECT_FLOAT_EQ (out[0].getSample (drumChannel (5), 0), 3.0f) << "three voices still sound";
}

// Each hit tails off the one before, which ends 50 samples later. Hits are 100 samples apart, so a
// voice is free again each time and all five start.
TEST (Engine, TailOffFreesVoicesForLaterHits)
{
    TestVoice::Settings s;
    s.tailLength = 50;
    Kit kit (s);
    kit.render (1, 512, { { 0, 31 }, { 100, 31 }, { 200, 31 }, { 300, 31 }, { 400, 31 } });
    EXPECT_EQ (TestVoice::starts.load(), 5);
}

TEST (Engine, ASlotsMeterReadsItsLoudestSampleAndIgnoresOneThatIsNotANumber)
{
    // The meter's level is the square root of the slot's peak times its mean gain.
    // A slot that plays something not a number falls silent and leaves it at rest.
    const struct
    {
        float level, meter;
    } cases[] = { { 0.36f, 0.6f },
                  { -0.64f, 0.8f },
                  { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                  { std::numeric_limits<float>::infinity(), 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        TestVoice::Settings settings;
        settings.level = c.level;
        settings.impulse = true;
        Kit kit (settings);
        auto& bus = kit.processor.engine().slotBus (0);
        // Cleared so that the reading can only come from the hit rendered next.
        bus.meterLevel = 0.0f;
        kit.render (1, 256, { { 30, 48 } });
        // Makes sure the expected value is not zero merely because the slot's gains are.
        ASSERT_GT (bus.gainL + bus.gainR, 0.1f);
        // The mean gain is half the sum of left and right. A level of -0.64 gives a peak of 0.64
        // and a root of 0.8, so the sign does not matter.
        EXPECT_FLOAT_EQ (bus.meterLevel.load(), c.meter * (bus.gainL + bus.gainR) * 0.5f);
    }
}

// The slot's own output is taken before pan and volume, so it stays at 1.0 while the group bus
// carries the scaled copy.
TEST (Engine, PanAndVolumeFeedTheGroupBus)
{
    Kit kit;
    kit.neutralGroups();
    const auto out = kit.render (1, 256, { { 0, 48 } }); // slot 0, group 1
    EXPECT_FLOAT_EQ (out[0].getSample (drumChannel (0), 10), 1.0f) << "raw output before pan and volume";
    EXPECT_FLOAT_EQ (out[0].getSample (2, 10), 0.25f);
    EXPECT_FLOAT_EQ (out[0].getSample (3, 10), 0.25f);
    EXPECT_EQ (out[0].getMagnitude (4, 0, 256), 0.0f);

    kit.processor.setParameterValue (parameterIndex (0, 46), 0.0f); // hard left
    kit.processor.setParameterValue (parameterIndex (0, 47), 1.0f);
    // No new note is needed, because the default test voice never ends and the first hit is still
    // sounding. Full volume at hard left gives sqrt(0.5), about 0.707, on the left and nothing on
    // the right.
    const auto panned = kit.render (1, 256);
    EXPECT_NEAR (panned[0].getSample (2, 10), std::sqrt (0.5f), 1e-6f);
    EXPECT_EQ (panned[0].getSample (3, 10), 0.0f);
}

TEST (Engine, GroupTwoSlotsReachOnlyGroupTwoAndTheirOwnOutput)
{
    Kit kit;
    kit.neutralGroups();
    // The group index counts from 0, so 1 means group 2 and the sound is expected on channels 4
    // and 5.
    kit.processor.engine().slotBus (0).group = 1;
    const auto out = kit.render (1, 256, { { 0, 48 } });
    EXPECT_EQ (out[0].getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (out[0].getMagnitude (3, 0, 256), 0.0f);
    EXPECT_FLOAT_EQ (out[0].getSample (4, 10), 0.25f);
    EXPECT_FLOAT_EQ (out[0].getSample (5, 10), 0.25f);
    EXPECT_FLOAT_EQ (out[0].getSample (drumChannel (0), 10), 1.0f);
    for (int s = 1; s < numPlayableSlots; ++s)
        EXPECT_EQ (out[0].getMagnitude (drumChannel (s), 0, 256), 0.0f);
}

// An impulse is used so that anything heard well after the hit comes from the effects and not from
// the voice.
TEST (Engine, ReverbStopsAtOnceWhileTheEchoRingsOn)
{
    TestVoice::Settings impulse { 0.5f, true, 64 };
    Kit kit (impulse);
    const int sendReverb1 = parameterIndex (ParamBlocks::group1, 0), sendReverb2 = parameterIndex (ParamBlocks::group2, 0);
    const int sendEcho1 = parameterIndex (ParamBlocks::group1, 1);
    kit.processor.setParameterValue (parameterIndex (ParamBlocks::echo, 1), 0.05f); // a short echo

    // Reverb: a hit rings on after the dry impulse is gone; with both sends at 0 it stops.
    auto out = kit.render (40, 512, { { 0, 48 } });
    EXPECT_GT (out.back().getMagnitude (0, 0, 512), 1e-5f);
    kit.processor.setParameterValue (sendReverb1, 0.0f);
    // The hit went through group 1 only, yet both sends are set to 0, because the reverb stops
    // only when neither group feeds it.
    kit.processor.setParameterValue (sendReverb2, 0.0f);
    out = kit.render (2, 512);
    EXPECT_EQ (out[0].getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (out[1].getMagnitude (1, 0, 512), 0.0f);

    // Echo: after its send goes to 0 the lines keep sounding.
    kit.processor.setParameterValue (sendEcho1, 1.0f);
    kit.render (4, 512, { { 0, 48 } });
    kit.processor.setParameterValue (sendEcho1, 0.0f);
    out = kit.render (20, 512);
    // Takes the loudest of all 20 blocks, since single echoes have gaps between them and one block
    // might fall into such a gap.
    float later = 0.0f;
    for (const auto& b : out)
        later = std::max (later, b.getMagnitude (0, 0, 512));
    EXPECT_GT (later, 1e-4f);
}

TEST (Engine, KindChangeRebuildsTheSlotWithItsDefaults)
{
    Kit kit;
    auto& p = kit.processor;
    p.setParameterValue (parameterIndex (2, 0), 0.9f);
    p.changeSlotKind (2, DrumKind::snare);
    EXPECT_EQ (p.engine().slot (2).getKind(), DrumKind::snare);
    // The 0.9 set before the change is gone: building the slot writes the new kind's defaults over
    // its parameters.
    EXPECT_EQ ((double) p.parameters()[(size_t) parameterIndex (2, 0)], TestVoice::defaultMarker);
    EXPECT_EQ (p.engine().slot (2).numVoices(), 3);

    p.changeSlotKind (2, drumKindFromInt (9)); // no such kind: an empty slot that plays nothing
    EXPECT_EQ (p.engine().slot (2).numVoices(), 0);
    // The note is sent only if it still maps to slot 2. Either way the slot's own output has to be
    // silent.
    const auto out = p.engine().slotForNote (50) == 2 ? kit.render (1, 128, { { 0, 50 } }) : kit.render (1, 128);
    EXPECT_EQ (out[0].getMagnitude (drumChannel (2), 0, 128), 0.0f);
    // Index 100 is local 0 of slot 2, and names count slots from 1, hence the 3.
    EXPECT_EQ (p.parameterName (100), "3.unknown_0");
}

// The second hit at sample 300 lands in the second block, at offset 44, so both blocks get a note
// for the empty slot.
TEST (Engine, EmptySlotHitTwiceDoesNothing)
{
    Kit kit;
    kit.processor.changeSlotKind (1, DrumKind::empty);
    const auto out = kit.render (2, 256, { { 0, 49 }, { 300, 49 } });
    EXPECT_EQ (out[0].getMagnitude (drumChannel (1), 0, 256), 0.0f);
    EXPECT_EQ (out[1].getMagnitude (0, 0, 256), 0.0f);
}

TEST (Engine, AuditionPlaysTheSlotsFirstNote)
{
    Kit kit ({ 1.0f, true });
    // Published before rendering, so the sound is expected at sample 0 of the next block.
    kit.processor.hub()->publish (Events::auditionDrum, 8);
    const auto out = kit.render (1, 128);
    EXPECT_EQ (firstNonZero (out, drumChannel (8)), 0);
    EXPECT_FLOAT_EQ (out[0].getSample (drumChannel (8), 0), 1.0f);
}

// The state arrives before the first prepare, which must keep the stored values and kinds.
// Parameter 250 is the first one of slot 5, whose kind also comes from the state.
TEST (Engine, StateLoadedBeforeFirstPrepareSurvivesIt)
{
    test::ProcessWideGuard guard;
    ScopedTestVoices voices;
    VemoMavikAudioProcessor p;
    const char* doc = "<Mavik param_0=\"0.75\" param_250=\"0.25\" drum_slot_0_type=\"2\" drum_slot_5_type=\"3\"/>";
    p.setStateInformation (doc, (int) std::strlen (doc));
    // Calling prepareToPlay directly does not store the rate and block size in the JUCE base
    // class, so they are set here first.
    p.setRateAndBufferSizeDetails (44100.0, 512);
    p.prepareToPlay (44100.0, 512);

    EXPECT_EQ (p.engine().slot (0).getKind(), DrumKind::tom);
    EXPECT_EQ (p.engine().slot (5).getKind(), DrumKind::snare);
    EXPECT_EQ ((double) p.parameters()[0], 0.75);
    EXPECT_EQ ((double) p.parameters()[250], 0.25);
    EXPECT_EQ ((double) p.parameters()[(size_t) parameterIndex (10, 0)], TestVoice::defaultMarker)
        << "the slots the state did not build get their kind's defaults";
}

// One thread renders without pause while this one changes kinds 200 times. Afterwards no block may
// have held a value that is not finite, and each slot has to hold the last kind it was given.
TEST (Engine, KindChangesWhileRenderingAreSafe)
{
    Kit kit ({ 0.5f, false, 300, 100 });
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFiniteBlocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (32, 256);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop)
        {
            midi.clear();
            // Walks through notes 48 to 59 and through the offsets of the block, so hits keep
            // arriving at the slots while they are being rebuilt.
            midi.addEvent (juce::MidiMessage::noteOn (10, 48 + (n % 12), (juce::uint8) 100), n % 256);
            ++n;
            kit.processor.processBlock (buffer, midi);
            ++blocks;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (! allFinite (buffer.getReadPointer (ch), buffer.getNumSamples()))
                {
                    // Leaves the loop after the first bad channel, so the counter counts blocks
                    // and not channels.
                    ++nonFiniteBlocks;
                    break;
                }
        }
    });
    using K = DrumKind;
    const DrumKind kinds[] = { K::kick, K::tom, K::snare, K::empty, K::hihat, K::flex };
    std::array<DrumKind, numPlayableSlots> lastSet {};
    for (int i = 0; i < 200; ++i)
    {
        // Remembers the last kind per slot for the final check. Slot 0, for example, is last
        // changed at i = 190, where 190 % 6 = 4 makes it a hi-hat.
        kit.processor.changeSlotKind (i % 10, kinds[i % 6]);
        lastSet[(size_t) (i % 10)] = kinds[i % 6];
    }
    // Lets at least 50 blocks be rendered before stopping, even if the kind changes finish first.
    while (blocks < 50)
        std::this_thread::yield();
    stop = true;
    // Joining first means the slots are read below with no rendering still going on.
    audio.join();

    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    for (int s = 0; s < numPlayableSlots; ++s)
    {
        EXPECT_EQ (kit.processor.kit().kindOf (s), lastSet[(size_t) s]) << "slot " << s;
        EXPECT_EQ (kit.processor.engine().slot (s).getKind(), lastSet[(size_t) s]) << "slot " << s;
    }
}
