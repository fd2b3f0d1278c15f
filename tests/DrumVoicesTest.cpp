/*
 * Plays the synthesised drum voices and measures what comes out: pitch from an FFT, decay from
 * short RMS windows and clap bursts from jumps in level. A rig holds the parameters that a voice
 * reads; a test sets them by local index, starts the voice and renders until it ends or the buffer
 * is full. The cut of an open hat by a closed one is tested through a whole processor, since it
 * takes two notes of one slot. The oscillator bank is also compared with itself, with its vector
 * path allowed and not allowed.
 */
#include "TestRig.h"
#include "SignalUtils.h"
#include "TestVoice.h"

#include "core/DrumKind.h"
#include "plugin/ParameterModel.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SoundLibrary.h"
#include "voices/MetalOscillatorBank.h"
#include "voices/HiHatVoice.h"
#include "voices/SnareVoice.h"
#include "voices/TomVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <utility>

#include <gtest/gtest.h>

using namespace mavik;
using namespace mavik::test;

namespace
{
using Starter = VoiceStarter;

// Voices get a pointer into params and read it again for later hits, so set() reaches a voice that
// already exists. The rig has to outlive its voices, which is why the tests declare it first.
struct VoiceRig
{
    ParameterArray params;
    std::shared_ptr<EventHub> hub = std::make_shared<EventHub> ("voices test");
    VoiceRig()
    {
        applyParameterDefaults (params);
        params[velocitySensitivityIndex] = 0.0;
    }
    void set (int local, double v) { params[(size_t) local] = v; }

    /** Renders a started voice for up to `length` samples; returns both channels. */
    static std::pair<std::vector<float>, std::vector<float>> render (juce::SynthesiserVoice& v, int length, int* endedAt = nullptr)
    {
        juce::AudioBuffer<float> out (2, length);
        out.clear();
        int pos = 0;
        for (; pos < length && v.isVoiceActive(); pos += 256)
            v.renderNextBlock (out, pos, std::min (256, length - pos));
        // The end is known only to the block: endedAt is a multiple of 256 at or after the true
        // end, or -1 if the voice still sounds when the buffer is full.
        if (endedAt != nullptr)
            *endedAt = v.isVoiceActive() ? -1 : pos;
        return { std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + length),
                 std::vector<float> (out.getReadPointer (1), out.getReadPointer (1) + length) };
    }
};

/** The strongest frequency in [lowHz, highHz] over a window, from one FFT. */
double strongestFrequency (const std::vector<float>& s, int from, double lowHz, double highHz)
{
    constexpr int order = 16, size = 1 << order;
    // The transform works in place and needs twice its size in floats.
    std::vector<float> data (2 * size, 0.0f);
    // A Hann window fades both ends, which keeps a loud partial from smearing over distant bins.
    // Where the signal is too short, the rest stays zero.
    for (int i = 0; i < size && from + i < (int) s.size(); ++i)
        data[(size_t) i] = s[(size_t) (from + i)] * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / size));
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    int best = 0;
    // A bin is 44100 / 65536 = 0.67 Hz wide, so a search from 25.6 Hz to 40 Hz looks at bins 38 to
    // 59.
    for (int b = (int) (lowHz * size / 44100.0); b <= (int) (highHz * size / 44100.0); ++b)
        if (data[(size_t) b] > data[(size_t) best])
            best = b;
    return best * 44100.0 / size;
}

/** Seconds for the level (RMS over 10 ms windows) to fall 40 dB below its loudest. */
double fortyDbDecay (const std::vector<float>& s)
{
    const size_t w = 441;
    double loudest = 0.0;
    size_t loudestAt = 0, lastAbove = 0;
    std::vector<double> levels;
    for (size_t i = 0; i + w <= s.size(); i += w)
        levels.push_back (rms (s, i, i + w));
    for (size_t k = 0; k < levels.size(); ++k)
        if (levels[k] > loudest)
        {
            loudest = levels[k];
            loudestAt = k;
        }
    // Takes the last window above the limit, not the first one below it, so a short dip in a
    // beating tail does not end the measurement. The loudest window passes its own test, so
    // lastAbove cannot lie before loudestAt; for silence both stay 0.
    for (size_t k = loudestAt; k < levels.size(); ++k)
        if (levels[k] > loudest * 0.01)
            lastAbove = k;
    // With the loudest window at 2 and the last one above the limit at 52, the result is 50 * 441
    // / 44100 = 0.5 s.
    return (double) (lastAbove - loudestAt) * w / 44100.0;
}
} // namespace

TEST (TomVoiceTest, TuneSetsTheFundamental)
{
    // The tune follows a square law: halfway up it gives 32 + 265 * 0.25 = 98.25 Hz.
    const struct
    {
        double tune, hz;
    } cases[] = { { 0.0, 32.0 }, { 1.0, 297.0 }, { 0.5, 98.25 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tune);
        VoiceRig rig;
        TomVoice tom (0, rig.params.data());
        tom.setDefaultParameters();
        // Local 5 is the tune under test. Local 1 at its top gives the slowest decay, so the tone
        // still rings in the FFT window, which opens half a second after the hit.
        for (auto [l, v] : { std::pair { 5, c.tune }, { 6, 0.0 }, { 3, 0.0 }, { 9, 0.0 }, { 39, 0.0 }, { 1, 1.0 }, { 2, 0.0 } })
            rig.set (l, v);
        Starter s;
        s.start (&tom);
        const auto out = VoiceRig::render (tom, 44100 * 3).first;
        EXPECT_NEAR (strongestFrequency (out, 22050, c.hz * 0.8, c.hz * 1.25), c.hz, 1.0);
    }
}

TEST (TomVoiceTest, StereoDecayAndNoise)
{
    VoiceRig rig;
    TomVoice tom (0, rig.params.data());
    tom.setDefaultParameters();
    Starter s;

    rig.set (39, 0.0);
    s.start (&tom);
    auto mono = VoiceRig::render (tom, 20000);
    EXPECT_EQ (mono.first, mono.second) << "stereo 0: both channels are one";

    rig.set (39, 0.5);
    rig.set (6, 0.8);
    s.start (&tom);
    auto wide = VoiceRig::render (tom, 20000);
    EXPECT_NE (wide.first, wide.second);

    // Decay 0 and 1 differ by their corners, 6 Hz against 1.5 Hz.
    rig.set (39, 0.0);
    rig.set (2, 0.0);
    rig.set (9, 0.0);
    rig.set (1, 0.0);
    s.start (&tom);
    const double fast = fortyDbDecay (VoiceRig::render (tom, 44100 * 8).first);
    rig.set (1, 1.0);
    s.start (&tom);
    const double slow = fortyDbDecay (VoiceRig::render (tom, 44100 * 8).first);
    // The time a one-pole decay takes goes with the inverse of its corner, so 6 Hz against 1.5 Hz
    // should give a ratio of 4.
    EXPECT_NEAR (slow / fast, 4.0, 0.6);

    // Without noise and with no random spread, two hits are the same.
    rig.set (1, 0.2);
    rig.set (4, 0.0);
    rig.set (6, 0.0);
    // The same voice is started twice, so this also shows that a hit carries nothing over from the
    // one before it.
    s.start (&tom);
    const auto a = VoiceRig::render (tom, 8000).first;
    s.start (&tom);
    const auto b = VoiceRig::render (tom, 8000).first;
    EXPECT_EQ (a, b);
    rig.set (9, 0.5);
    s.start (&tom);
    const auto c = VoiceRig::render (tom, 8000).first;
    EXPECT_NE (a, c);
}

TEST (SnareVoiceTest, ClapCountAndTheNoteEndsAfterTheClaps)
{
    const struct
    {
        double claps;
        int bursts;
    } cases[] = { { 0.0, 2 }, { 1.0, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.claps);
        VoiceRig rig;
        auto grains = std::make_shared<GrainCloud> (rig.hub, playerThumpByName ("snarethump_snare1"), true, GrainCloud::hatLength,
                                                    GrainCloud::hatPositionStep);
        SnareVoice snare (0, rig.params.data(), grains);
        // Comes before the settings below, so that the test's own values have the last word.
        snare.setDefaultParameters();
        // Only the claps: no body, rattle, grain or noise; fixed spacing and length.
        for (auto [l, v] : { std::pair { 34, 0.0 },
                             { 30, 0.0 },
                             { 31, 0.0 },
                             { 9, 0.0 },
                             { 42, 0.0 },
                             { 45, 0.0 },
                             { 43, 1.0 },
                             { 40, c.claps },
                             { 39, 0.0 },
                             { 1, 0.0 } })
            rig.set (l, v);
        Starter s;
        s.start (&snare);
        // Stays -1 if the voice is still sounding after three seconds, which fails the check that
        // it is above 0.
        int endedAt = -1;
        const auto out = VoiceRig::render (snare, 44100 * 3, &endedAt).first;

        // A burst starts where the level jumps up after having fallen.
        int bursts = 0;
        // Starting from zero lets the first window above the floor count as the first burst.
        double previous = 0.0;
        for (size_t i = 0; i + 64 <= out.size(); i += 64)
        {
            const double level = rms (out, i, i + 64);
            // The floor keeps doublings in near-silence from counting. Levels of 0.2, 0.3, 0.1 and
            // 0.25 make two bursts: 0.2 after silence, and 0.25, which is more than twice 0.1; 0.3
            // is not more than twice 0.2.
            if (level > 1e-3 && level > previous * 2.0)
                ++bursts;
            previous = level;
        }
        EXPECT_EQ (bursts, c.bursts);
        EXPECT_GT (endedAt, 0) << "the note ends once body and claps are over";
        EXPECT_LT (endedAt, 44100);
    }
}

TEST (HiHatVoiceTest, OpenHitsRingLongerThanClosedOnes)
{
    VoiceRig rig;
    auto grains = std::make_shared<GrainCloud> (rig.hub, playerThumpByName ("hihatthump_hat3"), true, GrainCloud::hatLength,
                                                GrainCloud::hatPositionStep);
    auto bank = std::make_shared<MetalOscillatorBank> (rig.params.data());
    HiHatVoice hat (0, rig.params.data(), grains, bank);
    hat.setDefaultParameters();
    // Local 0 is the open decay at its longest and local 2 the closed decay at its shortest, which
    // sets the two kinds of hit far apart.
    for (auto [l, v] : { std::pair { 0, 1.0 }, { 1, 0.0 }, { 2, 0.0 }, { 3, 0.0 } })
        rig.set (l, v);
    Starter s;

    s.start (&hat);
    // Called after the start, so it applies to the hit that has just begun; the voice is reused
    // for the closed hit below.
    hat.setOpen (true);
    const double open = fortyDbDecay (VoiceRig::render (hat, 44100 * 6).first);
    s.start (&hat);
    hat.setOpen (false);
    int endedAt = -1;
    const auto closedOut = VoiceRig::render (hat, 44100 * 6, &endedAt);
    const double closed = fortyDbDecay (closedOut.first);
    EXPECT_GT (open, 5.0 * closed);
    EXPECT_GT (endedAt, 0);
    EXPECT_NE (closedOut.first, closedOut.second) << "stereo 0.01 still separates the channels";
    // A NaN would slip through the level comparisons above, so each sample is checked by itself.
    for (float x : closedOut.first)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (HiHatVoiceTest, AClosedHitCutsTheOpenHitOfTheSameSlot)
{
    test::ProcessWideGuard guard;
    VemoMavikAudioProcessor p;
    p.setRateAndBufferSizeDetails (44100.0, 512);
    p.prepareToPlay (44100.0, 512);
    p.setParameterValue (parameterIndex (3, 0), 1.0f); // long open decay
    p.setParameterValue (parameterIndex (3, 2), 0.0f); // short closed decay

    // Plays an open hit in block 0 and, if asked, a closed one in block 20. The level is taken
    // over blocks 60 to 99, about 0.70 s to 1.16 s, when the short closed hit has died away and
    // what remains is the tail of the open one.
    auto openTail = [&] (bool closeIt) {
        juce::AudioBuffer<float> buffer (32, 512);
        std::vector<float> raw;
        for (int b = 0; b < 200; ++b)
        {
            // A new buffer for each block, so that a note is sent only once.
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (10, 28, (juce::uint8) 127), 0); // second note: open
            if (closeIt && b == 20)
                midi.addEvent (juce::MidiMessage::noteOn (10, 27, (juce::uint8) 127), 0); // first note: closed
            p.processBlock (buffer, midi);
            // The drum outputs start at channel 6 with two channels each, so slot 3 begins at
            // channel 12.
            raw.insert (raw.end(), buffer.getReadPointer (6 + 2 * 3), buffer.getReadPointer (6 + 2 * 3) + 512);
        }
        return rms (raw, 60 * 512, 100 * 512);
    };
    const double alone = openTail (false);
    // Uses the same processor as the first run, which went on for 200 blocks, about 2.3 s; the
    // note in block 0 then starts a new open hit.
    const double cut = openTail (true);
    EXPECT_LT (cut, alone * 0.1);
}

TEST (CymbalVoiceTest, DecaySetsTheLength)
{
    VoiceRig rig;
    auto grains =
        std::make_shared<GrainCloud> (rig.hub, cymbalThumps()->front(), true, GrainCloud::cymbalLength, GrainCloud::cymbalPositionStep);
    auto bank = std::make_shared<MetalOscillatorBank> (rig.params.data());
    CymbalVoice cymbal (0, rig.params.data(), grains, bank);
    cymbal.setDefaultParameters();
    rig.set (1, 0.0);
    Starter s;
    rig.set (0, 0.0);
    s.start (&cymbal);
    const double shortest = fortyDbDecay (VoiceRig::render (cymbal, 44100 * 10).first);
    rig.set (0, 1.0); // a tenth of a second of hold, then a 0.5 Hz corner instead of 2 Hz
    s.start (&cymbal);
    const double longest = fortyDbDecay (VoiceRig::render (cymbal, 44100 * 10).first);
    // A corner four times lower makes the fall about four times as long; asking for 2.5 leaves
    // room for the other parts of the sound.
    EXPECT_GT (longest, 2.5 * shortest);
    // Nothing in this test sets the mode, so the cymbal voice must have switched the shared bank
    // itself.
    EXPECT_TRUE (bank->isCymbalMode());
}

TEST (MetalOscillatorBank, EveryWayOfRunningItGivesTheSameSamples)
{
    // Where the processor has a wide vector unit the bank runs all its chains at
    // once; that must not change a bit, for any count, channel layout or mode.
    test::ProcessWideGuard guard;
    // The path switch is static and would carry over into later tests. A failed ASSERT returns
    // from the test at once, and the destructor puts the switch back even then.
    struct Restore
    {
        ~Restore() { MetalOscillatorBank::allowVectorPath (true); }
    } restore;
    for (double rate : { 44100.0, 32000.0, 48000.0, 96000.0 })
        for (int n = 1; n <= MetalOscillatorBank::maxOscillators; ++n)
            for (int channels : { 1, 2 })
                for (bool cymbal : { false, true })
                    for (bool withFilters : { false, true })
                    {
                        SCOPED_TRACE (testing::Message() << rate << " Hz, " << n << " oscillators, " << channels << " channels, cymbal "
                                                         << cymbal << ", filters " << withFilters);
                        // The rate is process-wide, so it is stored before the banks are built and
                        // holds for both.
                        ProcessWide::storeSampleRate (rate);
                        ParameterArray params;
                        applyParameterDefaults (params);
                        params[HiHatParam::analogMix] = 0.9;
                        // Complexity 0 to 1 spans one to eight oscillators in seven steps. Half a
                        // step off the border, as in 2.5 / 7 for three, rounding cannot tip the
                        // count over to a neighbour.
                        params[HiHatParam::analogComplexity] = (n - 0.5) / 7.0;
                        params[HiHatParam::noise] = 0.3;
                        MetalOscillatorBank wide (params.data()), narrow (params.data());
                        // Both banks read the same parameters and restart with the same argument,
                        // so the path taken is the only difference between them.
                        for (auto* bank : { &wide, &narrow })
                        {
                            bank->setCymbalMode (cymbal);
                            bank->restartForHit (11);
                        }
                        int rendered = 0;
                        // Pieces of 1, 2 and 3 samples split the work at awkward places, and the
                        // state has to carry over between them. The first eight add up to 886, the
                        // total that the colour change below waits for, so it lands just before
                        // the piece of 300; a changed list needs a new sum, or the change does not
                        // happen.
                        for (int count : { 256, 100, 1, 2, 3, 12, 256, 256, 300, 256, 256 })
                        {
                            // The noise colour moves once, while the wide loop is making
                            // the next noise pass ahead with the old one.
                            if (std::exchange (rendered, rendered + count) == 886)
                            {
                                params[HiHatParam::noiseColor] = 0.8;
                                // The value was written straight into the array, so both banks
                                // have to be told to work out their rates again.
                                for (auto* bank : { &wide, &narrow })
                                    bank->markRatesChanged();
                            }
                            for (auto* bank : { &wide, &narrow })
                            {
                                // The switch is shared by all banks, so it is set again before
                                // each bank's turn.
                                MetalOscillatorBank::allowVectorPath (bank == &wide);
                                bank->beginSubBlock();
                                if (withFilters)
                                    ASSERT_TRUE (bank->render (count, channels));
                                else
                                    bank->renderOscillators (count, channels);
                            }
                            // Compares the bits and not the values, so even 0.0 against -0.0
                            // counts as a difference.
                            for (int ch = 0; ch < channels; ++ch)
                                ASSERT_EQ (0,
                                           std::memcmp (wide.output().getReadPointer (ch), narrow.output().getReadPointer (ch),
                                                        sizeof (float) * (size_t) count))
                                    << "channel " << ch << ", " << count << " samples";
                        }
                    }
}

TEST (MetalOscillatorBank, ComplexitySetsHowManyOscillatorsSound)
{
    // Each oscillator is an FM pair with its own carrier: more of them, more lines.
    auto strongBins = [] (double complexity) {
        ParameterArray params;
        applyParameterDefaults (params);
        params[5] = 1.0;
        params[7] = complexity;
        MetalOscillatorBank bank (params.data());
        // Lets the start of the sound pass; the next call writes its output from sample 0 again,
        // so only the later 8192 samples reach the FFT.
        bank.renderOscillators (8000, 1);
        bank.renderOscillators (8192, 1);
        std::vector<float> data (2 * 8192, 0.0f);
        std::copy (bank.output().getReadPointer (0), bank.output().getReadPointer (0) + 8192, data.begin());
        juce::dsp::FFT fft (13);
        fft.performFrequencyOnlyForwardTransform (data.data());
        // The limit is a tenth of the strongest bin, so the count does not depend on how loud the
        // bank is.
        const float peak = *std::max_element (data.begin(), data.begin() + 4096);
        return std::count_if (data.begin(), data.begin() + 4096, [peak] (float v) { return v > peak * 0.1f; });
    };
    const auto one = strongBins (0.0), eight = strongBins (1.0);
    // A line can fill more than one bin, so the counts are compared as a ratio and not with a
    // number of lines.
    EXPECT_GT (eight, 3 * one);
}
