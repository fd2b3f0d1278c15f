/*
 * Turns a length in seconds into a clamped sample count at the instance's rate, then renders both
 * envelope tables from their points.
 */
#include "samples/FlexCurves.h"

#include "core/ProcessWide.h"

namespace mavik
{

void FlexCurves::update()
{
    const ScopedInstanceClock instance (clock);
    const int length = lengthSamples.load();
    if (length <= 0)
        return;
    ampEnvelope.update (ampPoints, length);
    pitchEnvelope.update (pitchPoints, length);
}

void FlexCurves::setLength (float seconds)
{
    const ScopedInstanceClock instance (clock);
    if (seconds == lengthSeconds.load())
        return;
    lengthSeconds = seconds;
    // Stored before update(), which reads it back: 0.1 s at 44100 Hz gives 4410.
    lengthSamples = juce::jlimit (0, SplineEnvelope::capacity, (int) (ProcessWide::sampleRate.load() * seconds));
    update();
}

} // namespace mavik
