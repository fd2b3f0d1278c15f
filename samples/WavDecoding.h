#pragma once

#include "samples/SoundRef.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace mavik
{

/** The largest sample magnitude a decoded sound holds (+18 dB over full scale). */
constexpr float maximumSampleLevel = 8.0f;

/** A decoded sound: every channel of the file, at most `maxFrames` frames. */
struct DecodedSound
{
    juce::AudioBuffer<float> audio;
    double fileSampleRate = 44100.0;
    juce::int64 fileFrames = 0;
};

/** Decodes a record's WAV image or WAV file with a WAV-only reader. Nothing for a
    record with neither, a path that is not a regular file, a file that is not a
    readable WAV, or a WAV with no frames; `reason` then says why. Long files are
    cut at `maxFrames`, and no header makes it allocate more than the file holds.
    At most `maxChannels` channels are decoded, the first ones. */
[[nodiscard]] std::optional<DecodedSound> decodeWav (const SoundRef& record, int maxFrames, juce::String* reason = nullptr,
                                                     int maxChannels = 64);

/** A path that names a regular file (after symlinks): never a FIFO, a device or a folder. */
[[nodiscard]] bool isRegularFile (const juce::String& path);

} // namespace mavik
