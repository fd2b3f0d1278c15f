#include "TestRig.h"
#include "WavFixtures.h"

#include "core/DrumKind.h"
#include "core/ParameterStore.h"
#include "engine/DrumEngine.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/SampleSource.h"
#include "samples/SoundRef.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mavik;
using namespace mavik::test;

// What a drummer's hands do to the kit: rolls, soft and hard hits, and how each
// hit ends, measured on the slots' raw outputs.
namespace
{

/** A fresh processor playing notes of one slot; returns that slot's left raw output. */
struct SlotPlayer
{
    bool offline = true;
    int slot = 0;
    DrumKind kind = DrumKind::kick;
    float sensitivity = -1.0f; // the kit's own unless set
    juce::File sample;

    std::vector<float> play (const std::vector<int>& hitSamples, int length, juce::uint8 velocity = 127, bool* playedBuffer = nullptr) const
    {
        ProcessorRig rig (256);
        auto& p = rig.processor;
        p.setNonRealtime (offline);
        if (p.kit().kindOf (slot) != kind)
            p.changeSlotKind (slot, kind);
        if (sample.existsAsFile())
            p.engine().slot (slot).sampleSource()->loadSample (SoundRef ({}, nullptr, 0, sample.getFullPathName()));
        if (sensitivity >= 0.0f)
            p.setParameterValue (velocitySensitivityIndex, sensitivity);
        const int note = p.engine().firstNoteOfSlot (slot);

        std::vector<float> out;
        bool buffer = false;
        for (int pos = 0; pos < length; pos += 256)
        {
            juce::AudioBuffer<float> block (32, 256);
            juce::MidiBuffer midi;
            for (int t : hitSamples)
                if (t >= pos && t < pos + 256)
                    midi.addEvent (juce::MidiMessage::noteOn (10, note, velocity), t - pos);
            p.processBlock (block, midi);
            const float* raw = block.getReadPointer (OutputChannels::drum (slot));
            out.insert (out.end(), raw, raw + 256);
            if (auto* kick = p.engine().slot (slot).kickParts())
                for (auto& v : kick->bufferVoices)
                    buffer = buffer || v->isVoiceActive();
        }
        out.resize ((size_t) length);
        if (playedBuffer != nullptr)
            *playedBuffer = buffer;
        return out;
    }
};

float peakOf (const std::vector<float>& v, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}

float largestStep (const std::vector<float>& v, size_t from)
{
    float s = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < v.size(); ++i)
        s = std::max (s, std::abs (v[i] - v[i - 1]));
    return s;
}

double rmsOver (const std::vector<float>& v, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length && i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) length);
}
} // namespace

TEST (HitBehaviour, KickRollsFadeEarlierHitsWithoutRisingOrStepping)
{
    // Every hit of a roll sends the sounding ones into their fade. Whatever plays the
    // kick (its pre-rendered hit offline, the live voice before the buffer is ready),
    // the earlier hits only ever fade: measured as the roll minus its last hit alone,
    // against the roll without its last hit.
    constexpr int length = 44100 / 2;
    for (const bool offline : { true, false })
    {
        SCOPED_TRACE (offline ? "buffered" : "live");
        SlotPlayer player;
        player.offline = offline;
        bool usedBuffer = false;
        const auto single = player.play ({ 0 }, length, 127, &usedBuffer);
        EXPECT_EQ (usedBuffer, offline);
        // The onset steps up from silence; the kick's own largest step is the one after.
        const float ownStep = largestStep (single, 2);
        ASSERT_GT (ownStep, 0.01f);

        for (const int gapMs : { 5, 10, 20, 35, 50 })
        {
            const int gap = 44100 * gapMs / 1000;
            float twoHitPeak = 0.0f;
            std::vector<float> previous = single;
            for (int hits = 2; hits <= 6; ++hits)
            {
                SCOPED_TRACE (testing::Message() << gapMs << " ms apart, " << hits << " hits");
                std::vector<int> at;
                for (int i = 0; i < hits; ++i)
                    at.push_back (i * gap);
                const auto roll = player.play (at, length, 127, &usedBuffer);
                EXPECT_EQ (usedBuffer, offline);
                const size_t last = (size_t) at.back();

                auto earlier = roll;
                for (size_t i = last; i < earlier.size(); ++i)
                    earlier[i] -= single[i - last];
                EXPECT_LE (largestStep (earlier, last - 1), 3.0f * ownStep) << "an earlier hit stopped with a step";

                const float loudest = peakOf (previous);
                constexpr size_t window = 88; // 2 ms
                for (size_t i = last; i + window < earlier.size(); i += window)
                {
                    const double before = rmsOver (previous, i, window);
                    if (before > 0.01 * loudest)
                    {
                        ASSERT_LE (rmsOver (earlier, i, window), 1.001 * before) << "earlier hits rose again at sample " << i;
                    }
                }

                const float peak = peakOf (roll);
                if (hits == 2)
                    twoHitPeak = peak;
                // What the hit before the last still sounds at the new hit's onset adds
                // to the two-hit peak; it never builds up as the roll goes on.
                EXPECT_LE (peak, 1.25f * twoHitPeak);
                previous = roll;
            }
        }
    }
}

TEST (HitBehaviour, EveryKindFollowsVelocityAndEndsQuietly)
{
    WavFixtures files;
    // A sample that stops at full level, as a user's file may.
    const auto abrupt = files.sine ("abrupt.wav", 220.0, 8820);
    struct Case
    {
        DrumKind kind;
        int slot, seconds;
    };
    for (const auto c :
         { Case { DrumKind::kick, 0, 1 }, Case { DrumKind::hihat, 3, 1 }, Case { DrumKind::tom, 5, 1 }, Case { DrumKind::snare, 8, 1 },
           Case { DrumKind::cymbal, 9, 3 }, Case { DrumKind::sample, 2, 1 }, Case { DrumKind::flex, 6, 2 } })
    {
        SCOPED_TRACE (drumKindName (c.kind).toStdString());
        SlotPlayer player;
        player.slot = c.slot;
        player.kind = c.kind;
        player.sensitivity = 1.0f;
        if (c.kind == DrumKind::sample)
            player.sample = abrupt;
        const auto loud = player.play ({ 100 }, 44100 * c.seconds, 127);
        const auto soft = player.play ({ 100 }, 44100 * c.seconds, 1);
        const float peak = peakOf (loud);
        ASSERT_GT (peak, 0.01f);
        EXPECT_GE (juce::Decibels::gainToDecibels (peak / peakOf (soft)), 30.0f) << "velocity 1 against 127 at full sensitivity";

        int end = (int) loud.size() - 1;
        while (end > 0 && loud[(size_t) end] == 0.0f)
            --end;
        ASSERT_LT (end, (int) loud.size() - 1000) << "the hit ends within the render";
        EXPECT_LE (juce::Decibels::gainToDecibels (std::abs (loud[(size_t) end]) / peak), -60.0f) << "the hit's last sample";
    }
}

TEST (HitBehaviour, AHitCutForANewOneFadesOut)
{
    // Four tom hits 5 ms apart: the fourth takes the first hit's voice, which fades
    // out instead of stopping. Toms draw each hit's tuning afresh, so the steps are
    // measured against the largest step of the three-hit roll.
    SlotPlayer player;
    player.slot = 5;
    player.kind = DrumKind::tom;
    const std::vector<int> three { 0, 220, 440 };
    const float threeHitStep = largestStep (player.play (three, 22050), 1);
    for (const int hits : { 4, 5, 6 })
    {
        std::vector<int> at = three;
        for (int i = 3; i < hits; ++i)
            at.push_back (i * 220);
        EXPECT_LE (largestStep (player.play (at, 22050), 1), 1.5f * threeHitStep) << hits << " hits";
    }
}
