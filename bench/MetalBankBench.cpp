// The hi-hat's oscillator bank, the busiest loop of a groove with hats: one
// 256-sample stereo sub-block of eight oscillators, the oscillator stage alone (at
// 44.1 kHz, where it always runs) and the whole bank as a voice hears it at 44.1,
// 48 and 96 kHz (made at 44.1 kHz and converted).

#include "core/ParameterIndices.h"
#include "core/ProcessWide.h"
#include "voices/MetalOscillatorBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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
/** The bank as a hi-hat slot runs it, filters and noise included, in 256-sample
    sub-blocks. Arguments: the rate, the channels. */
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
        bank.render (256, (int) state.range (1));
        benchmark::DoNotOptimize (bank.output().getReadPointer (0));
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter ((double) state.iterations() * 256.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = state.counters["ns_per_sample"].value;
}
/** The bank with and without the noise's next passes made in its wide loop, in
    turns within one run: a shared machine's drift from one run to the next is
    larger than the difference. Counters: ns per 256-sample stereo sub-block. */
void MetalBankNoiseAhead (benchmark::State& state)
{
    std::array<ParamValue, parametersPerBlock> params {};
    params[(size_t) HiHatParam::analogMix] = 0.8;
    params[(size_t) HiHatParam::analogComplexity] = (double) state.range (0) / 10.0;
    params[(size_t) HiHatParam::noise] = 0.3;
    params[(size_t) HiHatParam::noiseColor] = 0.5;
    MetalOscillatorBank whenDue (params.data()), ahead (params.data());
    whenDue.restartForHit (7);
    ahead.restartForHit (7);
    std::vector<double> times[2];
    for (auto _ : state)
        for (int round = 0; round < 400; ++round)
            for (int way = 0; way < 2; ++way)
            {
                MetalOscillatorBank::allowNoiseAhead (way == 1);
                auto& bank = way == 1 ? ahead : whenDue;
                const auto t0 = std::chrono::steady_clock::now();
                for (int k = 0; k < 20; ++k)
                {
                    bank.beginSubBlock();
                    bank.render (256, 2);
                }
                times[way].push_back (std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - t0).count() / 20.0);
            }
    MetalOscillatorBank::allowNoiseAhead (true);
    for (auto& t : times)
        std::sort (t.begin(), t.end());
    state.counters["when_due_p10"] = times[0][times[0].size() / 10];
    state.counters["ahead_p10"] = times[1][times[1].size() / 10];
    state.counters["when_due_median"] = times[0][times[0].size() / 2];
    state.counters["ahead_median"] = times[1][times[1].size() / 2];
}
} // namespace

BENCHMARK (MetalBankNoiseAhead)->Arg (5)->Arg (10)->Iterations (1);
BENCHMARK (MetalBankOscillators)->Arg (44100);
BENCHMARK (MetalBankAtRate)->Args ({ 44100, 2 })->Args ({ 48000, 2 })->Args ({ 96000, 2 })->Args ({ 44100, 1 })->Args ({ 48000, 1 });
