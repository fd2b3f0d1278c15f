// Loads the built VST3 and LV2 bundles through JUCE's own hosting classes and
// checks what a host sees: buses, parameters, MIDI input and state.

#include "Lv2TestHost.h"

#include "core/DrumKind.h"
#include "plugin/KitLibrary.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "plugin/WrapperBoundary.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace
{
struct Bundle
{
    const char* format;
    const char* path; // the bundle for VST3, the folder holding the bundle for LV2
};

const Bundle bundles[] = { { "VST3", MAVIK_VST3_BUNDLE }, { "LV2", MAVIK_LV2_FOLDER } };

/** A host's view of one bundle: its format, scanned once, as hosts keep it. */
struct ScannedBundle
{
    juce::AudioPluginFormatManager manager;
    juce::OwnedArray<juce::PluginDescription> found;
    juce::String error;
};

ScannedBundle& scan (const Bundle& bundle)
{
    static std::map<std::string, std::unique_ptr<ScannedBundle>> scanned;
    auto& slot = scanned[bundle.format];
    if (slot != nullptr)
        return *slot;
    slot = std::make_unique<ScannedBundle>();
    auto& s = *slot;
    s.manager.addDefaultFormats();
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : s.manager.getFormats())
        if (f->getName() == bundle.format)
            format = f;
    if (format == nullptr)
    {
        s.error = juce::String ("no ") + bundle.format + " hosting";
        return s;
    }
    if (juce::String (bundle.format) == "LV2")
    {
        const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (bundle.path), false, false);
        for (const auto& uri : uris)
            if (uri == MAVIK_LV2_URI)
                format->findAllTypesForFile (s.found, uri);
    }
    else
    {
        format->findAllTypesForFile (s.found, bundle.path);
    }
    if (s.found.isEmpty())
        s.error = juce::String ("no plug-in found in ") + bundle.path;
    return s;
}

std::unique_ptr<juce::AudioPluginInstance> load (const Bundle& bundle, juce::String& error)
{
    auto& s = scan (bundle);
    if (s.found.isEmpty())
    {
        error = s.error;
        return {};
    }
    return s.manager.createPluginInstance (*s.found[0], 44100.0, 512, error);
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

TEST_P (PluginFormat, AnOfflineBounceGivesTheBytesOfTheOfflineRenderer)
{
    // Hits on every slot of the default kit, some on one sample, some retriggered.
    struct Hit
    {
        double seconds;
        int note, velocity;
    };
    std::vector<Hit> hits;
    for (int k = 0; k < 24; ++k)
        hits.push_back ({ 0.125 * k + (k % 5 == 0 ? 0.03 : 0.0), 48 + (k * 7) % 12, 50 + (k * 13) % 78 });
    hits.push_back ({ 1.0, 58, 127 }); // with another note at 1.0 s
    const double seconds = 4.0;

    juce::StringArray args { MAVIK_RENDER_PATH, "--seconds", juce::String (seconds), "--format", "float", "--block", "512" };
    for (const auto& h : hits)
        args.addArray (
            juce::StringArray { "--note", juce::String (h.seconds) + ":" + juce::String (h.note) + ":" + juce::String (h.velocity) });
    const auto wavFile = juce::File::createTempFile (".wav");
    args.addArray (juce::StringArray { "--out", wavFile.getFullPathName() });
    juce::ChildProcess renderer;
    ASSERT_TRUE (renderer.start (args));
    renderer.waitForProcessToFinish (120000);
    ASSERT_EQ (renderer.getExitCode(), 0u) << renderer.readAllProcessOutput();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavFile), true));
    ASSERT_NE (reader, nullptr);
    const int total = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> expected (2, total);
    reader->read (&expected, 0, total, 0, true, true);
    reader.reset();
    wavFile.deleteFile();

    juce::String error;
    auto plugin = load (GetParam(), error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), 512);
    float worst = 0.0f;
    int firstDifference = -1;
    for (int position = 0; position < total; position += 512)
    {
        const int n = std::min (512, total - position);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        juce::MidiBuffer midi;
        for (const auto& h : hits)
            if (const auto at = (int) std::llround (h.seconds * 44100.0); at >= position && at < position + n)
                midi.addEvent (juce::MidiMessage::noteOn (10, h.note, (juce::uint8) h.velocity), at - position);
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (const float d = std::abs (block.getSample (ch, i) - expected.getSample (ch, position + i)); d > worst)
                {
                    worst = d;
                    if (firstDifference < 0)
                        firstDifference = position + i;
                }
    }
    EXPECT_EQ (worst, 0.0f) << "first difference at sample " << firstDifference;
    EXPECT_GT (expected.getMagnitude (0, 0, total), 0.1f);
}

TEST_P (PluginFormat, ADamagedSessionIsRefusedAndTheKitStays)
{
    juce::String error;
    auto plugin = load (GetParam(), error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (44100.0, 512);
    auto* noise = findParameter (*plugin, "1.kick noise vol");
    ASSERT_NE (noise, nullptr);
    noise->setValueNotifyingHost (0.125f);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    noise->setValueNotifyingHost (0.5f);
    plugin->processBlock (buffer, midi);

    // The damage each format's wrapper can be handed: for LV2, the "size.base64"
    // text of the session with a size it cannot hold; for VST3, the raw document
    // cut short or replaced by noise.
    std::vector<juce::MemoryBlock> damaged;
    const auto text = saved.toString();
    if (juce::String (GetParam().format) == "LV2")
    {
        const int at = text.indexOf (":StateString> \"");
        ASSERT_GT (at, 0);
        const int start = at + 15, dot = text.indexOfChar (start, '.');
        for (const char* size : { "-1", "4294967295", "-2147483648", "99999999999", "" })
        {
            const auto bad = text.substring (0, start) + size + text.substring (dot);
            damaged.emplace_back (bad.toRawUTF8(), bad.getNumBytesAsUTF8());
        }
    }
    else
    {
        damaged.emplace_back (saved.getData(), saved.getSize() / 2);
        juce::Random random (7);
        juce::MemoryBlock noiseBytes (4096);
        for (size_t i = 0; i < noiseBytes.getSize(); ++i)
            noiseBytes[i] = (char) random.nextInt (256);
        damaged.push_back (noiseBytes);
    }
    for (const auto& bad : damaged)
    {
        plugin->setStateInformation (bad.getData(), (int) bad.getSize());
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (10, 48, (juce::uint8) 100), 0);
        plugin->processBlock (buffer, midi);
        EXPECT_NEAR (noise->getValue(), 0.5f, 1e-6f) << "the kit stays";
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f) << "and plays";
    }
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    midi.clear();
    plugin->processBlock (buffer, midi);
    EXPECT_NEAR (noise->getValue(), 0.125f, 1e-6f) << "a whole session still loads";
}

TEST_P (PluginFormat, OutOfRangeValuesFromTheHostStayFiniteAndBounded)
{
    // A kit with every kind of drum, so that each kind's block is in the table.
    juce::MemoryBlock kit;
    mavik::VemoMavikAudioProcessor reference;
    reference.changeSlotKind (2, mavik::DrumKind::sample);
    reference.changeSlotKind (6, mavik::DrumKind::flex);
    reference.getStateInformation (kit);

    juce::String error;
    auto plugin = load (GetParam(), error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (44100.0, 512);
    plugin->setStateInformation (kit.getData(), (int) kit.getSize());

    // The loudest any output gets over half a second with every drum hit, or
    // infinity when a sample is not a number.
    auto play = [&] {
        juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), 512);
        float loudest = 0.0f;
        for (int b = 0; b < 43; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 1)
                for (int note = 48; note < 60; ++note)
                    midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), note);
            block.clear();
            plugin->processBlock (block, midi);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float x = block.getSample (ch, i);
                    if (! std::isfinite (x))
                        return std::numeric_limits<float>::infinity();
                    loudest = std::max (loudest, std::abs (x));
                }
        }
        return loudest;
    };

    // Each drum kind, the reverb, the echo, both groups and the main strip.
    for (const int index : { 0, 6, 26, 103, 153, 158, 255, 262, 310, 420, 471, 745, 750, 751, 800, 802, 1000, 1052, 1100, 1104, 1110 })
    {
        // Hosts may keep the names the parameters had when the plug-in was loaded.
        const auto name = reference.parameterName (index);
        SCOPED_TRACE (name.toStdString());
        auto* parameter = findParameter (*plugin, name);
        if (parameter == nullptr)
            parameter = findParameter (*plugin, mavik::VemoMavikAudioProcessor().parameterName (index));
        ASSERT_NE (parameter, nullptr);
        const float kept = parameter->getValue();
        float inRange = 0.0f;
        for (const float extreme : { 0.0f, 1.0f, kept })
        {
            parameter->setValue (extreme);
            inRange = std::max (inRange, play());
        }
        ASSERT_LT (inRange, 16.0f);
        for (const float sent : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1.0e30f })
        {
            SCOPED_TRACE (sent);
            parameter->setValue (sent);
            EXPECT_LE (play(), 1.5f * inRange + 0.01f);
        }
        parameter->setValue (kept);
    }
}

TEST_P (PluginFormat, LoadsAndUnloadsAHundredTimes)
{
    // Under AddressSanitizer this finds what an instance leaves behind.
    for (int i = 0; i < 100; ++i)
    {
        juce::String error;
        auto plugin = load (GetParam(), error);
        ASSERT_NE (plugin, nullptr) << error;
        if (i % 10 == 0)
        {
            plugin->prepareToPlay (44100.0, 256);
            juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (10, 48 + i % 12, (juce::uint8) 100), 0);
            plugin->processBlock (buffer, midi);
            plugin->releaseResources();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginFormat, ::testing::ValuesIn (bundles),
                          [] (const auto& info) { return std::string (info.param.format); });

namespace
{
juce::File lv2Bundle() { return juce::File (MAVIK_LV2_FOLDER).getChildFile ("VemoMavik2.lv2"); }

float loudestOutput (const mavik::test::Lv2TestHost& host, int frames)
{
    float m = 0.0f;
    for (int ch = 0; ch < 32; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const float x = host.output (ch)[i];
            if (! std::isfinite (x))
                return std::numeric_limits<float>::infinity();
            m = std::max (m, std::abs (x));
        }
    return m;
}
} // namespace

TEST (Lv2Host, RawOutOfRangeParameterMessagesStayFiniteAndBounded)
{
    // patch:Set with values far outside 0..1, as a raw LV2 host may send them and
    // JUCE's LV2 host never does.
    mavik::test::Lv2TestHost host (lv2Bundle(), MAVIK_LV2_URI);
    ASSERT_TRUE (host.ok()) << host.error();
    auto playHits = [&] {
        float loudest = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            if (b == 1)
                for (uint8_t note = 48; note < 60; ++note)
                    host.midi (note, { 0x99, note, 127 });
            host.run (512);
            loudest = std::max (loudest, loudestOutput (host, 512));
        }
        return loudest;
    };
    const float inRange = playHits();
    ASSERT_GT (inRange, 0.01f);
    for (const int index : { 0, 6, 153, 158 })
        for (const float value :
             { 1.0e30f, -1.0f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (testing::Message() << "parameter " << index << " = " << value);
            host.setParameter (0, index, value);
            EXPECT_LE (playHits(), 4.0f * inRange);
        }
}

TEST (Lv2Host, TheOutputsAreTheSameWhereverTheHostKeepsThem)
{
    // The plug-in renders into the host's buffers where each output has one of its
    // own, and into its own buffer, copied out, where not. Whatever the buffers held
    // and wherever they lie, every connected output hears the same samples.
    struct Layout
    {
        const char* name;
        bool garbageFirst; // NaNs in every buffer before each block, as a reused buffer holds
        int offset; // floats from the start of an external buffer (1: not 16-byte aligned)
        bool shared, unconnected, moving;
    };
    const Layout layouts[] = {
        { "own buffers, garbage before each block", true, 0, false, false, false },
        { "buffers not aligned", true, 1, false, false, false },
        { "two outputs on one buffer", false, 0, true, false, false },
        { "an output left unconnected", true, 0, false, true, false },
        { "buffers moved between blocks", true, 0, false, false, true },
    };
    constexpr int maxBlock = 512;
    const int blocks[] = { 512, 512, 100, 1, 333, 512, 64, 512, 512, 7, 512, 512 };
    const auto play = [&] (mavik::test::Lv2TestHost& host, const Layout* layout, std::vector<std::vector<float>>& heard) {
        std::vector<std::vector<float>> external (64, std::vector<float> (maxBlock + 8));
        heard.assign (32, {});
        for (size_t b = 0; b < std::size (blocks); ++b)
        {
            if (layout != nullptr)
                for (int ch = 0; ch < 32; ++ch)
                {
                    float* buffer = layout->offset > 0 || layout->moving
                        ? external[(size_t) ch + (layout->moving && b % 2 == 1 ? 32 : 0)].data() + layout->offset
                        : host.outputBuffer (ch);
                    if (layout->shared && ch == 3)
                        buffer = host.outputBuffer (1);
                    if (layout->unconnected && ch == 31)
                        buffer = nullptr;
                    if (b == 0 || layout->offset > 0 || layout->moving)
                        host.connectOutput (ch, buffer);
                    if (layout->garbageFirst && buffer != nullptr)
                        std::fill (buffer, buffer + maxBlock, std::numeric_limits<float>::quiet_NaN());
                }
            // Silence first, then hits on every drum, then their tails.
            if (b == 2 || b == 6)
                for (uint8_t note = 36; note < 60; note += 2)
                    host.midi (note % blocks[b], { 0x99, note, 110 });
            host.run (blocks[b]);
            for (int ch = 0; ch < 32; ++ch)
                if (const float* out = host.output (ch); out != nullptr)
                    heard[(size_t) ch].insert (heard[(size_t) ch].end(), out, out + blocks[b]);
        }
    };
    mavik::test::Lv2TestHost reference (lv2Bundle(), MAVIK_LV2_URI, 44100.0, maxBlock);
    ASSERT_TRUE (reference.ok()) << reference.error();
    std::vector<std::vector<float>> expected;
    play (reference, nullptr, expected);
    for (const int ch : { 0, 3 })
        ASSERT_GT (*std::max_element (expected[(size_t) ch].begin(), expected[(size_t) ch].end()), 0.01f) << "output " << ch;
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        mavik::test::Lv2TestHost host (lv2Bundle(), MAVIK_LV2_URI, 44100.0, maxBlock);
        ASSERT_TRUE (host.ok()) << host.error();
        std::vector<std::vector<float>> heard;
        play (host, &layout, heard);
        // A buffer two outputs share ends with the later one's samples, as copied
        // out one after the other: main right's buffer with group 1's right.
        for (int ch = 0; ch < 32; ++ch)
            if (! (layout.shared && ch == 1) && ! (layout.unconnected && ch == 31))
                EXPECT_EQ (
                    0, std::memcmp (heard[(size_t) ch].data(), expected[(size_t) ch].data(), expected[(size_t) ch].size() * sizeof (float)))
                    << "output " << ch;
    }
}

TEST (ParameterChangeFlags, EveryChangeReachesTheHostOnceWithItsBits)
{
    mavik::ParameterChangeFlags flags (2048);
    std::map<size_t, uint32_t> heard;
    const auto collect = [&] { flags.ifSet ([&] (size_t index, float, uint32_t bits) { heard[index] |= bits; }); };
    // Each parameter's bits in a word of its own or beside others', at both ends.
    const std::pair<size_t, uint32_t> changes[] = { { 0, 1 }, { 7, 2 }, { 8, 4 }, { 9, 7 }, { 1000, 1 }, { 2047, 6 } };
    for (const auto& [index, bits] : changes)
        flags.setValueAndBits (index, (float) index / 2048.0f, bits);
    flags.ifSet ([&] (size_t index, float value, uint32_t bits) {
        EXPECT_EQ (value, (float) index / 2048.0f);
        heard[index] |= bits;
    });
    EXPECT_EQ (heard, (std::map<size_t, uint32_t> (std::begin (changes), std::end (changes))));
    heard.clear();
    collect();
    EXPECT_TRUE (heard.empty()) << "reported once";

    // A host's thread setting while the audio thread looks: nothing is lost.
    std::map<size_t, uint32_t> sent;
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        uint32_t r = 1;
        for (int i = 0; i < 20000; ++i)
        {
            r = r * 1664525u + 1013904223u;
            const size_t index = (r >> 8) % 2048;
            const uint32_t bits = 1u << (r >> 30) % 3;
            flags.setBits (index, bits);
            sent[index] |= bits;
        }
        done = true;
    });
    while (! done)
        collect();
    writer.join();
    collect();
    EXPECT_EQ (heard, sent);
}

TEST (Lv2Bundle, EveryPresetHostsListHasAName)
{
    // Hosts list the bundle's presets by their labels: an empty one shows as a blank entry.
    const auto manifest = lv2Bundle().getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (manifest.contains ("a pset:Preset"));
    int presets = 0;
    for (auto rest = manifest; rest.contains ("a pset:Preset"); ++presets)
    {
        rest = rest.fromFirstOccurrenceOf ("a pset:Preset", false, false);
        const auto label = rest.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        EXPECT_TRUE (label.trim().isNotEmpty()) << "preset " << presets + 1;
    }
    EXPECT_GE (presets, 1);
    // The kit library is what LV2 hosts list as presets, by the kits' names.
    EXPECT_EQ (presets, mavik::KitLibrary::size());
    for (int k = 0; k < mavik::KitLibrary::size(); ++k)
        EXPECT_TRUE (manifest.contains ("rdfs:label \"" + mavik::KitLibrary::title (k) + "\"")) << mavik::KitLibrary::at (k).name;
}

TEST (Vst3Presets, EveryKitOpensAsAPresetInAVst3Host)
{
    // What a VST3 host's preset browser does with a .vstpreset: the kit's values
    // reach the plug-in, as the kit library has them.
    juce::String error;
    auto plugin = load (bundles[0], error);
    ASSERT_NE (plugin, nullptr) << error;
    const juce::File folder (MAVIK_VST3_PRESET_DIR);
    for (int k = 0; k < mavik::KitLibrary::size(); ++k)
    {
        SCOPED_TRACE (mavik::KitLibrary::at (k).name);
        juce::MemoryBlock preset;
        ASSERT_TRUE (folder.getChildFile (mavik::KitLibrary::title (k) + ".vstpreset").loadFileAsData (preset));
        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (plugin.get(), preset));

        mavik::VemoMavikAudioProcessor kit;
        ASSERT_TRUE (mavik::KitLibrary::load (kit, k));
        for (int index : { 0, 3, 47, 447, 750, 1002, 1054, 1110 })
            EXPECT_FLOAT_EQ (plugin->getParameters()[index]->getValue(), kit.getParameterValue (index)) << "parameter " << index;
    }
}

TEST (Lv2Host, TheHostReadsEveryValueAndHearsThoseAStateChanges)
{
    // What a host shows and records from: the answer to patch:Get, and the patch:Set
    // notices after a state load.
    mavik::test::Lv2TestHost host (lv2Bundle(), MAVIK_LV2_URI), other (lv2Bundle(), MAVIK_LV2_URI);
    ASSERT_TRUE (host.ok()) << host.error();
    ASSERT_TRUE (other.ok()) << other.error();
    host.run (512);
    (void) host.takeReportedValues();

    host.getAllParameters (0);
    host.run (512);
    auto values = host.takeReportedValues();
    EXPECT_EQ (values.size(), 2048u) << "every parameter answers";
    EXPECT_FLOAT_EQ (values[0], 0.35f) << "the kick's start pitch as the kit has it";
    EXPECT_FLOAT_EQ (values[1], 0.2f);

    // A kit whose start pitch differs, loaded as a session would.
    other.setParameter (0, 0, 0.9f);
    other.run (512);
    ASSERT_EQ (host.restoreState (other.saveState()), 0);
    for (int b = 0; b < 4; ++b)
        host.run (512);
    values = host.takeReportedValues();
    ASSERT_EQ (values.count (0), 1u) << "the host hears the loaded value";
    EXPECT_FLOAT_EQ (values[0], 0.9f);

    host.getAllParameters (0);
    host.run (512);
    values = host.takeReportedValues();
    EXPECT_EQ (values.size(), 2048u);
    EXPECT_FLOAT_EQ (values[0], 0.9f);
}
