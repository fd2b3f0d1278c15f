// ns per sample of each signal-processing block on a 512-sample buffer, next to two
// baselines measured in the same run: a plain copy loop and a plain one-pole low-pass.
// Every case includes the copy of a fresh input block, so ratios to the copy
// baseline read as "cost of the copy plus the block".

#include "dsp/Distortion.h"
#include "dsp/Filters.h"
#include "dsp/Limiters.h"
#include "dsp/Resampler.h"
#include "dsp/WarmEq.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <random>

using namespace mavik;

namespace
{
constexpr int blockSize = 512;

struct Buffers
{
    std::array<float, blockSize> input {};
    std::array<float, blockSize> work {};
    Buffers()
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> d (-0.9f, 0.9f);
        for (auto& x : input)
            x = d (rng);
    }
};

void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["per_sample"] =
        benchmark::Counter ((double) state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The baseline every block is measured against: an element loop compiled like the
// blocks themselves. Kept a loop on purpose: as a library memcpy call it would run
// with whatever vector width the C library picks at run time.
__attribute__ ((noinline, optimize ("no-tree-loop-distribute-patterns"))) void copyLoop (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

template <typename Process>
void run (benchmark::State& state, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    Buffers b;
    for (auto _ : state)
    {
        copyLoop (b.work.data(), b.input.data(), blockSize);
        benchmark::ClobberMemory();
        process (b.work.data(), blockSize);
        benchmark::DoNotOptimize (b.work.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}

void BaselineCopy (benchmark::State& state)
{
    run (state, [] (float*, int) {});
}

void BaselineOnePole (benchmark::State& state)
{
    const float k = onePoleCoefficient (1000.0f);
    float y = 0.0f;
    run (state, [&] (float* s, int n) {
        for (int i = 0; i < n; ++i)
            s[i] = y += (s[i] - y) * k;
    });
}

void DistortionKind (benchmark::State& state)
{
    Distortion d;
    d.setAmount (0.6f);
    const float kindValue = (float) state.range (0) / 100.0f;
    run (state, [&] (float* s, int n) { d.process (s, n, kindValue); });
}

void WarmEqBoost (benchmark::State& state)
{
    WarmEq eq;
    run (state, [&] (float* s, int n) { eq.process (s, n, 0.8f, 0.3f, 0.65f); });
}

void PeakLimiterBlock (benchmark::State& state)
{
    PeakLimiter limiter;
    run (state, [&] (float* s, int n) {
        for (int i = 0; i < n; ++i)
            s[i] = limiter.process (s[i] * 1.5f);
    });
}

void DriveLimiterBlock (benchmark::State& state)
{
    DriveLimiter limiter;
    run (state, [&] (float* s, int n) {
        for (int i = 0; i < n; ++i)
            s[i] = limiter.process (s[i] * 1.5f);
    });
}

void OnePoleTptBand (benchmark::State& state)
{
    OnePoleTpt f;
    f.setCoefficients (onePoleCoefficient (3000.0f), onePoleCoefficient (500.0f));
    run (state, [&] (float* s, int n) {
        f.lowPass (s, n);
        f.highPass (s, n);
    });
}

void StateVariableHigh (benchmark::State& state)
{
    StateVariableFilter svf;
    svf.setCoefficients (0.3, 1.2);
    run (state, [&] (float* s, int n) {
        for (int i = 0; i < n; ++i)
            s[i] = (float) svf.processHigh (s[i]);
    });
}

void HighPass2Block (benchmark::State& state)
{
    run (state, [&] (float* s, int n) { HighPass2::process (s, n, 120.0); });
}
} // namespace

/** A converter from 44.1 kHz to a session's rate, one 256-sample output block at a
    time (the input it pulls is copied in, as the hi-hat bank does). Arguments: the
    output rate, the channels, and 0 for the live quality (the bank's), 1 for the
    offline one (sounds converted at load). */
void RateConverter (benchmark::State& state)
{
    const int channels = (int) state.range (1);
    StreamResampler converter;
    converter.prepare (44100.0, (double) state.range (0), state.range (2) == 0 ? SincKernel::Quality::live : SincKernel::Quality::offline,
                       512);
    Buffers b;
    std::array<float, 256> left {}, right {};
    float* out[2] = { left.data(), right.data() };
    for (auto _ : state)
    {
        if (const int needed = converter.inputNeeded (256); needed > 0)
        {
            for (int ch = 0; ch < channels; ++ch)
                std::copy (b.input.begin(), b.input.begin() + needed, converter.inputSpace (ch));
            converter.inputWritten (needed);
        }
        converter.produce (out, channels, 256);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["per_output"] =
        benchmark::Counter ((double) state.iterations() * 256.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BaselineCopy);
BENCHMARK (BaselineOnePole);
BENCHMARK (DistortionKind)->ArgName ("dist1")->Arg (0);
BENCHMARK (DistortionKind)->ArgName ("dist2")->Arg (1);
BENCHMARK (DistortionKind)->ArgName ("tube")->Arg (2);
BENCHMARK (DistortionKind)->ArgName ("crush")->Arg (3);
BENCHMARK (DistortionKind)->ArgName ("quadtube")->Arg (4);
BENCHMARK (WarmEqBoost);
BENCHMARK (PeakLimiterBlock);
BENCHMARK (DriveLimiterBlock);
BENCHMARK (OnePoleTptBand);
BENCHMARK (StateVariableHigh);
BENCHMARK (HighPass2Block);
BENCHMARK (RateConverter)
    ->Args ({ 48000, 2, 0 })
    ->Args ({ 48000, 1, 0 })
    ->Args ({ 96000, 2, 0 })
    ->Args ({ 48000, 2, 1 })
    ->Args ({ 48000, 1, 1 });
