/*
 * Passes what a host asks of one parameter on to the processor under a fixed index, and trims or
 * clamps only the text going in and out.
 */
#include "plugin/HostParameter.h"

#include "plugin/ParameterModel.h"
#include "plugin/VemoMavikAudioProcessor.h"

namespace mavik
{

// The 1 is JUCE's version hint and not part of the ID, so index 7 is "param_7".
HostParameter::HostParameter (VemoMavikAudioProcessor& p, int index)
    : juce::AudioProcessorParameterWithID (juce::ParameterID ("param_" + juce::String (index), 1), p.parameterName (index)), processor (p),
      parameterIndex (index)
{
}

float HostParameter::getDefaultValue() const { return processor.defaultValueOf (parameterIndex); }

float HostParameter::getValue() const { return processor.getParameterValue (parameterIndex); }

void HostParameter::setValue (float newValue) { processor.setParameterFromHost (parameterIndex, newValue); }

juce::String HostParameter::getName (int maximumStringLength) const
{
    // A negative length is raised to 0 and gives an empty name.
    return processor.parameterName (parameterIndex).substring (0, juce::jmax (0, maximumStringLength));
}

juce::String HostParameter::getLabel() const { return processor.parameterLabel (parameterIndex); }

juce::String HostParameter::getText (float value, int maximumStringLength) const
{
    return parameterText (value).substring (0, juce::jmax (0, maximumStringLength));
}

// Text is read as the 0..1 value itself: "1.5" becomes 1, and text without a leading number
// becomes 0.
float HostParameter::getValueForText (const juce::String& text) const { return juce::jlimit (0.0f, 1.0f, text.getFloatValue()); }

bool HostParameter::isAutomatable() const { return isParameterIndexAutomatable (parameterIndex); }

} // namespace mavik
