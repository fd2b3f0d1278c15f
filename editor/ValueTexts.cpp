/*
 * Turns a parameter's 0..1 value into the text the editor shows, and typed text back into a value.
 * Both directions start from the parameter's row in the sheet, whose readout kind picks the
 * formula and the unit. Typed text is reduced to one number, and a search then looks for the value
 * whose own number is closest. For many kinds that number is parsed from the printed text, so a
 * new kind whose text does not begin with its number needs its own case in numberOf as well.
 */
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
    // snprintf cuts a longer text and still terminates it. The arguments must fit the pattern,
    // since nothing here checks them.
    char text[64];
    std::snprintf (text, sizeof (text), pattern, args...);
    return juce::String (text);
}

// Prints the frequency of the first table note above f, not f itself. firstNoteAbove has to run
// first because it fills the table that is read on the next line.
juce::String frequencyWithNote (float f)
{
    const int note = firstNoteAbove (f);
    return format ("%.1f hz - %s", NoteTable::frequency (note), noteName (note).toRawUTF8());
}

/** Whole milliseconds, with a tenth below ten. */
juce::String milliseconds (double seconds)
{
    // The choice is made before rounding: 0.0042 s gives "4.2 ms" and 0.035 s "35 ms", but 9.96 ms
    // still takes the tenths and prints "10.0 ms".
    const double ms = seconds * 1000.0;
    return ms < 10.0 ? format ("%.1f ms", ms) : format ("%.0f ms", ms);
}

juce::String hertz (float f) { return format ("%.0f hz", (double) f); }

// Only exactly 0.5 means no filter. Each half spans the whole colour range: 0.25 and 0.75 both
// become colour 0.5, the first as a lowpass and the second as a highpass.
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
    // The distance from the middle is doubled to span 0..1, so for the eq 0.75 reads "boost
    // 0.500000" and 0.25 "cut 0.500000".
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
    // The two table notes around f. When the note above is already note 0, both are note 0, so the
    // table is not read at -1.
    const int above = firstNoteAbove (f), below = std::max (0, above - 1);
    // Nearness is measured in log2, as pitch is heard, not in hertz.
    const int nearest =
        std::abs (std::log2 (f / (float) NoteTable::frequency (below))) < std::abs (std::log2 (f / (float) NoteTable::frequency (above)))
        ? below
        : above;
    // Cents are 1200 to the octave: 450 hz beside a note of 440 hz gives 1200 * log2 (450 / 440),
    // about 38.9, and prints "+39 ct".
    const int cents = (int) std::lround (1200.0 * std::log2 ((double) f / NoteTable::frequency (nearest)));
    return format ("%.1f hz - %s %+d ct", (double) f, noteName (nearest).toRawUTF8(), cents);
}

// Zero has no logarithm, so silence gets its own text. An amplitude of 0.5 prints "-6.0 db".
juce::String decibels (double amplitude)
{
    if (amplitude <= 0.0)
        return "-inf db";
    return format ("%.1f db", 20.0 * std::log10 (amplitude));
}

// Formats v by its kind. numberOf parses the result of many of these cases, so a text that starts
// with its number must go on doing so, or the kind needs a case there.
juce::String readoutOf (Readout kind, float v, const ParamValue* block)
{
    // Without a block a stored value reads as 0, which leaves a note lock off. The search in
    // invert relies on this, as it passes no block.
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
            // The hold is counted in samples at the reference rate and divided by that same rate,
            // so the text does not change with the host's sample rate.
            return milliseconds (U::kickHoldSamples (v, U::referenceRate) / U::referenceRate + 0.93 / U::kickFallPerSecond (v));
        case Readout::kickSweep:
        {
            const float k =
                U::kickGlideCoefficient (v, U::referenceCoefficient (U::kickGlideSlowHz), U::referenceCoefficient (U::kickGlideFastHz));
            return milliseconds (U::timeConstantSeconds (k)) + " sweep";
        }
        // The click's start is a phase in cycles: 0.25 of a cycle prints as 90 deg.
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
        // Anything above 0 counts as the second choice, so a small stored index is enough to read
        // "stereo" or "on".
        case Readout::stereo: return v > 0.0f ? "stereo" : "mono";
        case Readout::toggle: return v > 0.0f ? "on" : "off";
    }
    return {};
}
/** The unit a readout's number is in. */
enum class Unit
{
    hertz,
    milliseconds,
    decibels,
    percent,
    degrees,
    // Whole numbers, typed with or without the word for what they count.
    count,
    // A bare number: words around it are not checked, though "cut" and "fade in" set its sign.
    plain,
    // Words instead of numbers, matched before any number is looked for.
    named
};

// Decides which unit words valueFromText accepts and converts. A kind left out of the switch ends
// up as plain, where a wrong unit is not refused.
Unit unitOf (Readout kind)
{
    switch (kind)
    {
        case Readout::kickStartPitch:
        case Readout::kickEndPitch:
        case Readout::bodyPitch:
        case Readout::flexTopPitch:
        case Readout::lowPassCorner:
        case Readout::thumpColour:
        case Readout::clapTone:
        case Readout::hatNoiseColour:
        case Readout::cymbalNoiseColour: return Unit::hertz;
        case Readout::kickLength:
        case Readout::kickSweep:
        case Readout::kickNoiseLength:
        case Readout::thumpLength:
        case Readout::tomDecay:
        case Readout::snareDecay:
        case Readout::clapLength:
        case Readout::clapSpacing:
        case Readout::openHatDecay:
        case Readout::closedHatDecay:
        case Readout::cymbalDecay:
        case Readout::flexLength: return Unit::milliseconds;
        case Readout::kickNoiseLevel: return Unit::decibels;
        case Readout::percent: return Unit::percent;
        case Readout::kickClick: return Unit::degrees;
        case Readout::clapCount:
        case Readout::hatComplexity: return Unit::count;
        case Readout::eq:
        case Readout::phaseMod:
        case Readout::subTune:
        case Readout::subEnvelope: return Unit::plain;
        case Readout::distortion:
        case Readout::stereo:
        case Readout::toggle: return Unit::named;
    }
    return Unit::plain;
}

/** The number a readout shows at v, in its unit (signed where its text says "cut",
    "fade in" or "lowpass"). */
double numberOf (Readout kind, float v)
{
    switch (kind)
    {
        case Readout::kickNoiseLevel:
        {
            const double a = (double) U::kickNoiseLevel (v);
            // Silence becomes a finite -200, because minus infinity would spoil the error
            // comparison in invert. A typed level far below the others therefore lands on silence.
            return a > 0.0 ? 20.0 * std::log10 (a) : -200.0;
        }
        case Readout::thumpColour:
            if (v == 0.5f)
                return 0.0;
            // Lowpass corners are negative, so the same corner in the two halves gives two
            // different numbers and the search can tell them apart.
            return v < 0.5f ? -(double) U::noiseColourHz (2.0f * v) : (double) U::noiseColourHz (2.0f * (v - 0.5f));
        case Readout::eq:
        // The sign replaces the word: 0.25 gives -0.5, which reads as "cut 0.500000" or "fade in
        // 0.500000".
        case Readout::subEnvelope: return 2.0 * ((double) v - 0.5);
        // This is the divisor of the text "1/1.500 frequency", so 1.5 leads back to 0.5.
        case Readout::subTune: return 2.0 - (double) v;
        case Readout::phaseMod: return (double) v;
        case Readout::kickClick: return (double) U::kickClickCycles (v) * 360.0;
        case Readout::clapCount: return U::clapCount (v);
        case Readout::hatComplexity: return U::metalOscillatorCount (v);
        case Readout::percent: return (double) v * 100.0;
        // The remaining kinds are read back from their printed text, so their number is as rounded
        // as the readout and neighbouring values can share it.
        default: break;
    }
    // Every other readout prints its number first.
    return readoutOf (kind, v, nullptr).getDoubleValue();
}

/** The value in 0..1 whose number is nearest `target`, found on a fine grid and then
    between the grid's neighbours (the mappings are monotonic between them). */
float invert (Readout kind, double target)
{
    // The grid tries 0, 0.001, 0.002 and so on up to 1, so the search does not need a formula for
    // the inverse. With the 30 rounds below it calls numberOf 1061 times, often formatting and
    // parsing a text: fit for a typed entry, not for painting.
    constexpr int steps = 1000;
    int best = 0;
    double bestError = std::abs (numberOf (kind, 0.0f) - target);
    for (int i = 1; i <= steps; ++i)
    {
        const double error = std::abs (numberOf (kind, (float) i / steps) - target);
        // Strictly smaller, so among equal matches the lowest value stays.
        if (error < bestError)
        {
            best = i;
            bestError = error;
        }
    }
    // The search goes on between the best point's neighbours, clamped to 0..1. For a best point of
    // 250 that is 0.249 to 0.251.
    float lo = (float) std::max (0, best - 1) / steps, hi = (float) std::min (steps, best + 1) / steps;
    float v = (float) best / steps;
    for (int i = 0; i < 30; ++i)
    {
        // Each round tries the middle of both sides. From 0.25 these are 0.2495 and 0.2505: if one
        // is closer it becomes the new centre between its neighbours, otherwise they become the
        // new bounds around 0.25.
        const float a = lo + (v - lo) * 0.5f, b = v + (hi - v) * 0.5f;
        const double ea = std::abs (numberOf (kind, a) - target), eb = std::abs (numberOf (kind, b) - target);
        if (ea < bestError)
        {
            hi = v;
            v = a;
            bestError = ea;
        }
        else if (eb < bestError)
        {
            lo = v;
            v = b;
            bestError = eb;
        }
        else
        {
            lo = a;
            hi = b;
        }
    }
    return v;
}
} // namespace

// Works in a fixed order: whole texts that name a value, then the first number, then the unit
// behind it, and last the search. Each step may give up with nothing, leaving the caller's value
// as it was.
std::optional<float> valueFromText (DrumKind kind, int local, const juce::String& typed, const ParamValue* block)
{
    const auto* row = findParameter (kind, local);
    if (row == nullptr)
        return std::nullopt;
    // What follows compares with lower-case words. A distortion name containing a capital would
    // not match.
    const auto text = typed.trim().toLowerCase();
    const auto unit = unitOf (row->readout);
    // The search does not look at the block, so a typed kick end pitch is matched with the free
    // pitch, even while the readout shows the locked note's.
    juce::ignoreUnused (block);

    if (unit == Unit::named)
    {
        // Named values hold their choice's index in hundredths.
        for (int i = 0; i < numDistortionKinds && row->readout == Readout::distortion; ++i)
            if (text == distortionKindNames()[i])
                return (float) choiceValue (i);
        // Asks the readout what choices 0 and 1 print instead of keeping a second word list, so
        // "mono" gives choice 0 and "on" choice 1.
        for (int i = 0; i <= 1; ++i)
            if (readoutOf (row->readout, (float) choiceValue (i), nullptr) == text)
                return (float) choiceValue (i);
        return std::nullopt;
    }
    if (row->readout == Readout::eq && text == "+/- 0")
        return 0.5f;
    if ((row->readout == Readout::thumpColour && text == "no filter") || (row->readout == Readout::subEnvelope && text == "no envelope"))
        return 0.5f;
    // These texts must be caught before the number is read. The 1 of "1 oct down" would pass for
    // the divisor 1, which is "in tune", the opposite end.
    if (row->readout == Readout::subTune && (text == "in tune" || text == "1 oct down"))
        return text == "in tune" ? 1.0f : 0.0f;

    // The number: the first one in the text ("1/1.5 frequency" reads as 1.5).
    auto numberText = text.contains ("/") ? text.fromFirstOccurrenceOf ("/", false, false) : text;
    numberText = numberText.trimStart();
    // Where a number starts: a digit, or a sign or point right before one.
    int start = -1;
    for (int i = 0; i < numberText.length() && start < 0; ++i)
    {
        const auto digitAt = [&numberText] (int at) {
            return at < numberText.length() && juce::CharacterFunctions::isDigit (numberText[at]);
        };
        const auto c = numberText[i];
        // Accepts "-.5" from its sign on. In "phase mod - 0.250" the dash is passed over, because
        // a space follows it, and the number starts at the 0.
        if (digitAt (i) || ((c == '-' || c == '+' || c == '.') && (digitAt (i + 1) || (numberText[i + 1] == '.' && digitAt (i + 2)))))
            start = i;
    }
    if (start < 0)
        return std::nullopt;
    const auto rest = numberText.substring (start);
    // The e lets an exponent through: "1.2e3" is read as 1200.
    const auto digits = rest.initialSectionContainingOnly ("-+.0123456789e");
    if (digits.isEmpty() || digits.containsOnly ("-+.e"))
        return std::nullopt;
    double number = digits.getDoubleValue();
    // An exponent can exceed what a double holds. With an infinite target no error would be
    // smaller than another, and the search would stay at 0.
    if (! std::isfinite (number))
        return std::nullopt;
    const auto word = rest.substring (digits.length()).trim();

    // The unit written, turned into the readout's.
    const auto wordIs = [&word] (std::initializer_list<const char*> words) {
        // The unit may be followed by a space and more text, so the readout's own "35 ms sweep"
        // can be typed back, while "35 msx" is refused.
        for (const auto* w : words)
            if (word == w || word.startsWith (juce::String (w) + " "))
                return true;
        return false;
    };
    switch (unit)
    {
        case Unit::hertz:
            // "1.2 khz" becomes 1200. A word that is no frequency unit ends the attempt rather
            // than being ignored, so "120 ms" cannot set a pitch.
            if (wordIs ({ "khz", "k" }))
                number *= 1000.0;
            else if (! word.isEmpty() && ! wordIs ({ "hz" }))
                return std::nullopt;
            // Follows the sign numberOf uses: "500 hz lowpass" searches for -500, and without
            // "low" the number means a highpass corner.
            if (row->readout == Readout::thumpColour && (word.contains ("low") || text.contains ("low")))
                number = -std::abs (number);
            break;
        case Unit::milliseconds:
            // The readout counts in milliseconds, so "0.4 s" becomes 400.
            if (wordIs ({ "s", "sec", "seconds" }))
                number *= 1000.0;
            else if (! word.isEmpty() && ! wordIs ({ "ms" }))
                return std::nullopt;
            break;
        case Unit::decibels:
            if (! word.isEmpty() && ! wordIs ({ "db" }))
                return std::nullopt;
            break;
        case Unit::percent:
            if (! word.isEmpty() && ! wordIs ({ "%", "percent" }))
                return std::nullopt;
            break;
        case Unit::degrees:
            if (! word.isEmpty() && ! wordIs ({ "deg", "degrees" }))
                return std::nullopt;
            break;
        case Unit::count:
            // A count holds over a stretch of values. For "3 claps" the search returns the lowest
            // grid point that plays three, if there is one.
            if (! word.isEmpty() && ! wordIs ({ "clap", "claps", "oscillator", "oscillators" }))
                return std::nullopt;
            break;
        case Unit::plain:
            // "cut 0.5" becomes -0.5, which numberOf gives at 0.25. Taking the absolute value
            // first keeps "cut -0.5" a cut.
            if (text.startsWith ("cut") || text.startsWith ("fade in"))
                number = -std::abs (number);
            break;
        case Unit::named: break;
    }
    return invert (row->readout, number);
}

// An unknown kind also reads "empty", so drumKindName is asked only about known ones.
juce::String slotKindLabel (DrumKind kind)
{
    // Hosts name the slot's parameters with the kind's own word; the editor says what a musician sees.
    return isKnownKind (kind) && kind != DrumKind::empty ? drumKindName (kind) : juce::String ("empty");
}

juce::String noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // A negative remainder would index in front of the names.
    if (note < 0)
        return {};
    // Note 61 has remainder 1 and octave 61 / 12 - 1 = 4, hence "C#4". Note 0 is "C-1".
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

// A frequency equal to a note's gives the next note, as the comparison is strict. The first hit is
// the closest one above only as long as the table rises.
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
    // Names and texts with an added word such as " sweep" do not end in format's buffer, so the
    // limit of 63 characters is applied again here.
    return readoutOf (row->readout, value, block).substring (0, 63);
}

} // namespace mavik::ValueTexts
