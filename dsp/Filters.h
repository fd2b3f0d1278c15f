#pragma once

#include "dsp/DspCommon.h"

namespace mavik
{

/** Trapezoidal one-pole with one integrator shared by its low-pass and high-pass,
    so running both over a block gives a band shape that depends on that state. */
class OnePoleTpt
{
public:
    void setCoefficients (float lowTuning, float highTuning) noexcept
    {
        gLow = lowTuning;
        gHigh = highTuning;
    }
    void reset() noexcept { s = lastLowPass = 0.0f; }

    void lowPass (float* samples, int count) noexcept { run<false> (samples, count, gLow); }
    void highPass (float* samples, int count) noexcept { run<true> (samples, count, gHigh); }
    /** Two filters over their own buffers in one pass (two channels): each ends as
        its own call would leave it, and their feedback chains overlap in time. */
    static void lowPassPair (OnePoleTpt& a, OnePoleTpt& b, float* x, float* y, int count) noexcept
    {
        runPair<false> (a, b, x, y, count, a.gLow, b.gLow);
    }
    static void highPassPair (OnePoleTpt& a, OnePoleTpt& b, float* x, float* y, int count) noexcept
    {
        runPair<true> (a, b, x, y, count, a.gHigh, b.gHigh);
    }

private:
    float gLow = 0.1f, gHigh = 0.1f;
    float g = 0.05f;
    float s = 0.0f;
    float lastLowPass = 0.0f;

    template <bool highOutput>
    void run (float* samples, int count, float tuning) noexcept
    {
        g = tuning * 0.5f;
        const float ratio = g / (g + 1.0f);
        float state = s, lp = lastLowPass;
        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            const float v = (x - state) * ratio;
            lp = state + v;
            state = lp + v;
            samples[i] = highOutput ? x - lp : lp;
        }
        s = state;
        lastLowPass = lp;
    }

    template <bool highOutput>
    static void runPair (OnePoleTpt& a, OnePoleTpt& b, float* x, float* y, int count, float tuningA, float tuningB) noexcept
    {
        a.g = tuningA * 0.5f;
        b.g = tuningB * 0.5f;
        const float ratioA = a.g / (a.g + 1.0f), ratioB = b.g / (b.g + 1.0f);
        float stateA = a.s, lpA = a.lastLowPass, stateB = b.s, lpB = b.lastLowPass;
        for (int i = 0; i < count; ++i)
        {
            const float xa = x[i], xb = y[i];
            const float va = (xa - stateA) * ratioA, vb = (xb - stateB) * ratioB;
            lpA = stateA + va;
            lpB = stateB + vb;
            stateA = lpA + va;
            stateB = lpB + vb;
            x[i] = highOutput ? xa - lpA : lpA;
            y[i] = highOutput ? xb - lpB : lpB;
        }
        a.s = stateA;
        a.lastLowPass = lpA;
        b.s = stateB;
        b.lastLowPass = lpB;
    }
};

/** Chamberlin state-variable filter; owners take its high-pass output. */
class StateVariableFilter
{
public:
    /** f: frequency coefficient, q: damping. */
    void setCoefficients (double frequencyCoefficient, double damping) noexcept
    {
        f = frequencyCoefficient;
        q = damping;
    }
    void reset() noexcept { low = band = 0.0; }

    double processHigh (double x) noexcept
    {
        low += f * band;
        const double high = x - low - q * band;
        band += f * high;
        return high;
    }

private:
    double low = 0.0, band = 0.0;
    double f = 0.1, q = 1.0;
};

/** Second-order Butterworth high-pass run over a buffer with fresh (zero) memory. */
struct HighPass2
{
    static void process (float* samples, int count, double cornerHz) noexcept;
};

} // namespace mavik
