#pragma once

#include "engine/AllpassReverb.h"
#include "engine/DrumSlot.h"
#include "core/TaskTimer.h"
#include "engine/SlotBus.h"
#include "engine/MixStrip.h"
#include "engine/NoteMap.h"
#include "engine/TempoEcho.h"
#include "core/EventHub.h"
#include "core/KitDescription.h"
#include "core/ParameterStore.h"
#include "engine/SequencerClock.h"
#include "engine/SequencerData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace mavik
{

/** The drum engine of one instance: maps notes to slots, starts voices, renders
    every slot into its own buffer, mixes the slots through the group strips, the
    reverb, the echo and the main strip, and fills the multi-outputs.

    The juce::Synthesiser base provides the engine lock and voice starting; its own
    voice list stays empty because the voices live in the slots. */
/** First channel of each stereo output bus the engine fills. */
namespace OutputChannels
{
constexpr int main = 0;
constexpr int group1 = 2;
constexpr int group2 = 4;
/** The raw output of playable or hidden slot `slot`. */
constexpr int drum (int slot) noexcept { return 6 + 2 * slot; }
} // namespace OutputChannels

class DrumEngine : public juce::Synthesiser, public EventListener, public TaskTimer
{
public:
    static constexpr int busCapacity = engineBlockSize;

    DrumEngine (ParameterArray& params, std::shared_ptr<EventHub> hub, juce::AudioProcessor& processor, KitDescription& kit,
                SequencerData& sequencer);
    ~DrumEngine() override;

    /** Renders one host block (at most engineBlockSize samples) into the output buses. Audio thread. */
    void render (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, int numSamples);

    /** Builds every slot for its kind on the first call; slots a state load has
        already built for their kind are left as they are. */
    void rebuildPendingSlots();
    /** Whether no slot has been built for its kind yet (nothing has prepared the engine). */
    [[nodiscard]] bool awaitsFirstBuild() const noexcept { return slotsNeedRebuild.load(); }
    /** Sets every kick slot's worker rendering its buffer, if it is due (the host's
        prepare, with no audio running). */
    void startKickBufferRenders();

    /** Parameter block `block` changed (-1: everything). */
    void blockChanged (int block);

    /** Slot pan/volume gains are recomputed at the start of the next block. */
    void setMixGainsDirty() noexcept { mixGainsDirty = true; }

    /** Rebuilds every playable slot that is already built for its kind now, side
        by side (the state loader); slots not yet built are left to the first prepare. */
    void rebuildBuiltSlots();

    void computeNoteMap() noexcept;
    [[nodiscard]] int slotForNote (int noteNumber) const noexcept;
    [[nodiscard]] int firstNoteOfSlot (int slot) const noexcept;

    /** Counts hits from zero again, so a render from here on draws the same random
        values as any other render of the same MIDI (called on prepare). */
    void restartHitCounts() noexcept;

    /** Starts the slot mapped to a note-on. */
    void triggerNote (const juce::MidiMessage& noteOn);
    void handleMidiEvent (const juce::MidiMessage& message) override;
    void onEvent (int id, int value) override;

    [[nodiscard]] DrumSlot& slot (int index) noexcept { return *slots[(size_t) index]; }
    [[nodiscard]] SlotBus& slotBus (int index) noexcept { return *slotBuses[(size_t) index]; }
    [[nodiscard]] const TempoEcho& echo() const noexcept { return tempoEcho; }
    [[nodiscard]] bool reverbIsResting() const noexcept { return reverb.isResting(); }
    [[nodiscard]] MixStrip& strip (int index) noexcept { return *strips[(size_t) index]; }
    [[nodiscard]] const SequencerClock& sequencerClock() const noexcept { return clock; }

    /** True when the last block left the main outputs untouched (silent). */
    [[nodiscard]] bool mainWasSilent() const noexcept { return mainSilent; }
    /** Silent strips, groups and effects at rest are skipped (the default). Off,
        everything is processed every sub-block; the sound is the same either way. */
    void setSkipSilence (bool skip) noexcept { skipSilence = skip; }

    /** Starts a pattern from the sequencer page ("autoplay"), in sequencer mode. */
    void startFromPage (int pattern);
    /** Switches pattern while page play runs (from the next step). */
    void selectPattern (int pattern);

    void timerCallback() override;
    /** Message thread: makes the echo's lines resident once a group sends to it. */
    void makeEchoResidentIfUsed();

private:
    /** Builds the slots given, each for its kind, one per core, the kinds with the
        longest clouds first; returns when all are built. With `audioRunning` the
        builders run at idle priority and the caller only waits. */
    static void buildSideBySide (std::vector<std::pair<DrumSlot*, DrumKind>>& pending, bool audioRunning);
    void checkSampleRate();
    void renderSubBlock (juce::AudioBuffer<float>& out, int start, int count);
    void renderSequencerMode (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, int numSamples);
    void stepTrigger (bool noteOnPending);
    void stopSequencer();
    [[nodiscard]] bool hostIsPlaying() const;
    /** The start rule of a kick slot's buffer render: starts the maker voice and
        wakes the worker when no buffer voice plays and no render runs. */
    void startKickRenderIfAllowed (DrumSlot& slot);
    /** Offline: whether a hit may play the kick's buffer, rendering it first if it is stale. */
    bool kickBufferReadyOffline (KickParts& kick);
    void mixSubBlock (juce::AudioBuffer<float>& out, int start, int count);
    /** all-sound-off (`cut`): every hit fades out over 3 ms, the reverb and echo
        with it; all-notes-off: every hit tails off. Audio thread. */
    void silence (bool cut) noexcept;
    /** After an all-sound-off, the reverb's and echo's outputs fade to silence over
        3 ms; then both are emptied. */
    void fadeEffectOut (juce::AudioBuffer<float>& bus, int start, int count) noexcept;
    void updateMixGains() noexcept;

    ParameterArray& params;
    juce::AudioProcessor& processor;
    KitDescription& kit;
    SequencerData& sequencer;
    SequencerClock clock;
    std::atomic<juce::int64> refreshDueMs { 0 }; // the page refresh after a sequencer stop
    std::atomic<bool> samplesNeedReload { false };
    NoteSlotMap noteSlot {};

    juce::SynthesiserSound::Ptr sound;
    std::atomic<bool> ready { false };
    std::atomic<bool> mixGainsDirty { true };
    std::atomic<bool> slotsNeedRebuild { true };
    std::atomic<bool> rebuildingSlot { false };

    juce::AudioBuffer<float> groupBus1 { 2, busCapacity }, groupBus2 { 2, busCapacity };
    juce::AudioBuffer<float> reverbBus { 2, busCapacity }, echoBus { 2, busCapacity };
    // How far each of the four buses above was written in this block (cleared that
    // far at the next block's start), and whether each group sounded in the current
    // sub-block.
    std::array<int, 4> busWrittenUpTo { busCapacity, busCapacity, busCapacity, busCapacity };
    std::array<bool, 2> groupSounding { false, false };
    bool mainSilent = false;
    int effectsFadeLeft = 0, effectsFadeLength = 1;
    bool skipSilence = true;
    std::array<std::unique_ptr<MixStrip>, 3> strips;
    AllpassReverb reverb;
    TempoEcho tempoEcho;

    std::array<std::unique_ptr<DrumSlot>, numEngineSlots> slots;
    std::array<std::shared_ptr<SlotBus>, numEngineSlots> slotBuses;
};

} // namespace mavik
