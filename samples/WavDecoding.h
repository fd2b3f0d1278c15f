#pragma once

#include "samples/SoundRef.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace mavik
{

/** A decoded sound: every channel of the file, at most `maxFrames` frames. */
struct DecodedSound
{
    juce::AudioBuffer<float> audio;
    double fileSampleRate = 44100.0;
    juce::int64 fileFrames = 0;
};

/** Decodes a record's WAV image or WAV file with a WAV-only reader. Nothing for a
    record with neither, a file that is not a readable WAV, or a WAV with no frames.
    Long files are cut at `maxFrames`. */
[[nodiscard]] std::optional<DecodedSound> decodeWav (const SoundRef& record, int maxFrames);

} // namespace mavik
