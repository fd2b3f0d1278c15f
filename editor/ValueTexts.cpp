#include "editor/ValueTexts.h"

#include "dsp/NoteTable.h"

#include <cmath>
#include <cstdio>

namespace mavik::ValueTexts
{
namespace
{
/** Texts are built in a 64-byte buffer: at most 63 characters. */
template <typename... Args>
juce::String format (const char* pattern, Args... args)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, args...);
    return juce::String (text);
}

juce::String frequencyWithNote (float f)
{
    const int note = firstNoteAbove (f);
    return format ("%.1f hz - %s", NoteTable::frequency (note), noteName (note).toRawUTF8());
}
} // namespace

juce::String slotKindLabel (DrumKind kind)
{
    // Hosts name the slot's parameters with the kind's own word; the editor says what a musician sees.
    return isKnownKind (kind) && kind != DrumKind::empty ? drumKindName (kind) : juce::String ("empty");
}

juce::String noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (note < 0)
        return {};
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

int firstNoteAbove (float frequency)
{
    NoteTable::fill();
    for (int n = 0; n < NoteTable::size; ++n)
        if (NoteTable::frequency (n) > (double) frequency)
            return n;
    return 0;
}

juce::String kickStartPitch (float s, float r)
{
    const float f = ((2500.0f / r - 100.0f / r) * s * s + 100.0f / r) * r;
    return format ("%.1f hz", (double) f);
}

juce::String kickEndPitch (float s, bool lockToNote, float r)
{
    const float f = ((70.0f / r - 24.0f / r) * s + 24.0f / r) * r;
    return lockToNote ? frequencyWithNote (f) : format ("%.1f hz", (double) f);
}

juce::String thumpColour (float v)
{
    if (v == 0.5f)
        return "no filter";
    if (v < 0.5f)
    {
        const float x = 2.0f * v;
        return format ("%.0f hz lowpass", (double) (x * x * 9950.0f + 50.0f));
    }
    const float x = 2.0f * (v - 0.5f);
    return format ("%.0f hz highpass", (double) (x * x * 9950.0f + 50.0f));
}

juce::String eq (float v)
{
    if (v == 0.5f)
        return "+/- 0";
    if (v > 0.5f)
        return format ("boost %f", (double) (2.0f * (v - 0.5f)));
    return format ("cut %f", (double) (2.0f * (0.5f - v)));
}

juce::String phaseMod (float v) { return format ("phase mod - %.3f", (double) v); }

juce::String subTune (float t)
{
    if (t == 0.0f)
        return "1 oct down";
    if (t == 1.0f)
        return "in tune";
    return format ("1/%.3f frequency", (double) (2.0f - t));
}

juce::String subEnvelope (float v)
{
    if (v == 0.5f)
        return "no envelope";
    if (v > 0.5f)
        return format ("fade out %f", (double) (2.0f * (v - 0.5f)));
    return format ("fade in %f", (double) (2.0f * (0.5f - v)));
}

juce::String tomTune (float t, bool withNoteName)
{
    // What the drum plays: the body is tuned freely, whatever the page shows beside it.
    const float f = 32.0f + 265.0f * t * t;
    if (! withNoteName)
        return format ("%.1f hz", (double) f);
    NoteTable::fill();
    const int above = firstNoteAbove (f), below = std::max (0, above - 1);
    const int nearest =
        std::abs (std::log2 (f / (float) NoteTable::frequency (below))) < std::abs (std::log2 (f / (float) NoteTable::frequency (above)))
        ? below
        : above;
    const int cents = (int) std::lround (1200.0 * std::log2 ((double) f / NoteTable::frequency (nearest)));
    return format ("%.1f hz - %s %+d ct", (double) f, noteName (nearest).toRawUTF8(), cents);
}

juce::String plain (float v) { return format ("%.3f", (double) v); }

} // namespace mavik::ValueTexts
