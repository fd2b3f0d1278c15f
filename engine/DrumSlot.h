#pragma once

#include "engine/BaseVoice.h"
#include "engine/ExtendedTimer.h"
#include "engine/InstrumentBuffer.h"
#include "plugin/ParameterStore.h"

#include <atomic>
#include <memory>
#include <vector>

namespace mavik
{

/** One drum of the kit: the voices of its kind and the sound sources they share.

    Lock order: slotLock, buildLock, renderTryLock, and voiceLock innermost. A
    rebuild holds the first three for its whole length; the audio thread only
    try-locks slotLock and renderTryLock, so it skips a slot being rebuilt instead
    of waiting for it. */
class DrumSlot : public ExtendedTimer
{
public:
    DrumSlot() = default;
    ~DrumSlot() override;

    void setIndex (int index);
    /** Points the slot at its block of the whole parameter array. */
    void setParams (ParamValue* allParams);
    [[nodiscard]] bool isReady() const noexcept { return ready.load() && paramsSet; }

    /** Rebuilds the slot for a kind: drops its voices, builds the new ones, writes
        the kind's defaults into the slot's parameters. Message thread. */
    void setKind (int kind);
    /** Builds the empty-slot voice without counting as a user build (construction). */
    void makeEmpty();
    /** Stops and drops every voice and shared source. Takes the slot's locks. */
    void clear();

    /** Sends the sounding hits into tail-off and picks a free voice, or none.
        Call with slotLock (try-locked) and voiceLock held. */
    [[nodiscard]] BaseVoice* takeFreeVoiceLocked() noexcept;

    /** Renders every active voice additively into the slot's buffer over
        [start, start + count). Skips the whole slot while it is being rebuilt. */
    void renderVoices (InstrumentBuffer& target, int start, int count) noexcept;

    void sampleRateChanged();

    [[nodiscard]] int getKind() const noexcept { return kind.load(); }
    [[nodiscard]] int getIndex() const noexcept { return slotIndex; }
    [[nodiscard]] bool wasBuiltSinceConstruction() const noexcept { return builtSinceConstruction.load(); }
    [[nodiscard]] ParamValue* getAllParams() const noexcept { return allParams; }
    [[nodiscard]] ParamValue* getParams() const noexcept { return params; }
    [[nodiscard]] int numVoices() const;
    /** The slot's voices, for the factory and the editor; not for the audio thread. */
    std::vector<std::shared_ptr<BaseVoice>>& voiceList() noexcept { return voices; }

    void timerCallback() override;

    juce::CriticalSection slotLock, buildLock, voiceLock, renderTryLock;

private:
    void rebuildLocked (int newKind);
    void clearLocked();

    std::vector<std::shared_ptr<BaseVoice>> voices;
    std::atomic<int> kind { 7 };
    int slotIndex = -1;
    ParamValue* allParams = nullptr;
    ParamValue* params = nullptr;
    bool indexSet = false, paramsSet = false;
    std::atomic<bool> ready { false };
    std::atomic<bool> builtSinceConstruction { false };
};

} // namespace mavik
