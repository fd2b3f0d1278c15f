// Files and documents built to hurt: each is refused with a reason, or read within
// the bounds of what it actually holds, and none can reach beyond what it names.

#include "TestRig.h"
#include "WavFixtures.h"

#include "core/DrumKind.h"
#include "engine/DrumEngine.h"
#include "engine/MidiAppend.h"
#include "samples/SampleSource.h"
#include "samples/ThumpPlayer.h"
#include "samples/WavDecoding.h"
#include "tools/MidiFileReader.h"
#include "voices/KickVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mavik;
using namespace mavik::test;

namespace
{
// writeInt stores the low byte first, the order RIFF sizes use. The cast keeps the bits, so sizes
// above 2^31 are written unchanged.
void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }

/** A WAV image written byte by byte, so its header can claim what the tests like. */
juce::MemoryBlock wavImage (int channels, int bits, juce::uint32 claimedDataBytes, int actualDataBytes, int formatTag = 1)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // Both size fields come from the claimed length, while the actual length decides only how many
    // bytes follow the 44-byte header. The sum wraps at 32 bits: a claim of 0xfffffff0 writes 20
    // here.
    put32 (out, 36 + claimedDataBytes);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    put32 (out, 44100);
    // A sample counts as at least one byte. The integer division gives 1 for 12 bits, and the
    // maximum keeps depths below 8 from writing 0.
    put32 (out, 44100u * (juce::uint32) channels * (juce::uint32) std::max (1, bits / 8));
    out.writeShort ((short) (channels * std::max (1, bits / 8)));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    put32 (out, claimedDataBytes);
    // The filling is a fixed pattern of bytes from 0 to 127, so each run decodes the same data.
    for (int i = 0; i < actualDataBytes; ++i)
        out.writeByte ((char) ((i * 37) & 0x7f));
    return out.getMemoryBlock();
}

struct Track
{
    std::vector<juce::uint8> bytes;
};

/** A Standard MIDI File from raw track bytes. */
std::vector<juce::uint8> midiFile (int format, int division, const std::vector<std::vector<juce::uint8>>& tracks)
{
    // MIDI files store numbers with the high byte first. Format and track count get only their low
    // byte, so both must stay below 256.
    std::vector<juce::uint8> out { 'M',
                                   'T',
                                   'h',
                                   'd',
                                   0,
                                   0,
                                   0,
                                   6,
                                   0,
                                   (juce::uint8) format,
                                   0,
                                   (juce::uint8) tracks.size(),
                                   (juce::uint8) (division >> 8),
                                   (juce::uint8) division };
    for (const auto& t : tracks)
    {
        // The length written is the track's true one. A test that wants a wrong length changes the
        // byte afterwards.
        const auto n = (juce::uint32) t.size();
        out.insert (out.end(),
                    { 'M', 'T', 'r', 'k', (juce::uint8) (n >> 24), (juce::uint8) (n >> 16), (juce::uint8) (n >> 8), (juce::uint8) n });
        out.insert (out.end(), t.begin(), t.end());
    }
    return out;
}

// A delta time of 0 followed by the end-of-track meta event, which has no data.
const std::vector<juce::uint8> endOfTrack { 0x00, 0xff, 0x2f, 0x00 };

// Joins byte lists so that tracks can be written as sums of events. The left operand is taken by
// value, so a shared piece such as a note stays unchanged.
std::vector<juce::uint8> operator+ (std::vector<juce::uint8> a, const std::vector<juce::uint8>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST (HostileFiles, WavRefusalsSayWhyAndTwelveBitIsRefused)
{
    WavFixtures files;
    const auto fifo = files.dir.getChildFile ("fifo.wav");
    // Opening a FIFO for reading normally blocks until something opens it for writing, so the
    // decoder has to refuse it by its file type, before opening it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    auto image = [&] (const char* name, const juce::MemoryBlock& bytes) {
        const auto f = files.dir.getChildFile (name);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f.getFullPathName();
    };
    const std::pair<juce::String, const char*> cases[] = {
        { files.dir.getChildFile ("missing.wav").getFullPathName(), "does not exist" },
        { fifo.getFullPathName(), "not a regular file" },
        { files.dir.getFullPathName(), "not a regular file" },
        { files.text ("empty.wav", "").getFullPathName(), "empty" },
        { files.text ("text.wav", "a letter, not a sound, long enough").getFullPathName(), "not a WAV" },
        { image ("twelve.wav", wavImage (1, 12, 2000, 2000)), "12-bit" },
        { image ("no-frames.wav", wavImage (2, 16, 0, 0)), "no audio frames" },
        // 65529 channels: refused before JUCE's reader builds a layout for them.
        { image ("channels.wav", wavImage (0xfff9, 16, 2000, 2000)), "65529 channels" },
        { image ("none.wav", wavImage (0, 16, 2000, 2000)), "0 channels" },
        // An iXML chunk that made JUCE's metadata parser read past its buffer: only the
        // format and data chunks ever reach the reader.
        { image ("ixml.wav",
                 [] {
                     const unsigned char bytes[] = { 'R', 'I', 'F',  'F',  0x50, 1,    0,    0,    'W',  'A',  'V',  'E',  'i', 'X',
                                                     'M', 'L', 0x10, 0x8d, 0x60, 0x8d, 0x8d, 0xbc, 0x8d, 0x52, 0x3e, 0xfb, 0xb9 };
                     return juce::MemoryBlock (bytes, sizeof (bytes));
                 }()),
          "no format chunk" },
    };
    for (const auto& [path, why] : cases)
    {
        SCOPED_TRACE (path);
        // A new reason for each row, so the text compared below cannot be left over from an
        // earlier refusal.
        juce::String reason;
        EXPECT_FALSE (decodeWav (SoundRef ({}, nullptr, 0, path), 1000, &reason));
        EXPECT_TRUE (reason.contains (why)) << reason;
    }
}

TEST (HostileFiles, AWavHeaderCannotClaimMoreThanTheFileHolds)
{
    // A 684-byte file that claims 64 channels and 4 GB of 32-bit samples.
    const auto image = wavImage (64, 32, 0xfffffff0u, 640);
    ASSERT_LT (image.getSize(), 700u);
    const auto sound = decodeWav (SoundRef::withOwnedData ({}, image, {}), 1 << 22);
    // Refusing the file is as good as reading it short; only a result larger than the file can
    // account for fails. The factor 4 is the growth of 8-bit samples turned into floats, and gives
    // 2736 bytes here.
    if (sound)
    {
        EXPECT_LE ((size_t) sound->audio.getNumSamples() * (size_t) sound->audio.getNumChannels() * sizeof (float), 4 * image.getSize());
    }
}

TEST (HostileState, ASampleSlotEmbedsOnlyAudioAndNeverOpensAFifo)
{
    WavFixtures files;
    const auto secret = files.text ("secret.txt", "password=hunter2 and other things that are not a sound");
    const auto fifo = files.dir.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto wav = files.sine ("tone.wav", 440.0, 2000);

    ProcessorRig rig;
    rig.processor.changeSlotKind (2, DrumKind::sample);
    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);
    // Replaces the sample path in the state saved above and leaves the rest alone, so the rows
    // differ only in the file they name.
    const auto stateWith = [&] (const juce::File& file) {
        auto xml = juce::parseXML (state.toString());
        xml->setAttribute ("param_thump_path_sample_2", file.getFullPathName());
        return xml->toString();
    };

    struct Case
    {
        juce::File file;
        bool embedded;
    };
    // The tone comes last, so both rows that expect no embedded audio run before the slot has been
    // given a sound.
    for (const auto& [file, embedded] : { Case { secret, false }, Case { fifo, false }, Case { wav, true } })
    {
        SCOPED_TRACE (file.getFileName());
        const auto text = stateWith (file);
        std::atomic<bool> loaded { false };
        // The load runs on its own thread, because a blocked open of the FIFO would otherwise hang
        // the whole test.
        std::thread loader ([&] {
            rig.processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
            loaded = true;
        });
        // Waits up to 2000 times 10 ms, about 20 s, and stops as soon as the load is done.
        for (int i = 0; i < 2000 && ! loaded; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        EXPECT_TRUE (loaded) << "the load waits on the FIFO";
        // Opening the FIFO for both reading and writing does not block on Linux and gives a
        // waiting reader its other end. Closing it again lets that reader see the end of the file,
        // so the join below can return.
        if (! loaded)
            ::close (::open (fifo.getFullPathName().toRawUTF8(), O_RDWR)); // let it go
        loader.join();

        juce::MemoryBlock saved;
        rig.processor.getStateInformation (saved);
        const auto xml = juce::parseXML (saved.toString());
        ASSERT_NE (xml, nullptr);
        // The state is saved again after the load: audio data may appear only for the tone, while
        // the path must come back in all three rows.
        EXPECT_EQ (xml->hasAttribute ("param_thump_data_sample_2"), embedded);
        EXPECT_EQ (xml->getStringAttribute ("param_thump_path_sample_2"), file.getFullPathName()) << "the path is kept for when it works";
    }
}

TEST (HostileState, CurvePointsFarOutOfRangeRenderSafely)
{
    ProcessorRig rig;
    // Slot 9 is made a flex drum before the state is saved, so that the saved text contains the
    // curves edited below.
    rig.processor.changeSlotKind (9, DrumKind::flex);
    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);
    auto xml = juce::parseXML (state.toString());
    // Counts the edited points over both curves and also picks the value: odd counts get 3.0e9,
    // even ones -7.5e12, so neighbours lie far apart on opposite sides. A count of 0 would mean
    // that no curve was found and nothing was tested.
    int changed = 0;
    for (const char* name : { "ampSplineEnvelopeElement_9", "pitchSplineEnvelopeElement_9" })
        if (auto* curve = xml->getChildByName (name))
            for (auto* point : curve->getChildIterator())
                point->setAttribute ("value", (++changed % 2) ? 3.0e9 : -7.5e12);
    ASSERT_GT (changed, 0);
    const auto text = xml->toString();
    rig.processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    const auto blocks = rig.render (40, 512, { { 0, rig.processor.engine().firstNoteOfSlot (9) } });
    for (const auto& b : blocks)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i)));
}

TEST (HostileFiles, MidiFilesAreReadAsTheStandardSaysOrRefusedWithAReason)
{
    // Delta time 0, then a note-on for channel 10 with note 36 and velocity 100.
    const std::vector<juce::uint8> note { 0x00, 0x99, 36, 100 };
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> file;
        const char* error; // nullptr: must read
        // Length in seconds and number of events are compared only for files that must read; the
        // refused rows leave them at 0.
        double length;
        int events;
    };
    // With 96 ticks to the quarter note and no tempo event, 120 bpm applies and a second has 192
    // ticks. The running status row has deltas of 0, 96 and 96 (0x60), so 1.0 s and three notes.
    // In the escape row the lengths 3 and 2 step over the carried bytes, which leaves two notes
    // and again 192 ticks. A division of 0xe700 has its top bit set, which selects SMPTE timing:
    // 0xe7 is -25, for 25 frames a second, and the low byte gives 0 ticks per frame.
    const Case cases[] = {
        { "running status", midiFile (0, 96, { note + std::vector<juce::uint8> { 0x60, 38, 100, 0x60, 40, 90 } + endOfTrack }), nullptr,
          1.0, 3 },
        { "running status with no status", midiFile (0, 96, { std::vector<juce::uint8> { 0x00, 36, 100 } + endOfTrack }), "no status", 0,
          0 },
        { "meta cancels running status",
          midiFile (0, 96, { note + std::vector<juce::uint8> { 0x00, 0xff, 0x01, 0x01, 'x', 0x00, 38, 100 } + endOfTrack }), "no status", 0,
          0 },
        // An escape (0xF7) carries its bytes; they must not be read as events.
        { "sysex escape",
          midiFile (0, 96,
                    { note
                      + std::vector<juce::uint8> { 0x00, 0xf7, 0x03, 0x90, 0x40, 0x7f, 0x60, 0xf0, 0x02, 0x01, 0xf7, 0x60, 0x99, 38, 100 }
                      + endOfTrack }),
          nullptr, 1.0, 2 },
        { "note at tick 2^31", midiFile (0, 96, { note + std::vector<juce::uint8> { 0x88, 0x80, 0x80, 0x00, 0x99, 38, 100 } + endOfTrack }),
          "hours", 0, 0 },
        { "SMPTE, 0 ticks per frame", midiFile (0, 0xe700, { note + endOfTrack }), "no length", 0, 0 },
        { "bad track length",
          [&] {
              auto f = midiFile (0, 96, { note + endOfTrack });
              // The file header takes bytes 0 to 13, the track's name 14 to 17 and its length 18
              // to 21. Byte 21 is the lowest of the length, so the true 8 becomes 127, far more
              // than the file has left.
              f[21] = 0x7f;
              return f;
          }(),
          "claims", 0, 0 },
        { "cut off",
          [&] {
              // The track's length is correct here, but its last event ends after the status byte,
              // without note or velocity.
              auto f = midiFile (0, 96, { note + std::vector<juce::uint8> { 0x60, 0x99 } });
              return f;
          }(),
          "cut off", 0, 0 },
        { "not MIDI", { 'R', 'I', 'F', 'F' }, "MThd", 0, 0 },
        { "format 2", midiFile (2, 96, { note + endOfTrack }), "format 2", 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        render::MidiFileContents contents;
        juce::String error;
        // The last argument is 24 hours, 86400 s. The delta 0x88 0x80 0x80 0x00 is 16777216 ticks,
        // about 87381 s at 192 ticks a second, which is just over it.
        const bool ok = render::readMidiFile (c.file.data(), c.file.size(), contents, error, 24.0 * 3600.0);
        if (c.error == nullptr)
        {
            ASSERT_TRUE (ok) << error;
            EXPECT_EQ ((int) contents.events.size(), c.events);
            EXPECT_NEAR (contents.lengthSeconds, c.length, 1e-9); // 96 ticks at 120 bpm is half a second
        }
        else
        {
            EXPECT_FALSE (ok);
            EXPECT_TRUE (error.contains (c.error)) << error;
        }
    }
}

TEST (HostileFiles, EventsAppendedToABlockKeepTheirOrder)
{
    // Many events on one sample are appended in constant time each, and the buffer
    // reads back exactly as one built with MidiBuffer::addEvent.
    juce::MidiBuffer appended, added;
    // A fixed seed gives the same positions in each run.
    juce::Random random (7);
    int position = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // The position moves only at events 4999, 9999, 14999 and 19999, by 1 to 100 samples, so
        // thousands of events share each of the first four positions. It never goes back, since an
        // append at the end keeps the order only for rising or equal positions.
        if (i % 5000 == 4999)
            position += 1 + random.nextInt (100);
        // Notes and controller values change with i, so two neighbours in the wrong order would
        // show up in the byte comparison.
        const auto m =
            i % 3 == 0 ? juce::MidiMessage::controllerEvent (10, 7, i % 128) : juce::MidiMessage::noteOn (10, i % 128, (juce::uint8) 100);
        appendMidiEvent (appended, m.getRawData(), m.getRawDataSize(), position);
        added.addEvent (m, position);
    }
    // The counts must match first, because the loop advances the second iterator without testing
    // it for its end.
    ASSERT_EQ (appended.getNumEvents(), added.getNumEvents());
    auto a = appended.begin();
    for (const auto e : added)
    {
        const auto x = *a++;
        ASSERT_EQ (x.samplePosition, e.samplePosition);
        ASSERT_EQ (x.numBytes, e.numBytes);
        ASSERT_EQ (std::memcmp (x.data, e.data, (size_t) e.numBytes), 0);
    }
}

TEST (HostileFiles, AManyChannelWavCostsOnlyWhatIsPlayed)
{
    // A kick slot's four thump players keep one short channel of it between them;
    // a sample slot keeps the two channels it plays.
    WavFixtures files;
    constexpr int frames = 88200;
    const auto wide = files.write ("wide.wav", 64, frames, 16, 44100.0, [] (int ch, int i) { return 0.01f * (float) ((ch + i) % 50); });
    const SoundRef record ({}, nullptr, 0, wide.getFullPathName());
    // 88200 floats of 4 bytes are 352800 bytes. The limit below is twice that for all players
    // together, so four separate copies, 1411200 bytes, would break it.
    const size_t oneChannel = sizeof (float) * (size_t) frames;

    ProcessorRig rig;
    auto& kick = rig.processor.engine().slot (0);
    ASSERT_TRUE (kick.kickThumpPlayer()->load (record));
    size_t thumps = kick.kickThumpPlayer()->bytesHeld();
    for (auto& voice : kick.voiceList())
        if (auto* k = dynamic_cast<KickVoice*> (voice.get()); k != nullptr && k->getThumpPlayer() != nullptr)
        {
            // The record was loaded through the slot's player only, yet each voice's player must
            // name the same file.
            EXPECT_EQ (k->getThumpPlayer()->currentThump().path, wide.getFullPathName());
            thumps += k->getThumpPlayer()->bytesHeld();
        }
    EXPECT_LE (thumps, 2 * oneChannel);

    rig.processor.changeSlotKind (2, DrumKind::sample);
    auto source = rig.processor.engine().slot (2).sampleSource();
    ASSERT_TRUE (source->loadSample (record));
    EXPECT_EQ (source->baked()->channels, 2);
}

TEST (HostileFiles, AFloatWavFarPastFullScaleIsHeldToEightTimesIt)
{
    WavFixtures files;
    // The samples swing between 3.0e38 and -3.0e38, both valid floats, so the limit is tried on
    // either side of zero.
    const auto loud = files.write ("loud.wav", 1, 4410, 32, 44100.0, [] (int, int i) { return i % 2 == 0 ? 3.0e38f : -3.0e38f; });
    const auto decoded = decodeWav (SoundRef ({}, nullptr, 0, loud.getFullPathName()), 100000);
    ASSERT_TRUE (decoded.has_value());
    // Exact equality shows that the peak is held at the limit itself, neither scaled down to full
    // scale nor dropped.
    EXPECT_EQ (decoded->audio.getMagnitude (0, 0, decoded->audio.getNumSamples()), maximumSampleLevel);

    ProcessorRig rig;
    rig.processor.changeSlotKind (2, DrumKind::sample);
    ASSERT_TRUE (rig.processor.engine().slot (2).sampleSource()->loadSample (SoundRef ({}, nullptr, 0, loud.getFullPathName())));
    const auto out = rig.render (20, 512, { { 0, rig.processor.engine().firstNoteOfSlot (2) } });
    float raw = 0.0f;
    for (const auto& b : out)
        raw = std::max (raw, b.getMagnitude (OutputChannels::drum (2), 0, 512));
    // The lower bound proves that the sample sounded, and above full scale. The upper one leaves
    // playback a factor of two over the limit.
    EXPECT_GT (raw, 1.0f);
    EXPECT_LE (raw, 2.0f * maximumSampleLevel);
}
