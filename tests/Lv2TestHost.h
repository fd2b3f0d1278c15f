#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mavik::test
{

/** A small LV2 host of our own: it loads the built bundle's library itself, runs it
    block by block and speaks to it in the messages a DAW sends, so that tests see
    exactly what the plug-in does with them (JUCE's own LV2 host translates, caps
    and filters on the way).

    Audio ports 0-31 are the outputs, 32 the event input, 33 the event output,
    34 latency, 35 free-wheeling, 36 enabled (the order JUCE's wrapper gives them). */
class Lv2TestHost
{
public:
    /** Loads the plug-in from its bundle folder; `ok()` says whether it worked. */
    Lv2TestHost (const juce::File& bundle, const std::string& uri, double rate = 44100.0, int maxBlock = 512);
    ~Lv2TestHost();
    Lv2TestHost (const Lv2TestHost&) = delete;
    Lv2TestHost& operator= (const Lv2TestHost&) = delete;

    [[nodiscard]] bool ok() const noexcept { return instance != nullptr; }
    [[nodiscard]] const juce::String& error() const noexcept { return failure; }

    // What goes into the next block's event input, in time order.
    void midi (int frame, std::initializer_list<uint8_t> bytes);
    void midi (int frame, const uint8_t* bytes, int size);
    /** patch:Set of one parameter (by index) to a value, as a host's automation sends it. */
    void setParameter (int frame, int index, float value);
    /** patch:Get with no property: the plug-in is asked for every parameter's value. */
    void getAllParameters (int frame);

    /** Runs one block of `frames` samples with what was queued, then clears the queue. */
    void run (int frames);

    /** The block's outputs: channel 0-31 (null where unconnected). */
    [[nodiscard]] const float* output (int channel) const { return connected[(size_t) channel]; }
    /** The same, for a test to write into before a block, as a host reusing its buffers does. */
    [[nodiscard]] float* outputBuffer (int channel) const { return connected[(size_t) channel]; }
    /** Connects output `channel` to `buffer` (room for a block of the largest size, or
        null) in place of the host's own, as connect_port does. */
    void connectOutput (int channel, float* buffer);

    /** The parameter values the plug-in reported (patch:Set on its output) since the
        last call, by index; later reports replace earlier ones. */
    [[nodiscard]] std::map<int, float> takeReportedValues();

    /** The state, as the plug-in stores it through the state interface: key URI -> text. */
    [[nodiscard]] std::map<std::string, std::string> saveState();
    /** Restores a state given as key URI -> text; returns the plug-in's status (0 = success). */
    int restoreState (const std::map<std::string, std::string>& state);

    [[nodiscard]] uint32_t map (const std::string& uri);
    [[nodiscard]] std::string unmap (uint32_t urid) const;

private:
    void appendEvent (int frame, uint32_t type, const void* body, uint32_t size);
    int parameterIndexOf (uint32_t urid) const;

    juce::String failure;
    void* library = nullptr;
    const void* descriptor = nullptr; // LV2_Descriptor
    void* instance = nullptr; // LV2_Handle
    std::string pluginUri, bundlePath;
    int maxBlockSize;

    std::map<std::string, uint32_t> urids;
    std::vector<std::string> uris { "" };
    struct Features;
    std::unique_ptr<Features> features;

    std::vector<std::vector<float>> outputs;
    std::vector<float*> connected;
    std::vector<uint8_t> input, outputEvents;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::map<int, float> reported;
};

} // namespace mavik::test
