/*
 * Drives a whole processor through a table of scenarios and requires that processBlock, and the
 * parameter edits made between blocks, do not reach operator new on the test thread. Each scenario
 * supplies the MIDI of a block and an optional edit; the loop builds the MIDI outside the counted
 * region and adds up the allocations of all blocks. At the end the announced hits are compared
 * with the note-ons sent, so that a scenario cannot pass by dropping its notes.
 */
#include "AllocationCounter.h"
#include "TestRig.h"
#include "TestVoice.h"

#include "core/ParameterIndices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mavik;

namespace
{
/** One way of driving the instrument block after block. */
struct AllocationScenario
{
    const char* name;
    bool testVoices; // instrumented voices instead of the real kit
    int blockSize, blocks;
    // Runs before the counter opens, so a MIDI buffer that grows here does not fail the test.
    std::function<void (juce::MidiBuffer&, int block)> fillMidi;
    std::function<void (VemoMavikAudioProcessor&, int block)> betweenBlocks; // counted too
    bool offline = false; // a render that does not run in real time (kick buffers rendered at the hit)
    double rate = 44100.0;
};

std::vector<AllocationScenario> scenarios()
{
    using namespace juce;
    const auto fourHitsPerBlock = [] (MidiBuffer& midi, int b) {
        // n takes 0, 3, 6 and 9, and b % 3 shifts them, so three blocks in a row cover the twelve
        // notes 48 to 59.
        for (int n = 0; n < 12; n += 3)
            midi.addEvent (MidiMessage::noteOn (10, 48 + n + (b % 3), (uint8) 100), (b * 7 + n) % 256);
    };
    return {
        { "test voices, one hit per block, echo on",
          true,
          256,
          200,
          [] (MidiBuffer& midi, int b) { midi.addEvent (MidiMessage::noteOn (10, 48 + b % 12, (uint8) 100), b % 256); },
          {} },
        { "the real default kit, four hits per block, echo on", false, 256, 400, fourHitsPerBlock, {} },
        { "the real default kit at 48 kHz (hi-hats hold between their ticks), four hits per block",
          false,
          256,
          400,
          fourHitsPerBlock,
          {},
          false,
          48000.0 },
        { "every note of the map, all-sound-off and kick edits", false, 512, 50,
          [] (MidiBuffer& midi, int b) {
              for (int note = 0; note < 24; note += 3)
                  midi.addEvent (MidiMessage::noteOn (10, 36 + note, (uint8) 100), (note * 20 + b) % 512);
              // Comes after the note-ons of its block, the latest of which lies at 21 * 20 + 49 =
              // 469.
              midi.addEvent (MidiMessage::controllerEvent (10, 123, 0), 500);
          },
          [] (VemoMavikAudioProcessor& p, int b) { p.setParameterValue (KickParam::time, 0.25f + 0.01f * (float) b); } },
        { "offline: kick hits, each after an edit of the kick", false, 512, 240,
          [] (MidiBuffer& midi, int b) {
              // Hits fall in blocks 0, 60, 120 and 180, with velocities 60, 67, 75 and 82.
              if (b % 60 == 0)
                  midi.addEvent (MidiMessage::noteOn (10, 48, (uint8) (60 + b / 8)), b % 512);
          },
          [] (VemoMavikAudioProcessor& p, int b) {
              // Edits follow blocks 59, 119 and 179, right before the next hit, which therefore
              // meets a changed kick.
              if (b % 60 == 59)
                  p.setParameterValue (KickParam::time, 0.1f + 0.0005f * (float) b);
          },
          true },
        { "hits, then 25 s of silence in which everything comes to rest, then hits again", false, 4096, 300,
          [] (MidiBuffer& midi, int b) {
              // Blocks 3 to 280 are silent: 278 * 4096 samples, about 25.8 s at 44.1 kHz.
              if (b < 3 || b > 280)
                  for (int n = 0; n < 12; n += 2)
                      midi.addEvent (MidiMessage::noteOn (10, 48 + n, (uint8) 100), n * 300);
          },
          [] (VemoMavikAudioProcessor& p, int b) {
              if (b == 0)
                  p.setParameterValue (parameterIndex (ParamBlocks::group2, StripParam::reverbSend), 0.5f);
          } },
        { "fast rolls on every slot (hits cut for new ones fade out)",
          false,
          256,
          100,
          [] (MidiBuffer& midi, int) {
              for (int t = 0; t < 256; t += 64)
                  for (int note = 48; note < 60; ++note)
                      midi.addEvent (MidiMessage::noteOn (10, note, (uint8) 110), t);
          },
          {} },
        { "host blocks of 16384 samples, rendered in pieces",
          false,
          16384,
          12,
          [] (MidiBuffer& midi, int b) {
              // The last note lies at 39 * 400 + 11 = 15611 at most, still inside the block.
              for (int n = 0; n < 40; ++n)
                  midi.addEvent (MidiMessage::noteOn (10, 48 + (n + b) % 12, (uint8) 100), n * 400 + b);
          },
          {} },
    };
}
} // namespace

TEST (Allocation, RenderingAllocatesNothing)
{
    for (const auto& scenario : scenarios())
    {
        SCOPED_TRACE (scenario.name);
        // Declared before the rig, so it is in place while the processor is built and is destroyed
        // after it.
        std::unique_ptr<test::ScopedTestVoices> voices;
        if (scenario.testVoices)
            voices = std::make_unique<test::ScopedTestVoices> (test::TestVoice::Settings { 0.3f, false, 2000, 500 });
        test::ProcessorRig rig (scenario.blockSize, scenario.rate);
        auto& p = rig.processor;
        p.setNonRealtime (scenario.offline);
        p.setParameterValue (parameterIndex (ParamBlocks::group1, StripParam::echoSend), 0.4f);
        test::EventCounter hits (p.hub(), { Events::drumTriggered });
        // Room is taken ahead, so that noting a hit during processBlock need not allocate and
        // spoil the count.
        hits.reserve (100000);

        juce::AudioBuffer<float> buffer (32, scenario.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        std::size_t allocations = 0;
        int notes = 0;
        for (int b = 0; b < scenario.blocks; ++b)
        {
            midi.clear();
            scenario.fillMidi (midi, b);
            // Counted before processBlock, which gets the buffer by reference and may change it.
            for (const auto m : midi)
                notes += m.getMessage().isNoteOn() ? 1 : 0;
            // Lives to the end of the loop body, so it spans both the rendering and the edit.
            test::ScopedAllocationCounter counter;
            p.processBlock (buffer, midi);
            if (scenario.betweenBlocks)
                scenario.betweenBlocks (p, b);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u);
        // Events the audio thread could not deliver at once (a kick worker was
        // publishing) arrive with the deferred queue.
        p.hub()->deliverDeferred();
        EXPECT_EQ (hits.count (Events::drumTriggered), notes) << "every note-on is announced";
    }
}
