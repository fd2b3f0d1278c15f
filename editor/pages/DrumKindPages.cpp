#include "editor/pages/DrumKindPages.h"

#include "core/ParameterIndices.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/GrainCloud.h"
#include "samples/SoundLibrary.h"

namespace mavik
{
namespace
{
juce::String currentGrainName (VemoMavikAudioProcessor& processor, int slot)
{
    if (const auto grains = processor.engine().slot (slot).leadGrainCloud())
        return grains->currentRecord().name;
    return "unknown";
}
} // namespace

TomPage::TomPage (const PageContext& context, int slot) : DrumPage (context, "TomPage", slot, DrumKind::tom, "tom")
{
    using P = TomParam::Locals;
    sections = { { "body", 10, 10, 170, 370 } };
    placeKnobs ({ { P::decay, 42, 60, 50 },
                  { P::decayRandom, 112, 70, 30 },
                  { P::fm, 42, 130, 50 },
                  { P::fmRandom, 112, 140, 30 },
                  { P::tune, 42, 200, 50 },
                  { P::tuneRandom, 112, 210, 30 },
                  { P::noise, 42, 305, 50 },
                  { P::dist, 65, 395, 50 } });
    addNoteNameToggle (25, 270);
    addDistortionChoice (63, 445, P::distType);
    finishBuilding();
}

//==============================================================================
SnarePage::SnarePage (const PageContext& context, int slot) : DrumPage (context, "SnarePage", slot, DrumKind::snare, "snare")
{
    using P = TomParam::Locals;
    using S = SnareParam::Locals;
    sections = {
        { "body", 10, 10, 170, 365 }, { "grain", 190, 10, 120, 300 }, { "noise", 320, 10, 120, 200 }, { "clap", 10, 385, 320, 140 }
    };
    placeKnobs ({ { S::bodyLevel, 42, 60, 50 },
                  { P::decay, 42, 130, 50 },
                  { P::decayRandom, 112, 140, 30 },
                  { P::fm, 42, 200, 50 },
                  { P::fmRandom, 112, 210, 30 },
                  { P::tune, 42, 270, 50 },
                  { P::tuneRandom, 112, 280, 30 },
                  { S::grainLevel, 222, 160, 50 },
                  { S::grainEnv, 222, 230, 50 },
                  { P::noise, 352, 60, 50 },
                  { S::rattleNoise, 352, 130, 50 },
                  { P::dist, 352, 265, 50 },
                  { S::clapCount, 25, 420, 50 },
                  { S::clapLength, 85, 420, 50 },
                  { S::clapLengthRandom, 95, 480, 30 },
                  { S::clapSpacing, 145, 420, 50 },
                  { S::clapSpacingRandom, 155, 480, 30 },
                  { S::clapTone, 205, 420, 50 },
                  { S::clapVolume, 265, 420, 50 } });
    addNoteNameToggle (25, 340);
    addGrainSource (200, 50, *snareThumps(), currentGrainName (*ctx.processor, slot));
    const int offset = getParameterOffset();
    addSlider (335, 230, S::lowEq, "low eq", offset);
    addSlider (335, 240, S::midEq, "mid eq", offset);
    addSlider (335, 250, S::highEq, "high eq", offset);
    eqCaptions = { 335, 230 };
    addDistortionChoice (351, 315, P::distType);
    finishBuilding();
}

//==============================================================================
HiHatPage::HiHatPage (const PageContext& context, int slot) : HiHatPage (context, slot, DrumKind::hihat, "HiHatPage", "hihat")
{
    using H = HiHatParam::Locals;
    sections = { { "grain", 10, 10, 170, 380 }, { "analog", 190, 10, 120, 200 }, { "noise", 320, 10, 120, 200 } };
    placeKnobs ({ { H::openDecay, 42, 160, 50 },
                  { H::openDecayRandom, 112, 170, 30 },
                  { H::closedDecay, 42, 230, 50 },
                  { H::closedDecayRandom, 112, 240, 30 },
                  { H::grainMix, 42, 300, 50 } });
    addAnalogAndNoise();
    addGrainSource (20, 50, *hihatThumps(), currentGrainName (*ctx.processor, slot));
    finishBuilding();
}

HiHatPage::HiHatPage (const PageContext& context, int slot, DrumKind kind, const juce::String& name, const juce::String& hello)
    : DrumPage (context, name, slot, kind, hello)
{
}

void HiHatPage::addAnalogAndNoise()
{
    using H = HiHatParam::Locals;
    placeKnobs ({ { H::analogMix, 222, 60, 50 },
                  { H::analogComplexity, 222, 130, 50 },
                  { H::noise, 352, 60, 50 },
                  { H::noiseColor, 352, 130, 50 } });
}

//==============================================================================
CymbalPage::CymbalPage (const PageContext& context, int slot) : HiHatPage (context, slot, DrumKind::cymbal, "CymbalPage", "cymbal")
{
    using C = CymbalParam::Locals;
    sections = { { "grain", 10, 10, 170, 300 }, { "analog", 190, 10, 120, 200 }, { "noise", 320, 10, 120, 200 } };
    placeKnobs ({ { C::decay, 42, 160, 50 }, { C::decayRandom, 112, 170, 30 }, { C::grainMix, 42, 230, 50 } });
    addAnalogAndNoise();
    addGrainSource (20, 50, *cymbalThumps(), currentGrainName (*ctx.processor, slot));
    finishBuilding();
}

void CymbalPage::grainChosen()
{
    if (ctx.processor->engine().slot (slotIndex).getKind() != DrumKind::cymbal)
        return;
    DrumPage::grainChosen();
}

} // namespace mavik
