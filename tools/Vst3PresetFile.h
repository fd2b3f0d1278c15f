#pragma once

#include <juce_core/juce_core.h>

namespace mavik::render
{

/** A VST3 preset file (".vstpreset") holding a saved state as the VST3's component
    state, so that VST3 hosts' preset browsers can open it. `name` is what the
    preset's meta information calls it. */
[[nodiscard]] juce::MemoryBlock makeVst3Preset (const juce::MemoryBlock& state, const juce::String& name);

/** The component class the preset belongs to, as the VST3 bundle registers it. */
[[nodiscard]] juce::String vst3ComponentClassId();

} // namespace mavik::render
