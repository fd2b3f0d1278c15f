#include "samples/WavDecoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace mavik
{

std::optional<DecodedSound> decodeWav (const SoundRef& record, int maxFrames)
{
    std::unique_ptr<juce::InputStream> stream;
    if (record.hasData())
        stream = std::make_unique<juce::MemoryInputStream> (record.data, (size_t) record.size, false);
    else if (record.path.isNotEmpty() && juce::File::isAbsolutePath (record.path))
    {
        const juce::File file (record.path);
        if (! file.existsAsFile())
            return std::nullopt;
        auto fileStream = std::make_unique<juce::FileInputStream> (file);
        if (! fileStream->openedOk())
            return std::nullopt;
        stream = std::move (fileStream);
    }
    else
        return std::nullopt;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > 64 || reader->lengthInSamples <= 0)
        return std::nullopt;

    DecodedSound sound;
    sound.fileSampleRate = reader->sampleRate;
    sound.fileFrames = reader->lengthInSamples;
    const int frames = (int) std::min<juce::int64> (reader->lengthInSamples, maxFrames);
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
