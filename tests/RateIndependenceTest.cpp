/*
 * Plays the same hits and reverb pulse at several sample rates and requires the measured results
 * to stay close to those at 44.1 kHz. hitOf renders one note on a new processor and returns that
 * drum's raw output; centroid, decaySeconds and zeroCrossingFrequency turn it into a colour,
 * length or pitch, and relative gives the distance from the reference. Positions are given in
 * seconds and multiplied by the rate, so a measurement starts at the same moment of the sound at
 * each rate. Two further tests check the spectrum of a converted sample and hashes of the 44.1 kHz
 * output.
 */
#include "SignalUtils.h"
#include "TestRig.h"
#include "WavFixtures.h"

#include "core/DrumKind.h"
#include "core/ParameterIndices.h"
#include "dsp/Resampler.h"
#include "engine/AllpassReverb.h"
#include "engine/DrumEngine.h"
#include "plugin/ParameterModel.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SampleSource.h"
#include "samples/SoundLibrary.h"
#include "samples/SoundRef.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// A kit designed in a 44.1 kHz session sounds the same at 48, 88.2 and 96 kHz: each
// drum measured in time and frequency, not in samples.
using namespace mavik;
using namespace mavik::test;

namespace
{
// The reference rate is in the list too, so 44.1 kHz is rendered twice: an error there means that
// two renders of one hit differ, whatever the rate.
const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };

/** One slot's raw left output for a hit at `velocity`, with parameters set first. */
std::vector<float> hitOf (double rate, int slot, DrumKind kind, const std::vector<std::pair<int, float>>& locals, double seconds,
                          int noteOffset = 0)
{
    ProcessorRig rig (512, rate);
    auto& p = rig.processor;
    p.setNonRealtime (true);
    if (p.kit().kindOf (slot) != kind)
        p.changeSlotKind (slot, kind);
    for (auto [local, value] : locals)
        p.setParameterValue (parameterIndex (slot, local), value);
    const int note = p.engine().firstNoteOfSlot (slot) + noteOffset;
    const int total = (int) (seconds * rate);
    std::vector<float> out;
    // Whole blocks are rendered and the surplus is cut off below: one second at 48 kHz takes 94
    // blocks, 48128 samples, of which 48000 are kept.
    for (int pos = 0; pos < total; pos += 512)
    {
        juce::AudioBuffer<float> block (32, 512);
        juce::MidiBuffer midi;
        if (pos == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), 0);
        p.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (OutputChannels::drum (slot)),
                    block.getReadPointer (OutputChannels::drum (slot)) + 512);
    }
    out.resize ((size_t) total);
    return out;
}

/** Power spectrum of `x` from `from` over a Blackman-Harris window of 2^order samples. */
std::vector<float> spectrum (const std::vector<float>& x, size_t from, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's transform works in place and needs twice the FFT size; where the signal ends inside
    // the window, the rest stays zero.
    std::vector<float> buf ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n && from + (size_t) i < x.size(); ++i)
    {
        const double t = 2.0 * M_PI * i / n;
        // This window's side lobes lie about 92 dB under its main lobe, so a spur 60 dB below a
        // tone is not hidden by leakage from it.
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        buf[(size_t) i] = (float) (x[from + (size_t) i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (buf.data());
    // The bins below half the rate are kept, as magnitudes, not squared. Callers get the FFT size
    // back as twice this length.
    buf.resize ((size_t) n / 2);
    return buf;
}

/** Spectral centroid in Hz of a stretch of a signal. */
double centroid (const std::vector<float>& x, double rate, double fromSeconds, int order = 14)
{
    // The window is a count of samples, not a time: order 14 spans 0.37 s at 44.1 kHz but 0.17 s
    // at 96 kHz.
    const auto s = spectrum (x, (size_t) (fromSeconds * rate), order);
    double num = 0.0, den = 0.0;
    // Bin 0 is skipped because an offset would add power to the divisor and pull the result down.
    // Bin b lies at b * rate / FFT size: bin 1000 of 16384 at 44.1 kHz is 2692 Hz.
    for (size_t b = 1; b < s.size(); ++b)
    {
        const double power = (double) s[b] * s[b];
        num += power * (double) b * rate / (double) (2 * s.size());
        den += power;
    }
    return den > 0.0 ? num / den : 0.0;
}

/** Seconds from the start to the last sample within 40 dB of the loudest. */
double decaySeconds (const std::vector<float>& s, double rate)
{
    float loudest = 0.0f;
    for (float x : s)
        loudest = std::max (loudest, std::abs (x));
    // A hit still above the floor at the end reads as the render's length, so callers must render
    // past the decay. Silence also reads as the full length, since 0 >= 0 holds at each sample.
    size_t last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs (s[i]) >= 0.01f * loudest)
            last = i;
    return (double) last / rate;
}

// 0.05 is 5 % to either side: 4200 against 4000 gives 0.05. A reference of 0 gives infinity or
// NaN, neither of which passes EXPECT_LT.
double relative (double value, double reference) { return std::abs (value / reference - 1.0); }
} // namespace

TEST (SameKitAtEveryRate, HiHatAndCymbalBanksKeepTheirColour)
{
    // The oscillator bank alone (grains off), open hat and cymbal.
    struct Case
    {
        DrumKind kind;
        int slot, noteOffset;
    };
    for (const auto c : { Case { DrumKind::hihat, 3, 1 }, Case { DrumKind::cymbal, 9, 0 } })
    {
        SCOPED_TRACE (drumKindName (c.kind).toStdString());
        // The cymbal is set through the hat's local indices, so these two must stay at the same
        // place in both kinds.
        const std::vector<std::pair<int, float>> bankOnly { { HiHatParam::grainMix, 0.0f }, { HiHatParam::analogMix, 1.0f } };
        const double reference = centroid (hitOf (44100.0, c.slot, c.kind, bankOnly, 0.6, c.noteOffset), 44100.0, 0.02);
        for (const double rate : rates)
        {
            SCOPED_TRACE (rate);
            const double here = centroid (hitOf (rate, c.slot, c.kind, bankOnly, 0.6, c.noteOffset), rate, 0.02);
            EXPECT_LT (relative (here, reference), rate > 90000.0 ? 0.07 : 0.05) << here << " Hz against " << reference << " Hz";
        }
    }
}

TEST (SameKitAtEveryRate, GrainLayersKeepTheirSpeed)
{
    struct Case
    {
        DrumKind kind;
        int slot;
        std::vector<std::pair<int, float>> locals;
    };
    const Case cases[] = {
        { DrumKind::hihat, 3, { { HiHatParam::grainMix, 1.0f }, { HiHatParam::analogMix, 0.0f }, { HiHatParam::noise, 0.0f } } },
        { DrumKind::cymbal, 9, { { HiHatParam::grainMix, 1.0f }, { HiHatParam::analogMix, 0.0f }, { HiHatParam::noise, 0.0f } } },
        { DrumKind::snare,
          8,
          { { SnareParam::bodyLevel, 0.0f },
            { SnareParam::grainLevel, 1.0f },
            { SnareParam::grainEnv, 1.0f },
            { SnareParam::clapVolume, 0.0f },
            { TomParam::noise, 0.0f },
            { SnareParam::rattleNoise, 0.0f } } }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (drumKindName (c.kind).toStdString());
        const double reference = centroid (hitOf (44100.0, c.slot, c.kind, c.locals, 0.5), 44100.0, 0.01, 13);
        for (const double rate : rates)
        {
            SCOPED_TRACE (rate);
            const double here = centroid (hitOf (rate, c.slot, c.kind, c.locals, 0.5), rate, 0.01, 13);
            EXPECT_LT (relative (here, reference), 0.07) << here << " Hz against " << reference << " Hz";
        }
    }
}

TEST (SameKitAtEveryRate, TheReverbKeepsItsDecay)
{
    // T60 from the energy decay (-5 to -35 dB, doubled) after a 2 ms pulse: a hit's
    // worth of sound, the same at every rate (a single-sample impulse would carry
    // more and more above 20 kHz as the rate rises, which any damping eats first).
    auto t60 = [] (double rate, float size) {
        // Declared first and so destroyed last: the guard stays in force until the reverb built
        // under it is gone.
        ProcessWideGuard guard (rate);
        ParameterArray params;
        applyParameterDefaults (params);
        ParamValue* block = &params[(size_t) parameterIndex (ParamBlocks::reverb, 0)];
        if (size >= 0.0f)
            block[ReverbParam::size] = size;
        AllpassReverb reverb (block);
        reverb.rateChanged (true);
        reverb.readParameters();
        // The whole tail has to be in the render: a cut one would lose energy from the end and
        // make the curve drop too early.
        const int total = (int) (20.0 * rate);
        juce::AudioBuffer<float> bus (2, 4096);
        std::vector<double> energy;
        for (int pos = 0; pos < total; pos += 4096)
        {
            bus.clear();
            // The pulse fits in the first block: 88 samples at 44.1 kHz, 192 at 96 kHz. Later
            // blocks feed silence, and the bus is cleared each time because process leaves its
            // output there.
            for (int i = 0, n = (int) (0.002 * rate); pos == 0 && i < n; ++i)
            {
                const auto v = (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / n));
                bus.setSample (0, i, v);
                bus.setSample (1, i, v);
            }
            reverb.process (bus, 0, 4096);
            for (int i = 0; i < 4096; ++i)
                energy.push_back ((double) bus.getSample (0, i) * bus.getSample (0, i)
                                  + (double) bus.getSample (1, i) * bus.getSample (1, i));
        }
        // Schroeder's backward integration.
        std::vector<double> remaining (energy.size() + 1, 0.0);
        // remaining[i] is the energy from sample i to the end, with a closing zero: energies 4, 2,
        // 1 give 7, 3, 1, 0. It never rises, so the first crossing is the only one.
        for (size_t i = energy.size(); i-- > 0;)
            remaining[i] = remaining[i + 1] + energy[i];
        auto timeAtDb = [&] (double db) {
            const double target = remaining[0] * std::pow (10.0, db / 10.0);
            for (size_t i = 0; i < remaining.size(); ++i)
                if (remaining[i] < target)
                    return (double) i / rate;
            // Reached only when there was no energy at all, as the closing zero is under any
            // positive target. Both times are then equal, T60 is 0 and the check on the reference
            // fails.
            return (double) remaining.size() / rate;
        };
        return 2.0 * (timeAtDb (-35.0) - timeAtDb (-5.0));
    };
    for (const float size : { -1.0f, 1.0f }) // the kit's own size, and the largest
    {
        SCOPED_TRACE (size);
        const double reference = t60 (44100.0, size);
        EXPECT_GT (reference, 0.3);
        for (const double rate : rates)
        {
            SCOPED_TRACE (rate);
            const double here = t60 (rate, size);
            EXPECT_LT (relative (here, reference), rate > 90000.0 ? 0.10 : 0.08) << here << " s against " << reference << " s";
        }
    }
}

TEST (SameKitAtEveryRate, KicksTomsAndSnaresKeepPitchAndDecay)
{
    struct Case
    {
        const char* what;
        DrumKind kind;
        int slot;
        std::vector<std::pair<int, float>> locals;
        double from, to, seconds;
    };
    const Case cases[] = {
        // A long kick's tail, where its pitch drifts down.
        { "long kick tail", DrumKind::kick, 0, { { KickParam::time, 1.0f }, { KickParam::noiseVolume, 0.0f } }, 1.15, 1.43, 2.0 },
        { "kick body", DrumKind::kick, 0, { { KickParam::noiseVolume, 0.0f } }, 0.05, 0.12, 0.6 },
        { "tom",
          DrumKind::tom,
          5,
          { { TomParam::tuneRandom, 0.0f }, { TomParam::decayRandom, 0.0f }, { TomParam::noise, 0.0f } },
          0.05,
          0.2,
          1.0 },
        { "snare body",
          DrumKind::snare,
          8,
          { { TomParam::tuneRandom, 0.0f },
            { TomParam::decayRandom, 0.0f },
            { TomParam::noise, 0.0f },
            { SnareParam::grainLevel, 0.0f },
            { SnareParam::clapVolume, 0.0f },
            { SnareParam::rattleNoise, 0.0f } },
          0.03,
          0.1,
          1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reference = hitOf (44100.0, c.slot, c.kind, c.locals, c.seconds);
        const double pitch = zeroCrossingFrequency (reference, 44100.0, c.from, c.to), decay = decaySeconds (reference, 44100.0);
        ASSERT_GT (pitch, 10.0);
        for (const double rate : rates)
        {
            SCOPED_TRACE (rate);
            const auto here = hitOf (rate, c.slot, c.kind, c.locals, c.seconds);
            EXPECT_LT (relative (zeroCrossingFrequency (here, rate, c.from, c.to), pitch),
                       std::string (c.what) == "long kick tail" ? 0.15 : 0.03);
            EXPECT_LT (relative (decaySeconds (here, rate), decay), 0.05);
        }
    }
}

TEST (SameKitAtEveryRate, SamplesFromAnyRateConvertWithoutAudibleSpurs)
{
    // A 5 kHz tone recorded at one rate, played in a session at another: every
    // spur at least 60 dB below the tone.
    WavFixtures files;
    for (const auto& [fileRate, sessionRate] : { std::pair { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 44100.0, 96000.0 } })
    {
        SCOPED_TRACE (testing::Message() << fileRate << " Hz file at " << sessionRate << " Hz");
        // As many frames as the file rate make one second of tone. The rate is copied into a name
        // of its own because C++17 does not let a lambda capture a structured binding.
        const auto tone = files.write ("tone.wav", 1, (int) fileRate, 24, fileRate,
                                       [rate = fileRate] (int, int i) { return 0.5f * (float) std::sin (2.0 * M_PI * 5000.0 * i / rate); });
        ProcessorRig rig (512, sessionRate);
        rig.processor.changeSlotKind (2, DrumKind::sample);
        auto source = rig.processor.engine().slot (2).sampleSource();
        ASSERT_TRUE (source->loadSample (SoundRef ({}, nullptr, 0, tone.getFullPathName())));
        const auto baked = source->baked();
        ASSERT_NEAR (baked->length, sessionRate, 1.0) << "a second stays a second";
        const std::vector<float> x (baked->audio.getReadPointer (0), baked->audio.getReadPointer (0) + baked->length);
        // The window sits in the middle of the second, away from where the tone starts and stops;
        // with 44100 samples it begins at 13858.
        const auto s = spectrum (x, x.size() / 2 - 8192, 14);
        const auto toneBin = (size_t) std::lround (5000.0 / sessionRate * 16384.0);
        float peak = 0.0f, spur = 0.0f;
        // The same choice selects target and operand: bins up to 8 from the tone raise peak, the
        // rest raise spur. Adding 8 to b instead of subtracting it from toneBin keeps the unsigned
        // value from wrapping. At 48 kHz the tone is at bin 1707, so 1699 to 1715 count as tone.
        for (size_t b = 1; b < s.size(); ++b)
            (b + 8 >= toneBin && b <= toneBin + 8 ? peak : spur) = std::max (b + 8 >= toneBin && b <= toneBin + 8 ? peak : spur, s[b]);
        EXPECT_LT (juce::Decibels::gainToDecibels (spur / peak), -60.0f);
    }
}

#if MAVIK_GOLDEN_RENDERS
TEST (SameKitAtEveryRate, At44100EveryKindPlaysTheSamplesItAlwaysHas)
{
    // 44.1 kHz is the rate the kits are made at: converting for other rates leaves
    // it alone, sample for sample. A hash of every output channel of two hits of
    // each kind (one loud, one softer over its tail), as this build has always made
    // them; the embedded sounds play their part (thumps, grains, a sample).
    auto hashOf = [] (DrumKind kind, int noteOffset) {
        ProcessorRig rig (512);
        auto& p = rig.processor;
        p.setNonRealtime (true);
        const int slot = kind == DrumKind::sample ? 2 : 0;
        p.changeSlotKind (slot, kind);
        if (kind == DrumKind::sample)
            p.engine().slot (slot).sampleSource()->loadSample (playerThumpByName ("snarethump_snare1"));
        const int note = p.engine().firstNoteOfSlot (slot) + noteOffset;
        juce::uint64 hash = 14695981039346656037ull;
        // 130 blocks are about 1.5 s; the second hit comes in block 30, 0.35 s in. Both sit 7
        // samples into their block, so that placement inside a block is hashed too.
        for (int b = 0; b < 130; ++b)
        {
            juce::AudioBuffer<float> block (32, 512);
            juce::MidiBuffer midi;
            if (b == 0 || b == 30)
                midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) (b == 0 ? 127 : 90)), 7);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 32; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    juce::uint32 bits;
                    const float x = block.getSample (ch, i);
                    std::memcpy (&bits, &x, sizeof bits);
                    // Multiplying by an odd number can be undone, so one changed sample always
                    // changes the hash, and the order of channels and samples counts.
                    hash = (hash ^ bits) * 1099511628211ull;
                }
        }
        return hash;
    };
    const struct
    {
        DrumKind kind;
        int noteOffset;
        juce::uint64 expected;
    } cases[] = {
        { DrumKind::kick, 0, 15468607036457385500ull },  { DrumKind::hihat, 0, 8905350318548629244ull },
        { DrumKind::hihat, 1, 10519519586931530127ull }, { DrumKind::tom, 0, 5927186098396411375ull },
        { DrumKind::snare, 0, 10510760501801913669ull }, { DrumKind::cymbal, 0, 13934180171238619884ull },
        { DrumKind::flex, 0, 14902039879224846569ull },  { DrumKind::sample, 0, 18229690154139181008ull },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hashOf (c.kind, c.noteOffset), c.expected) << drumKindName (c.kind) << " +" << c.noteOffset;
}
#endif
