#include "engine/VoiceFactory.h"

#include "engine/DrumKind.h"
#include "engine/DrumSlot.h"

#include <array>
#include <mutex>

namespace mavik
{
namespace
{
void buildEmpty (DrumSlot& slot)
{
    slot.voiceList().push_back (std::make_shared<DummyDrum> (slot.getIndex(), slot.getAllParams()));
}

SlotBuilder builtInBuilder (int kind)
{
    switch (kind)
    {
        case dummy: return buildEmpty;
        default: return {};
    }
}

struct Registry
{
    std::mutex lock;
    std::array<SlotBuilder, numDrumKinds> overrides;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

void setSlotBuilder (int kind, SlotBuilder builder)
{
    if (kind < 0 || kind >= numDrumKinds)
        return;
    auto& r = registry();
    const std::lock_guard<std::mutex> g (r.lock);
    r.overrides[(size_t) kind] = std::move (builder);
}

void buildSlotVoices (DrumSlot& slot, int kind)
{
    if (kind < 0 || kind >= numDrumKinds)
        return;

    SlotBuilder builder;
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> g (r.lock);
        builder = r.overrides[(size_t) kind];
    }
    if (! builder)
        builder = builtInBuilder (kind);
    if (! builder)
        return;

    builder (slot);
    for (auto& voice : slot.voiceList())
        voice->setDefaultParameters();
}

} // namespace mavik
