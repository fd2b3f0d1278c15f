/*
 * Gives the plug-in wrapper a new processor, which the caller then owns.
 */
#include "plugin/VemoMavikAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new mavik::VemoMavikAudioProcessor(); }
