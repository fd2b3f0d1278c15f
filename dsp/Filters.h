#pragma once

#include "dsp/DspCommon.h"

namespace mavik
{

/** Trapezoidal one-pole with one integrator shared by its low-pass and high-pass,
    so running both over a block gives a band shape that depends on that state. */
class OnePoleTpt
{
public:
    /** The filter stepped one sample at a time, its tuning fixed: what the block
        calls run per sample, with the state in locals. */
    struct Run
    {
        float ratio, state, lp;

        float lowPass (float x) noexcept
        {
            const float v = (x - state) * ratio;
            lp = state + v;
            state = lp + v;
            return lp;
        }
        float highPass (float x) noexcept { return x - lowPass (x); }
    };
    /** A run from rest, for a filter of its own over one buffer. */
    static Run fresh (float tuning) noexcept { return { ratioFor (tuning), 0.0f, 0.0f }; }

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

    /** The high-pass as a run, for a loop that steps it beside other stages; `finish`
        keeps where the run ended, as highPass would have left the filter. */
    [[nodiscard]] Run beginHighPass() noexcept { return start (gHigh); }
    void finish (const Run& r) noexcept { keep (r); }

    /** A low-pass run from where the filter stands, without moving it: a pass made
        ahead, which `finish` adopts if the tuning is still the one it was made with. */
    [[nodiscard]] Run lowPassFromHere() const noexcept { return { ratioFor (gLow), s, lastLowPass }; }
    /** What a run's ratio is for a tuning. */
    [[nodiscard]] static float ratioFor (float tuning) noexcept
    {
        const float half = tuning * 0.5f;
        return half / (half + 1.0f);
    }
    [[nodiscard]] float lowTuning() const noexcept { return gLow; }
    [[nodiscard]] float highTuning() const noexcept { return gHigh; }

private:
    float gLow = 0.1f, gHigh = 0.1f;
    float s = 0.0f;
    float lastLowPass = 0.0f;

    Run start (float tuning) noexcept { return { ratioFor (tuning), s, lastLowPass }; }
    void keep (const Run& r) noexcept
    {
        s = r.state;
        lastLowPass = r.lp;
    }
    template <bool highOutput>
    static float step (Run& r, float x) noexcept
    {
        return highOutput ? r.highPass (x) : r.lowPass (x);
    }

    template <bool highOutput>
    void run (float* samples, int count, float tuning) noexcept
    {
        auto r = start (tuning);
        for (int i = 0; i < count; ++i)
            samples[i] = step<highOutput> (r, samples[i]);
        keep (r);
    }

    template <bool highOutput>
    static void runPair (OnePoleTpt& a, OnePoleTpt& b, float* x, float* y, int count, float tuningA, float tuningB) noexcept
    {
        auto ra = a.start (tuningA), rb = b.start (tuningB);
        for (int i = 0; i < count; ++i)
        {
            x[i] = step<highOutput> (ra, x[i]);
            y[i] = step<highOutput> (rb, y[i]);
        }
        a.keep (ra);
        b.keep (rb);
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
