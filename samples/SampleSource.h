#pragma once

#include "core/ProcessWide.h"
#include "samples/SoundRef.h"
#include "dsp/SplineEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace mavik
{

/** A sample slot's sound: the chosen WAV decoded at the host rate, shaped by the
    slot's drawn amplitude curve. Loading, resampling and baking happen on the
    loading thread; voices take the baked sound at a note start and keep it for
    the hit, so a new load never stalls or tears a sounding hit. */
class SampleSource
{
public:
    static constexpr int maxFrames = 960000;

    struct Baked
    {
        juce::AudioBuffer<float> audio; // the playable copy
        int length = 0;
        int channels = 0;
    };

    SampleSource();

    /** Decodes a record (embedded, in-memory or a file) for the current rate; the
        same record again does nothing unless forced. False when it cannot be
        decoded: the record stays current and hits then end at once. */
    bool loadSample (const SoundRef& record, bool force = false);
    /** Plays nothing again, as before a first sample (an undone first choice). */
    void clearSample();
    /** Shapes the sample with the curve (on) or plays it as it is (off). */
    void setUseEnvelope (bool on);
    /** Re-renders the curve from the slot's points and re-bakes. */
    void curveChanged();

    [[nodiscard]] std::shared_ptr<const Baked> baked() const noexcept { return std::atomic_load (&current); }
    [[nodiscard]] const SoundRef& record() const noexcept { return loaded; }
    [[nodiscard]] bool useEnvelope() const noexcept { return envelopeOn; }

    PointArray points {};
    SplineEnvelope envelope;
    /** The instance it was built in: loads from its page run at that instance's rate. */
    InstanceClock* const clock = ScopedInstanceClock::current();
    /** Where the last hit is, 0-1 of the sample, or -1 when none sounds (for the page's cursor). */
    std::atomic<float> playPosition { -1.0f };
    juce::String rememberedFolder;

private:
    void bake();
    void publish (std::shared_ptr<const Baked> next);

    SoundRef loaded;
    juce::AudioBuffer<float> sample;
    int sampleLength = 0;
    bool envelopeOn = true;
    std::shared_ptr<const Baked> current;
    std::vector<std::shared_ptr<const Baked>> retired;
};

} // namespace mavik
