#pragma once

#include "core/DrumKind.h"
#include "core/ParameterStore.h"

#include <functional>

namespace mavik
{

class DrumSlot;

/** Fills a cleared slot with the voices and shared sources of a kind. */
using SlotBuilder = std::function<void (DrumSlot&)>;

/** Builds the slot's voices for `kind`, then writes the kind's defaults into the
    slot's parameters. Kinds without a builder (numbers outside 0-7) build nothing. */
void buildSlotVoices (DrumSlot& slot, DrumKind kind);

/** Writes a kind's defaults into a slot's 50 parameters without building anything
    (what a build of that kind would write). */
void writeKindDefaults (DrumKind kind, ParamValue* slotParams, int slotIndex);

/** Replaces the builder of a kind; an empty builder restores the built-in one.
    Tests use this to put instrumented voices into slots. */
void setSlotBuilder (DrumKind kind, SlotBuilder builder);

} // namespace mavik
