#include "editor/pages/DrumKindPages.h"

#include "core/ParameterIndices.h"
#include "editor/ValueTexts.h"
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

TomPage::TomPage (const PageContext& context, int slot) : DrumPage (context, "TomPage", slot, "tom")
{
    using P = TomParam::Locals;
    sections = { { "body", 10, 10, 170, 370 } };
    placeKnobs ({ { "decay", P::decay, 42, 60, 50 },
                  { "random", P::decayRandom, 112, 70, 30 },
                  { "FM", P::fm, 42, 130, 50 },
                  { "random", P::fmRandom, 112, 140, 30 },
                  { "pitch", P::tune, 42, 200, 50 },
                  { "random", P::tuneRandom, 112, 210, 30 },
                  { "noise", P::noise, 42, 305, 50 },
                  { "", P::dist, 65, 395, 50 } });
    addNoteNameToggle (25, 270);
    addDistortionChoice (63, 445, P::distType);
    finishBuilding();
}

juce::String TomPage::valueText (int index, float value)
{
    if (controlForParameter (index) == nullptr)
        return {};
    if (index == TomParam::tune)
        return ValueTexts::tomTune ((float) stored (TomParam::tune), stored (TomParam::lockToNote) > 0.0);
    return ValueTexts::plain (value);
}

//==============================================================================
SnarePage::SnarePage (const PageContext& context, int slot) : DrumPage (context, "SnarePage", slot, "snare")
{
    using P = TomParam::Locals;
    using S = SnareParam::Locals;
    sections = {
        { "body", 10, 10, 170, 365 }, { "grain", 190, 10, 120, 300 }, { "noise", 320, 10, 120, 200 }, { "clap", 10, 385, 320, 140 }
    };
    placeKnobs ({ { "level", S::bodyLevel, 42, 60, 50 },
                  { "decay", P::decay, 42, 130, 50 },
                  { "random", P::decayRandom, 112, 140, 30 },
                  { "FM", P::fm, 42, 200, 50 },
                  { "random", P::fmRandom, 112, 210, 30 },
                  { "tune", P::tune, 42, 270, 50 },
                  { "random", P::tuneRandom, 112, 280, 30 },
                  { "level", S::grainLevel, 222, 160, 50 },
                  { "gr. env", S::grainEnv, 222, 230, 50 },
                  { "noise", P::noise, 352, 60, 50 },
                  { "rattle", S::rattleNoise, 352, 130, 50 },
                  { "", P::dist, 352, 265, 50 },
                  { "nr", S::clapCount, 25, 420, 50 },
                  { "length", S::clapLength, 85, 420, 50 },
                  { "random", S::clapLengthRandom, 95, 480, 30 },
                  { "spacing", S::clapSpacing, 145, 420, 50 },
                  { "random", S::clapSpacingRandom, 155, 480, 30 },
                  { "tune", S::clapTone, 205, 420, 50 },
                  { "volume", S::clapVolume, 265, 420, 50 } });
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

juce::String SnarePage::valueText (int index, float value)
{
    if (controlForParameter (index) == nullptr)
        return {};
    if (index == TomParam::tune)
        return ValueTexts::tomTune ((float) stored (TomParam::tune), stored (TomParam::lockToNote) > 0.0);
    if (index == SnareParam::lowEq || index == SnareParam::midEq || index == SnareParam::highEq)
        return ValueTexts::eq (value);
    return ValueTexts::plain (value);
}

//==============================================================================
HiHatPage::HiHatPage (const PageContext& context, int slot) : HiHatPage (context, slot, "HiHatPage", "hihat")
{
    using H = HiHatParam::Locals;
    sections = { { "grain", 10, 10, 170, 380 }, { "analog", 190, 10, 120, 200 }, { "noise", 320, 10, 120, 200 } };
    placeKnobs ({ { "open decay", H::openDecay, 42, 160, 50 },
                  { "random", H::openDecayRandom, 112, 170, 30 },
                  { "closed decay", H::closedDecay, 42, 230, 50 },
                  { "random", H::closedDecayRandom, 112, 240, 30 },
                  { "volume", H::grainMix, 42, 300, 50 } });
    addAnalogAndNoise();
    addGrainSource (20, 50, *hihatThumps(), currentGrainName (*ctx.processor, slot));
    finishBuilding();
}

HiHatPage::HiHatPage (const PageContext& context, int slot, const juce::String& name, const juce::String& hello)
    : DrumPage (context, name, slot, hello)
{
}

void HiHatPage::addAnalogAndNoise()
{
    using H = HiHatParam::Locals;
    placeKnobs ({ { "volume", H::analogMix, 222, 60, 50 },
                  { "compexity", H::analogComplexity, 222, 130, 50 },
                  { "noise", H::noise, 352, 60, 50 },
                  { "color", H::noiseColor, 352, 130, 50 } });
}

//==============================================================================
CymbalPage::CymbalPage (const PageContext& context, int slot) : HiHatPage (context, slot, "CymbalPage", "cymbal")
{
    using C = CymbalParam::Locals;
    sections = { { "grain", 10, 10, 170, 300 }, { "analog", 190, 10, 120, 200 }, { "noise", 320, 10, 120, 200 } };
    placeKnobs ({ { "decay", C::decay, 42, 160, 50 }, { "random", C::decayRandom, 112, 170, 30 }, { "volume", C::grainMix, 42, 230, 50 } });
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
