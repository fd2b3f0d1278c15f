#pragma once

#include "engine/DrumEngine.h"
#include "core/EventHub.h"
#include "core/KitDescription.h"
#include "core/ParameterStore.h"
#include "core/ProcessWide.h"
#include "engine/SequencerData.h"
#include "plugin/EditSurface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <thread>

namespace mavik
{

class HostParameter;

/** The object a host creates for each plug-in instance. */
class VemoMavikAudioProcessor : public juce::AudioProcessor, public EventListener, private juce::Timer, private juce::AsyncUpdater
{
public:
    static constexpr int maxBlockSize = engineBlockSize;
    static constexpr int numOutputBuses = 16;

    VemoMavikAudioProcessor();
    ~VemoMavikAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "VemoMavik2"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Starts building the kit for `sampleRate` on a thread of its own, as the
        first prepareToPlay would, for a wrapper that knows the host's rate at once
        but has its own setting up to do before it prepares (LV2's maps its
        parameters' URIs, one host call each). Whatever touches the kit next waits
        for it first; nothing else of the processor does it touch meanwhile. */
    void beginFirstBuild (double sampleRate);
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    /** Makes the instrument's window. The editor sits above this layer, so it puts
        itself here when the plug-in (or a tool) starts; without it there is none. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (VemoMavikAudioProcessor&);
    static inline std::atomic<EditorFactory> editorFactory { nullptr };

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return editorFactory.load() != nullptr; }

    /** One program that keeps the kit as it is, which hosts of the VST3 restore
        with their sessions. LV2 hosts instead list the kit library as presets: a
        preset there is only ever applied when the user picks it. */
    int getNumPrograms() override;
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The parameter operations. Hosts reach them through HostParameter objects.

    /** The stored value as float; 0 outside 0..2047. */
    [[nodiscard]] float getParameterValue (int index) const noexcept;
    /** Stores the value and tells the engine and open pages; ignored outside 0..2047. */
    void setParameterValue (int index, float value);
    /** A change the host made itself (through its parameter object). */
    void setParameterFromHost (int index, float value);
    /** As setParameterValue, and tells the host (for edits made in the editor). */
    void setParameterNotifyingHostAt (int index, float value);
    /** An edit gesture from the editor (a drag, a wheel turn) begins or ends: hosts
        record touch automation between the two. */
    void beginEditGesture (int index);
    void endEditGesture (int index);
    /** A whole edit in one step (a click on a choice or a toggle), inside its own gesture. */
    void editParameterOnce (int index, float value);
    [[nodiscard]] juce::String parameterName (int index) const;
    /** The value a parameter starts with: for a slot, its current kind's default. */
    [[nodiscard]] float defaultValueOf (int index) const;
    [[nodiscard]] juce::String parameterLabel (int index) const { return parameterName (index); }
    [[nodiscard]] juce::String parameterTextAt (int index) const;
    [[nodiscard]] bool isParameterAutomatableAt (int index) const noexcept;

    // The same operations under the names hosts of the older API use.
    int getNumParameters() override { return numParameters; }
    float getParameter (int index) override { return getParameterValue (index); }
    void setParameter (int index, float value) override { setParameterValue (index, value); }
    const juce::String getParameterName (int index) override { return parameterName (index); }
    juce::String getParameterName (int index, int maxLen) override { return parameterName (index).substring (0, maxLen); }
    const juce::String getParameterText (int index) override { return parameterTextAt (index); }
    juce::String getParameterText (int index, int maxLen) override { return parameterTextAt (index).substring (0, maxLen); }
    juce::String getParameterLabel (int index) const override { return parameterLabel (index); }
    bool isParameterAutomatable (int index) const override { return isParameterAutomatableAt (index); }

    const juce::String getInputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    const juce::String getOutputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    //==============================================================================
    void onEvent (int id, int value) override;

    /** Builds the kit if no prepare has yet: an editor opened before any audio runs
        (a host that shows it first, a standalone without a sound card) shows the
        kit as it will play. The first prepare then only moves it to its rate. */
    void ensureKitBuilt();

    /** Changes a slot's drum kind the way the mixer page does (kind + event 1019). */
    void changeSlotKind (int slot, DrumKind kind);

    /** Where every edit the editor makes enters. */
    EditSurface& edits() noexcept { return editSurface; }
    ParameterArray& parameters() noexcept { return params; }
    SequencerData& sequencer() noexcept { return sequencerData; }
    KitDescription& kit() noexcept { return kitDescription; }
    const KitDescription& kit() const noexcept { return kitDescription; }
    DrumEngine& engine() noexcept { return *synth; }
    const std::shared_ptr<EventHub>& hub() const noexcept { return getHub(); }
    /** The sample rate this instance runs at. */
    [[nodiscard]] double instanceSampleRate() const noexcept { return rates.sampleRateD.load(); }
    /** Makes this instance's clock the calling thread's while alive (for code that
        reaches into the instance from outside it, such as its editor's actions). */
    [[nodiscard]] ScopedInstanceClock enterInstance() noexcept { return ScopedInstanceClock (rates); }

    juce::String lastOpenedThumpFileOrDir;

    /** Whether the last setStateInformation found a whole state document (a
        damaged one changes nothing). */
    [[nodiscard]] bool lastStateLoadSucceeded() const noexcept { return lastLoadOk.load(); }

private:
    /** Delivers the events the audio thread had to queue. */
    void timerCallback() override;
    void handleAsyncUpdate() override;

    static BusesProperties makeBuses();
    [[nodiscard]] bool programsAreKits() const noexcept;
    /** Tells the host about every value that differs from what it last saw (kind
        defaults written by slot builds, loaded states). */
    void notifyHostOfChangedValues();

    // This instance's sample rate; every way into the instance reads it (first, so
    // that everything built below is built at it).
    InstanceClock rates;
    KitDescription kitDescription;
    ParameterArray params;
    SequencerData sequencerData;
    float protectGain[2] { 1.0f, 1.0f };
    // One piece of a host block longer than the engine's: its audio and its MIDI,
    // allocated here so that no block size makes the audio thread allocate.
    juce::AudioBuffer<float> pieceBuffer { 2 * numOutputBuses, engineBlockSize };
    juce::MidiBuffer pieceMidi;
    std::vector<HostParameter*> hostParameters;
    std::array<std::atomic<float>, numParameters> valuesHostKnows {};
    std::shared_ptr<DrumEngine> synth;
    /** Waits for a build beginFirstBuild started, if one runs. */
    void finishFirstBuild();
    std::thread firstBuild;
    bool firstBuildChangedRate = false;
    juce::CriticalSection processorLock;
    std::atomic<bool> lastLoadOk { true };
    std::atomic<bool> hostNeedsValues { false };
    EditSurface editSurface { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VemoMavikAudioProcessor)
};

} // namespace mavik
