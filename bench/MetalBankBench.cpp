// The hi-hat's oscillator bank, the busiest loop of a groove with hats: one
// 256-sample stereo sub-block of eight oscillators, the oscillator stage alone (at
// 44.1 kHz, where it always runs) and the whole bank as a voice hears it at 44.1,
// 48 and 96 kHz (made at 44.1 kHz and converted).

#include "core/ParameterIndices.h"
#include "core/ProcessWide.h"
#include "voices/MetalOscillatorBank.h"

#include <benchmark/benchmark.h>

using namespace mavik;

namespace
{
void MetalBankOscillators (benchmark::State& state)
{
    ProcessWide::storeSampleRate ((double) state.range (0));
    std::array<ParamValue, parametersPerBlock> params;
    params[(size_t) HiHatParam::analogMix] = 0.8;
    params[(size_t) HiHatParam::analogComplexity] = 1.0;
    MetalOscillatorBank bank (params.data());
    bank.restartForHit (7);
    for (auto _ : state)
    {
        bank.renderOscillators (256, 2);
        benchmark::DoNotOptimize (bank.output().getReadPointer (0));
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter ((double) state.iterations() * 256.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = state.counters["ns_per_sample"].value;
    ProcessWide::storeSampleRate (44100.0);
}
void MetalBankAtRate (benchmark::State& state)
{
    InstanceClock clock;
    clock.store ((double) state.range (0));
    const ScopedInstanceClock atRate (clock);
    std::array<ParamValue, parametersPerBlock> params {};
    params[(size_t) HiHatParam::analogMix] = 0.8;
    params[(size_t) HiHatParam::analogComplexity] = 1.0;
    params[(size_t) HiHatParam::noise] = 0.3;
    params[(size_t) HiHatParam::noiseColor] = 0.5;
    MetalOscillatorBank bank (params.data());
    bank.restartForHit (7);
    for (auto _ : state)
    {
        bank.beginSubBlock();
        bank.render (256, 2);
        benchmark::DoNotOptimize (bank.output().getReadPointer (0));
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter ((double) state.iterations() * 256.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = state.counters["ns_per_sample"].value;
}
} // namespace

BENCHMARK (MetalBankOscillators)->Arg (44100);
BENCHMARK (MetalBankAtRate)->Arg (44100)->Arg (48000)->Arg (96000);
