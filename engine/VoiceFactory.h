#pragma once

#include <functional>

namespace mavik
{

class DrumSlot;

/** Fills a cleared slot with the voices and shared sources of a kind. */
using SlotBuilder = std::function<void (DrumSlot&)>;

/** Builds the slot's voices for `kind`, then writes the kind's defaults into the
    slot's parameters. Kinds without a builder (any value above 7) build nothing. */
void buildSlotVoices (DrumSlot& slot, int kind);

/** Replaces the builder of a kind; an empty builder restores the built-in one.
    Tests use this to put instrumented voices into slots. */
void setSlotBuilder (int kind, SlotBuilder builder);

} // namespace mavik
