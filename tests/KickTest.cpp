#include "TestRig.h"
#include "AllocationCounter.h"
#include "SignalUtils.h"
#include "TestVoice.h"

#include "voices/KickBufferVoice.h"
#include "core/DrumKind.h"
#include "plugin/ParameterModel.h"
#include "core/ProcessWide.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/ThumpPlayer.h"
#include "voices/KickVoice.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mavik;
using namespace mavik::test;

namespace
{
/** One kick voice on its own, with the sound reduced to the gliding body. */
struct KickRig
{
    ParameterArray params;
    std::shared_ptr<EventHub> hub = std::make_shared<EventHub> ("kick test");
    std::shared_ptr<ThumpPlayer> player;
    std::unique_ptr<KickVoice> voice;

    KickRig()
    {
        applyParameterDefaults (params);
        player = std::make_shared<ThumpPlayer> (params.data(), hub, "", 0);
        voice = std::make_unique<KickVoice> (0, params.data(), player);
        voice->setDefaultParameters();
        for (auto [local, value] : { std::pair { 4, 0.0 }, { 5, 0.0 }, { 8, 0.0 }, { 9, 0.0 }, { 26, 0.0 }, { 3, 1.0 } })
            set (local, value);
        params[velocitySensitivityIndex] = 0.0;
    }
    void set (int local, double value) { params[(size_t) local] = value; }

    /** Renders a hit of `length` samples. */
    std::vector<float> hit (int length, int blockSize = 512)
    {
        auto* v = voice.get();
        VoiceStarter starter;
        starter.start (v);
        juce::AudioBuffer<float> out (2, length);
        out.clear();
        for (int pos = 0; pos < length; pos += blockSize)
            v->renderNextBlock (out, pos, std::min (blockSize, length - pos));
        return std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + length);
    }
};

/** Mean frequency over [from, to) from interpolated rising zero crossings. */
double frequency (const std::vector<float>& s, int from, int to, double rate = 44100.0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        if (s[(size_t) i - 1] < 0.0f && s[(size_t) i] >= 0.0f)
        {
            const double t = i - 1 + s[(size_t) i - 1] / (s[(size_t) i - 1] - s[(size_t) i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** First index at which the peak envelope (over `window` samples) falls below `fraction` of its start. */
int envelopeFallsBelow (const std::vector<float>& s, float fraction, int window = 64)
{
    float start = 0.0f;
    for (int i = 0; i < window * 4; ++i)
        start = std::max (start, std::abs (s[(size_t) i]));
    for (size_t i = 0; i + (size_t) window < s.size(); i += (size_t) window)
    {
        float peak = 0.0f;
        for (int k = 0; k < window; ++k)
            peak = std::max (peak, std::abs (s[i + (size_t) k]));
        if (peak < fraction * start)
            return (int) i;
    }
    return -1;
}
} // namespace

TEST (KickVoice, BodyGlidesFromStartToEndPitch)
{
    const struct
    {
        double startPitch, endPitch, startHz, endHz;
    } cases[] = { { 0.0, 1.0, 100.0, 70.0 }, { 1.0, 0.0, 2500.0, 24.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startHz);
        KickRig slow;
        slow.set (0, c.startPitch);
        slow.set (1, c.endPitch);
        slow.set (2, 0.0); // slowest glide: the first cycles still have the start pitch
        const auto early = slow.hit (4000);
        const int firstCycles = (int) (3 * 44100.0 / c.startHz);
        EXPECT_NEAR (frequency (early, 0, firstCycles), c.startHz, c.startHz * 0.03);

        KickRig fast;
        fast.set (0, c.startPitch);
        fast.set (1, c.endPitch);
        fast.set (2, 1.0);
        const auto settled = fast.hit (44100);
        EXPECT_NEAR (frequency (settled, 8000, 40000), c.endHz, c.endHz * 0.01);
    }
}

TEST (KickVoice, LockToNoteSnapsTheEndPitchUp)
{
    KickRig rig;
    rig.set (1, 0.0); // 24 Hz
    rig.set (2, 1.0);
    rig.set (14, 1.0);
    EXPECT_NEAR (frequency (rig.hit (44100), 8000, 40000), 24.50, 0.05);
}

TEST (KickVoice, TimeSetsHoldAndFall)
{
    // time 0: 200 samples of hold, then 0.93 falls to 0 in 1367 samples;
    // time 1: about 4977 samples of hold, then a fall of about 1.33 s.
    const struct
    {
        double time;
        int hold, fall;
    } cases[] = { { 0.0, 200, 1367 }, { 1.0, 4977, 58610 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        KickRig rig;
        rig.set (0, 1.0);
        rig.set (1, 1.0);
        rig.set (2, 0.0);
        rig.set (3, c.time);
        const auto out = rig.hit (c.hold + c.fall + 20000);
        // the window must span a cycle of the (by then low) body pitch
        const int window = c.time > 0.5 ? 2048 : 64;
        const int at90 = envelopeFallsBelow (out, 0.9f, window), at10 = envelopeFallsBelow (out, 0.1f, window);
        // level follows the falling target with a 100-sample lag
        EXPECT_NEAR (at90, c.hold + 0.1 * c.fall + 100, 0.02 * c.fall + window * 2);
        EXPECT_NEAR (at10 - at90, 0.8 * c.fall, 0.03 * c.fall + window * 2);
        EXPECT_FALSE (rig.voice->isVoiceActive()) << "the hit ends on its own";
    }
}

TEST (KickVoice, BlockSizeDoesNotChangeTheSound)
{
    KickRig a, b;
    for (auto* rig : { &a, &b })
    {
        rig->voice->setDefaultParameters();
        rig->set (5, 0.0);
    }
    const auto x = a.hit (8000, 512), y = b.hit (8000, 128);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (x[i], y[i]) << i;
}

TEST (KickVoice, InvertPhaseFlipsTheBody)
{
    KickRig a, b;
    b.set (13, 1.0);
    const auto x = a.hit (3000), y = b.hit (3000);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (x[i], -y[i]) << i;
}

TEST (KickBufferVoice, VelocityScalesThroughTheFade)
{
    test::ProcessWideGuard guard (44100.0);
    auto buffer = std::make_shared<KickBuffer> (nullptr);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            buffer->audio.setSample (ch, i, 0.8f);
    buffer->length = 20000;
    ParameterArray params;
    applyParameterDefaults (params);
    params[velocitySensitivityIndex] = 1.0;

    auto play = [&] (float velocity) {
        KickBufferVoice voice (0, buffer, params.data());
        VoiceStarter starter;
        starter.start (&voice, velocity);
        juce::AudioBuffer<float> out (2, 6000);
        out.clear();
        voice.renderNextBlock (out, 0, 1000);
        voice.stopNote (0.0f, true);
        for (int pos = 1000; pos < 6000 && voice.isVoiceActive(); pos += 500)
            voice.renderNextBlock (out, pos, 500);
        return std::vector<float> (out.getReadPointer (1), out.getReadPointer (1) + 6000);
    };
    const auto full = play (1.0f), half = play (0.5f);
    EXPECT_FLOAT_EQ (full[10], 0.8f);
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_FLOAT_EQ (half[i], 0.5f * full[i]) << i;
    EXPECT_LT (std::abs (full[3000]), 0.05f) << "the tail-off fades";
}

namespace
{
/** A prepared processor whose slot 0 is a kick with noise off. */
struct KickSlotRig
{
    test::ProcessorRig rig;
    VemoMavikAudioProcessor& p = rig.processor;
    KickSlotRig()
    {
        p.setParameterValue (KickParam::noiseVolume, 0.0f); // buffered and live hits can then match exactly
    }

    KickParts& kick() { return *p.engine().slot (0).kickParts(); }

    /** Renders `blocks` blocks with an optional hit at the start; returns the raw drum output. */
    std::vector<float> render (int blocks, bool hit)
    {
        const auto out =
            rig.render (blocks, 512, hit ? std::vector<std::pair<int, int>> { { 0, 48 } } : std::vector<std::pair<int, int>> {});
        return test::ProcessorRig::join (out, OutputChannels::drum (0));
    }

    /** Lets the worker finish and the one-second grace pass, rendering silence meanwhile. */
    bool waitUntilBufferPlays()
    {
        for (int i = 0; i < 400; ++i)
        {
            render (1, false);
            if (kick().bufferPlayable())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    bool bufferVoicePlaying()
    {
        for (auto& v : kick().bufferVoices)
            if (v->isVoiceActive())
                return true;
        return false;
    }
};
} // namespace

TEST (KickBufferPath, BufferedHitsMatchLiveHitsAndStaleBuffersGoLive)
{
    KickSlotRig rig;
    ASSERT_NE (rig.p.engine().slot (0).kickParts(), nullptr);
    EXPECT_FALSE (rig.kick().bufferPlayable()) << "the first hits are live";
    const auto live = rig.render (60, true);
    EXPECT_FALSE (rig.bufferVoicePlaying());

    ASSERT_TRUE (rig.waitUntilBufferPlays());
    const auto buffered = rig.render (60, true);
    EXPECT_GT (rig.kick().buffer->length.load(), 1000);
    ASSERT_EQ (live.size(), buffered.size());
    float largest = 0.0f;
    for (size_t i = 0; i < live.size(); ++i)
    {
        ASSERT_EQ (live[i], buffered[i]) << i;
        largest = std::max (largest, std::abs (live[i]));
    }
    EXPECT_GT (largest, 0.3f);

    // A knob turn makes the next hits live until the re-render has completed.
    rig.p.setParameterValue (3, 0.2f);
    EXPECT_FALSE (rig.kick().bufferPlayable());
    rig.render (1, true);
    EXPECT_FALSE (rig.bufferVoicePlaying());
    ASSERT_TRUE (rig.waitUntilBufferPlays());
}

TEST (KickBufferPath, APlayingBufferIsNeverOverwritten)
{
    KickSlotRig rig;
    ASSERT_TRUE (rig.waitUntilBufferPlays());
    rig.render (1, true);
    ASSERT_TRUE (rig.bufferVoicePlaying());
    const juce::AudioBuffer<float> before (rig.kick().buffer->audio);

    rig.p.setParameterValue (0, 0.9f); // asks for a render while the buffer plays
    while (rig.bufferVoicePlaying())
    {
        rig.render (1, false);
        EXPECT_FALSE (rig.kick().thread->isRendering());
    }
    // Only the rendered hit is compared: past its end the buffer is never written or read.
    const int length = rig.kick().buffer->length.load();
    ASSERT_GT (length, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (rig.kick().buffer->audio.getSample (ch, i), before.getSample (ch, i)) << i;
    ASSERT_TRUE (rig.waitUntilBufferPlays()) << "the render runs once the buffer is free";
}

TEST (KickBufferPath, OfflineHitsPlayTheBufferRealTimePlaysOnceItIsCurrent)
{
    // Offline the buffer is rendered at the hit that needs it, so a render gives
    // what real time gives once its worker has caught up, and never a stale sound.
    KickSlotRig offline, realtime;
    {
        test::ProcessorRig fresh;
        const auto& thread = *fresh.processor.engine().slot (0).kickParts()->thread;
        while (thread.isRendering())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_TRUE (thread.holdsCurrentSound()) << "the host's prepare sets the buffer rendering, so no offline block has to";
    }
    offline.p.setNonRealtime (true);
    for (const float time : { -1.0f, 0.2f })
    {
        SCOPED_TRACE (time);
        for (auto* r : { &offline, &realtime })
        {
            r->p.setParameterValue (KickParam::noiseVolume, 0.3f);
            if (time >= 0.0f)
                r->p.setParameterValue (3, time);
            r->render (100, false); // any earlier hit has ended
        }
        ASSERT_TRUE (realtime.waitUntilBufferPlays());
        const auto a = offline.render (1, true);
        EXPECT_TRUE (offline.bufferVoicePlaying()) << "the first offline hit plays the buffer";
        const auto b = realtime.render (1, true);
        ASSERT_TRUE (realtime.bufferVoicePlaying());
        const auto aRest = offline.render (60, false), bRest = realtime.render (60, false);
        ASSERT_EQ (a, b);
        ASSERT_EQ (aRest, bRest);
        EXPECT_GT (*std::max_element (aRest.begin(), aRest.end()), 0.1f);
    }
}

TEST (KickBufferPath, AKickRebuiltWhileItsWorkerRendersNeverWaitsForIt)
{
    // The host's prepare sets the worker rendering; a kind change arriving through
    // the hub then rebuilds the slot and waits for the worker to end, so the
    // worker's own news must never wait for the hub's delivery (else the rebuild
    // gives up on it after a second and kills it by force, which JUCE logs).
    struct KillCounter final : juce::Logger
    {
        std::atomic<int> kills { 0 };
        void logMessage (const juce::String& m) override { kills += m.contains ("by force") ? 1 : 0; }
    } log;
    juce::Logger::setCurrentLogger (&log);
    for (int round = 0; round < 10; ++round)
    {
        test::ProcessorRig rig;
        rig.processor.changeSlotKind (0, DrumKind::tom);
        EXPECT_EQ (rig.processor.engine().slot (0).getKind(), DrumKind::tom);
        rig.processor.changeSlotKind (0, DrumKind::kick);
        EXPECT_EQ (rig.processor.engine().slot (0).getKind(), DrumKind::kick);
    }
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_EQ (log.kills.load(), 0);
}
