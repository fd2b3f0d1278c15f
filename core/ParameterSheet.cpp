/*
 * Answers parameter lookups and writes starting values from constant tables, one per drum kind and
 * one per mixer strip. A lookup for a drum slot tries the kind's own table, then the one it
 * inherits, then the shared mix rows, and the first match wins. Writing defaults gives own rows
 * the same precedence over inherited ones, but adds the mix rows for certain kinds only. The
 * tables never change and have static storage, so returned pointers stay valid and lookups need no
 * locking; the parameter block handed to the default writer is the only thing modified.
 */
#include "core/ParameterSheet.h"

#include "core/ParameterIndices.h"

#include <iterator>

namespace mavik
{
namespace
{
using R = Readout;

/** The mix rows; their defaults are written only by the kinds that reset the mix
    when a slot is built (the kick and the snare keep the slot's). */
constexpr ParameterRow sharedRows[] = {
    { SlotParam::stereo, nullptr, "", R::stereo, 0.01 },
    { SlotParam::pan, nullptr, "", R::percent, 0.5 },
    { SlotParam::volume, nullptr, "", R::percent, 0.5 },
    { SlotParam::group, nullptr, "", R::percent },
};

// Rows without a default, such as time and the three EQ bands, leave the slot's value alone when a
// kick is built. Local 12 has no row, so looking it up for a kick gives null. The distortion kind
// varies by slot: slot 1 stores 0.0025, which choiceIndex reads as 0, while slot 3 stores 0.0075,
// which it reads as 1.
constexpr ParameterRow kickRows[] = {
    { KickParam::startPitch, "start pitch", "start pitch", R::kickStartPitch, 0.35, -0.05 },
    { KickParam::endPitch, "end pitch", "end pitch", R::kickEndPitch, 0.2 },
    { KickParam::pitchSpeed, "pitch speed", "pitch speed", R::kickSweep, 0.3, 0.1 },
    { KickParam::time, "time", "time", R::kickLength },
    { KickParam::dist, "dist", "", R::percent, 0.1, 0.05 },
    { KickParam::noiseVolume, "noise vol", "volume", R::kickNoiseLevel, 0.05, 0.05 },
    { KickParam::noiseLength, "noise length", "length", R::kickNoiseLength, 0.3 },
    { KickParam::noiseColor, "noise color", "color", R::lowPassCorner, 0.1 },
    { KickParam::click, "click", "click", R::kickClick, 0.5, -0.25 },
    { KickParam::thumpVolume, "thump vol", "volume", R::percent, 0.3, -0.15 },
    { KickParam::thumpLength, "thump length", "length", R::thumpLength },
    { KickParam::thumpColor, "thump color", "color", R::thumpColour },
    { KickParam::invertPhase, "invert phase", "invert phase", R::toggle, 0.0 },
    { KickParam::lockToNote, "lock to note", "lock to note", R::toggle, 0.0 },
    { KickParam::lowEq, "low eq", "low eq", R::eq },
    { KickParam::midEq, "mid eq", "mid eq", R::eq },
    { KickParam::highEq, "high eq", "high eq", R::eq },
    { KickParam::subMix, nullptr, "sub mix", R::percent, 0.0 },
    { KickParam::phaseMod, nullptr, "pm", R::phaseMod, 0.0 },
    { KickParam::tune, nullptr, "tune", R::subTune },
    { KickParam::envelope, nullptr, "env", R::subEnvelope },
    { KickParam::velocity, "velocity", "velocity", R::percent, 0.0 },
    { KickParam::distType, nullptr, "", R::distortion, 0.0, 0.01 },
    { KickParam::pitchShape, nullptr, "pitch shape", R::percent, 0.0, 0.15 },
    { KickParam::bodyType, "body type", "body type", R::toggle, 0.01 },
    // Read by the voice, shown nowhere.
    { KickParam::unnamed27, nullptr, "", R::percent, 0.0 },
};

// A row added here also reaches the snare, in lookups and in default writes, unless snareRows has
// a row for the same local. Local 14, the toggle the pages write, has no row, so looking it up for
// a tom or snare gives null.
constexpr ParameterRow tomRows[] = {
    { TomParam::decay, "decay", "decay", R::tomDecay },
    { TomParam::decayRandom, "decay random", "random", R::percent, 0.25 },
    { TomParam::fm, "FM", "FM", R::percent, 0.4 },
    { TomParam::fmRandom, "FM random", "random", R::percent, 0.4 },
    { TomParam::tune, "tune", "pitch", R::bodyPitch, 0.4 },
    { TomParam::tuneRandom, "tune random", "random", R::percent, 0.2 },
    { TomParam::dist, "dist", "", R::percent, 0.0 },
    { TomParam::distType, "dist type", "", R::distortion, 0.02 },
    { TomParam::noise, "noise", "noise", R::percent, 0.2 },
    // The host's "pitch" is where the pages keep their "note name" state.
    { TomParam::lockToNote, "pitch", "note name", R::toggle },
};

/** The snare's own rows, searched before the tom's: its body's rows stand here with
    the snare's defaults, captions and decay; the tom gives it only "pitch". */
constexpr ParameterRow snareRows[] = {
    { TomParam::decay, "decay", "decay", R::snareDecay, 0.25 },
    { TomParam::decayRandom, "decay random", "random", R::percent, 0.25 },
    { TomParam::fm, "FM", "FM", R::percent, 0.4 },
    { TomParam::fmRandom, "FM random", "random", R::percent, 0.4 },
    { TomParam::tune, "tune", "tune", R::bodyPitch, 0.55 },
    { TomParam::tuneRandom, "tune random", "random", R::percent, 0.25 },
    { TomParam::dist, "dist", "", R::percent, 0.0 },
    { TomParam::distType, "dist type", "", R::distortion, 0.0 },
    { TomParam::noise, "noise", "noise", R::percent, 0.5 },
    // The snare resets the stereo width only, of the mix locals.
    { SlotParam::stereo, nullptr, "", R::stereo, 0.01 },
    { SnareParam::clapTone, "clap tone", "tune", R::clapTone },
    { SnareParam::rattleNoise, "rattle noise", "rattle", R::percent, 0.4 },
    { SnareParam::grainLevel, "grain level", "level", R::percent },
    { SnareParam::grain, "grain", "grain", R::percent },
    { SnareParam::grainEnv, "grain env", "gr. env", R::percent },
    { SnareParam::bodyLevel, "body level", "level", R::percent, 0.3 },
    { SnareParam::lowEq, "low eq", "low eq", R::eq },
    { SnareParam::midEq, "mid eq", "mid eq", R::eq },
    { SnareParam::highEq, "high eq", "high eq", R::eq },
    { SnareParam::clapCount, "nr of claps", "nr", R::clapCount },
    { SnareParam::clapLength, "clap length", "length", R::clapLength, 0.65 },
    { SnareParam::clapLengthRandom, "clap l. random", "random", R::percent, 0.25 },
    { SnareParam::clapSpacing, "clap spacing", "spacing", R::clapSpacing, 0.25 },
    { SnareParam::clapVolume, "clap volume", "volume", R::percent, 0.3 },
    // Local 45 is the snare's last clap entry and also the first of the mix locals:
    // a change of it only recomputes the mix gains, so it applies at the next hit.
    { SnareParam::clapSpacingRandom, "clap sp. random", "random", R::percent, 0.6 },
};

// The analog complexity default of 0.8 makes metalOscillatorCount compute 7 × 0.8 + 1 = 6.6 and
// truncate it to 6 oscillators. The noise color default of 0.65 puts the low-pass at 0.4225 ×
// 17000 + 5000, about 12183 Hz.
constexpr ParameterRow hihatRows[] = {
    { HiHatParam::openDecay, "open decay", "open decay", R::openHatDecay },
    { HiHatParam::openDecayRandom, "o. d. random", "random", R::percent },
    { HiHatParam::closedDecay, "closed decay", "closed decay", R::closedHatDecay },
    { HiHatParam::closedDecayRandom, "close d. random", "random", R::percent },
    { HiHatParam::grainMix, "grain mix", "volume", R::percent, 0.15 },
    { HiHatParam::analogMix, "analog mix", "volume", R::percent, 0.75 },
    { HiHatParam::noiseMix, "noise mix", "noise mix", R::percent },
    { HiHatParam::analogComplexity, "analog complexity", "compexity", R::hatComplexity, 0.8 },
    { HiHatParam::noise, "noise", "noise", R::percent, 0.2 },
    { HiHatParam::noiseColor, "noise color", "color", R::hatNoiseColour, 0.65 },
};

// Decay has no default and shares local 0 with the hi-hat's open decay, so a hi-hat slot rebuilt
// as a cymbal carries that value over as its decay. Locals 2 and 3 have no rows and keep the
// closed decay values unseen. The noise color default gives 0.5625 × 14000 + 2100 = 9975 Hz.
constexpr ParameterRow cymbalRows[] = {
    { CymbalParam::decay, "decay", "decay", R::cymbalDecay },
    { CymbalParam::decayRandom, "decay random", "random", R::percent },
    { CymbalParam::grainMix, "grain mix", "volume", R::percent, 0.15 },
    { CymbalParam::analogMix, "analog mix", "volume", R::percent },
    { CymbalParam::noiseMix, "noise mix", "noise mix", R::percent },
    { CymbalParam::analogComplexity, "analog complexity", "compexity", R::hatComplexity, 0.8 },
    { CymbalParam::noise, "noise", "noise", R::percent, 0.2 },
    { CymbalParam::noiseColor, "noise color", "color", R::cymbalNoiseColour, 0.75 },
};

// These rows serve the flex drum too, so a changed default here changes both kinds. They cover
// locals 0 to 4 and flexRows starts at 5; a flex row with one of these locals would hide the row
// here.
constexpr ParameterRow sampleRows[] = {
    { CurveDrumParam::lowEq, "low eq", "low eq", R::eq, 0.5 },          { CurveDrumParam::midEq, "mid eq", "mid eq", R::eq, 0.5 },
    { CurveDrumParam::highEq, "high eq", "high eq", R::eq, 0.5 },       { CurveDrumParam::dist, "dist", "", R::percent, 0.0 },
    { CurveDrumParam::distType, "dist type", "", R::distortion, 0.02 },
};

/** The flex drum's own rows; its EQ and distortion are the sample player's. */
constexpr ParameterRow flexRows[] = {
    { FlexParam::length, "length", "length", R::flexLength, 0.5 },
    { FlexParam::pitch, "pitch", "top pitch", R::flexTopPitch },
    { FlexParam::lockToNote, "lock to note", "lock to note", R::toggle },
};

// Takes the array by reference so that its length is deduced and cannot disagree with the rows.
// The result only points at the array, which therefore has to outlive it, as the static tables
// here do.
template <size_t N>
constexpr ParameterTable tableOf (const ParameterRow (&rows)[N]) noexcept
{
    return { rows, (int) N };
}

// Scans in order and returns the first row with this local. An empty table has equal begin and end
// pointers, so the loop is skipped and the result is null.
const ParameterRow* findIn (ParameterTable table, int local) noexcept
{
    for (const auto& row : table)
        if (row.local == local)
            return &row;
    return nullptr;
}

/** The table searched after a kind's own: the body rows a snare shares with the
    tom, the EQ and distortion a flex drum shares with the sample player. */
ParameterTable inheritedTable (DrumKind kind) noexcept
{
    switch (kind)
    {
        case DrumKind::snare: return tableOf (tomRows);
        case DrumKind::flex: return tableOf (sampleRows);
        default: return {};
    }
}

// Kinds without parameters get an empty table instead of an error, so callers can loop over the
// result without checking the kind first.
ParameterTable ownTable (DrumKind kind) noexcept
{
    switch (kind)
    {
        case DrumKind::kick: return tableOf (kickRows);
        case DrumKind::hihat: return tableOf (hihatRows);
        case DrumKind::tom: return tableOf (tomRows);
        case DrumKind::snare: return tableOf (snareRows);
        case DrumKind::cymbal: return tableOf (cymbalRows);
        case DrumKind::sample: return tableOf (sampleRows);
        case DrumKind::flex: return tableOf (flexRows);
        case DrumKind::empty:
        default: return {};
    }
}

/** The mixer's strips: the groups, the main bus, the reverb and the echo. Hosts see
    them by number; their captions are the mixer's. */
constexpr ParameterRow group1Rows[] = {
    { StripParam::drive, nullptr, "drive", R::percent, 0.55 },       { StripParam::dist, nullptr, "dist", R::percent, 0.4 },
    { StripParam::distType, nullptr, "", R::distortion, 0.02 },      { StripParam::echoSend, nullptr, "echo", R::percent, 0.0 },
    { StripParam::reverbSend, nullptr, "reverb", R::percent, 0.05 }, { StripParam::limiter, nullptr, "limiter", R::percent, 0.25 },
};
// Differs from group 1 in two defaults only: distortion starts at 0.2 instead of 0.4, and the
// reverb send at 0.15 instead of 0.05.
constexpr ParameterRow group2Rows[] = {
    { StripParam::drive, nullptr, "drive", R::percent, 0.55 },       { StripParam::dist, nullptr, "dist", R::percent, 0.2 },
    { StripParam::distType, nullptr, "", R::distortion, 0.02 },      { StripParam::echoSend, nullptr, "echo", R::percent, 0.0 },
    { StripParam::reverbSend, nullptr, "reverb", R::percent, 0.15 }, { StripParam::limiter, nullptr, "limiter", R::percent, 0.25 },
};
// The velocity row is local 10 of block 22, index 1110, the same entry velocitySensitivityIndex
// names, so the two must move together. It and the EQ rows carry keepsValue, which code applying
// these defaults has to skip, since -1 lies outside the 0..1 range.
constexpr ParameterRow mainStripRows[] = {
    { StripParam::dist, nullptr, "dist", R::percent, 0.1 },
    { StripParam::distType, nullptr, "", R::distortion, 0.02 },
    { StripParam::compressor, nullptr, "comp.", R::percent, 0.1 },
    { StripParam::limiter, nullptr, "limiter", R::percent, 0.1 },
    { StripParam::velocity, nullptr, "veloc.", R::percent },
    { StripParam::eqLow, nullptr, "low eq", R::eq },
    { StripParam::eqMid, nullptr, "mid eq", R::eq },
    { StripParam::eqHigh, nullptr, "high eq", R::eq },
};
constexpr ParameterRow reverbRows[] = {
    { ReverbParam::size, nullptr, "size", R::percent, 0.2 },
    { ReverbParam::color, nullptr, "color", R::percent, 0.4 },
    { ReverbParam::gate, nullptr, "gate", R::percent, 0.0 },
    { ReverbParam::ducking, nullptr, "ducking", R::percent, 0.45 },
};
// Rows are not in order of their locals: color is local 3 but stands before stereo, local 2. Find
// a row by its local, not by its position.
constexpr ParameterRow echoRows[] = {
    { EchoParam::feedback, nullptr, "feedback", R::percent },
    { EchoParam::time, nullptr, "time", R::percent },
    { EchoParam::color, nullptr, "color", R::percent },
    { EchoParam::stereo, nullptr, "stereo", R::percent },
};

// The position is the stored choice: a default of 0.02 becomes index 2, "tube". Reordering the
// names would relabel values already stored.
constexpr const char* distortionNames[numDistortionKinds] = { "dist 1", "dist 2", "tube", "crush", "quad tube" };
} // namespace

ParameterTable sharedSlotParameters() noexcept { return tableOf (sharedRows); }

ParameterTable parametersOf (DrumKind kind) noexcept { return ownTable (kind); }

// For a snare, local 39 is found in its own rows, local 10 in the tom's and local 46 in the shared
// ones.
const ParameterRow* findParameter (DrumKind kind, int local) noexcept
{
    if (const auto* row = findIn (ownTable (kind), local))
        return row;
    if (const auto* row = findIn (inheritedTable (kind), local))
        return row;
    // Without this check an empty slot or an unknown kind would still resolve local 46 to the pan
    // row, although it uses no parameters.
    if (kind == DrumKind::empty || ! isKnownKind (kind))
        return nullptr;
    return findIn (sharedSlotParameters(), local);
}

ParameterTable stripParametersOf (int block) noexcept
{
    switch (block)
    {
        case ParamBlocks::group1: return tableOf (group1Rows);
        case ParamBlocks::group2: return tableOf (group2Rows);
        case ParamBlocks::mainStrip: return tableOf (mainStripRows);
        case ParamBlocks::reverb: return tableOf (reverbRows);
        case ParamBlocks::echo: return tableOf (echoRows);
        default: return {};
    }
}

// Strips have no inherited or shared rows to fall back on, so an unlisted local gives null even
// where a drum slot would have one.
const ParameterRow* findStripParameter (int block, int local) noexcept { return findIn (stripParametersOf (block), local); }

// The array has numDistortionKinds entries and no null terminator, so callers must bound their
// loops by that constant.
const char* const* distortionKindNames() noexcept { return distortionNames; }

// The block must point at the slot's local 0, because rows index it directly. Values are stored
// one by one, so a concurrent reader can meet a half-written set. An empty or unknown kind writes
// nothing.
void writeParameterDefaults (DrumKind kind, ParamValue* block, int slot) noexcept
{
    // A quarter per slot: for a kick in slot 2 this is 0.5, so the start pitch becomes 0.35 - 0.05
    // × 0.5 = 0.325.
    const double a = 0.25 * slot;
    const auto write = [block, a] (const ParameterRow& row) {
        // Exact comparison works here because keepsValue reaches a row as an unmodified constant.
        // It is tested before the slot offset is added, which would otherwise disguise it.
        if (row.defaultValue != keepsValue)
            block[row.local] = row.perSlot == 0.0 ? row.defaultValue : row.defaultValue + row.perSlot * a;
    };
    // Inherited rows that the kind redefines are skipped, so a reader never sees the tom's tune of
    // 0.4 just before the snare's 0.55, and an own row with keepsValue could not be undone by an
    // inherited default.
    const auto own = ownTable (kind);
    for (const auto& row : inheritedTable (kind))
        if (findIn (own, row.local) == nullptr)
            write (row);
    for (const auto& row : own)
        write (row);
    // A slot rebuilt as one of these kinds returns to pan 0.5 and volume 0.5, while a kick or
    // snare keeps the levels already set. The group survives in either case, since its shared row
    // has no default.
    const bool resetsMix =
        kind == DrumKind::hihat || kind == DrumKind::cymbal || kind == DrumKind::tom || kind == DrumKind::sample || kind == DrumKind::flex;
    if (resetsMix)
        for (const auto& row : sharedSlotParameters())
            write (row);
}

bool isParameterIndexAutomatable (int index) noexcept
{
    const int block = blockOf (index);
    const int local = localOf (index);
    const bool kickSwitch =
        local == KickParam::unnamed12 || local == KickParam::invertPhase || local == KickParam::lockToNote || local == KickParam::bodyType;
    // Index 113 is block 2, local 13, and gives false; index 163 is the same local in block 3 and
    // gives true. Division truncates toward zero, so -5 also lands in block 0; negative indices
    // give true.
    return ! (index >= 0 && block <= 2 && kickSwitch);
}

} // namespace mavik
