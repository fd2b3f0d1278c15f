/*
 * Parses a Standard MIDI File held in memory into channel messages stamped in seconds. The tracks
 * are read first, gathering messages and tempo changes by tick; only then are ticks turned into
 * seconds, because a tempo change in one track governs all of them. A structural fault ends the
 * reading with false and a reason in the error text, by which time some of the output may already
 * be filled in. Events and tempos are appended, so the caller should pass an empty result.
 */
#include "MidiFileReader.h"

#include <algorithm>
#include <cmath>

namespace mavik::render
{
namespace
{
// A bounds-checked cursor over bytes it does not own. pos must never pass size, or left() would
// wrap around to a huge number; code that moves pos directly has to compare with left() first.
struct Reader
{
    const juce::uint8* data;
    size_t size, pos = 0;

    [[nodiscard]] size_t left() const { return size - pos; }
    bool byte (juce::uint8& b)
    {
        if (pos >= size)
            return false;
        b = data[pos++];
        return true;
    }
    bool bigEndian (int bytes, juce::uint32& value)
    {
        // All or nothing: if too few bytes remain, neither pos nor value changes. The two bytes 01
        // E0 give 480.
        if (left() < (size_t) bytes)
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data[pos++];
        return true;
    }
    /** A variable-length quantity of at most four bytes. */
    bool vlq (juce::uint32& value)
    {
        // Each byte adds seven bits, and a clear top bit ends the number: 81 48 gives 1 * 128 + 72
        // = 200. A fourth byte that still has its top bit set is refused, so the largest value is
        // 0x0FFFFFFF. A failed read may have moved pos.
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            juce::uint8 b;
            if (! byte (b))
                return false;
            value = (value << 7) | (b & 0x7f);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
};

struct Timed
{
    juce::uint64 tick;
    int order; // keeps the file's order among events on one tick
    juce::MidiMessage message;
};

struct TempoChange
{
    juce::uint64 tick;
    double microsecondsPerQuarter;
};

// Program change (Cn) and channel pressure (Dn) carry one data byte, the other channel messages
// two. Meaningful only for a status from 0x80 to 0xEF.
int dataBytesOf (juce::uint8 status) { return (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2; }
} // namespace

bool readMidiFile (const void* bytes, size_t size, MidiFileContents& out, juce::String& error, double maximumSeconds)
{
    Reader r { static_cast<const juce::uint8*> (bytes), size };
    juce::uint32 chunk = 0, length = 0, format = 0, tracks = 0, division = 0;
    if (! r.bigEndian (4, chunk) || chunk != 0x4d546864 /* MThd */)
    {
        error = "it does not start with a MIDI header (MThd)";
        return false;
    }
    // The tests run left to right: length is known to be at least 6 before 6 is subtracted from
    // it, so the unsigned result cannot wrap.
    if (! r.bigEndian (4, length) || length < 6 || ! r.bigEndian (2, format) || ! r.bigEndian (2, tracks) || ! r.bigEndian (2, division)
        || r.left() < length - 6)
    {
        error = "its header is cut off";
        return false;
    }
    // A header may be longer than the six bytes read; one of length 8 has two more to skip.
    r.pos += length - 6;
    if (format > 1)
    {
        error = "it is a format " + juce::String (format) + " file; only formats 0 and 1 are played";
        return false;
    }
    out.format = (int) format;

    // Seconds per tick for SMPTE divisions; tempo-dependent otherwise.
    double smpteSecondsPerTick = 0.0;
    if ((division & 0x8000) != 0)
    {
        // The high byte is a negative frame rate in two's complement: E7 is -25, so 25 frames per
        // second. With a low byte of 40, a tick lasts 1 / (25 * 40) = 0.001 s.
        const int framesPerSecond = -(int) (juce::int8) (division >> 8);
        const int ticksPerFrame = (int) (division & 0xff);
        if (framesPerSecond <= 0 || ticksPerFrame == 0)
        {
            error = "its SMPTE time division (" + juce::String (framesPerSecond) + " frames, " + juce::String (ticksPerFrame)
                + " ticks per frame) has no length";
            return false;
        }
        smpteSecondsPerTick = 1.0 / (framesPerSecond * ticksPerFrame);
    }
    else if (division == 0)
    {
        error = "its time division is 0 ticks per quarter note";
        return false;
    }

    std::vector<Timed> events;
    std::vector<TempoChange> tempos;
    juce::uint64 lastTick = 0;
    int order = 0;
    for (juce::uint32 t = 0; t < tracks; ++t)
    {
        juce::uint32 id = 0, trackLength = 0;
        // Unknown chunks are skipped, as the standard asks.
        for (;;)
        {
            if (! r.bigEndian (4, id) || ! r.bigEndian (4, trackLength))
            {
                error = "track " + juce::String (t + 1) + " of " + juce::String (tracks) + " is missing (the file is cut off)";
                return false;
            }
            // Checked before pos is moved, for skipped chunks as well as for tracks.
            if (trackLength > r.left())
            {
                error = "track " + juce::String (t + 1) + " claims " + juce::String (trackLength) + " bytes but only "
                    + juce::String (r.left()) + " remain (a bad track length, or a cut-off file)";
                return false;
            }
            if (id == 0x4d54726b /* MTrk */)
                break;
            r.pos += trackLength;
        }
        // The track gets a cursor of its own, so a faulty event cannot read into the next chunk.
        // The outer cursor moves past the whole track at once, wherever its events end.
        Reader track { r.data + r.pos, trackLength };
        r.pos += trackLength;

        // Counted in 64 bits: seventeen deltas of the largest size already exceed 32.
        juce::uint64 tick = 0;
        juce::uint8 runningStatus = 0;
        auto where = [&] { return "track " + juce::String (t + 1) + " at byte " + juce::String ((juce::int64) track.pos); };
        while (track.left() > 0)
        {
            juce::uint32 delta = 0;
            if (! track.vlq (delta))
            {
                error = where() + ": a delta time is cut off or longer than four bytes";
                return false;
            }
            tick += delta;
            juce::uint8 status = 0;
            if (! track.byte (status))
            {
                error = where() + ": an event is cut off";
                return false;
            }
            if (status == 0xff)
            {
                // Meta and sysex events cancel running status, so the next channel message must
                // state its own.
                runningStatus = 0;
                juce::uint8 type = 0;
                juce::uint32 metaLength = 0;
                if (! track.byte (type) || ! track.vlq (metaLength) || metaLength > track.left())
                {
                    error = where() + ": a meta event is cut off";
                    return false;
                }
                // Three bytes of microseconds per quarter note: 07 A1 20 is 500000, or 120 BPM.
                // Zero is ignored, as it would later be a divisor.
                if (type == 0x51 && metaLength == 3)
                {
                    const auto* d = track.data + track.pos;
                    const double micros = (double) ((d[0] << 16) | (d[1] << 8) | d[2]);
                    if (micros > 0.0)
                        tempos.push_back ({ tick, micros });
                }
                track.pos += metaLength;
                // Meta events count towards the length too, so silence before the end-of-track
                // mark is kept.
                lastTick = std::max (lastTick, tick);
                if (type == 0x2f)
                    break; // end of track
                continue;
            }
            if (status == 0xf0 || status == 0xf7)
            {
                // A sysex message, or an escape: raw bytes, skipped by their length.
                runningStatus = 0;
                juce::uint32 sysexLength = 0;
                if (! track.vlq (sysexLength) || sysexLength > track.left())
                {
                    error = where() + ": a system exclusive event is cut off";
                    return false;
                }
                track.pos += sysexLength;
                lastTick = std::max (lastTick, tick);
                continue;
            }
            juce::uint8 first = 0;
            // Running status: a byte below 0x80 here is already the first data byte of a message
            // that reuses the previous status. After 99 24 7F, the bytes 60 26 7F mean a delta of
            // 96 and another note-on.
            if (status < 0x80)
            {
                if (runningStatus == 0)
                {
                    error = where() + ": a data byte with no status before it";
                    return false;
                }
                first = status;
                status = runningStatus;
            }
            else
            {
                if (status >= 0xf0)
                {
                    error = where() + ": a system message (" + juce::String::toHexString ((int) status) + ") inside a track";
                    return false;
                }
                runningStatus = status;
                if (! track.byte (first))
                {
                    error = where() + ": an event is cut off";
                    return false;
                }
            }
            juce::uint8 second = 0;
            if (dataBytesOf (status) == 2 && ! track.byte (second))
            {
                error = where() + ": an event is cut off";
                return false;
            }
            if (first >= 0x80 || second >= 0x80)
            {
                error = where() + ": a data byte above 127";
                return false;
            }
            const auto message = dataBytesOf (status) == 2 ? juce::MidiMessage (status, first, second) : juce::MidiMessage (status, first);
            events.push_back ({ tick, order++, message });
            lastTick = std::max (lastTick, tick);
        }
    }

    // Ticks to seconds, through the tempo changes of every track. Ticks are asked
    // for in ascending order, so one sweep over the changes serves them all.
    std::stable_sort (tempos.begin(), tempos.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
    const double ticksPerQuarter = (double) (division & 0x7fff);
    // The position of one pass over the tempo changes. It starts at 500000 microseconds per
    // quarter, the 120 BPM that holds until a file sets a tempo. A sweep cannot go back, so each
    // pass below begins with a new one.
    struct Sweep
    {
        size_t next = 0;
        juce::uint64 from = 0;
        double seconds = 0.0, micros = 500000.0;
    };
    auto secondsAt = [&] (Sweep& sweep, juce::uint64 tick) {
        if (smpteSecondsPerTick > 0.0)
            return (double) tick * smpteSecondsPerTick;
        // At 480 ticks per quarter with a change to 250000 at tick 480, tick 960 comes to 0.5 +
        // 0.25 = 0.75 s. A change on the requested tick itself is left for later, since it adds no
        // time yet.
        while (sweep.next < tempos.size() && tempos[sweep.next].tick < tick)
        {
            const auto& change = tempos[sweep.next++];
            sweep.seconds += (double) (change.tick - sweep.from) * sweep.micros / ticksPerQuarter / 1.0e6;
            sweep.from = change.tick;
            sweep.micros = change.microsecondsPerQuarter;
        }
        return sweep.seconds + (double) (tick - sweep.from) * sweep.micros / ticksPerQuarter / 1.0e6;
    };

    {
        Sweep sweep;
        out.lengthSeconds = secondsAt (sweep, lastTick);
    }
    // Checked before the events are converted. Time never runs backwards and lastTick is the
    // highest tick, so no event can lie beyond this length.
    if (! std::isfinite (out.lengthSeconds) || out.lengthSeconds > maximumSeconds)
    {
        error = "its events reach " + juce::String (out.lengthSeconds / 3600.0, 1) + " hours; at most "
            + juce::String (maximumSeconds / 3600.0, 1) + " hours are rendered";
        return false;
    }
    // The tempo map stays empty for SMPTE files, whose ticks have a fixed length.
    if (smpteSecondsPerTick == 0.0)
    {
        Sweep sweep;
        for (const auto& change : tempos)
            out.tempoMap.emplace_back (secondsAt (sweep, change.tick), 60.0e6 / change.microsecondsPerQuarter);
    }

    // The sweep needs ascending ticks, and the sort must be stable: a note-off and a note-on
    // sharing a tick would otherwise be free to swap. Between tracks, the earlier track comes
    // first.
    std::stable_sort (events.begin(), events.end(), [] (const Timed& a, const Timed& b) { return a.tick < b.tick; });
    out.events.reserve (events.size());
    Sweep sweep;
    for (auto& e : events)
    {
        e.message.setTimeStamp (secondsAt (sweep, e.tick));
        out.events.push_back (e.message);
    }
    return true;
}

} // namespace mavik::render
