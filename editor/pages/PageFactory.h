#pragma once

#include "core/DrumKind.h"
#include "editor/Page.h"

#include <memory>

namespace mavik
{

/** The page of a drum kind for a slot; the empty slot, and a kind this version does not
    know, get a page that says the slot is empty. */
[[nodiscard]] std::unique_ptr<Page> createDrumPage (DrumKind kind, const PageContext& context, int slot);

} // namespace mavik
