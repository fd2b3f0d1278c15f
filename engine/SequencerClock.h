#pragma once

#include "engine/SequencerData.h"
#include "dsp/VoiceRandom.h"

#include <juce_core/juce_core.h>

namespace mavik
{

/** The sequencer's position and timing inside the engine. The engine drives it
    from its render loop; this class only keeps the arithmetic of steps and swing. */
class SequencerClock
{
public:
    explicit SequencerClock (SequencerData& data) : data (data) {}

    /** The tempo the host plays held to 20-999 bpm, or 0 when it gives none. */
    [[nodiscard]] static double playedTempo() noexcept;
    static constexpr double minimumTempo = 20.0, maximumTempo = 999.0;
    /** Length of a sixteenth note in samples at the played tempo and the rate. */
    [[nodiscard]] static double stepLength() noexcept;

    void startPattern (int note) noexcept;
    void stop() noexcept;
    /** Recomputes the swing from the shuffle; only on even patterns, as designed. */
    void updateSwing() noexcept;
    void selectPattern (int p) noexcept;

    /** Samples until the next step is due (at least 1), or `limit` when stopped
        or when no step falls inside it. */
    [[nodiscard]] int samplesUntilNextStep (int limit) const noexcept;
    /** Moves the clock on by a rendered piece; handles the end of the pattern.
        `hostPlaying` decides whether page play loops. */
    void advance (int samples, bool hostPlaying) noexcept;
    /** Whether a step is due now (the engine then fires it and calls scheduleNext). */
    [[nodiscard]] bool stepDue() const noexcept { return running && samplesToNextStep <= 0.0; }
    [[nodiscard]] int currentStep() const noexcept { return (int) (stepPos + 0.01); }
    /** Adds the next interval to the countdown, with swing on alternate steps. */
    void scheduleNext() noexcept;

    /** Whether slot i fires at the current step (draws the extra/skip chances). */
    [[nodiscard]] bool slotFires (int slot, bool& open) noexcept;
    /** Tells the sequencer page where playback is. */
    void publishPosition() noexcept;

    [[nodiscard]] bool isRunning() const noexcept { return running; }
    [[nodiscard]] int getPattern() const noexcept { return pattern.load(); }
    [[nodiscard]] double getStepPos() const noexcept { return stepPos; }
    [[nodiscard]] int getSwingSamples() const noexcept { return swingSamples; }

private:
    SequencerData& data;
    bool running = false;
    // The position is derived from the samples elapsed in the pattern rather than
    // summed step fractions: a sum drifts, and a step due exactly on a boundary
    // (step 16 at 88200 samples) would then fire a sample late.
    double elapsed = 0.0;
    double stepPos = 0.0;
    std::atomic<int> pattern { 0 };
    double samplesToNextStep = 0.0;
    int swingSamples = 0;
    VoiceRandom random { 0x5eedu }; // the same fills and skips in every render
};

} // namespace mavik
