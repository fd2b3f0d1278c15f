/*
 * Pins down the behaviour of the tempo echo, the mix strips and the reverb, mostly by running
 * signals through them and comparing the results. Strips and reverb are built on the parameter
 * array in a StripParams, so a test sets the values before it constructs the processor meant to
 * use them. The processors work in place and carry state from call to call, which is why
 * comparisons use separate instances and separate copies of the input. The sample rate is
 * process-wide: the echo's expected delays assume 44100, and the test that changes the rate sets
 * that value again at its end.
 */
#include "SignalUtils.h"
#include "core/ParameterIndices.h"

#include "dsp/Distortion.h"
#include "engine/AllpassReverb.h"
#include "engine/MixDynamics.h"
#include "engine/MixStrip.h"
#include "engine/TempoEcho.h"
#include "plugin/ParameterModel.h"

#include <gtest/gtest.h>

using namespace mavik;
using namespace mavik::test;

TEST (TempoEchoTest, DelaysFollowTempoTimeAndStereo)
{
    TempoEcho echo;
    // The arguments are feedback, time, stereo, colour and beats per second. At 2 beats per second
    // a beat lasts 0.5 s, or 22050 samples at 44100, which is what time 0.5 gives.
    echo.setParameters (0.5, 0.5, 0.0, 0.5, 120.0 / 60.0);
    EXPECT_EQ (echo.delayLeft(), 22050);
    EXPECT_EQ (echo.delayRight(), 22050);

    // Full stereo moves the sides 5 % apart from the common delay: 22050 * 0.95 = 20947.5 and
    // 22050 * 1.05 = 23152.5, both rounded up.
    echo.setParameters (0.5, 0.5, 1.0, 0.5, 2.0);
    EXPECT_EQ (echo.delayLeft(), 20948);
    EXPECT_EQ (echo.delayRight(), 23153);

    echo.setParameters (0.5, 0.0, 0.0, 0.5, 2.0);
    EXPECT_EQ (echo.delayLeft(), 345) << "never shorter than a 64th of a beat (344.5 rounded up)";

    // Feedback of 1 is held to 0.99 so that the repeats die away. Values outside 0 to 1 are not
    // clamped to the nearest end but switch the feedback off: 1.5 gives 0, not 0.99.
    const struct
    {
        double given, used;
    } feedback[] = { { 1.0, 0.99 }, { 0.7, 0.7 }, { 1.5, 0.0 }, { -0.1, 0.0 }, { 0.0, 0.0 } };
    for (const auto& f : feedback)
    {
        echo.setParameters (f.given, 0.5, 0.0, 0.5, 2.0);
        EXPECT_EQ (echo.feedbackInUse(), f.used) << f.given;
    }
}

TEST (TempoEchoTest, AnImpulseComesBackAfterTheDelayAndRepeats)
{
    TempoEcho echo;
    echo.setParameters (0.5, 0.1, 1.0, 1.0, 2.0); // colour 1: the feedback path is not filtered
    const int dl = echo.delayLeft(), dr = echo.delayRight();
    ASSERT_NE (dl, dr);

    // Long enough for the second repeat on either side, with a few samples to spare; the left
    // delay is the shorter one, so 2 * dl lies well inside.
    const int length = 3 * dr + 10;
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    left[0] = right[0] = 1.0f;
    for (int start = 0; start < length; start += 256)
    {
        // The last piece is shorter whenever the length is no multiple of 256. The delay line has
        // to carry the impulse across these calls.
        const int n = std::min (256, length - start);
        echo.process (left.data() + start, right.data() + start, n);
    }
    auto firstAbove = [] (const std::vector<float>& v, float t) {
        for (size_t i = 0; i < v.size(); ++i)
            if (std::abs (v[i]) > t)
                return (int) i;
        return -1;
    };
    // The first sound is at the delay and not at sample 0, where the impulse went in: the echo's
    // output holds the repeats without the dry signal.
    EXPECT_EQ (firstAbove (left, 1e-6f), dl);
    EXPECT_EQ (firstAbove (right, 1e-6f), dr);
    EXPECT_GT (std::abs (left[(size_t) (2 * dl)]), 0.1f) << "feedback brings a second repeat";
    EXPECT_TRUE (echo.hasTail());
}

namespace
{
// A full parameter set at its defaults, from which a test changes what it needs. Pointers from
// block() lead into `params`, so the object must outlive the processors built on it; the tests
// declare it first for that reason.
struct StripParams
{
    ParameterArray params;
    StripParams() { applyParameterDefaults (params); }
    const ParamValue* block (int b) { return &params[(size_t) parameterIndex (b, 0)]; }
};
} // namespace

TEST (MixStripTest, LimiterParameterSetsMakeupAndCeiling)
{
    StripParams sp;
    auto* p = &sp.params[(size_t) parameterIndex (ParamBlocks::group1, 0)];
    p[5] = 0.0;
    // The getters are read before any sample is processed, so a new strip must already answer with
    // the values its parameters call for.
    MixStrip off (sp.block (ParamBlocks::group1), false);
    EXPECT_EQ (off.getMakeup(), 1.0f);
    EXPECT_EQ (off.getCeiling(), 1.0f);

    p[5] = 1.0;
    p[2] = 0.0; // no distortion, so the ceiling is all that bounds the output
    p[4] = 0.5;
    MixStrip full (sp.block (ParamBlocks::group1), false);
    EXPECT_FLOAT_EQ (full.getMakeup(), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ (full.getCeiling(), 0.6f);

    juce::AudioBuffer<float> bus (2, 1024);
    // The input is written afresh for each pass because processGroup replaces it with the output.
    // The early passes let the ceiling move from 1 to 0.6; the checks below see the last pass
    // alone.
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
                bus.setSample (ch, i, 0.9f * (float) std::sin (i * 0.05));
        full.processGroup (bus, 0, 1024);
    }
    EXPECT_LE (bus.getMagnitude (0, 0, 1024), 0.6f + 1e-6f) << "once the ceiling has moved to 0.6";
    // With makeup the sine would peak at 0.9 * 4/3 = 1.2, twice the ceiling. The upper bound shows
    // that it is limited, this lower one that it is not pushed down much further than needed.
    EXPECT_GT (bus.getMagnitude (0, 0, 1024), 0.55f);
}

TEST (MixStripTest, NeutralGroupStripPassesTheBusUntouched)
{
    StripParams sp;
    auto* p = &sp.params[(size_t) parameterIndex (ParamBlocks::group2, 0)];
    p[2] = 0.0;
    p[4] = 0.53; // drive within ±5 % does nothing
    p[5] = 0.0;
    MixStrip strip (sp.block (ParamBlocks::group2), false);
    juce::AudioBuffer<float> bus (2, 512), original (2, 512);
    // The peaks of 1.7 go well beyond full scale, so a clip at 1.0 left active with the limiter
    // off would show up in the exact comparison.
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            bus.setSample (ch, i, 1.7f * (float) std::sin (i * 0.01 + ch));
    original.makeCopyOf (bus);
    strip.processGroup (bus, 0, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (bus.getSample (ch, i), original.getSample (ch, i));
}

TEST (MixStripTest, TheSameSamplesInOneSubBlockOrInMany)
{
    // Loud (the limiter and compressor work), then quiet long enough for the limiter
    // to come to rest (where a sub-block without an over takes a short way) and for
    // the tube and the compressor to settle (where four samples go at once), then
    // loud again: the strips must not depend on how the samples are cut. One sample
    // at a time never takes four at once.
    for (const auto block : { ParamBlocks::mainStrip, ParamBlocks::group1 })
    {
        SCOPED_TRACE (block);
        StripParams sp;
        auto* p = &sp.params[(size_t) parameterIndex (block, 0)];
        // Limiter, compressor and distortion are all switched on, so that each stage has state
        // which a cut between sub-blocks could disturb.
        p[StripParam::limiter] = 0.3;
        p[StripParam::compressor] = 0.4;
        p[StripParam::dist] = 0.3;
        p[StripParam::distType] = 0.02;
        const bool main = block == ParamBlocks::mainStrip;

        constexpr int length = 90000;
        juce::AudioBuffer<float> signal (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float amplitude = i < 3000 || i > 80000 ? 1.4f : 0.2f;
                signal.setSample (ch, i, amplitude * (float) std::sin (i * (0.031 + 0.007 * ch)));
            }
        // Main and group strips have different entry points; the lambda lets the rest of the test
        // treat them alike.
        auto run = [main] (MixStrip& strip, juce::AudioBuffer<float>& bus, int from, int count) {
            main ? strip.processMain (bus, from, count) : strip.processGroup (bus, from, count);
        };
        // The first sub-block moves the ceiling from 1 to its value; the same for both.
        MixStrip whole (sp.block (block), main);
        juce::AudioBuffer<float> a (signal);
        run (whole, a, 0, 256);
        run (whole, a, 256, length - 256);
        for (const int piece : { 256, 37, 1 })
        {
            SCOPED_TRACE (piece);
            MixStrip pieces (sp.block (block), main);
            juce::AudioBuffer<float> b (signal);
            run (pieces, b, 0, 256);
            // The last piece takes what is left. After the first 256 samples 89744 remain: pieces
            // of 37 end with one of 19, pieces of 256 with one of 144, so odd lengths are covered
            // too.
            for (int from = 256; from < length; from += piece)
                run (pieces, b, from, std::min (piece, length - from));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }
    }
}

TEST (MixStripTest, MainCompressorPullsLoudPassagesDown)
{
    StripParams sp;
    auto* p = &sp.params[(size_t) parameterIndex (ParamBlocks::mainStrip, 0)];
    p[2] = 0.0; // no distortion
    p[5] = 0.0; // no limiter
    // Each measurement builds a new strip, so the compressor's state from one amount cannot colour
    // the next.
    auto measure = [&] (double comp) {
        p[6] = comp;
        MixStrip strip (sp.block (ParamBlocks::mainStrip), true);
        juce::AudioBuffer<float> bus (2, 4096);
        double level = 0.0;
        // Twenty passes make 81920 samples, nearly two seconds at 44100, which gives the
        // compressor time to settle. `level` is overwritten every time, so just the last pass
        // counts.
        for (int pass = 0; pass < 20; ++pass)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                    bus.setSample (ch, i, 0.8f * (float) std::sin (i * 0.03));
            strip.processMain (bus, 0, 4096);
            level = bus.getRMSLevel (0, 0, 4096);
        }
        return level;
    };
    const double none = measure (0.0);
    // A sine of peak 0.8 has an RMS of about 0.566. The tolerance also covers the last cycle,
    // which the 4096 samples cut short.
    EXPECT_NEAR (none, 0.8 / std::sqrt (2.0), 0.01) << "at 0 the compressor runs with unity gain and threshold 1";
    // At full amount the input is doubled and held near the 0.1 threshold.
    EXPECT_LT (measure (1.0), none * 0.5);
}

TEST (ReverbTest, ImpulseGivesAFiniteDecayingTail)
{
    StripParams sp;
    AllpassReverb reverb (sp.block (ParamBlocks::reverb));
    juce::AudioBuffer<float> bus (2, 44100);
    bus.clear();
    bus.setSample (0, 0, 1.0f);
    bus.setSample (1, 0, 1.0f);
    reverb.process (bus, 0, 44100);
    // The windows are 0.2 s long at 44100: the first covers the start, the second runs from 0.8 s
    // to the end of the buffer.
    const float early = bus.getRMSLevel (0, 0, 8820);
    const float late = bus.getRMSLevel (0, 35280, 8820);
    EXPECT_GT (early, 1e-4f);
    EXPECT_LT (late, early);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE (bus.getMagnitude (ch, 0, 44100), 1.0f);
        for (int i = 0; i < 44100; ++i)
            ASSERT_TRUE (std::isfinite (bus.getSample (ch, i)));
    }
}

TEST (ReverbTest, TheTailEndsOnTheSameSampleWhateverTheBlocks)
{
    // A burst, then silence until the tail is over: it ends on one sample (from
    // there on the output is silent), cut into blocks of any size.
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    StripParams sp;
    sp.params[(size_t) parameterIndex (ParamBlocks::reverb, ReverbParam::size)] = 0.1; // a short room, for a short test
    const int length = 44100 * 6;
    juce::AudioBuffer<float> in (2, length);
    in.clear();
    for (int i = 0; i < 2000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            in.setSample (ch, i, 0.05f * (float) std::sin (i * (0.07 + 0.02 * ch)));
    // Renders the whole input with a new reverb and returns the start of the first block after
    // which the reverb had come to rest, or -1 if it did not. Rendering goes on after that point,
    // so the silence behind the tail is compared as well.
    const auto render = [&] (int block, juce::AudioBuffer<float>& out) {
        AllpassReverb reverb (sp.block (ParamBlocks::reverb));
        out.makeCopyOf (in);
        int restedAt = -1;
        bool sounded = false;
        for (int from = 0; from < length; from += block)
        {
            reverb.process (out, from, std::min (block, length - from));
            // Being at rest counts only once the reverb has been active. The burst begins with
            // sin(0) = 0 on both channels, so with blocks of one frame the first call brings
            // silence and a new reverb may still be resting.
            sounded = sounded || ! reverb.isResting();
            if (sounded && restedAt < 0 && reverb.isResting())
                restedAt = from;
        }
        return restedAt;
    };
    juce::AudioBuffer<float> byFrame, byBlock;
    // With one-frame blocks the returned position is the very frame the tail ended on, so it
    // serves as the reference for the longer blocks. If the tail did not end, -1 fails the next
    // check.
    const int end = render (1, byFrame);
    ASSERT_GT (end, 44100) << "the tail rang on after the burst, then ended";
    EXPECT_NE (byFrame.getSample (0, end - 1), 0.0f) << "the tail sounds up to its end";
    for (const int block : { 37, 256, 4096, 1000 })
    {
        SCOPED_TRACE (block);
        const int restedAt = render (block, byBlock);
        // Integer division finds the start of the block that holds `end`: if the tail ended at
        // 100000, blocks of 256 would report 100000 / 256 * 256 = 390 * 256 = 99840.
        EXPECT_EQ (restedAt, end / block * block) << "at rest after the block the tail ended in";
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (byFrame.getSample (ch, i), byBlock.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (MixStripTest, BothGroupsAtOnceGiveWhatEachGivesAlone)
{
    // Tubes on both strips (their chains then share a pass), and a tube beside
    // another kind (each strip on its own way): always what processGroup gives.
    struct Case
    {
        double firstKind, secondKind;
    };
    for (const Case c : { Case { 0.02, 0.02 }, Case { 0.02, 0.01 }, Case { 0.04, 0.02 } })
    {
        SCOPED_TRACE (c.secondKind);
        StripParams sp;
        const double drives[] = { 0.3, 0.8 };
        const int blocks[] = { ParamBlocks::group1, ParamBlocks::group2 };
        for (int g = 0; g < 2; ++g)
        {
            auto* p = &sp.params[(size_t) parameterIndex (blocks[g], 0)];
            p[StripParam::dist] = drives[g];
            p[StripParam::distType] = g == 0 ? c.firstKind : c.secondKind;
            p[StripParam::limiter] = 0.3;
        }
        // Four strips, because each keeps state between calls: the pair run alone and the pair run
        // together must not share any, yet they read the same parameters.
        MixStrip aloneA (sp.block (blocks[0]), false), aloneB (sp.block (blocks[1]), false);
        MixStrip togetherA (sp.block (blocks[0]), false), togetherB (sp.block (blocks[1]), false);
        constexpr int length = 4096;
        juce::AudioBuffer<float> a (2, length), b (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                a.setSample (ch, i, 1.3f * (float) std::sin (i * (0.021 + 0.005 * ch)));
                // The second bus drops to a tenth at frame 2000, inside the block from 1792 to
                // 2047, so the two strips have to follow different levels while they are processed
                // together.
                b.setSample (ch, i, 0.9f * (float) std::sin (i * (0.047 + 0.003 * ch)) * (i < 2000 ? 1.0f : 0.1f));
            }
        // Copied before the loop, since processing overwrites `a` and `b` and both ways need the
        // same input.
        juce::AudioBuffer<float> a2 (a), b2 (b);
        for (int from = 0; from < length; from += 256)
        {
            aloneA.processGroup (a, from, 256);
            aloneB.processGroup (b, from, 256);
            MixStrip::processGroups (togetherA, a2, togetherB, b2, from, 256);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (a.getSample (ch, i), a2.getSample (ch, i)) << "first strip, channel " << ch << " sample " << i;
                ASSERT_EQ (b.getSample (ch, i), b2.getSample (ch, i)) << "second strip, channel " << ch << " sample " << i;
            }
        // Without this check the comparison would also pass if neither way changed the signal at
        // all.
        EXPECT_NE (a.getSample (0, 100), 1.3f * (float) std::sin (100 * 0.021)) << "the strip distorts";
    }
}

TEST (MixStripTest, TheMainStripsLanesGiveWhatItsScalarStagesGive)
{
    // The main strip runs its tube and compressor as vector lanes in one pass; each
    // must give, sample for sample, what its one-channel loop gives. The signal
    // swells over the thresholds, falls away under them and rests at zero.
    constexpr int length = 6000;
    juce::AudioBuffer<float> in (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            // The swell reaches about 2.67 shortly before frame 4000 and is zero from there on,
            // which brings the stages back from heavy work to rest.
            const float swell = i < 4000 ? (float) i / 1500.0f : 0.0f;
            in.setSample (ch, i, swell * (float) std::sin (i * (0.013 + 0.007 * ch)));
        }
    for (const float amount : { 0.2f, 0.6f, 1.0f })
    {
        SCOPED_TRACE (amount);
        // Two sets of stages with equal settings: one runs as lanes, the other channel by channel,
        // and each keeps its own state over the blocks.
        Distortion tubes[2], scalarTubes[2];
        StripCompressor dynamics[2], scalarDynamics[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            tubes[ch].setAmount (amount);
            scalarTubes[ch].setAmount (amount);
            dynamics[ch].setAmount (amount);
            scalarDynamics[ch].setAmount (amount);
        }
        juce::AudioBuffer<float> byLanes (in), byChannel (in);
        for (int from = 0; from < length; from += 256)
        {
            const int n = std::min (256, length - from);
            float* l = byLanes.getWritePointer (0, from);
            float* r = byLanes.getWritePointer (1, from);
            // The tubes run before the compressors, as in the scalar loop below; the stages are
            // not linear, so another order would give other samples.
            Distortion::processPair (tubes[0], tubes[1], l, r, n, 0.02f);
            auto lanes = StripCompressor::lanesOf (dynamics[0], dynamics[1]);
            for (int i = 0; i < n; ++i)
            {
                float both[4];
                // Left sits in the lowest lane and right in the next, because _mm_setr_ps takes
                // its arguments from the lowest lane up. The upper two are fed zeros and their
                // results are ignored.
                _mm_storeu_ps (both, lanes.step (_mm_setr_ps (l[i], r[i], 0.0f, 0.0f)));
                l[i] = both[0];
                r[i] = both[1];
            }
            // `lanes` lives for this block alone. It has to be handed back to the two compressors
            // here, or the next block's lanesOf would start from where this block began.
            StripCompressor::keepLanes (lanes, dynamics[0], dynamics[1]);
            for (int ch = 0; ch < 2; ++ch)
            {
                scalarTubes[ch].process (byChannel.getWritePointer (ch, from), n, 0.02f);
                scalarDynamics[ch].process (byChannel.getWritePointer (ch, from), n);
            }
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (byLanes.getSample (ch, i), byChannel.getSample (ch, i)) << "channel " << ch << " sample " << i;
        // The input at this frame is close to a peak, about 2.66, so staying below 2 shows that
        // the compressor really worked and that the paths did not merely agree on an unchanged
        // signal.
        EXPECT_LT (std::abs (byLanes.getSample (0, 3990)), 2.0f) << "the compressor held the swell down";
    }
}

TEST (ReverbTest, TheSameTailFrameByFrameOrInLongBlocks)
{
    // A frame at a time takes the one-frame way through the network; long blocks
    // take four frames at once, in runs between the ring's ends, and two or one near
    // them, across the ring's end several times over. The rates put the shortest
    // delay 1 to 7 frames back, where four frames take what it reads from registers.
    // Each block size starts the runs at other places between the delays.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 11025.0, 32000.0, 64000.0, 72000.0, 88200.0 })
    {
        SCOPED_TRACE (rate);
        // The rate is stored before the reverb is constructed, and rateChanged is called before
        // the first sample, so the network is set up for this rate by the time it runs; the
        // block-wise reverbs below go through the same steps.
        ProcessWide::storeSampleRate (rate);
        StripParams sp;
        AllpassReverb byFrame (sp.block (ParamBlocks::reverb));
        byFrame.rateChanged (true);
        // Two and a half seconds at the current rate, so the number of frames differs: 27562 at
        // 11025 and 240000 at 96000.
        const int length = (int) (rate * 2.5);
        juce::AudioBuffer<float> a (2, length);
        a.clear();
        for (int i = 0; i < 3000; ++i)
            for (int ch = 0; ch < 2; ++ch)
                a.setSample (ch, i, 0.5f * (float) std::sin (i * (0.05 + 0.01 * ch)));
        // Taken after the burst is written and before `a` is processed in place; each block size
        // below starts from this copy.
        const juce::AudioBuffer<float> in (a);
        for (int i = 0; i < length; ++i)
            byFrame.process (a, i, 1);
        // None of these is a multiple of four: groups of four leave 3 frames over in 4095, 1 in
        // 1001 and 2 in 258, so the shorter steps are needed as well.
        for (const int block : { 4095, 1001, 258 })
        {
            SCOPED_TRACE (block);
            AllpassReverb byBlock (sp.block (ParamBlocks::reverb));
            byBlock.rateChanged (true);
            juce::AudioBuffer<float> b (in);
            for (int from = 0; from < length; from += block)
                byBlock.process (b, from, std::min (block, length - from));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }
        // A tail that had already died away would make the end of the comparison one of zeros with
        // zeros, so the last 8000 frames must still carry sound.
        EXPECT_GT (a.getRMSLevel (0, length - 8000, 8000), 1e-6f) << "still ringing at the end";
    }
    // The rate outlives this test; tests that run later in the same process, such as those with
    // delays counted in samples, depend on 44100.
    ProcessWide::storeSampleRate (44100.0);
}
