#include "samples/WavDecoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

namespace mavik
{

bool isRegularFile (const juce::String& path)
{
    struct stat info
    {
    };
    // stat follows symlinks: a link to a regular file is one. FIFOs, devices and
    // folders are never opened, so a load can neither hang nor read a device.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::optional<DecodedSound> decodeWav (const SoundRef& record, int maxFrames, juce::String* reason)
{
    auto failWith = [reason] (const juce::String& why) -> std::optional<DecodedSound> {
        if (reason != nullptr)
            *reason = why;
        return std::nullopt;
    };

    std::unique_ptr<juce::InputStream> stream;
    if (record.hasData())
        stream = std::make_unique<juce::MemoryInputStream> (record.data, (size_t) record.size, false);
    else if (record.path.isNotEmpty() && juce::File::isAbsolutePath (record.path))
    {
        const juce::File file (record.path);
        if (! file.exists())
            return failWith ("the file does not exist");
        if (! isRegularFile (record.path))
            return failWith ("it is not a regular file");
        auto fileStream = std::make_unique<juce::FileInputStream> (file);
        if (! fileStream->openedOk())
            return failWith ("it cannot be opened: " + fileStream->getStatus().getErrorMessage());
        stream = std::move (fileStream);
    }
    else
        return failWith ("there is no file or data to read");

    const auto streamBytes = stream->getTotalLength();
    if (streamBytes < 12)
        return failWith (streamBytes <= 0 ? "it is empty" : "it is too short to be a WAV file");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return failWith ("it is not a WAV file JUCE can read (no RIFF/WAVE header or an unknown encoding)");
    if (reader->numChannels == 0 || reader->numChannels > 64)
        return failWith ("it has " + juce::String (reader->numChannels) + " channels (1 to 64 are read)");
    const int bits = (int) reader->bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return failWith (juce::String (bits) + "-bit samples are not supported (8, 16, 24 and 32 bits are)");
    if (reader->lengthInSamples <= 0)
        return failWith ("it holds no audio frames (no data chunk, or an empty one)");
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6))
        return failWith ("its sample rate " + juce::String (reader->sampleRate) + " Hz is not one a sound is recorded at");

    // What the header claims is bounded by what the file holds: a few hundred
    // bytes that claim gigabytes of audio allocate only what they can fill.
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (bits / 8);
    const auto framesInFile = streamBytes / std::max<juce::int64> (1, bytesPerFrame);
    const int frames = (int) std::min<juce::int64> ({ reader->lengthInSamples, (juce::int64) maxFrames, framesInFile });
    if (frames <= 0)
        return failWith ("it is cut off before its first frame");

    DecodedSound sound;
    sound.fileSampleRate = reader->sampleRate;
    sound.fileFrames = reader->lengthInSamples;
    sound.audio.setSize ((int) reader->numChannels, frames);
    sound.audio.clear();
    reader->read (&sound.audio, 0, frames, 0, true, true);

    // A damaged file can decode to NaN or huge values; neither may reach a voice.
    for (int ch = 0; ch < sound.audio.getNumChannels(); ++ch)
    {
        auto* s = sound.audio.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
            if (! std::isfinite (s[i]))
                s[i] = 0.0f;
    }
    return sound;
}

} // namespace mavik
