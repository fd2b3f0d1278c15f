#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mavik
{

class VemoMavikAudioProcessor;

/** One entry of the processor's parameter array as the host sees it.

    Holds no value of its own: the processor's array stays the single store, so
    the host, the editor and the saved state can never disagree. Its ID
    ("param_" + index) is what LV2 hosts store automation by; VST3 hosts use the
    index itself. Both must never change. */
class HostParameter final : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter (VemoMavikAudioProcessor& processor, int index);

    float getValue() const override;
    void setValue (float newValue) override;
    /** The default of the slot's current kind: a host's "reset" gives what the kit starts with. */
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override;

    [[nodiscard]] int index() const noexcept { return parameterIndex; }

private:
    VemoMavikAudioProcessor& processor;
    const int parameterIndex;
};

} // namespace mavik
