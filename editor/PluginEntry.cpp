/*
 * Installs the editor, then hands JUCE a new processor to own.
 */
#include "editor/PluginEditor.h"
#include "plugin/VemoMavikAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    mavik::installPluginEditor();
    return new mavik::VemoMavikAudioProcessor();
}
