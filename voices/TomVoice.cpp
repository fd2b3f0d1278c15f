#include "voices/TomVoice.h"

#include "core/ParameterSheet.h"
#include "core/ParameterUnits.h"
#include "dsp/GaussRandom.h"
#include "dsp/VectorMath.h"

namespace mavik
{
namespace
{
void wrap (float& phase) noexcept
{
    if (phase >= 1.0f)
        phase -= std::floor (phase);
    else if (phase < 0.0f)
        phase -= std::floor (phase);
}
} // namespace

TomVoice::TomVoice (int slot, ParamValue* all, std::shared_ptr<Scratch> shared)
    : BaseVoice (slot, all), scratch (shared != nullptr ? std::move (shared) : std::make_shared<Scratch>()), work (scratch->work),
      noise (scratch->noise)
{
    setVoiceName ("tomvoice_" + juce::String (slot));
}

void TomVoice::setDefaultParameters() { writeDefaults (params); }

void TomVoice::writeDefaults (ParamValue* params) { writeParameterDefaults (DrumKind::tom, params, 0); }

void TomVoice::sampleRateChanged()
{
    for (auto& d : distortion)
        d.reconfigure();
}

void TomVoice::setupDecay()
{
    const float r = gaussRandom01 (random);
    const float spread = p (TomParam::decayRandom) * p (TomParam::decayRandom);
    decayMul = decayMultiplier (ParamUnits::tomDecayCornerHz (p (TomParam::decay)) * (spread * (1.5f * r - 0.5f) + 1.0f));
}

void TomVoice::setupNoiseBand (float x)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        outputFilter[ch].setCoefficients (0.1f, onePoleCoefficient (x / 1.1f));
        bandNoise[ch].filter().setCoefficients (onePoleCoefficient (2.5f * x), onePoleCoefficient (x / 1.5f));
        outputFilter[ch].reset();
    }
}

void TomVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    gain = velocityGain (velocity, allParams);
    const float rate = ProcessWide::sampleRate.load();
    const float tune = p (TomParam::tune), tuneRandom = p (TomParam::tuneRandom);
    auto drawFrequency = [&] {
        const float t = (1.0f + tuneRandom * tuneRandom * (0.2f * gaussRandom01 (random) - 0.1f)) * tune;
        return ParamUnits::tomTuneHz (t);
    };
    const float f0 = drawFrequency();
    const float f1 = isStereo() ? drawFrequency() : f0;

    tail.clear();
    restartAll (envelope);

    const float fm = p (TomParam::fm), fmRandom = p (TomParam::fmRandom);
    float k0, k1;
    if (isStereo())
    {
        const float s = std::min (fmRandom + 0.1f, 1.0f);
        k1 = s * fmRandom * (0.6f * gaussRandom01 (random) - 0.3f) + 1.0f;
        k0 = s * fmRandom * (0.6f * gaussRandom01 (random) - 0.3f) + 1.0f;
    }
    else
    {
        k0 = k1 = fmRandom * fmRandom * (0.6f * gaussRandom01 (random) - 0.3f) + 1.0f;
    }
    fmAmt[0] = 2.0f * fm * k0;
    fmAmt[1] = 2.0f * fm * k1;

    setupDecay();
    fmMul = decayMultiplier (4.5f - 2.0f * fm - p (TomParam::decayRandom));
    glideK = onePoleCoefficient (5.0f);
    tail.updateRates();

    const float freqs[2] = { f0, f1 };
    for (int ch = 0; ch < 2; ++ch)
    {
        ph1[ch] = ph2[ch] = ph3[ch] = 0.0f;
        baseInc[ch] = freqs[ch] / rate;
        inc1[ch] = 1.5f * freqs[ch] / rate;
        inc3[ch] = 1.8f * freqs[ch] / rate;
        inc2[ch] = 2.5f * freqs[ch] / rate;
    }
    baseFrequency = 0.5f * (f0 + f1);
    setupNoiseBand (baseFrequency);

    for (int ch = 0; ch < 2; ++ch)
    {
        distortion[ch].setAmount (p (TomParam::dist));
        limiter[ch].reset();
        bandNoise[ch].restart (VoiceRandom::seedFrom ((uint32_t) random.next15(), (uint32_t) ch));
    }
}

void TomVoice::stopNote (float, bool allowTailOff)
{
    if (tail.endsNow (allowTailOff))
        endNote();
}

void TomVoice::endNote() noexcept
{
    tail.clear();
    clearCurrentNote();
}

void TomVoice::advanceBody (int ch) noexcept
{
    const float m = tail.multiplier (decayMul);
    envelope[ch].advance (m);
    fmAmt[ch] *= fmMul;
    inc1[ch] += (0.5f * baseInc[ch] - inc1[ch]) * glideK;
    ph1[ch] += inc1[ch];
    inc2[ch] += (baseInc[ch] - inc2[ch]) * glideK;
    ph2[ch] += inc2[ch];
    inc3[ch] += (baseInc[ch] - inc3[ch]) * glideK;
    ph3[ch] += (1.0f + fmAmt[ch] * ph1[ch] + 0.5f * fmAmt[ch] * ph2[ch]) * inc3[ch];
    wrap (ph1[ch]);
    wrap (ph2[ch]);
    wrap (ph3[ch]);
}

void TomVoice::stepBody (int ch, int count, BodyStretch& b) noexcept
{
    b.length = std::min (bodyChunk, count);
    b.fadedOut = false;
    for (int k = 0; k < b.length; ++k)
    {
        advanceBody (ch);
        b.sin1[k] = twoPi * ph1[ch];
        b.shaped2[k] = twoPi * ph2[ch];
        b.sin3[k] = twoPi * ph3[ch];
        b.level[k] = envelope[ch].level;
        b.smooth[k] = envelope[ch].smooth;
        if (b.smooth[k] <= 0.001f)
        {
            b.length = k + 1;
            b.fadedOut = true;
        }
    }
    sinInPlace (b.sin1, b.length);
    sinInPlace (b.shaped2, b.length);
    sinInPlace (b.sin3, b.length);
    for (int k = 0; k < b.length; ++k)
        b.shaped2[k] *= 0.7f;
    tanhInPlace (b.shaped2, b.length);
}

void TomVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (count <= 0 || count > maxBlock || ! isVoiceActive())
        return;

    // With stereo at 0 both channels are one: channel 1 is a copy of channel 0.
    const int channels = isStereo() ? 2 : 1;
    const float n = p (TomParam::noise);
    // The hit ends on the sample its envelope fades out, not at the end of a
    // block, so it sounds the same whatever the block sizes.
    int sounding = count;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* nz = noise.getWritePointer (ch);
        bandNoise[ch].read (nz, sounding, n);

        float* w = work.getWritePointer (ch);
        for (int from = 0; from < sounding; from += bodyChunk)
        {
            BodyStretch b;
            stepBody (ch, sounding - from, b);
            if (b.fadedOut)
                sounding = from + b.length;
            for (int k = 0; k < b.length; ++k)
            {
                const float e = b.level[k], s = b.smooth[k];
                w[from + k] = (0.8f * b.shaped2[k] + 0.3f * b.sin1[k] + b.sin3[k] + s * nz[from + k] * e * e) / 1.5f * s * gain;
            }
        }

        outputFilter[ch].highPass (w, sounding);
        distortion[ch].process (w, sounding, p (TomParam::distType));
        for (int i = 0; i < sounding; ++i)
            w[i] = limiter[ch].process (w[i]);
    }
    if (channels == 1)
        work.copyFrom (1, 0, work, 0, 0, sounding);

    for (int ch = 0; ch < std::min (2, out.getNumChannels()); ++ch)
        out.addFrom (ch, start, work, ch, 0, sounding);

    if (sounding < count || envelope[0].smooth <= 0.001f || (channels == 2 && envelope[1].smooth <= 0.001f))
        endNote();
}

} // namespace mavik
