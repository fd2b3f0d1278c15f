#pragma once

#include "engine/NoteMap.h"
#include "plugin/EventAggregator.h"
#include "plugin/KitDescription.h"
#include "plugin/ParameterStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace mavik
{

/** The drum engine of one instance: maps notes to slots and renders the kit.

    The slots, voices and mixer plug in here; until they exist the engine keeps
    the note map, follows sample-rate changes and renders silence. */
class BoltoSynthesizer : public EventListener
{
public:
    BoltoSynthesizer (ParameterArray& params,
                      std::shared_ptr<EventAggregator> hub,
                      juce::AudioProcessor& processor,
                      KitDescription& kit);
    ~BoltoSynthesizer() override;

    /** Renders one host block (at most 8096 samples) into the output buses. Audio thread. */
    void render (juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, int numSamples);

    /** Builds every slot marked for rebuilding; called from prepareToPlay. */
    void rebuildPendingSlots();

    /** Tells the engine that parameter block `block` changed (-1: everything). */
    void blockChanged (int block);

    /** Slot pan/volume gains are recomputed at the start of the next block. */
    void setMixGainsDirty() noexcept { mixGainsDirty = true; }

    void computeNoteMap() noexcept;
    [[nodiscard]] int slotForNote (int noteNumber) const noexcept;
    [[nodiscard]] int firstNoteOfSlot (int slot) const noexcept;

    void handleMidiEvent (const juce::MidiMessage& message);
    void onEvent (int id, int value) override;

private:
    /** Keeps the process-wide rate in step with this instance's host rate. */
    void checkSampleRate();

    ParameterArray& params;
    juce::AudioProcessor& processor;
    KitDescription& kit;
    NoteSlotMap noteSlot {};

    juce::CriticalSection engineLock;
    std::atomic<bool> ready { false };
    std::atomic<bool> mixGainsDirty { true };
    std::atomic<bool> slotsNeedRebuild { true };
    std::atomic<bool> rebuildingSlot { false };
};

} // namespace mavik
