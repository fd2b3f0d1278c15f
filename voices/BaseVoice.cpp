/*
 * Turns a hit's velocity into gain and points each voice at its own slot's block within the shared
 * parameter array.
 */
#include "voices/BaseVoice.h"

namespace mavik
{

float velocityGain (double velocity, const ParamValue* allParams) noexcept
{
    const double v = allParams[velocitySensitivityIndex];
    // With v = 0.25, a velocity of 0.4 gives 0.1 + 0.75 = 0.85; v = 0 gives 1 at any velocity.
    return (float) (velocity * v + (1.0 - v));
}

BaseVoice::BaseVoice (int index, ParamValue* all)
    : params (all + (size_t) index * parametersPerBlock), allParams (all), slotIndex (index), name ("sectionNr " + juce::String (index))
{
}

EmptyVoice::EmptyVoice (int index, ParamValue* all) : BaseVoice (index, all) { setVoiceName ("DUMMYDRUM"); }

} // namespace mavik
