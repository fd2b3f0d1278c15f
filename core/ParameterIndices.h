#pragma once

#include "core/ParameterStore.h"

namespace mavik
{

/** Where each value lives inside a block of 50 parameters. A slot's locals mean
    different things for each drum kind; the host names, the voices, the default
    writers and the editor pages all address them through these names.

    Plain enums in namespaces, so that an entry indexes a parameter block directly. */

/** Locals every drum kind shares. */
namespace SlotParam
{
enum Locals : int
{
    stereo = 39,
    pan = 46,
    volume = 47,
    group = 49,
    /** From this local up a change only touches the mix gains. Local 45 is also the
        snare's last clap entry ("clap sp. random"): the design counts it among the mix
        locals, and since a clap reads it at each hit, nothing needs recomputing. */
    firstMixLocal = 45
};
}

namespace KickParam
{
enum Locals : int
{
    startPitch = 0,
    endPitch = 1,
    pitchSpeed = 2,
    time = 3,
    dist = 4,
    noiseVolume = 5,
    noiseLength = 6,
    noiseColor = 7,
    click = 8,
    thumpVolume = 9,
    thumpLength = 10,
    thumpColor = 11,
    unnamed12 = 12,
    invertPhase = 13,
    lockToNote = 14,
    lowEq = 15,
    midEq = 16,
    highEq = 17,
    subMix = 18,
    phaseMod = 19,
    tune = 20,
    envelope = 21,
    velocity = 23,
    distType = 24,
    pitchShape = 25,
    bodyType = 26,
    unnamed27 = 27
};
}

namespace HiHatParam
{
enum Locals : int
{
    openDecay = 0,
    openDecayRandom = 1,
    closedDecay = 2,
    closedDecayRandom = 3,
    grainMix = 4,
    analogMix = 5,
    noiseMix = 6,
    analogComplexity = 7,
    noise = 8,
    noiseColor = 9
};
}

namespace CymbalParam
{
enum Locals : int
{
    decay = 0,
    decayRandom = 1,
    grainMix = 4,
    analogMix = 5,
    noiseMix = 6,
    analogComplexity = 7,
    noise = 8,
    noiseColor = 9
};
}

/** The tom's locals; the snare's body uses the same ones. */
namespace TomParam
{
enum Locals : int
{
    decay = 1,
    decayRandom = 2,
    fm = 3,
    fmRandom = 4,
    tune = 5,
    tuneRandom = 6,
    dist = 7,
    distType = 8,
    noise = 9,
    /** Named "pitch" for the host; the pages keep their lock-to-note state here. */
    lockToNote = 10,
    /** The kick's lock-to-note index, which the tom and snare pages' toggle also writes. */
    lockToNoteToggle = 14
};
}

namespace SnareParam
{
enum Locals : int
{
    clapTone = 29,
    rattleNoise = 30,
    grainLevel = 31,
    grain = 32,
    grainEnv = 33,
    bodyLevel = 34,
    lowEq = 35,
    midEq = 36,
    highEq = 37,
    clapCount = 40,
    clapLength = 41,
    clapLengthRandom = 42,
    clapSpacing = 43,
    clapVolume = 44,
    clapSpacingRandom = 45
};
}

/** Locals shared by the sample player and the flex drum. */
namespace CurveDrumParam
{
enum Locals : int
{
    lowEq = 0,
    midEq = 1,
    highEq = 2,
    dist = 3,
    distType = 4
};
}

namespace FlexParam
{
enum Locals : int
{
    length = 5,
    pitch = 6,
    lockToNote = 7
};
}

/** Locals of the group and main strips (blocks 20, 21, 22). */
namespace StripParam
{
enum Locals : int
{
    reverbSend = 0,
    echoSend = 1,
    dist = 2,
    distType = 3,
    drive = 4,
    limiter = 5,
    compressor = 6,
    eqLow = 7,
    eqMid = 8,
    eqHigh = 9,
    velocity = 10
};
}

namespace ReverbParam
{
enum Locals : int
{
    size = 0,
    color = 1,
    gate = 2,
    ducking = 3
};
}

namespace EchoParam
{
enum Locals : int
{
    feedback = 0,
    time = 1,
    stereo = 2,
    color = 3
};
}

} // namespace mavik
