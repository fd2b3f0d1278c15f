/*
 * Generates audio files on disk, both well-formed and damaged, so that loader tests need no binary
 * assets. The specialised helpers build on two basic steps, encoding samples from a function and
 * cutting an existing file to a byte count, and two lists gather the cases that loaders have to
 * refuse or tolerate and those they have to accept. Everything lives in one folder that is deleted
 * with the object, so the returned paths are good only while it exists.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace mavik::test
{

/** A temporary folder of WAV files written by the tests themselves. */
class WavFixtures
{
public:
    WavFixtures() { dir.createDirectory(); }
    ~WavFixtures() { dir.deleteRecursively(); }

    /** Writes a WAV whose samples come from fn(channel, frame). */
    juce::File write (const juce::String& name, int channels, int frames, int bits, double rate,
                      const std::function<float (int, int)>& fn) const
    {
        const auto file = dir.getChildFile (name);
        // A file output stream appends to an existing file, so an old one of this name has to go
        // first.
        file.deleteFile();
        // At least one frame is allocated even for an empty file; the frame count checked below
        // keeps that spare frame out of it.
        juce::AudioBuffer<float> audio (channels, std::max (frames, 1));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                audio.setSample (ch, i, fn (ch, i));
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        // The writer takes over the stream only if it is created. On success the stream is
        // released so that it isn't deleted twice; on failure the unique_ptr still frees it. The
        // writer completes the header when it is destroyed, as this method returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, bits, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            if (frames > 0)
                writer->writeFromAudioSampleBuffer (audio, 0, frames);
        }
        return file;
    }

    juce::File sine (const juce::String& name, double hz, int frames, float level = 0.8f, int channels = 1, int bits = 16) const
    {
        return write (name, channels, frames, bits, 44100.0,
                      [=] (int, int i) { return level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 44100.0); });
    }

    juce::File text (const juce::String& name, const juce::String& content) const
    {
        const auto file = dir.getChildFile (name);
        file.replaceWithText (content);
        return file;
    }

    /** A copy of `source` cut to `bytes` bytes. */
    juce::File truncated (const juce::File& source, const juce::String& name, int bytes) const
    {
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        // Clamped to the source's size: a larger request copies the whole file instead of adding
        // undefined bytes.
        data.setSize ((size_t) std::min<int> (bytes, (int) data.getSize()));
        const auto file = dir.getChildFile (name);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    /** The files every loader must survive: unreadable, empty, cut short or odd. */
    std::vector<juce::File> badFiles() const
    {
        const auto good = sine ("good.wav", 440.0, 20000);
        std::vector<juce::File> files;
        // This path is never written, so it stands for a file that does not exist.
        files.push_back (dir.getChildFile ("missing.wav"));
        files.push_back (text ("not-a-wav.wav", "RIFF? no, just text"));
        files.push_back (text ("zero-bytes.wav", ""));
        files.push_back (write ("empty.wav", 2, 0, 16, 44100.0, [] (int, int) { return 0.0f; }));
        files.push_back (truncated (good, "header-only.wav", 44));
        files.push_back (truncated (good, "cut-in-header.wav", 30));
        files.push_back (write ("silent.wav", 1, 30000, 16, 44100.0, [] (int, int) { return 0.0f; }));
        files.push_back (write ("tiny.wav", 1, 100, 16, 44100.0, [] (int, int i) { return i % 2 ? 0.5f : -0.5f; }));
        // The folder itself: a path that exists but cannot be read as a file.
        files.push_back (dir);
        return files;
    }

    /** Files that must load: 8-bit, 24-bit, 32-bit float, mono and stereo, very long,
        and one cut short whose header promises more than it holds. */
    std::vector<juce::File> oddButGoodFiles() const
    {
        // The channel number shifts the phase by one radian, so the two channels of a stereo file
        // differ.
        auto tone = [] (int ch, int i) { return 0.6f * (float) std::sin (0.05 * i + ch); };
        // 20000 mono 16-bit frames take 40000 bytes, so a cut at 20000 bytes, header included,
        // leaves fewer than 10000 of the frames the header declares.
        return { truncated (sine ("whole.wav", 440.0, 20000), "cut-in-half.wav", 20000),
                 write ("eight-bit.wav", 1, 20000, 8, 22050.0, tone), write ("float.wav", 2, 20000, 32, 96000.0, tone),
                 write ("twenty-four.wav", 2, 20000, 24, 44100.0, tone), write ("long.wav", 1, 3 * 44100 * 60, 16, 44100.0, tone) };
    }

    // This only picks an unused path; the constructor makes the folder.
    juce::File dir = juce::File::createTempFile ("mavik-wav-fixtures");
};

} // namespace mavik::test
