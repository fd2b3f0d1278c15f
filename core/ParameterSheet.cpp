#include "core/ParameterSheet.h"

#include "core/ParameterIndices.h"

#include <iterator>

namespace mavik
{
namespace
{
using R = Readout;

constexpr ParameterRow sharedRows[] = {
    { SlotParam::stereo, nullptr, "", R::stereo },
    { SlotParam::pan, nullptr, "", R::percent },
    { SlotParam::volume, nullptr, "", R::percent },
    { SlotParam::group, nullptr, "", R::percent },
};

constexpr ParameterRow kickRows[] = {
    { KickParam::startPitch, "start pitch", "start pitch", R::kickStartPitch },
    { KickParam::endPitch, "end pitch", "end pitch", R::kickEndPitch },
    { KickParam::pitchSpeed, "pitch speed", "pitch speed", R::kickSweep },
    { KickParam::time, "time", "time", R::kickLength },
    { KickParam::dist, "dist", "", R::percent },
    { KickParam::noiseVolume, "noise vol", "volume", R::kickNoiseLevel },
    { KickParam::noiseLength, "noise length", "length", R::kickNoiseLength },
    { KickParam::noiseColor, "noise color", "color", R::lowPassCorner },
    { KickParam::click, "click", "click", R::kickClick },
    { KickParam::thumpVolume, "thump vol", "volume", R::percent },
    { KickParam::thumpLength, "thump length", "length", R::thumpLength },
    { KickParam::thumpColor, "thump color", "color", R::thumpColour },
    { KickParam::invertPhase, "invert phase", "invert phase", R::toggle },
    { KickParam::lockToNote, "lock to note", "lock to note", R::toggle },
    { KickParam::lowEq, "low eq", "low eq", R::eq },
    { KickParam::midEq, "mid eq", "mid eq", R::eq },
    { KickParam::highEq, "high eq", "high eq", R::eq },
    { KickParam::subMix, nullptr, "sub mix", R::percent },
    { KickParam::phaseMod, nullptr, "pm", R::phaseMod },
    { KickParam::tune, nullptr, "tune", R::subTune },
    { KickParam::envelope, nullptr, "env", R::subEnvelope },
    { KickParam::velocity, "velocity", "velocity", R::percent },
    { KickParam::distType, nullptr, "", R::distortion },
    { KickParam::pitchShape, nullptr, "pitch shape", R::percent },
    { KickParam::bodyType, "body type", "body type", R::toggle },
};

constexpr ParameterRow tomRows[] = {
    { TomParam::decay, "decay", "decay", R::tomDecay },
    { TomParam::decayRandom, "decay random", "random", R::percent },
    { TomParam::fm, "FM", "FM", R::percent },
    { TomParam::fmRandom, "FM random", "random", R::percent },
    { TomParam::tune, "tune", "pitch", R::bodyPitch },
    { TomParam::tuneRandom, "tune random", "random", R::percent },
    { TomParam::dist, "dist", "", R::percent },
    { TomParam::distType, "dist type", "", R::distortion },
    { TomParam::noise, "noise", "noise", R::percent },
    // The host's "pitch" is where the pages keep their "note name" state.
    { TomParam::lockToNote, "pitch", "note name", R::toggle },
};

/** The snare's own rows, searched before the tom's: where the snare's body reads a
    local differently (its decay, its "tune" caption) its row stands here. */
constexpr ParameterRow snareRows[] = {
    { TomParam::decay, "decay", "decay", R::snareDecay },
    { TomParam::tune, "tune", "tune", R::bodyPitch },
    { SnareParam::clapTone, "clap tone", "tune", R::clapTone },
    { SnareParam::rattleNoise, "rattle noise", "rattle", R::percent },
    { SnareParam::grainLevel, "grain level", "level", R::percent },
    { SnareParam::grain, "grain", "grain", R::percent },
    { SnareParam::grainEnv, "grain env", "gr. env", R::percent },
    { SnareParam::bodyLevel, "body level", "level", R::percent },
    { SnareParam::lowEq, "low eq", "low eq", R::eq },
    { SnareParam::midEq, "mid eq", "mid eq", R::eq },
    { SnareParam::highEq, "high eq", "high eq", R::eq },
    { SnareParam::clapCount, "nr of claps", "nr", R::clapCount },
    { SnareParam::clapLength, "clap length", "length", R::clapLength },
    { SnareParam::clapLengthRandom, "clap l. random", "random", R::percent },
    { SnareParam::clapSpacing, "clap spacing", "spacing", R::clapSpacing },
    { SnareParam::clapVolume, "clap volume", "volume", R::percent },
    // Local 45 is the snare's last clap entry and also the first of the mix locals:
    // a change of it only recomputes the mix gains, so it applies at the next hit.
    { SnareParam::clapSpacingRandom, "clap sp. random", "random", R::percent },
};

constexpr ParameterRow hihatRows[] = {
    { HiHatParam::openDecay, "open decay", "open decay", R::openHatDecay },
    { HiHatParam::openDecayRandom, "o. d. random", "random", R::percent },
    { HiHatParam::closedDecay, "closed decay", "closed decay", R::closedHatDecay },
    { HiHatParam::closedDecayRandom, "close d. random", "random", R::percent },
    { HiHatParam::grainMix, "grain mix", "volume", R::percent },
    { HiHatParam::analogMix, "analog mix", "volume", R::percent },
    { HiHatParam::noiseMix, "noise mix", "noise mix", R::percent },
    { HiHatParam::analogComplexity, "analog complexity", "compexity", R::hatComplexity },
    { HiHatParam::noise, "noise", "noise", R::percent },
    { HiHatParam::noiseColor, "noise color", "color", R::hatNoiseColour },
};

constexpr ParameterRow cymbalRows[] = {
    { CymbalParam::decay, "decay", "decay", R::cymbalDecay },
    { CymbalParam::decayRandom, "decay random", "random", R::percent },
    { CymbalParam::grainMix, "grain mix", "volume", R::percent },
    { CymbalParam::analogMix, "analog mix", "volume", R::percent },
    { CymbalParam::noiseMix, "noise mix", "noise mix", R::percent },
    { CymbalParam::analogComplexity, "analog complexity", "compexity", R::hatComplexity },
    { CymbalParam::noise, "noise", "noise", R::percent },
    { CymbalParam::noiseColor, "noise color", "color", R::cymbalNoiseColour },
};

constexpr ParameterRow sampleRows[] = {
    { CurveDrumParam::lowEq, "low eq", "low eq", R::eq },         { CurveDrumParam::midEq, "mid eq", "mid eq", R::eq },
    { CurveDrumParam::highEq, "high eq", "high eq", R::eq },      { CurveDrumParam::dist, "dist", "", R::percent },
    { CurveDrumParam::distType, "dist type", "", R::distortion },
};

/** The flex drum's own rows; its EQ and distortion are the sample player's. */
constexpr ParameterRow flexRows[] = {
    { FlexParam::length, "length", "length", R::flexLength },
    { FlexParam::pitch, "pitch", "top pitch", R::flexTopPitch },
    { FlexParam::lockToNote, "lock to note", "lock to note", R::toggle },
};

template <size_t N>
constexpr ParameterTable tableOf (const ParameterRow (&rows)[N]) noexcept
{
    return { rows, (int) N };
}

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

constexpr const char* distortionNames[numDistortionKinds] = { "dist 1", "dist 2", "tube", "crush", "quad tube" };
} // namespace

ParameterTable sharedSlotParameters() noexcept { return tableOf (sharedRows); }

ParameterTable parametersOf (DrumKind kind) noexcept { return ownTable (kind); }

const ParameterRow* findParameter (DrumKind kind, int local) noexcept
{
    if (const auto* row = findIn (ownTable (kind), local))
        return row;
    if (const auto* row = findIn (inheritedTable (kind), local))
        return row;
    if (kind == DrumKind::empty || ! isKnownKind (kind))
        return nullptr;
    return findIn (sharedSlotParameters(), local);
}

const char* const* distortionKindNames() noexcept { return distortionNames; }

bool isParameterIndexAutomatable (int index) noexcept
{
    const int block = blockOf (index);
    const int local = localOf (index);
    const bool kickSwitch =
        local == KickParam::unnamed12 || local == KickParam::invertPhase || local == KickParam::lockToNote || local == KickParam::bodyType;
    return ! (index >= 0 && block <= 2 && kickSwitch);
}

} // namespace mavik
