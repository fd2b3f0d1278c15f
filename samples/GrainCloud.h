#pragma once

#include "core/EventHub.h"
#include "samples/SoundRef.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace mavik
{

/** A grain cloud cut from a sound: hundreds of short Hann-windowed, normalised
    slices overlapped at random spacing, filtered and limited, several seconds long.
    Hi-hat, cymbal and snare voices read it from random start points.

    Voices take the current cloud at note start (`cloud()`); a rebuild makes a new
    one and swaps it in, so a voice never reads a half-built cloud, and clouds are
    only ever freed on the thread that loads sounds. */
class GrainCloud
{
public:
    static constexpr int hatLength = 192000;
    static constexpr int cymbalLength = 384000;
    static constexpr float hatPositionStep = 0.4f;
    static constexpr float cymbalPositionStep = 0.2857143f;
    static constexpr int grainSize = 383;
    /** Longer sources are cut here; grains are taken from the first seconds anyway. */
    static constexpr int maximumSourceFrames = 1 << 21;

    using Cloud = juce::AudioBuffer<float>;

    /** A cloud of `record` (a built-in hat when empty). A plain cloud (`isLayer`)
        is one pass of grains; otherwise four more passes are mixed in quietly.
        `deferred` leaves the first build to `ensureBuilt` or to the first `load`,
        so a slot that picks its own sound right away builds only that one. */
    GrainCloud (std::shared_ptr<EventHub> hub, const SoundRef& record, bool isLayer, int length, float positionStep, bool deferred = false);

    /** Builds the sound given at construction if nothing has been built yet. */
    void ensureBuilt();

    /** Rebuilds the cloud from another sound; the same name and path do nothing.
        Clouds of the same sound and shape are built once in the process and shared. */
    void load (const SoundRef& record);
    /** Makes the cloud again for the current sample rate, if it was made for
        another. Allocates: off the audio thread. */
    void rateChanged();
    /** The all-sounds record named exactly `name`, else the first containing it. */
    bool loadByName (const juce::String& name);

    [[nodiscard]] std::shared_ptr<const Cloud> cloud() const noexcept { return std::atomic_load (&currentCloud); }
    [[nodiscard]] int length() const noexcept { return cloudLength; }
    [[nodiscard]] bool isReady() const noexcept { return ready.load(); }
    [[nodiscard]] const SoundRef& currentRecord() const noexcept { return current; }

    void addFollower (std::shared_ptr<GrainCloud> follower);
    void clearFollowers() { followers.clear(); }

private:
    /** The cloud of `record` for this shape, with or without its layers: from the
        process-wide cache, or built. Nothing when the sound is unusable. */
    [[nodiscard]] std::shared_ptr<const Cloud> makeCloud (const SoundRef& record, bool layered) const;
    /** The cloud at the rate its sound is recorded at (44.1 kHz). */
    [[nodiscard]] std::shared_ptr<Cloud> makeRecordedCloud (const SoundRef& record, bool layered) const;
    /** Filters and limits a decoded sound as every pass needs it; false if unusable. */
    static bool prepareSource (juce::AudioBuffer<float>& source);
    /** Lays one pass of grains of `source` into a channel of `target`, unfiltered. */
    void spreadGrains (Cloud& target, const juce::AudioBuffer<float>& source, unsigned seed, int channel = 0) const;
    void publish (std::shared_ptr<const Cloud> newCloud);
    [[nodiscard]] static bool isHat6Or7 (const SoundRef& r) { return r.name.contains ("hat6") || r.name.contains ("hat7"); }
    [[nodiscard]] unsigned seedOfPass (int pass) const noexcept;

    std::shared_ptr<EventHub> hub;
    int cloudLength;
    float spacing = 0.25f;
    float positionStep;
    bool isLayer;
    SoundRef current;
    std::atomic<bool> ready { false };
    std::shared_ptr<const Cloud> currentCloud;
    std::vector<std::shared_ptr<const Cloud>> retired;
    std::vector<std::shared_ptr<GrainCloud>> followers;
    SoundRef pendingFirst; // the deferred first sound
    bool firstPending = false;
    bool currentLayered = false;
    float cloudRate = 0.0f; // the rate the cloud was made for
};

} // namespace mavik
