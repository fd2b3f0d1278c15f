/*
 * Distorts blocks of samples in place with one of five curves; two of the kinds carry a
 * level-driven gain reduction, the sag, from sample to sample. Setting the amount derives the
 * constants and restarts the sag, so it belongs before processing and not inside a block. The
 * sagging kinds copy their state into a local run, step it through the block and write back what
 * moved. The paired entry points choose vector lanes or interleaved loops when the channels allow
 * it and otherwise fall back to one channel at a time, so scalar and vector arithmetic must stay
 * in step.
 */
#include "dsp/Distortion.h"

#include "core/ParameterSheet.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <xmmintrin.h>
#include <emmintrin.h>
#include <cmath>

namespace mavik
{
// The split filter's memory survives this call; only the sag restarts.
void TubeStage::configure (float a) noexcept
{
    amount = a;
    sag = 0.4f * a;
    k250 = onePoleCoefficient (250.0f);
    k180 = onePoleCoefficient (180.0f);
}

/** The stage's state and this call's constants in locals, where writing the
    samples cannot alias them. */
struct TubeStage::Run
{
    float sag, amount, k250, k180;
    TwoStageAveragedLowPass<float> split;
    float inputGain, outputGain, sagThreshold, kneeThreshold, highGain;

    void updateSag (float level) noexcept
    {
        const float r = sag;
        // Growth shrinks with the square of the headroom: at amount 0.5 the threshold is 0.65, so
        // level 1.65 at sag 0.2 adds 1 × 0.8 × 0.8 × k180. Below the threshold the sag falls
        // towards -0.6 × amount, not 0, so quiet passages end up with a gain above inputGain.
        if (level > sagThreshold)
            sag = std::min ((level - sagThreshold) * (1.0f - r) * (1.0f - r) * k180 + r, maxTubeSag);
        else
            sag = r - (sagThreshold - level) * k180 * (r + 0.6f * amount);
    }

    float tick (float x) noexcept
    {
        const float lp = split.process (x, k250);
        const float hi = (x - lp) * highGain;

        // The order matters: the low part moves the sag first, the high part is scaled by that new
        // sag, then moves it again. The level is taken before outputGain.
        float t = inputGain * (1.0f - sag) * lp;
        updateSag (std::abs (t));
        t = softKnee (t * outputGain, kneeThreshold);

        float h = inputGain * (1.0f - sag) * hi;
        updateSag (std::abs (h));
        h = softKnee (h * outputGain, kneeThreshold);

        return h + t;
    }
};

TubeStage::Run TubeStage::start() const noexcept
{
    const float a = amount;
    // Values follow Run's field order. Amount 0.5 gives gains 1.3 and 1.05, thresholds 0.65 and
    // 0.8, and a high gain of 0.9.
    return { sag, a, k250, k180, split, 1.0f + 0.6f * a, 1.0f + 0.2f * a * a, 0.9f - 0.5f * a, 0.9f - 0.2f * a, 1.0f - 0.2f * a };
}

void TubeStage::keep (const Run& run) noexcept
{
    // A tick changes nothing else in the run, so the constants need no copying back.
    sag = run.sag;
    split = run.split;
}

void TubeStage::processSeries (TubeStage& first, TubeStage& second, float* samples, int count) noexcept
{
    // The stages must be distinct objects, or the second keep would overwrite the first.
    auto a = first.start(), b = second.start();
    for (int i = 0; i < count; ++i)
        samples[i] = b.tick (a.tick (samples[i]));
    first.keep (a);
    second.keep (b);
}

void TubeStage::processSeriesPair (TubeStage& left1, TubeStage& left2, TubeStage& right1, TubeStage& right2, float* l, float* r,
                                   int count) noexcept
{
    auto a = left1.start(), b = left2.start(), c = right1.start(), d = right2.start();
    for (int i = 0; i < count; ++i)
    {
        l[i] = b.tick (a.tick (l[i]));
        r[i] = d.tick (c.tick (r[i]));
    }
    left1.keep (a);
    left2.keep (b);
    right1.keep (c);
    right2.keep (d);
}

//==============================================================================
void Distortion::setAmount (float a) noexcept
{
    amount = a;
    sag = 0.4f * a;
    k200 = onePoleCoefficient (200.0f);
    // The 0.05 keeps the division below finite at amount 0, where drive × makeup is 0.05 × 20 = 1.
    // At 0.5 the drive is 0.9 and makeup about 1.85.
    drive = 1.7f * a + 0.05f;
    makeup = std::pow (a, 0.2f) * 0.85f + 1.0f / drive;
    for (auto& stage : stages)
        stage.configure (a);
}

Distortion::Kind Distortion::kindFromValue (float kindValue) noexcept
{
    const int index = choiceIndex (kindValue);
    // Negative indices also end up as quadTube, so the switch in process has a case for whatever
    // comes back.
    if (index >= dist1 && index <= crush)
        return (Kind) index;
    return quadTube;
}

void Distortion::process (float* samples, int count, float kindValue) noexcept
{
    // Amounts up to about 0.007 leave both samples and state untouched.
    if (! isOn())
        return;

    const float a = amount;
    switch (kindFromValue (kindValue))
    {
        case dist1:
        {
            // No memory: this loop vectorises.
            const float d = drive, m = makeup;
            for (int i = 0; i < count; ++i)
            {
                const float x = d * samples[i];
                samples[i] = x / (std::abs (x) + 1.0f) * m;
            }
            break;
        }
        case dist2:
        {
            const float gain = 1.0f + 0.6f * a;
            const float t1 = 0.9f - 0.5f * a, t2 = 0.9f - 0.2f * a;
            // At amount 0.5 an input of 1 becomes 1.3, then about 1.044 after the first knee and
            // 0.996 after the second.
            for (int i = 0; i < count; ++i)
                samples[i] = softKnee (softKnee (gain * samples[i], t1), t2);
            break;
        }
        case tube:
        {
            auto run = startTube();
            tickBlock (run, samples, count);
            sag = run.sag;
            break;
        }
        case crush:
        {
            // Amount 0.25 gives 2^6 - 1 = 63 steps per unit and amount 1 gives 3, where 0.5 rounds
            // to 2/3. Within 0..1 the divisor never drops below 3.
            const float levels = std::exp2 (10.0f - 8.0f * std::sqrt (a)) - 1.0f;
            for (int i = 0; i < count; ++i)
                samples[i] = std::round (samples[i] * levels) / levels;
            break;
        }
        case quadTube: TubeStage::processSeries (stages[0], stages[1], samples, count); break;
    }
}

Distortion::TubeLanes Distortion::TubeLanes::of (const Distortion* const* d, int lanes) noexcept
{
    float v[7][4] {};
    for (int c = 0; c < lanes; ++c)
    {
        const auto t = d[c]->startTube();
        // This order must match TubeLanes' members, not TubeRun's; the amount survives only as the
        // recovery term.
        const float fields[] = { t.sag, t.gain, t.threshold, t.outputGain, t.kneeThreshold, t.k200, 0.6f * t.amount };
        for (int f = 0; f < 7; ++f)
            v[f][c] = fields[f];
    }
    return { _mm_loadu_ps (v[0]), _mm_loadu_ps (v[1]), _mm_loadu_ps (v[2]), _mm_loadu_ps (v[3]),
             _mm_loadu_ps (v[4]), _mm_loadu_ps (v[5]), _mm_loadu_ps (v[6]) };
}

void Distortion::TubeLanes::keep (Distortion* const* d, int lanes) const noexcept
{
    float sags[4];
    _mm_storeu_ps (sags, sag);
    for (int c = 0; c < lanes; ++c)
        d[c]->sag = sags[c];
}

namespace
{
/** tickTubes' loop; Blend: see pickLanes. */
template <int lanes, bool Blend>
__attribute__ ((always_inline)) inline void tickTubesWith (Distortion* const* d, float* const* channels, int count) noexcept
{
    static_assert (lanes == 2 || lanes == 4);
    auto tubes = Distortion::TubeLanes::of (d, lanes);
    // Each channel's tube, to run four of its samples at once while its sag holds.
    Distortion::TubeLanes spread[lanes];
    for (int c = 0; c < lanes; ++c)
        spread[c] = tubes.spread (c);
    float* const a = channels[0];
    float* const b = channels[1];
    // With two lanes these repeat the first two channels, so the array is not read past its end;
    // they are then never dereferenced.
    float* const c3 = channels[lanes == 4 ? 2 : 0];
    float* const d4 = channels[lanes == 4 ? 3 : 1];
    int i = 0;
    while (i < count)
    {
        int oneByOne = count;
        if (count - i >= 4)
        {
            __m128 out[lanes];
            // A failed attempt writes only to out and spread, so the same samples can be redone
            // singly from the unchanged sag.
            if (tubes.template fourOfEachSettled<Blend> (spread, channels, lanes, i, out))
            {
                for (int c = 0; c < lanes; ++c)
                    _mm_storeu_ps (channels[c] + i, out[c]);
                i += 4;
                continue;
            }
            // A moving sag would probably fail again at once, so a stretch of single steps comes
            // before the next attempt.
            oneByOne = std::min (count, i + unsettledRun);
        }
        for (; i < oneByOne; ++i)
        {
            const __m128 in = lanes == 4 ? _mm_setr_ps (a[i], b[i], c3[i], d4[i]) : _mm_setr_ps (a[i], b[i], 0.0f, 0.0f);
            float all[4];
            _mm_storeu_ps (all, tubes.template step<Blend> (in));
            a[i] = all[0];
            b[i] = all[1];
            if constexpr (lanes == 4)
            {
                c3[i] = all[2];
                d4[i] = all[3];
            }
        }
    }
    tubes.keep (d, lanes);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The inlined loop is compiled here with AVX2 allowed, so call it only after the processor check.
template <int lanes>
__attribute__ ((target ("avx2"))) void tickTubesBlending (Distortion* const* d, float* const* channels, int count) noexcept
{
    tickTubesWith<lanes, true> (d, channels, count);
}
#endif
} // namespace

template <int lanes>
void Distortion::tickTubes (Distortion* const* d, float* const* channels, int count) noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (processorHasAvx2())
        return tickTubesBlending<lanes> (d, channels, count);
#endif
    tickTubesWith<lanes, false> (d, channels, count);
}

void Distortion::processPair (Distortion& left, Distortion& right, float* l, float* r, int count, float kindValue) noexcept
{
    if (tubesInLanes (left, right, kindValue))
    {
        Distortion* pair[] = { &left, &right };
        float* channels[] = { l, r };
        tickTubes<2> (pair, channels, count);
        return;
    }
    if (kindFromValue (kindValue) == quadTube && left.isOn() && right.isOn())
    {
        TubeStage::processSeriesPair (left.stages[0], left.stages[1], right.stages[0], right.stages[1], l, r, count);
        return;
    }
    // Also covers a pair with one side off: process returns early for that side and runs the
    // other.
    left.process (l, count, kindValue);
    right.process (r, count, kindValue);
}

void Distortion::processTwoPairs (Distortion* const* d, float* const* channels, const float* kindValues, int count) noexcept
{
    if (tubesInLanes (*d[0], *d[1], kindValues[0]) && tubesInLanes (*d[2], *d[3], kindValues[1]))
    {
        tickTubes<4> (d, channels, count);
        return;
    }
    // A pair that is all tubes still gets two lanes here when the other is not.
    for (int pair = 0; pair < 2; ++pair)
        processPair (*d[2 * pair], *d[2 * pair + 1], channels[2 * pair], channels[2 * pair + 1], count, kindValues[pair]);
}

bool Distortion::restsOnSilence (float kindValue) const noexcept
{
    // The trial runs on a copy, so asking changes nothing.
    auto next = *this;
    float x = 0.0f;
    next.process (&x, 1, kindValue);
    // Exact equality is needed: if one silent sample changes nothing, the next starts from the
    // same state and cannot either. A tube sag still creeping down fails this until its steps
    // round away.
    return x == 0.0f && next.sag == sag && next.stages[0].sameState (stages[0]) && next.stages[1].sameState (stages[1]);
}

} // namespace mavik
