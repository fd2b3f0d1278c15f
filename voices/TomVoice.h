#pragma once

#include "voices/BaseVoice.h"
#include "dsp/BandNoise.h"
#include "dsp/Distortion.h"
#include "dsp/Filters.h"
#include "dsp/Limiters.h"
#include "dsp/HitEnvelope.h"
#include "dsp/VoiceRandom.h"

#include <memory>

namespace mavik
{

/** A tom: three gliding sines per channel, one frequency-modulated by the phase
    ramps of the other two, plus band-filtered noise; then high-pass, distortion
    and a peak limiter per channel. */
class TomVoice : public BaseVoice
{
public:
    static constexpr int maxBlock = engineBlockSize;

    /** Working buffers a voice fills and reads within one render call; the voices
        of a slot render one after another, so they share one set. */
    struct Scratch
    {
        Scratch()
        {
            work.clear();
            noise.clear();
        }
        juce::AudioBuffer<float> work { 2, maxBlock }, noise { 2, maxBlock };
    };

    /** Without `scratch` the voice has buffers of its own. */
    TomVoice (int slotIndex, ParamValue* allParams, std::shared_ptr<Scratch> scratch = nullptr);

    void startNote (int, float velocity, juce::SynthesiserSound*, int) override;
    void stopNote (float, bool allowTailOff) override;
    [[nodiscard]] bool endsOnNextTailOff() const override { return tail.nextRequestEnds(); }
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override;
    void setDefaultParameters() override;
    /** This kind's defaults for a slot's 50 parameters (what setDefaultParameters writes). */
    static void writeDefaults (ParamValue* slotParams);
    void sampleRateChanged() override;

protected:
    /** Samples whose sines are taken together (on the stack, whatever the block). */
    static constexpr int bodyChunk = 256;

    /** A stretch of one channel's body: the partials' sines, tanh (0.7 sin) of the
        second, and the envelope, sample by sample. */
    struct BodyStretch
    {
        float sin1[bodyChunk], shaped2[bodyChunk], sin3[bodyChunk], level[bodyChunk], smooth[bodyChunk];
        int length = 0;
        bool fadedOut = false; // the envelope faded out on the stretch's last sample
    };
    /** Steps channel `ch`'s body over up to `count` samples (at most bodyChunk),
        stopping on the sample its envelope fades out; the phases step one sample
        after another, then the sines are taken over the stretch, four side by side. */
    void stepBody (int ch, int count, BodyStretch& stretch) noexcept;
    /** Both channels' bodies over the same stretch, stepped side by side, stopping on
        the sample where either envelope fades out: what stepBody on channel 0 and
        then on channel 1 gives up to there. */
    void stepBodyPair (int count, BodyStretch& left, BodyStretch& right) noexcept;

    /** The output stages over the first `channels` work channels: high-pass, then
        `middle (ch, samples, count)` (a stage the snare adds), distortion, limiter.
        Where `middle` and the distortion leave the samples alone, the high-pass and
        the limiter of every channel run in one pass, their chains side by side. */
    template <typename Middle>
    void finishOutput (int channels, int count, bool middleIdle, Middle&& middle) noexcept
    {
        float* const w[2] = { work.getWritePointer (0), work.getWritePointer (1) };
        if (middleIdle && ! distortion[0].isOn() && ! distortion[1].isOn())
        {
            OnePoleTpt::Run highPass[2] = { outputFilter[0].beginHighPass(), outputFilter[1].beginHighPass() };
            PeakLimiter limit[2] = { limiter[0], limiter[1] };
            if (channels == 2)
                for (int i = 0; i < count; ++i)
                {
                    w[0][i] = limit[0].process (highPass[0].highPass (w[0][i]));
                    w[1][i] = limit[1].process (highPass[1].highPass (w[1][i]));
                }
            else
                for (int i = 0; i < count; ++i)
                    w[0][i] = limit[0].process (highPass[0].highPass (w[0][i]));
            for (int ch = 0; ch < channels; ++ch)
            {
                outputFilter[ch].finish (highPass[ch]);
                limiter[ch] = limit[ch];
            }
            return;
        }
        const float kind = p (TomParam::distType);
        for (int ch = 0; ch < channels; ++ch)
        {
            outputFilter[ch].highPass (w[ch], count);
            middle (ch, w[ch], count);
            distortion[ch].process (w[ch], count, kind);
            auto limit = limiter[ch];
            for (int i = 0; i < count; ++i)
                w[ch][i] = limit.process (w[ch][i]);
            limiter[ch] = limit;
        }
    }

    virtual void setupDecay();
    virtual void setupNoiseBand (float frequency);

    float p (int local) const noexcept { return (float) params[local]; }
    [[nodiscard]] bool isStereo() const noexcept { return p (SlotParam::stereo) > 0.0f; }

    /** One channel's envelope, FM and oscillators, in locals while a stretch is stepped. */
    struct BodyState
    {
        HitEnvelope envelope;
        float fmAmt, baseInc, inc1, inc2, inc3, ph1, ph2, ph3;

        /** One sample on, with the envelope multiplier m. */
        void advance (float m, float fmMul, float glideK) noexcept;
        /** Records sample k of the stretch; true when the envelope faded out on it. */
        bool record (BodyStretch& stretch, int k) const noexcept;
    };
    [[nodiscard]] BodyState bodyOf (int ch) const noexcept;
    void keepBody (int ch, const BodyState& state) noexcept;
    /** The sines and the shaped partial over a stretch whose phases are recorded. */
    static void shapeBody (BodyStretch& stretch) noexcept;
    /** The end of a hit: clear everything that sounds. */
    void endNote() noexcept;

    HitEnvelope envelope[2];
    float fmAmt[2] {}, baseInc[2] {};
    float inc1[2] {}, inc2[2] {}, inc3[2] {}, ph1[2] {}, ph2[2] {}, ph3[2] {};
    float decayMul = 0.0f, fmMul = 0.0f, glideK = 0.0f;
    TailOff tail;
    float gain = 1.0f;
    float baseFrequency = 100.0f;

    OnePoleTpt outputFilter[2];
    BandNoise bandNoise[2]; // each channel's own, seeded by the hit
    Distortion distortion[2];
    PeakLimiter limiter[2] { PeakLimiter (HoldLengths::snareTomOutput), PeakLimiter (HoldLengths::snareTomOutput) };
    std::shared_ptr<Scratch> scratch;
    juce::AudioBuffer<float>& work;
    juce::AudioBuffer<float>& noise;
};

} // namespace mavik
