#pragma once

#include "core/DrumKind.h"
#include "core/ParameterStore.h"

namespace mavik
{

/** How a readout names a value: in the unit the sound uses. Where the design
    gave a parameter its own text (the kick's pitches and EQ, its sub and FM),
    the readout keeps that text. */
enum class Readout : int
{
    percent, ///< "35 %": a mix, a level, an amount or a random spread
    kickStartPitch, ///< "%.1f hz"
    kickEndPitch, ///< "%.1f hz", with the note it snaps to when locked
    bodyPitch, ///< a tom's or snare's body, "%.1f hz", with the nearest note when "note name" is on
    flexTopPitch, ///< "%.0f hz at the top"
    kickLength, ///< the body's hold and fall, ms
    kickSweep, ///< the glide's time constant, ms
    kickClick, ///< the body's starting phase, degrees
    kickNoiseLevel, ///< dB
    kickNoiseLength, ///< the burst's fall to -60 dB, ms
    lowPassCorner, ///< "%.0f hz lowpass" of the kick noise's colour
    thumpColour, ///< "no filter", or the low-pass or high-pass corner
    thumpLength, ///< ms
    tomDecay, ///< the body's envelope to -60 dB, ms
    snareDecay, ///< the body's envelope to -60 dB, ms
    clapCount, ///< "3 claps"
    clapLength, ///< one clap's fall to -60 dB, ms
    clapSpacing, ///< ms between claps
    clapTone, ///< the claps' band, Hz
    openHatDecay, ///< hold and fall to -60 dB, ms
    closedHatDecay, ///< fall to -60 dB, ms
    cymbalDecay, ///< hold and fall to -60 dB, ms
    hatComplexity, ///< "5 oscillators"
    hatNoiseColour, ///< "%.0f hz lowpass"
    cymbalNoiseColour,
    flexLength, ///< ms
    eq, ///< "+/- 0", "boost x", "cut x"
    phaseMod, ///< "phase mod - x"
    subTune, ///< "1 oct down", "in tune", "1/x frequency"
    subEnvelope, ///< "no envelope", "fade out x", "fade in x"
    distortion, ///< the distortion kind's name
    stereo, ///< "mono" or "stereo"
    toggle ///< "on" or "off"
};

/** A row's default when the kind keeps whatever the slot held. */
constexpr double keepsValue = -1.0;

/** One parameter of a block kind: everything a maintainer needs to know about it
    in one row. The host names, the pages' captions and the readouts read it. */
struct ParameterRow
{
    int local;
    /** What hosts call it after "1.kick "; null where the host sees the local's
        number (or the shared name of stereo, pan, volume and group). */
    const char* hostName;
    /** The caption the page draws under its control; "" where the page draws
        none (a distortion knob, captioned by its choice). */
    const char* caption;
    Readout readout;
    /** What a slot built with this kind starts with: defaultValue + perSlot × slot / 4
        (the kicks of the first slots differ), or keepsValue. */
    double defaultValue = keepsValue;
    double perSlot = 0.0;
};

/** The table of a drum kind's own parameters (for a snare: its body's rows, then its own). */
struct ParameterTable
{
    const ParameterRow* rows = nullptr;
    int size = 0;

    [[nodiscard]] const ParameterRow* begin() const noexcept { return rows; }
    [[nodiscard]] const ParameterRow* end() const noexcept { return rows + size; }
};

/** The rows every kind's block carries: stereo, pan, volume, group. */
[[nodiscard]] ParameterTable sharedSlotParameters() noexcept;

/** The rows of a drum kind; empty for the empty slot and unknown kinds. The snare's
    table holds its body's (the tom's) rows too. */
[[nodiscard]] ParameterTable parametersOf (DrumKind kind) noexcept;

/** The row of `local` for `kind`, the shared rows included; null when the kind does not use it. */
[[nodiscard]] const ParameterRow* findParameter (DrumKind kind, int local) noexcept;

/** The rows of a mixer strip's block (a group, the main bus, the reverb, the echo);
    empty for any other block. Their defaults are what a new instance starts with. */
[[nodiscard]] ParameterTable stripParametersOf (int block) noexcept;
/** The row of `local` in strip block `block`, or null. */
[[nodiscard]] const ParameterRow* findStripParameter (int block, int local) noexcept;

/** Writes the defaults of `kind` into the 50 values of slot `slot`; locals the kind
    keeps are left as they are. */
void writeParameterDefaults (DrumKind kind, ParamValue* block, int slot) noexcept;

/** The distortion kinds a "dist type" choice offers, in the order of their index. */
[[nodiscard]] const char* const* distortionKindNames() noexcept;
constexpr int numDistortionKinds = 5;

/** The index a choice-like value holds: (int) (value × 100 + 0.5), in single precision. */
[[nodiscard]] constexpr int choiceIndex (float value) noexcept { return (int) (value * 100.0f + 0.5f); }
/** The value that holds choice `index`. */
[[nodiscard]] constexpr double choiceValue (int index) noexcept { return (double) ((float) index / 100.0f); }

/** False only for the switch-like kick entries of the first three slots (locals 12,
    13, 14 and 26 of blocks 0 to 2): the default kit's kicks. Later slots report
    automatable whatever they hold, as hosts have always seen them. */
[[nodiscard]] bool isParameterIndexAutomatable (int index) noexcept;

} // namespace mavik
