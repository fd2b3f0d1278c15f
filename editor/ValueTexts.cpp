#include "editor/ValueTexts.h"

#include "core/ParameterIndices.h"
#include "core/ParameterSheet.h"
#include "core/ParameterUnits.h"
#include "dsp/NoteTable.h"

#include <cmath>
#include <cstdio>

namespace mavik::ValueTexts
{
namespace
{
namespace U = ParamUnits;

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

/** Whole milliseconds, with a tenth below ten. */
juce::String milliseconds (double seconds)
{
    const double ms = seconds * 1000.0;
    return ms < 10.0 ? format ("%.1f ms", ms) : format ("%.0f ms", ms);
}

juce::String hertz (float f) { return format ("%.0f hz", (double) f); }

juce::String thumpColour (float v)
{
    if (v == 0.5f)
        return "no filter";
    // The thump's filter takes the colour's distance from the middle as a noise colour.
    if (v < 0.5f)
        return format ("%.0f hz lowpass", (double) U::noiseColourHz (2.0f * v));
    return format ("%.0f hz highpass", (double) U::noiseColourHz (2.0f * (v - 0.5f)));
}

/** The design's texts of a control centred at 0.5: "+/- 0", or the two halves' words with six decimals. */
juce::String centred (float v, const char* centre, const char* above, const char* below)
{
    if (v == 0.5f)
        return centre;
    if (v > 0.5f)
        return format ("%s %f", above, (double) (2.0f * (v - 0.5f)));
    return format ("%s %f", below, (double) (2.0f * (0.5f - v)));
}

juce::String subTune (float t)
{
    if (t == 0.0f)
        return "1 oct down";
    if (t == 1.0f)
        return "in tune";
    return format ("1/%.3f frequency", (double) (2.0f - t));
}

juce::String bodyPitch (float t, bool withNoteName)
{
    // What the drum plays: the body is tuned freely, whatever the page shows beside it.
    const float f = U::tomTuneHz (t);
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

juce::String decibels (double amplitude)
{
    if (amplitude <= 0.0)
        return "-inf db";
    return format ("%.1f db", 20.0 * std::log10 (amplitude));
}

juce::String readoutOf (Readout kind, float v, const ParamValue* block)
{
    const auto stored = [block] (int local) { return block != nullptr ? (double) block[local] : 0.0; };
    switch (kind)
    {
        case Readout::percent: return format ("%.0f %%", (double) v * 100.0);
        case Readout::kickStartPitch: return format ("%.1f hz", (double) U::kickStartPitchHz (v));
        case Readout::kickEndPitch:
        {
            const float f = U::kickEndPitchHz (v);
            return stored (KickParam::lockToNote) > 0.0 ? frequencyWithNote (f) : format ("%.1f hz", (double) f);
        }
        case Readout::bodyPitch: return bodyPitch (v, stored (TomParam::lockToNote) > 0.0);
        case Readout::flexTopPitch: return format ("%.0f hz at the top", (double) U::flexTopPitchHz (v));
        case Readout::kickLength:
            return milliseconds (U::kickHoldSamples (v, U::referenceRate) / U::referenceRate + 0.93 / U::kickFallPerSecond (v));
        case Readout::kickSweep:
        {
            const float k =
                U::kickGlideCoefficient (v, U::referenceCoefficient (U::kickGlideSlowHz), U::referenceCoefficient (U::kickGlideFastHz));
            return milliseconds (U::timeConstantSeconds (k)) + " sweep";
        }
        case Readout::kickClick: return format ("starts at %.0f deg", (double) U::kickClickCycles (v) * 360.0);
        case Readout::kickNoiseLevel: return decibels ((double) U::kickNoiseLevel (v));
        case Readout::kickNoiseLength:
        {
            const float k = U::kickNoiseDecayCoefficient (v, U::referenceCoefficient (U::kickNoiseShortestHz),
                                                          U::referenceCoefficient (U::kickNoiseLongestHz));
            // The burst's amplitude falls by 1 - k a sample: 60 dB is ln 1000 time constants.
            return milliseconds (U::timeConstantSeconds (k) * std::log (1000.0));
        }
        case Readout::lowPassCorner: return format ("%.0f hz lowpass", (double) U::noiseColourHz (v));
        case Readout::thumpColour: return thumpColour (v);
        case Readout::thumpLength: return milliseconds ((double) U::thumpLengthSeconds (v));
        case Readout::tomDecay: return milliseconds (U::envelopeSeconds (0.0, 0.0, U::tomDecayCornerHz (v), true));
        case Readout::snareDecay: return milliseconds (U::envelopeSeconds (0.0, 0.0, U::snareDecayCornerHz (v), true));
        case Readout::clapCount:
        {
            const int n = U::clapCount (v);
            return juce::String (n) + (n == 1 ? " clap" : " claps");
        }
        case Readout::clapLength:
            // One clap's plain one-pole fall to -60 dB.
            return milliseconds (std::log (1000.0) / (U::twoPiDouble * (double) U::clapDecayCornerHz (v)));
        case Readout::clapSpacing:
            return milliseconds (2.0 * (double) U::clapSpacingSamples (v, U::referenceRate) / U::referenceRate) + " apart";
        case Readout::clapTone: return hertz (U::clapToneHz (v));
        case Readout::openHatDecay:
            // The oscillators' part falls slower than the grain's: the hit lasts as long as they ring.
            return milliseconds (U::envelopeSeconds (U::metalHoldSamples (v, U::referenceRate) / U::referenceRate, U::metalHoldCornerHz,
                                                     U::openHatCornerHz (v, U::openHatAnalogBaseHz), false));
        case Readout::closedHatDecay: return milliseconds (U::envelopeSeconds (0.0, 0.0, U::closedHatCornerHz (v), false));
        case Readout::cymbalDecay:
            return milliseconds (U::envelopeSeconds (U::metalHoldSamples (v, U::referenceRate) / U::referenceRate, U::metalHoldCornerHz,
                                                     U::cymbalCornerHz (v), true));
        case Readout::hatComplexity:
        {
            const int n = U::metalOscillatorCount (v);
            return juce::String (n) + (n == 1 ? " oscillator" : " oscillators");
        }
        case Readout::hatNoiseColour: return hertz (U::metalNoiseCornerHz (v, false));
        case Readout::cymbalNoiseColour: return hertz (U::metalNoiseCornerHz (v, true));
        case Readout::flexLength: return milliseconds ((double) U::flexLengthSeconds (v));
        case Readout::eq: return centred (v, "+/- 0", "boost", "cut");
        case Readout::phaseMod: return format ("phase mod - %.3f", (double) v);
        case Readout::subTune: return subTune (v);
        case Readout::subEnvelope: return centred (v, "no envelope", "fade out", "fade in");
        case Readout::distortion:
        {
            // Any value past the named kinds plays the last one, as the distortion reads it.
            const int index = choiceIndex (v);
            return distortionKindNames()[index >= 0 && index < numDistortionKinds ? index : numDistortionKinds - 1];
        }
        case Readout::stereo: return v > 0.0f ? "stereo" : "mono";
        case Readout::toggle: return v > 0.0f ? "on" : "off";
    }
    return {};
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

juce::String readout (DrumKind kind, int local, float value, const ParamValue* block)
{
    const auto* row = findParameter (kind, local);
    if (row == nullptr || ! std::isfinite (value))
        return {};
    return readoutOf (row->readout, value, block).substring (0, 63);
}

} // namespace mavik::ValueTexts
