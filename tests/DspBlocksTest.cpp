/*
 * Feeds sine waves, seeded noise and hand-placed special values through small signal-processing
 * blocks and checks what comes out. Gain checks hand a processing lambda to sineGainDb and compare
 * the decibels it returns with the response of a known filter. Bulk, vector, branch-free and
 * made-ahead paths run beside a plain reference and must agree with it, often bit for bit. Blocks
 * keep state between samples, so a measurement that must not see earlier signal builds its own
 * object. The sample rate and the resampler's wide-unit switch are process-wide, so a test sets
 * them before the calls that depend on them.
 */
#include "TestRig.h"
#include "SignalUtils.h"

#include "core/ProcessWide.h"
#include "dsp/BandNoise.h"
#include "dsp/BufferMix.h"
#include "dsp/Distortion.h"
#include "dsp/Filters.h"
#include "dsp/GaussRandom.h"
#include "dsp/Limiters.h"
#include "dsp/NoteSnap.h"
#include "dsp/NoteTable.h"
#include "dsp/Resampler.h"
#include "dsp/VectorMath.h"
#include "dsp/WarmEq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <thread>

using namespace mavik;
using namespace mavik::test;

namespace
{
std::vector<float> noise (int length, float amplitude, unsigned seed = 3)
{
    // The generator is seeded on each call, so two calls with the same arguments return the same
    // samples and a failure can be repeated.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = d (rng);
    return v;
}

using RateScope = test::ProcessWideGuard;
} // namespace

TEST (OnePoleCoefficient, CornerIsWhereASmootherPassesHalfThePower)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        // onePoleCoefficient takes a corner but no rate, so the scope has to stand before it.
        // Computed ahead of the scope, k would belong to another rate and the corner would move.
        RateScope scope (rate);
        const float k = onePoleCoefficient (200.0f);
        float y = 0.0f;
        // y lives outside the lambda and is captured by reference, so the smoother's state carries
        // on if the samples arrive in several calls.
        const double gain = sineGainDb (200.0, rate, [&] (float* s, int n) {
            for (int i = 0; i < n; ++i)
                s[i] = y += (s[i] - y) * k;
        });
        // Half the power is 10 * log10 (0.5), about -3.01 dB, which lies well inside the tolerance
        // of 0.1.
        EXPECT_NEAR (gain, -3.0, 0.1) << rate;
    }
}

TEST (WarmEqTest, FlatIsBitExactAndZeroIsSilence)
{
    const auto input = noise (4096, 0.9f);
    WarmEq eq;
    auto flat = input;
    eq.process (flat.data(), (int) flat.size(), 0.5f, 0.5f, 0.5f);
    EXPECT_EQ (flat, input);

    auto silent = input;
    eq.process (silent.data(), (int) silent.size(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (rms (silent), 0.0);

    // The three bands add back to the input when each passes unchanged.
    WarmEq nearlyFlat;
    auto summed = input;
    // 0.4999999f is a few float steps below 0.5, so it compares unequal to the flat setting while
    // moving the high band by far less than the tolerance of 1e-5. The output is therefore
    // compared with a tolerance here and not for equality.
    nearlyFlat.process (summed.data(), (int) summed.size(), 0.5f, 0.5f, 0.4999999f);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (summed[i], input[i], 1e-5f) << i;
}

TEST (WarmEqTest, CutsEachBandWhereItLivesAndCapsBoosts)
{
    const struct
    {
        double frequency;
        // Each row turns down only the band its tone lies in and leaves the other two at the flat
        // 0.5, so the loss measured comes from that band alone.
        float low, mid, high;
    } cuts[] = { { 40.0, 0.0f, 0.5f, 0.5f }, { 4000.0, 0.5f, 0.5f, 0.0f } };
    for (const auto& c : cuts)
    {
        WarmEq eq;
        const double gain = sineGainDb (c.frequency, 44100.0, [&] (float* s, int n) { eq.process (s, n, c.low, c.mid, c.high); });
        EXPECT_LT (gain, -10.0) << c.frequency << " Hz";
    }

    // A huge low tone with low at 1: the saturated boost adds at most 0.6.
    WarmEq eq;
    auto in = sine (30.0, 44100.0, 44100, 20.0f);
    auto out = in;
    eq.process (out.data(), (int) out.size(), 1.0f, 0.5f, 0.5f);
    double maxAdded = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
        maxAdded = std::max (maxAdded, (double) std::abs (out[i] - in[i]));
    EXPECT_LE (maxAdded, 0.6 + 1e-3);
    // The upper limit alone would also pass if nothing were boosted. This lower one demands that
    // the boost comes close to its cap.
    EXPECT_GT (maxAdded, 0.5);
}

TEST (DistortionTest, AmountZeroLeavesEveryKindUntouched)
{
    const auto input = noise (2048, 1.5f);
    for (float kindValue : { 0.0f, 0.01f, 0.02f, 0.03f, 0.04f })
    {
        Distortion d;
        d.setAmount (0.0f);
        auto out = input;
        d.process (out.data(), (int) out.size(), kindValue);
        EXPECT_EQ (out, input) << kindValue;
    }
}

TEST (DistortionTest, KindFromStoredChoiceValue)
{
    // The rows fit the value times 100, rounded to the nearest whole number and capped at 4: 0.004
    // gives 0.4 and so the first kind, 0.036 gives 3.6 and so the fifth, and 0.5 gives 50, which
    // is capped to the fifth.
    const struct
    {
        float value;
        Distortion::Kind kind;
    } cases[] = { { 0.0f, Distortion::dist1 },     { 0.004f, Distortion::dist1 },  { 0.01f, Distortion::dist2 },
                  { 0.02f, Distortion::tube },     { 0.03f, Distortion::crush },   { 0.036f, Distortion::quadTube },
                  { 0.04f, Distortion::quadTube }, { 0.5f, Distortion::quadTube }, { 1.0f, Distortion::quadTube } };
    for (const auto& c : cases)
        EXPECT_EQ (Distortion::kindFromValue (c.value), c.kind) << c.value;

    // Selection reaches the sound: 0.036 and 0.5 render exactly as 0.04.
    const auto input = noise (4096, 1.2f);
    // Every call builds a new Distortion with the same amount and input, so two renders can differ
    // only through the kind value.
    auto render = [&] (float kindValue) {
        Distortion d;
        d.setAmount (0.7f);
        auto out = input;
        d.process (out.data(), (int) out.size(), kindValue);
        return out;
    };
    EXPECT_EQ (render (0.036f), render (0.04f));
    EXPECT_EQ (render (0.5f), render (0.04f));
    EXPECT_NE (render (0.03f), render (0.04f));
}

TEST (DistortionTest, CrushAtFullAmountHasSevenLevels)
{
    Distortion d;
    d.setAmount (1.0f);
    auto samples = noise (10000, 1.0f);
    d.process (samples.data(), (int) samples.size(), 0.03f);
    // Comparing sets works both ways: no eighth value may appear, and each of the seven must be
    // reached, which is why so many draws are taken. The thirds must be the very floats these
    // divisions give. A set holds -0 and 0 as one key.
    std::set<float> levels (samples.begin(), samples.end());
    const std::set<float> expected { -1.0f, -2.0f / 3.0f, -1.0f / 3.0f, 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    EXPECT_EQ (levels, expected);
}

TEST (DistortionTest, ShapersBoundTheirOutput)
{
    // "dist 2", "tube" and the quad tube end in soft knees: even a huge input
    // leaves bounded, and every kind stays finite on extreme input.
    const auto input = noise (8192, 1000.0f);
    for (float kindValue : { 0.0f, 0.01f, 0.02f, 0.03f, 0.04f })
    {
        for (float amount : { 0.01f, 0.5f, 1.0f })
        {
            Distortion d;
            d.setAmount (amount);
            auto out = input;
            d.process (out.data(), (int) out.size(), kindValue);
            for (float y : out)
                ASSERT_TRUE (std::isfinite (y)) << kindValue << " " << amount;
            if (kindValue == 0.01f || kindValue == 0.02f)
            {
                // The bound shrinks as the amount grows: 1.8 at amount 0.5 and 1.7 at amount 1. It
                // is applied to the kinds at 0.01 and 0.02, while the other three are checked for
                // finite output only.
                const float bound = 0.9f - 0.2f * amount + 1.0f;
                for (float y : out)
                    ASSERT_LE (std::abs (y), bound) << kindValue << " " << amount;
            }
        }
    }
}

TEST (DistortionTest, ReconfiguringKeepsTheAmount)
{
    Distortion d;
    d.setAmount (0.6f);
    d.reconfigure();
    EXPECT_EQ (d.getAmount(), 0.6f);
}

TEST (Limiters, PeakLimiterHoldsThenRecoversSlowlyThenQuickly)
{
    constexpr int hold = HoldLengths::snareTomOutput; // 1102
    PeakLimiter limiter (hold, 0.01f, 0.000625f);
    // The cut acts on the very sample that causes it: 2.0 leaves as 1.0, so the gain is 0.5 from
    // here on and the hold begins.
    EXPECT_EQ (limiter.process (2.0f), 1.0f);

    std::vector<float> gains;
    // Dividing by the constant input turns each output back into the gain. Division by 0.5 is
    // exact, and an input of 0.5 can't pass 1 at any gain up to 1, so no new cut disturbs the
    // recovery.
    for (int i = 0; i < hold + 200; ++i)
        gains.push_back (limiter.process (0.5f) / 0.5f);

    // samples 1 .. hold/2 + 1: the hold counter is still at or above H/2
    for (int i = 0; i < hold / 2; ++i)
        ASSERT_EQ (gains[(size_t) i], 0.5f) << i;
    // second half: slow recovery
    float g = 0.5f;
    // With a hold of 1102 this covers gains 551 to 1100. These 550 steps take g from 0.5 to about
    // 0.65, since the distance to 1 shrinks by a factor of 0.999375 each time.
    for (int i = hold / 2; i < hold - 1; ++i)
    {
        g += (1.0f - g) * 0.000625f;
        ASSERT_FLOAT_EQ (gains[(size_t) i], g) << i;
    }
    // Index 1100 is the last slow step, at about 0.65. The recovery coefficient of 0.01 is 16
    // times the slow one, so the 201 gains after it are enough to climb past 0.9.
    EXPECT_LT (gains[(size_t) hold - 2], 0.75f);
    // then fast recovery toward 1
    EXPECT_GT (gains.back(), 0.9f);
    EXPECT_LE (gains.back(), 1.0f);
}

TEST (Limiters, PeakLimiterGivesTheSameSamplesWithOrWithoutBranches)
{
    // Overs every few samples, silence, zeros and a long quiet stretch: every way
    // through the hold, the two recoveries and a cut.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> loud (-2.5f, 2.5f);
    std::vector<float> signal;
    for (int i = 0; i < 3000; ++i)
        signal.push_back (loud (rng));
    // 2000 zeros outlast the longest hold below, 441 samples, so each limiter gets out of its hold
    // here. The noise that follows peaks at 0.3 * 2.5 = 0.75 and causes no new cut.
    signal.insert (signal.end(), 2000, 0.0f);
    for (int i = 0; i < 3000; ++i)
        signal.push_back (0.3f * loud (rng));
    for (auto [holdLength, recovery, slow] : { std::tuple { 441, 0.01f, 0.000625f }, { 44, 0.005f, 0.0003125f }, { 1, 0.01f, 0.0f } })
    {
        // Both limiters must take every sample in the same order, because the gain carries over: a
        // single differing step would show in the samples after it as well.
        PeakLimiter plain (holdLength, recovery, slow), choosing (holdLength, recovery, slow);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const float a = plain.process (signal[i]), b = choosing.processWithoutBranches (signal[i]);
            // Comparing bytes also tells -0 from 0, which a float comparison would treat as equal.
            // The silent stretch and negative input make that matter.
            ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << "sample " << i << ", hold " << holdLength;
        }
        EXPECT_EQ (plain.currentGain(), choosing.currentGain());
    }
}

TEST (Limiters, DriveLimiterCatchesPeaksAboveThreshold)
{
    DriveLimiter limiter;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (limiter.process (0.9f), 0.9f);
    float peak = 0.0f;
    // The sign alternates but the magnitude stays at 1.86, so a limiter that follows magnitude
    // sees a steady level and its gain can settle, at 1 / 1.86 or about 0.538.
    for (int i = 0; i < 20000; ++i)
        peak = std::max (peak, std::abs (limiter.process (i % 2 ? 1.86f : -1.86f)));
    // The smoothed gain settles at 1/1.86, so the output settles at 1.
    EXPECT_NEAR (limiter.process (1.86f), 1.0f, 0.01f);
    EXPECT_GT (peak, 1.0f) << "the smoothing lets the first peaks through";
}

TEST (NoteSnapTest, SnapsToTheNextNoteAbove)
{
    // Starts at a number that is no note, so the first check can't pass unless the call writes its
    // result.
    int note = -1;
    EXPECT_NEAR (snapUpToNote (445.0, &note), 466.16, 0.01);
    EXPECT_EQ (note, 70);
    EXPECT_NEAR (snapUpToNote (NoteTable::frequency (69), &note), 466.16, 0.01) << "an exact note moves up one";
    EXPECT_EQ (note, 70);
    // The highest MIDI note, 127, lies at about 12544 Hz, so 13000 has no note above it and the
    // answer goes round to note 0. The 1 Hz case below reaches the same note the ordinary way, as
    // the first one above it.
    EXPECT_NEAR (snapUpToNote (13000.0, &note), 8.18, 0.01);
    EXPECT_EQ (note, 0);
    EXPECT_NEAR (snapUpToNote (1.0, &note), 8.18, 0.01);

    RateScope scope (48000.0);
    // An increment is a frequency divided by the sample rate, so the scope must be set first. The
    // tolerance of 1e-9 corresponds to about 0.00005 Hz at 48000.
    EXPECT_NEAR (snapIncrementUpToNote (445.0 / 48000.0, &note), 466.1637615 / 48000.0, 1e-9);
    EXPECT_EQ (note, 70);
}

TEST (GaussRandom, StaysInRangeWithMeanOneHalf)
{
    double sum = 0.0, sumSquares = 0.0;
    constexpr int draws = 200000;
    VoiceRandom random (1);
    for (int i = 0; i < draws; ++i)
    {
        const double v = gaussRandom01 (random);
        ASSERT_GE (v, 0.0);
        ASSERT_LE (v, 1.0);
        sum += v;
        sumSquares += v * v;
    }
    const double mean = sum / draws;
    const double deviation = std::sqrt (sumSquares / draws - mean * mean);
    // With a deviation of 0.22 the mean of 200000 draws strays by about 0.0005, so 0.005 is some
    // ten times the expected error.
    EXPECT_NEAR (mean, 0.5, 0.005);
    // A normal with deviation 0.25 cut at ±2σ keeps a deviation of about 0.22.
    EXPECT_NEAR (deviation, 0.22, 0.01);
}

TEST (GaussRandom, TheSeedAloneDecidesTheDraws)
{
    // Hits seeded alike draw alike, whatever else drew before; hits of other slots
    // or counts draw otherwise.
    auto draws = [] (uint32_t seed) {
        VoiceRandom random (seed);
        std::vector<float> v;
        for (int i = 0; i < 64; ++i)
            v.push_back (gaussRandom01 (random));
        return v;
    };
    const auto first = draws (VoiceRandom::seedFrom (3, 1));
    // The same seed is drawn twice to show repeatability. The next two lines then change one
    // argument of seedFrom at a time, so each must reach the seed by itself.
    EXPECT_EQ (draws (VoiceRandom::seedFrom (3, 1)), first);
    EXPECT_NE (draws (VoiceRandom::seedFrom (3, 2)), first);
    EXPECT_NE (draws (VoiceRandom::seedFrom (4, 1)), first);
}

TEST (VoiceRandomTest, WhiteNoiseInBulkIsTheNoiseDrawnOneByOne)
{
    // Eight side by side take eight steps at a time; the values, and where the
    // generator stands afterwards, must be those of single draws, for any count.
    for (const int count : { 0, 1, 7, 8, 9, 16, 23, 512, 515 })
    {
        SCOPED_TRACE (count);
        VoiceRandom bulk (VoiceRandom::seedFrom (7, (uint32_t) count)), single (VoiceRandom::seedFrom (7, (uint32_t) count));
        // The extra element holds 5, which white noise between -1 and 1 can't produce, so a write
        // past the end would show.
        std::vector<float> filled ((size_t) count + 1, 5.0f);
        bulk.fillWhite (filled.data(), count);
        // A draw of 0 maps to -1 and one of 32767 to 1, since 32767 / 16383.5 is 2. The loop also
        // moves the single generator on by exactly count draws, which the last check relies on.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (filled[(size_t) i], (float) single.next15() / 16383.5f - 1.0f) << i;
        EXPECT_EQ (filled[(size_t) count], 5.0f) << "nothing written past the end";
        EXPECT_EQ (bulk.next15(), single.next15()) << "the generator goes on where the draws left it";
    }
}

TEST (FiltersTest, HighPass2StopsATenthOfItsCornerAndPassesTenTimesIt)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        RateScope scope (rate);
        const double corner = 200.0;
        const double low = sineGainDb (corner / 10.0, rate, [&] (float* s, int n) { HighPass2::process (s, n, corner); });
        const double high = sineGainDb (corner * 10.0, rate, [&] (float* s, int n) { HighPass2::process (s, n, corner); });
        const double atCorner = sineGainDb (corner, rate, [&] (float* s, int n) { HighPass2::process (s, n, corner); });
        // These are the figures of a second-order Butterworth high-pass: the gain is 1 / sqrt (1 +
        // (corner / f)^4), so a tenth of the corner gives -40 dB, the corner -3.01 dB and ten
        // times the corner almost 0 dB.
        EXPECT_NEAR (low, -40.0, 0.5) << rate;
        EXPECT_NEAR (high, 0.0, 0.05) << rate;
        EXPECT_NEAR (atCorner, -3.01, 0.05) << rate;
    }
}

TEST (FiltersTest, OnePoleTptSplitsAroundItsCorner)
{
    // No scope stands here, so k follows the process-wide rate as it is. The gains are measured at
    // 44100 and need that rate to be the same.
    const float k = onePoleCoefficient (1000.0f);
    auto gain = [&] (double frequency, bool low) {
        OnePoleTpt f;
        f.setCoefficients (k, k);
        return sineGainDb (frequency, 44100.0, [&] (float* s, int n) {
            if (low)
                f.lowPass (s, n);
            else
                f.highPass (s, n);
        });
    };
    EXPECT_NEAR (gain (1000.0, true), -3.0, 0.5);
    // A first-order slope loses about 20 dB at ten times the corner, and the limit of -18 leaves
    // some room. At a tenth of the corner the loss is only about 0.04 dB.
    EXPECT_LT (gain (10000.0, true), -18.0);
    EXPECT_NEAR (gain (100.0, true), 0.0, 0.1);
    EXPECT_NEAR (gain (1000.0, false), -3.0, 0.5);
    EXPECT_LT (gain (100.0, false), -18.0);
    EXPECT_NEAR (gain (15000.0, false), 0.0, 0.3);
}

TEST (BandNoiseTest, PassesMadeAheadGiveTheNoiseOfPassesMadeWhenDue)
{
    // A pair reads its noise in uneven blocks while its next passes are stepped a
    // varying number of times between reads (none, part, all), its tuning changes now
    // and then (a pass made ahead with the old tuning must not be used) and a hit
    // restarts it. Against a pair that makes every pass when it is due: equal bits.
    struct Pair
    {
        BandNoise left, right;
        void tune (float low, float high)
        {
            left.filter().setCoefficients (low, high);
            right.filter().setCoefficients (low, high);
        }
        void restart (uint32_t seed)
        {
            left.restart (seed);
            // The right side gets the next seed, so the two channels don't carry the same noise.
            right.restart (seed + 1);
        }
    } due, ahead;
    std::array<float, BandNoise::passLength> spaceLeft {}, spaceRight {};
    // Only this pair is given room for passes made ahead, passLength floats for each side. The due
    // pair gets none and serves as the reference.
    ahead.left.provideAheadSpace (spaceLeft.data());
    ahead.right.provideAheadSpace (spaceRight.data());
    std::mt19937 rng (5);
    for (auto* pair : { &due, &ahead })
    {
        pair->tune (0.3f, 0.05f);
        pair->restart (21);
    }
    // Each buffer holds the left side in its first 700 floats and the right side in the last 700,
    // the largest block drawn below.
    std::vector<float> a (2 * 700), b (2 * 700);
    for (int block = 0; block < 400; ++block)
    {
        SCOPED_TRACE (block);
        const int count = std::uniform_int_distribution<int> (1, 700) (rng);
        // First true at block 36, which tunes to 0.11 and 0.02, then at block 73 with 0.13 and
        // 0.03. Both pairs change between the same two reads, so they should still match.
        if (block % 37 == 36)
            for (auto* pair : { &due, &ahead })
                pair->tune (0.1f + 0.01f * (float) (block % 5), 0.02f + 0.01f * (float) (block % 3));
        if (block % 90 == 89)
            for (auto* pair : { &due, &ahead })
                pair->restart ((uint32_t) block);
        BandNoise::readPair (due.left, due.right, a.data(), a.data() + 700, count, 0.7f);
        BandNoise::readPair (ahead.left, ahead.right, b.data(), b.data() + 700, count, 0.7f, true);
        ASSERT_EQ (0, std::memcmp (a.data(), b.data(), sizeof (float) * (size_t) count));
        ASSERT_EQ (0, std::memcmp (a.data() + 700, b.data() + 700, sizeof (float) * (size_t) count));
        // The work ahead happens in a separate object: it is taken from the pair after the read,
        // stepped, and handed back by keepAhead before the next read. The step count cycles
        // through 0, 100, 300 and 1000 with the block number.
        auto next = BandNoise::aheadOf (ahead.left, ahead.right);
        const int steps = std::array<int, 4> { 0, 100, 300, 1000 }[(size_t) (block % 4)];
        for (int i = 0; i < steps; ++i)
            next.step();
        BandNoise::keepAhead (next, ahead.left, ahead.right);
    }
}

TEST (FiltersTest, StateVariableHighOutputPassesHighsOnly)
{
    // The usual tuning of this filter form, 2 * sin (pi * corner / rate), gives about 0.284 for
    // 2000 Hz at 44100. 200 Hz is a tenth of that corner, where a second-order slope loses about
    // 40 dB.
    const double f = 2.0 * std::sin (M_PI * 2000.0 / 44100.0);
    auto gain = [&] (double frequency) {
        StateVariableFilter svf;
        svf.setCoefficients (f, 1.4);
        return sineGainDb (frequency, 44100.0, [&] (float* s, int n) {
            for (int i = 0; i < n; ++i)
                s[i] = (float) svf.processHigh (s[i]);
        });
    };
    EXPECT_LT (gain (200.0), -35.0);
    EXPECT_NEAR (gain (8000.0), 0.0, 2.5);
}

TEST (DspBlocks, SilenceInSilenceOut)
{
    // The blocks are built once and keep their state through all five kinds, so a sound generated
    // from nothing in one round could also surface in a later one.
    std::vector<float> zeros (1024, 0.0f);
    WarmEq eq;
    Distortion d;
    d.setAmount (0.8f);
    OnePoleTpt tpt;
    for (float kind : { 0.0f, 0.01f, 0.02f, 0.03f, 0.04f })
    {
        auto s = zeros;
        eq.process (s.data(), 1024, 0.9f, 0.1f, 0.7f);
        d.process (s.data(), 1024, kind);
        tpt.lowPass (s.data(), 1024);
        tpt.highPass (s.data(), 1024);
        HighPass2::process (s.data(), 1024, 50.0);
        EXPECT_EQ (s, zeros) << kind;
    }
}

TEST (VectorMath, AsTheLibraryGivesAndTheSameWhereverAValueFalls)
{
    // 1003 values run from -40 to about 39.9. The count is 125 * 8 + 3, so vector code working in
    // fours or eights also has a remainder to handle.
    std::vector<float> x (1003);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = -40.0f + 0.0797f * (float) i; // phases of several turns either way, and tanh's range
    auto sines = x, tanhs = x;
    sinInPlace (sines.data(), (int) sines.size());
    tanhInPlace (tanhs.data(), (int) tanhs.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR (sines[i], std::sin (x[i]), 4e-7f) << x[i];
        ASSERT_NEAR (tanhs[i], std::tanh (x[i]), 4e-7f) << x[i];
    }
    // A value gives the same result at any place in a stretch of any length,
    // so a voice's samples never depend on where the host's blocks fall.
    for (const int offset : { 1, 2, 3, 5 })
        for (const int length : { 1, 2, 3, 7 })
        {
            // Copying a stretch moves its values to new places: with offset 5 and length 7, x[5]
            // to x[11] become elements 0 to 6. They must still equal the results of the long run
            // exactly, not just nearly.
            std::vector<float> part (x.begin() + offset, x.begin() + offset + length);
            sinInPlace (part.data(), length);
            for (int k = 0; k < length; ++k)
                ASSERT_EQ (part[(size_t) k], sines[(size_t) (offset + k)]) << offset << " " << length;
        }
}

TEST (VectorMath, BlockSumsAndTheRangeCheckAnswerAsJuceDoes)
{
    // Values where rounding, signs of zero and numbers that are not finite show.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> d (-2.0f, 2.0f);
    std::vector<float> a (300), b (300);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = d (rng);
        // b is a thousand times smaller than a, so the sums drop low bits and a different order of
        // rounding would show.
        b[i] = d (rng) * 1.0e-3f;
    }
    a[3] = -0.0f;
    b[3] = 0.0f;
    // 1.0e-39f is below the smallest normal float, about 1.18e-38, so code that flushes such
    // values to zero would differ here.
    a[17] = 1.0e-39f;
    b[40] = std::numeric_limits<float>::infinity();
    // Whole numbers are compared in place of floats because -0 equals 0 as a float, and a NaN
    // doesn't even equal itself.
    const auto bits = [] (const std::vector<float>& v) {
        std::vector<uint32_t> out (v.size());
        std::memcpy (out.data(), v.data(), v.size() * sizeof (float));
        return out;
    };
    for (const int offset : { 0, 1, 5 })
        for (const int count : { 0, 1, 7, 8, 9, 100, 255 })
        {
            SCOPED_TRACE (testing::Message() << offset << " " << count);
            // The three operations run one after another on the same copies, so each starts from
            // the result before it. All 300 elements are compared, which also catches a write
            // outside the stretch.
            auto ours = a, theirs = a;
            addSamples (ours.data() + offset, b.data() + offset, count);
            juce::FloatVectorOperations::add (theirs.data() + offset, b.data() + offset, count);
            EXPECT_EQ (bits (ours), bits (theirs));
            // The source starts at b[0] here while the destination keeps its offset, so the two
            // may be aligned differently.
            addScaledSamples (ours.data() + offset, b.data(), 0.7f, count);
            juce::FloatVectorOperations::addWithMultiply (theirs.data() + offset, b.data(), 0.7f, count);
            EXPECT_EQ (bits (ours), bits (theirs));
            scaleSamples (ours.data() + offset, -0.3f, count);
            juce::FloatVectorOperations::multiply (theirs.data() + offset, -0.3f, count);
            EXPECT_EQ (bits (ours), bits (theirs));
        }

    // The limiters' shortcut: within, just over, an infinity, and a NaN in the
    // vector part or the tail, against JUCE's range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int count : { 3, 16, 21 })
        for (const int at : { -1, 0, 2, 9, 20 })
            for (const float put : { 0.5f, 1.0f, 1.0001f, -1.5f, std::numeric_limits<float>::infinity(), nan })
                for (const float limit : { 1.0f, 0.0f, nan })
                {
                    std::vector<float> x (21, 0.25f);
                    // A position at or past count leaves the checked stretch untouched, as with
                    // count 3 and position 9, so the value put there must not change the answer.
                    if (at >= 0)
                        x[(size_t) at] = put;
                    const auto range = juce::FloatVectorOperations::findMinAndMax (x.data(), count);
                    // Any comparison with a NaN is false, so a NaN limit must give false whatever
                    // the samples are.
                    EXPECT_EQ (allWithin (x.data(), count, limit), range.getStart() >= -limit && range.getEnd() <= limit)
                        << count << " " << at << " " << put << " " << limit;
                }
}

TEST (VectorMath, TheLargestMagnitudeIsFoundWhereverItFalls)
{
    // In either of the two sixteen-wide halves, the eight after them or the tail,
    // past a denormal and a -0; an infinity is infinite, a NaN of either sign more.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const int count : { 0, 1, 7, 8, 15, 16, 23, 24, 31, 37, 256 })
        for (const int at : { -1, 0, 3, 9, 16, 22, 30, 36, 255 })
            for (const float put : { 0.75f, -1.5f, 3.0e38f, 1.0e-39f, -inf, nan, -nan })
            {
                SCOPED_TRACE (testing::Message() << count << " " << at << " " << put);
                std::vector<float> x ((size_t) count + 1);
                // The pattern stays within a magnitude of 0.5, so the larger values put in stand
                // out wherever they fall. With count 1 and position 0 the denormal is itself the
                // largest and must not come back as zero.
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = (i % 2 == 0 ? 0.5f : -0.25f) * (float) (i % 5) / 4.0f;
                if (count > 1)
                    x[1] = -0.0f;
                float expected = 0.0f;
                bool notANumber = false;
                if (at >= 0 && at < count)
                    x[(size_t) at] = put;
                for (int i = 0; i < count; ++i)
                {
                    // NaN needs its own flag: std::max keeps its first argument when the
                    // comparison with a NaN fails, so expected would not show it.
                    notANumber = notANumber || std::isnan (x[(size_t) i]);
                    expected = std::max (expected, std::abs (x[(size_t) i]));
                }
                x[(size_t) count] = 100.0f; // just past the end: never read
                const auto most = largestMagnitudeBits (x.data(), count);
                if (notANumber)
                {
                    // With the sign bit off, float bits order like whole numbers, and every NaN
                    // lies above infinity. Which NaN comes back is left open, so no exact bits are
                    // compared.
                    EXPECT_GT (most, infiniteMagnitudeBits);
                    continue;
                }
                std::int32_t expectedBits;
                std::memcpy (&expectedBits, &expected, sizeof expectedBits);
                EXPECT_EQ (most, expectedBits);
                EXPECT_EQ (allFinite (x.data(), count), std::isfinite (expected));
            }
}

TEST (VectorMath, AddingIntoABufferKeepsJuceRules)
{
    // A cleared destination takes a copy (a -0 stays -0), a cleared source or a gain
    // of 0 adds nothing, and a written one adds.
    juce::AudioBuffer<float> source (2, 64), theirs (2, 64), ours (2, 64);
    for (int i = 0; i < 64; ++i)
        source.setSample (0, i, i % 3 == 0 ? -0.0f : 0.01f * (float) i);
    source.copyFrom (1, 0, source, 0, 0, 64);
    for (const float gain : { 1.0f, 0.5f, 0.0f })
        for (const bool cleared : { true, false })
        {
            // clear also sets the buffer's cleared flag, and setSample drops it. One sample
            // written in channel 1 therefore makes the whole buffer count as written, channel 0
            // included.
            theirs.clear();
            ours.clear();
            if (! cleared)
            {
                theirs.setSample (1, 5, 0.125f);
                ours.setSample (1, 5, 0.125f);
            }
            theirs.addFrom (0, 3, source, 0, 1, 40, gain);
            addInto (ours, 0, 3, source, 0, 1, 40, gain);
            // For a gain other than 0, the call on channel 0 has already dropped the flag, so this
            // one adds even in the cleared case: -0 added to 0 gives 0 and not -0.
            theirs.addFrom (1, 0, source.getReadPointer (1), 64, gain);
            addInto (ours, 1, 0, source.getReadPointer (1), 64, gain);
            EXPECT_EQ (ours.hasBeenCleared(), theirs.hasBeenCleared());
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (ours.getReadPointer (ch), theirs.getReadPointer (ch), 64 * sizeof (float)))
                    << gain << " " << cleared;
        }
    juce::AudioBuffer<float> silent (2, 64);
    silent.clear();
    ours.clear();
    ours.setSample (0, 0, 1.0f);
    addInto (ours, 0, 0, silent, 0, 0, 64);
    EXPECT_EQ (ours.getSample (0, 0), 1.0f);
}

TEST (ResamplerTest, TheWideUnitConvertsToTheSameSamples)
{
    // Both qualities, up and down, at ratios with exact phases and one without.
    struct Restore
    {
        // The switch is shared by the whole process, and a failed ASSERT leaves the test at once.
        // Restoring it in a destructor covers that way out too.
        ~Restore() { StreamResampler::allowWideUnit (true); }
    } restore;
    juce::AudioBuffer<float> source (2, 20000);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, d (rng) + 0.4f * (float) std::sin (i * (0.02 + 0.01 * ch)));
    for (const auto& rates : { std::pair { 44100.0, 48000.0 }, { 44100.0, 96000.0 }, { 48000.0, 44100.0 }, { 44100.0, 47999.5 } })
    {
        const double from = rates.first, to = rates.second;
        SCOPED_TRACE (to);
        StreamResampler::allowWideUnit (false);
        const auto narrow = resampleWhole (source, source.getNumSamples(), from, to);
        // Live, as the hi-hat bank converts: one channel, and two.
        std::vector<float> liveNarrow (9000), liveWide (9000);
        const auto live = [&] (std::vector<float>& out) {
            for (int channels = 1; channels <= 2; ++channels)
            {
                StreamResampler r;
                r.prepare (from, to, SincKernel::Quality::live, 512);
                r.reset();
                int read = 0;
                float* const start = out.data() + 3000 * (channels - 1);
                // Uneven blocks, so that the wide unit's groups of outputs end anywhere.
                constexpr int blocks[] = { 100, 37, 3, 64, 1 };
                for (int done = 0, b = 0; done < 3000; ++b)
                {
                    const int n = std::min (blocks[b % 5], 3000 - done);
                    // The order matters: ask how much input n outputs need, write that much for
                    // each channel in use, report it, and only then produce. The read position
                    // moves on by what was asked for, so no source sample is skipped or repeated.
                    const int needed = r.inputNeeded (n);
                    for (int ch = 0; ch < channels; ++ch)
                        std::copy_n (source.getReadPointer (ch) + read, needed, r.inputSpace (ch));
                    r.inputWritten (needed);
                    read += needed;
                    float* o[] = { start + done, start + 3000 + done };
                    r.produce (o, channels, n);
                    done += n;
                }
            }
        };
        live (liveNarrow);
        // The resamplers are created inside resampleWhole and live, after the switch, so a whole
        // conversion runs under one setting.
        StreamResampler::allowWideUnit (true);
        const auto wide = resampleWhole (source, source.getNumSamples(), from, to);
        live (liveWide);
        ASSERT_EQ (narrow.getNumSamples(), wide.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (0,
                       std::memcmp (narrow.getReadPointer (ch), wide.getReadPointer (ch), sizeof (float) * (size_t) wide.getNumSamples()))
                << "channel " << ch;
        EXPECT_EQ (liveNarrow, liveWide);
        // Guards against two equal but silent results. The source's noise and sine together have
        // an RMS of about 0.4.
        EXPECT_GT (wide.getRMSLevel (0, 0, wide.getNumSamples()), 0.2f);
    }
}
