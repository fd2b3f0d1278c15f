// The mixer's effects on a sounding input: the reverb and the echo, per 256-sample
// stereo sub-block.

#include "core/ParameterIndices.h"
#include "core/ProcessWide.h"
#include "engine/AllpassReverb.h"
#include "engine/TempoEcho.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace mavik;

namespace
{
void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng)
{
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, d (rng));
}

void ReverbSubBlock (benchmark::State& state)
{
    std::array<ParamValue, parametersPerBlock> params;
    for (auto& p : params)
        p = 0.5;
    AllpassReverb reverb (params.data());
    juce::AudioBuffer<float> bus (2, 256);
    std::mt19937 rng (3);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (bus, rng);
        state.ResumeTiming();
        reverb.process (bus, 0, 256);
        benchmark::DoNotOptimize (bus.getReadPointer (0));
    }
}

void EchoSubBlock (benchmark::State& state)
{
    TempoEcho echo;
    echo.setParameters (0.5, 0.5, 0.5, 0.5, 2.0);
    juce::AudioBuffer<float> bus (2, 256);
    std::mt19937 rng (3);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (bus, rng);
        state.ResumeTiming();
        echo.process (bus.getWritePointer (0), bus.getWritePointer (1), 256);
        benchmark::DoNotOptimize (bus.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (ReverbSubBlock);
BENCHMARK (EchoSubBlock);
