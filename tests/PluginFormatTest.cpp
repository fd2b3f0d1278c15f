// Loads the built VST3 and LV2 bundles through JUCE's own hosting classes and
// checks what a host sees: buses, parameters, MIDI input and state.

#include "plugin/VemoMavikAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <set>

#include <gtest/gtest.h>

namespace
{
struct Bundle
{
    const char* format;
    const char* path; // the bundle for VST3, the folder holding the bundle for LV2
};

const Bundle bundles[] = { { "VST3", MAVIK_VST3_BUNDLE }, { "LV2", MAVIK_LV2_FOLDER } };

std::unique_ptr<juce::AudioPluginInstance> load (const Bundle& bundle, juce::String& error)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();

    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : manager.getFormats())
        if (f->getName() == bundle.format)
            format = f;
    if (format == nullptr)
    {
        error = juce::String ("no ") + bundle.format + " hosting";
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> found;
    if (juce::String (bundle.format) == "LV2")
    {
        const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (bundle.path), false, false);
        for (const auto& uri : uris)
            if (uri == MAVIK_LV2_URI)
                format->findAllTypesForFile (found, uri);
    }
    else
    {
        format->findAllTypesForFile (found, bundle.path);
    }
    if (found.isEmpty())
    {
        error = juce::String ("no plug-in found in ") + bundle.path;
        return {};
    }
    return manager.createPluginInstance (*found[0], 44100.0, 512, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

class PluginFormat : public ::testing::TestWithParam<Bundle>
{
};
} // namespace

TEST_P (PluginFormat, HostSeesTheInstrumentAsDesigned)
{
    juce::String error;
    auto plugin = load (GetParam(), error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "VemoMavik2");
    EXPECT_EQ (description.manufacturerName, "VemoAudio");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 32);
    if (juce::String (GetParam().format) == "VST3")
    {
        // LV2 has no buses: its hosts see the 32 channels as plain ports.
        ASSERT_EQ (plugin->getBusCount (false), 16);
        for (int b = 0; b < 16; ++b)
            EXPECT_EQ (plugin->getBus (false, b)->getNumberOfChannels(), 2) << "bus " << b;
        EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Main stereo bus");
        EXPECT_EQ (plugin->getBus (false, 12)->getName(), "drum 10");
    }

    // Every one of the 2048 names is there (LV2 hosts order parameters by their IDs,
    // and formats add a program or MIDI-controller parameter of their own).
    mavik::VemoMavikAudioProcessor reference;
    std::multiset<juce::String> expected, seen;
    for (int i = 0; i < mavik::numParameters; ++i)
        expected.insert (reference.parameterName (i));
    for (auto* p : plugin->getParameters())
        seen.insert (p->getName (100));
    EXPECT_TRUE (std::includes (seen.begin(), seen.end(), expected.begin(), expected.end()));
    EXPECT_EQ (expected.count ("empty param"), seen.count ("empty param"));

    auto* startPitch = findParameter (*plugin, "1.kick start pitch");
    ASSERT_NE (startPitch, nullptr);
    EXPECT_TRUE (startPitch->isAutomatable());
    if (juce::String (GetParam().format) == "VST3") // LV2 hosts format values themselves
    {
        EXPECT_EQ (startPitch->getText (0.5f, 100), "0.5000");
    }
    auto* reverbDucking = findParameter (*plugin, "param15_3");
    ASSERT_NE (reverbDucking, nullptr);
    EXPECT_NEAR (reverbDucking->getValue(), 0.45f, 1e-6f);
}

TEST_P (PluginFormat, StateSurvivesARoundTripThroughTheHost)
{
    juce::String error;
    auto a = load (GetParam(), error);
    ASSERT_NE (a, nullptr) << error;
    a->prepareToPlay (44100.0, 512);
    findParameter (*a, "1.kick noise vol")->setValueNotifyingHost (0.125f);
    findParameter (*a, "group 2 4")->setValueNotifyingHost (0.875f);

    // Render one block so that the change has reached the processor on every format.
    juce::AudioBuffer<float> buffer (a->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 48, (juce::uint8) 100), 0);
    a->processBlock (buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (ch, 0, 512)));

    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto b = load (GetParam(), error);
    ASSERT_NE (b, nullptr) << error;
    b->prepareToPlay (44100.0, 512);
    b->setStateInformation (state.getData(), (int) state.getSize());
    // LV2 reports restored values to its host from the audio callback.
    midi.clear();
    b->processBlock (buffer, midi);
    EXPECT_NEAR (findParameter (*b, "1.kick noise vol")->getValue(), 0.125f, 1e-6f);
    EXPECT_NEAR (findParameter (*b, "group 2 4")->getValue(), 0.875f, 1e-6f);
    // A value nobody set arrives with the kick's default on both sides.
    EXPECT_NEAR (findParameter (*b, "1.kick noise length")->getValue(), 0.3f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginFormat, ::testing::ValuesIn (bundles),
                          [] (const auto& info) { return std::string (info.param.format); });
