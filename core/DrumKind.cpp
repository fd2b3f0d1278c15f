#include "core/DrumKind.h"

namespace mavik
{
namespace
{
constexpr const char* kindWords[numDrumKinds] = { "kick", "hihat", "tom", "snare", "cymbal", "sample", "flex", "dummy" };
}

juce::String drumKindName (DrumKind kind) { return isKnownKind (kind) ? kindWords[toInt (kind)] : "unknown"; }

std::optional<DrumKind> drumKindFromText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    for (int k = 0; k < numDrumKinds; ++k)
        if (t == kindWords[k])
            return drumKindFromInt (k);
    if (t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() <= 2)
    {
        const int k = t.getIntValue();
        if (k >= 0 && k < numDrumKinds)
            return drumKindFromInt (k);
    }
    return std::nullopt;
}

} // namespace mavik
