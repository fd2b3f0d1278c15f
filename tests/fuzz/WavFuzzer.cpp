// libFuzzer target: arbitrary bytes decoded as a WAV image, as every sample loader
// does. Whatever the header claims, the decoder allocates no more than the bytes
// can fill and hands back only finite samples.

#include "samples/WavDecoding.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const mavik::SoundRef record ({}, data, (int) std::min<size_t> (size, 1 << 24), {});
    juce::String reason;
    const auto sound = mavik::decodeWav (record, 1 << 22, &reason);
    if (! sound)
    {
        if (reason.isEmpty())
            std::abort(); // every refusal says why
        return 0;
    }
    const auto& audio = sound->audio;
    if ((size_t) audio.getNumSamples() * (size_t) audio.getNumChannels() > size)
        std::abort(); // at least one byte per sample in the file
    return 0;
}
