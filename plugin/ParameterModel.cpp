#include "plugin/ParameterModel.h"

#include "core/DrumKind.h"
#include "core/ParameterIndices.h"

namespace mavik
{
namespace
{
struct LocalName
{
    int local;
    const char* name;
};

constexpr LocalName kickNames[] = { { KickParam::startPitch, "start pitch" },
                                    { KickParam::endPitch, "end pitch" },
                                    { KickParam::pitchSpeed, "pitch speed" },
                                    { KickParam::time, "time" },
                                    { KickParam::dist, "dist" },
                                    { KickParam::noiseVolume, "noise vol" },
                                    { KickParam::noiseLength, "noise length" },
                                    { KickParam::noiseColor, "noise color" },
                                    { KickParam::click, "click" },
                                    { KickParam::thumpVolume, "thump vol" },
                                    { KickParam::thumpLength, "thump length" },
                                    { KickParam::thumpColor, "thump color" },
                                    { KickParam::invertPhase, "invert phase" },
                                    { KickParam::lockToNote, "lock to note" },
                                    { KickParam::lowEq, "low eq" },
                                    { KickParam::midEq, "mid eq" },
                                    { KickParam::highEq, "high eq" },
                                    { KickParam::velocity, "velocity" },
                                    { KickParam::bodyType, "body type" } };

constexpr LocalName hihatNames[] = { { HiHatParam::openDecay, "open decay" },
                                     { HiHatParam::openDecayRandom, "o. d. random" },
                                     { HiHatParam::closedDecay, "closed decay" },
                                     { HiHatParam::closedDecayRandom, "close d. random" },
                                     { HiHatParam::grainMix, "grain mix" },
                                     { HiHatParam::analogMix, "analog mix" },
                                     { HiHatParam::noiseMix, "noise mix" },
                                     { HiHatParam::analogComplexity, "analog complexity" },
                                     { HiHatParam::noise, "noise" },
                                     { HiHatParam::noiseColor, "noise color" } };

constexpr LocalName tomNames[] = { { TomParam::decay, "decay" }, { TomParam::decayRandom, "decay random" },
                                   { TomParam::fm, "FM" },       { TomParam::fmRandom, "FM random" },
                                   { TomParam::tune, "tune" },   { TomParam::tuneRandom, "tune random" },
                                   { TomParam::dist, "dist" },   { TomParam::distType, "dist type" },
                                   { TomParam::noise, "noise" }, { TomParam::lockToNote, "pitch" } };

constexpr LocalName snareExtraNames[] = { { SnareParam::clapTone, "clap tone" },
                                          { SnareParam::rattleNoise, "rattle noise" },
                                          { SnareParam::grainLevel, "grain level" },
                                          { SnareParam::grain, "grain" },
                                          { SnareParam::grainEnv, "grain env" },
                                          { SnareParam::bodyLevel, "body level" },
                                          { SnareParam::lowEq, "low eq" },
                                          { SnareParam::midEq, "mid eq" },
                                          { SnareParam::highEq, "high eq" },
                                          { SnareParam::clapCount, "nr of claps" },
                                          { SnareParam::clapLength, "clap length" },
                                          { SnareParam::clapLengthRandom, "clap l. random" },
                                          { SnareParam::clapSpacing, "clap spacing" },
                                          { SnareParam::clapVolume, "clap volume" },
                                          { SnareParam::clapSpacingRandom, "clap sp. random" } };

constexpr LocalName cymbalNames[] = { { CymbalParam::decay, "decay" },        { CymbalParam::decayRandom, "decay random" },
                                      { CymbalParam::grainMix, "grain mix" }, { CymbalParam::analogMix, "analog mix" },
                                      { CymbalParam::noiseMix, "noise mix" }, { CymbalParam::analogComplexity, "analog complexity" },
                                      { CymbalParam::noise, "noise" },        { CymbalParam::noiseColor, "noise color" } };

constexpr LocalName sampleNames[] = { { CurveDrumParam::lowEq, "low eq" },
                                      { CurveDrumParam::midEq, "mid eq" },
                                      { CurveDrumParam::highEq, "high eq" },
                                      { CurveDrumParam::dist, "dist" },
                                      { CurveDrumParam::distType, "dist type" } };

constexpr LocalName flexNames[] = {
    { CurveDrumParam::lowEq, "low eq" }, { CurveDrumParam::midEq, "mid eq" },       { CurveDrumParam::highEq, "high eq" },
    { CurveDrumParam::dist, "dist" },    { CurveDrumParam::distType, "dist type" }, { FlexParam::length, "length" },
    { FlexParam::pitch, "pitch" },       { FlexParam::lockToNote, "lock to note" }
};

template <size_t N>
const char* find (const LocalName (&table)[N], int local)
{
    for (const auto& e : table)
        if (e.local == local)
            return e.name;
    return nullptr;
}
} // namespace

juce::String localParameterName (int local, DrumKind kind)
{
    const char* name = nullptr;
    switch (kind)
    {
        case DrumKind::kick: name = find (kickNames, local); break;
        case DrumKind::hihat: name = find (hihatNames, local); break;
        case DrumKind::tom: name = find (tomNames, local); break;
        case DrumKind::snare:
            name = find (tomNames, local);
            if (name == nullptr)
                name = find (snareExtraNames, local);
            break;
        case DrumKind::cymbal: name = find (cymbalNames, local); break;
        case DrumKind::sample: name = find (sampleNames, local); break;
        case DrumKind::flex: name = find (flexNames, local); break;
        case DrumKind::empty:
        default: break;
    }
    return name != nullptr ? juce::String (name) : juce::String();
}

juce::String parameterName (int index, const KitDescription& kit)
{
    if (index < 0 || index >= numParameters)
        return {};

    const int block = blockOf (index);
    const int local = localOf (index);

    if (block < numPlayableSlots)
    {
        const DrumKind kind = kit.kindOf (block);
        juce::String text = juce::String (block + 1) + "." + drumKindName (kind);
        const auto localName = localParameterName (local, kind);
        if (localName.isNotEmpty())
            return text + " " + localName;

        switch (local)
        {
            case SlotParam::stereo: return text + "stereo";
            case SlotParam::pan: return text + "pan";
            case SlotParam::volume: return text + "volume";
            case SlotParam::group: return text + "group";
            default: return text + "_" + juce::String (local);
        }
    }

    if (block == ParamBlocks::reverb || block == ParamBlocks::echo)
        return "param" + juce::String (block) + "_" + juce::String (local);
    if (block == ParamBlocks::group1)
        return "group 1 " + juce::String (local);
    if (block == ParamBlocks::group2)
        return "group 2 " + juce::String (local);
    return "empty param";
}

juce::String parameterText (double value) { return juce::String::formatted ("%.4f", value); }

bool isParameterIndexAutomatable (int index) noexcept
{
    const int block = blockOf (index);
    const int local = localOf (index);
    const bool kickSwitch =
        local == KickParam::unnamed12 || local == KickParam::invertPhase || local == KickParam::lockToNote || local == KickParam::bodyType;
    return ! (index >= 0 && block <= 2 && kickSwitch);
}

void applyParameterDefaults (ParameterArray& params) noexcept
{
    for (auto& p : params)
        p = 0.5;

    for (int slot = 0; slot < numEngineSlots; ++slot)
        params[(size_t) parameterIndex (slot, SlotParam::stereo)] = 0.01;

    auto setStrip = [&params] (int block, std::initializer_list<std::pair<int, double>> values) {
        for (const auto& [local, value] : values)
            params[(size_t) parameterIndex (block, local)] = value;
    };

    using S = std::pair<int, double>;
    setStrip (ParamBlocks::group1,
              { S { StripParam::reverbSend, 0.05 }, S { StripParam::echoSend, 0.0 }, S { StripParam::dist, 0.4 },
                S { StripParam::distType, 0.02 }, S { StripParam::drive, 0.55 }, S { StripParam::limiter, 0.25 } });
    setStrip (ParamBlocks::group2,
              { S { StripParam::reverbSend, 0.15 }, S { StripParam::echoSend, 0.0 }, S { StripParam::dist, 0.2 },
                S { StripParam::distType, 0.02 }, S { StripParam::drive, 0.55 }, S { StripParam::limiter, 0.25 } });
    setStrip (ParamBlocks::mainStrip,
              { S { StripParam::dist, 0.1 }, S { StripParam::distType, 0.02 }, S { StripParam::limiter, 0.1 },
                S { StripParam::compressor, 0.1 } });
    setStrip (
        ParamBlocks::reverb,
        { S { ReverbParam::size, 0.2 }, S { ReverbParam::color, 0.4 }, S { ReverbParam::gate, 0.0 }, S { ReverbParam::ducking, 0.45 } });
}

} // namespace mavik
