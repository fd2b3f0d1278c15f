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

    GrainCloud (std::shared_ptr<EventHub> hub, const SoundRef& record, bool isLayer, int length, float positionStep);

    /** Rebuilds the cloud from another sound; the same name and path do nothing. */
    void load (const SoundRef& record);
    /** The all-sounds record named exactly `name`, else the first containing it. */
    bool loadByName (const juce::String& name);

    [[nodiscard]] std::shared_ptr<const Cloud> cloud() const noexcept { return std::atomic_load (&currentCloud); }
    [[nodiscard]] int length() const noexcept { return cloudLength; }
    [[nodiscard]] bool isReady() const noexcept { return ready.load(); }
    [[nodiscard]] const SoundRef& currentRecord() const noexcept { return current; }

    void addFollower (std::shared_ptr<GrainCloud> follower);
    void clearFollowers() { followers.clear(); }

private:
    bool rebuild (juce::AudioBuffer<float>& source);
    void buildCloud (Cloud& target, const juce::AudioBuffer<float>& source);
    void publish (std::unique_ptr<Cloud> newCloud);
    [[nodiscard]] bool isHat6Or7() const { return current.name.contains ("hat6") || current.name.contains ("hat7"); }

    std::shared_ptr<EventHub> hub;
    int cloudLength;
    float spacing = 0.25f;
    float positionStep;
    bool isLayer;
    SoundRef current, fallback;
    std::atomic<bool> ready { false };
    std::shared_ptr<const Cloud> currentCloud;
    std::vector<std::shared_ptr<const Cloud>> retired;
    std::vector<std::shared_ptr<GrainCloud>> followers;
    unsigned randomSeed;
};

} // namespace mavik
