#include "voices/BaseVoice.h"

namespace mavik
{

float velocityGain (double velocity, const ParamValue* allParams) noexcept
{
    const double v = allParams[velocitySensitivityIndex];
    return (float) (velocity * v + (1.0 - v));
}

void writeMixDefaults (ParamValue* slotParams) noexcept
{
    slotParams[SlotParam::volume] = 0.5;
    slotParams[SlotParam::pan] = 0.5;
    slotParams[SlotParam::stereo] = 0.01;
}

BaseVoice::BaseVoice (int index, ParamValue* all)
    : params (all + (size_t) index * parametersPerBlock), allParams (all), slotIndex (index), name ("sectionNr " + juce::String (index))
{
}

EmptyVoice::EmptyVoice (int index, ParamValue* all) : BaseVoice (index, all) { setVoiceName ("DUMMYDRUM"); }

} // namespace mavik
