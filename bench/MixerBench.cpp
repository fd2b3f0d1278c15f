// The mixer's effects on a sounding input: the reverb and the echo, per 256-sample
// stereo sub-block.

#include "core/ParameterIndices.h"
#include "core/ProcessWide.h"
#include "engine/AllpassReverb.h"
#include "engine/MixStrip.h"
#include "engine/TempoEcho.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace mavik;

namespace
{
/** Times `process` on fresh noise each iteration (the noise itself untimed). */
template <typename Process>
void timeOnNoise (benchmark::State& state, Process&& process)
{
    // One buffer serves every iteration. It is refilled in full before each call, so what the
    // effect wrote in place never becomes its next input.
    juce::AudioBuffer<float> bus (2, 256);
    // The fixed seed gives each run the same noise sequence, so figures from different runs
    // compare like with like.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < bus.getNumSamples(); ++i)
                bus.setSample (ch, i, d (rng));
        state.ResumeTiming();
        process (bus);
        // Makes the result count as used, so the compiler cannot drop the work being timed.
        benchmark::DoNotOptimize (bus.getReadPointer (0));
    }
}

void ReverbSubBlock (benchmark::State& state)
{
    std::array<ParamValue, parametersPerBlock> params;
    for (auto& p : params)
        p = 0.5;
    // Built once, outside the timed loop, so construction is not measured and anything it holds
    // carries over between iterations. It is handed a pointer into params, which is declared first
    // and so outlives it.
    AllpassReverb reverb (params.data());
    timeOnNoise (state, [&] (juce::AudioBuffer<float>& bus) { reverb.process (bus, 0, 256); });
}

void EchoSubBlock (benchmark::State& state)
{
    TempoEcho echo;
    echo.setParameters (0.5, 0.5, 0.5, 0.5, 2.0);
    timeOnNoise (state, [&] (juce::AudioBuffer<float>& bus) { echo.process (bus.getWritePointer (0), bus.getWritePointer (1), 256); });
}
/** The main strip (drive, distortion of the kind given / 100, compressor, limiter). */
void MainStripSubBlock (benchmark::State& state)
{
    std::array<ParamValue, parametersPerBlock> params;
    for (auto& p : params)
        p = 0.5;
    params[StripParam::dist] = 0.6;
    // Arg 2 becomes 0.02 and arg 4 becomes 0.04.
    params[StripParam::distType] = (double) state.range (0) / 100.0;
    params[StripParam::limiter] = 0.3;
    params[StripParam::compressor] = 0.4;
    MixStrip strip (params.data(), true);
    timeOnNoise (state, [&] (juce::AudioBuffer<float>& bus) { strip.processMain (bus, 0, 256); });
}
} // namespace

// ArgName only labels the argument in the report, as tube:2; the number alone selects the
// distortion.
BENCHMARK (MainStripSubBlock)->ArgName ("tube")->Arg (2);
BENCHMARK (MainStripSubBlock)->ArgName ("quadtube")->Arg (4);
BENCHMARK (ReverbSubBlock);
BENCHMARK (EchoSubBlock);
