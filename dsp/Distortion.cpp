#include "dsp/Distortion.h"

#include "core/ParameterSheet.h"

#include <algorithm>
#include <xmmintrin.h>
#include <emmintrin.h>
#include <cmath>

namespace mavik
{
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
        if (level > sagThreshold)
            sag = std::min ((level - sagThreshold) * (1.0f - r) * (1.0f - r) * k180 + r, maxTubeSag);
        else
            sag = r - (sagThreshold - level) * k180 * (r + 0.6f * amount);
    }

    float tick (float x) noexcept
    {
        const float lp = split.process (x, k250);
        const float hi = (x - lp) * highGain;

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
    return { sag, a, k250, k180, split, 1.0f + 0.6f * a, 1.0f + 0.2f * a * a, 0.9f - 0.5f * a, 0.9f - 0.2f * a, 1.0f - 0.2f * a };
}

void TubeStage::keep (const Run& run) noexcept
{
    sag = run.sag;
    split = run.split;
}

void TubeStage::processSeries (TubeStage& first, TubeStage& second, float* samples, int count) noexcept
{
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
    drive = 1.7f * a + 0.05f;
    makeup = std::pow (a, 0.2f) * 0.85f + 1.0f / drive;
    for (auto& stage : stages)
        stage.configure (a);
}

Distortion::Kind Distortion::kindFromValue (float kindValue) noexcept
{
    const int index = choiceIndex (kindValue);
    if (index >= dist1 && index <= crush)
        return (Kind) index;
    return quadTube;
}

void Distortion::process (float* samples, int count, float kindValue) noexcept
{
    if (20.0f * amount * amount <= 0.001f)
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
            const float levels = std::exp2 (10.0f - 8.0f * std::sqrt (a)) - 1.0f;
            for (int i = 0; i < count; ++i)
                samples[i] = std::round (samples[i] * levels) / levels;
            break;
        }
        case quadTube: TubeStage::processSeries (stages[0], stages[1], samples, count); break;
    }
}

template <int lanes>
void Distortion::tickTubes (TubeRun* const* runs, float* const* channels, int count) noexcept
{
    // Each channel's TubeRun::tick in a lane of its own: each lane does the scalar
    // operations in the scalar order, and both branches are computed and one
    // chosen, so every sample is the same to the bit. Lanes left over carry zeros.
    static_assert (lanes == 2 || lanes == 4);
    const auto across = [runs] (auto field) noexcept {
        float v[4] {};
        for (int c = 0; c < lanes; ++c)
            v[c] = field (*runs[c]);
        return _mm_loadu_ps (v);
    };
    __m128 sag = across ([] (const TubeRun& t) { return t.sag; });
    const __m128 gain = across ([] (const TubeRun&t) { return t.gain; }), threshold = across ([] (const TubeRun&t) { return t.threshold; }),
                 outputGain = across ([] (const TubeRun&t) { return t.outputGain; }),
                 knee = across ([] (const TubeRun&t) { return t.kneeThreshold; }), k200 = across ([] (const TubeRun&t) { return t.k200; }),
                 recovery = across ([] (const TubeRun&t) { return 0.6f * t.amount; });
    const __m128 one = _mm_set1_ps (1.0f), most = _mm_set1_ps (maxTubeSag);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 negKnee = _mm_sub_ps (_mm_setzero_ps(), knee);
    const auto select = [] (__m128 mask, __m128 yes, __m128 no) noexcept {
        return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no));
    };
    float* const a = channels[0];
    float* const b = channels[1];
    float* const c3 = channels[lanes == 4 ? 2 : 0];
    float* const d4 = channels[lanes == 4 ? 3 : 1];
    for (int i = 0; i < count; ++i)
    {
        const __m128 in = lanes == 4 ? _mm_setr_ps (a[i], b[i], c3[i], d4[i]) : _mm_setr_ps (a[i], b[i], 0.0f, 0.0f);
        const __m128 x1 = _mm_mul_ps (_mm_mul_ps (gain, _mm_sub_ps (one, sag)), in);
        const __m128 c = _mm_and_ps (x1, magnitude);
        const __m128 headroom = _mm_sub_ps (one, sag);
        // std::min (v, most) is (most < v ? most : v), which is what minps gives for (most, v).
        const __m128 rising =
            _mm_min_ps (most, _mm_add_ps (sag, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (c, threshold), headroom), headroom), k200)));
        const __m128 falling = _mm_sub_ps (sag, _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (threshold, c), k200), _mm_add_ps (recovery, sag)));
        sag = select (_mm_cmpgt_ps (c, threshold), rising, falling);

        const __m128 y = _mm_mul_ps (outputGain, x1);
        const __m128 over = _mm_sub_ps (y, knee), under = _mm_add_ps (y, knee);
        const __m128 high = _mm_add_ps (_mm_div_ps (over, _mm_add_ps (_mm_and_ps (over, magnitude), one)), knee);
        const __m128 low = _mm_sub_ps (_mm_div_ps (under, _mm_add_ps (_mm_and_ps (under, magnitude), one)), knee);
        const __m128 out = select (_mm_cmpgt_ps (y, knee), high, select (_mm_cmplt_ps (y, negKnee), low, y));
        float all[4];
        _mm_storeu_ps (all, out);
        a[i] = all[0];
        b[i] = all[1];
        if constexpr (lanes == 4)
        {
            c3[i] = all[2];
            d4[i] = all[3];
        }
    }
    float sags[4];
    _mm_storeu_ps (sags, sag);
    for (int c = 0; c < lanes; ++c)
        runs[c]->sag = sags[c];
}

void Distortion::processPair (Distortion& left, Distortion& right, float* l, float* r, int count, float kindValue) noexcept
{
    const auto kind = kindFromValue (kindValue);
    const bool bothOn = 20.0f * left.amount * left.amount > 0.001f && 20.0f * right.amount * right.amount > 0.001f;
    if (bothOn && kind == tube)
    {
        auto a = left.startTube(), b = right.startTube();
        TubeRun* runs[] = { &a, &b };
        float* channels[] = { l, r };
        tickTubes<2> (runs, channels, count);
        left.sag = a.sag;
        right.sag = b.sag;
        return;
    }
    if (bothOn && kind == quadTube)
    {
        TubeStage::processSeriesPair (left.stages[0], left.stages[1], right.stages[0], right.stages[1], l, r, count);
        return;
    }
    left.process (l, count, kindValue);
    right.process (r, count, kindValue);
}

void Distortion::processTwoPairs (Distortion* const* d, float* const* channels, const float* kindValues, int count) noexcept
{
    const auto tubeOn = [&] (int pair) {
        const auto& l = *d[2 * pair];
        const auto& r = *d[2 * pair + 1];
        return kindFromValue (kindValues[pair]) == tube && 20.0f * l.amount * l.amount > 0.001f && 20.0f * r.amount * r.amount > 0.001f;
    };
    if (tubeOn (0) && tubeOn (1))
    {
        TubeRun runs[4] = { d[0]->startTube(), d[1]->startTube(), d[2]->startTube(), d[3]->startTube() };
        TubeRun* lanes[] = { &runs[0], &runs[1], &runs[2], &runs[3] };
        tickTubes<4> (lanes, channels, count);
        for (int c = 0; c < 4; ++c)
            d[c]->sag = runs[c].sag;
        return;
    }
    for (int pair = 0; pair < 2; ++pair)
        processPair (*d[2 * pair], *d[2 * pair + 1], channels[2 * pair], channels[2 * pair + 1], count, kindValues[pair]);
}

bool Distortion::restsOnSilence (float kindValue) const noexcept
{
    auto next = *this;
    float x = 0.0f;
    next.process (&x, 1, kindValue);
    return x == 0.0f && next.sag == sag && next.stages[0].sameState (stages[0]) && next.stages[1].sameState (stages[1]);
}

} // namespace mavik
