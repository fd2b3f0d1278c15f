#include "plugin/ParameterModel.h"

#include "core/DrumKind.h"

namespace mavik
{
namespace
{
struct LocalName
{
    int local;
    const char* name;
};

constexpr LocalName kickNames[] = { { 0, "start pitch" }, { 1, "end pitch" },     { 2, "pitch speed" },  { 3, "time" },
                                    { 4, "dist" },        { 5, "noise vol" },     { 6, "noise length" }, { 7, "noise color" },
                                    { 8, "click" },       { 9, "thump vol" },     { 10, "thump length" }, { 11, "thump color" },
                                    { 13, "invert phase" }, { 14, "lock to note" }, { 15, "low eq" },    { 16, "mid eq" },
                                    { 17, "high eq" },    { 23, "velocity" },     { 26, "body type" } };

constexpr LocalName hihatNames[] = { { 0, "open decay" }, { 1, "o. d. random" }, { 2, "closed decay" },      { 3, "close d. random" },
                                     { 4, "grain mix" },  { 5, "analog mix" },   { 6, "noise mix" },         { 7, "analog complexity" },
                                     { 8, "noise" },      { 9, "noise color" } };

constexpr LocalName tomNames[] = { { 1, "decay" }, { 2, "decay random" }, { 3, "FM" },       { 4, "FM random" }, { 5, "tune" },
                                   { 6, "tune random" }, { 7, "dist" },   { 8, "dist type" }, { 9, "noise" },    { 10, "pitch" } };

constexpr LocalName snareExtraNames[] = { { 29, "clap tone" },   { 30, "rattle noise" }, { 31, "grain level" },    { 32, "grain" },
                                          { 33, "grain env" },   { 34, "body level" },   { 35, "low eq" },         { 36, "mid eq" },
                                          { 37, "high eq" },     { 40, "nr of claps" },  { 41, "clap length" },    { 42, "clap l. random" },
                                          { 43, "clap spacing" }, { 44, "clap volume" }, { 45, "clap sp. random" } };

constexpr LocalName cymbalNames[] = { { 0, "decay" },     { 1, "decay random" }, { 4, "grain mix" }, { 5, "analog mix" },
                                      { 6, "noise mix" }, { 7, "analog complexity" }, { 8, "noise" }, { 9, "noise color" } };

constexpr LocalName sampleNames[] = { { 0, "low eq" }, { 1, "mid eq" }, { 2, "high eq" }, { 3, "dist" }, { 4, "dist type" } };

constexpr LocalName flexNames[] = { { 0, "low eq" }, { 1, "mid eq" }, { 2, "high eq" }, { 3, "dist" },
                                    { 4, "dist type" }, { 5, "length" }, { 6, "pitch" }, { 7, "lock to note" } };

template <size_t N>
const char* find (const LocalName (&table)[N], int local)
{
    for (const auto& e : table)
        if (e.local == local)
            return e.name;
    return nullptr;
}
} // namespace

juce::String localParameterName (int local, int kind)
{
    const char* name = nullptr;
    switch (kind)
    {
        case kick: name = find (kickNames, local); break;
        case hihat: name = find (hihatNames, local); break;
        case tom: name = find (tomNames, local); break;
        case snare:
            name = find (tomNames, local);
            if (name == nullptr)
                name = find (snareExtraNames, local);
            break;
        case cymbal: name = find (cymbalNames, local); break;
        case sample: name = find (sampleNames, local); break;
        case flex: name = find (flexNames, local); break;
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
        const int kind = kit.kinds[(size_t) block];
        juce::String text = juce::String (block + 1) + "." + drumKindName (kind);
        const auto localName = localParameterName (local, kind);
        if (localName.isNotEmpty())
            return text + " " + localName;

        switch (local)
        {
            case 39: return text + "stereo";
            case 46: return text + "pan";
            case 47: return text + "volume";
            case 49: return text + "group";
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

juce::String parameterText (double value)
{
    return juce::String::formatted ("%.4f", value);
}

bool isParameterIndexAutomatable (int index) noexcept
{
    const int block = blockOf (index);
    const int local = localOf (index);
    const bool kickSwitch = local == 12 || local == 13 || local == 14 || local == 26;
    return ! (index >= 0 && block <= 2 && kickSwitch);
}

void applyParameterDefaults (ParameterArray& params) noexcept
{
    for (auto& p : params)
        p = 0.5;

    for (int slot = 0; slot < numEngineSlots; ++slot)
        params[(size_t) parameterIndex (slot, 39)] = 0.01;

    auto setStrip = [&params] (int block, std::initializer_list<std::pair<int, double>> values) {
        for (const auto& [local, value] : values)
            params[(size_t) parameterIndex (block, local)] = value;
    };

    // locals: 0 reverb send, 1 echo send, 2 dist, 3 dist type, 4 drive, 5 limiter
    setStrip (ParamBlocks::group1, { { 0, 0.05 }, { 1, 0.0 }, { 2, 0.4 }, { 3, 0.02 }, { 4, 0.55 }, { 5, 0.25 } });
    setStrip (ParamBlocks::group2, { { 0, 0.15 }, { 1, 0.0 }, { 2, 0.2 }, { 3, 0.02 }, { 4, 0.55 }, { 5, 0.25 } });
    // locals: 2 dist, 3 dist type, 5 limiter, 6 comp.
    setStrip (ParamBlocks::mainStrip, { { 2, 0.1 }, { 3, 0.02 }, { 5, 0.1 }, { 6, 0.1 } });
    // locals: 0 size, 1 color, 2 gate, 3 ducking
    setStrip (ParamBlocks::reverb, { { 0, 0.2 }, { 1, 0.4 }, { 2, 0.0 }, { 3, 0.45 } });
}

} // namespace mavik
