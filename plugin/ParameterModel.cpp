/*
 * Derives what a host shows for a parameter and the values a new instance starts from. A flat
 * index splits into a block and a local position; for playable slots the name also depends on the
 * slot's current kind, so it must be asked for again after a kind changes.
 */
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

        // These fallbacks join without a space: a hi-hat in block 3 whose volume row has no host
        // name reads "4.hihatvolume".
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

    // Must follow the fill above, which would otherwise put the widths back to 0.5.
    for (int slot = 0; slot < numEngineSlots; ++slot)
        params[(size_t) parameterIndex (slot, SlotParam::stereo)] = 0.01;

    // A row marked keepsValue is skipped, so its entry stays at what the earlier steps wrote: 0.5,
    // unless it is a stereo width.
    for (const int block : { ParamBlocks::group1, ParamBlocks::group2, ParamBlocks::mainStrip, ParamBlocks::reverb, ParamBlocks::echo })
        for (const auto& row : stripParametersOf (block))
            if (row.defaultValue != keepsValue)
                params[(size_t) parameterIndex (block, row.local)] = row.defaultValue;
}

} // namespace mavik
