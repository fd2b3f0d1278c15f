#pragma once

#include "core/DrumKind.h"
#include "voices/BaseVoice.h"
#include "voices/KickBufferVoice.h"
#include "voices/KickBuffer.h"
#include "voices/KickRenderThread.h"
#include "voices/MetalOscillatorBank.h"
#include "core/TaskTimer.h"
#include "engine/SlotBus.h"
#include "core/ParameterStore.h"

#include <atomic>
#include <memory>
#include <vector>

namespace mavik
{

class KickVoice;
class ThumpPlayer;
class GrainCloud;
class SampleSource;
struct FlexCurves;
class EventHub;

/** What a kick slot owns beside its live voices: its thump choice, the
    pre-rendered buffer with its maker voice, buffer voices and worker thread. */
struct KickParts
{
    ~KickParts();

    std::shared_ptr<ThumpPlayer> thumpPlayer;
    std::shared_ptr<KickBuffer> buffer;
    std::shared_ptr<KickVoice> maker;
    std::vector<std::shared_ptr<KickBufferVoice>> bufferVoices;
    std::unique_ptr<KickRenderThread> thread;
    std::atomic<juce::int64> validFrom { 0 }; // wall-clock ms before which buffer voices are not used

    /** The buffer holds the current sound at this rate and may be played. */
    [[nodiscard]] bool bufferPlayable() const noexcept;
};

/** One drum of the kit: the voices of its kind and the sound sources they share.

    Lock order: slotLock, buildLock, renderTryLock, and voiceLock innermost. A
    rebuild holds the first three for its whole length; the audio thread only
    try-locks slotLock and renderTryLock, so it skips a slot being rebuilt instead
    of waiting for it.

    A slot is a task timer as the design's slots are; nothing in this build
    schedules a callback on one, so its timer never starts and costs nothing. */
class DrumSlot : public TaskTimer
{
public:
    DrumSlot() = default;
    ~DrumSlot() override;

    void setIndex (int index);
    void setHub (std::shared_ptr<EventHub> hub) { slotHub = std::move (hub); }
    [[nodiscard]] const std::shared_ptr<EventHub>& getHub() const noexcept { return slotHub; }
    /** Points the slot at its block of the whole parameter array. */
    void setParams (ParamValue* allParams);
    [[nodiscard]] bool isReady() const noexcept { return ready.load() && paramsSet; }

    /** Rebuilds the slot for a kind: drops its voices, builds the new ones, writes
        the kind's defaults into the slot's parameters. Message thread. */
    void setKind (DrumKind kind);
    /** Builds the empty-slot voice without counting as a user build (construction). */
    void makeEmpty();
    /** Stops and drops every voice and shared source. Takes the slot's locks. */
    void clear();

    /** Sends the sounding hits into tail-off and picks a free voice (a kick's
        buffer voice when `playBuffer`: the caller found its buffer current), or none.
        Call with slotLock (try-locked) and voiceLock held. */
    [[nodiscard]] juce::SynthesiserVoice* takeFreeVoiceLocked (bool playBuffer) noexcept;

    /** Sends every sounding hit into its tail-off, as a new hit of the slot does
        (a hit whose next request would end it fades out over 3 ms instead). Call
        with slotLock (try-locked) and voiceLock held. */
    void tailOffAllLocked() noexcept;
    /** Fades every sounding hit out over 3 ms (the host's all-sound-off). Call with
        renderTryLock held. */
    void cutAllLocked() noexcept;

    /** Renders every active voice (and buffer voice) additively into the slot's
        buffer over [start, start + count). Call with renderTryLock held. */
    void renderVoicesLocked (SlotBus& target, int start, int count) noexcept;

    /** False once a render found nothing of the slot left sounding (no hit, no cut
        tail), true again from its next hit: the engine passes it by meanwhile. Any
        thread; hits start only on the audio thread, which also renders. */
    [[nodiscard]] bool maySound() const noexcept { return mayBeSounding.load (std::memory_order_acquire); }
    /** Whether the slot has a kick's buffer parts, which the render path tends even
        while nothing sounds. Any thread. */
    [[nodiscard]] bool holdsKick() const noexcept { return kickHeld.load (std::memory_order_acquire); }

    void sampleRateChanged();
    /** Converts the slot's held sounds for the current rate (after a rate change
        the audio thread saw, which never converts). Message thread. */
    void convertSoundsForRate();

    /** Stops every hit at once, without a tail (its output was not a number, or the
        host asked for silence). Call with renderTryLock or slotLock held. */
    void silenceLocked() noexcept;

    [[nodiscard]] DrumKind getKind() const noexcept { return kind.load(); }
    [[nodiscard]] int getIndex() const noexcept { return slotIndex; }
    [[nodiscard]] bool wasBuiltSinceConstruction() const noexcept { return builtSinceConstruction.load(); }
    [[nodiscard]] ParamValue* getAllParams() const noexcept { return allParams; }
    [[nodiscard]] ParamValue* getParams() const noexcept { return params; }
    [[nodiscard]] int numVoices() const;

    // Filled by the voice factory while the slot is being rebuilt (its locks held).
    std::vector<std::shared_ptr<BaseVoice>>& voiceList() noexcept { return voices; }
    void setKickParts (std::unique_ptr<KickParts> parts)
    {
        kick = std::move (parts);
        kickHeld.store (kick != nullptr, std::memory_order_release);
    }
    void addGrainCloud (std::shared_ptr<GrainCloud> cloud) { grains.push_back (std::move (cloud)); }
    /** Builds the clouds whose first sound is still pending. */
    void buildGrainClouds();
    void setSampleSource (std::shared_ptr<SampleSource> source) { sample = std::move (source); }
    void setFlexCurves (std::shared_ptr<FlexCurves> curves) { flex = std::move (curves); }
    /** Waits for the flex curves' tables being drawn, if any (offline renders only;
        the caller holds slotLock, so the slot is not being rebuilt). */
    void finishCurveRendersLocked() const;
    /** The oscillator bank a hi-hat or cymbal slot's voices share. */
    void setMetalBank (std::shared_ptr<MetalOscillatorBank> bank) { metalBank = std::move (bank); }

    // What the state, the editor and the tools read and change. Each takes the
    // build lock, so it never sees a slot half rebuilt; null when the kind has none.
    [[nodiscard]] std::shared_ptr<ThumpPlayer> kickThumpPlayer() const;
    [[nodiscard]] std::shared_ptr<KickBuffer> kickBuffer() const;
    /** The grain cloud a page or a state names (a snare's first leads the others). */
    [[nodiscard]] std::shared_ptr<GrainCloud> leadGrainCloud() const;
    [[nodiscard]] std::vector<std::shared_ptr<GrainCloud>> grainClouds() const;
    [[nodiscard]] std::shared_ptr<SampleSource> sampleSource() const;
    [[nodiscard]] std::shared_ptr<FlexCurves> flexCurves() const;

    /** The kick's buffer parts, for the engine's render path and for tests. */
    [[nodiscard]] KickParts* kickParts() noexcept { return kick.get(); }

    /** Marks the kick buffer stale (a kick slot's sound changed). Safe from any
        thread; skipped while the slot is being rebuilt, which renders anyway. */
    void kickSoundChanged() noexcept;

    void timerCallback() override;

private:
    // The engine's render and note paths take these directly, in this order.
    friend class DrumEngine;
    mutable juce::CriticalSection slotLock, buildLock, voiceLock, renderTryLock;

    void rebuildLocked (DrumKind newKind);
    void clearLocked();
    /** Ends a hit that a new one needs the voice of: its next few milliseconds are
        rendered now, faded out, and played from the cut tail. */
    void cutWithFadeLocked (juce::SynthesiserVoice& voice) noexcept;
    void addCutTail (SlotBus& target, int start, int count) noexcept;

    static constexpr int cutTailCapacity = 2048;
    juce::AudioBuffer<float> cutTail { 2, cutTailCapacity };
    int cutTailLength = 0, cutTailPos = 0;
    std::atomic<bool> mayBeSounding { false }, kickHeld { false };

    std::vector<std::shared_ptr<BaseVoice>> voices;
    std::unique_ptr<KickParts> kick;
    std::vector<std::shared_ptr<GrainCloud>> grains;
    std::shared_ptr<MetalOscillatorBank> metalBank;
    juce::uint32 hitCount = 0; // since the engine was prepared; seeds each hit's random draws
    std::shared_ptr<SampleSource> sample;
    std::shared_ptr<FlexCurves> flex;
    std::shared_ptr<EventHub> slotHub;
    std::atomic<DrumKind> kind { DrumKind::empty };
    int slotIndex = -1;
    ParamValue* allParams = nullptr;
    ParamValue* params = nullptr;
    bool paramsSet = false;
    std::atomic<bool> ready { false };
    std::atomic<bool> builtSinceConstruction { false };
};

} // namespace mavik
