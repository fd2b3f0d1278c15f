#include "dsp/Distortion.h"

#include <algorithm>
#include <cmath>

namespace mavik
{
namespace
{
// The sag only approaches 1 from below on any sane signal. A single sample far
// above full scale could push it past 1, after which it feeds on itself and the
// output runs off to infinity; the cap stops that and touches nothing else.
constexpr float maxSag = 1.0f;
} // namespace

void TubeStage::configure (float a) noexcept
{
    amount = a;
    sag = 0.4f * a;
    k250 = onePoleCoefficient (250.0f);
    k180 = onePoleCoefficient (180.0f);
}

void TubeStage::updateSag (float level, float threshold) noexcept
{
    const float r = sag;
    if (level > threshold)
        sag = std::min ((level - threshold) * (1.0f - r) * (1.0f - r) * k180 + r, maxSag);
    else
        sag = r - (threshold - level) * k180 * (r + 0.6f * amount);
}

void TubeStage::process (float* samples, int count) noexcept
{
    const float a = amount;
    const float inputGain = 1.0f + 0.6f * a;
    const float outputGain = 1.0f + 0.2f * a * a;
    const float sagThreshold = 0.9f - 0.5f * a;
    const float kneeThreshold = 0.9f - 0.2f * a;
    const float highGain = 1.0f - 0.2f * a;

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float lp = split.process (x, k250);
        const float hi = (x - lp) * highGain;

        float t = inputGain * (1.0f - sag) * lp;
        updateSag (std::abs (t), sagThreshold);
        t = softKnee (t * outputGain, kneeThreshold);

        float h = inputGain * (1.0f - sag) * hi;
        updateSag (std::abs (h), sagThreshold);
        h = softKnee (h * outputGain, kneeThreshold);

        samples[i] = h + t;
    }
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
    const int index = (int) (kindValue * 100.0f + 0.5f);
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
            const float gain = 1.0f + 0.6f * a;
            const float threshold = 0.9f - 0.5f * a;
            const float outputGain = 1.0f + 0.2f * a * a;
            const float kneeThreshold = 0.9f - 0.2f * a;
            float s = sag;
            for (int i = 0; i < count; ++i)
            {
                const float x1 = gain * (1.0f - s) * samples[i];
                const float c = std::abs (x1);
                if (c > threshold)
                    s = std::min (s + (c - threshold) * (1.0f - s) * (1.0f - s) * k200, maxSag);
                else
                    s -= (threshold - c) * k200 * (0.6f * a + s);
                samples[i] = softKnee (outputGain * x1, kneeThreshold);
            }
            sag = s;
            break;
        }
        case crush:
        {
            const float levels = std::exp2 (10.0f - 8.0f * std::sqrt (a)) - 1.0f;
            for (int i = 0; i < count; ++i)
                samples[i] = std::round (samples[i] * levels) / levels;
            break;
        }
        case quadTube:
            stages[0].process (samples, count);
            stages[1].process (samples, count);
            break;
    }
}

bool Distortion::restsOnSilence (float kindValue) const noexcept
{
    auto next = *this;
    float x = 0.0f;
    next.process (&x, 1, kindValue);
    return x == 0.0f && next.sag == sag && next.stages[0].sameState (stages[0]) && next.stages[1].sameState (stages[1]);
}

} // namespace mavik
