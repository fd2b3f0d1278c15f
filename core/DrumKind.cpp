#include "core/DrumKind.h"

namespace mavik
{
namespace
{
constexpr const char* kindWords[numDrumKinds] = { "kick", "hihat", "tom", "snare", "cymbal", "sample", "flex", "dummy" };
}

juce::String drumKindName (int kind)
{
    if (kind >= 0 && kind < numDrumKinds)
        return kindWords[kind];
    return "unknown";
}

int drumKindFromText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    for (int k = 0; k < numDrumKinds; ++k)
        if (t == kindWords[k])
            return k;
    if (t.isNotEmpty() && t.containsOnly ("0123456789") && t.length() <= 2)
    {
        const int k = t.getIntValue();
        if (k >= 0 && k < numDrumKinds)
            return k;
    }
    return -1;
}

} // namespace mavik
