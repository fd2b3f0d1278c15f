#include "dsp/Filters.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mavik
{

void HighPass2::process (float* samples, int count, double cornerHz) noexcept
{
    const double rate = ProcessWide::sampleRateD.load (std::memory_order_relaxed);
    if (count <= 0 || ! (cornerHz > 0.0) || cornerHz >= rate * 0.5)
        return;
    juce::SingleThreadedIIRFilter filter; // a fresh filter on one thread: no lock per call
    filter.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, cornerHz));
    filter.processSamples (samples, count);
}

} // namespace mavik
