#include "samples/WavDecoding.h"

#include <cstring>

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

namespace
{
/** A header held in memory followed by a stretch of another stream. */
class JoinedStream final : public juce::InputStream
{
public:
    JoinedStream (juce::MemoryBlock headBytes, std::unique_ptr<juce::InputStream> rest)
        : head (std::move (headBytes)), tail (std::move (rest))
    {
    }

    juce::int64 getTotalLength() override { return (juce::int64) head.getSize() + tail->getTotalLength(); }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), p);
        return true;
    }
    int read (void* dest, int bytes) override
    {
        auto* out = static_cast<char*> (dest);
        int done = 0;
        const auto headSize = (juce::int64) head.getSize();
        if (position < headSize && bytes > 0)
        {
            const int n = (int) std::min<juce::int64> (bytes, headSize - position);
            std::memcpy (out, static_cast<const char*> (head.getData()) + position, (size_t) n);
            done = n;
            position += n;
        }
        if (done < bytes && position >= headSize)
        {
            tail->setPosition (position - headSize);
            const int n = tail->read (out + done, bytes - done);
            if (n > 0)
            {
                done += n;
                position += n;
            }
        }
        return done;
    }

private:
    juce::MemoryBlock head;
    std::unique_ptr<juce::InputStream> tail;
    juce::int64 position = 0;
};

void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

/** The file's first "fmt " chunk and its "data" chunk, and nothing else, as a plain
    RIFF WAVE stream. JUCE's reader also parses every metadata chunk it meets, and
    one of those parsers reads past its buffer on a crafted iXML chunk; it never
    sees them. Sizes are bounded by what the file holds. On failure says why. */
std::unique_ptr<juce::InputStream> plainWave (std::unique_ptr<juce::InputStream> in, juce::String& why)
{
    char id[4] {};
    const auto total = in->getTotalLength();
    if (in->read (id, 4) != 4)
        return nullptr;
    const bool rf64 = std::memcmp (id, "RF64", 4) == 0;
    in->skipNextBytes (4);
    char wave[4] {};
    if (! (rf64 || std::memcmp (id, "RIFF", 4) == 0) || in->read (wave, 4) != 4 || std::memcmp (wave, "WAVE", 4) != 0)
    {
        why = "it is not a WAV file (no RIFF/WAVE header)";
        return nullptr;
    }

    juce::MemoryBlock format;
    juce::int64 dataStart = -1, dataSize = 0, longDataSize = -1;
    for (juce::int64 pos = 12; pos + 8 <= total;)
    {
        in->setPosition (pos);
        if (in->read (id, 4) != 4)
            break;
        const auto size = (juce::int64) (juce::uint32) in->readInt();
        if (rf64 && std::memcmp (id, "ds64", 4) == 0 && size >= 16)
        {
            in->skipNextBytes (8);
            longDataSize = in->readInt64();
        }
        else if (std::memcmp (id, "fmt ", 4) == 0 && format.isEmpty())
        {
            if (size < 16 || size > 1024)
            {
                why = "its format chunk is " + juce::String (size) + " bytes long (16 to 1024 are read)";
                return nullptr;
            }
            format.setSize ((size_t) size);
            if (in->read (format.getData(), (int) size) != (int) size)
                break;
        }
        else if (std::memcmp (id, "data", 4) == 0)
        {
            dataStart = pos + 8;
            dataSize = rf64 && size == 0xffffffff && longDataSize >= 0 ? longDataSize : size;
            break;
        }
        pos += 8 + size + (size & 1);
    }
    if (format.isEmpty())
    {
        why = "it has no format chunk";
        return nullptr;
    }
    const int channels = (int) juce::ByteOrder::littleEndianShort (static_cast<const char*> (format.getData()) + 2);
    if (channels == 0 || channels > 64)
    {
        why = "it has " + juce::String (channels) + " channels (1 to 64 are read)";
        return nullptr;
    }
    if (dataStart < 0)
    {
        why = "it holds no audio frames (no data chunk)";
        return nullptr;
    }
    dataSize = juce::jlimit ((juce::int64) 0, std::min<juce::int64> (total - dataStart, 0x7ffffff0), dataSize);

    juce::MemoryOutputStream header;
    const auto formatSize = (juce::uint32) format.getSize();
    header.write ("RIFF", 4);
    put32 (header, (juce::uint32) (4 + 8 + formatSize + (formatSize & 1) + 8 + dataSize));
    header.write ("WAVEfmt ", 8);
    put32 (header, formatSize);
    header.write (format.getData(), format.getSize());
    if (formatSize & 1)
        header.writeByte (0);
    header.write ("data", 4);
    put32 (header, (juce::uint32) dataSize);
    auto body = std::make_unique<juce::SubregionStream> (in.release(), dataStart, dataSize, true);
    return std::make_unique<JoinedStream> (header.getMemoryBlock(), std::move (body));
}
} // namespace

std::optional<DecodedSound> decodeWav (const SoundRef& record, int maxFrames, juce::String* reason, int maxChannels)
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

    juce::String why;
    stream = plainWave (std::move (stream), why);
    if (stream == nullptr)
        return failWith (why.isNotEmpty() ? why : "it is too short to be a WAV file");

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
    // Only the channels asked for are converted (a grain cloud reads the first alone).
    const int channels = juce::jlimit (1, (int) reader->numChannels, maxChannels);
    sound.audio.setSize (channels, frames);
    sound.audio.clear();
    reader->read (&sound.audio, 0, frames, 0, true, channels > 1);

    // A damaged file can decode to NaN or huge values; neither may reach a voice.
    // A float file may go past full scale: up to 8 (+18 dB) is kept as it is.
    for (int ch = 0; ch < sound.audio.getNumChannels(); ++ch)
    {
        auto* s = sound.audio.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
            s[i] = std::isfinite (s[i]) ? juce::jlimit (-maximumSampleLevel, maximumSampleLevel, s[i]) : 0.0f;
    }
    return sound;
}

} // namespace mavik
