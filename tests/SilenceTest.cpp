// Silence costs nothing: silent strips, groups and effects at rest are skipped, and
// that must never be heard. A skipped stretch has to leave exactly the samples that
// processing it would have left, and the reverb and echo have to ring out fully
// before they rest.

#include "TestRig.h"

#include "core/ParameterIndices.h"
#include "engine/DrumEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mavik;
using namespace mavik::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 1024;

struct Instrument
{
    explicit Instrument (bool skip, const std::function<void (VemoMavikAudioProcessor&)>& setUp = {})
    {
        processor.setNonRealtime (true);
        prepare (processor, rate, block);
        processor.engine().setSkipSilence (skip);
        if (setUp)
            setUp (processor);
    }

    /** One block with the note-ons (absolute sample, note) that fall into it. */
    const juce::AudioBuffer<float>& next (const std::vector<std::pair<juce::int64, int>>& notes)
    {
        midi.clear();
        for (const auto& [at, note] : notes)
            if (at >= position && at < position + block)
                midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 110), (int) (at - position));
        processor.processBlock (buffer, midi);
        position += block;
        return buffer;
    }

    ProcessWideGuard guard;
    VemoMavikAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 32, block };
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};

juce::int64 at (double seconds) { return (juce::int64) (seconds * rate); }

void sends (VemoMavikAudioProcessor& p, float reverb, float echo)
{
    for (int group : { ParamBlocks::group1, ParamBlocks::group2 })
    {
        p.setParameterValue (parameterIndex (group, StripParam::reverbSend), reverb);
        p.setParameterValue (parameterIndex (group, StripParam::echoSend), echo);
    }
}

/** Index of the last sample louder than `level`, -1 if none. */
juce::int64 lastAbove (const std::vector<float>& x, float level)
{
    for (auto i = (juce::int64) x.size() - 1; i >= 0; --i)
        if (std::abs (x[(size_t) i]) > level)
            return i;
    return -1;
}
} // namespace

TEST (Silence, SkippingItGivesTheSamplesProcessingGives)
{
    // Hits with the reverb and echo on, a silence long enough for everything to come
    // to rest, then hits again: every channel, sample for sample, against a render
    // that processes every strip and effect all the time.
    const auto setUp = [] (VemoMavikAudioProcessor& p) { sends (p, 0.5f, 0.4f); };
    Instrument skipping (true, setUp), processing (false, setUp);
    const std::vector<std::pair<juce::int64, int>> notes = { { at (0.05), 48 }, { at (0.2), 50 },  { at (0.21), 52 }, { at (0.5), 55 },
                                                             { at (27.0), 50 }, { at (27.0), 48 }, { at (27.3), 57 } };
    bool restedBetween = false, soundedAfter = false;
    while (skipping.position < at (30.0))
    {
        const auto& a = skipping.next (notes);
        const auto& b = processing.next (notes);
        for (int ch = 0; ch < 32; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << skipping.position - block + i;
        if (skipping.position > at (26.0) && skipping.position < at (27.0))
            restedBetween = skipping.processor.engine().mainWasSilent();
        if (skipping.position > at (27.0))
            soundedAfter = soundedAfter || a.getMagnitude (0, 0, block) > 0.05f;
    }
    EXPECT_TRUE (restedBetween) << "the main outputs went quiet and were skipped before the second hits";
    EXPECT_TRUE (soundedAfter);
}

TEST (Silence, AHitAfterALongSilenceIsTheHitOfABusyKit)
{
    // The snare slot's own output for one hit: in a kit that has been silent for
    // 20 s, and in a kit whose other slots play all the time.
    Instrument quiet (true), busy (true);
    const juce::int64 hit = at (20.0) + 77;
    std::vector<std::pair<juce::int64, int>> alone = { { hit, 50 } }, crowded = { { hit, 50 } };
    for (double t = 0.0; t < 22.0; t += 0.25)
        for (int note : { 48, 52, 55 })
            crowded.emplace_back (at (t) + note, note);
    const int channel = OutputChannels::drum (2);
    double energy = 0.0;
    while (quiet.position < at (22.0))
    {
        const auto& a = quiet.next (alone);
        const auto& b = busy.next (crowded);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << "sample " << quiet.position - block + i;
            energy += (double) a.getSample (channel, i) * a.getSample (channel, i);
        }
    }
    EXPECT_GT (energy, 1.0) << "the snare played";
}

TEST (Silence, ReverbAndEchoRingOutBeforeTheyRest)
{
    struct Case
    {
        const char* name;
        float reverb, echo;
        double minimumTail; // seconds the effect must sound beyond the dry hit
    };
    for (const auto& c : { Case { "reverb", 0.7f, 0.0f, 0.5 }, Case { "echo", 0.0f, 0.6f, 2.0 } })
    {
        SCOPED_TRACE (c.name);
        Instrument dry (true, [&] (VemoMavikAudioProcessor& p) { sends (p, 0.0f, 0.0f); });
        Instrument wet (true, [&] (VemoMavikAudioProcessor& p) { sends (p, c.reverb, c.echo); });
        const std::vector<std::pair<juce::int64, int>> notes = { { at (0.1), 50 } };
        std::vector<float> dryOut, wetOut;
        bool rested = false;
        while (wet.position < at (40.0))
        {
            const auto& d = dry.next (notes);
            const auto& w = wet.next (notes);
            dryOut.insert (dryOut.end(), d.getReadPointer (0), d.getReadPointer (0) + block);
            wetOut.insert (wetOut.end(), w.getReadPointer (0), w.getReadPointer (0) + block);
            auto& engine = wet.processor.engine();
            rested = c.reverb > 0.0f ? engine.reverbIsResting() : engine.echo().isResting();
            if (rested && engine.mainWasSilent() && wet.position > at (0.5))
                break;
        }
        ASSERT_TRUE (rested) << "the effect comes to rest once its tail is over";

        const auto dryEnd = lastAbove (dryOut, 1.0e-4f);
        const auto wetHeard = lastAbove (wetOut, 1.0e-4f);
        const auto wetEnd = lastAbove (wetOut, 0.0f);
        EXPECT_GT (wetHeard - dryEnd, at (c.minimumTail)) << "the tail sounds on after the hit";
        // Nothing is cut while it can still be heard: the last 100 ms before the
        // effect fell silent stay below -100 dBFS.
        for (auto i = std::max<juce::int64> (0, wetEnd - at (0.1)); i <= wetEnd; ++i)
            ASSERT_LT (std::abs (wetOut[(size_t) i]), 1.0e-5f) << "sample " << i << " of " << wetEnd;
    }
}
