/*
 * Keeps the time of a running pattern in samples and decides which slots sound at a step. Two
 * counts run side by side: elapsed gives the unswung position stepPos, and samplesToNextStep runs
 * down to the next step, swing included. startPattern sets both to zero, so step 0 is due at once;
 * advance moves both, and scheduleNext adds the wait for the following step. Changes of pattern
 * and position are published to the shared data.
 */
#include "engine/SequencerClock.h"

#include "core/ProcessWide.h"

#include <cmath>

namespace mavik
{

double SequencerClock::playedTempo() noexcept
{
    // A tempo of 0 (or none a host could mean) makes the step infinitely long:
    // nothing after step 0 comes due. Any other is held to the tempos music is
    // played at, so that a step always spans many samples.
    const double bpm = ProcessWide::hostBpm.load();
    return bpm > 0.0 && std::isfinite (bpm) ? juce::jlimit (minimumTempo, maximumTempo, bpm) : 0.0;
}

// At 120 bpm and 48000 Hz there are 8 steps a second, so a step is 6000 samples.
double SequencerClock::stepLength() noexcept
{
    const double bpm = playedTempo();
    return bpm > 0.0 ? ProcessWide::sampleRateD.load() / (bpm * 4.0 / 60.0) : std::numeric_limits<double>::infinity();
}

void SequencerClock::startPattern (int note) noexcept
{
    stepPos = 0.0;
    elapsed = 0.0;
    running = true;
    samplesToNextStep = 0.0;
    // The second modulo brings negative notes into range: -1 gives the last pattern.
    pattern = ((note % SequencerData::numPatterns) + SequencerData::numPatterns) % SequencerData::numPatterns;
    updateSwing();
    publishPosition();
}

void SequencerClock::publishPosition() noexcept
{
    data.playingPattern.store (running ? pattern.load() : -1, std::memory_order_relaxed);
    data.playPosition.store ((float) stepPos, std::memory_order_relaxed);
}

void SequencerClock::stop() noexcept
{
    stepPos = 0.0;
    elapsed = 0.0;
    running = false;
    data.pagePlay = false;
    publishPosition();
}

// An odd pattern, or no tempo, keeps the swing computed before.
void SequencerClock::updateSwing() noexcept
{
    const double bpm = playedTempo();
    if (pattern % 2 != 0 || ! (bpm > 0.0))
        return;
    swingSamples = (int) (std::pow (0.8 * (double) data.shuffle.load(), 1.4) * ProcessWide::sampleRateD.load() / (bpm * 4.0 / 60.0));
}

// The position is kept, so the new pattern goes on from the same step.
void SequencerClock::selectPattern (int p) noexcept
{
    if (running && data.pagePlay.load() && p >= 0 && p < SequencerData::numPatterns)
    {
        pattern = p;
        publishPosition();
    }
}

int SequencerClock::samplesUntilNextStep (int limit) const noexcept
{
    if (! running || samplesToNextStep > (double) limit)
        return limit;
    // Rounded up, so 10.2 waits 11 samples and the -0.8 left over carries into the next wait. At
    // least 1, so the caller gets on even when a step is overdue.
    return std::max (1, std::min (limit, (int) std::ceil (samplesToNextStep)));
}

void SequencerClock::advance (int samples, bool hostPlaying) noexcept
{
    if (! running)
        return;
    const double length = stepLength();
    samplesToNextStep -= samples;
    if (! std::isfinite (length))
        return;
    elapsed += samples;
    stepPos = elapsed / length;
    if (stepPos >= (double) SequencerData::stepsPerPattern)
    {
        const bool loop = (data.pagePlay.load() && ! hostPlaying) || data.playMode.load() == 1;
        if (data.pagePlay.load() && ! hostPlaying)
            updateSwing();
        if (loop)
        {
            // Taking off one pattern's length keeps the overshoot: 30 samples past the end becomes
            // 30 samples into the next pass.
            elapsed -= SequencerData::stepsPerPattern * length;
            stepPos = elapsed / length;
        }
        else
        {
            running = false;
        }
    }
    publishPosition();
}

void SequencerClock::scheduleNext() noexcept
{
    const double length = stepLength();
    // A clock that fell more than a step behind (a tempo jump) starts counting
    // afresh rather than owing steps without end.
    if (samplesToNextStep < -length)
        samplesToNextStep = 0.0;
    const bool swingOn = data.shuffle.load() > 0.005f;
    // With 6000-sample steps and a swing of 1663, the wait is 7663 after an even step and 4337
    // after an odd one, so each pair still takes 12000.
    if (! swingOn)
        samplesToNextStep += length;
    else if (((int) stepPos) % 2 == 0)
        samplesToNextStep += length + swingSamples;
    else
        samplesToNextStep += length - swingSamples;
}

// The extra chance is drawn first and overrides both the skip chance and an empty cell: at 0.25 a
// draw of 8000 (0.244) fires, while 9000 (0.275) goes on to the skip draw. The open flag is set
// whatever the result.
bool SequencerClock::slotFires (int slot, bool& open) noexcept
{
    const auto& cell = data.cells[(size_t) SequencerData::cellIndex (pattern, currentStep(), slot)];
    open = cell.open.load();
    const float extra = data.extraChance[(size_t) slot].load();
    if (extra > 0.0f && (float) random.next15() / 32767.0f < extra)
        return true;
    const float skip = data.skipChance[(size_t) slot].load();
    if (skip > 0.0f && (float) random.next15() / 32767.0f < skip)
        return false;
    return cell.trigger.load();
}

} // namespace mavik
