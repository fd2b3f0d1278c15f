/*
 * Checks the texts shown for parameter values against the sound and against themselves. One half
 * plays a hit, measures its pitch or length and compares this with the number in the readout; play
 * writes the values straight into the parameters and tells the engine before rendering. The other
 * half needs no audio: readouts are made for the rows of each kind, and a text typed back must
 * give a value whose readout is the expected one or, for unfit text, no value at all.
 */
#include "SignalUtils.h"
#include "TestRig.h"
#include "core/ParameterIndices.h"
#include "core/ParameterSheet.h"
#include "editor/ValueTexts.h"
#include "engine/DrumEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mavik
{
namespace
{
/** Seconds from the hit's first sample to its last one above -60 dB of its peak. */
double soundingSeconds (const std::vector<float>& s, double rate)
{
    float peak = 0.0f;
    for (float x : s)
        peak = std::max (peak, std::abs (x));
    // The factor 0.001 is -60 dB. first starts past the end, so silence, with nothing above a
    // floor of 0, gives 0 and not a negative length.
    const float floor = peak * 0.001f;
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs (s[i]) > floor)
        {
            first = std::min (first, i);
            last = i;
        }
    return first < last ? (double) (last - first) / rate : 0.0;
}

// One row of a measurement: in the slot's block, quiet is written and then value at local, note is
// struck and seconds are rendered. seconds must outlast the sound, or the measured length stops at
// the render's end.
struct Hit
{
    const char* what;
    int slot, note;
    DrumKind kind;
    int local;
    float value;
    /** Locals set first, so that only the measured part sounds. */
    std::vector<std::pair<int, double>> quiet;
    double seconds;
};

std::vector<float> play (test::ProcessorRig& rig, const Hit& h)
{
    auto& values = rig.processor.parameters();
    const int base = h.slot * parametersPerBlock;
    for (const auto& [local, v] : h.quiet)
        values[(size_t) (base + local)] = v;
    // Written after quiet, so the measured value wins if both name the same local.
    values[(size_t) (base + h.local)] = h.value;
    // The array was written directly, so the engine is told here that the block changed, before
    // the note is rendered.
    rig.processor.engine().blockChanged (h.slot);
    // One block is added to the rounded-down count, so the render is not short: 0.4 s gives 34 + 1
    // blocks, 17920 samples for 17640.
    const int blocks = (int) (h.seconds * 44100.0 / 512.0) + 1;
    return test::ProcessorRig::join (rig.render (blocks, 512, { { 0, h.note } }), OutputChannels::drum (h.slot));
}

// Points into the live parameters: what is read through it changes when play writes new values.
const ParamValue* blockOf (test::ProcessorRig& rig, int slot) { return &rig.processor.parameters()[(size_t) (slot * parametersPerBlock)]; }

using K = KickParam::Locals;
/** A kick with nothing but its body: no thump, noise, click, sub or distortion. */
const std::vector<std::pair<int, double>> bareKick = { { K::thumpVolume, 0.0 }, { K::noiseVolume, 0.0 }, { K::click, 0.0 },
                                                       { K::dist, 0.0 },        { K::subMix, 0.0 },      { K::phaseMod, 0.0 },
                                                       { K::pitchSpeed, 1.0 },  { K::lockToNote, 0.0 } };
} // namespace

TEST (Readouts, NameThePitchAHitPlays)
{
    test::ProcessorRig rig;
    auto kick = bareKick;
    kick.push_back ({ K::time, 0.8 });
    for (const float v : { 0.1f, 0.5f, 0.9f })
    {
        const Hit hit { "kick end pitch", 0, 48, DrumKind::kick, K::endPitch, v, kick, 0.4 };
        SCOPED_TRACE (juce::String (hit.what) + " " + juce::String (v));
        const auto text = ValueTexts::readout (hit.kind, hit.local, v, blockOf (rig, hit.slot));
        ASSERT_TRUE (text.endsWith ("hz")) << text;
        // The first 50 ms are left out, where the pitch can still be moving towards the end pitch
        // being checked.
        const double heard = test::zeroCrossingFrequency (play (rig, hit), 44100.0, 0.05, 0.25);
        // The limit is 2 % to either side: a text of 50 hz allows 49 to 51.
        EXPECT_NEAR (heard / text.getDoubleValue(), 1.0, 0.02) << text << " while the kick plays " << heard << " Hz";
    }
}

TEST (Readouts, NameHowLongAHitSounds)
{
    using T = TomParam::Locals;
    using H = HiHatParam::Locals;
    using C = CymbalParam::Locals;
    // Random spread is set to 0, since a hit that varies could not be held to one text.
    const std::vector<std::pair<int, double>> bareTom = { { T::decayRandom, 0.0 }, { T::tuneRandom, 0.0 }, { T::fmRandom, 0.0 } };
    const std::vector<std::pair<int, double>> steadyHat = { { H::closedDecayRandom, 0.0 }, { H::openDecayRandom, 0.0 } };
    const std::vector<std::pair<int, double>> steadyCymbal = { { C::decayRandom, 0.0 } };
    std::vector<Hit> hits;
    for (const float v : { 0.2f, 0.5f, 0.8f })
    {
        hits.push_back ({ "kick time", 0, 48, DrumKind::kick, K::time, v, bareKick, 2.0 });
        hits.push_back ({ "tom decay", 5, 55, DrumKind::tom, T::decay, v, bareTom, 3.0 });
        // Both hat decays belong to slot 3; note 51 plays the closed hat and 52 the open one.
        hits.push_back ({ "closed hat decay", 3, 51, DrumKind::hihat, H::closedDecay, v, steadyHat, 2.0 });
        hits.push_back ({ "open hat decay", 3, 52, DrumKind::hihat, H::openDecay, v, steadyHat, 3.0 });
        hits.push_back ({ "cymbal decay", 9, 59, DrumKind::cymbal, C::decay, v, steadyCymbal, 6.0 });
    }
    test::ProcessorRig rig;
    for (const auto& hit : hits)
    {
        SCOPED_TRACE (juce::String (hit.what) + " " + juce::String (hit.value));
        const auto text = ValueTexts::readout (hit.kind, hit.local, hit.value, blockOf (rig, hit.slot));
        ASSERT_TRUE (text.endsWith ("ms")) << text;
        const double heard = soundingSeconds (play (rig, hit), 44100.0);
        // The limit is 15 %: a text of 200 ms allows 170 to 230.
        EXPECT_NEAR (heard * 1000.0 / text.getDoubleValue(), 1.0, 0.15) << text << " while the hit sounds " << heard * 1000.0 << " ms";
    }
}

TEST (Readouts, EveryControlOfEveryKindSaysWhatItMeans)
{
    // Every row of the sheet reads as something a musician knows: a unit, a count,
    // a name, never a bare fraction.
    for (int k = 0; k < numDrumKinds; ++k)
    {
        const auto kind = drumKindFromInt (k);
        for (const auto& row : parametersOf (kind))
            for (const float v : { 0.0f, 0.25f, 0.5f, 1.0f })
            {
                // No block is passed, so each text must stand on the kind, local and value alone.
                const auto text = ValueTexts::readout (kind, row.local, v, nullptr);
                SCOPED_TRACE (drumKindName (kind) + " " + juce::String (row.local) + " at " + juce::String (v) + ": " + text);
                EXPECT_TRUE (text.isNotEmpty());
                EXPECT_LE (text.length(), 63);
                EXPECT_FALSE (text.containsOnly ("0123456789.-")) << "a bare number";
            }
    }
    // An empty text is the refusal, given for a local the kind lacks or a value that is not a
    // number.
    EXPECT_EQ (ValueTexts::readout (DrumKind::tom, SnareParam::clapTone, 0.5f, nullptr), "") << "a tom has no claps";
    EXPECT_EQ (ValueTexts::readout (DrumKind::hihat, HiHatParam::noise, std::nanf (""), nullptr), "");
    EXPECT_EQ (ValueTexts::readout (DrumKind::snare, SnareParam::clapCount, 0.5f, nullptr), "3 claps");
    EXPECT_EQ (ValueTexts::readout (DrumKind::flex, CurveDrumParam::distType, 0.02f, nullptr), "tube");
}

} // namespace mavik

namespace mavik
{
TEST (TypedValues, EveryReadoutTypedBackGivesTheValueItNames)
{
    for (int k = 0; k < numDrumKinds; ++k)
    {
        const auto kind = drumKindFromInt (k);
        for (const auto& row : parametersOf (kind))
            for (const float v : { 0.1f, 0.37f, 0.8f })
            {
                const auto text = ValueTexts::readout (kind, row.local, v, nullptr);
                SCOPED_TRACE (drumKindName (kind) + " " + juce::String (row.local) + ": " + text);
                const auto typed = ValueTexts::valueFromText (kind, row.local, text, nullptr);
                ASSERT_TRUE (typed.has_value());
                // Texts are compared, not values: a readout rounds, so several values share one
                // text and v itself need not come back.
                EXPECT_EQ (ValueTexts::readout (kind, row.local, *typed, nullptr), text);
            }
    }
}

TEST (TypedValues, UnitsAndTheirRelativesAreReadAndOtherTextIsRefused)
{
    using K = KickParam::Locals;
    // The rows set the rules: a number with no unit takes the control's own (25 becomes 25 %), a
    // related unit is scaled (1.2 khz to 1200.0 hz), case and outer spaces do not matter, and an
    // unfit unit, a lone unit or a local the kind lacks is refused.
    struct Case
    {
        DrumKind kind;
        int local;
        const char* typed;
        const char* reads; // what the readout then says, or "" for refused text
    } cases[] = {
        { DrumKind::tom, TomParam::tune, "120 hz", "120.0 hz" },
        { DrumKind::kick, K::startPitch, "1.2 khz", "1200.0 hz" },
        { DrumKind::kick, K::startPitch, "99999", "2500.0 hz" }, // beyond reach: the nearest end
        { DrumKind::snare, SnareParam::clapLength, "35 ms", "35 ms" },
        { DrumKind::kick, K::time, "0.3 s", "300 ms" },
        { DrumKind::kick, K::noiseVolume, "-6 db", "-6.0 db" },
        { DrumKind::hihat, HiHatParam::noise, "50 %", "50 %" },
        { DrumKind::hihat, HiHatParam::noise, " 25 ", "25 %" },
        { DrumKind::snare, SnareParam::clapCount, "3 claps", "3 claps" },
        { DrumKind::kick, K::distType, "Tube", "tube" },
        { DrumKind::kick, K::lowEq, "cut 0.5", "cut 0.500000" },
        { DrumKind::kick, K::thumpColor, "1000 hz highpass", "1000 hz highpass" },
        { DrumKind::kick, K::thumpColor, "no filter", "no filter" },
        { DrumKind::kick, K::tune, "1/1.5 frequency", "1/1.500 frequency" },
        { DrumKind::kick, K::invertPhase, "on", "on" },
        { DrumKind::kick, K::time, "abc", "" },
        { DrumKind::kick, K::time, "12 parsecs", "" },
        { DrumKind::kick, K::time, "120 hz", "" },
        { DrumKind::kick, K::startPitch, "hz", "" },
        { DrumKind::kick, K::startPitch, "", "" },
        { DrumKind::hihat, HiHatParam::noise, "tube", "" },
        { DrumKind::tom, SnareParam::clapCount, "3", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + " for " + drumKindName (c.kind) + " " + juce::String (c.local));
        const auto v = ValueTexts::valueFromText (c.kind, c.local, c.typed, nullptr);
        if (juce::String (c.reads).isEmpty())
        {
            EXPECT_FALSE (v.has_value());
            continue;
        }
        ASSERT_TRUE (v.has_value());
        EXPECT_EQ (ValueTexts::readout (c.kind, c.local, *v, nullptr), c.reads);
    }
}
} // namespace mavik
