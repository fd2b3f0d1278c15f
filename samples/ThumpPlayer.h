#pragma once

#include "core/EventHub.h"
#include "core/ParameterStore.h"
#include "samples/SoundRef.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace mavik
{

/** Plays the kick's "thump": the first 1 to 71 ms of a chosen sound, coloured by a
    one-pole filter, faded by a half cosine and scaled by "thump vol". */
class ThumpPlayer : public EventListener
{
public:
    /** What the player keeps of a sound: the fade never reads past 71 ms. */
    static constexpr int minimumLength = 9600;
    /** Longer files are cut here when they are decoded (for the peak that
        normalises them). */
    static constexpr int maximumFrames = 1 << 20;

    ThumpPlayer (ParamValue* allParams, std::shared_ptr<EventHub> hub, const juce::String& suffix, int slot);
    ~ThumpPlayer() override;

    void onEvent (int, int) override {}

    /** Re-arms the player for a note from the slot's thump vol, length and colour. */
    void start() noexcept;
    /** Writes the thump into out[0, count) while it lasts; leaves later samples
        alone. Returns how many samples it wrote (count while it goes on). */
    int render (float* out, int count) noexcept;
    [[nodiscard]] bool isFinished() const noexcept { return finished.load(); }
    [[nodiscard]] bool isLoaded() const noexcept { return loaded.load(); }

    /** Decodes the record and makes it current; a record that cannot be decoded
        leaves the player as it was. Passes the record on to the followers. */
    bool load (const SoundRef& record);
    /** Loads the all-sounds record of that exact name; does nothing if absent. */
    bool loadByName (const juce::String& name);
    /** Remembers the record and loads it unless it is the sound already loaded. */
    void choose (std::shared_ptr<const SoundRef> record);
    void addFollower (std::shared_ptr<ThumpPlayer> follower);
    /** Stops playing anything and lets go of the followers. */
    void unload();
    /** Converts the sound for a new sample rate (it is held at the rate it plays
        at). Allocates: never on the audio thread. */
    void rateChanged();
    /** The bytes of audio the player keeps. */
    [[nodiscard]] size_t bytesHeld() const;

    [[nodiscard]] SoundRef currentThump() const;
    [[nodiscard]] const juce::String& getPlayerName() const noexcept { return playerName; }
    /** A copy of the filtered sound, for drawing it. */
    [[nodiscard]] juce::AudioBuffer<float> filteredCopy() const;
    /** The first samples of channel 0 of the filtered sound, for drawing it. */
    [[nodiscard]] std::vector<float> filteredStart (int maxSamples) const;

private:
    void runColourFilter() noexcept;
    [[nodiscard]] static juce::AudioBuffer<float> atRate (const juce::AudioBuffer<float>& recordedSound, float rate);
    /** Converts `recordedSound` to `rate` outside the lock, then swaps it in with a
        fresh colour filter; `alsoUnderLock` runs inside the same lock. */
    template <typename Extra>
    void install (const juce::AudioBuffer<float>& recordedSound, float rate, Extra&& alsoUnderLock);
    /** Makes a sound prepared by load (its first samples, normalised) current. */
    void adopt (const SoundRef& record, const std::shared_ptr<const juce::AudioBuffer<float>>& prepared);

    juce::String playerName;
    ParamValue* slotParams;
    int slot;

    // Guards the buffers, positions and flags. One lock per player: the kick's
    // buffer renderer and the audio thread play different players, and a load
    // only holds it to swap in the decoded sound.
    mutable juce::CriticalSection lock;
    juce::AudioBuffer<float> source, filtered; // at sourceRate
    std::shared_ptr<const juce::AudioBuffer<float>> recorded; // as prepared, at 44.1 kHz
    float sourceRate = 44100.0f;
    double position = 0.0;
    float phase = 0.0f;
    float gain = 0.5f;
    float lengthSeconds = 0.01f;
    std::atomic<bool> finished { true }, needsFilter { true }, loaded { false };

    SoundRef current;
    std::shared_ptr<const SoundRef> chosen;
    std::vector<std::shared_ptr<ThumpPlayer>> followers;
};

} // namespace mavik
