#include "plugin/ParameterModel.h"

#include "core/DrumKind.h"
#include "core/ParameterIndices.h"
#include "core/ParameterSheet.h"

namespace mavik
{
juce::String localParameterName (int local, DrumKind kind)
{
    const auto* row = findParameter (kind, local);
    return row != nullptr && row->hostName != nullptr ? juce::String (row->hostName) : juce::String();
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
