/*
 * Lays out the tom, snare, hi-hat and cymbal pages from fixed tables of placements. Each page's
 * constructor hands its table to setLayout, then calls place and finishBuilding, in that order.
 * The hi-hat and cymbal pages share the table for their oscillator and noise knobs, and the cymbal
 * page builds on a hi-hat constructor that leaves the layout to it. The grainSounds methods decide
 * which sound list a page offers.
 */
#include "editor/pages/DrumKindPages.h"

#include "core/ParameterIndices.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/GrainCloud.h"
#include "samples/SoundLibrary.h"

namespace mavik
{
namespace
{
/** The oscillator bank and noise of the hi-hat and cymbal pages. */
std::vector<Placement> analogAndNoise()
{
    using H = HiHatParam::Locals;
    // The cymbal page uses these hi-hat indices too, so the four parameters must keep the same
    // local index in both kinds. Both columns sit 32 inside their sections: 190 + 32 = 222 and 320
    // + 32 = 352.
    return {
        Place::knob (H::analogMix, 222, 60),
        Place::knob (H::analogComplexity, 222, 130),
        Place::knob (H::noise, 352, 60),
        Place::knob (H::noiseColor, 352, 130),
    };
}

// Takes a by value, so the caller's table is untouched and b may even be the same vector. The
// entries of a stay ahead of those of b.
std::vector<Placement> joined (std::vector<Placement> a, const std::vector<Placement>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TomPage::TomPage (const PageContext& context, int slot) : DrumPage (context, "TomPage", slot, DrumKind::tom, "tom")
{
    using P = TomParam::Locals;
    // Each random knob sits 70 right of and 10 below the knob it belongs to: decay at 42, 60 and
    // decayRandom at 112, 70. The body section ends at 380, so the distortion controls lie below
    // it.
    setLayout ({
        Place::section ("body", 10, 10, 170, 370),
        Place::knob (P::decay, 42, 60),
        Place::knob (P::decayRandom, 112, 70, 30),
        Place::knob (P::fm, 42, 130),
        Place::knob (P::fmRandom, 112, 140, 30),
        Place::knob (P::tune, 42, 200),
        Place::knob (P::tuneRandom, 112, 210, 30),
        Place::knob (P::noise, 42, 305),
        Place::knob (P::dist, 65, 395),
        Place::noteName (25, 270),
        Place::distortion (P::distType, 63, 445),
    });
    place();
    finishBuilding();
}

//==============================================================================
SnarePage::SnarePage (const PageContext& context, int slot) : DrumPage (context, "SnarePage", slot, DrumKind::snare, "snare")
{
    using P = TomParam::Locals;
    using S = SnareParam::Locals;
    // Decay, fm, tune, noise and distortion use the tom's local indices, so those must match
    // between the two kinds; the rest are the snare's own. The clap knobs stand 60 apart, from 25
    // to 265, with their random knobs 60 below.
    setLayout ({
        Place::section ("body", 10, 10, 170, 365),
        Place::section ("grain", 190, 10, 120, 300),
        Place::section ("noise", 320, 10, 120, 200),
        Place::section ("clap", 10, 385, 320, 140),
        Place::knob (S::bodyLevel, 42, 60),
        Place::knob (P::decay, 42, 130),
        Place::knob (P::decayRandom, 112, 140, 30),
        Place::knob (P::fm, 42, 200),
        Place::knob (P::fmRandom, 112, 210, 30),
        Place::knob (P::tune, 42, 270),
        Place::knob (P::tuneRandom, 112, 280, 30),
        Place::knob (S::grainLevel, 222, 160),
        Place::knob (S::grainEnv, 222, 230),
        Place::knob (P::noise, 352, 60),
        Place::knob (S::rattleNoise, 352, 130),
        Place::knob (P::dist, 352, 265),
        Place::knob (S::clapCount, 25, 420),
        Place::knob (S::clapLength, 85, 420),
        Place::knob (S::clapLengthRandom, 95, 480, 30),
        Place::knob (S::clapSpacing, 145, 420),
        Place::knob (S::clapSpacingRandom, 155, 480, 30),
        Place::knob (S::clapTone, 205, 420),
        Place::knob (S::clapVolume, 265, 420),
        Place::noteName (25, 340),
        Place::grainSource (200, 50),
        Place::eq (S::lowEq, 335, 230),
        Place::distortion (P::distType, 351, 315),
    });
    place();
    finishBuilding();
}

//==============================================================================
HiHatPage::HiHatPage (const PageContext& context, int slot) : HiHatPage (context, slot, DrumKind::hihat, "HiHatPage", "hihat")
{
    using H = HiHatParam::Locals;
    // The grain section is 80 taller than the cymbal's because it holds two decay rows, open and
    // closed, where the cymbal has one.
    setLayout (joined (
        {
            Place::section ("grain", 10, 10, 170, 380),
            Place::section ("analog", 190, 10, 120, 200),
            Place::section ("noise", 320, 10, 120, 200),
            Place::knob (H::openDecay, 42, 160),
            Place::knob (H::openDecayRandom, 112, 170, 30),
            Place::knob (H::closedDecay, 42, 230),
            Place::knob (H::closedDecayRandom, 112, 240, 30),
            Place::knob (H::grainMix, 42, 300),
        },
        joined (analogAndNoise(), { Place::grainSource (20, 50) })));
    place();
    finishBuilding();
}

// Sets no layout and places nothing: the constructor that uses it must do so in its own body.
// Placing here would run before a derived page is constructed, when virtual calls cannot yet reach
// its overrides.
HiHatPage::HiHatPage (const PageContext& context, int slot, DrumKind kind, const juce::String& name, const juce::String& hello)
    : DrumPage (context, name, slot, kind, hello)
{
}

SharedSoundList HiHatPage::grainSounds() const { return hihatThumps(); }

//==============================================================================
CymbalPage::CymbalPage (const PageContext& context, int slot) : HiHatPage (context, slot, DrumKind::cymbal, "CymbalPage", "cymbal")
{
    using C = CymbalParam::Locals;
    setLayout (joined (
        {
            Place::section ("grain", 10, 10, 170, 300),
            Place::section ("analog", 190, 10, 120, 200),
            Place::section ("noise", 320, 10, 120, 200),
            Place::knob (C::decay, 42, 160),
            Place::knob (C::decayRandom, 112, 170, 30),
            Place::knob (C::grainMix, 42, 230),
        },
        joined (analogAndNoise(), { Place::grainSource (20, 50) })));
    place();
    finishBuilding();
}

SharedSoundList CymbalPage::grainSounds() const { return cymbalThumps(); }

// The tom page has no counterpart here, as its layout contains no grain source.
SharedSoundList SnarePage::grainSounds() const { return snareThumps(); }

void CymbalPage::grainChosen()
{
    // Drops the choice if the slot has already changed to another kind while this page still
    // exists.
    if (ctx.processor->engine().slot (slotIndex).getKind() != DrumKind::cymbal)
        return;
    DrumPage::grainChosen();
}

} // namespace mavik
