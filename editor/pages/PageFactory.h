#pragma once

#include "core/DrumKind.h"
#include "editor/Page.h"

#include <memory>

namespace mavik
{

/** The page of a drum kind for a slot; nothing for the empty slot or an unknown kind. */
[[nodiscard]] std::unique_ptr<Page> createDrumPage (DrumKind kind, const PageContext& context, int slot);

} // namespace mavik
