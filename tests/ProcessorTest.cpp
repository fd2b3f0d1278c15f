/*
 * Exercises the plugin processor through its public face: outputs, rendered audio, parameters,
 * events and saved state. The audio tests feed note-ons block by block, gather the channels into
 * plain vectors and compare one rendering with another, so few of them hold absolute sample
 * values. The state tests push documents through save and load and compare what comes back with
 * what went in. Sample rate, rate ratio and host tempo live in ProcessWide, shared by the
 * instances in the process, so several tests hold a guard or put the value back. EventCounter
 * listens on one instance's hub and counts only the events it was given.
 */
#include "SignalUtils.h"
#include "TestRig.h"
#include "core/DrumKind.h"
#include "AllocationCounter.h"
#include "plugin/OutputProtection.h"
#include "core/ParameterIndices.h"
#include "plugin/KitDocument.h"
#include "plugin/KitLibrary.h"
#include "plugin/PluginState.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "dsp/NoteTable.h"

#include <gtest/gtest.h>

#include <random>

using namespace mavik;

namespace
{

using test::EventCounter;
using RateGuard = test::ProcessWideGuard;
using test::prepare;
} // namespace

// Pins the face a host sees. Sixteen output buses of two channels each make the 32 outputs, and
// the bus names are compared by position, so reordering them fails here as much as renaming does.
TEST (Processor, DeclaresSixteenNamedStereoOutputsAndNoInputs)
{
    VemoMavikAudioProcessor p;
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 32);
    ASSERT_EQ (p.getBusCount (false), 16);
    const char* names[] = { "Main stereo bus", "group 1", "group 2", "drum 1", "drum 2",  "drum 3",    "drum 4",    "drum 5",
                            "drum 6",          "drum 7",  "drum 8",  "drum 9", "drum 10", "disabled1", "disabled2", "disabled3" };
    for (int b = 0; b < 16; ++b)
    {
        EXPECT_EQ (p.getBus (false, b)->getName(), names[b]);
        EXPECT_EQ (p.getBus (false, b)->getNumberOfChannels(), 2);
    }
    EXPECT_EQ (p.getName(), "VemoMavik2");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Channel names are the zero-based index plus one, and the input side answers as well although
    // there are no inputs: index 31 gives "32".
    EXPECT_EQ (p.getOutputChannelName (0), "1");
    EXPECT_EQ (p.getInputChannelName (31), "32");
}

// Starts from the processor's own layout, which must be accepted, and changes one thing per copy,
// so a refusal can only come from that change.
TEST (Processor, AcceptsOnlyLayoutsWithStereoOrThirtyTwoChannelMainOutput)
{
    VemoMavikAudioProcessor p;
    auto layout = p.getBusesLayout();
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout));

    auto mono = layout;
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (p.checkBusesLayoutSupported (mono));

    auto withInput = layout;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (withInput));

    // A layout without any bus has no main output to judge and must be refused.
    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE (p.isBusesLayoutSupported (none));

    // A host that flattens everything into one bus sees 32 channels on it.
    juce::AudioProcessor::BusesLayout wide;
    wide.outputBuses.add (juce::AudioChannelSet::discreteChannels (32));
    EXPECT_TRUE (p.isBusesLayoutSupported (wide));
}

namespace
{
/** Renders `seconds` of note-ons (sample position, note) in blocks of `block` samples. */
std::vector<juce::AudioBuffer<float>> renderInBlocks (int block, double seconds, const std::vector<std::pair<int, int>>& notes,
                                                      std::function<void (VemoMavikAudioProcessor&)> setUp = {})
{
    // The rig is built for the same block size it then renders with, so a large block reaches the
    // processor whole.
    test::ProcessorRig rig (block);
    if (setUp)
        setUp (rig.processor);
    // Rounds up to whole blocks, so the length depends on the block size: 3 seconds are 132300
    // samples, which makes 259 blocks of 512 (132608 samples) but 9 blocks of 16384 (147456).
    // Callers have to cut both renderings to the shorter one before comparing.
    const int blocks = (int) std::ceil (seconds * 44100.0 / block);
    return rig.render (blocks, block, notes, 110);
}

/** First sample at or after `from` where a channel is not zero, or -1. */
int onsetAfter (const std::vector<float>& v, int from)
{
    // The test is for exact zero, so this finds a hit's start only where the channel was silent
    // before it. While an earlier hit still rings, it returns `from` itself. A negative start
    // counts as 0.
    for (int i = std::max (0, from); i < (int) v.size(); ++i)
        if (v[(size_t) i] != 0.0f)
            return i;
    return -1;
}
} // namespace

// Renders the same notes in short blocks and in blocks of 4097, 8192 and 16384. The drum channels
// must start on the same samples, while the main mix only has to agree in level, window by window.
TEST (Processor, BlocksLongerThanTheEngineWorksInPlayLikeShortOnes)
{
    // Kicks and toms at odd positions, some on the seams of 8096, with their random
    // spreads and noise off: what is left of the sound depends on nothing but the notes.
    std::vector<std::pair<int, int>> notes;
    const int kit[] = { 48, 55, 49, 56, 50, 57 };
    // The positions do not rise with k: k = 1 gives 300 + 4517 + 8096 = 12913, k = 2 gives 25526
    // and k = 3 goes back to 13851. The last hit falls at 121321, inside the 132300 samples that
    // are rendered.
    for (int k = 0; k < 26; ++k)
        notes.emplace_back (300 + k * 4517 + (k % 3) * 8096, kit[k % 6]);
    // Runs before the first block of each rendering. The random parts have to be off in both, or
    // two renderings of the same notes would differ without any fault in the block handling.
    auto noRandom = [] (VemoMavikAudioProcessor& p) {
        for (int slot : { 0, 1, 2 })
            p.setParameterValue (parameterIndex (slot, KickParam::noiseVolume), 0.0f);
        for (int slot : { 5, 6, 7 })
            for (int local : { TomParam::decayRandom, TomParam::fmRandom, TomParam::tuneRandom, TomParam::noise })
                p.setParameterValue (parameterIndex (slot, local), 0.0f);
    };
    const auto reference = renderInBlocks (512, 3.0, notes, noRandom);
    const int slots[] = { 0, 1, 2, 5, 6, 7 };
    for (int block : { 4097, 8192, 16384 })
    {
        SCOPED_TRACE (block);
        const auto out = renderInBlocks (block, 3.0, notes, noRandom);
        for (int slot : slots)
        {
            auto a = test::ProcessorRig::join (reference, OutputChannels::drum (slot));
            auto b = test::ProcessorRig::join (out, OutputChannels::drum (slot));
            // The longer blocks overshoot the three seconds by more, so both vectors are cut to
            // the common length first.
            a.resize (std::min (a.size(), b.size()));
            b.resize (a.size());
            // Each note is looked up in each slot's channel, also in those it does not play. There
            // both sides give the next onset, or -1 when nothing follows, and still have to agree.
            for (const auto& [at, note] : notes)
                ASSERT_EQ (onsetAfter (b, at), onsetAfter (a, at)) << "slot " << slot << " note at " << at;
        }
        const auto a = test::ProcessorRig::join (reference, 0), b = test::ProcessorRig::join (out, 0);
        // Steps through whole windows of 2048 samples and drops an incomplete one at the end.
        for (size_t w = 0; w + 2048 <= std::min (a.size(), b.size()); w += 2048)
        {
            const double ra = test::rms (a, w, w + 2048), rb = test::rms (b, w, w + 2048);
            // The added 1e-9 keeps the logarithm finite in silence, so two silent windows compare
            // as equal levels.
            ASSERT_NEAR (test::toDb (rb + 1e-9), test::toDb (ra + 1e-9), 0.5) << "window at " << w;
        }
    }
}

// Stricter than the level check on the mix: with its noise off, a single kick has to match bit for
// bit between blocks of 512 and of 8192.
TEST (Processor, AKickIsTheSameInOneLongBlockAsInShortOnes)
{
    // The local index serves as the global one here because slot 0's parameters start at index 0.
    auto noNoise = [] (VemoMavikAudioProcessor& p) { p.setParameterValue (KickParam::noiseVolume, 0.0f); };
    const auto a = test::ProcessorRig::join (renderInBlocks (512, 1.0, { { 100, 48 } }, noNoise), OutputChannels::drum (0));
    const auto b = test::ProcessorRig::join (renderInBlocks (8192, 1.0, { { 100, 48 } }, noNoise), OutputChannels::drum (0));
    // Two silent renderings would match as well, so the kick must first be shown to sound.
    ASSERT_GT (test::rms (a, 0, 8192), 0.01);
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        ASSERT_EQ (a[i], b[i]) << i;
}

// Compares the rig's rendering with a loop that passes one buffer to processBlock again and again
// without clearing it. Output left from the block before must therefore not leak into the next
// one.
TEST (Processor, AKeptHostBufferPlaysLikeAFreshOneEachBlock)
{
    // Some hosts hand over the same buffer every block and read it back; others a
    // new one holding whatever was there. Hits, then silence long enough for the
    // mixer to rest, then hits again: every channel must match sample for sample.
    const std::vector<std::pair<int, int>> notes { { 100, 48 }, { 300, 55 }, { 700, 49 }, { 30000, 50 }, { 120000, 48 } };
    // 700 blocks of 256 are 179200 samples. Between the hits at 30000 and 120000 lie 90000
    // samples, about two seconds at 44.1 kHz, which is the silence the mixer needs to come to
    // rest.
    constexpr int block = 256, blocks = 700;
    test::ProcessorRig fresh (block), kept (block);
    // Offline, kicks are synthesised rather than played from their worker's buffer.
    fresh.processor.setNonRealtime (true);
    kept.processor.setNonRealtime (true);
    const auto expected = fresh.render (blocks, block, notes);
    juce::AudioBuffer<float> buffer (32, block);
    buffer.clear();
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        for (auto [sample, note] : notes)
            if (sample >= b * block && sample < (b + 1) * block)
                midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), sample - b * block);
        // The buffer still holds the previous block's output here. Clearing it first would take
        // away what this test is about.
        kept.processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 32; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected[(size_t) b].getSample (ch, i)) << "block " << b << " channel " << ch;
    }
}

// Follows the gain by hand over a few samples, then checks that cutting a signal into blocks
// changes nothing. The caller owns the gain, and it is the state carried from call to call.
TEST (Processor, OutputProtectionCutsOversAndRecovers)
{
    float gain = 1.0f;
    float block[] = { 2.0f, 1.0f, 1.0f, 0.5f };
    // The 2.0 drops the gain to 0.5, so it comes out as exactly 1. After each sample the gain
    // moves towards 1 as g * 0.9999 + 0.0001, so the next sample is scaled by 0.5 * 0.9999 +
    // 0.0001 = 0.50005, and the one after by that value moved once more.
    protectOutput (block, 4, gain);
    EXPECT_EQ (block[0], 1.0f);
    EXPECT_FLOAT_EQ (block[1], 0.50005f);
    EXPECT_FLOAT_EQ (block[2], (float) ((double) 0.50005f * 0.9999 + 0.0001));

    // The gain carries into the next block and never rises above 1.
    gain = 1.0f;
    std::vector<float> quiet (20000, 0.25f);
    protectOutput (quiet.data(), (int) quiet.size(), gain);
    EXPECT_LE (gain, 1.0f);
    EXPECT_EQ (quiet.back(), 0.25f);

    float loud[] = { -4.0f, 0.0f };
    protectOutput (loud, 2, gain);
    EXPECT_EQ (loud[0], -1.0f);
    // The -4 sets the gain to 0.25, then both samples let it recover once, the zero included:
    // 0.25, 0.250075, about 0.25015.
    EXPECT_NEAR (gain, (float) (((double) 0.25f * 0.9999 + 0.0001) * 0.9999 + 0.0001), 1e-6f);

    // In one call or in short ones (which take a short way while the gain rests and
    // nothing goes over), the same samples: overs, the long recovery, rest, an over.
    std::vector<float> signal (400000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.9f * std::sin (0.01f * (float) i);
    // The sine peaks at 0.9, so these two samples are the only overs. Between them lie almost
    // 350000 samples, long enough for the gain to recover and rest.
    signal[100] = 1.5f;
    signal[350000] = -3.0f;
    auto whole = signal, pieces = signal;
    float wholeGain = 1.0f, piecesGain = 1.0f;
    protectOutput (whole.data(), (int) whole.size(), wholeGain);
    // 400000 is not a multiple of 256: after 1562 full pieces 128 samples remain, hence the
    // minimum.
    for (size_t from = 0; from < pieces.size(); from += 256)
        protectOutput (pieces.data() + from, (int) std::min ((size_t) 256, pieces.size() - from), piecesGain);
    // Compared exactly, because the short way has to give the very samples the full loop gives.
    EXPECT_EQ (whole, pieces);
    EXPECT_EQ (wholeGain, piecesGain);
    // The gain settles where its recovery no longer moves it (just under 1).
    EXPECT_NEAR (whole[300000] / signal[300000], 1.0f, 0.001f);
    // The over of -3 at 350000 pulls the gain to about a third. The 50000 samples left shrink the
    // distance to 1 by a factor of about e^-5, so it ends near 0.9955, still recovering.
    EXPECT_TRUE (protectionRestsOnSilence (wholeGain) == false);
}

// Moves one of two instances to another rate and checks the other's rate and events, as well as
// the shared values seen from inside each instance.
TEST (Processor, ARateChangeIsTheInstancesOwn)
{
    RateGuard guard;
    VemoMavikAudioProcessor a, b;
    prepare (a, 44100.0);
    prepare (b, 44100.0);
    // The counters are attached after the first prepares, so only what the later ones announce is
    // counted.
    EventCounter onA (a.hub(), { Events::sampleRateChanged, Events::lookChanged });
    EventCounter onB (b.hub(), { Events::sampleRateChanged, Events::lookChanged });

    prepare (a, 48000.0);
    EXPECT_EQ (a.instanceSampleRate(), 48000.0);
    EXPECT_EQ (b.instanceSampleRate(), 44100.0);
    EXPECT_EQ (onA.count (Events::sampleRateChanged), 1);
    EXPECT_EQ (onA.count (Events::lookChanged, 1), 1);
    EXPECT_EQ (onB.count (Events::sampleRateChanged), 0) << "another instance keeps its rate and its sound";
    {
        // The shared rate is whichever instance was entered last. The token is held in its own
        // scope so that a is left again before b is entered below.
        const auto inA = a.enterInstance();
        EXPECT_EQ (ProcessWide::sampleRate.load(), 48000.0f);
        EXPECT_EQ (ProcessWide::rateRatio.load(), 48000.0f / 44100.0f);
    }
    {
        const auto inB = b.enterInstance();
        EXPECT_EQ (ProcessWide::sampleRate.load(), 44100.0f);
    }

    // Preparing again at the same rate announces nothing.
    onA.clear();
    prepare (a, 48000.0);
    EXPECT_EQ (onA.count (Events::sampleRateChanged), 0);
}

// Renders each instance alone, then both in turns, block by block, and expects identical samples.
// State of one instance that stayed in the shared values during the other's block would show as a
// difference.
TEST (Processor, TwoInstancesAtDifferentRatesSoundAsEachDoesAlone)
{
    // An offline bounce at 96 kHz beside live play at 44.1 kHz: each instance's
    // blocks are the samples it gives alone, block for block.
    RateGuard guard;
    auto render = [] (std::vector<VemoMavikAudioProcessor*> instances, const std::vector<double>& rates) {
        for (size_t i = 0; i < instances.size(); ++i)
        {
            instances[i]->setNonRealtime (true);
            prepare (*instances[i], rates[i], 256);
        }
        std::vector<std::vector<float>> out (instances.size());
        // One buffer serves all instances in turn, so each block also starts from whatever the
        // other instance wrote.
        juce::AudioBuffer<float> buffer (32, 256);
        for (int b = 0; b < 400; ++b)
            for (size_t i = 0; i < instances.size(); ++i)
            {
                juce::MidiBuffer midi;
                // Hits come every 25 blocks with a step that cycles through 1, 2 and 3: twelve
                // notes at block 0, six at block 25, four at block 50. The note number doubles as
                // the sample offset, so they do not all start together.
                if (b % 25 == 0)
                    for (int note = 48; note < 60; note += 1 + (b / 25) % 3)
                        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 110), note);
                instances[i]->processBlock (buffer, midi);
                // Appends the block channel after channel, 32 runs of 256 samples. The messages at
                // the end rely on this order to turn an index back into a block and a channel.
                for (int ch = 0; ch < 32; ++ch)
                    out[i].insert (out[i].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 256);
            }
        return out;
    };
    std::vector<float> alone44, alone96;
    {
        // The lone instances live in scopes of their own and are gone before the pair is built, so
        // nothing of them runs beside it.
        VemoMavikAudioProcessor a;
        alone44 = render ({ &a }, { 44100.0 })[0];
    }
    {
        VemoMavikAudioProcessor b;
        alone96 = render ({ &b }, { 96000.0 })[0];
    }
    VemoMavikAudioProcessor a, b;
    const auto together = render ({ &a, &b }, { 44100.0, 96000.0 });
    auto firstDifference = [] (const std::vector<float>& x, const std::vector<float>& y) {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i])
                return (long) i;
        return -1L;
    };
    const auto d0 = firstDifference (together[0], alone44), d1 = firstDifference (together[1], alone96);
    // Takes the flat index apart: a difference at 10000 lies in block 10000 / 8192 = 1 and channel
    // (10000 / 256) % 32 = 7.
    EXPECT_EQ (d0, -1) << "block " << d0 / (32 * 256) << " channel " << (d0 / 256) % 32;
    EXPECT_EQ (d1, -1) << "block " << d1 / (32 * 256) << " channel " << (d1 / 256) % 32;
}

// Renders each case twice, once with the early build and once with a plain prepare in its place,
// and expects equal samples. A kit saved from another instance serves as the state that is loaded
// in between.
TEST (Processor, AKitBuiltAheadOfPreparingSoundsAsOnePreparedThen)
{
    // A wrapper that knows the host's rate starts the kit building at once: that
    // plays as a prepare at that rate would, whatever comes next (a prepare at it,
    // at another rate after all, a state loaded first), and the rate it moved to
    // is announced once, at the prepare.
    RateGuard guard;
    juce::MemoryBlock otherKit;
    {
        VemoMavikAudioProcessor source;
        ASSERT_TRUE (KitLibrary::load (source, KitLibrary::find ("dub-echo")));
        source.getStateInformation (otherKit);
    }
    // The two ways differ only in the first step. The counter is attached before it, so a rate
    // announced too early or twice would be counted as well.
    auto render = [&] (bool buildAhead, double ahead, double rate, bool loadState) {
        VemoMavikAudioProcessor p;
        p.setNonRealtime (true);
        EventCounter rateNews (p.hub(), { Events::sampleRateChanged });
        if (buildAhead)
            p.beginFirstBuild (ahead);
        else
            prepare (p, ahead, 256);
        if (loadState)
            p.setStateInformation (otherKit.getData(), (int) otherKit.getSize());
        prepare (p, rate, 256);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (32, 256);
        for (int b = 0; b < 120; ++b)
        {
            juce::MidiBuffer midi;
            if (b % 20 == 0)
                for (int note = 48; note < 60; ++note)
                    midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 110), note);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 32; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 256);
        }
        return std::pair { out, rateNews.count (Events::sampleRateChanged) };
    };
    struct Case
    {
        double ahead, rate;
        bool loadState;
    };
    for (const Case c : { Case { 48000.0, 48000.0, false }, Case { 48000.0, 44100.0, false }, Case { 44100.0, 44100.0, true },
                          Case { 96000.0, 96000.0, true } })
    {
        // The sum serves as a label only. It differs for each of the four cases: 96000, 92100,
        // 88201 and 192001.
        SCOPED_TRACE (c.ahead + c.rate + (c.loadState ? 1 : 0));
        const auto prepared = render (false, c.ahead, c.rate, c.loadState);
        const auto ahead = render (true, c.ahead, c.rate, c.loadState);
        EXPECT_TRUE (prepared.first == ahead.first);
        // A new instance starts at 44100, so only the case that stays there announces nothing.
        // Building ahead at 48000 and then preparing at 44100 still counts as one change, although
        // it ends at the starting rate.
        EXPECT_EQ (ahead.second, c.ahead == 44100.0 && c.rate == 44100.0 ? 0 : 1);
        EXPECT_GT (*std::max_element (ahead.first.begin(), ahead.first.end()), 0.01f);
    }
}

// The tempo is read during processBlock and written to a shared value, which is set to a known 120
// before the first block so that a write would show.
TEST (Processor, RecordsTheHostTempoFromThePlayHead)
{
    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (97.5);
            return info;
        }
    } playHead;

    VemoMavikAudioProcessor p;
    prepare (p, 44100.0);
    ProcessWide::hostBpm = 120.0;
    juce::AudioBuffer<float> buffer (32, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (ProcessWide::hostBpm.load(), 120.0) << "no play head keeps the tempo";

    p.setPlayHead (&playHead);
    p.processBlock (buffer, midi);
    EXPECT_EQ (ProcessWide::hostBpm.load(), 97.5);
    // The play head is a local of this test, so it is detached when done, and the shared tempo is
    // put back for the tests that follow.
    p.setPlayHead (nullptr);
    ProcessWide::hostBpm = 120.0;
}

// Covers writing by index, reading back as value and as text, and the host's parameter objects,
// which reach the same values.
TEST (Processor, ParameterOperationsAndTheirEvents)
{
    VemoMavikAudioProcessor p;
    EventCounter changes (p.hub(), { Events::parameterChanged });

    p.setParameterValue (147, 0.25f); // slot 3 volume
    EXPECT_EQ (p.getParameterValue (147), 0.25f);
    EXPECT_EQ (p.parameterTextAt (147), "0.2500");
    EXPECT_EQ (changes.count (Events::parameterChanged, 147), 1);

    p.setParameterValue (2048, 0.3f);
    p.setParameterValue (-1, 0.3f);
    EXPECT_EQ (changes.size(), 1u) << "out-of-range indices publish nothing";
    // Reading out of range is harmless too: the value is 0 and the text is empty.
    EXPECT_EQ (p.getParameterValue (2048), 0.0f);
    EXPECT_EQ (p.parameterTextAt (2048), "");
    EXPECT_EQ (p.parameterTextAt (0), "0.3500") << "the kit's values from construction on";

    // The host's view is the same store.
    auto* hostParam = p.getParameters()[3];
    hostParam->setValue (0.75f);
    EXPECT_EQ (p.getParameterValue (3), 0.75f);
    EXPECT_EQ (hostParam->getName (100), "1.kick time");
    EXPECT_EQ (hostParam->getLabel(), "1.kick time");
    EXPECT_EQ (hostParam->getText (0.125f, 100), "0.1250");
    EXPECT_FALSE (p.getParameters()[13]->isAutomatable());
    EXPECT_TRUE (p.getParameters()[163]->isAutomatable());
}

// Slot 3 owns the indices from 3 * 50 = 150, and names count slots from one, hence the "4.".
// Changing the kind keeps the indices and changes only what they are called.
TEST (Processor, KindChangeRenamesTheSlotsParameters)
{
    VemoMavikAudioProcessor p;
    EXPECT_EQ (p.getParameters()[150]->getName (100), "4.hihat open decay");
    p.changeSlotKind (3, DrumKind::tom);
    EXPECT_EQ (p.getParameters()[150]->getName (100), "4.tom_0");
    EXPECT_EQ (p.getParameters()[151]->getName (100), "4.tom decay");
    EXPECT_EQ (p.engine().slotForNote (4), 4) << "the note map follows: slot 3 lost its second note";
}

// Twenty digits expose the double nearest to 0.01, while trailing zeros are dropped, so 0.5 and
// 1.0 stay short.
TEST (ProcessorState, NumbersUseTwentySignificantDigits)
{
    EXPECT_EQ (formatStateNumber (0.5), "0.5");
    EXPECT_EQ (formatStateNumber (0.01), "0.010000000000000000208");
    EXPECT_EQ (formatStateNumber (0.0), "0");
    EXPECT_EQ (formatStateNumber (1.0), "1");
}

// Checks the saved text as well as the round trip, because attribute names, number format and kind
// numbers are what saved sessions depend on.
TEST (ProcessorState, RoundTripRestoresEveryParameterAndKind)
{
    VemoMavikAudioProcessor a;
    a.setParameterValue (5, 0.123f);
    a.setParameterValue (1110, 0.9f);
    a.changeSlotKind (6, DrumKind::snare);
    juce::MemoryBlock state;
    a.getStateInformation (state);

    const auto text = state.toString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text.substring (0, 60);
    EXPECT_TRUE (text.contains ("<Mavik data_version=\"1\" param_0=\"0.3499999999999999778\""));
    EXPECT_TRUE (text.contains ("param_39=\"0.010000000000000000208\""));
    EXPECT_TRUE (text.contains ("drum_slot_6_type=\"3\""));

    VemoMavikAudioProcessor b;
    b.setStateInformation (state.getData(), (int) state.getSize());
    // Both sides are compared as floats, over all parameters and not just the two changed above.
    for (int i = 0; i < numParameters; ++i)
        ASSERT_EQ ((float) b.parameters()[(size_t) i], (float) a.parameters()[(size_t) i]) << "parameter " << i;
    EXPECT_EQ (b.kit().kinds[6].load(), DrumKind::snare);
    EXPECT_EQ (b.parameterName (301), "7.snare decay");
}

// Loads each document into one instance, saves it, loads that into a second and saves again. The
// two saves must be the same text, and the parsed save must match what was captured from the first
// instance, field by field.
TEST (ProcessorState, EveryKindOfDocumentSurvivesCaptureSaveAndLoad)
{
    // A table of documents: the shipped kits (samples, flex curves, patterns, both
    // groups, echo sends) and one made here with what the kits lack (open cells, a
    // sequencer left on, a shuffle, slots moved to group 2, a sample and a flex drum).
    std::vector<std::pair<juce::String, juce::String>> documents;
    for (int k = 0; k < KitLibrary::size(); ++k)
        documents.push_back ({ KitLibrary::at (k).name, KitLibrary::at (k).state });
    {
        test::ProcessWideGuard guard;
        VemoMavikAudioProcessor made;
        made.changeSlotKind (6, DrumKind::flex);
        made.changeSlotKind (7, DrumKind::sample);
        made.edits().setSlotGroup (3, 1);
        made.edits().setSlotGroup (11, 1);
        made.edits().setSequencerMode (true);
        made.edits().setShuffle (0.3f);
        // A cell's number in the document is first * 160 + second * 10 + third: (0, 0, 3) is 3,
        // (11, 15, 9) is 1760 + 150 + 9 = 1919 and (5, 7, 0) is 870. The checks after the loop
        // look for these numbers.
        made.edits().setCell (0, 0, 3, true, true);
        made.edits().setCell (11, 15, 9, true, false);
        made.edits().setCell (5, 7, 0, false, true); // open without a trigger is not kept
        made.setParameterValue (1110, 0.25f);
        juce::MemoryBlock state;
        made.getStateInformation (state);
        documents.push_back ({ "made here", state.toString() });
    }

    for (const auto& [name, text] : documents)
    {
        SCOPED_TRACE (name);
        const auto parsed = parseKitDocument (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        ASSERT_TRUE (parsed.has_value());
        VemoMavikAudioProcessor first;
        ASSERT_TRUE (readPluginState (first, text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
        const auto saved = serializeKitDocument (captureKit (first));

        VemoMavikAudioProcessor second;
        ASSERT_TRUE (readPluginState (second, saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8()));
        EXPECT_EQ (serializeKitDocument (captureKit (second)), saved) << "a loaded document saves as it was";

        // What the writer put in, the reader takes out (numbers to the float the
        // instance keeps: a state's twenty digits name a float exactly).
        const auto captured = captureKit (first);
        const auto reread = parseKitDocument (saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8());
        ASSERT_TRUE (reread.has_value());
        // A parameter missing from the saved text reads as -1 here and so fails, instead of
        // passing as a zero.
        for (int i = 0; i < numParameters; ++i)
            ASSERT_EQ ((float) reread->parameters[(size_t) i].value_or (-1.0), (float) *captured.parameters[(size_t) i]) << i;
        for (int s = 0; s < numPlayableSlots; ++s)
        {
            const auto &was = captured.slots[(size_t) s], &is = reread->slots[(size_t) s];
            // The kind is checked against the source document as well as the capture, so a kind
            // misread on the first load cannot go unnoticed by being saved wrongly too.
            EXPECT_EQ (is.kind, parsed->slots[(size_t) s].kind) << "slot " << s;
            EXPECT_EQ (is.kind, was.kind);
            EXPECT_EQ (is.thumpName + is.thumpPath + KitDocument::grainOf (is, is.kind) + is.samplePath,
                       was.thumpName + was.thumpPath + KitDocument::grainOf (was, was.kind) + was.samplePath);
            // Two empty blocks are compared by size alone (JUCE's compare hands memcmp no data).
            EXPECT_EQ (is.sampleBytes.getSize(), was.sampleBytes.getSize());
            if (was.sampleBytes.getSize() > 0)
            {
                EXPECT_TRUE (is.sampleBytes == was.sampleBytes);
            }
        }
        EXPECT_EQ (reread->groups, captured.groups);
        EXPECT_EQ (reread->sequencerOn, captured.sequencerOn);
        EXPECT_EQ (reread->shuffle, captured.shuffle);
        EXPECT_EQ (reread->lastOpenedThumpFileOrDir, captured.lastOpenedThumpFileOrDir);
    }
    // The document made here was added last, so it is the one at the back.
    const auto& made = documents.back().second;
    EXPECT_TRUE (made.contains ("sequencerData_open_3") && made.contains ("sequencerData_trig_1919")
                 && ! made.contains ("sequencerData_open_870"));
    EXPECT_TRUE (made.contains ("instrument_buffer_to_group_11=\"1\"") && made.contains ("sequencerMode=\"1\""));
}

// The document names parameters 99 and 101 and leaves out 100, which must become zero silently
// while its neighbour is announced. The root element is not called Mavik and is read all the same.
TEST (ProcessorState, MissingParametersLoadAsZeroWithoutEvents)
{
    VemoMavikAudioProcessor p;
    EventCounter events (p.hub(), { Events::parameterChanged, Events::stateLoaded });
    const char* doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Other param_99=\"0.25\" param_101=\"0.75\"/>";
    p.setStateInformation (doc, (int) std::strlen (doc));

    EXPECT_EQ ((double) p.parameters()[99], 0.25);
    EXPECT_EQ ((double) p.parameters()[100], 0.0);
    EXPECT_EQ ((double) p.parameters()[101], 0.75);
    EXPECT_EQ (events.count (Events::parameterChanged, 100), 0);
    EXPECT_EQ (events.count (Events::parameterChanged, 99), 1);
    EXPECT_GE (events.count (Events::stateLoaded, 0), 1);
    EXPECT_EQ (p.kit().kinds[3].load(), DrumKind::kick) << "a missing kind loads as kick";
}

static std::string repeated (const char* text, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += text;
    return s;
}

// One instance takes all the bad inputs in turn. Several of them carry a param_10 of 0.7, so a
// document applied in part before its error was found would show against the 0.3 set here.
TEST (ProcessorState, UnparsableDataChangesNothing)
{
    VemoMavikAudioProcessor p;
    p.setParameterValue (10, 0.3f);
    const std::string bad[] = {
        "", "not xml at all", "<Mavik param_10=", "<?xml version=\"1.0\"?><Mavik param_10=\"0.7\" drum_slot_3_type=\"2\"",
        std::string ("\xff\xfe<Mavik/>", 9),
        // Deep enough to overflow a recursive parser's stack.
        "<Mavik param_10=\"0.7\">" + repeated ("<a>", 30000) + repeated ("</a>", 30000) + "</Mavik>",
        // Entities built from entities grow without bound when expanded.
        "<?xml version=\"1.0\"?><!DOCTYPE Mavik [<!ENTITY a \"xxxxxxxxxxxxxxxx\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<Mavik param_10=\"0.7\" drum_slot_3_type=\"2\" name=\"&c;\"/>",
        // An instruction inside an element, text after it: JUCE's parser never returns.
        "<?xml version=\"1.0\"?><Mavik param_10=\"0.7\" drum_slot_3_type=\"2\"><a><?x?>text</a></Mavik>"
    };
    for (const auto& data : bad)
    {
        // Cut to 200 characters, since the nested document alone runs to more than 210000.
        SCOPED_TRACE (data.substr (0, 200));
        p.setStateInformation (data.data(), (int) data.size());
        EXPECT_EQ (p.getParameterValue (10), 0.3f);
        EXPECT_EQ (p.kit().kinds[3].load(), DrumKind::hihat);
    }
    // A null pointer has to be ignored even when the size claims there is data.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (p.getParameterValue (10), 0.3f);

    // What may come before the root still loads: a declaration, an instruction, a comment.
    const std::string fine = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?app x?><!-- a kit -->\n<Mavik param_10=\"0.7\"/>";
    p.setStateInformation (fine.data(), (int) fine.size());
    EXPECT_FLOAT_EQ (p.getParameterValue (10), 0.7f);
}

// Each semitone is a factor of 2^(1/12) around note 69 at 440 Hz: note 0 is 440 / 2^5.75, about
// 8.18 Hz. Note 128 lies past the table and gives 0.
TEST (NoteTableTest, EqualTemperedFromNoteZero)
{
    EXPECT_NEAR (NoteTable::frequency (69), 440.0, 1e-9);
    EXPECT_NEAR (NoteTable::frequency (0), 8.175798915643709, 1e-12);
    EXPECT_NEAR (NoteTable::frequency (127), 12543.85, 0.01);
    EXPECT_EQ (NoteTable::frequency (128), 0.0);
}

// Listens to parameter 0 while a state is restored over the kit's 0.35. A notification that still
// carried 0.35 after the load would make a host record the old value over the restored one.
TEST (Processor, TheHostNeverHearsAValueOlderThanTheOneItSetOrLoaded)
{
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float value) override { heard.emplace_back (index, value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<std::pair<int, float>> heard;
    } listener;

    RateGuard guard;
    VemoMavikAudioProcessor p;
    auto* startPitch = p.getParameters()[0];
    EXPECT_FLOAT_EQ (startPitch->getValue(), 0.35f) << "the kit from the start, prepared or not";
    EXPECT_FLOAT_EQ (startPitch->getDefaultValue(), 0.35f);
    startPitch->addListener (&listener);

    // As a host restoring a session: instantiate, prepare, restore, then run.
    VemoMavikAudioProcessor saved;
    saved.getParameters()[0]->setValue (1.0f);
    juce::MemoryBlock state;
    saved.getStateInformation (state);
    prepare (p, 44100.0);
    p.setStateInformation (state.getData(), (int) state.getSize());
    // Runs the message loop so that notifications posted to it are delivered, here after the load
    // and again after the first block, which could post more.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    juce::AudioBuffer<float> buffer (32, 512);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_FLOAT_EQ (startPitch->getValue(), 1.0f);
    for (const auto& [index, value] : listener.heard)
        EXPECT_FLOAT_EQ (value, 1.0f) << "the host heard " << value << " after the state load";
    startPitch->removeListener (&listener);
}

// The default depends on the slot and its kind, not on the index alone: two kicks differ in local
// 0 (0.35 and 0.3375). The parameter objects fetched before the kind change must answer with the
// new defaults afterwards.
TEST (Processor, DefaultsFollowTheSlotsKind)
{
    VemoMavikAudioProcessor p;
    const auto& parameters = p.getParameters();
    EXPECT_FLOAT_EQ (parameters[0]->getDefaultValue(), 0.35f);
    EXPECT_FLOAT_EQ (parameters[50]->getDefaultValue(), 0.3375f) << "the second kick starts a little lower";
    EXPECT_FLOAT_EQ (parameters[parameterIndex (ParamBlocks::reverb, ReverbParam::ducking)]->getDefaultValue(), 0.45f);
    p.changeSlotKind (0, DrumKind::tom);
    EXPECT_FLOAT_EQ (parameters[TomParam::tune]->getDefaultValue(), 0.4f);
    EXPECT_FLOAT_EQ (parameters[0]->getDefaultValue(), 0.5f) << "a local the tom does not use";
}
