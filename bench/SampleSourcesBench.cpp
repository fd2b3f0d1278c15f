// Message-thread work that happens when a user switches sounds or a host loads a
// session: building a slot's grain source and loading a thump.

#include "plugin/ParameterModel.h"
#include "samples/GrainCloud.h"
#include "samples/SoundLibrary.h"
#include "samples/ThumpPlayer.h"

#include <benchmark/benchmark.h>

using namespace mavik;

namespace
{
// Each pass constructs and destroys a GrainCloud, so the time covers both. The hub and record are
// made once outside the loop and stay out of the measurement.
void HiHatGrainSourceWithLayers (benchmark::State& state)
{
    auto hub = std::make_shared<EventHub> ("bench");
    const auto record = playerThumpByName ("hihatthump_hat3");
    for (auto _ : state)
    {
        GrainCloud g (hub, record, false, GrainCloud::hatLength, GrainCloud::hatPositionStep);
        benchmark::DoNotOptimize (g.cloud());
    }
}

void CymbalGrainSourceWithLayers (benchmark::State& state)
{
    auto hub = std::make_shared<EventHub> ("bench");
    // Takes the first cymbal entry, so the list must not be empty.
    const auto record = cymbalThumps()->front();
    for (auto _ : state)
    {
        GrainCloud g (hub, record, false, GrainCloud::cymbalLength, GrainCloud::cymbalPositionStep);
        benchmark::DoNotOptimize (g.cloud());
    }
}

void ThumpLoad (benchmark::State& state)
{
    auto hub = std::make_shared<EventHub> ("bench");
    // Declared before the player, which is given a pointer to this array, so the array is
    // destroyed after it.
    ParameterArray params;
    applyParameterDefaults (params);
    ThumpPlayer player (params.data(), hub, "", 0);
    const auto a = playerThumpByName ("kick_16"), b = playerThumpByName ("kick_20");
    bool flip = false;
    // The flag turns true before it is tested, so the first pass loads kick_16, the second
    // kick_20, and so on: no pass asks for the thump loaded just before.
    for (auto _ : state)
        benchmark::DoNotOptimize (player.load ((flip = ! flip) ? a : b));
}
} // namespace

BENCHMARK (HiHatGrainSourceWithLayers)->Unit (benchmark::kMillisecond);
BENCHMARK (CymbalGrainSourceWithLayers)->Unit (benchmark::kMillisecond);
BENCHMARK (ThumpLoad)->Unit (benchmark::kMicrosecond);
