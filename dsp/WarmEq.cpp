/*
 * Splits each sample into low, mid and high by subtracting each low-pass output from its input,
 * shapes the bands separately and sums them, so bands left at 0.5 add back to the input. reset
 * must run again after a sample rate change, because process uses the stored coefficients.
 */
#include "dsp/WarmEq.h"

namespace mavik
{
namespace
{
double remapBoost (double v) noexcept
{
    if (v > 0.5)
    {
        const double d = 2.0 * (v - 0.5);
        return 0.5 + 0.175 * d * d;
    }
    return v;
}

/** 2G - G² rising to 1 and mirrored below 0, clipped at ±1. */
double saturate (double g) noexcept
{
    if (g > 1.0)
        return 1.0;
    if (g < -1.0)
        return -1.0;
    return g >= 0.0 ? 2.0 * g - g * g : g * g + 2.0 * g;
}

// Both branches meet at the unchanged band for 0.5. Full boost arrives here as 0.675, so a band of
// 0.1 gives g = 0.21 and comes out near 0.326.
double bandContribution (double band, double control) noexcept
{
    if (control > 0.5)
        return band + 0.6 * saturate ((control - 0.5) * band * 12.0);
    return 2.0 * control * band;
}
} // namespace

void WarmEq::reset() noexcept
{
    lowSplit.reset();
    midSplit.reset();
    k300 = onePoleCoefficient (300.0f);
    k800 = onePoleCoefficient (800.0f);
}

void WarmEq::process (float* samples, int count, float low, float mid, float high) noexcept
{
    // The filters do not advance here, so they keep their old memory until a control moves.
    if (isFlat (low, mid, high))
        return;

    const double lowControl = remapBoost (low);
    const double midControl = remapBoost (mid);
    const double highControl = remapBoost (high);

    for (int i = 0; i < count; ++i)
    {
        const double x = samples[i];
        const double lowBand = lowSplit.process (x, k300);
        const double rest = x - lowBand;
        const double midBand = midSplit.process (rest, k800);
        const double highBand = rest - midBand;
        samples[i] = (float) (bandContribution (lowBand, lowControl) + bandContribution (midBand, midControl)
                              + bandContribution (highBand, highControl));
    }
}

} // namespace mavik
