// The same kit, MIDI and sample rate give the same samples: whatever the block
// size, however fast the machine, with or without a pause in the middle.

#include "TestRig.h"

#include "samples/SampleSource.h"
#include "tools/OfflineHost.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mavik;
using namespace mavik::test;

namespace
{
/** A dense groove over every slot of the default kit, with varied velocities and
    some notes on one sample, as drummers' MIDI has. */
render::MidiSchedule groove (double seconds)
{
    // The fixed seed makes each call with the same length build the same schedule, so separate
    // renders can be compared sample by sample.
    render::MidiSchedule schedule;
    juce::Random random (2024);
    const int notes[] = { 48, 49, 50, 51, 52, 54, 55, 56, 57, 58, 59 };
    for (double t = 0.0; t < seconds; t += 0.125)
    {
        // Two of the three tries land on the grid time itself, so two drums, or one drum twice,
        // can start on the same sample; the third comes 61.3 ms later. Each try is dropped one
        // time in three, and velocities run from 40 to 127.
        for (int k = 0; k < 3; ++k)
        {
            if (random.nextInt (3) == 0)
                continue;
            auto on = juce::MidiMessage::noteOn (10, notes[random.nextInt (11)], (juce::uint8) (40 + random.nextInt (88)));
            on.setTimeStamp (t + (k == 2 ? 0.0613 : 0.0));
            schedule.events.addEvent (on);
        }
    }
    schedule.events.sort();
    schedule.lengthSeconds = seconds;
    return schedule;
}

struct Render
{
    // One vector of samples per output channel, with the rendered blocks joined end to end, so
    // that renders made with different block sizes line up by index.
    std::vector<std::vector<float>> channels;
};

/** Renders through the offline host's block loop, as mavik-render does. A pause
    (wall time, with the audio stream stopped) can be made after `pauseAtSample`. */
Render renderGroove (const render::MidiSchedule& schedule, int blockSize, double seconds, juce::int64 pauseAtSample = -1, int channels = 32,
                     const std::function<void (VemoMavikAudioProcessor&)>& setUp = {})
{
    // Declared first and so destroyed last, after the processor. Each call builds its own
    // processor, so no voice or filter state carries over from one render to the next.
    ProcessWideGuard guard;
    VemoMavikAudioProcessor processor;
    render::OfflinePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    prepare (processor, 44100.0, blockSize);
    // Runs after prepare and before the first block, so slot and sequencer changes are made on a
    // prepared processor and apply to the whole render.
    if (setUp)
        setUp (processor);

    render::RenderSettings settings;
    settings.blockSize = blockSize;
    settings.totalSamples = (juce::int64) (seconds * 44100.0);
    settings.outputChannels = channels;
    Render out;
    out.channels.resize ((size_t) channels);
    for (auto& c : out.channels)
        c.reserve ((size_t) settings.totalSamples);
    juce::int64 position = 0;
    const bool ok =
        render::renderSchedule (processor, playHead, schedule, settings,
                                [&] (const juce::AudioBuffer<float>& block, int n) {
                                    // Copies just the n samples that the callback is given, not
                                    // the whole buffer: 6 s is 264600 samples, which is not a
                                    // multiple of 512.
                                    for (int ch = 0; ch < channels; ++ch)
                                        out.channels[(size_t) ch].insert (out.channels[(size_t) ch].end(), block.getReadPointer (ch),
                                                                          block.getReadPointer (ch) + n);
                                    // True for the single block that holds the pause sample.
                                    // Sample 2646000 with blocks of 512 falls in the block that
                                    // starts at 2645504. The default of -1 lies before the first
                                    // block and so never matches.
                                    if (position <= pauseAtSample && position + n > pauseAtSample)
                                        std::this_thread::sleep_for (std::chrono::seconds (2));
                                    position += n;
                                    return true;
                                },
                                {});
    EXPECT_TRUE (ok);
    return out;
}

/** The largest difference between two renders, per channel, in dB re full scale. */
void expectSame (const Render& a, const Render& b, double worstDb, const char* what)
{
    // Equal sizes are a precondition for the indexing below. An ASSERT leaves this function only,
    // so the calling test goes on with its next comparison.
    ASSERT_EQ (a.channels.size(), b.channels.size());
    for (size_t ch = 0; ch < a.channels.size(); ++ch)
    {
        ASSERT_EQ (a.channels[ch].size(), b.channels[ch].size());
        float worst = 0.0f;
        size_t at = 0, first = a.channels[ch].size();
        for (size_t i = 0; i < a.channels[ch].size(); ++i)
            if (const float d = std::abs (a.channels[ch][i] - b.channels[ch][i]); d > 0.0f)
            {
                first = std::min (first, i);
                if (d > worst)
                {
                    worst = d;
                    at = i;
                }
            }
        // Identical channels get -400 dB instead of the logarithm of zero. Callers pass -400 as
        // the limit, which in practice asks for equal samples: one rounding step just below full
        // scale, about 6e-8, is already -144 dB and fails.
        const double db = worst > 0.0f ? 20.0 * std::log10 (worst) : -400.0;
        EXPECT_LE (db, worstDb) << what << ": channel " << ch << " differs by " << worst << " at sample " << at << " (first difference at "
                                << first << ")";
    }
}
} // namespace

TEST (ReproducibleRender, BlockSizesGiveTheSameSamples)
{
    const double seconds = 6.0;
    const auto schedule = groove (seconds);
    const auto reference = renderGroove (schedule, 512, seconds);
    // 264600 samples do not divide evenly by 64, 512 or 4096, so these sizes also exercise a short
    // remainder at the end; 4096 leaves 2456 samples.
    for (int block : { 1, 64, 4096 })
    {
        SCOPED_TRACE (block);
        expectSame (renderGroove (schedule, block, seconds), reference, -400.0, "block size");
    }
}

TEST (ReproducibleRender, FlexSampleAndSequencedSlotsGiveTheSameSamplesToo)
{
    // A flex drum and a sample slot playing a sawtooth from MIDI; then the step
    // sequencer (swing and looping) playing a kick, a hi-hat and a tom.
    auto kinds = [] (VemoMavikAudioProcessor& p) {
        p.changeSlotKind (1, DrumKind::flex);
        p.changeSlotKind (2, DrumKind::sample);
        juce::MemoryBlock wav;
        {
            // The inner scope matters: the writer finishes the WAV header and lets go of its
            // stream when it is destroyed, and that has to happen before the bytes are loaded
            // below.
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (new juce::MemoryOutputStream (wav, false), 44100.0, 1, 16, {}, 0));
            juce::AudioBuffer<float> saw (1, 20000);
            // A 220 Hz ramp from -0.5 to just under 0.5, about 200 samples long: i = 200 gives
            // 0.498 and i = 201 has wrapped to -0.497.
            for (int i = 0; i < 20000; ++i)
                saw.setSample (0, i, 0.5f * (float) ((i * 220 % 44100) / 22050.0 - 1.0));
            writer->writeFromAudioSampleBuffer (saw, 0, 20000);
        }
        p.engine().slot (2).sampleSource()->loadSample (SoundRef::withOwnedData ("saw", wav, {}));
    };
    auto sequenced = [] (VemoMavikAudioProcessor& p) {
        auto& seq = p.sequencer();
        // The three slots are multiples of 3, so they trigger together, on steps 0, 3, 6, 9, 12
        // and 15.
        for (int step = 0; step < 16; ++step)
            for (int slot : { 0, 3, 6 })
                if ((step + slot) % 3 == 0)
                    seq.cells[(size_t) SequencerData::cellIndex (0, step, slot)].trigger = true;
        seq.shuffle = 0.3f;
        seq.playMode = 1;
        seq.sequencerOn = true;
    };
    const double seconds = 5.0;
    render::MidiSchedule notes, start;
    // Note 50 follows note 49 by 0.11 s, and the velocity climbs with time from 60 to 108.
    for (double t = 0.05; t < seconds; t += 0.37)
        for (int note : { 49, 50 })
        {
            auto on = juce::MidiMessage::noteOn (10, note, (juce::uint8) (60 + (int) (t * 10) % 60));
            on.setTimeStamp (t + (note - 49) * 0.11);
            notes.events.addEvent (on);
        }
    notes.events.sort();
    auto go = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    go.setTimeStamp (0.01);
    start.events.addEvent (go);

    const std::pair<const render::MidiSchedule*, std::function<void (VemoMavikAudioProcessor&)>> cases[] = { { &notes, kinds },
                                                                                                             { &start, sequenced } };
    for (const auto& [schedule, setUp] : cases)
    {
        const auto reference = renderGroove (*schedule, 512, seconds, -1, 32, setUp);
        for (int slot : { 0, 1, 2, 3, 6 })
        {
            const auto& left = reference.channels[(size_t) OutputChannels::drum (slot)];
            // Picks the slots that the case should make sound: 1 and 2 for the MIDI notes, 0, 3
            // and 6 for the sequencer. Without this check, two silent renders would agree and the
            // test would prove nothing.
            if ((slot == 1 || slot == 2) == (schedule == &notes))
            {
                EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.01f) << "slot " << slot << " plays";
            }
        }
        for (int block : { 1, 64, 4096 })
        {
            SCOPED_TRACE (block);
            expectSame (renderGroove (*schedule, block, seconds, -1, 32, setUp), reference, -400.0, "block size");
        }
    }
}

TEST (ReproducibleRender, APauseInTheMiddleChangesNothing)
{
    const double seconds = 120.0;
    const auto schedule = groove (seconds);
    // Two channels keep the memory down: 120 s is 5292000 samples, about 21 MB per channel for
    // each render.
    const auto straight = renderGroove (schedule, 512, seconds, -1, 2);
    const auto paused = renderGroove (schedule, 512, seconds, (juce::int64) (60.0 * 44100.0), 2);
    expectSame (paused, straight, -400.0, "pause");
}
