/*
 * Supplies a synthetic voice whose output can be predicted sample by sample, so that a test can
 * check an engine's timing and mixing without any real drum sound. A scoped helper installs slot
 * builders that create these voices, and a small synthesiser can start one on its own. Starts and
 * tail-offs are counted in static counters that all the voices share, and the scoped helper clears
 * them when it is constructed.
 */
#pragma once

#include "voices/BaseVoice.h"
#include "engine/DrumSlot.h"
#include "engine/VoiceFactory.h"

#include <atomic>
#include <vector>

namespace mavik::test
{

/** A voice that writes a constant level (or a single impulse) from its note start,
    and fades over `tailLength` samples when sent into tail-off. */
class TestVoice final : public BaseVoice
{
public:
    struct Settings
    {
        float level = 1.0f;
        bool impulse = false;
        // Both lengths are in samples; 1 << 30 is more than six hours at 44100 Hz, so by default a
        // note does not end by itself.
        int length = 1 << 30;
        int tailLength = 1 << 30;
    };

    TestVoice (int slot, ParamValue* all, Settings s) : BaseVoice (slot, all), settings (s) {}

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override
    {
        ++starts;
        lastVelocity = velocity;
        position = 0;
        // -1 means that no tail-off is running; zero or more is a countdown in samples.
        tailLeft = -1;
    }

    void stopNote (float, bool allowTailOff) override
    {
        if (allowTailOff)
        {
            ++tailOffs;
            // A repeated request is counted but does not restart a countdown already under way.
            if (tailLeft < 0)
                tailLeft = settings.tailLength;
        }
        else
        {
            clearCurrentNote();
        }
    }

    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override
    {
        for (int i = start; i < start + count; ++i)
        {
            const float v = settings.impulse ? (position == 0 ? settings.level : 0.0f) : settings.level;
            out.addSample (0, i, v);
            out.addSample (1, i, v);
            ++position;
            // The tail keeps its level until it ends. With tailLength 3 the countdown goes 2, 1, 0
            // and the note clears after the third sample; 0 and 1 both give one sample.
            if (tailLeft >= 0 && --tailLeft <= 0)
            {
                clearCurrentNote();
                return;
            }
            if (position >= settings.length)
            {
                clearCurrentNote();
                return;
            }
        }
    }

    void setDefaultParameters() override { params[0] = defaultMarker; }

    static constexpr double defaultMarker = 0.123;
    static inline std::atomic<int> starts { 0 };
    static inline std::atomic<int> tailOffs { 0 };
    float lastVelocity = 0.0f;

private:
    Settings settings;
    int position = 0;
    int tailLeft = -1;
};

/** Starts a voice the way the engine does (channel 1, note 0), outside an engine. */
struct VoiceStarter : juce::Synthesiser
{
    // The sound is reference-counted, and the voice holds the reference while it plays, so nothing
    // here deletes it.
    void start (juce::SynthesiserVoice* v, float velocity = 1.0f) { startVoice (v, new DummySound(), 1, 0, velocity); }
};

/** Puts three test voices into slots of the given kinds while alive. */
class ScopedTestVoices
{
public:
    explicit ScopedTestVoices (TestVoice::Settings settings = {}, std::vector<DrumKind> kinds = allBuiltKinds()) : kinds (std::move (kinds))
    {
        TestVoice::starts = 0;
        TestVoice::tailOffs = 0;
        // The parameter of the same name has been moved from by now, hence the explicit member.
        for (DrumKind kind : this->kinds)
            setSlotBuilder (kind, [settings] (DrumSlot& slot) {
                for (int i = 0; i < 3; ++i)
                    slot.voiceList().push_back (std::make_shared<TestVoice> (slot.getIndex(), slot.getAllParams(), settings));
            });
    }
    ~ScopedTestVoices()
    {
        for (DrumKind kind : kinds)
            setSlotBuilder (kind, {});
    }

private:
    static std::vector<DrumKind> allBuiltKinds()
    {
        using K = DrumKind;
        return { K::kick, K::hihat, K::tom, K::snare, K::cymbal, K::sample, K::flex };
    }
    std::vector<DrumKind> kinds;
};

} // namespace mavik::test
