/*
 * Chooses and builds the editor page that fits a slot's drum kind, and hands its ownership to the
 * caller.
 */
#include "editor/pages/PageFactory.h"

#include "editor/pages/CurvePages.h"
#include "editor/pages/DrumKindPages.h"
#include "editor/pages/EmptySlotPage.h"
#include "editor/pages/KickPage.h"

namespace mavik
{

// The context and slot pass through unchanged, so a new kind needs just its page class and a case
// here. Until it has one, default gives it the empty page, and the caller gets a page rather than
// null.
std::unique_ptr<Page> createDrumPage (DrumKind kind, const PageContext& context, int slot)
{
    switch (kind)
    {
        case DrumKind::kick: return std::make_unique<KickPage> (context, slot);
        case DrumKind::hihat: return std::make_unique<HiHatPage> (context, slot);
        case DrumKind::tom: return std::make_unique<TomPage> (context, slot);
        case DrumKind::snare: return std::make_unique<SnarePage> (context, slot);
        case DrumKind::cymbal: return std::make_unique<CymbalPage> (context, slot);
        case DrumKind::sample: return std::make_unique<SamplePage> (context, slot);
        case DrumKind::flex: return std::make_unique<FlexPage> (context, slot);
        // A kind this version does not know plays nothing either.
        case DrumKind::empty:
        default: return std::make_unique<EmptySlotPage> (context, slot);
    }
}

} // namespace mavik
