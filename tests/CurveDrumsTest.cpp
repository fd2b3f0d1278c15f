/*
 * Tests the drum voices that take their shape from drawn curves: flat arrays of points are
 * rendered into tables, which shape a sine voice or are baked into a loaded sample. The helpers
 * write raw point records, render a curve directly or play a started voice to its end, so that
 * lengths, pitches and levels can be checked by sample position. Envelope tables are rendered in
 * the background, so tests that read one first wait until it is idle. The state tests carry curves
 * and sample bytes from one processor to another through the saved state.
 */
#include "TestRig.h"
#include "SignalUtils.h"
#include "TestVoice.h"
#include "WavFixtures.h"

#include "core/DrumKind.h"
#include "plugin/ParameterModel.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SampleSource.h"
#include "voices/FlexVoice.h"
#include "voices/SamplePlayerVoice.h"
#include "dsp/SplineEnvelope.h"
#include "dsp/SplineShapes.h"

#include <gtest/gtest.h>

using namespace mavik;
using namespace mavik::test;

namespace
{
// Writes point k into its own stretch of the flat array: position and level in slots 1 and 2, the
// two control handles in 3 to 6, and the kind in slot 7 in hundredths, so kind 3 is stored as
// 0.03. Slot 0 and the slots after 7 keep their values.
void setPoint (PointArray& a, int k, double x, double y, int kind, double c1x = 0, double c1y = 0, double c2x = 0, double c2y = 0)
{
    double* b = a.data() + k * pointStride;
    b[1] = x;
    b[2] = y;
    b[3] = c1x;
    b[4] = c1y;
    b[5] = c2x;
    b[6] = c2y;
    b[7] = kind / 100.0;
}

// The table comes back turned over: a point at y 0 gives 1 and a point at y 1 gives 0, which is
// why the expectations below read as 1 minus y.
std::vector<float> render (PointArray& a, int count)
{
    PointRecords r;
    convertPoints (a, r);
    std::vector<float> out ((size_t) count, 0.0f);
    renderCurve (r, count, out.data());
    return out;
}

using Starter = VoiceStarter;

// Renders in pieces of up to 256 samples and stops once the voice has ended, so what follows stays
// at the zeros of clear(). The last piece is cut to fit: for a length of 1000 it starts at 768 and
// has 232 samples.
std::vector<float> play (juce::SynthesiserVoice& v, int length, int channel = 0)
{
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    for (int pos = 0; pos < length && v.isVoiceActive(); pos += 256)
        v.renderNextBlock (out, pos, std::min (256, length - pos));
    return std::vector<float> (out.getReadPointer (channel), out.getReadPointer (channel) + length);
}
} // namespace

TEST (SplineShapes, LinearSegmentsAndHeldEnd)
{
    PointArray a {};
    setPoint (a, 0, 0.0, 0.0, firstPoint);
    setPoint (a, 1, 0.5, 1.0, linear); // 100 samples from y 0 to y 1
    // Positions are fractions of the table: 0.75 * 200 = 150, so this segment covers samples 100
    // to 149.
    setPoint (a, 2, 0.75, 0.5, linear); // then 50 samples to y 0.5
    setPoint (a, 3, 0, 0, endOfChain);
    const auto out = render (a, 200);
    EXPECT_FLOAT_EQ (out[0], 1.0f);
    EXPECT_NEAR (out[1], 0.99f, 1e-6f);
    EXPECT_NEAR (out[99], 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ (out[100], 0.0f) << "the next segment starts at its own first value";
    // After 49 of 50 steps y has come down from 1 to 0.51, so the inverted value is 0.49.
    EXPECT_NEAR (out[149], 1.0f - (1.0f - 49.0f / 50.0f * 0.5f), 1e-6f); // y from 1 towards 0.5
    EXPECT_FLOAT_EQ (out[199], out[149]) << "the curve holds its final level";
}

TEST (SplineShapes, ChainsEndOnKindTenOrGarbageKinds)
{
    // In hundredths, 0.1 is kind 10, the end mark; 0.04, 0.09 and 0.5 give 4, 9 and 50, which name
    // no segment, and NaN compares equal to no kind.
    for (double kindValue : { 0.1, 0.04, 0.09, 0.5, std::nan ("") })
    {
        SCOPED_TRACE (kindValue);
        PointArray a {};
        setPoint (a, 0, 0.0, 0.3, firstPoint);
        // Stored directly, because setPoint takes a whole number as the kind and could not pass on
        // a NaN.
        a[(size_t) pointStride + 7] = kindValue;
        a[(size_t) pointStride + 1] = 0.5;
        const auto out = render (a, 64);
        for (float v : out)
            ASSERT_EQ (v, 1.0f) << "nothing written: a cleared table only inverts";
    }
    // Garbage positions never write out of range.
    PointArray junk {};
    // Neighbouring points jump between -1e9 and 1e9 while the kinds cycle through 2, 3 and 1, so
    // each sort of segment meets positions far off both ends of the table.
    for (int k = 0; k < maxCurvePoints; ++k)
        setPoint (junk, k, k % 2 ? 1e9 : -1e9, 0.5, k == 0 ? firstPoint : (k % 3) + 1, 1e12, -3, std::nan (""), 4);
    const auto out = render (junk, 500);
    EXPECT_EQ (out.size(), 500u);
}

TEST (SplineShapes, CurvedSegmentsFillTheirLengthSmoothly)
{
    for (int kind : { quadratic, cubic })
    {
        SCOPED_TRACE (kind);
        PointArray a {};
        setPoint (a, 0, 0.0, 0.0, firstPoint);
        // The curve climbs from y 0 to y 1, so the inverted table has to run from 1 down to 0.
        setPoint (a, 1, 1.0, 1.0, kind, 0.3, 0.0, 0.4, 1.0);
        const auto out = render (a, 1000);
        EXPECT_NEAR (out[0], 1.0f, 0.01f);
        EXPECT_NEAR (out[999], 0.0f, 0.02f);
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_LE (out[i], out[i - 1] + 1e-4f) << i; // a falling level all the way
    }
}

TEST (FlexVoiceTest, LengthAndPitchRange)
{
    ParameterArray params;
    applyParameterDefaults (params);
    params[velocitySensitivityIndex] = 0.0;
    auto curves = std::make_shared<FlexCurves>();
    // Both voices hold the same curves object, so a length set through one has to reach the other.
    FlexVoice a (0, params.data(), curves), b (0, params.data(), curves);
    a.setDefaultParameters();
    Starter s;

    for (auto [lengthValue, samples] : { std::pair { 0.0f, 441 }, { 1.0f, 88200 } })
    {
        // Maps 0 to 1 onto 0.01 s to 2 s, which at 44.1 kHz is 441 and 88200 samples.
        a.setLength (0.01f + 1.99f * lengthValue);
        // The new length needs new tables; a hit started before they are done could still play the
        // old ones.
        curves->ampEnvelope.waitUntilIdle();
        curves->pitchEnvelope.waitUntilIdle();
        s.start (&b); // the sibling plays the new length too
        const auto out = play (b, 100000);
        EXPECT_NEAR (lastNonZero (out), samples - 1, 2) << lengthValue;
    }

    // The default (empty) pitch curve sits at the top: the sine plays the range.
    a.setLength (0.5f);
    curves->ampEnvelope.waitUntilIdle();
    curves->pitchEnvelope.waitUntilIdle();
    // The pitch range is linear: halfway between 100 Hz and 5075 Hz lies 2587.5 Hz.
    for (auto [pitchValue, hz] : { std::pair { 0.0, 100.0 }, { 0.5, 2587.5 } })
    {
        params[6] = pitchValue;
        s.start (&a);
        const auto out = play (a, 22050);
        // A sine changes sign twice per cycle and 22050 samples are half a second, so 100 changes
        // mean 100 Hz.
        int crossings = 0;
        for (size_t i = 1; i < out.size(); ++i)
            crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
        EXPECT_NEAR (crossings / 2.0 / 0.5, hz, hz * 0.01 + 2.0);
    }
}

TEST (SamplePlayerTest, ResamplesKeepsPitchAndPlaysMonoOnBoth)
{
    WavFixtures files;
    const auto file = files.write ("tone48k.wav", 1, 48000, 16, 48000.0,
                                   [] (int, int i) { return 0.5f * (float) std::sin (2 * M_PI * 1000.0 * i / 48000.0); });
    ParameterArray params;
    applyParameterDefaults (params);
    params[velocitySensitivityIndex] = 0.0;
    auto source = std::make_shared<SampleSource>();
    ASSERT_TRUE (source->loadSample (SoundRef ({}, nullptr, 0, file.getFullPathName())));
    // The factor is 44100 / 48000, so one second of file stays one second of sound after
    // resampling.
    EXPECT_EQ (source->baked()->length, 44100) << "0.91875 × 48000";

    SamplePlayerVoice voice (0, params.data(), source);
    voice.setDefaultParameters();
    Starter s;
    s.start (&voice);
    juce::AudioBuffer<float> out (2, 50000);
    out.clear();
    for (int pos = 0; pos < 50000 && voice.isVoiceActive(); pos += 512)
        voice.renderNextBlock (out, pos, std::min (512, 50000 - pos));
    EXPECT_FALSE (voice.isVoiceActive());
    // One second of 1 kHz has 2000 sign changes; a sound played without resampling would run about
    // 81 Hz low and miss the tolerance.
    int crossings = 0;
    for (int i = 1; i < 44100; ++i)
        crossings += (out.getSample (0, i - 1) < 0.0f) != (out.getSample (0, i) < 0.0f);
    EXPECT_NEAR (crossings / 2.0, 1000.0, 3.0) << "the pitch is kept";
    for (int i = 0; i < 44100; i += 97)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
}

TEST (SamplePlayerTest, CurveIsBakedOnlyWhenSwitchedOn)
{
    WavFixtures files;
    const auto file = files.write ("dc.wav", 2, 10000, 24, 44100.0, [] (int, int) { return 0.5f; });
    auto source = std::make_shared<SampleSource>();
    // The points are written before the sound is loaded, so that the bake made for the load
    // already uses them.
    setPoint (source->points, 0, 0.0, 0.0, firstPoint);
    setPoint (source->points, 1, 1.0, 1.0, linear); // fades from full to nothing
    ASSERT_TRUE (source->loadSample (SoundRef ({}, nullptr, 0, file.getFullPathName())));
    auto baked = source->baked();
    EXPECT_NEAR (baked->audio.getSample (0, 0), 0.5f, 1e-3f);
    // Frame 5000 of 10000 is halfway down the fade, so 0.5 becomes 0.25.
    EXPECT_NEAR (baked->audio.getSample (0, 5000), 0.25f, 1e-2f);

    // Switching the curve off makes a new bake and leaves the old one alone; the pointer taken
    // above must still read 0.25.
    source->setUseEnvelope (false);
    EXPECT_NEAR (source->baked()->audio.getSample (1, 5000), 0.5f, 1e-3f);
    EXPECT_NEAR (baked->audio.getSample (0, 5000), 0.25f, 1e-2f) << "a hit that holds the old sound keeps it";
}

TEST (SamplePlayerTest, BadFilesEndHitsAtOnce)
{
    WavFixtures files;
    ParameterArray params;
    applyParameterDefaults (params);
    auto source = std::make_shared<SampleSource>();
    SamplePlayerVoice voice (0, params.data(), source);
    Starter s;
    for (const auto& bad : files.badFiles())
    {
        SCOPED_TRACE (bad.getFileName());
        if (bad.getFileName() == "silent.wav" || bad.getFileName() == "tiny.wav")
            continue; // readable WAVs: the player plays them
        // The result is not checked here: what counts is that a hit on whatever the source now
        // holds is over within 1024 samples.
        source->loadSample (SoundRef ({}, nullptr, 0, bad.getFullPathName()));
        s.start (&voice);
        play (voice, 1024);
        EXPECT_FALSE (voice.isVoiceActive());
    }
    for (const auto& odd : files.oddButGoodFiles())
    {
        SCOPED_TRACE (odd.getFileName());
        EXPECT_TRUE (source->loadSample (SoundRef ({}, nullptr, 0, odd.getFullPathName())));
        EXPECT_LE (source->baked()->length, SampleSource::maxFrames);
    }
}

TEST (CurveDrumState, SampleBytesAndCurvesTravelWithTheState)
{
    test::ProcessWideGuard guard;
    WavFixtures files;
    const auto file = files.write ("gone-soon.wav", 2, 30000, 16, 44100.0,
                                   [] (int ch, int i) { return (ch ? 0.3f : 0.6f) * (float) std::sin (i * 0.01); });
    // The first processor is destroyed before the second one is built, so what the second one
    // holds can only have come through this block.
    juce::MemoryBlock state;
    {
        VemoMavikAudioProcessor a;
        a.setRateAndBufferSizeDetails (44100.0, 512);
        a.prepareToPlay (44100.0, 512);
        a.changeSlotKind (2, DrumKind::sample);
        a.changeSlotKind (6, DrumKind::flex);
        auto source = a.engine().slot (2).sampleSource();
        ASSERT_TRUE (source->loadSample (SoundRef ({}, nullptr, 0, file.getFullPathName())));
        setPoint (a.engine().slot (6).flexCurves()->ampPoints, 1, 0.5, 0.25, linear);
        a.getStateInformation (state);
    }
    file.deleteFile();
    const auto text = state.toString();
    EXPECT_TRUE (text.contains ("param_thump_data_sample_2=\"UklGR"));
    EXPECT_TRUE (text.contains ("<ampSplineEnvelopeElement_6>"));
    // Index 31 is slot 1 of point 1, with 30 numbers per point: the x of 0.5 that was set above.
    EXPECT_TRUE (text.contains ("<splineData_31 value=\"0.5\"/>"));
    // Pins the order of the elements in the saved text: the curves come before the sequencer data.
    EXPECT_LT (text.indexOf ("ampSplineEnvelopeElement_6"), text.indexOf ("sequencerDataElement"));

    VemoMavikAudioProcessor b;
    b.setRateAndBufferSizeDetails (44100.0, 512);
    b.prepareToPlay (44100.0, 512);
    b.setStateInformation (state.getData(), (int) state.getSize());
    auto restored = b.engine().slot (2).sampleSource()->baked();
    EXPECT_EQ (restored->length, 30000) << "restored from the bytes although the file is gone";
    EXPECT_EQ (restored->channels, 2);
    EXPECT_EQ (b.engine().slot (6).flexCurves()->ampPoints[31], 0.5);
    EXPECT_EQ (b.engine().slot (6).flexCurves()->ampPoints[32], 0.25);

    // Base64 cut short: what decodes is used, nothing crashes.
    auto cut = text.replace ("param_thump_data_sample_2=\"UklGR", "param_thump_data_sample_2=\"UklGR!!");
    b.setStateInformation (cut.toRawUTF8(), (int) cut.getNumBytesAsUTF8());
    // Processor b held 30000 frames until now, so a length of 0 shows that the broken data
    // replaced the old sound instead of leaving it in place.
    EXPECT_EQ (b.engine().slot (2).sampleSource()->baked()->length, 0);
}

TEST (SplineEnvelopeTest, RerendersForHandleSettingsButNotForDepth)
{
    SplineEnvelope envelope;
    PointArray points {};
    setPoint (points, 0, 0.0, 0.0, firstPoint);
    setPoint (points, 1, 1.0, 1.0, linear);
    EXPECT_TRUE (envelope.update (points, 1000)) << "the first render";
    EXPECT_FALSE (envelope.update (points, 1000));

    // Slot 9 of point 1 does not affect the drawn table, so changing it must not cost a render;
    // slot 8, changed below, must.
    points[(size_t) pointStride + 9] = 0.7; // point modulation depth only
    EXPECT_FALSE (envelope.update (points, 1000));
    points[(size_t) pointStride + 8] = 0.01; // point modulation mode
    EXPECT_TRUE (envelope.update (points, 1000));
    // update() only starts a render. The table can be read once the worker is idle and
    // takeOverRender() has taken it over, so these calls keep this order.
    envelope.waitUntilIdle();
    EXPECT_TRUE (envelope.takeOverRender());
    EXPECT_NEAR (envelope.samples()[0], 1.0f, 1e-6f) << "the same curve, rendered again";
    EXPECT_TRUE (envelope.update (points, 500)) << "a new length";
    envelope.waitUntilIdle();
    EXPECT_TRUE (envelope.takeOverRender());
    EXPECT_EQ (envelope.length(), 500);
    // Sample 250 of 500 is halfway down the line from 1 to 0.
    EXPECT_NEAR (envelope.samples()[250], 0.5f, 1e-3f);
}

TEST (CurveDrumState, AnOfflineHitRightAfterALoadPlaysTheLoadedCurves)
{
    // The tables of loaded curves are drawn on their own thread; an offline render
    // that starts at once must still play them, exactly as one that starts later.
    juce::MemoryBlock state;
    {
        VemoMavikAudioProcessor a;
        a.setRateAndBufferSizeDetails (44100.0, 512);
        a.prepareToPlay (44100.0, 512);
        a.changeSlotKind (6, DrumKind::flex);
        setPoint (a.engine().slot (6).flexCurves()->ampPoints, 1, 0.2, 0.05, linear);
        a.getStateInformation (state);
    }
    // Builds a new processor for each call, so that no table from an earlier run can help. With
    // waitFirst the tables have half a second to finish, which gives the reference signal.
    auto play = [&] (bool waitFirst) {
        VemoMavikAudioProcessor p;
        p.setNonRealtime (true);
        p.setRateAndBufferSizeDetails (44100.0, 512);
        p.prepareToPlay (44100.0, 512);
        p.setStateInformation (state.getData(), (int) state.getSize());
        if (waitFirst)
            juce::Thread::sleep (500);
        juce::AudioBuffer<float> out (32, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, p.engine().firstNoteOfSlot (6), (juce::uint8) 127), 0);
        std::vector<float> signal;
        for (int b = 0; b < 40; ++b)
        {
            p.processBlock (out, midi);
            // Without this the note-on would sound again in each of the 40 blocks.
            midi.clear();
            signal.insert (signal.end(), out.getReadPointer (OutputChannels::drum (6)),
                           out.getReadPointer (OutputChannels::drum (6)) + 512);
        }
        return signal;
    };
    const auto later = play (true);
    // Whether the tables are ready in time can differ from run to run, so the early start is tried
    // three times, and each has to match the reference sample for sample.
    for (int attempt = 0; attempt < 3; ++attempt)
        ASSERT_EQ (play (false), later) << "attempt " << attempt;
}
