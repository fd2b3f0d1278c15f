#pragma once

#include "core/DrumKind.h"

#include <juce_core/juce_core.h>

namespace mavik
{

/** Every key of the saved state document, in one place for the writer and the
    reader. They are the file format: hosts' sessions and kit files hold them, so
    they never change. Lower case with a slot's number at the end, but for the few
    camel-case keys the first versions wrote. */
namespace StateKeys
{
constexpr const char* root = "Mavik";
constexpr const char* dataVersion = "data_version";
constexpr const char* parameterPrefix = "param_";
constexpr const char* lastOpenedThumpFileOrDir = "lastOpenedThumpFileOrDir";
constexpr const char* sequencerMode = "sequencerMode";
constexpr const char* sequencerShuffle = "sequencerShuffle";
constexpr const char* sequencerElement = "sequencerDataElement";
/** The older form of the cells, as attributes of the root. */
constexpr const char* legacyFirstCell = "sequencerData_trig_1";
constexpr const char* curvePointValue = "value";

namespace detail
{
inline juce::String numbered (const char* prefix, int n) { return juce::String (prefix) + juce::String (n); }
} // namespace detail

inline juce::String parameter (int index) { return detail::numbered (parameterPrefix, index); }
inline juce::String slotKind (int slot) { return "drum_slot_" + juce::String (slot) + "_type"; }
inline juce::String thumpName (int slot) { return detail::numbered ("param_thump_name_", slot); }
inline juce::String thumpPath (int slot) { return detail::numbered ("param_thump_path_", slot); }
/** The grain of a hi-hat, snare or cymbal slot; empty for the kinds without one. */
inline juce::String grainName (DrumKind kind, int slot)
{
    if (soundOf (kind) != KindSound::grain)
        return {};
    return "param_thump_name_" + drumKindName (kind) + "_" + juce::String (slot);
}
inline juce::String sampleData (int slot) { return detail::numbered ("param_thump_data_sample_", slot); }
inline juce::String samplePath (int slot) { return detail::numbered ("param_thump_path_sample_", slot); }
inline juce::String sampleCurve (int slot) { return detail::numbered ("sampleSplineEnvelopeElement_", slot); }
inline juce::String ampCurve (int slot) { return detail::numbered ("ampSplineEnvelopeElement_", slot); }
inline juce::String pitchCurve (int slot) { return detail::numbered ("pitchSplineEnvelopeElement_", slot); }
inline juce::String curvePoint (int n) { return detail::numbered ("splineData_", n); }
inline juce::String group (int engineSlot) { return detail::numbered ("instrument_buffer_to_group_", engineSlot); }
inline juce::String cellTrigger (int cell) { return detail::numbered ("sequencerData_trig_", cell); }
inline juce::String cellOpen (int cell) { return detail::numbered ("sequencerData_open_", cell); }
} // namespace StateKeys

} // namespace mavik
